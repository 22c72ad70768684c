// The "Selected:" window in a real window: upgrades with prices and
// tooltips, priority, sale, statistics, the enemy panel and the key "2".
#include <stdio.h>

#include <string>
#include <vector>

#include "game/view/world.h"
#include "game/view/view.h"
#include "gamedefence.h"
#include "guitest.h"

// Drives the "Selected:" window through real clicks, hovers and key presses, then compares the
// text on screen with the game state behind it. A test usually gets its tower from place(), which
// leaves it selected, sets money or levels directly, and calls show() so that the window reflects
// the change. Upgrade buttons are reached through buttonUnder(), which derives a point from the
// label above the button, so the label must be on screen first. The enemy test also reads pixels
// back to check the selection circle, and the last test folds the window with a key.
class WinSelection : public GuiTest {
protected:
    // Places a tower of the kind with a real click; placing selects it.
    Tower* place(int32_t kind, int32_t column, int32_t row) {
        // The kind must be set before the click, because the click builds whatever buildType
        // holds. The tower is then looked up through selectedTowerId, so this also proves that
        // placing selects. The checks here don't stop the test, and a caller that dereferences the
        // result has to assert that it isn't null.
        game->buildType = kind;
        mapClick(cellCentre(column), cellCentre(row));
        Tower* t = findTower(game->selectedTowerId);
        EXPECT_NE(t, nullptr);
        EXPECT_TRUE(t && t->type == kind);
        return t;
    }

    // The 64 x 64 button stands under its label line.
    ImVec2 buttonUnder(const char* label) {
        // The offset leads from the label's position to a point inside the button: 35 to the right
        // and 51 down, so a label at (10, 500) gives (45, 551). If the label isn't found, the test
        // carries on and the point means nothing.
        ImVec2 a;
        bool found = findScreenText(label, &a);
        EXPECT_TRUE(found) << label;
        return ImVec2(a.x + 35, a.y + 51);
    }
};

TEST_F(WinSelection, HintWithoutASelection) {
    EXPECT_TRUE(onScreen("Click on a tower or an enemy!"));
    ImVec2 pos, size;
    ASSERT_TRUE(windowRect("Selected:", &pos, &size));
    EXPECT_FLOAT_EQ(pos.x, 5.0f);
    EXPECT_FLOAT_EQ(pos.y, 490.0f);
}

TEST_F(WinSelection, RapidTowerShowsItsUpgradesPriorityAndSale) {
    place(towerRapid, 12, 8);
    show();
    EXPECT_FALSE(onScreen("Click on a tower or an enemy!"));
    EXPECT_TRUE(onScreen("Damage: 0"));
    EXPECT_FALSE(onScreen("Slow: 0"));
    EXPECT_TRUE(onScreen("Fire Rate: 0"));
    EXPECT_TRUE(onScreen("Range: 0"));
    EXPECT_TRUE(onScreen("Priority:")) << screenRuns();
    EXPECT_TRUE(onScreen("First"));  // a new tower's priority
    EXPECT_TRUE(onScreen("Ignore slowed units"));
    // The tower cost 250, and three quarters of that is 187.5, shown without its fraction.
    EXPECT_TRUE(onScreen("Sell: $187 (%75)"));
    EXPECT_TRUE(onScreen("Total Damage: 0\nKills: 0"));
    savePicture("win_selection_rapid.png");

    // Without the penalty the whole 250 comes back, and the button's text must change with it,
    // since the click below finds the button by that text.
    game->disableSalePenalty = true;
    show();
    EXPECT_TRUE(onScreen("Sell: $250 (%100)"));
    int32_t money = game->money;
    clickText("Sell: $250 (%100)");
    EXPECT_EQ(game->money, money + 250);
    EXPECT_EQ(activeTowers(), 0);
    EXPECT_EQ(game->soundRequests[soundSellTower], 1);
    EXPECT_TRUE(onScreen("Click on a tower or an enemy!"));
}

