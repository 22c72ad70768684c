// The software mixer: sound slots, channels, progressive decoding, the block
// mix and the 16-bit conversion. Needs no audio device.
#include <stdio.h>
#include <stdlib.h>
#include <math.h>
#include <string.h>

// libstb ships the compiled decoder; take only its declarations.
#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>
#include <vorbis/vorbisfile.h>

#include "audio/audio.h"
#include "math/math.h"
#include "plat/plat.h"

AudioMixer* mixer = nullptr;

// ---- Files of more than two channels ----------------------------------------------

// libvorbisfile reading from the file's bytes in memory.
struct WideStream {
    OggVorbis_File file;
    const uint8_t* bytes;
    int64_t size;
    int64_t at;
};

static size_t wideRead(void* out, size_t size, size_t count, void* source) {
    WideStream* s = (WideStream*)source;
    if (size == 0) return 0;
    int64_t left = s->size - s->at;
    int64_t items = (int64_t)count;
    if (items > left / (int64_t)size) items = left / (int64_t)size;
    memcpy(out, s->bytes + s->at, (size_t)items * size);
    s->at += items * (int64_t)size;
    return (size_t)items;
}

static int wideSeek(void* source, ogg_int64_t offset, int whence) {
    WideStream* s = (WideStream*)source;
    int64_t base = whence == SEEK_CUR ? s->at : whence == SEEK_END ? s->size : 0;
    int64_t to = base + offset;
    if (to < 0 || to > s->size) return -1;
    s->at = to;
    return 0;
}

static long wideTell(void* source) {
    return (long)((WideStream*)source)->at;
}

static WideStream* openWideStream(const char* bytes, int32_t size, int* error) {
    WideStream* s = (WideStream*)calloc(1, sizeof(WideStream));
    PLAT_ASSERT(s != nullptr);
    s->bytes = (const uint8_t*)bytes;
    s->size = size;
    const ov_callbacks callbacks = {wideRead, wideSeek, nullptr, wideTell};
    *error = ov_open_callbacks(s, &s->file, nullptr, 0, callbacks);
    if (*error == 0 && ov_pcm_total(&s->file, -1) < 0) *error = OV_EINVAL;
    if (*error == 0) return s;
    ov_clear(&s->file);
    free(s);
    return nullptr;
}

static void closeWideStream(WideStream* s) {
    if (!s) return;
    ov_clear(&s->file);
    free(s);
}

void mixerInit() {
    mixer = (AudioMixer*)calloc(1, sizeof(AudioMixer));
    PLAT_ASSERT(mixer != nullptr);
    mixer->masterVolume = 1.0f;
    for (float& gain : mixer->groupGains) gain = 1.0f;
    mixer->listenerGain = 1.0f;
}

void freeMixer() {
    if (!mixer) return;
    PLAT_ASSERT(mixer->device == nullptr);
    for (int32_t i = 0; i < maxSoundSlots; i++) {
        Sound* sound = &mixer->soundSlots[i];
        if (!sound->used) continue;
        if (sound->decoder) stb_vorbis_close(sound->decoder);
        closeWideStream(sound->wideDecoder);
        free(sound->decoderMemory);
        free(sound->samples);
        free(sound->ring);
        free(sound->fileData);
        if (sound->streamFile) fclose(sound->streamFile);
    }
    free(mixer);
    mixer = nullptr;
}

// None, with a counted line, when every slot is taken: the game goes on
// without that sound.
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
    mixer->droppedLoads++;
    printf("There are no more sound slots (%d dropped)\n", mixer->droppedLoads);
    return nullptr;
}

// ---- Checking a file before it is opened ------------------------------------------

struct CrcTable {
    uint32_t entries[256];
};

// Ogg's page checksum: polynomial 0x04C11DB7, most significant bit first.
static constexpr CrcTable makeCrcTable() {
    CrcTable table = {};
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t r = i << 24;
        for (int bit = 0; bit < 8; bit++) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
        table.entries[i] = r;
    }
    return table;
}

