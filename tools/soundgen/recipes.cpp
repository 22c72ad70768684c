/*
 * Synthesises the game's sound effects and finds the recipe that belongs to an asset path.
 * findRecipe matches the path against the table and reads a kind and a variation from it; the
 * recipe's function then adds tones, noise and bells to a clip. Small builders fill in the common
 * fields of a voice, and a recipe changes single fields before adding it. Effects such as reverb,
 * echo, drive and filtering work on what the clip already holds, so their place after the voices,
 * and their order among themselves, shapes the sound. Many recipes draw small random changes from
 * one generator started from the seed, so a new draw shifts the ones after it.
 */
#include "soundgen/recipes.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// ---- Helpers that keep the recipes short -----------------------------------

// Picks one of three values by variation (1..3).
static float pick(int32_t variation, float a, float b, float c) {
    // Anything other than 1 or 2 takes c. That includes 0, which findRecipe gives for a path
    // without numbers.
    return variation == 1 ? a : (variation == 2 ? b : c);
}

// A voice that glides from f0 to f1 and dies away with time constant decay.
static Tone sweep(Wave wave, float at, float length, float f0, float f1, float gain, float decay) {
    Tone tone = toneMake(wave, at, length, f0, gain);
    tone.freqEnd = f1;
    // Callers that pass a decay of 0 replace this whole envelope before adding the tone, because
    // they want a slower attack or a held level.
    tone.env = Envelope{0.002f, decay, 0.0f, 0.02f};
    return tone;
}

// Filtered noise whose cutoff moves from c0 to c1.
static Tone noise(float at, float length, FilterMode mode, float c0, float c1, float q, float gain,
                  float decay, uint32_t seed) {
    // Noise has no pitch of its own to glide, so its colour and movement come from the filter: c0
    // and c1 do here what f0 and f1 do in sweep().
    Tone tone = toneMake(waveNoise, at, length, (float)sampleRate, gain);
    tone.filter = mode;
    tone.cutoff = c0;
    tone.cutoffEnd = c1;
    tone.resonance = q;
    tone.env = Envelope{0.002f, decay, 0.0f, 0.02f};
    tone.seed = seed;
    return tone;
}

// Fields without a parameter start at zero, so a bell sits in the middle unless the caller sets
// pan on the returned value.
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

// A hit in three layers: a transient of a few milliseconds, a swept body
// whose saturation and added partials carry it on small speakers, and a
// noisy tail.
struct Impact {
    // The recipes here start from a zeroed Impact and fill in what they need. Zero is meaningful
    // for two levels: overtones at 0 leaves just the fundamental, and tailGain at 0 leaves out the
    // tail.
    float at;
    float clickSeconds;  // 0.001 .. 0.005
    float clickHz;       // centre of the click's band
    float clickGain;
    float bodyFrom;      // Hz
    float bodyTo;
    float bodySweep;     // seconds of glide
    float bodyDecay;
    float bodyGain;
    float drive;
    float overtones;     // level of the added second and third partials
    float tailHz;
    float tailDecay;
    float tailGain;
    uint32_t seed;
};

// Adds up to five voices: the click, one to three body partials and the tail. They share p.at,
// apart from the tail, which starts 2 ms later so that it follows the click.
static void addImpact(Clip& clip, const Impact& p) {
    Tone click = noise(p.at, p.clickSeconds, filterBand, p.clickHz, p.clickHz * 0.8f, 0.7f, p.clickGain,
                       p.clickSeconds * 0.5f, p.seed);
    // The envelope from noise() has a 20 ms release, several times the length of a click of 1 to 5
    // ms, so a much shorter one replaces it.
    click.env = Envelope{0.001f, p.clickSeconds * 0.5f, 0.0f, 0.002f};
    addTone(clip, click);
    for (int32_t k = 1; k <= 3; k++) {
        // The third partial gets 0.6 of the level of the second. With overtones at 0.7 the levels
        // are 1, 0.7 and 0.42, and a body going from 170 to 80 Hz gains partials from 340 to 160
        // and from 510 to 240 Hz.
        float level = k == 1 ? 1.0f : p.overtones * (k == 2 ? 1.0f : 0.6f);
        if (level <= 0.0f) continue;
        float decay = p.bodyDecay * (k == 1 ? 1.0f : 0.6f);
        // Eight time constants bring the level down to about 0.0003 of its start, some 69 dB
        // lower, so the end of the voice is not heard as a cut. A decay of 0.07 s gives 0.56 s for
        // the fundamental and 0.336 s for the partials, which decay faster.
        Tone body = sweep(waveSine, p.at, decay * 8.0f, p.bodyFrom * (float)k, p.bodyTo * (float)k,
                          p.bodyGain * level, decay);
        body.sweepTime = p.bodySweep;
        // Saturation is set on the fundamental alone; the two partials above it stay plain sines
        // whose level is under direct control.
        if (k == 1) body.drive = p.drive;
        addTone(clip, body);
    }
    if (p.tailGain > 0.0f) {
        // The seed is one higher than the click's, so that the two bursts do not run through the
        // same noise.
        Tone tail = noise(p.at + 0.002f, p.tailDecay * 8.0f, filterBand, p.tailHz, p.tailHz * 0.6f, 0.9f,
                          p.tailGain, p.tailDecay, p.seed + 1u);
        tail.env.attack = 0.003f;
        addTone(clip, tail);
    }
}

// ---- Towers shooting --------------------------------------------------------

// Shots repeat all through a fight: nothing of them reaches the top of the
// band, where a crowd of them would only hiss.
static void softenTop(Clip& clip) {
    // The filter works on the finished mix, so the three shot recipes call it last. A voice added
    // after it would keep its full top end.
    clipFilterSteep(clip, filterLow, 9000.0f);
}

