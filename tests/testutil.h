// Helpers shared by the tests: a real window for drawing tests, pixel
// read-back, PNG output, pushed input, temporary folders and files.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "plat/plat.h"

struct Texture;

// Opens the game window once per process (platInit(1280, 720, "")) from the
// repository root. Needs DISPLAY; stops the test program if it is missing.
void testWindowInit();

// Runs one platFrame with frame as the game frame. Without a frame, the
// window is cleared to black and presented. Restores the previous callback.
void testFrame(FrameFn frame = nullptr);

// Reads w x h RGBA pixels whose top-left corner is (x, y) in window
// coordinates (y down), row 0 at the top, from the bound read framebuffer.
// On the window that is the back buffer: Mesa's llvmpipe keeps the picture
// there after the swap (the front buffer reads black), so a test can read
// the window right after testFrame.
void readPixelsTopDown(int x, int y, int w, int h, uint8_t* rgba);

// Writes an RGBA picture (row 0 at the top). True on success.
bool savePng(const char* path, int w, int h, const uint8_t* rgba);

// Reads a texture's RGBA texels back from the GL, row 0 at the top (textures
// keep their top row last).
std::vector<uint8_t> readTexturePixels(const Texture* t);

// Saves an RGBA picture (row 0 at the top) under testOutputPath(name),
// enlarged zoom times and laid over a dark ground, so that small and partly
// transparent pictures can be looked at. True on success.
bool savePngOverGround(const char* name, int w, int h, const uint8_t* rgba, int zoom = 1);

// A path inside the build folder for test output such as PNGs; the folder
// "test-output" is created on first use.
std::string testOutputPath(const char* file);

// Queues a key event with the given SDL key code.
void pushKey(int32_t sdlKey, bool down);
// Queues a mouse button event (SDL_BUTTON_LEFT and so on) at the pointer.
void pushMouseButton(int button, bool down);
// Moves the real pointer inside the window and lets the motion reach the
// queue, so SDL, the GUI library and plat->mouseX/Y agree after a frame.
void moveMouse(int x, int y);

// For a forked child only (a death test's statement): when the tests run as
// root, takes the rights of the unprivileged user "nobody", so that folder
// permissions apply as they do for a player. False if that failed.
bool dropRootInChild();

// Makes a fresh folder under /tmp and returns its path (no trailing slash).
std::string makeTempDir();
// Writes text to path, creating or truncating it. True on success.
bool writeTextFile(const std::string& path, const char* text);
// Writes text to path, creating or truncating it; a file that cannot be
// opened fails the running test.
void writeTextOrFail(const std::string& path, const std::string& text);
// The whole of a file read with the game's readFile.
std::string readTextFile(const char* path);
// A path directly inside the build folder. Test programs run side by side,
// so each names its files after itself ("test_map_...").
std::string buildFolderPath(const std::string& file);

// A float's bits and back, for checks of exact bit patterns (NaN payloads,
// signed zeros) that comparing floats cannot make.
// The process's resident set in bytes, from /proc/self/statm; -1 unread.
int64_t residentBytes();

uint32_t floatBits(float f);
float floatFromBits(uint32_t bits);
