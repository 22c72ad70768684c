// The window, the GL context, the frame loop and the input snapshot, driven
// by events pushed into a real, shown window.
#include <GL/glew.h>
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "imgui.h"
#include "imgui_internal.h"
#include "testutil.h"

class WinPlat : public ::testing::Test {
protected:
    void SetUp() override {
        testWindowInit();
        // Start every case from an empty queue and a clean snapshot.
        testFrame();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        memset(plat->keys, 0, sizeof plat->keys);
        plat->running = true;
        plat->mouseDown = false;
    }
};

TEST_F(WinPlat, WindowIsBrewfen1280x720ResizableWithCoreContext) {
    int w = 0, h = 0;
    SDL_GetWindowSize(plat->window, &w, &h);
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 720);
    EXPECT_EQ(plat->width, 1280);
    EXPECT_EQ(plat->height, 720);
    EXPECT_STREQ(SDL_GetWindowTitle(plat->window), "Brewfen");
    uint32_t flags = SDL_GetWindowFlags(plat->window);
    EXPECT_TRUE(flags & SDL_WINDOW_OPENGL);
    EXPECT_TRUE(flags & SDL_WINDOW_SHOWN);
    EXPECT_TRUE(flags & SDL_WINDOW_RESIZABLE);
    EXPECT_TRUE(flags & SDL_WINDOW_ALLOW_HIGHDPI);

    GLint major = 0, minor = 0, profile = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    // Mesa may hand out a newer core context that is compatible with 3.3.
    EXPECT_GE(major * 10 + minor, 33);
    EXPECT_TRUE(profile & GL_CONTEXT_CORE_PROFILE_BIT);
    int wantMajor = 0, wantMinor = 0, wantProfile = 0, doubleBuffer = 0;
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, &wantMajor);
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, &wantMinor);
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, &wantProfile);
    // Asked of the window's own framebuffer, not the picture's.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    SDL_GL_GetAttribute(SDL_GL_DOUBLEBUFFER, &doubleBuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, plat->pictureFramebuffer);
    EXPECT_EQ(wantMajor, 3);
    EXPECT_EQ(wantMinor, 3);
    EXPECT_EQ(wantProfile, (int)SDL_GL_CONTEXT_PROFILE_CORE);
    EXPECT_EQ(doubleBuffer, 1);
    // GLEW's start-up error on a core context must not be left behind.
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    EXPECT_TRUE(plat->guiEnabled);
    EXPECT_EQ(ImGui::GetIO().IniFilename, nullptr);
}

static int framesRun;
static bool runningInFrame;
static void countingFrame() {
    framesRun++;
    runningInFrame = plat->running;
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    platEndFrame();
}

// Each quit request still gets its frame, then the loop ends.
TEST_F(WinPlat, QuitRequestsEndTheLoopAfterThatFrame) {
    struct Case {
        const char* name;
        bool escape;
    } cases[] = {{"escape", true}, {"window closed", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.escape) {
            pushKey(SDLK_ESCAPE, true);
        } else {
            SDL_Event quit;
            memset(&quit, 0, sizeof quit);
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        }
        framesRun = 0;
        runningInFrame = true;
        int32_t frameBefore = plat->frameNumber;
        platRun(countingFrame);
        EXPECT_EQ(framesRun, 1);
        EXPECT_FALSE(runningInFrame);
        EXPECT_FALSE(plat->running);
        EXPECT_EQ(plat->frameNumber, frameBefore + 1);
        EXPECT_EQ(plat->frameCallback, &countingFrame);
        if (c.escape) {
            EXPECT_TRUE(wasKeyPressed(27));
        }
        pushKey(SDLK_ESCAPE, false);
        testFrame();
    }
}

TEST_F(WinPlat, FrameAdvancesFixedStep) {
    int32_t before = plat->frameNumber;
    float total = plat->totalTime;
    testFrame();
    testFrame();
    EXPECT_EQ(plat->frameNumber, before + 2);
    EXPECT_FLOAT_EQ(plat->dt, 1.0f / 60.0f);
    EXPECT_FLOAT_EQ(plat->totalTime, total + 2.0f / 60.0f);
    // The frame's own time covers the game's frame.
    testFrame([] {
        SDL_Delay(40);
        platEndFrame();
    });
    EXPECT_GE(plat->frameMs, 40);
}

