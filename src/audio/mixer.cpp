// The software mixer: sound slots, channels, progressive decoding, the block
// mix and the 16-bit conversion. Needs no audio device.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// libstb ships the compiled decoder; take only its declarations.
#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include "audio/audio.h"
#include "math/math.h"
#include "plat/plat.h"

AudioMixer* mixer = nullptr;

void mixerInit() {
    mixer = (AudioMixer*)calloc(1, sizeof(AudioMixer));
    PLAT_ASSERT(mixer != nullptr);
    mixer->masterVolume = 1.0f;
}

void freeMixer() {
    if (!mixer) return;
    PLAT_ASSERT(mixer->device == nullptr);
    for (int32_t i = 0; i < maxSoundSlots; i++) {
        Sound* sound = &mixer->soundSlots[i];
        if (!sound->used) continue;
        if (sound->decoder) stb_vorbis_close(sound->decoder);
        free(sound->decoderMemory);
        free(sound->samples);
        free(sound->fileData);
    }
    free(mixer);
    mixer = nullptr;
}

static Sound* takeSoundSlot(float volume) {
    PLAT_ASSERT(mixer != nullptr);
    for (int32_t i = 0; i < maxSoundSlots; i++) {
        Sound* sound = &mixer->soundSlots[i];
        if (sound->used) continue;
        memset(sound, 0, sizeof(*sound));
        sound->used = true;
        sound->volume = volume;
        return sound;
    }
    PLAT_FAIL("There are no more sound slots\n");
}

Sound* openSound(char* fileData, int32_t fileSize, float volume) {
    Sound* sound = takeSoundSlot(volume);
    sound->fileData = fileData;
    sound->fileSize = fileSize;
    sound->decoderMemory = (char*)malloc(decoderMemoryBytes);
    PLAT_ASSERT(sound->decoderMemory != nullptr);

    stb_vorbis_alloc alloc = {sound->decoderMemory, decoderMemoryBytes};
    int error = 0;
    sound->decoder = stb_vorbis_open_memory((const unsigned char*)fileData, fileSize,
                                            &error, &alloc);
    if (!sound->decoder) {
        PLAT_FAIL("Stb vorbis failed to start stream with error %d\n", error);
    }

    stb_vorbis_info info = stb_vorbis_get_info(sound->decoder);
    uint32_t frames = stb_vorbis_stream_length_in_samples(sound->decoder);
    // The float count must fit the int32 counters.
    PLAT_ASSERT(frames <= (uint32_t)(INT32_MAX / 2));
    sound->lengthSeconds = stb_vorbis_stream_length_in_seconds(sound->decoder);
    sound->sampleRate = (int32_t)info.sample_rate;
    sound->totalCount = 2 * (int32_t)frames;
    // Zero-filled, so a stream that ends before its stated length plays
    // silence rather than stale memory.
    sound->samples = (float*)calloc((size_t)sound->totalCount + 1, sizeof(float));
    PLAT_ASSERT(sound->samples != nullptr);
    return sound;
}

Sound* addDecodedSound(const float* stereoSamples, int32_t frameCount, float volume) {
    PLAT_ASSERT(frameCount >= 0 && frameCount <= INT32_MAX / 2);
    Sound* sound = takeSoundSlot(volume);
    sound->totalCount = 2 * frameCount;
    sound->decodedCount = sound->totalCount;
    sound->sampleRate = audioRate;
    sound->lengthSeconds = (float)frameCount / (float)audioRate;
    sound->samples = (float*)calloc((size_t)sound->totalCount + 1, sizeof(float));
    PLAT_ASSERT(sound->samples != nullptr);
    if (frameCount > 0) {
        memcpy(sound->samples, stereoSamples, (size_t)sound->totalCount * sizeof(float));
    }
    return sound;
}

static void finishDecoding(Sound* sound) {
    stb_vorbis_close(sound->decoder);
    sound->decoder = nullptr;
    free(sound->decoderMemory);
    sound->decoderMemory = nullptr;
}

void decodeMore(Sound* sound) {
    if (!sound->decoder) return;
    // Never write past the samples array, whatever the stream holds.
    int32_t room = sound->totalCount - sound->decodedCount;
    int32_t wanted = room < mixBlockFloats ? room : mixBlockFloats;
    int32_t frames = 0;
    if (wanted > 0) {
        // The decoder answers in frames, not floats.
        frames = stb_vorbis_get_samples_float_interleaved(
            sound->decoder, 2, sound->samples + sound->decodedCount, wanted);
    }
    sound->decodedCount += 2 * frames;
    if (2 * frames < mixBlockFloats || sound->decodedCount >= sound->totalCount) {
        finishDecoding(sound);
    }
}

float channelGain(const SoundChannel* channel) {
    return channel->volume * channel->baseVolume * mixer->masterVolume;
}

