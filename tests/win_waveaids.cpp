// In a real window: the waves to come under the tower buttons, the keys Q, W
// and E that choose a tower as its button does (and a right click that puts
// it back), and the notice of a lost wave while its replay waits.
#include <stdio.h>
#include <string.h>

#include <vector>

#include "gamedefence.h"
#include "guitest.h"
#include "game/ui/ui.h"

namespace {

struct KindKey {
    int32_t kind;
    int32_t sdlKey;
    const char* label;
};

const KindKey kindKeys[] = {
    {towerRapid, SDLK_q, "Rapid Magic:"},
    {towerFreeze, SDLK_w, "Freeze Magic:"},
    {towerBomb, SDLK_e, "Bomb Magic:"},
};

class WinWaveAids : public GuiTest {
protected:
    // Pixels of the gold ring left of the button's "Name:" line, where the
    // ring around the kind being placed runs down the group's left side.
    int ringPixels(const char* label) {
        ImVec2 a;
        if (!findScreenText(label, &a)) {
            ADD_FAILURE() << label << " not on screen: " << screenRuns();
            return -1;
        }
        const int x0 = (int)a.x - 9, y0 = (int)a.y + 10, w = 8, h = 50;
        std::vector<uint8_t> px((size_t)w * h * 4);
        readPixelsTopDown(x0, y0, w, h, px.data());
        int gold = 0;
        for (int i = 0; i < w * h; i++) {
            const uint8_t* p = &px[(size_t)i * 4];
            gold += p[0] > 220 && p[1] > 160 && p[1] < 230 && p[2] < 110;
        }
        return gold;
    }