static constexpr CrcTable crcTable = makeCrcTable();

static uint32_t pageCrc(const uint8_t* page, int32_t length) {
    uint32_t crc = 0;
    for (int32_t i = 0; i < length; i++) {
        // The checksum is computed with its own four bytes taken as zero.
        uint8_t byte = (i >= 22 && i < 26) ? 0 : page[i];
        crc = (crc << 8) ^ crcTable.entries[((crc >> 24) ^ byte) & 0xFF];
    }
    return crc;
}

const char* oggStreamFault(const uint8_t* bytes, int32_t size) {
    if (size <= 0) return "the file is empty";
    const int32_t headerSize = 27;
    int32_t at = 0;
    bool ended = false;
    while (at < size) {
        if (ended) return "there is more after the end of the stream";
        if (size - at < 4 || memcmp(bytes + at, "OggS", 4) != 0) {
            return at == 0 ? "it is not an Ogg Vorbis file" : "a page is damaged";
        }
        if (size - at < headerSize) return "the file is cut short";
        int32_t segments = bytes[at + 26];
        if (size - at < headerSize + segments) return "the file is cut short";
        int32_t length = headerSize + segments;
        for (int32_t i = 0; i < segments; i++) length += bytes[at + headerSize + i];
        if (size - at < length) return "the file is cut short";
        uint32_t stored = (uint32_t)bytes[at + 22] | (uint32_t)bytes[at + 23] << 8 |
                          (uint32_t)bytes[at + 24] << 16 | (uint32_t)bytes[at + 25] << 24;
        if (bytes[at + 4] != 0 || pageCrc(bytes + at, length) != stored) return "a page is damaged";
        ended = (bytes[at + 5] & 4) != 0;
        at += length;
    }
    // Pages that stop before the one that closes the stream: cut at a page boundary.
    return ended ? nullptr : "the file is cut short";
}

// ---- Opening and decoding ------------------------------------------------------------

// The channel count from the identification header at the start of the first
// page (the pages have been checked, so the first one is whole).
static int32_t headerChannels(const uint8_t* bytes, int32_t size) {
    int32_t packet = 27 + bytes[26];
    if (size < packet + 12 || bytes[packet] != 1 || memcmp(bytes + packet + 1, "vorbis", 6) != 0) return 0;
    return bytes[packet + 11];
}

int32_t decoderBlockBytes(uint32_t setupBytes, uint32_t setupPassingBytes, uint32_t decodingBytes) {
    uint32_t passing = setupPassingBytes > decodingBytes ? setupPassingBytes : decodingBytes;
    int64_t bytes = (int64_t)setupBytes + passing + 16384;
    return bytes < decoderMemoryBytes ? (int32_t)bytes : decoderMemoryBytes;
}

static stb_vorbis* openInBlock(Sound* sound, int32_t bytes, int* error) {
    sound->decoderMemory = (char*)malloc((size_t)bytes);
    PLAT_ASSERT(sound->decoderMemory != nullptr);
    stb_vorbis_alloc alloc = {sound->decoderMemory, bytes};
    stb_vorbis* decoder = nullptr;
    if (!sound->streamFile) {
        decoder = stb_vorbis_open_memory((const unsigned char*)sound->fileData, sound->fileSize, error, &alloc);
    } else if (fseek(sound->streamFile, 0, SEEK_SET) == 0) {
        decoder = stb_vorbis_open_file(sound->streamFile, 0, error, &alloc);
    } else {
        *error = VORBIS_file_open_failure;
    }
    if (!decoder) {
        free(sound->decoderMemory);
        sound->decoderMemory = nullptr;
    }
    return decoder;
}

