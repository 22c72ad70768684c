// The "Build" window: speed, figures and tower buttons.
#include "game/game.h"
#include "game/ui.h"

void drawBuildWindow() {
}
