// Math primitives: easing curves, colours, matrices, geometry edges and the
// distribution of the random helpers.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>

#include <map>

#include "math/math.h"

// Expected values worked out from the curve formulas in double precision.
struct EaseRow {
    // Passed to ease() as its second argument to choose the curve.
    int kind;
    float at[4];  // t = 0.25, 0.5, 0.75, 0.95
};

// From kind 1 on, the rows come in threes: a slow start, its mirror image, then both halves
// joined. For t = 0.25, kind 1 gives 0.25² = 0.0625, kind 2 gives 1 - 0.75² = 0.4375 and kind 3
// gives 2 × 0.0625 = 0.125. Kinds 22 to 27 leave the 0 to 1 range, as kind 26 does with 1.375 at t
// = 0.5, so clamping the result of ease() would break them.
static const EaseRow easeRows[] = {
    {0, {0.25f, 0.5f, 0.75f, 0.95f}},
    {1, {0.0625f, 0.25f, 0.5625f, 0.9025f}},
    {2, {0.4375f, 0.75f, 0.9375f, 0.9975f}},
    {3, {0.125f, 0.5f, 0.875f, 0.995f}},
    {4, {0.015625f, 0.125f, 0.421875f, 0.857375f}},
    {5, {0.578125f, 0.875f, 0.984375f, 0.999875f}},
    {6, {0.0625f, 0.5f, 0.9375f, 0.9995f}},
    {7, {0.00390625f, 0.0625f, 0.3164062f, 0.8145062f}},
    {8, {0.6835938f, 0.9375f, 0.9960938f, 0.9999938f}},
    {9, {0.03125f, 0.5f, 0.96875f, 0.99995f}},
    {10, {0.0009765625f, 0.03125f, 0.2373047f, 0.7737809f}},
    {11, {0.7626953f, 0.96875f, 0.9990234f, 0.9999997f}},
    {12, {0.015625f, 0.5f, 0.984375f, 0.999995f}},
    {13, {0.07612083f, 0.2928937f, 0.6173169f, 0.921541f}},
    {14, {0.3826831f, 0.7071063f, 0.9238792f, 0.9969172f}},
    {15, {0.1464466f, 0.5f, 0.8535534f, 0.9938442f}},
    {16, {0.03175416f, 0.1339746f, 0.3385622f, 0.6877501f}},
    {17, {0.6614378f, 0.8660254f, 0.9682458f, 0.9987492f}},
    {18, {0.0669873f, 0.5f, 0.9330127f, 0.9974937f}},
    {19, {0.005524272f, 0.03125f, 0.1767767f, 0.7071068f}},
    {20, {0.8232233f, 0.96875f, 0.9944757f, 0.9986189f}},
    {21, {0.015625f, 0.5f, 0.984375f, 0.9990234f}},
    {22, {-0.00510377f, -0.0220969f, 0.06765153f, 0.3694528f}},
    {23, {0.9323539f, 1.022098f, 1.005104f, 0.9988224f}},
    {24, {-0.01104845f, 0.5f, 1.011049f, 0.9991299f}},
    {25, {-0.1611517f, -0.375f, -0.1084551f, 0.7087623f}},
    {26, {1.108455f, 1.375f, 1.161152f, 1.007697f}},
    {27, {-0.1875f, 0.5f, 1.1875f, 1.014951f}},
    {28, {0.04113573f, 0.28125f, 0.5273438f, 0.9810937f}},
    {29, {0.4726562f, 0.71875f, 0.9588643f, 0.973f}},
    {30, {0.140625f, 0.5f, 0.859375f, 1.0f}},
};

TEST(Ease, CurvesAtChosenPoints) {
    // Must keep the order of the values in EaseRow::at, since both are read with the same index.
    const float ts[4] = {0.25f, 0.5f, 0.75f, 0.95f};
    for (const EaseRow& row : easeRows) {
        for (int i = 0; i < 4; i++) {
            SCOPED_TRACE(testing::Message() << "kind " << row.kind << " t " << ts[i]);
            EXPECT_NEAR(ease(ts[i], row.kind), row.at[i], 2e-5);
        }
    }
}

