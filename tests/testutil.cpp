/*
 * Gives tests a live window, runs single frames in it, and moves pixels between GL, memory and PNG
 * files, beside small helpers for input, files and float bits. testFrame and moveMouse use plat
 * unchecked, so testWindowInit has to come first. Pictures in memory keep row 0 at the top while
 * GL counts rows from the bottom, so both read-backs send out queued draws, fetch the pixels and
 * then reverse the rows. Pushed events wait in SDL's queue until something polls it.
 */
#include "testutil.h"

#include <GL/glew.h>
#include <SDL2/SDL.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "renderer/renderer.h"
#include "stb_image_write.h"

void testWindowInit() {
    // Tests the window as well as plat, because pickTowerCell can leave a plat that has no window.
    if (plat && plat->window) return;
    if (!getenv("DISPLAY")) {
        fprintf(stderr, "testWindowInit: DISPLAY is not set; window tests need an X display\n");
        exit(1);
    }
    // Asset paths are relative to the repository root whichever folder the
    // test was started from.
    if (chdir(BREWFEN_SOURCE_DIR) != 0) {
        fprintf(stderr, "testWindowInit: cannot enter %s\n", BREWFEN_SOURCE_DIR);
        exit(1);
    }
    platInit(1280, 720, "");
    plat->running = true;
}

static void clearFrame() {
    glBindFramebuffer(GL_FRAMEBUFFER, plat->pictureFramebuffer);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    platEndFrame();
}

void testFrame(FrameFn frame) {
    FrameFn previous = plat->frameCallback;
    plat->frameCallback = frame ? frame : clearFrame;
    platFrame();
    plat->frameCallback = previous;
}

