// Start-up, the window and GL context, the GUI context and the frame loop.
#include "plat/plat.h"

#include <GL/glew.h>
#include <SDL2/SDL.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "imgui.h"
#include "imgui_internal.h"
#include "backends/imgui_impl_opengl3.h"
#include "backends/imgui_impl_sdl.h"

// The frame period: 1000/60 ms rounded up to whole milliseconds.
static const int32_t framePeriodMs = 17;

void findAssetPrefix(char out[256]) {
    out[0] = 0;
    if (!fileExists("assets/sprites.spr")) {
        printf("Nested assets not found!\n");
        if (fileExists("../assets/sprites.spr")) {
            printf("Found source assets\n");
            snprintf(out, 256, "../");
        }
    }
}

void platInit(int32_t width, int32_t height, const char* assetPrefix) {
    setvbuf(stdout, nullptr, _IONBF, 0);
    srand((unsigned)time(nullptr));
    printf("Platform Init\n");

    plat = (Platform*)calloc(1, sizeof(Platform));
    PLAT_ASSERT(plat != nullptr);
    plat->width = width;
    plat->height = height;
    snprintf(plat->assetPrefix, sizeof plat->assetPrefix, "%s", assetPrefix ? assetPrefix : "");

    PLAT_ASSERT(SDL_Init(SDL_INIT_VIDEO) == 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

    plat->window = SDL_CreateWindow("Brewfen", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    width, height, SDL_WINDOW_OPENGL);
    PLAT_ASSERT(plat->window != nullptr);
    plat->glContext = SDL_GL_CreateContext(plat->window);
    PLAT_ASSERT(plat->glContext != nullptr);

    // Vsync off is only a preference: some drivers (and Xvfb) refuse to set
    // the interval, and the 17 ms sleep paces the loop anyway.
    if (SDL_GL_SetSwapInterval(0) != 0) {
        printf("Swap interval not set, continuing: %s\n", SDL_GetError());
    }

    glewExperimental = GL_TRUE;
    PLAT_ASSERT(glewInit() == GLEW_OK);
    // GLEW asks for the extension string the old way, which a core context
    // answers with GL_INVALID_ENUM; clear it so later checks start clean.
    while (glGetError() != GL_NO_ERROR) {
    }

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

// The GUI library's own tools, reachable from the debug window's demo, can
// leave it in states that stop the program. Its style editor takes typed
// values without limits (Ctrl+click on "Global Alpha", then 5), and the
// library checks the style at the start of every frame: the values it checks
// are brought back first, the alpha to the editor's own range, 0.2 to 1, as
// 0 would hide every window, the editor included. The item picker of its
// metrics window breaks into a debugger at the picked item, which without
// one ends the program: it is never left armed.
static void keepGuiToolsSafe() {
    GImGui->DebugItemPickerActive = false;
    GImGui->DebugItemPickerBreakId = 0;

    ImGuiStyle& style = ImGui::GetStyle();
    if (!(style.Alpha >= 0.2f)) style.Alpha = 0.2f;
    if (style.Alpha > 1.0f) style.Alpha = 1.0f;
    if (!(style.CurveTessellationTol > 0.0f)) style.CurveTessellationTol = 1.25f;
    if (!(style.CircleTessellationMaxError > 0.0f)) style.CircleTessellationMaxError = 0.30f;
    if (!(style.WindowMinSize.x >= 1.0f)) style.WindowMinSize.x = 1.0f;
    if (!(style.WindowMinSize.y >= 1.0f)) style.WindowMinSize.y = 1.0f;
}

void platFrame() {
    if (plat->guiEnabled) {
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        applyGuiInput();
        keepGuiToolsSafe();
        ImGui::NewFrame();
    }
    plat->dt = 1.0f / 60.0f;
    uint32_t t0 = SDL_GetTicks();
    plat->totalTime += plat->dt;
    plat->frameNumber += 1;

    pumpEvents();
    if (plat->frameCallback) plat->frameCallback();
    hotReloadPoll();

    plat->frameMs = (int32_t)(SDL_GetTicks() - t0);
    int32_t wait = framePeriodMs - plat->frameMs;
    if (wait > 0) sleepMs(wait);
}

void platEndFrame() {
    if (plat->guiEnabled) {
        ImGui::Render();
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    }
    SDL_GL_SwapWindow(plat->window);
}
