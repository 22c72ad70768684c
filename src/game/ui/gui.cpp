// The GUI windows of a frame, in the order they are built.
#include "game/sim/game.h"
#include "game/ui/ui.h"

void buildGui() {
    if (game->playing) {
        drawDebugWindow();
        drawBuildWindow();
        drawSelectedWindow();
        drawOptionsWindow();
        pauseKeys();
        drawPlayAgainWindow();
        drawMessageBoard();
        drawPauseNotice();
    } else {
        drawTitleWindows();
    }
}
