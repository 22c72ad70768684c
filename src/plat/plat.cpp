// Start-up, the window and GL context, the GUI context and the frame loop.
#include "plat/plat.h"

#include <GL/glew.h>
#include <SDL2/SDL.h>
#include <float.h>
#include <limits.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "imgui.h"
#include "imgui_internal.h"
#include "backends/imgui_impl_opengl3.h"
#include "backends/imgui_impl_sdl.h"

// The frame period: 1000/60 ms rounded up to whole milliseconds.
static const int32_t framePeriodMs = 17;

// What goes between a folder and a name inside it: "/" is the one folder
// that ends in a slash already.
static const char* separator(const char* folder) {
    size_t n = strlen(folder);
    return n > 0 && folder[n - 1] == '/' ? "" : "/";
}

// Whether folder ("" or a prefix ending in '/', relative to workDir unless
// absolute) holds the assets.
static bool holdsAssets(const char* workDir, const char* folder) {
    char path[4096];
    int n = folder[0] == '/'
                ? snprintf(path, sizeof path, "%sassets/sprites.spr", folder)
                : snprintf(path, sizeof path, "%s%s%sassets/sprites.spr", workDir, separator(workDir), folder);
    if (n < 0 || n >= (int)sizeof path) return false;
    FILE* f = fopen(path, "rb");
    if (!f) return false;
    fclose(f);
    return true;
}

bool locateAssets(const char* workDir, const char* exePath, char prefix[256], char* message, int32_t messageSize) {
    prefix[0] = 0;
    if (message && messageSize > 0) message[0] = 0;
    if (holdsAssets(workDir, "")) return true;
    printf("Nested assets not found!\n");
    if (holdsAssets(workDir, "../")) {
        printf("Found source assets\n");
        snprintf(prefix, 256, "../");
        return true;
    }

    // Started from elsewhere (a desktop launcher starts in the home folder):
    // look beside the program itself, an installed tree first, then the
    // checkout whose build folder holds it.
    struct Place {
        const char* below;
        const char* found;
    };
    const Place places[] = {{"../share/brewfen/", "Found installed assets in %s\n"},
                            {"../", "Found build assets in %s\n"}};
    char exeDir[4096] = "";
    const char* slash = exePath ? strrchr(exePath, '/') : nullptr;
    if (slash) snprintf(exeDir, sizeof exeDir, "%.*s", (int)(slash - exePath + 1), exePath);

    char tried[4][4300];
    int32_t triedCount = 0;
    const char* sep = separator(workDir);
    snprintf(tried[triedCount++], sizeof tried[0], "%s%sassets", workDir, sep);
    snprintf(tried[triedCount++], sizeof tried[0], "%s%s../assets", workDir, sep);
    for (const Place& place : places) {
        if (!exeDir[0]) break;
        char folder[4200];
        if (exeDir[0] == '/') {
            snprintf(folder, sizeof folder, "%s%s", exeDir, place.below);
        } else {
            snprintf(folder, sizeof folder, "%s%s%s%s", workDir, sep, exeDir, place.below);
        }
        char* entry = tried[triedCount++];
        snprintf(entry, sizeof tried[0], "%sassets", folder);
        if (!holdsAssets(workDir, folder)) continue;
        // Every asset path is composed in 256 bytes: keep the prefix short
        // enough for the longest names, and free of "..".
        char resolved[PATH_MAX];
        if (!realpath(folder, resolved)) continue;
        char taken[PATH_MAX + 2];
        snprintf(taken, sizeof taken, "%s%s", resolved, strcmp(resolved, "/") == 0 ? "" : "/");
        if (strlen(taken) >= maxAssetPrefix) {
            snprintf(entry, sizeof tried[0], "%sassets (path too long)", folder);
            continue;
        }
        printf(place.found, taken);
        snprintf(prefix, 256, "%s", taken);
        return true;
    }

    if (message && messageSize > 0) {
        int32_t at = snprintf(message, (size_t)messageSize, "Cannot find the assets (assets/sprites.spr) in");
        for (int32_t i = 0; i < triedCount && at >= 0 && at < messageSize; i++) {
            const char* joint = i == 0 ? " " : (i == triedCount - 1 ? " or " : ", ");
            at += snprintf(message + at, (size_t)(messageSize - at), "%s%s", joint, tried[i]);
        }
        if (!exeDir[0] && at >= 0 && at < messageSize) {
            at += snprintf(message + at, (size_t)(messageSize - at), " (the program's own folder is unknown)");
        }
        if (at >= 0 && at < messageSize) snprintf(message + at, (size_t)(messageSize - at), "\n");
    }
    return false;
}

