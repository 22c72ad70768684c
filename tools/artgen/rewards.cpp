// Reward pictures: three witches of the fen, each under a stack of wards
// that break one by one as waves are cleared, and each one's celebration.
#include "art.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "levels/rewards.h"

// Each layer canvas has this size, so the layers of one stack register when painted at the same
// origin. Many drawing coordinates are written as plain numbers for 280 by 400 (the arch spans x
// 40 to 240, the right-hand cobwebs hang at x 266), so changing these constants alone does not
// move them.
static const int rewardWidth = 280;
static const int rewardHeight = 400;
static const Colour rewardInk = {0.10, 0.05, 0.14, 1.0};

// Familiar and Held are read through if/else chains whose last branch takes any remaining value:
// in familiar() that is the bat and in heldItem() the lantern. A value added here is drawn as one
// of those until it gets a branch of its own.
enum Familiar { familiarCat, familiarFrog, familiarBat };
enum Held { heldPotion, heldBroom, heldLantern };
enum HairStyle { hairStraight, hairCurly, hairWavy };

// Filled by position in makeRewardFrames, so the order of the fields matters. The first seven
// share one type, and two colours swapped in an initialiser would still compile.
struct Witch {
    Colour hat, hatBand, hair, skin, dress, trim, iris;
    HairStyle hairStyle;
    // Signed, in pixels before scaling: positive bends right, negative left. hat() puts the tip at
    // 1.2 times this value, so 40 ends 48 to the right of the hat's centre and -50 ends 60 to the
    // left.
    double hatLean;  // how far the hat's tip bends sideways
    // Half the width of the brim, as it is passed to hat() as an ellipse radius: 100 gives a brim
    // 200 wide before drawWitch shrinks it.
    double brimWidth;
    Familiar familiar;
    Held held;
};

// Centre of the face. The head, hair and hat are mostly offset from this point, but the dress, the
// sleeves and some familiars use fixed y values, so changing faceY alone would pull the head away
// from the body.
static const double faceX = 140, faceY = 166;

// How much higher than the others the win screen draws a witch's final picture.
static int finalLift(char letter) {
    // Read both when the final picture is made and when the review sheet places it, so the two
    // stay in step. For 'B' the final canvas becomes 400 + 2 * 100 = 600 high; for the other
    // letters it stays at 400.
    return letter == 'B' ? 100 : 0;
}

// --- the witch ----------------------------------------------------------------

static void backHair(cairo_t* cr, const Witch& w) {
    Colour dark = darken(w.hair, 0.25);
    cairo_new_path(cr);
    if (w.hairStyle == hairCurly) {
        // Centre x, centre y and radius of each puff. The last and largest sits behind the crown
        // and the others run down both sides in pairs. These are canvas coordinates and do not
        // follow faceX or faceY.
        const double puffs[9][3] = {{84, 150, 28}, {196, 150, 28}, {78, 190, 26}, {202, 190, 26}, {86, 228, 24},
                                    {194, 228, 24}, {100, 258, 20}, {180, 258, 20}, {140, 120, 50}};
        for (const auto& p : puffs) ellipsePath(cr, p[0], p[1], p[2], p[2]);
    } else {
        // Despite the name this is the y coordinate of the hair's lower edge, not a length: 300
        // for wavy hair and 290 for straight.
        double len = w.hairStyle == hairWavy ? 300 : 290;
        cairo_move_to(cr, faceX - 56, faceY - 30);
        cairo_curve_to(cr, faceX - 66, faceY + 40, faceX - 70, len - 60, faceX - 64, len);
        if (w.hairStyle == hairWavy) {
            // Four scallops of 32 pixels cover the 128 between the two sides of the hair. The last
            // starts at faceX + 32 and ends at faceX + 64, just where the right-hand side curve
            // takes over, so the count and the width must change together.
            for (int i = 0; i < 4; i++) {
                double x0 = faceX - 64 + i * 32;
                cairo_curve_to(cr, x0 + 8, len + 12, x0 + 24, len + 12, x0 + 32, len);
            }
        } else {
            cairo_line_to(cr, faceX + 64, len);
        }
        cairo_curve_to(cr, faceX + 70, len - 60, faceX + 66, faceY + 40, faceX + 56, faceY - 30);
        cairo_curve_to(cr, faceX + 40, faceY - 70, faceX - 40, faceY - 70, faceX - 56, faceY - 30);
        cairo_close_path(cr);
    }
    setLinear(cr, 0, 100, 0, 300, w.hair, dark);
    cairo_fill(cr);
}

// Draws the neck, then the head over its top, then the features. It has to run before bangs() and
// hat(), which overlap the forehead. The happy flag swaps the eyes and the mouth; blush, brows and
// nose are the same in both moods.
static void face(cairo_t* cr, const Witch& w, bool happy) {
    // Neck.
    roundedRectPath(cr, faceX - 12, faceY + 30, 24, 36, 8);
    setColour(cr, darken(w.skin, 0.12));
    cairo_fill(cr);
    ellipsePath(cr, faceX, faceY, 46, 50);
    setRadialOffset(cr, faceX - 14, faceY - 18, faceX, faceY, 60, lighten(w.skin, 0.4), darken(w.skin, 0.08));
    // The preserving fill keeps the path, so the stroke below inks the very same outline. A plain
    // cairo_fill would clear the path and leave nothing to stroke. The same pairing is used for
    // most inked shapes here.
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 2.5);
    setColour(cr, rewardInk);
    cairo_stroke(cr);
    // Blush.
    for (int s = -1; s <= 1; s += 2) {
        ellipsePath(cr, faceX + s * 27, faceY + 20, 9, 5);
        setColour(cr, hexColour(0xff7a9c, 0.4));
        cairo_fill(cr);
    }
    // s is -1 for the left eye and +1 for the right, which puts the centres at x 122 and 158.
    // Whatever is multiplied by s is mirrored; whatever is not keeps its direction in both eyes.
    for (int s = -1; s <= 1; s += 2) {
        double ex = faceX + s * 18, ey = faceY + 5;
        if (happy) {
            // Closed, delighted eyes.
            cairo_new_path(cr);
            // Cairo angles grow clockwise on screen because y points down, so 1.5 pi is straight
            // up. An arc from 1.1 pi to 1.9 pi is therefore the top of the circle, which reads as
            // an eye squeezed shut in a smile.
            cairo_arc(cr, ex, ey + 4, 8, M_PI * 1.1, M_PI * 1.9);
            cairo_set_line_width(cr, 3.5);
            setColour(cr, rewardInk);
            cairo_stroke(cr);
        } else {
            ellipsePath(cr, ex, ey, 8.5, 11);
            setColour(cr, rewardInk);
            cairo_fill(cr);
            ellipsePath(cr, ex, ey + 2, 6.5, 8);
            setLinear(cr, 0, ey - 6, 0, ey + 10, darken(w.iris, 0.5), lighten(w.iris, 0.3));
            cairo_fill(cr);
            // The highlight offset is not multiplied by s, so both eyes catch the light from the
            // same upper left side. Mirroring it would make the two eyes look lit from different
            // directions.
            ellipsePath(cr, ex - 2.5, ey - 3.5, 2.8, 3.4);
            setColour(cr, hexColour(0xffffff));
            cairo_fill(cr);
            ellipsePath(cr, ex + 3, ey + 4.5, 1.3, 1.3);
            setColour(cr, hexColour(0xffffff, 0.85));
            cairo_fill(cr);
            // Lashes.
            cairo_new_path(cr);
            cairo_arc(cr, ex, ey + 1, 10.5, M_PI * 1.15, M_PI * 1.85);
            cairo_set_line_width(cr, 3);
            setColour(cr, rewardInk);
            cairo_stroke(cr);
            // The outer lash does use s, so it flicks away from the nose on both sides.
            strokeLine(cr, ex + s * 9.5, ey - 5, ex + s * 13, ey - 8, 2.2, rewardInk);
        }
        // Brows.
        cairo_new_path(cr);
        cairo_arc(cr, ex, ey - 6, 10, M_PI * 1.3, M_PI * 1.7);
        cairo_set_line_width(cr, 2);
        setColour(cr, darken(w.hair, 0.4));
        cairo_stroke(cr);
    }
    // Nose and mouth.
    strokeLine(cr, faceX - 1, faceY + 19, faceX + 1, faceY + 20, 2, darken(w.skin, 0.35));
    if (happy) {
        cairo_new_path(cr);
        cairo_move_to(cr, faceX - 11, faceY + 27);
        cairo_curve_to(cr, faceX - 8, faceY + 42, faceX + 8, faceY + 42, faceX + 11, faceY + 27);
        cairo_close_path(cr);
        setColour(cr, hexColour(0x6a1a2a));
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 2);
        setColour(cr, rewardInk);
        cairo_stroke(cr);
        ellipsePath(cr, faceX, faceY + 36, 5, 2.6);
        setColour(cr, hexColour(0xff8a9a));
        cairo_fill(cr);
    } else {
        cairo_new_path(cr);
        // From 0.2 pi to 0.8 pi the arc passes through 0.5 pi, which points down, so this is the
        // lower part of the circle and makes a smile.
        cairo_arc(cr, faceX, faceY + 24, 6, 0.2 * M_PI, 0.8 * M_PI);
        cairo_set_line_width(cr, 2.2);
        setColour(cr, rewardInk);
        cairo_stroke(cr);
    }
}

