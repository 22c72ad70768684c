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

#include "game/sim/game.h"
#include "game/ui/panels.h"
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
                // Text drawn larger than the font (a notice) has its quads,
                // cells and advances scaled alike.
                float scale = g.X1 > g.X0 ? (s.max.x - s.min.x) / (g.X1 - g.X0) : 1.0f;
                if (std::fabs(scale - 1.0f) < 0.01f) scale = 1.0f;
                s.cell = ImVec2(s.min.x - g.X0 * scale, s.min.y - g.Y0 * scale);
                s.advance = g.AdvanceX * scale;
                // Texts of separate items can be drawn back to back.
                s.startsRun = i != lastGlyphVertex + 4 || out.empty() ||
                              !continuesText(out.back(), s, space * scale, font->FontSize * scale);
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

// Where the GUI drew the texture in the last frame, from its draw commands.
inline bool guiImageRect(const Texture* texture, ImVec2* min, ImVec2* max) {
    ImDrawData* data = ImGui::GetDrawData();
    if (!data) return false;
    ImTextureID id = (ImTextureID)(intptr_t)texture->glName;
    for (int l = 0; l < data->CmdListsCount; l++) {
        const ImDrawList* list = data->CmdLists[l];
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            if (cmd.UserCallback || cmd.TextureId != id || cmd.ElemCount == 0) continue;
            *min = ImVec2(1e9f, 1e9f);
            *max = ImVec2(-1e9f, -1e9f);
            for (unsigned int i = 0; i < cmd.ElemCount; i++) {
                ImVec2 p = list->VtxBuffer[list->IdxBuffer[cmd.IdxOffset + i] + cmd.VtxOffset].pos;
                *min = ImVec2(std::fmin(min->x, p.x), std::fmin(min->y, p.y));
                *max = ImVec2(std::fmax(max->x, p.x), std::fmax(max->y, p.y));
            }
            return true;
        }
    }
    return false;
}

// How an icon target shows on its GUI picture. Of the target's opaque
// texels: how many the window shows in the same place and colour, how many
// it would match mirrored top to bottom, and the mean brightness of those in
// the top half less those in the bottom half, in the target and on the window.
struct IconOnScreen {
    bool found = false;
    int opaque = 0, upright = 0, mirrored = 0;
    double targetTopLift = 0, shownTopLift = 0;
};

inline IconOnScreen iconOnScreen(const Texture* target) {
    IconOnScreen r;
    ImVec2 min, max;
    if (!guiImageRect(target, &min, &max)) return r;
    int w = target->width, h = target->height;
    if ((int)(max.x - min.x + 0.5f) != w || (int)(max.y - min.y + 0.5f) != h) return r;
    r.found = true;
    std::vector<uint8_t> texels = readTexturePixels(target);  // top row first
    std::vector<uint8_t> shown((size_t)w * h * 4);
    readPixelsTopDown((int)min.x, (int)min.y, w, h, shown.data());
    auto same = [](const uint8_t* a, const uint8_t* b) {
        for (int ch = 0; ch < 3; ch++)
            if (std::abs((int)a[ch] - (int)b[ch]) > 2) return false;
        return true;
    };
    auto brightness = [](const uint8_t* p) { return (p[0] + p[1] + p[2]) / 3.0; };
    double inTarget[2] = {0, 0}, onWindow[2] = {0, 0};
    int count[2] = {0, 0};
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const uint8_t* t = &texels[((size_t)y * w + x) * 4];
            const uint8_t* s = &shown[((size_t)y * w + x) * 4];
            if (t[3] != 255) continue;
            r.opaque++;
            r.upright += same(t, s);
            r.mirrored += same(t, &shown[((size_t)(h - 1 - y) * w + x) * 4]);
            int half = y < h / 2 ? 0 : 1;
            inTarget[half] += brightness(t);
            onWindow[half] += brightness(s);
            count[half]++;
        }
    if (count[0] > 0 && count[1] > 0) {
        r.targetTopLift = inTarget[0] / count[0] - inTarget[1] / count[1];
        r.shownTopLift = onWindow[0] / count[0] - onWindow[1] / count[1];
    }
    return r;
}

// The icon shows upright: its opaque texels reach the window where they are,
// and a picture brighter at its top shows brighter at its top. Only a picture
// that differs from its mirror image can show which way up it stands.
inline void expectIconUpright(const Texture* target, const std::string& what, bool asymmetric = false) {
    IconOnScreen r = iconOnScreen(target);
    ASSERT_TRUE(r.found) << what << " is not on the window at its own size";
    EXPECT_GT(r.opaque, 100) << what;
    EXPECT_GE(r.upright, r.opaque * 98 / 100) << what << ": " << r.upright << " of " << r.opaque;
    if (asymmetric) {
        EXPECT_LT(r.mirrored, r.opaque / 2) << what << ": " << r.mirrored << " of " << r.opaque;
    }
    if (std::fabs(r.targetTopLift) > 4.0) {
        EXPECT_GT(r.shownTopLift * r.targetTopLift, 0.0)
            << what << ": top less bottom " << r.targetTopLift << " in the picture, " << r.shownTopLift
            << " on the window";
    }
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
