// Driving the play windows in a real window: a fixture that starts a game in
// play, real pointer clicks and key presses, and a reader of the text the GUI
// drew in the last frame (decoded from its glyph quads) with its positions.
#pragma once

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <string.h>

#include <cmath>

#include <string>
#include <vector>

#include "game/game.h"
#include "game/panels.h"
#include "gamesetup.h"
#include "imgui.h"
#include "imgui_internal.h"
#include "testutil.h"
#include "wingame.h"

// One drawn character: its glyph box on the window and its character cell.
struct ScreenGlyph {
    char c;
    ImVec2 min, max;
    ImVec2 cell;     // the pen position the glyph was drawn at
    float advance;   // where the next character's cell starts, from cell.x
    bool startsRun;  // not drawn as the next character of the previous glyph
};

// Whether b is drawn as the next character of a's text: the following cell
// on the line (after at most two spaces) or the start of the next line.
inline bool continuesText(const ScreenGlyph& a, const ScreenGlyph& b, float space, float lineHeight) {
    if (b.cell.y == a.cell.y) {
        float gap = b.cell.x - (a.cell.x + a.advance);
        for (int spaces = 0; spaces <= 2; spaces++) {
            if (std::fabs(gap - spaces * space) < 0.01f) return true;
        }
        return false;
    }
    return std::fabs(b.cell.y - (a.cell.y + lineHeight)) < 0.01f;
}

// Every visible glyph of the last frame's GUI, in drawing order.
inline std::vector<ScreenGlyph> screenGlyphs() {
    std::vector<ScreenGlyph> out;
    ImDrawData* data = ImGui::GetDrawData();
    ImFont* font = ImGui::GetFont();
    if (!data || !font) return out;
    float space = font->GetCharAdvance(' ');
    for (int l = 0; l < data->CmdListsCount; l++) {
        const ImDrawList* list = data->CmdLists[l];
        const ImVector<ImDrawVert>& v = list->VtxBuffer;
        int lastGlyphVertex = -100;
        for (int i = 0; i + 3 < v.Size; i++) {
            // A glyph quad: corners (U0, V0), (U1, V0), (U1, V1), (U0, V1).
            if (v[i].uv.y != v[i + 1].uv.y || v[i + 1].uv.x != v[i + 2].uv.x) continue;
            for (const ImFontGlyph& g : font->Glyphs) {
                if (!g.Visible || g.Codepoint > 127) continue;
                if (g.U0 != v[i].uv.x || g.V0 != v[i].uv.y || g.U1 != v[i + 2].uv.x ||
                    g.V1 != v[i + 2].uv.y)
                    continue;
                ScreenGlyph s;
                s.c = (char)g.Codepoint;
                s.min = v[i].pos;
                s.max = v[i + 2].pos;
                s.cell = ImVec2(s.min.x - g.X0, s.min.y - g.Y0);
                s.advance = g.AdvanceX;
                // Texts of separate items can be drawn back to back.
                s.startsRun = i != lastGlyphVertex + 4 || out.empty() ||
                              !continuesText(out.back(), s, space, font->FontSize);
                out.push_back(s);
                lastGlyphVertex = i;
                break;
            }
        }
    }
    return out;
}

// Where the GUI drew text (spaces are not drawn and are ignored) as one whole
// run of glyphs, or as the start of one when prefix is set. Returns false
// when it is not on screen.
inline bool findScreenText(const char* text, ImVec2* min = nullptr, ImVec2* max = nullptr,
                           bool prefix = false) {
    std::string wanted;
    for (const char* p = text; *p; p++) {
        if (*p != ' ' && *p != '\n') wanted += *p;
    }
    std::vector<ScreenGlyph> glyphs = screenGlyphs();
    for (size_t start = 0; start + wanted.size() <= glyphs.size(); start++) {
        size_t k = 0;
        while (k < wanted.size() && glyphs[start + k].c == wanted[k] &&
               (k == 0 || !glyphs[start + k].startsRun))
            k++;
        if (k < wanted.size() || wanted.empty() || !glyphs[start].startsRun) continue;
        size_t next = start + k;
        if (!prefix && next < glyphs.size() && !glyphs[next].startsRun) continue;
        if (min) *min = glyphs[start].min;
        if (max) *max = glyphs[start + k - 1].max;
        return true;
    }
    return false;
}

