/*
 * Small stateless helpers for chance, blending, geometry, matrices and easing; only the random
 * functions depend on shared state, that of the C generator. The matrix builders multiply onto the
 * matrix they are given, so a chain starts with mat3Identity and the last call added is the first
 * to act on a point. Angles are radians in the geometry functions and degrees in mat3Rotate.
 */
#include "math/math.h"

#include <math.h>
#include <stdlib.h>

static const double piDouble = 3.141592653589793;

// ---- Random numbers ----------------------------------------------------------

float randomUnit() {
    // Fifteen bits from the C generator, whatever its RAND_MAX.
    int32_t r = (rand() >> 4) & 0x7FFF;
    // The divisor is the largest value the mask lets through, so the result stays within 0 to 1.
    return (float)r / 32767.0f;
}

float randomRange(float a, float b) {
    return a + randomUnit() * (b - a);
}

// Both ends can be returned but have half the weight of the values between them. For 0 to 2,
// results below 0.5 give 0, those from 0.5 to below 1.5 give 1, and the rest give 2.
int32_t randomInt(int32_t a, int32_t b) {
    // roundf rounds halves away from zero, which the callers rely on.
    return (int32_t)roundf(randomRange((float)a, (float)b));
}

// ---- Interpolation and conversion ---------------------------------------------

float lerp(float a, float b, float t) {
    // t is not clamped: values outside 0 to 1 run past a or b.
    return a + (b - a) * t;
}

Vec2 lerpVec2(Vec2 a, Vec2 b, float t) {
    Vec2 v = {lerp(a.x, b.x, t), lerp(a.y, b.y, t)};
    return v;
}

// Blends the four bytes separately, alpha included, so the channel order does not matter.
// Fractions are cut off: 0 to 255 at 0.5 is 127.5 and becomes 127. Keep t within 0 to 1, because a
// channel outside 0 to 255 wraps at the mask.
uint32_t lerpColour(uint32_t c1, uint32_t c2, float t) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        float a = (float)((c1 >> shift) & 0xFF);
        float b = (float)((c2 >> shift) & 0xFF);
        int32_t v = (int32_t)lerp(a, b, t);
        out |= ((uint32_t)v & 0xFF) << shift;
    }
    return out;
}

uint32_t packArgb(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
    return ((uint32_t)a << 24) | ((uint32_t)r << 16) | ((uint32_t)g << 8) | (uint32_t)b;
}

float toDegrees(float radians) {
    return (float)((double)radians * 57.2958);
}

float toRadians(float degrees) {
    return (float)((double)degrees * 0.0174533);
}

// ---- Geometry -------------------------------------------------------------------

float distance(float x1, float y1, float x2, float y2) {
    float dx = x2 - x1;
    float dy = y2 - y1;
    return sqrtf(dx * dx + dy * dy);
}

float angleTo(float x1, float y1, float x2, float y2) {
    return atan2f(y2 - y1, x2 - x1);
}

// Going through the angle gives a unit vector without dividing by the distance. Two equal points
// have angle 0 and yield (1, 0) instead of a division by zero.
Vec2 directionTo(float x1, float y1, float x2, float y2) {
    float a = angleTo(x1, y1, x2, y2);
    Vec2 v = {cosf(a), sinf(a)};
    return v;
}

bool pointInRect(float px, float py, float rx, float ry, float rw, float rh) {
    // All four edges count as inside, so a point on the shared edge of two adjoining rectangles
    // hits both.
    return px >= rx && px <= rx + rw && py >= ry && py <= ry + rh;
}

bool pointInCircle(float px, float py, float cx, float cy, float r) {
    return distance(px, py, cx, cy) <= r;
}

bool circlesOverlap(float x1, float y1, float r1, float x2, float y2, float r2) {
    // Strictly greater: circles that just touch do not overlap, whereas pointInCircle accepts a
    // point exactly on the rim.
    return r1 + r2 > distance(x1, y1, x2, y2);
}

void vec2Set(Vec2* v, float x, float y) {
    v->x = x;
    v->y = y;
}

void vec2Add(Vec2* v, Vec2 w) {
    v->x += w.x;
    v->y += w.y;
}

void vec2Scale(Vec2* v, float s) {
    v->x *= s;
    v->y *= s;
}

void rectSet(Rect* r, float x, float y, float width, float height) {
    r->x = x;
    r->y = y;
    r->width = width;
    r->height = height;
}

// ---- Matrices ---------------------------------------------------------------------

void mat3Identity(Mat3* m) {
    static const float id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 9; i++) m->m[i] = id[i];
}

// Replaces m with m * b. The product is built in a separate array because the old elements of m
// are needed until the last sum; this also lets b be the same matrix as m.
void mat3Multiply(Mat3* m, const Mat3* b) {
    float out[9];
    for (int c = 0; c < 3; c++) {
        for (int r = 0; r < 3; r++) {
            float sum = 0;
            for (int k = 0; k < 3; k++) sum += m->m[r + 3 * k] * b->m[k + 3 * c];
            out[r + 3 * c] = sum;
        }
    }
    for (int i = 0; i < 9; i++) m->m[i] = out[i];
}

static void multiplyBy(Mat3* m, float b0, float b1, float b2, float b3, float b4, float b5,
                       float b6, float b7, float b8) {
    Mat3 b = {{b0, b1, b2, b3, b4, b5, b6, b7, b8}};
    mat3Multiply(m, &b);
}

// Maps x from 0..w to -1..1 and y from 0..h to 1..-1, with y pointing down. For 1280 by 720, (0,
// 0) lands on (-1, 1) and (1280, 720) on (1, -1). Neither size may be 0.
void mat3Ortho(Mat3* m, float w, float h) {
    multiplyBy(m, 2.0f / w, 0, 0, 0, -2.0f / h, 0, -1, 1, 1);
}

