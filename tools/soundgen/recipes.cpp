#include "soundgen/recipes.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// ---- Helpers that keep the recipes short -----------------------------------

static void setLength(Clip& clip, float seconds) {
    int32_t frames = secondsToFrames(seconds);
    clip.length = frames < clip.capacity ? frames : clip.capacity;
}

// Picks one of three values by variation (1..3).
static float pick(int32_t variation, float a, float b, float c) {
    return variation == 1 ? a : (variation == 2 ? b : c);
}

// A voice that glides from f0 to f1 and dies away with time constant decay.
static Tone sweep(Wave wave, float at, float length, float f0, float f1, float gain, float decay) {
    Tone tone = toneMake(wave, at, length, f0, gain);
    tone.freqEnd = f1;
    tone.env = Envelope{0.002f, decay, 0.0f, 0.02f};
    return tone;
}

// Filtered noise whose cutoff moves from c0 to c1.
static Tone noise(float at, float length, FilterMode mode, float c0, float c1, float q, float gain,
                  float decay, uint32_t seed) {
    Tone tone = toneMake(waveNoise, at, length, (float)sampleRate, gain);
    tone.filter = mode;
    tone.cutoff = c0;
    tone.cutoffEnd = c1;
    tone.resonance = q;
    tone.env = Envelope{0.002f, decay, 0.0f, 0.02f};
    tone.seed = seed;
    return tone;
}

static Bell bell(float at, float length, float freq, float gain, float decay, float brightness) {
    Bell b = {};
    b.at = at;
    b.length = length;
    b.freq = freq;
    b.gain = gain;
    b.decay = decay;
    b.brightness = brightness;
    return b;
}

// ---- Towers shooting --------------------------------------------------------

// Rapid Magic: a quick arcane zap, heard very often, so short and soft-edged.
static void shootRapid(Clip& clip, int32_t kind, int32_t v, uint32_t seed) {
    setLength(clip, 0.2f);
    float p = pick(v, 1.0f, 1.14f, 0.88f);
    Tone zap = sweep(waveSquare, 0.0f, 0.18f, 1500.0f * p, 520.0f * p, 0.5f, 0.05f);
    zap.duty = pick(v, 0.3f, 0.2f, 0.42f);
    zap.filter = filterLow;
    zap.cutoff = 6000.0f;
    zap.cutoffEnd = 1200.0f;
    addTone(clip, zap);
    Tone body = sweep(waveSine, 0.0f, 0.15f, 900.0f * p, 320.0f * p, 0.6f, 0.045f);
    addTone(clip, body);
    addTone(clip, noise(0.0f, 0.05f, filterHigh, 5000.0f, 3000.0f, 0.7f, 0.12f, 0.012f, seed));
}

// Freeze Magic: an icy glassy ping with a frosty hiss.
static void shootFreeze(Clip& clip, int32_t kind, int32_t v, uint32_t seed) {
    setLength(clip, 0.45f);
    float p = pick(v, 1.0f, 1.19f, 0.89f);
    Tone ice = sweep(waveSine, 0.0f, 0.4f, 2300.0f * p, 1700.0f * p, 0.45f, 0.12f);
    ice.fmRatio = pick(v, 3.5f, 2.76f, 4.2f);
    ice.fmIndex = 1.5f;
    ice.fmIndexEnd = 0.0f;
    addTone(clip, ice);
    Tone shard = sweep(waveSine, 0.03f, 0.3f, 3400.0f * p, 3100.0f * p, 0.2f, 0.07f);
    shard.pan = pick(v, 0.3f, -0.3f, 0.1f);
    addTone(clip, shard);
    Tone hiss = noise(0.0f, 0.35f, filterBand, 5000.0f, 6500.0f, 1.0f, 0.1f, 0.08f, seed);
    addTone(clip, hiss);
    clipReverb(clip, 0.3f, 0.5f, 0.25f, 1.0f);
}

// Bomb Magic: a hollow mortar thump with a puff of air.
static void shootBomb(Clip& clip, int32_t kind, int32_t v, uint32_t seed) {
    setLength(clip, 0.4f);
    float p = pick(v, 1.0f, 0.86f, 1.15f);
    addTone(clip, sweep(waveSine, 0.0f, 0.35f, 210.0f * p, 62.0f * p, 0.9f, 0.1f));
    Tone hollow = sweep(waveTriangle, 0.0f, 0.2f, 480.0f * p, 200.0f * p, 0.5f, 0.05f);
    addTone(clip, hollow);
    addTone(clip, noise(0.0f, 0.25f, filterBand, pick(v, 1500.0f, 1100.0f, 2000.0f), 400.0f, 0.9f, 0.6f,
                        0.05f, seed));
}