// Opens the sound's decoder over its bytes; false when it cannot start.
static bool openDecoder(Sound* sound, int* error) {
    *error = 0;
    if (sound->channels > 2) {
        sound->wideDecoder = openWideStream(sound->fileData, sound->fileSize, error);
        return sound->wideDecoder != nullptr;
    }
    // A sound decodes in the block its headers need (a third of the
    // default for the game's files), so sounds decoding side by side hold
    // less; should that ever not do, in the default one, from then on.
    int32_t bytes = sound->decoderBytes > 0 ? sound->decoderBytes : decoderMemoryBytes;
    sound->decoder = openInBlock(sound, bytes, error);
    if (!sound->decoder && *error == VORBIS_outofmem && bytes < decoderMemoryBytes) {
        sound->decoderBytes = decoderMemoryBytes;
        sound->decoder = openInBlock(sound, decoderMemoryBytes, error);
    }
    return sound->decoder != nullptr;
}

// Gives the decoder and its working block back.
static void closeDecoder(Sound* sound) {
    if (sound->decoder) stb_vorbis_close(sound->decoder);
    sound->decoder = nullptr;
    closeWideStream(sound->wideDecoder);
    sound->wideDecoder = nullptr;
    free(sound->decoderMemory);
    sound->decoderMemory = nullptr;
}

// Back to the first sample: a fresh decoder, so nothing of the last pass remains.
static bool rewindDecoder(Sound* sound) {
    closeDecoder(sound);
    int error = 0;
    return openDecoder(sound, &error);
}

Sound* openSound(char* fileData, int32_t fileSize, float volume, const char* name) {
    const uint8_t* bytes = (const uint8_t*)fileData;
    const char* fault = oggStreamFault(bytes, fileSize);
    char reason[64];
    // A trial sound outside the slots: the decoder is opened once to check
    // the file and read its length, then given back until the sound plays.
    Sound probe = {};
    probe.fileData = fileData;
    probe.fileSize = fileSize;
    probe.channels = fault ? 0 : headerChannels(bytes, fileSize);
    int error = 0;
    if (!fault && !openDecoder(&probe, &error)) {
        snprintf(reason, sizeof reason, "the decoder cannot start it (error %d)", error);
        fault = reason;
    }

    uint32_t frames = 0;
    float seconds = 0.0f;
    int32_t rate = 0;
    int32_t channels = probe.channels;
    int32_t decoderBytes = 0;
    if (probe.decoder) {
        stb_vorbis_info info = stb_vorbis_get_info(probe.decoder);
        decoderBytes = decoderBlockBytes(info.setup_memory_required, info.setup_temp_memory_required,
                                         info.temp_memory_required);
        frames = stb_vorbis_stream_length_in_samples(probe.decoder);
        seconds = stb_vorbis_stream_length_in_seconds(probe.decoder);
        rate = (int32_t)info.sample_rate;
        channels = info.channels;
    } else if (probe.wideDecoder) {
        const vorbis_info* info = ov_info(&probe.wideDecoder->file, -1);
        ogg_int64_t total = ov_pcm_total(&probe.wideDecoder->file, -1);
        frames = total > (ogg_int64_t)UINT32_MAX ? UINT32_MAX : (uint32_t)total;
        seconds = (float)ov_time_total(&probe.wideDecoder->file, -1);
        rate = (int32_t)info->rate;
        channels = info->channels;
    }
    closeDecoder(&probe);
    if (!fault && channels < 1) fault = "it has no channels";
    if (!fault && channels > maxDecodeChannels) fault = "it has too many channels";
    if (fault) {
        printf("Sound %s cannot be played: %s\n", name ? name : "(in memory)", fault);
        return nullptr;
    }

    Sound* sound = takeSoundSlot(volume);
    if (!sound) return nullptr;
    sound->fileData = fileData;
    sound->fileSize = fileSize;
    sound->decoderBytes = decoderBytes;
    sound->lengthSeconds = seconds;
    sound->sampleRate = rate;
    sound->channels = channels;
    // The claim only bounds the counters; memory follows what is decoded.
    if (frames > (uint32_t)(INT32_MAX / 2)) frames = (uint32_t)(INT32_MAX / 2);
    sound->claimedCount = 2 * (int32_t)frames;
    sound->totalCount = sound->claimedCount;
    // By frames, as everything plays at audioRate: a short sound's block can
    // never grow past streamedSoundSeconds of samples, whatever rate the file names.
    sound->streamed = (double)frames > (double)streamedSoundSeconds * audioRate;
    return sound;
}