static void bangs(cairo_t* cr, const Witch& w) {
    cairo_new_path(cr);
    cairo_move_to(cr, faceX - 50, faceY - 8);
    cairo_curve_to(cr, faceX - 52, faceY - 50, faceX + 52, faceY - 50, faceX + 50, faceY - 8);
    // Pointed locks along the fringe.
    const int locks = 6;
    // The top curve has just ended at the right temple, so the locks run from right to left to
    // continue the same path. Lock 0 spans x 190 to about 173.3 and lock 5 ends at faceX - 50,
    // below which closing the path draws the short left edge. The 100.0 keeps the division from
    // truncating to 16.
    for (int i = 0; i < locks; i++) {
        double x0 = faceX + 50 - i * 100.0 / locks, x1 = x0 - 100.0 / locks;
        // Long and short locks alternate. Their tips fall at faceY - 24 + depth, so at faceY - 2
        // and faceY - 10; the curly factor of 0.7 pulls these up to about faceY - 8.6 and faceY -
        // 14.2.
        double depth = (i % 2 == 0) ? 22 : 14;
        if (w.hairStyle == hairCurly) depth *= 0.7;
        cairo_curve_to(cr, x0 - 4, faceY - 26 + depth * 0.4, x0 - 8, faceY - 26 + depth, (x0 + x1) / 2,
                       faceY - 24 + depth);
        cairo_curve_to(cr, x1 + 6, faceY - 28 + depth * 0.5, x1 + 2, faceY - 32, x1, faceY - 30);
    }
    cairo_close_path(cr);
    setLinear(cr, 0, faceY - 50, 0, faceY, lighten(w.hair, 0.15), w.hair);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 2.2);
    setColour(cr, rewardInk);
    cairo_stroke(cr);
    // Side locks framing the face.
    for (int s = -1; s <= 1; s += 2) {
        cairo_new_path(cr);
        cairo_move_to(cr, faceX + s * 50, faceY - 20);
        cairo_curve_to(cr, faceX + s * 54, faceY + 20, faceX + s * 50, faceY + 50, faceX + s * 40, faceY + 70);
        cairo_curve_to(cr, faceX + s * 42, faceY + 40, faceX + s * 42, faceY + 10, faceX + s * 38, faceY - 14);
        cairo_close_path(cr);
        setColour(cr, w.hair);
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 2);
        setColour(cr, rewardInk);
        cairo_stroke(cr);
    }
}

// Works in local coordinates with the origin at the middle of the brim and y negative upward, so
// the slight anticlockwise tilt turns cone, brim and band as one piece. The brim is painted after
// the cone to hide its open base, and the band after the brim.
static void hat(cairo_t* cr, const Witch& w) {
    double brimY = faceY - 44;
    cairo_save(cr);
    cairo_translate(cr, faceX, brimY);
    cairo_rotate(cr, -0.06);
    // Cone with a bent tip.
    cairo_new_path(cr);
    cairo_move_to(cr, -50, 0);
    cairo_curve_to(cr, -40, -40, -20, -80, w.hatLean * 0.5, -100);
    cairo_curve_to(cr, w.hatLean * 0.8, -108, w.hatLean, -110, w.hatLean * 1.2, -120);
    cairo_curve_to(cr, w.hatLean * 0.5, -90, 20, -60, 50, 0);
    cairo_close_path(cr);
    setLinear(cr, -50, -100, 50, 0, lighten(w.hat, 0.2), darken(w.hat, 0.3));
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 2.5);
    setColour(cr, rewardInk);
    cairo_stroke(cr);
    // Brim.
    ellipsePath(cr, 0, 2, w.brimWidth, 18);
    setLinear(cr, 0, -16, 0, 20, lighten(w.hat, 0.1), darken(w.hat, 0.35));
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 2.5);
    setColour(cr, rewardInk);
    cairo_stroke(cr);
    // Band with a buckle.
    cairo_new_path(cr);
    cairo_move_to(cr, -48, -6);
    cairo_curve_to(cr, -20, 2, 20, 2, 48, -6);
    cairo_line_to(cr, 44, -20);
    cairo_curve_to(cr, 20, -12, -20, -12, -44, -20);
    cairo_close_path(cr);
    setColour(cr, w.hatBand);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 2);
    setColour(cr, rewardInk);
    cairo_stroke(cr);
    // The buckle is stroked but not filled, so the band's colour shows through its middle.
    roundedRectPath(cr, -7, -17, 14, 13, 2);
    cairo_set_line_width(cr, 3);
    setColour(cr, hexColour(0xffd86a));
    cairo_stroke(cr);
    cairo_restore(cr);
}

// The hem ends at y 398, just inside the canvas, and drawWitch scales about y 400, so it stays at
// the bottom edge after shrinking.
static void dress(cairo_t* cr, const Witch& w) {
    cairo_new_path(cr);
    cairo_move_to(cr, faceX - 30, 226);
    cairo_curve_to(cr, faceX - 62, 232, faceX - 66, 260, faceX - 70, 300);
    cairo_curve_to(cr, faceX - 78, 340, faceX - 88, 380, faceX - 92, 398);
    cairo_line_to(cr, faceX + 92, 398);
    cairo_curve_to(cr, faceX + 88, 380, faceX + 78, 340, faceX + 70, 300);
    cairo_curve_to(cr, faceX + 66, 260, faceX + 62, 232, faceX + 30, 226);
    cairo_close_path(cr);
    setLinear(cr, faceX - 80, 0, faceX + 80, 0, lighten(w.dress, 0.12), darken(w.dress, 0.3));
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 2.5);
    setColour(cr, rewardInk);
    cairo_stroke(cr);
    // Collar.
    cairo_new_path(cr);
    cairo_move_to(cr, faceX - 34, 224);
    cairo_line_to(cr, faceX, 262);
    cairo_line_to(cr, faceX + 34, 224);
    cairo_curve_to(cr, faceX + 20, 236, faceX - 20, 236, faceX - 34, 224);
    cairo_close_path(cr);
    setColour(cr, w.trim);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 2);
    setColour(cr, rewardInk);
    cairo_stroke(cr);
    // Buttons and a stitched hem.
    for (int i = 0; i < 3; i++) {
        ellipsePath(cr, faceX, 284 + i * 24, 3.5, 3.5);
        setColour(cr, w.trim);
        cairo_fill(cr);
    }
    double dash[2] = {6, 5};
    cairo_set_dash(cr, dash, 2, 0);
    cairo_new_path(cr);
    cairo_move_to(cr, faceX - 84, 384);
    cairo_line_to(cr, faceX + 84, 384);
    cairo_set_line_width(cr, 2);
    setColour(cr, w.trim);
    cairo_stroke(cr);
    // The dash pattern belongs to the cairo state and this function does not save that state, so
    // it has to be cleared here. Otherwise the sleeves and later outlines would be stitched too.
    cairo_set_dash(cr, nullptr, 0, 0);
}

// Draws an arm from (x0, y0) to a hand at (x1, y1). The single bend point (cx, cy) serves as both
// control points of the curve, so the arm is pulled toward it without reaching it.
static void sleeve(cairo_t* cr, const Witch& w, double x0, double y0, double cx, double cy, double x1, double y1) {
    cairo_new_path(cr);
    cairo_move_to(cr, x0, y0);
    cairo_curve_to(cr, cx, cy, cx, cy, x1, y1);
    cairo_set_line_width(cr, 27);
    setColour(cr, rewardInk);
    // The same path is stroked twice: 27 wide in ink, then 22 wide in cloth, which leaves an ink
    // border of 2.5 on each side. The path must survive the first stroke for this to work.
    cairo_stroke_preserve(cr);
    cairo_set_line_width(cr, 22);
    setColour(cr, darken(w.dress, 0.1));
    cairo_stroke(cr);
    ellipsePath(cr, x1, y1, 10, 10);
    setColour(cr, lighten(w.skin, 0.1));
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 2.2);
    setColour(cr, rewardInk);
    cairo_stroke(cr);
}

// The origin is the point where the item is gripped, and angle turns the item about it. The potion
// rises above the grip, the lantern hangs mostly below it, and the broom reaches from 110 above to
// 112 below.
static void heldItem(cairo_t* cr, const Witch& w, double x, double y, double angle) {
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_rotate(cr, angle);
    if (w.held == heldPotion) {
        softGlow(cr, 0, -14, 30, hexColour(0xff7ad0, 0.5));
        ellipsePath(cr, 0, -10, 14, 14);
        setRadialOffset(cr, -4, -14, 0, -10, 16, hexColour(0xffd0f0), hexColour(0xd03aa0));
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 2.2);
        setColour(cr, rewardInk);
        cairo_stroke(cr);
        roundedRectPath(cr, -5, -34, 10, 12, 2);
        setColour(cr, hexColour(0xd8e8f0));
        cairo_fill_preserve(cr);
        cairo_stroke(cr);
        roundedRectPath(cr, -6, -40, 12, 7, 2);
        setColour(cr, hexColour(0x8a5a30));
        cairo_fill_preserve(cr);
        cairo_stroke(cr);
        ellipsePath(cr, -5, -14, 3, 4);
        setColour(cr, hexColour(0xffffff, 0.8));
        cairo_fill(cr);
    } else if (w.held == heldBroom) {
        // The same line drawn twice, wide in ink and then narrower in wood, gives the shaft its
        // outline. The bristles come afterwards and cover its lower end.
        strokeLine(cr, 0, 60, 0, -110, 9, rewardInk);
        strokeLine(cr, 0, 60, 0, -110, 5.5, hexColour(0x9a6a3a));
        cairo_new_path(cr);
        cairo_move_to(cr, -6, 56);
        cairo_curve_to(cr, -22, 80, -26, 100, -20, 112);
        cairo_line_to(cr, 20, 112);
        cairo_curve_to(cr, 26, 100, 22, 80, 6, 56);
        cairo_close_path(cr);
        setLinear(cr, 0, 56, 0, 112, hexColour(0xe8c070), hexColour(0xa07030));
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 2.2);
        setColour(cr, rewardInk);
        cairo_stroke(cr);
        strokeLine(cr, -9, 64, 9, 64, 4, hexColour(0x6a3a8a));
    } else {
        softGlow(cr, 0, 18, 44, hexColour(0xffc36a, 0.55));
        strokeLine(cr, 0, -6, 0, 4, 2.5, rewardInk);
        roundedRectPath(cr, -12, 4, 24, 28, 5);
        setRadial(cr, 0, 18, 2, 18, hexColour(0xfff4c0), hexColour(0xff9a2e));
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 2.5);
        setColour(cr, rewardInk);
        cairo_stroke(cr);
        roundedRectPath(cr, -14, 0, 28, 6, 2);
        setColour(cr, hexColour(0x3a3048));
        cairo_fill(cr);
        roundedRectPath(cr, -14, 31, 28, 6, 2);
        cairo_fill(cr);
        cairo_new_path(cr);
        cairo_arc(cr, 0, -6, 7, M_PI, 2 * M_PI);
        cairo_set_line_width(cr, 2.5);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

