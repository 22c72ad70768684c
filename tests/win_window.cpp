// The window at other sizes: the picture scaled into it keeping its shape
// with black bars, the GUI scaled along, the pointer mapped back into the
// picture, fullscreen on its keys and the window put where it was kept.
#include <GL/glew.h>
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "imgui.h"
#include "renderer/renderer.h"
#include "testutil.h"

namespace {

// Reads the whole drawable area of the window, row 0 at the top.
std::vector<uint8_t> readWindow(int w, int h) {
    std::vector<uint8_t> rows((size_t)w * h * 4), out((size_t)w * h * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    size_t stride = (size_t)w * 4;
    for (int r = 0; r < h; r++) memcpy(&out[r * stride], &rows[(size_t)(h - 1 - r) * stride], stride);
    return out;
}

struct Colour {
    uint8_t r, g, b;
};

bool near(const uint8_t* p, Colour c, int tolerance = 8) {
    return abs(p[0] - c.r) <= tolerance && abs(p[1] - c.g) <= tolerance && abs(p[2] - c.b) <= tolerance;
}

const Colour black = {0, 0, 0}, white = {255, 255, 255}, red = {255, 0, 0}, blue = {0, 0, 255},
             green = {0, 255, 0};

// The GUI window every frame draws, in picture pixels.
const float guiX = 400, guiY = 300, guiW = 240, guiH = 120;

// The plain green GUI window in the middle.
void markedGuiWindow() {
    ImGui::SetNextWindowPos(ImVec2(guiX, guiY));
    ImGui::SetNextWindowSize(ImVec2(guiW, guiH));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(0, 255, 0, 255));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::Begin("Marked", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoInputs);
    ImGui::End();
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
}

// White ground, a red square in the top-left corner, a blue one in the
// bottom-right and the plain green GUI window in the middle.
void markedFrame() {
    pushTarget(nullptr);
    clearTarget(1, 1, 1, 1);
    drawRect(0, 0, 128, 128, 0xFFFF0000);
    drawRect(1280 - 128, 720 - 128, 128, 128, 0xFF0000FF);
    popTarget();
    markedGuiWindow();
    platEndFrame();
}

// Waits until SDL has taken in the window's new size.
bool resizeTo(int w, int h) {
    SDL_SetWindowSize(plat->window, w, h);
    for (int i = 0; i < 500; i++) {
        SDL_PumpEvents();
        int gw = 0, gh = 0;
        SDL_GL_GetDrawableSize(plat->window, &gw, &gh);
        if (gw == w && gh == h) return true;
        SDL_Delay(2);
    }
    return false;
}

class WinWindow : public ::testing::Test {
protected:
    void SetUp() override {
        testWindowInit();
        if (!renderer) rendererInit(1280, 720);
        plat->running = true;
    }
    void TearDown() override {
        setFullscreen(false);
        resizeTo(1280, 720);
        SDL_SetWindowPosition(plat->window, 0, 0);
        testFrame();
    }
};

TEST_F(WinWindow, PictureAndGuiScaleIntoAnyWindowBetweenBlackBars) {
    struct Case {
        int w, h;
        int x, y, pw, ph;  // where the picture lands
    };
    const Case cases[] = {
        {1280, 720, 0, 0, 1280, 720},
        {960, 540, 0, 0, 960, 540},     // the same shape, smaller
        {1280, 600, 106, 0, 1067, 600},  // wider: bars left and right
        {800, 720, 0, 135, 800, 450},   // taller: bars above and below
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        ASSERT_TRUE(resizeTo(c.w, c.h));
        // The first frame after a resize may still be drawn at the old size.
        for (int i = 0; i < 3; i++) testFrame(markedFrame);
        EXPECT_EQ(plat->fit.x, c.x);
        EXPECT_EQ(plat->fit.y, c.y);
        EXPECT_EQ(plat->fit.width, c.pw);
        EXPECT_EQ(plat->fit.height, c.ph);
        std::vector<uint8_t> px = readWindow(c.w, c.h);
        auto at = [&](float fx, float fy) { return &px[((size_t)(int)fy * c.w + (int)fx) * 4]; };
        // A picture point (in 1280 x 720) where the window shows it.
        float s = (float)c.pw / 1280.0f;
        auto shown = [&](float x, float y) { return at(c.x + x * s, c.y + y * s); };
        std::string name = "win_window_" + std::to_string(c.w) + "x" + std::to_string(c.h) + ".png";
        savePng(testOutputPath(name.c_str()).c_str(), c.w, c.h, px.data());

        EXPECT_TRUE(near(shown(64, 64), red));
        EXPECT_TRUE(near(shown(120, 120), red));
        EXPECT_TRUE(near(shown(140, 140), white));
        EXPECT_TRUE(near(shown(1280 - 64, 720 - 64), blue));
        EXPECT_TRUE(near(shown(1280 - 140, 720 - 140), white));
        // The GUI window sits on the same spot of the picture, at its scale.
        EXPECT_TRUE(near(shown(guiX + 8, guiY + 8), green));
        EXPECT_TRUE(near(shown(guiX + guiW - 8, guiY + guiH - 8), green));
        EXPECT_TRUE(near(shown(guiX - 8, guiY + 8), white));
        EXPECT_TRUE(near(shown(guiX + guiW + 8, guiY + guiH + 8), white));
        // Black bars beside the picture, the picture's edges right up to them.
        if (c.x > 0) {
            EXPECT_TRUE(near(at(c.x / 2, c.h / 2), black));
            EXPECT_TRUE(near(at(c.w - 1 - c.x / 2, c.h / 2), black));
            EXPECT_TRUE(near(at(c.x + 1, c.h / 2), white));
            EXPECT_TRUE(near(at(c.x + c.pw - 2, c.h / 2), white));
        }
        if (c.y > 0) {
            EXPECT_TRUE(near(at(c.w / 2, c.y / 2), black));
            EXPECT_TRUE(near(at(c.w / 2, c.h - 1 - c.y / 2), black));
            EXPECT_TRUE(near(at(c.w / 2, c.y + 1), white));
            EXPECT_TRUE(near(at(c.w / 2, c.y + c.ph - 2), white));
        }
    }
}

// Every picture texel a different colour, opaque, so that any texel taken
// from elsewhere, or any filtering other than a blit's, shows.
void fillPictureWithNoise(uint32_t seed) {
    std::vector<uint8_t> texels((size_t)1280 * 720 * 4);
    uint32_t x = seed;
    for (size_t i = 0; i < texels.size(); i += 4) {
        x = x * 1664525u + 1013904223u;
        texels[i] = (uint8_t)(x >> 24);
        texels[i + 1] = (uint8_t)(x >> 16);
        texels[i + 2] = (uint8_t)(x >> 8);
        texels[i + 3] = 255;
    }
    glBindTexture(GL_TEXTURE_2D, plat->pictureTexture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1280, 720, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
}

// The window as the picture's blit would leave it: bars cleared black, the
// picture scaled into its place, linearly unless one to one.
void blitPicture() {
    const PictureFit f = plat->fit;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, plat->pictureFramebuffer);
    int y0 = plat->drawableHeight - f.y - f.height;
    bool same = f.width == plat->width && f.height == plat->height;
    glBlitFramebuffer(0, 0, plat->width, plat->height, f.x, y0, f.x + f.width, y0 + f.height, GL_COLOR_BUFFER_BIT,
                      same ? GL_NEAREST : GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// The picture shown before the frame's end comes alone; the frame's own
// present then shows it whole with the GUI over it.
struct AloneShown {
    std::vector<uint8_t> window;
    int64_t presents;
    bool presentNeeded;
};
AloneShown aloneShown;

void pictureShownAloneFrame() {
    pushTarget(nullptr);
    clearTarget(1, 1, 1, 1);
    drawRect(0, 0, 128, 128, 0xFFFF0000);
    popTarget();
    int64_t before = plat->presentCount;
    presentPictureAlone();
    aloneShown.window = readWindow(1280, 720);
    aloneShown.presents = plat->presentCount - before;
    aloneShown.presentNeeded = plat->presentNeeded;
    markedGuiWindow();
    platEndFrame();
}

TEST_F(WinWindow, APictureShownAloneComesWithoutTheGuiAndTheFrameShowsItWholeAfter) {
    ASSERT_TRUE(resizeTo(1280, 720));
    // The GUI window is on the screen first, so its absence below is seen.
    testFrame(markedFrame);
    testFrame(markedFrame);
    int64_t before = plat->presentCount;
    testFrame(pictureShownAloneFrame);
    EXPECT_EQ(aloneShown.presents, 1);
    EXPECT_TRUE(aloneShown.presentNeeded);
    const std::vector<uint8_t>& alone = aloneShown.window;
    ASSERT_EQ(alone.size(), (size_t)1280 * 720 * 4);
    auto at = [](const std::vector<uint8_t>& w, int x, int y) { return &w[((size_t)y * 1280 + x) * 4]; };
    const int gx = (int)(guiX + guiW / 2), gy = (int)(guiY + guiH / 2);
    EXPECT_TRUE(near(at(alone, 64, 64), red));
    EXPECT_TRUE(near(at(alone, gx, gy), white));
    // The frame's present: the whole picture again, the GUI over it.
    EXPECT_EQ(plat->presentCount, before + 2);
    EXPECT_FALSE(plat->presentNeeded);
    std::vector<uint8_t> shown = readWindow(1280, 720);
    EXPECT_TRUE(near(at(shown, 64, 64), red));
    EXPECT_TRUE(near(at(shown, gx, gy), green));
    EXPECT_TRUE(near(at(shown, 1279, 719), white));
}

// The picture is drawn onto the window rather than blitted there; every
// window pixel comes out as the blit puts it, scaled or not, whole or in
// boxes, and the GL state the renderer keeps is left as it was.
TEST_F(WinWindow, ThePictureLandsOnTheWindowExactlyAsABlitPutsIt) {
    struct Case {
        int w, h;
    };
    const Case cases[] = {{1280, 720}, {960, 540}, {1280, 600}, {800, 720}, {1001, 777}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        ASSERT_TRUE(resizeTo(c.w, c.h));
        updatePictureFit();
        fillPictureWithNoise((uint32_t)(c.w * 31 + c.h));
        blitPicture();
        std::vector<uint8_t> blitted = readWindow(c.w, c.h);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glClearColor(1, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // The renderer's own program, vertex array, texture and blending.
        Texture* sprite = createTexture(nullptr, 4, 4);
        glUseProgram(renderer->programs[programBatch].program);
        glBindVertexArray(renderer->batch.vertexArray);
        glEnable(GL_BLEND);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, sprite->glName);
        showPicture();
        GLint program = 0, vertexArray = 0, texture = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
        EXPECT_EQ((uint32_t)program, renderer->programs[programBatch].program);
        EXPECT_EQ((uint32_t)vertexArray, renderer->batch.vertexArray);
        EXPECT_EQ((uint32_t)texture, sprite->glName);
        EXPECT_TRUE(glIsEnabled(GL_BLEND));
        glBindVertexArray(renderer->vertexArray);
        destroyTexture(sprite);
        std::vector<uint8_t> drawn = readWindow(c.w, c.h);
        size_t differing = 0;
        for (size_t i = 0; i < drawn.size(); i++) differing += drawn[i] != blitted[i];
        EXPECT_EQ(differing, 0u);
    }

    // In boxes, one to one: inside them the new picture, elsewhere the old.
    ASSERT_TRUE(resizeTo(1280, 720));
    updatePictureFit();
    fillPictureWithNoise(1);
    blitPicture();
    std::vector<uint8_t> before = readWindow(1280, 720);
    fillPictureWithNoise(2);
    blitPicture();
    std::vector<uint8_t> after = readWindow(1280, 720);
    fillPictureWithNoise(1);
    blitPicture();
    fillPictureWithNoise(2);
    const PictureBox boxes[] = {{0, 0, 17, 9}, {100, 200, 612, 333}, {1279, 719, 1280, 720}, {640, 0, 1280, 1}};
    showPictureBoxes(boxes, 4);
    std::vector<uint8_t> shown = readWindow(1280, 720);
    size_t wrong = 0, inside = 0;
    for (int y = 0; y < 720; y++) {
        for (int x = 0; x < 1280; x++) {
            bool in = false;
            for (const PictureBox& b : boxes) in = in || (x >= b.x0 && x < b.x1 && y >= b.y0 && y < b.y1);
            inside += in;
            size_t at = ((size_t)y * 1280 + x) * 4;
            wrong += memcmp(&shown[at], in ? &after[at] : &before[at], 4) != 0;
        }
    }
    EXPECT_EQ(inside, (size_t)(17 * 9 + 512 * 133 + 1 + 640));
    EXPECT_EQ(wrong, 0u);
}

TEST_F(WinWindow, PointerIsMappedIntoThePictureForGameAndGui) {
    struct Case {
        int w, h;
        int windowX, windowY;    // where the pointer is put
        int pictureX, pictureY;  // where the game and the GUI see it
    };
    const Case cases[] = {
        {1280, 720, 640, 360, 640, 360},
        {960, 540, 480, 270, 640, 360},
        {960, 540, 30, 510, 40, 680},
        {1280, 600, 106 + 1067 / 2, 300, 640, 360},
        // In a bar: outside the picture.
        {1280, 600, 50, 300, -68, 360},
        {800, 720, 400, 100, 640, -56},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " at " + std::to_string(c.windowX) + "," +
                     std::to_string(c.windowY));
        ASSERT_TRUE(resizeTo(c.w, c.h));
        testFrame(markedFrame);
        moveMouse(c.windowX, c.windowY);
        testFrame(markedFrame);
        // One picture pixel spans more than one window pixel when smaller.
        EXPECT_NEAR(plat->mouseX, c.pictureX, 2);
        EXPECT_NEAR(plat->mouseY, c.pictureY, 2);
        testFrame(markedFrame);
        ImGuiIO& io = ImGui::GetIO();
        EXPECT_NEAR(io.MousePos.x, c.pictureX, 2);
        EXPECT_NEAR(io.MousePos.y, c.pictureY, 2);
        EXPECT_EQ(io.DisplaySize.x, 1280);
        EXPECT_EQ(io.DisplaySize.y, 720);
    }
}

TEST_F(WinWindow, FullscreenTogglesOnF11AndAltEnter) {
    ASSERT_FALSE(isFullscreen());
    struct Press {
        SDL_Keycode key;
        uint16_t mod;
        bool fullscreenAfter;
    };
    const Press presses[] = {
        {SDLK_F11, 0, true},
        {SDLK_F11, 0, false},
        {SDLK_RETURN, KMOD_LALT, true},
        {SDLK_RETURN, 0, true},  // Enter alone is no toggle
        {SDLK_KP_ENTER, KMOD_RALT, false},
    };
    for (const Press& p : presses) {
        SCOPED_TRACE(std::string(SDL_GetKeyName(p.key)) + (p.mod ? " with Alt" : ""));
        for (bool down : {true, false}) {
            SDL_Event e;
            memset(&e, 0, sizeof e);
            e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
            e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.sym = p.key;
            e.key.keysym.scancode = SDL_GetScancodeFromKey(p.key);
            e.key.keysym.mod = p.mod;
            e.key.windowID = SDL_GetWindowID(plat->window);
            SDL_PushEvent(&e);
            // Window events of the change may come first.
            for (int i = 0; i < 3; i++) testFrame(markedFrame);
        }
        EXPECT_EQ(isFullscreen(), p.fullscreenAfter);
        EXPECT_EQ(currentWindowPlacement().fullscreen, p.fullscreenAfter);
        EXPECT_TRUE(plat->running);
    }
}

TEST_F(WinWindow, KeptPlacementIsRestoredInsideTheScreen) {
    SDL_Rect screen;
    ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &screen), 0);
    struct Case {
        WindowPlacement kept;
        WindowPlacement shown;
    };
    const Case cases[] = {
        {{100, 50, 960, 540, false}, {100, 50, 960, 540, false}},
        // Partly off the screen's right edge: moved back inside.
        {{screen.w - 400, 10, 640, 360, false}, {screen.w - 640, 10, 640, 360, false}},
        // Where no screen is: centred.
        {{9000, 9000, 640, 360, false}, {(screen.w - 640) / 2, (screen.h - 360) / 2, 640, 360, false}},
        // Larger than the screen: the largest that fits, centred.
        {{0, 0, 4000, 2250, false}, {0, 0, screen.w, screen.w * 9 / 16, false}},
        // Fullscreen keeps the size it leaves to.
        {{200, 100, 800, 450, true}, {200, 100, 800, 450, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kept.x) + "," + std::to_string(c.kept.y) + " " + std::to_string(c.kept.width) +
                     "x" + std::to_string(c.kept.height));
        placeWindow(c.kept);
        for (int i = 0; i < 5; i++) testFrame(markedFrame);
        WindowPlacement now = currentWindowPlacement();
        EXPECT_EQ(now.width, c.shown.width);
        EXPECT_EQ(now.height, c.shown.height);
        if (c.shown.width < screen.w) {
            EXPECT_EQ(now.x, c.shown.x);
            EXPECT_EQ(now.y, c.shown.y);
        }
        EXPECT_EQ(now.fullscreen, c.shown.fullscreen);
        setFullscreen(false);
    }
}

}  // namespace