void mat3Translate(Mat3* m, float tx, float ty) {
    multiplyBy(m, 1, 0, 0, 0, 1, 0, tx, ty, 1);
}

void mat3Scale(Mat3* m, float sx, float sy) {
    multiplyBy(m, sx, 0, 0, 0, sy, 0, 0, 0, 1);
}

// With the columns (c, -s) and (s, c), 90 degrees takes (1, 0) to about (0, -1), which is upwards
// where y points down.
void mat3Rotate(Mat3* m, float degrees) {
    double a = (double)degrees * 3.14159 / 180.0;
    float s = (float)sin(a);
    float c = (float)cos(a);
    multiplyBy(m, c, -s, 0, s, c, 0, 0, 0, 1);
}

Vec2 mat3Apply(const Mat3* m, float x, float y) {
    // The bottom row is not used, which is right as long as it is 0, 0, 1, as the builders above
    // keep it.
    Vec2 v = {m->m[0] * x + m->m[3] * y + m->m[6], m->m[1] * x + m->m[4] * y + m->m[7]};
    return v;
}

// ---- Easing ------------------------------------------------------------------------

float ease(float t, int32_t kind) {
    float p = t;
    float f;
    switch (kind) {
    case 0:
        return p;
    case 1:
        return p * p;
    case 2:
        return -(p * (p - 2));
    case 3:
        return p < 0.5 ? 2 * p * p : -2 * p * p + 4 * p - 1;
    case 4:
        return p * p * p;
    case 5:
        f = p - 1;
        return f * f * f + 1;
    case 6:
        if (p < 0.5) return 4 * p * p * p;
        f = 2 * p - 2;
        return 0.5f * f * f * f + 1;
    case 7:
        return p * p * p * p;
    case 8:
        f = p - 1;
        return f * f * f * (1 - p) + 1;
    case 9:
        if (p < 0.5) return 8 * p * p * p * p;
        f = p - 1;
        return -8 * f * f * f * f + 1;
    case 10:
        return p * p * p * p * p;
    case 11:
        f = p - 1;
        return f * f * f * f * f + 1;
    case 12:
        if (p < 0.5) return 16 * p * p * p * p * p;
        f = 2 * p - 2;
        return 0.5f * f * f * f * f * f + 1;
    case 13:
        return (float)sin((p - 1) * halfPi) + 1;
    case 14:
        return (float)sin(p * halfPi);
    case 15:
        return (float)(0.5 * (1 - cos(p * piDouble)));
    case 16:
        return 1 - sqrtf(1 - p * p);
    case 17:
        return sqrtf((2 - p) * p);
    case 18:
        if (p < 0.5) return 0.5f * (1 - sqrtf(1 - 4 * (p * p)));
        return 0.5f * (sqrtf(-((2 * p) - 3) * ((2 * p) - 1)) + 1);
    case 19:
        // The exact test is needed because the power never reaches 0: at p = 0 it would give
        // 2^-10, about 0.001. Kinds 20 and 21 guard their ends for the same reason.
        return p == 0.0f ? p : (float)pow(2, 10 * (p - 1));
    case 20:
        return p == 1.0f ? p : 1 - (float)pow(2, -10 * p);
    case 21:
        if (p == 0.0f || p == 1.0f) return p;
        if (p < 0.5) return 0.5f * (float)pow(2, (20 * p) - 10);
        return -0.5f * (float)pow(2, (-20 * p) + 10) + 1;
    case 22:
        return (float)(sin(13 * halfPi * p) * pow(2, 10 * (p - 1)));
    case 23:
        return (float)(sin(-13 * halfPi * (p + 1)) * pow(2, -10 * p) + 1);
    case 24:
        if (p < 0.5) return (float)(0.5 * sin(13 * halfPi * (2 * p)) * pow(2, 10 * ((2 * p) - 1)));
        return (float)(0.5 * (sin(-13 * halfPi * ((2 * p - 1) + 1)) * pow(2, -10 * (2 * p - 1)) + 2));
    case 25:
        // Dips below 0 before it rises: p = 0.5 gives 0.125 - 0.5 = -0.375. Users of kinds 22 to
        // 27 must cope with values outside 0 to 1.
        return (float)(p * p * p - p * sin(p * piDouble));
    case 26:
        f = 1 - p;
        return (float)(1 - (f * f * f - f * sin(f * piDouble)));
    case 27:
        if (p < 0.5) {
            f = 2 * p;
            return (float)(0.5 * (f * f * f - f * sin(f * piDouble)));
        }
        f = 1 - (2 * p - 1);
        return (float)(0.5 * (1 - (f * f * f - f * sin(f * piDouble))) + 0.5);
    case 28:
        // Kind 29 run backwards and upside down. Kind 30 joins the two at half size, and the
        // nesting ends at 29, which calls nothing further.
        return 1 - ease(1 - p, 29);
    case 29:
        if (p < 4 / 11.0) return (121 * p * p) / 16.0f;
        if (p < 8 / 11.0) return 9.075f * p * p - 9.9f * p + 3.4f;
        if (p < 0.9) return (float)(12.066481994459833 * p * p - 19.63545706371191 * p + 8.898060941828255);
        return 10.8f * p * p - 20.52f * p + 10.72f;
    case 30:
        if (p < 0.5) return 0.5f * ease(p * 2, 28);
        return 0.5f * ease(p * 2 - 1, 29) + 0.5f;
    default:
        // An unknown kind stays at 0 for the whole run.
        return 0;
    }
}
