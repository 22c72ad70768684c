// The screens and the flow in a real window: the title with its windows, the
// character choice, the refusal screen, the reward pictures losing layers as
// waves are cleared, the win picture and the options window.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "imgui.h"
#include "imgui_internal.h"

#include <AL/al.h>

#include "audio/audio.h"
#include "game/sim/saves.h"
#include "game/view/sprites.h"
#include "game/ui/settings.h"
#include "game/ui/ui.h"
#include "game/view/world.h"
#include "game/view/view.h"
#include "guitest.h"
#include "levels/levels.h"
#include "wingame.h"

namespace {

const char* const ratingWindow = "Content notice: 18+";

// Sum of r + g + b over a rectangle, clipped to the picture.
double regionSum(const Picture& p, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    double sum = 0;
    for (int32_t y = y0 < 0 ? 0 : y0; y < y1 && y < p.height; y++) {
        for (int32_t x = x0 < 0 ? 0 : x0; x < x1 && x < p.width; x++) {
            const uint8_t* c = p.at(x, y);
            sum += c[0] + c[1] + c[2];
        }
    }
    return sum;
}

// Pixels of a rectangle whose colour is not (r, g, b).
int32_t countOther(const Picture& p, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t r,
                   uint8_t g, uint8_t b) {
    int32_t n = 0;
    for (int32_t y = y0; y < y1; y++) {
        for (int32_t x = x0; x < x1; x++) n += p.rgbIs(x, y, r, g, b) ? 0 : 1;
    }
    return n;
}

// Summed absolute channel differences, and the box holding every differing pixel.
struct Difference {
    double total = 0;
    int32_t minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
};

Difference difference(const Picture& a, const Picture& b) {
    Difference d;
    for (int32_t y = 0; y < a.height; y++) {
        for (int32_t x = 0; x < a.width; x++) {
            const uint8_t* p = a.at(x, y);
            const uint8_t* q = b.at(x, y);
            int32_t sum = 0;
            for (int32_t c = 0; c < 4; c++) sum += abs((int32_t)p[c] - (int32_t)q[c]);
            if (sum == 0) continue;
            d.total += sum;
            if (x < d.minX) d.minX = x;
            if (y < d.minY) d.minY = y;
            if (x > d.maxX) d.maxX = x;
            if (y > d.maxY) d.maxY = y;
        }
    }
    return d;
}

class WinScreens : public ::testing::Test {
protected:
    void SetUp() override {
        startWindowGame();
        // The composed picture is read back from effectTarget.
        layerWork = LayerWork{false, true};
        // Auto-sized windows take their size in their second frame.
        testFrame(gameFrame);
        testFrame(gameFrame);
    }

    // The screen layer for the current flags at a fixed clock, outside a frame.
    Picture screenAt(int32_t wave, float waveTime, float realTime = 4.0f) {
        game->waveNumber = wave;
        game->waveTime = waveTime;
        game->realTime = realTime;
        renderer->drawEnabled = true;
        drawScreens();
        return readTarget(view->screenTarget);
    }

    static ImGuiWindow* guiWindow(const char* name) { return ImGui::FindWindowByName(name); }

    // Whether the window was built in the last frame.
    static bool shown(const char* name) {
        ImGuiWindow* w = guiWindow(name);
        return w && w->Active;
    }

    // Points the real pointer at (x, y), runs a frame so the GUI sees the
    // hover, and checks that the widget named label of the window is hovered.
    void hover(const char* window, const char* label, ImVec2 at) {
        moveMouse((int)at.x, (int)at.y);
        testFrame(gameFrame);
        ImGuiWindow* w = guiWindow(window);
        ASSERT_NE(w, nullptr) << window;
        EXPECT_EQ(GImGui->HoveredId, ImHashStr(label, 0, w->ID))
            << label << " is not under the pointer at " << at.x << ", " << at.y;
    }

    // On the widget's drawn label.
    void hover(const char* window, const char* label) { hover(window, label, textCentre(label)); }

    // The GUI reads a button event in the frame after the one that pumps it.
    void click(const char* window, const char* label, ImVec2 at) {
        hover(window, label, at);
        pushMouseButton(SDL_BUTTON_LEFT, true);
        testFrame(gameFrame);
        testFrame(gameFrame);
        pushMouseButton(SDL_BUTTON_LEFT, false);
        testFrame(gameFrame);
        testFrame(gameFrame);
    }

    void click(const char* window, const char* label) { click(window, label, textCentre(label)); }

    void pressKey(SDL_Keycode key) {
        pushKey(key, true);
        testFrame(gameFrame);
        pushKey(key, false);
        testFrame(gameFrame);
    }

    void confirmAge() {
        click(ratingWindow, "I'm over 18");
        ASSERT_TRUE(game->ageConfirmed);
    }

