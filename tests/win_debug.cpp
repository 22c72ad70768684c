// The debug window in a real window: the backquote key, debug drawing, the
// money and reset shortcuts, state files, the slot's range and "Go".
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "gamedefence.h"
#include "guitest.h"
#include "game/view/view.h"

// Drives the debug window as a player would, with key presses and clicks aimed at text found on
// screen, then checks the outcome in the game's and panels' own fields, in the text shown or in
// the pixels of the debug layer. The window has to be open and drawn before a label can be
// clicked, so tests call openDebug before clickText or typeNumber. Towers are placed through
// place, which needs no Build button.
class WinDebug : public GuiTest {
protected:
    // The key toggles, so this may only be called while the window is closed; a second call would
    // close it and fail the check.
    void openDebug() {
        pressKey(SDLK_BACKQUOTE);
        show();
        ASSERT_TRUE(game->debugWindowOpen);
    }

    // A number field's text box lies left of its two step buttons and label.
    void typeNumber(const char* label, const char* digits) {
        ImVec2 a;
        ASSERT_TRUE(findScreenText(label, &a)) << label << screenRuns();
        guiClick(ImVec2(a.x - 80, a.y + 5));
        // Clicking into the field selects its text; typing replaces it and
        // Return leaves the field.
        typeText(digits);
        pressKey(SDLK_RETURN);
    }

    // Sets the kind directly, then clicks the middle of the cell on the map, so money and
    // placement rules still apply.
    void place(int32_t kind, int32_t column, int32_t row) {
        game->buildType = kind;
        mapClick(cellCentre(column), cellCentre(row));
    }