void findAssetPrefix(char out[256]) {
    char workDir[PATH_MAX];
    if (!getcwd(workDir, sizeof workDir)) snprintf(workDir, sizeof workDir, ".");
    char exePath[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exePath, sizeof exePath - 1);
    exePath[n > 0 ? n : 0] = 0;
    char message[4 * 4300 + 200];
    if (locateAssets(workDir, exePath, out, message, sizeof message)) return;
    PLAT_FAIL("%s", message);
}

// No window, no game: one line that says why, and a failed exit, rather than
// an assert or a game running where nobody can see it.
[[noreturn]] static void cannotOpenWindow(const char* reason) {
    printf("Cannot open a window: %s\n", reason);
    fflush(stdout);
    SDL_Quit();
    _Exit(1);
}

// SDL's video drivers that open windows nobody sees; SDL falls back to them
// when there is no display.
static bool showsNothing(const char* driver) {
    return strcmp(driver, "offscreen") == 0 || strcmp(driver, "dummy") == 0 || strcmp(driver, "evdev") == 0;
}

static void appendReason(char* reasons, size_t size, const char* driver, const char* reason) {
    size_t at = strlen(reasons);
    if (at < size) snprintf(reasons + at, size - at, "%s%s: %s", at ? "; " : "", driver, reason);
}

// Starts SDL's video on the first driver that shows a window. A driver named
// in SDL_VIDEODRIVER is taken as asked, even one that shows nothing (tests).
static void startVideo() {
    const char* asked = getenv("SDL_VIDEODRIVER");
    if (asked && asked[0]) {
        if (SDL_Init(SDL_INIT_VIDEO) != 0) cannotOpenWindow(SDL_GetError());
        return;
    }
    if (SDL_Init(0) != 0) cannotOpenWindow(SDL_GetError());
    char reasons[1024] = "";
    for (int i = 0; i < SDL_GetNumVideoDrivers(); i++) {
        const char* driver = SDL_GetVideoDriver(i);
        if (!driver || showsNothing(driver)) continue;
        // Wayland's library prints its own error and fails without a runtime
        // folder; the one line below says it instead.
        const char* runtime = getenv("XDG_RUNTIME_DIR");
        if (strcmp(driver, "wayland") == 0 && (!runtime || runtime[0] != '/')) {
            appendReason(reasons, sizeof reasons, driver, "XDG_RUNTIME_DIR is not set");
            continue;
        }
        SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return;
        appendReason(reasons, sizeof reasons, driver, SDL_GetError());
    }
    cannotOpenWindow(reasons[0] ? reasons : "no video driver that shows a window");
}

// GLEW's start loads the GL functions through the current context, then asks
// GLX for its display, which an EGL context has not: that last step's "no
// GLX display" is no failure here. What the game needs is checked instead.
static bool loadGlFunctions() {
    glewExperimental = GL_TRUE;
    GLenum result = glewInit();
    if (result != GLEW_OK && result != GLEW_ERROR_NO_GLX_DISPLAY) return false;
    return GLEW_VERSION_3_3 && glCreateShader && glGenVertexArrays && glBindFramebuffer;
}