// Limits value to low..1; NaN becomes silence rather than a full-scale click.
static float clampUnit(float value, float low) {
    if (value != value) return 0.0f;
    if (value < low) return low;
    if (value > 1.0f) return 1.0f;
    return value;
}

SoundChannel* playSound(Sound* sound, bool loops) {
    PLAT_ASSERT(mixer != nullptr);
    if (!sound) return nullptr;
    int32_t activeCount = 0;
    int32_t sameCount = 0;
    SoundChannel* freeChannel = nullptr;
    for (int32_t i = 0; i < maxSoundChannels; i++) {
        SoundChannel* channel = &mixer->channels[i];
        if (channel->active) {
            activeCount++;
            if (channel->sound == sound) sameCount++;
        } else if (!freeChannel) {
            freeChannel = channel;
        }
    }
    if (sameCount >= maxCopiesPerSound) return nullptr;
    if (activeCount >= crowdedChannelCount && sound->lengthSeconds < shortSoundSeconds) {
        return nullptr;
    }
    if (!freeChannel) {
        printf("There are no more sound channels!\n");
        return nullptr;
    }
    memset(freeChannel, 0, sizeof(*freeChannel));
    freeChannel->volume = 1.0f;
    freeChannel->baseVolume = sound->volume;
    freeChannel->active = true;
    freeChannel->loops = loops;
    freeChannel->position = 0;
    freeChannel->sound = sound;
    freeChannel->lastGain = channelGain(freeChannel);
    return freeChannel;
}

SoundChannel* playRandomSound(Sound* s0, Sound* s1, Sound* s2, Sound* s3, Sound* s4,
                              Sound* s5, Sound* s6, Sound* s7) {
    Sound* given[8] = {s0, s1, s2, s3, s4, s5, s6, s7};
    Sound* present[8];
    int32_t count = 0;
    for (int32_t i = 0; i < 8; i++) {
        if (given[i]) present[count++] = given[i];
    }
    if (count == 0) return nullptr;
    int32_t index = randomInt(0, count - 1);
    if (index < 0) index = 0;
    if (index > count - 1) index = count - 1;
    return playSound(present[index], false);
}

// Copies the channel's next block into block (already zeroed), looping or
// ending the channel at the end of its sound.
static void fillChannelBlock(SoundChannel* channel, float* block) {
    const Sound* sound = channel->sound;
    int32_t filled = 0;
    while (filled < mixBlockFloats) {
        if (sound->totalCount <= 0) {
            // Nothing to play: a looping channel stays silent, others end.
            if (!channel->loops) channel->active = false;
            return;
        }
        int32_t remaining = sound->totalCount - channel->position;
        int32_t count = mixBlockFloats - filled;
        if (remaining < count) count = remaining;
        if (count > 0) {
            memcpy(block + filled, sound->samples + channel->position,
                   (size_t)count * sizeof(float));
            filled += count;
            channel->position += count;
        }
        if (channel->position >= sound->totalCount) {
            if (!channel->loops) {
                channel->active = false;
                return;
            }
            channel->position = 0;
        }
    }
}

void mixBlock() {
    PLAT_ASSERT(mixer != nullptr);
    float* out = mixer->mixBuffer;
    memset(out, 0, sizeof(mixer->mixBuffer));
    float block[mixBlockFloats];
    for (int32_t i = 0; i < maxSoundChannels; i++) {
        SoundChannel* channel = &mixer->channels[i];
        if (!channel->active) continue;
        Sound* sound = channel->sound;
        if (sound->decoder && sound->decodedCount < sound->totalCount) decodeMore(sound);

        channel->volume = clampUnit(channel->volume, 0.0f);
        float startGain = channel->lastGain;
        float gain = channelGain(channel);
        bool ramps = gain != startGain;
        channel->lastGain = gain;

        memset(block, 0, sizeof(block));
        fillChannelBlock(channel, block);

        for (int32_t k = 0; k < mixBlockFloats; k += 2) {
            float g = gain;
            if (ramps) g = startGain + (gain - startGain) * (float)k / (float)mixBlockFloats;
            out[k] += block[k] * g;
            out[k + 1] += block[k + 1] * g;
        }
    }
    for (int32_t k = 0; k < mixBlockFloats; k++) out[k] = clampUnit(out[k], -1.0f);
}

void convertBlock(const float* in, int16_t* out, int32_t count) {
    for (int32_t i = 0; i < count; i++) {
        float scaled = in[i] * 32768.0f;
        // Limit before truncating so that NaN and huge values stay defined.
        if (scaled != scaled) scaled = 0.0f;
        if (scaled < -32768.0f) scaled = -32768.0f;
        if (scaled > 32767.0f) scaled = 32767.0f;
        out[i] = (int16_t)(int32_t)scaled;
    }
}

Sound* loadSound(const char* path, float volume) {
    int32_t size = 0;
    char* data = readFile(path, &size);
    return openSound(data, size, volume);
}
