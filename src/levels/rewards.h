// The reward pictures' tables: how many layers each character's stack has
// and which layers each cleared wave hides. The art generator draws the
// stacks and its review sheet from the same tables.
#pragma once

#include <stdint.h>

const int32_t rewardCharacterCount = 3;
// Every threshold hides at most two layers.
const int32_t maxHiddenLayers = 28;
// Layers of the stacks of characters 0, 1 and 2 ('A', 'B', 'C').
constexpr int32_t rewardLayerCounts[rewardCharacterCount] = {16, 17, 18};

// Layers in a character's stack; 0 for an unknown character.
int32_t rewardLayerCount(int32_t character);
// The layers hidden once waveNumber is reached, in the order they left, into
// out (room for maxHiddenLayers). Returns their number.
int32_t rewardHiddenLayers(int32_t character, int32_t waveNumber, int32_t* out);
