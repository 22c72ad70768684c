// The real program in a window of other sizes, on a 1920 x 1080 screen of
// its own: resized with xdotool to 1920 x 1080 and 960 x 540, the title and
// a frame of play look like the 1280 x 720 picture scaled, clicks land where
// they would at 1280 x 720 (a tower is placed on the cell clicked), and F11
// with the window's size is kept in the settings for the next start.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

#include "game/sim/game.h"
#include "game/sim/map.h"
#include "testutil.h"
#include "testutil_program.h"

namespace {

// An X server of our own with a screen larger than the game's picture; the
// server picks a free display number itself.
struct BigScreen {
    pid_t pid = -1;
    std::string oldDisplay;

    bool start() {
        int fds[2];
        if (pipe(fds) != 0) return false;
        pid = fork();
        if (pid < 0) return false;
        if (pid == 0) {
            close(fds[0]);
            int null = open("/dev/null", O_WRONLY);
            if (null >= 0) dup2(null, 2);
            std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
                   (char*)nullptr);
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        pollfd p = {fds[0], POLLIN, 0};
        while (poll(&p, 1, 30000) > 0) {
            char c = 0;
            if (read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        close(fds[0]);
        if (number.empty()) return false;
        const char* old = getenv("DISPLAY");
        oldDisplay = old ? old : "";
        setenv("DISPLAY", (":" + number).c_str(), 1);
        return true;
    }
    ~BigScreen() {
        if (pid <= 0) return;
        if (oldDisplay.empty()) unsetenv("DISPLAY");
        else setenv("DISPLAY", oldDisplay.c_str(), 1);
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
};

struct Geometry {
    int x = 0, y = 0, w = 0, h = 0;
};

Geometry windowGeometry(const std::string& window) {
    Geometry g;
    for (const std::string& line : lines(run("xdotool getwindowgeometry --shell " + window))) {
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq);
        int value = atoi(line.c_str() + eq + 1);
        if (key == "X") g.x = value;
        if (key == "Y") g.y = value;
        if (key == "WIDTH") g.w = value;
        if (key == "HEIGHT") g.h = value;
    }
    return g;
}

// The window's part of a screenshot.
bool windowShot(const Geometry& g, const char* name, Picture* out) {
    Picture screen;
    if (!screenshot(name, &screen) || g.w <= 0 || g.x + g.w > screen.w || g.y + g.h > screen.h) return false;
    out->w = g.w;
    out->h = g.h;
    out->px.resize((size_t)g.w * g.h * 4);
    for (int y = 0; y < g.h; y++) {
        const uint8_t* row = screen.at(g.x, g.y + y);
        std::copy(row, row + (size_t)g.w * 4, out->px.begin() + (ptrdiff_t)y * g.w * 4);
    }
    return true;
}

// p resampled to w x h, each pixel the mean of the area it covers.
Picture resampled(const Picture& p, int w, int h) {
    Picture out;
    out.w = w;
    out.h = h;
    out.px.resize((size_t)w * h * 4);
    double sx = (double)p.w / w, sy = (double)p.h / h;
    for (int y = 0; y < h; y++) {
        int y0 = (int)(y * sy), y1 = std::max(y0 + 1, (int)((y + 1) * sy));
        for (int x = 0; x < w; x++) {
            int x0 = (int)(x * sx), x1 = std::max(x0 + 1, (int)((x + 1) * sx));
            int sum[4] = {0, 0, 0, 0}, n = 0;
            for (int yy = y0; yy < y1 && yy < p.h; yy++) {
                for (int xx = x0; xx < x1 && xx < p.w; xx++, n++) {
                    for (int c = 0; c < 4; c++) sum[c] += p.at(xx, yy)[c];
                }
            }
            for (int c = 0; c < 4; c++) out.px[((size_t)y * w + x) * 4 + c] = (uint8_t)(n ? sum[c] / n : 0);
        }
    }
    return out;
}

// How far two pictures of one scene are apart, both taken down to 640 x 360:
// the mean difference of a channel, and the share of pixels off by more
// than 48 in some channel.
struct Difference {
    double mean, farShare;
};

Difference differenceScaled(const Picture& a, const Picture& b) {
    Picture sa = resampled(a, 640, 360), sb = resampled(b, 640, 360);
    double sum = 0;
    int far = 0;
    for (int i = 0; i < 640 * 360; i++) {
        int most = 0;
        for (int c = 0; c < 3; c++) {
            int d = abs(sa.px[(size_t)i * 4 + c] - sb.px[(size_t)i * 4 + c]);
            sum += d;
            most = std::max(most, d);
        }
        far += most > 48;
    }
    return {sum / (640.0 * 360 * 3), (double)far / (640.0 * 360)};
}

// A picture point where the window shows it (the window has the picture's shape).
Point shown(const Geometry& g, Point at) {
    double s = (double)g.w / 1280.0;
    return {g.x + (int)std::lround((at.x + 0.5) * s - 0.5), g.y + (int)std::lround((at.y + 0.5) * s - 0.5)};
}

// Screenshots of the window, taken back to 1280 x 720, until seen holds.
template <typename Check>
bool waitForWindow(const std::string& window, const char* name, Picture* picture, Check seen, int w, int h) {
    double end = nowSeconds() + stepSeconds;
    while (nowSeconds() < end) {
        Geometry g = windowGeometry(window);
        Picture shot;
        if (g.w == w && g.h == h && windowShot(g, name, &shot)) {
            *picture = resampled(shot, 1280, 720);
            if (seen(*picture)) return true;
        }
        usleep(100 * 1000);
    }
    return false;
}

bool resize(const std::string& window, int w, int h) {
    run("xdotool windowsize " + window + " " + std::to_string(w) + " " + std::to_string(h) + " windowmove " + window +
        " 0 0");
    double end = nowSeconds() + 20;
    while (nowSeconds() < end) {
        Geometry g = windowGeometry(window);
        if (g.w == w && g.h == h && g.x == 0 && g.y == 0) return true;
        usleep(50 * 1000);
    }
    return false;
}

std::string settingValue(const std::string& text, const std::string& name) {
    for (const std::string& line : lines(text)) {
        if (line.rfind(name + " ", 0) == 0) return line.substr(name.size() + 1);
    }
    return "(none)";
}

TEST(WinBinaryWindow, ScaledWindowShowsTheSamePictureAndTakesClicksWhereTheyLand) {
    for (const char* tool : {"Xvfb", "xdotool", "import"}) ASSERT_TRUE(haveCommand(tool)) << "needs " << tool;
    int column = 0, row = 0;
    ASSERT_TRUE(pickTowerCell(&column, &row));
    const Point cell = {column * 40 + 20, row * 40 + 20};

    BigScreen screen;
    ASSERT_TRUE(screen.start()) << "no X server of 1920 x 1080";
    GameProcess gameProcess;
    ASSERT_TRUE(gameProcess.startBuilt("win_binarywindow"));
    std::string window = gameProcess.findWindow();
    ASSERT_FALSE(window.empty()) << gameProcess.ending();

    // The screen has room: the window opens at the picture's size.
    Geometry g = windowGeometry(window);
    EXPECT_EQ(g.w, 1280);
    EXPECT_EQ(g.h, 720);
    ASSERT_TRUE(resize(window, 1280, 720));

    struct Size {
        int w, h;
    };
    const Size sizes[] = {{1920, 1080}, {960, 540}};
    auto sameScaled = [&](const Picture& reference, const char* what) {
        for (const Size& s : sizes) {
            SCOPED_TRACE(std::string(what) + " at " + std::to_string(s.w) + "x" + std::to_string(s.h));
            ASSERT_TRUE(resize(window, s.w, s.h));
            Picture scaled;
            std::string name = std::string("win_binarywindow_") + what + "_" + std::to_string(s.w) + ".png";
            ASSERT_TRUE(waitForWindow(
                window, name.c_str(), &scaled,
                [&](const Picture& p) {
                    // The title's glow pulses and sparkles come and go: a
                    // picture shifted by a twentieth of its width differs
                    // by a mean of some 30.
                    Difference d = differenceScaled(p, reference);
                    return d.mean < 20 && d.farShare < 0.2;
                },
                s.w, s.h))
                << "mean " << differenceScaled(scaled, reference).mean << ", far "
                << differenceScaled(scaled, reference).farShare;
        }
    };

    // The title.
    Picture title;
    ASSERT_TRUE(waitForWindow(window, "win_binarywindow_title.png", &title, titleScreenShown, 1280, 720))
        << "title screen not shown";
    // Resting where the window keeps it at every size: a window that loses
    // the pointer loses the keyboard and the GUI's focus with it.
    movePointer({5, 5});
    sameScaled(title, "title");

    // At 960 x 540 into play: every click is taken where the 1280 x 720
    // picture has the button.
    ASSERT_TRUE(resize(window, 960, 540));
    g = windowGeometry(window);
    movePointer(shown(g, {640, 100}));
    Picture picture;
    restAndClick(shown(g, overEighteen));
    ASSERT_TRUE(waitForWindow(
        window, "win_binarywindow_choice.png", &picture,
        [](const Picture& p) { return guiBlue(p.at(playButton.x, playButton.y), 80); }, 960, 540))
        << "no character choice after I'm over 18";
    restAndClick(shown(g, playButton));
    ASSERT_TRUE(waitForWindow(window, "win_binarywindow_play.png", &picture, playShown, 960, 540))
        << "play did not start";
    EXPECT_LT(warmPixels(picture, cell.x - 20, cell.y - 20, 40), 20);

    movePointer(shown(g, rapidMagic));
    run("xdotool mousedown 1");
    ASSERT_TRUE(waitForWindow(
        window, "win_binarywindow_rapid.png", &picture,
        [](const Picture& p) { return heldButton(p.at(rapidMagicEdge.x, rapidMagicEdge.y)); }, 960, 540))
        << "Rapid Magic not pressed";
    run("xdotool mouseup 1");
    usleep(500 * 1000);
    restAndClick(shown(g, cell));
    movePointer(shown(g, restingPointer));
    ASSERT_TRUE(waitForWindow(
        window, "win_binarywindow_tower.png", &picture,
        [&](const Picture& p) { return warmPixels(p, cell.x - 20, cell.y - 20, 40) >= 60; }, 960, 540))
        << "no tower placed on cell " << column << ", " << row;

    // A frame of play, taken at 1280 x 720 with the pointer resting on
    // the Build window, looks the same scaled.
    ASSERT_TRUE(resize(window, 1280, 720));
    movePointer(shown(windowGeometry(window), restingPointer));
    Picture play;
    ASSERT_TRUE(waitForWindow(
        window, "win_binarywindow_frame.png", &play,
        [&](const Picture& p) { return warmPixels(p, cell.x - 20, cell.y - 20, 40) >= 60; }, 1280, 720));
    sameScaled(play, "play");

    // F11 makes it fullscreen; the size it had as a window is kept.
    ASSERT_TRUE(resize(window, 960, 540));
    movePointer(shown(windowGeometry(window), restingPointer));
    usleep(500 * 1000);
    holdKey("F11", 0.3);
    usleep(1500 * 1000);
    movePointer({900, 500});
    run("xdotool key Escape");
    ASSERT_EQ(gameProcess.waitForExit(stepSeconds), 0) << gameProcess.ending();
    std::ifstream in(gameProcess.xdgRoot + "/config/brewfen/settings.txt");
    std::string settingsText((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(settingValue(settingsText, "fullscreen"), "1") << settingsText;
    EXPECT_EQ(settingValue(settingsText, "windowWidth"), "960") << settingsText;
    EXPECT_EQ(settingValue(settingsText, "windowHeight"), "540") << settingsText;

    // The next start opens the window at the size it was left at.
    GameProcess again;
    again.xdgRoot = gameProcess.xdgRoot;
    ASSERT_TRUE(again.startBuilt("win_binarywindow_again"));
    window = again.findWindow();
    ASSERT_FALSE(window.empty()) << again.ending();
    double end = nowSeconds() + 20;
    do {
        g = windowGeometry(window);
    } while ((g.w != 960 || g.h != 540) && nowSeconds() < end && usleep(100 * 1000) == 0);
    EXPECT_EQ(g.w, 960);
    EXPECT_EQ(g.h, 540);
    movePointer({g.x + 100, g.y + 100});
    run("xdotool key Escape");
    EXPECT_EQ(again.waitForExit(stepSeconds), 0) << again.ending();
}

}  // namespace
