// The world picture: enemies, towers and their selection glow, bolts and
// blasts, the range circle, the placement preview, the bursts and the
// composition, with the draw passes the frame's last step runs after its
// stages.
#include "game/view/world.h"

#include <math.h>

#include "game/view/sprites.h"
#include "game/view/view.h"
#include "levels/levels.h"
#include "plat/plat.h"

WorldDrawing worldDrawing = {true};
LayerWork layerWork = {false, false};

const int32_t easeBounceOut = 29;
const int32_t easeQuarticOut = 8;
const float glowOutlineSize = 2.0f;
// How far the glow spreads beyond the tower: the outline's 2 pixels, then
// 4 of each blur pass (nine taps); rounded up.
const int32_t glowSpread = 8;
// How far a glow pass reads beyond the pixel it writes; the scratch targets
// are cleared this much wider so that no earlier tower is read.
const int32_t passReadReach = 8;
// The world is seen whole: window pixels at a zoom of 1.
const float viewZoom = 1.0f;

bool drawingAvailable() {
    return renderer != nullptr;
}

// Drawing reaches a target in this step.
static bool drawingOn() {
    return renderer != nullptr && renderer->drawEnabled;
}

void beginLayer(Texture* target) {
    if (!drawingAvailable() || !target) return;
    pushTarget(target);
    if (layerWork.everyLayer) {
        clearTarget(0, 0, 0, 0);
    } else {
        clearTouched();
    }
}

void endLayer(Texture* target) {
    if (!drawingAvailable() || !target) return;
    popTarget();
}

void letGoWhenUnused(Texture* target) {
    if (!target || !target->stored) return;
    beginLayer(target);
    endLayer(target);
}

// ---- Icons ----------------------------------------------------------------------------

struct IconStamp {
    const Texture* target;
    uint64_t inputs;      // with the sheet's, when last drawn
    uint32_t drawn;       // the target's revision after that drawing
    uint32_t placed;      // and when last placed by the GUI
};

// Every icon target the panels keep, with room to spare.
const int32_t maxIconStamps = 16;
static IconStamp iconStamps[maxIconStamps];

static IconStamp* iconStamp(const Texture* target) {
    for (IconStamp& s : iconStamps) {
        if (s.target == target) return &s;
    }
    for (IconStamp& s : iconStamps) {
        if (!s.target) {
            s = IconStamp{target, 0, 0, 0};
            return &s;
        }
    }
    return nullptr;
}

static uint64_t mixed(uint64_t h, uint64_t v) {
    h = (h ^ v) * 0x100000001B3ull;
    return h ^ (h >> 29);
}

bool beginIcon(Texture* target, uint64_t inputs) {
    if (!drawingAvailable() || !target) return false;
    // The sheet as the screens' poses follow it.
    uint64_t key = mixed(inputs, (uint64_t)(uintptr_t)view->spriteTexture);
    key = mixed(key, view->spriteTexture ? view->spriteTexture->revision : 0);
    key = mixed(key, (uint64_t)(uintptr_t)view->frames);
    key = mixed(key, (uint64_t)view->frameCount);
    IconStamp* s = iconStamp(target);
    if (s && renderer->drawEnabled && s->inputs == key && s->drawn == target->revision) return false;
    if (s) s->inputs = key;
    beginLayer(target);
    return true;
}

void endIcon(Texture* target) {
    endLayer(target);
    IconStamp* s = iconStamp(target);
    // With drawing off nothing reached it: drawn again when it is on.
    if (s) s->drawn = renderer->drawEnabled ? target->revision : 0;
}

void iconPlaced(const Texture* target, float x0, float y0, float x1, float y1) {
    if (!drawingAvailable() || !target) return;
    IconStamp* s = iconStamp(target);
    if (s && s->placed == target->revision) return;
    if (s) s->placed = target->revision;
    showAgain(PixelBox{(int32_t)floorf(x0), (int32_t)floorf(y0), (int32_t)ceilf(x1), (int32_t)ceilf(y1)});
}

// ---- Pixel boxes and scissoring -----------------------------------------------------

