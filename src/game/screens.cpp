// The screens around play, drawn into screenTarget.
#include "game/game.h"
#include "game/ui.h"
#include "game/world.h"
#include "renderer/renderer.h"

void drawScreens() {
    if (!drawingAvailable() || !game->screenTarget) return;
    pushTarget(game->screenTarget);
    clearTarget(0, 0, 0, 0);
    popTarget();
}

void drawOptionsWindow() {
}

void drawTitleWindows() {
}
