// What tells the player what happened, in a real window: the message board
// showing and fading clear of the path and the "Build" window, "Paused", the
// tower kind being placed, "Play again" on the win screen and "Continue
// (wave N)" on the title.
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/sim/map.h"
#include "game/ui/messages.h"
#include "game/sim/run.h"
#include "game/sim/saves.h"
#include "game/ui/settings.h"
#include "game/ui/ui.h"
#include "gamedefence.h"
#include "guitest.h"

namespace {

struct Rgba {
    std::vector<uint8_t> px;
    int x0, y0, w, h;
    const uint8_t* at(int x, int y) const { return &px[((size_t)(y - y0) * w + (x - x0)) * 4]; }
};

Rgba readRect(int x0, int y0, int x1, int y1) {
    Rgba r;
    r.x0 = x0;
    r.y0 = y0;
    r.w = x1 - x0;
    r.h = y1 - y0;
    r.px.resize((size_t)r.w * r.h * 4);
    readPixelsTopDown(x0, y0, r.w, r.h, r.px.data());
    return r;
}

// The board's warm white text.
int32_t boardTextPixels(int x0, int y0, int x1, int y1, int minRed) {
    Rgba r = readRect(x0, y0, x1, y1);
    int32_t n = 0;
    for (int y = y0; y < y1; y++) {
        for (int x = x0; x < x1; x++) {
            const uint8_t* p = r.at(x, y);
            n += p[0] >= minRed && p[1] >= minRed - 30 && p[2] >= minRed - 70 ? 1 : 0;
        }
    }
    return n;
}

// The gold ring round the tower kind being placed: its top edge, in the
// strip just above the kind's name (the pictures have gold of their own).
int32_t goldPixels(ImVec2 labelMin) {
    int x0 = (int)labelMin.x - 2, y0 = (int)labelMin.y - 9;
    Rgba r = readRect(x0, y0, x0 + 64, y0 + 8);
    int32_t n = 0;
    for (int y = r.y0; y < r.y0 + r.h; y++) {
        for (int x = r.x0; x < r.x0 + r.w; x++) {
            const uint8_t* p = r.at(x, y);
            n += p[0] > 230 && p[1] > 175 && p[1] < 225 && p[2] < 100 ? 1 : 0;
        }
    }
    return n;
}

class WinPlayAids : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        settings = defaultSettings;
        memset(&messageBoard, 0, sizeof messageBoard);
        forgetKeptRun();
    }

    void TearDown() override {
        settings = defaultSettings;
        forgetKeptRun();
        game->paused = false;
    }

    // A kept run of wave 7 for character 1 with one tower, read as the
    // program's start reads it, from a file under a temporary data folder.
    void keepARun() {
        std::string root = makeTempDir();
        std::string path = root + "/run.sav";
        int32_t money = game->money;
        int32_t wave = game->waveNumber;
        game->waveNumber = 6;
        game->money = 4321;
        placeTestTower(towerBomb, (float)cellCentre(12), (float)cellCentre(8));
        SaveWriter save, file;
        initSaveWriter(&save);
        saveGame(&save);
        initSaveWriter(&file);
        encodeRun(&file, save.buffer, save.size, 1);
        ASSERT_TRUE(writeFile(path.c_str(), file.buffer, file.size));
        freeSaveStream(&save);
        freeSaveStream(&file);
        memset(game->towers, 0, sizeof game->towers);
        game->money = money;
        game->waveNumber = wave;
        openKeptRun(path.c_str());
        ASSERT_TRUE(keptRun.offered) << keptRun.problem;
    }

    // Back on the title with the age confirmed, as the program would be.
    void toTitle() {
        game->playing = false;
        game->ageConfirmed = true;
        game->character = 0;
        show();
    }
};

