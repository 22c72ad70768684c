// The .spr parser on arbitrary text: it must reject or build tables whose
// every index and slot stays inside what it allocated.
#include <string.h>

#include "fuzzutil.h"
#include "game/view/sprites.h"

// One input is parsed into a local sheet, which is then walked in order of dependence: frames, the
// animations that index them, and the slots that point at animations. Lookups and frame selection
// are called on the way and their results held to the same bounds. A refused text returns without
// freeing the sheet, so the parser itself must release whatever it had allocated by then.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzScope scope;
    if (size > (1u << 20)) return 0;
    SpriteSheet sheet = {};
    // Not zero-terminated on purpose: the parser must honour the length.
    if (!parseSpriteSheet("fuzz.spr", (const char*)data, (int32_t)size, &sheet)) return 0;

    FUZZ_CHECK(sheet.frameCount > 0 && sheet.frames != nullptr);
    FUZZ_CHECK(sheet.animationCount > 0 && sheet.animations != nullptr);
    for (int32_t i = 0; i < sheet.frameCount; i++) {
        const SpriteFrame* f = &sheet.frames[i];
        FUZZ_CHECK(f->name != nullptr);
        FUZZ_CHECK((int32_t)strlen(f->name) <= sprLineMax);
        FUZZ_CHECK(f->index == i);
        SpriteFrame* found = findFrame(&sheet, f->name);
        // Names may repeat: if frames 2 and 5 share one, the search for frame 5 may return frame
        // 2, but never a later frame.
        FUZZ_CHECK(found != nullptr && found <= f && strcmp(found->name, f->name) == 0);
        SpriteParams p = frameSpriteParams(f, 640.0f, 360.0f, nullptr);
        FUZZ_CHECK(p.srcWidth == f->srcWidth && p.srcHeight == f->srcHeight);
    }
    for (int32_t a = 0; a < sheet.animationCount; a++) {
        const Animation* anim = &sheet.animations[a];
        FUZZ_CHECK(fuzzTerminated(anim->name, animNameSize));
        FUZZ_CHECK(anim->frameCount > 0 && anim->frameCount <= maxAnimFrames);
        for (int32_t k = 0; k < anim->frameCount; k++) {
            FUZZ_CHECK(anim->frameIndices[k] >= 0 && anim->frameIndices[k] < sheet.frameCount);
        }
    }
    FUZZ_CHECK(sheet.animSlots[animNone] == nullptr);
    for (int32_t id = 1; id < spriteSlotCount; id++) {
        const Animation* anim = sheet.animSlots[id];
        // A slot left null fails here as well, so an accepted sheet must supply an animation for
        // each id from 1 up.
        FUZZ_CHECK(anim >= sheet.animations && anim < sheet.animations + sheet.animationCount);
        // Runs from the very start to far beyond a short animation, where the index must still
        // fall inside it.
        const float times[] = {0.0f, 0.05f, 0.5f, 3.7f, 1000.0f};
        for (float t : times) {
            int32_t index = animFrameAtTime(anim, t);
            FUZZ_CHECK(index >= 0 && index < anim->frameCount);
            FUZZ_CHECK(animFrame(&sheet, anim, index) != nullptr);
        }
        // The end value 1.0 is the edge: with 4 frames, 0.999 times 4 gives index 3, but 1.0 times
        // 4 gives 4, one past the last.
        const float progress[] = {0.0f, 0.3f, 0.999f, 1.0f};
        for (float p : progress) {
            int32_t index = animFrameAtProgress(anim, p);
            FUZZ_CHECK(index >= 0 && index < anim->frameCount);
        }
    }
    freeSpriteTables(&sheet);
    FUZZ_CHECK(sheet.frames == nullptr && sheet.animations == nullptr && sheet.frameCount == 0);
    return 0;
}