// Drawn last in drawWitch, so the animal lies over the dress, sleeves and hat. Each one has a
// fixed position relative to faceX and does not follow hatLean, brimWidth or the hat's tilt, so
// those values should be checked against it when they change.
static void familiar(cairo_t* cr, const Witch& w, bool happy) {
    if (w.familiar == familiarCat) {
        // A black cat perched on her shoulder.
        double x = faceX - 66, y = 214;
        cairo_new_path(cr);
        // The tail is an open curve stroked in ink and then in fur. It begins inside the body,
        // which is painted next and hides the root.
        cairo_move_to(cr, x + 12, y + 22);
        cairo_curve_to(cr, x - 30, y + 30, x - 40, y - 10, x - 26, y - 30);
        cairo_set_line_width(cr, 9);
        setColour(cr, rewardInk);
        cairo_stroke_preserve(cr);
        cairo_set_line_width(cr, 5.5);
        setColour(cr, hexColour(0x2a2438));
        cairo_stroke(cr);
        ellipsePath(cr, x, y + 8, 18, 16);
        setColour(cr, hexColour(0x2a2438));
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 2.2);
        setColour(cr, rewardInk);
        cairo_stroke(cr);
        cairo_new_path(cr);
        // One closed outline for the head: up the left ear, across the crown, down the right ear,
        // then a curve under the chin back to the start.
        cairo_move_to(cr, x - 15, y - 6);
        cairo_line_to(cr, x - 14, y - 24);
        cairo_line_to(cr, x - 4, y - 14);
        cairo_line_to(cr, x + 4, y - 14);
        cairo_line_to(cr, x + 14, y - 24);
        cairo_line_to(cr, x + 15, y - 6);
        cairo_curve_to(cr, x + 18, y + 8, x - 18, y + 8, x - 15, y - 6);
        cairo_close_path(cr);
        setColour(cr, hexColour(0x2a2438));
        cairo_fill_preserve(cr);
        setColour(cr, rewardInk);
        cairo_stroke(cr);
        for (int s = -1; s <= 1; s += 2) {
            if (happy) {
                cairo_new_path(cr);
                cairo_arc(cr, x + s * 6, y - 3, 3.5, M_PI * 1.1, M_PI * 1.9);
                cairo_set_line_width(cr, 2);
                setColour(cr, hexColour(0xffe27a));
                cairo_stroke(cr);
            } else {
                ellipsePath(cr, x + s * 6, y - 4, 3.5, 4.2);
                setColour(cr, hexColour(0xffe27a));
                cairo_fill(cr);
                ellipsePath(cr, x + s * 6, y - 4, 1.2, 3.4);
                setColour(cr, rewardInk);
                cairo_fill(cr);
            }
        }
        ellipsePath(cr, x, y + 1, 1.8, 1.2);
        setColour(cr, hexColour(0xff9ab0));
        cairo_fill(cr);
    } else if (w.familiar == familiarFrog) {
        // A frog sitting on the hat's brim.
        double x = faceX + 64, y = faceY - 52;
        ellipsePath(cr, x, y, 17, 12);
        setRadialOffset(cr, x - 5, y - 5, x, y, 20, hexColour(0xb8f08a), hexColour(0x3f9a3a));
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 2.2);
        setColour(cr, rewardInk);
        cairo_stroke(cr);
        for (int s = -1; s <= 1; s += 2) {
            ellipsePath(cr, x + s * 8, y - 11, 6, 6);
            setColour(cr, hexColour(0x8ad86a));
            cairo_fill_preserve(cr);
            setColour(cr, rewardInk);
            cairo_stroke(cr);
            if (happy) {
                cairo_new_path(cr);
                cairo_arc(cr, x + s * 8, y - 10, 3, M_PI * 1.1, M_PI * 1.9);
                cairo_stroke(cr);
            } else {
                ellipsePath(cr, x + s * 8, y - 11, 2.6, 3);
                setColour(cr, rewardInk);
                cairo_fill(cr);
            }
        }
        cairo_new_path(cr);
        cairo_arc(cr, x, y, 7, 0.2 * M_PI, 0.8 * M_PI);
        cairo_set_line_width(cr, 1.8);
        setColour(cr, rewardInk);
        cairo_stroke(cr);
        for (int s = -1; s <= 1; s += 2) {
            ellipsePath(cr, x + s * 11, y + 4, 3, 2);
            setColour(cr, hexColour(0xff9ab0, 0.6));
            cairo_fill(cr);
        }
    } else {
        // A little bat fluttering beside her.
        double x = faceX + 88, y = 236;
        // The wings are mirrored by s and start 8 from the centre, inside the body's radius of 11.
        // Drawing the body after them hides the joins.
        for (int s = -1; s <= 1; s += 2) {
            cairo_new_path(cr);
            cairo_move_to(cr, x + s * 8, y - 4);
            cairo_curve_to(cr, x + s * 20, y - 20, x + s * 30, y - 14, x + s * 34, y - 6);
            cairo_curve_to(cr, x + s * 28, y - 4, x + s * 26, y + 2, x + s * 24, y + 6);
            cairo_curve_to(cr, x + s * 20, y + 2, x + s * 16, y + 2, x + s * 14, y + 6);
            cairo_curve_to(cr, x + s * 12, y + 2, x + s * 10, y + 2, x + s * 8, y + 4);
            cairo_close_path(cr);
            setColour(cr, hexColour(0x4a3a6a));
            cairo_fill_preserve(cr);
            cairo_set_line_width(cr, 2);
            setColour(cr, rewardInk);
            cairo_stroke(cr);
        }
        ellipsePath(cr, x, y, 11, 10);
        setRadialOffset(cr, x - 3, y - 3, x, y, 13, hexColour(0x8a7ab0), hexColour(0x3a2a58));
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 2);
        setColour(cr, rewardInk);
        cairo_stroke(cr);
        for (int s = -1; s <= 1; s += 2) {
            cairo_new_path(cr);
            cairo_move_to(cr, x + s * 4, y - 8);
            cairo_line_to(cr, x + s * 8, y - 16);
            cairo_line_to(cr, x + s * 9, y - 6);
            cairo_close_path(cr);
            setColour(cr, hexColour(0x4a3a6a));
            cairo_fill_preserve(cr);
            setColour(cr, rewardInk);
            cairo_stroke(cr);
        }
        drawFace(cr, x, y, 0.8, hexColour(0xfff0a0), happy ? mouthOpen : mouthSmile, true);
    }
}

// Paints from back to front: hair behind the head, dress, face, fringe, hat, arms with the item,
// then the familiar. Each step relies on covering edges left by earlier ones, so the order is part
// of the drawing.
static void drawWitch(cairo_t* cr, const Witch& w, bool celebrating) {
    // Shrunk slightly toward the hem so the hat's tip stays inside the box.
    cairo_save(cr);
    // Moving the pivot to the origin, scaling and moving back keeps the point (140, 400) fixed. A
    // point at y 0 lands at 400 - 400 * 0.95 = 20, while the hem hardly moves.
    cairo_translate(cr, faceX, rewardHeight);
    cairo_scale(cr, 0.95, 0.95);
    cairo_translate(cr, -faceX, -rewardHeight);
    backHair(cr, w);
    dress(cr, w);
    face(cr, w, celebrating);
    bangs(cr, w);
    hat(cr, w);
    if (celebrating) {
        // Arms thrown up in joy, in front of the brim.
        sleeve(cr, w, faceX - 56, 240, faceX - 100, 220, faceX - 112, 150);
        sleeve(cr, w, faceX + 56, 240, faceX + 100, 220, faceX + 112, 150);
        heldItem(cr, w, faceX + 112, 148, 0.3);
    } else {
        // Hands together in front, holding her favourite thing.
        sleeve(cr, w, faceX - 58, 240, faceX - 60, 300, faceX - 12, 298);
        sleeve(cr, w, faceX + 58, 240, faceX + 60, 300, faceX + 12, 298);
        // An upright broom would reach from the grip at y 300 up to y 190 and cross the chin,
        // which ends at 216. Tilted by 0.35 its top goes to about (178, 197), beside the face.
        heldItem(cr, w, faceX, 300, w.held == heldBroom ? 0.35 : 0);
        // sleeve() has already drawn these hands, but the item was painted over them. Drawing them
        // again on top makes the fingers appear to hold it.
        ellipsePath(cr, faceX - 12, 298, 10, 10);
        ellipsePath(cr, faceX + 12, 298, 10, 10);
        setColour(cr, lighten(w.skin, 0.1));
        cairo_fill(cr);
    }
    familiar(cr, w, celebrating);
    cairo_restore(cr);
}

