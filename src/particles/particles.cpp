/*
 * Runs short particle bursts from a fixed pool of emitters. defineEmitter ties a definition to a
 * catalog file, and spawnEmitter copies it into a free pool slot, so later changes to the
 * definition leave running bursts alone. The caller then sets position and burst on the returned
 * instance. updateParticles emits, moves and ages the particles and gives the slot back when the
 * last one has died; drawParticles only reads. The pool must be made with initParticlePool first,
 * otherwise spawning returns null and the other two do nothing.
 */
#include "particles/particles.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "catalog/catalog.h"
#include "plat/plat.h"
#include "renderer/renderer.h"

ParticlePool* particlePool = nullptr;
// Hooks for looking up and drawing a named frame. They start out null, and bursts with a frame
// name are not drawn until both are set.
ParticleFrames particleFrames = {};

// May be called again to resize or empty the pool. The old particle arrays go first, since only
// the emitters point to them, and Emitter pointers handed out earlier become invalid.
void initParticlePool(int32_t count) {
    if (particlePool) {
        for (int32_t i = 0; i < particlePool->count; i++) free(particlePool->emitters[i].particles);
        free(particlePool->emitters);
        free(particlePool);
    }
    if (count < 0) count = 0;
    particlePool = (ParticlePool*)calloc(1, sizeof(ParticlePool));
    PLAT_ASSERT(particlePool != nullptr);
    // Asks for at least one record because calloc may return null for size 0, which the assert
    // would take for a failure.
    particlePool->emitters = (Emitter*)calloc((size_t)(count > 0 ? count : 1), sizeof(Emitter));
    PLAT_ASSERT(particlePool->emitters != nullptr);
    particlePool->count = count;
}

// Passes the addresses of the definition's own fields, so the definition must stay in place for as
// long as the catalog may write to it.
void defineEmitter(Emitter* definition, Catalog* catalog, const char* path) {
    initCatalog(catalog, path);
    hotReloadRegister(path);
    attachIntVar(catalog, &definition->startColour, "startColour");
    attachIntVar(catalog, &definition->endColour, "endColour");
    attachFloatVar(catalog, &definition->lifetimeMin, "lifetimeMin");
    attachFloatVar(catalog, &definition->lifetimeMax, "lifetimeMax");
    attachIntVar(catalog, &definition->particlesMax, "particlesMax");
    attachFloatVar(catalog, &definition->angleMin, "angleMin");
    attachFloatVar(catalog, &definition->angleMax, "angleMax");
    attachFloatVar(catalog, &definition->speed0Min, "speed0Min");
    attachFloatVar(catalog, &definition->speed0Max, "speed0Max");
    attachFloatVar(catalog, &definition->speed1Min, "speed1Min");
    attachFloatVar(catalog, &definition->speed1Max, "speed1Max");
    attachFloatVar(catalog, &definition->scale0Min, "scale0Min");
    attachFloatVar(catalog, &definition->scale0Max, "scale0Max");
    attachFloatVar(catalog, &definition->scale1Min, "scale1Min");
    attachFloatVar(catalog, &definition->scale1Max, "scale1Max");
    attachFloatVar(catalog, &definition->fadeInTime, "fadeInTime");
    attachFloatVar(catalog, &definition->fadeOutTime, "fadeOutTime");
    attachStringVar(catalog, definition->frameName, emitterFrameNameSize, "frameName");
}

static void capLifetime(float* value, const char* name) {
    // NaN is tested first because it compares false with everything and would slip through the
    // limit check below. Negative lifetimes pass unchanged; updateParticle deals with them.
    if (isnan(*value)) {
        printf("Emitter %s is not a number; using 0\n", name);
        *value = 0.0f;
    } else if (*value > particleLifetimeLimit) {
        printf("Emitter %s %g is above %g; using %g\n", name, (double)*value,
               (double)particleLifetimeLimit, (double)particleLifetimeLimit);
        *value = particleLifetimeLimit;
    }
}

// Caps the definition itself, so a bad value is reported once per catalog
// load rather than at every impact.
static void capDefinition(Emitter* definition) {
    // Only the upper side is capped here; spawnEmitter turns a negative count into 0.
    if (definition->particlesMax > particlesPerBurstLimit) {
        printf("Emitter particlesMax %d is above %d; using %d\n", definition->particlesMax,
               particlesPerBurstLimit, particlesPerBurstLimit);
        definition->particlesMax = particlesPerBurstLimit;
    }
    capLifetime(&definition->lifetimeMin, "lifetimeMin");
    capLifetime(&definition->lifetimeMax, "lifetimeMax");
}

