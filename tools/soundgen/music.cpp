// The title and game music: a looping D minor tune for the misty fen, with a
// music-box melody, plucked arpeggios, a soft bass, a light pulse and a few
// marsh bubbles. Four eight-bar sections differ in texture so the loop does
// not grate; the last section leads back into the first.
#include <stdlib.h>
#include <string.h>

#include "soundgen/recipes.h"

namespace {

const float beatSeconds = 0.6f;  // 100 beats per minute
const int32_t beatsPerBar = 4;
const int32_t barsPerSection = 8;
const int32_t sectionCount = 4;
const float barSeconds = beatSeconds * beatsPerBar;
const float loopSeconds = barSeconds * barsPerSection * sectionCount;
const float tailSeconds = 8.0f;

struct Chord {
    int32_t root;  // MIDI note of the root in the bass octave
    bool minor;
};

const Chord chordDm = {38, true};
const Chord chordBb = {46, false};
const Chord chordGm = {43, true};
const Chord chordA = {45, false};
const Chord chordF = {41, false};

// Each bar holds one chord, or two for half a bar each.
struct BarChords {
    Chord first;
    Chord second;
};

const BarChords progressionA[barsPerSection] = {
    {chordDm, chordDm}, {chordBb, chordBb}, {chordGm, chordGm}, {chordA, chordA},
    {chordDm, chordDm}, {chordF, chordF},   {chordGm, chordA},  {chordDm, chordDm},
};

const BarChords progressionB[barsPerSection] = {
    {chordBb, chordBb}, {chordF, chordF},   {chordGm, chordGm}, {chordDm, chordDm},
    {chordBb, chordBb}, {chordF, chordF},   {chordGm, chordGm}, {chordA, chordA},
};

// Melodies in eighth notes: MIDI note (0 is a rest) and length.
struct Note {
    int8_t midi;
    int8_t eighths;
};

const Note melodyA[] = {
    {81, 2}, {77, 1}, {74, 1}, {76, 1}, {77, 1}, {81, 2},
    {82, 3}, {81, 1}, {77, 2}, {74, 2},
    {79, 2}, {82, 1}, {81, 1}, {79, 1}, {77, 1}, {74, 2},
    {76, 2}, {73, 2}, {69, 2}, {0, 2},
    {81, 2}, {77, 1}, {74, 1}, {76, 1}, {77, 1}, {81, 2},
    {84, 3}, {81, 1}, {77, 2}, {81, 2},
    {82, 2}, {79, 2}, {81, 2}, {76, 2},
    {74, 6}, {0, 2},
};

const Note melodyB[] = {
    {77, 2}, {74, 1}, {77, 1}, {82, 2}, {81, 2},
    {81, 2}, {84, 2}, {81, 1}, {79, 1}, {77, 2},
    {79, 1}, {81, 1}, {82, 2}, {86, 2}, {82, 2},
    {81, 4}, {77, 2}, {0, 2},
    {86, 2}, {84, 1}, {82, 1}, {81, 2}, {77, 2},
    {84, 2}, {81, 1}, {77, 1}, {72, 2}, {77, 2},
    {74, 1}, {79, 1}, {82, 2}, {81, 1}, {79, 1}, {77, 2},
    {76, 3}, {73, 1}, {76, 2}, {81, 2},
};

struct Buses {
    Clip melody;  // gets an echo of its own
    Clip band;
};

float eighthTime(int32_t section, int32_t bar, int32_t eighth) {
    return ((float)(section * barsPerSection + bar) * beatsPerBar + 0.5f * (float)eighth) * beatSeconds;
}

Chord chordAt(const BarChords& bar, int32_t eighth) {
    return eighth < 4 ? bar.first : bar.second;
}

void playMelody(Clip& bus, const Note* notes, int32_t count, int32_t section, bool onPluck, bool fragments,
                Rng& rng) {
    int32_t position = 0;  // in eighths from the section start
    for (int32_t i = 0; i < count; i++) {
        int32_t bar = position / 8;
        float at = eighthTime(section, 0, position);
        float length = (float)notes[i].eighths * 0.5f * beatSeconds;
        position += notes[i].eighths;
        if (notes[i].midi == 0) continue;
        // Fragments keep every other bar, and the turnaround that leads
        // back to the start: the tune is only hinted.
        if (fragments && bar % 2 == 1 && bar != barsPerSection - 1) continue;
        float velocity = 0.85f + 0.15f * rngUnit(rng);
        float freq = midiToHz((float)notes[i].midi);
        if (onPluck) {
            Pluck pluck = {};
            pluck.at = at;
            pluck.length = length + 0.8f;
            pluck.freq = freq * 0.5f;
            pluck.gain = 0.5f * velocity;
            pluck.pan = -0.15f;
            pluck.brightness = 0.45f;
            pluck.sustain = 0.35f;
            pluck.seed = rngNext(rng);
            addPluck(bus, pluck);
        } else {
            Bell bell = {};
            bell.at = at;
            bell.length = length + 1.2f;
            bell.freq = freq;
            bell.gain = 0.4f * velocity;
            bell.pan = 0.15f;
            bell.decay = 0.55f;
            bell.brightness = 0.45f;
            addBell(bus, bell);
        }
    }
}

void playArpeggio(Clip& bus, const BarChords* progression, int32_t section, float gain, Rng& rng) {
    static const int32_t pattern[8] = {0, 2, 3, 4, 3, 2, 1, 2};
    for (int32_t bar = 0; bar < barsPerSection; bar++) {
        for (int32_t e = 0; e < 8; e++) {
            Chord chord = chordAt(progression[bar], e);
            int32_t root = chord.root + 12;
            int32_t third = chord.minor ? 3 : 4;
            int32_t tones[5] = {root, root + third, root + 7, root + 12, root + 12 + third};
            Pluck pluck = {};
            pluck.at = eighthTime(section, bar, e);
            pluck.length = 1.0f;
            pluck.freq = midiToHz((float)tones[pattern[e]]);
            pluck.gain = gain * (e % 2 == 0 ? 1.0f : 0.75f) * (0.9f + 0.1f * rngUnit(rng));
            pluck.pan = e % 2 == 0 ? -0.35f : 0.35f;
            pluck.brightness = 0.25f;
            pluck.sustain = 0.15f;
            pluck.seed = rngNext(rng);
            addPluck(bus, pluck);
        }
    }
}

void playBass(Clip& bus, const BarChords* progression, int32_t section) {
    for (int32_t bar = 0; bar < barsPerSection; bar++) {
        for (int32_t half = 0; half < 2; half++) {
            Chord chord = half == 0 ? progression[bar].first : progression[bar].second;
            float at = eighthTime(section, bar, half * 4);
            for (int32_t layer = 0; layer < 2; layer++) {
                Tone bass = toneMake(layer == 0 ? waveSine : waveTriangle, at, 1.15f,
                                     midiToHz((float)chord.root), layer == 0 ? 0.3f : 0.12f);
                bass.env = Envelope{0.012f, 0.5f, 0.35f, 0.15f};
                bass.filter = filterLow;
                bass.cutoff = 700.0f;
                addTone(bus, bass);
            }
        }
    }
}

void playPad(Clip& bus, const BarChords* progression, int32_t section, float gain) {
    for (int32_t bar = 0; bar < barsPerSection; bar++) {
        // A bar with two chords gets two shorter pad chords.
        bool split = progression[bar].first.root != progression[bar].second.root;
        for (int32_t half = 0; half < (split ? 2 : 1); half++) {
            Chord chord = half == 0 ? progression[bar].first : progression[bar].second;
            float length = (split ? 0.5f : 1.0f) * barSeconds + 0.4f;
            int32_t root = chord.root + 12;
            int32_t tones[3] = {root, root + (chord.minor ? 3 : 4), root + 7};
            for (int32_t i = 0; i < 3; i++) {
                Tone pad = toneMake(waveTriangle, eighthTime(section, bar, half * 4), length,
                                    midiToHz((float)tones[i]), gain);
                pad.env = Envelope{0.5f, 0.0f, 1.0f, 0.7f};
                pad.filter = filterLow;
                pad.cutoff = 1100.0f;
                pad.vibratoHz = 4.0f + 0.5f * (float)i;
                pad.vibratoSemis = 0.08f;
                pad.pan = -0.5f + 0.5f * (float)i;
                addTone(bus, pad);
            }
        }
    }
}

// The pulse: a soft kick from kickFromBar on, ticks on the off-beats and a
// wooden tok.
void playPulse(Clip& bus, int32_t section, int32_t kickFromBar, bool toks, Rng& rng) {
    for (int32_t bar = 0; bar < barsPerSection; bar++) {
        for (int32_t e = 0; e < 8; e++) {
            float at = eighthTime(section, bar, e);
            if (bar >= kickFromBar && (e == 0 || e == 4)) {
                Tone kick = toneMake(waveSine, at, 0.3f, 130.0f, 0.3f);
                kick.freqEnd = 45.0f;
                kick.sweepTime = 0.12f;
                kick.env = Envelope{0.003f, 0.09f, 0.0f, 0.05f};
                addTone(bus, kick);
            }
            if (e % 2 == 1) {
                Tone tick = toneMake(waveNoise, at, 0.06f, (float)sampleRate, 0.09f * (0.8f + 0.2f * rngUnit(rng)));
                tick.filter = filterHigh;
                tick.cutoff = 7000.0f;
                tick.env = Envelope{0.001f, 0.015f, 0.0f, 0.02f};
                tick.pan = 0.4f;
                tick.seed = rngNext(rng);
                addTone(bus, tick);
            }
            if (toks && e == 6) {
                Tone tok = toneMake(waveTriangle, at, 0.1f, 784.0f, 0.12f);
                tok.env = Envelope{0.001f, 0.025f, 0.0f, 0.02f};
                tok.pan = -0.4f;
                addTone(bus, tok);
            }
        }
    }
}

// Marsh bubbles rising here and there.
void playBubbles(Clip& bus, int32_t section, int32_t count, Rng& rng) {
    for (int32_t i = 0; i < count; i++) {
        int32_t bar = (int32_t)(rngUnit(rng) * barsPerSection) % barsPerSection;
        int32_t e = (int32_t)(rngUnit(rng) * 8.0f) % 8;
        float at = eighthTime(section, bar, e);
        float base = 250.0f + 250.0f * rngUnit(rng);
        for (int32_t b = 0; b < 2; b++) {
            Tone bloop = toneMake(waveSine, at + 0.08f * (float)b, 0.1f, base * (1.0f + 0.4f * (float)b), 0.12f);
            bloop.freqEnd = bloop.freq * 2.6f;
            bloop.env = Envelope{0.004f, 0.04f, 0.0f, 0.03f};
            bloop.pan = rngSigned(rng) * 0.7f;
            addTone(bus, bloop);
        }
    }
}

// A ghostly whistle drifting over the breakdown.
void playWhistle(Clip& bus, int32_t section) {
    static const int8_t notes[4] = {77, 74, 77, 76};
    for (int32_t i = 0; i < 4; i++) {
        Tone whistle = toneMake(waveSine, eighthTime(section, i * 2, 0), barSeconds * 2.0f + 0.3f,
                                midiToHz((float)notes[i]), 0.07f);
        whistle.freq = midiToHz((float)notes[i] + 1.0f);
        whistle.freqEnd = midiToHz((float)notes[i]);
        whistle.sweepTime = 0.4f;
        whistle.env = Envelope{0.8f, 0.0f, 1.0f, 1.0f};
        whistle.vibratoHz = 5.0f;
        whistle.vibratoSemis = 0.25f;
        whistle.pan = i % 2 == 0 ? 0.5f : -0.5f;
        addTone(bus, whistle);
    }
}

// Folds what rings past the loop end back onto the start, so the end flows
// into the beginning.
void wrapTail(Clip& clip, int32_t loopFrames) {
    for (int32_t i = loopFrames; i < clip.length; i++) {
        clip.left[i - loopFrames] += clip.left[i];
        clip.right[i - loopFrames] += clip.right[i];
    }
    clip.length = loopFrames;
}

// Runs an effect over two passes of the loop and keeps the second, whose
// effect tails are those of a loop that has been playing forever.
typedef void (*LoopEffect)(Clip& clip);

void applyLooped(Clip& clip, LoopEffect effect) {
    Clip twice = clipCreate(2.0f * (float)clip.length / sampleRate + 0.01f);
    twice.length = 2 * clip.length;
    for (int32_t pass = 0; pass < 2; pass++) {
        memcpy(twice.left + pass * clip.length, clip.left, sizeof(float) * (size_t)clip.length);
        memcpy(twice.right + pass * clip.length, clip.right, sizeof(float) * (size_t)clip.length);
    }
    effect(twice);
    memcpy(clip.left, twice.left + clip.length, sizeof(float) * (size_t)clip.length);
    memcpy(clip.right, twice.right + clip.length, sizeof(float) * (size_t)clip.length);
    clipFree(twice);
}

void melodyEcho(Clip& clip) {
    clipEcho(clip, beatSeconds * 0.75f, 0.35f, 0.3f, true);
}

void hallReverb(Clip& clip) {
    clipReverb(clip, 0.75f, 0.45f, 0.3f, 1.0f);
}

}  // namespace

