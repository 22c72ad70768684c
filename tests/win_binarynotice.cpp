// The content notice remembered, played on the real program with xdotool:
// "I'm over 18" answered, Escape; the next start shows the character choice
// without the question, and "Ask the age question again" brings it back;
// "I'm not over 18" answered, Escape; the next start is the red screen at once.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "testutil.h"
#include "testutil_program.h"

namespace {

// Inside "I'm over 18", left of its letters.
const Point overEighteenFace = {overEighteen.x - 31, overEighteen.y};

// The red screen: full red over black, no title ground.
bool redScreen(const Picture& p) {
    const uint8_t* c = p.at(10, 10);
    return c[0] >= 100 && c[1] == 0 && c[2] == 0;
}

std::string keptAnswer(const std::string& xdgRoot) {
    std::string text = readTextFile((xdgRoot + "/config/brewfen/settings.txt").c_str());
    size_t at = text.find("ageAnswer ");
    if (at == std::string::npos) return "(none in: " + text + ")";
    size_t end = text.find('\n', at);
    return text.substr(at + 10, end == std::string::npos ? std::string::npos : end - at - 10);
}

void quit(GameProcess* game) {
    movePointer({640, 200});
    run("xdotool key Escape");
    int status = game->waitForExit(stepSeconds);
    ASSERT_NE(status, -1) << "still running after Escape";
    EXPECT_EQ(status, 0) << game->ending();
}

TEST(WinBinaryNotice, TheAnswerIsKeptAndTheTitleSkipsTheQuestionUntilAskedAgain) {
    ASSERT_EQ(missingProgramTools(), "");

    std::string xdgRoot = makeTempDir();
    Picture picture;
    {
        GameProcess first;
        first.xdgRoot = xdgRoot;
        ASSERT_TRUE(first.startBuilt("win_binarynotice_first"));
        ASSERT_FALSE(first.findWindow().empty()) << "no window titled Brewfen";
        ASSERT_TRUE(waitForPicture("win_binarynotice_asked.png", &picture, titleScreenShown))
            << "title screen not shown";
        EXPECT_TRUE(guiBlue(picture.at(overEighteenFace.x, overEighteenFace.y), 80));
        click(overEighteen);
        ASSERT_TRUE(waitForPicture("win_binarynotice_answered.png", &picture, [](const Picture& p) {
            return guiBlue(p.at(playButton.x, playButton.y), 80);
        })) << "no character choice after I'm over 18";
        // Kept at once, before any quit.
        EXPECT_EQ(keptAnswer(xdgRoot), "over18");
        ASSERT_NO_FATAL_FAILURE(quit(&first));
    }
    EXPECT_EQ(keptAnswer(xdgRoot), "over18");

    {
        GameProcess second;
        second.xdgRoot = xdgRoot;
        ASSERT_TRUE(second.startBuilt("win_binarynotice_second"));
        ASSERT_FALSE(second.findWindow().empty()) << "no window titled Brewfen";
        // The choice at once, no question: "Play" higher up, no answer buttons.
        ASSERT_TRUE(waitForPicture("win_binarynotice_remembered.png", &picture, [](const Picture& p) {
            return titleScreenShown(p) && guiBlue(p.at(rememberedPlayButton.x, rememberedPlayButton.y), 80);
        })) << "the title did not skip the question";
        EXPECT_FALSE(guiBlue(picture.at(overEighteenFace.x, overEighteenFace.y), 80));
        EXPECT_FALSE(guiBlue(picture.at(underEighteen.x, underEighteen.y), 80));
        EXPECT_TRUE(guiBlue(picture.at(askAgainButton.x, askAgainButton.y), 80));

        // Asked again: the question is back and kept as unanswered.
        click(askAgainButton);
        ASSERT_TRUE(waitForPicture("win_binarynotice_askedagain.png", &picture, [](const Picture& p) {
            return guiBlue(p.at(overEighteenFace.x, overEighteenFace.y), 80) &&
                   guiBlue(p.at(underEighteen.x, underEighteen.y), 80) && guiBlue(p.at(playButton.x, playButton.y), 80);
        })) << "the question did not come back";
        EXPECT_EQ(keptAnswer(xdgRoot), "none");

        // "I'm not over 18": the red screen, kept.
        click(underEighteen);
        ASSERT_TRUE(waitForPicture("win_binarynotice_refused.png", &picture, redScreen)) << "no red screen";
        EXPECT_EQ(keptAnswer(xdgRoot), "notOver18");
        ASSERT_NO_FATAL_FAILURE(quit(&second));
    }

    // The next start goes to the red screen without the title's question.
    GameProcess third;
    third.xdgRoot = xdgRoot;
    ASSERT_TRUE(third.startBuilt("win_binarynotice_third"));
    ASSERT_FALSE(third.findWindow().empty()) << "no window titled Brewfen";
    ASSERT_TRUE(waitForPicture("win_binarynotice_redatonce.png", &picture, redScreen)) << "no red screen";
    EXPECT_FALSE(guiBlue(picture.at(ratingTitleBar.x, ratingTitleBar.y), 100));
    ASSERT_NO_FATAL_FAILURE(quit(&third));
    EXPECT_EQ(keptAnswer(xdgRoot), "notOver18");
}

}  // namespace
