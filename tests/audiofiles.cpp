// Loading the game's Ogg Vorbis files and decoding them while they play.
// The files are made by the brewfen_assets target.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>
#include <gtest/gtest.h>

#include "audio/audio.h"
#include "game/game.h"
#include "levels/sounds.h"
#include "plat/plat.h"

namespace {

// The whole stream in one call, from a decoder of its own.
std::vector<float> decodeWhole(const char* path, int32_t* sampleRate, int32_t* channels) {
    int32_t size = 0;
    char* data = readFile(path, &size);
    int error = 0;
    stb_vorbis* decoder =
        stb_vorbis_open_memory((const unsigned char*)data, size, &error, nullptr);
    EXPECT_NE(decoder, nullptr) << path << " error " << error;
    if (!decoder) return {};
    stb_vorbis_info info = stb_vorbis_get_info(decoder);
    *sampleRate = (int32_t)info.sample_rate;
    *channels = info.channels;
    int32_t frames = (int32_t)stb_vorbis_stream_length_in_samples(decoder);
    std::vector<float> samples((size_t)frames * 2);
    int32_t got = stb_vorbis_get_samples_float_interleaved(decoder, 2, samples.data(),
                                                           (int32_t)samples.size());
    EXPECT_EQ(got, frames) << path;
    stb_vorbis_close(decoder);
    free(data);
    return samples;
}

void requireGeneratedAudio() {
    ASSERT_TRUE(fileExists("assets/audio/music.ogg"))
        << "the sound files are missing: build the brewfen_assets target first";
}

class AudioFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        requireGeneratedAudio();
        mixerInit();
    }
    void TearDown() override { freeMixer(); }
};

// ---- Progressive decoding ---------------------------------------------------------------

class ProgressiveDecode : public AudioFilesTest,
                          public ::testing::WithParamInterface<const char*> {};

TEST_P(ProgressiveDecode, BlocksDecodedSoFarEqualWholeFileDecode) {
    const char* path = GetParam();
    int32_t rate = 0;
    int32_t channels = 0;
    std::vector<float> whole = decodeWhole(path, &rate, &channels);
    ASSERT_FALSE(whole.empty());

    Sound* sound = loadSound(path, 0.5f);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->sampleRate, rate);
    ASSERT_EQ(sound->totalCount, (int32_t)whole.size());
    EXPECT_NEAR(sound->lengthSeconds, (float)whole.size() / 2.0f / (float)rate, 1e-3f);
    // Loading only opens the stream.
    EXPECT_EQ(sound->decodedCount, 0);
    EXPECT_NE(sound->decoder, nullptr);
    EXPECT_NE(sound->decoderMemory, nullptr);

    SoundChannel* channel = playSound(sound, false);
    ASSERT_NE(channel, nullptr);
    const int32_t total = sound->totalCount;
    int32_t blocks = 0;
    while (channel->active) {
        mixBlock();
        blocks++;
        int32_t expectedCount = std::min(total, blocks * mixBlockFloats);
        ASSERT_EQ(sound->decodedCount, expectedCount) << "block " << blocks;
        ASSERT_EQ(memcmp(sound->samples, whole.data(), (size_t)expectedCount * sizeof(float)), 0)
            << "block " << blocks;
        // The decoder lives exactly until the last float is in.
        ASSERT_EQ(sound->decoder == nullptr, expectedCount == total) << "block " << blocks;
        ASSERT_EQ(sound->decoderMemory == nullptr, expectedCount == total);
        // What is mixed is what was decoded, at the sound's volume.
        int32_t start = (blocks - 1) * mixBlockFloats;
        for (int32_t k = 0; k < mixBlockFloats; k++) {
            float source = start + k < total ? whole[start + k] * 0.5f : 0.0f;
            source = std::max(-1.0f, std::min(1.0f, source));
            ASSERT_FLOAT_EQ(mixer->mixBuffer[k], source) << "block " << blocks << " float " << k;
        }
        ASSERT_LE(blocks, total / mixBlockFloats + 1);
    }
    EXPECT_EQ(blocks, (total + mixBlockFloats - 1) / mixBlockFloats);

    // A fully decoded sound replays from its samples without a decoder.
    SoundChannel* again = playSound(sound, false);
    ASSERT_NE(again, nullptr);
    mixBlock();
    EXPECT_EQ(sound->decoder, nullptr);
    EXPECT_FLOAT_EQ(mixer->mixBuffer[1], std::max(-1.0f, std::min(1.0f, whole[1] * 0.5f)));
}

