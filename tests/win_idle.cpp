// The game while its window is hidden: the simulation and the music go on,
// nothing is drawn or presented, and the first frame shown again is whole;
// the pause, whose picture stands still; the title and the win screen,
// drawn and shown only when their pose changes; and presents that redraw
// only what changed, leaving the window as a whole present would.
#include <GL/glew.h>
#include <SDL2/SDL.h>

#include "backends/imgui_impl_opengl3.h"
#include "imgui.h"
#include "wingame.h"
#include "gamedefence.h"
#include "game/view/view.h"
#include "game/view/world.h"
#include "levels/levels.h"

namespace {

void gameFrameOnly() {
    gameFrame();
}

// The game past the title, three frames into play.
void startPlaying() {
    startWindowGame();
    testFrame(gameFrameOnly);
    ASSERT_NE(game, nullptr);
    game->ageConfirmed = true;
    game->playing = true;
    for (int32_t i = 0; i < 3; i++) testFrame(gameFrameOnly);
}

TEST(WinIdle, AHiddenWindowIsNotDrawnAndComesBackWhole) {
    ASSERT_NO_FATAL_FAILURE(startPlaying());
    // Something walking the board, so that every shown frame draws.
    spawnAlongPath(0, 100000);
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
    ASSERT_NO_FATAL_FAILURE(startPlaying());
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

// The picture kept for the pause is let go two seconds into play, and the
// next pause composes it anew: the layers as they stand, each drawn whole.
TEST(WinIdle, ThePausesPictureIsLetGoOncePlayGoesOn) {
    ASSERT_NO_FATAL_FAILURE(startPlaying());
    game->paused = true;
    testFrame(gameFrameOnly);
    ASSERT_TRUE(view->effectTarget->stored);

    game->paused = false;
    for (int32_t i = 0; i < emptyPopsBeforeRelease - 1; i++) testFrame(gameFrameOnly);
    EXPECT_TRUE(view->effectTarget->stored) << "one frame short";
    testFrame(gameFrameOnly);
    EXPECT_FALSE(view->effectTarget->stored);

    game->paused = true;
    testFrame(gameFrameOnly);
    testFrame(gameFrameOnly);
    EXPECT_TRUE(view->effectTarget->stored);
    Picture held = readTarget(view->effectTarget);
    layerWork.everyLayer = true;
    composeHeldLayers();
    layerWork.everyLayer = false;
    Picture whole = readTarget(view->effectTarget);
    EXPECT_TRUE(held.rgba == whole.rgba);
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

// Play's reward picture bobs in the slow screens' ten poses a second, and
// is drawn again only then, unless a layer of it is fading: then every step.
TEST(WinIdle, TheRewardIsDrawnInTenPosesASecondAndEveryStepOfAFade) {
    ASSERT_NO_FATAL_FAILURE(startPlaying());
    struct Case {
        const char* name;
        int32_t wave;
        float waveTime;
        int32_t least, most;  // redrawn in 30 frames
    };
    const Case cases[] = {
        {"nothing hidden", 1, 0.0f, 4, 6},
        {"a layer gone", 3, 5.0f, 4, 6},
        {"a layer fading", 3, 0.0f, 30, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        game->waveNumber = c.wave;
        game->waveTime = c.waveTime;
        testFrame(gameFrameOnly);
        int32_t redrawn = 0;
        for (int32_t i = 0; i < 30; i++) {
            uint32_t screen = view->screenTarget->revision;
            testFrame(gameFrameOnly);
            redrawn += view->screenTarget->revision != screen;
        }
        EXPECT_GE(redrawn, c.least);
        EXPECT_LE(redrawn, c.most);
    }
}

// The title shows none of play's layers nor the map: pushed and cleared
// every step, they take no storage until play draws into them.
TEST(WinIdle, TheTitleLeavesPlaysLayersAndTheMapWithoutStorage) {
    // A game reset after an earlier case's play keeps that play's layers.
    if (game) GTEST_SKIP() << "needs a process of its own, as CTest gives each case";
    startWindowGame();
    for (int32_t i = 0; i < 12; i++) testFrame(gameFrameOnly);
    ASSERT_FALSE(game->playing);
    ASSERT_TRUE(view->screenTarget->stored);
    const Texture* unused[] = {view->rangeTarget, view->worldTarget, view->overlayTarget, view->debugTarget,
                               view->effectTarget, view->towerTarget};
    for (const Texture* t : unused) EXPECT_FALSE(t->stored) << t->width << " x " << t->height;
    EXPECT_TRUE(!view->visualLayerTexture || !view->visualLayerTexture->stored);
    EXPECT_TRUE(!view->topLayerTexture || !view->topLayerTexture->stored);

    // Play draws the map and the enemies, and the window shows the ground.
    game->ageConfirmed = true;
    game->playing = true;
    for (int32_t i = 0; i < 3; i++) testFrame(gameFrameOnly);
    spawnEnemy(0);
    for (int32_t i = 0; i < 3; i++) testFrame(gameFrameOnly);
    ASSERT_NE(view->visualLayerTexture, nullptr);
    EXPECT_TRUE(view->visualLayerTexture->stored);
    EXPECT_TRUE(view->worldTarget->stored);
    EXPECT_NE(readWindow().argb(640, 360), 0xFF000000u);
}

// The red screen changes its shade three times a second, by the wall
// clock, and is drawn and shown only then.
TEST(WinIdle, TheRedScreenIsDrawnOnlyWhenItsShadeChanges) {
    startWindowGame();
    testFrame(gameFrameOnly);
    game->refused = true;
    testFrame(gameFrameOnly);
    int32_t drawn = 0, frames = 0;
    uint32_t start = SDL_GetTicks();
    while (SDL_GetTicks() - start < 700) {
        uint32_t screen = view->screenTarget->revision;
        int64_t presents = plat->presentCount;
        testFrame(gameFrameOnly);
        frames++;
        if (view->screenTarget->revision != screen) {
            drawn++;
            EXPECT_EQ(plat->presentCount, presents + 1);
        } else {
            EXPECT_EQ(plat->presentCount, presents);
        }
    }
    // Seven tenths of a second hold two or three shades, over many frames.
    EXPECT_GE(drawn, 1);
    EXPECT_LE(drawn, 3);
    EXPECT_GT(frames, drawn * 3);
    game->refused = false;
}

// Runs frames until the screen layer takes a new pose (at most a second's);
// false when none came.
bool untilNewPose() {
    for (int32_t i = 0; i < 60; i++) {
        uint32_t screen = view->screenTarget->revision;
        testFrame(gameFrameOnly);
        if (view->screenTarget->revision != screen) return true;
    }
    return false;
}

// Pixels that differ between two pictures of the window; both are saved,
// under the name, when any do.
int32_t differingPixels(const Picture& part, const Picture& whole, const std::string& name) {
    int32_t differ = 0;
    for (size_t i = 0; i < part.rgba.size(); i += 4) differ += memcmp(&part.rgba[i], &whole.rgba[i], 4) != 0;
    if (differ > 0) {
        savePicture(part, ("win_idle_" + name + "_part.png").c_str());
        savePicture(whole, ("win_idle_" + name + "_whole.png").c_str());
    }
    return differ;
}

// The window after the last present, then after a whole present of the
// same picture and windows, the frame run again at the same clock (so
// that what moves with it stands): the two must be the same.
void expectPartEqualsWhole(const char* what, float clock) {
    Picture part = readWindow();
    int64_t parts = plat->partialPresents, presents = plat->presentCount;
    plat->presentNeeded = true;
    game->realTime = clock;
    testFrame(gameFrameOnly);
    ASSERT_EQ(plat->presentCount, presents + 1) << what;
    ASSERT_EQ(plat->partialPresents, parts) << what << ": shown whole";
    Picture whole = readWindow();
    EXPECT_EQ(differingPixels(part, whole, what), 0) << what;
}

// Software GL copies the back buffer out at a swap and keeps it, which the
// start-up finds; only then does a present redraw a part.
TEST(WinIdle, ANewPoseIsPresentedInPartAsItWouldShowWhole) {
    startWindowGame();
    for (int32_t i = 0; i < 4; i++) testFrame(gameFrameOnly);
    ASSERT_TRUE(plat->backBufferKept) << "this display's back buffer is not kept across a swap";
    struct Screen {
        const char* name;
        void (*start)();
    };
    const Screen screens[] = {
        {"title", [] {}},
        {"title_choice", [] {
             game->ageConfirmed = true;
             game->character = 1;
         }},
        {"win", [] {
             game->ageConfirmed = true;
             game->playing = true;
             game->character = 0;
             game->waveNumber = wonWave;
         }},
    };
    for (const Screen& screen : screens) {
        SCOPED_TRACE(screen.name);
        resetWindowGame();
        screen.start();
        // Past the win picture's fade, and the windows settled.
        for (int32_t i = 0; i < 70; i++) testFrame(gameFrameOnly);
        for (int32_t pose = 0; pose < 2; pose++) {
            int64_t parts = plat->partialPresents;
            ASSERT_TRUE(untilNewPose());
            EXPECT_EQ(plat->partialPresents, parts + 1);
            expectPartEqualsWhole(screen.name, game->realTime);
        }
    }
}

// The window as a whole present of this frame's picture and GUI would leave
// it, drawn over the back buffer and read back; the frame's draw data still
// stands until the next GUI frame.
Picture wholeOfThisFrame() {
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    bool scissor = glIsEnabled(GL_SCISSOR_TEST);
    showPicture();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    Picture whole = readWindow();
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, plat->pictureFramebuffer);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    if (scissor) glEnable(GL_SCISSOR_TEST);
    return whole;
}

// Play with enemies walking under the windows and a selected tower whose
// figures change as it fires: each frame is presented in part, the GUI's
// changed windows with it (the options folding and unfolding, a tower bought,
// a message posted), and leaves the window as a whole present would.
TEST(WinIdle, PlayIsPresentedInPartAsItWouldShowWhole) {
    ASSERT_NO_FATAL_FAILURE(startPlaying());
    ASSERT_TRUE(plat->backBufferKept) << "this display's back buffer is not kept across a swap";
    game->money = 100000;
    Tower* tower = placeTestTower(towerRapid, (float)cellCentre(12), (float)cellCentre(8));
    placeTestTower(towerBomb, (float)cellCentre(9), (float)cellCentre(4));
    game->selectedTowerId = tower->id;
    for (int32_t i = 0; i < 24; i++) spawnAlongPath(i, 100000);
    for (int32_t i = 0; i < 5; i++) testFrame(gameFrameOnly);
    int32_t parts = 0, guiChanged = 0;
    for (int32_t i = 0; i < 48; i++) {
        if (i == 10 || i == 20) panels.optionsCollapsed = !panels.optionsCollapsed;
        if (i == 30) placeTestTower(towerFreeze, (float)cellCentre(14), (float)cellCentre(8));
        if (i == 40) logMessage("A line over the board");
        uint64_t gui = plat->shownGui.hash;
        int64_t before = plat->partialPresents, presents = plat->presentCount;
        testFrame(gameFrameOnly);
        if (plat->presentCount == presents) continue;
        bool part = plat->partialPresents == before + 1;
        parts += part;
        guiChanged += part && plat->shownGui.hash != gui;
        Picture shown = readWindow();
        EXPECT_EQ(differingPixels(shown, wholeOfThisFrame(), "play"), 0) << "frame " << i;
    }
    EXPECT_GE(parts, 40) << "play is presented in part";
    EXPECT_GE(guiChanged, 4) << "with the GUI changing";
}

// More GUI windows than are boxed one by one, standing, and the picture
// changing under the last of them: the window is still as a whole present
// leaves it.
void manyWindowsFrame() {
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoInputs |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing;
    static int32_t frame = 0;
    frame++;
    renderer->drawEnabled = true;
    int32_t x = 560 + frame * 3;
    drawRect((float)x, 300, 40, 24, 0xFF000000u | (uint32_t)(frame * 40 % 256) << 8);
    showAgain(PixelBox{x, 300, x + 40, 324});
    for (int32_t i = 0; i < maxGuiLists + 8; i++) {
        char name[16];
        snprintf(name, sizeof name, "##many%d", (int)i);
        ImGui::SetNextWindowPos(ImVec2((float)(40 + (i % 10) * 60), (float)(40 + (i / 10) * 70)));
        ImGui::SetNextWindowBgAlpha(0.5f);
        ImGui::Begin(name, nullptr, flags);
        ImGui::Text("%d", (int)i);
        ImGui::End();
    }
    // The last window, over the moving box.
    ImGui::SetNextWindowPos(ImVec2(570, 290));
    ImGui::SetNextWindowSize(ImVec2(120, 60));
    ImGui::Begin("##over", nullptr, flags);
    ImGui::Text("over the box");
    ImGui::End();
    platEndFrame();
}

TEST(WinIdle, ManyGuiWindowsOverAChangingPictureShowAsAWholePresentWould) {
    startWindowGame();
    for (int32_t i = 0; i < 3; i++) testFrame(manyWindowsFrame);
    for (int32_t i = 0; i < 8; i++) {
        int64_t presents = plat->presentCount;
        testFrame(manyWindowsFrame);
        ASSERT_EQ(plat->presentCount, presents + 1) << "frame " << i;
        Picture shown = readWindow();
        EXPECT_EQ(differingPixels(shown, wholeOfThisFrame(), "many"), 0) << "frame " << i;
    }
}

// Paused over a selected tower whose upgrades are affordable: the picture
// stands, the upgrade icons pulse in the slow screens' ten poses a second,
// and each pose is shown anew in part; the tower buttons and figure icons
// are not drawn again.
TEST(WinIdle, PulsingIconsOverAStandingPictureArePresentedInPart) {
    startWindowGame();
    testFrame(gameFrameOnly);
    game->ageConfirmed = true;
    game->playing = true;
    game->money = 100000;
    Tower* tower = placeTestTower(towerRapid, (float)cellCentre(12), (float)cellCentre(8));
    game->selectedTowerId = tower->id;
    for (int32_t i = 0; i < 4; i++) testFrame(gameFrameOnly);
    game->paused = true;
    for (int32_t i = 0; i < 4; i++) testFrame(gameFrameOnly);
    uint32_t buttons[3], figures[3];
    for (int32_t i = 0; i < 3; i++) {
        buttons[i] = view->iconTargets[i]->revision;
        figures[i] = view->hudIconTargets[i]->revision;
    }
    uint32_t composed = view->effectTarget->revision;
    // A second of paused frames: ten poses, each drawn and shown once.
    int32_t poses = 0, shown = 0;
    float clock = game->realTime;
    for (int32_t i = 0; i < 60; i++) {
        uint32_t damage = view->iconTargets[3]->revision;
        int64_t parts = plat->partialPresents, presents = plat->presentCount;
        float before = game->realTime;
        testFrame(gameFrameOnly);
        bool newPose = view->iconTargets[3]->revision != damage;
        poses += newPose;
        shown += plat->presentCount != presents;
        EXPECT_EQ(plat->partialPresents, parts + (newPose ? 1 : 0)) << "frame " << i;
        if (newPose) clock = before;
    }
    EXPECT_GE(poses, 9) << "the damage icon pulses";
    EXPECT_LE(poses, 11);
    EXPECT_EQ(shown, poses) << "only a new pose is shown";
    EXPECT_EQ(view->effectTarget->revision, composed) << "the picture stands";
    for (int32_t i = 0; i < 3; i++) {
        EXPECT_EQ(view->iconTargets[i]->revision, buttons[i]) << "tower button " << i;
        EXPECT_EQ(view->hudIconTargets[i]->revision, figures[i]) << "figure icon " << i;
    }
    expectPartEqualsWhole("pulse", clock);
    // Too poor for a tower, its button is drawn again, greyed.
    game->money = 0;
    testFrame(gameFrameOnly);
    EXPECT_NE(view->iconTargets[0]->revision, buttons[0]);
    game->paused = false;
}

}  // namespace