TEST_F(WinSelection, UpgradePicturesStandUpright) {
    struct Case {
        int32_t kind;
        int32_t money;
        std::vector<int32_t> icons;  // iconTargets shown: damage 3, slow 4, fire rate 5, range 6
    };
    // The bomb tower is shown with no money, so its pictures are also checked while no upgrade can
    // be paid for.
    const Case cases[] = {{towerRapid, 100000, {3, 5, 6}}, {towerFreeze, 100000, {4, 5, 6}},
                          {towerBomb, 0, {3, 5, 6}}};
    // Cells beside the path.
    const int32_t rows[] = {8, 10, 11};
    for (int32_t i = 0; i < 3; i++) {
        const Case& c = cases[i];
        // Placing costs money, so the purse is filled first and set to the case's amount only once
        // the tower stands.
        game->money = 100000;
        place(c.kind, 12, rows[i]);
        game->money = c.money;
        show();
        for (int32_t icon : c.icons)
            expectIconUpright(view->iconTargets[icon], "kind " + std::to_string(c.kind) + " icon " + std::to_string(icon));
    }
}

TEST_F(WinSelection, FreezeTowerShowsSlowIndentedAndNoDamage) {
    // The rapid tower comes first to record where "Damage: 0" stands; the freeze tower's "Slow: 0"
    // is measured against that position below.
    place(towerRapid, 12, 8);
    show();
    ImVec2 damage;
    ASSERT_TRUE(findScreenText("Damage: 0", &damage));
    place(towerFreeze, 12, 10);
    show();
    EXPECT_FALSE(onScreen("Damage: 0"));
    ImVec2 slow;
    ASSERT_TRUE(findScreenText("Slow: 0", &slow));
    EXPECT_TRUE(onScreen("Fire Rate: 0"));
    EXPECT_TRUE(onScreen("Range: 0"));
    EXPECT_TRUE(onScreen("Priority:"));
    EXPECT_TRUE(onScreen("Ignore slowed units"));
    // The first group shown follows a SameLine of 20 pixels.
    EXPECT_NEAR(slow.x - damage.x, 20.0f, 1.5f);
    EXPECT_NEAR(slow.y, damage.y, 0.5f);
    // 375 is three quarters of 500.
    EXPECT_TRUE(onScreen("Sell: $375 (%75)"));
    // Clicking the first tower selects it again.
    mapClick(cellCentre(12), cellCentre(8));
    show();
    EXPECT_TRUE(onScreen("Damage: 0"));
    // The price tells the two towers apart: 187 belongs to the rapid tower, 375 to the freeze
    // tower.
    EXPECT_TRUE(onScreen("Sell: $187 (%75)"));
}

TEST_F(WinSelection, BombTowerHasNoPriorityOrCheckbox) {
    place(towerBomb, 12, 13);
    show();
    EXPECT_TRUE(onScreen("Damage: 0"));
    EXPECT_FALSE(onScreen("Slow: 0"));
    EXPECT_TRUE(onScreen("Fire Rate: 0"));
    EXPECT_TRUE(onScreen("Range: 0"));
    EXPECT_FALSE(onScreen("Priority:"));
    EXPECT_FALSE(onScreen("Ignore slowed units"));
    EXPECT_TRUE(onScreen("Sell: $375 (%75)"));
    savePicture("win_selection_bomb.png");
}

