// Loading the game's Ogg Vorbis files and decoding them while they play;
// damaged files, and files of other channel counts and rates made here with
// the sound generator's encoder. The game's files are made by the
// brewfen_assets target.
#include <stdio.h>
#include <stdlib.h>
#include <malloc.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>
#include <gtest/gtest.h>

#include "audio/audio.h"
#include "game/frame.h"
#include "game/sim/game.h"
#include "game/view/loading.h"
#include "game/view/view.h"
#include "levels/levels.h"
#include "levels/sounds.h"
#include "plat/plat.h"
#include "soundgen/ogg.h"
#include "testutil.h"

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

// The whole stream as the mixer keeps a short sound: 16-bit steps.
std::vector<int16_t> keptSamples(const std::vector<float>& whole) {
    std::vector<int16_t> kept(whole.size());
    for (size_t i = 0; i < whole.size(); i++) kept[i] = sampleToShort(whole[i]);
    return kept;
}

float heard(int16_t kept, float volume) {
    return std::max(-1.0f, std::min(1.0f, (float)kept / 32768.0f * volume));
}

std::string fileBytes(const char* path) {
    int32_t size = 0;
    char* data = readFile(path, &size);
    std::string bytes(data, (size_t)size);
    free(data);
    return bytes;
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

    std::vector<int16_t> kept = keptSamples(whole);

    Sound* sound = loadSound(path, 0.5f);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->sampleRate, rate);
    EXPECT_FALSE(sound->streamed);
    ASSERT_EQ(sound->totalCount, (int32_t)whole.size());
    EXPECT_NEAR(sound->lengthSeconds, (float)whole.size() / 2.0f / (float)rate, 1e-3f);
    // Loading only checks the stream: no decoder and no samples are held yet.
    EXPECT_EQ(sound->decodedCount, 0);
    EXPECT_EQ(sound->decoder, nullptr);
    EXPECT_EQ(sound->decoderMemory, nullptr);
    EXPECT_EQ(sound->samples, nullptr);

    SoundChannel* channel = playSound(sound, false);
    ASSERT_NE(channel, nullptr);
    const int32_t total = sound->totalCount;
    int32_t blocks = 0;
    while (channel->active) {
        mixBlock();
        blocks++;
        int32_t expectedCount = std::min(total, blocks * mixBlockFloats);
        int32_t earlierCount = std::min(total, (blocks - 1) * mixBlockFloats);
        ASSERT_EQ(sound->decodedCount, expectedCount) << "block " << blocks;
        // The new block here; the whole stream once more at the end, so a
        // block that overwrote an earlier one is caught too, without
        // comparing the music's minutes again at every block.
        ASSERT_EQ(memcmp(sound->samples + earlierCount, kept.data() + earlierCount,
                         (size_t)(expectedCount - earlierCount) * sizeof(int16_t)),
                  0)
            << "block " << blocks;
        // The block holds what was decoded, not what the file claims.
        ASSERT_GE(sound->sampleCapacity, expectedCount);
        ASSERT_LE(sound->sampleCapacity, std::max(expectedCount * 2, mixBlockFloats * 2));
        // The decoder lives exactly until the last float is in.
        ASSERT_EQ(sound->decoder == nullptr, expectedCount == total) << "block " << blocks;
        ASSERT_EQ(sound->decoderMemory == nullptr, expectedCount == total);
        // And its file, which nothing reads once the samples are all in.
        ASSERT_EQ(sound->fileData == nullptr, expectedCount == total) << "block " << blocks;
        // What is mixed is what was decoded, at the sound's volume.
        int32_t start = (blocks - 1) * mixBlockFloats;
        for (int32_t k = 0; k < mixBlockFloats; k++) {
            float source = start + k < total ? heard(kept[start + k], 0.5f) : 0.0f;
            ASSERT_FLOAT_EQ(mixer->mixBuffer[k], source) << "block " << blocks << " float " << k;
            // And within a 16-bit step of the float decode.
            float exact = start + k < total ? std::max(-1.0f, std::min(1.0f, whole[start + k] * 0.5f)) : 0.0f;
            ASSERT_NEAR(mixer->mixBuffer[k], exact, 0.5f / 32768.0f) << "block " << blocks << " float " << k;
        }
        ASSERT_LE(blocks, total / mixBlockFloats + 1);
    }
    EXPECT_EQ(blocks, (total + mixBlockFloats - 1) / mixBlockFloats);
    EXPECT_EQ(memcmp(sound->samples, kept.data(), (size_t)total * sizeof(int16_t)), 0);
    EXPECT_EQ(sound->sampleCapacity, total);

    // A fully decoded sound replays from its samples without a decoder.
    SoundChannel* again = playSound(sound, false);
    ASSERT_NE(again, nullptr);
    mixBlock();
    EXPECT_EQ(sound->decoder, nullptr);
    EXPECT_FLOAT_EQ(mixer->mixBuffer[1], heard(kept[1], 0.5f));
}