// Limits the clears and draws that follow to box in the current target.
static void limitTo(PixelBox box) {
    setScissor(box.x0, box.y0, box.x1, box.y1);
}

static void unlimit() {
    clearScissor();
}

// ---- Enemies ------------------------------------------------------------------------

// Low 8 bits of int(3 x slowTimer): stronger the longer the slow lasts, and
// wrapping past 255 (255 steps is 85 s of slow).
static uint32_t slowTintAlpha(float slowTimer) {
    float v = 3.0f * slowTimer;
    // Out of range (or NaN) a float-to-integer conversion is undefined.
    int64_t whole = (v > -9.0e18f && v < 9.0e18f) ? (int64_t)v : 0;
    return (uint32_t)(whole & 0xFF);
}

void drawEnemy(const Enemy* enemy) {
    if (!drawingOn()) return;
    const Animation* walk = enemy->animId > animNone && enemy->animId < animSlotCount
                                ? view->animSlots[enemy->animId]
                                : nullptr;
    if (walk) {
        SpriteParams params = defaultSpriteParams();
        params.tint = slowTintAlpha(enemy->slowTimer) << 24 | 0x000000FF;
        drawFrame(slotFrame(enemy->animId, animFrameAtTime(walk, enemy->animTime)), enemy->x,
                  enemy->y, &params);
    }

    int32_t x0 = (int32_t)(enemy->x - 10.0f);
    int32_t y0 = (int32_t)(enemy->y + enemy->radius + 5.0f);
    drawRect((float)(x0 - 1), (float)(y0 - 1), 22, 6, 0xFF000000);
    float fill = enemy->maxHp > 0 ? 20.0f * (float)enemy->hp / (float)enemy->maxHp : 0.0f;
    // A negative width would draw the bar mirrored to the left.
    if (fill < 0.0f) fill = 0.0f;
    if (fill > 20.0f) fill = 20.0f;
    drawRect((float)x0, (float)y0, (float)(int32_t)fill, 4, 0xFF00FF00);

    if (game->drawUnitCenters) drawCircle(enemy->x, enemy->y, 2, 0xFFFF0000);
    if (game->drawUnitHitboxes) drawCircle(enemy->x, enemy->y, enemy->radius, 0x8800FF00);
}

void drawEnemies(const StepSnapshot& shown) {
    for (int32_t i = 0; i < shown.enemyCount; i++) drawEnemy(&shown.enemies[i]);
}

// ---- Towers -------------------------------------------------------------------------

static int32_t towerAnimSlot(int32_t type) {
    switch (type) {
        case towerRapid: return animTower1Gun;
        case towerFreeze: return animTower2Gun;
        case towerBomb: return animTower3;
    }
    return animNone;
}

static const char* towerBodyName(int32_t type) {
    switch (type) {
        case towerRapid: return "tower/tower1_";
        case towerFreeze: return "tower/tower2_";
    }
    return nullptr;
}

int32_t towerAnimIndex(int32_t type, float animTime) {
    int32_t slot = towerAnimSlot(type);
    const Animation* anim = slot != animNone ? view->animSlots[slot] : nullptr;
    if (!anim) return 0;
    if (type == towerBomb) return animFrameAtProgress(anim, (float)((double)animTime / 1.3));
    return animFrameAtTime(anim, (float)((double)animTime / 0.3));
}

// How far a frame's pixels reach from the point it is centred on, at any
// rotation about that point.
static float frameReach(const SpriteFrame* f) {
    if (!f) return 0.0f;
    float left = (float)(f->offsetX - f->fullWidth / 2);
    float top = (float)(f->offsetY - f->fullHeight / 2);
    float dx = fmaxf(fabsf(left), fabsf(left + (float)f->srcWidth));
    float dy = fmaxf(fabsf(top), fabsf(top + (float)f->srcHeight));
    return sqrtf(dx * dx + dy * dy);
}

// The body frame (kinds 1, 2) and the animation frame the tower shows.
static void towerFrames(int32_t type, float animTime, SpriteFrame** body, SpriteFrame** moving) {
    const char* bodyName = towerBodyName(type);
    *body = bodyName ? findFrame(bodyName) : nullptr;
    int32_t slot = towerAnimSlot(type);
    *moving = slot != animNone ? slotFrame(slot, towerAnimIndex(type, animTime)) : nullptr;
}

