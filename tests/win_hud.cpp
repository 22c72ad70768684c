// The "Build" window in a real window: speed buttons, figures, tower buttons
// with their tooltips and greyed pictures, placement and the key "1".
#include <stdio.h>
#include <string.h>

#include <vector>

#include "gamedefence.h"
#include "guitest.h"
#include "game/view/view.h"

// Ties a tower kind to the exact text its button shows. The label finds the button on screen and
// the tooltip is what hovering must bring up, so a renamed tower or a changed price has to be
// changed here too.
struct TowerButtonCase {
    int32_t kind;
    const char* label;
    const char* tooltip;
};

// Must stay in kind order without gaps: towerButtonCentre and the upright check look rows up as
// kind - 1, so towerRapid is row 0 and towerBomb row 2.
static const TowerButtonCase towerButtons[] = {
    {towerRapid, "Rapid Magic:", "Rapid Magic $250"},
    {towerFreeze, "Freeze Magic:", "Freeze Magic $500"},
    {towerBomb, "Bomb Magic:", "Bomb Magic $500"},
};

class WinHud : public GuiTest {
protected:
    // The 64 x 64 button stands under its "Name:" line.
    ImVec2 towerButtonCentre(int32_t kind) {
        // The button is found from its label's position, so the tests follow the window if it
        // moves. A label found at (100, 200) gives the centre (135, 251). A missing label fails
        // the test but does not stop it, since a method that returns a value cannot use ASSERT.
        ImVec2 a;
        bool found = findScreenText(towerButtons[kind - 1].label, &a);
        EXPECT_TRUE(found) << towerButtons[kind - 1].label;
        return ImVec2(a.x + 35, a.y + 51);
    }

    // The middle 40 x 40 pixels of each tower button's picture.
    std::vector<std::vector<uint8_t>> towerPictures() {
        // One RGBA buffer of 6400 bytes per kind, with towerRapid at index 0. Reading 40 of the 64
        // pixels leaves a 12 pixel margin on each side, which keeps the button's edge out of the
        // comparison.
        std::vector<std::vector<uint8_t>> out;
        for (int32_t kind = towerRapid; kind <= towerBomb; kind++) {
            ImVec2 c = towerButtonCentre(kind);
            std::vector<uint8_t> pixels(40 * 40 * 4);
            readPixelsTopDown((int)c.x - 20, (int)c.y - 20, 40, 40, pixels.data());
            out.push_back(pixels);
        }
        return out;
    }

    // Mean absolute difference per byte, from 0 for equal pictures up to 255, with alpha counted
    // like a colour. Both buffers must have the same size and not be empty. For example, 10 20 30
    // 255 against 20 20 20 255 gives 20 / 4 = 5.
    static double meanDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        double sum = 0;
        for (size_t i = 0; i < a.size(); i++) sum += std::abs((int)a[i] - (int)b[i]);
        return sum / (double)a.size();
    }
};

TEST_F(WinHud, SpeedRowStartsAtX1AndEachButtonSetsItsFactor) {
    EXPECT_EQ(panels.speedChoice, 2);
    EXPECT_FLOAT_EQ(game->speedFactor, 1.0f);
    struct Case {
        const char* label;
        float factor;
    };
    // Shuffled so that each click has to change the factor set by the one before it; x1 comes last
    // because the game already starts there.
    const Case cases[] = {{"x10", 10.0f}, {"x0.1", 0.1f}, {"x5", 5.0f},
                          {"x0.5", 0.5f}, {"x2", 2.0f},   {"x1", 1.0f}};
    for (const Case& c : cases) {
        clickText(c.label);
        EXPECT_FLOAT_EQ(game->speedFactor, c.factor) << c.label;
        // The time model follows it: steps per frame or a shorter step.
        int32_t steps = 0;
        float scale = 0;
        computeTimeScale(&steps, &scale);
        // Steps times scale gives the factor: x5 runs 5 steps at scale 1, while x0.5 runs 1 step
        // at scale 0.5.
        EXPECT_EQ(steps, c.factor > 1.0f ? (int32_t)c.factor : 1) << c.label;
        EXPECT_FLOAT_EQ(scale, c.factor < 1.0f ? c.factor : 1.0f) << c.label;
    }
}

TEST_F(WinHud, FiguresShowHealthMoneyAndWave) {
    game->health = 77;
    game->money = 1234;
    frame();
    EXPECT_TRUE(onScreen("77"));
    EXPECT_TRUE(onScreen("1234"));
    EXPECT_TRUE(onScreen("1/15"));
    savePicture("win_hud_build.png");
}