// ---- Projectiles hitting ghosts -------------------------------------------

static void enemyHit(Clip& clip, int32_t kind, int32_t v, uint32_t seed) {
    float p = pick(v, 1.0f, 1.12f, 0.9f);
    switch (kind) {
    case 1: // wispy ghost: a soft wet plip
        setLength(clip, 0.18f);
        addTone(clip, sweep(waveSine, 0.0f, 0.16f, 700.0f * p, 260.0f * p, 0.8f, 0.04f));
        addTone(clip, noise(0.0f, 0.08f, filterBand, 2400.0f * p, 1200.0f, 2.0f, 0.5f, 0.02f, seed));
        break;
    case 2: // hollow ghost: a woody knock
        setLength(clip, 0.2f);
        addTone(clip, sweep(waveTriangle, 0.0f, 0.18f, 440.0f * p, 400.0f * p, 0.8f, 0.035f));
        addTone(clip, sweep(waveSine, 0.0f, 0.12f, 880.0f * p, 820.0f * p, 0.3f, 0.02f));
        addTone(clip, noise(0.0f, 0.05f, filterBand, 1600.0f * p, 1600.0f, 3.0f, 0.6f, 0.012f, seed));
        break;
    case 3: { // armoured ghost: a metallic tink
        setLength(clip, 0.3f);
        Tone tink = sweep(waveSine, 0.0f, 0.28f, 950.0f * p, 920.0f * p, 0.6f, 0.06f);
        tink.fmRatio = 2.7f;
        tink.fmIndex = 1.8f;
        tink.fmIndexEnd = 0.3f;
        addTone(clip, tink);
        addTone(clip, sweep(waveTriangle, 0.0f, 0.1f, 475.0f * p, 470.0f * p, 0.3f, 0.03f));
        addTone(clip, noise(0.0f, 0.04f, filterBand, 3000.0f, 3000.0f, 1.0f, 0.25f, 0.01f, seed));
        break;
    }
    default: // big ghost: a heavy padded thud
        setLength(clip, 0.3f);
        addTone(clip, sweep(waveSine, 0.0f, 0.28f, 150.0f * p, 55.0f * p, 1.0f, 0.07f));
        addTone(clip, noise(0.0f, 0.15f, filterLow, 900.0f * p, 200.0f, 0.8f, 0.6f, 0.035f, seed));
        addTone(clip, sweep(waveTriangle, 0.0f, 0.12f, 320.0f * p, 160.0f * p, 0.55f, 0.03f));
        addTone(clip, noise(0.0f, 0.06f, filterBand, 700.0f * p, 500.0f, 1.5f, 0.4f, 0.015f, seed + 1));
        break;
    }
}

// ---- Ghosts vanishing ------------------------------------------------------