INSTANTIATE_TEST_SUITE_P(GameSounds, ProgressiveDecode,
                         ::testing::Values("assets/audio/nope.ogg", "assets/audio/shoot/2/1.ogg",
                                           "assets/audio/waveStart/normal.ogg",
                                           "assets/audio/win.ogg"));

TEST_F(AudioFilesTest, EveryChannelOfASoundDecodesAheadOfItsReaders) {
    const char* path = "assets/audio/win.ogg";
    int32_t rate = 0;
    int32_t channels = 0;
    std::vector<float> whole = decodeWhole(path, &rate, &channels);
    ASSERT_GT(whole.size(), (size_t)(8 * mixBlockFloats));
    std::vector<int16_t> kept = keptSamples(whole);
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
        float sum = ((float)kept[2 * mixBlockFloats + k] + (float)kept[k]) / 32768.0f;
        sum = std::max(-1.0f, std::min(1.0f, sum));
        ASSERT_NEAR(mixer->mixBuffer[k], sum, 1e-6f) << "float " << k;
    }
    EXPECT_EQ(memcmp(sound->samples, kept.data(), (size_t)sound->decodedCount * sizeof(int16_t)),
              0);
}

// ---- Streaming -------------------------------------------------------------------------------

TEST_F(AudioFilesTest, MusicRingPlaysTheWholeDecodeAcrossTheLoop) {
    const char* path = "assets/audio/music.ogg";
    int32_t rate = 0;
    int32_t channels = 0;
    std::vector<float> whole = decodeWhole(path, &rate, &channels);
    const int32_t total = (int32_t)whole.size();
    ASSERT_GT(total, streamRingFloats);
    Sound* sound = loadSound(path, 1.0f);
    ASSERT_NE(sound, nullptr);
    ASSERT_TRUE(sound->streamed);
    // Its bytes were checked and let go: it reads its file as it plays.
    EXPECT_EQ(sound->fileData, nullptr);
    EXPECT_NE(sound->streamFile, nullptr);
    SoundChannel* channel = playSound(sound, true);
    ASSERT_NE(channel, nullptr);

    // Through the end, over the loop point and a few seconds on.
    const int32_t blocks = total / mixBlockFloats + 2 * streamRingFloats / mixBlockFloats;
    int32_t worstAhead = 0;
    for (int32_t b = 0; b < blocks; b++) {
        mixBlock();
        for (int32_t k = 0; k < mixBlockFloats; k++) {
            int64_t at = ((int64_t)b * mixBlockFloats + k) % total;
            float expected = std::max(-1.0f, std::min(1.0f, whole[(size_t)at]));
            ASSERT_EQ(mixer->mixBuffer[k], expected) << "block " << b << " float " << k;
        }
        ASSERT_TRUE(channel->active);
        ASSERT_EQ(channel->position, (int32_t)(((int64_t)(b + 1) * mixBlockFloats) % total)) << b;
        ASSERT_LE(sound->ringCount, streamRingFloats);
        worstAhead = std::max(worstAhead, sound->ringCount);
    }
    // It decoded seconds ahead, never the whole music.
    EXPECT_GE(worstAhead, streamRingFloats - 2 * mixBlockFloats);
    EXPECT_EQ(sound->samples, nullptr);
    EXPECT_EQ(sound->decodedCount, 0);
    EXPECT_EQ(sound->totalCount, total);
}

