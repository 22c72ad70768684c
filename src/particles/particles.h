// Particle bursts: a fixed pool of emitter instances, each copied from a
// catalog-bound definition, emitting all of its particles at once and freeing
// itself when the last one has died.
#pragma once

#include <stdint.h>

#include "math/math.h"

struct Catalog;
struct SpriteParams;

struct Particle {
    bool active;
    float x, y;
    int32_t colour;  // 0xAARRGGBB
    float scale;
    float alpha;
    float age;       // seconds
    float lifetime;  // seconds
    Vec2 velocity0, velocity1;  // pixels per 1/60 s
    float scale0, scale1;
};

const int32_t emitterFrameNameSize = 256;

// Serves both as a definition bound to a catalog and as a live instance.
struct Emitter {
    bool active;
    bool burst;
    float x, y;
    float angleMin, angleMax;  // degrees, 0 along +x, 90 along +y
    float speed0Min, speed0Max;
    float speed1Min, speed1Max;
    float scale0Min, scale0Max;
    float scale1Min, scale1Max;
    float lifetimeMin, lifetimeMax;
    float fadeInTime, fadeOutTime;
    char frameName[emitterFrameNameSize];  // empty: circles
    int32_t startColour, endColour;
    Particle* particles;  // owned by an instance
    int32_t particlesMax;
    int32_t liveCount;
    int32_t toEmit;
};

struct ParticlePool {
    Emitter* emitters;
    int32_t count;
};

extern ParticlePool* particlePool;

// The sprite frames that bursts with a frame name draw, handed in by the
// owner of the sprite sheet: a lookup by name (null for an unknown name) and
// the drawing of a found frame centred on (x, y). The frame is opaque here.
// Without them such bursts are not drawn; circles need neither.
struct ParticleFrames {
    const void* (*find)(const char* name);
    void (*draw)(const void* frame, float x, float y, const SpriteParams* params);
};

extern ParticleFrames particleFrames;

const int32_t particlePoolSize = 256;
// Catalog values beyond these are capped when a burst is spawned, so that a
// typo cannot exhaust memory or keep a burst alive for ever.
const int32_t particlesPerBurstLimit = 1024;
const float particleLifetimeLimit = 60.0f;

// Allocates the pool zero-filled (the game passes particlePoolSize). Calling
// it again releases the previous pool first.
void initParticlePool(int32_t count);
// Clears the definition's catalog, registers the path for hot reload and
// binds the eighteen catalog variables. Nothing is read yet.
void defineEmitter(Emitter* definition, Catalog* catalog, const char* path);
// First free pool entry as a copy of the definition, or null when the pool is
// full. The caller sets x, y and burst.
Emitter* spawnEmitter(Emitter* definition);
// One simulation step; stepScale is the step's length relative to 1/60 s.
void updateParticles(float stepScale);
void drawParticles();
