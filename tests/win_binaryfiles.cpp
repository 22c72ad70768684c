// Files the program cannot use, on the real program: a map with a waypoint
// far off the board ends the start with one line and exit code 1; a state
// slot, a kept run and settings that cannot be written, and a state slot
// holding a value play cannot use, are told about while the game goes on
// and ends normally.
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "testutil.h"
#include "testutil_program.h"

namespace {

// "Save state" and "Load state" in the "Debug" window, under the save slot
// field.
const Point saveStateButton = {debugX + 45, debugY + 270};
const Point saveStateEdge = {debugX + 12, debugY + 270};
const Point loadStateButton = {debugX + 45, debugY + 293};
const Point loadStateEdge = {debugX + 12, debugY + 293};

// A state slot whose one tower stands at x = NaN.
std::string slotWithANanTower() {
    std::string out;
    auto tag = [&](const char* t) { out.append(t, strlen(t) + 1); };
    auto i32 = [&](uint32_t v) {
        for (int k = 0; k < 4; k++) out.push_back((char)(v >> (8 * k)));
    };
    tag("Version");
    i32(4);
    tag("Wave Number");
    i32(3);
    tag("Money");
    i32(50);
    tag("Tower Count");
    i32(1);
    tag("Tower");
    const char* const fields[] = {"type", "damageLevel", "rateOfFireLevel", "slowLevel", "rangeLevel",
                                  "invested", "totalDamage", "killCount", "tillNextShot", "sinceLastShot",
                                  "aiType", "ignoreSlowedUnits", "x", "y"};
    for (const char* f : fields) {
        tag(f);
        i32(strcmp(f, "x") == 0 ? 0x7FC00000u : strcmp(f, "type") == 0 ? 1u : 0u);
    }
    tag("All Done");
    return out;
}

// Presses a button of the Debug window until it shows held, then lets go.
void pressDebugButton(Point button, Point edge, const char* shot) {
    Picture picture;
    movePointer(button);
    usleep(1200 * 1000);
    run("xdotool mousedown 1");
    ASSERT_TRUE(waitForPicture(shot, &picture, [&](const Picture& p) { return heldButton(p.at(edge.x, edge.y)); }))
        << shot << ": button not pressed";
    run("xdotool mouseup 1");
}

// Waits until the program's output holds the text; the output read last.
std::string waitForLine(const GameProcess& game, const std::string& text) {
    double end = nowSeconds() + stepSeconds;
    std::string printed;
    while (nowSeconds() < end) {
        printed = readTextFile(game.logPath.c_str());
        if (printed.find(text) != std::string::npos) break;
        usleep(200 * 1000);
    }
    return printed;
}

// A work folder whose assets are the checkout's, except for the map and the
// state slots: every entry linked, maps/ and states/ made here.
std::string workFolderWithMap(const std::string& mapText) {
    std::string root = makeTempDir();
    std::string assets = root + "/assets";
    std::string source = std::string(BREWFEN_SOURCE_DIR) + "/assets";
    if (mkdir(assets.c_str(), 0755) != 0 || mkdir((assets + "/maps").c_str(), 0755) != 0) return "";
    DIR* dir = opendir(source.c_str());
    if (!dir) return "";
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == ".." || name == "maps" || name == "states") continue;
        if (symlink((source + "/" + name).c_str(), (assets + "/" + name).c_str()) != 0) {
            closedir(dir);
            return "";
        }
    }
    closedir(dir);
    writeTextOrFail(assets + "/maps/home.json", mapText);
    return root;
}

// The generated map with its second waypoint moved to x = 1e12.
std::string mapWithAFarWaypoint() {
    std::string text = readTextFile((std::string(BREWFEN_SOURCE_DIR) + "/assets/maps/home.json").c_str());
    size_t node = text.find("\"name\":\"node1\"");
    if (node == std::string::npos) return "";
    size_t x = text.find("\"x\":", node);
    size_t end = text.find(',', x);
    if (x == std::string::npos || end == std::string::npos) return "";
    return text.substr(0, x) + "\"x\":1e12" + text.substr(end);
}

// A non-empty folder where a file should be written: the rename into place
// fails, also for root. A file already written there (the settings keep the
// notice's answer at once) makes way for it.
void blockWith(const std::string& path) {
    ASSERT_EQ(system(("rm -f " + shellQuote(path) + " && mkdir -p " + shellQuote(path)).c_str()), 0);
    writeTextOrFail(path + "/keep", "kept");
}

}  // namespace

TEST(WinBinaryFiles, AMapWithAFarWaypointEndsTheStartWithItsLineAndCodeOne) {
    ASSERT_NE(getenv("DISPLAY"), nullptr) << "needs an X display";
    std::string map = mapWithAFarWaypoint();
    ASSERT_FALSE(map.empty()) << "the generated map has no node1";
    std::string root = workFolderWithMap(map);
    ASSERT_FALSE(root.empty());

    GameProcess game;
    ASSERT_TRUE(game.start(BREWFEN_BUILD_DIR "/brewfen", root, "win_binaryfiles_badmap"));
    int status = game.waitForExit(stepSeconds);
    ASSERT_NE(status, -1) << "still running with a map it cannot play";
    EXPECT_EQ(status, 1) << game.ending();
    std::string printed = readTextFile(game.logPath.c_str());
    EXPECT_NE(printed.find("Map assets/maps/home.json rejected: layer path object 1 (node1) lies far outside "
                           "the map\n"),
              std::string::npos)
        << printed;
    // Ended on purpose, not on an assert.
    EXPECT_EQ(printed.find("Assert failed"), std::string::npos) << printed;
    EXPECT_EQ(system(("rm -rf " + shellQuote(root)).c_str()), 0);
}