int16_t sampleToShort(float value) {
    float scaled = value * 32768.0f;
    if (scaled != scaled) return 0;
    if (scaled <= -32768.0f) return -32768;
    if (scaled >= 32767.0f) return 32767;
    return (int16_t)lrintf(scaled);
}

// Makes room for at least count values, growing by half again so that
// a sound decoded block by block is copied only a few times.
static void reserveSamples(Sound* sound, int32_t count) {
    if (count <= sound->sampleCapacity) return;
    int64_t capacity = (int64_t)sound->sampleCapacity + sound->sampleCapacity / 2;
    if (capacity < count) capacity = count;
    if (capacity > sound->claimedCount) capacity = sound->claimedCount;
    if (capacity < count) capacity = count;
    int16_t* grown = (int16_t*)realloc(sound->samples, (size_t)capacity * sizeof(int16_t));
    PLAT_ASSERT(grown != nullptr);
    sound->samples = grown;
    sound->sampleCapacity = (int32_t)capacity;
}

// The end of a short sound: its length is what was decoded, and the
// decoder, its file and any spare room are given back (a finished sound
// plays from its samples and is never decoded again).
static void finishDecoding(Sound* sound) {
    closeDecoder(sound);
    free(sound->fileData);
    sound->fileData = nullptr;
    sound->fileSize = 0;
    sound->finished = true;
    sound->totalCount = sound->decodedCount;
    if (sound->sampleCapacity > sound->decodedCount) {
        if (sound->decodedCount == 0) {
            free(sound->samples);
            sound->samples = nullptr;
        } else {
            int16_t* fitted = (int16_t*)realloc(sound->samples, (size_t)sound->decodedCount * sizeof(int16_t));
            if (fitted) sound->samples = fitted;
        }
        sound->sampleCapacity = sound->decodedCount;
    }
}

Sound* addDecodedSound(const float* stereoSamples, int32_t frameCount, float volume) {
    PLAT_ASSERT(frameCount >= 0 && frameCount <= INT32_MAX / 2);
    Sound* sound = takeSoundSlot(volume);
    if (!sound) return nullptr;
    sound->claimedCount = 2 * frameCount;
    sound->sampleRate = audioRate;
    sound->channels = 2;
    sound->lengthSeconds = (float)frameCount / (float)audioRate;
    reserveSamples(sound, sound->claimedCount);
    for (int32_t i = 0; i < sound->claimedCount; i++) sound->samples[i] = sampleToShort(stereoSamples[i]);
    sound->decodedCount = sound->claimedCount;
    finishDecoding(sound);
    return sound;
}

// Where each channel sits, in the order of Vorbis's channel layouts.
enum StereoSide : uint8_t { sideLeft, sideRight, sideCentre };

static const StereoSide layouts[9][8] = {
    {},
    {sideCentre},
    {sideLeft, sideRight},
    {sideLeft, sideCentre, sideRight},
    {sideLeft, sideRight, sideLeft, sideRight},
    {sideLeft, sideCentre, sideRight, sideLeft, sideRight},
    // Front left, centre, front right, rear left, rear right, low frequency.
    {sideLeft, sideCentre, sideRight, sideLeft, sideRight, sideCentre},
    {sideLeft, sideCentre, sideRight, sideLeft, sideRight, sideCentre, sideCentre},
    {sideLeft, sideCentre, sideRight, sideLeft, sideRight, sideLeft, sideRight, sideCentre},
};

