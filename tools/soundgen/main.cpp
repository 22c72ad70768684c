// Sound generator: synthesizes every file of the game's sound table and
// writes it as Ogg Vorbis, 44100 Hz stereo.
//
//   brewfen_soundgen <output root> [name filter]
//
// Paths of the table ("assets/audio/...") are written under the output root.
// The output is identical on every run.
#include <stdio.h>
#include <string.h>

#include "levels/sounds.h"
#include "soundgen/ogg.h"
#include "soundgen/recipes.h"

// Vorbis can overshoot the input's peaks a little; the limiter leaves room
// and the decoded check below makes sure.
static const float limitCeiling = 0.8f;             // about -1.9 dBFS
static const float decodedCeiling = 0.8913f;         // -1 dBFS
static const uint32_t serialBase = 0x42524557u;      // fixed stream serials

static bool renderEntry(int32_t index, const char* path, const char* root) {
    int32_t kind = 0, variation = 0;
    const Recipe* recipe = findRecipe(path, kind, variation);
    if (!recipe) {
        printf("No recipe for %s\n", path);
        return false;
    }
    Clip clip = clipCreate(recipe->capacitySeconds);
    clipClear(clip);
    uint32_t seed = 1000u + (uint32_t)index * 7919u;
    recipe->render(clip, kind, variation, seed);

    if (recipe->fadeEdges) {
        // Take out DC and inaudible rumble, which waste headroom.
        clipFilter(clip, filterHigh, 30.0f, 0.0f, 0.707f);
        clipFadeEdges(clip, 0.004f, 0.008f);
    }
    if (recipe->loudnessDb != 0.0f) {
        float loudness = clipLoudness(clip);
        if (loudness > 0.0f) clipGain(clip, dbToGain(recipe->loudnessDb) / loudness);
        clipLimit(clip, limitCeiling, 0.002f, 0.06f);
    } else {
        float peak = clipPeak(clip);
        if (peak > 0.0f) clipGain(clip, limitCeiling / peak);
    }

    ByteBuffer bytes = bufferCreate(clip.length * 4 + 65536);
    DecodeInfo info = {};
    bool ok = false;
    for (int32_t attempt = 0; attempt < 12; attempt++) {
        if (!encodeOgg(clip, serialBase + (uint32_t)index, recipe->quality, path, bytes)) break;
        info = decodeCheck(bytes);
        if (!info.ok) break;
        if (info.peak <= decodedCeiling) {
            ok = true;
            break;
        }
        clipGain(clip, 0.97f);
    }
    char outPath[512];
    snprintf(outPath, sizeof(outPath), "%s/%s", root, path);
    if (ok) ok = writeFileAtomic(outPath, bytes);
    printf("%-40s %6.2f s  peak %6.2f dB  loudness %6.2f dB  %7d bytes%s\n", path,
           (double)clip.length / sampleRate, (double)gainToDb(info.peak), (double)gainToDb(clipLoudness(clip)),
           bytes.size, ok ? "" : "  FAILED");
    bufferFree(bytes);
    clipFree(clip);
    return ok;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        printf("usage: %s <output root> [name filter]\n", argv[0]);
        return 2;
    }
    const char* filter = argc > 2 ? argv[2] : nullptr;
    bool ok = true;
    for (int32_t i = 0; i < soundTableCount; i++) {
        if (filter && !strstr(soundTable[i].path, filter)) continue;
        ok = renderEntry(i, soundTable[i].path, argv[1]) && ok;
    }
    return ok ? 0 : 1;
}