TEST(Ease, EveryCurveRunsFromZeroToOne) {
    for (int kind = 0; kind <= 30; kind++) {
        SCOPED_TRACE(kind);
        // The ends need more than the plain formula for some kinds. Kind 19 follows 2^(10(t - 1)),
        // which is about 0.00098 at t = 0 and would miss this tolerance.
        EXPECT_NEAR(ease(0.0f, kind), 0.0f, 1e-4);
        EXPECT_NEAR(ease(1.0f, kind), 1.0f, 1e-4);
    }
}

TEST(Ease, BounceOutHalfwayAndUnknownKinds) {
    EXPECT_FLOAT_EQ(ease(0.5f, 29), 0.71875f);
    // An unknown kind yields 0 for both times tried. A fallback to the straight line of kind 0
    // would give 0.5 and 1 instead.
    const int unknown[] = {31, -1, 1000};
    for (int kind : unknown) {
        EXPECT_EQ(ease(0.5f, kind), 0.0f) << kind;
        EXPECT_EQ(ease(1.0f, kind), 0.0f) << kind;
    }
}

// Channels are blended separately and the fraction is dropped: 0 to 255 at 0.5 is 127.5, stored as
// 0x7F, and 255 to 0 at 0.25 is 191.25, stored as 0xBF. At t = 0 and t = 1 the input colours must
// come back unchanged.
TEST(Colour, LerpTruncatesEachChannel) {
    struct Case {
        uint32_t c1, c2;
        float t;
        uint32_t expected;
    } cases[] = {
        {0x00000000, 0xFFFFFFFF, 0.5f, 0x7F7F7F7F},
        {0xFF000000, 0x00FF0000, 0.25f, 0xBF3F0000},
        {0x10203040, 0x20406080, 0.5f, 0x18304860},
        {0x12345678, 0x9ABCDEF0, 0.0f, 0x12345678},
        {0x12345678, 0x9ABCDEF0, 1.0f, 0x9ABCDEF0},
        {0xFFFFFFFF, 0x00000000, 0.999f, 0x00000000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lerpColour(c.c1, c.c2, c.t), c.expected)
            << std::hex << c.c1 << " " << c.c2 << " t " << c.t;
    }
}

// The first argument lands in the top byte and the last in the lowest.
TEST(Colour, PackArgbOrder) {
    EXPECT_EQ(packArgb(0x12, 0x34, 0x56, 0x78), 0x12345678u);
    EXPECT_EQ(packArgb(0xFF, 0, 0, 0), 0xFF000000u);
    EXPECT_EQ(packArgb(0, 0, 0, 0xFF), 0x000000FFu);
}

TEST(Interpolation, LerpAndConversions) {
    EXPECT_FLOAT_EQ(lerp(2.0f, 10.0f, 0.25f), 4.0f);
    // t is not clamped, so 1.5 runs past the end: 2 + 8 × 1.5 = 14.
    EXPECT_FLOAT_EQ(lerp(2.0f, 10.0f, 1.5f), 14.0f);
    Vec2 v = lerpVec2(Vec2{0, 10}, Vec2{10, 20}, 0.5f);
    EXPECT_FLOAT_EQ(v.x, 5.0f);
    EXPECT_FLOAT_EQ(v.y, 15.0f);
    // The library's constant is 57.2958, so pi is a hair over 180 degrees.
    EXPECT_FLOAT_EQ(toDegrees(3.1415927f), 180.00008f);
    EXPECT_NE(toDegrees(3.1415927f), 180.0f);
    // Slightly above pi, whereas 180 / 57.2958 is about 3.1415915, slightly below. The two
    // conversions are therefore not exact inverses.
    EXPECT_FLOAT_EQ(toRadians(180.0f), 3.141594f);
}

TEST(Geometry, Distances) {
    EXPECT_FLOAT_EQ(distance(1, 2, 4, 6), 5.0f);
    // Angles are in radians, and a target towards positive y gives a positive angle.
    EXPECT_FLOAT_EQ(angleTo(0, 0, 0, 10), 3.14159265f / 2);
    EXPECT_FLOAT_EQ(angleTo(0, 0, -1, 0), 3.14159265f);
    Vec2 d = directionTo(5, 5, 5, -5);
    EXPECT_NEAR(d.x, 0.0f, 1e-6);
    EXPECT_FLOAT_EQ(d.y, -1.0f);
}