void platInit(int32_t width, int32_t height, const char* assetPrefix) {
    setvbuf(stdout, nullptr, _IONBF, 0);
    srand((unsigned)time(nullptr));
    printf("Platform Init\n");

    // A renderer made before a second start keeps its hook.
    FrameFn beforePresent = plat ? plat->beforePresent : nullptr;
    plat = (Platform*)calloc(1, sizeof(Platform));
    PLAT_ASSERT(plat != nullptr);
    plat->beforePresent = beforePresent;
    plat->width = width;
    plat->height = height;
    snprintf(plat->assetPrefix, sizeof plat->assetPrefix, "%s", assetPrefix ? assetPrefix : "");

    startVideo();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

    if (!openWindow(width, height)) cannotOpenWindow(SDL_GetError());
    plat->glContext = SDL_GL_CreateContext(plat->window);
    if (!plat->glContext) cannotOpenWindow(SDL_GetError());

    // Vsync off is only a preference: some drivers (and Xvfb) refuse to set
    // the interval, and the 17 ms sleep paces the loop anyway.
    if (SDL_GL_SetSwapInterval(0) != 0) {
        printf("Swap interval not set, continuing: %s\n", SDL_GetError());
    }

    if (!loadGlFunctions()) cannotOpenWindow("the OpenGL 3.3 functions cannot be loaded");
    // GLEW asks for the extension string the old way, which a core context
    // answers with GL_INVALID_ENUM; clear it so later checks start clean.
    while (glGetError() != GL_NO_ERROR) {
    }
    // The window is shown only once it has a picture, the dark ground the
    // title starts from, and keeps it while the rest loads: never a black
    // or unpainted window.
    SDL_ShowWindow(plat->window);
    createPicture();
    plat->backBufferKept = showFirstPicture();
    fitWindowToItsFrame(width, height);

    plat->guiEnabled = true;
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ImGui_ImplSDL2_InitForOpenGL(plat->window, plat->glContext);
    ImGui_ImplOpenGL3_Init("#version 330");
    ImGui::StyleColorsDark();

    // Linux sleeps are already precise to well under a millisecond, so there
    // is no timer resolution to request.

    hotReloadInit("assets");
}

void platRun(FrameFn frame) {
    plat->running = true;
    plat->frameCallback = frame;
    while (plat->running) platFrame();
}

// Style sizes as the GUI demo's style editor offers them on its sliders.
// Its sliders also take typed values, without limits, and some values
// outside (a negative frame padding, a scrollbar of width 0, an alpha above
// 1) stop the program at the library's next check.
struct StyleSize {
    float ImGuiStyle::*field;
    float low, high;
};
struct StylePair {
    ImVec2 ImGuiStyle::*field;
    float low, high;
};
// The alpha's lowest is 0.2, as 0 would hide every window, the editor
// included.
static const StyleSize styleSizes[] = {
    {&ImGuiStyle::Alpha, 0.2f, 1.0f},
    {&ImGuiStyle::DisabledAlpha, 0.0f, 1.0f},
    {&ImGuiStyle::IndentSpacing, 0.0f, 30.0f},
    {&ImGuiStyle::ScrollbarSize, 1.0f, 20.0f},
    {&ImGuiStyle::GrabMinSize, 1.0f, 20.0f},
    {&ImGuiStyle::WindowBorderSize, 0.0f, 1.0f},
    {&ImGuiStyle::ChildBorderSize, 0.0f, 1.0f},
    {&ImGuiStyle::PopupBorderSize, 0.0f, 1.0f},
    {&ImGuiStyle::FrameBorderSize, 0.0f, 1.0f},
    {&ImGuiStyle::TabBorderSize, 0.0f, 1.0f},
    {&ImGuiStyle::WindowRounding, 0.0f, 12.0f},
    {&ImGuiStyle::ChildRounding, 0.0f, 12.0f},
    {&ImGuiStyle::FrameRounding, 0.0f, 12.0f},
    {&ImGuiStyle::PopupRounding, 0.0f, 12.0f},
    {&ImGuiStyle::ScrollbarRounding, 0.0f, 12.0f},
    {&ImGuiStyle::GrabRounding, 0.0f, 12.0f},
    {&ImGuiStyle::LogSliderDeadzone, 0.0f, 12.0f},
    {&ImGuiStyle::TabRounding, 0.0f, 12.0f},
    {&ImGuiStyle::CurveTessellationTol, 0.1f, 10.0f},
    {&ImGuiStyle::CircleTessellationMaxError, 0.1f, 5.0f},
};
static const StylePair stylePairs[] = {
    {&ImGuiStyle::WindowPadding, 0.0f, 20.0f},
    {&ImGuiStyle::FramePadding, 0.0f, 20.0f},
    {&ImGuiStyle::CellPadding, 0.0f, 20.0f},
    {&ImGuiStyle::ItemSpacing, 0.0f, 20.0f},
    {&ImGuiStyle::ItemInnerSpacing, 0.0f, 20.0f},
    {&ImGuiStyle::TouchExtraPadding, 0.0f, 10.0f},
    {&ImGuiStyle::WindowTitleAlign, 0.0f, 1.0f},
    {&ImGuiStyle::ButtonTextAlign, 0.0f, 1.0f},
    {&ImGuiStyle::SelectableTextAlign, 0.0f, 1.0f},
    {&ImGuiStyle::DisplaySafeAreaPadding, 0.0f, 30.0f},
    // Not on the editor; checked at every frame's start.
    {&ImGuiStyle::WindowMinSize, 1.0f, 10000.0f},
};