TEST_F(WinPlat, KeyTappedWithinOneFrameIsAPressThenARelease) {
    // A quick tap at a low frame rate: down and up queued before one pump.
    pushKey('x', true);
    pushKey('x', false);
    pushKey('y', true);
    testFrame();
    EXPECT_TRUE(wasKeyPressed('X'));
    EXPECT_TRUE(isKeyDown('X'));
    // The release waits, and what came after it with it.
    EXPECT_FALSE(isKeyDown('Y'));
    testFrame();
    EXPECT_TRUE(wasKeyReleased('X'));
    EXPECT_FALSE(isKeyDown('X'));
    EXPECT_TRUE(wasKeyPressed('Y'));
    testFrame();
    EXPECT_EQ(plat->keys[(int32_t)'X'], (uint32_t)keyUp);
    EXPECT_FALSE(wasKeyReleased('X'));
    pushKey('y', false);
    testFrame();
}

TEST_F(WinPlat, HeldKeyPressesOnceDespiteRepeat) {
    pushKey(SDLK_SPACE, true);
    testFrame();
    EXPECT_TRUE(wasKeyPressed(32));
    EXPECT_TRUE(isKeyDown(32));
    int presses = 1;
    for (int i = 0; i < 3; i++) {
        pushKey(SDLK_SPACE, true);  // key repeat
        testFrame();
        presses += wasKeyPressed(32);
        EXPECT_TRUE(isKeyDown(32));
        EXPECT_EQ(plat->keys[32], (uint32_t)keyHeld);
    }
    EXPECT_EQ(presses, 1);
    pushKey(SDLK_SPACE, false);
    testFrame();
    EXPECT_TRUE(wasKeyReleased(32));
    EXPECT_FALSE(isKeyDown(32));
}

TEST_F(WinPlat, ReleasedThenPressedInOneFrameIsAPress) {
    pushKey('1', true);
    testFrame();
    pushKey('1', false);
    pushKey('1', true);
    testFrame();
    EXPECT_TRUE(wasKeyPressed('1'));
}

TEST_F(WinPlat, KeyCodesAreReplaced) {
    struct Case {
        int32_t sdlKey;
        int32_t code;
    } cases[] = {
        {'a', 'A'},           {'z', 'Z'},         {'1', 49},           {'3', 51},
        {SDLK_SPACE, 32},     {SDLK_RETURN, 13},  {SDLK_LEFT, 301},    {SDLK_RIGHT, 302},
        {SDLK_UP, 303},       {SDLK_DOWN, 304},   {SDLK_LSHIFT, 305},  {SDLK_RSHIFT, 305},
        {SDLK_BACKSPACE, 306}, {SDLK_LCTRL, 307}, {SDLK_RCTRL, 307},   {SDLK_BACKQUOTE, 308},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sdlKey);
        pushKey(c.sdlKey, true);
        testFrame();
        EXPECT_TRUE(wasKeyPressed(c.code));
        pushKey(c.sdlKey, false);
        testFrame();
        EXPECT_TRUE(wasKeyReleased(c.code));
        testFrame();
    }
    // Lower-case letter codes are never set.
    EXPECT_EQ(plat->keys[(int32_t)'a'], (uint32_t)keyUp);
}

TEST_F(WinPlat, ShiftedLetterSetsLetterAndShift) {
    pushKey(SDLK_LSHIFT, true);
    pushKey('a', true);
    testFrame();
    EXPECT_TRUE(isKeyDown('A'));
    EXPECT_TRUE(isKeyDown(keyShift));
    pushKey('a', false);
    pushKey(SDLK_LSHIFT, false);
    testFrame();
    EXPECT_FALSE(isKeyDown('A'));
    EXPECT_FALSE(isKeyDown(keyShift));
}

