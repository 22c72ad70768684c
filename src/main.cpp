/*
 * Starts platform, audio and renderer in that order, runs gameFrame through the platform loop,
 * then closes the player files.
 */
#include "audio/audio.h"
#include "game/frame.h"
#include "game/sim/game.h"
#include "game/sim/run.h"
#include "plat/plat.h"
#include "renderer/renderer.h"

int main(int argc, char** argv) {
    char prefix[256];
    findAssetPrefix(prefix);
    platInit(1280, 720, prefix);
    audioInit();
    rendererInit(1280, 720);
    openPlayerFiles();
    platRun(gameFrame);
    closePlayerFiles();
    return 0;
}