// NaN goes to the low end.
static float within(float value, float low, float high) {
    if (!(value >= low)) return low;
    return value > high ? high : value;
}

// The GUI library's own tools, reachable from the debug window's demo, can
// leave it in states that stop the program: the style editor's typed values
// (Ctrl+click on "Global Alpha", then 5) and its font view's typed scale
// (0 fails the library's next check); the metrics window's item picker,
// which breaks into a debugger at the picked item and without one ends the
// program, is never left armed.
static void keepGuiToolsSafe() {
    GImGui->DebugItemPickerActive = false;
    GImGui->DebugItemPickerBreakId = 0;

    ImGuiStyle& style = ImGui::GetStyle();
    for (const StyleSize& s : styleSizes) style.*s.field = within(style.*s.field, s.low, s.high);
    for (const StylePair& s : stylePairs) {
        ImVec2& v = style.*s.field;
        v = ImVec2(within(v.x, s.low, s.high), within(v.y, s.low, s.high));
    }
    ImFontAtlas* fonts = ImGui::GetIO().Fonts;
    for (int i = 0; i < fonts->Fonts.Size; i++) fonts->Fonts[i]->Scale = within(fonts->Fonts[i]->Scale, 0.3f, 2.0f);
}

// The GUI lives in the picture: its display is the picture's size whatever
// the window's, and the pointer is taken there. Its windows then scale and
// move with the picture and stay inside it.
static void fitGuiToPicture() {
    updatePictureFit();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2((float)plat->width, (float)plat->height);
    float scale = plat->fit.scale > 0.0f ? plat->fit.scale : 1.0f;
    io.DisplayFramebufferScale = ImVec2(scale, scale);
    // The back end takes the pointer as the screen's position less the
    // window's, which goes stale when the window is moved and resized
    // without a window manager; the pointer's place in the window, from its
    // own motion events, does not.
    if (io.MousePos.x > -FLT_MAX / 2 && io.MousePos.y > -FLT_MAX / 2) {
        int windowX = 0, windowY = 0;
        SDL_GetMouseState(&windowX, &windowY);
        float x = 0, y = 0;
        windowToPicture(plat->fit, plat->drawablePerWindow, (float)windowX, (float)windowY, &x, &y);
        io.MousePos = ImVec2(x, y);
    }
}

void platFrame() {
    if (plat->guiEnabled) {
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        fitGuiToPicture();
        applyGuiInput();
        keepGuiToolsSafe();
        ImGui::NewFrame();
    }
    plat->dt = 1.0f / 60.0f;
    uint32_t t0 = SDL_GetTicks();
    plat->totalTime += plat->dt;
    plat->frameNumber += 1;

    plat->pictureStands = false;
    pumpEvents();
    uint32_t flags = plat->window ? SDL_GetWindowFlags(plat->window) : 0;
    plat->windowHidden = (flags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) != 0;
    if (plat->frameCallback) plat->frameCallback();
    hotReloadPoll();
    if (plat->frameNumber % trimHeapFrames == 0) trimHeap();

    plat->frameMs = (int32_t)(SDL_GetTicks() - t0);
    int32_t wait = framePeriodMs - plat->frameMs;
    if (wait > 0) sleepMs(wait);
}

