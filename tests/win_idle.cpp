// The game while its window is hidden: the simulation and the music go on,
// nothing is drawn or presented, and the first frame shown again is whole.
#include <SDL2/SDL.h>

#include "wingame.h"

namespace {

void gameFrameOnly() {
    gameFrame();
}

TEST(WinIdle, AHiddenWindowIsNotDrawnAndComesBackWhole) {
    startWindowGame();
    testFrame(gameFrameOnly);
    ASSERT_NE(game, nullptr);
    game->ageConfirmed = true;
    game->playing = true;
    for (int32_t i = 0; i < 3; i++) testFrame(gameFrameOnly);
    int64_t quadsShown = renderer->batch.quadsSent;
    int64_t stepsShown = game->stepCounter;
    testFrame(gameFrameOnly);
    EXPECT_GT(renderer->batch.quadsSent, quadsShown);  // a shown frame draws

    SDL_HideWindow(plat->window);
    SDL_PumpEvents();
    int64_t quadsHidden = renderer->batch.quadsSent;
    uint32_t worldRevision = game->worldTarget->revision;
    for (int32_t i = 0; i < 5; i++) testFrame(gameFrameOnly);
    EXPECT_TRUE(plat->windowHidden);
    EXPECT_EQ(renderer->batch.quadsSent, quadsHidden);
    EXPECT_EQ(game->worldTarget->revision, worldRevision);
    EXPECT_GE(game->stepCounter, stepsShown + 5);  // play went on

    SDL_ShowWindow(plat->window);
    SDL_PumpEvents();
    testFrame(gameFrameOnly);
    EXPECT_FALSE(plat->windowHidden);
    EXPECT_GT(renderer->batch.quadsSent, quadsHidden);
    // The map's ground covers the window again.
    Picture window = readWindow();
    EXPECT_NE(window.argb(640, 360), 0xFF000000u);
}

}  // namespace
