// The game's sound table: every sound file with its volume, in load order.
#pragma once

#include <stdint.h>

struct SoundEntry {
    const char* path;
    float volume;
};

const int32_t soundTableCount = 66;
extern const SoundEntry soundTable[soundTableCount];
