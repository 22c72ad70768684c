/*
 * Renders sound offline into stereo float clips. The voices (tones, plucked strings and bells) add
 * themselves to what a clip already holds, and the clip functions then filter, echo, reverberate,
 * mix, limit or trim it in place. A clip owns its two buffers from clipCreate to clipFree; length
 * says how much of capacity is in use, and processing stops there, so a tail needs room in the
 * clip beforehand. Noise comes from generators seeded by the caller, so equal settings give equal
 * sound.
 */
#include "soundgen/dsp.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

static const double twoPi = 6.283185307179586;

Clip clipCreate(float seconds) {
    Clip clip = {};
    clip.capacity = secondsToFrames(seconds);
    clip.length = clip.capacity;
    // The buffers must start at zero, because the voices and clipMix add to them and never
    // overwrite.
    clip.left = (float*)calloc((size_t)clip.capacity, sizeof(float));
    clip.right = (float*)calloc((size_t)clip.capacity, sizeof(float));
    return clip;
}

void clipFree(Clip& clip) {
    free(clip.left);
    free(clip.right);
    // Resetting the clip clears its pointers, so freeing it a second time does nothing.
    clip = Clip{};
}

// Clears the full capacity, including what lies beyond length, and leaves length as it is.
void clipClear(Clip& clip) {
    memset(clip.left, 0, sizeof(float) * (size_t)clip.capacity);
    memset(clip.right, 0, sizeof(float) * (size_t)clip.capacity);
}

// Copies into the buffers dst already has, so dst must have been created first. A longer source is
// cut to the capacity of dst, and samples beyond the new length keep their old values.
void clipCopy(Clip& dst, const Clip& src) {
    int32_t length = src.length < dst.capacity ? src.length : dst.capacity;
    memcpy(dst.left, src.left, sizeof(float) * (size_t)length);
    memcpy(dst.right, src.right, sizeof(float) * (size_t)length);
    dst.length = length;
}

int32_t secondsToFrames(float seconds) {
    return (int32_t)lround((double)seconds * sampleRate);
}

Rng rngMake(uint32_t seed) {
    // Scramble so that neighbouring seeds give unrelated streams.
    uint32_t s = seed * 2654435761u + 0x9e3779b9u;
    s ^= s >> 16;
    s *= 0x85ebca6bu;
    s ^= s >> 13;
    // A state of zero would stay zero through every shift and xor in rngNext, so it is replaced by
    // 1.
    Rng rng = {s ? s : 1u};
    return rng;
}

uint32_t rngNext(Rng& rng) {
    uint32_t x = rng.state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    rng.state = x;
    return x;
}

// Keeps the top 24 bits, which a float holds exactly, and divides by 2 to the 24th. The result is
// at least 0 and always below 1; using all 32 bits could round up to 1.
float rngUnit(Rng& rng) {
    return (float)(rngNext(rng) >> 8) * (1.0f / 16777216.0f);
}

float rngSigned(Rng& rng) {
    return rngUnit(rng) * 2.0f - 1.0f;
}

// Gives a random factor near 1 for varying a value: an amount of 0.1 yields 0.9 up to just under
// 1.1.
float rngAround(Rng& rng, float amount) {
    return 1.0f + amount * rngSigned(rng);
}

uint32_t hashName(const char* name) {
    // FNV-1a.
    uint32_t hash = 2166136261u;
    for (const char* c = name; *c; c++) {
        // The cast makes bytes above 127 hash alike whether char is signed or not on the platform.
        hash ^= (uint8_t)*c;
        hash *= 16777619u;
    }
    return hash;
}

// Note 69 is 440 Hz and 12 notes make an octave, so 81 gives 880 Hz. Fractions of a note work too.
float midiToHz(float note) {
    return 440.0f * powf(2.0f, (note - 69.0f) / 12.0f);
}

float dbToGain(float db) {
    return powf(10.0f, db / 20.0f);
}

// The floor of 1e-9 turns silence into -180 dB, where the logarithm of zero would be minus
// infinity.
float gainToDb(float gain) {
    return 20.0f * log10f(gain > 1e-9f ? gain : 1e-9f);
}

// A sine table with linear interpolation: errors near -130 dB, and much
// cheaper than sin() for the thousands of voices of the music.
static const int32_t sineSize = 4096;