    void expectRingOn(int32_t kind) {
        for (const KindKey& k : kindKeys) {
            int gold = ringPixels(k.label);
            if (k.kind == kind) EXPECT_GT(gold, 30) << k.label;
            else EXPECT_LT(gold, 5) << k.label;
        }
    }
};

TEST_F(WinWaveAids, TheWavesToComeShowUnderTheTowerButtons) {
    show();
    EXPECT_TRUE(onScreen("Wave 1 in 5 s: 15 Normal")) << screenRuns();
    EXPECT_TRUE(onScreen("Then wave 2 (5 s after): 10 Normal")) << screenRuns();
    savePicture("win_waveaids_outlook.png");
    // Under the tower buttons, clear of the "Selected:" window below.
    ImVec2 pos, size, line, button;
    ASSERT_TRUE(windowRect("Build", &pos, &size));
    ASSERT_TRUE(findScreenText("Wave 1 in", &line, nullptr, true));
    ASSERT_TRUE(findScreenText("Rapid Magic:", &button));
    EXPECT_GT(line.y, button.y + 64.0f);
    ImVec2 selectedPos, selectedSize;
    ASSERT_TRUE(windowRect("Selected:", &selectedPos, &selectedSize));
    EXPECT_LE(pos.y + size.y, selectedPos.y);
    ImVec2 textEnd;
    ASSERT_TRUE(findScreenText("Then wave 2 (5 s after): 10 Normal", nullptr, &textEnd));
    EXPECT_LE(textEnd.y, selectedPos.y - 4.0f);

    // The longest line, wave 15's, keeps the window off the path's left bend.
    game->waveNumber = 14;
    memset(&game->waveScript, 0, sizeof game->waveScript);
    game->waveStepPos = 0;
    frame();
    show();
    ASSERT_EQ(game->waveNumber, 15);
    EXPECT_TRUE(onScreen("Wave 15 in 5 s: 90 Normal, 95 Tanky, 181 Fast, 150 Vampire")) << screenRuns();
    EXPECT_TRUE(onScreen("Wave 15 is the last")) << screenRuns();
    ASSERT_TRUE(windowRect("Build", &pos, &size));
    EXPECT_LE(pos.x + size.x, 440.0f);
    EXPECT_LE(pos.y + size.y, selectedPos.y);
    savePicture("win_waveaids_last.png");

    // The won state tells nothing more.
    game->waveNumber = lastWave;
    memset(&game->waveScript, 0, sizeof game->waveScript);
    memset(game->enemies, 0, sizeof game->enemies);
    memset(game->spawners, 0, sizeof game->spawners);
    game->waveStepPos = 0;
    show();
    ASSERT_EQ(game->waveNumber, wonWave);
    EXPECT_FALSE(onScreenStartingWith("Wave 15 in")) << screenRuns();
    EXPECT_FALSE(onScreenStartingWith("Wave 16")) << screenRuns();
}

TEST_F(WinWaveAids, QWEChooseTheTowersAsTheirButtonsDo) {
    EXPECT_EQ(game->buildType, 0);
    for (const KindKey& k : kindKeys) {
        pressKey(k.sdlKey);
        EXPECT_EQ(game->buildType, k.kind) << k.label;
        show();
        expectRingOn(k.kind);
    }
    savePicture("win_waveaids_keys.png");

    // A key-chosen tower is placed by a map click and put back by a right one.
    pressKey(SDLK_q);
    mapClick(cellCentre(12), cellCentre(8));
    ASSERT_EQ(activeTowers(), 1);
    EXPECT_EQ(game->towers[0].type, towerRapid);
    EXPECT_EQ(game->money, 750);
    pressKey(SDLK_w);
    moveMouse(cellCentre(12), cellCentre(10));
    frame();
    pushMouseButton(SDL_BUTTON_RIGHT, true);
    pushMouseButton(SDL_BUTTON_RIGHT, false);
    frame();
    EXPECT_EQ(game->buildType, 0);
    EXPECT_EQ(activeTowers(), 1);
    show();
    expectRingOn(0);

    // Unaffordable: chosen all the same; the refusal comes with the click.
    game->money = 100;
    int32_t refusals = game->soundRequests[soundCantUpgrade];
    pressKey(SDLK_e);
    EXPECT_EQ(game->buildType, towerBomb);
    EXPECT_EQ(game->soundRequests[soundCantUpgrade], refusals);
    mapClick(cellCentre(12), cellCentre(10));
    EXPECT_EQ(activeTowers(), 1);
    EXPECT_EQ(game->soundRequests[soundCantUpgrade], refusals + 1);
    EXPECT_EQ(game->money, 100);

    // With the window folded the keys still choose.
    pressKey(SDLK_1);
    ASSERT_TRUE(windowCollapsed("Build"));
    pressKey(SDLK_w);
    EXPECT_EQ(game->buildType, towerFreeze);
    pressKey(SDLK_1);
    // Other letters choose nothing; the digits still fold.
    pressKey(SDLK_r);
    pressKey(SDLK_a);
    EXPECT_EQ(game->buildType, towerFreeze);
}

TEST_F(WinWaveAids, QWETypedIntoATextFieldChooseNothing) {
    pressKey(SDLK_BACKQUOTE);
    show();
    ASSERT_TRUE(game->debugWindowOpen);
    ImVec2 label;
    ASSERT_TRUE(findScreenText("Go to level", &label)) << screenRuns();
    moveMouse((int)label.x - 80, (int)label.y + 5);
    frame();
    pushMouseButton(SDL_BUTTON_LEFT, true);
    frame();
    pushMouseButton(SDL_BUTTON_LEFT, false);
    show();
    ASSERT_TRUE(ImGui::GetIO().WantTextInput);
    for (const KindKey& k : kindKeys) {
        pressKey(k.sdlKey);
        EXPECT_EQ(game->buildType, 0) << k.label;
    }
}

TEST_F(WinWaveAids, ALostWaveWaitsUnderANoticeOfWhatWasLostAndKept) {
    panels = initialPanels;
    show();
    game->health = 0;
    frame();  // the loss: the autosave of wave 0's end comes back
    ASSERT_EQ(game->lostWave, 1);
    show();  // the wave is built again, then the wait
    ASSERT_TRUE(game->paused);
    EXPECT_TRUE(onScreen("Wave 1 lost")) << screenRuns();
    EXPECT_TRUE(onScreen("Towers and money are back as they were at its start; health is full.")) << screenRuns();
    EXPECT_TRUE(onScreen("Press P or choose a speed to try again")) << screenRuns();
    EXPECT_FALSE(onScreen("Paused"));
    EXPECT_TRUE(onScreen("Wave 1 in 5 s: 15 Normal")) << screenRuns();
    // The text stands on the dark box, centred where the plain pause's is.
    ImVec2 hintMin, hintMax;
    ASSERT_TRUE(findScreenText("Towers and money are back as they were at its start; health is full.", &hintMin,
                               &hintMax));
    EXPECT_NEAR((hintMin.x + hintMax.x) / 2.0f, pausedCentreX, 6.0f);
    uint8_t px[4];
    readPixelsTopDown((int)hintMin.x - 10, (int)hintMin.y + 4, 1, 1, px);
    EXPECT_LT(px[0] + px[1] + px[2], 200);
    savePicture("win_waveaids_lost.png");

    pressKey(SDLK_p);
    EXPECT_FALSE(game->paused);
    show();
    EXPECT_FALSE(onScreen("Wave 1 lost"));
    // A later pause is a plain one.
    pressKey(SDLK_p);
    show();
    EXPECT_TRUE(onScreen("Paused"));
    EXPECT_FALSE(onScreen("Wave 1 lost"));
    pressKey(SDLK_p);
}

}  // namespace