static void enemyDie(Clip& clip, int32_t kind, int32_t v, uint32_t seed) {
    float p = pick(v, 1.0f, 1.13f, 0.89f);
    switch (kind) {
    case 1: { // a cute falling squeak and a puff
        setLength(clip, 0.5f);
        Tone squeak = sweep(waveSquare, 0.0f, 0.3f, 1100.0f * p, 380.0f * p, 0.35f, 0.12f);
        squeak.duty = 0.25f;
        squeak.filter = filterLow;
        squeak.cutoff = 3000.0f;
        squeak.cutoffEnd = 900.0f;
        squeak.vibratoHz = 18.0f;
        squeak.vibratoSemis = 0.5f;
        addTone(clip, squeak);
        addTone(clip, noise(0.05f, 0.35f, filterBand, 3000.0f, 600.0f, 1.2f, 0.35f, 0.1f, seed));
        clipReverb(clip, 0.4f, 0.5f, 0.25f, 1.0f);
        break;
    }
    case 2: { // a tiny ghostly wail sliding down
        setLength(clip, 0.75f);
        Tone wail = sweep(waveSine, 0.0f, 0.6f, 760.0f * p, 240.0f * p, 0.7f, 0.0f);
        wail.env = Envelope{0.03f, 0.25f, 0.0f, 0.15f};
        wail.vibratoHz = 7.0f;
        wail.vibratoSemis = 0.6f;
        addTone(clip, wail);
        Tone breath = noise(0.0f, 0.5f, filterBand, 1500.0f * p, 500.0f, 1.5f, 0.25f, 0.2f, seed);
        breath.env.attack = 0.05f;
        addTone(clip, breath);
        clipReverb(clip, 0.6f, 0.4f, 0.35f, 1.0f);
        break;
    }
    case 3: { // brittle armour crumbling: crackles over a falling tone
        setLength(clip, 0.6f);
        Tone crackle = toneMake(waveCrackle, 0.0f, 0.45f, pick(v, 900.0f, 1300.0f, 700.0f), 1.2f);
        crackle.env = Envelope{0.002f, 0.15f, 0.0f, 0.05f};
        crackle.filter = filterBand;
        crackle.cutoff = 3500.0f * p;
        crackle.cutoffEnd = 1200.0f;
        crackle.resonance = 1.5f;
        crackle.seed = seed;
        addTone(clip, crackle);
        addTone(clip, sweep(waveTriangle, 0.0f, 0.4f, 520.0f * p, 130.0f * p, 0.5f, 0.12f));
        clipReverb(clip, 0.4f, 0.6f, 0.2f, 1.0f);
        break;
    }
    default: { // the big one collapses with a low whoosh
        setLength(clip, 0.9f);
        addTone(clip, sweep(waveSine, 0.0f, 0.8f, 220.0f * p, 45.0f * p, 0.9f, 0.25f));
        Tone groan = sweep(waveSaw, 0.0f, 0.6f, 160.0f * p, 70.0f * p, 0.3f, 0.2f);
        groan.filter = filterLow;
        groan.cutoff = 900.0f;
        groan.cutoffEnd = 200.0f;
        addTone(clip, groan);
        Tone whoosh = noise(0.0f, 0.8f, filterBand, 2500.0f, 300.0f, 1.0f, 0.45f, 0.25f, seed);
        whoosh.env.attack = 0.03f;
        addTone(clip, whoosh);
        clipReverb(clip, 0.6f, 0.5f, 0.25f, 1.0f);
        break;
    }
    }
}

// ---- Ghosts appearing ------------------------------------------------------

static void enemySpawn(Clip& clip, int32_t kind, int32_t v, uint32_t seed) {
    float p = pick(v, 1.0f, 1.12f, 0.9f);
    switch (kind) {
    case 1: { // marsh bubbles: two rising bloops
        setLength(clip, 0.4f);
        float gap = pick(v, 0.09f, 0.07f, 0.11f);
        addTone(clip, sweep(waveSine, 0.0f, 0.12f, 220.0f * p, 620.0f * p, 0.8f, 0.05f));
        addTone(clip, sweep(waveSine, gap, 0.14f, 300.0f * p, 900.0f * p, 0.7f, 0.05f));
        clipEcho(clip, 0.06f, 0.25f, 0.3f, true);
        break;
    }
    case 2: { // a breathy whoosh rising out of the fog
        setLength(clip, 0.55f);
        Tone rise = noise(0.0f, 0.45f, filterBand, 400.0f * p, 2200.0f * p, 2.5f, 0.8f, 0.0f, seed);
        rise.env = Envelope{0.2f, 0.1f, 0.0f, 0.1f};
        addTone(clip, rise);
        Tone tone = sweep(waveSine, 0.05f, 0.4f, 330.0f * p, 500.0f * p, 0.3f, 0.0f);
        tone.env = Envelope{0.15f, 0.1f, 0.0f, 0.1f};
        addTone(clip, tone);
        clipReverb(clip, 0.5f, 0.5f, 0.3f, 1.0f);
        break;
    }
    case 3: { // a short eerie "ooo" bending up
        setLength(clip, 0.6f);
        Tone ooo = sweep(waveTriangle, 0.0f, 0.45f, 392.0f * p, 523.0f * p, 0.6f, 0.0f);
        ooo.sweepTime = 0.2f;
        ooo.env = Envelope{0.06f, 0.2f, 0.3f, 0.15f};
        ooo.vibratoHz = 5.5f;
        ooo.vibratoSemis = 0.4f;
        ooo.filter = filterLow;
        ooo.cutoff = 1800.0f;
        addTone(clip, ooo);
        clipReverb(clip, 0.6f, 0.4f, 0.35f, 1.0f);
        break;
    }
    default: { // the big ghost: a low rumbling growl
        setLength(clip, 0.8f);
        float q = v == 1 ? 1.0f : 0.84f;
        Tone growl = sweep(waveSaw, 0.0f, 0.7f, 70.0f * q, 95.0f * q, 0.7f, 0.0f);
        growl.env = Envelope{0.08f, 0.3f, 0.2f, 0.2f};
        growl.filter = filterLow;
        growl.cutoff = 900.0f;
        growl.cutoffEnd = 1500.0f;
        growl.vibratoHz = 11.0f;
        growl.vibratoSemis = 0.8f;
        addTone(clip, growl);
        Tone rumble = toneMake(waveNoise, 0.0f, 0.7f, 400.0f * q, 0.25f);
        rumble.env = Envelope{0.05f, 0.3f, 0.0f, 0.2f};
        rumble.filter = filterLow;
        rumble.cutoff = 400.0f;
        rumble.seed = seed;
        addTone(clip, rumble);
        clipReverb(clip, 0.5f, 0.6f, 0.2f, 1.0f);
        break;
    }
    }
}

