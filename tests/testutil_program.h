// Helpers for tests that run the real game program like a player: shell
// commands, whole screen pictures read back, waiting for a picture, keys and
// clicks through xdotool, the widget places the game fixes, and the program
// as a child process with its output kept in the build folder.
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

// Window positions are fixed by the game; the offsets of the widgets inside
// them follow from the GUI library's default style, read off screenshots.
// The title's content notice window; its title bar shows the GUI's blue once
// the title screen is up.
const int ratingX = 470, ratingY = 420;
const Point ratingTitleBar = {ratingX + 230, ratingY + 9};
const Point overEighteen = {ratingX + 49, ratingY + 67};
const Point underEighteen = {ratingX + 157, ratingY + 67};
const Point secondWitch = {ratingX + 18, ratingY + 134};
const Point playButton = {ratingX + 108, ratingY + 185};
// With the answer "I'm over 18" kept from an earlier start: no question, the
// choice at the window's top, and the way to be asked again under "Play"
// and the difficulty line.
const Point rememberedPlayButton = {ratingX + 108, ratingY + 124};
const Point askAgainButton = {ratingX + 90, ratingY + 177};
// "Build".
const int buildX = 5, buildY = 255;
const Point rapidMagic = {buildX + 43, buildY + 163};
// The icon button's padding left of its picture.
const Point rapidMagicEdge = {buildX + 10, buildY + 163};
// Inside the Build window, where the placement preview is hidden.
const Point restingPointer = {buildX + 150, buildY + 60};
// "Options", expanded, at its first place.
const Point restartGameButton = {1003, 627};
const Point musicVolumeSlider = {1060, 650};
// The slider's grab where a full volume and a volume of 0.25 put it.
const Point musicVolumeFullGrab = {1158, 650};
const Point musicVolumeQuarterGrab = {1012, 650};
// "Debug" has no place of its own; the GUI library puts a new window at
// (60, 60).
const int debugX = 60, debugY = 60;
const Point debugTitleBar = {debugX + 40, debugY + 9};
const Point debugOpenDemo = {debugX + 42, debugY + 125};
const Point debugSaveSlotField = {debugX + 90, debugY + 248};
const Point debugGoToLevelField = {debugX + 90, debugY + 321};
// The "+" of "Go to level" and the "Go" button.
const Point goToLevelPlus = {debugX + 202, debugY + 321};
const Point goButton = {debugX + 311, debugY + 321};
// Inside "Go", left of its letters.
const Point goButtonEdge = {debugX + 305, debugY + 321};

struct Picture {
    std::vector<uint8_t> px;
    int w = 0, h = 0;

    const uint8_t* at(int x, int y) const { return &px[((size_t)y * w + x) * 4]; }
};

std::string shellQuote(const std::string& s);
// Runs a shell command; its standard output, and the exit status in status.
std::string run(const std::string& command, int* status = nullptr);
bool haveCommand(const char* name);
// What the real-program tests need and this machine lacks (an X display,
// xdotool, ImageMagick's import), or "" when all is there.
std::string missingProgramTools();
double nowSeconds();
std::vector<std::string> lines(const std::string& text);

// The whole screen under the build folder's test output, in the format the
// name's ending asks for, read back. A ".ppm" is written some ten times
// faster than a ".png", for waits that take one picture after another.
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
// The GUI's colour of a held button.
bool heldButton(const uint8_t* p);
// The title screen: the content notice over the dark ground.
bool titleScreenShown(const Picture& p);
// Play: the map over the title's ground, the content notice gone.
bool playShown(const Picture& p);
double meanBrightness(const Picture& p, int x0, int y0, int size);
// Orange and gold pixels: the Rapid Magic tower's ring and gun.
int warmPixels(const Picture& p, int x0, int y0, int size);

// Warping the pointer (xdotool mousemove) makes no raw motion, so SDL would
// keep reporting the old global position to the GUI library; a one-pixel
// relative move ends at the same spot and is seen like a real mouse's.
void movePointer(Point at);
// For buttons that act on the release: the caller waits for the effect
// before moving on, so the GUI reads the press and release where they were.
void click(Point at);
// The pointer rests on the spot for longer than the slowest frame, then
// clicks, as a player's hand does: the game decides whether a press is on a
// window from where the pointer was in the frame before.
void restAndClick(Point at);
// A key (an xdotool key name such as "shift" or "ctrl+a") held for the given
// time; a press and a release inside one frame would be read as no press,
// and the default is longer than the slowest frame.
void holdKey(const std::string& key, double seconds = 1.2);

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

// The game program as a child process, started in workDir, its standard
// output and error kept as test output files named after outputName.
struct GameProcess {
    pid_t pid = -1;
    // Once ended: the exit code, or 128 + the signal.
    int exitStatus = -1;
    std::string logPath, errorPath;
    // Its XDG data, config and home folders live here; a new temporary
    // folder unless set before start.
    std::string xdgRoot;

    bool start(const std::string& program, const std::string& workDir, const char* outputName);
    // build/brewfen started from the repository's root.
    bool startBuilt(const char* outputName);
    // True while the program runs; false once it has ended.
    bool running();
    // The exit status once the program ended within the time, else -1.
    int waitForExit(double seconds);
    // How it ended, with what it wrote to its error output, for messages.
    std::string ending() const;
    // The id of its window titled "Brewfen", empty when none showed in time.
    std::string findWindow() const;
    // Its window, which must be 1280 x 720 at the screen's origin so that
    // window and screen pixels agree; empty with the reason in why when not.
    std::string findScreenWindow(std::string* why) const;
    ~GameProcess();
};

// Through the title's content notice ("I'm over 18") to the character
// choice, screenshots under shot; fails the test when either is not shown.
void confirmAge(const char* shot);

// A buildable cell clear of every window and of the reward picture on the
// map the program loads (makes a headless game record to find it).
bool pickTowerCell(int* column, int* row);
