/*
 * Plays the game from outside: shell commands send pointer and key input and take screenshots, and
 * colour checks at fixed points tell which screen is up. GameProcess forks the program, finds its
 * window and collects its exit status; a pid above 0 means a child that has not been reaped yet.
 * Every shell command goes through run, which blocks until the command ends. pickTowerCell is the
 * exception, as it loads the map inside the test's own process.
 */
#include "testutil_program.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "game/sim/game.h"
#include "game/sim/map.h"
#include "plat/plat.h"
#include "stb_image.h"
#include "testutil.h"

std::string shellQuote(const std::string& s) {
    std::string out = "'";
    // A single quote cannot be escaped inside single quotes, so it closes the string, adds an
    // escaped quote and reopens: it's becomes 'it'\''s'.
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string run(const std::string& command, int* status) {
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
    // A status of -1 covers a shell ended by a signal as well as a failed popen. For a pipeline
    // the shell reports its last command.
    if (status) *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    return out;
}

bool haveCommand(const char* name) {
    int status = 0;
    // The name goes into the command unquoted, so it must be a plain word.
    run(std::string("command -v ") + name + " >/dev/null 2>&1", &status);
    return status == 0;
}

std::string missingProgramTools() {
    if (!getenv("DISPLAY")) return "needs an X display (DISPLAY)";
    if (!haveCommand("xdotool")) return "needs xdotool";
    if (!haveCommand("import")) return "needs import (imagemagick)";
    return "";
}

double nowSeconds() {
    timespec t;
    // The monotonic clock keeps deadlines right when the system time is changed.
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        // Steps over the newline, so "a\n\nb\n" gives "a", "" and "b", with no empty line at the
        // end.
        start = end + 1;
    }
    return out;
}

bool screenshot(const char* name, Picture* out) {
    std::string path = testOutputPath(name);
    int status = 0;
    run("import -window root -depth 8 " + shellQuote(path) + " 2>/dev/null", &status);
    // Stops before loading, so a picture left by an earlier call under the same name is not taken
    // for a new one.
    if (status != 0) return false;
    // The flip flag is global to stb_image and stays at 0 after this call.
    stbi_set_flip_vertically_on_load(0);
    int channels = 0;
    uint8_t* pixels = stbi_load(path.c_str(), &out->w, &out->h, &channels, 4);
    if (!pixels) return false;
    out->px.assign(pixels, pixels + (size_t)out->w * out->h * 4);
    stbi_image_free(pixels);
    return true;
}

bool titleGround(const uint8_t* p) {
    return p[0] < 20 && p[1] < 20 && p[2] < 20;
}

bool guiBlue(const uint8_t* p, int minBlue) {
    // The margin over red rejects greys and white: (40, 100, 200) passes with minBlue 100, (200,
    // 200, 200) does not.
    return p[2] >= minBlue && p[2] > p[0] + 50;
}

bool heldButton(const uint8_t* p) {
    return p[0] < 40 && p[1] > 110 && p[2] > 220;
}

bool titleScreenShown(const Picture& p) {
    return guiBlue(p.at(ratingTitleBar.x, ratingTitleBar.y), 100) && titleGround(p.at(10, 10)) &&
           titleGround(p.at(1000, 100));
}

bool playShown(const Picture& p) {
    // This is not the opposite of titleScreenShown: an all-black screen satisfies neither, so a
    // wait for either one goes on.
    return !titleGround(p.at(10, 10)) && !titleGround(p.at(1000, 100)) &&
           !guiBlue(p.at(ratingTitleBar.x, ratingTitleBar.y), 100);
}

double meanBrightness(const Picture& p, int x0, int y0, int size) {
    double sum = 0;
    for (int y = y0; y < y0 + size; y++) {
        for (int x = x0; x < x0 + size; x++) {
            const uint8_t* c = p.at(x, y);
            sum += c[0] + c[1] + c[2];
        }
    }
    // The mean over three channels lies between 0 and 255. The square must lie inside the picture,
    // since at checks no bounds, and size must be above 0.
    return sum / (3.0 * size * size);
}

int warmPixels(const Picture& p, int x0, int y0, int size) {
    int n = 0;
    for (int y = y0; y < y0 + size; y++) {
        for (int x = x0; x < x0 + size; x++) {
            const uint8_t* c = p.at(x, y);
            // (220, 150, 60) counts; white fails the margin over blue, and pure red fails the
            // green limit.
            n += c[0] > 150 && c[0] > c[2] + 60 && c[1] > 70 ? 1 : 0;
        }
    }
    return n;
}

void movePointer(Point at) {
    // For x = 100 the pointer is warped to 99 and then stepped to 100.
    run("xdotool mousemove " + std::to_string(at.x - 1) + " " + std::to_string(at.y) + " mousemove_relative 1 0");
}

void click(Point at) {
    movePointer(at);
    run("xdotool click 1");
}

void restAndClick(Point at) {
    movePointer(at);
    usleep(1200 * 1000);
    run("xdotool click 1");
}

void holdKey(const std::string& key, double seconds) {
    // One xdotool call does press, wait and release, so no shell start-up stretches the hold.
    run("xdotool keydown " + shellQuote(key) + " sleep " + std::to_string(seconds) + " keyup " + shellQuote(key));
}

