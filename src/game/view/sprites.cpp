// Sprite sheet loading, animation lookup and frame drawing.
#include "game/view/sprites.h"

#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "game/sim/game.h"
#include "game/view/loading.h"
#include "game/view/view.h"
#include "particles/particles.h"
#include "plat/plat.h"

// Turns .spr text into frame and animation tables, loads the atlas picture, and draws single
// frames centred on a point. A load goes through a SpriteSheet record: the view's fields are
// copied in, the loader replaces the tables or texture only once the new ones are complete, and
// the record is copied back. Animations refer to frames by index and slots point into the
// animation table, so the tables are replaced and freed together. Lookups and slotFrame hand out
// pointers into those tables, which last until the next successful sheet load.
static_assert(spriteSlotCount == animSlotCount, "one slot table for the sheet and the game");

// The view's sheet fields as one record, and back. The simulation's copy of
// the slots (its gun timing) is the frame's to set after a load.
static SpriteSheet viewSheet() {
    PLAT_ASSERT(game != nullptr);
    // animationCount stays 0 here because the view keeps no such count; freeing the tables does
    // not need it.
    SpriteSheet sheet = {};
    sheet.spriteTexture = view->spriteTexture;
    sheet.frames = view->frames;
    sheet.frameCount = view->frameCount;
    sheet.animations = view->animations;
    for (int32_t i = 0; i < spriteSlotCount; i++) sheet.animSlots[i] = view->animSlots[i];
    return sheet;
}

// After a successful load the view's old pointers refer to freed memory until this has run, so
// nothing may draw between the load and this call.
static void storeViewSheet(const SpriteSheet& sheet) {
    view->spriteTexture = sheet.spriteTexture;
    view->frames = sheet.frames;
    view->frameCount = sheet.frameCount;
    view->animations = sheet.animations;
    for (int32_t i = 0; i < spriteSlotCount; i++) view->animSlots[i] = sheet.animSlots[i];
}

struct SlotSetting {
    const char* name;
    float speed;
    bool loops;
    bool restOnFirstFrame;
};

// The row number is the slot id, so the order of rows matters. Each name is an animation prefix
// without the closing underscore, matched exactly. Row 0 has no name, which is why the loops over
// slots start at 1.
static const SlotSetting slotSettings[spriteSlotCount] = {
    {nullptr, 1.0f, false, false},
    {"enemy/enemy1", 0.2f, true, false},
    {"enemy/enemy2", 0.2f, true, false},
    {"enemy/enemy3", 0.2f, true, false},
    {"enemy/enemy4", 0.2f, true, false},
    {"tower/bullet3", 2.0f, false, false},
    {"tower/tower3", 1.0f, false, true},
    {"tower/tower1Gun", 1.0f, false, true},
    {"tower/tower2Gun", 1.0f, false, true},
};

void freeSpriteTables(SpriteSheet* sheet) {
    if (sheet->frames) {
        // Each frame owns its name, so names go before the array. A frame whose number lines were
        // never read is covered too, since the parser counts it as soon as it has a name.
        for (int32_t i = 0; i < sheet->frameCount; i++) free(sheet->frames[i].name);
        free(sheet->frames);
    }
    free(sheet->animations);
    sheet->frames = nullptr;
    sheet->frameCount = 0;
    sheet->animations = nullptr;
    sheet->animationCount = 0;
    // The slots pointed into the animation table just freed.
    for (int32_t i = 0; i < spriteSlotCount; i++) sheet->animSlots[i] = nullptr;
}

// Length of a frame name's animation prefix: up to its last underscore, or
// the whole name.
static int32_t prefixLength(const char* name) {
    // "tower/tower1Gun_3" gives 15, the length of "tower/tower1Gun"; a closing underscore counts
    // as well, so "tower/tower1_" gives 12.
    const char* underscore = strrchr(name, '_');
    return underscore ? (int32_t)(underscore - name) : (int32_t)strlen(name);
}

// Comparing the lengths first keeps "enemy/enemy10_0" out of the animation "enemy/enemy1", which a
// plain prefix comparison would let in.
static bool prefixEquals(const char* frameName, const char* animName) {
    int32_t n = prefixLength(frameName);
    return (int32_t)strlen(animName) == n && strncmp(frameName, animName, (size_t)n) == 0;
}