static const float* sineTable() {
    // The extra entry repeats the start of the cycle, so interpolation can read i + 1 at the last
    // index without wrapping.
    static float table[sineSize + 1];
    static bool ready = false;
    if (!ready) {
        for (int32_t i = 0; i <= sineSize; i++) table[i] = (float)sin(twoPi * i / sineSize);
        ready = true;
    }
    return table;
}

// phase in cycles, any value.
static inline float sineAt(const float* table, double phase) {
    // Subtracting the floor also brings negative phases into the range 0 to 1. A phase of -0.25
    // becomes 0.75, index 3072, where the sine is -1.
    double p = (phase - floor(phase)) * sineSize;
    int32_t i = (int32_t)p;
    float f = (float)(p - i);
    return table[i] + f * (table[i + 1] - table[i]);
}

// Topology-preserving state-variable filter: stays stable while its cutoff
// moves, which the swept sounds rely on. Coefficients are set apart from
// the run so a sweep only recomputes them every few samples.
struct Svf {
    // ic1 and ic2 are the memory of the filter and must start at zero, one set for each channel.
    // The other fields are coefficients that svfSet can replace between samples without touching
    // that memory.
    float ic1, ic2;
    float a1, a2, a3, k;
};

// Cutoff is held between 10 Hz and topFrequency, since the tangent grows without bound towards
// half the sample rate. A resonance of zero or less means 0.707, the flattest response without a
// peak.
static void svfSet(Svf& f, float cutoff, float resonance) {
    if (cutoff > topFrequency) cutoff = topFrequency;
    if (cutoff < 10.0f) cutoff = 10.0f;
    float g = tanf(3.14159265f * cutoff / sampleRate);
    f.k = 1.0f / (resonance > 0.0f ? resonance : 0.707f);
    f.a1 = 1.0f / (1.0f + g * (g + f.k));
    f.a2 = g * f.a1;
    f.a3 = g * f.a2;
}

// One step yields all three outputs: v1 is the band, v2 the low part, and the high part is what
// remains of the input. The memory moves on in every mode, even when the input is passed through.
static inline float svfRun(Svf& f, FilterMode mode, float x) {
    float v3 = x - f.ic2;
    float v1 = f.a1 * f.ic1 + f.a2 * v3;
    float v2 = f.ic2 + f.a2 * f.ic1 + f.a3 * v3;
    f.ic1 = 2.0f * v1 - f.ic1;
    f.ic2 = 2.0f * v2 - f.ic2;
    switch (mode) {
    case filterLow: return v2;
    case filterHigh: return x - f.k * v1 - v2;
    case filterBand: return v1;
    default: return x;
    }
}

static const int32_t coefficientStep = 16;

// Sweeps by equal ratios, as the ear hears pitch: from 200 to 800 the halfway point is 400. If
// either end is zero or less the start value is held, which clipFilterSteep uses to get a fixed
// cutoff.
static float sweepValue(float from, float to, float t) {
    if (to <= 0.0f || from <= 0.0f) return from;
    return from * powf(to / from, t);
}

// Gives the level at time t in seconds: a straight attack, then a fall towards sustain with decay
// as time constant, or full level without one. The release multiplies this near the end, so a
// short sound can be in attack and release at once. From length onwards the result is 0.
static float envelopeLevel(const Envelope& env, float t, float length) {
    // At least a millisecond of attack and two of release: no clicks.
    float attack = env.attack > 0.001f ? env.attack : 0.001f;
    float release = env.release > 0.002f ? env.release : 0.002f;
    float level;
    if (t < attack) {
        level = t / attack;
    } else if (env.decay > 0.0f) {
        level = env.sustain + (1.0f - env.sustain) * expf(-(t - attack) / env.decay);
    } else {
        level = 1.0f;
    }
    float remaining = length - t;
    if (remaining < release) {
        float r = remaining > 0.0f ? remaining / release : 0.0f;
        level *= 0.5f - 0.5f * cosf(3.14159265f * r);
    }
    return level;
}

// Returns the correction that rounds off a jump at phase 0, spread over the sample on either side
// of it. It is added for an upward jump of 2 and subtracted for a downward one. With dt 0.1, phase
// 0.05 gives -0.25 and phase 0.95 gives 0.25.
static inline float polyBlep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return (float)(t + t - t * t - 1.0);
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return (float)(t * t + t + t + 1.0);
    }
    return 0.0f;
}