TEST_F(WinSelection, UpgradesShowTheirPriceAndEffectAndAreBoughtByClicking) {
    struct Case {
        int32_t kind;
        int32_t track;
        const char* label;
        const char* boughtLabel;
        int32_t price;
    };
    const Case cases[] = {
        {towerRapid, trackDamage, "Damage: 0", "Damage: 1", 200},
        {towerRapid, trackRateOfFire, "Fire Rate: 0", "Fire Rate: 1", 75},
        {towerRapid, trackRange, "Range: 0", "Range: 1", 200},
        {towerFreeze, trackSlow, "Slow: 0", "Slow: 1", 100},
    };
    int32_t column = 12;
    for (const Case& c : cases) {
        // Each case starts with the same money, so earlier purchases can't leave a later one
        // short.
        game->money = 5000;
        Tower* t = place(c.kind, column, 8);
        // Every case gets a cell of its own: columns 12, 14, 16 and 18 in row 8.
        column += 2;
        ASSERT_NE(t, nullptr);
        show();
        char tooltip[96];
        // The expected tooltip is built from the game's own tables for levels 0 and 1, so only the
        // price and the wording are fixed here. Fire rate is given as an interval with three
        // decimals, the other tracks as whole numbers.
        switch (c.track) {
            case trackDamage:
                snprintf(tooltip, sizeof tooltip, "Damage $%d (%d to %d)", c.price,
                         towerDamage(c.kind, 0), towerDamage(c.kind, 1));
                break;
            case trackSlow:
                snprintf(tooltip, sizeof tooltip, "Slow Duration $%d (%d to %d)", c.price,
                         towerSlow(c.kind, 0), towerSlow(c.kind, 1));
                break;
            case trackRateOfFire:
                snprintf(tooltip, sizeof tooltip, "Fire Rate $%d (%0.3f to %0.3f)", c.price,
                         (double)towerInterval(c.kind, 0), (double)towerInterval(c.kind, 1));
                break;
            default:
                snprintf(tooltip, sizeof tooltip, "Range $%d (%d to %d)", c.price,
                         towerRange(c.kind, 0), towerRange(c.kind, 1));
                break;
        }
        ImVec2 button = buttonUnder(c.label);
        hover(button);
        EXPECT_TRUE(onScreen(tooltip)) << tooltip;
        // Money and investment are noted just before the click, so that the checks measure this
        // one purchase. The price has to leave the purse and be added to invested, which the sale
        // price is worked out from.
        int32_t money = game->money;
        int32_t invested = t->invested;
        guiClick(button);
        EXPECT_EQ(game->money, money - c.price) << c.label;
        EXPECT_EQ(t->invested, invested + c.price) << c.label;
        EXPECT_EQ(trackLevel(t, c.track), 1) << c.label;
        EXPECT_TRUE(onScreen(c.boughtLabel)) << c.boughtLabel;
        // The figure after buying follows the tower's levels.
        char rate[48];
        snprintf(rate, sizeof rate, "Damage per second: %0.1f",
                 (double)towerDamage(c.kind, t->damageLevel) / (double)towerInterval(c.kind, t->rateOfFireLevel));
        EXPECT_TRUE(onScreen(rate)) << rate;
        EXPECT_EQ(game->soundRequests[soundUpgrade], 1) << c.label;
        // The request count adds up over the loop, so it is cleared for the next case to find
        // exactly one again.
        game->soundRequests[soundUpgrade] = 0;
    }
}

TEST_F(WinSelection, TheLastDamageLevelCostsAThousandThenItsRowStaysGreyed) {
    Tower* t = place(towerRapid, 12, 8);
    ASSERT_NE(t, nullptr);
    // Setting the level directly skips four purchases and leaves one more to buy, from 4 to 5.
    t->damageLevel = 4;
    game->money = 2500;
    show();
    ImVec2 button = buttonUnder("Damage: 4");
    // The next row's button is noted before the purchase, to show afterwards that the row hasn't
    // moved up.
    ImVec2 fireRate = buttonUnder("Fire Rate: 0");
    hover(button);
    char tooltip[64];
    snprintf(tooltip, sizeof tooltip, "Damage $1000 (%d to %d)", towerDamage(towerRapid, 4),
             towerDamage(towerRapid, 5));
    EXPECT_TRUE(onScreen(tooltip)) << tooltip;
    guiClick(button);
    EXPECT_EQ(t->damageLevel, 5);
    EXPECT_EQ(game->money, 1500);
    // The row keeps its place: a second click on it buys nothing else.
    EXPECT_TRUE(onScreen("Damage: 5"));
    ImVec2 after = buttonUnder("Fire Rate: 0");
    EXPECT_EQ(after.x, fireRate.x);
    EXPECT_EQ(after.y, fireRate.y);
    hover(button);
    EXPECT_TRUE(onScreen("Fully upgraded"));
    // The click goes to the same point as the purchase. Had the damage row vanished, the fire rate
    // button could have slid under it, and the remaining 1500 would easily pay for that upgrade.
    guiClick(button);
    EXPECT_EQ(t->damageLevel, 5);
    EXPECT_EQ(t->rateOfFireLevel, 0);
    EXPECT_EQ(game->money, 1500);
    // A click on a fully upgraded row is ignored silently, unlike one that fails for lack of
    // money.
    EXPECT_EQ(game->soundRequests[soundCantUpgrade], 0);
}