TEST_F(WinHud, TowerButtonStartsPlacementAndAMapClickBuysTheTower) {
    EXPECT_EQ(game->buildType, 0);
    guiClick(towerButtonCentre(towerFreeze));
    EXPECT_EQ(game->buildType, towerFreeze);
    // Choosing a kind costs nothing. The map click pays: 1000 falls to 500 with the freeze tower
    // and to 0 with the bomb.
    EXPECT_EQ(game->money, 1000);
    EXPECT_EQ(activeTowers(), 0);

    mapClick(cellCentre(12), cellCentre(8));
    ASSERT_EQ(activeTowers(), 1);
    EXPECT_EQ(game->towers[0].type, towerFreeze);
    EXPECT_EQ(game->money, 500);

    // Switching kinds while placing takes effect at once.
    guiClick(towerButtonCentre(towerRapid));
    EXPECT_EQ(game->buildType, towerRapid);
    guiClick(towerButtonCentre(towerBomb));
    EXPECT_EQ(game->buildType, towerBomb);
    mapClick(cellCentre(12), cellCentre(10));
    ASSERT_EQ(activeTowers(), 2);
    EXPECT_EQ(game->towers[1].type, towerBomb);
    EXPECT_EQ(game->money, 0);

    // Without the money the button still starts placement; the map click is refused.
    guiClick(towerButtonCentre(towerRapid));
    EXPECT_EQ(game->buildType, towerRapid);
    mapClick(cellCentre(12), cellCentre(12));
    EXPECT_EQ(activeTowers(), 2);
    EXPECT_EQ(game->money, 0);
}

TEST_F(WinHud, HoveringATowerButtonShowsItsNameAndPrice) {
    for (const TowerButtonCase& c : towerButtons) {
        // Checked before the pointer moves, while the previous button is still hovered, so a
        // tooltip cannot pass merely by being on screen all the time.
        EXPECT_FALSE(onScreen(c.tooltip)) << c.tooltip;
        hover(towerButtonCentre(c.kind));
        EXPECT_TRUE(onScreen(c.tooltip)) << c.tooltip;
        for (const TowerButtonCase& other : towerButtons) {
            if (other.kind == c.kind) continue;
            EXPECT_FALSE(onScreen(other.tooltip)) << other.tooltip;
        }
    }
    hover(ImVec2(1000, 100));
    EXPECT_FALSE(onScreen("Rapid Magic $250"));
}

TEST_F(WinHud, HoveringATowerButtonShowsItsFiguresBeforeBuying) {
    struct Case {
        int32_t kind;
        const char* effect;  // nullptr: none
    };
    const Case cases[] = {
        {towerRapid, nullptr},
        {towerFreeze, "Slows each ghost it hits for 0.5 s"},
        {towerBomb, "Hits every ghost within its range"},
    };
    const char* effects[] = {"Slows each ghost it hits for 0.5 s", "Hits every ghost within its range"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        hover(towerButtonCentre(c.kind));
        char line[64];
        // The expected figures come from the game's own functions at level 0, so the test checks
        // what the tooltip prints and does not pin the balance values. The wording and the number
        // of decimals must match the panel exactly.
        snprintf(line, sizeof line, "Damage: %d", towerDamage(c.kind, 0));
        EXPECT_TRUE(onScreen(line)) << line;
        snprintf(line, sizeof line, "Range: %d", towerRange(c.kind, 0));
        EXPECT_TRUE(onScreen(line)) << line;
        snprintf(line, sizeof line, "Time between shots: %0.2f s", (double)towerInterval(c.kind, 0));
        EXPECT_TRUE(onScreen(line)) << line;
        snprintf(line, sizeof line, "Damage per second: %0.1f",
                 (double)towerDamage(c.kind, 0) / (double)towerInterval(c.kind, 0));
        EXPECT_TRUE(onScreen(line)) << line;
        for (const char* effect : effects) {
            // The null test must come first, as strcmp may not be given a null pointer. For the
            // rapid tower it makes both effect lines expected to be absent.
            bool own = c.effect && strcmp(effect, c.effect) == 0;
            EXPECT_EQ(onScreen(effect), own) << effect;
        }
    }
    hover(ImVec2(1000, 100));
    EXPECT_FALSE(onScreen("Time between shots: 0.65 s"));
}

