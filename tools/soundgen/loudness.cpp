/*
 * Each public function measures a clip with a libebur128 state of its own, created, fed, queried
 * and destroyed within the call, so no measurement carries over to the next. They differ in the
 * mode requested and in the frames they feed.
 */
#include "soundgen/loudness.h"

#include <math.h>
#include <stdlib.h>

#include <ebur128.h>

namespace {

// 100 ms at 44100 Hz; the stereo buffer on the stack takes 35280 bytes.
const int32_t chunkFrames = 4410;

// Feeds frames [from, to) in chunks; the library wants them interleaved.
void feed(ebur128_state* state, const Clip& clip, int32_t from, int32_t to) {
    float buffer[chunkFrames * 2];
    for (int32_t at = from; at < to; at += chunkFrames) {
        int32_t count = to - at < chunkFrames ? to - at : chunkFrames;
        for (int32_t i = 0; i < count; i++) {
            buffer[i * 2] = clip.left[at + i];
            buffer[i * 2 + 1] = clip.right[at + i];
        }
        ebur128_add_frames_float(state, buffer, (size_t)count);
    }
}

// Silence measures as minus infinity; the finite floor lets callers subtract and compare levels.
float clampLufs(double lufs) {
    return isfinite(lufs) && lufs > silentLufs ? (float)lufs : silentLufs;
}

}  // namespace

float loudestLufs(const Clip& clip) {
    ebur128_state* state = ebur128_init(2, sampleRate, EBUR128_MODE_M);
    if (!state) return silentLufs;
    const int32_t window = sampleRate * 4 / 10;
    double best = -HUGE_VAL;
    if (clip.length < window) {
        feed(state, clip, 0, clip.length);
        // Rounds down, so the window never exceeds what was fed: 4410 frames give 100 ms. Under 45
        // frames it is 0 and best stays at silence.
        unsigned long ms = (unsigned long)((int64_t)clip.length * 1000 / sampleRate);
        if (ms > 0) ebur128_loudness_window(state, ms, &best);
    } else {
        // Slide the window in 10 ms steps.
        const int32_t hop = sampleRate / 100;
        feed(state, clip, 0, window);
        ebur128_loudness_momentary(state, &best);
        // The state remembers the last 400 ms, so feeding 441 new frames moves the window; 18522
        // frames give two steps after the first 17640.
        for (int32_t at = window; at + hop <= clip.length; at += hop) {
            feed(state, clip, at, at + hop);
            double value = -HUGE_VAL;
            ebur128_loudness_momentary(state, &value);
            if (value > best) best = value;
        }
    }
    ebur128_destroy(&state);
    return clampLufs(best);
}

float integratedLufs(const Clip& clip, int32_t from, int32_t to) {
    ebur128_state* state = ebur128_init(2, sampleRate, EBUR128_MODE_I | EBUR128_MODE_HISTOGRAM);
    if (!state) return silentLufs;
    feed(state, clip, from, to);
    double value = -HUGE_VAL;
    ebur128_loudness_global(state, &value);
    ebur128_destroy(&state);
    return clampLufs(value);
}

float integratedLufsExcept(const Clip& clip, int32_t from, int32_t to) {
    ebur128_state* state = ebur128_init(2, sampleRate, EBUR128_MODE_I | EBUR128_MODE_HISTOGRAM);
    if (!state) return silentLufs;
    // Both stretches go into one state, so gating spans them together and blocks at the join mix
    // frames from either side.
    feed(state, clip, 0, from);
    feed(state, clip, to, clip.length);
    double value = -HUGE_VAL;
    ebur128_loudness_global(state, &value);
    ebur128_destroy(&state);
    return clampLufs(value);
}

float loudnessRange(const Clip& clip) {
    ebur128_state* state = ebur128_init(2, sampleRate, EBUR128_MODE_LRA | EBUR128_MODE_HISTOGRAM);
    if (!state) return 0.0f;
    feed(state, clip, 0, clip.length);
    // A difference in LU, not a level, so it starts at zero and skips clampLufs.
    double value = 0.0;
    ebur128_loudness_range(state, &value);
    ebur128_destroy(&state);
    return (float)value;
}
