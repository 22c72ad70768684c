// Upgrade icons of the selection panel and the heads-up icons.
#include "art.h"

#include <cmath>

// Draws four 52 x 52 upgrade pictures and three 32 x 32 heads-up pictures with Cairo and hands the
// finished ones to addOutlinedFrame under fixed names. makeIconFrames runs both groups, and main
// calls it before frames are dumped and the atlas is packed. Every picture starts on a new canvas
// and is built back to front, since later shapes cover earlier ones. The context cr belongs to one
// canvas, so it must be fetched again whenever c is replaced, or drawing would still go to the
// preceding picture.
static const Colour iconInk = {0.07, 0.05, 0.12, 1.0};

// Builds the outline only, so the caller picks fill and stroke. The points reach 5 units sideways
// and 10 up and down from the centre: with s = 1.3 about (26, 26) the bolt spans y 13 to 39, which
// the gradient in makeUpgradeIcons matches.
static void boltPath(cairo_t* cr, double cx, double cy, double s) {
    cairo_new_path(cr);
    cairo_move_to(cr, cx + 2 * s, cy - 10 * s);
    cairo_line_to(cr, cx - 5 * s, cy + 1 * s);
    cairo_line_to(cr, cx - 0.5 * s, cy + 1 * s);
    cairo_line_to(cr, cx - 2.5 * s, cy + 10 * s);
    cairo_line_to(cr, cx + 5 * s, cy - 1.5 * s);
    cairo_line_to(cr, cx + 0.5 * s, cy - 1.5 * s);
    cairo_close_path(cr);
}

// Strokes the flake at once instead of leaving a path for the caller. Six arms stand 60 degrees
// apart, the first pointing up since y grows downwards. For r = 19 the barbs leave an arm 11 units
// out and run 6.5 units, 0.75 radians to either side.
static void snowflakePath(cairo_t* cr, double cx, double cy, double r, double width, Colour colour) {
    cairo_set_line_width(cr, width);
    setColour(cr, colour);
    for (int i = 0; i < 6; i++) {
        double a = i * M_PI / 3 - M_PI / 2;
        double ex = cx + cos(a) * r, ey = cy + sin(a) * r;
        cairo_new_path(cr);
        cairo_move_to(cr, cx, cy);
        cairo_line_to(cr, ex, ey);
        cairo_stroke(cr);
        for (int s = -1; s <= 1; s += 2) {
            double bx = cx + cos(a) * r * 0.58, by = cy + sin(a) * r * 0.58;
            double b = a + s * 0.75;
            cairo_new_path(cr);
            cairo_move_to(cr, bx, by);
            cairo_line_to(cr, bx + cos(b) * r * 0.34, by + sin(b) * r * 0.34);
            cairo_stroke(cr);
        }
    }
}