// Every run of glyphs, each starting with "|", for failure messages.
inline std::string screenRuns() {
    std::string all;
    for (const ScreenGlyph& g : screenGlyphs()) {
        if (g.startsRun) all += '|';
        all += g.c;
    }
    return all;
}

inline bool onScreen(const char* text) {
    return findScreenText(text);
}

inline bool onScreenStartingWith(const char* text) {
    return findScreenText(text, nullptr, nullptr, true);
}

// The centre of the text's box; fails the test when it is not on screen.
inline ImVec2 textCentre(const char* text) {
    ImVec2 a, b;
    bool found = findScreenText(text, &a, &b);
    EXPECT_TRUE(found) << "not on screen: " << text;
    return ImVec2((a.x + b.x) / 2, (a.y + b.y) / 2);
}

// A play window's rectangle on screen, from the GUI library's window table.
inline bool windowRect(const char* title, ImVec2* pos, ImVec2* size) {
    ImGuiWindow* w = ImGui::FindWindowByName(title);
    if (!w || !w->WasActive) return false;
    *pos = w->Pos;
    *size = w->Size;
    return true;
}

inline bool windowCollapsed(const char* title) {
    ImGuiWindow* w = ImGui::FindWindowByName(title);
    return w && w->Collapsed;
}

// A key pressed in one frame and released in the next.
inline void guiPressKey(int32_t sdlKey) {
    pushKey(sdlKey, true);
    testFrame(gameFrame);
    pushKey(sdlKey, false);
    testFrame(gameFrame);
}

// Characters typed into the focused text field.
inline void guiTypeText(const char* text) {
    SDL_Event e;
    memset(&e, 0, sizeof e);
    e.type = SDL_TEXTINPUT;
    e.text.windowID = SDL_GetWindowID(plat->window);
    strncpy(e.text.text, text, sizeof e.text.text - 1);
    SDL_PushEvent(&e);
    testFrame(gameFrame);
    testFrame(gameFrame);
}

class GuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        startWindowGame();
        // Park the pointer where no window is.
        moveMouse(1000, 100);
        frame();
        game->playing = true;
        frame();
        frame();
    }

    void frame() { testFrame(gameFrame); }

    // Auto-sized windows take their new size one frame after their contents change.
    void show() {
        frame();
        frame();
    }

    // A pointer click the GUI sees: hover, press, release. The GUI takes in
    // a frame's events at the start of the next frame, and a title-bar arrow
    // acts one frame after its release.
    void guiClick(ImVec2 at) {
        moveMouse((int)at.x, (int)at.y);
        frame();
        pushMouseButton(SDL_BUTTON_LEFT, true);
        frame();
        pushMouseButton(SDL_BUTTON_LEFT, false);
        frame();
        frame();
        frame();
    }

    void clickText(const char* label) { guiClick(textCentre(label)); }

    // A click on the map, acted on in the frame that takes it in.
    void mapClick(int x, int y) {
        moveMouse(x, y);
        frame();
        pushMouseButton(SDL_BUTTON_LEFT, true);
        pushMouseButton(SDL_BUTTON_LEFT, false);
        frame();
    }

    void pressKey(int32_t sdlKey) { guiPressKey(sdlKey); }
    void typeText(const char* text) { guiTypeText(text); }

    void hover(ImVec2 at) {
        moveMouse((int)at.x, (int)at.y);
        frame();
        frame();
    }

    void savePicture(const char* name) { ::savePicture(readWindow(), name); }
};
