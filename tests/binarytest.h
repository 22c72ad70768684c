// Driving the real game program like a player: starting build/brewfen with
// its own XDG folders, finding its window, screenshots read back, pointer
// moves and clicks through xdotool, and the widget places the game fixes.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "game/game.h"
#include "game/map.h"
#include "stb_image.h"
#include "testutil.h"

namespace binarytest {

// Waits longer than the game ever needs at a few frames a second under
// software GL and the sanitizers; every wait ends as soon as its picture shows.
const double stepSeconds = 90.0;

struct Point {
    int x, y;
};

// Window positions are fixed by the game; the offsets of the widgets inside
// them follow from the GUI library's default style, read off screenshots.
const int ratingX = 470, ratingY = 420;
const Point overEighteen = {ratingX + 49, ratingY + 67};
const Point ratingTitleBar = {ratingX + 230, ratingY + 9};
const Point secondWitch = {ratingX + 18, ratingY + 134};
const Point playButton = {ratingX + 108, ratingY + 185};
const int buildX = 5, buildY = 255;
const Point rapidMagic = {buildX + 43, buildY + 163};
// The icon button's padding left of its picture.
const Point rapidMagicEdge = {buildX + 10, buildY + 163};
// Inside the Build window, where the placement preview is hidden.
const Point restingPointer = {buildX + 150, buildY + 60};

struct Picture {
    std::vector<uint8_t> px;
    int w = 0, h = 0;

    const uint8_t* at(int x, int y) const { return &px[((size_t)y * w + x) * 4]; }
};

inline std::string shellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs a shell command; its standard output, and the exit status in status.
inline std::string run(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) {
        if (status) *status = -1;
        return out;
    }
    char buffer[512];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    int s = pclose(p);
    if (status) *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    return out;
}

inline bool haveCommand(const char* name) {
    int status = 0;
    run(std::string("command -v ") + name + " >/dev/null 2>&1", &status);
    return status == 0;
}

inline double nowSeconds() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

// The whole screen as a PNG under the build folder, read back.
inline bool screenshot(const char* name, Picture* out) {
    std::string path = testOutputPath(name);
    int status = 0;
    run("import -window root " + shellQuote(path) + " 2>/dev/null", &status);
    if (status != 0) return false;
    stbi_set_flip_vertically_on_load(0);
    int channels = 0;
    uint8_t* pixels = stbi_load(path.c_str(), &out->w, &out->h, &channels, 4);
    if (!pixels) return false;
    out->px.assign(pixels, pixels + (size_t)out->w * out->h * 4);
    stbi_image_free(pixels);
    return true;
}

// Screenshots until seen holds for one or the time is up.
template <typename Check>
inline bool waitForPicture(const char* name, Picture* picture, Check seen) {
    double end = nowSeconds() + stepSeconds;
    while (nowSeconds() < end) {
        if (screenshot(name, picture) && picture->w == 1280 && picture->h == 720 && seen(*picture)) return true;
        usleep(100 * 1000);
    }
    return false;
}

// The title's dark ground, which the map covers in play.
inline bool titleGround(const uint8_t* p) {
    return p[0] < 20 && p[1] < 20 && p[2] < 20;
}

// The GUI's blue: title bars, buttons, the radio button's dot.
inline bool guiBlue(const uint8_t* p, int minBlue) {
    return p[2] >= minBlue && p[2] > p[0] + 50;
}

// The GUI's colour of a held button.
inline bool heldButton(const uint8_t* p) {
    return p[0] < 40 && p[1] > 110 && p[2] > 220;
}

inline double meanBrightness(const Picture& p, int x0, int y0, int size) {
    double sum = 0;
    for (int y = y0; y < y0 + size; y++) {
        for (int x = x0; x < x0 + size; x++) {
            const uint8_t* c = p.at(x, y);
            sum += c[0] + c[1] + c[2];
        }
    }
    return sum / (3.0 * size * size);
}

// Orange and gold pixels: the Rapid Magic tower's ring and gun.
inline int warmPixels(const Picture& p, int x0, int y0, int size) {
    int n = 0;
    for (int y = y0; y < y0 + size; y++) {
        for (int x = x0; x < x0 + size; x++) {
            const uint8_t* c = p.at(x, y);
            n += c[0] > 150 && c[0] > c[2] + 60 && c[1] > 70 ? 1 : 0;
        }
    }
    return n;
}