// Rapid Magic: a quick arcane zap, heard very often, so short and soft-edged.
static void shootRapid(Clip& clip, int32_t kind, int32_t v, uint32_t seed) {
    Rng r = rngMake(seed);
    // p scales the start and end pitches of both pitched layers, so a variation moves the zap as a
    // whole: 1.14 turns 1500 Hz into 1710 Hz and 900 Hz into 1026 Hz.
    float p = pick(v, 1.0f, 1.14f, 0.88f);
    Tone zap = sweep(waveSquare, 0.0f, 0.15f, 1500.0f * p, 520.0f * p * rngAround(r, 0.15f), 0.45f,
                     0.026f * rngAround(r, 0.2f));
    zap.duty = pick(v, 0.3f, 0.2f, 0.42f);
    zap.filter = filterLow;
    zap.cutoff = 5000.0f * rngAround(r, 0.25f);
    zap.cutoffEnd = 1200.0f * rngAround(r, 0.25f);
    addTone(clip, zap);
    // The sine starts up to 3 ms after the square, which changes how the two attacks add up from
    // one seed to the next.
    Tone body = sweep(waveSine, 0.003f * rngUnit(r), 0.15f, 900.0f * p, 320.0f * p, 0.6f * rngAround(r, 0.2f),
                      0.024f * rngAround(r, 0.2f));
    addTone(clip, body);
    addTone(clip, noise(0.0f, 0.012f, filterBand, 4000.0f * rngAround(r, 0.2f), 3000.0f, 0.9f, 0.2f, 0.004f,
                        rngNext(r)));
    softenTop(clip);
}

// Freeze Magic: a short crack and glassy partials that ring and die away
// before the tower can fire again. Inharmonic, so it reads as ice, and
// centred low enough that a crowd of them is not shrill.
static void shootFreeze(Clip& clip, int32_t kind, int32_t v, uint32_t seed) {
    Rng r = rngMake(seed);
    float p = pick(v, 1.0f, 1.12f, 0.9f);
    Tone crack = noise(0.0f, 0.004f, filterBand, 3000.0f * rngAround(r, 0.2f), 2400.0f, 0.8f, 0.7f, 0.0015f,
                       rngNext(r));
    // The same decay as before, but a 1 ms attack and a 2 ms release that suit a burst of 4 ms.
    crack.env = Envelope{0.001f, 0.0015f, 0.0f, 0.002f};
    addTone(clip, crack);
    static const float ratios[5] = {1.0f, 1.47f, 2.09f, 2.76f, 3.41f};
    static const float levels[5] = {1.0f, 0.75f, 0.6f, 0.4f, 0.25f};
    static const float decays[5] = {0.05f, 0.042f, 0.036f, 0.03f, 0.024f};
    float base = 1150.0f * p;
    for (int32_t i = 0; i < 5; i++) {
        // Higher partials are quieter and die sooner, as in struck glass. With p at 1 they lie
        // near 1150, 1690, 2404, 3174 and 3922 Hz, all well under the 9000 Hz cutoff of softenTop.
        float f = base * ratios[i] * rngAround(r, 0.02f);
        // The longest delay, 4 ms, plus 0.27 s stays inside the 0.3 s that the table gives this
        // shot. Lengthening a partial means checking that sum again.
        Tone partial = sweep(waveSine, 0.001f + 0.003f * rngUnit(r), 0.27f, f, f * 0.985f,
                             0.3f * levels[i] * rngAround(r, 0.3f), decays[i] * rngAround(r, 0.15f));
        partial.env.attack = 0.001f;
        partial.pan = (i % 2 == 0 ? -0.25f : 0.25f) * rngAround(r, 0.5f);
        addTone(clip, partial);
    }
    Tone frost = noise(0.0f, 0.2f, filterBand, 4200.0f * rngAround(r, 0.15f), 3200.0f, 1.4f, 0.05f,
                       0.035f * rngAround(r, 0.2f), rngNext(r));
    frost.env.attack = 0.006f;
    addTone(clip, frost);
    softenTop(clip);
}

// Bomb Magic: a hollow mortar thump with a puff of air.
static void shootBomb(Clip& clip, int32_t kind, int32_t v, uint32_t seed) {
    Rng r = rngMake(seed);
    float p = pick(v, 1.0f, 0.86f, 1.15f);
    Impact thump = {};
    thump.clickSeconds = 0.003f;
    thump.clickHz = 1800.0f * rngAround(r, 0.2f);
    thump.clickGain = 0.6f;
    thump.bodyFrom = 230.0f * p;
    thump.bodyTo = 125.0f * p;
    thump.bodySweep = 0.06f * rngAround(r, 0.2f);
    thump.bodyDecay = 0.07f * rngAround(r, 0.15f);
    thump.bodyGain = 0.7f;
    thump.drive = 3.0f;
    thump.overtones = 0.9f * rngAround(r, 0.2f);
    thump.tailHz = pick(v, 1500.0f, 1100.0f, 2000.0f);
    thump.tailDecay = 0.07f * rngAround(r, 0.2f);
    thump.tailGain = 0.8f;
    thump.seed = rngNext(r);
    addImpact(clip, thump);
    // The triangle lies about an octave above the thump's body, 480 Hz against 230 Hz, and gives
    // the shot its hollow middle.
    Tone hollow = sweep(waveTriangle, 0.004f * rngUnit(r), 0.25f, 480.0f * p, 200.0f * p, 0.6f,
                        0.045f * rngAround(r, 0.2f));
    addTone(clip, hollow);
    // The reverb comes before softenTop so that its tail loses the top of the band as well.
    fenReverb(clip, 0.1f);
    softenTop(clip);
}

// ---- Projectiles hitting ghosts -------------------------------------------