static void panGains(float pan, float& left, float& right) {
    // Equal-power pan law.
    float angle = (pan + 1.0f) * 0.25f * 3.14159265f;
    // The factor of root two brings both sides to 1 in the centre, and the cap below stops the
    // near side from rising above that. A pan of 0.5 gives about 0.54 on the left and 1 on the
    // right.
    left = cosf(angle) * 1.41421356f;
    right = sinf(angle) * 1.41421356f;
    if (left > 1.0f) left = 1.0f;
    if (right > 1.0f) right = 1.0f;
}

// Fields left at zero switch off sweep, vibrato, FM and drive in addTone, put the tone in the
// centre and give a square wave equal halves. Callers set only what they need afterwards.
Tone toneMake(Wave wave, float at, float length, float freq, float gain) {
    Tone tone = {};
    tone.wave = wave;
    tone.at = at;
    tone.length = length;
    tone.freq = freq;
    tone.gain = gain;
    tone.env = Envelope{0.002f, 0.0f, 1.0f, 0.01f};
    return tone;
}

// Each sample passes through pitch, waveform, filter, envelope, drive and pan, and is then added
// to the clip. A tone that starts before the clip or has no length is skipped whole; one that runs
// past the end is cut off there.
void addTone(Clip& clip, const Tone& tone) {
    const float* sine = sineTable();
    int32_t start = secondsToFrames(tone.at);
    int32_t count = secondsToFrames(tone.length);
    if (start < 0 || count <= 0) return;
    float panL, panR;
    panGains(tone.pan, panL, panR);
    Rng rng = rngMake(tone.seed);
    Svf svf = {};
    // Triangles start at their zero crossing, so they begin without DC.
    double phase = tone.wave == waveTriangle ? 0.25 : 0.0;
    double modPhase = 0.0, vibratoPhase = 0.0;
    float held = 0.0f, triangle = 0.0f;
    double freq = tone.freq;
    double sweepFrames = (tone.sweepTime > 0.0f ? tone.sweepTime : tone.length) * sampleRate;
    // The pitch is multiplied by this ratio once per sample until sweepFrames is reached, and then
    // holds. From 400 to 100 Hz over 1000 frames it passes 200 Hz at frame 500.
    double sweepStep = tone.freqEnd > 0.0f && tone.freq > 0.0f ? pow(tone.freqEnd / tone.freq, 1.0 / sweepFrames) : 1.0;
    double cutoff = tone.cutoff;
    // The cutoff moves once per block of coefficientStep samples, so its ratio covers a whole
    // block.
    double cutoffStep = tone.cutoffEnd > 0.0f && tone.cutoff > 0.0f
                            ? pow(tone.cutoffEnd / tone.cutoff, (double)coefficientStep / count)
                            : 1.0;
    float duty = tone.duty > 0.0f ? tone.duty : 0.5f;
    float attackFrames = (tone.env.attack > 0.001f ? tone.env.attack : 0.001f) * sampleRate;
    float releaseFrames = (tone.env.release > 0.002f ? tone.env.release : 0.002f) * sampleRate;
    // Multiplying by this each sample follows the same exponential curve as envelopeLevel without
    // calling exp in the loop.
    double decayStep = tone.env.decay > 0.0f ? exp(-1.0 / (tone.env.decay * sampleRate)) : 1.0;
    double decayLevel = 1.0;
    for (int32_t i = 0; i < count; i++) {
        int32_t frame = start + i;
        if (frame >= clip.length) break;
        double f = freq;
        if (i < sweepFrames) freq *= sweepStep;
        if (tone.vibratoSemis != 0.0f) {
            // exp2 by its series: the exponent stays under a tenth.
            double a = tone.vibratoSemis * sineAt(sine, vibratoPhase) * (0.6931471805599453 / 12.0);
            f *= 1.0 + a * (1.0 + a * (0.5 + a * (1.0 / 6.0 + a * (1.0 / 24.0))));
            vibratoPhase += tone.vibratoHz / (double)sampleRate;
        }
        double dt = f / (double)sampleRate;
        float value = 0.0f;
        switch (tone.wave) {
        case waveSine: {
            double mod = 0.0;
            if (tone.fmRatio > 0.0f) {
                float index = tone.fmIndex + (tone.fmIndexEnd - tone.fmIndex) * ((float)i / count);
                // Sidebands reach about index + 3 modulator steps out; keep
                // them under the top of the band rather than let them fold.
                float room = (float)((topFrequency - f) / (f * tone.fmRatio)) - 3.0f;
                // If the band has space for 10 modulator steps above the tone, index is held to 7.
                // With no space left it becomes 0 and a plain sine remains.
                if (index > room) index = room > 0.0f ? room : 0.0f;
                // The index is in radians, while sineAt counts in cycles, hence the division.
                mod = index * sineAt(sine, modPhase) / twoPi;
                modPhase += dt * tone.fmRatio;
                modPhase -= floor(modPhase);
            }
            value = sineAt(sine, phase + mod);
            break;
        }
        case waveTriangle: {
            // A band-limited square, integrated: the corners stay as
            // smooth as the square's edges are.
            float square = phase < 0.5 ? 1.0f : -1.0f;
            square += polyBlep(phase, dt);
            double shifted = phase + 0.5;
            square -= polyBlep(shifted - floor(shifted), dt);
            // A half cycle lasts 0.5 / dt samples, so steps of 4 dt climb by 2, from -1 to 1. The
            // factor 0.9999 lets any constant offset leak away instead of building up.
            triangle = (triangle + 4.0f * (float)dt * square) * 0.9999f;
            value = triangle;
            break;
        }
        case waveSaw:
            value = (float)(2.0 * phase - 1.0) - polyBlep(phase, dt);
            break;
        case waveSquare: {
            value = phase < duty ? 1.0f : -1.0f;
            value += polyBlep(phase, dt);
            // This phase wraps to zero where the real one reaches duty, which puts the second
            // correction on the falling edge.
            double shifted = phase + 1.0 - duty;
            value -= polyBlep(shifted - floor(shifted), dt);
            value -= 2.0f * duty - 1.0f;  // no DC from narrow pulses
            break;
        }
        case waveNoise:
            // Sample-and-hold noise: freq sets how often it changes, so a
            // low freq gives a gritty, pitched rumble.
            if (phase + dt >= 1.0 || dt >= 1.0 || i == 0) held = rngSigned(rng);
            value = held;
            break;
        case waveCrackle:
            // Each sample has a chance of dt to be a click, so freq is the average number of
            // clicks per second: 50 gives about 50, at random times and heights.
            value = rngUnit(rng) < dt ? rngSigned(rng) : 0.0f;
            break;
        }
        phase += dt;
        phase -= floor(phase);
        if (tone.filter != filterNone) {
            // This holds for the first sample too, so the zeroed filter has its coefficients
            // before it first runs.
            if (i % coefficientStep == 0) {
                svfSet(svf, (float)cutoff, tone.resonance);
                cutoff *= cutoffStep;
            }
            value = svfRun(svf, tone.filter, value);
        }
        float level;
        if (i < attackFrames) {
            level = (float)i / attackFrames;
        } else {
            // The decay level moves on only in this branch, so the fall begins from full level
            // when the attack ends.
            level = tone.env.decay > 0.0f ? tone.env.sustain + (1.0f - tone.env.sustain) * (float)decayLevel : 1.0f;
            decayLevel *= decayStep;
        }
        float remaining = (float)(count - i);
        if (remaining < releaseFrames) level *= 0.5f - 0.5f * cosf(3.14159265f * remaining / releaseFrames);
        value *= tone.gain * level;
        // Saturation after the envelope: the louder moments gain the most
        // overtones, as a struck body does.
        if (tone.drive > 0.0f) value = tanhf(value * tone.drive) / tone.drive;
        clip.left[frame] += value * panL;
        clip.right[frame] += value * panR;
    }
}

