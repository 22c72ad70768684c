#include "testprogram.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

std::string shellQuote(const std::string& s) {
    std::string out = "'";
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

// A binary PPM (P6, 8-bit) into RGBA.
static bool readPpm(const std::string& path, Picture* out) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int w = 0, h = 0, maximum = 0;
    if (!(in >> magic >> w >> h >> maximum) || magic != "P6" || maximum != 255 || w <= 0 || h <= 0) return false;
    in.get();  // the one white space before the samples
    std::vector<uint8_t> rgb((size_t)w * h * 3);
    if (!in.read((char*)rgb.data(), (std::streamsize)rgb.size())) return false;
    out->w = w;
    out->h = h;
    out->px.resize((size_t)w * h * 4);
    for (size_t i = 0; i < (size_t)w * h; i++) {
        out->px[i * 4] = rgb[i * 3];
        out->px[i * 4 + 1] = rgb[i * 3 + 1];
        out->px[i * 4 + 2] = rgb[i * 3 + 2];
        out->px[i * 4 + 3] = 255;
    }
    return true;
}

bool screenshot(const char* name, Picture* out) {
    // Kept as PPM, which ImageMagick writes ten times faster than PNG: the
    // waits take one picture after another on a busy machine.
    std::string path = testOutputPath(name);
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".png") == 0) path.replace(path.size() - 4, 4, ".ppm");
    int status = 0;
    run("import -window root -depth 8 ppm:" + shellQuote(path) + " 2>/dev/null", &status);
    return status == 0 && readPpm(path, out);
}

bool titleGround(const uint8_t* p) {
    return p[0] < 20 && p[1] < 20 && p[2] < 20;
}

bool guiBlue(const uint8_t* p, int minBlue) {
    return p[2] >= minBlue && p[2] > p[0] + 50;
}

void movePointer(Point at) {
    run("xdotool mousemove " + std::to_string(at.x - 1) + " " + std::to_string(at.y) +
        " mousemove_relative 1 0");
}

void click(Point at) {
    movePointer(at);
    run("xdotool click 1");
}

void holdKey(const std::string& key, double seconds) {
    run("xdotool keydown " + shellQuote(key) + " sleep " + std::to_string(seconds) + " keyup " + shellQuote(key));
}

bool GameProcess::start(const char* name) {
    logPath = testOutputPath((std::string(name) + "_stdout.txt").c_str());
    errorPath = testOutputPath((std::string(name) + "_stderr.txt").c_str());
    std::string program = std::string(BREWFEN_BUILD_DIR) + "/brewfen";
    if (access(program.c_str(), X_OK) != 0) return false;
    pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        int out = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || chdir(BREWFEN_SOURCE_DIR) != 0) _exit(126);
        dup2(out, 1);
        dup2(err, 2);
        setenv("ALSOFT_DRIVERS", "null", 1);
        execl(program.c_str(), program.c_str(), (char*)nullptr);
        _exit(127);
    }
    return true;
}

bool GameProcess::running() {
    if (pid <= 0) return false;
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) != pid) return true;
    pid = -1;
    exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
}

int GameProcess::waitForExit(double seconds) {
    double end = nowSeconds() + seconds;
    while (nowSeconds() < end) {
        if (!running()) return exitStatus;
        usleep(50 * 1000);
    }
    return -1;
}

std::string GameProcess::ending() const {
    std::string text = pid > 0 ? "still running" : "ended with status " + std::to_string(exitStatus);
    std::ifstream in(errorPath);
    std::stringstream errors;
    errors << in.rdbuf();
    return text + "; error output:\n" + errors.str();
}

GameProcess::~GameProcess() {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

std::string findGameWindow(const GameProcess& game, std::string* why) {
    std::string pid = std::to_string(game.pid);
    std::string window =
        run("timeout 90 xdotool search --sync --all --pid " + pid + " --name '^Brewfen$' | head -n 1");
    if (window.empty()) {
        *why = "no window titled Brewfen";
        return window;
    }
    window = window.substr(0, window.find('\n'));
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
