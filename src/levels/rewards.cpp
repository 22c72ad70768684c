/*
 * Answers which picture layers are gone at a given wave by walking a constant table from threshold
 * 2 upwards and collecting the layers of one character.
 */
#include "levels/rewards.h"

// Up to two layers leave per threshold; 0 ends a row early.
struct HiddenRow {
    // Indexed by character, then by slot. Layer numbers start at 1, which leaves 0 free as the end
    // mark.
    int32_t layers[rewardCharacterCount][2];
};

// Rows for the thresholds 2 to 15, in the order the layers are hidden.
static const HiddenRow hiddenRows[14] = {
    {{{10, 0}, {15, 0}, {16, 0}}},  // 2
    {{{13, 0}, {16, 13}, {18, 2}}}, // 3
    {{{12, 0}, {10, 0}, {12, 0}}},  // 4
    {{{11, 0}, {9, 0}, {13, 15}}},  // 5
    {{{1, 0}, {17, 0}, {14, 0}}},   // 6
    {{{5, 6}, {14, 0}, {10, 0}}},   // 7
    {{{9, 0}, {5, 0}, {17, 1}}},    // 8
    {{{8, 0}, {6, 0}, {8, 0}}},     // 9
    {{{2, 0}, {7, 0}, {5, 0}}},     // 10
    {{{15, 0}, {3, 0}, {7, 0}}},    // 11
    {{{7, 0}, {12, 1}, {4, 0}}},    // 12
    {{{14, 0}, {11, 0}, {11, 0}}},  // 13
    {{{16, 0}, {8, 0}, {9, 0}}},    // 14
    {{{4, 0}, {4, 0}, {6, 0}}},     // 15
};

int32_t rewardLayerCount(int32_t character) {
    if (character < 0 || character >= rewardCharacterCount) return 0;
    return rewardLayerCounts[character];
}

int32_t rewardHiddenLayers(int32_t character, int32_t waveNumber, int32_t* out) {
    if (character < 0 || character >= rewardCharacterCount) return 0;
    int32_t count = 0;
    // Hidden layers add up over the waves: character 2 at wave 3 gets 16, then 18 and 2, so 3 is
    // returned. Waves below 2 give 0, and waves above 15 give the same as 15.
    for (int32_t threshold = 2; threshold <= 15 && waveNumber >= threshold; threshold++) {
        const int32_t* row = hiddenRows[threshold - 2].layers[character];
        for (int32_t i = 0; i < 2 && row[i] != 0; i++) out[count++] = row[i];
    }
    return count;
}