INSTANTIATE_TEST_SUITE_P(GameSounds, ProgressiveDecode,
                         ::testing::Values("assets/audio/nope.ogg", "assets/audio/shoot/2/1.ogg",
                                           "assets/audio/waveStart/normal.ogg",
                                           "assets/audio/music.ogg"));

TEST_F(AudioFilesTest, EveryChannelOfASoundDecodesAheadOfItsReaders) {
    const char* path = "assets/audio/music.ogg";
    int32_t rate = 0;
    int32_t channels = 0;
    std::vector<float> whole = decodeWhole(path, &rate, &channels);
    ASSERT_GT(whole.size(), (size_t)(8 * mixBlockFloats));
    Sound* sound = loadSound(path, 1.0f);

    SoundChannel* first = playSound(sound, true);
    mixBlock();
    mixBlock();
    EXPECT_EQ(sound->decodedCount, 2 * mixBlockFloats);
    SoundChannel* second = playSound(sound, true);
    mixBlock();
    // Each channel asked for one more block.
    EXPECT_EQ(sound->decodedCount, 4 * mixBlockFloats);
    EXPECT_EQ(first->position, 3 * mixBlockFloats);
    EXPECT_EQ(second->position, mixBlockFloats);
    for (int32_t k = 0; k < mixBlockFloats; k++) {
        float sum = whole[2 * mixBlockFloats + k] + whole[k];
        sum = std::max(-1.0f, std::min(1.0f, sum));
        ASSERT_NEAR(mixer->mixBuffer[k], sum, 1e-6f) << "float " << k;
    }
    EXPECT_EQ(memcmp(sound->samples, whole.data(), (size_t)sound->decodedCount * sizeof(float)),
              0);
}

// ---- The sound table -----------------------------------------------------------------------

TEST_F(AudioFilesTest, AllSixtySixSoundsLoadInTableOrder) {
    Sound* sounds[soundTableCount] = {};
    loadSoundTable(sounds);
    for (int32_t i = 0; i < soundTableCount; i++) {
        const Sound* sound = sounds[i];
        ASSERT_NE(sound, nullptr) << soundTable[i].path;
        EXPECT_EQ(sound, &mixer->soundSlots[i]) << soundTable[i].path;
        EXPECT_TRUE(sound->used);
        EXPECT_FLOAT_EQ(sound->volume, soundTable[i].volume) << soundTable[i].path;
        EXPECT_EQ(sound->sampleRate, audioRate) << soundTable[i].path;
        EXPECT_GT(sound->totalCount, 0) << soundTable[i].path;
        EXPECT_EQ(sound->totalCount % 2, 0);
        EXPECT_NEAR(sound->lengthSeconds, (float)sound->totalCount / 2.0f / (float)audioRate,
                    1e-3f)
            << soundTable[i].path;
        EXPECT_EQ(sound->decodedCount, 0) << soundTable[i].path;
        EXPECT_NE(sound->decoder, nullptr) << soundTable[i].path;
    }
    // The music loops for the whole run, so it must be longer than the
    // one-second limit for a crowded mixer.
    EXPECT_GE(sounds[0]->lengthSeconds, shortSoundSeconds);
}

TEST_F(AudioFilesTest, EverySoundPlaysToItsEndAndReleasesItsDecoder) {
    Sound* sounds[soundTableCount] = {};
    loadSoundTable(sounds);
    for (int32_t i = 0; i < soundTableCount; i++) {
        Sound* sound = sounds[i];
        SoundChannel* channel = playSound(sound, false);
        ASSERT_NE(channel, nullptr) << soundTable[i].path;
        int32_t blocks = 0;
        const int32_t most = sound->totalCount / mixBlockFloats + 1;
        while (channel->active && blocks <= most) {
            mixBlock();
            blocks++;
        }
        EXPECT_FALSE(channel->active) << soundTable[i].path;
        EXPECT_EQ(sound->decodedCount, sound->totalCount) << soundTable[i].path;
        EXPECT_EQ(sound->decoder, nullptr) << soundTable[i].path;
        EXPECT_EQ(sound->decoderMemory, nullptr) << soundTable[i].path;
    }
}

}  // namespace