PixelBox towerBounds(int32_t type, float x, float y, bool selected) {
    // Every frame of the animation, so the box does not depend on the time.
    const char* bodyName = towerBodyName(type);
    float reach = bodyName ? frameReach(findFrame(bodyName)) : 0.0f;
    int32_t slot = towerAnimSlot(type);
    const Animation* anim = slot != animNone ? view->animSlots[slot] : nullptr;
    for (int32_t i = 0; anim && i < anim->frameCount; i++) {
        reach = fmaxf(reach, frameReach(slotFrame(slot, i)));
    }
    // One pixel for the whole-pixel placement of frames, one for filtering.
    int32_t half = (int32_t)ceilf(reach) + 2;
    int32_t cx = (int32_t)floorf(x);
    int32_t cy = (int32_t)floorf(y);
    PixelBox box = {cx - half, cy - half, cx + half + 1, cy + half + 1};
    return selected ? grownBox(box, glowSpread) : box;
}

static bool defaultPlacement(const SpriteParams* p) {
    return !p || (p->x == 0.0f && p->y == 0.0f && p->scaleX == 1.0f && p->scaleY == 1.0f &&
                  p->rotation == 0.0f);
}

// Starts a pass into a scratch target: clears it around box and limits the
// drawing to box, or clears the whole target when passes are not bounded.
static void beginPass(Texture* target, PixelBox box, bool bounded) {
    pushTarget(target);
    if (bounded) limitTo(grownBox(box, passReadReach));
    clearTarget(0, 0, 0, 0);
    if (bounded) limitTo(box);
}

static void endPass(bool bounded) {
    if (bounded) unlimit();
    popTarget();
}

// Draws a scratch target onto the current target, limited to box.
static void drawScratch(Texture* scratch, PixelBox box, bool bounded, SpriteParams params) {
    if (bounded) limitTo(box);
    drawSprite(scratch, params);
    if (bounded) unlimit();
}

// The target a tower is drawn apart in. In the world layer that is the
// overlay layer: it is cleared and drawn after the towers, so it holds
// nothing of them by the time it is composed, and play needs no window-sized
// target for it alone. Anywhere else (the build window's icons) it is
// towerTarget, which gives its storage back when left unused.
static Texture* apartTarget() {
    if (renderer->currentTarget && renderer->currentTarget == view->worldTarget) return view->overlayTarget;
    return view->towerTarget;
}

// The outline of the tower in its target, blurred down then across.
// The glow is drawn at the tower's own scale, so the outline is blurred
// where it lies (a copy at scale 1 changes no texel), and the tower's
// target, drawn already, takes the vertical blur. The other scratch target
// is the range layer: only a selected tower glows, its range circle is
// drawn after the towers, and the range layer is cleared before that, so
// it holds nothing else by the time it is composed.
static void drawGlow(Texture* apart, PixelBox box, bool bounded, bool placedPlainly) {
    Texture* scratch[2] = {apart, view->rangeTarget};
    uint8_t strength = (uint8_t)(int32_t)(game->realPulse * 255.0f);
    beginPass(scratch[1], box, bounded);
    drawOutline(scratch[0], packArgb(strength, 255, 255, 255), glowOutlineSize);
    endPass(bounded);

    beginPass(scratch[0], box, bounded);
    drawBlurY(scratch[1]);
    endPass(bounded);

    beginPass(scratch[1], box, bounded);
    drawBlurX(scratch[0]);
    endPass(bounded);

    drawScratch(scratch[1], box, bounded && placedPlainly, defaultSpriteParams());
}

static void drawTowerFrames(int32_t type, SpriteFrame* body, SpriteFrame* moving, float x, float y,
                            float gunAngle) {
    if (type == towerBomb) {
        drawFrame(moving, x, y);
        return;
    }
    drawFrame(body, x, y);
    SpriteParams gun = defaultSpriteParams();
    gun.rotation = gunAngle;
    drawFrame(moving, x, y, &gun);
}

