// Helpers for tests that drive the real game program (build/brewfen) like a
// player: xdotool through the X server, screenshots read back, the program's
// exit status and log.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "testutil.h"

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
const Point underEighteen = {ratingX + 157, ratingY + 67};
const Point ratingTitleBar = {ratingX + 230, ratingY + 9};
const Point secondWitch = {ratingX + 18, ratingY + 134};
const Point playButton = {ratingX + 108, ratingY + 185};
// "Options", expanded, at its first place.
const Point restartGameButton = {1003, 627};
const Point musicVolumeSlider = {1060, 650};
// The slider's grab where a full volume and a volume of 0.25 put it.
const Point musicVolumeFullGrab = {1158, 650};
const Point musicVolumeQuarterGrab = {1012, 650};
// "Debug" where the GUI library first puts it.
const Point debugOpenDemo = {102, 185};
const Point debugSaveSlotField = {150, 308};
const Point debugGoToLevelField = {150, 381};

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

// The whole screen under the build folder, read back: saved as NAME with
// ".ppm" in place of ".png".
bool screenshot(const char* name, Picture* out);

// Screenshots until seen holds for one or the time is up.
template <typename Check>
bool waitForPicture(const char* name, Picture* picture, Check seen, double seconds = stepSeconds) {
    double end = nowSeconds() + seconds;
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

// Warping the pointer (xdotool mousemove) makes no raw motion, so SDL would
// keep reporting the old global position to the GUI library; a one-pixel
// relative move ends at the same spot and is seen like a real mouse's.
void movePointer(Point at);
// For buttons that act on the release: the caller waits for the effect
// before moving on, so the GUI reads the press and release where they were.
void click(Point at);
// A key (an xdotool key name such as "shift" or "ctrl+a") held for the
// given time; the game reads a press only when it lasts into a frame.
void holdKey(const std::string& key, double seconds = 0.25);

// Holds a key that shows or hides a window until the picture shows it. A key
// let go within one of the game's frames is not a press, and frames are
// long on a busy machine, so each try holds the key longer; each waits long
// enough for a press that was taken to show, so none is taken twice.
template <typename Check>
bool holdKeyUntilShown(const std::string& key, const char* name, Picture* picture, Check seen) {
    for (double hold = 0.4; hold < 4.0; hold *= 2.0) {
        if (waitForPicture(name, picture, seen, 0.1)) return true;
        holdKey(key, hold);
        if (waitForPicture(name, picture, seen, 20.0)) return true;
    }
    return false;
}

// The game program as a child process, its output in files named after
// the test ("NAME_stdout.txt", "NAME_stderr.txt" under the test output).
struct GameProcess {
    pid_t pid = -1;
    int exitStatus = -1;  // once ended: the exit code, or 128 + signal
    std::string logPath, errorPath;

    bool start(const char* name);
    // True while the program runs; false once it has ended.
    bool running();
    // The exit status once the program ended within the time, else -1.
    int waitForExit(double seconds);
    // How it ended, with what it wrote to its error output, for messages.
    std::string ending() const;
    ~GameProcess();
};

// The program's window, found by its title; checks that it is 1280 x 720
// at the screen's origin, so that window and screen pixels agree. Empty
// with a message in why when it is not so.
std::string findGameWindow(const GameProcess& game, std::string* why);

std::vector<std::string> lines(const std::string& text);
