// Platform layer: window, GL context, GUI context, frame loop, input,
// files, logging, asserts and the asset hot-reload watcher.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct SDL_Window;

// ---- Frame loop ------------------------------------------------------------

enum KeyState : uint32_t {
    keyUp = 0,
    keyHeld = 1,
    keyReleasedNow = 2,
    keyPressedNow = 3,
};

enum KeyCode : int32_t {
    keyArrowLeft = 301,
    keyArrowRight = 302,
    keyArrowUp = 303,
    keyArrowDown = 304,
    keyShift = 305,
    keyBackspace = 306,
    keyCtrl = 307,
    keyBackquote = 308,
};

const int32_t keyCount = 500;

typedef void (*FrameFn)();

const int32_t maxGuiCharacters = 256;

// What the GUI back end took from one pump's events for the GUI library,
// held back until the library's next frame starts.
struct GuiInput {
    bool ctrl, shift, alt, super;  // modifier flags after the pump
    float wheel, wheelH;           // wheel turns during the pump
    uint16_t characters[maxGuiCharacters];  // typed during the pump
    int32_t characterCount;
};

// Where the game's picture lands in the window's drawable pixels: scaled
// to fit whole and centred, with bars where the shapes differ.
struct PictureFit {
    int32_t x, y, width, height;  // origin top-left
    float scale;                  // drawable pixels per picture pixel
};

// A box of the picture's pixels, origin top-left; x1, y1 exclusive.
struct PictureBox {
    int32_t x0, y0, x1, y1;
};

// Where the picture changed since it was last shown, as the renderer told
// it; whole when more boxes came than are kept.
const int32_t maxPictureChanges = 256;
struct PictureChanges {
    bool whole;
    int32_t count;
    PictureBox boxes[maxPictureChanges];
};

// Most boxes a partial present draws the GUI in, each a pass of it; more are
// joined (joinPictureBoxes). Boxes no GUI window reaches are only copied,
// and joined down to maxCopyBoxes.
const int32_t maxPartialBoxes = 4;
const int32_t maxCopyBoxes = 16;
// Adds the box (an empty one adds nothing); false when no room is left.
bool addPictureChange(PictureChanges* changes, PictureBox box);
void joinPictureBoxes(PictureChanges* changes, int32_t most);
// Joins boxes next to each other in the list, the two that grow least
// together first, until at most that many are left: quick for many boxes,
// which the renderer hands over row by row, so neighbours in the list lie
// near each other. Boxes may still overlap.
void joinNeighbourBoxes(PictureChanges* changes, int32_t most);

// What the GUI drew in a frame: a hash of all of it, and of each of its
// draw lists (windows, popups, tooltips) with the box of pixels it can reach,
// kept for the first maxGuiLists; listed when there were no more.
const int32_t maxGuiLists = 32;
struct GuiLook {
    uint64_t hash;
    uint64_t layout;
    int32_t listCount;
    bool listed;
    uint64_t listHashes[maxGuiLists];
    PictureBox listBoxes[maxGuiLists];
};

// A window's place and size in screen units, and whether it fills its screen.
// A width of 0 means none is known.
struct WindowPlacement {
    int32_t x, y, width, height;
    bool fullscreen;
};

struct Platform {
    SDL_Window* window;
    void* glContext;
    int32_t width, height;  // the picture the game draws, whatever the window's size
    // The picture is drawn into this framebuffer and scaled onto the window
    // when the frame is shown.
    uint32_t pictureFramebuffer, pictureTexture;
    // The program that draws the picture onto the window, its vertex array
    // and where its box and texel box uniforms are.
    uint32_t pictureProgram, pictureVertexArray;
    int32_t pictureBoxAt, pictureTexelsAt;
    PictureFit fit;
    int32_t drawableWidth, drawableHeight;
    float drawablePerWindow;  // drawable pixels per window unit (above 1 on dense screens)
    WindowPlacement windowed;  // the last place and size out of fullscreen
    bool running;
    bool guiEnabled;
    uint32_t keys[keyCount];
    char assetPrefix[256];
    int32_t mouseX, mouseY;
    bool mouseDown;
    bool mouseClicked;
    int32_t mouseButton;  // SDL button of this frame's click; 0 when none
    bool mouseOverGui;
    bool focusLostNow;    // the window lost focus or was minimised during this pump
    GuiInput guiInput;
    int32_t frameMs;
    float dt;
    float totalTime;
    int32_t frameNumber;
    FrameFn frameCallback;
    // Minimised or hidden at this frame's start: nothing is drawn or shown.
    bool windowHidden;
    // Called before the GUI is drawn over the picture and it is presented:
    // the renderer sends the draws it still holds and tells where the
    // picture changed (notePictureChange).
    FrameFn beforePresent;
    PictureChanges pictureChanges;
    // The window's back buffer keeps its pixels across a swap (a copy, as
    // software GL does, not a flip), so a present may redraw only the
    // changed part of it; found at start.
    bool backBufferKept;
    // Counted for tests: presents that redrew only the changed part, and
    // those that only sent the kept back buffer again.
    int64_t partialPresents;
    int64_t resentPresents;
    // Set by the frame when its picture is the one last shown; with the
    // GUI's windows unchanged too, nothing is presented.
    bool pictureStands;
    // A window event (shown, exposed, resized) asks for a present.
    bool presentNeeded;
    GuiLook shownGui;
    uint32_t shownAtMs;
    int64_t presentCount;
};