TEST_F(WinSelection, AnUnaffordableUpgradeIsRefused) {
    Tower* t = place(towerRapid, 12, 8);
    ASSERT_NE(t, nullptr);
    // One less than the price of 200, the closest amount that must still be refused.
    game->money = 199;
    show();
    guiClick(buttonUnder("Damage: 0"));
    EXPECT_EQ(t->damageLevel, 0);
    EXPECT_EQ(game->money, 199);
    EXPECT_EQ(t->invested, 250);
    EXPECT_EQ(game->soundRequests[soundCantUpgrade], 1);
    EXPECT_EQ(game->soundRequests[soundUpgrade], 0);
    EXPECT_NE(std::string(game->messageLog).find("Can't afford"), std::string::npos);
    EXPECT_TRUE(onScreen("Damage: 0"));
}

TEST_F(WinSelection, SellingReturnsThreeQuartersOfTheInvestment) {
    Tower* t = place(towerRapid, 12, 8);
    ASSERT_NE(t, nullptr);
    // 325 is the tower's 250 plus a fire rate upgrade of 75. Three quarters make 243.75, and the
    // fraction is dropped.
    t->invested = 325;
    show();
    EXPECT_TRUE(onScreen("Sell: $243 (%75)"));
    int32_t money = game->money;
    clickText("Sell: $243 (%75)");
    EXPECT_EQ(game->money, money + 243);
    EXPECT_FALSE(t->active);
}

TEST_F(WinSelection, PriorityComboAndCheckboxChangeTheTower) {
    Tower* t = place(towerFreeze, 12, 8);
    ASSERT_NE(t, nullptr);
    show();
    EXPECT_EQ(t->aiType, aiFirst);
    // The combo's box lies left of its label; its preview shows the choice.
    clickText("First");
    savePicture("win_selection_combo.png");
    // This entry is visible only while the list is open, so it shows here that the click opened
    // the combo, and its absence below that choosing closed it.
    EXPECT_TRUE(onScreen("Highest HP")) << screenRuns();
    clickText("Fastest");
    EXPECT_EQ(t->aiType, aiFastest);
    EXPECT_TRUE(onScreen("Fastest"));
    EXPECT_FALSE(onScreen("Highest HP"));
    // Freeze towers start out ignoring slowed units.
    EXPECT_TRUE(t->ignoreSlowedUnits);
    clickText("Ignore slowed units");
    EXPECT_FALSE(t->ignoreSlowedUnits);
    clickText("Ignore slowed units");
    EXPECT_TRUE(t->ignoreSlowedUnits);
}