// A burst of noise circulates in a delay line about one period long. Each trip averages
// neighbouring samples, so the high overtones die first, as on a plucked string. The frequency
// divides, so it must be above zero.
void addPluck(Clip& clip, const Pluck& pluck) {
    const int32_t lineSize = 4096;
    float line[lineSize] = {};
    float period = sampleRate / pluck.freq;
    // The averaging filter delays by half a sample; an allpass supplies
    // the fraction so that the string is in tune.
    float delay = period - 0.5f;
    // Taking off 0.1 first keeps the fraction between 0.1 and 1.1, so the allpass coefficient
    // stays below about 0.82. A delay of 100.05 splits into 99 and 1.05; a fraction near 0 would
    // push the coefficient towards 1 and make the allpass ring.
    int32_t whole = (int32_t)floorf(delay - 0.1f);
    if (whole < 2) whole = 2;
    if (whole > lineSize - 2) whole = lineSize - 2;
    float frac = delay - (float)whole;
    float coeff = (1.0f - frac) / (1.0f + frac);
    float t60 = 0.4f + pluck.sustain * 4.0f;
    // The loss applies once per trip, and t60 times freq trips bring the level down by 60 dB. At
    // 100 Hz and one second that is 100 trips at about 0.933 each.
    float loss = powf(10.0f, -3.0f / (t60 * pluck.freq));

    // Excitation: a lowpassed noise burst one period long, without DC.
    Rng rng = rngMake(pluck.seed);
    float burst[lineSize] = {};
    float smooth = 0.0f, mean = 0.0f;
    float colour = 0.08f + 0.9f * pluck.brightness;
    for (int32_t i = 0; i < whole; i++) {
        smooth += colour * (rngSigned(rng) - smooth);
        burst[i] = smooth;
        mean += smooth;
    }
    mean /= (float)whole;
    float burstPeak = 1e-6f;
    for (int32_t i = 0; i < whole; i++) {
        // A constant offset passes the averaging untouched and would go round the string with it,
        // so the mean is removed before the burst is used.
        burst[i] -= mean;
        if (fabsf(burst[i]) > burstPeak) burstPeak = fabsf(burst[i]);
    }

    float panL, panR;
    panGains(pluck.pan, panL, panR);
    int32_t start = secondsToFrames(pluck.at);
    int32_t count = secondsToFrames(pluck.length);
    int32_t write = 0;
    float prev = 0.0f, apIn = 0.0f, apOut = 0.0f;
    Envelope env = {0.001f, 0.0f, 1.0f, 0.05f};
    for (int32_t i = 0; i < count; i++) {
        int32_t frame = start + i;
        if (frame >= clip.length) break;
        // The line size is added because write - whole can be negative, and the remainder would
        // then be negative too.
        float x = line[(write - whole + lineSize) % lineSize];
        float avg = 0.5f * (x + prev);
        prev = x;
        float ap = coeff * avg + apIn - coeff * apOut;
        apIn = avg;
        apOut = ap;
        float y = ap * loss;
        // The burst goes in during the first period only, scaled to a peak of 1. After that the
        // string lives on what comes back from the line.
        if (i < whole) y += burst[i] / burstPeak;
        line[write] = y;
        write = (write + 1) % lineSize;
        // Gain and envelope shape only the output. The line keeps the plain value, so fading the
        // note does not alter how the string rings.
        float value = y * pluck.gain * envelopeLevel(env, (float)i / sampleRate, pluck.length);
        clip.left[frame] += value * panL;
        clip.right[frame] += value * panR;
    }
}

