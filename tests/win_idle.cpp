// The game while its window is hidden: the simulation and the music go on,
// nothing is drawn or presented, and the first frame shown again is whole;
// the pause, whose picture stands still; and the title, drawn and shown
// only when its pose changes.
#include <SDL2/SDL.h>

#include "wingame.h"
#include "game/view/view.h"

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
    uint32_t worldRevision = view->worldTarget->revision;
    for (int32_t i = 0; i < 5; i++) testFrame(gameFrameOnly);
    EXPECT_TRUE(plat->windowHidden);
    EXPECT_EQ(renderer->batch.quadsSent, quadsHidden);
    EXPECT_EQ(view->worldTarget->revision, worldRevision);
    // Hiding the window pauses play, so health does not drain unseen.
    EXPECT_TRUE(game->paused);
    EXPECT_LE(game->stepCounter, stepsShown + 1);

    SDL_ShowWindow(plat->window);
    SDL_PumpEvents();
    game->paused = false;
    testFrame(gameFrameOnly);
    EXPECT_FALSE(plat->windowHidden);
    EXPECT_GT(renderer->batch.quadsSent, quadsHidden);
    // The map's ground covers the window again.
    Picture window = readWindow();
    EXPECT_NE(window.argb(640, 360), 0xFF000000u);
}

TEST(WinIdle, ThePauseIsComposedOnceThenShownAsItIs) {
    startWindowGame();
    testFrame(gameFrameOnly);
    game->ageConfirmed = true;
    game->playing = true;
    for (int32_t i = 0; i < 3; i++) testFrame(gameFrameOnly);
    uint32_t playing = view->effectTarget->revision;
    game->paused = true;
    testFrame(gameFrameOnly);
    Picture first = readWindow();

    // Composed into the compose target once, not again.
    uint32_t composed = view->effectTarget->revision;
    EXPECT_NE(composed, playing);
    testFrame(gameFrameOnly);
    EXPECT_EQ(view->effectTarget->revision, composed);
    Picture again = readWindow();
    EXPECT_EQ(again.rgba, first.rgba);

    // A layer that changes is composed in again.
    pushTarget(view->debugTarget);
    drawRect(620, 320, 40, 40, 0xFFFF00FF);
    popTarget();
    testFrame(gameFrameOnly);
    EXPECT_NE(view->effectTarget->revision, composed);
    EXPECT_EQ(readWindow().argb(640, 340), 0xFFFF00FFu);
    pushTarget(view->debugTarget);
    clearTarget(0, 0, 0, 0);
    popTarget();
    game->paused = false;
}

TEST(WinIdle, TheTitleIsDrawnAndPresentedOnlyWhenItsPoseChanges) {
    startWindowGame();
    // The windows settle (auto-sized windows take their size in their second frame).
    for (int32_t i = 0; i < 4; i++) testFrame(gameFrameOnly);
    ASSERT_FALSE(game->playing);
    int32_t redrawn = 0, standing = 0;
    for (int32_t i = 0; i < 14; i++) {
        uint32_t screen = view->screenTarget->revision;
        int64_t presents = plat->presentCount;
        Picture before = readWindow();
        testFrame(gameFrameOnly);
        if (view->screenTarget->revision != screen) {
            redrawn++;
            EXPECT_EQ(plat->presentCount, presents + 1) << "frame " << i;
        } else {
            standing++;
            // Nothing new to show: not presented, and the window keeps its picture.
            EXPECT_EQ(plat->presentCount, presents) << "frame " << i;
            EXPECT_EQ(readWindow().rgba, before.rgba) << "frame " << i;
        }
    }
    // Fourteen frames at sixty a second hold a new pose and frames between.
    EXPECT_GE(redrawn, 1);
    EXPECT_GE(standing, 8);

    // A window event (exposed, moved) shows the standing picture again.
    int64_t presents = plat->presentCount;
    plat->presentNeeded = true;
    testFrame(gameFrameOnly);
    EXPECT_EQ(plat->presentCount, presents + 1);
    testFrame(gameFrameOnly);
    testFrame(gameFrameOnly);
    EXPECT_LE(plat->presentCount, presents + 2);
}

}  // namespace
