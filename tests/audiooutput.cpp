// The OpenAL output through OpenAL Soft's null and wave-file drivers, and the
// silent run when no device can be opened. Each case runs in its own process,
// so the driver is chosen by setting the environment before audioInit.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include <string>
#include <vector>

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/efx.h>
#include <gtest/gtest.h>

#include "audio/audio.h"

namespace {

// Waits for something OpenAL does on its own thread; the bound only keeps a
// broken driver from hanging the test.
template <typename Condition>
bool waitFor(Condition done, int32_t maxMs = 10000) {
    for (int32_t ms = 0; ms < maxMs; ms += 2) {
        if (done()) return true;
        usleep(2000);
    }
    return done();
}

// A tone that never touches zero, so the played part of a recording can be
// told from the silence around it.
std::vector<float> toneSamples(int32_t frames) {
    std::vector<float> samples((size_t)frames * 2);
    for (int32_t i = 0; i < frames; i++) {
        samples[2 * i] = 0.35f + 0.25f * sinf((float)i * 0.031f);
        samples[2 * i + 1] = -0.3f - 0.2f * sinf((float)i * 0.017f + 1.0f);
    }
    return samples;
}

ALint sourceInt(ALenum what) {
    ALint value = 0;
    alGetSourcei(mixer->streamSource, what, &value);
    return value;
}

std::string startAudioCapturingOutput() {
    testing::internal::CaptureStdout();
    audioInit();
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// OpenAL Soft takes its driver from the environment once a process: run as
// one program, every case after the first that started the audio skips.
class FreshAudioProcess : public testing::Test {
protected:
    void SetUp() override {
        if (mixer) GTEST_SKIP() << "needs a process of its own, as CTest gives each case";
    }
};
class AudioOutputNull : public FreshAudioProcess {};
class AudioOutputNoDevice : public FreshAudioProcess {};
class AudioOutputWave : public FreshAudioProcess {};
class AudioOutputLoss : public FreshAudioProcess {};
class AudioOutputError : public FreshAudioProcess {};
class AudioOutputExit : public FreshAudioProcess {};

// A scratch folder for the driver's config and recording, removed at the end.
struct TempFolder {
    std::string path;
    TempFolder() {
        char pattern[] = "/tmp/brewfen-audio-XXXXXX";
        char* made = mkdtemp(pattern);
        if (made) path = made;
    }
    ~TempFolder() {
        if (path.empty()) return;
        unlink((path + "/alsoft.conf").c_str());
        unlink((path + "/out.wav").c_str());
        rmdir(path.c_str());
    }
};

// ---- Null driver --------------------------------------------------------------------

TEST_F(AudioOutputNull, StartsAStreamOfTwoQueuedBuffers) {
    setenv("ALSOFT_DRIVERS", "null", 1);
    std::string printed = startAudioCapturingOutput();
    EXPECT_EQ(printed.rfind("Initing audio\n", 0), 0u) << printed;
    EXPECT_EQ(printed.find("without sound"), std::string::npos) << printed;
    ASSERT_NE(mixer, nullptr);
    ASSERT_NE(mixer->device, nullptr);
    ASSERT_NE(mixer->context, nullptr);
    EXPECT_FLOAT_EQ(mixer->masterVolume, 1.0f);
    EXPECT_TRUE(alIsSource(mixer->streamSource));
    EXPECT_TRUE(alIsBuffer(mixer->streamBuffers[0]));
    EXPECT_TRUE(alIsBuffer(mixer->streamBuffers[1]));
    EXPECT_NE(mixer->streamBuffers[0], mixer->streamBuffers[1]);
    EXPECT_EQ(sourceInt(AL_BUFFERS_QUEUED), 2);
    EXPECT_EQ(sourceInt(AL_SOURCE_STATE), AL_PLAYING);
    ALint size = 0;
    alGetBufferi(mixer->streamBuffers[0], AL_SIZE, &size);
    EXPECT_EQ(size, streamBufferBytes);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    // Nothing uses effects; each send would make every voice larger.
    ALCint sends = -1;
    alcGetIntegerv(mixer->device, ALC_MAX_AUXILIARY_SENDS, 1, &sends);
    EXPECT_EQ(sends, 0);
}

TEST_F(AudioOutputNull, PlayedSoundRunsToItsEndWhileBuffersAreRequeued) {
    setenv("ALSOFT_DRIVERS", "null", 1);
    startAudioCapturingOutput();
    ASSERT_NE(mixer->device, nullptr);
    const int32_t frames = audioRate / 4;
    std::vector<float> samples = toneSamples(frames);
    Sound* sound = addDecodedSound(samples.data(), frames, 1.0f);
    SoundChannel* channel = playSound(sound, false);
    ASSERT_NE(channel, nullptr);

    int32_t lastPosition = 0;
    bool advanced = false;
    bool ended = waitFor([&] {
        updateAudio();
        EXPECT_EQ(sourceInt(AL_BUFFERS_QUEUED), 2);
        if (channel->active && channel->position > lastPosition) advanced = true;
        if (channel->active) lastPosition = channel->position;
        return !channel->active;
    });
    EXPECT_TRUE(advanced);
    EXPECT_TRUE(ended);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST_F(AudioOutputNull, UnderrunStopsTheSourceAndTheNextRefillRestartsIt) {
    setenv("ALSOFT_DRIVERS", "null", 1);
    startAudioCapturingOutput();
    ASSERT_NE(mixer->device, nullptr);
    // The game stalls: nobody refills, both buffers play out.
    ASSERT_TRUE(waitFor([] { return sourceInt(AL_SOURCE_STATE) == AL_STOPPED; }));
    EXPECT_EQ(sourceInt(AL_BUFFERS_PROCESSED), 2);

    updateAudio();
    EXPECT_EQ(sourceInt(AL_SOURCE_STATE), AL_PLAYING);
    EXPECT_EQ(sourceInt(AL_BUFFERS_QUEUED), 2);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

float listenerGain() {
    ALfloat gain = -1.0f;
    alGetListenerf(AL_GAIN, &gain);
    return gain;
}

TEST_F(AudioOutputNull, ListenerGainIsSetAtOnceAndOnEveryDeviceOpened) {
    setenv("ALSOFT_DRIVERS", "null", 1);
    startAudioCapturingOutput();
    ASSERT_NE(mixer->context, nullptr);
    EXPECT_FLOAT_EQ(listenerGain(), 1.0f);
    struct Case {
        float set, stored;
    };
    const Case cases[] = {{0.25f, 0.25f}, {1.5f, 1.0f}, {-1.0f, 0.0f}, {NAN, 0.0f}, {0.5f, 0.5f}};
    for (const Case& c : cases) {
        setListenerGain(c.set);
        EXPECT_FLOAT_EQ(mixer->listenerGain, c.stored) << "set " << c.set;
        EXPECT_FLOAT_EQ(listenerGain(), c.stored) << "set " << c.set;
    }
    // The stream's own source stays at full gain: the listener carries it.
    ALfloat sourceGain = 0.0f;
    alGetSourcef(mixer->streamSource, AL_GAIN, &sourceGain);
    EXPECT_FLOAT_EQ(sourceGain, 1.0f);

    // Set while muted, it reaches the device opened next.
    closeOutput();
    EXPECT_EQ(mixer->context, nullptr);
    setListenerGain(0.125f);
    ASSERT_TRUE(openOutput(1.0));
    EXPECT_FLOAT_EQ(listenerGain(), 0.125f);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

// ---- No device ------------------------------------------------------------------------

TEST_F(AudioOutputNoDevice, MixerRunsSilentlyWithOneMessage) {
    // The wave driver refuses to open without a file name, and it is the
    // only driver allowed: no device can be had.
    TempFolder temp;
    const std::string& folder = temp.path;
    ASSERT_FALSE(folder.empty());
    std::string conf = folder + "/alsoft.conf";
    FILE* f = fopen(conf.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("[wave]\nfile =\n", f);
    fclose(f);
    setenv("ALSOFT_CONF", conf.c_str(), 1);
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    setenv("ALSOFT_DRIVERS", "wave", 1);

    std::string printed = startAudioCapturingOutput();
    EXPECT_EQ(printed, "Initing audio\nNo usable audio device, the game runs without sound\n");
    ASSERT_NE(mixer, nullptr);
    EXPECT_EQ(mixer->device, nullptr);
    EXPECT_EQ(mixer->context, nullptr);

    const int32_t frames = audioRate / 5;
    std::vector<float> samples = toneSamples(frames);
    Sound* sound = addDecodedSound(samples.data(), frames, 0.5f);
    SoundChannel* channel = playSound(sound, false);
    ASSERT_NE(channel, nullptr);
    bool mixed = false;
    bool ended = waitFor([&] {
        testing::internal::CaptureStdout();
        updateAudio();
        checkAlError(99);
        fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        // The mixer produced the tone at half volume, even with no one to hear it.
        if (channel->active && channel->position > 0) {
            mixed = mixed || mixer->pcmBlock[0] != 0;
        }
        return !channel->active;
    });
    EXPECT_TRUE(ended);
    EXPECT_TRUE(mixed);
    EXPECT_EQ(channel->position, 2 * frames);
}

// ---- Wave-file driver -------------------------------------------------------------------

struct WaveFile {
    int32_t channels;
    int32_t rate;
    int32_t bits;
    std::vector<int16_t> samples;
};

bool readWave(const std::string& path, WaveFile* out) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    std::vector<unsigned char> bytes;
    unsigned char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof(chunk), f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    fclose(f);
    if (bytes.size() < 12 || memcmp(bytes.data(), "RIFF", 4) || memcmp(&bytes[8], "WAVE", 4)) {
        return false;
    }
    auto u32 = [&](size_t at) {
        return (uint32_t)bytes[at] | (uint32_t)bytes[at + 1] << 8 |
               (uint32_t)bytes[at + 2] << 16 | (uint32_t)bytes[at + 3] << 24;
    };
    auto u16 = [&](size_t at) { return (uint32_t)bytes[at] | (uint32_t)bytes[at + 1] << 8; };
    size_t at = 12;
    bool haveFormat = false;
    while (at + 8 <= bytes.size()) {
        uint32_t size = u32(at + 4);
        size_t body = at + 8;
        if (!memcmp(&bytes[at], "fmt ", 4) && body + 16 <= bytes.size()) {
            out->channels = (int32_t)u16(body + 2);
            out->rate = (int32_t)u32(body + 4);
            out->bits = (int32_t)u16(body + 14);
            haveFormat = true;
        } else if (!memcmp(&bytes[at], "data", 4)) {
            size_t end = body + size;
            if (end > bytes.size()) end = bytes.size();
            for (size_t i = body; i + 1 < end; i += 2) {
                out->samples.push_back((int16_t)u16(i));
            }
            return haveFormat;
        }
        at = body + size + (size & 1);
    }
    return false;
}

TEST_F(AudioOutputWave, RecordingHoldsExactlyTheMixedSamples) {
    TempFolder temp;
    const std::string& folder = temp.path;
    ASSERT_FALSE(folder.empty());
    std::string wavePath = folder + "/out.wav";
    std::string conf = folder + "/alsoft.conf";
    FILE* f = fopen(conf.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // 16-bit stereo at the stream's rate, with nothing that alters samples.
    fprintf(f,
            "[general]\nchannels = stereo\nsample-type = int16\nfrequency = %d\n"
            "output-limiter = false\ndither = false\nhrtf = false\n"
            "stereo-mode = speakers\n[wave]\nfile = %s\n",
            audioRate, wavePath.c_str());
    fclose(f);
    setenv("ALSOFT_CONF", conf.c_str(), 1);
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    setenv("ALSOFT_DRIVERS", "wave", 1);

    startAudioCapturingOutput();
    ASSERT_NE(mixer->device, nullptr);

    const int32_t frames = audioRate / 4 + 123;
    std::vector<float> samples = toneSamples(frames);
    Sound* sound = addDecodedSound(samples.data(), frames, 0.8f);
    SoundChannel* channel = playSound(sound, false);
    ASSERT_NE(channel, nullptr);

    // What the mixer makes of the tone: every kept sample times 0.8, as 16 bits.
    std::vector<float> scaled(samples.size());
    for (size_t i = 0; i < samples.size(); i++) scaled[i] = (float)sampleToShort(samples[i]) / 32768.0f * 0.8f;
    std::vector<int16_t> expected(samples.size());
    convertBlock(scaled.data(), expected.data(), (int32_t)scaled.size());

    // Play it out, then two more blocks of silence so the end reaches the file.
    int32_t blocksAfterEnd = 0;
    ASSERT_TRUE(waitFor([&] {
        ALint processed = sourceInt(AL_BUFFERS_PROCESSED);
        updateAudio();
        if (!channel->active) blocksAfterEnd += processed;
        return blocksAfterEnd >= 4;
    }));
    closeOutput();
    EXPECT_EQ(mixer->device, nullptr);

    WaveFile wave = {};
    ASSERT_TRUE(readWave(wavePath, &wave));
    ASSERT_EQ(wave.channels, 2);
    ASSERT_EQ(wave.rate, audioRate);
    ASSERT_EQ(wave.bits, 16);

    // Gaps from a late refill are silence; the tone itself has no zero frame.
    std::vector<int16_t> played;
    for (size_t i = 0; i + 1 < wave.samples.size(); i += 2) {
        if (wave.samples[i] == 0 && wave.samples[i + 1] == 0) continue;
        played.push_back(wave.samples[i]);
        played.push_back(wave.samples[i + 1]);
    }
    ASSERT_EQ(played.size(), expected.size());
    int32_t worst = 0;
    for (size_t i = 0; i < expected.size(); i++) {
        int32_t difference = abs((int32_t)played[i] - (int32_t)expected[i]);
        if (difference > worst) worst = difference;
    }
    EXPECT_EQ(worst, 0);
}

// ---- Losing the device and finding it again ------------------------------------------

// The wave driver writes to a link: pointed at /dev/full the writes fail and
// OpenAL reports the device as disconnected; pointed at a file it works.
struct SwitchableWaveDevice {
    TempFolder temp;
    std::string link, file;
    bool ready = false;
    SwitchableWaveDevice() {
        if (temp.path.empty()) return;
        link = temp.path + "/link.wav";
        file = temp.path + "/out.wav";
        std::string conf = temp.path + "/alsoft.conf";
        FILE* f = fopen(conf.c_str(), "w");
        if (!f) return;
        fprintf(f, "[general]\nchannels = stereo\nsample-type = int16\nfrequency = %d\n[wave]\nfile = %s\n",
                audioRate, link.c_str());
        fclose(f);
        setenv("ALSOFT_CONF", conf.c_str(), 1);
        setenv("XDG_CONFIG_HOME", temp.path.c_str(), 1);
        setenv("ALSOFT_DRIVERS", "wave", 1);
        ready = pointAt("/dev/full");
    }
    ~SwitchableWaveDevice() {
        unlink(link.c_str());
        unlink((temp.path + "/alsoft.conf").c_str());
    }
    bool pointAt(const std::string& target) {
        unlink(link.c_str());
        return symlink(target.c_str(), link.c_str()) == 0;
    }
};

// Runs updates at the given time until done, printing nothing else; the
// printed lines are returned.
template <typename Condition>
std::string updateUntil(double now, Condition done) {
    testing::internal::CaptureStdout();
    waitFor([&] {
        updateAudioAt(now);
        return done();
    });
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

TEST_F(AudioOutputLoss, LostDeviceMutesWithOneLinePlayGoesOnAndTheDeviceComesBack) {
    SwitchableWaveDevice wave;
    ASSERT_TRUE(wave.ready);
    startAudioCapturingOutput();
    ASSERT_NE(mixer->device, nullptr);
    const int32_t frames = audioRate * 30;
    std::vector<float> samples = toneSamples(frames);
    Sound* sound = addDecodedSound(samples.data(), frames, 1.0f);
    SoundChannel* channel = playSound(sound, true);
    ASSERT_NE(channel, nullptr);

    // The writes fail: one line, and the output is muted.
    double now = 1000.0;
    std::string printed = updateUntil(now, [] { return mixer->device == nullptr; });
    EXPECT_EQ(printed, "The audio device was lost, the game goes on without sound\n");
    ASSERT_EQ(mixer->device, nullptr);
    EXPECT_EQ(mixer->context, nullptr);
    EXPECT_EQ(alcGetCurrentContext(), nullptr);

    // Play goes on at the device's pace, silently and without more lines.
    int32_t mutedAt = channel->position;
    testing::internal::CaptureStdout();
    for (int32_t i = 1; i <= 60; i++) updateAudioAt(now + i * 0.02);
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(channel->active);
    int32_t advanced = channel->position - mutedAt;
    EXPECT_GE(advanced, (int32_t)(1.1 * audioRate) * 2 - 2 * mixBlockFloats);
    EXPECT_LE(advanced, (int32_t)(1.3 * audioRate) * 2 + 2 * mixBlockFloats);

    // A device is there again: it is found at the next look, not before.
    ASSERT_TRUE(wave.pointAt(wave.file));
    testing::internal::CaptureStdout();
    updateAudioAt(now + reopenPollSeconds - 0.5);
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(mixer->device, nullptr);
    double later = now + 1.3 + reopenPollSeconds;
    testing::internal::CaptureStdout();
    updateAudioAt(later);
    fflush(stdout);
    std::string back = testing::internal::GetCapturedStdout();
    EXPECT_EQ(back.rfind("Sound is back on ", 0), 0u) << back;
    ASSERT_NE(mixer->device, nullptr);
    EXPECT_EQ(sourceInt(AL_SOURCE_STATE), AL_PLAYING);

    // And the tone reaches it.
    int32_t before = channel->position;
    printed = updateUntil(later, [&] { return channel->position - before > 8 * mixBlockFloats; });
    EXPECT_EQ(printed, "");
    EXPECT_NE(mixer->device, nullptr);
    closeOutput();
    WaveFile recorded = {};
    ASSERT_TRUE(readWave(wave.file, &recorded));
    int32_t loud = 0;
    for (int16_t v : recorded.samples) loud += abs(v) > 3000 ? 1 : 0;
    EXPECT_GT(loud, 4 * mixBlockFloats);
    unlink(wave.file.c_str());
}

TEST_F(AudioOutputError, AnOpenalErrorMutesWithItsLineAndPlayGoesOn) {
    setenv("ALSOFT_DRIVERS", "null", 1);
    startAudioCapturingOutput();
    ASSERT_NE(mixer->device, nullptr);
    const int32_t frames = audioRate * 5;
    std::vector<float> samples = toneSamples(frames);
    SoundChannel* channel = playSound(addDecodedSound(samples.data(), frames, 1.0f), false);
    ASSERT_NE(channel, nullptr);

    // A call OpenAL refuses leaves its error state set.
    alSourcei(mixer->streamSource, 0x7FFF, 0);
    double now = 50.0;
    testing::internal::CaptureStdout();
    updateAudioAt(now);
    fflush(stdout);
    std::string printed = testing::internal::GetCapturedStdout();
    char expected[64];
    snprintf(expected, sizeof expected, "Openal is in error state %d (line: ", AL_INVALID_ENUM);
    EXPECT_EQ(printed.rfind(expected, 0), 0u) << printed;
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
    EXPECT_EQ(mixer->device, nullptr);

    int32_t mutedAt = channel->position;
    for (int32_t i = 1; i <= 30; i++) updateAudioAt(now + i * 0.02);
    EXPECT_GT(channel->position, mutedAt);
    // The null device is still there: the output opens again.
    testing::internal::CaptureStdout();
    updateAudioAt(now + reopenPollSeconds + 0.1);
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("Sound is back on ", 0), 0u);
    EXPECT_NE(mixer->device, nullptr);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

// ---- Exit ---------------------------------------------------------------------------------

// Runs audioInit and exit in a child and returns what it wrote to standard error.
std::string standardErrorOfAnExitAfterAudioInit() {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return "no pipe";
    fflush(stdout);
    pid_t child = fork();
    if (child == 0) {
        dup2(pipeEnds[1], 2);
        close(pipeEnds[0]);
        setenv("ALSOFT_DRIVERS", "null", 1);
        audioInit();
        exit(mixer->device ? 0 : 3);
    }
    close(pipeEnds[1]);
    std::string text;
    char chunk[512];
    ssize_t n;
    while ((n = read(pipeEnds[0], chunk, sizeof chunk)) > 0) text.append(chunk, (size_t)n);
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) text += "[child failed]";
    return text;
}

TEST_F(AudioOutputExit, TheDeviceIsClosedAtExit) {
    std::string printed = standardErrorOfAnExitAfterAudioInit();
    EXPECT_EQ(printed.find("[child failed]"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("not closed"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("alc_cleanup"), std::string::npos) << printed;
}

}  // namespace