// Warping the pointer (xdotool mousemove) makes no raw motion, so SDL would
// keep reporting the old global position to the GUI library; a one-pixel
// relative move ends at the same spot and is seen like a real mouse's.
inline void movePointer(Point at) {
    run("xdotool mousemove " + std::to_string(at.x - 1) + " " + std::to_string(at.y) +
        " mousemove_relative 1 0");
}

// For buttons that act on the release: the caller waits for the effect
// before moving on, so the GUI reads the press and release where they were.
inline void click(Point at) {
    movePointer(at);
    run("xdotool click 1");
}

// The game program as a child process with its own output files, named
// after name, and its own XDG folders under xdgRoot (a new temporary folder
// when empty), so that it never touches the player's own files.
struct GameProcess {
    pid_t pid = -1;
    std::string logPath;
    std::string xdgRoot;

    bool start(const char* name = "win_binary") {
        if (xdgRoot.empty()) xdgRoot = makeTempDir();
        logPath = testOutputPath((std::string(name) + "_stdout.txt").c_str());
        std::string errPath = testOutputPath((std::string(name) + "_stderr.txt").c_str());
        std::string program = std::string(BREWFEN_BUILD_DIR) + "/brewfen";
        if (access(program.c_str(), X_OK) != 0) return false;
        pid = fork();
        if (pid < 0) return false;
        if (pid == 0) {
            int out = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || err < 0 || chdir(BREWFEN_SOURCE_DIR) != 0) _exit(126);
            dup2(out, 1);
            dup2(err, 2);
            setenv("ALSOFT_DRIVERS", "null", 1);
            setenv("XDG_DATA_HOME", (xdgRoot + "/data").c_str(), 1);
            setenv("XDG_CONFIG_HOME", (xdgRoot + "/config").c_str(), 1);
            setenv("HOME", (xdgRoot + "/home").c_str(), 1);
            execl(program.c_str(), program.c_str(), (char*)nullptr);
            _exit(127);
        }
        return true;
    }

    // The exit status once the program ended within the time, else -1.
    int waitForExit(double seconds) {
        double end = nowSeconds() + seconds;
        while (nowSeconds() < end) {
            int status = 0;
            pid_t done = waitpid(pid, &status, WNOHANG);
            if (done == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            usleep(50 * 1000);
        }
        return -1;
    }

    // The program's window, found by its title among this process's windows;
    // empty when it does not show within the time.
    std::string findWindow() const {
        std::string window = run("timeout 90 xdotool search --sync --all --pid " + std::to_string(pid) +
                                 " --name '^Brewfen$' | head -n 1");
        return window.substr(0, window.find('\n'));
    }

    std::string runFilePath() const { return xdgRoot + "/data/brewfen/run.sav"; }
    std::string settingsFilePath() const { return xdgRoot + "/config/brewfen/settings.txt"; }

    ~GameProcess() {
        if (pid <= 0) return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
};

// The pointer rests on the spot for longer than the slowest frame, then
// clicks, as a player's hand does: the game decides whether a press is on a
// window from where the pointer was in the frame before.
inline void restAndClick(Point at) {
    movePointer(at);
    usleep(1200 * 1000);
    run("xdotool click 1");
}

// A key held down long enough for the slowest frame to take it in once:
// a press and a release inside one frame would be read as no press.
inline void holdKey(const char* key) {
    run(std::string("xdotool keydown ") + key);
    usleep(1200 * 1000);
    run(std::string("xdotool keyup ") + key);
}

// A buildable cell clear of every window and of the reward picture, found
// on the map the program loads.
inline bool pickTowerCell(int* column, int* row) {
    if (chdir(BREWFEN_SOURCE_DIR) != 0) return false;
    if (!plat) plat = (Platform*)calloc(1, sizeof(Platform));
    createGame();
    resetGame();
    for (int r = 2; r <= 5; r++) {
        for (int c = 12; c <= 22; c++) {
            if (!cellBuildable(c, r)) continue;
            *column = c;
            *row = r;
            return game->tileSize == 40;
        }
    }
    return false;
}

inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

}  // namespace binarytest
