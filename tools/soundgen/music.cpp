// The title and game music: a looping D minor piece for the misty fen, about
// two and a half minutes long. A music box and a plucked string carry three
// tunes over plucked arpeggios, a soft bass, a detuned pad that drifts
// slowly brighter and darker, and a light pulse. Eight sections of eight
// bars change the arpeggio's shape and rhythm, the voices and the texture;
// the fifth is a quiet breakdown, and the last leads back into the first.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "soundgen/recipes.h"

namespace {

const int32_t beatsPerBar = 4;
const int32_t barsPerSection = 8;
const int32_t sectionCount = 8;
const float beatSeconds = musicSeconds / (float)(beatsPerBar * barsPerSection * sectionCount);  // 100 bpm
const float barSeconds = beatSeconds * beatsPerBar;
const float tailSeconds = 8.0f;
// Effects run over this much of the loop's end before its start, so that
// their echoes at the start are those of a loop playing for ever.
const float prerollSeconds = 8.0f;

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

typedef BarChords Progression[barsPerSection];

const Progression progressionA = {
    {chordDm, chordDm}, {chordBb, chordBb}, {chordGm, chordGm}, {chordA, chordA},
    {chordDm, chordDm}, {chordF, chordF},   {chordGm, chordA},  {chordDm, chordDm},
};

const Progression progressionB = {
    {chordBb, chordBb}, {chordF, chordF},   {chordGm, chordGm}, {chordDm, chordDm},
    {chordBb, chordBb}, {chordF, chordF},   {chordGm, chordGm}, {chordA, chordA},
};

const Progression progressionC = {
    {chordGm, chordGm}, {chordDm, chordDm}, {chordBb, chordBb}, {chordF, chordF},
    {chordGm, chordGm}, {chordDm, chordDm}, {chordGm, chordA},  {chordA, chordA},
};

// The breakdown: two bars to a chord.
const Progression progressionD = {
    {chordDm, chordDm}, {chordDm, chordDm}, {chordBb, chordBb}, {chordBb, chordBb},
    {chordGm, chordGm}, {chordGm, chordGm}, {chordA, chordA},   {chordA, chordA},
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

const Note melodyC[] = {
    {79, 2}, {82, 2}, {86, 3}, {84, 1},
    {81, 4}, {77, 2}, {74, 2},
    {77, 2}, {81, 2}, {82, 2}, {86, 2},
    {84, 4}, {81, 2}, {77, 2},
    {79, 2}, {82, 1}, {84, 1}, {86, 2}, {82, 2},
    {81, 3}, {77, 1}, {74, 4},
    {79, 2}, {77, 2}, {76, 2}, {73, 2},
    {76, 6}, {0, 2},
};

struct Melody {
    const Note* notes;
    int32_t count;
};

const Melody tuneA = {melodyA, (int32_t)(sizeof(melodyA) / sizeof(melodyA[0]))};
const Melody tuneB = {melodyB, (int32_t)(sizeof(melodyB) / sizeof(melodyB[0]))};
const Melody tuneC = {melodyC, (int32_t)(sizeof(melodyC) / sizeof(melodyC[0]))};

// Arpeggio cells: where in the bar (sixteenths) each note falls, which
// chord tone it plays (0 the lowest of five) and how hard.
struct Step {
    int8_t sixteenth;
    int8_t tone;
    float accent;
};

struct Cell {
    const Step* steps;
    int32_t count;
};

const Step waveSteps[] = {{0, 0, 1.0f}, {2, 2, 0.7f}, {4, 3, 0.8f}, {6, 4, 0.7f},
                          {8, 3, 0.9f}, {10, 2, 0.7f}, {12, 1, 0.8f}, {14, 2, 0.7f}};
const Step fallSteps[] = {{0, 4, 1.0f}, {2, 3, 0.7f}, {4, 2, 0.8f}, {6, 1, 0.7f},
                          {8, 0, 0.9f}, {10, 1, 0.7f}, {12, 2, 0.8f}, {14, 3, 0.75f}};
// Three, three and two: a limping lilt.
const Step limpSteps[] = {{0, 0, 1.0f}, {3, 2, 0.8f}, {6, 4, 0.85f}, {8, 1, 0.95f}, {11, 3, 0.8f}, {14, 2, 0.75f}};
const Step rippleSteps[] = {{0, 0, 1.0f}, {1, 1, 0.55f}, {4, 2, 0.85f}, {5, 3, 0.55f},
                            {8, 4, 0.9f}, {9, 3, 0.55f}, {12, 2, 0.85f}, {13, 1, 0.55f}};
const Step sparseSteps[] = {{0, 0, 0.6f}, {4, 2, 0.45f}, {8, 1, 0.5f}, {12, 3, 0.45f}};

const Cell cellWave = {waveSteps, 8};
const Cell cellFall = {fallSteps, 8};
const Cell cellLimp = {limpSteps, 6};
const Cell cellRipple = {rippleSteps, 8};
const Cell cellSparse = {sparseSteps, 4};

enum Voice : uint8_t {
    voiceNone,
    voiceMusicBox,
    voicePluck,
};

struct Section {
    const BarChords* progression;
    Melody tune;
    Voice lead;
    bool fragments;      // the lead only hints at the tune
    Voice echo;          // a second voice playing fragments of the tune
    const Cell* cell;
    int32_t inversion;   // 0 root position, 1 and 2 the inversions
    float arpeggio;      // gain of the arpeggio
    float bass;
    float pad;
    int32_t kickFromBar; // barsPerSection: no kick
    bool ticks;
    bool toks;
    bool whistle;
    int32_t bubbles;
};

const Section sections[sectionCount] = {
    // The first tune on the music box, the arpeggio rising and falling.
    {progressionA, tuneA, voiceMusicBox, false, voiceNone, &cellWave, 0, 0.16f, 1.0f, 0.0f, 0, true, false, false, 3},
    // The second tune; the arpeggio falls from its first inversion, the pad joins.
    {progressionB, tuneB, voiceMusicBox, false, voiceNone, &cellFall, 1, 0.14f, 1.0f, 0.03f, 0, true, true, false, 3},
    // The first tune on the string, the music box hinting at it, a limping arpeggio.
    {progressionA, tuneA, voicePluck, false, voiceMusicBox, &cellLimp, 0, 0.13f, 1.0f, 0.03f, 0, true, true, false, 4},
    // A third tune, higher; the arpeggio ripples in pairs.
    {progressionC, tuneC, voiceMusicBox, false, voiceNone, &cellRipple, 2, 0.12f, 1.0f, 0.035f, 0, true, false, false, 3},
    // The breakdown: pad, a ghostly whistle and a sparse arpeggio.
    {progressionD, Melody{nullptr, 0}, voiceNone, false, voiceNone, &cellSparse, 1, 0.18f, 0.7f, 0.06f, barsPerSection,
     false, false, true, 5},
    // The third tune on the string, the music box answering; the kick comes back halfway.
    {progressionC, tuneC, voicePluck, false, voiceMusicBox, &cellFall, 0, 0.13f, 0.9f, 0.035f, 4, true, false, false, 3},
    // The second tune again over rippling pairs.
    {progressionB, tuneB, voiceMusicBox, false, voicePluck, &cellRipple, 1, 0.12f, 1.0f, 0.03f, 0, true, true, false, 3},
    // The first tune in fragments, the arpeggio in its second inversion: back to the start.
    {progressionA, tuneA, voiceMusicBox, true, voiceNone, &cellWave, 2, 0.15f, 1.0f, 0.02f, 0, true, true, false, 3},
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

// How hard a note is struck: the bar's first beat most, the off-beats least.
float accentAt(int32_t eighth, Rng& rng) {
    float accent = eighth % 8 == 0 ? 1.0f : (eighth % 4 == 0 ? 0.9f : (eighth % 2 == 0 ? 0.8f : 0.7f));
    return accent * (0.9f + 0.1f * rngUnit(rng));
}

// A harder strike is brighter, as on a real string or bell.
void playNote(Clip& bus, Voice voice, float at, float length, float freq, float velocity, float pan, Rng& rng) {
    if (voice == voicePluck) {
        Pluck pluck = {};
        pluck.at = at;
        pluck.length = length + 0.8f;
        pluck.freq = freq * 0.5f;
        pluck.gain = 0.55f * velocity;
        pluck.pan = pan;
        pluck.brightness = 0.1f + 0.6f * velocity * velocity;
        pluck.sustain = 0.35f;
        pluck.seed = rngNext(rng);
        addPluck(bus, pluck);
    } else if (voice == voiceMusicBox) {
        Bell bell = {};
        bell.at = at;
        bell.length = length + 1.2f;
        bell.freq = freq;
        bell.gain = 0.4f * velocity;
        bell.pan = pan;
        bell.decay = 0.55f;
        bell.brightness = 0.15f + 0.5f * velocity;
        addBell(bus, bell);
    }
}

void playMelody(Clip& bus, const Melody& tune, Voice voice, int32_t section, bool fragments, Rng& rng) {
    int32_t position = 0;  // in eighths from the section start
    for (int32_t i = 0; i < tune.count; i++) {
        const Note& note = tune.notes[i];
        int32_t bar = position / 8;
        float at = eighthTime(section, 0, position);
        float length = (float)note.eighths * 0.5f * beatSeconds;
        float velocity = accentAt(position, rng);
        position += note.eighths;
        if (note.midi == 0) continue;
        // Fragments keep every other bar, and the turnaround that leads
        // on: the tune is only hinted.
        if (fragments && bar % 2 == 1 && bar != barsPerSection - 1) continue;
        playNote(bus, voice, at, length, midiToHz((float)note.midi), velocity, voice == voicePluck ? -0.15f : 0.15f,
                 rng);
    }
}

void playArpeggio(Clip& bus, const Section& s, int32_t section, Rng& rng) {
    for (int32_t bar = 0; bar < barsPerSection; bar++) {
        for (int32_t k = 0; k < s.cell->count; k++) {
            const Step& step = s.cell->steps[k];
            Chord chord = chordAt(s.progression[bar], step.sixteenth / 2);
            int32_t root = chord.root + 12;
            int32_t triad[3] = {root, root + (chord.minor ? 3 : 4), root + 7};
            // An inversion lifts the lowest tones by an octave.
            for (int32_t i = 0; i < s.inversion; i++) triad[i] += 12;
            int32_t lowest = 0;
            for (int32_t i = 1; i < 3; i++) {
                if (triad[i] < triad[lowest]) lowest = i;
            }
            int32_t tones[5];
            for (int32_t i = 0; i < 3; i++) tones[i] = triad[(lowest + i) % 3];
            tones[3] = tones[0] + 12;
            tones[4] = tones[1] + 12;
            float velocity = step.accent * (0.9f + 0.1f * rngUnit(rng));
            Pluck pluck = {};
            pluck.at = eighthTime(section, bar, 0) + 0.25f * beatSeconds * (float)step.sixteenth;
            pluck.length = 1.0f;
            pluck.freq = midiToHz((float)tones[step.tone]);
            pluck.gain = s.arpeggio * velocity;
            pluck.pan = k % 2 == 0 ? -0.35f : 0.35f;
            pluck.brightness = 0.05f + 0.4f * velocity * velocity;
            pluck.sustain = 0.15f;
            pluck.seed = rngNext(rng);
            addPluck(bus, pluck);
        }
    }
}

void playBass(Clip& bus, const Section& s, int32_t section) {
    for (int32_t bar = 0; bar < barsPerSection; bar++) {
        for (int32_t half = 0; half < 2; half++) {
            Chord chord = half == 0 ? s.progression[bar].first : s.progression[bar].second;
            float at = eighthTime(section, bar, half * 4);
            for (int32_t layer = 0; layer < 2; layer++) {
                Tone bass = toneMake(layer == 0 ? waveSine : waveTriangle, at, 1.15f, midiToHz((float)chord.root),
                                     (layer == 0 ? 0.3f : 0.14f) * s.bass);
                bass.env = Envelope{0.012f, 0.5f, 0.35f, 0.15f};
                bass.filter = filterLow;
                bass.cutoff = 700.0f;
                addTone(bus, bass);
            }
        }
    }
}

// The pad's filter opens and closes four times round the loop, so it
// moves slowly and meets itself at the seam.
float padCutoff(float t) {
    float phase = t / (musicSeconds / 4.0f);
    return 650.0f + 650.0f * (0.5f + 0.5f * sinf(6.2831853f * phase));
}

void playPad(Clip& bus, const Section& s, int32_t section) {
    for (int32_t bar = 0; bar < barsPerSection; bar++) {
        // A bar with two chords gets two shorter pad chords.
        bool split = s.progression[bar].first.root != s.progression[bar].second.root;
        for (int32_t half = 0; half < (split ? 2 : 1); half++) {
            Chord chord = half == 0 ? s.progression[bar].first : s.progression[bar].second;
            float at = eighthTime(section, bar, half * 4);
            float length = (split ? 0.5f : 1.0f) * barSeconds + 0.5f;
            int32_t root = chord.root + 12;
            int32_t tones[3] = {root, root + (chord.minor ? 3 : 4), root + 7};
            for (int32_t i = 0; i < 3; i++) {
                // Two saws a few cents apart beat slowly against each other.
                for (int32_t side = 0; side < 2; side++) {
                    float cents = side == 0 ? -7.0f : 7.0f;
                    Tone pad = toneMake(waveSaw, at, length, midiToHz((float)tones[i] + cents / 100.0f), s.pad);
                    pad.env = Envelope{0.6f, 0.0f, 1.0f, 0.8f};
                    pad.filter = filterLow;
                    pad.cutoff = padCutoff(at);
                    pad.cutoffEnd = padCutoff(at + length);
                    pad.vibratoHz = 0.2f + 0.07f * (float)(i * 2 + side);
                    pad.vibratoSemis = 0.04f;
                    pad.pan = (side == 0 ? -0.6f : 0.6f) + 0.15f * (float)(i - 1);
                    addTone(bus, pad);
                }
            }
        }
    }
}

// The pulse: a soft kick from kickFromBar on, ticks on the off-beats and a
// wooden tok.
void playPulse(Clip& bus, const Section& s, int32_t section, Rng& rng) {
    for (int32_t bar = 0; bar < barsPerSection; bar++) {
        for (int32_t e = 0; e < 8; e++) {
            float at = eighthTime(section, bar, e);
            if (bar >= s.kickFromBar && (e == 0 || e == 4)) {
                Tone kick = toneMake(waveSine, at, 0.3f, 130.0f, 0.3f);
                kick.freqEnd = 50.0f;
                kick.sweepTime = 0.12f;
                kick.env = Envelope{0.003f, 0.09f, 0.0f, 0.05f};
                kick.drive = 1.5f;
                addTone(bus, kick);
            }
            if (s.ticks && e % 2 == 1) {
                Tone tick = toneMake(waveNoise, at, 0.06f, (float)sampleRate, 0.09f * (0.8f + 0.2f * rngUnit(rng)));
                tick.filter = filterBand;
                tick.cutoff = 8000.0f;
                tick.resonance = 0.8f;
                tick.env = Envelope{0.001f, 0.015f, 0.0f, 0.02f};
                tick.pan = 0.4f;
                tick.seed = rngNext(rng);
                addTone(bus, tick);
            }
            if (s.toks && e == 6) {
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
                                midiToHz((float)notes[i]), 0.1f);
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

// Runs an effect over the loop with its last seconds played first, and
// keeps the loop: its effect tails are those of a loop playing for ever.
typedef void (*LoopEffect)(Clip& clip);

void applyLooped(Clip& clip, LoopEffect effect) {
    int32_t n = clip.length;
    int32_t pre = secondsToFrames(prerollSeconds);
    if (pre > n) pre = n;
    Clip run = clipCreate((float)(n + pre) / sampleRate);
    run.length = n + pre;
    memcpy(run.left, clip.left + n - pre, sizeof(float) * (size_t)pre);
    memcpy(run.right, clip.right + n - pre, sizeof(float) * (size_t)pre);
    memcpy(run.left + pre, clip.left, sizeof(float) * (size_t)n);
    memcpy(run.right + pre, clip.right, sizeof(float) * (size_t)n);
    effect(run);
    memcpy(clip.left, run.left + pre, sizeof(float) * (size_t)n);
    memcpy(clip.right, run.right + pre, sizeof(float) * (size_t)n);
    clipFree(run);
}

void melodyEcho(Clip& clip) {
    clipEcho(clip, beatSeconds * 0.75f, 0.35f, 0.3f, true);
}

void fenSpace(Clip& clip) {
    fenReverb(clip, 0.3f);
    // No rumble under the bass.
    clipFilterSteep(clip, filterHigh, 45.0f);
}

}  // namespace

void renderMusic(Clip& clip, int32_t kind, int32_t variation, uint32_t seed) {
    Rng rng = rngMake(seed);
    int32_t loopFrames = secondsToFrames(musicSeconds);
    Buses buses = {clipCreate(musicSeconds + tailSeconds), clipCreate(musicSeconds + tailSeconds)};
    for (int32_t i = 0; i < sectionCount; i++) {
        const Section& s = sections[i];
        if (s.lead != voiceNone) {
            playMelody(s.lead == voicePluck ? buses.band : buses.melody, s.tune, s.lead, i, s.fragments, rng);
        }
        if (s.echo != voiceNone) playMelody(s.echo == voicePluck ? buses.band : buses.melody, s.tune, s.echo, i, true, rng);
        playArpeggio(buses.band, s, i, rng);
        playBass(buses.band, s, i);
        if (s.pad > 0.0f) playPad(buses.band, s, i);
        playPulse(buses.band, s, i, rng);
        if (s.whistle) playWhistle(buses.band, i);
        playBubbles(buses.band, i, s.bubbles, rng);
    }

    wrapTail(buses.melody, loopFrames);
    wrapTail(buses.band, loopFrames);
    applyLooped(buses.melody, melodyEcho);
    clipMix(buses.band, buses.melody, 1.0f, 0);
    applyLooped(buses.band, fenSpace);

    clip.length = loopFrames < clip.capacity ? loopFrames : clip.capacity;
    memcpy(clip.left, buses.band.left, sizeof(float) * (size_t)clip.length);
    memcpy(clip.right, buses.band.right, sizeof(float) * (size_t)clip.length);
    clipFree(buses.melody);
    clipFree(buses.band);
}