// --- backdrops ------------------------------------------------------------------

static void backdropSky(cairo_t* cr, Colour top, Colour bottom, int seed) {
    roundedRectPath(cr, 14, 20, rewardWidth - 28, rewardHeight - 30, 26);
    setLinear(cr, 0, 20, 0, rewardHeight, top, bottom);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 6);
    setColour(cr, hexColour(0xc8a050));
    cairo_stroke_preserve(cr);
    cairo_set_line_width(cr, 2);
    setColour(cr, rewardInk);
    cairo_stroke(cr);
    // Each star takes its x, y, size and opacity from one generator in a fixed order. Adding,
    // removing or moving a draw shifts the values of those that follow and so changes the picture.
    Rng rng = makeRng(seed);
    for (int i = 0; i < 30; i++) {
        double x = rngRange(rng, 30, rewardWidth - 30), y = rngRange(rng, 34, 260);
        double r = rngRange(rng, 1, 2.6);
        starPath(cr, x, y, 4, r * 2, r * 0.6, 0);
        setColour(cr, hexColour(0xfff4d0, rngRange(rng, 0.5, 1)));
        cairo_fill(cr);
    }
}

static void backdropMoon(cairo_t* cr, double x, double y, double r) {
    softGlow(cr, x, y, r * 2.2, hexColour(0xfff0c0, 0.4));
    ellipsePath(cr, x, y, r, r);
    setRadialOffset(cr, x - r * 0.3, y - r * 0.3, x, y, r * 1.1, hexColour(0xfffbe8), hexColour(0xe8d8a0));
    cairo_fill(cr);
    ellipsePath(cr, x + r * 0.3, y + r * 0.2, r * 0.18, r * 0.15);
    ellipsePath(cr, x - r * 0.25, y + r * 0.35, r * 0.12, r * 0.1);
    setColour(cr, hexColour(0xd8c890, 0.7));
    cairo_fill(cr);
}

static void backdropGround(cairo_t* cr, int seed) {
    // Misty mound with glowing mushrooms and candles.
    cairo_new_path(cr);
    cairo_move_to(cr, 14, 330);
    cairo_curve_to(cr, 80, 300, 200, 300, rewardWidth - 14, 330);
    cairo_line_to(cr, rewardWidth - 14, rewardHeight - 30);
    cairo_line_to(cr, 14, rewardHeight - 30);
    cairo_close_path(cr);
    setLinear(cr, 0, 300, 0, rewardHeight, hexColour(0x2f5a4a), hexColour(0x142a28));
    cairo_fill(cr);
    Rng rng = makeRng(seed);
    for (int i = 0; i < 6; i++) {
        double x = rngRange(rng, 30, rewardWidth - 30), y = rngRange(rng, 318, 350);
        // Keeps the middle clear for the witch: a mushroom less than 70 from the centre is moved
        // 70 further out on its own side. For example x 130 becomes 60 and x 150 becomes 220.
        if (fabs(x - faceX) < 70) x += x < faceX ? -70 : 70;
        Colour cap = i % 2 ? hexColour(0x4fe0c8) : hexColour(0xc678ff);
        // The cap's colour is copied with a lower alpha for the glow, as the cap itself has to
        // stay opaque.
        softGlow(cr, x, y - 6, 16, Colour{cap.r, cap.g, cap.b, 0.45});
        roundedRectPath(cr, x - 2, y - 8, 4, 10, 1.5);
        setColour(cr, hexColour(0xe8e0d0));
        cairo_fill(cr);
        cairo_new_path(cr);
        cairo_arc(cr, x, y - 7, 7, M_PI, 2 * M_PI);
        cairo_close_path(cr);
        setColour(cr, cap);
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 1.5);
        setColour(cr, rewardInk);
        cairo_stroke(cr);
    }
}

static void backdropArch(cairo_t* cr) {
    // A tall moonlit window behind her.
    cairo_new_path(cr);
    cairo_move_to(cr, 40, 380);
    cairo_line_to(cr, 40, 130);
    // The half circle starts at (40, 130), where the left wall ended, passes over the top at y 30
    // and ends at (240, 130), where the right wall begins. Centre and radius must match the wall
    // positions or cairo will join them with slanted lines.
    cairo_arc(cr, 140, 130, 100, M_PI, 2 * M_PI);
    cairo_line_to(cr, 240, 380);
    cairo_close_path(cr);
    setLinear(cr, 0, 30, 0, 380, hexColour(0x2a3a7a), hexColour(0x14183a));
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 12);
    setColour(cr, hexColour(0x5a4a5a));
    cairo_stroke_preserve(cr);
    cairo_set_line_width(cr, 2.5);
    setColour(cr, rewardInk);
    cairo_stroke(cr);
    // The moon is painted before the window bars so that the bars pass in front of anything behind
    // the glass.
    backdropMoon(cr, 190, 80, 26);
    strokeLine(cr, 140, 30, 140, 380, 6, hexColour(0x5a4a5a));
    strokeLine(cr, 40, 200, 240, 200, 6, hexColour(0x5a4a5a));
    // Hanging ivy.
    Rng rng = makeRng(8);
    for (int i = 0; i < 26; i++) {
        // The ivy follows the curve of the arch because its height depends on the distance from
        // the centre line: leaves at x 140 fall between y 40 and 80, and those at either wall
        // between 100 and 140.
        double x = rngRange(rng, 40, 240), y = 40 + fabs(x - 140) * 0.6 + rngRange(rng, 0, 40);
        ellipsePath(cr, x, y, 6, 4);
        setColour(cr, hexColour(0x3f8a5a));
        cairo_fill(cr);
    }
}

static void backdropShelf(cairo_t* cr) {
    // Shelves of potions behind her.
    for (int row = 0; row < 2; row++) {
        double y = 150 + row * 90;
        roundedRectPath(cr, 18, y, rewardWidth - 36, 10, 3);
        setLinear(cr, 0, y, 0, y + 10, hexColour(0x9a6a4a), hexColour(0x4a2a20));
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 2);
        setColour(cr, rewardInk);
        cairo_stroke(cr);
        for (int i = 0; i < 6; i++) {
            // The lower row is shifted by 12 so that its bottles do not line up with those above.
            // That pushes its sixth bottle to x 258, past the limit of 250, so that row gets five.
            double x = 36 + i * 42 + row * 12;
            if (x > rewardWidth - 30) continue;
            Colour liquid = i % 3 == 0 ? hexColour(0x5fffb0) : (i % 3 == 1 ? hexColour(0xff7ad0) : hexColour(0x7ab0ff));
            // Heights vary by a fixed rule, not at random: the upper row alternates 22 and 29, the
            // lower 27 and 34. The bottle is drawn from y - h to y, so its base rests on the shelf
            // whatever its height.
            double h = 22 + (i * 7 + row * 5) % 14;
            roundedRectPath(cr, x - 8, y - h, 16, h, 5);
            setLinear(cr, 0, y - h, 0, y, lighten(liquid, 0.4), darken(liquid, 0.3));
            cairo_fill_preserve(cr);
            cairo_set_line_width(cr, 2);
            setColour(cr, rewardInk);
            cairo_stroke(cr);
            roundedRectPath(cr, x - 4, y - h - 7, 8, 8, 2);
            setColour(cr, hexColour(0x8a5a30));
            cairo_fill(cr);
        }
    }
}

// --- wards ------------------------------------------------------------------------

static void wardMist(cairo_t* cr, double cx, double cy, double rx, double ry, int seed) {
    // Two passes. Sixteen soft puffs that fade to nothing give the cloud its edge, then six
    // flatter, more solid puffs nearer the centre hide what lies behind. The radii depend on the
    // smaller of rx and ry, so a long, low bank of mist keeps low puffs.
    Rng rng = makeRng(seed);
    for (int i = 0; i < 16; i++) {
        double x = cx + rngRange(rng, -rx, rx) * 0.8, y = cy + rngRange(rng, -ry, ry) * 0.7;
        double r = rngRange(rng, 0.35, 0.6) * fmin(rx, ry) + 12;
        ellipsePath(cr, x, y, r * 1.3, r);
        setRadial(cr, x, y, r * 0.2, r * 1.3, hexColour(0xe8f4f4, 0.85), hexColour(0xc0d8e0, 0.0));
        cairo_fill(cr);
    }
    for (int i = 0; i < 6; i++) {
        double x = cx + rngRange(rng, -rx, rx) * 0.6, y = cy + rngRange(rng, -ry, ry) * 0.5;
        double r = rngRange(rng, 0.3, 0.45) * fmin(rx, ry) + 8;
        ellipsePath(cr, x, y, r * 1.4, r);
        setColour(cr, hexColour(0xf4fafa, 0.75));
        cairo_fill(cr);
    }
}