// The music's file changed under a playing game: one replaced (an update,
// a new build) leaves the open one playing on as it was; one written into
// stops the sound before anything written is decoded.
TEST_F(AudioFilesTest, AStreamedSoundPlaysOnOverAReplacedFileAndStopsAtAWrittenOne) {
    int32_t rate = 0, channels = 0;
    std::vector<float> whole = decodeWhole("assets/audio/music.ogg", &rate, &channels);
    const std::string music = fileBytes("assets/audio/music.ogg");
    for (bool replaced : {true, false}) {
        SCOPED_TRACE(replaced ? "replaced" : "written into");
        std::string path = makeTempDir() + "/music.ogg";
        writeTextOrFail(path, music);
        Sound* sound = loadSound(path.c_str(), 1.0f);
        ASSERT_NE(sound, nullptr);
        ASSERT_NE(sound->streamFile, nullptr);
        SoundChannel* channel = playSound(sound, false);
        ASSERT_NE(channel, nullptr);
        mixBlock();
        if (replaced) {
            writeTextOrFail(path + ".new", fileBytes("assets/audio/nope.ogg"));
            ASSERT_EQ(rename((path + ".new").c_str(), path.c_str()), 0);
        } else {
            FILE* f = fopen(path.c_str(), "r+b");
            ASSERT_NE(f, nullptr);
            fseek(f, (long)music.size() / 2, SEEK_SET);
            fwrite(std::string(4096, 'x').data(), 1, 4096, f);
            fclose(f);
        }
        ::testing::internal::CaptureStdout();
        int32_t blocks = 1;
        const int32_t most = (int32_t)whole.size() / mixBlockFloats + 2;
        bool same = true;
        while (channel->active && blocks < most && same) {
            mixBlock();
            for (int32_t k = 0; k < mixBlockFloats && same; k++) {
                size_t at = (size_t)blocks * mixBlockFloats + (size_t)k;
                float expected = at < whole.size() ? std::max(-1.0f, std::min(1.0f, whole[at])) : 0.0f;
                // Past the stop, silence; before it, the music as it was.
                same = mixer->mixBuffer[k] == expected || (!replaced && mixer->mixBuffer[k] == 0.0f);
            }
            blocks++;
        }
        std::string printed = ::testing::internal::GetCapturedStdout();
        EXPECT_TRUE(same) << "block " << blocks;
        if (replaced) {
            // To its very end.
            EXPECT_EQ(blocks, (int32_t)(whole.size() + mixBlockFloats - 1) / mixBlockFloats);
            EXPECT_EQ(printed, "");
        } else {
            // Stopped once the ring ahead of it ran out, long before the end.
            EXPECT_FALSE(channel->active);
            EXPECT_LT(blocks, (int32_t)whole.size() / mixBlockFloats / 2);
            EXPECT_EQ(printed, "A streamed sound's file was written to while it played: the sound stops\n");
        }
        freeMixer();
        mixerInit();
    }
}

TEST_F(AudioFilesTest, StreamedSoundPlaysOneCopyAtATimeFromItsStart) {
    const char* path = "assets/audio/music.ogg";
    int32_t rate = 0;
    int32_t channels = 0;
    std::vector<float> whole = decodeWhole(path, &rate, &channels);
    Sound* sound = loadSound(path, 1.0f);
    SoundChannel* first = playSound(sound, true);
    ASSERT_NE(first, nullptr);
    for (int32_t b = 0; b < 5; b++) mixBlock();
    EXPECT_EQ(playSound(sound, true), nullptr);
    EXPECT_EQ(playSound(sound, false), nullptr);

    // Stopped, it starts over from the first sample.
    first->active = false;
    SoundChannel* again = playSound(sound, false);
    ASSERT_NE(again, nullptr);
    mixBlock();
    for (int32_t k = 0; k < mixBlockFloats; k++) ASSERT_EQ(mixer->mixBuffer[k], whole[k]) << k;
    EXPECT_EQ(again->position, mixBlockFloats);
}

std::vector<float> decodeToEnd(const std::string& bytes) {
    int error = 0;
    stb_vorbis* decoder =
        stb_vorbis_open_memory((const unsigned char*)bytes.data(), (int)bytes.size(), &error, nullptr);
    EXPECT_NE(decoder, nullptr) << error;
    std::vector<float> samples;
    float block[4096];
    int got = 0;
    while (decoder && (got = stb_vorbis_get_samples_float_interleaved(decoder, 2, block, 4096)) > 0) {
        samples.insert(samples.end(), block, block + 2 * got);
    }
    if (decoder) stb_vorbis_close(decoder);
    return samples;
}

