// The generated sound files: format, lengths, levels, variety, the music's
// loop seam and a repeatable generator.
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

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

// Second-order highpass (bilinear transform), one per channel.
struct Highpass {
    double b0, b1, b2, a1, a2;
    double x1, x2, y1, y2;
};

Highpass highpassMake(double hz, double q) {
    double w = 2.0 * M_PI * hz / 44100.0;
    double alpha = sin(w) / (2.0 * q);
    double a0 = 1.0 + alpha;
    Highpass h = {};
    h.b0 = (1.0 + cos(w)) / 2.0 / a0;
    h.b1 = -(1.0 + cos(w)) / a0;
    h.b2 = h.b0;
    h.a1 = -2.0 * cos(w) / a0;
    h.a2 = (1.0 - alpha) / a0;
    return h;
}

double highpassStep(Highpass& h, double x) {
    double y = h.b0 * x + h.b1 * h.x1 + h.b2 * h.x2 - h.a1 * h.y1 - h.a2 * h.y2;
    h.x2 = h.x1;
    h.x1 = x;
    h.y2 = h.y1;
    h.y1 = y;
    return y;
}

// Loudest 50 ms RMS with deep bass weighted down (highpass at 100 Hz):
// what a listener hears as the sound's level.
float loudnessDb(const Decoded& d) {
    const int32_t window = 2205, hop = 551;
    double* weighted = (double*)malloc(sizeof(double) * 2 * (size_t)(d.frames > 0 ? d.frames : 1));
    Highpass left = highpassMake(100.0, 0.5), right = highpassMake(100.0, 0.5);
    for (int32_t f = 0; f < d.frames; f++) {
        weighted[f * 2] = highpassStep(left, d.samples[f * 2]);
        weighted[f * 2 + 1] = highpassStep(right, d.samples[f * 2 + 1]);
    }
    double best = 0.0;
    for (int32_t start = 0; start == 0 || start + window <= d.frames; start += hop) {
        int32_t end = start + window < d.frames ? start + window : d.frames;
        double sum = 0.0;
        for (int32_t i = start * 2; i < end * 2; i++) sum += weighted[i] * weighted[i];
        double rms = sqrt(sum / (double)((end - start) * 2 > 0 ? (end - start) * 2 : 1));
        if (rms > best) best = rms;
    }
    free(weighted);
    return 20.0f * log10f((float)fmax(best, 1e-9));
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

// A family is the first folder: "die", "shoot", "enemyHit"; top-level files
// are their own family.
void familyOf(const char* path, char* family, size_t size) {
    snprintf(family, size, "%s", nameOf(path));
    char* slash = strchr(family, '/');
    if (slash) *slash = 0;
}

struct LengthClass {
    const char* name;  // prefix under assets/audio
    float minSeconds;
    float maxSeconds;
    bool fadedEdges;
};

// Music loops for a minute or two; the moments last a second or more; the
// two cues that must never be dropped by a crowded mixer last just over a
// second; every other effect is shorter than one second.
const LengthClass lengthClasses[] = {
    {"music.ogg", 60.0f, 120.0f, false},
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

// Decodes the whole table once per test.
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

class SoundFiles : public ::testing::Test {
protected:
    void SetUp() override { table = loadTable(); }
    void TearDown() override { freeTable(table); }
    Table* table = nullptr;
};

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
        EXPECT_GT(loudnessDb(d), -30.0f);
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

TEST_F(SoundFiles, EffectsStartAndEndWithoutClicks) {
    const int32_t edge = 8;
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

TEST_F(SoundFiles, EffectsOfOneFamilyAreSimilarlyLoud) {
    for (int32_t i = 0; i < soundTableCount; i++) {
        char familyA[256];
        familyOf(soundTable[i].path, familyA, sizeof(familyA));
        if (!strchr(nameOf(soundTable[i].path), '/')) continue;
        for (int32_t j = i + 1; j < soundTableCount; j++) {
            char familyB[256];
            familyOf(soundTable[j].path, familyB, sizeof(familyB));
            if (strcmp(familyA, familyB) != 0) continue;
            SCOPED_TRACE(std::string(soundTable[i].path) + " vs " + soundTable[j].path);
            ASSERT_TRUE(table->files[i].ok && table->files[j].ok);
            EXPECT_LT(fabsf(loudnessDb(table->files[i]) - loudnessDb(table->files[j])), 3.0f);
        }
    }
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