// Hangs a web from (cornerX, cornerY) and opens it toward the middle of the canvas. The signs sx
// and sy come from which half the corner is in: x 14 gives +1 and x 266 gives -1, so one routine
// serves any corner.
static void wardCobweb(cairo_t* cr, double cornerX, double cornerY, double size) {
    double sx = cornerX < rewardWidth / 2 ? 1 : -1, sy = cornerY < rewardHeight / 2 ? 1 : -1;
    const int spokes = 7;
    double ends[spokes][2];
    for (int i = 0; i < spokes; i++) {
        // Seven spokes stand 15 degrees apart, and the 0.2 turns the whole fan by 3 degrees, so
        // they run from 3 to 93. The ends are stored as offsets from the corner, which lets the
        // sheet, rings and spider scale them directly.
        double a = (i + 0.2) * (M_PI / 2) / (spokes - 1);
        ends[i][0] = cos(a) * size * sx;
        ends[i][1] = sin(a) * size * sy;
    }
    // Faint silk sheet behind the threads so the web reads as a cover.
    cairo_new_path(cr);
    cairo_move_to(cr, cornerX, cornerY);
    for (int i = 0; i < spokes; i++) cairo_line_to(cr, cornerX + ends[i][0] * 0.95, cornerY + ends[i][1] * 0.95);
    cairo_close_path(cr);
    setColour(cr, hexColour(0xe0e8f0, 0.35));
    cairo_fill(cr);
    cairo_set_line_width(cr, 1.8);
    setColour(cr, hexColour(0xf4f8ff, 0.9));
    for (int i = 0; i < spokes; i++) {
        cairo_new_path(cr);
        cairo_move_to(cr, cornerX, cornerY);
        cairo_line_to(cr, cornerX + ends[i][0], cornerY + ends[i][1]);
        cairo_stroke(cr);
    }
    for (int ringIndex = 1; ringIndex <= 6; ringIndex++) {
        // Dividing by 6.5 rather than 6 stops the last ring at about 0.92 of the spoke length, so
        // the spokes stick out beyond it.
        double t = ringIndex / 6.5;
        cairo_new_path(cr);
        for (int i = 0; i < spokes; i++) {
            double x = cornerX + ends[i][0] * t, y = cornerY + ends[i][1] * t;
            if (i == 0) {
                cairo_move_to(cr, x, y);
            } else {
                double px = cornerX + ends[i - 1][0] * t, py = cornerY + ends[i - 1][1] * t;
                double mx = (px + x) / 2, my = (py + y) / 2;
                // Threads sag toward the corner.
                cairo_curve_to(cr, mx - (mx - cornerX) * 0.12, my - (my - cornerY) * 0.12,
                               mx - (mx - cornerX) * 0.12, my - (my - cornerY) * 0.12, x, y);
            }
        }
        cairo_stroke(cr);
    }
    // A tiny friendly spider.
    double spx = cornerX + ends[3][0] * 0.7, spy = cornerY + ends[3][1] * 0.7;
    ellipsePath(cr, spx, spy, 5, 5);
    setColour(cr, hexColour(0x2a2438));
    cairo_fill(cr);
    ellipsePath(cr, spx - 1.8, spy - 1, 1.2, 1.2);
    ellipsePath(cr, spx + 1.8, spy - 1, 1.2, 1.2);
    setColour(cr, hexColour(0xffffff));
    cairo_fill(cr);
}

// Runs several wavy strands side by side from (x0, y0) to (x1, y1), then sets thorns and leaves
// along each. The two ends must differ, because their distance is a divisor in the next lines.
static void wardThorns(cairo_t* cr, double x0, double y0, double x1, double y1, int strands, int seed) {
    Rng rng = makeRng(seed);
    double dx = x1 - x0, dy = y1 - y0, len = sqrt(dx * dx + dy * dy);
    double nx = -dy / len, ny = dx / len;
    for (int s = 0; s < strands; s++) {
        // Spreads the strands evenly about the centre line: three strands get offsets of -13, 0
        // and 13. The 2.0 matters for even counts, where two strands give -6.5 and 6.5.
        double off = (s - (strands - 1) / 2.0) * 13;
        double wob = rngRange(rng, 10, 18), phase = rngRange(rng, 0, 6.28);
        cairo_new_path(cr);
        const int steps = 24;
        double px[steps + 1], py[steps + 1];
        for (int i = 0; i <= steps; i++) {
            double t = (double)i / steps;
            // Each strand makes one and a half waves over its length. Its random phase and height
            // differ from its neighbours', so the strands weave across each other instead of
            // running parallel.
            double w = sin(t * 3 * M_PI + phase) * wob;
            px[i] = x0 + dx * t + nx * (off + w);
            py[i] = y0 + dy * t + ny * (off + w);
            if (i == 0)
                cairo_move_to(cr, px[i], py[i]);
            else
                cairo_line_to(cr, px[i], py[i]);
        }
        cairo_set_line_width(cr, 9);
        setColour(cr, rewardInk);
        cairo_stroke_preserve(cr);
        cairo_set_line_width(cr, 6);
        setColour(cr, hexColour(0x4a3a5a));
        cairo_stroke_preserve(cr);
        cairo_set_line_width(cr, 2);
        setColour(cr, hexColour(0x7a6a8a));
        cairo_stroke(cr);
        // The first and last points are left out because the direction at a point is taken from
        // the neighbours on both sides, i - 1 and i + 1.
        for (int i = 1; i < steps; i++) {
            double tx = px[i + 1] - px[i - 1], ty = py[i + 1] - py[i - 1];
            double tl = sqrt(tx * tx + ty * ty);
            tx /= tl;
            ty /= tl;
            double side = (i % 2) ? 1 : -1;
            double bx = px[i], by = py[i];
            cairo_new_path(cr);
            cairo_move_to(cr, bx - tx * 4, by - ty * 4);
            // The tip lies 10 away from the strand along its perpendicular and 3 forward, so the
            // thorn leans a little. side alternates with i, which puts thorns on both edges in
            // turn.
            cairo_line_to(cr, bx + side * -ty * 10 + tx * 3, by + side * tx * 10 + ty * 3);
            cairo_line_to(cr, bx + tx * 4, by + ty * 4);
            cairo_close_path(cr);
            setColour(cr, hexColour(0x2a1a34));
            cairo_fill(cr);
            // Leaves grow at points 2, 7, 12, 17 and 22. Those indexes alternate between even and
            // odd, so the leaves change sides as well.
            if (i % 5 == 2) {
                ellipsePath(cr, bx - side * ty * 8, by + side * tx * 8, 6, 3.5);
                setColour(cr, hexColour(0x3f7a4a));
                cairo_fill_preserve(cr);
                cairo_set_line_width(cr, 1.4);
                setColour(cr, rewardInk);
                cairo_stroke(cr);
            }
        }
    }
}

static void wardChains(cairo_t* cr, double x0, double y0, double x1, double y1, bool padlock) {
    double dx = x1 - x0, dy = y1 - y0, len = sqrt(dx * dx + dy * dy);
    double angle = atan2(dy, dx);
    // Links are about 17 apart. From (20, 190) to (260, 330) the length is about 278, giving 16
    // gaps and, as the loop includes both ends, 17 links. The ends must be at least 17 apart,
    // since links is a divisor for t.
    int links = (int)(len / 17);
    for (int i = 0; i <= links; i++) {
        double t = (double)i / links;
        cairo_save(cr);
        cairo_translate(cr, x0 + dx * t, y0 + dy * t);
        cairo_rotate(cr, angle);
        // Every second link is seen edge on, so it is drawn flatter and thinner. A link is 24 long
        // but sits about 17 from the next, and that overlap makes them look joined.
        bool side = i % 2;
        ellipsePath(cr, 0, 0, 12, side ? 3.2 : 7);
        cairo_set_line_width(cr, side ? 5 : 6.5);
        setColour(cr, rewardInk);
        cairo_stroke_preserve(cr);
        cairo_set_line_width(cr, side ? 2.6 : 3.8);
        setLinear(cr, 0, -7, 0, 7, hexColour(0xd8dce8), hexColour(0x6a7088));
        cairo_stroke(cr);
        cairo_restore(cr);
    }
    if (padlock) {
        // The padlock is placed at the midpoint after the links' rotation has been undone, so it
        // hangs upright on a sloping chain. Its shackle is drawn before the body, which covers the
        // open ends.
        double mx = x0 + dx * 0.5, my = y0 + dy * 0.5;
        cairo_new_path(cr);
        cairo_arc(cr, mx, my - 2, 9, M_PI, 2 * M_PI);
        cairo_set_line_width(cr, 7);
        setColour(cr, rewardInk);
        cairo_stroke_preserve(cr);
        cairo_set_line_width(cr, 4);
        setColour(cr, hexColour(0xa0a8c0));
        cairo_stroke(cr);
        roundedRectPath(cr, mx - 14, my - 2, 28, 24, 4);
        setLinear(cr, 0, my - 2, 0, my + 22, hexColour(0xffe08a), hexColour(0xb07a20));
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 2.5);
        setColour(cr, rewardInk);
        cairo_stroke(cr);
        ellipsePath(cr, mx, my + 8, 3, 3);
        setColour(cr, rewardInk);
        cairo_fill(cr);
        strokeLine(cr, mx, my + 9, mx, my + 16, 2.5, rewardInk);
    }
}

