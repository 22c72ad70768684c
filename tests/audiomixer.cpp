// The software mixer without a device: channel limits, looping and ending,
// gain ramps and clamps, clipping and the random choice.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/audio.h"

namespace {

// Interleaved stereo frames; left and right differ so a swap would show.
// Every value is a whole 16-bit step, so the kept samples are exact.
std::vector<float> rampSamples(int32_t frames) {
    std::vector<float> samples((size_t)frames * 2);
    for (int32_t i = 0; i < frames; i++) {
        // The first frame is 1/1024 and -1/2048, or 32 and -16 steps of 1/32768. Left repeats
        // after 700 frames and right after 300, so a whole frame recurs only after 2100. No value
        // is zero, so silence cannot pass for sound, and the largest, 700/1024, stays clear of
        // clipping.
        samples[2 * i] = (float)((i % 700) + 1) / 1024.0f;
        samples[2 * i + 1] = -(float)((i % 300) + 1) / 2048.0f;
    }
    return samples;
}

// A constant level makes the gain the only thing that can vary in the output, so the gain tests
// can divide it out whatever the position.
std::vector<float> constantSamples(int32_t frames, float left, float right) {
    std::vector<float> samples((size_t)frames * 2);
    for (int32_t i = 0; i < frames; i++) {
        samples[2 * i] = left;
        samples[2 * i + 1] = right;
    }
    return samples;
}

// The volume becomes the sound's base volume. The float vector dies on return, which is fine
// because the sound keeps its own 16-bit samples; the pointer returned is to a slot of the current
// mixer and means nothing after freeMixer.
Sound* soundOfSeconds(float seconds, float volume = 1.0f) {
    int32_t frames = (int32_t)(seconds * (float)audioRate);
    std::vector<float> samples = constantSamples(frames, 0.01f, 0.01f);
    return addDecodedSound(samples.data(), frames, volume);
}

int32_t activeChannelCount() {
    int32_t count = 0;
    for (int32_t i = 0; i < maxSoundChannels; i++) count += mixer->channels[i].active ? 1 : 0;
    return count;
}

// Each test gets a fresh mixer, so sounds and channels fill their tables from index 0. Only
// mixerInit is called, never audioInit, and blocks are mixed by hand with mixBlock. A test that
// rebuilds the mixer midway must leave one behind for TearDown.
class MixerTest : public ::testing::Test {
protected:
    void SetUp() override { mixerInit(); }
    void TearDown() override { freeMixer(); }
};

// ---- Starting channels ------------------------------------------------------------

TEST_F(MixerTest, NewChannelTakesFirstFreeSlotWithItsSoundsVolume) {
    Sound* sound = soundOfSeconds(2.0f, 0.35f);
    Sound* other = soundOfSeconds(2.0f);
    SoundChannel* first = playSound(other, false);
    SoundChannel* second = playSound(other, false);
    SoundChannel* third = playSound(other, false);
    ASSERT_EQ(first, &mixer->channels[0]);
    ASSERT_EQ(third, &mixer->channels[2]);
    // Clearing the flag is all it takes to free a channel. The gap lies between two busy channels,
    // so a search that only went on after the last one would be caught.
    second->active = false;

    SoundChannel* channel = playSound(sound, true);
    ASSERT_EQ(channel, &mixer->channels[1]);
    EXPECT_TRUE(channel->active);
    EXPECT_TRUE(channel->loops);
    EXPECT_EQ(channel->sound, sound);
    EXPECT_EQ(channel->position, 0);
    EXPECT_FLOAT_EQ(channel->volume, 1.0f);
    EXPECT_FLOAT_EQ(channel->baseVolume, 0.35f);
    // The last gain starts at the target, volume 1 times base volume 0.35 times group gain 1, so
    // the first block has nothing to ramp. The slot's former channel had gain 1, so a value left
    // over would show.
    EXPECT_FLOAT_EQ(channel->lastGain, 0.35f);
}

TEST_F(MixerTest, SixthCopyIsRefusedUntilOneEnds) {
    Sound* sound = soundOfSeconds(2.0f);
    SoundChannel* copies[maxCopiesPerSound];
    // The copies are kept by pointer so that one in the middle can be ended below. The sound lasts
    // two seconds, so its length is no reason to refuse it.
    for (int32_t i = 0; i < maxCopiesPerSound; i++) {
        copies[i] = playSound(sound, false);
        ASSERT_NE(copies[i], nullptr) << "copy " << i;
    }
    EXPECT_EQ(playSound(sound, false), nullptr);
    // Asking for a loop does not get round the limit.
    EXPECT_EQ(playSound(sound, true), nullptr);
    // Other sounds are not limited by this one's copies.
    EXPECT_NE(playSound(soundOfSeconds(2.0f), false), nullptr);

    // Only the active flag counts as a copy, so clearing it makes room at once, without a mix in
    // between. The other sound holds a later channel, so the freed one is the first free.
    copies[3]->active = false;
    EXPECT_EQ(playSound(sound, false), copies[3]);
}

// How many channels play beforehand, how long the new sound is, and whether it should get a
// channel.
struct CrowdCase {
    int32_t alreadyActive;
    float seconds;
    bool starts;
};

TEST_F(MixerTest, CrowdedMixerRefusesOnlyShortSounds) {
    // The cases sit on both sides of two limits: with 29 active half a second still starts, with
    // 30 it does not; with 45 active 0.99 s is refused and 1.0 s starts.
    const CrowdCase cases[] = {
        {29, 0.5f, true},  {30, 0.5f, false}, {30, 2.0f, true},
        {45, 0.99f, false}, {45, 1.0f, true},  {0, 0.1f, true},
    };
    for (const CrowdCase& c : cases) {
        // The rebuild also empties the sound table, which the filler lookup by index below depends
        // on.
        freeMixer();
        mixerInit();
        // Long sounds, at most five copies each, fill the mixer.
        for (int32_t i = 0; i < c.alreadyActive; i++) {
            if (i % maxCopiesPerSound == 0) soundOfSeconds(2.0f);
            // Sounds take slots in order, and a new one is added every maxCopiesPerSound channels,
            // so dividing finds the latest: with five copies, channels 0 to 4 use slot 0 and
            // channel 5 uses slot 1. Fillers of two seconds are long enough to keep starting once
            // the mixer is crowded.
            Sound* filler = &mixer->soundSlots[i / maxCopiesPerSound];
            ASSERT_NE(playSound(filler, true), nullptr);
        }
        ASSERT_EQ(activeChannelCount(), c.alreadyActive);
        // This is a sound with no copies playing, so a refusal can only come from the crowd rule.
        Sound* sound = soundOfSeconds(c.seconds);
        SoundChannel* channel = playSound(sound, false);
        EXPECT_EQ(channel != nullptr, c.starts)
            << c.alreadyActive << " active, " << c.seconds << " s";
    }
}

TEST_F(MixerTest, NoFreeChannelDropsTheNewestWithACountedLine) {
    Sound* sound = nullptr;
    for (int32_t i = 0; i < maxSoundChannels; i++) {
        // At 1.5 seconds the sounds pass the crowd rule, and changing them every maxCopiesPerSound
        // channels keeps within the copy limit, so every channel can be filled.
        if (i % maxCopiesPerSound == 0) sound = soundOfSeconds(1.5f);
        ASSERT_NE(playSound(sound, false), nullptr) << "channel " << i;
    }
    ASSERT_EQ(activeChannelCount(), maxSoundChannels);
    SoundChannel before[maxSoundChannels];
    // A byte copy of all channels, so that any field a refused play might write shows up in the
    // memcmp below.
    memcpy(before, mixer->channels, sizeof(before));

    Sound* extra = soundOfSeconds(3.0f);
    // The same refusal is repeated to see the number in the line go up by one each time.
    for (int32_t drop = 1; drop <= 3; drop++) {
        testing::internal::CaptureStdout();
        SoundChannel* channel = playSound(extra, false);
        fflush(stdout);
        std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(channel, nullptr);
        EXPECT_EQ(printed, "There are no more sound channels! (" + std::to_string(drop) + " dropped)\n");
    }
    // The playing ones are left as they were, and mixing goes on.
    EXPECT_EQ(memcmp(before, mixer->channels, sizeof(before)), 0);
    // Mixing comes after the comparison because it moves the positions. Each sound is longer than
    // one block, so no channel ends here.
    mixBlock();
    EXPECT_EQ(activeChannelCount(), maxSoundChannels);
}

TEST_F(MixerTest, AbsentSoundPlaysNothing) {
    EXPECT_EQ(playSound(nullptr, false), nullptr);
    // With every argument null there is nothing to choose from, and the arguments left out count
    // as absent too.
    EXPECT_EQ(playRandomSound(nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(activeChannelCount(), 0);
}

// ---- Filling blocks -----------------------------------------------------------------

TEST_F(MixerTest, ShortLoopRepeatsInsideTheBlockWithoutGap) {
    const int32_t frames = 500;  // a quarter of a block
    std::vector<float> samples = rampSamples(frames);
    Sound* sound = addDecodedSound(samples.data(), frames, 1.0f);
    SoundChannel* channel = playSound(sound, true);
    ASSERT_NE(channel, nullptr);

    // Positions and indices count floats, not frames: the loop is 1000 floats long, so float 1000
    // of the output is sample 0 again.
    const int32_t total = 2 * frames;
    for (int32_t block = 0; block < 3; block++) {
        mixBlock();
        for (int32_t k = 0; k < mixBlockFloats; k++) {
            int32_t source = (block * mixBlockFloats + k) % total;
            ASSERT_FLOAT_EQ(mixer->mixBuffer[k], samples[source])
                << "block " << block << " float " << k;
        }
        EXPECT_TRUE(channel->active);
        // The loop fits a whole number of times into the block, so 0 is expected after each one:
        // reaching the end wraps at once and does not leave the position at 1000.
        EXPECT_EQ(channel->position, ((block + 1) * mixBlockFloats) % total);
        // An odd position would start the next block on a right sample and swap the two sides.
        EXPECT_EQ(channel->position % 2, 0);
    }
}

TEST_F(MixerTest, EndingChannelLeavesRestOfBlockSilent) {
    const int32_t frames = 3000;
    std::vector<float> samples = rampSamples(frames);
    Sound* sound = addDecodedSound(samples.data(), frames, 1.0f);
    SoundChannel* channel = playSound(sound, false);
    ASSERT_NE(channel, nullptr);

    mixBlock();
    EXPECT_TRUE(channel->active);
    mixBlock();
    EXPECT_FALSE(channel->active);
    // What the first block left over. With a block of 2000 frames that is 6000 - 4000 = 2000
    // floats, so the sound ends halfway through the second block.
    const int32_t left = 2 * frames - mixBlockFloats;
    for (int32_t k = 0; k < mixBlockFloats; k++) {
        float expected = k < left ? samples[mixBlockFloats + k] : 0.0f;
        ASSERT_FLOAT_EQ(mixer->mixBuffer[k], expected) << "float " << k;
    }
    // With no channel active the buffer must still be cleared, or the last block would be heard
    // again.
    mixBlock();
    for (int32_t k = 0; k < mixBlockFloats; k++) ASSERT_EQ(mixer->mixBuffer[k], 0.0f);
}

TEST_F(MixerTest, ChannelEndingExactlyOnABlockIsFreedAtOnce) {
    std::vector<float> samples = rampSamples(mixBlockFrames);
    Sound* sound = addDecodedSound(samples.data(), mixBlockFrames, 1.0f);
    SoundChannel* channel = playSound(sound, false);
    mixBlock();
    // The end is noticed in the mix that reaches it; otherwise the channel would be held for one
    // more block with nothing to play. The last sample is still heard.
    EXPECT_FALSE(channel->active);
    EXPECT_FLOAT_EQ(mixer->mixBuffer[mixBlockFloats - 1], samples[mixBlockFloats - 1]);
}

TEST_F(MixerTest, EmptySoundNeitherHangsNorSounds) {
    // With no samples a loop can never move forward, so wrapping must not be repeated until the
    // block is full. The looping channel stays active and silent, while the other one ends in its
    // first mix.
    Sound* empty = addDecodedSound(nullptr, 0, 1.0f);
    SoundChannel* looping = playSound(empty, true);
    SoundChannel* once = playSound(empty, false);
    ASSERT_NE(looping, nullptr);
    ASSERT_NE(once, nullptr);
    mixBlock();
    EXPECT_TRUE(looping->active);
    EXPECT_FALSE(once->active);
    for (int32_t k = 0; k < mixBlockFloats; k++) ASSERT_EQ(mixer->mixBuffer[k], 0.0f);
}

// ---- Gain -------------------------------------------------------------------------

TEST_F(MixerTest, VolumeChangeRampsLinearlyAcrossNextBlock) {
    std::vector<float> samples = constantSamples(20000, 0.5f, -0.25f);
    Sound* sound = addDecodedSound(samples.data(), 20000, 1.0f);
    SoundChannel* music = playSound(sound, true);

    // The first block is played at the starting gain throughout, which gives the ramp below a
    // known beginning.
    mixBlock();
    EXPECT_FLOAT_EQ(mixer->mixBuffer[0], 0.5f);
    EXPECT_FLOAT_EQ(mixer->mixBuffer[mixBlockFloats - 1], -0.25f);

    music->volume = 0.5f;
    mixBlock();
    for (int32_t k = 0; k < mixBlockFloats; k += 2) {
        // The gain goes from the old value towards the new one: halfway through the block it is
        // 0.75, so left is 0.375. Both samples of a frame use the gain of the even index k, and
        // the target itself is reached only with the next block.
        float gain = 1.0f + (0.5f - 1.0f) * (float)k / (float)mixBlockFloats;
        ASSERT_NEAR(mixer->mixBuffer[k], 0.5f * gain, 1e-6f) << "frame " << k / 2;
        ASSERT_NEAR(mixer->mixBuffer[k + 1], -0.25f * gain, 1e-6f) << "frame " << k / 2;
    }
    // Strictly falling: a ramp, not a step.
    EXPECT_GT(mixer->mixBuffer[2 * 1000], mixer->mixBuffer[2 * 1001]);
    // The whole fall is 0.25 less the share of one frame, so 0.24 leaves a little room.
    EXPECT_GT(mixer->mixBuffer[0] - mixer->mixBuffer[mixBlockFloats - 2], 0.24f);
    // The target is remembered as the start of the next ramp; without that the following block
    // would ramp again or jump.
    EXPECT_FLOAT_EQ(music->lastGain, 0.5f);

    mixBlock();
    EXPECT_FLOAT_EQ(mixer->mixBuffer[0], 0.25f);
    EXPECT_FLOAT_EQ(mixer->mixBuffer[mixBlockFloats - 2], 0.25f);
}

// A value as it is set and as it should be kept, used for channel volumes and for group gains.
struct VolumeCase {
    float set;
    float stored;
};

TEST_F(MixerTest, ChannelVolumeIsClampedAtTheNextMix) {
    // NaN has a case of its own because it compares false with both limits and could slip through
    // a plain range check into the output.
    const VolumeCase cases[] = {
        {1.5f, 1.0f}, {-0.25f, 0.0f}, {0.3f, 0.3f}, {1.0f, 1.0f}, {NAN, 0.0f},
    };
    for (const VolumeCase& c : cases) {
        freeMixer();
        mixerInit();
        std::vector<float> samples = constantSamples(20000, 0.375f, 0.375f);
        Sound* sound = addDecodedSound(samples.data(), 20000, 1.0f);
        SoundChannel* channel = playSound(sound, true);
        channel->volume = c.set;
        // This block still ramps from gain 1 to the clamped value, so only the stored fields are
        // checked after it and the samples after the next.
        mixBlock();
        EXPECT_FLOAT_EQ(channel->volume, c.stored) << "set " << c.set;
        EXPECT_FLOAT_EQ(channel->lastGain, c.stored) << "set " << c.set;
        // The next block plays at the clamped gain throughout.
        mixBlock();
        EXPECT_NEAR(mixer->mixBuffer[0], 0.375f * c.stored, 1e-6f) << "set " << c.set;
        EXPECT_NEAR(mixer->mixBuffer[mixBlockFloats - 1], 0.375f * c.stored, 1e-6f);
    }
}

TEST_F(MixerTest, GroupGainRampsOnlyItsOwnChannelsAndIsClamped) {
    // The levels differ, and the music has opposite signs on its two sides, so the sums tell which
    // sound a gain was applied to.
    std::vector<float> effectSamples = constantSamples(20000, 0.25f, 0.25f);
    std::vector<float> musicSamples = constantSamples(20000, 0.125f, -0.125f);
    Sound* effectSound = addDecodedSound(effectSamples.data(), 20000, 1.0f);
    Sound* musicSound = addDecodedSound(musicSamples.data(), 20000, 1.0f);
    SoundChannel* effect = playSound(effectSound, true);
    SoundChannel* music = playSound(musicSound, true);
    ASSERT_NE(effect, nullptr);
    ASSERT_NE(music, nullptr);
    EXPECT_EQ(effect->group, soundGroupEffects);
    // A new channel belongs to the effects; the group is changed on the channel after it has
    // started and before the first mix.
    music->group = soundGroupMusic;
    mixBlock();
    EXPECT_FLOAT_EQ(mixer->mixBuffer[0], 0.375f);
    EXPECT_FLOAT_EQ(mixer->mixBuffer[1], 0.125f);

    // The effects at half: a ramp over the next block, the music as it was.
    setGroupGain(soundGroupEffects, 0.5f);
    mixBlock();
    for (int32_t k = 0; k < mixBlockFloats; k += 2) {
        float gain = 1.0f + (0.5f - 1.0f) * (float)k / (float)mixBlockFloats;
        // Halfway through the block the effects are at 0.75, which gives 0.1875 + 0.125 = 0.3125
        // on the left and 0.0625 on the right.
        ASSERT_NEAR(mixer->mixBuffer[k], 0.25f * gain + 0.125f, 1e-6f) << "frame " << k / 2;
        ASSERT_NEAR(mixer->mixBuffer[k + 1], 0.25f * gain - 0.125f, 1e-6f) << "frame " << k / 2;
    }
    mixBlock();
    // The effects have settled at 0.125, so they double the music on the left and cancel it on the
    // right.
    EXPECT_FLOAT_EQ(mixer->mixBuffer[0], 0.25f);
    EXPECT_FLOAT_EQ(mixer->mixBuffer[1], 0.0f);
    // The samples kept are untouched: the gain is applied as they are mixed.
    EXPECT_EQ(effectSound->samples[0], sampleToShort(0.25f));

    // Out of range is brought into 0..1, NaN is silence; a wrong group changes nothing.
    const VolumeCase cases[] = {{1.5f, 1.0f}, {-0.25f, 0.0f}, {NAN, 0.0f}, {0.75f, 0.75f}};
    for (const VolumeCase& c : cases) {
        setGroupGain(soundGroupEffects, c.set);
        // Unlike a channel's volume, a group gain is clamped in the call itself, with no mix
        // needed. The last case leaves 0.75, which the checks below build on.
        EXPECT_FLOAT_EQ(mixer->groupGains[soundGroupEffects], c.stored) << "set " << c.set;
        EXPECT_FLOAT_EQ(mixer->groupGains[soundGroupMusic], 1.0f);
    }
    // One past the last group and one before the first: neither may write outside the gains or
    // touch a neighbour.
    setGroupGain(soundGroupCount, 0.0f);
    setGroupGain(-1, 0.0f);
    EXPECT_FLOAT_EQ(mixer->groupGains[soundGroupEffects], 0.75f);
    EXPECT_FLOAT_EQ(mixer->groupGains[soundGroupMusic], 1.0f);
    // A channel's gain takes in its group's gain at once, while the mixed sound follows by a ramp.
    EXPECT_FLOAT_EQ(channelGain(effect), 0.75f);
    EXPECT_FLOAT_EQ(channelGain(music), 1.0f);
}

TEST_F(MixerTest, LoudSoundsClipAndNeverWrap) {
    std::vector<float> up = constantSamples(4000, 0.8f, -0.8f);
    Sound* a = addDecodedSound(up.data(), 4000, 1.0f);
    // Together with the first sound this goes far past full scale: 0.8 + 0.8 * 1.4 = 1.92 on the
    // left and the same below zero on the right.
    Sound* b = addDecodedSound(up.data(), 4000, 1.4f);
    playSound(a, false);
    playSound(b, false);
    mixBlock();
    int16_t pcm[mixBlockFloats];
    convertBlock(mixer->mixBuffer, pcm, mixBlockFloats);
    for (int32_t k = 0; k < mixBlockFloats; k += 2) {
        // The mix buffer is already limited, before the conversion, and to exactly 1.
        ASSERT_EQ(mixer->mixBuffer[k], 1.0f);
        ASSERT_EQ(mixer->mixBuffer[k + 1], -1.0f);
        // 1.0 times 32768 is one more than 16 bits can hold and would wrap to the lowest value, so
        // the top is 32767 while the bottom is a full -32768.
        ASSERT_EQ(pcm[k], 32767) << "frame " << k / 2;
        ASSERT_EQ(pcm[k + 1], -32768) << "frame " << k / 2;
    }
}

struct ConvertCase {
    float in;
    int16_t out;
};

TEST(AudioConvert, TruncatesAndLimitsToSixteenBits) {
    // Fractions are cut towards zero: 0.1 * 32768 = 3276.8 gives 3276, and -0.00001 is a third of
    // a step and gives 0. NaN becomes silence and the infinities go to the limits.
    const ConvertCase cases[] = {
        {0.0f, 0},          {0.5f, 16384},     {-0.5f, -16384},   {1.0f, 32767},
        {-1.0f, -32768},    {0.99999f, 32767}, {3.0f, 32767},     {-3.0f, -32768},
        {-0.00001f, 0},     {0.00005f, 1},     {-0.00005f, -1},   {0.1f, 3276},
        {-0.1f, -3276},     {NAN, 0},          {INFINITY, 32767}, {-INFINITY, -32768},
    };
    const int32_t count = (int32_t)(sizeof(cases) / sizeof(cases[0]));
    float in[count];
    int16_t out[count];
    for (int32_t i = 0; i < count; i++) in[i] = cases[i].in;
    convertBlock(in, out, count);
    for (int32_t i = 0; i < count; i++) EXPECT_EQ(out[i], cases[i].out) << "input " << cases[i].in;
}

// ---- Random choice --------------------------------------------------------------------

struct RandomTally {
    int32_t counts[3];
    // Refused plays and sounds that were not expected, so that the counts always add up to the
    // trials.
    int32_t other;
};

// The first three name the sounds to count and the next three are the arguments as played, so a
// test can put a null between two sounds and still count both.
RandomTally tallyRandomPlays(Sound* a, Sound* b, Sound* c, Sound* s0, Sound* s1, Sound* s2,
                             int32_t trials) {
    RandomTally tally = {};
    // The same draws whichever tests ran before.
    srand(1);
    for (int32_t t = 0; t < trials; t++) {
        SoundChannel* channel = playRandomSound(s0, s1, s2);
        if (!channel) {
            tally.other++;
            continue;
        }
        EXPECT_FALSE(channel->loops);
        if (channel->sound == a) tally.counts[0]++;
        else if (channel->sound == b) tally.counts[1]++;
        else if (channel->sound == c) tally.counts[2]++;
        else tally.other++;
        // The channel is freed after each draw; otherwise the copy limit would soon refuse plays
        // and spoil the tally.
        channel->active = false;
    }
    return tally;
}

TEST_F(MixerTest, RandomSoundSkipsAbsentOnesAndSplitsEvenly) {
    Sound* a = soundOfSeconds(2.0f);
    Sound* b = soundOfSeconds(2.0f);
    const int32_t trials = 4000;
    // The absent sound is in the middle, so the choice must be made among the sounds present and
    // not by argument position.
    RandomTally tally = tallyRandomPlays(a, b, nullptr, a, nullptr, b, trials);
    EXPECT_EQ(tally.other, 0);
    EXPECT_EQ(tally.counts[0] + tally.counts[1], trials);
    // 2000 plus or minus 200, while chance strays by about 32 for 4000 even draws.
    EXPECT_NEAR(tally.counts[0], trials / 2, trials / 20);
    EXPECT_NEAR(tally.counts[1], trials / 2, trials / 20);
}

TEST_F(MixerTest, RandomOfThreeFavoursTheMiddle) {
    Sound* a = soundOfSeconds(2.0f);
    Sound* b = soundOfSeconds(2.0f);
    Sound* c = soundOfSeconds(2.0f);
    const int32_t trials = 8000;
    RandomTally tally = tallyRandomPlays(a, b, c, a, b, c, trials);
    EXPECT_EQ(tally.other, 0);
    // The outer two are expected at 2000 and the middle at 4000, each within 320. An even split
    // would give about 2667 and fail.
    EXPECT_NEAR(tally.counts[0], trials / 4, trials / 25);
    EXPECT_NEAR(tally.counts[1], trials / 2, trials / 25);
    EXPECT_NEAR(tally.counts[2], trials / 4, trials / 25);
}

TEST_F(MixerTest, RandomSoundUsesAllEightArguments) {
    Sound* last = soundOfSeconds(2.0f);
    SoundChannel* channel =
        playRandomSound(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, last);
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->sound, last);
}

// ---- Silent pacing ----------------------------------------------------------------------

TEST_F(MixerTest, SilentClockConsumesBlocksAtTheDeviceRate) {
    EXPECT_EQ(silentBlocksDue(100.0), 0);  // starts the clock
    int32_t blocks = 0;
    const int32_t steps = 600;
    // The time passed is absolute and worked out from i, so no rounding adds up. A step seldom
    // matches a whole block, so the part left over must be carried from call to call.
    for (int32_t i = 1; i <= steps; i++) blocks += silentBlocksDue(100.0 + (double)i / 60.0);
    int32_t expected = (int32_t)(10.0 * audioRate / mixBlockFrames);
    // One block either way allows for the part of a block still owed at the end.
    EXPECT_GE(blocks, expected - 1);
    EXPECT_LE(blocks, expected + 1);
}

TEST_F(MixerTest, SilentClockRefillsAtMostTwoBlocksAfterAStall) {
    silentBlocksDue(5.0);
    // Four seconds owe far more than two blocks, but the rest is dropped rather than saved, as the
    // next call at the same time shows.
    EXPECT_EQ(silentBlocksDue(9.0), 2);
    EXPECT_EQ(silentBlocksDue(9.0), 0);
    EXPECT_EQ(silentBlocksDue(8.0), 0);  // a clock going back owes nothing
    // 1.5 blocks of time, then another half: one block, then one more.
    EXPECT_EQ(silentBlocksDue(8.0 + 1.5 * mixBlockFrames / audioRate), 1);
    // Going back restarted the clock at 8.0, and the call before paid one block and kept half. The
    // half added here completes the second; the extra microsecond keeps rounding from falling just
    // short.
    EXPECT_EQ(silentBlocksDue(8.0 + 2.0 * mixBlockFrames / audioRate + 1e-6), 1);
}

// One bad sound must not stop the game: it says so and gives none.
TEST(AudioFailures, FileThatIsNotVorbisGivesNoSound) {
    // It begins with the mark of an Ogg page, so the first four bytes alone do not give it away.
    static char notVorbis[] = "OggS but not really a vorbis stream at all";
    mixerInit();
    ::testing::internal::CaptureStdout();
    Sound* sound = openSound(notVorbis, (int32_t)sizeof(notVorbis), 1.0f, "notVorbis.ogg");
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(sound, nullptr);
    EXPECT_EQ(out, "Sound notVorbis.ogg cannot be played: the file is cut short\n");
    // A failed load must leave no slot taken, or bad files would use up the table.
    for (int32_t i = 0; i < maxSoundSlots; i++) EXPECT_FALSE(mixer->soundSlots[i].used);
    freeMixer();
}

// ---- Full tables and kept samples ------------------------------------------------------

TEST_F(MixerTest, FullSoundTableGivesNoneWithACountedLineAndPlayGoesOn) {
    float frame[2] = {0.25f, -0.25f};
    // One frame is enough to take a slot, so the whole table is filled cheaply.
    for (int32_t i = 0; i < maxSoundSlots; i++) ASSERT_NE(addDecodedSound(frame, 1, 1.0f), nullptr) << i;
    for (int32_t drop = 1; drop <= 2; drop++) {
        testing::internal::CaptureStdout();
        Sound* sound = addDecodedSound(frame, 1, 1.0f);
        fflush(stdout);
        EXPECT_EQ(sound, nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "There are no more sound slots (" + std::to_string(drop) + " dropped)\n");
    }
    EXPECT_EQ(mixer->droppedLoads, 2);
    // The last slot is as playable as the others, and the refused loads have not disturbed it.
    SoundChannel* channel = playSound(&mixer->soundSlots[maxSoundSlots - 1], false);
    ASSERT_NE(channel, nullptr);
    mixBlock();
    EXPECT_FLOAT_EQ(mixer->mixBuffer[0], 0.25f);
    EXPECT_FLOAT_EQ(mixer->mixBuffer[1], -0.25f);
}

struct ShortCase {
    float in;
    int16_t kept;
};

TEST(AudioSamples, KeptAsTheNearestSixteenBitStep) {
    // Here values are rounded, not cut as in convertBlock: 0.1 gives 3277 where that gives 3276.
    // 0.4 of a step becomes 0 and 0.6 becomes 1.
    const ShortCase cases[] = {
        {0.0f, 0},           {0.5f, 16384},      {-0.5f, -16384},        {1.0f, 32767},
        {-1.0f, -32768},     {1.2f, 32767},      {-1.3f, -32768},        {0.1f, 3277},
        {-0.1f, -3277},      {0.4f / 32768.0f, 0}, {0.6f / 32768.0f, 1}, {-0.6f / 32768.0f, -1},
        {NAN, 0},            {INFINITY, 32767},  {-INFINITY, -32768},
    };
    for (const ShortCase& c : cases) EXPECT_EQ(sampleToShort(c.in), c.kept) << "input " << c.in;
}

TEST_F(MixerTest, DecodedSoundIsKeptInSixteenBitsAndFitsItsLength) {
    const int32_t frames = 1000;
    std::vector<float> samples(frames * 2);
    // A sine gives values that mostly fall between 16-bit steps, so rounding is really put to use,
    // and 0.7 keeps it from the limits.
    for (int32_t i = 0; i < frames * 2; i++) samples[i] = sinf((float)i * 0.01f) * 0.7f;
    Sound* sound = addDecodedSound(samples.data(), frames, 1.0f);
    ASSERT_NE(sound, nullptr);
    // The capacity is exactly two samples a frame, with no spare room kept after decoding.
    EXPECT_EQ(sound->sampleCapacity, 2 * frames);
    EXPECT_EQ(sound->decodedCount, 2 * frames);
    EXPECT_TRUE(sound->finished);
    for (int32_t i = 0; i < frames * 2; i++) ASSERT_EQ(sound->samples[i], sampleToShort(samples[i])) << i;
    playSound(sound, false);
    mixBlock();
    // Heard within half a 16-bit step of the float it came from.
    for (int32_t k = 0; k < frames * 2; k++) {
        ASSERT_NEAR(mixer->mixBuffer[k], samples[k], 0.5f / 32768.0f + 1e-7f) << k;
    }
}

}  // namespace
