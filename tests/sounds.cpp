// The generated sound files: format, lengths, levels in play, spectra,
// endings, variety, the music's loop seam and a repeatable generator.
#include <gtest/gtest.h>

#include <ebur128.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <complex>
#include <vector>

// Declarations only: the decoder itself comes from the stb library.
#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include "levels/sounds.h"

namespace {

const float minusOneDb = 0.891251f;

struct Decoded {
    bool ok;
    int32_t channels;
    int32_t rate;
    int32_t frames;
    float* samples;  // interleaved stereo
};

bool readWhole(const char* path, unsigned char** data, int32_t* size) {
    FILE* file = fopen(path, "rb");
    if (!file) return false;
    fseek(file, 0, SEEK_END);
    long length = ftell(file);
    fseek(file, 0, SEEK_SET);
    *data = (unsigned char*)malloc((size_t)length + 1);
    bool ok = fread(*data, 1, (size_t)length, file) == (size_t)length;
    fclose(file);
    *size = (int32_t)length;
    return ok;
}

Decoded decodeFile(const char* path) {
    Decoded result = {};
    unsigned char* data = nullptr;
    int32_t size = 0;
    if (!readWhole(path, &data, &size)) {
        free(data);
        return result;
    }
    int error = 0;
    stb_vorbis* decoder = stb_vorbis_open_memory(data, size, &error, nullptr);
    if (decoder) {
        stb_vorbis_info info = stb_vorbis_get_info(decoder);
        result.channels = info.channels;
        result.rate = (int32_t)info.sample_rate;
        int32_t capacity = (int32_t)stb_vorbis_stream_length_in_samples(decoder);
        result.samples = (float*)calloc((size_t)capacity * 2 + 2, sizeof(float));
        while (result.frames < capacity) {
            int got = stb_vorbis_get_samples_float_interleaved(decoder, 2, result.samples + result.frames * 2,
                                                               (capacity - result.frames) * 2);
            if (got <= 0) break;
            result.frames += got;
        }
        stb_vorbis_close(decoder);
        result.ok = result.frames == capacity && capacity > 0;
    }
    free(data);
    return result;
}

void freeDecoded(Decoded& d) {
    free(d.samples);
    d = Decoded{};
}

float seconds(const Decoded& d) {
    return (float)d.frames / 44100.0f;
}

float peakOf(const Decoded& d) {
    float peak = 0.0f;
    for (int32_t i = 0; i < d.frames * 2; i++) peak = fmaxf(peak, fabsf(d.samples[i]));
    return peak;
}

// Loudness by EBU R128 (K-weighted, LUFS): the loudest 400 ms of a sound,
// or all of it when it is shorter.
float loudestLufs(const Decoded& d) {
    ebur128_state* state = ebur128_init(2, 44100, EBUR128_MODE_M);
    const int32_t window = 17640, hop = 441;
    double best = -HUGE_VAL;
    if (d.frames < window) {
        ebur128_add_frames_float(state, d.samples, (size_t)d.frames);
        ebur128_loudness_window(state, (unsigned long)((int64_t)d.frames * 1000 / 44100), &best);
    } else {
        ebur128_add_frames_float(state, d.samples, (size_t)window);
        ebur128_loudness_momentary(state, &best);
        for (int32_t at = window; at + hop <= d.frames; at += hop) {
            ebur128_add_frames_float(state, d.samples + (size_t)at * 2, (size_t)hop);
            double value = -HUGE_VAL;
            ebur128_loudness_momentary(state, &value);
            best = fmax(best, value);
        }
    }
    ebur128_destroy(&state);
    return (float)fmax(best, -120.0);
}

// The whole of a looping piece, gated as R128 does.
float integratedLufs(const Decoded& d) {
    ebur128_state* state = ebur128_init(2, 44100, EBUR128_MODE_I);
    ebur128_add_frames_float(state, d.samples, (size_t)d.frames);
    double value = -HUGE_VAL;
    ebur128_loudness_global(state, &value);
    ebur128_destroy(&state);
    return (float)fmax(value, -120.0);
}

// Share of the energy above hz, from Hann-windowed spectra overlapping by half.
double energyShareAbove(const Decoded& d, double hz) {
    const int32_t size = 2048;
    std::vector<std::complex<double>> bins(size);
    double above = 0.0, total = 0.0;
    for (int32_t start = -size / 2; start < d.frames; start += size / 2) {
        for (int32_t c = 0; c < 2; c++) {
            for (int32_t i = 0; i < size; i++) {
                int32_t f = start + i;
                double w = 0.5 - 0.5 * cos(2.0 * M_PI * i / size);
                bins[i] = f >= 0 && f < d.frames ? d.samples[f * 2 + c] * w : 0.0;
            }
            // Iterative radix-2 FFT.
            for (int32_t i = 1, j = 0; i < size; i++) {
                int32_t bit = size >> 1;
                for (; j & bit; bit >>= 1) j ^= bit;
                j ^= bit;
                if (i < j) std::swap(bins[i], bins[j]);
            }
            for (int32_t length = 2; length <= size; length <<= 1) {
                std::complex<double> step = std::polar(1.0, -2.0 * M_PI / length);
                for (int32_t i = 0; i < size; i += length) {
                    std::complex<double> w = 1.0;
                    for (int32_t k = 0; k < length / 2; k++) {
                        std::complex<double> u = bins[i + k], v = bins[i + k + length / 2] * w;
                        bins[i + k] = u + v;
                        bins[i + k + length / 2] = u - v;
                        w *= step;
                    }
                }
            }
            for (int32_t i = 0; i <= size / 2; i++) {
                double power = std::norm(bins[i]);
                total += power;
                if (i * 44100.0 / size > hz) above += power;
            }
        }
    }
    return total > 0.0 ? above / total : 0.0;
}

const char* nameOf(const char* path) {
    return path + strlen("assets/audio/");
}

bool startsWith(const char* text, const char* prefix) {
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

// A group is the files that share everything but the last number:
// "die/2/1.ogg" and "die/2/3.ogg", "select/1.ogg" and "select/2.ogg".
void groupOf(const char* path, char* group, size_t size) {
    snprintf(group, size, "%s", path);
    char* slash = strrchr(group, '/');
    if (slash && slash[1] >= '0' && slash[1] <= '9') *slash = 0;
}

struct LengthClass {
    const char* name;  // prefix under assets/audio
    float minSeconds;
    float maxSeconds;
    bool fadedEdges;
};

// Music loops for two to three minutes; the moments last a second or more;
// the two cues that must never be dropped by a crowded mixer last just over
// a second; a shot is over before its tower can fire again, so shots do
// not pile up; every other effect is shorter than one second.
const LengthClass lengthClasses[] = {
    {"music.ogg", 120.0f, 180.0f, false},
    {"shoot/1/", 0.05f, 0.2f, true},
    {"shoot/2/", 0.05f, 0.3f, true},
    {"jumpscare.ogg", 1.2f, 1.8f, true},
    {"reveal/", 1.0f, 2.0f, true},
    {"win.ogg", 1.0f, 4.0f, true},
    {"waveStart/", 1.0f, 4.0f, true},
    {"upgrade.ogg", 1.0f, 2.0f, true},
    {"takeDamage.ogg", 1.0f, 2.0f, true},
};

LengthClass classOf(const char* path) {
    for (const LengthClass& c : lengthClasses) {
        if (startsWith(nameOf(path), c.name)) return c;
    }
    return LengthClass{"short", 0.05f, 0.999f, true};
}

// Decodes the whole table.
struct Table {
    Decoded files[soundTableCount];
};

Table* loadTable() {
    Table* table = (Table*)calloc(1, sizeof(Table));
    for (int32_t i = 0; i < soundTableCount; i++) table->files[i] = decodeFile(soundTable[i].path);
    return table;
}

void freeTable(Table* table) {
    for (int32_t i = 0; i < soundTableCount; i++) freeDecoded(table->files[i]);
    free(table);
}

// The files are only read, so the suite decodes them once.
class SoundFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() { table = loadTable(); }
    static void TearDownTestSuite() {
        freeTable(table);
        table = nullptr;
    }
    static Table* table;
};

Table* SoundFiles::table = nullptr;

TEST_F(SoundFiles, EveryTableFileDecodesAsStereo44100) {
    for (int32_t i = 0; i < soundTableCount; i++) {
        const Decoded& d = table->files[i];
        SCOPED_TRACE(soundTable[i].path);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.channels, 2);
        EXPECT_EQ(d.rate, 44100);
    }
}

