#include <GL/glew.h>
#include <SDL2/SDL.h>

#include "plat/plat.h"

// Stand-in frame until the game frame lands: clear the window and present.
// Remove it when gameFrame exists.
static void placeholderFrame() {
    glClearColor(0.05f, 0.08f, 0.1f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    platEndFrame();
}

int main(int argc, char** argv) {
    char prefix[256];
    findAssetPrefix(prefix);
    platInit(1280, 720, prefix);
    platRun(placeholderFrame);
    return 0;
}