// Bytes taken from the heap, large blocks (mapped on their own) included.
size_t heapInUse() {
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Rewrites the length a file claims: the granule position of its last page.
std::string withClaimedFrames(const std::string& good, uint64_t frames) {
    std::string bytes = good;
    size_t at = bytes.rfind("OggS");
    for (int32_t i = 0; i < 8; i++) bytes[at + 6 + i] = (char)(frames >> (8 * i));
    for (int32_t i = 0; i < 4; i++) bytes[at + 22 + i] = 0;
    int32_t segments = (uint8_t)bytes[at + 26];
    size_t length = 27 + (size_t)segments;
    for (int32_t i = 0; i < segments; i++) length += (uint8_t)bytes[at + 27 + i];
    uint32_t crc = 0;
    for (size_t i = 0; i < length; i++) {
        crc ^= (uint32_t)(uint8_t)bytes[at + i] << 24;
        for (int bit = 0; bit < 8; bit++) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    for (int32_t i = 0; i < 4; i++) bytes[at + 22 + i] = (char)(crc >> (8 * i));
    return bytes;
}

struct ClaimCase {
    const char* name;
    uint64_t claimedFrames;  // 0: three times the real length
    bool streamed;
};

class ClaimedLength : public AudioFilesTest, public ::testing::WithParamInterface<ClaimCase> {};

TEST_P(ClaimedLength, MemoryFollowsWhatIsDecoded) {
    const ClaimCase& c = GetParam();
    const char* source = "assets/audio/nope.ogg";
    int32_t rate = 0;
    int32_t channels = 0;
    const int32_t sourceCount = (int32_t)decodeWhole(source, &rate, &channels).size();
    uint64_t claim = c.claimedFrames ? c.claimedFrames : (uint64_t)sourceCount / 2 * 3;
    std::string bytes = withClaimedFrames(fileBytes(source), claim);
    // What the stream really holds, read to its end without asking its length.
    std::vector<float> whole = decodeToEnd(bytes);
    const int32_t realCount = (int32_t)whole.size();
    ASSERT_GT(realCount, sourceCount / 2);
    std::string path = buildFolderPath(std::string("test_claim_") + c.name + ".ogg");
    writeTextOrFail(path, bytes);

    size_t before = heapInUse();
    Sound* sound = loadSound(path.c_str(), 1.0f);
    remove(path.c_str());
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->streamed, c.streamed);
    EXPECT_GT(sound->lengthSeconds, (float)sourceCount / 2.0f / (float)audioRate * 2.5f);
    SoundChannel* channel = playSound(sound, false);
    ASSERT_NE(channel, nullptr);
    size_t mostInUse = 0;
    int32_t blocks = 0;
    while (channel->active && blocks < realCount / mixBlockFloats + 4) {
        mixBlock();
        for (int32_t k = 0; k < mixBlockFloats; k++) {
            int32_t at = blocks * mixBlockFloats + k;
            float real = at < realCount ? std::max(-1.0f, std::min(1.0f, whole[at])) : 0.0f;
            ASSERT_NEAR(mixer->mixBuffer[k], real, 0.5f / 32768.0f + 1e-7f) << "block " << blocks << " float " << k;
        }
        blocks++;
        mostInUse = std::max(mostInUse, heapInUse());
    }
    // It ends where the sound really ends, and its length is now the real one.
    EXPECT_FALSE(channel->active);
    EXPECT_EQ(blocks, (realCount + mixBlockFloats - 1) / mixBlockFloats);
    EXPECT_EQ(sound->totalCount, realCount);
    // File bytes, a decoder block and a ring at most: a few megabytes, not the claim.
    size_t grown = mostInUse > before ? mostInUse - before : 0;
    EXPECT_LT(grown, (size_t)4 << 20);
    if (!c.streamed) {
        EXPECT_EQ(sound->sampleCapacity, realCount);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, ClaimedLength,
    ::testing::Values(ClaimCase{"eightGigabytes", (uint64_t)1 << 30, true},
                      ClaimCase{"beyondFourBillionFrames", ((uint64_t)1 << 40) + 5, true},
                      ClaimCase{"threeTimesItsLength", 0, false}),
    [](const ::testing::TestParamInfo<ClaimCase>& info) { return std::string(info.param.name); });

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
        // Nothing is held for a sound until it plays.
        EXPECT_EQ(sound->decoder, nullptr) << soundTable[i].path;
        EXPECT_EQ(sound->decoderMemory, nullptr) << soundTable[i].path;
        EXPECT_EQ(sound->samples, nullptr) << soundTable[i].path;
        EXPECT_EQ(sound->ring, nullptr) << soundTable[i].path;
        // Only the music is long enough to be streamed.
        EXPECT_EQ(sound->streamed, i == 0) << soundTable[i].path;
    }
    // The music loops for the whole run, so it must be longer than the
    // one-second limit for a crowded mixer.
    EXPECT_GE(sounds[0]->lengthSeconds, shortSoundSeconds);
}