TEST_F(SoundFiles, LengthsFitTheirClass) {
    for (int32_t i = 0; i < soundTableCount; i++) {
        const Decoded& d = table->files[i];
        SCOPED_TRACE(soundTable[i].path);
        ASSERT_TRUE(d.ok);
        LengthClass c = classOf(soundTable[i].path);
        EXPECT_GE(seconds(d), c.minSeconds);
        EXPECT_LE(seconds(d), c.maxSeconds);
    }
}

TEST_F(SoundFiles, PeaksStayAtOrBelowMinusOneDb) {
    for (int32_t i = 0; i < soundTableCount; i++) {
        SCOPED_TRACE(soundTable[i].path);
        ASSERT_TRUE(table->files[i].ok);
        EXPECT_LE(peakOf(table->files[i]), minusOneDb);
    }
}

TEST_F(SoundFiles, NoFileIsSilentAndBothSidesSound) {
    for (int32_t i = 0; i < soundTableCount; i++) {
        const Decoded& d = table->files[i];
        SCOPED_TRACE(soundTable[i].path);
        ASSERT_TRUE(d.ok);
        EXPECT_GT(loudestLufs(d), -40.0f);
        double left = 0.0, right = 0.0;
        for (int32_t f = 0; f < d.frames; f++) {
            left += fabs(d.samples[f * 2]);
            right += fabs(d.samples[f * 2 + 1]);
        }
        EXPECT_GT(left, 0.0);
        EXPECT_GT(right, 0.0);
        // Neither side is far quieter than the other.
        EXPECT_LT(fabs(20.0 * log10(left / right)), 6.0);
    }
}

