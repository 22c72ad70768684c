// Audio engine: a software mixer of Ogg Vorbis sounds (decoded while they
// play) and its output, a stream of two re-queued OpenAL buffers.
// Short sounds keep their samples as 16 bits once decoded; long ones (the
// music) are decoded a few seconds ahead into a ring and never held whole.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <AL/alc.h>

#include "plat/plat.h"

struct stb_vorbis;
struct WideStream;
struct SoundChannel;

const int32_t audioRate = 44100;
const int32_t mixBlockFrames = 2048;
const int32_t mixBlockFloats = 2 * mixBlockFrames;
const int32_t streamBufferBytes = mixBlockFloats * 2;
const int32_t maxSoundChannels = 512;
const int32_t maxSoundSlots = 1024;
const int32_t maxCopiesPerSound = 5;
const int32_t crowdedChannelCount = 30;
const float shortSoundSeconds = 1.0f;
// The decoder's working block while a file's own need is not known yet (or
// the block sized to it did not do).
const int32_t decoderMemoryBytes = 512000;
// Sounds claiming more than this many seconds of frames at audioRate are
// streamed through a ring.
const float streamedSoundSeconds = 10.0f;
// The ring: about three seconds of stereo floats, a whole number of blocks.
const int32_t streamRingFloats = 64 * mixBlockFloats;
// How often a muted output looks for a device again.
const double reopenPollSeconds = 3.0;
// The decoder opens streams of up to this many channels.
const int32_t maxDecodeChannels = 16;

struct Sound {
    bool used;
    float volume;         // copied into every channel that plays it
    float lengthSeconds;  // as the file claims
    // Short sounds: interleaved stereo, decodedCount values in a block that
    // grows with what has been decoded (never sized by the file's claim).
    int16_t* samples;
    int32_t sampleCapacity;
    int32_t decodedCount; // values decoded so far
    int32_t sampleRate;   // recorded only; everything is mixed as audioRate
    int32_t channels;     // in the file; decoded to stereo
    // 2 x stream length in frames: the file's claim (capped to the int32
    // counters) until the end is reached, then what was really there.
    int32_t totalCount;
    int32_t claimedCount; // the claim; decoding never goes past it
    bool finished;        // every sample of a short sound is in samples

    // Long sounds: one channel at a time reads a ring of floats decoded
    // ahead of it; at the end of a looping play the decoder starts over.
    bool streamed;
    float* ring;          // streamRingFloats floats while it plays
    int32_t ringRead;     // index of the next float to mix
    int32_t ringCount;    // floats decoded and not yet mixed
    int32_t streamAt;     // floats decoded in this pass through the file
    bool streamEnded;     // the decoder reached the end of a play that does not loop
    SoundChannel* reader;

    char* decoderMemory;  // the decoder's own working block, only while decoding
    int32_t decoderBytes; // its size, as the file's headers need it
    stb_vorbis* decoder;  // mono and stereo files; open only while decoding
    // Files of more than two channels, which stb_vorbis does not always
    // decode right, go through libvorbisfile; open only while decoding.
    WideStream* wideDecoder;
    char* fileData;       // the decoder reads from it; a short sound's until it is decoded
    int32_t fileSize;
    // A streamed sound loaded from a file (of one or two channels) is read
    // from the file itself as it plays, its bytes checked once at load; it
    // stops should the file be written to since.
    FILE* streamFile;
    OpenFileStamp streamStamp;
};

// Sounds are played in groups, each with a gain of its own (the player's
// effects volume, the music's channel volume stays apart).
enum SoundGroup : int32_t { soundGroupEffects, soundGroupMusic, soundGroupCount };

struct SoundChannel {
    bool active;
    Sound* sound;
    int32_t position;  // next float of samples, always even
    float volume;      // per-channel multiplier, clamped to 0..1 at every mix
    float baseVolume;  // the sound's volume at play time
    bool loops;
    float lastGain;    // gain at the end of the previous block, for ramping
    int32_t group;     // a SoundGroup: effects unless the caller says otherwise
};

struct AudioMixer {
    float mixBuffer[mixBlockFloats];
    // Each channel of a block being decoded, before it is mixed to stereo.
    float decodeScratch[maxDecodeChannels][mixBlockFrames];
    SoundChannel channels[maxSoundChannels];
    Sound soundSlots[maxSoundSlots];
    float masterVolume;
    // Each group's gain, 0 to 1, in every channel's gain of that group.
    float groupGains[soundGroupCount];
    // The OpenAL listener's gain, 0 to 1: the whole output, set again on
    // every device opened.
    float listenerGain;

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

