// The difficulty choice on the real program with xdotool: "Easy" chosen on
// the title under "Play", play started, Escape; the kept run holds the
// difficulty and Easy's money, the settings the choice, and the next start
// shows "Easy" chosen again.
#include <gtest/gtest.h>

#include <string.h>
#include <unistd.h>

#include <string>

#include "game/sim/run.h"
#include "save/save.h"
#include "testutil.h"
#include "testutil_program.h"

namespace {

// The radio buttons' circles on the line under "Play" (read off a screenshot).
const int difficultyRadioDy = 28;
const Point normalRadio = {ratingX + 102, playButton.y + difficultyRadioDy};
const Point easyRadio = {ratingX + 176, playButton.y + difficultyRadioDy};
// On a later start the kept answer skips the question, so the line is higher.
const Point rememberedNormalRadio = {normalRadio.x, rememberedPlayButton.y + difficultyRadioDy};
const Point rememberedEasyRadio = {easyRadio.x, rememberedPlayButton.y + difficultyRadioDy};

bool chosen(const Picture& p, Point radio) {
    return guiBlue(p.at(radio.x, radio.y), 100);
}

// The money of the game save inside a run file.
int32_t savedMoney(const std::string& bytes, const RunContents& contents) {
    SaveReader r;
    initSaveReader(&r, (const uint8_t*)bytes.data() + contents.saveOffset, contents.saveSize);
    char tag[saveTagCapacity];
    for (int32_t i = 0; i < 3; i++) {
        readTag(&r, tag);
        int32_t value = readInt(&r);
        if (strcmp(tag, "Money") == 0) return value;
    }
    return -1;
}

TEST(WinBinaryDifficulty, EasyChosenOnTheTitleIsPlayedKeptAndRemembered) {
    ASSERT_EQ(missingProgramTools(), "");

    std::string xdgRoot = makeTempDir();
    Picture picture;
    {
        GameProcess first;
        first.xdgRoot = xdgRoot;
        ASSERT_TRUE(first.startBuilt("win_binarydifficulty_first"));
        ASSERT_FALSE(first.findWindow().empty()) << "no window titled Brewfen";
        confirmAge("win_binarydifficulty_title.png");
        // Normal is chosen at first.
        ASSERT_TRUE(waitForPicture("win_binarydifficulty_title.png", &picture,
                                   [](const Picture& p) { return chosen(p, normalRadio); }))
            << "Normal not chosen at first";
        EXPECT_FALSE(chosen(picture, easyRadio));

        click(easyRadio);
        ASSERT_TRUE(waitForPicture("win_binarydifficulty_easy.png", &picture,
                                   [](const Picture& p) { return chosen(p, easyRadio) && !chosen(p, normalRadio); }))
            << "Easy not chosen";
        click(playButton);
        ASSERT_TRUE(waitForPicture("win_binarydifficulty_play.png", &picture, playShown)) << "play did not start";
        // Wave 1's autosave is taken in the first frames of play.
        usleep(1500 * 1000);
        movePointer({640, 200});
        run("xdotool key Escape");
        int status = first.waitForExit(stepSeconds);
        ASSERT_NE(status, -1) << "still running after Escape";
        EXPECT_EQ(status, 0);
    }

    std::string bytes = readTextFile((xdgRoot + "/data/brewfen/run.sav").c_str());
    RunContents contents;
    char reason[200] = "";
    ASSERT_TRUE(decodeRun((const uint8_t*)bytes.data(), (int32_t)bytes.size(), &contents, reason, sizeof reason))
        << reason;
    EXPECT_EQ(contents.difficulty, difficultyEasy);
    EXPECT_EQ(savedMoney(bytes, contents), 1500);
    std::string settingsText = readTextFile((xdgRoot + "/config/brewfen/settings.txt").c_str());
    EXPECT_NE(settingsText.find("difficulty Easy\n"), std::string::npos) << settingsText;

    GameProcess second;
    second.xdgRoot = xdgRoot;
    ASSERT_TRUE(second.startBuilt("win_binarydifficulty_second"));
    ASSERT_FALSE(second.findWindow().empty()) << "no window titled Brewfen";
    EXPECT_TRUE(waitForPicture("win_binarydifficulty_again.png", &picture, [](const Picture& p) {
        return chosen(p, rememberedEasyRadio) && !chosen(p, rememberedNormalRadio);
    })) << "Easy not remembered";
    movePointer({640, 200});
    run("xdotool key Escape");
    EXPECT_NE(second.waitForExit(stepSeconds), -1) << "still running after Escape";
}

}  // namespace