// The game's table: a sound asked for before the rest is opened plays at
// once; nothing is opened twice, and the rest comes in table order after it.
TEST_F(AudioFilesTest, TableSoundsOpenWhenFirstAskedForAndOnlyOnce) {
    freeView();
    Sound* music = gameSound(soundMusic);
    ASSERT_NE(music, nullptr);
    EXPECT_EQ(music, &mixer->soundSlots[0]);
    EXPECT_FALSE(mixer->soundSlots[1].used) << "only what was asked for";
    SoundChannel* channel = playSound(music, true);
    ASSERT_NE(channel, nullptr);
    mixBlock();
    EXPECT_TRUE(channel->active);
    EXPECT_EQ(channel->position, mixBlockFloats) << "the first block is heard";
    float loudest = 0.0f;
    for (float v : mixer->mixBuffer) loudest = std::max(loudest, std::fabs(v));
    EXPECT_GT(loudest, 0.0f);

    Sound* scare = gameSound(soundJumpscare);
    ASSERT_NE(scare, nullptr);
    EXPECT_EQ(gameSound(soundMusic), music);
    EXPECT_EQ(gameSound(soundJumpscare), scare);
    openSoundTable();
    openSoundTable();
    for (int32_t i = 0; i < soundTableCount; i++) {
        ASSERT_NE(view->sounds[i], nullptr) << soundTable[i].path;
        EXPECT_EQ(gameSound(i), view->sounds[i]);
        EXPECT_FLOAT_EQ(view->sounds[i]->volume, soundTable[i].volume) << soundTable[i].path;
    }
    EXPECT_EQ(view->sounds[soundMusic], music);
    EXPECT_EQ(view->sounds[soundJumpscare], scare);
    // The two asked for first, then the rest in table order: one slot each.
    for (int32_t i = 2; i < soundTableCount; i++) {
        EXPECT_EQ(view->sounds[i], &mixer->soundSlots[i]) << soundTable[i].path;
    }
    EXPECT_FALSE(mixer->soundSlots[soundTableCount].used) << "a sound opened twice";
    EXPECT_EQ(gameSound(-1), nullptr);
    EXPECT_EQ(gameSound(soundTableCount), nullptr);
    freeView();
}

// A file that cannot be played is named once, when it is first asked for
// or when the rest of the table is opened, and stays silent.
TEST_F(AudioFilesTest, TableSoundsThatCannotBePlayedAreNamedOnce) {
    freeView();
    char folder[] = "/tmp/brewfen-tablesounds-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string music = fileBytes(soundTable[soundMusic].path);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(folder), 0);
    // Only the music is there.
    ASSERT_TRUE(makeFolders("assets/audio"));
    writeTextOrFail(soundTable[soundMusic].path, music);

    ::testing::internal::CaptureStdout();
    EXPECT_EQ(gameSound(soundJumpscare), nullptr);
    EXPECT_EQ(gameSound(soundJumpscare), nullptr);
    std::string early = ::testing::internal::GetCapturedStdout();
    ::testing::internal::CaptureStdout();
    openSoundTable();
    std::string rest = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(chdir(cwd), 0);

    std::string line = std::string("Sound ") + soundTable[soundJumpscare].path +
                       " cannot be played: the file is missing\n";
    EXPECT_EQ(early, line);
    EXPECT_EQ(rest.find(line), std::string::npos) << "named twice";
    EXPECT_NE(view->sounds[soundMusic], nullptr);
    for (int32_t i = 0; i < soundTableCount; i++) {
        if (i == soundMusic || i == soundJumpscare) continue;
        EXPECT_EQ(view->sounds[i], nullptr);
        std::string missing = std::string("Sound ") + soundTable[i].path + " cannot be played: the file is missing\n";
        EXPECT_NE(rest.find(missing), std::string::npos) << missing;
    }
    EXPECT_EQ(std::count(rest.begin(), rest.end(), '\n'), soundTableCount - 2);
    freeView();
}

TEST_F(AudioFilesTest, EverySoundPlaysToItsEndAndReleasesItsDecoder) {
    Sound* sounds[soundTableCount] = {};
    loadSoundTable(sounds);
    for (int32_t i = 0; i < soundTableCount; i++) {
        Sound* sound = sounds[i];
        // Each decodes in the block its headers need, well under the default.
        EXPECT_GT(sound->decoderBytes, 0) << soundTable[i].path;
        EXPECT_LT(sound->decoderBytes, decoderMemoryBytes / 2) << soundTable[i].path;
        SoundChannel* channel = playSound(sound, false);
        ASSERT_NE(channel, nullptr) << soundTable[i].path;
        int32_t blocks = 0;
        const int32_t most = sound->totalCount / mixBlockFloats + 1;
        while (channel->active && blocks <= most) {
            if (sound->decoderMemory) {
                ASSERT_GE(malloc_usable_size(sound->decoderMemory), (size_t)sound->decoderBytes);
                ASSERT_LT(malloc_usable_size(sound->decoderMemory), (size_t)decoderMemoryBytes);
            }
            mixBlock();
            blocks++;
        }
        EXPECT_FALSE(channel->active) << soundTable[i].path;
        // To the last frame its headers claim: a block too small would
        // have stopped the decoder short of it.
        if (sound->streamed) {
            EXPECT_EQ(sound->streamAt, sound->claimedCount) << soundTable[i].path;
        } else {
            EXPECT_EQ(sound->totalCount, sound->claimedCount) << soundTable[i].path;
        }
        EXPECT_EQ(sound->decoder, nullptr) << soundTable[i].path;
        EXPECT_EQ(sound->decoderMemory, nullptr) << soundTable[i].path;
        if (sound->streamed) {
            EXPECT_TRUE(sound->streamEnded);
            EXPECT_EQ(sound->samples, nullptr);
        } else {
            EXPECT_EQ(sound->decodedCount, sound->totalCount) << soundTable[i].path;
            EXPECT_EQ(sound->sampleCapacity, sound->totalCount) << soundTable[i].path;
        }
    }
}