TEST(Geometry, PointInRectEdgesAreInside) {
    struct Case {
        float px, py;
        bool inside;
    } cases[] = {
        {10, 20, true},  {40, 70, true},  {40, 20, true},  {10, 70, true},  {25, 45, true},
        {9.99f, 45, false}, {40.01f, 45, false}, {25, 19.99f, false}, {25, 70.01f, false},
    };
    for (const Case& c : cases) {
        // The last two arguments are width and height, not a corner, so the far edges lie at x =
        // 40 and y = 70.
        EXPECT_EQ(pointInRect(c.px, c.py, 10, 20, 30, 50), c.inside) << c.px << "," << c.py;
    }
}

TEST(Geometry, CirclesTouchingDoNotOverlap) {
    struct Case {
        float x2, r2;
        bool overlap;
    } cases[] = {{10, 5, false}, {9.9f, 5, true}, {10.1f, 5, false}, {0, 1, true}};
    for (const Case& c : cases) {
        // The comparison is strict: radii 5 and 5 at distance 10 only touch. A circle wholly
        // within the other still overlaps it.
        EXPECT_EQ(circlesOverlap(0, 0, 5, c.x2, 0, c.r2), c.overlap) << c.x2;
    }
    // Unlike circlesOverlap, the boundary counts here: (3, 4) is exactly 5 from the centre.
    EXPECT_TRUE(pointInCircle(3, 4, 0, 0, 5));
    EXPECT_FALSE(pointInCircle(3, 4.01f, 0, 0, 5));
}

TEST(Geometry, Mutators) {
    Vec2 v;
    vec2Set(&v, 1, 2);
    vec2Add(&v, Vec2{3, 4});
    vec2Scale(&v, 0.5f);
    EXPECT_FLOAT_EQ(v.x, 2.0f);
    EXPECT_FLOAT_EQ(v.y, 3.0f);
    Rect r;
    rectSet(&r, 1, 2, 3, 4);
    EXPECT_EQ(r.x, 1.0f);
    EXPECT_EQ(r.y, 2.0f);
    EXPECT_EQ(r.width, 3.0f);
    EXPECT_EQ(r.height, 4.0f);
}

struct MatrixCase {
    const char* name;
    // Receives an identity matrix and multiplies its operations onto it in place.
    void (*build)(Mat3* m);
    float x, y, ex, ey;
};

static void ortho(Mat3* m) { mat3Ortho(m, 1280, 720); }
// The point is scaled first: (1, 1) becomes (2, 3), then (12, 23). Swapping the calls would give
// (22, 63).
static void translateThenScale(Mat3* m) {
    mat3Translate(m, 10, 20);
    mat3Scale(m, 2, 3);
}
// The angle is in degrees, and a positive one turns +x towards -y, the opposite sense to angleTo.
static void rotate90(Mat3* m) { mat3Rotate(m, 90); }
static void translateThenRotate(Mat3* m) {
    mat3Translate(m, 5, 0);
    mat3Rotate(m, 90);
}
// The translation acts in pixels, before the projection: (0, 0) moves to (640, 360), the middle of
// the 1280 by 720 area, which projects to (0, 0).
static void orthoThenTranslate(Mat3* m) {
    mat3Ortho(m, 1280, 720);
    mat3Translate(m, 640, 360);
}