    // A muted output (none at start, an OpenAL error, a lost device) looks
    // for a device again at this time.
    double nextReopenSeconds;
    double outputClockSeconds;  // the time of the latest update
    bool canTellConnected;  // ALC_EXT_disconnect is there

    // Plays and loads refused for a full table, for the log line.
    int32_t droppedPlays;
    int32_t droppedLoads;
};

extern AudioMixer* mixer;

// ---- Mixer (no device needed) -------------------------------------------------

// Allocates a fresh zero-filled mixer with masterVolume, the group gains and
// the listener gain 1 and makes it the global one. No output is opened.
void mixerInit();
// Frees the global mixer and its sounds: samples, decoders and the file bytes
// (from readFile, as loadSound passes them). Output must not be open. The game
// keeps its mixer for life; tests that start another free the old one first.
void freeMixer();
// Checks an Ogg Vorbis stream over bytes kept for life and reads its
// length; nothing is decoded and no decoder stays open. A stream that is damaged, cut short or not Vorbis prints one line
// naming the sound and the reason and gives none (null); the bytes then stay
// the caller's.
Sound* openSound(char* fileData, int32_t fileSize, float volume, const char* name);
// The working block a stream's decoder needs, from what its headers asked
// for when it was opened in a larger one: the tables the setup keeps, room
// for the larger of the setup's passing tables and a packet's decoding, and
// the decoder's own record (a few kilobytes) with room to spare; at most
// decoderMemoryBytes.
int32_t decoderBlockBytes(uint32_t setupBytes, uint32_t setupPassingBytes, uint32_t decodingBytes);
// Why the bytes cannot be played, or null when they hold a whole Ogg stream
// (every page complete and unchanged, the last one closing the stream).
const char* oggStreamFault(const uint8_t* bytes, int32_t size);
// How each channel of a file with that many channels reaches the left and
// right side; each side's weights add up to one, so nothing mixes past full scale.
void stereoWeights(int32_t channels, float left[], float right[]);
// A sound that is already decoded: frameCount interleaved stereo frames,
// kept as 16 bits. None when every slot is taken.
Sound* addDecodedSound(const float* stereoSamples, int32_t frameCount, float volume);
// A float sample as kept: rounded to 16 bits, limited to full scale.
int16_t sampleToShort(float value);
// Decodes up to one block more of a short sound, or into a streamed
// sound's ring while it has room; closes a short sound's decoder at the end.
void decodeMore(Sound* sound);
inline bool stillDecoding(const Sound* sound) {
    return !sound->streamed && !sound->finished;
}
float channelGain(const SoundChannel* channel);
// A group's gain, limited to 0..1; the next block of its channels ramps to it.
void setGroupGain(int32_t group, float gain);
// The gain of everything played, limited to 0..1, on the OpenAL listener
// now (when a device is open) and on every device opened later.
void setListenerGain(float gain);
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
// None (null) when refused: five copies playing (one for a streamed sound),
// a crowded mixer for a short sound, or no free channel (a counted line).
SoundChannel* playSound(Sound* sound, bool loops);
// Plays one of the present sounds (absent ones are null), not looping.
SoundChannel* playRandomSound(Sound* s0, Sound* s1 = nullptr, Sound* s2 = nullptr,
                              Sound* s3 = nullptr, Sound* s4 = nullptr,
                              Sound* s5 = nullptr, Sound* s6 = nullptr,
                              Sound* s7 = nullptr);
// Refills every processed output buffer; called at least once per frame.
// A lost device or an OpenAL error mutes the output with one line; a muted
// output looks for a device again every reopenPollSeconds.
void updateAudio();
// The same at a given monotonic time.
void updateAudioAt(double nowSeconds);
// False, after one line and muting the output, when OpenAL is in error.
bool checkAlError(int32_t where);
// Opens the default device and starts the stream; false without one.
bool openOutput(double nowSeconds);
// Stops the stream and closes the context and the device; the mixer goes on silently.
void closeOutput();

// ---- Silent output ----------------------------------------------------------------

// Blocks a device would have consumed by the time nowSeconds (monotonic), at
// most two, as a device refills at most its two buffers after a stall.
int32_t silentBlocksDue(double nowSeconds);