static uint64_t hashBytes(uint64_t h, const void* data, size_t size) {
    const uint8_t* p = (const uint8_t*)data;
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t word;
        memcpy(&word, p + i, 8);
        h = (h ^ word) * 0x100000001B3ull;
        h ^= h >> 29;
    }
    for (; i < size; i++) h = (h ^ p[i]) * 0x100000001B3ull;
    return h;
}

// A list's commands: clip rectangles, textures and ranges. A callback may
// draw anything, so a list with one never looks the same twice.
static uint64_t hashCommands(uint64_t h, const ImDrawList* list, bool* callback) {
    for (int c = 0; c < list->CmdBuffer.Size; c++) {
        const ImDrawCmd* cmd = &list->CmdBuffer.Data[c];
        h = hashBytes(h, &cmd->ClipRect, sizeof cmd->ClipRect);
        h = hashBytes(h, &cmd->TextureId, sizeof cmd->TextureId);
        uint32_t counts[3] = {cmd->VtxOffset, cmd->IdxOffset, cmd->ElemCount};
        h = hashBytes(h, counts, sizeof counts);
        if (cmd->UserCallback) {
            h = hashBytes(h, &plat->presentCount, sizeof plat->presentCount);
            *callback = true;
        }
    }
    return h;
}

// The window pixels a list can reach: its vertices' bounds, within the
// union of its commands' clip rectangles (the back end scissors to them),
// in whole pixels. A callback's drawing is bounded by nothing.
static PictureBox listBox(const ImDrawList* list, bool callback) {
    const PictureBox none = {0, 0, 0, 0};
    if (callback) return PictureBox{0, 0, plat->width, plat->height};
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool any = false;
    for (int c = 0; c < list->CmdBuffer.Size; c++) {
        const ImDrawCmd* cmd = &list->CmdBuffer.Data[c];
        if (cmd->ElemCount == 0) continue;
        const ImVec4& r = cmd->ClipRect;
        x0 = any && x0 < r.x ? x0 : r.x;
        y0 = any && y0 < r.y ? y0 : r.y;
        x1 = any && x1 > r.z ? x1 : r.z;
        y1 = any && y1 > r.w ? y1 : r.w;
        any = true;
    }
    if (!any || list->VtxBuffer.Size == 0) return none;
    ImVec2 lo = list->VtxBuffer.Data[0].pos, hi = lo;
    for (int v = 1; v < list->VtxBuffer.Size; v++) {
        const ImVec2 q = list->VtxBuffer.Data[v].pos;
        lo = ImVec2(q.x < lo.x ? q.x : lo.x, q.y < lo.y ? q.y : lo.y);
        hi = ImVec2(q.x > hi.x ? q.x : hi.x, q.y > hi.y ? q.y : hi.y);
    }
    PictureBox b = {(int32_t)floorf(fmaxf(lo.x, x0)), (int32_t)floorf(fmaxf(lo.y, y0)),
                    (int32_t)ceilf(fminf(hi.x, x1)) + 1, (int32_t)ceilf(fminf(hi.y, y1)) + 1};
    b = PictureBox{b.x0 > 0 ? b.x0 : 0, b.y0 > 0 ? b.y0 : 0, b.x1 < plat->width ? b.x1 : plat->width,
                   b.y1 < plat->height ? b.y1 : plat->height};
    return b.x1 > b.x0 && b.y1 > b.y0 ? b : none;
}