void addBell(Clip& clip, const Bell& bell) {
    // The upper three partials are not whole multiples of the first, which gives the metallic
    // sound. Higher ones are weaker and die away sooner.
    static const float ratios[5] = {1.0f, 2.0f, 2.76f, 4.07f, 5.4f};
    static const float levels[5] = {1.0f, 0.35f, 0.25f, 0.15f, 0.1f};
    static const float decays[5] = {1.0f, 0.55f, 0.4f, 0.28f, 0.2f};
    // Each partial is a damped resonator, y[n] = r^n sin(wn), run by the
    // two-term recurrence: the music strikes hundreds of bells.
    double coeff[5], damping[5], y1[5], y2[5], level[5];
    int32_t partials = 0;
    for (int32_t p = 0; p < 5; p++) {
        double freq = bell.freq * ratios[p];
        // Partials above 16 kHz are left out and the rest packed to the front of the arrays. A
        // bell at 4000 Hz keeps three: 4000, 8000 and 11040 Hz.
        if (freq > 16000.0) continue;
        double w = twoPi * freq / sampleRate;
        double r = exp(-1.0 / (bell.decay * decays[p] * sampleRate));
        coeff[partials] = 2.0 * r * cos(w);
        damping[partials] = r * r;
        y2[partials] = 0.0;
        // y2 and y1 hold samples 0 and 1 of the damped sine. That is why the loop below starts at
        // 1: sample 0 is silent anyway.
        y1[partials] = r * sin(w);
        level[partials] = bell.gain * levels[p] * (p == 0 ? 1.0f : bell.brightness);
        partials++;
    }
    float panL, panR;
    panGains(bell.pan, panL, panR);
    int32_t start = secondsToFrames(bell.at);
    int32_t count = secondsToFrames(bell.length);
    const float attackFrames = 0.002f * sampleRate, releaseFrames = 0.03f * sampleRate;
    for (int32_t i = 1; i < count; i++) {
        int32_t frame = start + i;
        if (frame >= clip.length) break;
        double sum = 0.0;
        for (int32_t p = 0; p < partials; p++) {
            sum += level[p] * y1[p];
            double next = coeff[p] * y1[p] - damping[p] * y2[p];
            y2[p] = y1[p];
            y1[p] = next;
        }
        float value = (float)sum;
        if (i < attackFrames) value *= (float)i / attackFrames;
        float remaining = (float)(count - i);
        if (remaining < releaseFrames) value *= 0.5f - 0.5f * cosf(3.14159265f * remaining / releaseFrames);
        clip.left[frame] += value * panL;
        clip.right[frame] += value * panR;
    }
}

