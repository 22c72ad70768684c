// Recipes: each sound of the table described on top of the building blocks.
#pragma once

#include <stdint.h>

#include "soundgen/dsp.h"

// kind is the group number (enemy type, tower kind), variation the file
// number within its group; files with one number get it as both.
typedef void (*RecipeFn)(Clip& clip, int32_t kind, int32_t variation, uint32_t seed);

struct Recipe {
    const char* name;    // path under assets/audio up to the numbers
    RecipeFn render;
    float capacitySeconds;
    float loudnessDb;    // target short-term loudness; 0 normalises the peak instead
    bool fadeEdges;      // false for the music, whose end flows into its start
    float quality;       // Vorbis VBR quality
};

// Finds the recipe for a table path such as "assets/audio/die/2/3.ogg".
const Recipe* findRecipe(const char* path, int32_t& kind, int32_t& variation);

void renderMusic(Clip& clip, int32_t kind, int32_t variation, uint32_t seed);