static void enemyHit(Clip& clip, int32_t kind, int32_t v, uint32_t seed) {
    Rng r = rngMake(seed);
    float p = pick(v, 1.0f, 1.12f, 0.9f);
    // Kinds 1 to 3 have cases of their own, and any other number gets the big ghost, including the
    // 0 of a path without numbers. The switches in enemyDie and enemySpawn work the same way.
    switch (kind) {
    case 1: { // wispy ghost: a soft wet plip
        Impact plip = {};
        plip.clickSeconds = 0.0015f;
        plip.clickHz = 3500.0f * rngAround(r, 0.2f);
        plip.clickGain = 0.3f;
        plip.bodyFrom = 700.0f * p;
        plip.bodyTo = 260.0f * p * rngAround(r, 0.1f);
        plip.bodySweep = 0.1f * rngAround(r, 0.3f);
        plip.bodyDecay = 0.03f * rngAround(r, 0.2f);
        plip.bodyGain = 0.8f;
        // The first three kinds leave overtones at 0, so their impact has a single body partial.
        // The big ghost sets it, since its 180 Hz fundamental is weak on small speakers.
        plip.tailHz = 2400.0f * p;
        plip.tailDecay = 0.018f * rngAround(r, 0.2f);
        plip.tailGain = 0.45f;
        plip.seed = rngNext(r);
        addImpact(clip, plip);
        break;
    }
    case 2: { // hollow ghost: a woody knock
        Impact knock = {};
        knock.clickSeconds = 0.002f;
        knock.clickHz = 2500.0f * rngAround(r, 0.2f);
        knock.clickGain = 0.4f;
        knock.bodyFrom = 880.0f * p;
        knock.bodyTo = 820.0f * p;
        knock.bodyDecay = 0.02f * rngAround(r, 0.2f);
        knock.bodyGain = 0.3f;
        knock.tailHz = 1600.0f * p * rngAround(r, 0.1f);
        knock.tailDecay = 0.012f * rngAround(r, 0.2f);
        knock.tailGain = 0.6f;
        knock.seed = rngNext(r);
        addImpact(clip, knock);
        // The triangle carries the knock: its gain is 0.8 against 0.3 for the impact's body, which
        // lies an octave above it.
        addTone(clip, sweep(waveTriangle, 0.001f * rngUnit(r), 0.25f, 440.0f * p, 400.0f * p, 0.8f,
                            0.03f * rngAround(r, 0.2f)));
        break;
    }
    case 3: { // armoured ghost: a metallic tink
        Impact tink = {};
        tink.clickSeconds = 0.001f;
        tink.clickHz = 5000.0f * rngAround(r, 0.15f);
        tink.clickGain = 0.25f;
        tink.bodyFrom = 475.0f * p;
        tink.bodyTo = 470.0f * p;
        tink.bodyDecay = 0.03f;
        tink.bodyGain = 0.3f;
        tink.tailHz = 3000.0f * rngAround(r, 0.2f);
        tink.tailDecay = 0.01f;
        tink.tailGain = 0.25f;
        tink.seed = rngNext(r);
        addImpact(clip, tink);
        Tone ring = sweep(waveSine, 0.0f, 0.32f, 950.0f * p, 920.0f * p, 0.6f, 0.045f * rngAround(r, 0.2f));
        // A ratio that is not a whole number puts the sidebands off the harmonic series, which is
        // what sounds metallic. For 950 Hz and 2.7 the modulator is at 2565 Hz and the first
        // sidebands at 3515 and 1615 Hz. The falling index lets the ring grow purer as it fades.
        ring.fmRatio = 2.7f * rngAround(r, 0.04f);
        ring.fmIndex = 1.8f * rngAround(r, 0.2f);
        ring.fmIndexEnd = 0.3f;
        addTone(clip, ring);
        break;
    }
    default: { // big ghost: a heavy padded thud that still reads on a laptop
        Impact thud = {};
        thud.clickSeconds = 0.004f;
        thud.clickHz = 1100.0f * rngAround(r, 0.2f);
        thud.clickGain = 0.5f;
        thud.bodyFrom = 180.0f * p;
        thud.bodyTo = 100.0f * p;
        thud.bodySweep = 0.05f * rngAround(r, 0.25f);
        thud.bodyDecay = 0.05f * rngAround(r, 0.2f);
        thud.bodyGain = 0.8f;
        thud.drive = 4.0f;
        thud.overtones = 0.8f * rngAround(r, 0.2f);
        thud.tailHz = 900.0f * p;
        thud.tailDecay = 0.025f * rngAround(r, 0.2f);
        thud.tailGain = 0.6f;
        thud.seed = rngNext(r);
        addImpact(clip, thud);
        // One offset is drawn and shared by the next three voices, so they start together while
        // shifting against the impact.
        float offset = 0.002f * rngUnit(r);
        addTone(clip, sweep(waveTriangle, offset, 0.2f, 320.0f * p, 160.0f * p, 0.55f, 0.028f * rngAround(r, 0.2f)));
        addTone(clip, sweep(waveSine, offset, 0.2f, 640.0f * p, 520.0f * p, 0.45f * rngAround(r, 0.3f), 0.025f));
        // The slap of the hit: what a laptop speaker plays of it.
        addTone(clip, noise(offset, 0.1f, filterBand, 1000.0f * rngAround(r, 0.2f), 800.0f, 1.5f, 0.5f, 0.015f,
                            rngNext(r)));
        break;
    }
    }
}

// ---- Ghosts vanishing ------------------------------------------------------