void renderMusic(Clip& clip, int32_t kind, int32_t variation, uint32_t seed) {
    Rng rng = rngMake(seed);
    int32_t loopFrames = secondsToFrames(loopSeconds);
    Buses buses = {clipCreate(loopSeconds + tailSeconds), clipCreate(loopSeconds + tailSeconds)};
    int32_t melodyACount = (int32_t)(sizeof(melodyA) / sizeof(melodyA[0]));
    int32_t melodyBCount = (int32_t)(sizeof(melodyB) / sizeof(melodyB[0]));

    // Section 1: music box over plucks and the pulse.
    playMelody(buses.melody, melodyA, melodyACount, 0, false, false, rng);
    playArpeggio(buses.band, progressionA, 0, 0.16f, rng);
    playBass(buses.band, progressionA, 0);
    playPulse(buses.band, 0, 0, false, rng);
    playBubbles(buses.band, 0, 3, rng);

    // Section 2: second tune, a pad joins, the tok marks each bar.
    playMelody(buses.melody, melodyB, melodyBCount, 1, false, false, rng);
    playArpeggio(buses.band, progressionB, 1, 0.14f, rng);
    playBass(buses.band, progressionB, 1);
    playPad(buses.band, progressionB, 1, 0.035f);
    playPulse(buses.band, 1, 0, true, rng);
    playBubbles(buses.band, 1, 3, rng);

    // Section 3: the first tune on a plucked string, music box on top.
    playMelody(buses.band, melodyA, melodyACount, 2, true, false, rng);
    playMelody(buses.melody, melodyA, melodyACount, 2, false, true, rng);
    playArpeggio(buses.band, progressionA, 2, 0.12f, rng);
    playBass(buses.band, progressionA, 2);
    playPad(buses.band, progressionA, 2, 0.03f);
    playPulse(buses.band, 2, 0, true, rng);
    playBubbles(buses.band, 2, 4, rng);

    // Section 4: a lighter breakdown with a ghostly whistle.
    playMelody(buses.melody, melodyB, melodyBCount, 3, false, true, rng);
    playArpeggio(buses.band, progressionB, 3, 0.15f, rng);
    playBass(buses.band, progressionB, 3);
    playPad(buses.band, progressionB, 3, 0.04f);
    playWhistle(buses.band, 3);
    // The kick comes back for the last two bars and leads into the loop.
    playPulse(buses.band, 3, barsPerSection - 2, false, rng);
    playBubbles(buses.band, 3, 5, rng);

    wrapTail(buses.melody, loopFrames);
    wrapTail(buses.band, loopFrames);
    applyLooped(buses.melody, melodyEcho);
    clipMix(buses.band, buses.melody, 1.0f, 0);
    applyLooped(buses.band, hallReverb);

    clip.length = loopFrames < clip.capacity ? loopFrames : clip.capacity;
    memcpy(clip.left, buses.band.left, sizeof(float) * (size_t)clip.length);
    memcpy(clip.right, buses.band.right, sizeof(float) * (size_t)clip.length);
    clipFree(buses.melody);
    clipFree(buses.band);
}