TEST_F(WinPlayAids, AMessageShowsOverTheMapAndFadesAway) {
    logMessage("Can't build here");
    show();
    ImVec2 a, b;
    ASSERT_TRUE(findScreenText("Can't build here", &a, &b)) << screenRuns();
    EXPECT_GE(a.x, boardX);
    EXPECT_GE(a.y, boardY);
    int32_t full = boardTextPixels((int)a.x, (int)a.y, (int)b.x, (int)b.y, 230);
    EXPECT_GT(full, 40);
    savePicture("win_playaids_message.png");

    // Halfway through the fade the letters are dimmer.
    ageMessages(messageShowSeconds + messageFadeSeconds / 2.0f);
    frame();
    ASSERT_TRUE(onScreen("Can't build here"));
    EXPECT_LT(boardTextPixels((int)a.x, (int)a.y, (int)b.x, (int)b.y, 230), full / 4);
    EXPECT_GT(boardTextPixels((int)a.x, (int)a.y, (int)b.x, (int)b.y, 110), full / 2);

    // After it, gone.
    ageMessages(messageFadeSeconds);
    frame();
    EXPECT_FALSE(onScreen("Can't build here"));
    EXPECT_EQ(boardTextPixels((int)a.x, (int)a.y, (int)b.x, (int)b.y, 110), 0);

    // "Show messages" in "Options" hides the board.
    guiPressKey(SDLK_3);
    show();
    ASSERT_TRUE(onScreen("Show messages"));
    clickText("Show messages");
    EXPECT_FALSE(settings.showMessages);
    logMessage("Not enough money");
    show();
    EXPECT_FALSE(onScreen("Not enough money"));
    clickText("Show messages");
    EXPECT_TRUE(settings.showMessages);
    show();
    EXPECT_TRUE(onScreen("Not enough money"));
    guiPressKey(SDLK_3);
}

TEST_F(WinPlayAids, TheBoardCoversNeitherThePathNorTheBuildWindow) {
    // The most the board ever shows: every line as long as a line can be.
    for (int32_t i = 0; i < boardLineCount; i++) {
        std::string line = std::to_string(i) + std::string(boardLineSize, 'w');
        logMessage(line.c_str());
    }
    show();
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    ASSERT_GT(list->VtxBuffer.Size, 0);
    ImVec2 lo(1e9f, 1e9f), hi(-1e9f, -1e9f);
    for (const ImDrawVert& v : list->VtxBuffer) {
        lo = ImVec2(std::min(lo.x, v.pos.x), std::min(lo.y, v.pos.y));
        hi = ImVec2(std::max(hi.x, v.pos.x), std::max(hi.y, v.pos.y));
    }
    ImVec2 buildPos, buildSize;
    ASSERT_TRUE(windowRect("Build", &buildPos, &buildSize));
    EXPECT_LT(hi.y, buildPos.y);
    EXPECT_LE(hi.x, boardX + boardMaxWidth);
    // Half a cell round the path's middle line is path.
    float half = (float)game->tileSize / 2.0f;
    for (int32_t i = 0; i + 1 < game->pathNodeCount; i++) {
        Vec2 p = waypointOf(&game->pathNodes[i]);
        Vec2 q = waypointOf(&game->pathNodes[i + 1]);
        for (float t = 0.0f; t <= 1.0f; t += 0.005f) {
            float x = p.x + (q.x - p.x) * t, y = p.y + (q.y - p.y) * t;
            bool inside = x + half > lo.x && x - half < hi.x && y + half > lo.y && y - half < hi.y;
            ASSERT_FALSE(inside) << "path at " << x << ", " << y;
        }
    }
    savePicture("win_playaids_full_board.png");
}