void drawTower(int32_t type, float x, float y, float gunAngle, float animTime, bool selected,
               const SpriteParams* params) {
    if (type < towerRapid || type > towerBomb) return;
    if (!drawingOn()) return;
    Texture* apart = apartTarget();
    if (!apart) return;

    SpriteFrame* body = nullptr;
    SpriteFrame* moving = nullptr;
    towerFrames(type, animTime, &body, &moving);
    PixelBox box = towerBounds(type, x, y, selected);
    bool bounded = worldDrawing.boundTowerPasses;
    bool plain = defaultPlacement(params);

    // Only the glow, and parameters for the whole tower (a turn, a scale, a
    // tint), need the tower apart in a target of its own.
    if (!selected && !params) {
        drawTowerFrames(type, body, moving, x, y, gunAngle);
        return;
    }

    beginPass(apart, box, bounded);
    drawTowerFrames(type, body, moving, x, y, gunAngle);
    endPass(bounded);

    drawScratch(apart, box, bounded && plain, params ? *params : defaultSpriteParams());
    if (selected) drawGlow(apart, box, bounded, plain);
}

void drawTowers(const StepSnapshot& shown) {
    for (int32_t i = 0; i < shown.towerCount; i++) {
        const Tower* t = &shown.towers[i];
        float gunAngle = toDegrees(angleTo(t->x, t->y, t->aim.x, t->aim.y));
        drawTower(t->type, t->x, t->y, gunAngle, t->sinceLastShot, t->id == shown.selectedTowerId,
                  nullptr);
    }
}

// ---- Bolts and blasts -----------------------------------------------------------------

void drawBullet(const Bullet* bullet, Vec2 position) {
    if (!drawingOn()) return;
    const char* name = bullet->type == towerFreeze ? "tower/bullet2_" : "tower/bullet1_";
    drawFrame(findFrame(name), position.x, position.y);
}

float blastGrowth(float t) {
    float s = (float)sin((double)t * 3.14159);
    return t < 0.35f ? ease(s, easeBounceOut) : ease(s, easeQuarticOut);
}

// A disc whose radius may come out negative for a tiny blast.
static void drawRing(float x, float y, float radius, uint32_t colour) {
    if (radius > 0.0f) drawCircle(x, y, radius, colour);
}

void drawBlast(const Bullet* bullet, float t) {
    if (!drawingOn()) return;
    float g = blastGrowth(t);
    float r = (float)bullet->radius;
    float x = bullet->x;
    float y = bullet->y;
    drawRing(x, y, lerp(32.0f, r, g), 0xFF2FFF91);
    drawRing(x, y, lerp(24.0f, r - 8.0f, g), lerpColour(0xFFFFFFFF, 0xFFB8FF53, g));
    drawRing(x, y, lerp(12.0f, r - 20.0f, g), lerpColour(0xFF78F3D4, 0xFFE2FF5C, g));
    drawRing(x, y, lerp(2.0f, r - 30.0f, g), lerpColour(0xFFFFFFFF, 0xFF2FFF91, g));
}

void drawBullets() {
    for (int32_t i = 0; i < game->bulletSlotsShown; i++) {
        const Bullet* b = &game->bullets[i];
        if (!b->shown) continue;
        if (b->type == towerBomb) {
            drawBlast(b, b->shownProgress);
        } else {
            drawBullet(b, b->shownAt);
        }
    }
}

// ---- Range, preview and composition -------------------------------------------------------

void drawRange(const StepSnapshot& shown) {
    if (!drawingOn()) return;
    const Tower* t = snappedTower(shown.selectedTowerId);
    if (!t) return;
    drawCircle(t->x, t->y, (float)towerRange(t->type, t->rangeLevel),
               lerpColour(0x22FFFFFF, 0x66FFFFFF, game->simPulse));
}