// ---- Building and selling --------------------------------------------------

// A wooden set-down followed by the tower kind's own little chime.
static void placeTower(Clip& clip, int32_t kind, int32_t v, uint32_t seed) {
    setLength(clip, 0.7f);
    addTone(clip, sweep(waveSine, 0.0f, 0.15f, 180.0f, 90.0f, 0.8f, 0.04f));
    addTone(clip, noise(0.0f, 0.06f, filterBand, 900.0f, 700.0f, 1.5f, 0.6f, 0.015f, seed));
    float root = kind == 1 ? 880.0f : (kind == 2 ? 1318.5f : 587.3f);
    addBell(clip, bell(0.05f, 0.55f, root, 0.35f, 0.15f, 0.4f));
    addBell(clip, bell(0.12f, 0.5f, root * 1.5f, 0.3f, 0.15f, 0.4f));
    clipReverb(clip, 0.4f, 0.5f, 0.2f, 1.0f);
}

// Coins: two quick metallic pings falling, pitched by tower kind.
static void sellTower(Clip& clip, int32_t kind, int32_t v, uint32_t seed) {
    setLength(clip, 0.6f);
    float root = kind == 1 ? 1975.5f : (kind == 2 ? 2349.3f : 1661.2f);
    for (int32_t i = 0; i < 2; i++) {
        Tone coin = sweep(waveSine, 0.07f * (float)i, 0.4f, root * (i == 0 ? 1.0f : 0.75f),
                          root * (i == 0 ? 1.0f : 0.75f), 0.45f, 0.09f);
        coin.fmRatio = 1.41f;
        coin.fmIndex = 1.5f;
        coin.fmIndexEnd = 0.2f;
        coin.pan = i == 0 ? -0.2f : 0.2f;
        addTone(clip, coin);
    }
    addTone(clip, noise(0.0f, 0.05f, filterHigh, 6000.0f, 6000.0f, 0.7f, 0.2f, 0.01f, seed));
    clipReverb(clip, 0.3f, 0.5f, 0.2f, 1.0f);
}

// ---- Interface ---------------------------------------------------------------

static void selectBlip(Clip& clip, int32_t kind, int32_t v, uint32_t seed) {
    setLength(clip, 0.15f);
    float f = pick(v, 880.0f, 1046.5f, 1174.7f);
    addTone(clip, sweep(waveSine, 0.0f, 0.12f, f, f * 1.05f, 0.7f, 0.035f));
    addTone(clip, sweep(waveTriangle, 0.0f, 0.04f, f * 2.0f, f * 2.0f, 0.15f, 0.01f));
}

static void toggleClick(Clip& clip, int32_t kind, int32_t v, uint32_t seed) {
    setLength(clip, 0.2f);
    bool on = v == 1;
    float a = on ? 660.0f : 990.0f, b = on ? 990.0f : 660.0f;
    addTone(clip, sweep(waveSine, 0.0f, 0.06f, a, a, 0.6f, 0.02f));
    addTone(clip, sweep(waveSine, 0.06f, 0.1f, b, b, 0.6f, 0.03f));
    addTone(clip, noise(0.0f, 0.015f, filterHigh, 3000.0f, 3000.0f, 0.7f, 0.2f, 0.004f, seed));
}