    // One pixel of the debug layer.
    uint32_t debugPixel(float x, float y) {
        uint8_t p[4];
        pushTarget(view->debugTarget);
        readPixelsTopDown((int)x, (int)y, 1, 1, p);
        popTarget();
        // Packs the RGBA bytes as alpha, red, green, blue from the top, so opaque red reads
        // 0xFFFF0000 and a shift right by 24 leaves the alpha. The cast comes before the shift
        // because an alpha of 128 or more would overflow a signed int.
        return (uint32_t)p[3] << 24 | (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
    }
};

TEST_F(WinDebug, BackquoteTogglesTheWindowAndItsCloseButtonHidesIt) {
    EXPECT_FALSE(game->debugWindowOpen);
    EXPECT_FALSE(onScreenStartingWith("Frame time:"));
    pressKey(SDLK_BACKQUOTE);
    EXPECT_TRUE(game->debugWindowOpen);
    show();
    EXPECT_TRUE(onScreenStartingWith("Frame time:"));
    EXPECT_TRUE(onScreen("Give $10k"));
    savePicture("win_debug_open.png");
    pressKey(SDLK_BACKQUOTE);
    EXPECT_FALSE(game->debugWindowOpen);
    EXPECT_FALSE(onScreenStartingWith("Frame time:"));

    openDebug();
    ImVec2 pos, size;
    ASSERT_TRUE(windowRect("Debug", &pos, &size));
    // The close button at the right end of the title bar.
    const ImGuiStyle& style = ImGui::GetStyle();
    float fontSize = ImGui::GetFontSize();
    // The subtraction gives the button's left edge; the 10 pixels added must stay below the font
    // size to land inside it.
    guiClick(ImVec2(pos.x + size.x - style.FramePadding.x - fontSize + 10, pos.y + 9));
    EXPECT_FALSE(game->debugWindowOpen);
    EXPECT_FALSE(onScreenStartingWith("Frame time:"));
}

TEST_F(WinDebug, GiveTenThousandTwiceAddsTwentyThousand) {
    openDebug();
    int32_t money = game->money;
    clickText("Give $10k");
    clickText("Give $10k");
    EXPECT_EQ(game->money, money + 20000);
}

TEST_F(WinDebug, ResetGameAndLoadLastSave) {
    openDebug();
    place(towerRapid, 12, 8);
    ASSERT_EQ(activeTowers(), 1);
    // 1000 at the start less 250 for the tower.
    EXPECT_EQ(game->money, 750);
    // The autosave was made as wave 1 began, with the starting money.
    clickText("Load last save");
    EXPECT_EQ(activeTowers(), 0);
    EXPECT_EQ(game->money, 1000);
    EXPECT_EQ(game->waveNumber, 1);

    place(towerRapid, 12, 8);
    // Lowered so that the reset has health to restore, as the new tower gives it one to remove.
    game->health = 40;
    clickText("Reset game");
    EXPECT_EQ(activeTowers(), 0);
    EXPECT_EQ(game->money, 1000);
    EXPECT_EQ(game->health, 100);
    EXPECT_EQ(game->waveNumber, 1);
    EXPECT_TRUE(game->playing);
}

TEST_F(WinDebug, CheckboxesSetTheirFlags) {
    openDebug();
    struct Case {
        const char* label;
        bool* flag;
    };
    const Case cases[] = {{"Draw unit centers", &game->drawUnitCenters},
                          {"Draw unit hitboxes", &game->drawUnitHitboxes},
                          {"Disable sale penalty", &game->disableSalePenalty}};
    for (const Case& c : cases) {
        EXPECT_FALSE(*c.flag) << c.label;
        clickText(c.label);
        EXPECT_TRUE(*c.flag) << c.label;
    }
    place(towerRapid, 12, 8);
    show();
    EXPECT_TRUE(onScreen("Sell: $250 (%100)"));
    clickText("Disable sale penalty");
    EXPECT_FALSE(game->disableSalePenalty);
    // 75 percent of 250 is 187.5, shown without its fraction.
    EXPECT_TRUE(onScreen("Sell: $187 (%75)"));
}

TEST_F(WinDebug, DrawNodesMarksEveryPathNodeUntilClear) {
    openDebug();
    int32_t n = game->pathNodeCount;
    ASSERT_GT(n, 2);
    auto centre = [](int32_t i) {
        // The path nodes are the first pathNodeCount entries of mapObjects, so a node's number is
        // also its index there.
        const MapObject* o = &game->mapObjects[i];
        return ImVec2(o->x + o->width / 2, o->y + o->height / 2);
    };
    for (int32_t i = 0; i < n; i++) EXPECT_EQ(debugPixel(centre(i).x, centre(i).y) >> 24, 0u) << i;
    // The second press draws over the first and must leave the same colours, neither blending nor
    // toggling them away.
    for (int32_t press = 0; press < 2; press++) {
        clickText("Draw nodes");
        for (int32_t i = 0; i < n; i++) {
            // Red rises with the node's number and is cut to a whole number: of 4 nodes the second
            // gets 0.25 * 255 = 63, or 0xFF3F0000. Node 0 is opaque black, so only its alpha tells
            // it from an empty layer.
            uint32_t red = (uint32_t)((double)((float)i / (float)n) * 255.0);
            EXPECT_EQ(debugPixel(centre(i).x, centre(i).y), 0xFF000000u + red * 0x10000u) << i;
        }
    }
    savePicture("win_debug_nodes.png");
    clickText("Clear");
    for (int32_t i = 0; i < n; i++) EXPECT_EQ(debugPixel(centre(i).x, centre(i).y) >> 24, 0u) << i;
}

TEST_F(WinDebug, OpenDemoShowsTheLibraryDemoWindow) {
    openDebug();
    EXPECT_FALSE(panels.demoWindowOpen);
    clickText("Open demo");
    show();
    EXPECT_TRUE(panels.demoWindowOpen);
    ImVec2 pos, size;
    EXPECT_TRUE(windowRect("Dear ImGui Demo", &pos, &size));
}

TEST_F(WinDebug, SaveSlotIsKeptWithinItsRange) {
    openDebug();
    struct Case {
        const char* typed;
        int32_t slot;
    };
    // Each expected slot differs from the one before it, so an entry that was ignored would show.
    const Case cases[] = {{"5000", 999}, {"-5000", -999}, {"-3", -3}, {"999", 999}, {"0", 0}};
    for (const Case& c : cases) {
        typeNumber("Save slot", c.typed);
        EXPECT_EQ(panels.saveSlot, c.slot) << c.typed;
    }
}

TEST_F(WinDebug, SaveStateWritesTheSlotFileAndLoadStateRestoresIt) {
    openDebug();
    // The state files go to a scratch folder whose "assets" has no "states"
    // folder yet; asset reloads are held off meanwhile.
    std::string scratch = makeTempDir();
    ASSERT_FALSE(scratch.empty());
    ASSERT_EQ(mkdir((scratch + "/assets").c_str(), 0755), 0);
    char prefix[256];
    memcpy(prefix, plat->assetPrefix, sizeof prefix);
    // The prefix ends in a slash because "assets/states/..." is appended to it directly.
    snprintf(plat->assetPrefix, sizeof plat->assetPrefix, "%s/", scratch.c_str());
    auto onChange = hotReload ? hotReload->onChange : nullptr;
    if (hotReload) hotReload->onChange = nullptr;

    place(towerRapid, 12, 8);
    place(towerBomb, 12, 13);
    // Neither a reset (1000) nor a reset with the gift (11000) gives this sum, so finding it again
    // proves it came from the file.
    game->money = 4321;
    int32_t wave = game->waveNumber;
    clickText("Save state");
    std::string file = scratch + "/assets/states/state0.sav";
    struct stat info;
    EXPECT_EQ(stat(file.c_str(), &info), 0) << file;
    EXPECT_GT(info.st_size, 0);

    clickText("Reset game");
    clickText("Give $10k");
    EXPECT_EQ(activeTowers(), 0);
    clickText("Load state");
    EXPECT_EQ(game->money, 4321);
    ASSERT_EQ(activeTowers(), 2);
    EXPECT_EQ(game->towers[0].type, towerRapid);
    EXPECT_EQ(game->towers[1].type, towerBomb);
    EXPECT_EQ(game->towers[1].x, (float)cellCentre(12));
    EXPECT_EQ(game->towers[1].y, (float)cellCentre(13));
    // The loaded wave holds no enemies, so the next step ends it.
    EXPECT_EQ(game->waveNumber, wave + 1);

    // A slot without a file changes nothing.
    typeNumber("Save slot", "7");
    ASSERT_EQ(panels.saveSlot, 7);
    // Emptied so that the message found below can only come from this load.
    game->messageLog[0] = 0;
    int32_t money = game->money;
    clickText("Load state");
    EXPECT_EQ(game->money, money);
    EXPECT_EQ(activeTowers(), 2);
    EXPECT_NE(std::string(game->messageLog).find("Failed to load state"), std::string::npos);

    memcpy(plat->assetPrefix, prefix, sizeof prefix);
    if (hotReload) hotReload->onChange = onChange;
    // rmdir removes only empty folders, so the file goes first and the folders follow from the
    // inside out.
    remove(file.c_str());
    rmdir((scratch + "/assets/states").c_str());
    rmdir((scratch + "/assets").c_str());
    rmdir(scratch.c_str());
}

TEST_F(WinDebug, GoFastForwardsToTheWaveAndTypedDigitsAreNotHotKeys) {
    openDebug();
    ImVec2 a;
    ASSERT_TRUE(findScreenText("Go to level", &a));
    guiClick(ImVec2(a.x - 80, a.y + 5));
    // Real typing: each digit comes as a key press and as text.
    for (const char* d : {"1", "0"}) {
        pushKey(d[0], true);
        frame();
        typeText(d);
        pushKey(d[0], false);
        frame();
    }
    // Return was not pressed: the value already follows the digits while the field is being
    // edited.
    EXPECT_EQ(panels.goToLevelInput, 10);
    EXPECT_FALSE(panels.buildCollapsed);
    EXPECT_FALSE(windowCollapsed("Build"));

    // No tower stands, so ghosts get through wave after wave; with ordinary health the run could
    // be lost before wave 10.
    game->health = 1000000;
    clickText("Go");
    EXPECT_EQ(game->targetWave, 10);
    int32_t frames = 0;
    // The limit of 2000 frames, or 400000 steps, ends the loop if the wave never comes; the check
    // after it then fails.
    while (game->waveNumber < 10 && frames < 2000) {
        int32_t counter = game->stepCounter;
        frame();
        // This also covers the frame in which wave 10 begins: its batch of 200 steps is still
        // finished, and only the next frame is back to one step.
        EXPECT_EQ(game->stepCounter - counter, 200);
        frames++;
    }
    EXPECT_EQ(game->waveNumber, 10);
    int32_t counter = game->stepCounter;
    frame();
    EXPECT_EQ(game->stepCounter - counter, 1);
    EXPECT_TRUE(onScreen("10/15"));
}