static void enemyDie(Clip& clip, int32_t kind, int32_t v, uint32_t seed) {
    Rng r = rngMake(seed);
    float p = pick(v, 1.0f, 1.13f, 0.89f);
    switch (kind) {
    case 1: { // a cute falling squeak and a puff
        Tone squeak = sweep(waveSquare, 0.0f, 0.3f, 1100.0f * p, 380.0f * p * rngAround(r, 0.1f), 0.35f,
                            0.1f * rngAround(r, 0.2f));
        squeak.duty = 0.25f * rngAround(r, 0.2f);
        squeak.filter = filterLow;
        squeak.cutoff = 3000.0f * rngAround(r, 0.2f);
        squeak.cutoffEnd = 900.0f;
        squeak.vibratoHz = 18.0f * rngAround(r, 0.15f);
        squeak.vibratoSemis = 0.5f;
        addTone(clip, squeak);
        // The puff starts 40 to 70 ms into the squeak, so the pitch is heard falling before the
        // noise covers it.
        addTone(clip, noise(0.04f + 0.03f * rngUnit(r), 0.3f, filterBand, 3000.0f, 600.0f, 1.2f, 0.35f,
                            0.06f * rngAround(r, 0.2f), rngNext(r)));
        fenReverb(clip, 0.2f);
        break;
    }
    case 2: { // a tiny ghostly wail sliding down
        Tone wail = sweep(waveSine, 0.0f, 0.5f, 760.0f * p, 240.0f * p, 0.7f, 0.0f);
        // Replaces the fast envelope of sweep(), which was given a decay of 0: the wail swells in
        // over about 30 ms and has a longer release, where 2 ms would make it start with a tick.
        wail.env = Envelope{0.03f * rngAround(r, 0.3f), 0.18f * rngAround(r, 0.2f), 0.0f, 0.12f};
        wail.vibratoHz = 7.0f * rngAround(r, 0.15f);
        wail.vibratoSemis = 0.6f;
        addTone(clip, wail);
        Tone breath = noise(0.0f, 0.4f, filterBand, 1500.0f * p, 500.0f, 1.5f, 0.25f, 0.12f * rngAround(r, 0.2f),
                            rngNext(r));
        breath.env.attack = 0.05f;
        addTone(clip, breath);
        fenReverb(clip, 0.22f);
        break;
    }
    case 3: { // brittle armour crumbling: crackles over a falling tone
        Tone crackle = toneMake(waveCrackle, 0.0f, 0.4f, pick(v, 900.0f, 1300.0f, 700.0f), 1.2f);
        crackle.env = Envelope{0.002f, 0.1f * rngAround(r, 0.2f), 0.0f, 0.05f};
        crackle.filter = filterBand;
        crackle.cutoff = 3500.0f * p;
        crackle.cutoffEnd = 1200.0f * rngAround(r, 0.2f);
        crackle.resonance = 1.5f;
        crackle.seed = rngNext(r);
        addTone(clip, crackle);
        Tone fall = sweep(waveTriangle, 0.005f * rngUnit(r), 0.4f, 520.0f * p, 130.0f * p, 0.5f, 0.09f * rngAround(r, 0.2f));
        fall.drive = 1.5f;
        addTone(clip, fall);
        fenReverb(clip, 0.15f);
        break;
    }
    default: { // the big one collapses with a low whoosh
        Impact slump = {};
        slump.clickSeconds = 0.004f;
        slump.clickHz = 900.0f * rngAround(r, 0.2f);
        slump.clickGain = 0.3f;
        slump.bodyFrom = 220.0f * p;
        slump.bodyTo = 55.0f * p;
        // The glide lasts about four time constants of the decay, 0.5 s against 0.12 s, so the
        // pitch is still falling for as long as the body can be heard.
        slump.bodySweep = 0.5f * rngAround(r, 0.2f);
        slump.bodyDecay = 0.12f * rngAround(r, 0.15f);
        slump.bodyGain = 0.8f;
        slump.drive = 2.5f;
        slump.overtones = 0.5f * rngAround(r, 0.3f);
        // tailGain stays 0 here, so addImpact adds no tail; the separate whoosh below is the noisy
        // part, with a slower attack than a tail would have.
        slump.seed = rngNext(r);
        addImpact(clip, slump);
        Tone groan = sweep(waveSaw, 0.0f, 0.5f, 160.0f * p, 70.0f * p, 0.3f, 0.12f * rngAround(r, 0.2f));
        groan.filter = filterLow;
        groan.cutoff = 1200.0f * rngAround(r, 0.2f);
        groan.cutoffEnd = 300.0f;
        addTone(clip, groan);
        Tone whoosh = noise(0.0f, 0.55f, filterBand, 2500.0f, 300.0f, 1.0f, 0.45f, 0.13f * rngAround(r, 0.2f),
                            rngNext(r));
        whoosh.env.attack = 0.03f * rngAround(r, 0.4f);
        addTone(clip, whoosh);
        fenReverb(clip, 0.15f);
        break;
    }
    }
}

// ---- Ghosts appearing ------------------------------------------------------

