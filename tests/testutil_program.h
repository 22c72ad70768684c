// Helpers for tests that run the real game program: shell commands, whole
// screen pictures read back, waiting for a picture, and the program as a
// child process with its output kept in the build folder.
#pragma once

#include <stdint.h>
#include <sys/types.h>
#include <unistd.h>

#include <string>
#include <vector>

// Waits longer than the game ever needs at a few frames a second under
// software GL and the sanitizers; every wait ends as soon as its picture shows.
const double stepSeconds = 90.0;

struct Point {
    int x, y;
};

// The title's content notice window, placed by the game; its title bar shows
// the GUI's blue once the title screen is up.
const int ratingX = 470, ratingY = 420;
const Point ratingTitleBar = {ratingX + 230, ratingY + 9};

struct Picture {
    std::vector<uint8_t> px;
    int w = 0, h = 0;

    const uint8_t* at(int x, int y) const { return &px[((size_t)y * w + x) * 4]; }
};

std::string shellQuote(const std::string& s);
// Runs a shell command; its standard output, and the exit status in status.
std::string run(const std::string& command, int* status = nullptr);
bool haveCommand(const char* name);
double nowSeconds();
std::vector<std::string> lines(const std::string& text);

// The whole screen as a PNG under the build folder's test output, read back.
bool screenshot(const char* name, Picture* out);

// Screenshots until seen holds for one or the time is up.
template <typename Check>
bool waitForPicture(const char* name, Picture* picture, Check seen) {
    double end = nowSeconds() + stepSeconds;
    while (nowSeconds() < end) {
        if (screenshot(name, picture) && picture->w == 1280 && picture->h == 720 && seen(*picture)) return true;
        usleep(100 * 1000);
    }
    return false;
}

// The title's dark ground, which the map covers in play.
bool titleGround(const uint8_t* p);
// The GUI's blue: title bars, buttons, the radio button's dot.
bool guiBlue(const uint8_t* p, int minBlue);
// The title screen: the content notice over the dark ground.
bool titleScreenShown(const Picture& p);

// Warping the pointer (xdotool mousemove) makes no raw motion, so SDL would
// keep reporting the old global position to the GUI library; a one-pixel
// relative move ends at the same spot and is seen like a real mouse's.
void movePointer(Point at);

// The game program as a child process, started in workDir, its standard
// output and error kept as test output files named after outputName.
struct GameProcess {
    pid_t pid = -1;
    std::string logPath;
    // Its XDG data, config and home folders live here; a new temporary
    // folder unless set before start.
    std::string xdgRoot;

    bool start(const std::string& program, const std::string& workDir, const char* outputName);
    // The exit status once the program ended within the time, else -1.
    int waitForExit(double seconds);
    // The id of its window titled "Brewfen", empty when none showed in time.
    std::string findWindow();
    ~GameProcess();
};
