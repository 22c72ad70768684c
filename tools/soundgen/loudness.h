// Loudness as listeners hear it, by EBU R128 / ITU-R BS.1770 (libebur128):
// K-weighted, in LUFS. Short sounds are judged by their loudest 400 ms,
// the music by its whole loop.
#pragma once

#include <stdint.h>

#include "soundgen/dsp.h"

const float silentLufs = -120.0f;

// The loudest 400 ms window (momentary loudness), or the whole clip when it
// is shorter than that.
float loudestLufs(const Clip& clip);
// Integrated (gated) loudness of frames [from, to).
float integratedLufs(const Clip& clip, int32_t from, int32_t to);
// Integrated loudness of everything but frames [from, to).
float integratedLufsExcept(const Clip& clip, int32_t from, int32_t to);
// Loudness range in LU: how far the quiet passages drop below the loud.
float loudnessRange(const Clip& clip);
