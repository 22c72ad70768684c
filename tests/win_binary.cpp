// The real game program driven like a player: started from the repository
// root, found by its window title, clicked through the title screen and the
// character choice with xdotool, a tower placed on the map, the screen read
// back, closed with Escape; then its exit code and start-up log.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/map.h"
#include "stb_image.h"
#include "testutil.h"

namespace {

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

std::string shellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs a shell command; its standard output, and the exit status in status.
std::string run(const std::string& command, int* status = nullptr) {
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

bool haveCommand(const char* name) {
    int status = 0;
    run(std::string("command -v ") + name + " >/dev/null 2>&1", &status);
    return status == 0;
}

double nowSeconds() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

// The whole screen as a PNG under the build folder, read back.
bool screenshot(const char* name, Picture* out) {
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
bool waitForPicture(const char* name, Picture* picture, Check seen) {
    double end = nowSeconds() + stepSeconds;
    while (nowSeconds() < end) {
        if (screenshot(name, picture) && picture->w == 1280 && picture->h == 720 && seen(*picture)) return true;
        usleep(100 * 1000);
    }
    return false;
}

// The title's dark ground, which the map covers in play.
bool titleGround(const uint8_t* p) {
    return p[0] < 20 && p[1] < 20 && p[2] < 20;
}

// The GUI's blue: title bars, buttons, the radio button's dot.
bool guiBlue(const uint8_t* p, int minBlue) {
    return p[2] >= minBlue && p[2] > p[0] + 50;
}

// The GUI's colour of a held button.
bool heldButton(const uint8_t* p) {
    return p[0] < 40 && p[1] > 110 && p[2] > 220;
}

double meanBrightness(const Picture& p, int x0, int y0, int size) {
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
int warmPixels(const Picture& p, int x0, int y0, int size) {
    int n = 0;
    for (int y = y0; y < y0 + size; y++) {
        for (int x = x0; x < x0 + size; x++) {
            const uint8_t* c = p.at(x, y);
            n += c[0] > 150 && c[0] > c[2] + 60 && c[1] > 70 ? 1 : 0;
        }
    }
    return n;
}

// Pixels that turned warmer (red gaining on blue) since the earlier picture:
// the tower's ring and gun showing through the pale placement preview.
int warmerPixels(const Picture& p, const Picture& before, int x0, int y0, int size) {
    int n = 0;
    for (int y = y0; y < y0 + size; y++) {
        for (int x = x0; x < x0 + size; x++) {
            const uint8_t* c = p.at(x, y);
            const uint8_t* b = before.at(x, y);
            n += (c[0] - c[2]) - (b[0] - b[2]) >= 25 ? 1 : 0;
        }
    }
    return n;
}

// Warping the pointer (xdotool mousemove) makes no raw motion, so SDL would
// keep reporting the old global position to the GUI library; a one-pixel
// relative move ends at the same spot and is seen like a real mouse's.
void movePointer(Point at) {
    run("xdotool mousemove " + std::to_string(at.x - 1) + " " + std::to_string(at.y) +
        " mousemove_relative 1 0");
}

// For buttons that act on the release: the caller waits for the effect
// before moving on, so the GUI reads the press and release where they were.
void click(Point at) {
    movePointer(at);
    run("xdotool click 1");
}

// The game program as a child process with its own output files.
struct GameProcess {
    pid_t pid = -1;
    std::string logPath;
    // The folder it starts in, which holds its assets.
    std::string folder = BREWFEN_SOURCE_DIR;
    std::string logName = "win_binary";

    bool start() {
        logPath = testOutputPath((logName + "_stdout.txt").c_str());
        std::string errPath = testOutputPath((logName + "_stderr.txt").c_str());
        std::string program = std::string(BREWFEN_BUILD_DIR) + "/brewfen";
        if (access(program.c_str(), X_OK) != 0) return false;
        pid = fork();
        if (pid < 0) return false;
        if (pid == 0) {
            int out = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || err < 0 || chdir(folder.c_str()) != 0) _exit(126);
            dup2(out, 1);
            dup2(err, 2);
            setenv("ALSOFT_DRIVERS", "null", 1);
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

    ~GameProcess() {
        if (pid <= 0) return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
};

// A buildable cell clear of every window and of the reward picture, found
// on the map the program loads.
bool pickTowerCell(int* column, int* row) {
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

std::vector<std::string> lines(const std::string& text) {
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

TEST(WinBinary, PlayerStartsPlacesATowerAndQuits) {
    ASSERT_NE(getenv("DISPLAY"), nullptr) << "needs an X display";
    ASSERT_TRUE(haveCommand("xdotool")) << "needs xdotool";
    ASSERT_TRUE(haveCommand("import")) << "needs import (imagemagick)";
    int column = 0, row = 0;
    ASSERT_TRUE(pickTowerCell(&column, &row));
    const int cellX = column * 40, cellY = row * 40;

    GameProcess gameProcess;
    ASSERT_TRUE(gameProcess.start()) << BREWFEN_BUILD_DIR "/brewfen";

    // Found by its title among this program's windows.
    std::string pid = std::to_string(gameProcess.pid);
    std::string window =
        run("timeout 90 xdotool search --sync --all --pid " + pid + " --name '^Brewfen$' | head -n 1");
    ASSERT_FALSE(window.empty()) << "no window titled Brewfen";
    window = window.substr(0, window.find('\n'));
    std::string geometry = run("xdotool getwindowgeometry --shell " + window);
    EXPECT_NE(geometry.find("WIDTH=1280\n"), std::string::npos) << geometry;
    EXPECT_NE(geometry.find("HEIGHT=720\n"), std::string::npos) << geometry;
    // On a 1280 x 720 screen the centred window starts at the origin, so
    // window and screen pixels agree.
    ASSERT_NE(geometry.find("X=0\n"), std::string::npos) << geometry;
    ASSERT_NE(geometry.find("Y=0\n"), std::string::npos) << geometry;

    // The title: the rating window over the dark ground.
    Picture picture;
    ASSERT_TRUE(waitForPicture("win_binary_title.png", &picture, [](const Picture& p) {
        return guiBlue(p.at(ratingTitleBar.x, ratingTitleBar.y), 100) && titleGround(p.at(10, 10)) &&
               titleGround(p.at(1000, 100));
    })) << "title screen not shown";
    // The Play button's place is empty before the age is confirmed.
    EXPECT_FALSE(guiBlue(picture.at(playButton.x, playButton.y), 80));

    // "I'm over 18" brings the character choice and its Play button.
    click(overEighteen);
    ASSERT_TRUE(waitForPicture("win_binary_choice.png", &picture, [](const Picture& p) {
        return guiBlue(p.at(playButton.x, playButton.y), 80);
    })) << "no character choice after I'm over 18";
    EXPECT_FALSE(guiBlue(picture.at(secondWitch.x, secondWitch.y), 180));

    // The second witch's radio button gets its dot.
    click(secondWitch);
    ASSERT_TRUE(waitForPicture("win_binary_witch.png", &picture, [](const Picture& p) {
        return guiBlue(p.at(secondWitch.x, secondWitch.y), 180);
    })) << "second witch not chosen";

    // Play: the map covers the title's ground.
    click(playButton);
    ASSERT_TRUE(waitForPicture("win_binary_play.png", &picture, [](const Picture& p) {
        return !titleGround(p.at(10, 10)) && !titleGround(p.at(1000, 100)) &&
               !guiBlue(p.at(ratingTitleBar.x, ratingTitleBar.y), 100);
    })) << "play did not start";
    double emptyCell = meanBrightness(picture, cellX + 5, cellY + 5, 30);
    EXPECT_LT(warmPixels(picture, cellX, cellY, 40), 20);

    // Rapid Magic acts on the press; the GUI reads the pointer's place when
    // it takes the press in, so the button is held until it shows pressed.
    movePointer(rapidMagic);
    run("xdotool mousedown 1");
    ASSERT_TRUE(waitForPicture("win_binary_rapid.png", &picture,
                               [](const Picture& p) { return heldButton(p.at(rapidMagicEdge.x, rapidMagicEdge.y)); }))
        << "Rapid Magic not pressed";
    run("xdotool mouseup 1");
    ASSERT_TRUE(waitForPicture("win_binary_rapid.png", &picture,
                               [](const Picture& p) { return !heldButton(p.at(rapidMagicEdge.x, rapidMagicEdge.y)); }))
        << "Rapid Magic not released";

    // The pointer over the cell: the white placement preview shows that
    // build mode is on and that the game saw the pointer there.
    movePointer({cellX + 20, cellY + 20});
    ASSERT_TRUE(waitForPicture("win_binary_preview.png", &picture, [&](const Picture& p) {
        return meanBrightness(p, cellX + 5, cellY + 5, 30) > emptyCell + 40;
    })) << "no placement preview over cell " << column << ", " << row;

    // The click places the tower, seen under the preview before the pointer
    // moves (the game takes the cell from the pointer's last place in the
    // frame); with the pointer resting on the Build window the cell shows
    // the tower alone.
    Picture preview = picture;
    run("xdotool click 1");
    ASSERT_TRUE(waitForPicture("win_binary_placed.png", &picture, [&](const Picture& p) {
        return warmerPixels(p, preview, cellX, cellY, 40) >= 100;
    })) << "no tower placed on cell " << column << ", " << row;
    movePointer(restingPointer);
    ASSERT_TRUE(waitForPicture("win_binary_tower.png", &picture, [&](const Picture& p) {
        return warmPixels(p, cellX, cellY, 40) >= 100 && meanBrightness(p, cellX + 5, cellY + 5, 30) < emptyCell + 40;
    })) << "no tower drawn on cell " << column << ", " << row;
    // The title is gone for good.
    EXPECT_FALSE(titleGround(picture.at(10, 10)));
    EXPECT_FALSE(guiBlue(picture.at(ratingTitleBar.x, ratingTitleBar.y), 100));

    // Escape with the pointer in the window, which has the keyboard then.
    movePointer({640, 200});
    run("xdotool key Escape");
    int status = gameProcess.waitForExit(stepSeconds);
    ASSERT_NE(status, -1) << "still running after Escape";
    EXPECT_EQ(status, 0);

    // The start-up lines, in order.
    std::vector<std::string> log = lines(readTextFile(gameProcess.logPath.c_str()));
    const char* const expected[] = {"Platform Init", "Initing audio", "Initing renderer",
                                    "Game is [0-9]+\\.[0-9]+ mb btw"};
    size_t from = 0;
    for (const char* pattern : expected) {
        std::regex re(pattern);
        size_t i = from;
        while (i < log.size() && !std::regex_match(log[i], re)) i++;
        EXPECT_LT(i, log.size()) << "no line " << pattern << " after line " << from;
        if (i < log.size()) from = i + 1;
    }
}

// Sound files that are missing, empty, cut short or garbage: each is named
// with its reason at start, and the game runs on without them.
TEST(WinBinary, DamagedSoundFilesAreSkippedAndTheGameStarts) {
    ASSERT_NE(getenv("DISPLAY"), nullptr) << "needs an X display";
    ASSERT_TRUE(haveCommand("xdotool")) << "needs xdotool";
    ASSERT_TRUE(haveCommand("import")) << "needs import (imagemagick)";
    // A copy of the assets made of links, with four sound files spoiled.
    std::string folder = makeTempDir();
    int status = 0;
    run("cp -rs " + shellQuote(std::string(BREWFEN_SOURCE_DIR) + "/assets") + " " + shellQuote(folder + "/assets"),
        &status);
    ASSERT_EQ(status, 0);
    struct Spoiled {
        const char* path;
        const char* command;  // makes the spoiled file from the original, $1
        const char* reason;
    };
    const Spoiled spoiled[] = {
        {"assets/audio/music.ogg", "true", "the file is missing"},
        {"assets/audio/nope.ogg", ": > \"$2\"", "the file is empty"},
        {"assets/audio/select/1.ogg", "head -c $(( $(stat -L -c %s \"$1\") / 2 )) \"$1\" > \"$2\"",
         "the file is cut short"},
        {"assets/audio/placeTower/1.ogg", "yes not a sound | head -c 20000 > \"$2\"", "it is not an Ogg Vorbis file"},
    };
    for (const Spoiled& s : spoiled) {
        std::string copy = folder + "/" + s.path;
        std::string original = std::string(BREWFEN_SOURCE_DIR) + "/" + s.path;
        run("rm -f " + shellQuote(copy) + " && sh -c " + shellQuote(s.command) + " spoil " + shellQuote(original) +
                " " + shellQuote(copy),
            &status);
        ASSERT_EQ(status, 0) << s.path;
    }

    GameProcess gameProcess;
    gameProcess.folder = folder;
    gameProcess.logName = "win_binary_damaged_sounds";
    ASSERT_TRUE(gameProcess.start()) << BREWFEN_BUILD_DIR "/brewfen";
    std::string pid = std::to_string(gameProcess.pid);
    std::string window =
        run("timeout 90 xdotool search --sync --all --pid " + pid + " --name '^Brewfen$' | head -n 1");
    ASSERT_FALSE(window.empty()) << "no window titled Brewfen";
    Picture picture;
    ASSERT_TRUE(waitForPicture("win_binary_damaged_sounds.png", &picture, [](const Picture& p) {
        return guiBlue(p.at(ratingTitleBar.x, ratingTitleBar.y), 100) && titleGround(p.at(10, 10));
    })) << "title screen not shown";
    // Clicks bring sounds of their own; none of them stops the game.
    click(overEighteen);
    ASSERT_TRUE(waitForPicture("win_binary_damaged_sounds.png", &picture, [](const Picture& p) {
        return guiBlue(p.at(playButton.x, playButton.y), 80);
    })) << "no character choice after I'm over 18";

    movePointer({640, 200});
    run("xdotool key Escape");
    int exitStatus = gameProcess.waitForExit(stepSeconds);
    ASSERT_NE(exitStatus, -1) << "still running after Escape";
    EXPECT_EQ(exitStatus, 0);
    std::vector<std::string> log = lines(readTextFile(gameProcess.logPath.c_str()));
    for (const Spoiled& s : spoiled) {
        std::string expected = std::string("Sound ") + s.path + " cannot be played: " + s.reason;
        EXPECT_EQ(std::count(log.begin(), log.end(), expected), 1) << expected;
    }
    int soundLines = 0;
    for (const std::string& line : log) soundLines += line.rfind("Sound ", 0) == 0;
    EXPECT_EQ(soundLines, 4);
    run("rm -rf " + shellQuote(folder));
}

}  // namespace
