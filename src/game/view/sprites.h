// The sprite atlas: named frames read from the .spr description, animations
// grouped by name prefix, the fixed animation slots and centred frame drawing.
#pragma once

#include <stdint.h>

#include "game/sim/anim.h"
#include "renderer/renderer.h"

// Longest .spr line (the line buffer holds one more byte for the zero).
const int32_t sprLineMax = 255;
const int32_t maxAnimations = 256;
// Equal to the game record's animSlotCount (checked where both are seen).
const int32_t spriteSlotCount = 9;
// Pixels of a 4096 x 4096 sheet, the reference for the usage line.
const int32_t atlasReferencePixels = 16777216;

const char* const spriteAtlasPath = "assets/sprites.png";
const char* const spriteSheetPath = "assets/sprites.spr";

struct SpriteFrame {
    char* name;  // owned
    int32_t srcX, srcY;
    int32_t srcWidth, srcHeight;
    int32_t offsetX, offsetY;
    int32_t fullWidth, fullHeight;
    int32_t index;
};

// The sheet's state as one record, for the loaders and their tests. The view
// record keeps the same fields itself (its length of animations excepted);
// the functions without a sheet argument work on those fields of `view`.
struct SpriteSheet {
    Texture* spriteTexture;
    SpriteFrame* frames;  // heap, frameCount records
    int32_t frameCount;
    Animation* animations;  // heap, animationCount records
    int32_t animationCount;
    Animation* animSlots[spriteSlotCount];  // slot 0 stays empty
};

// Parses .spr text into fresh tables in out (out's previous contents are
// ignored, not freed). On a malformed file, or when a slot animation is
// missing, prints the reason naming path, frees what it built and returns
// false. Pure: no GL, no files.
bool parseSpriteSheet(const char* path, const char* text, int32_t length, SpriteSheet* out);
// Frees the frame and animation tables and clears the slots; the texture stays.
void freeSpriteTables(SpriteSheet* sheet);

// Reads the .spr file and replaces the sheet's tables only once the whole
// file parsed and all eight slot animations were found. The first load of a
// sheet (no tables yet) stops the program on failure; a reload prints the
// reason and keeps the previous tables. Returns whether the tables changed.
bool loadSpriteSheet(SpriteSheet* sheet, const char* path);
// "assets/sprites.spr" into the view record.
bool loadSpriteSheet();

// First load: loadPicture, the picture decoded ahead when there is one (an
// undecodable file stops the program), and the usage line. Reload: a file that does not decode keeps the old texture.
// Returns whether the texture changed.
bool loadSpriteAtlas(SpriteSheet* sheet, const char* path);
// "assets/sprites.png" into the view record's spriteTexture.
bool loadSpriteAtlas();

// Exact, case-sensitive, first match; prints "Couldn't find frame %s\n" and
// returns null on a miss.
SpriteFrame* findFrame(const SpriteSheet* sheet, const char* name);
// In the view record's frames.
SpriteFrame* findFrame(const char* name);

// The frame an animation shows at that index; null if either is missing.
SpriteFrame* animFrame(const SpriteSheet* sheet, const Animation* animation, int32_t index);

// The sprite parameters drawFrame passes to drawSprite: the frame's full box
// centred on (x, y), its top-left on a whole pixel, params' x, y added.
SpriteParams frameSpriteParams(const SpriteFrame* frame, float x, float y,
                               const SpriteParams* params);
// Draws nothing for a null frame.
void drawFrame(const SpriteSheet* sheet, const SpriteFrame* frame, float x, float y,
               const SpriteParams* params = nullptr);
// With the view record's spriteTexture.
void drawFrame(const SpriteFrame* frame, float x, float y, const SpriteParams* params = nullptr);
// The view record's frame of an animation slot at an index; null when the
// slot is empty or the index out of range.
SpriteFrame* slotFrame(int32_t animId, int32_t index);
// Hands the particle bursts the view record's frames: they find and draw
// their frame names with findFrame and drawFrame.
void lendFramesToParticles();