// The operation applied last acts first on a point.
TEST(Matrix, Mappings) {
    const MatrixCase cases[] = {
        {"ortho origin", ortho, 0, 0, -1, 1},
        {"ortho far corner", ortho, 1280, 720, 1, -1},
        {"ortho centre", ortho, 640, 360, 0, 0},
        {"scale then translate", translateThenScale, 1, 1, 12, 23},
        {"rotate 90", rotate90, 1, 0, 0, -1},
        {"rotate 90 of y", rotate90, 0, 1, 1, 0},
        {"rotate then translate", translateThenRotate, 1, 0, 5, -1},
        {"centre maps to ortho origin", orthoThenTranslate, 0, 0, 0, 0},
    };
    for (const MatrixCase& c : cases) {
        SCOPED_TRACE(c.name);
        Mat3 m;
        mat3Identity(&m);
        c.build(&m);
        Vec2 p = mat3Apply(&m, c.x, c.y);
        // The cosine of 90 degrees does not come out as exactly zero in float, hence a tolerance.
        EXPECT_NEAR(p.x, c.ex, 1e-5);
        EXPECT_NEAR(p.y, c.ey, 1e-5);
    }
}

TEST(Matrix, StorageIsColumnMajor) {
    Mat3 m;
    mat3Identity(&m);
    mat3Translate(&m, 7, 9);
    // The translation fills the first two entries of the third column. Row-major storage would put
    // it at indexes 2 and 5, checked below to be zero.
    EXPECT_EQ(m.m[6], 7.0f);
    EXPECT_EQ(m.m[7], 9.0f);
    EXPECT_EQ(m.m[2], 0.0f);
    EXPECT_EQ(m.m[5], 0.0f);
    // m <- m x B with B's (row 0, column 1) entry set: only m's column 1 changes.
    Mat3 b = {{1, 0, 0, 4, 1, 0, 0, 0, 1}};
    Mat3 a = {{1, 2, 0, 3, 5, 0, 0, 0, 1}};
    // The product is written back to a. Its column 1 becomes 4 × (1, 2) + (3, 5) = (7, 13);
    // multiplying in the other order would change column 0 as well.
    mat3Multiply(&a, &b);
    const float expected[9] = {1, 2, 0, 7, 13, 0, 0, 0, 1};
    for (int i = 0; i < 9; i++) EXPECT_EQ(a.m[i], expected[i]) << i;
}

TEST(Random, UnitStepsAndRange) {
    srand(1234);
    for (int i = 0; i < 20000; i++) {
        float u = randomUnit();
        ASSERT_GE(u, 0.0f);
        ASSERT_LE(u, 1.0f);
        float steps = u * 32767.0f;
        // Results must be whole multiples of 1/32767, whatever the platform's RAND_MAX. Near the
        // top, floats scaled this way are about 0.002 apart, so the tolerance leaves room for
        // rounding.
        ASSERT_NEAR(steps, roundf(steps), 1e-2) << u;
        float r = randomRange(-3, 5);
        ASSERT_GE(r, -3.0f);
        ASSERT_LE(r, 5.0f);
    }
}

// Rounding, not truncation: the end values come up half as often as the
// values between them.
TEST(Random, IntFrequencies) {
    struct Case {
        int a, b;
        // The range is b - a units wide and each end value gets half a unit. For 3 to 6 that is
        // 0.5 / 3 = 1/6 for 3 and 6, and 1/3 for 4 and 5. Equal bounds must still return that
        // value.
        std::map<int, double> share;
    } cases[] = {
        {0, 2, {{0, 0.25}, {1, 0.5}, {2, 0.25}}},
        {-1, 1, {{-1, 0.25}, {0, 0.5}, {1, 0.25}}},
        {3, 6, {{3, 1.0 / 6}, {4, 1.0 / 3}, {5, 1.0 / 3}, {6, 1.0 / 6}}},
        {5, 5, {{5, 1.0}}},
    };
    srand(99);
    const int draws = 60000;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << ".." << c.b);
        std::map<int, int> counts;
        for (int i = 0; i < draws; i++) counts[randomInt(c.a, c.b)]++;
        // Has to precede the loop below, where counts[] inserts a zero entry for a missing key. A
        // value drawn outside the range shows up here as an extra key.
        EXPECT_EQ(counts.size(), c.share.size());
        for (const auto& kv : c.share) {
            // With 60000 draws, the standard deviation of a share is at most about 0.002, so 0.01
            // leaves wide room for chance yet still tells 1/4 from the 1/3 of an even spread.
            EXPECT_NEAR((double)counts[kv.first] / draws, kv.second, 0.01) << kv.first;
        }
    }
}
