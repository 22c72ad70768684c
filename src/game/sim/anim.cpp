/*
 * Turns a time or a progress into a truncated frame number, then passes it through one shared step
 * that wraps or holds it. A null or frameless animation gives 0 before that step divides by the
 * frame count.
 */
#include "game/sim/anim.h"

// Truncation toward zero with a defined result for any float.
static int32_t truncToInt(float v) {
    if (!(v == v)) return 0;
    if (v >= 2147483520.0f) return 2147483520;
    if (v <= -2147483520.0f) return -2147483520;
    return (int32_t)v;
}

static int32_t finishIndex(const Animation* animation, int32_t i) {
    int32_t count = animation->frameCount;
    if (animation->loops) {
        i = i % count;
    } else if (i > count - 1) {
        i = count - 1;
    }
    // The last index shows frame 0 instead: of 4 frames, index 3 becomes 0, whether it was wrapped
    // or held there.
    if (animation->restOnFirstFrame && i == count - 1) i = 0;
    return i;
}

int32_t animFrameAtTime(const Animation* animation, float t) {
    if (!animation || animation->frameCount <= 0) return 0;
    float rate = (float)(10.0 * (double)animation->speed);
    return finishIndex(animation, truncToInt(rate * t));
}

int32_t animFrameAtProgress(const Animation* animation, float p) {
    if (!animation || animation->frameCount <= 0) return 0;
    return finishIndex(animation, truncToInt((float)(animation->frameCount - 1) * p));
}
