// The output: one OpenAL source playing two re-queued 16-bit stereo buffers
// filled by the mixer, or a silent clock when no device can be had.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/efx.h>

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

// Declared here rather than taken from alext.h, which not every OpenAL ships.
#ifndef ALC_CONNECTED
#define ALC_CONNECTED 0x313
#endif

bool checkAlError(int32_t where) {
    // Without a context there is no error state to read.
    if (!mixer || !mixer->context) return true;
    ALenum error = alGetError();
    if (error == AL_NO_ERROR) return true;
    // Sound is not worth the game: mute it; a device is looked for again later.
    printf("Openal is in error state %d (line: %d)\n", error, where);
    closeOutput();
    return false;
}

static void produceBlock() {
    mixBlock();
    convertBlock(mixer->mixBuffer, mixer->pcmBlock, mixBlockFloats);
}

void closeOutput() {
    if (!mixer || !mixer->device) return;
    if (mixer->context) {
        alSourceStop(mixer->streamSource);
        alSourcei(mixer->streamSource, AL_BUFFER, 0);
        alDeleteSources(1, &mixer->streamSource);
        alDeleteBuffers(2, mixer->streamBuffers);
        alGetError();
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(mixer->context);
    }
    alcCloseDevice(mixer->device);
    mixer->context = nullptr;
    mixer->device = nullptr;
    mixer->streamSource = 0;
    mixer->streamBuffers[0] = mixer->streamBuffers[1] = 0;
    // Muted from here: the silent clock keeps the channels moving.
    mixer->silentClockStarted = false;
    silentBlocksDue(mixer->outputClockSeconds);
    mixer->nextReopenSeconds = mixer->outputClockSeconds + reopenPollSeconds;
}

static void closeOutputAtExit() {
    closeOutput();
}

bool openOutput(double nowSeconds) {
    mixer->outputClockSeconds = nowSeconds;
    mixer->nextReopenSeconds = nowSeconds + reopenPollSeconds;
    ALCdevice* device = alcOpenDevice(nullptr);
    if (!device) return false;
    // The mixer sends one stream with no effects: a context without
    // auxiliary sends keeps its 256 voices some 0.75 MiB smaller.
    const ALCint attributes[] = {ALC_MAX_AUXILIARY_SENDS, 0, 0};
    ALCcontext* context = alcCreateContext(device, attributes);
    if (context && !alcMakeContextCurrent(context)) {
        alcDestroyContext(context);
        context = nullptr;
    }
    if (!context) {
        alcCloseDevice(device);
        return false;
    }
    mixer->device = device;
    mixer->context = context;
    mixer->canTellConnected = alcIsExtensionPresent(device, "ALC_EXT_disconnect") == ALC_TRUE;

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
    alListenerf(AL_GAIN, mixer->listenerGain);
    alSourcef(source, AL_PITCH, 1.0f);
    alSourcef(source, AL_GAIN, 1.0f);
    alSourcei(source, AL_LOOPING, AL_FALSE);

    // The stream starts with two blocks of silence; the mixer fills the next ones.
    int16_t silence[mixBlockFloats] = {};
    for (int32_t i = 0; i < 2; i++) {
        alBufferData(buffers[i], AL_FORMAT_STEREO16, silence, streamBufferBytes, audioRate);
    }
    if (!checkAlError(1)) return false;

    alSourceQueueBuffers(source, 2, buffers);
    alSourcePlay(source);
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return checkAlError(2);
}

void audioInit() {
    printf("Initing audio\n");
    mixerInit();
    double now = monotonicSeconds();
    if (openOutput(now)) {
        if (alcIsExtensionPresent(nullptr, "ALC_ENUMERATION_EXT")) {
            alcGetString(nullptr, ALC_DEVICE_SPECIFIER);
        } else {
            printf("Openal device enum isn't supported\n");
        }
    } else {
        // A machine without sound must still be able to play the game.
        printf("No usable audio device, the game runs without sound\n");
        mixer->silentClockStarted = false;
        silentBlocksDue(now);
    }
    // Closing the device ourselves keeps OpenAL from complaining at exit.
    static bool registered = false;
    if (!registered) atexit(closeOutputAtExit);
    registered = true;
}

// True while the device is there; a device that went away mutes the output.
static bool outputConnected() {
    if (!mixer->canTellConnected) return true;
    ALCint connected = ALC_TRUE;
    alcGetIntegerv(mixer->device, ALC_CONNECTED, 1, &connected);
    if (connected) return true;
    printf("The audio device was lost, the game goes on without sound\n");
    closeOutput();
    return false;
}

void updateAudioAt(double nowSeconds) {
    PLAT_ASSERT(mixer != nullptr);
    mixer->outputClockSeconds = nowSeconds;
    if (mixer->device) outputConnected();
    if (!mixer->device && nowSeconds >= mixer->nextReopenSeconds) {
        if (openOutput(nowSeconds)) {
            const char* name = alcGetString(mixer->device, ALC_DEVICE_SPECIFIER);
            printf("Sound is back on %s\n", name ? name : "the default device");
        }
    }
    if (!mixer->device) {
        int32_t blocks = silentBlocksDue(nowSeconds);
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
        if (!checkAlError(3)) return;
        alSourceQueueBuffers(source, 1, &buffer);
        if (!checkAlError(4)) return;
    }
    if (processed > 0) {
        ALint state = 0;
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        // Ran dry while the game stalled: start again with the fresh blocks.
        if (state == AL_STOPPED) alSourcePlay(source);
    }
    checkAlError(5);
}

void setListenerGain(float gain) {
    PLAT_ASSERT(mixer != nullptr);
    // NaN is silence, as in the mixer.
    if (gain != gain || gain < 0.0f) gain = 0.0f;
    if (gain > 1.0f) gain = 1.0f;
    mixer->listenerGain = gain;
    if (!mixer->context) return;
    alListenerf(AL_GAIN, gain);
    checkAlError(6);
}

void updateAudio() {
    updateAudioAt(monotonicSeconds());
}