static void makeUpgradeIcons() {
    // Damage: a fiery burst with a lightning bolt.
    Canvas c = newCanvas(52, 52);
    cairo_t* cr = c.cr;
    starPath(cr, 26, 26, 9, 21, 12, 0.1);
    setRadial(cr, 26, 26, 2, 21, hexColour(0xffd36a), hexColour(0xe0432a));
    cairo_fill(cr);
    starPath(cr, 26, 26, 9, 14, 9, 0.45);
    setRadial(cr, 26, 26, 1, 14, hexColour(0xfff3c0), hexColour(0xff9a3a));
    cairo_fill(cr);
    boltPath(cr, 26, 26, 1.3);
    setLinear(cr, 20, 13, 32, 39, hexColour(0xffffff), hexColour(0xffe27a));
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1.4);
    setColour(cr, hexColour(0x8a2a12));
    cairo_stroke(cr);
    addOutlinedFrame("tower/damage_", c, iconInk);

    // Slow: a thick snowflake on an icy disc.
    c = newCanvas(52, 52);
    cr = c.cr;
    ellipsePath(cr, 26, 26, 17, 17);
    fillShaded(cr, 26, 26, 17, hexColour(0x3f8fd0));
    // The dark pass is 5.5 wide and the light one 3.2, so a rim of 1.15 shows on both sides. In
    // the other order the dark pass would hide the light one.
    snowflakePath(cr, 26, 26, 19, 5.5, hexColour(0x123a66));
    snowflakePath(cr, 26, 26, 19, 3.2, hexColour(0xeaf8ff));
    ellipsePath(cr, 26, 26, 3.5, 3.5);
    setColour(cr, hexColour(0xffffff));
    cairo_fill(cr);
    addOutlinedFrame("tower/slow_", c, iconInk);

    // Fire rate: three glowing chevrons with speed streaks.
    c = newCanvas(52, 52);
    cr = c.cr;
    for (int i = 0; i < 3; i++) {
        // x is 10, 21 and 32. A chevron is 6 wide at a given height and the next starts 11 further
        // on, which leaves a gap of 5; the last tip ends at 49, inside the canvas.
        double x = 10 + i * 11;
        cairo_new_path(cr);
        cairo_move_to(cr, x, 12);
        cairo_line_to(cr, x + 11, 26);
        cairo_line_to(cr, x, 40);
        cairo_line_to(cr, x + 6, 40);
        cairo_line_to(cr, x + 17, 26);
        cairo_line_to(cr, x + 6, 12);
        cairo_close_path(cr);
        // The 2.0 forces a fractional division: the mix runs 0, 0.5, 1, where i / 2 would give 0,
        // 0, 1.
        Colour a = mixColour(hexColour(0xffe27a), hexColour(0xff7a2a), i / 2.0);
        setLinear(cr, x, 12, x, 40, lighten(a, 0.4), a);
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 1.2);
        setColour(cr, hexColour(0x7a3010));
        cairo_stroke(cr);
    }
    for (int i = 0; i < 3; i++) strokeLine(cr, 3, 19 + i * 7, 8 - i, 19 + i * 7, 2.2, hexColour(0xffe9b0, 0.9));
    addOutlinedFrame("tower/fireRate_", c, iconInk);

    // Range: a crystal ball in widening rings.
    c = newCanvas(52, 52);
    cr = c.cr;
    for (int i = 0; i < 2; i++) {
        cairo_new_path(cr);
        cairo_arc(cr, 26, 24, 17 + i * 5, 0, 2 * M_PI);
        cairo_set_line_width(cr, 2.4 - i * 0.6);
        setColour(cr, hexColour(0x9ff3e0, 0.85 - i * 0.3));
        cairo_stroke(cr);
    }
    roundedRectPath(cr, 17, 34, 18, 7, 2.5);
    setLinear(cr, 0, 34, 0, 41, hexColour(0xc79a52), hexColour(0x6a4620));
    cairo_fill(cr);
    ellipsePath(cr, 26, 24, 11.5, 11.5);
    setRadialOffset(cr, 22, 19, 26, 24, 13, hexColour(0xf4e8ff), hexColour(0x7b4fd0));
    cairo_fill(cr);
    ellipsePath(cr, 26, 25, 5.5, 3.5);
    setColour(cr, hexColour(0x9ff3e0, 0.8));
    cairo_fill(cr);
    ellipsePath(cr, 26, 25, 2, 2.6);
    setColour(cr, hexColour(0x1b1030));
    cairo_fill(cr);
    ellipsePath(cr, 21.5, 19.5, 2.6, 1.8);
    setColour(cr, hexColour(0xffffff, 0.85));
    cairo_fill(cr);
    addOutlinedFrame("tower/range_", c, iconInk);
}

static void makeHudIcons() {
    // Health: a glossy heart.
    Canvas c = newCanvas(32, 32);
    cairo_t* cr = c.cr;
    heartPath(cr, 16, 16.5, 12);
    setRadialOffset(cr, 11, 11, 16, 16, 16, hexColour(0xff9aae), hexColour(0xd4234a));
    cairo_fill(cr);
    ellipsePath(cr, 10.5, 11.5, 2.6, 1.8);
    setColour(cr, hexColour(0xffffff, 0.85));
    cairo_fill(cr);
    addOutlinedFrame("health", c, iconInk);

    // Money: a gold coin stamped with a crescent moon.
    c = newCanvas(32, 32);
    cr = c.cr;
    ellipsePath(cr, 16, 16, 12, 12);
    setRadialOffset(cr, 12, 11, 16, 16, 14, hexColour(0xfff2a8), hexColour(0xd08a1a));
    cairo_fill(cr);
    cairo_new_path(cr);
    cairo_arc(cr, 16, 16, 9, 0, 2 * M_PI);
    cairo_set_line_width(cr, 1.2);
    setColour(cr, hexColour(0x9a5a10, 0.8));
    cairo_stroke(cr);
    fillCrescent(cr, 15, 16, 5.5, 17.5, 14.5, 4.6, hexColour(0x9a5a10));
    addOutlinedFrame("money", c, iconInk);

    // Waves: a small ghost.
    c = newCanvas(32, 32);
    cr = c.cr;
    cairo_new_path(cr);
    cairo_move_to(cr, 6, 14);
    // With y downwards, pi to 2 pi passes over the top, from (6, 14) to (26, 14), so the arc joins
    // the move before it and the side after it. The four curves then run back left in steps of 5
    // as the hem.
    cairo_arc(cr, 16, 14, 10, M_PI, 2 * M_PI);
    cairo_line_to(cr, 26, 26);
    cairo_curve_to(cr, 24, 29, 22.5, 29, 21, 26);
    cairo_curve_to(cr, 19.5, 29, 17.5, 29, 16, 26);
    cairo_curve_to(cr, 14.5, 29, 12.5, 29, 11, 26);
    cairo_curve_to(cr, 9.5, 29, 7, 29, 6, 26);
    cairo_close_path(cr);
    setRadialOffset(cr, 12, 9, 16, 16, 17, hexColour(0xffffff), hexColour(0x9fb4da));
    cairo_fill(cr);
    drawFace(cr, 16, 14, 0.75, hexColour(0x1e1a2e), mouthOpen, false);
    addOutlinedFrame("waves", c, iconInk);
}

void makeIconFrames() {
    makeUpgradeIcons();
    makeHudIcons();
}