void stereoWeights(int32_t channels, float left[], float right[]) {
    if (channels <= 0) return;
    if (channels == 1) {
        // Mono plays on both sides at its own level.
        left[0] = right[0] = 1.0f;
        return;
    }
    float leftSum = 0.0f, rightSum = 0.0f;
    for (int32_t c = 0; c < channels; c++) {
        // Layouts past eight channels are the file's own: heard in the middle.
        StereoSide side = channels <= 8 ? layouts[channels][c] : sideCentre;
        left[c] = side == sideLeft ? 1.0f : side == sideCentre ? 0.7071f : 0.0f;
        right[c] = side == sideRight ? 1.0f : side == sideCentre ? 0.7071f : 0.0f;
        leftSum += left[c];
        rightSum += right[c];
    }
    for (int32_t c = 0; c < channels; c++) {
        left[c] /= leftSum;
        right[c] /= rightSum;
    }
}

// Writes frames of planar samples to out as interleaved stereo.
static void mixToStereo(float* const* planes, int32_t channels, int32_t frames, float* out) {
    if (channels == 2) {
        // Stereo goes through untouched.
        for (int32_t i = 0; i < frames; i++) {
            out[2 * i] = planes[0][i];
            out[2 * i + 1] = planes[1][i];
        }
        return;
    }
    float left[maxDecodeChannels], right[maxDecodeChannels];
    stereoWeights(channels, left, right);
    for (int32_t i = 0; i < frames; i++) {
        float l = 0.0f, r = 0.0f;
        for (int32_t c = 0; c < channels; c++) {
            l += planes[c][i] * left[c];
            r += planes[c][i] * right[c];
        }
        out[2 * i] = l;
        out[2 * i + 1] = r;
    }
}

// Decodes up to frames frames of every channel into out as stereo. Returns
// the frames written; fewer than asked only at the end of the stream.
static int32_t decodeStereo(Sound* sound, float* out, int32_t frames) {
    int32_t channels = sound->channels;
    if (sound->decoder) {
        float* planes[maxDecodeChannels];
        for (int32_t c = 0; c < channels; c++) planes[c] = mixer->decodeScratch[c];
        if (frames > mixBlockFrames) frames = mixBlockFrames;
        int32_t got = stb_vorbis_get_samples_float(sound->decoder, channels, planes, frames);
        mixToStereo(planes, channels, got, out);
        return got;
    }
    int32_t got = 0;
    while (got < frames) {
        float** planes = nullptr;
        int link = 0;
        long n = ov_read_float(&sound->wideDecoder->file, &planes, frames - got, &link);
        if (n == OV_HOLE) continue;  // a gap in the data; decoding goes on after it
        if (n <= 0) break;
        mixToStereo(planes, channels, (int32_t)n, out + 2 * got);
        got += (int32_t)n;
    }
    return got;
}

// One block more of a short sound, kept as 16 bits.
static void decodeShortBlock(Sound* sound) {
    int error = 0;
    if (!sound->decoder && !sound->wideDecoder && !openDecoder(sound, &error)) {
        // The file opened at load; failing now means memory ran out. Keep what there is.
        finishDecoding(sound);
        return;
    }
    // Never past the claim, whatever the stream holds.
    int32_t room = sound->claimedCount - sound->decodedCount;
    int32_t wanted = room < mixBlockFloats ? room : mixBlockFloats;
    int32_t frames = 0;
    float decoded[mixBlockFloats];
    if (wanted > 0) frames = decodeStereo(sound, decoded, wanted / 2);
    reserveSamples(sound, sound->decodedCount + 2 * frames);
    for (int32_t i = 0; i < 2 * frames; i++) {
        sound->samples[sound->decodedCount + i] = sampleToShort(decoded[i]);
    }
    sound->decodedCount += 2 * frames;
    if (2 * frames < mixBlockFloats || sound->decodedCount >= sound->claimedCount) {
        finishDecoding(sound);
    }
}