static void enemySpawn(Clip& clip, int32_t kind, int32_t v, uint32_t seed) {
    Rng r = rngMake(seed);
    float p = pick(v, 1.0f, 1.12f, 0.9f);
    switch (kind) {
    case 1: { // marsh bubbles: two rising bloops
        float gap = pick(v, 0.09f, 0.07f, 0.11f);
        addTone(clip, sweep(waveSine, 0.0f, 0.14f, 220.0f * p, 620.0f * p * rngAround(r, 0.1f), 0.8f,
                            0.04f * rngAround(r, 0.2f)));
        // The second bloop starts and ends higher than the first, and gap, which depends on the
        // variation, sets the rhythm of the pair.
        addTone(clip, sweep(waveSine, gap, 0.16f, 300.0f * p, 900.0f * p * rngAround(r, 0.1f),
                            0.7f * rngAround(r, 0.2f), 0.04f * rngAround(r, 0.2f)));
        // The echo runs once both bloops are in the clip, so it repeats the pair and not just the
        // first.
        clipEcho(clip, 0.06f * rngAround(r, 0.2f), 0.25f, 0.3f, true);
        break;
    }
    case 2: { // a breathy whoosh rising out of the fog
        Tone rise = noise(0.0f, 0.4f, filterBand, 400.0f * p, 2200.0f * p * rngAround(r, 0.15f), 2.5f, 0.8f, 0.0f,
                          rngNext(r));
        rise.env = Envelope{0.18f * rngAround(r, 0.2f), 0.08f, 0.0f, 0.1f};
        addTone(clip, rise);
        Tone tone = sweep(waveSine, 0.04f + 0.03f * rngUnit(r), 0.35f, 330.0f * p, 500.0f * p, 0.3f, 0.0f);
        tone.env = Envelope{0.15f, 0.08f, 0.0f, 0.1f};
        addTone(clip, tone);
        fenReverb(clip, 0.2f);
        break;
    }
    case 3: { // a short eerie "ooo" bending up
        Tone ooo = sweep(waveTriangle, 0.0f, 0.4f, 392.0f * p, 523.0f * p, 0.6f, 0.0f);
        // The glide takes about half of the 0.4 s, so the tone reaches its upper pitch, a fourth
        // above the start, and holds it with vibrato.
        ooo.sweepTime = 0.2f * rngAround(r, 0.25f);
        ooo.env = Envelope{0.06f * rngAround(r, 0.3f), 0.15f, 0.3f * rngAround(r, 0.3f), 0.15f};
        ooo.vibratoHz = 5.5f * rngAround(r, 0.15f);
        ooo.vibratoSemis = 0.4f;
        ooo.filter = filterLow;
        ooo.cutoff = 1800.0f * rngAround(r, 0.25f);
        addTone(clip, ooo);
        fenReverb(clip, 0.22f);
        break;
    }
    default: { // the big ghost: a growl whose throat, not its rumble, carries it
        // This case uses two pitches instead of the three of p: variation 1 is the higher, and any
        // other is 0.84 of it.
        float q = v == 1 ? 1.0f : 0.84f;
        Tone growl = sweep(waveSaw, 0.0f, 0.5f, 70.0f * q, 95.0f * q, 0.15f, 0.0f);
        growl.env = Envelope{0.07f, 0.14f * rngAround(r, 0.2f), 0.0f, 0.1f};
        growl.filter = filterLow;
        growl.cutoff = 900.0f;
        growl.cutoffEnd = 1500.0f;
        growl.vibratoHz = 11.0f * rngAround(r, 0.15f);
        growl.vibratoSemis = 0.8f;
        addTone(clip, growl);
        // The copy is taken once pitch, envelope and vibrato are set, so both voices move
        // together, including their random values. A change to those fields above alters the
        // throat too. The throat then gets its own band and six times the gain, 0.9 against 0.15.
        Tone throat = growl;
        throat.gain = 0.9f;
        throat.filter = filterBand;
        throat.cutoff = 600.0f * rngAround(r, 0.15f);
        throat.cutoffEnd = 850.0f * rngAround(r, 0.15f);
        throat.resonance = 2.5f;
        throat.drive = 2.0f;
        addTone(clip, throat);
        Tone breath = noise(0.02f, 0.45f, filterBand, 1200.0f * rngAround(r, 0.2f), 700.0f, 1.2f, 0.12f, 0.12f,
                            rngNext(r));
        breath.env.attack = 0.06f;
        addTone(clip, breath);
        fenReverb(clip, 0.08f);
        break;
    }
    }
}

// ---- Building and selling --------------------------------------------------

// A wooden set-down followed by the tower kind's own little chime. Plays
// at a fifth of full volume, so it is made dense and bright.
static void placeTower(Clip& clip, int32_t kind, int32_t v, uint32_t seed) {
    Rng r = rngMake(seed);
    Impact setDown = {};
    setDown.clickSeconds = 0.003f;
    setDown.clickHz = 1500.0f;
    setDown.clickGain = 0.5f;
    setDown.bodyFrom = 200.0f;
    setDown.bodyTo = 110.0f;
    setDown.bodySweep = 0.05f;
    setDown.bodyDecay = 0.04f;
    setDown.bodyGain = 0.7f;
    setDown.drive = 2.5f;
    setDown.overtones = 0.6f;
    setDown.tailHz = 900.0f;
    setDown.tailDecay = 0.015f;
    setDown.tailGain = 0.5f;
    setDown.seed = rngNext(r);
    addImpact(clip, setDown);
    // The chime is root, fifth and octave. Kind 1 plays 880, 1320 and 1760 Hz, starting at 0.04,
    // 0.10 and 0.16 s and moving from left to right.
    float root = kind == 1 ? 880.0f : (kind == 2 ? 1318.5f : 587.3f);
    static const float steps[3] = {1.0f, 1.5f, 2.0f};
    for (int32_t i = 0; i < 3; i++) {
        Bell b = bell(0.04f + 0.06f * (float)i, 0.5f, root * steps[i], 0.35f, 0.13f, 0.7f);
        b.pan = -0.3f + 0.3f * (float)i;
        addBell(clip, b);
    }
    fenReverb(clip, 0.1f);
}

// Coins: quick metallic pings falling, pitched by tower kind.
static void sellTower(Clip& clip, int32_t kind, int32_t v, uint32_t seed) {
    Rng r = rngMake(seed);
    float root = kind == 1 ? 1975.5f : (kind == 2 ? 2349.3f : 1661.2f);
    // The pitches drop by a fourth and then come partly back. Kind 1 plays 1975.5, about 1481.6
    // and about 1758.2 Hz.
    static const float steps[3] = {1.0f, 0.75f, 0.89f};
    for (int32_t i = 0; i < 3; i++) {
        float at = 0.06f * (float)i;
        // Both ends of the sweep are the same, so there is no glide; sweep() serves here for its
        // quick attack and decay.
        Tone coin = sweep(waveSine, at, 0.4f, root * steps[i], root * steps[i], 0.45f, 0.08f);
        coin.fmRatio = 1.41f;
        coin.fmIndex = 1.5f;
        coin.fmIndexEnd = 0.2f;
        coin.pan = -0.3f + 0.3f * (float)i;
        addTone(clip, coin);
        Tone clink = noise(at, 0.004f, filterBand, 5000.0f, 4000.0f, 0.8f, 0.25f, 0.0015f, rngNext(r));
        addTone(clip, clink);
    }
    fenReverb(clip, 0.15f);
}