// x and y are the top left corner of the area and w and h its size. The outline is an uneven
// nine-sided shape around the middle of that area, and it can pass the edges slightly since a
// corner may lie at 1.05 times the half size.
static void wardIce(cairo_t* cr, double x, double y, double w, double h, int seed) {
    Rng rng = makeRng(seed);
    // A faceted, translucent block.
    const int points = 9;
    cairo_new_path(cr);
    for (int i = 0; i < points; i++) {
        double a = i * 2 * M_PI / points;
        double rx = w / 2 * rngRange(rng, 0.85, 1.05), ry = h / 2 * rngRange(rng, 0.85, 1.05);
        double px = x + w / 2 + cos(a) * rx, py = y + h / 2 + sin(a) * ry;
        if (i == 0)
            cairo_move_to(cr, px, py);
        else
            cairo_line_to(cr, px, py);
    }
    cairo_close_path(cr);
    // The stroke below clears the current path, yet the same random outline is needed again as a
    // clip. The copy belongs to this function and is released with cairo_path_destroy once the
    // clip has been used.
    cairo_path_t* outline = cairo_copy_path(cr);
    setLinear(cr, x, y, x + w, y + h, hexColour(0xe8fbff, 0.85), hexColour(0x7fc8f0, 0.78));
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 2.5);
    setColour(cr, hexColour(0x1a3a5a));
    cairo_stroke(cr);
    // A clip can only be narrowed within the current state, so it is set between save and restore.
    // The cracks may run up to a third of the block in each axis and would otherwise stick out of
    // it.
    cairo_save(cr);
    cairo_append_path(cr, outline);
    cairo_clip(cr);
    for (int i = 0; i < 7; i++) {
        double ax = x + rngRange(rng, 0, w), ay = y + rngRange(rng, 0, h);
        // One draw per statement: argument order differs between compilers.
        double ex = ax + rngRange(rng, -w / 3, w / 3);
        double ey = ay + rngRange(rng, -h / 3, h / 3);
        strokeLine(cr, ax, ay, ex, ey, 1.5,
                   hexColour(0xffffff, 0.7));
    }
    strokeLine(cr, x + w * 0.15, y + h * 0.2, x + w * 0.4, y + h * 0.1, 5, hexColour(0xffffff, 0.8));
    cairo_restore(cr);
    cairo_path_destroy(outline);
    // Frost sparkles.
    for (int i = 0; i < 5; i++) {
        double sx = x + rngRange(rng, 0.1, 0.9) * w;
        double sy = y + rngRange(rng, 0.1, 0.9) * h;
        starPath(cr, sx, sy, 4, 5, 1.5, 0);
        setColour(cr, hexColour(0xffffff));
        cairo_fill(cr);
    }
}

// Draws the straight top from left to right, then returns from right to left adding one icicle at
// a time. The widths are random, so the last icicle may end up to 22 pixels left of x0.
static void wardIcicles(cairo_t* cr, double x0, double x1, double y, int seed) {
    Rng rng = makeRng(seed);
    cairo_new_path(cr);
    cairo_move_to(cr, x0, y - 10);
    cairo_line_to(cr, x1, y - 10);
    double x = x1;
    while (x > x0) {
        double w = rngRange(rng, 12, 22), len = rngRange(rng, 30, 80);
        cairo_line_to(cr, x, y);
        cairo_line_to(cr, x - w / 2, y + len);
        cairo_line_to(cr, x - w, y);
        x -= w;
    }
    cairo_line_to(cr, x0, y - 10);
    cairo_close_path(cr);
    setLinear(cr, 0, y - 10, 0, y + 80, hexColour(0xf4fdff, 0.92), hexColour(0x8fd0f0, 0.8));
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 2.2);
    setColour(cr, hexColour(0x1a3a5a));
    cairo_stroke(cr);
}

static void wardRuneSeal(cairo_t* cr, double cx, double cy, double r, Colour colour, int seed) {
    // The incoming colour is used three ways: translucent for the glow, darkened and nearly opaque
    // for the disc so that it hides what is below, and lightened for the rings and marks.
    softGlow(cr, cx, cy, r * 1.5, Colour{colour.r, colour.g, colour.b, 0.6});
    ellipsePath(cr, cx, cy, r, r);
    setRadial(cr, cx, cy, r * 0.2, r, Colour{colour.r * 0.3, colour.g * 0.2, colour.b * 0.4, 0.92},
              Colour{colour.r * 0.5, colour.g * 0.3, colour.b * 0.6, 0.92});
    cairo_fill(cr);
    setColour(cr, lighten(colour, 0.3));
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, r - 3, 0, 2 * M_PI);
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, r * 0.62, 0, 2 * M_PI);
    cairo_set_line_width(cr, 1.8);
    cairo_stroke(cr);
    // Star and glyphs.
    cairo_new_path(cr);
    for (int i = 0; i <= 5; i++) {
        // Stepping by two visits the five corners in the order 0, 2, 4, 1, 3 and back to 0, which
        // draws a five-pointed star in one line. Subtracting half of pi puts corner 0 at the top.
        double a = (i * 2 % 5) * 2 * M_PI / 5 - M_PI / 2;
        if (i == 0)
            cairo_move_to(cr, cx + cos(a) * r * 0.6, cy + sin(a) * r * 0.6);
        else
            cairo_line_to(cr, cx + cos(a) * r * 0.6, cy + sin(a) * r * 0.6);
    }
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    Rng rng = makeRng(seed);
    int marks = 12;
    for (int i = 0; i < marks; i++) {
        double a = i * 2 * M_PI / marks;
        double mx = cx + cos(a) * r * 0.81, my = cy + sin(a) * r * 0.81;
        // One random number picks among three marks: up to 1 a plain stroke, up to 1.5 the same
        // stroke with a crossbar, and above that a stroke slanting the other way, with the bar.
        double k = rngRange(rng, 0, 3);
        cairo_new_path(cr);
        cairo_move_to(cr, mx - 3, my - 4);
        cairo_line_to(cr, mx + (k > 1.5 ? 3 : -1), my + 4);
        if (k > 1) {
            cairo_move_to(cr, mx - 3, my);
            cairo_line_to(cr, mx + 3, my);
        }
        cairo_set_line_width(cr, 1.6);
        cairo_stroke(cr);
    }
}

static void wardTag(cairo_t* cr, double x, double y, double angle, int seed) {
    // A paper seal with runes and a wax stamp.
    cairo_save(cr);
    // The tag is drawn around its own centre, so x and y give the middle of the paper and not a
    // corner. The paper is 32 wide and 84 high before it is turned.
    cairo_translate(cr, x, y);
    cairo_rotate(cr, angle);
    roundedRectPath(cr, -16, -42, 32, 84, 3);
    setLinear(cr, 0, -42, 0, 42, hexColour(0xfff4d8), hexColour(0xe8d4a8));
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 2.2);
    setColour(cr, rewardInk);
    cairo_stroke(cr);
    Rng rng = makeRng(seed);
    for (int i = 0; i < 5; i++) {
        double gy = -34 + i * 12;
        cairo_new_path(cr);
        cairo_move_to(cr, -7, gy);
        cairo_line_to(cr, rngRange(rng, -2, 7), gy + 6);
        cairo_move_to(cr, 0, gy - 1);
        cairo_line_to(cr, 0, gy + 7);
        cairo_set_line_width(cr, 2);
        setColour(cr, hexColour(0xa02a3a));
        cairo_stroke(cr);
    }
    ellipsePath(cr, 0, 28, 10, 10);
    setRadialOffset(cr, -3, 25, 0, 28, 11, hexColour(0xff6a6a), hexColour(0x9a1020));
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1.8);
    setColour(cr, rewardInk);
    cairo_stroke(cr);
    starPath(cr, 0, 28, 5, 5, 2.2, 0);
    setColour(cr, hexColour(0xffc0c0, 0.8));
    cairo_fill(cr);
    cairo_restore(cr);
}

// A framed pane with cracks spreading from one point of impact. The frame comes first and the
// cracks are drawn over it, so the order of the two parts shows in the picture.
static void wardGlass(cairo_t* cr, double x, double y, double w, double h, int seed) {
    roundedRectPath(cr, x, y, w, h, 6);
    setLinear(cr, x, y, x + w, y + h, hexColour(0xd8f0ff, 0.55), hexColour(0x9ac8e8, 0.45));
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 5);
    setColour(cr, hexColour(0x6a5a4a));
    cairo_stroke_preserve(cr);
    cairo_set_line_width(cr, 1.5);
    setColour(cr, rewardInk);
    cairo_stroke(cr);
    Rng rng = makeRng(seed);
    // The impact point is kept to the middle part of the pane, from 35 to 65 percent in each
    // direction, so cracks run out on every side.
    double ix = x + w * rngRange(rng, 0.35, 0.65), iy = y + h * rngRange(rng, 0.35, 0.65);
    cairo_save(cr);
    // The pane's path was cleared by the last stroke and has to be built again for the clip. A
    // crack has four pieces of up to 34 each and can reach well past the edge without it.
    roundedRectPath(cr, x, y, w, h, 6);
    cairo_clip(cr);
    for (int i = 0; i < 9; i++) {
        double a = i * 2 * M_PI / 9 + rngRange(rng, -0.2, 0.2);
        double px = ix, py = iy;
        cairo_new_path(cr);
        cairo_move_to(cr, px, py);
        for (int k = 0; k < 4; k++) {
            double step = rngRange(rng, 18, 34);
            // The turn is added to the running direction instead of being measured from the start,
            // so the crack wanders as it grows rather than jittering about a straight line.
            a += rngRange(rng, -0.35, 0.35);
            px += cos(a) * step;
            py += sin(a) * step;
            cairo_line_to(cr, px, py);
        }
        cairo_set_line_width(cr, 2.2);
        setColour(cr, hexColour(0xffffff, 0.9));
        cairo_stroke_preserve(cr);
        cairo_set_line_width(cr, 0.8);
        setColour(cr, hexColour(0x1a3a5a, 0.8));
        cairo_stroke(cr);
    }
    for (int ringIndex = 1; ringIndex <= 2; ringIndex++) {
        cairo_new_path(cr);
        cairo_arc(cr, ix, iy, ringIndex * 16, 0, 2 * M_PI);
        cairo_set_line_width(cr, 1.4);
        setColour(cr, hexColour(0xffffff, 0.7));
        cairo_stroke(cr);
    }
    strokeLine(cr, x + 10, y + 16, x + 30, y + 6, 4, hexColour(0xffffff, 0.6));
    cairo_restore(cr);
}