void drawPlacementPreview(int32_t kind, int32_t cellX, int32_t cellY, bool placeable) {
    if (!drawingOn()) return;
    uint32_t colour = placeable ? 0x88FFFFFF : 0x88FF0000;
    int32_t half = game->tileSize / 2;
    drawCircle((float)(cellX + half), (float)(cellY + half), (float)towerRange(kind, 0), colour);
    drawRect((float)cellX, (float)cellY, (float)game->tileSize, (float)game->tileSize, colour);
}

void drawPreview() {
    const PlacementPreview* p = &game->preview;
    if (p->kind != 0) drawPlacementPreview(p->kind, p->cellX, p->cellY, p->placeable);
}

void drawBursts() {
    if (!particlePool || !drawingAvailable()) return;
    renderer->camera.width = (float)renderer->width / viewZoom;
    renderer->camera.height = (float)renderer->height / viewZoom;
    drawParticles();
}

// The map's ground picture over the compose target's white, composed once
// and kept while the map's pictures stay the same, for a ground picture
// with gaps or translucent tiles. Window-sized, opaque; the top picture goes
// over it where it holds anything.
struct GroundCache {
    Texture* ground;
    const Texture* visual;
    uint32_t visualRevision;
};

static GroundCache groundCache;

// Where a layer can change the picture, in cells of the window: those
// where it holds anything, a pixel around included (the reach of the whole
// path's filtered draw).
static CellSet layerCells(const Texture* layer, PixelBox window) {
    CellSet set = emptyCells(window.x1, window.y1);
    addTouchedCells(layer, &set);
    return set;
}

// Draws a layer over the cells, in one draw.
static void drawLayerCells(Texture* layer, const CellSet* cells) {
    static PixelBox boxes[maxCellBoxes];
    if (!layer || noCells(cells)) return;
    drawLayerBoxes(layer, boxes, cellBoxes(cells, boxes));
}

// Clears the cells of the current target to opaque white.
static void clearCellsWhite(const CellSet* cells, PixelBox window) {
    static PixelBox boxes[maxCellBoxes];
    CellSet all = emptyCells(window.x1, window.y1);
    addCells(&all, window);
    CellSet left = cellsExcept(&all, cells);
    if (noCells(&left)) {
        clearTarget(1, 1, 1, 1);
        return;
    }
    int32_t count = cellBoxes(cells, boxes);
    for (int32_t i = 0; i < count; i++) {
        setScissor(boxes[i].x0, boxes[i].y0, boxes[i].x1, boxes[i].y1);
        clearTarget(1, 1, 1, 1);
    }
    if (count > 0) clearScissor();
}

// The ground as the whole path composes it, white under the map's ground
// picture: that picture itself when it covers the window opaquely (as a map
// of opaque tiles does), else the cache brought up to date. Null without a
// map picture to compose.
static Texture* groundPicture() {
    Texture* visual = view->visualLayerTexture;
    Texture* top = view->topLayerTexture;
    if (!visual || !top) return nullptr;
    GroundCache* g = &groundCache;
    if (boxContains(visual->opaque, PixelBox{0, 0, renderer->width, renderer->height})) {
        destroyTexture(g->ground);
        g->ground = nullptr;
        return visual;
    }
    bool sized = g->ground && g->ground->width == renderer->width && g->ground->height == renderer->height;
    if (sized && g->visual == visual && g->visualRevision == visual->revision) return g->ground;
    if (!sized) {
        destroyTexture(g->ground);
        g->ground = createTexture(nullptr, renderer->width, renderer->height);
    }
    pushTarget(g->ground);
    clearTarget(1, 1, 1, 1);
    drawSprite(visual, defaultSpriteParams());
    popTarget();
    g->visual = visual;
    g->visualRevision = visual->revision;
    return g->ground;
}

