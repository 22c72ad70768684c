// The difficulty choice on the title and the run's summary on the win
// screen, in a real window: where they stand, what they read, and that the
// title's buttons and "Play again" keep their places.
#include <string>

#include "game/sim/run.h"
#include "game/ui/settings.h"
#include "game/ui/ui.h"
#include "gamedefence.h"
#include "guitest.h"

namespace {

// Right of this the final picture of the witch begins.
const float winSummaryRight = 600.0f;

class WinSummary : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        settings = defaultSettings;
        forgetKeptRun();
    }
    void TearDown() override {
        settings = defaultSettings;
        game->difficulty = difficultyNormal;
    }
};

TEST_F(WinSummary, TheTitleOffersTheDifficultyUnderPlay) {
    game->playing = false;
    game->ageConfirmed = true;
    show();
    ImVec2 play, playEnd;
    ASSERT_TRUE(findScreenText("Play", &play, &playEnd)) << screenRuns();
    ImVec2 heading, normal, easy, end;
    ASSERT_TRUE(findScreenText("Difficulty:", &heading, &end)) << screenRuns();
    ASSERT_TRUE(findScreenText("Normal", &normal, &end));
    ASSERT_TRUE(findScreenText("Easy", &easy, &end));
    // One line under "Play", so "Play" stands where it always stood.
    EXPECT_GT(heading.y, playEnd.y);
    EXPECT_NEAR(normal.y, heading.y, 2.0f);
    EXPECT_GT(easy.x, normal.x);
    ImVec2 pos, size;
    ASSERT_TRUE(windowRect("Content notice: 18+", &pos, &size));
    EXPECT_LT(pos.y + size.y, 720.0f);
    savePicture("win_summary_title.png");

    // The radio button's dot: the GUI's blue left of "Easy" once chosen.
    clickText("Easy");
    EXPECT_EQ(settings.difficulty, difficultyEasy);
    ImVec2 again;
    ASSERT_TRUE(findScreenText("Play", &again, &end));
    EXPECT_EQ(again.x, play.x);
    EXPECT_EQ(again.y, play.y);
    clickText("Play");
    EXPECT_TRUE(game->playing);
    EXPECT_EQ(game->difficulty, difficultyEasy);
    EXPECT_EQ(game->money, 1500);
    EXPECT_EQ(game->health, 200);
    show();
    EXPECT_TRUE(onScreen("1500"));
}

TEST_F(WinSummary, TheWinScreenSumsUpTheRunUnderPlayAgain) {
    game->difficulty = difficultyEasy;
    game->waveNumber = 15;
    game->waveStepPos = game->waveScript.count;
    frame();
    ASSERT_EQ(game->waveNumber, 16);
    game->stats = {15, 23, 123456, 789, 60 * (25 * 60 + 7)};
    // Past the picture's fade-in.
    for (int32_t i = 0; i < 70; i++) frame();
    show();
    ImVec2 a, b;
    ASSERT_TRUE(findScreenText("Play again", &a, &b)) << screenRuns();
    EXPECT_NEAR((a.x + b.x) / 2.0f, playAgainCentreX, 4.0f);
    EXPECT_GT(a.y, playAgainTop);
    const char* lines[] = {"Difficulty: Easy", "Waves cleared: 15", "Towers built: 23", "Damage dealt: 123456",
                           "Kills: 789", "Time played: 0:25:07"};
    float above = b.y;
    for (const char* line : lines) {
        ImVec2 c, d;
        ASSERT_TRUE(findScreenText(line, &c, &d)) << line << "\n" << screenRuns();
        EXPECT_GT(c.y, above) << line;
        above = d.y;
    }
    // The summary keeps clear of the picture's words round the middle of
    // the window and of the witch in the lower right.
    ImVec2 pos, size;
    ASSERT_TRUE(windowRect("##playAgain", &pos, &size));
    EXPECT_LT(pos.y + size.y, 720.0f);
    EXPECT_LT(pos.x + size.x, winSummaryRight);
    savePicture("win_summary_win.png");
    // The other witches' final pictures stand further right or higher.
    for (int32_t c = 1; c < rewardCharacterCount; c++) {
        game->character = c;
        show();
        EXPECT_TRUE(onScreen("Kills: 789"));
        savePicture(c == 1 ? "win_summary_win1.png" : "win_summary_win2.png");
    }
    game->character = 0;

    // Play again counts a new run from zero at the same difficulty.
    clickText("Play again");
    EXPECT_EQ(game->stats.kills, 0);
    EXPECT_EQ(game->stats.wavesCleared, 0);
    EXPECT_EQ(game->difficulty, difficultyEasy);
    EXPECT_EQ(game->money, 1500);
}

}  // namespace
