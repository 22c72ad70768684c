// The output: one OpenAL source playing two re-queued 16-bit stereo buffers
// filled by the mixer, or a silent clock when no device can be had.
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <AL/al.h>
#include <AL/alc.h>

#include "audio/audio.h"
#include "plat/plat.h"

static double monotonicSeconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
}

int32_t silentBlocksDue(double nowSeconds) {
    if (!mixer->silentClockStarted) {
        mixer->silentClockStarted = true;
        mixer->silentLastSeconds = nowSeconds;
        mixer->silentFramesOwed = 0.0;
        return 0;
    }
    double elapsed = nowSeconds - mixer->silentLastSeconds;
    if (elapsed < 0.0) elapsed = 0.0;
    mixer->silentLastSeconds = nowSeconds;
    mixer->silentFramesOwed += elapsed * (double)audioRate;
    // A device that ran dry only has its two buffers to refill.
    double most = 2.0 * mixBlockFrames;
    if (mixer->silentFramesOwed > most) mixer->silentFramesOwed = most;
    int32_t blocks = (int32_t)(mixer->silentFramesOwed / mixBlockFrames);
    mixer->silentFramesOwed -= (double)blocks * mixBlockFrames;
    return blocks;
}

void checkAlError(int32_t where) {
    // Without a context there is no error state to read.
    if (!mixer || !mixer->context) return;
    ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
        PLAT_FAIL("Openal is in error state %d (line: %d)\n", error, where);
    }
}

static void produceBlock() {
    mixBlock();
    convertBlock(mixer->mixBuffer, mixer->pcmBlock, mixBlockFloats);
}

void audioInit() {
    printf("Initing audio\n");
    mixerInit();

    ALCdevice* device = alcOpenDevice(nullptr);
    ALCcontext* context = nullptr;
    if (device) {
        if (alcIsExtensionPresent(nullptr, "ALC_ENUMERATION_EXT")) {
            alcGetString(nullptr, ALC_DEVICE_SPECIFIER);
        } else {
            printf("Openal device enum isn't supported\n");
        }
        context = alcCreateContext(device, nullptr);
        if (context && !alcMakeContextCurrent(context)) {
            alcDestroyContext(context);
            context = nullptr;
        }
        if (!context) {
            alcCloseDevice(device);
            device = nullptr;
        }
    }
    if (!device) {
        // A machine without sound must still be able to play the game.
        printf("No usable audio device, the game runs without sound\n");
        silentBlocksDue(monotonicSeconds());
        return;
    }
    mixer->device = device;
    mixer->context = context;

    ALuint source = 0;
    ALuint buffers[2] = {0, 0};
    alGenSources(1, &source);
    alGenBuffers(2, buffers);
    mixer->streamSource = source;
    mixer->streamBuffers[0] = buffers[0];
    mixer->streamBuffers[1] = buffers[1];

    ALfloat orientation[6] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f};
    alListener3f(AL_POSITION, 0.0f, 0.0f, 1.0f);
    alListener3f(AL_VELOCITY, 0.0f, 0.0f, 0.0f);
    alListenerfv(AL_ORIENTATION, orientation);
    alSourcef(source, AL_PITCH, 1.0f);
    alSourcef(source, AL_GAIN, 1.0f);
    alSourcei(source, AL_LOOPING, AL_FALSE);

    // pcmBlock is still zero: silence.
    for (int32_t i = 0; i < 2; i++) {
        alBufferData(buffers[i], AL_FORMAT_STEREO16, mixer->pcmBlock, streamBufferBytes,
                     audioRate);
    }
    checkAlError(1);

    alSourceQueueBuffers(source, 2, buffers);
    alSourcePlay(source);
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    checkAlError(2);
}

void updateAudio() {
    PLAT_ASSERT(mixer != nullptr);
    if (!mixer->device) {
        int32_t blocks = silentBlocksDue(monotonicSeconds());
        for (int32_t i = 0; i < blocks; i++) produceBlock();
        return;
    }

    ALuint source = mixer->streamSource;
    ALint processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    for (ALint i = 0; i < processed; i++) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(source, 1, &buffer);
        produceBlock();
        alBufferData(buffer, AL_FORMAT_STEREO16, mixer->pcmBlock, streamBufferBytes,
                     audioRate);
        checkAlError(3);
        alSourceQueueBuffers(source, 1, &buffer);
        checkAlError(4);
    }
    if (processed > 0) {
        ALint state = 0;
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        // Ran dry while the game stalled: start again with the fresh blocks.
        if (state == AL_STOPPED) alSourcePlay(source);
    }
    checkAlError(5);
}