// What the GUI would draw: its vertices, indices and commands, as a whole
// and list by list.
static GuiLook lookOfGui(const ImDrawData* draw) {
    GuiLook look = {};
    look.hash = 0xCBF29CE484222325ull;
    look.layout = look.hash;
    look.listed = true;
    if (!draw) return look;
    look.layout = hashBytes(look.layout, &draw->DisplayPos, sizeof draw->DisplayPos);
    look.layout = hashBytes(look.layout, &draw->DisplaySize, sizeof draw->DisplaySize);
    look.layout = hashBytes(look.layout, &draw->FramebufferScale, sizeof draw->FramebufferScale);
    look.hash = look.layout;
    look.listCount = draw->CmdListsCount;
    look.listed = draw->CmdListsCount <= maxGuiLists;
    for (int i = 0; i < draw->CmdListsCount; i++) {
        const ImDrawList* list = draw->CmdLists[i];
        uint64_t h = 0xCBF29CE484222325ull;
        h = hashBytes(h, list->VtxBuffer.Data, (size_t)list->VtxBuffer.Size * sizeof(ImDrawVert));
        h = hashBytes(h, list->IdxBuffer.Data, (size_t)list->IdxBuffer.Size * sizeof(ImDrawIdx));
        bool callback = false;
        h = hashCommands(h, list, &callback);
        look.hash = hashBytes(look.hash, &h, sizeof h);
        if (i < maxGuiLists) {
            look.listHashes[i] = h;
            look.listBoxes[i] = listBox(list, callback);
        }
    }
    return look;
}

// Longest a standing picture goes without being shown again, in case the
// window's pixels were lost without an event saying so.
static const uint32_t longestUnshownMs = 1000;

static int64_t pictureBoxArea(PictureBox b) {
    return (int64_t)(b.x1 - b.x0) * (int64_t)(b.y1 - b.y0);
}

static PictureBox pictureBoxUnion(PictureBox a, PictureBox b) {
    return PictureBox{a.x0 < b.x0 ? a.x0 : b.x0, a.y0 < b.y0 ? a.y0 : b.y0, a.x1 > b.x1 ? a.x1 : b.x1,
                      a.y1 > b.y1 ? a.y1 : b.y1};
}