// ---- Interface ---------------------------------------------------------------

static void selectBlip(Clip& clip, int32_t kind, int32_t v, uint32_t seed) {
    Rng r = rngMake(seed);
    // A variation changes the whole pitch by a musical step, and the second voice follows it an
    // octave higher as a soft, shorter edge.
    float f = pick(v, 880.0f, 1046.5f, 1174.7f);
    addTone(clip, sweep(waveSine, 0.0f, 0.16f, f, f * rngAround(r, 0.03f) * 1.05f, 0.7f, 0.025f * rngAround(r, 0.25f)));
    addTone(clip, sweep(waveTriangle, 0.004f * rngUnit(r), 0.05f, f * 2.0f, f * 2.0f, 0.15f * rngAround(r, 0.4f),
                        0.01f));
}

static void toggleClick(Clip& clip, int32_t kind, int32_t v, uint32_t seed) {
    // Variation 1 rises by a fifth, from 660 to 990 Hz. Any other value plays the same two notes
    // the other way round, so the pair is told apart by direction.
    bool on = v == 1;
    float a = on ? 660.0f : 990.0f, b = on ? 990.0f : 660.0f;
    addTone(clip, sweep(waveSine, 0.0f, 0.06f, a, a, 0.6f, 0.02f));
    addTone(clip, sweep(waveSine, 0.06f, 0.16f, b, b, 0.6f, 0.025f));
    addTone(clip, noise(0.0f, 0.015f, filterBand, 3000.0f, 3000.0f, 0.7f, 0.2f, 0.004f, seed));
}

// Refusals: low and dull, so they read as "no" without being harsh.
static void cantPlace(Clip& clip, int32_t kind, int32_t v, uint32_t seed) {
    for (int32_t i = 0; i < 2; i++) {
        // The buzzes start 0.13 s apart and last 0.11 s, which leaves a gap of 20 ms. Without it
        // they would run together into one long note.
        Tone buzz = sweep(waveSquare, 0.13f * (float)i, 0.11f, 185.0f, 175.0f, 0.5f, 0.0f);
        buzz.env = Envelope{0.004f, 0.0f, 1.0f, 0.03f};
        buzz.filter = filterLow;
        buzz.cutoff = 1200.0f;
        addTone(clip, buzz);
    }
}

static void cantUpgrade(Clip& clip, int32_t kind, int32_t v, uint32_t seed) {
    Tone first = sweep(waveTriangle, 0.0f, 0.15f, 440.0f, 440.0f, 0.6f, 0.0f);
    first.env = Envelope{0.005f, 0.0f, 1.0f, 0.04f};
    addTone(clip, first);
    // The second note starts 10 ms after the first one's length ends, about four semitones lower,
    // and sinks a further semitone.
    Tone second = sweep(waveTriangle, 0.16f, 0.22f, 349.2f, 330.0f, 0.6f, 0.0f);
    second.env = Envelope{0.005f, 0.1f, 0.4f, 0.08f};
    addTone(clip, second);
}

// Heard at every warning, autosaves included: brief and gentle.
static void nope(Clip& clip, int32_t kind, int32_t v, uint32_t seed) {
    Tone blip = sweep(waveSine, 0.0f, 0.2f, 520.0f, 390.0f, 0.7f, 0.05f);
    blip.env.attack = 0.006f;
    addTone(clip, blip);
    // The triangle starts and ends an octave below the sine, 260 and 195 Hz against 520 and 390,
    // so it adds body without a second melody.
    addTone(clip, sweep(waveTriangle, 0.0f, 0.16f, 260.0f, 195.0f, 0.2f, 0.04f));
}

// Long enough (over a second) that a crowded mixer still plays it.
static void takeDamage(Clip& clip, int32_t kind, int32_t v, uint32_t seed) {
    Rng r = rngMake(seed);
    Impact hit = {};
    hit.clickSeconds = 0.003f;
    hit.clickHz = 1000.0f;
    hit.clickGain = 0.5f;
    hit.bodyFrom = 170.0f;
    hit.bodyTo = 80.0f;
    hit.bodySweep = 0.15f;
    hit.bodyDecay = 0.08f;
    hit.bodyGain = 0.7f;
    hit.drive = 3.5f;
    hit.overtones = 0.7f;
    hit.tailHz = 1200.0f;
    hit.tailDecay = 0.05f;
    hit.tailGain = 0.45f;
    hit.seed = rngNext(r);
    addImpact(clip, hit);
    // This voice and the next stay about a semitone apart, 330 over 311.1 Hz at the start and
    // 233.1 over 220 at the end, and that rough interval makes the hit sound hurt. Their sweepTime
    // must stay equal, or the interval would drift during the fall.
    Tone ow = sweep(waveTriangle, 0.05f, 0.5f, 330.0f, 233.1f, 0.55f, 0.2f);
    ow.sweepTime = 0.3f;
    addTone(clip, ow);
    Tone low = sweep(waveTriangle, 0.05f, 0.5f, 311.1f, 220.0f, 0.4f, 0.2f);
    low.sweepTime = 0.3f;
    addTone(clip, low);
    fenReverb(clip, 0.22f);
}

// A rising sparkle; over a second so it is never dropped.
static void upgrade(Clip& clip, int32_t kind, int32_t v, uint32_t seed) {
    static const float notes[5] = {74.0f, 78.0f, 81.0f, 86.0f, 90.0f};
    for (int32_t i = 0; i < 5; i++) {
        // The last bell starts at 0.24 s and lasts 0.8 s, so the bells alone reach 1.04 s. Shorter
        // bells or closer steps would bring the sound under the second it has to exceed.
        Bell b = bell(0.06f * (float)i, 0.8f, midiToHz(notes[i]), 0.3f, 0.2f, 0.5f);
        b.pan = -0.4f + 0.2f * (float)i;
        addBell(clip, b);
    }
    // One noise voice is all that needs a seed, so the seed is used directly without a generator.
    Tone shimmer = noise(0.0f, 0.5f, filterBand, 6000.0f, 8000.0f, 1.0f, 0.08f, 0.15f, seed);
    shimmer.env.attack = 0.1f;
    addTone(clip, shimmer);
    fenReverb(clip, 0.25f);
}

