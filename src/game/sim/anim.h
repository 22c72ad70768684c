// Animations as timing: which of its frames an animation shows at a time or
// a progress. The simulation reads it (a tower's gun is busy while its
// animation runs); the sprite sheet (game/view/sprites.h) fills it in, and
// the frame hands the game record the sheet's slots.
#pragma once

#include <stdint.h>

const int32_t animNameSize = 256;
const int32_t maxAnimFrames = 256;

struct Animation {
    char name[animNameSize];
    int32_t frameIndices[maxAnimFrames];
    int32_t frameCount;
    float speed;
    bool loops;
    bool restOnFirstFrame;
};

// Animation ids: index into animSlots. Enemy type n uses id n.
enum AnimId : int32_t {
    animNone = 0,
    animEnemy1 = 1,
    animEnemy2 = 2,
    animEnemy3 = 3,
    animEnemy4 = 4,
    animBullet3 = 5,
    animTower3 = 6,
    animTower1Gun = 7,
    animTower2Gun = 8,
};

// Index into the animation's frameIndices for a time or a progress (0..1).
int32_t animFrameAtTime(const Animation* animation, float t);
int32_t animFrameAtProgress(const Animation* animation, float p);