// Returns null when there is no pool or all slots are busy, and the burst is then lost, so callers
// must check. The instance belongs to the pool and must not be freed by them.
Emitter* spawnEmitter(Emitter* definition) {
    if (!particlePool) return nullptr;
    Emitter* instance = nullptr;
    for (int32_t i = 0; i < particlePool->count; i++) {
        if (!particlePool->emitters[i].active) {
            instance = &particlePool->emitters[i];
            break;
        }
    }
    if (!instance) return nullptr;
    // Has to run before the count and lifetimes are read below, or the copy would carry the
    // uncapped values.
    capDefinition(definition);

    // Overwrites no live array: a slot becomes inactive only after updateParticles has freed its
    // particles. It also clears x, y and burst, which the caller must set afterwards; without
    // burst nothing is emitted and the slot stays taken.
    memset(instance, 0, sizeof(*instance));
    instance->active = true;
    // With a count of 0 no array is allocated, and the next update releases the slot straight
    // away.
    int32_t count = definition->particlesMax > 0 ? definition->particlesMax : 0;
    if (count > 0) {
        instance->particles = (Particle*)calloc((size_t)count, sizeof(Particle));
        PLAT_ASSERT(instance->particles != nullptr);
    }
    instance->particlesMax = count;
    instance->toEmit = count;
    instance->angleMin = definition->angleMin;
    instance->angleMax = definition->angleMax;
    instance->speed0Min = definition->speed0Min;
    instance->speed0Max = definition->speed0Max;
    instance->speed1Min = definition->speed1Min;
    instance->speed1Max = definition->speed1Max;
    instance->scale0Min = definition->scale0Min;
    instance->scale0Max = definition->scale0Max;
    instance->scale1Min = definition->scale1Min;
    instance->scale1Max = definition->scale1Max;
    instance->lifetimeMin = definition->lifetimeMin;
    instance->lifetimeMax = definition->lifetimeMax;
    instance->startColour = definition->startColour;
    instance->endColour = definition->endColour;
    instance->fadeInTime = definition->fadeInTime;
    instance->fadeOutTime = definition->fadeOutTime;
    memcpy(instance->frameName, definition->frameName, emitterFrameNameSize);
    // Guarantees an end to the string even if the definition's name fills the whole buffer.
    instance->frameName[emitterFrameNameSize - 1] = 0;
    return instance;
}

static void fillParticle(Emitter* e, Particle* p) {
    p->active = true;
    p->x = e->x;
    p->y = e->y;
    // Drawn in this order so that a seeded generator gives the same burst.
    float angle = randomRange(e->angleMin, e->angleMax);
    float s0 = randomRange(e->speed0Min, e->speed0Max);
    float s1 = randomRange(e->speed1Min, e->speed1Max);
    float radians = toRadians(angle);
    float c = cosf(radians);
    float s = sinf(radians);
    // Both velocities share one direction and differ only in speed, so a particle speeds up or
    // slows down along a straight line.
    p->velocity0 = Vec2{c * s0, s * s0};
    p->velocity1 = Vec2{c * s1, s * s1};
    p->scale0 = randomRange(e->scale0Min, e->scale0Max);
    p->scale1 = randomRange(e->scale1Min, e->scale1Max);
    p->lifetime = randomRange(e->lifetimeMin, e->lifetimeMax);
    p->age = 0.0f;
    // Colour, scale and alpha are placeholders; the update that emits the particle also computes
    // them before it can be drawn.
    p->colour = 0;
    p->scale = 0.0f;
    p->alpha = 0.0f;
}

// One emission fills every free record yet counts as one particle; a burst's
// emissions therefore fill the whole array on its first update.
static void emitOnce(Emitter* e) {
    for (int32_t i = 0; i < e->particlesMax; i++) {
        if (!e->particles[i].active) fillParticle(e, &e->particles[i]);
    }
    // With 20 particles the first call fills all 20 records but counts 1. The other 19 calls find
    // none free and only raise the count, so liveCount matches the array once toEmit is 0.
    e->liveCount += 1;
    e->toEmit -= 1;
}

