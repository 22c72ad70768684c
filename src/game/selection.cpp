// The "Selected:" window.
#include "game/game.h"
#include "game/ui.h"

void drawSelectedWindow() {
}