static void wardShards(cairo_t* cr, double cx, double cy, double size, int seed) {
    Rng rng = makeRng(seed);
    for (int i = 0; i < 6; i++) {
        // Minus half of pi points straight up, and the random part tilts a crystal by up to 0.9
        // radians, about 52 degrees, to either side.
        double a = -M_PI / 2 + rngRange(rng, -0.9, 0.9);
        double len = size * rngRange(rng, 0.6, 1.0), w = size * 0.18;
        double bx = cx + rngRange(rng, -size * 0.4, size * 0.4), by = cy + rngRange(rng, -size * 0.2, size * 0.3);
        double tx = bx + cos(a) * len, ty = by + sin(a) * len;
        cairo_new_path(cr);
        // The two base corners lie at right angles to the crystal's direction, w to either side of
        // its foot. So w is half the base width: a size of 70 gives 12.6 and a base of about 25.
        cairo_move_to(cr, bx - sin(a) * w, by + cos(a) * w);
        cairo_line_to(cr, tx, ty);
        cairo_line_to(cr, bx + sin(a) * w, by - cos(a) * w);
        cairo_close_path(cr);
        setLinear(cr, bx, by, tx, ty, hexColour(0x8a6ad8, 0.92), hexColour(0xe8d8ff, 0.92));
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 2);
        setColour(cr, rewardInk);
        cairo_stroke(cr);
    }
}

// --- assembling the stacks -----------------------------------------------------------

enum WardKind {
    wardKindMist, wardKindCobweb, wardKindThorns, wardKindChains, wardKindIce, wardKindIcicles, wardKindSeal,
    wardKindTag, wardKindGlass, wardKindShards, wardKindFrost
};

// The four numbers by kind: mist has centre and radii; cobweb corner and size; thorns and chains
// two end points; ice, glass and frost top left, width and height; icicles left x, y and right x;
// seal centre and radius; tag centre and angle; shards centre and size. Numbers a kind does not
// need stay 0.
struct Ward {
    WardKind kind;
    double a, b, c, d;  // meaning depends on the kind (area, ends or centre)
};

enum LayerKind { layerSky, layerGround, layerArch, layerShelf, layerWitch, layerWard };

// The ward part is read when kind is layerWard and ignored for the other kinds, where plain()
// fills it with zeros.
struct Layer {
    LayerKind kind;
    Ward ward;
};

static void drawWard(cairo_t* cr, const Ward& w, int seed, Colour sealColour) {
    switch (w.kind) {
    case wardKindMist: wardMist(cr, w.a, w.b, w.c, w.d, seed); break;
    case wardKindCobweb: wardCobweb(cr, w.a, w.b, w.c); break;
    case wardKindThorns: wardThorns(cr, w.a, w.b, w.c, w.d, 3, seed); break;
    // The seed's parity decides on the padlock. makeStack passes letter * 100 + i, which is even
    // when i is even, so a chain in an odd-numbered layer gets a lock. Moving a chain one place in
    // a stack therefore adds or removes it.
    case wardKindChains: wardChains(cr, w.a, w.b, w.c, w.d, seed % 2 == 0); break;
    case wardKindIce: wardIce(cr, w.a, w.b, w.c, w.d, seed); break;
    // The second and third values change places here: the ward stores left x, y, right x, while
    // wardIcicles takes both x values first. So 40, 20, 240 hangs icicles from x 40 to 240 at y
    // 20.
    case wardKindIcicles: wardIcicles(cr, w.a, w.c, w.b, seed); break;
    case wardKindSeal: wardRuneSeal(cr, w.a, w.b, w.c, sealColour, seed); break;
    case wardKindTag:
        wardTag(cr, w.a, w.b, w.c, seed);
        // Tags come in pairs. The second hangs 58 to the right and 10 lower with the opposite
        // tilt, and its own seed gives it different runes.
        wardTag(cr, w.a + 58, w.b + 10, -w.c, seed + 1);
        break;
    case wardKindGlass: wardGlass(cr, w.a, w.b, w.c, w.d, seed); break;
    case wardKindShards: wardShards(cr, w.a, w.b, w.c, seed); break;
    case wardKindFrost:
        wardIce(cr, w.a, w.b, w.c, w.d, seed);
        // Frost is an ice block with crystals growing from its upper part. They are drawn second
        // so that they stand in front of the ice.
        wardShards(cr, w.a + w.c / 2, w.b + w.d * 0.3, w.c * 0.5, seed + 3);
        break;
    }
}

// Draws each layer on a canvas of its own and registers it, then adds the celebration as one more
// frame. The sky colours are used by layerSky.
static void makeStack(char letter, const Witch& witch, const Layer* layers, int count, Colour skyTop,
                      Colour skyBottom) {
    for (int i = 0; i < count; i++) {
        Canvas c = newCanvas(rewardWidth, rewardHeight);
        cairo_t* cr = c.cr;
        const Layer& l = layers[i];
        switch (l.kind) {
        case layerSky:
            // The letter is used as a number in the seeds, so each witch gets her own pattern: 'A'
            // is 65, which makes the first seed 65 * 3 + 0 = 195. The index i is part of it too,
            // so moving a layer within a stack also changes its random details.
            backdropSky(cr, skyTop, skyBottom, letter * 3 + i);
            backdropMoon(cr, 214, 74, 30);
            break;
        case layerGround: backdropGround(cr, letter + i); break;
        case layerArch: backdropArch(cr); break;
        case layerShelf: backdropShelf(cr); break;
        case layerWitch:
            drawWitch(cr, witch, false);
            outlineCanvas(c, rewardInk, 2.0);
            break;
        case layerWard: {
            // Each witch is sealed by runes of her own colour.
            const uint32_t seals[3] = {0xff8ad8, 0xffb347, 0x7ad8ff};
            // 'A', 'B' and 'C' pick entries 0, 1 and 2, and the remainder keeps a later letter
            // inside the array.
            drawWard(cr, l.ward, letter * 100 + i, hexColour(seals[(letter - 'A') % 3]));
            break;
        }
        }
        char name[32];
        // Frames are numbered from 1 although i starts at 0, so the layer at index 0 of 'A' is
        // rewardA1. writeRewardReview builds the same names to find them again, so both formats
        // must match.
        snprintf(name, sizeof(name), "reward%c%d", letter, i + 1);
        addFrame(name, c);
    }
    // The freed witch celebrating under confetti. The win screen draws the
    // second witch higher than the others, where her hat would cover the
    // banner's words; her frame grows by twice that and she stands that much
    // lower in it, so she shows where the others do.
    const int lift = finalLift(letter);
    Canvas c = newCanvas(rewardWidth, rewardHeight + 2 * lift);
    cairo_t* cr = c.cr;
    // Everything after this is drawn 2 * lift lower, so the code below can use the same
    // coordinates for each letter. For 'B' the shift is 200, for the others 0.
    cairo_translate(cr, 0, 2 * lift);
    Rng rng = makeRng(letter);
    softGlow(cr, faceX, 180, 150, hexColour(0xfff0c0, 0.35));
    drawWitch(cr, witch, true);
    // The outline is added before the confetti, which therefore stays free of it.
    outlineCanvas(c, rewardInk, 2.0);
    for (int i = 0; i < 26; i++) {
        double x = rngRange(rng, 10, rewardWidth - 10), y = rngRange(rng, 10, 300);
        // Pieces that would land on the face are dropped, not moved, so there may be fewer than
        // 26. The excluded area runs from x 90 to 190 and from y 110 to 220.
        if (fabs(x - faceX) < 50 && y > 110 && y < 220) continue;
        const uint32_t confetti[5] = {0xffe27a, 0xff7ad0, 0x5fffb0, 0x7ab0ff, 0xffffff};
        Colour col = hexColour(confetti[i % 5]);
        if (i % 3 == 0) {
            starPath(cr, x, y, 4, 7, 2, rngRange(rng, 0, 1));
        } else {
            cairo_save(cr);
            cairo_translate(cr, x, y);
            cairo_rotate(cr, rngRange(rng, 0, 3.14));
            cairo_rectangle(cr, -4, -2, 8, 4);
            // Restoring brings back the transform but leaves the current path alone, since cairo
            // does not save the path with the state. The turned rectangle is still there for the
            // fill below.
            cairo_restore(cr);
        }
        setColour(cr, col);
        cairo_fill(cr);
    }
    char name[32];
    snprintf(name, sizeof(name), "reward%cFinal", letter);
    addFrame(name, c);
}

static Ward ward(WardKind kind, double a, double b, double c = 0, double d = 0) { return Ward{kind, a, b, c, d}; }
static Layer wardLayer(WardKind kind, double a, double b, double c = 0, double d = 0) {
    return Layer{layerWard, ward(kind, a, b, c, d)};
}
// For layers that need no numbers. The ward given here is a filler that makeStack does not read
// for these kinds.
static Layer plain(LayerKind kind) { return Layer{kind, Ward{wardKindMist, 0, 0, 0, 0}}; }

