#include <malloc.h>

#include "audio/audio.h"
#include "game/frame.h"
#include "game/sim/game.h"
#include "game/sim/run.h"
#include "plat/plat.h"
#include "renderer/renderer.h"

int main(int argc, char** argv) {
    // Big blocks (decoded pictures, textures, file bytes) come from the system
    // and go back to it when freed; left to itself the C library raises this
    // threshold after the first such free and keeps the later ones resident.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    char prefix[256];
    findAssetPrefix(prefix);
    decodeStartPictures(prefix);
    platInit(1280, 720, prefix);
    audioInit();
    rendererInit(1280, 720);
    openPlayerFiles();
    platRun(gameFrame);
    closePlayerFiles();
    return 0;
}