// Four integers like "%d %d %d %d", but with defined results: a line that
// does not hold four integers, or holds one out of range, is refused.
static bool parseFour(const char* line, int32_t out[4]) {
    const char* p = line;
    for (int32_t i = 0; i < 4; i++) {
        char* end = nullptr;
        // strtoll sets errno on overflow but does not reset it on success, so an older ERANGE
        // would otherwise refuse a good number.
        errno = 0;
        long long n = strtoll(p, &end, 10);
        // An unmoved end pointer means no digits were found, as on the third pass over "12 34".
        // Text after the fourth number is not looked at.
        if (end == p || errno == ERANGE || n < INT32_MIN || n > INT32_MAX) return false;
        out[i] = (int32_t)n;
        p = end;
    }
    return true;
}

static bool failSheet(SpriteSheet* built, const char* path, int32_t line, const char* reason) {
    if (line > 0) {
        printf("Sprite sheet %s rejected: line %d %s\n", path, line, reason);
    } else {
        printf("Sprite sheet %s rejected: %s\n", path, reason);
    }
    freeSpriteTables(built);
    return false;
}

bool parseSpriteSheet(const char* path, const char* text, int32_t length, SpriteSheet* out) {
    SpriteSheet built = {};
    // Room for every line the text holds, a trailing partial frame included,
    // so that no line can index past the table.
    int32_t lineFeeds = 0;
    for (int32_t i = 0; i < length; i++) {
        if (text[i] == '\n') lineFeeds++;
    }
    // Lines divided by three, rounded up: 7 line feeds can mean 8 lines, and (7 + 1 + 2) / 3 gives
    // 3 frames, the last one partial.
    int32_t capacity = (lineFeeds + 1 + 2) / 3;
    if (capacity > 0) {
        // Zeroed memory leaves unread names null, which free accepts.
        built.frames = (SpriteFrame*)calloc((size_t)capacity, sizeof(SpriteFrame));
        PLAT_ASSERT(built.frames != nullptr);
    }

    // Walk the lines; an empty line (or the end of the text) ends the parse.
    char buffer[sprLineMax + 1];
    int32_t pos = 0;
    int32_t lineIndex = 0;
    while (pos < length) {
        int32_t end = pos;
        while (end < length && text[end] != '\n') end++;
        int32_t lineLength = end - pos;
        if (lineLength == 0) break;
        if (lineLength > sprLineMax) {
            char reason[64];
            snprintf(reason, sizeof(reason), "is longer than %d characters", sprLineMax);
            return failSheet(&built, path, lineIndex + 1, reason);
        }
        memcpy(buffer, text + pos, (size_t)lineLength);
        buffer[lineLength] = 0;
        int32_t frameIndex = lineIndex / 3;
        if (frameIndex >= capacity) break;  // unreachable: capacity counts the lines
        SpriteFrame* frame = &built.frames[frameIndex];
        frame->index = frameIndex;
        int32_t numbers[4];
        switch (lineIndex % 3) {
            case 0:
                frame->name = dupString(buffer);
                // Counted at the name line, not when the frame is complete, so that a refusal on
                // the next two lines still frees this name.
                built.frameCount = frameIndex + 1;
                break;
            case 1:
                if (!parseFour(buffer, numbers))
                    return failSheet(&built, path, lineIndex + 1,
                                     "does not hold four integers (srcX srcY srcWidth srcHeight)");
                frame->srcX = numbers[0];
                frame->srcY = numbers[1];
                frame->srcWidth = numbers[2];
                frame->srcHeight = numbers[3];
                break;
            default:
                if (!parseFour(buffer, numbers))
                    return failSheet(
                        &built, path, lineIndex + 1,
                        "does not hold four integers (offsetX offsetY fullWidth fullHeight)");
                frame->offsetX = numbers[0];
                frame->offsetY = numbers[1];
                frame->fullWidth = numbers[2];
                frame->fullHeight = numbers[3];
                break;
        }
        lineIndex++;
        // Steps over the line feed; a last line without one puts pos at length and ends the loop.
        pos = end < length ? end + 1 : end;
    }
    // A frame cut short would keep zero sizes that nobody notices.
    if (lineIndex % 3 != 0) {
        char reason[96];
        snprintf(reason, sizeof(reason), "the frame starting on line %d has only %d of its 3 lines",
                 lineIndex - lineIndex % 3 + 1, lineIndex % 3);
        return failSheet(&built, path, 0, reason);
    }

    // Distinct animation names in order of first appearance.
    static char names[maxAnimations][animNameSize];
    int32_t nameCount = 0;
    for (int32_t f = 0; f < built.frameCount; f++) {
        const char* name = built.frames[f].name;
        int32_t n = prefixLength(name);
        bool known = false;
        for (int32_t a = 0; a < nameCount && !known; a++) known = prefixEquals(name, names[a]);
        if (known) continue;
        if (nameCount >= maxAnimations) {
            char reason[96];
            snprintf(reason, sizeof(reason), "more than %d animation names", maxAnimations);
            return failSheet(&built, path, 0, reason);
        }
        memcpy(names[nameCount], name, (size_t)n);  // n <= sprLineMax
        names[nameCount][n] = 0;
        nameCount++;
    }

    if (nameCount > 0) {
        // Allocated once at its final size: the slots keep pointers into this array, so it must
        // not move afterwards.
        built.animations = (Animation*)calloc((size_t)nameCount, sizeof(Animation));
        PLAT_ASSERT(built.animations != nullptr);
    }
    built.animationCount = nameCount;
    for (int32_t a = 0; a < nameCount; a++) {
        Animation* anim = &built.animations[a];
        memcpy(anim->name, names[a], sizeof(anim->name));
        anim->speed = 1.0f;
        for (int32_t f = 0; f < built.frameCount; f++) {
            if (!prefixEquals(built.frames[f].name, anim->name)) continue;
            if (anim->frameCount >= maxAnimFrames) {
                char reason[animNameSize + 64];
                snprintf(reason, sizeof(reason), "animation %s has more than %d frames",
                         anim->name, maxAnimFrames);
                return failSheet(&built, path, 0, reason);
            }
            // Frames join in file order; the number after the underscore is not read, so the order
            // in the .spr file is the order of play.
            anim->frameIndices[anim->frameCount++] = f;
        }
    }

    for (int32_t a = 0; a < nameCount; a++) {
        Animation* anim = &built.animations[a];
        for (int32_t id = 1; id < spriteSlotCount; id++) {
            // An animation that matches no slot keeps speed 1 and the zeroed flags, and can still
            // be used by its frames' names.
            if (strcmp(anim->name, slotSettings[id].name) != 0) continue;
            anim->speed = slotSettings[id].speed;
            anim->loops = slotSettings[id].loops;
            anim->restOnFirstFrame = slotSettings[id].restOnFirstFrame;
            built.animSlots[id] = anim;
        }
    }
    bool complete = true;
    for (int32_t id = 1; id < spriteSlotCount; id++) {
        if (built.animSlots[id]) continue;
        // Every missing slot is printed before the sheet is refused, so one run shows them all.
        printf("Anim number %d missing\n", id);
        complete = false;
    }
    if (!complete) return failSheet(&built, path, 0, "a required animation is missing");

    // out is written only from here on, so a refused sheet leaves it untouched. Its texture is
    // carried over because the text describes none.
    built.spriteTexture = out->spriteTexture;
    *out = built;
    return true;
}

