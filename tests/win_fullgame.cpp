// A whole game in a real window driven only by the pointer and the keys:
// the title, the character choice, money from the debug window, a defence
// placed and upgraded through the "Build" and "Selected:" windows, x10 and
// "Go to level", up to the win screen.
#include <vector>

#include "game/ui/ui.h"
#include "game/view/view.h"
#include "gamedefence.h"
#include "guitest.h"

namespace {

class WinFullGame : public ::testing::Test {
protected:
    void SetUp() override {
        startWindowGame();
        moveMouse(1000, 100);
        frame();
        frame();
    }

    void frame() { testFrame(gameFrame); }

    // The GUI takes in a frame's button events when the next frame starts:
    // an upgrade icon acts on the press, a button on the release after it.
    void guiClick(ImVec2 at, int32_t frames = 3) {
        moveMouse((int)at.x, (int)at.y);
        pushMouseButton(SDL_BUTTON_LEFT, true);
        pushMouseButton(SDL_BUTTON_LEFT, false);
        for (int32_t i = 0; i < frames; i++) frame();
    }

    void clickText(const char* label) {
        ASSERT_TRUE(onScreen(label)) << label << " in " << screenRuns();
        guiClick(textCentre(label));
    }

    // The game acts on a map click in the frame that pumps it; the extra
    // frame lets the GUI take in the same press where the pointer is.
    void mapClick(int32_t x, int32_t y) {
        moveMouse(x, y);
        pushMouseButton(SDL_BUTTON_LEFT, true);
        pushMouseButton(SDL_BUTTON_LEFT, false);
        frame();
        frame();
    }

    void pressKey(int32_t sdlKey) { guiPressKey(sdlKey); }
    void typeText(const char* text) { guiTypeText(text); }

    // The 64 x 64 icon button under a "Name: level" line of the selection.
    bool upgradeIcon(const char* track, ImVec2* at) {
        ImVec2 a;
        if (!findScreenText(track, &a, nullptr, true)) return false;
        *at = ImVec2(a.x + 35, a.y + 51);
        return true;
    }

    void savePicture(const char* name) {
        std::vector<uint8_t> pixels((size_t)plat->width * plat->height * 4);
        readPixelsTopDown(0, 0, plat->width, plat->height, pixels.data());
        EXPECT_TRUE(savePng(testOutputPath(name).c_str(), plat->width, plat->height, pixels.data()));
    }
};

TEST_F(WinFullGame, FromTheTitleToTheWinScreenWithThePointerAndKeys) {
    // Title: confirm, choose the third witch, play.
    ASSERT_FALSE(game->playing);
    savePicture("win_fullgame_title.png");
    clickText("I'm over 18");
    ASSERT_TRUE(game->ageConfirmed);
    frame();
    clickText(characterNames[2]);
    ASSERT_EQ(game->character, 2);
    clickText("Play");
    ASSERT_TRUE(game->playing);
    frame();

    // Money from the debug window, closed again so it covers no cells.
    pressKey(SDLK_BACKQUOTE);
    frame();
    ASSERT_TRUE(game->debugWindowOpen);
    const int32_t gifts = 12;
    int32_t money = game->money;
    // Each press's release is read as the next press is pumped.
    ASSERT_TRUE(onScreen("Give $10k"));
    ImVec2 give = textCentre("Give $10k");
    for (int32_t i = 0; i < gifts; i++) guiClick(give, 2);
    frame();
    ASSERT_GE(game->money, money + gifts * 10000);
    pressKey(SDLK_BACKQUOTE);
    ASSERT_FALSE(game->debugWindowOpen);

    // Rapid towers on the fixed defence's cells, each raised to the top
    // damage and fire rate and one range level right after its placement,
    // while the placement mode stays on.
    DefenceAction actions[1024];
    int32_t count = buildDefence(actions, 1024);
    ImVec2 label;
    ASSERT_TRUE(findScreenText("Rapid Magic:", &label));
    guiClick(ImVec2(label.x + 35, label.y + 51));
    ASSERT_EQ(game->buildType, towerRapid);
    int32_t placed = 0;
    for (int32_t i = 0; i < count; i++) {
        if (actions[i].kind == 0) continue;
        int32_t towers = activeTowers();
        mapClick(cellCentre(actions[i].column), cellCentre(actions[i].row));
        ASSERT_EQ(activeTowers(), towers + 1) << "cell " << actions[i].column << ", " << actions[i].row;
        placed++;
        Tower* tower = findTower(game->selectedTowerId);
        ASSERT_NE(tower, nullptr);
        struct Goal {
            const char* label;
            int32_t track, level;
        };
        const Goal goals[] = {{"Damage:", trackDamage, 5}, {"Fire Rate:", trackRateOfFire, 5},
                              {"Range:", trackRange, 1}};
        for (const Goal& g : goals) {
            for (int32_t guard = 0; trackLevel(tower, g.track) < g.level && guard < 8; guard++) {
                ImVec2 icon;
                ASSERT_TRUE(upgradeIcon(g.label, &icon)) << g.label << " in " << screenRuns();
                guiClick(icon, 2);
            }
            ASSERT_EQ(trackLevel(tower, g.track), g.level) << g.label;
        }
        ASSERT_EQ(game->buildType, towerRapid);
    }
    EXPECT_EQ(placed, 25);
    EXPECT_LT(game->waveNumber, 3);

    // x10, then "Go to level" 16: fast-forward to the end of the last wave.
    clickText("x10");
    ASSERT_FLOAT_EQ(game->speedFactor, 10.0f);
    pressKey(SDLK_BACKQUOTE);
    frame();
    ASSERT_TRUE(findScreenText("Go to level", &label));
    guiClick(ImVec2(label.x - 80, label.y + 5));
    typeText("16");
    clickText("Go");
    ASSERT_EQ(game->targetWave, 16);
    bool savedMidGame = false;
    int32_t frames = 0;
    while (game->waveNumber < 16 && frames < 3000) {
        frame();
        frames++;
        if (!savedMidGame && game->waveNumber >= 8) {
            savePicture("win_fullgame_midgame.png");
            savedMidGame = true;
        }
    }
    ASSERT_EQ(game->waveNumber, 16);
    EXPECT_TRUE(savedMidGame);

    // The win screen: "win" fades in within the first second.
    for (int32_t i = 0; i < 10; i++) frame();
    EXPECT_GE(game->waveTime, 1.0f);
    savePicture("win_fullgame_win.png");
    std::vector<uint8_t> screen((size_t)plat->width * plat->height * 4);
    pushTarget(view->screenTarget);
    readPixelsTopDown(0, 0, plat->width, plat->height, screen.data());
    popTarget();
    auto background = [&](int32_t x, int32_t y) {
        const uint8_t* p = &screen[((size_t)y * plat->width + x) * 4];
        return p[0] == 17 && p[1] == 17 && p[2] == 17;
    };
    EXPECT_TRUE(background(5, 5));
    int32_t drawn = 0;
    for (int32_t y = 250; y < 470; y += 2) {
        for (int32_t x = 370; x < 910; x += 2) drawn += background(x, y) ? 0 : 1;
    }
    EXPECT_GT(drawn, 5000);
    // The game goes on: no more waves come.
    for (int32_t i = 0; i < 5; i++) frame();
    EXPECT_EQ(game->waveNumber, 16);
    EXPECT_EQ(activeEnemies(), 0);
}

}  // namespace