// Refusals: low and dull, so they read as "no" without being harsh.
static void cantPlace(Clip& clip, int32_t kind, int32_t v, uint32_t seed) {
    setLength(clip, 0.32f);
    for (int32_t i = 0; i < 2; i++) {
        Tone buzz = sweep(waveSquare, 0.13f * (float)i, 0.11f, 185.0f, 175.0f, 0.5f, 0.0f);
        buzz.env = Envelope{0.004f, 0.0f, 1.0f, 0.03f};
        buzz.filter = filterLow;
        buzz.cutoff = 1200.0f;
        addTone(clip, buzz);
    }
}

static void cantUpgrade(Clip& clip, int32_t kind, int32_t v, uint32_t seed) {
    setLength(clip, 0.4f);
    Tone first = sweep(waveTriangle, 0.0f, 0.15f, 440.0f, 440.0f, 0.6f, 0.0f);
    first.env = Envelope{0.005f, 0.0f, 1.0f, 0.04f};
    addTone(clip, first);
    Tone second = sweep(waveTriangle, 0.16f, 0.22f, 349.2f, 330.0f, 0.6f, 0.0f);
    second.env = Envelope{0.005f, 0.1f, 0.4f, 0.08f};
    addTone(clip, second);
}

// Heard at every warning, autosaves included: brief and gentle.
static void nope(Clip& clip, int32_t kind, int32_t v, uint32_t seed) {
    setLength(clip, 0.22f);
    Tone blip = sweep(waveSine, 0.0f, 0.2f, 520.0f, 390.0f, 0.7f, 0.07f);
    blip.env.attack = 0.006f;
    addTone(clip, blip);
    addTone(clip, sweep(waveTriangle, 0.0f, 0.16f, 260.0f, 195.0f, 0.2f, 0.05f));
}

// Long enough (over a second) that a crowded mixer still plays it.
static void takeDamage(Clip& clip, int32_t kind, int32_t v, uint32_t seed) {
    setLength(clip, 1.1f);
    addTone(clip, sweep(waveSine, 0.0f, 0.4f, 160.0f, 60.0f, 0.9f, 0.12f));
    addTone(clip, noise(0.0f, 0.2f, filterLow, 1500.0f, 300.0f, 0.8f, 0.5f, 0.05f, seed));
    Tone ow = sweep(waveTriangle, 0.05f, 0.5f, 330.0f, 233.1f, 0.45f, 0.25f);
    ow.sweepTime = 0.3f;
    addTone(clip, ow);
    Tone low = sweep(waveTriangle, 0.05f, 0.5f, 311.1f, 220.0f, 0.3f, 0.25f);
    low.sweepTime = 0.3f;
    addTone(clip, low);
    clipReverb(clip, 0.5f, 0.5f, 0.25f, 1.0f);
}

// A rising sparkle; over a second so it is never dropped.
static void upgrade(Clip& clip, int32_t kind, int32_t v, uint32_t seed) {
    setLength(clip, 1.2f);
    static const float notes[5] = {74.0f, 78.0f, 81.0f, 86.0f, 90.0f};
    for (int32_t i = 0; i < 5; i++) {
        Bell b = bell(0.06f * (float)i, 0.9f, midiToHz(notes[i]), 0.3f, 0.25f, 0.5f);
        b.pan = -0.4f + 0.2f * (float)i;
        addBell(clip, b);
    }
    Tone shimmer = noise(0.0f, 0.5f, filterHigh, 5000.0f, 9000.0f, 0.7f, 0.08f, 0.2f, seed);
    shimmer.env.attack = 0.1f;
    addTone(clip, shimmer);
    clipReverb(clip, 0.6f, 0.4f, 0.3f, 1.0f);
}

// ---- Longer moments ---------------------------------------------------------

// Bright bell arpeggios in D major for a cleared wave.
static void reveal(Clip& clip, int32_t kind, int32_t v, uint32_t seed) {
    setLength(clip, 1.7f);
    static const float first[5] = {86.0f, 90.0f, 93.0f, 98.0f, 102.0f};
    static const float second[5] = {93.0f, 90.0f, 86.0f, 93.0f, 98.0f};
    const float* notes = v == 1 ? first : second;
    for (int32_t i = 0; i < 5; i++) {
        Bell b = bell(0.08f * (float)i, 1.2f, midiToHz(notes[i] - 12.0f), 0.3f, 0.35f, 0.6f);
        b.pan = (i % 2 == 0 ? -0.3f : 0.3f);
        addBell(clip, b);
    }
    Tone shimmer = noise(0.0f, 1.0f, filterHigh, 6000.0f, 10000.0f, 0.7f, 0.06f, 0.4f, seed);
    shimmer.env.attack = 0.2f;
    addTone(clip, shimmer);
    clipEcho(clip, 0.16f, 0.3f, 0.25f, true);
    clipReverb(clip, 0.7f, 0.3f, 0.3f, 1.0f);
}

