// The real game program driven like a player: started from the repository
// root, found by its window title, clicked through the title screen and the
// character choice with xdotool, a tower placed on the map, the screen read
// back, closed with Escape; then its exit code and start-up log.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "game/sim/game.h"
#include "game/sim/map.h"
#include "testutil.h"
#include "testutil_program.h"

namespace {

// Pixels that turned warmer (red gaining on blue) since the earlier picture:
// the tower's ring and gun showing through the pale placement preview.
int warmerPixels(const Picture& p, const Picture& before, int x0, int y0, int size) {
    int n = 0;
    for (int y = y0; y < y0 + size; y++) {
        for (int x = x0; x < x0 + size; x++) {
            const uint8_t* c = p.at(x, y);
            const uint8_t* b = before.at(x, y);
            n += (c[0] - c[2]) - (b[0] - b[2]) >= 25 ? 1 : 0;
        }
    }
    return n;
}

TEST(WinBinary, PlayerStartsPlacesATowerAndQuits) {
    ASSERT_EQ(missingProgramTools(), "");
    int column = 0, row = 0;
    ASSERT_TRUE(pickTowerCell(&column, &row));
    const int cellX = column * 40, cellY = row * 40;

    GameProcess gameProcess;
    ASSERT_TRUE(gameProcess.startBuilt("win_binary")) << BREWFEN_BUILD_DIR "/brewfen";

    // Found by its title among this program's windows, 1280 x 720 at the
    // screen's origin.
    std::string why;
    ASSERT_FALSE(gameProcess.findScreenWindow(&why).empty()) << why;

    // The title: the rating window over the dark ground.
    Picture picture;
    ASSERT_TRUE(waitForPicture("win_binary_title.png", &picture, titleScreenShown)) << "title screen not shown";
    // The Play button's place is empty before the age is confirmed.
    EXPECT_FALSE(guiBlue(picture.at(playButton.x, playButton.y), 80));

    // "I'm over 18" brings the character choice and its Play button.
    click(overEighteen);
    ASSERT_TRUE(waitForPicture("win_binary_choice.png", &picture, [](const Picture& p) {
        return guiBlue(p.at(playButton.x, playButton.y), 80);
    })) << "no character choice after I'm over 18";
    EXPECT_FALSE(guiBlue(picture.at(secondWitch.x, secondWitch.y), 180));

    // The second witch's radio button gets its dot.
    click(secondWitch);
    ASSERT_TRUE(waitForPicture("win_binary_witch.png", &picture, [](const Picture& p) {
        return guiBlue(p.at(secondWitch.x, secondWitch.y), 180);
    })) << "second witch not chosen";

    // Play: the map covers the title's ground.
    click(playButton);
    ASSERT_TRUE(waitForPicture("win_binary_play.png", &picture, playShown)) << "play did not start";
    double emptyCell = meanBrightness(picture, cellX + 5, cellY + 5, 30);
    EXPECT_LT(warmPixels(picture, cellX, cellY, 40), 20);

    // A quick tap of P, down and up at once, is a press however slow the
    // frames: the dark "Paused" box comes, and a second tap takes it away.
    const int pausedX = 625, pausedY = 212;
    movePointer({640, 200});
    double unpaused = meanBrightness(picture, pausedX, pausedY, 8);
    run("xdotool key p");
    ASSERT_TRUE(waitForPicture("win_binary_paused.png", &picture, [&](const Picture& p) {
        return meanBrightness(p, pausedX, pausedY, 8) < unpaused - 20;
    })) << "a tap of P did not pause";
    run("xdotool key p");
    ASSERT_TRUE(waitForPicture("win_binary_unpaused.png", &picture, [&](const Picture& p) {
        return meanBrightness(p, pausedX, pausedY, 8) > unpaused - 10;
    })) << "a second tap of P did not play on";

    // Rapid Magic acts on the press; the GUI reads the pointer's place when
    // it takes the press in, so the button is held until it shows pressed.
    // Chosen twice: a right click on the map puts the first choice back.
    for (int choice = 0; choice < 2; choice++) {
        movePointer(rapidMagic);
        run("xdotool mousedown 1");
        ASSERT_TRUE(waitForPicture("win_binary_rapid.png", &picture, [](const Picture& p) {
            return heldButton(p.at(rapidMagicEdge.x, rapidMagicEdge.y));
        })) << "Rapid Magic not pressed";
        run("xdotool mouseup 1");
        ASSERT_TRUE(waitForPicture("win_binary_rapid.png", &picture, [](const Picture& p) {
            return !heldButton(p.at(rapidMagicEdge.x, rapidMagicEdge.y));
        })) << "Rapid Magic not released";

        // The pointer over the cell: the white placement preview shows that
        // build mode is on and that the game saw the pointer there.
        movePointer({cellX + 20, cellY + 20});
        ASSERT_TRUE(waitForPicture("win_binary_preview.png", &picture, [&](const Picture& p) {
            return meanBrightness(p, cellX + 5, cellY + 5, 30) > emptyCell + 40;
        })) << "no placement preview over cell " << column << ", " << row;
        if (choice == 1) break;

        // The right click builds nothing and ends placing: the preview goes
        // with the pointer still on the cell.
        run("xdotool click 3");
        ASSERT_TRUE(waitForPicture("win_binary_putback.png", &picture, [&](const Picture& p) {
            return meanBrightness(p, cellX + 5, cellY + 5, 30) < emptyCell + 20;
        })) << "a right click did not put the tower back";
        EXPECT_LT(warmPixels(picture, cellX, cellY, 40), 20) << "a right click built";
    }

    // The click places the tower, seen under the preview before the pointer
    // moves (the game takes the cell from the pointer's last place in the
    // frame); with the pointer resting on the Build window the cell shows
    // the tower alone.
    Picture preview = picture;
    run("xdotool click 1");
    ASSERT_TRUE(waitForPicture("win_binary_placed.png", &picture, [&](const Picture& p) {
        return warmerPixels(p, preview, cellX, cellY, 40) >= 100;
    })) << "no tower placed on cell " << column << ", " << row;
    movePointer(restingPointer);
    ASSERT_TRUE(waitForPicture("win_binary_tower.png", &picture, [&](const Picture& p) {
        return warmPixels(p, cellX, cellY, 40) >= 100 && meanBrightness(p, cellX + 5, cellY + 5, 30) < emptyCell + 40;
    })) << "no tower drawn on cell " << column << ", " << row;
    // The title is gone for good.
    EXPECT_FALSE(titleGround(picture.at(10, 10)));
    EXPECT_FALSE(guiBlue(picture.at(ratingTitleBar.x, ratingTitleBar.y), 100));

    // Escape with the pointer in the window, which has the keyboard then.
    movePointer({640, 200});
    run("xdotool key Escape");
    int status = gameProcess.waitForExit(stepSeconds);
    ASSERT_NE(status, -1) << "still running after Escape";
    EXPECT_EQ(status, 0);
    // The audio device was closed on the way out, so OpenAL has nothing to report.
    std::string errors = readTextFile(gameProcess.errorPath.c_str());
    EXPECT_EQ(errors.find("not closed"), std::string::npos) << errors;

    // The start-up lines, in order.
    std::vector<std::string> log = lines(readTextFile(gameProcess.logPath.c_str()));
    const char* const expected[] = {"Platform Init", "Initing audio", "Initing renderer",
                                    "Game is [0-9]+\\.[0-9]+ mb btw"};
    size_t from = 0;
    for (const char* pattern : expected) {
        std::regex re(pattern);
        size_t i = from;
        while (i < log.size() && !std::regex_match(log[i], re)) i++;
        EXPECT_LT(i, log.size()) << "no line " << pattern << " after line " << from;
        if (i < log.size()) from = i + 1;
    }
}

// Sound files that are missing, empty, cut short or garbage: each is named
// with its reason at start, and the game runs on without them.
TEST(WinBinary, DamagedSoundFilesAreSkippedAndTheGameStarts) {
    ASSERT_EQ(missingProgramTools(), "");
    // A copy of the assets made of links, with four sound files spoiled.
    std::string folder = makeTempDir();
    int status = 0;
    run("cp -rs " + shellQuote(std::string(BREWFEN_SOURCE_DIR) + "/assets") + " " + shellQuote(folder + "/assets"),
        &status);
    ASSERT_EQ(status, 0);
    struct Spoiled {
        const char* path;
        const char* command;  // makes the spoiled file from the original, $1
        const char* reason;
    };
    const Spoiled spoiled[] = {
        {"assets/audio/music.ogg", "true", "the file is missing"},
        {"assets/audio/nope.ogg", ": > \"$2\"", "the file is empty"},
        {"assets/audio/select/1.ogg", "head -c $(( $(stat -L -c %s \"$1\") / 2 )) \"$1\" > \"$2\"",
         "the file is cut short"},
        {"assets/audio/placeTower/1.ogg", "yes not a sound | head -c 20000 > \"$2\"", "it is not an Ogg Vorbis file"},
    };
    for (const Spoiled& s : spoiled) {
        std::string copy = folder + "/" + s.path;
        std::string original = std::string(BREWFEN_SOURCE_DIR) + "/" + s.path;
        run("rm -f " + shellQuote(copy) + " && sh -c " + shellQuote(s.command) + " spoil " + shellQuote(original) +
                " " + shellQuote(copy),
            &status);
        ASSERT_EQ(status, 0) << s.path;
    }

    GameProcess gameProcess;
    ASSERT_TRUE(gameProcess.start(BREWFEN_BUILD_DIR "/brewfen", folder, "win_binary_damaged_sounds"))
        << BREWFEN_BUILD_DIR "/brewfen";
    std::string window = gameProcess.findWindow();
    ASSERT_FALSE(window.empty()) << "no window titled Brewfen";
    Picture picture;
    ASSERT_TRUE(waitForPicture("win_binary_damaged_sounds.png", &picture, titleScreenShown))
        << "title screen not shown";
    // Clicks bring sounds of their own; none of them stops the game.
    click(overEighteen);
    ASSERT_TRUE(waitForPicture("win_binary_damaged_sounds.png", &picture, [](const Picture& p) {
        return guiBlue(p.at(playButton.x, playButton.y), 80);
    })) << "no character choice after I'm over 18";

    movePointer({640, 200});
    run("xdotool key Escape");
    int exitStatus = gameProcess.waitForExit(stepSeconds);
    ASSERT_NE(exitStatus, -1) << "still running after Escape";
    EXPECT_EQ(exitStatus, 0);
    std::vector<std::string> log = lines(readTextFile(gameProcess.logPath.c_str()));
    for (const Spoiled& s : spoiled) {
        std::string expected = std::string("Sound ") + s.path + " cannot be played: " + s.reason;
        EXPECT_EQ(std::count(log.begin(), log.end(), expected), 1) << expected;
    }
    int soundLines = 0;
    for (const std::string& line : log) soundLines += line.rfind("Sound ", 0) == 0;
    EXPECT_EQ(soundLines, 4);
    run("rm -rf " + shellQuote(folder));
}

}  // namespace
