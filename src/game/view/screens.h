// The screens around play, drawn into screenTarget, and the reward pictures.
#pragma once

#include <stdint.h>

#include "game/sim/snapshot.h"
#include "levels/rewards.h"
#include "math/math.h"
#include "renderer/renderer.h"

// One of the screens into screenTarget: refusal, title, reward or win, at
// the clocks the frame's last step left for its picture.
void drawScreens(const ShownClock& clock);
// The same at the record's clocks now.
void drawScreens();

// The title and the win screen move slowly and take a new pose ten times a
// second: the start of the pose realTime lies in. The paused board's
// pulsing icons keep the same poses.
float slowPoseTime(float realTime);

// The jump-scare screen takes a new shade at most this often a second, the
// common limit for flashing light.
const int32_t jumpScareShadesPerSecond = 3;
// Whether the shade changes at `seconds` since the screen first showed;
// lastPeriod holds the last change's period, -1 before the first.
bool jumpScareNewShade(double seconds, int64_t* lastPeriod);

// ---- Reward pictures (their tables in levels/rewards.h) -------------------------

// A layer's alpha, starting from alpha: 0 when hidden, fading over two
// seconds of waveTime when it left last; kept within 0..1.
float rewardLayerAlpha(int32_t layer, const int32_t* hiddenLayers, int32_t hiddenCount,
                       float waveTime, float alpha);
// The character's layers, bottom first, each centred on (x, y); params null
// means defaults, hiddenLayers null means none.
void drawRewardStack(int32_t character, float x, float y, const SpriteParams* params,
                     const int32_t* hiddenLayers, int32_t hiddenCount);
// Where the reward picture floats during play, bobbing with realTime.
Vec2 rewardAnchor();