// A low gong: inharmonic partials that bloom and ring out.
static void waveStart(Clip& clip, int32_t kind, int32_t v, uint32_t seed) {
    setLength(clip, 3.0f);
    static const float ratios[9] = {1.0f, 1.483f, 1.932f, 2.546f, 2.993f, 3.76f, 4.98f, 6.13f, 7.4f};
    static const float levels[9] = {1.0f, 0.7f, 0.6f, 0.5f, 0.45f, 0.35f, 0.3f, 0.22f, 0.15f};
    for (int32_t i = 0; i < 9; i++) {
        Tone partial = sweep(waveSine, 0.0f, 2.9f, 110.0f * ratios[i], 109.0f * ratios[i], 0.4f * levels[i],
                             1.4f / (1.0f + 0.5f * (float)i));
        partial.env.attack = 0.01f + 0.02f * (float)i;
        partial.env.release = 0.4f;
        partial.vibratoHz = 0.7f + 0.3f * (float)i;
        partial.vibratoSemis = 0.03f;
        partial.pan = (i % 2 == 0 ? -0.2f : 0.2f);
        addTone(clip, partial);
    }
    addTone(clip, noise(0.0f, 0.15f, filterLow, 600.0f, 200.0f, 0.8f, 0.4f, 0.04f, seed));
    clipReverb(clip, 0.7f, 0.5f, 0.3f, 1.0f);
}

// A short brassy fanfare with bells on top.
static void win(Clip& clip, int32_t kind, int32_t v, uint32_t seed) {
    setLength(clip, 3.0f);
    struct Note { float at, length, midi; };
    static const Note melody[6] = {
        {0.0f, 0.14f, 69.0f}, {0.16f, 0.14f, 69.0f}, {0.32f, 0.14f, 69.0f},
        {0.48f, 0.5f, 74.0f}, {1.0f, 0.25f, 78.0f}, {1.28f, 1.2f, 81.0f},
    };
    for (int32_t i = 0; i < 6; i++) {
        for (int32_t voice = 0; voice < 2; voice++) {
            Tone horn = toneMake(waveSaw, melody[i].at, melody[i].length,
                                 midiToHz(melody[i].midi) * (voice == 0 ? 1.0f : 1.004f), 0.25f);
            horn.env = Envelope{0.03f, 0.3f, 0.7f, 0.08f};
            horn.filter = filterLow;
            horn.cutoff = 3500.0f;
            horn.cutoffEnd = 1500.0f;
            horn.vibratoHz = 5.0f;
            horn.vibratoSemis = 0.1f;
            horn.pan = voice == 0 ? -0.3f : 0.3f;
            addTone(clip, horn);
        }
    }
    // A D major chord under the last note.
    static const float chord[3] = {50.0f, 57.0f, 62.0f};
    for (int32_t i = 0; i < 3; i++) {
        Tone pad = toneMake(waveTriangle, 1.28f, 1.4f, midiToHz(chord[i]), 0.2f);
        pad.env = Envelope{0.05f, 0.6f, 0.5f, 0.5f};
        addTone(clip, pad);
    }
    for (int32_t i = 0; i < 4; i++) {
        addBell(clip, bell(1.28f + 0.07f * (float)i, 1.4f, midiToHz(86.0f + (float)(i % 2) * 4.0f + (float)(i / 2) * 3.0f),
                           0.15f, 0.4f, 0.5f));
    }
    clipReverb(clip, 0.6f, 0.4f, 0.25f, 1.0f);
}