TEST_F(AudioFilesTest, ADecoderBlockThatDoesNotDoGivesWayToTheDefault) {
    const char* path = "assets/audio/win.ogg";
    int32_t rate = 0, channels = 0;
    std::vector<int16_t> kept = keptSamples(decodeWhole(path, &rate, &channels));
    Sound* sound = loadSound(path, 1.0f);
    ASSERT_NE(sound, nullptr);
    // As if the headers had asked for less than the setup takes.
    sound->decoderBytes = 4096;
    SoundChannel* channel = playSound(sound, false);
    ASSERT_NE(channel, nullptr);
    mixBlock();
    EXPECT_EQ(sound->decoderBytes, decoderMemoryBytes);
    while (channel->active) mixBlock();
    ASSERT_EQ(sound->totalCount, (int32_t)kept.size());
    EXPECT_EQ(memcmp(sound->samples, kept.data(), kept.size() * sizeof(int16_t)), 0);
}

TEST(DecoderBlock, HoldsTheSetupAndTheLargerPassingNeedWithinTheDefault) {
    struct Case {
        uint32_t setup, setupPassing, decoding;
        int32_t bytes;
    };
    const Case cases[] = {
        {100000, 20000, 30000, 100000 + 30000 + 16384},
        {100000, 40000, 30000, 100000 + 40000 + 16384},
        {0, 0, 0, 16384},
        {480000, 20000, 30000, decoderMemoryBytes},
        {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, decoderMemoryBytes},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decoderBlockBytes(c.setup, c.setupPassing, c.decoding), c.bytes)
            << c.setup << " " << c.setupPassing << " " << c.decoding;
    }
}

// ---- Damaged files --------------------------------------------------------------------------

struct DamagedCase {
    const char* what;
    bool present;
    std::string (*bytes)(const std::string& good);
    const char* reason;
};

class DamagedSound : public AudioFilesTest, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedSound, NamesTheFileAndGivesNoSound) {
    const DamagedCase& c = GetParam();
    std::string path = buildFolderPath(std::string("test_damaged_") + c.what + ".ogg");
    remove(path.c_str());
    if (c.present) writeTextOrFail(path, c.bytes(fileBytes("assets/audio/waveStart/normal.ogg")));
    ::testing::internal::CaptureStdout();
    Sound* sound = loadSound(path.c_str(), 1.0f);
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(sound, nullptr);
    EXPECT_EQ(out, "Sound " + path + " cannot be played: " + c.reason + "\n");
    for (int32_t i = 0; i < maxSoundSlots; i++) ASSERT_FALSE(mixer->soundSlots[i].used) << i;
    // The game goes on: the empty entry plays nothing, the others still play.
    EXPECT_EQ(playRandomSound(sound), nullptr);
    Sound* good = loadSound("assets/audio/nope.ogg", 1.0f);
    ASSERT_NE(good, nullptr);
    EXPECT_NE(playRandomSound(sound, good), nullptr);
    mixBlock();
    remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedSound,
    ::testing::Values(
        DamagedCase{"missing", false, nullptr, "the file is missing"},
        DamagedCase{"empty", true, [](const std::string&) { return std::string(); }, "the file is empty"},
        DamagedCase{"truncated", true, [](const std::string& good) { return good.substr(0, good.size() / 2); },
                    "the file is cut short"},
        // Cut just after a whole page: every page is sound, the last is missing.
        DamagedCase{"truncatedAtAPage", true,
                    [](const std::string& good) { return good.substr(0, good.rfind("OggS")); },
                    "the file is cut short"},
        DamagedCase{"garbage", true,
                    [](const std::string& good) {
                        std::string junk(good.size(), 0);
                        uint32_t x = 12345;
                        for (char& ch : junk) {
                            x = x * 1103515245u + 12345u;
                            ch = (char)(x >> 24);
                        }
                        return junk;
                    },
                    "it is not an Ogg Vorbis file"},
        DamagedCase{"flippedByte", true,
                    [](const std::string& good) {
                        std::string bad = good;
                        bad[bad.size() * 2 / 3] ^= 0x40;
                        return bad;
                    },
                    "a page is damaged"},
        DamagedCase{"notVorbis", true,
                    [](const std::string&) { return std::string("OggS but not really a vorbis stream at all"); },
                    "the file is cut short"}),
    [](const ::testing::TestParamInfo<DamagedCase>& info) { return std::string(info.param.what); });

