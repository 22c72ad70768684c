#include "soundgen/dsp.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

static const double twoPi = 6.283185307179586;

Clip clipCreate(float seconds) {
    Clip clip = {};
    clip.capacity = secondsToFrames(seconds);
    clip.length = clip.capacity;
    clip.left = (float*)calloc((size_t)clip.capacity, sizeof(float));
    clip.right = (float*)calloc((size_t)clip.capacity, sizeof(float));
    return clip;
}

void clipFree(Clip& clip) {
    free(clip.left);
    free(clip.right);
    clip = Clip{};
}

void clipClear(Clip& clip) {
    memset(clip.left, 0, sizeof(float) * (size_t)clip.capacity);
    memset(clip.right, 0, sizeof(float) * (size_t)clip.capacity);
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

float rngUnit(Rng& rng) {
    return (float)(rngNext(rng) >> 8) * (1.0f / 16777216.0f);
}

float rngSigned(Rng& rng) {
    return rngUnit(rng) * 2.0f - 1.0f;
}

float midiToHz(float note) {
    return 440.0f * powf(2.0f, (note - 69.0f) / 12.0f);
}

float dbToGain(float db) {
    return powf(10.0f, db / 20.0f);
}

float gainToDb(float gain) {
    return 20.0f * log10f(gain > 1e-9f ? gain : 1e-9f);
}

// Topology-preserving state-variable filter: stays stable while its cutoff
// moves, which the swept sounds rely on.
struct Svf {
    float ic1, ic2;
};

static float svfStep(Svf& f, FilterMode mode, float x, float cutoff, float resonance) {
    float nyquistSafe = 0.45f * sampleRate;
    if (cutoff > nyquistSafe) cutoff = nyquistSafe;
    if (cutoff < 10.0f) cutoff = 10.0f;
    float g = tanf(3.14159265f * cutoff / sampleRate);
    float k = 1.0f / (resonance > 0.0f ? resonance : 0.707f);
    float a1 = 1.0f / (1.0f + g * (g + k));
    float a2 = g * a1;
    float a3 = g * a2;
    float v3 = x - f.ic2;
    float v1 = a1 * f.ic1 + a2 * v3;
    float v2 = f.ic2 + a2 * f.ic1 + a3 * v3;
    f.ic1 = 2.0f * v1 - f.ic1;
    f.ic2 = 2.0f * v2 - f.ic2;
    switch (mode) {
    case filterLow: return v2;
    case filterHigh: return x - k * v1 - v2;
    case filterBand: return v1;
    default: return x;
    }
}

static float sweepValue(float from, float to, float t) {
    if (to <= 0.0f || from <= 0.0f) return from;
    return from * powf(to / from, t);
}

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

static float polyBlep(double t, double dt) {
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
    left = cosf(angle) * 1.41421356f;
    right = sinf(angle) * 1.41421356f;
    if (left > 1.0f) left = 1.0f;
    if (right > 1.0f) right = 1.0f;
}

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

void addTone(Clip& clip, const Tone& tone) {
    int32_t start = secondsToFrames(tone.at);
    int32_t count = secondsToFrames(tone.length);
    float panL, panR;
    panGains(tone.pan, panL, panR);
    Rng rng = rngMake(tone.seed);
    Svf svf = {};
    double phase = 0.0, modPhase = 0.0;
    float held = 0.0f;
    float sweep = tone.sweepTime > 0.0f ? tone.sweepTime : tone.length;
    float duty = tone.duty > 0.0f ? tone.duty : 0.5f;
    for (int32_t i = 0; i < count; i++) {
        int32_t frame = start + i;
        if (frame >= clip.length) break;
        float t = (float)i / sampleRate;
        float sweepT = t / sweep;
        if (sweepT > 1.0f) sweepT = 1.0f;
        float freq = sweepValue(tone.freq, tone.freqEnd, sweepT);
        if (tone.vibratoSemis != 0.0f) {
            float v = sinf((float)(twoPi * tone.vibratoHz * t));
            freq *= powf(2.0f, tone.vibratoSemis * v / 12.0f);
        }
        double dt = freq / (double)sampleRate;
        float value = 0.0f;
        switch (tone.wave) {
        case waveSine: {
            double mod = 0.0;
            if (tone.fmRatio > 0.0f) {
                float index = tone.fmIndex + (tone.fmIndexEnd - tone.fmIndex) * (t / tone.length);
                mod = index * sin(twoPi * modPhase);
                modPhase += dt * tone.fmRatio;
                modPhase -= floor(modPhase);
            }
            value = (float)sin(twoPi * phase + mod);
            break;
        }
        case waveTriangle:
            value = (float)(phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase);
            break;
        case waveSaw:
            value = (float)(2.0 * phase - 1.0) - polyBlep(phase, dt);
            break;
        case waveSquare: {
            value = phase < duty ? 1.0f : -1.0f;
            value += polyBlep(phase, dt);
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
            value = rngUnit(rng) < dt ? rngSigned(rng) : 0.0f;
            break;
        }
        phase += dt;
        phase -= floor(phase);
        if (tone.filter != filterNone) {
            float cutoff = sweepValue(tone.cutoff, tone.cutoffEnd, t / tone.length);
            value = svfStep(svf, tone.filter, value, cutoff, tone.resonance);
        }
        value *= tone.gain * envelopeLevel(tone.env, t, tone.length);
        clip.left[frame] += value * panL;
        clip.right[frame] += value * panR;
    }
}

void addPluck(Clip& clip, const Pluck& pluck) {
    const int32_t lineSize = 4096;
    float line[lineSize] = {};
    float period = sampleRate / pluck.freq;
    // The averaging filter delays by half a sample; an allpass supplies
    // the fraction so that the string is in tune.
    float delay = period - 0.5f;
    int32_t whole = (int32_t)floorf(delay - 0.1f);
    if (whole < 2) whole = 2;
    if (whole > lineSize - 2) whole = lineSize - 2;
    float frac = delay - (float)whole;
    float coeff = (1.0f - frac) / (1.0f + frac);
    float t60 = 0.4f + pluck.sustain * 4.0f;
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
        float x = line[(write - whole + lineSize) % lineSize];
        float avg = 0.5f * (x + prev);
        prev = x;
        float ap = coeff * avg + apIn - coeff * apOut;
        apIn = avg;
        apOut = ap;
        float y = ap * loss;
        if (i < whole) y += burst[i] / burstPeak;
        line[write] = y;
        write = (write + 1) % lineSize;
        float value = y * pluck.gain * envelopeLevel(env, (float)i / sampleRate, pluck.length);
        clip.left[frame] += value * panL;
        clip.right[frame] += value * panR;
    }
}

void addBell(Clip& clip, const Bell& bell) {
    static const float ratios[5] = {1.0f, 2.0f, 2.76f, 4.07f, 5.4f};
    static const float levels[5] = {1.0f, 0.35f, 0.25f, 0.15f, 0.1f};
    static const float decays[5] = {1.0f, 0.55f, 0.4f, 0.28f, 0.2f};
    for (int32_t p = 0; p < 5; p++) {
        float freq = bell.freq * ratios[p];
        if (freq > 16000.0f) continue;
        Tone tone = toneMake(waveSine, bell.at, bell.length, freq,
                             bell.gain * levels[p] * (p == 0 ? 1.0f : bell.brightness));
        tone.env = Envelope{0.002f, bell.decay * decays[p], 0.0f, 0.03f};
        tone.pan = bell.pan;
        addTone(clip, tone);
    }
}

void clipFilter(Clip& clip, FilterMode mode, float cutoff, float cutoffEnd, float resonance) {
    Svf left = {}, right = {};
    for (int32_t i = 0; i < clip.length; i++) {
        float c = sweepValue(cutoff, cutoffEnd, (float)i / (float)clip.length);
        clip.left[i] = svfStep(left, mode, clip.left[i], c, resonance);
        clip.right[i] = svfStep(right, mode, clip.right[i], c, resonance);
    }
}

void clipEcho(Clip& clip, float delaySeconds, float feedback, float wet, bool pingPong) {
    const int32_t lineSize = 2 * sampleRate;
    int32_t delay = secondsToFrames(delaySeconds);
    if (delay < 1) delay = 1;
    if (delay >= lineSize) delay = lineSize - 1;
    float* lineL = (float*)calloc(lineSize, sizeof(float));
    float* lineR = (float*)calloc(lineSize, sizeof(float));
    int32_t write = 0;
    float dampL = 0.0f, dampR = 0.0f;
    for (int32_t i = 0; i < clip.length; i++) {
        int32_t read = (write - delay + lineSize) % lineSize;
        float outL = lineL[read], outR = lineR[read];
        // Each repeat is a little darker than the last, like a real echo.
        dampL += 0.5f * (outL - dampL);
        dampR += 0.5f * (outR - dampR);
        float inL = clip.left[i], inR = clip.right[i];
        if (pingPong) {
            lineL[write] = inR * 0.5f + inL * 0.5f + dampR * feedback;
            lineR[write] = dampL * feedback;
        } else {
            lineL[write] = inL + dampL * feedback;
            lineR[write] = inR + dampR * feedback;
        }
        clip.left[i] = inL + outL * wet;
        clip.right[i] = inR + outR * wet;
        write = (write + 1) % lineSize;
    }
    free(lineL);
    free(lineR);
}

// A small Schroeder-Moorer reverb: eight damped combs and four allpasses
// per side, the right side's lines slightly longer for width.
struct Comb {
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

static float combStep(Comb& c, float x, float feedback, float damp) {
    float out = c.buffer[c.index];
    c.store = out * (1.0f - damp) + c.store * damp;
    c.buffer[c.index] = x + c.store * feedback;
    c.index = (c.index + 1) % c.size;
    return out;
}

static float allpassStep(Allpass& a, float x) {
    float buffered = a.buffer[a.index];
    float out = buffered - x;
    a.buffer[a.index] = x + buffered * 0.5f;
    a.index = (a.index + 1) % a.size;
    return out;
}

void clipReverb(Clip& clip, float roomSize, float damping, float wet, float width) {
    static const int32_t combSizes[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    static const int32_t allpassSizes[4] = {556, 441, 341, 225};
    const int32_t spread = 23;
    Comb combs[2][8];
    Allpass allpasses[2][4];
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
    float feedback = 0.7f + 0.28f * roomSize;
    float damp = 0.4f * damping;
    float wet1 = wet * (0.5f + 0.5f * width);
    float wet2 = wet * (0.5f - 0.5f * width);
    for (int32_t i = 0; i < clip.length; i++) {
        float input = (clip.left[i] + clip.right[i]) * 0.015f;
        float out[2] = {0.0f, 0.0f};
        for (int32_t side = 0; side < 2; side++) {
            for (int32_t c = 0; c < 8; c++) out[side] += combStep(combs[side][c], input, feedback, damp);
            for (int32_t a = 0; a < 4; a++) out[side] = allpassStep(allpasses[side][a], out[side]);
        }
        clip.left[i] += out[0] * wet1 + out[1] * wet2;
        clip.right[i] += out[1] * wet1 + out[0] * wet2;
    }
    free(memory);
}

void clipDrive(Clip& clip, float drive) {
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

void clipFadeEdges(Clip& clip, float fadeInSeconds, float fadeOutSeconds) {
    int32_t fadeIn = secondsToFrames(fadeInSeconds);
    int32_t fadeOut = secondsToFrames(fadeOutSeconds);
    for (int32_t i = 0; i < fadeIn && i < clip.length; i++) {
        float g = 0.5f - 0.5f * cosf(3.14159265f * (float)i / (float)fadeIn);
        clip.left[i] *= g;
        clip.right[i] *= g;
    }
    for (int32_t i = 0; i < fadeOut && i < clip.length; i++) {
        int32_t frame = clip.length - 1 - i;
        float g = 0.5f - 0.5f * cosf(3.14159265f * (float)i / (float)fadeOut);
        clip.left[frame] *= g;
        clip.right[frame] *= g;
    }
}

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

float clipLoudness(const Clip& clip) {
    // Weighted like the ear: deep bass counts for little, so a rumbling
    // sound is not turned down below a bright one of the same family.
    float* weighted = (float*)malloc(sizeof(float) * 2 * (size_t)(clip.length > 0 ? clip.length : 1));
    Svf left = {}, right = {};
    for (int32_t i = 0; i < clip.length; i++) {
        weighted[i * 2] = svfStep(left, filterHigh, clip.left[i], loudnessWeightHz, 0.5f);
        weighted[i * 2 + 1] = svfStep(right, filterHigh, clip.right[i], loudnessWeightHz, 0.5f);
    }
    const int32_t window = sampleRate / 20;
    const int32_t hop = window / 4;
    double best = 0.0;
    for (int32_t start = 0; start == 0 || start + window <= clip.length; start += hop) {
        int32_t end = start + window < clip.length ? start + window : clip.length;
        double sum = 0.0;
        for (int32_t i = start * 2; i < end * 2; i++) sum += (double)weighted[i] * weighted[i];
        double rms = sqrt(sum / (2.0 * (end - start > 0 ? end - start : 1)));
        if (rms > best) best = rms;
    }
    free(weighted);
    return (float)best;
}

void clipLimit(Clip& clip, float ceiling, float attackSeconds, float releaseSeconds) {
    if (clip.length <= 0) return;
    float* gain = (float*)malloc(sizeof(float) * (size_t)clip.length);
    for (int32_t i = 0; i < clip.length; i++) {
        float a = fabsf(clip.left[i]), b = fabsf(clip.right[i]);
        float level = a > b ? a : b;
        gain[i] = level > ceiling ? ceiling / level : 1.0f;
    }
    // Backwards: start lowering the gain before a peak arrives.
    float attackStep = 1.0f / (float)(secondsToFrames(attackSeconds) + 1);
    for (int32_t i = clip.length - 2; i >= 0; i--) {
        float limit = gain[i + 1] + attackStep;
        if (gain[i] > limit) gain[i] = limit;
    }
    // Forwards: let the gain recover slowly after it.
    float releaseStep = 1.0f / (float)(secondsToFrames(releaseSeconds) + 1);
    for (int32_t i = 1; i < clip.length; i++) {
        float limit = gain[i - 1] + releaseStep;
        if (gain[i] > limit) gain[i] = limit;
    }
    for (int32_t i = 0; i < clip.length; i++) {
        clip.left[i] *= gain[i];
        clip.right[i] *= gain[i];
    }
    free(gain);
}
