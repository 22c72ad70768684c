#include <SDL2/SDL.h>
#include <GL/glew.h>

#include "plat/plat.h"

// Stand-in frame until the game frame lands: clear the window and present.
static void placeholderFrame() {
    glClearColor(0.05f, 0.08f, 0.1f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    platEndFrame();
}

int main(int argc, char** argv) {
    char prefix[256] = "";
    if (!fileExists("assets/sprites.spr")) {
        printf("Nested assets not found!\n");
        if (fileExists("../assets/sprites.spr")) {
            printf("Found source assets\n");
            snprintf(prefix, sizeof prefix, "../");
        }
    }
    platInit(1280, 720, prefix);
    platRun(placeholderFrame);
    return 0;
}
