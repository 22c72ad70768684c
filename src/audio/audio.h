// Audio engine: a software mixer of Ogg Vorbis sounds (decoded while they
// play) and its output, a stream of two re-queued OpenAL buffers.
#pragma once

#include <stdint.h>

#include <AL/alc.h>

struct stb_vorbis;
struct WideStream;

const int32_t audioRate = 44100;
const int32_t mixBlockFrames = 2048;
const int32_t mixBlockFloats = 2 * mixBlockFrames;
const int32_t streamBufferBytes = mixBlockFloats * 2;
const int32_t maxSoundChannels = 512;
const int32_t maxSoundSlots = 1024;
const int32_t maxCopiesPerSound = 5;
const int32_t crowdedChannelCount = 30;
const float shortSoundSeconds = 1.0f;
const int32_t decoderMemoryBytes = 512000;
// The decoder opens streams of up to this many channels.
const int32_t maxDecodeChannels = 16;

struct Sound {
    bool used;
    float volume;         // copied into every channel that plays it
    float lengthSeconds;
    float* samples;       // interleaved stereo, totalCount floats, filled progressively
    int32_t decodedCount; // floats decoded so far
    int32_t sampleRate;   // recorded only; everything is mixed as audioRate
    int32_t channels;     // in the file; decoded to stereo
    int32_t totalCount;   // 2 x stream length in frames
    char* decoderMemory;  // the decoder's own working block
    stb_vorbis* decoder;  // mono and stereo files; none once fully decoded
    // Files of more than two channels, which stb_vorbis does not always
    // decode right, go through libvorbisfile; none once fully decoded.
    WideStream* wideDecoder;
    char* fileData;       // the decoder reads from it; kept for life
    int32_t fileSize;
};

struct SoundChannel {
    bool active;
    Sound* sound;
    int32_t position;  // next float of samples, always even
    float volume;      // per-channel multiplier, clamped to 0..1 at every mix
    float baseVolume;  // the sound's volume at play time
    bool loops;
    float lastGain;    // gain at the end of the previous block, for ramping
};

struct AudioMixer {
    float mixBuffer[mixBlockFloats];
    // Each channel of a block being decoded, before it is mixed to stereo.
    float decodeScratch[maxDecodeChannels][mixBlockFrames];
    SoundChannel channels[maxSoundChannels];
    Sound soundSlots[maxSoundSlots];
    float masterVolume;

    // Output. device is null when no usable device could be opened; the
    // mixer then runs silently at the device's pace.
    ALCdevice* device;
    ALCcontext* context;
    uint32_t streamBuffers[2];
    uint32_t streamSource;
    int16_t pcmBlock[mixBlockFloats];  // the block being uploaded

    // Silent pacing: the clock of the last update and the frames owed since.
    bool silentClockStarted;
    double silentLastSeconds;
    double silentFramesOwed;
};

extern AudioMixer* mixer;

// ---- Mixer (no device needed) -------------------------------------------------

// Allocates a fresh zero-filled mixer with masterVolume 1 and makes it the
// global one. No output is opened.
void mixerInit();
// Frees the global mixer and its sounds: samples, decoders and the file bytes
// (from readFile, as loadSound passes them). Output must not be open. The game
// keeps its mixer for life; tests that start another free the old one first.
void freeMixer();
// Opens an Ogg Vorbis stream over bytes kept for life; nothing is decoded
// yet. A stream that is damaged, cut short or not Vorbis prints one line
// naming the sound and the reason and gives none (null); the bytes then stay
// the caller's.
Sound* openSound(char* fileData, int32_t fileSize, float volume, const char* name);
// Why the bytes cannot be played, or null when they hold a whole Ogg stream
// (every page complete and unchanged, the last one closing the stream).
const char* oggStreamFault(const uint8_t* bytes, int32_t size);
// How each channel of a file with that many channels reaches the left and
// right side; each side's weights add up to one, so nothing mixes past full scale.
void stereoWeights(int32_t channels, float left[], float right[]);
// A sound that is already decoded: a copy of frameCount interleaved stereo frames.
Sound* addDecodedSound(const float* stereoSamples, int32_t frameCount, float volume);
// Decodes up to one block more of the sound; closes the decoder at the end.
void decodeMore(Sound* sound);
inline bool stillDecoding(const Sound* sound) {
    return sound->decoder || sound->wideDecoder;
}
float channelGain(const SoundChannel* channel);
// Mixes the next block of every active channel into mixBuffer.
void mixBlock();
// trunc(x * 32768) limited to the 16-bit range.
void convertBlock(const float* in, int16_t* out, int32_t count);

// ---- Interface for the game -----------------------------------------------------

// Opens the default device and starts the stream; without a usable device it
// prints one line and runs the mixer silently.
void audioInit();
// None (null) when the file is missing or cannot be played: one line names
// the file and the reason, and the game goes on without that sound.
Sound* loadSound(const char* path, float volume);
// None (null) when refused: five copies playing, a crowded mixer for a short
// sound, or no free channel.
SoundChannel* playSound(Sound* sound, bool loops);
// Plays one of the present sounds (absent ones are null), not looping.
SoundChannel* playRandomSound(Sound* s0, Sound* s1 = nullptr, Sound* s2 = nullptr,
                              Sound* s3 = nullptr, Sound* s4 = nullptr,
                              Sound* s5 = nullptr, Sound* s6 = nullptr,
                              Sound* s7 = nullptr);
// Refills every processed output buffer; called at least once per frame.
void updateAudio();
void checkAlError(int32_t where);

// ---- Silent output ----------------------------------------------------------------

// Blocks a device would have consumed by the time nowSeconds (monotonic), at
// most two, as a device refills at most its two buffers after a stall.
int32_t silentBlocksDue(double nowSeconds);