// One block more into a streamed sound's ring, if it has room. At the end
// of the file a looping play starts the decoder over, so the ring runs on
// across the loop without a gap.
static void decodeStreamBlock(Sound* sound, bool loops) {
    if (sound->streamEnded || !sound->ring) return;
    if (streamRingFloats - sound->ringCount < mixBlockFloats) return;
    // A file written into since its bytes were checked is read no further:
    // looked at before every block's reads, the decoder's opening and a
    // loop's rewind among them.
    if (sound->streamFile && !fileStampStands(sound->streamFile, &sound->streamStamp)) {
        printf("A streamed sound's file was written to while it played: the sound stops\n");
        sound->streamEnded = true;
        closeDecoder(sound);
        return;
    }
    int error = 0;
    if (!sound->decoder && !sound->wideDecoder && !openDecoder(sound, &error)) {
        sound->streamEnded = true;
        return;
    }
    int32_t room = sound->claimedCount - sound->streamAt;
    int32_t wanted = room < mixBlockFloats ? room : mixBlockFloats;
    int32_t frames = 0;
    float decoded[mixBlockFloats];
    if (wanted > 0) frames = decodeStereo(sound, decoded, wanted / 2);
    int32_t write = (sound->ringRead + sound->ringCount) % streamRingFloats;
    // The ring is a whole number of blocks and every block but a file's last
    // is whole, so a block may still straddle the wrap after a short one.
    for (int32_t i = 0; i < 2 * frames; i++) {
        sound->ring[write] = decoded[i];
        write = write + 1 == streamRingFloats ? 0 : write + 1;
    }
    sound->ringCount += 2 * frames;
    sound->streamAt += 2 * frames;
    if (2 * frames == mixBlockFloats && sound->streamAt < sound->claimedCount) return;
    // The end of the file: now its true length is known.
    sound->totalCount = sound->streamAt;
    if (loops && sound->streamAt > 0 && rewindDecoder(sound)) {
        sound->streamAt = 0;
        return;
    }
    sound->streamEnded = true;
    closeDecoder(sound);
}

void decodeMore(Sound* sound) {
    if (sound->streamed) {
        bool loops = sound->reader && sound->reader->active && sound->reader->loops;
        decodeStreamBlock(sound, loops);
        return;
    }
    if (!sound->finished) decodeShortBlock(sound);
}

// Limits value to low..1; NaN becomes silence rather than a full-scale click.
static float clampUnit(float value, float low) {
    if (value != value) return 0.0f;
    if (value < low) return low;
    if (value > 1.0f) return 1.0f;
    return value;
}

float channelGain(const SoundChannel* channel) {
    int32_t group = channel->group;
    float groupGain = group >= 0 && group < soundGroupCount ? mixer->groupGains[group] : 1.0f;
    return channel->volume * channel->baseVolume * mixer->masterVolume * groupGain;
}

void setGroupGain(int32_t group, float gain) {
    PLAT_ASSERT(mixer != nullptr);
    if (group < 0 || group >= soundGroupCount) return;
    mixer->groupGains[group] = clampUnit(gain, 0.0f);
}

// A streamed sound plays from its start: an empty ring, a fresh decoder.
static bool startStream(Sound* sound) {
    if (!sound->ring) {
        sound->ring = (float*)malloc((size_t)streamRingFloats * sizeof(float));
        if (!sound->ring) return false;
    }
    sound->ringRead = 0;
    sound->ringCount = 0;
    sound->streamAt = 0;
    sound->streamEnded = false;
    closeDecoder(sound);
    return true;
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
    // A streamed sound has one decoder and one ring: one reader at a time.
    SoundChannel* reader = sound->reader;
    if (sound->streamed && reader && reader->active && reader->sound == sound) return nullptr;
    if (activeCount >= crowdedChannelCount && sound->lengthSeconds < shortSoundSeconds) {
        return nullptr;
    }
    if (!freeChannel) {
        mixer->droppedPlays++;
        printf("There are no more sound channels! (%d dropped)\n", mixer->droppedPlays);
        return nullptr;
    }
    if (sound->streamed && !startStream(sound)) return nullptr;
    memset(freeChannel, 0, sizeof(*freeChannel));
    freeChannel->volume = 1.0f;
    freeChannel->baseVolume = sound->volume;
    freeChannel->active = true;
    freeChannel->loops = loops;
    freeChannel->position = 0;
    freeChannel->sound = sound;
    freeChannel->lastGain = channelGain(freeChannel);
    if (sound->streamed) sound->reader = freeChannel;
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
    const float scale = 1.0f / 32768.0f;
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
        // What a short sound has decoded so far; the rest of a sound cut
        // short is found at its end by the decoder.
        int32_t ready = sound->decodedCount - channel->position;
        if (ready < count) count = ready > 0 ? ready : 0;
        for (int32_t i = 0; i < count; i++) {
            block[filled + i] = (float)sound->samples[channel->position + i] * scale;
        }
        filled += count;
        channel->position += count;
        if (channel->position >= sound->totalCount) {
            if (!channel->loops) {
                channel->active = false;
                return;
            }
            channel->position = 0;
        } else if (count == 0) {
            return;
        }
    }
}