// An effect fades in and out, and it has died away below -60 dBFS before
// its file ends: nothing is cut off while it can still be heard.
TEST_F(SoundFiles, EffectsStartAndEndWithoutClicks) {
    const int32_t edge = 8;
    const int32_t ending = 441;  // 10 ms
    const float minusSixtyDb = 0.001f;
    for (int32_t i = 0; i < soundTableCount; i++) {
        const Decoded& d = table->files[i];
        if (!classOf(soundTable[i].path).fadedEdges) continue;
        SCOPED_TRACE(soundTable[i].path);
        ASSERT_TRUE(d.ok);
        ASSERT_GT(d.frames, 4 * edge);
        for (int32_t f = 0; f < edge; f++) {
            for (int32_t c = 0; c < 2; c++) {
                EXPECT_LT(fabsf(d.samples[f * 2 + c]), 0.02f) << "frame " << f;
                EXPECT_LT(fabsf(d.samples[(d.frames - 1 - f) * 2 + c]), 0.02f) << "frame from end " << f;
            }
        }
        float tail = 0.0f;
        for (int32_t i = (d.frames - ending) * 2; i < d.frames * 2; i++) tail = fmaxf(tail, fabsf(d.samples[i]));
        EXPECT_LT(tail, minusSixtyDb);
    }
}

TEST_F(SoundFiles, VariationsInAGroupDiffer) {
    int32_t pairs = 0;
    for (int32_t i = 0; i < soundTableCount; i++) {
        char groupA[256];
        groupOf(soundTable[i].path, groupA, sizeof(groupA));
        for (int32_t j = i + 1; j < soundTableCount; j++) {
            char groupB[256];
            groupOf(soundTable[j].path, groupB, sizeof(groupB));
            if (strcmp(groupA, groupB) != 0 || strcmp(groupA, soundTable[i].path) == 0) continue;
            SCOPED_TRACE(std::string(soundTable[i].path) + " vs " + soundTable[j].path);
            const Decoded& a = table->files[i];
            const Decoded& b = table->files[j];
            ASSERT_TRUE(a.ok && b.ok);
            // Difference relative to the sounds' own energy, over the longer one.
            int32_t frames = a.frames > b.frames ? a.frames : b.frames;
            double diff = 0.0, energy = 0.0;
            for (int32_t k = 0; k < frames * 2; k++) {
                float x = k < a.frames * 2 ? a.samples[k] : 0.0f;
                float y = k < b.frames * 2 ? b.samples[k] : 0.0f;
                diff += (double)(x - y) * (x - y);
                energy += (double)x * x + (double)y * y;
            }
            EXPECT_GT(diff / energy, 0.25);
            pairs++;
        }
    }
    // The table has groups of two and three; make sure they were found.
    EXPECT_GE(pairs, 30);
}

