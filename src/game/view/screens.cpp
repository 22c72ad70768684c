// The screens around play, drawn into screenTarget, and the reward pictures
// that lose a layer per cleared wave.
#include "game/view/screens.h"

#include <math.h>
#include <stdio.h>

#include "game/sim/game.h"
#include "game/view/sprites.h"
#include "game/view/world.h"
#include "game/view/view.h"
#include "levels/levels.h"
#include "plat/plat.h"
#include "renderer/renderer.h"

// ---- Reward layers ----------------------------------------------------------------

static const char rewardLetters[rewardCharacterCount] = {'A', 'B', 'C'};

float rewardLayerAlpha(int32_t layer, const int32_t* hiddenLayers, int32_t hiddenCount,
                       float waveTime, float alpha) {
    for (int32_t i = 0; i < hiddenCount; i++) {
        if (hiddenLayers[i] == layer) alpha = 0.0f;
    }
    if (hiddenCount > 0 && hiddenLayers[hiddenCount - 1] == layer) alpha = 1.0f - waveTime / 2.0f;
    // Past the fade the value would go negative; above 1 it cannot brighten.
    if (alpha < 0.0f) alpha = 0.0f;
    if (alpha > 1.0f) alpha = 1.0f;
    return alpha;
}

// The stack with the fade timed by waveTime.
static void drawRewardStackAt(int32_t character, float x, float y, const SpriteParams* params,
                              const int32_t* hiddenLayers, int32_t hiddenCount, float waveTime) {
    int32_t layers = rewardLayerCount(character);
    if (!hiddenLayers) hiddenCount = 0;
    for (int32_t k = 1; k <= layers; k++) {
        SpriteParams p = params ? *params : defaultSpriteParams();
        p.x = x;
        p.y = y;
        p.alpha = rewardLayerAlpha(k, hiddenLayers, hiddenCount, waveTime, p.alpha);
        char name[32];
        snprintf(name, sizeof name, "reward%c%d", rewardLetters[character], (int)k);
        drawFrame(findFrame(name), 0.0f, 0.0f, &p);
    }
}

void drawRewardStack(int32_t character, float x, float y, const SpriteParams* params,
                     const int32_t* hiddenLayers, int32_t hiddenCount) {
    drawRewardStackAt(character, x, y, params, hiddenLayers, hiddenCount, game->waveTime);
}

static Vec2 rewardAnchorAt(float realTime) {
    double t = (double)realTime / 2.0;
    return Vec2{(float)(743.0 + 3.0 * sin(t)), (float)(588.0 + 10.0 * cos(t))};
}

Vec2 rewardAnchor() {
    return rewardAnchorAt(game->realTime);
}

// ---- Slow screens -------------------------------------------------------------------

// The title, the win screen and play's reward picture move slowly (the
// runes turn 3 and 6 degrees a second, the pictures bob 5 pixels a second at
// most), so they take a new pose ten times a second and are redrawn only
// when the pose changes; in between the layer, and so the window, stands as
// it was. A fade takes every step while it lasts.
const int32_t slowPoseSteps = 6;

float slowPoseTime(float realTime) {
    // A hair over, so that a clock a rounding short of a pose's start is in it.
    double poses = floor((double)realTime * 60.0 / slowPoseSteps + 0.001);
    return (float)(poses * slowPoseSteps / 60.0);
}

// Everything a slow screen's picture follows; the same key, the same picture.
struct ScreenPose {
    int32_t screen;  // 0 play's reward, 1 title, 2 win, 3 the red screen
    int32_t wave;    // the reward's layers follow it
    int32_t width, height;
    float time, fade;
    int64_t shade;  // the red screen's shade period
    bool ageConfirmed;
    int32_t character;
    const Texture* sprites;
    uint32_t spritesRevision;
    const SpriteFrame* frames;
    int32_t frameCount;
};

static ScreenPose drawnPose;
static uint32_t drawnRevision;

static bool samePose(const ScreenPose& a, const ScreenPose& b) {
    return a.screen == b.screen && a.wave == b.wave && a.width == b.width && a.height == b.height &&
           a.time == b.time && a.fade == b.fade && a.shade == b.shade && a.ageConfirmed == b.ageConfirmed &&
           a.character == b.character && a.sprites == b.sprites && a.spritesRevision == b.spritesRevision &&
           a.frames == b.frames && a.frameCount == b.frameCount;
}

