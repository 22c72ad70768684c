// Sound generator: synthesizes every file of the game's sound table,
// masters it to its family's loudness in play and writes it as Ogg Vorbis,
// 44100 Hz stereo.
//
//   brewfen_soundgen <output root> [name filter]
//
// Paths of the table ("assets/audio/...") are written under the output root.
// The output is identical on every run.
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "levels/sounds.h"
#include "plat/plat.h"
#include "soundgen/loudness.h"
#include "soundgen/ogg.h"
#include "soundgen/recipes.h"

namespace {

// Vorbis can overshoot the input's peaks a little; the limiter leaves room
// and the decoded check below makes sure.
const float limitCeiling = 0.8f;             // about -1.9 dBFS
const float decodedCeiling = 0.8913f;        // -1 dBFS
// Beyond this much limiting a hit loses its snap: a sound whose table
// volume asks for more stays short of its target instead.
const float mostLimitingDb = 6.0f;
const float mostMusicLimitingDb = 3.0f;
const float rumbleHz = 45.0f;
const float endThreshold = 0.001f;           // -60 dBFS
const float endFadeSeconds = 0.04f;
const float leadSeconds = 0.002f;
const uint32_t serialBase = 0x42524557u;     // fixed stream serials

typedef float (*Measure)(const Clip& clip);

float wholeLoop(const Clip& clip) {
    return integratedLufs(clip, 0, clip.length);
}

// Brings the clip to target with gain and, where its peaks stand in the
// way, limiting of at most mostDb; an effect is then ended where it has
// died away, which for a short sound changes what is measured, so each
// attempt is measured trimmed. Returns false when the ceiling left it
// short of the target; trimmed false when the sound would not die away.
bool masterTo(Clip& clip, float target, Measure measure, bool looped, float mostDb, float minSeconds,
              bool& trimmed) {
    Clip dry = clipCreate((float)clip.capacity / sampleRate);
    clipCopy(dry, clip);
    float peak = clipPeak(dry);
    trimmed = true;
    if (peak <= 0.0f) {
        clipFree(dry);
        return false;
    }
    float most = limitCeiling * dbToGain(mostDb) / peak;
    float gain = dbToGain(target - measure(dry));
    bool reached = true;
    for (int32_t attempt = 0; attempt < 8; attempt++) {
        bool atMost = gain >= most;
        if (atMost) gain = most;
        clipCopy(clip, dry);
        clipGain(clip, gain);
        if (gain * peak > limitCeiling) clipLimit(clip, limitCeiling, 0.002f, looped ? 0.15f : 0.06f, looped);
        if (!looped) trimmed = clipTrimTail(clip, endThreshold, endFadeSeconds, minSeconds);
        float miss = target - measure(clip);
        reached = miss < 0.3f;
        if (fabsf(miss) < 0.05f || (atMost && miss > 0.0f)) break;
        gain *= dbToGain(miss);
    }
    clipFree(dry);
    return reached;
}

struct FamilyLevels {
    float lowest;
    float highest;
    int32_t count;
    int32_t short_;
};

FamilyLevels families[4];

bool renderEntry(const SoundEntry& entry, int32_t index, const char* root) {
    int32_t kind = 0, variation = 0;
    const char* path = entry.path;
    const Recipe* recipe = findRecipe(path, kind, variation);
    if (!recipe) {
        printf("No recipe for %s\n", path);
        return false;
    }
    bool music = recipe->family == familyMusic;
    Clip clip = clipCreate(recipe->maxSeconds);
    clipClear(clip);
    recipe->render(clip, kind, variation, hashName(path));

    float volumeDb = gainToDb(entry.volume);
    float target = familyLufs(recipe->family) - volumeDb;
    bool reached, ok = true;
    if (music) {
        // The music filters its own rumble, round its loop.
        reached = masterTo(clip, target, wholeLoop, true, mostMusicLimitingDb, 0.0f, ok);
    } else {
        clipFilterSteep(clip, filterHigh, rumbleHz);
        // Two milliseconds of silence first: a hit's transient starting on
        // the very first sample would smear into a click once encoded.
        int32_t lead = secondsToFrames(leadSeconds);
        memmove(clip.left + lead, clip.left, sizeof(float) * (size_t)(clip.length - lead));
        memmove(clip.right + lead, clip.right, sizeof(float) * (size_t)(clip.length - lead));
        memset(clip.left, 0, sizeof(float) * (size_t)lead);
        memset(clip.right, 0, sizeof(float) * (size_t)lead);
        reached = masterTo(clip, target, loudestLufs, false, mostLimitingDb, recipe->minSeconds, ok);
        if (!ok) {
            printf("%s is still sounding %.1f dBFS at the end of its %.2f s\n", path,
                   (double)gainToDb(fmaxf(fabsf(clip.left[clip.length - 1]), fabsf(clip.right[clip.length - 1]))),
                   (double)recipe->maxSeconds);
        }
    }

    ByteBuffer bytes = bufferCreate(clip.length * 4 + 65536);
    Clip decoded = clipCreate((float)clip.length / sampleRate + 1.0f);
    DecodeInfo info = {};
    bool written = false;
    for (int32_t attempt = 0; attempt < 12 && ok; attempt++) {
        if (!encodeOgg(clip, serialBase + (uint32_t)index, recipe->quality, path, bytes)) break;
        info = decodeCheck(bytes, &decoded);
        if (!info.ok) break;
        if (info.peak <= decodedCeiling) {
            written = true;
            break;
        }
        clipGain(clip, 0.97f);
    }
    char outPath[512];
    snprintf(outPath, sizeof(outPath), "%s/%s", root, path);
    ok = ok && written && writeFile(outPath, bytes.data, bytes.size);

    // Measured on the decoded file, as the game will play it.
    float file = music ? wholeLoop(decoded) : loudestLufs(decoded);
    float inPlay = file + volumeDb;
    printf("%-36s %6.2f s  peak %6.2f dBFS  %6.1f LUFS  in play %6.1f (plan %5.1f)%s%s\n", path,
           (double)decoded.length / sampleRate, (double)gainToDb(info.peak), (double)file, (double)inPlay,
           (double)familyLufs(recipe->family), reached ? "" : "  short: peak ceiling", ok ? "" : "  FAILED");
    if (music && decoded.length > 0) {
        int32_t from = secondsToFrames(musicBreakdownFrom), to = secondsToFrames(musicBreakdownTo);
        printf("%-36s loudness range %.1f LU, breakdown %.1f LU under the rest\n", "", (double)loudnessRange(decoded),
               (double)(integratedLufsExcept(decoded, from, to) - integratedLufs(decoded, from, to)));
    }
    FamilyLevels& levels = families[recipe->family];
    if (levels.count == 0 || inPlay < levels.lowest) levels.lowest = inPlay;
    if (levels.count == 0 || inPlay > levels.highest) levels.highest = inPlay;
    levels.count++;
    if (!reached) levels.short_++;

    clipFree(decoded);
    bufferFree(bytes);
    clipFree(clip);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        printf("usage: %s <output root> [name filter]\n", argv[0]);
        return 2;
    }
    const char* filter = argc > 2 ? argv[2] : nullptr;
    bool ok = true;
    for (int32_t i = 0; i < soundTableCount; i++) {
        if (filter && !strstr(soundTable[i].path, filter)) continue;
        ok = renderEntry(soundTable[i], i, argv[1]) && ok;
    }
    printf("In play (LUFS):");
    for (int32_t f = 0; f < 4; f++) {
        const FamilyLevels& levels = families[f];
        if (levels.count == 0) continue;
        printf("  %s %.1f to %.1f (plan %.1f, %d short)", familyName((Family)f), (double)levels.lowest,
               (double)levels.highest, (double)familyLufs((Family)f), levels.short_);
    }
    printf("\n");
    return ok ? 0 : 1;
}