static bool pictureBoxesMeet(PictureBox a, PictureBox b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

// Each box of a partial present costs a copy and a GUI pass of its own, and
// the driver's memory for them: the boxes are joined, the two that grow
// least together first, until at most that many are left, none overlapping.
void joinPictureBoxes(PictureChanges* c, int32_t most) {
    for (;;) {
        int32_t a = -1, b = -1;
        int64_t least = 0;
        for (int32_t i = 0; i < c->count; i++) {
            for (int32_t j = i + 1; j < c->count; j++) {
                bool meet = pictureBoxesMeet(c->boxes[i], c->boxes[j]);
                if (!meet && c->count <= most) continue;
                int64_t grown = pictureBoxArea(pictureBoxUnion(c->boxes[i], c->boxes[j])) -
                                pictureBoxArea(c->boxes[i]) - pictureBoxArea(c->boxes[j]);
                // Overlapping boxes are joined before any others.
                if (meet) grown = INT64_MIN / 2 + grown;
                if (a < 0 || grown < least) {
                    a = i;
                    b = j;
                    least = grown;
                }
            }
        }
        if (a < 0) return;
        c->boxes[a] = pictureBoxUnion(c->boxes[a], c->boxes[b]);
        c->boxes[b] = c->boxes[--c->count];
    }
}

void joinNeighbourBoxes(PictureChanges* c, int32_t most) {
    while (c->count > most && c->count > 1) {
        int32_t best = 0;
        int64_t least = 0;
        for (int32_t i = 0; i + 1 < c->count; i++) {
            int64_t grown = pictureBoxArea(pictureBoxUnion(c->boxes[i], c->boxes[i + 1])) -
                            pictureBoxArea(c->boxes[i]) - pictureBoxArea(c->boxes[i + 1]);
            if (i == 0 || grown < least) {
                best = i;
                least = grown;
            }
        }
        c->boxes[best] = pictureBoxUnion(c->boxes[best], c->boxes[best + 1]);
        c->count -= 1;
        memmove(&c->boxes[best + 1], &c->boxes[best + 2], (size_t)(c->count - best - 1) * sizeof(PictureBox));
    }
}

// Adds where the GUI's lists differ from those last shown: a list that
// changed (and so moved: its box follows from what is hashed), came or went,
// in its box then and now. Two looks list by list in the same order draw the
// same over every other pixel. False when the lists cannot be told apart, or
// too many boxes came.
static bool addGuiChanges(PictureChanges* c, const GuiLook& now, const GuiLook& shown) {
    if (!now.listed || !shown.listed || now.layout != shown.layout) return false;
    int32_t lists = now.listCount > shown.listCount ? now.listCount : shown.listCount;
    for (int32_t i = 0; i < lists; i++) {
        bool inNow = i < now.listCount, inShown = i < shown.listCount;
        if (inNow && inShown && now.listHashes[i] == shown.listHashes[i]) continue;
        if (inNow && !addPictureChange(c, now.listBoxes[i])) return false;
        if (inShown && !addPictureChange(c, shown.listBoxes[i])) return false;
    }
    return true;
}

// Only for a listed look: every list's box is known.
static bool meetsGui(PictureBox b, const GuiLook& look) {
    for (int32_t i = 0; i < look.listCount; i++) {
        if (pictureBoxesMeet(b, look.listBoxes[i])) return true;
    }
    return false;
}

// The changed boxes as a partial present draws them: joined, then parted
// into those no GUI list reaches, only copied, and those where the GUI is
// drawn again over the copy, joined until none overlap.
static void partPictureBoxes(PictureChanges* all, const GuiLook& look, PictureChanges* copied,
                             PictureChanges* underGui) {
    joinNeighbourBoxes(all, 2 * maxCopyBoxes);
    joinPictureBoxes(all, maxCopyBoxes);
    copied->count = 0;
    underGui->count = 0;
    for (int32_t i = 0; i < all->count; i++) {
        PictureChanges* to = meetsGui(all->boxes[i], look) ? underGui : copied;
        to->boxes[to->count++] = all->boxes[i];
    }
    joinPictureBoxes(underGui, maxPartialBoxes);
}

// Draws the GUI over the window within the box only: every command's clip
// rectangle cut to it, and put back after. A box no command reaches is
// left alone.
static void renderGuiWithin(ImDrawData* draw, PictureBox box) {
    ImVec4 cut = {(float)box.x0, (float)box.y0, (float)box.x1, (float)box.y1};
    bool reached = false;
    for (int i = 0; i < draw->CmdListsCount && !reached; i++) {
        const ImDrawList* list = draw->CmdLists[i];
        for (int c = 0; c < list->CmdBuffer.Size && !reached; c++) {
            const ImVec4& r = list->CmdBuffer.Data[c].ClipRect;
            reached = list->CmdBuffer.Data[c].ElemCount > 0 && r.x < cut.z && r.z > cut.x && r.y < cut.w && r.w > cut.y;
        }
    }
    if (!reached) return;
    static ImVector<ImVec4> kept;
    kept.resize(0);
    for (int i = 0; i < draw->CmdListsCount; i++) {
        ImDrawList* list = draw->CmdLists[i];
        for (int c = 0; c < list->CmdBuffer.Size; c++) {
            ImVec4& r = list->CmdBuffer.Data[c].ClipRect;
            kept.push_back(r);
            r = ImVec4(r.x > cut.x ? r.x : cut.x, r.y > cut.y ? r.y : cut.y, r.z < cut.z ? r.z : cut.z,
                       r.w < cut.w ? r.w : cut.w);
        }
    }
    ImGui_ImplOpenGL3_RenderDrawData(draw);
    int k = 0;
    for (int i = 0; i < draw->CmdListsCount; i++) {
        ImDrawList* list = draw->CmdLists[i];
        for (int c = 0; c < list->CmdBuffer.Size; c++) list->CmdBuffer.Data[c].ClipRect = kept[k++];
    }
}

// The viewport and scissor the picture's draws had, kept over a present.
struct PresentState {
    GLint viewport[4];
    bool scissor;
};

static PresentState keepPresentState() {
    PresentState kept = {{0, 0, 0, 0}, false};
    glGetIntegerv(GL_VIEWPORT, kept.viewport);
    kept.scissor = glIsEnabled(GL_SCISSOR_TEST);
    return kept;
}

// Read-backs see the window as shown; draws go on into the picture.
static void swapAndDrawOn(const PresentState& kept) {
    SDL_GL_SwapWindow(plat->window);
    plat->presentCount += 1;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, plat->pictureFramebuffer);
    glViewport(kept.viewport[0], kept.viewport[1], kept.viewport[2], kept.viewport[3]);
    if (kept.scissor) glEnable(GL_SCISSOR_TEST);
}