// ---- Screens ----------------------------------------------------------------------

bool jumpScareNewShade(double seconds, int64_t* lastPeriod) {
    int64_t period = (int64_t)floor(seconds * (double)jumpScareShadesPerSecond);
    if (period == *lastPeriod) return false;
    *lastPeriod = period;
    return true;
}

// The shade is held between changes, timed by the wall clock so that a slow
// or fast frame rate never makes it flash faster.
struct JumpScareShade {
    bool started;
    TimeStamp start;
    int64_t period;
    uint32_t colour;
    float scaleX, scaleY;
};
static JumpScareShade jumpScareShade;

// Takes a new shade when its period came; returns the period. The clock
// starts at the red screen's first frame.
static int64_t jumpScarePeriod() {
    JumpScareShade* s = &jumpScareShade;
    TimeStamp now;
    getTime(&now);
    if (!s->started) {
        s->started = true;
        s->start = now;
        s->period = -1;
    }
    if (jumpScareNewShade((double)elapsedMs(s->start, now) / 1000.0, &s->period)) {
        int32_t red = randomInt(100, 255);
        s->colour = 0xFF000000u | ((uint32_t)red << 16);
        s->scaleX = randomRange(0.9f, 1.1f);
        s->scaleY = randomRange(0.9f, 1.1f);
    }
    return s->period;
}

static void drawJumpScare(int32_t w, int32_t h) {
    const JumpScareShade* s = &jumpScareShade;
    // The shade as a clear, the same texels as a drawn rectangle.
    clearTarget((float)((s->colour >> 16) & 0xFF) / 255.0f, 0.0f, 0.0f, 1.0f);
    SpriteParams p = defaultSpriteParams();
    p.scaleX = s->scaleX;
    p.scaleY = s->scaleY;
    drawFrame(findFrame("jumpscare"), (float)(w / 2), (float)(h / 2), &p);
}

static void drawTitle(int32_t w, int32_t h, const ScreenPose& pose) {
    // The dark ground as a clear, the same texels as a drawn rectangle
    // without a blended pass over the window.
    clearTarget(10.0f / 255.0f, 10.0f / 255.0f, 10.0f / 255.0f, 1.0f);
    const SpriteFrame* support = findFrame("supportIcon");
    if (support) {
        drawFrame(support, (float)(w - support->fullWidth / 2), (float)(h - support->fullHeight / 2));
    }

    // Both runes and the title text turn about rune1's centre.
    const SpriteFrame* rune1 = findFrame("rune1");
    SpriteParams p = defaultSpriteParams();
    p.x = (float)(w / 2);
    p.y = rune1 ? (float)(rune1->fullHeight / 2 - 100) : 0.0f;
    // A twentieth and a tenth of a degree a frame, by the frame clock.
    float frames = (float)((double)pose.time * 60.0);
    p.rotation = -0.05f * frames;
    drawFrame(rune1, 0, 0, &p);
    p.rotation = 0.1f * frames;
    drawFrame(findFrame("rune2"), 0, 0, &p);
    p.rotation = 0.0f;
    drawFrame(findFrame("titleText"), 0, 0, &p);

    double t = (double)pose.time / 2.0;
    const Vec2 previews[rewardCharacterCount] = {
        {(float)(w + 3.0 * sin(t)), (float)(350.0 + 10.0 * cos(t))},
        {(float)(3.0 * sin(t - 0.5)), (float)(350.0 + 10.0 * cos(t - 0.5))},
        {(float)(50.0 + 3.0 * sin(t - 0.5)), (float)(850.0 + 10.0 * cos(t - 0.5))},
    };
    for (int32_t c = 0; c < rewardCharacterCount; c++) {
        SpriteParams preview = defaultSpriteParams();
        if (c == 0) preview.scaleX = -1.0f;
        if (game->ageConfirmed && c != game->character) preview.tint = 0x88000000;
        drawRewardStack(c, previews[c].x, previews[c].y, &preview, nullptr, 0);
    }

    SpriteParams pear = defaultSpriteParams();
    pear.rotation = 90.0f;
    drawFrame(findFrame("pear"), (float)(w / 2), (float)(h / 2 + 110), &pear);
}

