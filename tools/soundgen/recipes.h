// Recipes: each sound of the table described on top of the building blocks,
// and the loudness plan that places every family in the game's mix.
#pragma once

#include <stdint.h>

#include "soundgen/dsp.h"

// Where each family lands in play: the file's loudness (LUFS, loudest
// 400 ms) plus its table volume in dB. The music counts its whole loop at
// the default volume, under the fighting but never lost beneath it.
enum Family : uint8_t {
    familyCombat,  // shots, hits, deaths, spawns
    familyEvent,   // placing, selling, upgrades, refusals, damage, the reveal
    familyScare,   // the refused content rating
    familyMusic,
};

const float combatLufs = -25.0f;
const float eventLufs = -22.0f;
const float scareLufs = -12.0f;
const float musicLufs = -33.0f;

float familyLufs(Family family);
const char* familyName(Family family);

// kind is the group number (enemy type, tower kind), variation the file
// number within its group; files with one number get it as both. The seed
// comes from the file's path.
typedef void (*RecipeFn)(Clip& clip, int32_t kind, int32_t variation, uint32_t seed);

struct Recipe {
    const char* name;    // path under assets/audio up to the numbers
    RecipeFn render;
    float maxSeconds;    // what is rendered; the sound must have died away before its end
    float minSeconds;    // padded with silence up to this: cues a crowded mixer must still play
    Family family;
    float quality;       // Vorbis VBR quality
};

// Finds the recipe for a table path such as "assets/audio/die/2/3.ogg".
const Recipe* findRecipe(const char* path, int32_t& kind, int32_t& variation);

// The music renders its whole loop; its end flows into its start.
void renderMusic(Clip& clip, int32_t kind, int32_t variation, uint32_t seed);
const float musicSeconds = 153.6f;
// The quiet breakdown is the fifth of the loop's eight sections.
const float musicBreakdownFrom = musicSeconds * 4.0f / 8.0f;
const float musicBreakdownTo = musicSeconds * 5.0f / 8.0f;