TEST_F(WinPlayAids, PShowsPausedHoldsThePictureAndASpeedButtonGoesOn) {
    game->speedFactor = 1.0f;
    placeEnemy(enemyNormal, (float)waypointOf(&game->pathNodes[0]).x, (float)waypointOf(&game->pathNodes[0]).y);
    show();
    EXPECT_FALSE(onScreen("Paused"));
    guiPressKey(SDLK_p);
    ASSERT_TRUE(game->paused);
    show();
    ASSERT_TRUE(onScreen("Paused")) << screenRuns();
    ImVec2 a, b;
    findScreenText("Paused", &a, &b);
    // Larger than the windows' text, near its place on the fen.
    EXPECT_GT(b.y - a.y, ImGui::GetFontSize() * 1.5f);
    EXPECT_NEAR((a.x + b.x) / 2.0f, pausedCentreX, 10.0f);
    savePicture("win_playaids_paused.png");

    // The picture holds: the ghost at the path's start stays where it is,
    // frame after frame.
    Vec2 start = waypointOf(&game->pathNodes[0]);
    int x0 = std::max(0, (int)start.x - 60), y0 = std::max(0, (int)start.y - 40);
    int32_t steps = game->stepCounter;
    Rgba before = readRect(x0, y0, x0 + 160, y0 + 80);
    for (int i = 0; i < 10; i++) frame();
    Rgba after = readRect(x0, y0, x0 + 160, y0 + 80);
    EXPECT_EQ(game->stepCounter, steps);
    EXPECT_EQ(before.px, after.px);

    // P again goes on, and the ghost moves on; pausing again, a speed
    // button goes on too.
    guiPressKey(SDLK_p);
    EXPECT_FALSE(game->paused);
    for (int i = 0; i < 5; i++) frame();
    EXPECT_GT(game->stepCounter, steps);
    EXPECT_NE(readRect(x0, y0, x0 + 160, y0 + 80).px, before.px);
    guiPressKey(SDLK_p);
    ASSERT_TRUE(game->paused);
    clickText("x2");
    EXPECT_FALSE(game->paused);
    EXPECT_FLOAT_EQ(game->speedFactor, 2.0f);
    show();
    EXPECT_FALSE(onScreen("Paused"));
    clickText("x1");
}

TEST_F(WinPlayAids, TheKindBeingPlacedIsRingedUntilPlacingEnds) {
    const char* labels[3] = {"Rapid Magic:", "Freeze Magic:", "Bomb Magic:"};
    ImVec2 label[3];
    for (int32_t i = 0; i < 3; i++) ASSERT_TRUE(findScreenText(labels[i], &label[i])) << labels[i];
    for (int32_t i = 0; i < 3; i++) EXPECT_EQ(goldPixels(label[i]), 0) << labels[i];

    // A press on the Freeze Magic picture starts placing it.
    guiClick(ImVec2(label[1].x + 35, label[1].y + 51));
    ASSERT_EQ(game->buildType, towerFreeze);
    EXPECT_GT(goldPixels(label[1]), 100);
    EXPECT_EQ(goldPixels(label[0]), 0);
    EXPECT_EQ(goldPixels(label[2]), 0);
    savePicture("win_playaids_chosen_kind.png");

    // Placing goes on after a tower is placed ...
    mapClick(cellCentre(12), cellCentre(8));
    ASSERT_EQ(activeTowers(), 1);
    frame();
    EXPECT_GT(goldPixels(label[1]), 100);
    // ... and ends with a click on a tower.
    mapClick(cellCentre(12), cellCentre(8));
    EXPECT_EQ(game->buildType, 0);
    frame();
    for (int32_t i = 0; i < 3; i++) EXPECT_EQ(goldPixels(label[i]), 0) << labels[i];
}

TEST_F(WinPlayAids, PlayAgainOnTheWinScreenStartsAgain) {
    show();
    EXPECT_FALSE(onScreen("Play again"));
    game->waveNumber = 15;
    game->waveStepPos = game->waveScript.count;
    game->money = 9999;
    placeTestTower(towerRapid, (float)cellCentre(12), (float)cellCentre(8));
    frame();
    ASSERT_EQ(game->waveNumber, 16);
    panels.speedChoice = 5;
    show();
    ImVec2 a, b;
    ASSERT_TRUE(findScreenText("Play again", &a, &b)) << screenRuns();
    EXPECT_NEAR((a.x + b.x) / 2.0f, playAgainCentreX, 4.0f);
    EXPECT_GT(a.y, playAgainTop);
    // The victory picture stands alone: no play windows, no wave count.
    const char* hidden[] = {"Build", "Selected:", "Options", "16/15", "15/15"};
    for (const char* text : hidden) EXPECT_FALSE(onScreen(text)) << text;
    savePicture("win_playaids_win.png");

    clickText("Play again");
    EXPECT_TRUE(game->playing);
    EXPECT_EQ(game->waveNumber, 1);
    EXPECT_EQ(game->money, 1000);
    EXPECT_EQ(activeTowers(), 0);
    // Wave 1 waits, paused at x1, for the player.
    EXPECT_TRUE(game->paused);
    EXPECT_EQ(panels.speedChoice, initialPanels.speedChoice);
    float waveTime = game->waveTime;
    show();
    EXPECT_FALSE(onScreen("Play again"));
    EXPECT_TRUE(onScreen("Build"));
    EXPECT_TRUE(onScreen("1/15"));
    EXPECT_EQ(game->waveTime, waveTime);
    EXPECT_EQ(game->waveNumber, 1);
    togglePause();
    frame();
    EXPECT_GT(game->waveTime, waveTime);
}