// The refusal of the content rating: a sudden, loud, rough shriek.
static void jumpscare(Clip& clip, int32_t kind, int32_t v, uint32_t seed) {
    setLength(clip, 1.5f);
    static const float detune[4] = {1.0f, 1.013f, 0.987f, 1.5f};
    for (int32_t i = 0; i < 4; i++) {
        Tone shriek = sweep(waveSaw, 0.0f, 1.45f, 900.0f * detune[i], 1350.0f * detune[i], 0.3f, 0.0f);
        shriek.sweepTime = 0.25f;
        shriek.env = Envelope{0.004f, 0.6f, 0.4f, 0.4f};
        shriek.vibratoHz = 13.0f + (float)i;
        shriek.vibratoSemis = 1.2f;
        shriek.filter = filterBand;
        shriek.cutoff = 2500.0f;
        shriek.cutoffEnd = 1800.0f;
        shriek.resonance = 1.2f;
        shriek.pan = -0.5f + 0.33f * (float)i;
        addTone(clip, shriek);
    }
    Tone scream = noise(0.0f, 1.4f, filterBand, 3000.0f, 1500.0f, 2.0f, 0.6f, 0.6f, seed);
    addTone(clip, scream);
    addTone(clip, sweep(waveSine, 0.0f, 0.6f, 120.0f, 40.0f, 1.0f, 0.2f));
    clipDrive(clip, 2.5f);
    clipReverb(clip, 0.5f, 0.5f, 0.2f, 1.0f);
}

// ---- Lookup -------------------------------------------------------------------

// Loudness targets (dBFS, short-term RMS) keep each family even; the quiet
// interface sounds sit below the game sounds.
static const Recipe recipes[] = {
    {"music", renderMusic, 125.0f, 0.0f, false, 0.3f},
    {"jumpscare", jumpscare, 2.0f, -6.0f, true, 0.5f},
    {"nope", nope, 1.0f, -20.0f, true, 0.5f},
    {"takeDamage", takeDamage, 2.0f, -15.0f, true, 0.5f},
    {"upgrade", upgrade, 2.0f, -16.0f, true, 0.5f},
    {"cantUpgrade", cantUpgrade, 1.0f, -18.0f, true, 0.5f},
    {"cantPlace", cantPlace, 1.0f, -18.0f, true, 0.5f},
    {"reveal", reveal, 2.5f, -15.0f, true, 0.5f},
    {"select", selectBlip, 1.0f, -19.0f, true, 0.5f},
    {"die", enemyDie, 1.5f, -16.0f, true, 0.5f},
    {"placeTower", placeTower, 1.0f, -16.0f, true, 0.5f},
    {"win", win, 4.0f, -13.0f, true, 0.5f},
    {"sellTower", sellTower, 1.0f, -17.0f, true, 0.5f},
    {"shoot/1", shootRapid, 1.0f, -17.0f, true, 0.5f},
    {"shoot/2", shootFreeze, 1.0f, -17.0f, true, 0.5f},
    {"shoot/3", shootBomb, 1.0f, -15.0f, true, 0.5f},
    {"spawnEnemy", enemySpawn, 1.5f, -17.0f, true, 0.5f},
    {"enemyHit", enemyHit, 1.0f, -15.0f, true, 0.5f},
    {"toggle", toggleClick, 1.0f, -19.0f, true, 0.5f},
    {"waveStart", waveStart, 4.0f, -12.0f, true, 0.5f},
};

const Recipe* findRecipe(const char* path, int32_t& kind, int32_t& variation) {
    const char* prefix = "assets/audio/";
    size_t prefixLength = strlen(prefix);
    if (strncmp(path, prefix, prefixLength) != 0) return nullptr;
    const char* name = path + prefixLength;
    const Recipe* found = nullptr;
    size_t foundLength = 0;
    for (const Recipe& recipe : recipes) {
        size_t length = strlen(recipe.name);
        if (strncmp(name, recipe.name, length) != 0) continue;
        char next = name[length];
        if (next != '/' && next != '.') continue;
        if (length > foundLength) {
            found = &recipe;
            foundLength = length;
        }
    }
    if (!found) return nullptr;
    // The numbers after the name: kind then variation ("die/2/3").
    int32_t numbers[2] = {0, 0};
    int32_t count = 0;
    const char* cursor = name + foundLength;
    while (*cursor && count < 2) {
        if (*cursor >= '0' && *cursor <= '9') {
            numbers[count++] = (int32_t)strtol(cursor, (char**)&cursor, 10);
        } else {
            cursor++;
        }
    }
    if (strncmp(found->name, "shoot/", 6) == 0) {
        // The kind is part of the name; the one number left is the variation.
        kind = found->name[6] - '0';
        variation = numbers[0];
    } else if (count == 1) {
        kind = numbers[0];
        variation = numbers[0];
    } else {
        kind = numbers[0];
        variation = numbers[1];
    }
    return found;
}
