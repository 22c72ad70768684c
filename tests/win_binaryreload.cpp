// Asset hot reload in the real program: a file written elsewhere in the tree
// (a state slot) reloads nothing, and a catalog saved the way editors save
// (a finished file renamed into place) is reloaded alone.
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

#include "testutil.h"
#include "testutil_program.h"

namespace {

size_t countOf(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) n++;
    return n;
}

template <typename Check>
bool waitForOutput(const GameProcess& program, Check seen, double seconds) {
    double end = nowSeconds() + seconds;
    while (nowSeconds() < end) {
        if (seen(readTextFile(program.logPath.c_str()))) return true;
        usleep(100 * 1000);
    }
    return false;
}

TEST(WinBinaryReload, OnlyTheChangedFileIsReloaded) {
    ASSERT_EQ(missingProgramTools(), "");
    const std::string assets = std::string(BREWFEN_SOURCE_DIR) + "/assets/";
    const std::string catalog = assets + "catalogs/bullet2Emitter.txt";
    const std::string catalogText = readTextFile(catalog.c_str());
    ASSERT_FALSE(catalogText.empty());

    GameProcess program;
    ASSERT_TRUE(program.startBuilt("win_binaryreload"));
    Picture picture;
    ASSERT_TRUE(waitForPicture("win_binaryreload_title.png", &picture, titleScreenShown)) << program.ending();
    const std::string atStart = readTextFile(program.logPath.c_str());
    // Every watched file once at start.
    ASSERT_EQ(countOf(atStart, "Updating file "), 5u) << atStart;

    // A state slot written: a notice, but no asset changed.
    const std::string slot = assets + "states/win_binaryreload.sav";
    ASSERT_TRUE(writeTextFile(slot, "not a state"));
    // The catalog as an editor saves it: the same bytes, renamed into place.
    // The slot's notice came first, so once the catalog's second line shows,
    // the slot's scan is done too.
    const std::string fresh = catalog + ".win_binaryreload";
    ASSERT_TRUE(writeTextFile(fresh, catalogText.c_str()));
    ASSERT_EQ(rename(fresh.c_str(), catalog.c_str()), 0);
    remove(slot.c_str());
    EXPECT_TRUE(waitForOutput(
        program,
        [](const std::string& out) {
            return countOf(out, "Updating file assets/catalogs/bullet2Emitter.txt") == 2;
        },
        stepSeconds))
        << readTextFile(program.logPath.c_str());
    const std::string after = readTextFile(program.logPath.c_str()).substr(atStart.size());
    EXPECT_EQ(countOf(after, "Updating file "), 1u) << after;
    EXPECT_EQ(countOf(after, "Updating file assets/catalogs/bullet2Emitter.txt"), 1u) << after;

    movePointer({640, 100});
    run("xdotool key Escape");
    EXPECT_EQ(program.waitForExit(stepSeconds), 0) << program.ending();
    EXPECT_EQ(readTextFile(catalog.c_str()), catalogText);
}

}  // namespace