// The loudness plan: each file's loudness times its table volume lands on
// its family's level in play. Shots, hits, deaths and spawns sit together;
// the player's own actions and the game's events a little above them; the
// music's whole loop under the fighting by less than 10 dB. A sound whose
// table volume is too low for its level may fall short only while its
// peaks already touch the ceiling.
struct PlannedLevel {
    const char* name;  // prefix under assets/audio
    float lufs;
};

const PlannedLevel plan[] = {
    {"shoot/", -25.0f}, {"enemyHit/", -25.0f}, {"die/", -25.0f}, {"spawnEnemy/", -25.0f},
    {"placeTower/", -22.0f}, {"sellTower/", -22.0f}, {"upgrade.ogg", -22.0f}, {"cantUpgrade.ogg", -22.0f},
    {"cantPlace.ogg", -22.0f}, {"nope.ogg", -22.0f}, {"takeDamage.ogg", -22.0f}, {"reveal/", -22.0f},
    {"waveStart/", -22.0f}, {"select/", -22.0f}, {"toggle/", -22.0f}, {"win.ogg", -22.0f},
    {"jumpscare.ogg", -12.0f}, {"music.ogg", -33.0f},
};

TEST_F(SoundFiles, LevelsInPlayFollowThePlan) {
    const float window = 1.5f;
    const float ceilingDb = -2.5f;
    for (int32_t i = 0; i < soundTableCount; i++) {
        SCOPED_TRACE(soundTable[i].path);
        const Decoded& d = table->files[i];
        ASSERT_TRUE(d.ok);
        const PlannedLevel* planned = nullptr;
        for (const PlannedLevel& p : plan) {
            if (startsWith(nameOf(soundTable[i].path), p.name)) planned = &p;
        }
        ASSERT_NE(planned, nullptr) << "a sound outside the plan";
        bool music = strcmp(planned->name, "music.ogg") == 0;
        float inPlay = (music ? integratedLufs(d) : loudestLufs(d)) + 20.0f * log10f(soundTable[i].volume);
        EXPECT_LE(inPlay, planned->lufs + window);
        if (inPlay < planned->lufs - window) {
            EXPECT_GE(20.0f * log10f(peakOf(d)), ceilingDb) << "short of its level " << inPlay << " with room to spare";
        }
    }
}

// No shot carries energy near the top of the band, where folded partials
// and hiss would pile up as towers fire together; the freeze shot in
// particular is not shrill.
TEST_F(SoundFiles, ShotsStayClearOfTheTopOfTheBand) {
    struct Limit {
        const char* name;
        double hz;
        double share;
    };
    const Limit limits[] = {
        {"shoot/", 16000.0, 1e-4},  // -40 dB
        {"shoot/2/", 6000.0, 0.25},
    };
    int32_t checked = 0;
    for (const Limit& limit : limits) {
        for (int32_t i = 0; i < soundTableCount; i++) {
            if (!startsWith(nameOf(soundTable[i].path), limit.name)) continue;
            SCOPED_TRACE(std::string(soundTable[i].path) + " above " + std::to_string((int)limit.hz) + " Hz");
            ASSERT_TRUE(table->files[i].ok);
            EXPECT_LT(energyShareAbove(table->files[i], limit.hz), limit.share);
            checked++;
        }
    }
    EXPECT_EQ(checked, 12);
}