struct Modifiers {
    bool ctrl, shift, alt, super;
};
static Modifiers modifiersInFrame;
static void modifierFrame() {
    const ImGuiIO& io = ImGui::GetIO();
    modifiersInFrame = {io.KeyCtrl, io.KeyShift, io.KeyAlt, io.KeySuper};
    ImGui::Begin("Panel");
    ImGui::Text("Potions");
    ImGui::End();
    platEndFrame();
}

// The GUI library stops the program when its modifier flags change within
// one of its frames; a modifier's event, pumped after the GUI frame began,
// reaches the GUI in the next frame, whatever the key table does with it.
TEST_F(WinPlat, ModifierEventsReachTheGuiInTheNextFrame) {
    struct Step {
        const char* name;
        SDL_Keymod state;  // SDL's modifier state once the event is in
        SDL_Keycode key;
        bool down;
    } steps[] = {
        {"shift down", KMOD_LSHIFT, SDLK_LSHIFT, true},
        {"ctrl joins", SDL_Keymod(KMOD_LSHIFT | KMOD_RCTRL), SDLK_RCTRL, true},
        {"shift up, ctrl held", KMOD_RCTRL, SDLK_LSHIFT, false},
        // Alt and Super have no key table entry and end the pump.
        {"alt joins", SDL_Keymod(KMOD_RCTRL | KMOD_LALT), SDLK_LALT, true},
        {"super joins", SDL_Keymod(KMOD_RCTRL | KMOD_LALT | KMOD_LGUI), SDLK_LGUI, true},
        {"super up", SDL_Keymod(KMOD_RCTRL | KMOD_LALT), SDLK_LGUI, false},
        {"all up", KMOD_NONE, SDLK_RCTRL, false},
    };
    auto check = [](SDL_Keymod m) {
        EXPECT_EQ(modifiersInFrame.ctrl, (m & KMOD_CTRL) != 0);
        EXPECT_EQ(modifiersInFrame.shift, (m & KMOD_SHIFT) != 0);
        EXPECT_EQ(modifiersInFrame.alt, (m & KMOD_ALT) != 0);
        EXPECT_EQ(modifiersInFrame.super, (m & KMOD_GUI) != 0);
    };
    SDL_Keymod before = KMOD_NONE;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        SDL_SetModState(s.state);
        pushKey(s.key, s.down);
        testFrame(modifierFrame);
        check(before);
        // The second frame also lets a pump cut short by Alt or Super end.
        testFrame(modifierFrame);
        check(s.state);
        before = s.state;
    }
    EXPECT_FALSE(isKeyDown(keyShift));
    EXPECT_FALSE(isKeyDown(keyCtrl));
}

TEST_F(WinPlat, EscapeIsRecordedAndStopsRunning) {
    pushKey(SDLK_ESCAPE, true);
    testFrame();
    EXPECT_FALSE(plat->running);
    EXPECT_TRUE(wasKeyPressed(27));
    // Only the key-down stops the loop.
    plat->running = true;
    pushKey(SDLK_ESCAPE, false);
    testFrame();
    EXPECT_TRUE(plat->running);
    EXPECT_TRUE(wasKeyReleased(27));
}