TEST_F(WinSelection, EnemyPanelShowsHealthTypeAndFigures) {
    // The composed picture under the GUI is read back from effectTarget.
    layerWork.keepComposed = true;
    Enemy* e = placeEnemy(enemyNormal, 700, 250);
    ASSERT_NE(e, nullptr);
    // Half health puts the end of the bar's fill at its middle, which the 0.5 below relies on.
    e->hp = 45;
    e->maxHp = 90;
    game->selectedEnemyId = e->id;
    show();
    ImVec2 hpText;
    ASSERT_TRUE(findScreenText("HP: 45/90", &hpText));
    EXPECT_TRUE(onScreen("Type: Normal")) << screenRuns();
    EXPECT_TRUE(onScreen("Speed: 0.90"));
    EXPECT_TRUE(onScreen("Slow: 0.0"));
    EXPECT_TRUE(onScreen("Bounty: $70"));
    EXPECT_FALSE(onScreen("Click on a tower or an enemy!"));

    // The overlay text follows the end of the fill: half the bar.
    ImVec2 pos, size;
    ASSERT_TRUE(windowRect("Selected:", &pos, &size));
    const ImGuiStyle& style = ImGui::GetStyle();
    float barLeft = pos.x + style.WindowPadding.x;
    float barWidth = size.x - 2 * style.WindowPadding.x;
    // ImGui draws a progress bar's overlay text one ItemSpacing.x past the end of the fill, so
    // subtracting that gives the fill's end.
    float fillEnd = hpText.x - style.ItemSpacing.x;
    EXPECT_NEAR((fillEnd - barLeft) / barWidth, 0.5f, 0.03f);

    // The green circle lies on the window over the composed picture.
    std::vector<uint8_t> window(4), picture(4);
    // The sample lies straight below the enemy's centre at 0.7 of its radius, inside the circle.
    int x = (int)e->x, y = (int)(e->y + e->radius * 0.7f);
    readPixelsTopDown(x, y, 1, 1, window.data());
    // The first read took the window's pixel; with effectTarget pushed, the same call reads the
    // picture without the circle. No frame may run between the two reads, or they would show
    // different moments.
    pushTarget(view->effectTarget);
    readPixelsTopDown(x, y, 1, 1, picture.data());
    popTarget();
    // Pure green with alpha 0x88 (136 of 255, about 0.53) is blended over the picture. A grey of
    // 100 becomes about 47 in red and blue and 183 in green.
    float a = (float)0x88 / 255.0f;
    EXPECT_NEAR(window[0], picture[0] * (1 - a), 3.0f);
    EXPECT_NEAR(window[1], picture[1] * (1 - a) + 255 * a, 3.0f);
    EXPECT_NEAR(window[2], picture[2] * (1 - a), 3.0f);
    savePicture("win_selection_enemy.png");

    // A selected tower wins over the enemy.
    place(towerRapid, 12, 8);
    show();
    EXPECT_FALSE(onScreen("HP: 45/90"));
    EXPECT_TRUE(onScreen("Damage: 0"));
    // The position is taken from the enemy again, because frames have run since x and y were
    // worked out. With a tower selected the circle must be gone, so window and picture now agree.
    readPixelsTopDown((int)e->x, (int)(e->y + e->radius * 0.7f), 1, 1, window.data());
    pushTarget(view->effectTarget);
    readPixelsTopDown((int)e->x, (int)(e->y + e->radius * 0.7f), 1, 1, picture.data());
    popTarget();
    EXPECT_NEAR(window[1], picture[1], 1.0f);

    // A dead enemy falls through to the hint.
    game->selectedTowerId = -1;
    e->active = false;
    show();
    EXPECT_TRUE(onScreen("Click on a tower or an enemy!"));
    layerWork.keepComposed = false;
}

TEST_F(WinSelection, KeyTwoFoldsAndUnfoldsTheWindow) {
    EXPECT_TRUE(onScreen("Click on a tower or an enemy!"));
    pressKey(SDLK_2);
    EXPECT_TRUE(panels.selectedCollapsed);
    EXPECT_TRUE(windowCollapsed("Selected:"));
    EXPECT_FALSE(onScreen("Click on a tower or an enemy!"));
    // The key must fold this window alone and leave its neighbour open.
    EXPECT_FALSE(windowCollapsed("Build"));
    pressKey(SDLK_2);
    EXPECT_FALSE(panels.selectedCollapsed);
    EXPECT_TRUE(onScreen("Click on a tower or an enemy!"));
}