// ---- Longer moments ---------------------------------------------------------

// Bright bell arpeggios in D major for a cleared wave.
static void reveal(Clip& clip, int32_t kind, int32_t v, uint32_t seed) {
    static const float first[5] = {86.0f, 90.0f, 93.0f, 98.0f, 102.0f};
    static const float second[5] = {93.0f, 90.0f, 86.0f, 93.0f, 98.0f};
    // Variation 1 climbs steadily. Any other value dips first and then climbs, through 81, 78, 74,
    // 81 and 86 once the octave is taken off below.
    const float* notes = v == 1 ? first : second;
    for (int32_t i = 0; i < 5; i++) {
        Bell b = bell(0.08f * (float)i, 1.0f, midiToHz(notes[i] - 12.0f), 0.3f, 0.25f, 0.6f);
        b.pan = (i % 2 == 0 ? -0.3f : 0.3f);
        addBell(clip, b);
    }
    Tone shimmer = noise(0.0f, 0.8f, filterBand, 7000.0f, 9000.0f, 1.0f, 0.06f, 0.25f, seed);
    shimmer.env.attack = 0.2f;
    addTone(clip, shimmer);
    // The delay of 0.16 s is two steps of 0.08 s, so the first bell's echo falls on the third bell
    // and the echoes join the rhythm. Change both values together.
    clipEcho(clip, 0.16f, 0.3f, 0.25f, true);
    fenReverb(clip, 0.25f);
}

// A gong struck with a soft mallet: inharmonic partials that bloom and
// ring out. Its level in play is low, so its weight sits in the partials
// a small speaker can play rather than in the fundamental.
static void waveStart(Clip& clip, int32_t kind, int32_t v, uint32_t seed) {
    static const float ratios[9] = {1.0f, 1.483f, 1.932f, 2.546f, 2.993f, 3.76f, 4.98f, 6.13f, 7.4f};
    static const float levels[9] = {0.5f, 0.7f, 0.8f, 0.75f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f};
    for (int32_t i = 0; i < 9; i++) {
        // The time constant shrinks as the partials rise, from 1.2 s for the first to about 0.35 s
        // for the ninth, so the gong darkens while it rings.
        Tone partial = sweep(waveSine, 0.0f, 2.7f, 110.0f * ratios[i], 109.0f * ratios[i], 0.3f * levels[i],
                             1.2f / (1.0f + 0.3f * (float)i));
        // The attack grows from 10 ms for the lowest partial to 170 ms for the highest. This
        // staggered entry is the bloom after the stroke.
        partial.env.attack = 0.01f + 0.02f * (float)i;
        // After 2.7 s the lowest partial is still at about a tenth of its level, so the 20 ms
        // release of sweep() would cut it off audibly.
        partial.env.release = 0.5f;
        partial.vibratoHz = 0.7f + 0.3f * (float)i;
        partial.vibratoSemis = 0.03f;
        partial.pan = (i % 2 == 0 ? -0.2f : 0.2f);
        addTone(clip, partial);
    }
    Tone mallet = noise(0.0f, 0.02f, filterBand, 700.0f, 500.0f, 0.8f, 0.5f, 0.006f, seed);
    addTone(clip, mallet);
    Tone shimmer = noise(0.05f, 2.0f, filterBand, 2200.0f, 1600.0f, 2.0f, 0.1f, 0.5f, seed + 1u);
    shimmer.env.attack = 0.2f;
    addTone(clip, shimmer);
    // A metal sheet driven hard: the saturation thickens it, which is
    // what lets it be heard at all at its small table volume.
    clipDrive(clip, 3.0f);
    // The reverb follows the drive, so the saturation thickens the gong and leaves the decaying
    // tail alone.
    fenReverb(clip, 0.25f);
}

