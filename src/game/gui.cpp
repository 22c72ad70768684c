// The GUI windows of a frame.
#include "game/game.h"
#include "game/ui.h"

void buildGui() {
}