TEST_F(SoundFiles, MusicLoopsWithoutAJump) {
    int32_t index = -1;
    for (int32_t i = 0; i < soundTableCount; i++) {
        if (strcmp(soundTable[i].path, "assets/audio/music.ogg") == 0) index = i;
    }
    ASSERT_GE(index, 0);
    const Decoded& d = table->files[index];
    ASSERT_TRUE(d.ok);
    int32_t n = d.frames;
    for (int32_t c = 0; c < 2; c++) {
        SCOPED_TRACE(c == 0 ? "left" : "right");
        // How large an ordinary step between neighbouring samples is.
        const int32_t bins = 4096;
        int32_t* histogram = (int32_t*)calloc(bins, sizeof(int32_t));
        const float binWidth = 2.0f / bins;
        for (int32_t f = 0; f + 1 < n; f++) {
            float step = fabsf(d.samples[(f + 1) * 2 + c] - d.samples[f * 2 + c]);
            int32_t bin = (int32_t)(step / binWidth);
            histogram[bin < bins ? bin : bins - 1]++;
        }
        int32_t seen = 0, bin = 0;
        while (bin < bins && seen < (int32_t)(0.999 * (n - 1))) seen += histogram[bin++];
        float ordinaryStep = (float)bin * binWidth;
        free(histogram);
        float seam = fabsf(d.samples[c] - d.samples[(n - 1) * 2 + c]);
        EXPECT_LE(seam, ordinaryStep);
        EXPECT_GT(ordinaryStep, 0.0f);
        // The slope carries on too: the first sample is near where the
        // last two point to.
        float predicted = 2.0f * d.samples[(n - 1) * 2 + c] - d.samples[(n - 2) * 2 + c];
        EXPECT_LE(fabsf(d.samples[c] - predicted), ordinaryStep);
    }
    // The end does not fade out: the last two seconds carry about the
    // same energy as the first two, so the loop goes on without a dip.
    const int32_t span = 2 * 44100;
    double head = 0.0, tail = 0.0;
    for (int32_t i = 0; i < span * 2; i++) {
        head += (double)d.samples[i] * d.samples[i];
        tail += (double)d.samples[(n - span) * 2 + i] * d.samples[(n - span) * 2 + i];
    }
    EXPECT_LT(fabs(10.0 * log10(head / tail)), 6.0);
}

// ---- The generator -----------------------------------------------------------

bool runGenerator(const char* outRoot) {
    char command[1024];
    snprintf(command, sizeof(command), "\"%s/brewfen_soundgen\" \"%s\" > /dev/null", BREWFEN_BUILD_DIR, outRoot);
    return system(command) == 0;
}

bool sameBytes(const char* a, const char* b) {
    unsigned char *dataA = nullptr, *dataB = nullptr;
    int32_t sizeA = 0, sizeB = 0;
    bool ok = readWhole(a, &dataA, &sizeA) && readWhole(b, &dataB, &sizeB) && sizeA == sizeB &&
              memcmp(dataA, dataB, (size_t)sizeA) == 0;
    free(dataA);
    free(dataB);
    return ok;
}

TEST(SoundGenerator, GeneratingTwiceGivesIdenticalFiles) {
    char first[] = "/tmp/brewfenSoundsAXXXXXX";
    char second[] = "/tmp/brewfenSoundsBXXXXXX";
    ASSERT_NE(mkdtemp(first), nullptr);
    ASSERT_NE(mkdtemp(second), nullptr);
    ASSERT_TRUE(runGenerator(first));
    ASSERT_TRUE(runGenerator(second));
    for (int32_t i = 0; i < soundTableCount; i++) {
        char a[512], b[512];
        snprintf(a, sizeof(a), "%s/%s", first, soundTable[i].path);
        snprintf(b, sizeof(b), "%s/%s", second, soundTable[i].path);
        SCOPED_TRACE(soundTable[i].path);
        EXPECT_TRUE(sameBytes(a, b));
    }
    // Only the table's files are left behind: no temporary names.
    char command[1200];
    snprintf(command, sizeof(command), "test \"$(find %s -type f | wc -l)\" -eq %d", first, soundTableCount);
    EXPECT_EQ(system(command), 0);
    snprintf(command, sizeof(command), "rm -rf \"%s\" \"%s\"", first, second);
    EXPECT_EQ(system(command), 0);
}

}  // namespace