// The same from a streamed sound's ring, which already holds the loop's
// start after its end; position only counts where in the file that is.
static void fillStreamBlock(SoundChannel* channel, float* block) {
    Sound* sound = channel->sound;
    int32_t count = sound->ringCount < mixBlockFloats ? sound->ringCount : mixBlockFloats;
    for (int32_t i = 0; i < count; i++) {
        block[i] = sound->ring[sound->ringRead];
        sound->ringRead = sound->ringRead + 1 == streamRingFloats ? 0 : sound->ringRead + 1;
    }
    sound->ringCount -= count;
    channel->position += count;
    if (sound->totalCount > 0) {
        while (channel->position >= sound->totalCount) channel->position -= sound->totalCount;
    }
    if (sound->ringCount == 0 && sound->streamEnded) channel->active = false;
}

// Decodes what the channel is about to mix; a streamed sound also gets one
// block more, so its ring fills to a few seconds ahead over the first frames.
static void decodeForChannel(SoundChannel* channel) {
    Sound* sound = channel->sound;
    if (sound->streamed) {
        if (sound->reader != channel) return;
        // A pass that ends gives a short block; the next pass fills the rest.
        for (int32_t tries = 0; tries < 3 && sound->ringCount < mixBlockFloats; tries++) decodeMore(sound);
        // Two more while there is room, so the ring fills to seconds ahead.
        decodeMore(sound);
        decodeMore(sound);
        return;
    }
    // Each channel decodes a block in turn, so the sound runs ahead of every reader.
    if (!sound->finished) decodeMore(sound);
}

void mixBlock() {
    PLAT_ASSERT(mixer != nullptr);
    float* out = mixer->mixBuffer;
    memset(out, 0, sizeof(mixer->mixBuffer));
    float block[mixBlockFloats];
    for (int32_t i = 0; i < maxSoundChannels; i++) {
        SoundChannel* channel = &mixer->channels[i];
        if (!channel->active) continue;
        decodeForChannel(channel);

        channel->volume = clampUnit(channel->volume, 0.0f);
        float startGain = channel->lastGain;
        float gain = channelGain(channel);
        bool ramps = gain != startGain;
        channel->lastGain = gain;

        memset(block, 0, sizeof(block));
        if (channel->sound->streamed) {
            if (channel->sound->reader == channel) fillStreamBlock(channel, block);
            else channel->active = false;
        } else {
            fillChannelBlock(channel, block);
        }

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
    char* data = nullptr;
    OpenFileStamp stamp = {};
    // A sound is not worth stopping the game for.
    FILE* file = readFileKeptOpen(path, &data, &size, &stamp);
    if (!file) {
        printf("Sound %s cannot be played: the file is missing\n", path);
        return nullptr;
    }
    Sound* sound = openSound(data, size, volume, path);
    if (!sound) free(data);
    // The music plays from its file, read again from the disk's cache as it
    // goes, rather than from 2 MB held for the whole run.
    if (sound && sound->streamed && sound->channels <= 2) {
        free(sound->fileData);
        sound->fileData = nullptr;
        sound->fileSize = 0;
        sound->streamFile = file;
        sound->streamStamp = stamp;
    } else {
        fclose(file);
    }
    return sound;
}