static void drawReward(const ShownClock& clock, const ScreenPose& pose) {
    int32_t hidden[maxHiddenLayers];
    int32_t count = rewardHiddenLayers(game->character, clock.waveNumber, hidden);
    Vec2 anchor = rewardAnchorAt(pose.time);
    drawRewardStackAt(game->character, anchor.x, anchor.y, nullptr, hidden, count, clock.waveTime);
}

static void drawWin(int32_t w, int32_t h, const ScreenPose& pose) {
    // The ground as a clear, as the title's.
    clearTarget(17.0f / 255.0f, 17.0f / 255.0f, 17.0f / 255.0f, 1.0f);
    SpriteParams p = defaultSpriteParams();
    p.alpha = pose.fade;
    drawFrame(findFrame("win"), (float)(w / 2), (float)(h / 2), &p);

    Vec2 anchor = rewardAnchorAt(pose.time);
    if (game->character == 0) {
        drawFrame(findFrame("rewardAFinal"), anchor.x, anchor.y);
    } else if (game->character == 1) {
        drawFrame(findFrame("rewardBFinal"), anchor.x, anchor.y - 100.0f);
    } else if (game->character == 2) {
        const SpriteFrame* final = findFrame("rewardCFinal");
        if (!final) return;
        SpriteParams big = defaultSpriteParams();
        big.scaleX = 1.2f;
        big.scaleY = 1.2f;
        drawFrame(final, (float)w - (float)final->fullWidth * 1.2f / 2.0f,
                  (float)h - (float)final->fullHeight * 1.2f / 2.0f, &big);
    }
}

// The pose of the screen shown now.
static ScreenPose currentPose(int32_t w, int32_t h, const ShownClock& clock) {
    ScreenPose pose = {};
    if (game->refused) {
        pose.screen = 3;
        pose.shade = jumpScarePeriod();
    } else if (!game->playing) {
        pose.screen = 1;
        pose.ageConfirmed = game->ageConfirmed;
    } else if (clock.waveNumber >= wonWave) {
        pose.screen = 2;
        // waveTime keeps growing; the fade ends at full opacity, and takes
        // every step while it lasts.
        pose.fade = clock.waveTime < 1.0f ? clock.waveTime : 1.0f;
    } else {
        // Play: the last hidden layer fades for two seconds of play; past
        // them it is gone, as it is at any later time.
        pose.wave = clock.waveNumber;
        int32_t hidden[maxHiddenLayers];
        if (rewardHiddenLayers(game->character, clock.waveNumber, hidden) > 0)
            pose.fade = clock.waveTime < 2.0f ? fmaxf(clock.waveTime, 0.0f) : 2.0f;
    }
    pose.width = w;
    pose.height = h;
    // The third character's final picture does not bob; the red screen
    // follows its shade alone.
    bool moves = pose.screen == 0 || pose.screen == 1 || (pose.screen == 2 && game->character != 2);
    if (moves) pose.time = slowPoseTime(game->realTime);
    pose.character = game->character;
    pose.sprites = view->spriteTexture;
    pose.spritesRevision = view->spriteTexture ? view->spriteTexture->revision : 0;
    pose.frames = view->frames;
    pose.frameCount = view->frameCount;
    return pose;
}

void drawScreens() {
    drawScreens(currentClock());
}

void drawScreens(const ShownClock& clock) {
    if (!drawingAvailable() || !view->screenTarget) return;
    int32_t w = renderer->width;
    int32_t h = renderer->height;
    ScreenPose pose = currentPose(w, h, clock);
    // A screen in the pose the layer already shows is left standing.
    if (renderer->drawEnabled && samePose(pose, drawnPose) &&
        drawnRevision == view->screenTarget->revision)
        return;
    // These begin with an opaque ground of their own over the whole layer.
    if (pose.screen != 0) {
        pushTarget(view->screenTarget);
    } else {
        beginLayer(view->screenTarget);
    }
    if (pose.screen == 3) {
        drawJumpScare(w, h);
    } else if (pose.screen == 1) {
        drawTitle(w, h, pose);
    } else if (pose.screen == 2) {
        drawWin(w, h, pose);
    } else {
        drawReward(clock, pose);
    }
    endLayer(view->screenTarget);
    if (renderer->drawEnabled) {
        drawnPose = pose;
        drawnRevision = view->screenTarget->revision;
    }
}