extern Platform* plat;

struct TimeStamp {
    uint32_t seconds;
    uint32_t nanoseconds;
};

// Longest asset prefix taken: composed paths hold 255 characters, and the
// longest names the game composes stay under 64.
const size_t maxAssetPrefix = 192;

// Finds the asset folder, the one holding "assets/sprites.spr": "" when it is
// in workDir, "../" when one level up; else, beside the program at exePath,
// the absolute folder of an installed tree (bin/../share/brewfen/) or of a
// checkout (build/../). Prints what it found. When no place holds it, puts a
// line naming every place tried into message and returns false.
bool locateAssets(const char* workDir, const char* exePath, char prefix[256], char* message, int32_t messageSize);
// locateAssets for the working folder and the running program; stops the
// program with the message when the assets are nowhere.
void findAssetPrefix(char out[256]);
void platInit(int32_t width, int32_t height, const char* assetPrefix);

// ---- Window and picture --------------------------------------------------------

// The picture of pictureWidth x pictureHeight scaled to fit a drawable area
// keeping its shape; an empty area gives a scale of 0.
PictureFit fitPicture(int32_t pictureWidth, int32_t pictureHeight, int32_t drawableWidth, int32_t drawableHeight);
// A point in window units to picture pixels; points in the bars land
// outside 0..width, 0..height.
void windowToPicture(PictureFit fit, float drawablePerWindow, float windowX, float windowY, float* pictureX,
                     float* pictureY);
// The largest size of the wanted shape, at most wanted, that fits room once
// the window's frame is added; never below a quarter of wanted.
void fitWindowSize(int32_t wantedWidth, int32_t wantedHeight, int32_t roomWidth, int32_t roomHeight,
                   int32_t frameWidth, int32_t frameHeight, int32_t* width, int32_t* height);
// Reads the window's drawable size and refits the picture to it.
void updatePictureFit();
// Moves and sizes the window as placed, kept inside the screens; a
// placement without a size leaves the window where it is.
void placeWindow(WindowPlacement placement);
WindowPlacement currentWindowPlacement();
void setFullscreen(bool on);
bool isFullscreen();
// The platform's own steps: the window at start, the picture's framebuffer
// once GL is up, and the picture scaled onto the window at a frame's end.
bool openWindow(int32_t width, int32_t height);
void fitWindowToItsFrame(int32_t width, int32_t height);
void createPicture();
// Compiles and links a GLSL 3.30 program from its stages' texts (no version
// line of their own); a stage or link that fails prints its log under the
// given names. Returns the program either way.
uint32_t compileGlProgram(const char* vertexText, const char* fragmentText, const char* vertexName,
                          const char* fragmentName);