// An Ogg stream whose pages are whole but hold no Vorbis: the decoder's refusal.
TEST_F(AudioFilesTest, WholePagesWithoutVorbisAreRefusedByTheDecoder) {
    std::string bytes = fileBytes("assets/audio/nope.ogg");
    // The identification header's packet type and name: 0x01 "vorbis".
    size_t at = bytes.find("vorbis");
    ASSERT_NE(at, std::string::npos);
    char* data = (char*)malloc(bytes.size());
    memcpy(data, bytes.data(), bytes.size());
    // Spoil the name and mend the page's checksum so that only the decoder objects.
    data[at] = 'V';
    uint32_t crc = 0;
    for (size_t i = 0; i < 4; i++) data[22 + i] = 0;
    int32_t pageLength = 27 + (uint8_t)data[26];
    for (int32_t i = 0; i < (uint8_t)data[26]; i++) pageLength += (uint8_t)data[27 + i];
    for (int32_t i = 0; i < pageLength; i++) {
        crc ^= (uint32_t)(uint8_t)data[i] << 24;
        for (int bit = 0; bit < 8; bit++) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    for (size_t i = 0; i < 4; i++) data[22 + i] = (char)(crc >> (8 * i));
    EXPECT_EQ(oggStreamFault((const uint8_t*)data, (int32_t)bytes.size()), nullptr);
    ::testing::internal::CaptureStdout();
    Sound* sound = openSound(data, (int32_t)bytes.size(), 1.0f, "spoiled.ogg");
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(sound, nullptr);
    EXPECT_EQ(out.rfind("Sound spoiled.ogg cannot be played: the decoder cannot start it (error ", 0), 0u) << out;
    free(data);
}

// ---- Channel counts and rates ------------------------------------------------------------------

const int32_t testFrames = 24000;

// A 440 Hz tone of the given peak in the channels marked with 1, silence in the others.
std::vector<std::vector<float>> tonePlanes(const std::vector<int>& lit, float peak, int32_t rate) {
    std::vector<std::vector<float>> planes;
    for (int on : lit) {
        std::vector<float> plane(testFrames, 0.0f);
        if (on) {
            for (int32_t i = 0; i < testFrames; i++)
                plane[i] = peak * (float)sin(2.0 * M_PI * 440.0 * i / rate);
        }
        planes.push_back(plane);
    }
    return planes;
}

// Encodes the planes into a file and loads it fully decoded.
Sound* encodedSound(const std::string& name, const std::vector<std::vector<float>>& planes, int32_t rate) {
    std::vector<const float*> pointers;
    for (const std::vector<float>& p : planes) pointers.push_back(p.data());
    ByteBuffer buffer = bufferCreate(4 << 20);
    EXPECT_TRUE(encodeOggPlanar(pointers.data(), (int32_t)planes.size(), testFrames, rate, 77, 0.8f, "test", buffer));
    std::string path = buildFolderPath("test_channels_" + name + ".ogg");
    EXPECT_TRUE(writeFile(path.c_str(), buffer.data, buffer.size));
    bufferFree(buffer);
    Sound* sound = loadSound(path.c_str(), 1.0f);
    if (!sound) return nullptr;
    while (stillDecoding(sound)) decodeMore(sound);
    remove(path.c_str());
    return sound;
}

struct SideLevels {
    float peak[2] = {0, 0};
    double rms[2] = {0, 0};
};

SideLevels sideLevels(const Sound* sound) {
    SideLevels l;
    int32_t frames = sound->decodedCount / 2;
    for (int32_t i = 0; i < frames; i++)
        for (int side = 0; side < 2; side++) {
            float v = (float)sound->samples[2 * i + side] / 32768.0f;
            l.peak[side] = std::max(l.peak[side], std::fabs(v));
            l.rms[side] += (double)v * v;
        }
    for (int side = 0; side < 2; side++) l.rms[side] = sqrt(l.rms[side] / std::max(frames, 1));
    return l;
}

struct LayoutCase {
    const char* name;
    int32_t rate;
    std::vector<int> lit;  // which channels carry the tone
    float left, right;     // expected peak on each side, for a tone of peak 0.6
};

void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.name;
}