TEST_F(WinPlayAids, TheTitleOffersContinueOnlyWhenARunIsKept) {
    toTitle();
    ImVec2 playAlone;
    ASSERT_TRUE(findScreenText("Play", &playAlone)) << screenRuns();
    EXPECT_FALSE(onScreenStartingWith("Continue"));

    keepARun();
    show();
    ImVec2 play, a;
    ASSERT_TRUE(findScreenText("Play", &play));
    ASSERT_TRUE(findScreenText("Continue (wave 7)", &a)) << screenRuns();
    // Beside "Play", which keeps its place.
    EXPECT_EQ(play.x, playAlone.x);
    EXPECT_EQ(play.y, playAlone.y);
    EXPECT_GT(a.x, play.x + 100.0f);
    EXPECT_NEAR(a.y, play.y, 1.0f);
    savePicture("win_playaids_continue.png");

    clickText("Continue (wave 7)");
    EXPECT_TRUE(game->playing);
    EXPECT_EQ(game->character, 1);
    EXPECT_EQ(game->waveNumber, 7);
    EXPECT_EQ(game->money, 4321);
    ASSERT_EQ(activeTowers(), 1);
    EXPECT_EQ(game->towers[0].type, towerBomb);
    show();
    EXPECT_TRUE(onScreen("Wave 7"));

    // The run was taken: back on the title nothing is offered.
    toTitle();
    EXPECT_FALSE(onScreenStartingWith("Continue"));
}

}  // namespace

namespace {

ImVec2 windowPos(const char* title) {
    ImGuiWindow* w = ImGui::FindWindowByName(title);
    return w ? w->Pos : ImVec2(-9999, -9999);
}

}  // namespace

TEST_F(WinPlayAids, AWindowDraggedAwayStaysWithinReachAndResetWindowsBringsItBack) {
    show();
    ImGuiWindow* build = ImGui::FindWindowByName("Build");
    ASSERT_NE(build, nullptr);
    const ImVec2 home = build->Pos;
    struct Case {
        const char* name;
        int toX, toY;
    };
    const Case cases[] = {{"far right and down", 1279, 719}, {"far left and up", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken by its title bar and dragged to the screen's corner.
        ImVec2 grip(windowPos("Build").x + 60, windowPos("Build").y + 8);
        // Through the X server: a held button is only seen from real events.
        moveMouse((int)grip.x, (int)grip.y);
        frame();
        ASSERT_EQ(system("xdotool mousedown 1"), 0);
        frame();
        frame();
        for (int i = 1; i <= 8; i++) {
            moveMouse((int)(grip.x + (c.toX - grip.x) * i / 8), (int)(grip.y + (c.toY - grip.y) * i / 8));
            frame();
        }
        // Far beyond the corner: the pointer leaves, the window stays in reach.
        moveMouse(c.toX ? 1279 : 0, c.toY ? 719 : 0);
        frame();
        ASSERT_EQ(system("xdotool mouseup 1"), 0);
        show();
        ImVec2 at = windowPos("Build");
        EXPECT_LE(at.x, 1280 - windowKeepMargin);
        EXPECT_GE(at.x + build->Size.x, windowKeepMargin);
        EXPECT_GE(at.y, 0.0f);
        EXPECT_LE(at.y + build->TitleBarHeight(), 720.0f);
        EXPECT_TRUE(at.x != home.x || at.y != home.y);
    }
    // "Reset windows" in the unfolded "Options" puts it back.
    pressKey('3');
    show();
    clickText("Reset windows");
    show();
    EXPECT_EQ(windowPos("Build").x, home.x);
    EXPECT_EQ(windowPos("Build").y, home.y);
    EXPECT_EQ(windowPos("Options").x, 950.0f);
    pressKey('3');
    show();
}