// Filters both sides in place with the same cutoff and separate memories. A sweep is spread over
// the whole clip; an end cutoff of zero or less keeps it fixed.
void clipFilter(Clip& clip, FilterMode mode, float cutoff, float cutoffEnd, float resonance) {
    Svf left = {}, right = {};
    for (int32_t i = 0; i < clip.length; i++) {
        if (i % coefficientStep == 0) {
            float c = sweepValue(cutoff, cutoffEnd, (float)i / (float)clip.length);
            svfSet(left, c, resonance);
            svfSet(right, c, resonance);
        }
        clip.left[i] = svfRun(left, mode, clip.left[i]);
        clip.right[i] = svfRun(right, mode, clip.right[i]);
    }
}

void clipFilterSteep(Clip& clip, FilterMode mode, float cutoff) {
    // Two second-order sections with the Butterworth Qs of order four.
    clipFilter(clip, mode, cutoff, 0.0f, 0.5412f);
    clipFilter(clip, mode, cutoff, 0.0f, 1.3066f);
}

// The repeats circulate in a ring of two seconds per side, and delay is held between one sample
// and just under that. Echoes that would sound after the end of the clip are lost.
void clipEcho(Clip& clip, float delaySeconds, float feedback, float wet, bool pingPong) {
    const int32_t lineSize = 2 * sampleRate;
    int32_t delay = secondsToFrames(delaySeconds);
    if (delay < 1) delay = 1;
    if (delay >= lineSize) delay = lineSize - 1;
    float* lineL = (float*)calloc(lineSize, sizeof(float));
    float* lineR = (float*)calloc(lineSize, sizeof(float));
    int32_t write = 0;
    // The read position trails the write position by delay, and both start from there and wrap at
    // the end of the line.
    int32_t read = lineSize - delay;
    float dampL = 0.0f, dampR = 0.0f;
    for (int32_t i = 0; i < clip.length; i++) {
        float outL = lineL[read], outR = lineR[read];
        // Each repeat is a little darker than the last, like a real echo.
        dampL += 0.5f * (outL - dampL);
        dampR += 0.5f * (outR - dampR);
        float inL = clip.left[i], inR = clip.right[i];
        if (pingPong) {
            // Both inputs enter the left line, which feeds the right, which feeds the left again.
            // The first echo is on the left after one delay, the second on the right after two.
            lineL[write] = inR * 0.5f + inL * 0.5f + dampR * feedback;
            lineR[write] = dampL * feedback;
        } else {
            lineL[write] = inL + dampL * feedback;
            lineR[write] = inR + dampR * feedback;
        }
        // The echo is added to the saved input. The lines took the input without this sum, so wet
        // changes the loudness of the echoes and not their number.
        clip.left[i] = inL + outL * wet;
        clip.right[i] = inR + outR * wet;
        if (++write == lineSize) write = 0;
        if (++read == lineSize) read = 0;
    }
    free(lineL);
    free(lineR);
}

// A small Schroeder-Moorer reverb: eight damped combs and four allpasses
// per side, the right side's lines slightly longer for width.
struct Comb {
    // Points into the one block that clipReverb allocates, so it is not freed on its own. The
    // store field is a lowpass memory that darkens each trip.
    float* buffer;
    int32_t size;
    int32_t index;
    float store;
};