void platEndFrame() {
    // Said anew by each frame.
    bool stands = plat->pictureStands;
    plat->pictureStands = false;
    // What the renderer tells of this frame's changes, taken for this present.
    plat->pictureChanges = PictureChanges{};
    if (plat->beforePresent) plat->beforePresent();
    PictureChanges changes = plat->pictureChanges;
    // The GUI's frame ends either way; a hidden window gets no pixels.
    if (plat->windowHidden) {
        if (plat->guiEnabled) ImGui::Render();
        plat->presentNeeded = true;
        return;
    }
    updatePictureFit();
    ImDrawData* draw = nullptr;
    if (plat->guiEnabled) {
        ImGui::Render();
        // The GUI is drawn at the window's own resolution, so its text stays
        // sharp: its picture-sized display is placed over the picture's spot.
        draw = ImGui::GetDrawData();
        const PictureFit f = plat->fit;
        if (draw && f.scale > 0.0f) {
            draw->DisplayPos = ImVec2(-(float)f.x / f.scale, -(float)f.y / f.scale);
            // A quarter pixel more, so the back end's whole-pixel viewport
            // is not one short after the division.
            draw->DisplaySize = ImVec2(((float)plat->drawableWidth + 0.25f) / f.scale,
                                       ((float)plat->drawableHeight + 0.25f) / f.scale);
            draw->FramebufferScale = ImVec2(f.scale, f.scale);
        } else {
            draw = nullptr;
        }
    }
    // The same picture under the same windows is already on the screen: an
    // idle screen costs no scaling, GUI drawing or swap.
    const GuiLook look = lookOfGui(draw);
    uint32_t now = SDL_GetTicks();
    bool sameGui = look.hash == plat->shownGui.hash;
    // Changes a standing picture still has come from the GUI's own pictures.
    bool unchanged = !changes.whole && changes.count == 0;
    if (stands && unchanged && !plat->presentNeeded && sameGui && now - plat->shownAtMs < longestUnshownMs) {
        // Read-backs see the window as shown, as after a present.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        return;
    }
    // A back buffer that kept the last frame needs only what changed in it
    // redrawn, when the picture fills the window one to one: where the
    // picture changed, and where a GUI list changed, moved, came or went.
    // Changes told of a picture that was not composed at all may not be the
    // only ones; with more GUI lists than are boxed, a change may lie under
    // one whose box is not known.
    const PictureFit f = plat->fit;
    bool fits = plat->backBufferKept && !plat->presentNeeded && f.x == 0 && f.y == 0 && f.width == plat->width &&
                f.height == plat->height && f.width == plat->drawableWidth && f.height == plat->drawableHeight;
    bool resend = fits && sameGui && stands && unchanged;
    static PictureChanges all, copied, underGui;
    all = changes;
    bool part = fits && !resend && !changes.whole && look.listed &&
                (sameGui ? !unchanged : addGuiChanges(&all, look, plat->shownGui));
    const PresentState kept = keepPresentState();
    if (resend) {
        plat->resentPresents += 1;
    } else if (part) {
        // Every copy before any GUI pass: a copy over a box the GUI is drawn
        // in again is harmless, the GUI drawn twice over a pixel is not.
        partPictureBoxes(&all, look, &copied, &underGui);
        showPictureBoxes(copied.boxes, copied.count);
        showPictureBoxes(underGui.boxes, underGui.count);
        if (draw) {
            for (int32_t i = 0; i < underGui.count; i++) renderGuiWithin(draw, underGui.boxes[i]);
        }
        plat->partialPresents += 1;
    } else {
        showPicture();
        if (draw) ImGui_ImplOpenGL3_RenderDrawData(draw);
    }
    swapAndDrawOn(kept);
    plat->presentNeeded = false;
    plat->shownGui = look;
    plat->shownAtMs = now;
}

void presentPictureAlone() {
    if (!plat->window || plat->windowHidden) return;
    if (plat->beforePresent) plat->beforePresent();
    const PresentState kept = keepPresentState();
    showPicture();
    swapAndDrawOn(kept);
    // The frame's own present shows the whole picture again, the GUI over it.
    plat->presentNeeded = true;
}
