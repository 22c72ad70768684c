// Synthesis building blocks for the sound generator: a stereo clip,
// band-limited oscillators with sweeps and envelopes, a plucked string,
// filters, echo, the fen's reverb, a limiter and the tail trim.
#pragma once

#include <stdint.h>

const int32_t sampleRate = 44100;
// Nothing an oscillator makes goes above this; what would fold back
// around the top of the band is left out instead.
const float topFrequency = 0.45f * (float)sampleRate;

// A stereo buffer with a fixed capacity chosen at creation.
struct Clip {
    float* left;
    float* right;
    int32_t length;
    int32_t capacity;
};

Clip clipCreate(float seconds);
void clipFree(Clip& clip);
void clipClear(Clip& clip);
void clipCopy(Clip& dst, const Clip& src);
int32_t secondsToFrames(float seconds);

// Small deterministic generator: every sound owns its own seed.
struct Rng {
    uint32_t state;
};

Rng rngMake(uint32_t seed);
uint32_t rngNext(Rng& rng);
float rngUnit(Rng& rng);      // 0..1
float rngSigned(Rng& rng);    // -1..1
// 1 plus or minus amount: how much a variant strays from the recipe.
float rngAround(Rng& rng, float amount);
// Seeds that depend on a name only, so adding a sound changes no other.
uint32_t hashName(const char* name);

float midiToHz(float note);
float dbToGain(float db);
float gainToDb(float gain);

enum Wave : uint8_t {
    waveSine,
    waveTriangle,
    waveSaw,
    waveSquare,
    waveNoise,
    waveCrackle,  // sparse random impulses: fizz and crunch
};

enum FilterMode : uint8_t {
    filterNone,
    filterLow,
    filterHigh,
    filterBand,
};

// Attack rises linearly, then the level falls exponentially (time constant
// decay) towards sustain; release fades to zero at the end of the note.
struct Envelope {
    float attack;
    float decay;
    float sustain;
    float release;
};

// One voice: an oscillator with pitch sweep, vibrato and optional sine FM,
// shaped by an envelope and a swept state-variable filter.
struct Tone {
    Wave wave;
    float at;          // start time in the clip, seconds
    float length;      // seconds
    float freq;        // Hz at the start
    float freqEnd;     // Hz at the end of the sweep; 0 keeps freq
    float sweepTime;   // seconds of exponential glide; 0 spans the note
    Envelope env;
    float gain;
    float pan;         // -1 left .. 1 right
    float vibratoHz;
    float vibratoSemis;
    float duty;        // square pulse width; 0 means 0.5
    float fmRatio;     // modulator frequency / carrier frequency
    float fmIndex;     // modulation depth at the start (capped below the top of the band)
    float fmIndexEnd;  // depth at the end of the note
    FilterMode filter;
    float cutoff;      // Hz at the start
    float cutoffEnd;   // Hz at the end; 0 keeps cutoff
    float resonance;   // filter Q; 0 means 0.707
    float drive;       // soft saturation of the shaped voice; 0 leaves it clean
    uint32_t seed;     // noise voices
};

Tone toneMake(Wave wave, float at, float length, float freq, float gain);
void addTone(Clip& clip, const Tone& tone);

// A Karplus-Strong plucked string: soft, woody notes for the music.
struct Pluck {
    float at;
    float length;
    float freq;
    float gain;
    float pan;
    float brightness;  // 0..1, colour of the exciting burst
    float sustain;     // 0..1, how slowly the string dies away
    uint32_t seed;
};

void addPluck(Clip& clip, const Pluck& pluck);

// A music-box or bell strike: decaying sine partials.
struct Bell {
    float at;
    float length;
    float freq;
    float gain;
    float pan;
    float decay;       // seconds for the fundamental to fall by 1/e
    float brightness;  // level of the upper partials
};

void addBell(Clip& clip, const Bell& bell);

// Whole-clip processing.
void clipFilter(Clip& clip, FilterMode mode, float cutoff, float cutoffEnd, float resonance);
// Fourth-order Butterworth low- or highpass: a steep, flat-topped edge.
void clipFilterSteep(Clip& clip, FilterMode mode, float cutoff);
void clipEcho(Clip& clip, float delaySeconds, float feedback, float wet, bool pingPong);
void clipReverb(Clip& clip, float roomSize, float damping, float wet, float width);
// The one space every sound of the fen shares; only the send differs.
void fenReverb(Clip& clip, float send);
void clipDrive(Clip& clip, float drive);
void clipGain(Clip& clip, float gain);
void clipMix(Clip& dst, const Clip& src, float gain, int32_t offset);
// Lookahead peak limiter: gain falls smoothly ahead of any peak above the
// ceiling and recovers after it, so no sample exceeds the ceiling. A looped
// clip is limited as if it played round and round.
void clipLimit(Clip& clip, float ceiling, float attackSeconds, float releaseSeconds, bool looped);
// Ends the clip where it has died away below threshold (linear), with a
// fade of fadeSeconds that starts there; never shorter than minSeconds.
// False when the sound is still above the threshold too near the end of
// what was rendered to fade out.
bool clipTrimTail(Clip& clip, float threshold, float fadeSeconds, float minSeconds);

float clipPeak(const Clip& clip);