// Registers the frames of the three stacks. It has to run before writeRewardReview, which finds
// the pictures by name.
void makeRewardFrames() {
    // Layers are listed from the bottom; the wards the game hides first sit at
    // the edges and the last ones over her face.
    Witch hazel = {hexColour(0x6a3aa0), hexColour(0x3fd0b0), hexColour(0x2fa0a0), hexColour(0xffe0cc),
                   hexColour(0x5a2a8a), hexColour(0x3fd0b0), hexColour(0x3fd0b0), hairStraight,
                   40, 100, familiarCat, heldPotion};
    // The position in this list is the layer's number, and the hiding order refers to layers by
    // number, so a change of order here must be matched there. The size comes from the shared
    // table: too many entries fail to compile, while missing ones would be zero-filled and drawn
    // as another sky.
    const Layer stackA[rewardLayerCounts[0]] = {
        plain(layerSky),                                       // 1 backdrop
        plain(layerGround),                                    // 2 backdrop
        plain(layerWitch),                                     // 3
        wardLayer(wardKindSeal, faceX, faceY + 6, 62),         // 4 last: over her face
        wardLayer(wardKindIcicles, 40, 20, 240),               // 5 hat tip
        wardLayer(wardKindThorns, 10, 290, 150, 360),          // 6
        wardLayer(wardKindGlass, 20, 130, 110, 150),           // 7
        wardLayer(wardKindChains, 20, 190, 260, 330),          // 8
        wardLayer(wardKindThorns, 270, 290, 130, 360),         // 9
        wardLayer(wardKindMist, 60, 300, 70, 60),              // 10 first
        wardLayer(wardKindMist, 220, 300, 70, 60),             // 11
        wardLayer(wardKindCobweb, 14, 20, 110),                // 12
        wardLayer(wardKindCobweb, 266, 20, 110),               // 13
        wardLayer(wardKindGlass, 150, 130, 110, 150),          // 14
        wardLayer(wardKindChains, 260, 190, 20, 330),          // 15
        wardLayer(wardKindIce, 70, 240, 140, 100),             // 16
    };
    makeStack('A', hazel, stackA, rewardLayerCounts[0], hexColour(0x1a2a5a), hexColour(0x2a4a5a));

    Witch bramble = {hexColour(0x2f6a3a), hexColour(0xe07a3a), hexColour(0xd8642a), hexColour(0xffd8c0),
                     hexColour(0x2f5a3a), hexColour(0xffb347), hexColour(0x7a5a2a), hairCurly,
                     -50, 118, familiarFrog, heldBroom};
    // This stack has a single backdrop, so the witch is layer 2 here and layer 3 in the other two
    // stacks.
    const Layer stackB[rewardLayerCounts[1]] = {
        plain(layerArch),                                      // 1 backdrop
        plain(layerWitch),                                     // 2
        wardLayer(wardKindIce, 60, 0, 160, 110),               // 3 hat
        wardLayer(wardKindSeal, faceX, faceY + 6, 62),         // 4 last: face
        wardLayer(wardKindChains, 10, 190, 270, 200),       // 5
        wardLayer(wardKindChains, 10, 270, 270, 260),          // 6
        wardLayer(wardKindTag, 80, 300, 0.2),                  // 7
        wardLayer(wardKindThorns, 60, 110, 220, 130),          // 8 around the face
        wardLayer(wardKindThorns, 10, 100, 40, 260),           // 9 left edge
        wardLayer(wardKindCobweb, 266, 10, 110),               // 10
        wardLayer(wardKindGlass, 50, 230, 180, 130),           // 11
        wardLayer(wardKindGlass, 60, 40, 160, 70),             // 12
        wardLayer(wardKindCobweb, 14, 10, 110),                // 13
        wardLayer(wardKindThorns, 270, 100, 240, 260),         // 14 right edge
        wardLayer(wardKindMist, 50, 180, 60, 90),              // 15 first
        wardLayer(wardKindMist, 230, 180, 60, 90),             // 16
        wardLayer(wardKindMist, 140, 350, 120, 50),            // 17
    };
    makeStack('B', bramble, stackB, rewardLayerCounts[1], hexColour(0x14183a), hexColour(0x2a3a7a));

    Witch luna = {hexColour(0x23306a), hexColour(0xffd86a), hexColour(0xdfe6f4), hexColour(0xf8dcd0),
                  hexColour(0x1f2a5a), hexColour(0xffd86a), hexColour(0x7a8aff), hairWavy,
                  60, 108, familiarBat, heldLantern};
    // The shelves are a separate layer painted over the sky, which stays visible between them. The
    // glass pane at layer 4 sits directly over the witch, beneath the seals and crystals.
    const Layer stackC[rewardLayerCounts[2]] = {
        plain(layerSky),                                       // 1 backdrop
        plain(layerShelf),                                     // 2 backdrop
        plain(layerWitch),                                     // 3
        wardLayer(wardKindGlass, 40, 90, 200, 200),            // 4
        wardLayer(wardKindShards, 60, 230, 70),                // 5
        wardLayer(wardKindSeal, faceX, faceY + 6, 62),         // 6 last: face
        wardLayer(wardKindShards, 220, 230, 70),               // 7
        wardLayer(wardKindTag, 90, 250, -0.15),                // 8
        wardLayer(wardKindSeal, faceX, 300, 44),               // 9 hands
        wardLayer(wardKindChains, 10, 150, 270, 320),          // 10
        wardLayer(wardKindIce, 60, 300, 160, 90),              // 11
        wardLayer(wardKindCobweb, 266, 20, 120),               // 12
        wardLayer(wardKindIcicles, 20, 24, 260),               // 13
        wardLayer(wardKindFrost, 230, 120, 50, 170),           // 14
        wardLayer(wardKindFrost, 0, 120, 50, 170),             // 15
        wardLayer(wardKindMist, 140, 360, 130, 40),            // 16 first
        wardLayer(wardKindChains, 270, 150, 10, 320),          // 17
        wardLayer(wardKindMist, 60, 60, 60, 50),               // 18
    };
    makeStack('C', luna, stackC, rewardLayerCounts[2], hexColour(0x0e1030), hexColour(0x3a2a6a));
}

// Review picture: each character's stack as it looks at every wave, with the
// layers hidden in the game's order, then the celebration.
bool writeRewardReview(const char* reviewDir) {
    const double scale = 0.5;
    // A cell is the picture at half size plus room for gaps and a label: 140 + 8 = 148 wide and
    // 200 + 24 = 224 high. Sixteen columns make the sheet 2368 wide, with one row for each
    // character.
    const int cellW = (int)(rewardWidth * scale) + 8, cellH = (int)(rewardHeight * scale) + 24;
    Canvas sheet = newCanvas(cellW * 16, cellH * rewardCharacterCount);
    cairo_t* cr = sheet.cr;
    setColour(cr, hexColour(0x1d3b3f));
    cairo_paint(cr);
    setFont(cr, fontSans, 11);
    for (int ch = 0; ch < rewardCharacterCount; ch++) {
        char letter = (char)('A' + ch);
        // Columns 1 to 15 show the stack with that wave's layers left out. Column 16 stands for
        // the celebration and takes a different path through the loop below.
        for (int wave = 1; wave <= 16; wave++) {
            double x0 = (wave - 1) * cellW + 4, y0 = ch * cellH + 4;
            int32_t hidden[maxHiddenLayers];
            int32_t hiddenCount = rewardHiddenLayers(ch, wave, hidden);
            cairo_save(cr);
            cairo_translate(cr, x0, y0);
            cairo_scale(cr, scale, scale);
            // Layer numbers start at 1 and are painted from the bottom up, matching the order of
            // the stacks and the numbers in hidden.
            for (int layer = 1; layer <= rewardLayerCount(ch); layer++) {
                char name[32];
                if (wave == 16) {
                    // The last column is one finished picture, so the loop runs once for it and
                    // stops before painting it again for every layer.
                    if (layer > 1) break;
                    snprintf(name, sizeof(name), "reward%cFinal", letter);
                } else {
                    bool isHidden = false;
                    // Checks the whole list, so the hidden layers may come in any order.
                    for (int32_t k = 0; k < hiddenCount; k++) isHidden = isHidden || hidden[k] == layer;
                    if (isHidden) continue;
                    snprintf(name, sizeof(name), "reward%c%d", letter, layer);
                }
                const ArtFrame* f = findArtFrame(name);
                // A frame that was not registered is skipped, so the sheet is still written with
                // that layer absent.
                if (!f) continue;
                cairo_surface_t* s = frameSurface(*f);
                // A raised final picture stands lower in its taller frame.
                cairo_set_source_surface(cr, s, 0, wave == 16 ? -2 * finalLift(letter) : 0);
                // For 'B' the final picture is painted 200 units higher, which cancels the shift
                // makeStack gave it and lines her up with the other columns. The scale set above
                // applies to this offset too.
                cairo_paint(cr);
                cairo_surface_destroy(s);
            }
            // The line and the label are placed in sheet coordinates, so the cell's shift and
            // scale have to be undone first. That is why the lines below multiply by scale
            // themselves: the mark at 332 falls 166 below the cell's top.
            cairo_restore(cr);
            // The part below this line is off the bottom of the window in play.
            strokeLine(cr, x0, y0 + 332 * scale, x0 + rewardWidth * scale, y0 + 332 * scale, 1,
                       hexColour(0xff4060, 0.6));
            char label[32];
            // The first format has no place for wave. Passing it anyway is allowed, as snprintf
            // ignores arguments beyond those its format uses.
            snprintf(label, sizeof(label), wave == 16 ? "%c final" : "%c wave %d", letter, wave);
            cairo_new_path(cr);
            textPathCentred(cr, label, x0 + rewardWidth * scale / 2, y0 + rewardHeight * scale + 14);
            setColour(cr, hexColour(0xffffff));
            cairo_fill(cr);
        }
    }
    uint8_t* rgba = canvasToRgba(sheet);
    char path[1024];
    // A directory name too long for the buffer is cut off rather than written past its end, and
    // the picture would then go to the shortened path.
    snprintf(path, sizeof(path), "%s/art_rewards.png", reviewDir);
    bool ok = writePngAtomic(path, sheet.width, sheet.height, rgba);
    // The pixel buffer is a separate block owned by this function and is released with free(),
    // apart from the sheet itself. The result is kept in ok so that both are released whether or
    // not the write succeeded.
    free(rgba);
    freeCanvas(sheet);
    return ok;
}