class ChannelLayout : public AudioFilesTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(ChannelLayout, DecodesToTheRightSidesWithinFullScale) {
    const LayoutCase& c = GetParam();
    Sound* sound = encodedSound(c.name, tonePlanes(c.lit, 0.6f, c.rate), c.rate);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->channels, (int32_t)c.lit.size());
    EXPECT_EQ(sound->sampleRate, c.rate);
    EXPECT_EQ(sound->decodedCount, sound->totalCount);
    EXPECT_NEAR(sound->totalCount / 2, testFrames, 64);
    SideLevels l = sideLevels(sound);
    printf("%s: peaks left %.3f right %.3f\n", c.name, l.peak[0], l.peak[1]);
    const float want[2] = {c.left, c.right};
    for (int side = 0; side < 2; side++) {
        EXPECT_LE(l.peak[side], 1.0f) << "side " << side;
        if (want[side] > 0) {
            EXPECT_NEAR(l.peak[side], want[side], 0.05f + want[side] * 0.1f) << "side " << side;
        } else {
            // Silent, but for the codec's faint bleed between coupled channels.
            EXPECT_LT(l.rms[side], 0.02 * std::max(l.rms[0], l.rms[1])) << "side " << side;
        }
    }
}

// Weights of a 6-channel file: front left, centre, front right, rear left,
// rear right, low frequency; each side adds up to one.
const float sixLeft = 1.0f / (2.0f + 2.0f * 0.7071f);
const float sixCentre = 0.7071f / (2.0f + 2.0f * 0.7071f);

INSTANTIATE_TEST_SUITE_P(
    Files, ChannelLayout,
    ::testing::Values(
        // Mono plays on both sides at its own level.
        LayoutCase{"mono48k", 48000, {1}, 0.6f, 0.6f},
        LayoutCase{"stereoLeft", 44100, {1, 0}, 0.6f, 0.0f},
        LayoutCase{"stereoRight", 48000, {0, 1}, 0.0f, 0.6f},
        // All six in step: the whole tone on both sides, nowhere near past full scale.
        LayoutCase{"sixAll", 44100, {1, 1, 1, 1, 1, 1}, 0.6f, 0.6f},
        LayoutCase{"sixFrontLeft", 44100, {1, 0, 0, 0, 0, 0}, 0.6f * sixLeft, 0.0f},
        LayoutCase{"sixCentre", 48000, {0, 1, 0, 0, 0, 0}, 0.6f * sixCentre, 0.6f * sixCentre},
        LayoutCase{"sixFrontRight", 44100, {0, 0, 1, 0, 0, 0}, 0.0f, 0.6f * sixLeft},
        LayoutCase{"sixRearLeft", 44100, {0, 0, 0, 1, 0, 0}, 0.6f * sixLeft, 0.0f},
        LayoutCase{"sixRearRight", 44100, {0, 0, 0, 0, 1, 0}, 0.0f, 0.6f * sixLeft}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

TEST(StereoWeights, EverySideAddsUpToOneAndKeepsItsChannels) {
    struct Case {
        int32_t channels;
        const char* sides;  // L, R or C per channel
    };
    const Case cases[] = {{1, "C"},      {2, "LR"},      {3, "LCR"},      {4, "LRLR"},
                          {5, "LCRLR"},  {6, "LCRLRC"},  {7, "LCRLRCC"},  {8, "LCRLRLRC"},
                          {12, "CCCCCCCCCCCC"}};
    for (const Case& c : cases) {
        float left[maxDecodeChannels], right[maxDecodeChannels];
        stereoWeights(c.channels, left, right);
        float leftSum = 0, rightSum = 0;
        for (int32_t i = 0; i < c.channels; i++) {
            leftSum += left[i];
            rightSum += right[i];
            char side = c.sides[i];
            EXPECT_EQ(left[i] > 0, side != 'R') << c.channels << " channel " << i;
            EXPECT_EQ(right[i] > 0, side != 'L') << c.channels << " channel " << i;
            if (side == 'C') {
                EXPECT_FLOAT_EQ(left[i], right[i]) << c.channels << " channel " << i;
            }
        }
        // Mono is heard whole on each side.
        EXPECT_NEAR(leftSum, 1.0f, 1e-5f) << c.channels;
        EXPECT_NEAR(rightSum, 1.0f, 1e-5f) << c.channels;
    }
}

}  // namespace