// The window's first picture, the dark ground the title starts from, with
// its corner pixel a shade bluer read back from the back buffer before and
// after it is shown: still there, the swap copied the buffer out and kept
// it (backBufferKept); gone, the buffers were flipped. Returns which.
bool showFirstPicture();
void showPicture();
// The same, only within the boxes, for a window whose back buffer kept the
// rest; the picture fills the window one to one.
void showPictureBoxes(const PictureBox* boxes, int32_t count);
// Shows the picture as it stands, without the GUI, before the frame's end:
// the first frame's title need not wait for the GUI's first frame, which
// only sizes its new windows and shows none of them. The frame's own
// present then shows the whole picture again, the GUI over it.
void presentPictureAlone();
// The renderer tells that the picture changed within the box.
void notePictureChange(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
void platRun(FrameFn frame);
void platFrame();
void platEndFrame();
void sleepMs(int32_t milliseconds);
// Gives the heap's free pages back to the system; platFrame does so every
// trimHeapFrames frames, a fraction of a millisecond each time.
void trimHeap();
const int64_t trimHeapFrames = 120;
void getTime(TimeStamp* out);
float elapsedMs(TimeStamp start, TimeStamp end);

// ---- Input -----------------------------------------------------------------

void pumpEvents();
// Hands the GUI input of the last pump to the GUI library; called just
// before the GUI frame starts.
void applyGuiInput();
bool isKeyDown(int32_t code);
bool wasKeyPressed(int32_t code);
bool wasKeyReleased(int32_t code);
// SDL key code to the code stored in the key table (letters upper-cased,
// arrows, shift, backspace, ctrl and backquote moved to 301 to 308).
int32_t mapKeyCode(int32_t sdlKey);

// ---- Files, logging, asserts -------------------------------------------------

// Composes assetPrefix + name into out (256 bytes). Before platInit, and for
// absolute names (the player's own files), the name is used as given.
void composePath(const char* name, char* out);
bool fileExists(const char* name);

// Room for any path the file helpers take: the player's own files live under
// folders of any length.
const int32_t userPathSize = 1024;

enum FileRead : int32_t {
    fileReadOk = 0,
    fileReadMissing = 1,
    fileReadFailed = 2,    // exists but cannot be read; reason says why
    fileReadTooLarge = 3,  // longer than maxBytes; not read
};

// The one whole-file read: the file plus a terminating zero byte (not counted
// in size) into a new buffer in *bytes (free() it); *bytes is null unless the
// result is fileReadOk. Never stops the program.
FileRead readWholeFile(const char* name, int32_t maxBytes, char** bytes, int32_t* size, char* reason,
                       int32_t reasonSize);
// What tells an open file was written to since: a write moves its
// modification time (removing or replacing its name does not).
struct OpenFileStamp {
    int64_t device, inode, size;
    int64_t writtenSeconds, writtenNanoseconds;
};
// readWholeFile (quietly, as tryReadFile) that also hands back the file
// itself, open for reading again from its start (fclose it), and its stamp
// as read; null and no bytes when it could not be read whole.
FILE* readFileKeptOpen(const char* name, char** bytes, int32_t* size, OpenFileStamp* stamp);
// The open file is still the one the stamp was taken of, unwritten since.
bool fileStampStands(FILE* file, const OpenFileStamp* stamp);
// readWholeFile for a file that may come and go under a running game (a
// reload, a state slot): null when it is missing or unreadable, quietly.
char* tryReadFile(const char* name, int32_t* size = nullptr);
// tryReadFile for the files the game cannot start without: a missing one
// prints "Cannot find file <path>" and stops the program.
char* readFile(const char* name, int32_t* size = nullptr);
// The one writer: the bytes go to a new temporary file beside the target
// (its folders made as needed), are flushed to disk and renamed over it, so
// the file is either the old one or the whole new one. On failure prints one
// line naming the file, removes the temporary file and returns false.
bool writeFile(const char* name, const void* data, int32_t length);
// False only when the folder exists but cannot be written (a read-only
// install).
bool folderWritable(const char* name);
// Creates the folder and any missing parents, private to the player as the
// XDG folders are; prints and returns false when that fails.
bool makeFolders(const char* name);
// "$XDG_DATA_HOME/brewfen/<name>" into out (userPathSize bytes), or
// "$HOME/.local/share/brewfen/<name>" when the variable is unset, empty or
// relative; without a usable $HOME the account's home folder from the
// password database. False when no absolute folder can be found or the path
// does not fit.
bool userDataPath(const char* name, char* out);
// The same under $XDG_CONFIG_HOME, or "<home>/.config".
bool userConfigPath(const char* name, char* out);
// Renames path to "<path>.bad", replacing an older one, and prints one line
// naming the file, the reason and where it was put. True when renamed.
bool setAsideUserFile(const char* path, const char* reason);
// Removes the file; true when it is gone (or was never there).
bool removeUserFile(const char* path);
void platAssert(bool condition, const char* sourceFile, int32_t line);
// Prints the message (a printf format) and stops the program as a failed
// assert does, naming the source file and line.
[[noreturn]] void platFail(const char* sourceFile, int32_t line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
char* dupString(const char* text);
bool strEquals(const char* a, const char* b);

#define PLAT_ASSERT(cond) platAssert((cond), __FILE__, __LINE__)
#define PLAT_FAIL(...) platFail(__FILE__, __LINE__, __VA_ARGS__)

// ---- Hot reload ---------------------------------------------------------------

// What tells one version of a file from the next: its modification time to
// the nanosecond and its size. All zero: not seen (missing, or to be read
// again).
struct FileStamp {
    int64_t seconds;
    int64_t nanoseconds;
    int64_t size;
};

struct WatchedFile {
    char* name;
    FileStamp seen;
};

const int32_t maxWatchedFiles = 256;
const int32_t maxWatchedFolders = 256;

// One inotify watch: inotify watches a single folder, so the tree below the
// root gets one each.
struct WatchedFolder {
    int watch;  // inotify watch descriptor, -1 for a free slot
    char path[1024];
};

struct HotReloadWatcher {
    WatchedFile files[maxWatchedFiles];
    int32_t fileCount;
    int notification;  // inotify descriptor, -1 when the watcher could not start
    char rootPath[4096];
    WatchedFolder folders[maxWatchedFolders];
    int32_t folderCount;
    // True when the file was taken; false (gone or cut short before it was
    // read) has it reported again at the next notice.
    bool (*onChange)(const char* name);
};

extern HotReloadWatcher* hotReload;

void hotReloadInit(const char* folder);
// Registers the file with its present stamp, so only a later change of it
// is reported.
void hotReloadRegister(const char* name);
// Acts on a finished write or a rename into place anywhere in the tree: every
// registered file whose stamp changed is reported.
void hotReloadPoll();
void hotReloadAll();