// The white of the compose target, the map's pictures while playing and
// the range and world layers between them, within the dirty cells.
static void composeWorld(PixelBox window, const CellSet* dirty) {
    CellSet range = layerCells(view->rangeTarget, window);
    CellSet world = layerCells(view->worldTarget, window);
    range = cellsBoth(&range, dirty);
    world = cellsBoth(&world, dirty);
    Texture* ground = game->playing ? groundPicture() : nullptr;
    if (!ground) {
        clearCellsWhite(dirty, window);
        if (game->playing && view->visualLayerTexture) drawLayerCells(view->visualLayerTexture, dirty);
        drawLayerCells(view->rangeTarget, &range);
        drawLayerCells(view->worldTarget, &world);
        if (game->playing && view->topLayerTexture) drawLayerCells(view->topLayerTexture, dirty);
        return;
    }
    // The ground, the layers, and the top picture where it holds anything.
    CellSet topCells = layerCells(view->topLayerTexture, window);
    CellSet top = cellsBoth(dirty, &topCells);
    drawLayerCells(ground, dirty);
    drawLayerCells(view->rangeTarget, &range);
    drawLayerCells(view->worldTarget, &world);
    drawLayerCells(view->topLayerTexture, &top);
}

// The layers in their order, each drawn whole, through effectTarget.
static void composeEveryLayer() {
    SpriteParams params = defaultSpriteParams();
    pushTarget(view->effectTarget);
    clearTarget(1, 1, 1, 1);
    if (game->playing && view->visualLayerTexture) drawSprite(view->visualLayerTexture, params);
    drawSprite(view->rangeTarget, params);
    drawSprite(view->worldTarget, params);
    if (game->playing && view->topLayerTexture) drawSprite(view->topLayerTexture, params);
    drawSprite(view->overlayTarget, params);
    drawSprite(view->screenTarget, params);
    drawSprite(view->debugTarget, params);
    popTarget();
    drawSprite(view->effectTarget, params);
}

const int32_t composedLayerCount = 7;

static void composedLayers(Texture* out[composedLayerCount]) {
    Texture* layers[composedLayerCount] = {view->rangeTarget,  view->worldTarget,        view->overlayTarget,
                                           view->screenTarget, view->debugTarget,        view->visualLayerTexture,
                                           view->topLayerTexture};
    for (int32_t i = 0; i < composedLayerCount; i++) out[i] = layers[i];
}

// What the composed picture is made of; the same key, the same picture.
struct ComposedKey {
    uint32_t layers[composedLayerCount];  // which textures, as made
    uint32_t revisions[composedLayerCount];
    bool playing;
    int32_t width, height;
};

static ComposedKey composedKey() {
    Texture* layers[composedLayerCount];
    composedLayers(layers);
    ComposedKey key = {};
    for (int32_t i = 0; i < composedLayerCount; i++) {
        key.layers[i] = layers[i] ? layers[i]->made : 0;
        key.revisions[i] = layers[i] ? layers[i]->revision : 0;
    }
    key.playing = game->playing;
    key.width = renderer->width;
    key.height = renderer->height;
    return key;
}

// The same textures stacked the same way, whatever they hold.
static bool sameLayout(const ComposedKey& a, const ComposedKey& b) {
    for (int32_t i = 0; i < composedLayerCount; i++) {
        if (a.layers[i] != b.layers[i]) return false;
    }
    return a.playing == b.playing && a.width == b.width && a.height == b.height;
}

static bool sameKey(const ComposedKey& a, const ComposedKey& b) {
    for (int32_t i = 0; i < composedLayerCount; i++) {
        if (a.revisions[i] != b.revisions[i]) return false;
    }
    return sameLayout(a, b);
}

// The picture last composed onto the window: what it was made of and the
// window's revision right after, so that a later draw into the window
// (anyone's) is seen; and whether effectTarget holds it too.
struct ShownPicture {
    bool valid;
    ComposedKey key;
    uint32_t windowRevision;
    bool kept;
    uint32_t effectRevision;
};

static ShownPicture shown;

static void noteShown(const ComposedKey& key) {
    shown.valid = true;
    shown.key = key;
    shown.windowRevision = renderer->windowRevision;
    shown.kept = layerWork.keepComposed;
    shown.effectRevision = view->effectTarget->revision;
}

// The window holds the last picture composed, with nothing drawn over it.
static bool windowHoldsShown() {
    return shown.valid && renderer->windowRevision == shown.windowRevision;
}

// The window already holds this picture (and effectTarget, when it is
// asked to keep it): nothing needs composing, and the frame need not be
// presented again for it.
// When the layers are kept composed in effectTarget, it still holds the
// last composition.
static bool composedStillKept() {
    return !layerWork.keepComposed || (shown.kept && view->effectTarget->revision == shown.effectRevision);
}