// Only marks the record as free; the array itself stays until the whole emitter is finished.
static void killParticle(Emitter* e, Particle* p) {
    p->active = false;
    e->liveCount -= 1;
}

static void updateParticle(Emitter* e, Particle* p, float stepScale, float step) {
    // A lifetime of 0 (or less) would divide by zero below; such a particle
    // dies before it is ever moved or drawn.
    if (!(p->lifetime > 0.0f)) {
        killParticle(e, p);
        return;
    }
    // Stays from 0 to below 1, since a particle that reaches its lifetime is killed at the end of
    // the same update. That keeps the colour blend in range.
    float f = p->age / p->lifetime;
    Vec2 v = lerpVec2(p->velocity0, p->velocity1, f);
    // Speeds are distances per step of 1/60 second, hence stepScale and not the seconds in step:
    // speed 3 at stepScale 2 moves 6.
    p->x += v.x * stepScale;
    p->y += v.y * stepScale;
    p->colour = (int32_t)lerpColour((uint32_t)e->startColour, (uint32_t)e->endColour, f);
    p->scale = lerp(p->scale0, p->scale1, f);
    // Fade-in wins where the two fades overlap. A fadeInTime of 0 never passes this test, so the
    // division is not reached with it.
    if (e->fadeInTime > p->age) {
        p->alpha = p->age / e->fadeInTime;
    } else if (p->age > p->lifetime - e->fadeOutTime) {
        // With lifetime 1, fadeOutTime 0.25 and age 0.9 this gives 0.1 / 0.25 = 0.4. A fadeOutTime
        // of 0 does not get here, because age is still below lifetime.
        p->alpha = (p->lifetime - p->age) / e->fadeOutTime;
    } else {
        p->alpha = 1.0f;
    }
    // Ageing comes last, so the first update shows the particle at age 0.
    p->age += step;
    if (p->age >= p->lifetime) killParticle(e, p);
}

void updateParticles(float stepScale) {
    if (!particlePool) return;
    // Converts to seconds: a stepScale of 1 is 1/60 second, so a lifetime of 0.5 lasts about 30
    // updates.
    float step = (float)(0.016666666666666666 * (double)stepScale);
    for (int32_t i = 0; i < particlePool->count; i++) {
        Emitter* e = &particlePool->emitters[i];
        if (!e->active) continue;
        // Emission comes before the particle loop so that new particles get their colour, scale
        // and alpha in this same update.
        if (e->burst) {
            while (e->toEmit > 0) emitOnce(e);
        }
        for (int32_t j = 0; j < e->particlesMax; j++) {
            Particle* p = &e->particles[j];
            if (p->active) updateParticle(e, p, stepScale, step);
        }
        // Both counts must be used up, or an emitter still waiting to emit would be released. From
        // here on the slot can be taken by another burst, so an old pointer to it may refer to a
        // different one.
        if (e->liveCount <= 0 && e->toEmit <= 0) {
            free(e->particles);
            e->particles = nullptr;
            e->active = false;
        }
    }
}

void drawParticles() {
    // Nothing would reach a target: skip the frame lookups as well.
    if (!particlePool || !renderer || !renderer->drawEnabled) return;
    for (int32_t i = 0; i < particlePool->count; i++) {
        Emitter* e = &particlePool->emitters[i];
        if (!e->active || e->liveCount <= 0) continue;
        // Without a frame name the particles are plain circles, with radius 5 at scale 1.
        if (e->frameName[0] == 0) {
            for (int32_t j = 0; j < e->particlesMax; j++) {
                Particle* p = &e->particles[j];
                if (p->active) drawCircle(p->x, p->y, 5.0f * p->scale, (uint32_t)p->colour);
            }
            continue;
        }
        if (!particleFrames.find || !particleFrames.draw) continue;
        // One lookup per burst and draw: the name is the same for all of them.
        const void* frame = particleFrames.find(e->frameName);
        // A name that find does not know leaves the burst undrawn, but it goes on ageing and frees
        // its slot as usual.
        if (!frame) continue;
        for (int32_t j = 0; j < e->particlesMax; j++) {
            Particle* p = &e->particles[j];
            if (!p->active) continue;
            SpriteParams params = defaultSpriteParams();
            params.scaleX = p->scale;
            params.scaleY = p->scale;
            params.tint = (uint32_t)p->colour;
            params.alpha = p->alpha;
            particleFrames.draw(frame, p->x, p->y, &params);
        }
    }
}
