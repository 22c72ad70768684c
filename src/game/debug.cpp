// The debug window.
#include "game/game.h"
#include "game/ui.h"

void drawDebugWindow() {
}