void readPixelsTopDown(int x, int y, int w, int h, uint8_t* rgba) {
    flushDraws();
    // A target read counts as used: it has storage, cleared, from then on.
    if (renderer) bindDrawnTarget();
    // Alignment 1 rules out row padding, which an alignment of 8 would add for an odd w.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    std::vector<uint8_t> rows((size_t)w * h * 4);
    int height = plat ? plat->height : h;
    // With a height of 720, y = 10 and h = 20, GL reads from row 690; its last row, 709, is window
    // row 10 and becomes row 0 of rgba.
    glReadPixels(x, height - y - h, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    size_t stride = (size_t)w * 4;
    for (int r = 0; r < h; r++) memcpy(rgba + r * stride, rows.data() + (size_t)(h - 1 - r) * stride, stride);
}

bool savePng(const char* path, int w, int h, const uint8_t* rgba) {
    return stbi_write_png(path, w, h, 4, rgba, w * 4) != 0;
}

std::vector<uint8_t> readTexturePixels(const Texture* t) {
    flushDraws();
    // The const is cast away because ensureStorage may change the texture: a target gets its
    // storage only when first used.
    ensureStorage((Texture*)t);
    std::vector<uint8_t> raw((size_t)t->width * t->height * 4);
    glBindTexture(GL_TEXTURE_2D, t->glName);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    std::vector<uint8_t> rgba(raw.size());
    size_t stride = (size_t)t->width * 4;
    for (int y = 0; y < t->height; y++)
        memcpy(&rgba[y * stride], &raw[(size_t)(t->height - 1 - y) * stride], stride);
    return rgba;
}

bool savePngOverGround(const char* name, int w, int h, const uint8_t* rgba, int zoom) {
    int bigW = w * zoom, bigH = h * zoom;
    const int ground[3] = {30, 30, 40};
    std::vector<uint8_t> big((size_t)bigW * bigH * 4);
    for (int y = 0; y < bigH; y++)
        for (int x = 0; x < bigW; x++) {
            const uint8_t* src = &rgba[((size_t)(y / zoom) * w + x / zoom) * 4];
            uint8_t* dst = &big[((size_t)y * bigW + x) * 4];
            // Colours are taken as not yet multiplied by alpha: 255 at alpha 128 over ground 30
            // gives (255 * 128 + 30 * 127) / 255 = 142.
            for (int c = 0; c < 3; c++) dst[c] = (uint8_t)((src[c] * src[3] + ground[c] * (255 - src[3])) / 255);
            dst[3] = 255;
        }
    return savePng(testOutputPath(name).c_str(), bigW, bigH, big.data());
}

std::string testOutputPath(const char* file) {
    std::string folder = std::string(BREWFEN_BUILD_DIR) + "/test-output";
    // The result is ignored because mkdir fails on each call after the folder exists. The build
    // folder itself must be there already.
    mkdir(folder.c_str(), 0755);
    return folder + "/" + file;
}

void pushKey(int32_t sdlKey, bool down) {
    SDL_Event e;
    memset(&e, 0, sizeof e);
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = sdlKey;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(sdlKey);
    if (plat && plat->window) e.key.windowID = SDL_GetWindowID(plat->window);
    SDL_PushEvent(&e);
}

void pushMouseButton(int button, bool down) {
    SDL_Event e;
    memset(&e, 0, sizeof e);
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = (uint8_t)button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    // The position is the one SDL last took in, so moveMouse belongs before the press.
    SDL_GetMouseState(&e.button.x, &e.button.y);
    if (plat && plat->window) e.button.windowID = SDL_GetWindowID(plat->window);
    SDL_PushEvent(&e);
}

void moveMouse(int x, int y) {
    SDL_WarpMouseInWindow(plat->window, x, y);
    // The X server sends the motion back; wait for SDL to take it in, for
    // seconds on a loaded machine (a press taken before it lands elsewhere).
    for (int i = 0; i < 5000; i++) {
        // Pumping gathers events without removing them, so the motion is still queued for the next
        // frame.
        SDL_PumpEvents();
        int mx = -1, my = -1;
        SDL_GetMouseState(&mx, &my);
        if (mx == x && my == y) return;
        SDL_Delay(1);
    }
}

bool dropRootInChild() {
    if (getuid() != 0) return true;
    const uid_t nobody = 65534;
    // Groups go first and the user last: once setuid has succeeded, the process may no longer
    // change its groups.
    return setgroups(0, nullptr) == 0 && setgid(nobody) == 0 && setuid(nobody) == 0 && getuid() == nobody;
}

std::string makeTempDir() {
    // mkdtemp writes the final name into this array, so it cannot be a string literal. On failure
    // the caller gets an empty string.
    char pattern[] = "/tmp/brewfen-test-XXXXXX";
    const char* made = mkdtemp(pattern);
    return made ? std::string(made) : std::string();
}

bool writeTextFile(const std::string& path, const char* text) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    size_t n = strlen(text);
    bool ok = fwrite(text, 1, n, f) == n;
    // fclose stands first so that the file is closed even after a short write; it also reports
    // errors from flushing buffered text.
    return fclose(f) == 0 && ok;
}

void writeTextOrFail(const std::string& path, const std::string& text) {
    FILE* f = fopen(path.c_str(), "wb");
    // A failed ASSERT returns from this function only; the calling test runs on unless it checks
    // for the failure.
    ASSERT_NE(f, nullptr) << path;
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
}

std::string readTextFile(const char* path) {
    int32_t size = 0;
    char* text = readFile(path, &size);
    std::string s(text, (size_t)size);
    free(text);
    return s;
}

std::string buildFolderPath(const std::string& file) {
    return std::string(BREWFEN_BUILD_DIR) + "/" + file;
}

uint32_t floatBits(float f) {
    uint32_t b;
    // memcpy keeps the exact bits without breaking aliasing rules: 1.0f gives 0x3F800000 and -0.0f
    // gives 0x80000000.
    memcpy(&b, &f, 4);
    return b;
}

float floatFromBits(uint32_t bits) {
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

int64_t residentBytes() {
    long pages = 0, resident = 0;
    FILE* f = fopen("/proc/self/statm", "r");
    if (!f) return -1;
    int read = fscanf(f, "%ld %ld", &pages, &resident);
    fclose(f);
    // statm counts in pages: 1000 resident pages of 4096 bytes give 4096000.
    return read == 2 ? (int64_t)resident * sysconf(_SC_PAGESIZE) : -1;
}
