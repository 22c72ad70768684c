// Synthesis building blocks for the sound generator: a stereo clip,
// oscillators with sweeps and envelopes, a plucked string, filters, echo,
// reverb and the level measurements used to balance the sounds.
#pragma once

#include <stdint.h>

const int32_t sampleRate = 44100;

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
int32_t secondsToFrames(float seconds);

// Small deterministic generator: every sound owns its own seed.
struct Rng {
    uint32_t state;
};

Rng rngMake(uint32_t seed);
uint32_t rngNext(Rng& rng);
float rngUnit(Rng& rng);      // 0..1
float rngSigned(Rng& rng);    // -1..1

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
    float fmIndex;     // modulation depth at the start
    float fmIndexEnd;  // depth at the end of the note
    FilterMode filter;
    float cutoff;      // Hz at the start
    float cutoffEnd;   // Hz at the end; 0 keeps cutoff
    float resonance;   // filter Q; 0 means 0.707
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
void clipEcho(Clip& clip, float delaySeconds, float feedback, float wet, bool pingPong);
void clipReverb(Clip& clip, float roomSize, float damping, float wet, float width);
void clipDrive(Clip& clip, float drive);
void clipGain(Clip& clip, float gain);
void clipFadeEdges(Clip& clip, float fadeInSeconds, float fadeOutSeconds);
void clipMix(Clip& dst, const Clip& src, float gain, int32_t offset);
// Lookahead peak limiter: gain falls smoothly ahead of any peak above the
// ceiling and recovers after it, so no sample exceeds the ceiling.
void clipLimit(Clip& clip, float ceiling, float attackSeconds, float releaseSeconds);

// Measurements.
float clipPeak(const Clip& clip);
// Loudest short-term RMS (50 ms windows, both channels, after a gentle
// highpass at loudnessWeightHz): how loud a sound feels, unlike its peak
// which a single transient can set.
const float loudnessWeightHz = 100.0f;
float clipLoudness(const Clip& clip);
