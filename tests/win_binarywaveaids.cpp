// The real game program driven like a player through the X server: Q, W and
// E choose the towers, a right click puts a key-chosen tower back, and an
// undefended first wave at x10 is lost, after which the game waits under its
// notice until P plays on.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "testutil.h"
#include "testutil_program.h"

namespace {

// The gold ring around the chosen tower button runs down the left side of
// its group: "Rapid Magic:" starts at the window's padding, the other two
// each a button and a spacing further on.
const int ringLeft[3] = {buildX + 5, buildX + 109, buildX + 220};
const int ringTop = buildY + 120, ringBottom = buildY + 190;
// "x10" of the speed row.
const Point speedX10 = {buildX + 270, buildY + 54};

int ringPixels(const Picture& p, int kind) {
    int gold = 0;
    for (int y = ringTop; y < ringBottom; y++) {
        for (int x = ringLeft[kind - 1] - 4; x <= ringLeft[kind - 1] + 4; x++) {
            const uint8_t* c = p.at(x, y);
            gold += c[0] > 220 && c[1] > 160 && c[1] < 230 && c[2] < 110;
        }
    }
    return gold;
}

bool ringOn(const Picture& p, int kind) {
    for (int k = 1; k <= 3; k++) {
        int gold = ringPixels(p, k);
        if (k == kind ? gold < 40 : gold > 5) return false;
    }
    return true;
}

// The notice's cream letters on the fen between the path's middle turns.
int creamPixels(const Picture& p, int x0, int y0, int w, int h) {
    int n = 0;
    for (int y = y0; y < y0 + h; y++) {
        for (int x = x0; x < x0 + w; x++) {
            const uint8_t* c = p.at(x, y);
            n += c[0] > 235 && c[1] > 215 && c[2] > 170 && c[2] < 230 && c[0] - c[2] > 20;
        }
    }
    return n;
}

// The lost wave's notice: its letters, and its box, wider than the plain
// pause's, darkening the fen left of where that one ends.
bool lostNoticeShown(const Picture& p, const Picture& before) {
    return creamPixels(p, 620, 200, 280, 100) > 300 &&
           meanBrightness(p, 540, 235, 12) < meanBrightness(before, 540, 235, 12) - 8;
}

// Pixels that differ between two pictures along the path's top stretch,
// where the ghosts come in.
int pathChanges(const Picture& a, const Picture& b) {
    int n = 0;
    for (int y = 30; y < 90; y++) {
        for (int x = 0; x < 1100; x++) {
            const uint8_t* c = a.at(x, y);
            const uint8_t* d = b.at(x, y);
            n += abs(c[0] - d[0]) + abs(c[1] - d[1]) + abs(c[2] - d[2]) > 60;
        }
    }
    return n;
}

TEST(WinBinaryWaveAids, KeysChooseTowersAndALostWaveWaitsForP) {
    ASSERT_EQ(missingProgramTools(), "");
    int column = 0, row = 0;
    ASSERT_TRUE(pickTowerCell(&column, &row));
    const int cellX = column * 40, cellY = row * 40;

    GameProcess gameProcess;
    ASSERT_TRUE(gameProcess.startBuilt("win_binarywaveaids")) << BREWFEN_BUILD_DIR "/brewfen";
    std::string why;
    ASSERT_FALSE(gameProcess.findScreenWindow(&why).empty()) << why;
    confirmAge("win_binarywaveaids_title.png");
    Picture picture;
    click(playButton);
    ASSERT_TRUE(waitForPicture("win_binarywaveaids_play.png", &picture, playShown)) << "play did not start";

    // Q, W, E: the ring moves to the kind chosen, as a click on its button
    // moves it. The pointer rests over the fen, where the keyboard is the game's.
    movePointer({640, 200});
    const struct {
        const char* key;
        int kind;
    } keys[] = {{"q", 1}, {"w", 2}, {"e", 3}, {"q", 1}};
    for (const auto& k : keys) {
        std::string name = std::string("win_binarywaveaids_key_") + k.key + ".png";
        ASSERT_TRUE(holdKeyUntilShown(k.key, name.c_str(), &picture,
                                      [&](const Picture& p) { return ringOn(p, k.kind); }))
            << k.key << " did not choose kind " << k.kind;
    }

    // The key-chosen tower previews over the cell; a right click builds
    // nothing and puts it back: preview and ring go.
    Picture playing = picture;
    double emptyCell = meanBrightness(picture, cellX + 5, cellY + 5, 30);
    movePointer({cellX + 20, cellY + 20});
    ASSERT_TRUE(waitForPicture("win_binarywaveaids_preview.png", &picture, [&](const Picture& p) {
        return meanBrightness(p, cellX + 5, cellY + 5, 30) > emptyCell + 40;
    })) << "no placement preview after Q";
    run("xdotool click 3");
    ASSERT_TRUE(waitForPicture("win_binarywaveaids_putback.png", &picture, [&](const Picture& p) {
        return meanBrightness(p, cellX + 5, cellY + 5, 30) < emptyCell + 20 && ringOn(p, 0);
    })) << "a right click did not put the key-chosen tower back";
    EXPECT_LT(warmPixels(picture, cellX, cellY, 40), 20) << "a right click built";

    // x10 with no tower: wave 1 is lost, and the replay waits paused under
    // the notice instead of starting at once.
    movePointer(speedX10);
    usleep(500 * 1000);
    click(speedX10);
    movePointer({640, 200});
    ASSERT_TRUE(waitForPicture("win_binarywaveaids_lost.ppm", &picture,
                               [&](const Picture& p) { return lostNoticeShown(p, playing) || !gameProcess.running(); },
                               300.0))
        << "no lost wave's notice";
    ASSERT_TRUE(gameProcess.running()) << gameProcess.ending();
    screenshot("win_binarywaveaids_lost.png", &picture);
    Picture waiting = picture;
    // At x10 the replay's first ghosts would be on the path within a few
    // seconds; waiting, nothing moves there.
    sleep(6);
    ASSERT_TRUE(screenshot("win_binarywaveaids_waiting.png", &picture));
    EXPECT_TRUE(lostNoticeShown(picture, playing)) << "the notice went by itself";
    EXPECT_LT(pathChanges(picture, waiting), 50) << "the replay did not wait";

    // P plays on: the notice goes and the ghosts come again.
    ASSERT_TRUE(holdKeyUntilShown("p", "win_binarywaveaids_played.png", &picture,
                                  [&](const Picture& p) { return !lostNoticeShown(p, playing); }))
        << "P did not end the wait";
    ASSERT_TRUE(waitForPicture("win_binarywaveaids_replay.ppm", &picture,
                               [&](const Picture& p) { return pathChanges(p, waiting) > 200; }))
        << "the replay did not start";

    run("xdotool key Escape");
    int status = gameProcess.waitForExit(stepSeconds);
    ASSERT_NE(status, -1) << "still running after Escape";
    EXPECT_EQ(status, 0);
}

}  // namespace
