// Math primitives: random numbers, interpolation, easing, geometry, packed
// colours (0xAARRGGBB) and column-major 3x3 matrices.
#pragma once

#include <stdint.h>

struct Vec2 {
    float x, y;
};

struct Rect {
    float x, y, width, height;
};

// Column-major: element (row r, column c) at index r + 3c; 6 and 7 translate.
struct Mat3 {
    float m[9];
};

const float radToDeg = 57.2958f;
const float degToRad = 0.0174533f;
const float piApprox = 3.14159f;
const float halfPi = 1.570795f;

float randomUnit();
float randomRange(float a, float b);
int32_t randomInt(int32_t a, int32_t b);

float lerp(float a, float b, float t);
Vec2 lerpVec2(Vec2 a, Vec2 b, float t);
uint32_t lerpColour(uint32_t c1, uint32_t c2, float t);
uint32_t packArgb(uint8_t a, uint8_t r, uint8_t g, uint8_t b);
float toDegrees(float radians);
float toRadians(float degrees);

float distance(float x1, float y1, float x2, float y2);
float angleTo(float x1, float y1, float x2, float y2);
Vec2 directionTo(float x1, float y1, float x2, float y2);
bool pointInRect(float px, float py, float rx, float ry, float rw, float rh);
bool pointInCircle(float px, float py, float cx, float cy, float r);
bool circlesOverlap(float x1, float y1, float r1, float x2, float y2, float r2);

void vec2Set(Vec2* v, float x, float y);
void vec2Add(Vec2* v, Vec2 w);
void vec2Scale(Vec2* v, float s);
void rectSet(Rect* r, float x, float y, float width, float height);

void mat3Identity(Mat3* m);
void mat3Multiply(Mat3* m, const Mat3* b);
void mat3Ortho(Mat3* m, float w, float h);
void mat3Translate(Mat3* m, float tx, float ty);
void mat3Scale(Mat3* m, float sx, float sy);
void mat3Rotate(Mat3* m, float degrees);
// Applies m to the point (x, y, 1).
Vec2 mat3Apply(const Mat3* m, float x, float y);

float ease(float t, int32_t kind);