bool loadSpriteSheet(SpriteSheet* sheet, const char* path) {
    // A parsed sheet has frames, since its slots need them, so null frames mean that no load has
    // succeeded yet.
    bool firstLoad = sheet->frames == nullptr;
    int32_t size = 0;
    // Only the start cannot go on without the file; a reload keeps the old frames.
    char* text = firstLoad ? readFile(path, &size) : tryReadFile(path, &size);
    if (!text) {
        printf("Sprite sheet %s missing, keeping the previous frames\n", path);
        return false;
    }
    SpriteSheet fresh = {};
    bool ok = parseSpriteSheet(path, text, size, &fresh);
    free(text);
    if (!ok) {
        // Without earlier tables there is nothing to fall back on, so a first load that fails to
        // parse stops here.
        PLAT_ASSERT(!firstLoad);
        printf("Sprite sheet %s keeps its previous frames\n", path);
        return false;
    }
    // The old tables go only after the new ones are whole. Frame and animation pointers taken
    // earlier are dead from here and must be looked up again.
    freeSpriteTables(sheet);
    fresh.spriteTexture = sheet->spriteTexture;
    *sheet = fresh;
    return true;
}

bool loadSpriteSheet() {
    SpriteSheet sheet = viewSheet();
    bool changed = loadSpriteSheet(&sheet, spriteSheetPath);
    // Stored on failure too, when the record still holds the same pointers as the view.
    storeViewSheet(sheet);
    return changed;
}

bool loadSpriteAtlas(SpriteSheet* sheet, const char* path) {
    // The texture, not the frame table, tells a first load from a reload here, so picture and
    // description can be loaded independently.
    if (!sheet->spriteTexture) {
        sheet->spriteTexture = loadPicture(path);
        Texture* t = sheet->spriteTexture;
        // A 2048 x 2048 picture has 4194304 pixels and prints as 25.000.
        int32_t used = t->width * t->height;
        printf("%d/%d (%0.3f) pixels of sprite sheet used\n", used, atlasReferencePixels,
               (double)used / (double)atlasReferencePixels * 100.0);
        return true;
    }
    // A half-written or broken picture must not end a running game.
    int32_t size = 0;
    char* bytes = tryReadFile(path, &size);
    Texture* fresh = bytes ? textureFromPng((const uint8_t*)bytes, size) : nullptr;
    free(bytes);
    if (!fresh) {
        printf("Failed to load image %s, keeping the previous atlas\n", path);
        return false;
    }
    // Destroyed only once its successor has decoded, so there is a texture to draw with
    // throughout.
    destroyTexture(sheet->spriteTexture);
    sheet->spriteTexture = fresh;
    return true;
}

