// The game in a real window for the drawing and GUI tests: each case starts
// from a fresh game, and pictures are read back from the render targets,
// textures and the window.
#pragma once

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <gtest/gtest.h>

#include <vector>

#include "audio/audio.h"
#include "game/frame.h"
#include "game/sim/game.h"
#include "game/ui/panels.h"
#include "renderer/renderer.h"
#include "testutil.h"

// The game back at the title screen with the panels, switches, speed,
// counted sounds and messages as at start.
inline void resetWindowGame() {
    resetGame();
    game->playing = false;
    game->refused = false;
    game->ageConfirmed = false;
    game->character = 0;
    game->speedFactor = 1.0f;
    game->buildType = 0;
    game->debugWindowOpen = false;
    game->disableSalePenalty = false;
    panels = initialPanels;
    memset(game->soundRequests, 0, sizeof game->soundRequests);
    game->messageLog[0] = 0;
}

// The first call opens the window, the audio and the renderer; the game
// itself starts in the first frame. Later calls (several cases in one
// process) reset it as above.
inline void startWindowGame() {
    srand(1);
    testWindowInit();
    if (!game) {
        audioInit();
        rendererInit(plat->width, plat->height);
        return;
    }
    resetWindowGame();
}

// RGBA pixels, row 0 at the top.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;

    const uint8_t* at(int x, int y) const { return &rgba[((size_t)y * width + x) * 4]; }
    uint32_t argb(int x, int y) const {
        const uint8_t* p = at(x, y);
        return (uint32_t)p[3] << 24 | (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
    }
    bool rgbIs(int x, int y, uint8_t r, uint8_t g, uint8_t b) const {
        const uint8_t* p = at(x, y);
        return p[0] == r && p[1] == g && p[2] == b;
    }
};

// A render target's pixels as drawn into it, whatever the draw switch.
inline Picture readTarget(Texture* target) {
    Picture pic;
    pic.width = target->width;
    pic.height = target->height;
    pic.rgba.resize((size_t)pic.width * pic.height * 4);
    // Never drawn into, it has no storage and is transparent black.
    if (!target->stored) return pic;
    bool was = renderer->drawEnabled;
    renderer->drawEnabled = true;
    pushTarget(target);
    // readPixelsTopDown counts rows from the window's height.
    readPixelsTopDown(0, plat->height - target->height, target->width, target->height, pic.rgba.data());
    popTarget();
    renderer->drawEnabled = was;
    return pic;
}

// The window as presented, GUI included.
inline Picture readWindow() {
    Picture pic;
    pic.width = plat->width;
    pic.height = plat->height;
    pic.rgba.resize((size_t)pic.width * pic.height * 4);
    readPixelsTopDown(0, 0, pic.width, pic.height, pic.rgba.data());
    return pic;
}

// A texture's texels read from the GL.
inline Picture readTexture(const Texture* texture) {
    return {texture->width, texture->height, readTexturePixels(texture)};
}

// Saves the picture under testOutputPath(name); fails the test when it cannot.
inline void savePicture(const Picture& pic, const char* name) {
    EXPECT_TRUE(savePng(testOutputPath(name).c_str(), pic.width, pic.height, pic.rgba.data())) << name;
}
