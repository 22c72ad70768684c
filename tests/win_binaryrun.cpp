// The run kept across program ends, played on the real program with
// xdotool: towers placed, the first wave cleared (fast-forwarded from the
// "Debug" window), Escape; the program started again offers "Continue (wave
// 2)" on the title, and play resumes at that wave with the towers in place.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "game/ui/messages.h"
#include "game/sim/run.h"
#include "testutil.h"
#include "testutil_program.h"

namespace {

// "Continue (wave N)" stands right of "Play", the same height; the point
// lies above its letters.
const Point continueButton = {playButton.x + 165, playButton.y - 11};
// The same on a start that remembers the answer "I'm over 18".
const Point rememberedContinueButton = {rememberedPlayButton.x + 165, rememberedPlayButton.y - 11};

// Four Rapid Magic towers between the path's middle legs clear the first
// wave without a ghost getting through, also fast-forwarded.
const Point towerCells[4] = {{12, 6}, {12, 8}, {12, 10}, {12, 12}};

Point cellCentreOf(Point cell) {
    return {cell.x * 40 + 20, cell.y * 40 + 20};
}

bool towerOnCell(const Picture& p, Point cell) {
    return warmPixels(p, cell.x * 40, cell.y * 40, 40) >= 100;
}

bool allTowersShown(const Picture& p) {
    for (Point cell : towerCells) {
        if (!towerOnCell(p, cell)) return false;
    }
    return true;
}

// Lines of the message board with text in them, read where no window lies:
// the strip between the board's left edge and the "Debug" window. Lines show
// for 300 frames, longer than any of these waits.
int boardLinesShown(const Picture& p) {
    int lines = 0;
    const float lineHeight = 15.0f;  // the GUI font's 13 pixels and 2 between lines
    for (int k = 0; k < boardLineCount; k++) {
        int top = (int)(boardY + 6.0f + lineHeight * (float)k);
        int lit = 0;
        for (int y = top; y < top + 13; y++) {
            for (int x = (int)boardX + 4; x < debugX - 2; x++) {
                const uint8_t* c = p.at(x, y);
                lit += c[0] > 200 && c[1] > 185 && c[2] > 150 ? 1 : 0;
            }
        }
        if (lit >= 12) lines++;
    }
    return lines;
}

TEST(WinBinaryRun, AClearedWaveIsKeptAcrossAQuitAndContinued) {
    ASSERT_EQ(missingProgramTools(), "");

    std::string xdgRoot = makeTempDir();
    Picture picture;
    {
        GameProcess first;
        first.xdgRoot = xdgRoot;
        ASSERT_TRUE(first.startBuilt("win_binaryrun_first"));
        ASSERT_FALSE(first.findWindow().empty()) << "no window titled Brewfen";
        confirmAge("win_binaryrun_choice.png");
        // No run kept yet: nothing beside "Play".
        ASSERT_TRUE(screenshot("win_binaryrun_choice.png", &picture));
        EXPECT_FALSE(guiBlue(picture.at(continueButton.x, continueButton.y), 80));

        click(playButton);
        ASSERT_TRUE(waitForPicture("win_binaryrun_play.png", &picture, playShown)) << "play did not start";

        // Rapid Magic, then one click per cell: placing goes on click after click.
        // The pointer rests on the button before the press, as a player's
        // does: a press in the frame of the move would also reach the map.
        movePointer(rapidMagic);
        usleep(1200 * 1000);
        run("xdotool mousedown 1");
        ASSERT_TRUE(waitForPicture("win_binaryrun_rapid.png", &picture, [](const Picture& p) {
            return heldButton(p.at(rapidMagicEdge.x, rapidMagicEdge.y));
        })) << "Rapid Magic not pressed";
        run("xdotool mouseup 1");
        for (Point cell : towerCells) {
            restAndClick(cellCentreOf(cell));
            // The placement preview's veil over the cell would pale the
            // tower: look with the pointer resting in the Build window.
            movePointer(restingPointer);
            ASSERT_TRUE(waitForPicture("win_binaryrun_towers.png", &picture,
                                       [&](const Picture& p) { return towerOnCell(p, cell); }))
                << "no tower placed on cell " << cell.x << ", " << cell.y;
        }
        movePointer(restingPointer);

        // The board shows at most the two lines of the start of play
        // ("Game saved at wave 0!", "Wave 1"), fading.
        ASSERT_TRUE(screenshot("win_binaryrun_towers.png", &picture));
        ASSERT_LE(boardLinesShown(picture), 2);

        // "Go to level" 2 in the "Debug" window fast-forwards through wave 1.
        holdKey("grave");
        ASSERT_TRUE(waitForPicture("win_binaryrun_debug.png", &picture, [](const Picture& p) {
            return guiBlue(p.at(debugTitleBar.x, debugTitleBar.y), 100);
        })) << "no Debug window";
        click(goToLevelPlus);
        usleep(1500 * 1000);
        // "Go" held until it shows pressed, so that a slow frame sees the press.
        movePointer(goButton);
        run("xdotool mousedown 1");
        ASSERT_TRUE(waitForPicture("win_binaryrun_go.png", &picture, [](const Picture& p) {
            return heldButton(p.at(goButtonEdge.x, goButtonEdge.y));
        })) << "Go not pressed";
        // A button acts on a release over it: the pointer stays until the
        // frame has seen the release.
        run("xdotool mouseup 1");
        ASSERT_TRUE(waitForPicture("win_binaryrun_go.png", &picture, [](const Picture& p) {
            return !heldButton(p.at(goButtonEdge.x, goButtonEdge.y));
        })) << "Go not released";
        usleep(1200 * 1000);
        movePointer(restingPointer);

        // The end of the wave brings three lines ("Wave 1 cleared", "Game
        // saved at wave 1!", "Wave 2"); the run file below tells a cleared
        // wave from a lost one.
        ASSERT_TRUE(waitForPicture("win_binaryrun_cleared.png", &picture,
                                   [](const Picture& p) { return boardLinesShown(p) >= 3; }))
            << "the first wave did not end";
        EXPECT_TRUE(allTowersShown(picture));

        movePointer({640, 200});
        run("xdotool key Escape");
        int status = first.waitForExit(stepSeconds);
        ASSERT_NE(status, -1) << "still running after Escape";
        EXPECT_EQ(status, 0);
    }

    // The run on disk: character 0, the save taken when wave 1 was cleared.
    {
        std::string path = xdgRoot + "/data/brewfen/run.sav";
        ASSERT_EQ(access(path.c_str(), R_OK), 0) << "no run kept at " << path;
        std::string bytes = readTextFile(path.c_str());
        RunContents contents;
        char reason[200] = "";
        ASSERT_TRUE(decodeRun((const uint8_t*)bytes.data(), (int32_t)bytes.size(), &contents, reason,
                              sizeof reason))
            << reason;
        EXPECT_EQ(contents.character, 0);
        EXPECT_EQ(contents.savedWave, 1);
        EXPECT_NE(readTextFile((xdgRoot + "/config/brewfen/settings.txt").c_str()).find("showMessages 1"),
                  std::string::npos);
    }

    GameProcess second;
    second.xdgRoot = xdgRoot;
    ASSERT_TRUE(second.startBuilt("win_binaryrun_second"));
    ASSERT_FALSE(second.findWindow().empty()) << "no window titled Brewfen";
    // The answer of the first start is kept: the choice comes without the question.
    ASSERT_TRUE(waitForPicture("win_binaryrun_continue.png", &picture, [](const Picture& p) {
        return guiBlue(p.at(rememberedContinueButton.x, rememberedContinueButton.y), 80);
    })) << "no Continue beside Play";

    click(rememberedContinueButton);
    ASSERT_TRUE(waitForPicture("win_binaryrun_resumed.png", &picture, [](const Picture& p) {
        return playShown(p) && allTowersShown(p);
    })) << "play did not resume with the four towers";
    // Resumed at wave 2: the load, the autosave of wave 1 and "Wave 2".
    ASSERT_TRUE(waitForPicture("win_binaryrun_resumed.png", &picture,
                               [](const Picture& p) { return boardLinesShown(p) == 3; }))
        << "no lines of the resumed wave";

    movePointer({640, 200});
    run("xdotool key Escape");
    int status = second.waitForExit(stepSeconds);
    ASSERT_NE(status, -1) << "still running after Escape";
    EXPECT_EQ(status, 0);
    std::string log = readTextFile(second.logPath.c_str());
    EXPECT_EQ(log.find("cannot be used"), std::string::npos) << log;
}

}  // namespace