static bool pictureStands(const ComposedKey& key) {
    if (!windowHoldsShown() || !sameKey(key, shown.key) || !composedStillKept()) return false;
    if (plat) plat->pictureStands = true;
    return true;
}

// The cells to compose again: where a layer changed since the last
// composition, or all of them when the last one cannot be built on (the
// window drawn over since, another size, play begun or ended, the layers
// kept in effectTarget where they were not before). Every layer's changes
// are taken either way.
static CellSet dirtyCells(const ComposedKey& key, PixelBox window) {
    CellSet dirty = emptyCells(window.x1, window.y1);
    Texture* layers[composedLayerCount];
    composedLayers(layers);
    for (Texture* layer : layers) takeChanges(layer, &dirty);
    if (!windowHoldsShown() || !sameLayout(key, shown.key) || !composedStillKept()) addCells(&dirty, window);
    return dirty;
}

static ComposedKey heldKey;
static uint32_t heldRevision;

void composeHeldLayers() {
    // The map's pictures are shown only in play.
    if (drawingAvailable() && game->playing) refreshMapPictures();
    if (!drawingAvailable() || !view->effectTarget || !renderer->drawEnabled || layerWork.everyLayer) {
        composeLayers();
        return;
    }
    // Nothing moves while held: the picture composed once is drawn again.
    ComposedKey key = composedKey();
    bool same = heldRevision == view->effectTarget->revision && sameKey(key, heldKey);
    if (!same) {
        bool keep = layerWork.keepComposed;
        layerWork.keepComposed = true;
        composeLayers();
        layerWork.keepComposed = keep;
        heldKey = key;
        heldRevision = view->effectTarget->revision;
        return;
    }
    if (pictureStands(key)) return;
    pushTarget(nullptr);
    drawLayer(view->effectTarget, PixelBox{0, 0, renderer->width, renderer->height});
    popTarget();
    noteShown(key);
}

void composeLayers() {
    if (!drawingAvailable() || !view->effectTarget) return;
    if (game->playing) refreshMapPictures();
    if (layerWork.everyLayer) {
        shown.valid = false;
        composeEveryLayer();
        return;
    }
    if (!renderer->drawEnabled) return;
    // The picture kept for the paused board, once play goes on.
    if (!layerWork.keepComposed) letGoWhenUnused(view->effectTarget);
    ComposedKey key = composedKey();
    if (pictureStands(key)) return;
    PixelBox window = {0, 0, renderer->width, renderer->height};
    // Drawn into effectTarget, the picture reaches the window only in the
    // cells composed; the rest of the window holds the last one already,
    // unless something else was drawn there.
    bool windowHeld = windowHoldsShown();
    CellSet dirty = dirtyCells(key, window);
    // Layers drawn again just as they were change nothing.
    if (noCells(&dirty)) {
        noteShown(key);
        if (plat) plat->pictureStands = true;
        return;
    }
    // The compose target is cleared to opaque white and then drawn whole over
    // the window, so the layers can as well be drawn onto a white window.
    pushTarget(layerWork.keepComposed ? view->effectTarget : nullptr);
    Texture* upper[3] = {view->overlayTarget, view->screenTarget, view->debugTarget};
    // Nothing under a layer that covers the window opaquely shows.
    int32_t first = 0;
    bool covered = false;
    for (int32_t i = 2; i >= 0 && !covered; i--) {
        covered = upper[i] && boxContains(upper[i]->opaque, window);
        if (covered) first = i;
    }
    if (!covered) composeWorld(window, &dirty);
    for (int32_t i = first; i < 3; i++) {
        CellSet cells = layerCells(upper[i], window);
        cells = cellsBoth(&cells, &dirty);
        drawLayerCells(upper[i], &cells);
    }
    popTarget();
    if (layerWork.keepComposed) {
        if (!windowHeld) addCells(&dirty, window);
        drawLayerCells(view->effectTarget, &dirty);
    }
    noteShown(key);
}