// True only means that the fork worked. A child that cannot open its output files or enter workDir
// exits with 126, and one that cannot run the program with 127; both show up later in exitStatus.
bool GameProcess::start(const std::string& program, const std::string& workDir, const char* outputName) {
    logPath = testOutputPath((std::string(outputName) + "_stdout.txt").c_str());
    errorPath = testOutputPath((std::string(outputName) + "_stderr.txt").c_str());
    if (access(program.c_str(), X_OK) != 0) return false;
    // The folder is kept in the object, so a second start finds the settings and saves of the
    // first.
    if (xdgRoot.empty()) xdgRoot = makeTempDir();
    exitStatus = -1;
    pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        int out = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // _exit skips the exit handlers and stdio buffers copied from the test program.
        if (out < 0 || err < 0 || chdir(workDir.c_str()) != 0) _exit(126);
        dup2(out, 1);
        dup2(err, 2);
        // OpenAL Soft's null driver lets the game run without a sound device.
        setenv("ALSOFT_DRIVERS", "null", 1);
        // Its own player's folders, so a test never touches the real ones.
        setenv("XDG_DATA_HOME", (xdgRoot + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (xdgRoot + "/config").c_str(), 1);
        setenv("HOME", (xdgRoot + "/home").c_str(), 1);
        execl(program.c_str(), program.c_str(), (char*)nullptr);
        _exit(127);
    }
    return true;
}

bool GameProcess::startBuilt(const char* outputName) {
    return start(BREWFEN_BUILD_DIR "/brewfen", BREWFEN_SOURCE_DIR, outputName);
}

bool GameProcess::running() {
    if (pid <= 0) return false;
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) != pid) return true;
    // waitpid has reaped the child, so its number may be reused; clearing pid keeps the destructor
    // from killing a stranger.
    pid = -1;
    // A crash by SIGSEGV, signal 11, gives 139.
    exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
}

int GameProcess::waitForExit(double seconds) {
    double end = nowSeconds() + seconds;
    while (nowSeconds() < end) {
        if (!running()) return exitStatus;
        usleep(50 * 1000);
    }
    // The time is up and the child is left running.
    return -1;
}

std::string GameProcess::ending() const {
    // Goes by pid as last updated, so call running or waitForExit first for a current answer.
    std::string text = pid > 0 ? "still running" : "ended with status " + std::to_string(exitStatus);
    return text + "; error output:\n" + readTextFile(errorPath.c_str());
}

std::string GameProcess::findWindow() const {
    // --sync waits until a window matches, so timeout bounds it to 90 seconds; --all demands that
    // both the pid and the title match.
    std::string window = run("timeout " + std::to_string((int)stepSeconds) + " xdotool search --sync --all --pid " +
                             std::to_string(pid) + " --name '^Brewfen$' | head -n 1");
    return window.substr(0, window.find('\n'));
}

std::string GameProcess::findScreenWindow(std::string* why) const {
    std::string window = findWindow();
    if (window.empty()) {
        *why = "no window titled Brewfen";
        return window;
    }
    std::string geometry = run("xdotool getwindowgeometry --shell " + window);
    // On a 1280 x 720 screen the centred window starts at the origin.
    const char* const wanted[] = {"WIDTH=1280\n", "HEIGHT=720\n", "X=0\n", "Y=0\n"};
    for (const char* w : wanted) {
        if (geometry.find(w) == std::string::npos) {
            *why = "window geometry is not 1280 x 720 at 0, 0: " + geometry;
            return std::string();
        }
    }
    return window;
}

GameProcess::~GameProcess() {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    // Waiting after the kill removes the zombie and ensures the program is gone before the next
    // test.
    waitpid(pid, nullptr, 0);
}

// A buildable cell clear of every window and of the reward picture, found
// on the map the program loads.
bool pickTowerCell(int* column, int* row) {
    // The test process stays in this folder afterwards.
    if (chdir(BREWFEN_SOURCE_DIR) != 0) return false;
    // A zeroed Platform without a window stands in when no window was opened.
    if (!plat) plat = (Platform*)calloc(1, sizeof(Platform));
    createGame();
    resetGame();
    for (int r = 2; r <= 5; r++) {
        for (int c = 12; c <= 22; c++) {
            if (!cellBuildable(c, r)) continue;
            *column = c;
            *row = r;
            // The scan goes row by row, so the leftmost cell of the topmost row wins. With another
            // tile size the result is false although column and row are already set.
            return game->tileSize == 40;
        }
    }
    return false;
}

void confirmAge(const char* shot) {
    Picture picture;
    ASSERT_TRUE(waitForPicture(shot, &picture, titleScreenShown)) << "title screen not shown";
    click(overEighteen);
    // The Play button's spot turns blue only once the click has been taken, so this wait also
    // confirms the click.
    ASSERT_TRUE(waitForPicture(shot, &picture, [](const Picture& p) {
        return guiBlue(p.at(playButton.x, playButton.y), 80);
    })) << "no character choice after I'm over 18";
}