TEST(WinBinaryFiles, WritesThatFailAreToldAndTheGameGoesOn) {
    ASSERT_EQ(missingProgramTools(), "");
    std::string root = workFolderWithMap(
        readTextFile((std::string(BREWFEN_SOURCE_DIR) + "/assets/maps/home.json").c_str()));
    ASSERT_FALSE(root.empty());
    std::string slot = root + "/assets/states/state0.sav";
    ASSERT_NO_FATAL_FAILURE(blockWith(slot));

    GameProcess game;
    ASSERT_TRUE(game.start(BREWFEN_BUILD_DIR "/brewfen", root, "win_binaryfiles_writes"));
    ASSERT_FALSE(game.findWindow().empty()) << "no window titled Brewfen";
    Picture picture;
    ASSERT_TRUE(waitForPicture("win_binaryfiles_title.png", &picture, titleScreenShown)) << "title screen not shown";
    click(overEighteen);
    ASSERT_TRUE(waitForPicture("win_binaryfiles_choice.png", &picture, [](const Picture& p) {
        return guiBlue(p.at(playButton.x, playButton.y), 80);
    })) << "no character choice";
    click(playButton);
    ASSERT_TRUE(waitForPicture("win_binaryfiles_play.png", &picture, playShown)) << "play did not start";

    // The kept run and the settings are written at the end: block both now,
    // after the start has looked for them.
    ASSERT_NO_FATAL_FAILURE(blockWith(game.xdgRoot + "/data/brewfen/run.sav"));
    ASSERT_NO_FATAL_FAILURE(blockWith(game.xdgRoot + "/config/brewfen/settings.txt"));

    movePointer(restingPointer);
    holdKey("grave");
    ASSERT_TRUE(waitForPicture("win_binaryfiles_debug.png", &picture, [](const Picture& p) {
        return guiBlue(p.at(debugTitleBar.x, debugTitleBar.y), 100);
    })) << "no Debug window";
    ASSERT_NO_FATAL_FAILURE(pressDebugButton(saveStateButton, saveStateEdge, "win_binaryfiles_save.png"));

    // The slot's line comes, and the game keeps running and drawing.
    std::string printed = waitForLine(game, "Cannot write file assets/states/state0.sav");
    EXPECT_NE(printed.find("Cannot write file assets/states/state0.sav: Is a directory"), std::string::npos) << printed;
    movePointer(restingPointer);
    ASSERT_TRUE(waitForPicture("win_binaryfiles_after.png", &picture, [](const Picture& p) {
        return !heldButton(p.at(saveStateEdge.x, saveStateEdge.y)) && playShown(p);
    })) << "the game stopped drawing after the failed save";
    EXPECT_TRUE(game.running()) << game.ending();
    EXPECT_EQ(readTextFile((slot + "/keep").c_str()), "kept");

    // A slot holding a tower at x = NaN is refused with its reason.
    ASSERT_EQ(system(("rm -rf " + shellQuote(slot)).c_str()), 0);
    writeTextOrFail(slot, slotWithANanTower());
    ASSERT_NO_FATAL_FAILURE(pressDebugButton(loadStateButton, loadStateEdge, "win_binaryfiles_load.png"));
    printed = waitForLine(game, "State file assets/states/state0.sav rejected");
    EXPECT_NE(printed.find("State file assets/states/state0.sav rejected: Tower 0: x is not a finite number\n"),
              std::string::npos)
        << printed;
    movePointer(restingPointer);
    ASSERT_TRUE(waitForPicture("win_binaryfiles_loaded.png", &picture, [](const Picture& p) {
        return !heldButton(p.at(loadStateEdge.x, loadStateEdge.y)) && playShown(p);
    })) << "the game stopped drawing after the refused slot";
    EXPECT_TRUE(game.running()) << game.ending();

    run("xdotool key Escape");
    int status = game.waitForExit(stepSeconds);
    ASSERT_NE(status, -1) << "still running after Escape";
    EXPECT_EQ(status, 0) << game.ending();
    printed = readTextFile(game.logPath.c_str());
    EXPECT_NE(printed.find("Cannot write file " + game.xdgRoot + "/data/brewfen/run.sav: Is a directory"),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("Cannot write file " + game.xdgRoot + "/config/brewfen/settings.txt: Is a directory"),
              std::string::npos)
        << printed;
    EXPECT_EQ(printed.find("Assert failed"), std::string::npos) << printed;
    // What stood in the way is untouched.
    for (const std::string& path :
         {game.xdgRoot + "/data/brewfen/run.sav", game.xdgRoot + "/config/brewfen/settings.txt"}) {
        EXPECT_EQ(readTextFile((path + "/keep").c_str()), "kept") << path;
    }
    EXPECT_EQ(system(("rm -rf " + shellQuote(root)).c_str()), 0);
}