struct Allpass {
    float* buffer;
    int32_t size;
    int32_t index;
};

// Returns the sample from one full line ago, then writes the input plus its damped echo in that
// place. A damp of 0 leaves the echo bright.
static inline float combStep(Comb& c, float x, float feedback, float damp) {
    float out = c.buffer[c.index];
    c.store = out * (1.0f - damp) + c.store * damp;
    c.buffer[c.index] = x + c.store * feedback;
    if (++c.index == c.size) c.index = 0;
    return out;
}

// Smears each echo into many close ones, so that the separate repeats of the combs blend into an
// even tail.
static inline float allpassStep(Allpass& a, float x) {
    float buffered = a.buffer[a.index];
    float out = buffered - x;
    a.buffer[a.index] = x + buffered * 0.5f;
    if (++a.index == a.size) a.index = 0;
    return out;
}

void clipReverb(Clip& clip, float roomSize, float damping, float wet, float width) {
    static const int32_t combSizes[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    static const int32_t allpassSizes[4] = {556, 441, 341, 225};
    const int32_t spread = 23;
    Comb combs[2][8];
    Allpass allpasses[2][4];
    // All 24 lines share this block of 32768 floats. The left side takes 12587 and the right 276
    // more, 25450 in all, so new or longer lines must stay within the rest.
    float* memory = (float*)calloc(2 * 16384, sizeof(float));
    float* cursor = memory;
    for (int32_t side = 0; side < 2; side++) {
        for (int32_t i = 0; i < 8; i++) {
            combs[side][i] = Comb{cursor, combSizes[i] + side * spread, 0, 0.0f};
            cursor += combs[side][i].size;
        }
        for (int32_t i = 0; i < 4; i++) {
            allpasses[side][i] = Allpass{cursor, allpassSizes[i] + side * spread, 0};
            cursor += allpasses[side][i].size;
        }
    }
    // A room size of 0 to 1 gives 0.7 to 0.98. It must stay below 1, or the combs would never die
    // away.
    float feedback = 0.7f + 0.28f * roomSize;
    float damp = 0.4f * damping;
    // With width 1 each side hears only its own tail; with width 0 both get the same half-and-half
    // mix.
    float wet1 = wet * (0.5f + 0.5f * width);
    float wet2 = wet * (0.5f - 0.5f * width);
    for (int32_t i = 0; i < clip.length; i++) {
        float input = (clip.left[i] + clip.right[i]) * 0.015f;
        float out[2] = {0.0f, 0.0f};
        for (int32_t side = 0; side < 2; side++) {
            // The combs run side by side on the same input and are summed; the allpasses then run
            // one after another on that sum.
            for (int32_t c = 0; c < 8; c++) out[side] += combStep(combs[side][c], input, feedback, damp);
            for (int32_t a = 0; a < 4; a++) out[side] = allpassStep(allpasses[side][a], out[side]);
        }
        clip.left[i] += out[0] * wet1 + out[1] * wet2;
        clip.right[i] += out[1] * wet1 + out[0] * wet2;
    }
    free(memory);
}

void fenReverb(Clip& clip, float send) {
    // About a second to die away by 60 dB, dark and soft: mist over open
    // water rather than a hall.
    clipReverb(clip, 0.3f, 0.6f, send, 1.0f);
}

void clipDrive(Clip& clip, float drive) {
    // Scales the curve so that 1 still maps to 1 while quieter samples are lifted. With a drive of
    // 2, 0.5 becomes about 0.79. A drive of zero would divide by zero.
    float norm = 1.0f / tanhf(drive);
    for (int32_t i = 0; i < clip.length; i++) {
        clip.left[i] = tanhf(clip.left[i] * drive) * norm;
        clip.right[i] = tanhf(clip.right[i] * drive) * norm;
    }
}

void clipGain(Clip& clip, float gain) {
    for (int32_t i = 0; i < clip.length; i++) {
        clip.left[i] *= gain;
        clip.right[i] *= gain;
    }
}

// Adds src from the given frame of dst onwards. A negative offset drops the beginning of src, and
// whatever passes the end of dst is cut, as dst never grows.
void clipMix(Clip& dst, const Clip& src, float gain, int32_t offset) {
    for (int32_t i = 0; i < src.length; i++) {
        int32_t frame = offset + i;
        if (frame < 0) continue;
        if (frame >= dst.length) break;
        dst.left[frame] += src.left[i] * gain;
        dst.right[frame] += src.right[i] * gain;
    }
}

float clipPeak(const Clip& clip) {
    float peak = 0.0f;
    for (int32_t i = 0; i < clip.length; i++) {
        if (fabsf(clip.left[i]) > peak) peak = fabsf(clip.left[i]);
        if (fabsf(clip.right[i]) > peak) peak = fabsf(clip.right[i]);
    }
    return peak;
}

// First finds the gain each sample needs, then slopes it before and after the peaks. One gain
// serves both sides, so the stereo image does not shift. The passes can only lower it, so the
// ceiling set in the first step still holds at the end.
void clipLimit(Clip& clip, float ceiling, float attackSeconds, float releaseSeconds, bool looped) {
    int32_t n = clip.length;
    if (n <= 0) return;
    float* gain = (float*)malloc(sizeof(float) * (size_t)n);
    for (int32_t i = 0; i < n; i++) {
        float a = fabsf(clip.left[i]), b = fabsf(clip.right[i]);
        float level = a > b ? a : b;
        gain[i] = level > ceiling ? ceiling / level : 1.0f;
    }
    // A loop goes round twice, so a peak near the start also lowers the
    // gain at the end that flows into it, and the other way round.
    int32_t rounds = looped ? 2 : 1;
    // Backwards: start lowering the gain before a peak arrives.
    float attackStep = 1.0f / (float)(secondsToFrames(attackSeconds) + 1);
    for (int32_t round = 0; round < rounds; round++) {
        if (round > 0) gain[n - 1] = fminf(gain[n - 1], gain[0] + attackStep);
        // Each sample may exceed the next one's gain by at most one step. With 99 attack frames
        // the step is 0.01, so a peak that needs 0.5 starts lowering the gain 50 samples ahead.
        for (int32_t i = n - 2; i >= 0; i--) gain[i] = fminf(gain[i], gain[i + 1] + attackStep);
    }
    // Forwards: let the gain recover slowly after it.
    float releaseStep = 1.0f / (float)(secondsToFrames(releaseSeconds) + 1);
    for (int32_t round = 0; round < rounds; round++) {
        // The second round first carries the gain at the end of the loop over to its start, then
        // lets the recovery run on from there.
        if (round > 0) gain[0] = fminf(gain[0], gain[n - 1] + releaseStep);
        for (int32_t i = 1; i < n; i++) gain[i] = fminf(gain[i], gain[i - 1] + releaseStep);
    }
    for (int32_t i = 0; i < n; i++) {
        clip.left[i] *= gain[i];
        clip.right[i] *= gain[i];
    }
    free(gain);
}

// Finds the last sample above the threshold, fades out what follows and shortens the clip. Returns
// false with the clip unchanged when the fade does not fit after that sample. A silent clip counts
// as ending before its first sample.
bool clipTrimTail(Clip& clip, float threshold, float fadeSeconds, float minSeconds) {
    int32_t last = -1;
    for (int32_t i = clip.length - 1; i >= 0; i--) {
        if (fabsf(clip.left[i]) > threshold || fabsf(clip.right[i]) > threshold) {
            last = i;
            break;
        }
    }
    int32_t fade = secondsToFrames(fadeSeconds);
    int32_t end = last + 1 + fade;
    if (end > clip.length) return false;
    for (int32_t k = 0; k < fade; k++) {
        // Using k + 1 makes the final factor exactly 0, so the sound joins the silence after it
        // without a step.
        float g = 0.5f + 0.5f * cosf(3.14159265f * (float)(k + 1) / (float)fade);
        clip.left[last + 1 + k] *= g;
        clip.right[last + 1 + k] *= g;
    }
    // The minimum can make the clip longer than it was, up to its capacity. The samples after the
    // fade are set to zero, because old quiet remains may still lie there.
    int32_t length = secondsToFrames(minSeconds);
    if (length < end) length = end;
    if (length > clip.capacity) length = clip.capacity;
    for (int32_t i = end; i < length; i++) {
        clip.left[i] = 0.0f;
        clip.right[i] = 0.0f;
    }
    clip.length = length;
    return true;
}