TEST_F(WinPlat, KeyWithoutEntryEndsThePump) {
    struct Case {
        const char* name;
        bool down;
    } cases[] = {{"key down", true}, {"key up", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plat->mouseOverGui = true;
        pushKey(SDLK_F1, c.down);
        pushKey('b', true);
        pushMouseButton(SDL_BUTTON_LEFT, true);
        testFrame();
        EXPECT_FALSE(isKeyDown('B'));
        EXPECT_FALSE(plat->mouseClicked);
        // The GUI flag is not refreshed in a cut-short pump.
        EXPECT_TRUE(plat->mouseOverGui);
        testFrame();
        EXPECT_TRUE(wasKeyPressed('B'));
        EXPECT_TRUE(plat->mouseClicked);
        EXPECT_FALSE(plat->mouseOverGui);
        pushKey('b', false);
        pushMouseButton(SDL_BUTTON_LEFT, false);
        testFrame();
        testFrame();
    }
}

TEST_F(WinPlat, AnyMouseButtonClicks) {
    int buttons[] = {SDL_BUTTON_LEFT, SDL_BUTTON_MIDDLE, SDL_BUTTON_RIGHT, SDL_BUTTON_X1};
    for (int button : buttons) {
        SCOPED_TRACE(button);
        pushMouseButton(button, true);
        testFrame();
        EXPECT_TRUE(plat->mouseDown);
        EXPECT_TRUE(plat->mouseClicked);
        EXPECT_EQ(plat->mouseButton, button);
        testFrame();
        EXPECT_TRUE(plat->mouseDown);
        EXPECT_FALSE(plat->mouseClicked);
        EXPECT_EQ(plat->mouseButton, 0);
        pushMouseButton(button, false);
        testFrame();
        EXPECT_FALSE(plat->mouseDown);
        EXPECT_FALSE(plat->mouseClicked);
    }
}

TEST_F(WinPlat, LosingFocusOrMinimisingIsSeenForOneFrame) {
    const struct {
        uint8_t event;
        bool lost;
    } cases[] = {{SDL_WINDOWEVENT_FOCUS_LOST, true},
                 {SDL_WINDOWEVENT_MINIMIZED, true},
                 {SDL_WINDOWEVENT_HIDDEN, true},
                 {SDL_WINDOWEVENT_FOCUS_GAINED, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE((int)c.event);
        SDL_Event e;
        memset(&e, 0, sizeof e);
        e.type = SDL_WINDOWEVENT;
        e.window.event = c.event;
        e.window.windowID = SDL_GetWindowID(plat->window);
        SDL_PushEvent(&e);
        testFrame();
        EXPECT_EQ(plat->focusLostNow, c.lost);
        testFrame();
        EXPECT_FALSE(plat->focusLostNow);
    }
}

TEST_F(WinPlat, MousePositionFollowsThePointer) {
    int points[][2] = {{100, 200}, {1279, 719}, {640, 5}};
    for (auto& p : points) {
        moveMouse(p[0], p[1]);
        testFrame();
        EXPECT_EQ(plat->mouseX, p[0]);
        EXPECT_EQ(plat->mouseY, p[1]);
    }
}

static void panelFrame() {
    ImGui::SetNextWindowPos(ImVec2(50, 50));
    ImGui::SetNextWindowSize(ImVec2(200, 150));
    ImGui::Begin("Panel");
    ImGui::Text("Potions");
    ImGui::End();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    platEndFrame();
}

// A click on a panel sets both flags, so the game ignores it for the map.
TEST_F(WinPlat, ClickOnPanelIsOverGui) {
    struct Case {
        int x, y;
        bool overGui;
    } cases[] = {{120, 120, true}, {900, 500, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        moveMouse(c.x, c.y);
        testFrame(panelFrame);
        testFrame(panelFrame);
        pushMouseButton(SDL_BUTTON_LEFT, true);
        testFrame(panelFrame);
        EXPECT_TRUE(plat->mouseClicked);
        EXPECT_EQ(plat->mouseOverGui, c.overGui);
        pushMouseButton(SDL_BUTTON_LEFT, false);
        testFrame(panelFrame);
    }
}

static void quadrantFrame() {
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Red in the top-left 100 x 50 corner of the window.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 720 - 50, 100, 50);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    platEndFrame();
}

// The read-back helper every drawing test relies on: row 0 is the top.
TEST_F(WinPlat, ReadPixelsTopDownAfterFrame) {
    testFrame(quadrantFrame);
    std::vector<uint8_t> rgba(1280 * 720 * 4);
    readPixelsTopDown(0, 0, 1280, 720, rgba.data());
    std::string png = testOutputPath("win_plat_quadrant.png");
    EXPECT_TRUE(savePng(png.c_str(), 1280, 720, rgba.data()));
    auto at = [&](int x, int y) { return &rgba[((size_t)y * 1280 + x) * 4]; };
    EXPECT_EQ(at(0, 0)[0], 255);
    EXPECT_EQ(at(99, 49)[0], 255);
    EXPECT_EQ(at(100, 49)[2], 255);
    EXPECT_EQ(at(0, 50)[2], 255);
    EXPECT_EQ(at(1279, 719)[2], 255);

    uint8_t corner[4 * 4 * 4];
    readPixelsTopDown(98, 48, 4, 4, corner);
    EXPECT_EQ(corner[0], 255);                    // (98, 48) red
    EXPECT_EQ(corner[(0 * 4 + 2) * 4 + 2], 255);  // (100, 48) blue
    EXPECT_EQ(corner[(2 * 4 + 0) * 4 + 2], 255);  // (98, 50) blue
}

static std::string watchedFile;
static std::vector<std::string> changes;
static size_t changesSeenInFrame;
static bool recordChange(const char* name) {
    changes.push_back(name);
    return true;
}
static void touchingFrame() {
    changesSeenInFrame = changes.size();
    FILE* f = fopen(watchedFile.c_str(), "wb");
    if (f) fclose(f);
    glClear(GL_COLOR_BUFFER_BIT);
    platEndFrame();
}

// A change made by the game frame is picked up by the poll at the end of
// the same frame, not a frame later.
TEST_F(WinPlat, WatcherIsPolledAfterTheGameFrame) {
    std::string folder = makeTempDir();
    ASSERT_FALSE(folder.empty());
    ASSERT_EQ(mkdir((folder + "/assets").c_str(), 0755), 0);
    watchedFile = folder + "/assets/sprites.spr";
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(folder.c_str()), 0);
    hotReloadInit("assets");
    ASSERT_EQ(chdir(cwd), 0);
    // An absolute name resolves under the empty prefix of the test window.
    hotReloadRegister(watchedFile.c_str());
    hotReload->onChange = recordChange;
    changes.clear();
    testFrame(touchingFrame);
    EXPECT_EQ(changesSeenInFrame, 0u);
    EXPECT_EQ(changes, std::vector<std::string>{watchedFile});
    // Back to the repository's own watcher for the cases that follow.
    hotReloadInit("assets");
    remove(watchedFile.c_str());
    rmdir((folder + "/assets").c_str());
    rmdir(folder.c_str());
}

static float scrollInFrame;
static void scrollingFrame() {
    ImGui::SetNextWindowPos(ImVec2(50, 50));
    ImGui::SetNextWindowSize(ImVec2(200, 150));
    ImGui::Begin("Scroll");
    for (int i = 0; i < 40; i++) ImGui::Text("Potion %d", i);
    scrollInFrame = ImGui::GetScrollY();
    ImGui::End();
    platEndFrame();
}

static void pushWheel(int y) {
    SDL_Event e;
    memset(&e, 0, sizeof e);
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = y;
    e.wheel.windowID = SDL_GetWindowID(plat->window);
    SDL_PushEvent(&e);
}

static void pushText(const char* text) {
    SDL_Event e;
    memset(&e, 0, sizeof e);
    e.type = SDL_TEXTINPUT;
    e.text.windowID = SDL_GetWindowID(plat->window);
    strncpy(e.text.text, text, sizeof e.text.text - 1);
    SDL_PushEvent(&e);
}

// The GUI library forgets a frame's wheel turns when the frame ends; the
// turns pumped during a frame still scroll the window under the pointer.
TEST_F(WinPlat, WheelScrollsTheWindowUnderThePointer) {
    moveMouse(120, 120);
    testFrame(scrollingFrame);
    testFrame(scrollingFrame);
    EXPECT_EQ(scrollInFrame, 0.0f);
    pushWheel(-1);
    testFrame(scrollingFrame);
    testFrame(scrollingFrame);
    float scrolled = scrollInFrame;
    EXPECT_GT(scrolled, 0.0f);
    pushWheel(-1);
    pushWheel(-1);
    testFrame(scrollingFrame);
    testFrame(scrollingFrame);
    EXPECT_GT(scrollInFrame, scrolled);
    for (int i = 0; i < 3; i++) pushWheel(1);
    testFrame(scrollingFrame);
    testFrame(scrollingFrame);
    EXPECT_EQ(scrollInFrame, 0.0f);
}

static char fieldText[32];
static bool focusField;
static void fieldFrame() {
    ImGui::SetNextWindowPos(ImVec2(50, 50));
    ImGui::Begin("Field");
    if (focusField) ImGui::SetKeyboardFocusHere();
    focusField = false;
    ImGui::InputText("Name", fieldText, sizeof fieldText);
    ImGui::End();
    platEndFrame();
}

// Characters reach a text field together with the modifiers of their frame's
// events: the library drops characters typed with Ctrl, not those typed once
// Ctrl was let go, also when both come in one frame's events.
TEST_F(WinPlat, TypedTextGoesWithItsModifiers) {
    fieldText[0] = 0;
    focusField = true;
    for (int i = 0; i < 3; i++) testFrame(fieldFrame);
    ASSERT_TRUE(ImGui::GetIO().WantTextInput);
    struct Step {
        const char* name;
        SDL_Keymod state;
        bool ctrlDown;
        const char* typed;
        const char* field;
    } steps[] = {
        {"ctrl down, then a digit", KMOD_LCTRL, true, "5", ""},
        {"ctrl up, then a digit", KMOD_NONE, false, "7", "7"},
        {"a digit", KMOD_NONE, false, "9", "79"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        SDL_SetModState(s.state);
        pushKey(SDLK_LCTRL, s.ctrlDown);
        pushText(s.typed);
        testFrame(fieldFrame);
        testFrame(fieldFrame);
        EXPECT_STREQ(fieldText, s.field);
    }
}

// The GUI library's style editor and font view (in its demo window) take any
// typed value; some values out of their sliders' ranges stop the program at
// the library's next check. They are kept in those ranges.
TEST_F(WinPlat, TypedStyleValuesAreKeptInRange) {
    ImGuiStyle& style = ImGui::GetStyle();
    const ImGuiStyle saved = style;
    testFrame(scrollingFrame);
    ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
    struct Case {
        const char* name;
        float value, want;
        float* field;
    } cases[] = {
        {"alpha above one", 5.0f, 1.0f, &style.Alpha},
        {"negative alpha", -1.0f, 0.2f, &style.Alpha},
        {"alpha 0 hides every window", 0.0f, 0.2f, &style.Alpha},
        {"alpha not a number", NAN, 0.2f, &style.Alpha},
        {"alpha in range", 0.5f, 0.5f, &style.Alpha},
        {"negative frame padding", -1000.0f, 0.0f, &style.FramePadding.x},
        {"scrollbar of width 0", 0.0f, 1.0f, &style.ScrollbarSize},
        {"curve tolerance below 0", -1.0f, 0.1f, &style.CurveTessellationTol},
        {"circle error 0", 0.0f, 0.1f, &style.CircleTessellationMaxError},
        {"window minimum size 0", 0.0f, 1.0f, &style.WindowMinSize.y},
        {"font scale 0", 0.0f, 0.3f, &font->Scale},
        {"font scale huge", 1e30f, 2.0f, &font->Scale},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        *c.field = c.value;
        testFrame(scrollingFrame);
        testFrame(scrollingFrame);
        EXPECT_EQ(*c.field, c.want);
    }
    style = saved;
    font->Scale = 1.0f;
}

static bool buttonPressed;
static void buttonFrame() {
    ImGui::SetNextWindowPos(ImVec2(50, 50));
    ImGui::SetNextWindowSize(ImVec2(200, 150));
    ImGui::Begin("Panel");
    if (ImGui::Button("Stir", ImVec2(100, 40))) buttonPressed = true;
    ImGui::End();
    platEndFrame();
}

// The GUI library's item picker (a button of its metrics window) breaks into
// a debugger at the next item clicked, which without a debugger would end
// the program; the click just reaches the item.
TEST_F(WinPlat, ItemPickerDoesNotStopTheProgram) {
    moveMouse(100, 100);
    testFrame(buttonFrame);
    testFrame(buttonFrame);
    buttonPressed = false;
    ImGui::DebugStartItemPicker();
    pushMouseButton(SDL_BUTTON_LEFT, true);
    testFrame(buttonFrame);
    pushMouseButton(SDL_BUTTON_LEFT, false);
    for (int i = 0; i < 3; i++) testFrame(buttonFrame);
    EXPECT_TRUE(buttonPressed);
}
