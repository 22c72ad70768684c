// The real game program driven like a player: started from the repository
// root, found by its window title, clicked through the title screen and the
// character choice with xdotool, a tower placed on the map, the screen read
// back, closed with Escape; then its exit code and start-up log.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "binarytest.h"

namespace {

using namespace binarytest;

TEST(WinBinary, PlayerStartsPlacesATowerAndQuits) {
    ASSERT_NE(getenv("DISPLAY"), nullptr) << "needs an X display";
    ASSERT_TRUE(haveCommand("xdotool")) << "needs xdotool";
    ASSERT_TRUE(haveCommand("import")) << "needs import (imagemagick)";
    int column = 0, row = 0;
    ASSERT_TRUE(pickTowerCell(&column, &row));
    const int cellX = column * 40, cellY = row * 40;

    GameProcess gameProcess;
    ASSERT_TRUE(gameProcess.start()) << BREWFEN_BUILD_DIR "/brewfen";

    // Found by its title among this program's windows.
    std::string window = gameProcess.findWindow();
    ASSERT_FALSE(window.empty()) << "no window titled Brewfen";
    std::string geometry = run("xdotool getwindowgeometry --shell " + window);
    EXPECT_NE(geometry.find("WIDTH=1280\n"), std::string::npos) << geometry;
    EXPECT_NE(geometry.find("HEIGHT=720\n"), std::string::npos) << geometry;
    // On a 1280 x 720 screen the centred window starts at the origin, so
    // window and screen pixels agree.
    ASSERT_NE(geometry.find("X=0\n"), std::string::npos) << geometry;
    ASSERT_NE(geometry.find("Y=0\n"), std::string::npos) << geometry;

    // The title: the rating window over the dark ground.
    Picture picture;
    ASSERT_TRUE(waitForPicture("win_binary_title.png", &picture, [](const Picture& p) {
        return guiBlue(p.at(ratingTitleBar.x, ratingTitleBar.y), 100) && titleGround(p.at(10, 10)) &&
               titleGround(p.at(1000, 100));
    })) << "title screen not shown";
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
    ASSERT_TRUE(waitForPicture("win_binary_play.png", &picture, [](const Picture& p) {
        return !titleGround(p.at(10, 10)) && !titleGround(p.at(1000, 100)) &&
               !guiBlue(p.at(ratingTitleBar.x, ratingTitleBar.y), 100);
    })) << "play did not start";
    double emptyCell = meanBrightness(picture, cellX + 5, cellY + 5, 30);
    EXPECT_LT(warmPixels(picture, cellX, cellY, 40), 20);

    // Rapid Magic acts on the press; the GUI reads the pointer's place when
    // it takes the press in, so the button is held until it shows pressed.
    movePointer(rapidMagic);
    run("xdotool mousedown 1");
    ASSERT_TRUE(waitForPicture("win_binary_rapid.png", &picture,
                               [](const Picture& p) { return heldButton(p.at(rapidMagicEdge.x, rapidMagicEdge.y)); }))
        << "Rapid Magic not pressed";
    run("xdotool mouseup 1");
    ASSERT_TRUE(waitForPicture("win_binary_rapid.png", &picture,
                               [](const Picture& p) { return !heldButton(p.at(rapidMagicEdge.x, rapidMagicEdge.y)); }))
        << "Rapid Magic not released";

    // The pointer over the cell: the white placement preview shows that
    // build mode is on and that the game saw the pointer there.
    movePointer({cellX + 20, cellY + 20});
    ASSERT_TRUE(waitForPicture("win_binary_preview.png", &picture, [&](const Picture& p) {
        return meanBrightness(p, cellX + 5, cellY + 5, 30) > emptyCell + 40;
    })) << "no placement preview over cell " << column << ", " << row;

    // The click places the tower, seen under the preview before the pointer
    // moves (the game takes the cell from the pointer's last place in the
    // frame); with the pointer resting on the Build window the cell shows
    // the tower alone.
    run("xdotool click 1");
    ASSERT_TRUE(waitForPicture("win_binary_placed.png", &picture, [&](const Picture& p) {
        return warmPixels(p, cellX, cellY, 40) >= 100;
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

}  // namespace