    void startPlaying(int32_t character) {
        confirmAge();
        click(ratingWindow, characterNames[character]);
        ASSERT_EQ(game->character, character);
        click(ratingWindow, "Play");
        ASSERT_TRUE(game->playing);
    }

    // The options window keeps its state for the whole run.
    ImGuiWindow* expandOptions() {
        ImGuiWindow* options = guiWindow("Options");
        if (options && options->Collapsed) pressKey(SDLK_3);
        return guiWindow("Options");
    }

};

// ---- Title and flow -------------------------------------------------------------------

TEST_F(WinScreens, TitleShowsOnADarkBackgroundWithItsWindowsAndMusic) {
    EXPECT_FALSE(game->playing);
    testFrame(gameFrame);
    EXPECT_TRUE(shown("Story"));
    EXPECT_TRUE(shown(ratingWindow));
    EXPECT_FALSE(shown("Options"));
    ImGuiWindow* story = guiWindow("Story");
    EXPECT_EQ(story->Pos.x, 420.0f);
    EXPECT_EQ(story->Pos.y, 550.0f);
    EXPECT_EQ(guiWindow(ratingWindow)->Pos.x, 470.0f);

    ASSERT_NE(view->musicChannel, nullptr);
    EXPECT_TRUE(view->musicChannel->active);
    EXPECT_TRUE(view->musicChannel->loops);
    EXPECT_EQ(view->musicChannel->sound, view->sounds[soundMusic]);
    // Started once, not again every frame.
    SoundChannel* music = view->musicChannel;
    testFrame(gameFrame);
    EXPECT_EQ(view->musicChannel, music);
    // Once the title is shown the other draws' programs are built, before the
    // compiler is let go; those no draw uses are not.
    for (ProgramId id : {programTilemap, programOutline, programGaussianBlurX, programGaussianBlurY})
        EXPECT_NE(renderer->programs[id].program, 0u) << id;
    for (ProgramId id : {programRect, programCircle, programDefault, programTri3d, programEffects})
        EXPECT_EQ(renderer->programs[id].program, 0u) << id;

    Picture composed = readTarget(view->effectTarget);
    // Left of the rune, between the previews, the background shows.
    EXPECT_TRUE(composed.rgbIs(250, 650, 10, 10, 10));
    EXPECT_TRUE(composed.rgbIs(640, 700, 10, 10, 10));
    // The rune and title text stand at the top centre.
    EXPECT_GT(countOther(composed, 340, 0, 940, 300, 10, 10, 10), 600 * 300 / 10);
    // The map is not composed on the title.
    int32_t dark = 0;
    for (int32_t y = 0; y < composed.height; y += 8) {
        for (int32_t x = 0; x < composed.width; x += 8) dark += composed.rgbIs(x, y, 10, 10, 10) ? 1 : 0;
    }
    EXPECT_GT(dark, (composed.width / 8) * (composed.height / 8) / 3);
    savePicture(readWindow(), "win_screens_title.png");
}

TEST_F(WinScreens, ConfirmingAgeDimsThePreviewsNotChosenAndARadioButtonMovesTheChoice) {
    testFrame(gameFrame);
    // Preview 1 peeks in at the left edge, the mirrored preview 0 at the
    // right, the top of preview 2 at the bottom left.
    struct Box { int32_t x0, y0, x1, y1; };
    const Box boxes[3] = {{1150, 160, 1280, 540}, {0, 160, 130, 540}, {0, 660, 180, 720}};
    Picture before = screenAt(1, 0.0f);
    for (const Box& b : boxes) EXPECT_GT(regionSum(before, b.x0, b.y0, b.x1, b.y1), 1e5);

    confirmAge();
    EXPECT_EQ(game->character, 0);
    EXPECT_FALSE(game->playing);
    Picture confirmed = screenAt(1, 0.0f);
    EXPECT_EQ(regionSum(confirmed, 1150, 160, 1280, 540), regionSum(before, 1150, 160, 1280, 540));
    for (int32_t c = 1; c < 3; c++) {
        const Box& b = boxes[c];
        EXPECT_LT(regionSum(confirmed, b.x0, b.y0, b.x1, b.y1), 0.8 * regionSum(before, b.x0, b.y0, b.x1, b.y1)) << c;
    }
    // The choice shows its radio buttons; both answers stay available.
    testFrame(gameFrame);
    hover(ratingWindow, "I'm not over 18");

    click(ratingWindow, characterNames[1]);
    EXPECT_EQ(game->character, 1);
    Picture second = screenAt(1, 0.0f);
    EXPECT_EQ(regionSum(second, 0, 160, 130, 540), regionSum(before, 0, 160, 130, 540));
    for (int32_t c : {0, 2}) {
        const Box& b = boxes[c];
        EXPECT_LT(regionSum(second, b.x0, b.y0, b.x1, b.y1), 0.8 * regionSum(before, b.x0, b.y0, b.x1, b.y1)) << c;
    }
    click(ratingWindow, characterNames[2]);
    EXPECT_EQ(game->character, 2);
    EXPECT_FALSE(game->playing);
}

TEST_F(WinScreens, PlayStartsPlayWithTheMapComposed) {
    startPlaying(1);
    testFrame(gameFrame);
    EXPECT_FALSE(shown("Story"));
    EXPECT_FALSE(shown(ratingWindow));
    EXPECT_TRUE(shown("Options"));
    // Time runs now.
    float simTime = game->simTime;
    testFrame(gameFrame);
    EXPECT_GT(game->simTime, simTime);

    Picture composed = readTarget(view->effectTarget);
    int32_t dark = 0, samples = 0;
    for (int32_t y = 0; y < composed.height; y += 8) {
        for (int32_t x = 0; x < composed.width; x += 8) {
            dark += composed.rgbIs(x, y, 10, 10, 10) ? 1 : 0;
            samples++;
        }
    }
    EXPECT_LT(dark, samples / 50);
    // The reward picture stands in the lower right, over the map.
    Picture screen = readTarget(view->screenTarget);
    EXPECT_GT(regionSum(screen, 603, 400, 883, 720), 1e6);
    EXPECT_EQ(regionSum(screen, 0, 0, 500, 300), 0.0);
    savePicture(readWindow(), "win_screens_play.png");
}

TEST_F(WinScreens, DecliningShowsTheFlickeringRedScreenWithoutWindowsAndTheMusicGoesOn) {
    SoundChannel* music = view->musicChannel;
    ASSERT_NE(music, nullptr);
    int32_t screams = game->soundRequests[soundJumpscare];
    click(ratingWindow, "I'm not over 18");
    EXPECT_TRUE(game->refused);
    EXPECT_FALSE(game->playing);
    EXPECT_EQ(game->soundRequests[soundJumpscare], screams + 1);

    std::set<int32_t> reds;
    int32_t startPosition = music->position;
    bool musicMoved = false;
    // The shade changes at most three times a second: watch it for 1.5 s.
    TimeStamp watchStart;
    getTime(&watchStart);
    for (int32_t i = 0; i < 400; i++) {
        TimeStamp now;
        getTime(&now);
        if (i >= 8 && elapsedMs(watchStart, now) > 1500.0) break;
        testFrame(gameFrame);
        EXPECT_FALSE(shown("Story"));
        EXPECT_FALSE(shown(ratingWindow));
        EXPECT_EQ(ImGui::GetDrawData()->TotalVtxCount, 0);
        Picture window = readWindow();
        const uint8_t* corner = window.at(10, 10);
        EXPECT_GE(corner[0], 100);
        EXPECT_EQ(corner[1], 0);
        EXPECT_EQ(corner[2], 0);
        reds.insert(corner[0]);
        if (i == 0) savePicture(window, "win_screens_refused.png");
        musicMoved = musicMoved || music->position != startPosition;
    }
    EXPECT_GE(reds.size(), 3u);
    // The scared ghost stands in the middle, over the red.
    Picture screen = readTarget(view->screenTarget);
    EXPECT_FALSE(screen.rgbIs(640, 360, screen.at(10, 10)[0], 0, 0));

    EXPECT_EQ(view->musicChannel, music);
    EXPECT_TRUE(music->active);
    for (int32_t i = 0; i < 100 && !musicMoved; i++) {
        testFrame(gameFrame);
        musicMoved = music->position != startPosition;
    }
    EXPECT_TRUE(musicMoved);
}

// ---- Reward pictures ---------------------------------------------------------------------

TEST(RewardLayers, HiddenListsFollowTheWaveTable) {
    struct Case {
        int32_t character, wave;
        std::vector<int32_t> hidden;
    };
    const Case cases[] = {
        {0, 0, {}},
        {0, 1, {}},
        {0, 2, {10}},
        {1, 3, {15, 16, 13}},
        {2, 5, {16, 18, 2, 12, 13, 15}},
        {0, 7, {10, 13, 12, 11, 1, 5, 6}},
        {0, 10, {10, 13, 12, 11, 1, 5, 6, 9, 8, 2}},
        {1, 12, {15, 16, 13, 10, 9, 17, 14, 5, 6, 7, 3, 12, 1}},
        {3, 10, {}},
        {-1, 10, {}},
    };
    for (const Case& c : cases) {
        int32_t out[maxHiddenLayers];
        int32_t n = rewardHiddenLayers(c.character, c.wave, out);
        EXPECT_EQ(std::vector<int32_t>(out, out + n), c.hidden) << c.character << " at wave " << c.wave;
    }
    // At the end each character keeps exactly one layer.
    const int32_t kept[3] = {3, 2, 3};
    for (int32_t c = 0; c < 3; c++) {
        int32_t out[maxHiddenLayers];
        int32_t n = rewardHiddenLayers(c, 16, out);
        EXPECT_EQ(n, rewardLayerCount(c) - 1);
        std::set<int32_t> unique(out, out + n);
        EXPECT_EQ((int32_t)unique.size(), n);
        for (int32_t k = 1; k <= rewardLayerCount(c); k++) {
            EXPECT_EQ(unique.count(k) == 0, k == kept[c]) << c << " layer " << k;
        }
    }
}

TEST(RewardLayers, OnlyTheLastHiddenLayerFades) {
    const int32_t hidden[3] = {15, 16, 13};
    struct Case {
        int32_t layer;
        float waveTime, alpha;
    };
    const Case cases[] = {
        {13, 0.0f, 1.0f}, {13, 1.0f, 0.5f}, {13, 1.5f, 0.25f}, {13, 2.0f, 0.0f}, {13, 7.0f, 0.0f},
        {16, 0.0f, 0.0f}, {15, 0.0f, 0.0f}, {2, 0.0f, 1.0f},  {2, 9.0f, 1.0f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(rewardLayerAlpha(c.layer, hidden, 3, c.waveTime, 1.0f), c.alpha)
            << c.layer << " at " << c.waveTime;
    }
    EXPECT_FLOAT_EQ(rewardLayerAlpha(4, nullptr, 0, 0.0f, 0.6f), 0.6f);
}

class WinRewards : public WinScreens {
protected:
    void SetUp() override {
        WinScreens::SetUp();
        game->playing = true;
    }

    // The box a layer's pixels cover when its stack is centred on the anchor.
    void expectInsideLayer(const Difference& d, const char* layer) {
        const SpriteFrame* f = findFrame(layer);
        ASSERT_NE(f, nullptr);
        Vec2 a = rewardAnchor();
        float left = a.x - (float)(f->fullWidth / 2) + (float)f->offsetX;
        float top = a.y - (float)(f->fullHeight / 2) + (float)f->offsetY;
        EXPECT_GE(d.minX, (int32_t)left - 1) << layer;
        EXPECT_GE(d.minY, (int32_t)top - 1) << layer;
        EXPECT_LE(d.maxX, (int32_t)(left + (float)f->srcWidth) + 1) << layer;
        EXPECT_LE(d.maxY, (int32_t)(top + (float)f->srcHeight) + 1) << layer;
    }
};

TEST_F(WinRewards, WaveOneShowsEveryLayerAndWaveTwosLayerFadesOverTwoSeconds) {
    game->character = 0;
    Picture all = screenAt(1, 0.0f);
    EXPECT_GT(regionSum(all, 603, 388, 883, 720), 1e6);
    // Every layer draws: a stack without one of them looks different.
    for (int32_t k = 1; k <= rewardLayerCount(0); k++) {
        const int32_t without[1] = {k};
        renderer->drawEnabled = true;
        game->waveTime = 5.0f;
        pushTarget(view->screenTarget);
        clearTarget(0, 0, 0, 0);
        Vec2 a = rewardAnchor();
        drawRewardStack(0, a.x, a.y, nullptr, without, 1);
        popTarget();
        Difference d = difference(readTarget(view->screenTarget), all);
        EXPECT_GT(d.total, 0.0) << "layer " << k;
    }

    Picture start = screenAt(2, 0.0f);
    Picture half = screenAt(2, 1.0f);
    Picture gone = screenAt(2, 2.0f);
    Picture later = screenAt(2, 30.0f);
    EXPECT_EQ(difference(start, all).total, 0.0);
    Difference halfway = difference(half, all);
    Difference full = difference(gone, all);
    EXPECT_GT(halfway.total, 0.0);
    EXPECT_GT(halfway.total, 0.3 * full.total);
    EXPECT_LT(halfway.total, 0.7 * full.total);
    expectInsideLayer(full, "rewardA10");
    EXPECT_EQ(difference(later, gone).total, 0.0);
    savePicture(half, "win_screens_reward_fade.png");
}

TEST_F(WinRewards, TwoLayersHiddenByOneWaveOnlyTheLaterFades) {
    game->character = 1;
    Picture settled = screenAt(2, 10.0f);
    Picture cleared = screenAt(3, 0.0f);
    // Layer 16 went at once; 13 is still whole.
    Difference atOnce = difference(cleared, settled);
    EXPECT_GT(atOnce.total, 0.0);
    expectInsideLayer(atOnce, "rewardB16");
    Picture faded = screenAt(3, 2.0f);
    Difference fading = difference(faded, cleared);
    EXPECT_GT(fading.total, 0.0);
    expectInsideLayer(fading, "rewardB13");
}

TEST_F(WinRewards, LoadingASaveOfWaveNineShowsWaveTensLayersWithOnlyTheLastFading) {
    game->character = 0;
    game->waveNumber = 9;
    game->money = 1234;
    SaveWriter writer = {};
    initSaveWriter(&writer);
    saveGame(&writer);
    resetGame();
    SaveReader reader;
    initSaveReader(&reader, writer.buffer, writer.capacity);
    loadGame(&reader);
    ASSERT_EQ(game->waveNumber, 9);
    ASSERT_EQ(game->money, 1234);

    testFrame(gameFrame);
    EXPECT_EQ(game->waveNumber, 10);
    EXPECT_FLOAT_EQ(game->waveTime, 0.0f);
    EXPECT_TRUE(game->playing);
    int32_t hidden[maxHiddenLayers];
    int32_t n = rewardHiddenLayers(0, game->waveNumber, hidden);
    ASSERT_EQ(n, 10);
    EXPECT_EQ(hidden[n - 1], 2);
    EXPECT_FLOAT_EQ(rewardLayerAlpha(2, hidden, n, game->waveTime, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(rewardLayerAlpha(8, hidden, n, game->waveTime, 1.0f), 0.0f);

    // The screens are drawn before the wave stage, so the next frame shows
    // wave 10: the settled stack of wave 9 with layer 2 just starting to fade.
    float drawnAt = game->realTime;
    testFrame(gameFrame);
    savePicture(readWindow(), "win_screens_reward_wave10.png");
    Picture drawn = readTarget(view->screenTarget);
    Picture settled = screenAt(9, 10.0f, drawnAt);
    Difference gone = difference(screenAt(10, 2.0f, drawnAt), settled);
    Difference started = difference(drawn, settled);
    EXPECT_GT(gone.total, 0.0);
    expectInsideLayer(gone, "rewardA2");
    EXPECT_LT(started.total, 0.05 * gone.total);
    if (started.total > 0) expectInsideLayer(started, "rewardA2");
    free(writer.buffer);
}

TEST_F(WinRewards, WinPictureFadesInDuringTheFirstSecond) {
    const int32_t characters[3] = {0, 1, 2};
    for (int32_t c : characters) {
        game->character = c;
        Picture start = screenAt(16, 0.0f);
        // Left part of "win", clear of the final picture.
        for (int32_t y = 250; y < 470; y += 4) {
            for (int32_t x = 370; x < 600; x += 4) ASSERT_TRUE(start.rgbIs(x, y, 17, 17, 17)) << x << ", " << y;
        }
        Picture half = screenAt(16, 0.5f);
        Picture whole = screenAt(16, 1.0f);
        Picture after = screenAt(16, 4.0f);
        double halfway = regionSum(half, 370, 250, 600, 470) - regionSum(start, 370, 250, 600, 470);
        double full = regionSum(whole, 370, 250, 600, 470) - regionSum(start, 370, 250, 600, 470);
        EXPECT_NE(halfway, 0.0);
        EXPECT_GT(std::abs(full), std::abs(halfway) * 1.3);
        EXPECT_EQ(difference(after, whole).total, 0.0);
        // The final picture stands in the lower right, nothing in the upper left.
        EXPECT_GT(countOther(start, 600, 360, 1280, 720, 17, 17, 17), 20000) << c;
        EXPECT_EQ(countOther(start, 0, 0, 360, 240, 17, 17, 17), 0) << c;
        if (c == 2) savePicture(whole, "win_screens_win_c.png");
    }

    // Through frames: clearing wave 15 leads to the win screen, "win" fading in.
    game->character = 0;
    game->waveNumber = 15;
    game->waveScript.count = 0;
    game->waveStepPos = 0;
    testFrame(gameFrame);
    ASSERT_EQ(game->waveNumber, 16);
    EXPECT_FLOAT_EQ(game->waveTime, 0.0f);
    // The screens are drawn before the wave stage: the win screen follows
    // in the next frame, "win" still almost transparent.
    testFrame(gameFrame);
    Picture first = readTarget(view->screenTarget);
    double background = 3.0 * 17.0 * 230.0 * 220.0;
    EXPECT_TRUE(first.rgbIs(5, 5, 17, 17, 17));
    EXPECT_LT(regionSum(first, 370, 250, 600, 470), background * 1.1);
    for (int32_t i = 0; i < 60; i++) testFrame(gameFrame);
    EXPECT_GT(game->waveTime, 0.99f);
    EXPECT_EQ(game->waveNumber, 16);
    savePicture(readWindow(), "win_screens_win.png");
    Picture screen = readTarget(view->screenTarget);
    EXPECT_TRUE(screen.rgbIs(5, 5, 17, 17, 17));
    EXPECT_GT(countOther(screen, 370, 250, 600, 470, 17, 17, 17), 2000);
}

// The banner's lettering: the pale mint of "The fen is free" and the warm
// gold of "Victory!".
bool lettering(const uint8_t* p) {
    if (p[3] != 255) return false;
    bool mint = abs(p[0] - 0xC8) <= 10 && p[1] >= 245 && abs(p[2] - 0xF0) <= 10;
    bool gold = p[0] >= 245 && p[1] >= 150 && p[1] <= 248 && p[2] <= 200 && p[1] > p[2] + 40;
    return mint || gold;
}

TEST_F(WinRewards, TheWitchLeavesTheBannerLetteringClear) {
    // The banner alone, as the win screen places it.
    Texture* alone = createTexture(nullptr, plat->width, plat->height);
    pushTarget(alone);
    clearTarget(0, 0, 0, 0);
    drawFrame(findFrame("win"), (float)(plat->width / 2), (float)(plat->height / 2));
    popTarget();
    Picture banner = readTarget(alone);
    destroyTexture(alone);
    int32_t letters = 0, mint = 0;
    for (int32_t y = 0; y < banner.height; y++)
        for (int32_t x = 0; x < banner.width; x++) {
            letters += lettering(banner.at(x, y));
            mint += lettering(banner.at(x, y)) && banner.at(x, y)[2] > 200;
        }
    ASSERT_GT(mint, 300) << "no subtitle found";
    ASSERT_GT(letters, 3000);

    // Every witch, at the ends of her bobbing (the anchor swings with
    // realTime / 2 through sine and cosine).
    for (int32_t c = 0; c < rewardCharacterCount; c++) {
        game->character = c;
        for (float realTime : {0.0f, 3.14159f, 6.28318f, 9.42477f, 1.5f, 4.7f}) {
            Picture shown = screenAt(16, 4.0f, realTime);
            int32_t covered = 0;
            for (int32_t y = 0; y < banner.height; y++)
                for (int32_t x = 0; x < banner.width; x++) {
                    if (!lettering(banner.at(x, y))) continue;
                    const uint8_t* want = banner.at(x, y);
                    const uint8_t* got = shown.at(x, y);
                    bool same = true;
                    for (int ch = 0; ch < 3; ch++) same = same && abs(want[ch] - got[ch]) <= 3;
                    covered += !same;
                }
            EXPECT_EQ(covered, 0) << "witch " << c << " at realTime " << realTime;
            if (c == 1 && realTime == 0.0f) savePicture(shown, "win_screens_win_b.png");
        }
    }
}

// ---- Options -----------------------------------------------------------------------------

TEST_F(WinScreens, KeyThreeExpandsAndCollapsesTheOptionsWindow) {
    startPlaying(0);
    testFrame(gameFrame);
    ImGuiWindow* options = guiWindow("Options");
    ASSERT_NE(options, nullptr);
    EXPECT_TRUE(options->Collapsed);
    EXPECT_EQ(options->Pos.x, 950.0f);
    EXPECT_EQ(options->Pos.y, 590.0f);
    pressKey(SDLK_3);
    EXPECT_FALSE(options->Collapsed);
    EXPECT_GT(options->Size.y, ImGui::GetFrameHeight() * 2.0f);
    pressKey(SDLK_3);
    EXPECT_TRUE(options->Collapsed);
    // Another key leaves it alone.
    pressKey(SDLK_4);
    EXPECT_TRUE(options->Collapsed);
}

TEST_F(WinScreens, ThreeTypedIntoATextFieldLeavesTheOptionsWindowAlone) {
    startPlaying(0);
    pressKey(SDLK_BACKQUOTE);
    testFrame(gameFrame);
    testFrame(gameFrame);
    ASSERT_TRUE(game->debugWindowOpen);
    ImVec2 label;
    ASSERT_TRUE(findScreenText("Go to level", &label)) << screenRuns();
    // The number field's text box lies left of its step buttons and label.
    moveMouse((int)label.x - 80, (int)label.y + 5);
    testFrame(gameFrame);
    pushMouseButton(SDL_BUTTON_LEFT, true);
    testFrame(gameFrame);
    pushMouseButton(SDL_BUTTON_LEFT, false);
    testFrame(gameFrame);
    testFrame(gameFrame);
    ASSERT_TRUE(ImGui::GetIO().WantTextInput);
    // Real typing: the digit comes as a key press and as text.
    pushKey(SDLK_3, true);
    testFrame(gameFrame);
    SDL_Event e;
    memset(&e, 0, sizeof e);
    e.type = SDL_TEXTINPUT;
    e.text.windowID = SDL_GetWindowID(plat->window);
    e.text.text[0] = '3';
    SDL_PushEvent(&e);
    testFrame(gameFrame);
    pushKey(SDLK_3, false);
    testFrame(gameFrame);
    testFrame(gameFrame);
    EXPECT_EQ(panels.goToLevelInput, 3);
    EXPECT_TRUE(guiWindow("Options")->Collapsed);
}

TEST_F(WinScreens, RestartGameStartsAgainAtTheFirstWaveAndStaysInPlay) {
    startPlaying(2);
    ImGuiWindow* options = expandOptions();
    ASSERT_NE(options, nullptr);
    ASSERT_FALSE(options->Collapsed);
    game->money = 12;
    game->waveNumber = 8;
    game->health = 40;
    game->towers[0].active = true;
    game->towers[0].id = 999;
    click("Options", "Restart game");
    EXPECT_EQ(game->money, 1000);
    EXPECT_EQ(game->health, 100);
    EXPECT_FALSE(game->towers[0].active);
    EXPECT_EQ(game->waveNumber, 1);
    EXPECT_TRUE(game->playing);
    EXPECT_EQ(game->character, 2);
    // The reward picture shows every layer again.
    int32_t hidden[maxHiddenLayers];
    EXPECT_EQ(rewardHiddenLayers(game->character, game->waveNumber, hidden), 0);
}

TEST_F(WinScreens, MusicVolumeSliderEditsTheMusicChannel) {
    startPlaying(0);
    ImGuiWindow* options = expandOptions();
    ASSERT_NE(options, nullptr);
    ASSERT_FALSE(options->Collapsed);
    ASSERT_NE(view->musicChannel, nullptr);
    const ImGuiStyle& style = ImGui::GetStyle();
    float row = options->Pos.y + options->TitleBarHeight() + style.WindowPadding.y +
                ImGui::GetFrameHeight() * 1.5f + style.ItemSpacing.y;
    float left = options->Pos.x + style.WindowPadding.x;
    // A click at the slider's left end sets 0, at its right end 1.
    click("Options", "Music volume", ImVec2(left + 2.0f, row));
    EXPECT_NEAR(view->musicChannel->volume, 0.0f, 0.02f);
    click("Options", "Music volume", ImVec2(left + options->ItemWidthDefault - 3.0f, row));
    EXPECT_NEAR(view->musicChannel->volume, 1.0f, 0.02f);
}

// ---- The player's own volumes and the remembered notice ------------------------------------

class WinOwnSettings : public WinScreens {
protected:
    void TearDown() override {
        settings = defaultSettings;
        startAgeAnswer = ageUnanswered;
        applyVolumes();
    }

    static float alListenerGain() {
        ALfloat gain = -1.0f;
        alGetListenerf(AL_GAIN, &gain);
        return gain;
    }
};

TEST_F(WinOwnSettings, EffectsAndMasterSlidersSetTheirGainsAtOnceBesideTheMusic) {
    startPlaying(0);
    ImGuiWindow* options = expandOptions();
    ASSERT_NE(options, nullptr);
    ASSERT_FALSE(options->Collapsed);
    testFrame(gameFrame);
    // Two rows more than the first Options would still end above the screen's bottom.
    EXPECT_LE(options->Pos.y + options->Size.y, 720.0f);
    EXPECT_EQ(options->Pos.x, 950.0f);
    EXPECT_EQ(options->Pos.y, 590.0f);
    ImVec2 music, effects, effectsEnd, master, masterEnd;
    ASSERT_TRUE(findScreenText("Music volume", &music)) << screenRuns();
    ASSERT_TRUE(findScreenText("Effects", &effects, &effectsEnd)) << screenRuns();
    ASSERT_TRUE(findScreenText("Master", &master, &masterEnd)) << screenRuns();
    // The music's row stays the second; the new one comes right under it, as wide.
    const ImGuiStyle& style = ImGui::GetStyle();
    float musicRow = options->Pos.y + options->TitleBarHeight() + style.WindowPadding.y +
                     ImGui::GetFrameHeight() * 1.5f + style.ItemSpacing.y;
    EXPECT_NEAR(music.y + 6.0f, musicRow, 3.0f);
    EXPECT_NEAR(effects.y, music.y + ImGui::GetFrameHeight() + style.ItemSpacing.y, 1.0f);
    EXPECT_NEAR(master.y, effects.y, 0.5f);
    EXPECT_LE(masterEnd.x, options->Pos.x + options->Size.x - style.WindowPadding.x + 1.0f);

    SoundChannel* musicChannel = view->musicChannel;
    ASSERT_NE(musicChannel, nullptr);
    EXPECT_EQ(musicChannel->group, soundGroupMusic);
    float musicGain = channelGain(musicChannel);
    float row = effects.y + 6.0f;
    float left = options->Pos.x + style.WindowPadding.x;
    // The effects slider's left end: silence for the effects, not the music.
    click("Options", "Effects", ImVec2(left + 2.0f, row));
    EXPECT_NEAR(settings.effectsVolume, 0.0f, 0.02f);
    EXPECT_NEAR(mixer->groupGains[soundGroupEffects], 0.0f, 0.02f);
    EXPECT_FLOAT_EQ(channelGain(musicChannel), musicGain);
    SoundChannel* shot = playSound(view->sounds[soundJumpscare], false);
    ASSERT_NE(shot, nullptr);
    EXPECT_NEAR(channelGain(shot), 0.0f, 0.03f);
    shot->active = false;
    click("Options", "Effects", ImVec2(effects.x - style.ItemInnerSpacing.x - 3.0f, row));
    EXPECT_NEAR(settings.effectsVolume, 1.0f, 0.02f);
    EXPECT_NEAR(mixer->groupGains[soundGroupEffects], 1.0f, 0.02f);

    // The master slider: the listener's gain, on the output too.
    click("Options", "Master", ImVec2(effectsEnd.x + style.ItemSpacing.x + 2.0f, row));
    EXPECT_NEAR(settings.masterVolume, 0.0f, 0.02f);
    EXPECT_NEAR(mixer->listenerGain, 0.0f, 0.02f);
    if (mixer->context) {
        EXPECT_NEAR(alListenerGain(), 0.0f, 0.02f);
    }
    EXPECT_FLOAT_EQ(channelGain(musicChannel), musicGain);
    float masterMiddle = (effectsEnd.x + style.ItemSpacing.x + master.x - style.ItemInnerSpacing.x) / 2.0f;
    click("Options", "Master", ImVec2(masterMiddle, row));
    EXPECT_NEAR(settings.masterVolume, 0.5f, 0.05f);
    EXPECT_FLOAT_EQ(mixer->listenerGain, settings.masterVolume);
    if (mixer->context) {
        EXPECT_FLOAT_EQ(alListenerGain(), settings.masterVolume);
    }
    savePicture(readWindow(), "win_screens_ownvolumes.png");
}

TEST_F(WinOwnSettings, ARememberedYesSkipsTheQuestionUntilThePlayerAsksForIt) {
    settings.ageAnswer = ageOver18;
    startAgeAnswer = ageOver18;
    testFrame(gameFrame);
    testFrame(gameFrame);
    EXPECT_TRUE(game->ageConfirmed);
    EXPECT_TRUE(shown(ratingWindow));
    EXPECT_EQ(guiWindow(ratingWindow)->Pos.x, 470.0f);
    EXPECT_FALSE(onScreen("I'm over 18"));
    EXPECT_FALSE(onScreen("I'm not over 18"));
    EXPECT_TRUE(onScreen("Play"));
    EXPECT_TRUE(onScreen(characterNames[2]));
    savePicture(readWindow(), "win_screens_remembered.png");

    // Asked again: the question is back, the choice stays as after a yes.
    click(ratingWindow, "Ask the age question again");
    EXPECT_EQ(settings.ageAnswer, ageUnanswered);
    testFrame(gameFrame);
    EXPECT_TRUE(onScreen("I'm over 18"));
    EXPECT_TRUE(onScreen("I'm not over 18"));
    EXPECT_FALSE(onScreen("Ask the age question again"));
    EXPECT_TRUE(onScreen("Play"));
    confirmAge();
    EXPECT_EQ(settings.ageAnswer, ageOver18);
    click(ratingWindow, "Play");
    EXPECT_TRUE(game->playing);
    EXPECT_FALSE(game->refused);
}

TEST_F(WinOwnSettings, ARememberedNoGoesStraightToTheRedScreenWithOneScream) {
    int32_t screams = game->soundRequests[soundJumpscare];
    settings.ageAnswer = ageNotOver18;
    startAgeAnswer = ageNotOver18;
    for (int32_t i = 0; i < 5; i++) testFrame(gameFrame);
    EXPECT_TRUE(game->refused);
    EXPECT_FALSE(game->playing);
    EXPECT_EQ(game->soundRequests[soundJumpscare], screams + 1);
    EXPECT_FALSE(shown(ratingWindow));
    EXPECT_FALSE(shown("Story"));
    EXPECT_EQ(ImGui::GetDrawData()->TotalVtxCount, 0);
    ASSERT_NE(view->musicChannel, nullptr);
    EXPECT_TRUE(view->musicChannel->active);
    Picture window = readWindow();
    const uint8_t* corner = window.at(10, 10);
    EXPECT_GE(corner[0], 100);
    EXPECT_EQ(corner[1], 0);
    EXPECT_EQ(corner[2], 0);
}

TEST_F(WinOwnSettings, AnsweringTheNoticeRemembersTheAnswer) {
    click(ratingWindow, "I'm not over 18");
    EXPECT_TRUE(game->refused);
    EXPECT_EQ(settings.ageAnswer, ageNotOver18);
}

}  // namespace