// A short brassy fanfare with bells on top.
static void win(Clip& clip, int32_t kind, int32_t v, uint32_t seed) {
    // Times are in seconds from the start of the clip. The last note starts at 1.28 s, the figure
    // used again for the chord and the bells below, so the three must move together.
    struct Note { float at, length, midi; };
    static const Note melody[6] = {
        {0.0f, 0.14f, 69.0f}, {0.16f, 0.14f, 69.0f}, {0.32f, 0.14f, 69.0f},
        {0.48f, 0.5f, 74.0f}, {1.0f, 0.25f, 78.0f}, {1.28f, 1.2f, 81.0f},
    };
    for (int32_t i = 0; i < 6; i++) {
        for (int32_t voice = 0; voice < 2; voice++) {
            // Each note is two saws, one 0.4 percent sharp and on the other side. At MIDI note 69,
            // 440 Hz, they beat slightly under twice a second, which makes a single line sound
            // like a section.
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
        Tone pad = toneMake(waveTriangle, 1.28f, 1.3f, midiToHz(chord[i]), 0.2f);
        pad.env = Envelope{0.05f, 0.5f, 0.4f, 0.5f};
        addTone(clip, pad);
    }
    for (int32_t i = 0; i < 4; i++) {
        addBell(clip, bell(1.28f + 0.07f * (float)i, 1.3f, midiToHz(86.0f + (float)(i % 2) * 4.0f + (float)(i / 2) * 3.0f),
                           0.15f, 0.35f, 0.5f));
    }
    fenReverb(clip, 0.22f);
}

// The refusal of the content rating: a sudden, loud, rough shriek.
static void jumpscare(Clip& clip, int32_t kind, int32_t v, uint32_t seed) {
    static const float detune[4] = {1.0f, 1.013f, 0.987f, 1.5f};
    for (int32_t i = 0; i < 4; i++) {
        // Three voices crowd around 900 Hz, at 888.3, 900 and 911.7, and beat roughly against each
        // other; the fourth lies a fifth above. Each rises by half its frequency in the first
        // quarter second.
        Tone shriek = sweep(waveSaw, 0.0f, 1.2f, 900.0f * detune[i], 1350.0f * detune[i], 0.3f, 0.0f);
        shriek.sweepTime = 0.25f;
        shriek.env = Envelope{0.004f, 0.5f, 0.35f, 0.35f};
        // Each voice wobbles at its own rate, from 13 to 16 Hz, so the vibratos do not line up
        // into one smooth pulse.
        shriek.vibratoHz = 13.0f + (float)i;
        shriek.vibratoSemis = 1.2f;
        shriek.filter = filterBand;
        shriek.cutoff = 2500.0f;
        shriek.cutoffEnd = 1800.0f;
        shriek.resonance = 1.2f;
        shriek.pan = -0.5f + 0.33f * (float)i;
        addTone(clip, shriek);
    }
    Tone scream = noise(0.0f, 1.2f, filterBand, 3000.0f, 1500.0f, 2.0f, 0.6f, 0.5f, seed);
    addTone(clip, scream);
    Impact slam = {};
    slam.clickSeconds = 0.004f;
    slam.clickHz = 1200.0f;
    slam.clickGain = 0.6f;
    slam.bodyFrom = 130.0f;
    slam.bodyTo = 50.0f;
    slam.bodySweep = 0.3f;
    slam.bodyDecay = 0.15f;
    slam.bodyGain = 1.0f;
    slam.drive = 2.0f;
    slam.overtones = 0.5f;
    // The scream already uses the seed itself, so the impact takes the next one and its click gets
    // different noise.
    slam.seed = seed + 1u;
    addImpact(clip, slam);
    // The drive works on the sum of all voices, so they distort each other into one rough sound.
    // The reverb comes after it and stays undistorted.
    clipDrive(clip, 2.5f);
    fenReverb(clip, 0.12f);
}

// ---- Lookup -------------------------------------------------------------------

static const Recipe recipes[] = {
    {"music", renderMusic, musicSeconds, 0.0f, familyMusic, 0.3f},
    {"jumpscare", jumpscare, 1.8f, 0.0f, familyScare, 0.5f},
    {"nope", nope, 0.6f, 0.0f, familyEvent, 0.5f},
    {"takeDamage", takeDamage, 2.0f, 1.05f, familyEvent, 0.5f},
    {"upgrade", upgrade, 2.0f, 1.05f, familyEvent, 0.5f},
    {"cantUpgrade", cantUpgrade, 0.9f, 0.0f, familyEvent, 0.5f},
    {"cantPlace", cantPlace, 0.9f, 0.0f, familyEvent, 0.5f},
    {"reveal", reveal, 2.0f, 0.0f, familyEvent, 0.5f},
    {"select", selectBlip, 0.5f, 0.0f, familyEvent, 0.5f},
    {"die", enemyDie, 0.99f, 0.0f, familyCombat, 0.5f},
    {"placeTower", placeTower, 0.99f, 0.0f, familyEvent, 0.5f},
    {"win", win, 4.0f, 0.0f, familyEvent, 0.5f},
    {"sellTower", sellTower, 0.99f, 0.0f, familyEvent, 0.5f},
    // Shots last no longer than their tower's quickest shot interval.
    {"shoot/1", shootRapid, 0.2f, 0.0f, familyCombat, 0.5f},
    {"shoot/2", shootFreeze, 0.3f, 0.0f, familyCombat, 0.5f},
    {"shoot/3", shootBomb, 0.99f, 0.0f, familyCombat, 0.5f},
    {"spawnEnemy", enemySpawn, 0.99f, 0.0f, familyCombat, 0.5f},
    {"enemyHit", enemyHit, 0.5f, 0.0f, familyCombat, 0.5f},
    {"toggle", toggleClick, 0.5f, 0.0f, familyEvent, 0.5f},
    {"waveStart", waveStart, 4.0f, 0.0f, familyEvent, 0.5f},
};

// Gives the loudness level for a family. The default covers familyMusic and any value without a
// case, and familyName falls back the same way, so a new family needs a case in both.
float familyLufs(Family family) {
    switch (family) {
    case familyCombat: return combatLufs;
    case familyEvent: return eventLufs;
    case familyScare: return scareLufs;
    default: return musicLufs;
    }
}

const char* familyName(Family family) {
    switch (family) {
    case familyCombat: return "combat";
    case familyEvent: return "event";
    case familyScare: return "scare";
    default: return "music";
    }
}

// Returns the table entry for a path such as "assets/audio/die/2/3.ogg", or null for another
// prefix or an unknown name. kind and variation are written on success alone, so a caller must
// test the result before using them.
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
        // All characters of the recipe's name have matched by now, so this reads at most the
        // path's terminator.
        char next = name[length];
        // The name must end at a slash or a dot; otherwise "die" would also match a longer word
        // that starts with it.
        if (next != '/' && next != '.') continue;
        // The longest match wins, so the table's order does not matter should one name be the
        // beginning of another up to a slash.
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
    // Characters that are not digits are stepped over one at a time, and strtol moves the cursor
    // past a whole number, so "/2/3.ogg" gives 2 and 3. Reading stops after two numbers.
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
        // A single number serves as both values, since some recipes look at the kind and others at
        // the variation: "placeTower/2.ogg" needs it as the kind, "select/2.ogg" as the variation.
        kind = numbers[0];
        variation = numbers[0];
    } else {
        // Two numbers are taken in order. A path with none, such as "nope.ogg", also comes here
        // and gives 0 for both.
        kind = numbers[0];
        variation = numbers[1];
    }
    return found;
}