bool loadSpriteAtlas() {
    SpriteSheet sheet = viewSheet();
    bool changed = loadSpriteAtlas(&sheet, spriteAtlasPath);
    storeViewSheet(sheet);
    return changed;
}

// A linear scan by string comparison for each call, with a printed line for each miss.
static SpriteFrame* findFrameIn(SpriteFrame* frames, int32_t count, const char* name) {
    for (int32_t i = 0; i < count; i++) {
        if (strEquals(frames[i].name, name)) return &frames[i];
    }
    printf("Couldn't find frame %s\n", name ? name : "(null)");
    return nullptr;
}

SpriteFrame* findFrame(const SpriteSheet* sheet, const char* name) {
    return findFrameIn(sheet->frames, sheet->frameCount, name);
}

SpriteFrame* findFrame(const char* name) {
    PLAT_ASSERT(game != nullptr);
    return findFrameIn(view->frames, view->frameCount, name);
}

static SpriteFrame* animFrameIn(SpriteFrame* frames, int32_t count, const Animation* animation,
                                int32_t index) {
    if (!animation || index < 0 || index >= animation->frameCount) return nullptr;
    int32_t f = animation->frameIndices[index];
    // Guards against an animation paired with a frame table it was not built from.
    if (f < 0 || f >= count) return nullptr;
    return &frames[f];
}

SpriteFrame* animFrame(const SpriteSheet* sheet, const Animation* animation, int32_t index) {
    return animFrameIn(sheet->frames, sheet->frameCount, animation, index);
}

SpriteFrame* slotFrame(int32_t animId, int32_t index) {
    PLAT_ASSERT(game != nullptr);
    if (animId <= animNone || animId >= spriteSlotCount) return nullptr;
    return animFrameIn(view->frames, view->frameCount, view->animSlots[animId], index);
}

// The frame sets the source, offset and pivot fields, replacing what params held there; scale,
// rotation and tint pass through, and x and y are added to.
SpriteParams frameSpriteParams(const SpriteFrame* frame, float x, float y,
                               const SpriteParams* params) {
    SpriteParams p = params ? *params : defaultSpriteParams();
    p.srcX = frame->srcX;
    p.srcY = frame->srcY;
    p.srcWidth = frame->srcWidth;
    p.srcHeight = frame->srcHeight;
    p.offsetX = frame->offsetX;
    p.offsetY = frame->offsetY;
    // Integer halves keep the pivot on a whole pixel: a full width of 33 gives 16.
    p.pivotX = (float)(frame->fullWidth / 2);
    p.pivotY = (float)(frame->fullHeight / 2);
    // With x 100.7 and pivot 16 the left edge is 84. Truncation goes towards zero, so x 10.5 gives
    // -5, not -6.
    p.x += truncf(x - p.pivotX);
    p.y += truncf(y - p.pivotY);
    return p;
}

void drawFrame(const SpriteSheet* sheet, const SpriteFrame* frame, float x, float y,
               const SpriteParams* params) {
    if (!frame || !sheet->spriteTexture) return;
    drawSprite(sheet->spriteTexture, frameSpriteParams(frame, x, y, params));
}

void drawFrame(const SpriteFrame* frame, float x, float y, const SpriteParams* params) {
    PLAT_ASSERT(game != nullptr);
    if (!frame || !view->spriteTexture) return;
    drawSprite(view->spriteTexture, frameSpriteParams(frame, x, y, params));
}

// This and drawParticleFrame pass frames as untyped pointers, so the particle code needs no
// knowledge of SpriteFrame; the cast back holds only for pointers from here.
static const void* findParticleFrame(const char* name) {
    return findFrame(name);
}

static void drawParticleFrame(const void* frame, float x, float y, const SpriteParams* params) {
    drawFrame((const SpriteFrame*)frame, x, y, params);
}

void lendFramesToParticles() {
    // Two functions are lent, not a table: they read the view record at each call and so use the
    // tables and texture of the latest load.
    particleFrames = {findParticleFrame, drawParticleFrame};
}