TEST_F(WinHud, PicturesOfUnaffordableTowersAreGreyed) {
    // The reference is taken at the starting money of 1000, which affords every kind, so all three
    // pictures are in colour.
    std::vector<std::vector<uint8_t>> coloured = towerPictures();
    struct Case {
        int32_t money;
        bool greyed[3];
    };
    // The amounts sit on both sides of the prices 250 and 500. Having exactly the price is enough:
    // 250 colours the rapid tower alone, and 499 still leaves the other two grey.
    const Case cases[] = {{240, {true, true, true}}, {250, {false, true, true}},
                          {499, {false, true, true}}, {500, {false, false, false}}};
    for (const Case& c : cases) {
        game->money = c.money;
        frame();
        std::vector<std::vector<uint8_t>> now = towerPictures();
        for (int32_t i = 0; i < 3; i++) {
            double d = meanDifference(coloured[i], now[i]);
            // The gap between the two limits keeps small drawing differences, below 1 per byte,
            // from being taken for greying, which has to exceed 8.
            if (c.greyed[i]) {
                EXPECT_GT(d, 8.0) << "money " << c.money << " button " << i + 1;
            } else {
                EXPECT_LT(d, 1.0) << "money " << c.money << " button " << i + 1;
            }
        }
        if (c.money == 250) savePicture("win_hud_greyed_250.png");
    }
}

TEST_F(WinHud, TowerPicturesAndFigureIconsStandUpright) {
    // The two amounts cover both ways a tower picture is drawn, in colour when affordable and
    // greyed when not.
    for (int32_t money : {100000, 0}) {
        game->money = money;
        frame();
        for (int32_t kind = towerRapid; kind <= towerBomb; kind++)
            expectIconUpright(view->iconTargets[kind - 1], towerButtons[kind - 1].label, true);
        const char* const figures[3] = {"money", "health", "waves"};
        for (int32_t i = 0; i < 3; i++) expectIconUpright(view->hudIconTargets[i], figures[i]);
    }
    // The bomb's cauldron: its bright brew and fire make its halves differ.
    IconOnScreen bomb = iconOnScreen(view->iconTargets[towerBomb - 1]);
    // Only the size of the difference matters here, not its sign. If the halves were alike, a
    // flipped cauldron would look the same as an upright one.
    EXPECT_GT(std::fabs(bomb.targetTopLift), 4.0);
}

TEST_F(WinHud, KeyOneFoldsAndUnfoldsTheWindow) {
    EXPECT_FALSE(windowCollapsed("Build"));
    EXPECT_TRUE(onScreen("Rapid Magic:"));
    pressKey(SDLK_1);
    // The panel's flag and the GUI's own window state are checked separately, since the key has to
    // change both.
    EXPECT_TRUE(panels.buildCollapsed);
    EXPECT_TRUE(windowCollapsed("Build"));
    EXPECT_FALSE(onScreen("Rapid Magic:"));
    EXPECT_TRUE(onScreen("Build"));
    // The other windows keep their state.
    EXPECT_FALSE(windowCollapsed("Selected:"));
    pressKey(SDLK_1);
    EXPECT_FALSE(panels.buildCollapsed);
    EXPECT_TRUE(onScreen("Rapid Magic:"));
    // The speed is still set while the window is folded.
    pressKey(SDLK_1);
    // The folded window has no speed buttons to click, so the choice is set directly. Index 4 is
    // x5, and the next frame must carry it into speedFactor.
    panels.speedChoice = 4;
    frame();
    EXPECT_FLOAT_EQ(game->speedFactor, 5.0f);
}

TEST_F(WinHud, TitleBarArrowAndKeyShareTheFoldedState) {
    ImVec2 pos, size;
    ASSERT_TRUE(windowRect("Build", &pos, &size));
    EXPECT_FLOAT_EQ(pos.x, 5.0f);
    EXPECT_FLOAT_EQ(pos.y, 255.0f);
    // The collapse arrow at the left of the title bar.
    guiClick(ImVec2(pos.x + 10, pos.y + 9));
    EXPECT_TRUE(windowCollapsed("Build"));
    EXPECT_TRUE(panels.buildCollapsed);
    // The key has to unfold what the arrow folded. If it kept a state of its own, this first press
    // would ask for folding and the window would stay shut.
    pressKey(SDLK_1);
    EXPECT_FALSE(windowCollapsed("Build"));
    EXPECT_TRUE(onScreen("Bomb Magic:"));
}
