// The program's icon for desktop menus: a ghost in a witch's hat holding a
// glowing potion over the misty fen, on a rounded tile. Drawn as shapes at
// each size, so the small one stays crisp instead of being shrunk.
#include "art.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

// Each drawing step paints on one 256 by 256 grid, which writeIcon scales to the wanted pixel
// size, so line widths shrink along with the shapes. The layers go from back to front: rounded
// tile with its scenery, ghost, hat, then potion, each covering part of what came before. Shapes
// are mostly filled with their path preserved and then outlined in this dark ink.
static const Colour iconInk = {0.07, 0.05, 0.12, 1.0};

// Uses up the current path, so a fill of the same shape must come first and preserve it. The width
// is in grid units: 8 becomes 2 pixels in the 64 pixel icon.
static void strokeInk(cairo_t* cr, double width) {
    cairo_set_line_width(cr, width);
    setColour(cr, iconInk);
    cairo_stroke(cr);
}

static void tile(cairo_t* cr) {
    roundedRectPath(cr, 10, 10, 236, 236, 52);
    setLinear3(cr, 0, 10, 0, 246, hexColour(0x2a1d52), hexColour(0x3b2f74), hexColour(0x1d5a5c));
    cairo_fill_preserve(cr);
    // The scenery below runs past the tile's edges, so it is clipped to the rounded shape until
    // the matching restore.
    cairo_save(cr);
    cairo_clip_preserve(cr);
    // Moon and a few stars in the sky.
    softGlow(cr, 62, 62, 52, hexColour(0xfff0b0, 0.35));
    fillCrescent(cr, 62, 62, 24, 74, 54, 21, hexColour(0xfff2c0));
    const double stars[3][3] = {{196, 44, 7}, {224, 96, 5}, {36, 124, 5}};
    for (const auto& s : stars) {
        starPath(cr, s[0], s[1], 4, s[2], s[2] * 0.32, 0);
        setColour(cr, hexColour(0xfff4c2));
        cairo_fill(cr);
    }
    // Fen water and mist along the bottom.
    cairo_new_path(cr);
    cairo_move_to(cr, 0, 206);
    cairo_curve_to(cr, 60, 192, 120, 216, 256, 198);
    cairo_line_to(cr, 256, 256);
    cairo_line_to(cr, 0, 256);
    cairo_close_path(cr);
    setLinear(cr, 0, 196, 0, 256, hexColour(0x2f8a7a), hexColour(0x163c44));
    cairo_fill(cr);
    for (int i = 0; i < 3; i++) {
        // Centres fall at x 50, 130 and 210, with the middle one 10 lower. At 70 to each side they
        // overlap, which thickens the mist there.
        ellipsePath(cr, 50 + i * 80, 200 + (i % 2) * 10, 70, 12);
        setColour(cr, hexColour(0xe8f4ff, 0.22));
        cairo_fill(cr);
    }
    cairo_restore(cr);
    // Restoring drops the clip but not the path, which the scenery has replaced, so the tile is
    // traced again. Stroking it unclipped keeps the outer half of the line.
    roundedRectPath(cr, 10, 10, 236, 236, 52);
    strokeInk(cr, 8);
}

static void ghost(cairo_t* cr) {
    const double cx = 118, headY = 124, hw = 58, bottom = 214;
    softGlow(cr, cx, 150, 100, hexColour(0xbfe8ff, 0.35));
    cairo_new_path(cr);
    cairo_move_to(cr, cx - hw, headY);
    // With y pointing down, this half circle runs from the left side over the top to the right.
    cairo_arc(cr, cx, headY, hw, M_PI, 2 * M_PI);
    cairo_curve_to(cr, cx + hw, 170, cx + hw + 8, 196, cx + hw + 4, bottom - 4);
    const int lobes = 4;
    // The hem spans 56 to 180, giving four lobes 31 wide, drawn from right to left.
    double left = cx - hw - 4, right = cx + hw + 4, step = (right - left) / lobes;
    for (int i = 0; i < lobes; i++) {
        double x0 = right - i * step, x1 = x0 - step;
        // Inner notches stop at 202, but the last lobe ends at 210, where the left side begins,
        // mirroring the right.
        double yEnd = i == lobes - 1 ? bottom - 4 : bottom - 12;
        cairo_curve_to(cr, x0 - step * 0.1, bottom + 10, x1 + step * 0.1, bottom + 10, x1, yEnd);
    }
    cairo_curve_to(cr, cx - hw - 8, 196, cx - hw, 170, cx - hw, headY);
    cairo_close_path(cr);
    setRadialOffset(cr, cx - 26, headY - 30, cx, 160, 110, hexColour(0xffffff), hexColour(0x9fb4da));
    cairo_fill_preserve(cr);
    strokeInk(cr, 7);
    drawFace(cr, cx, headY + 10, 4.2, hexColour(0x1e1a2e), mouthSmile, true);
}

static void hat(cairo_t* cr) {
    cairo_save(cr);
    // The origin moves to the hat's base, so the tilt of about 10 degrees to the left turns cone,
    // band and brim together.
    cairo_translate(cr, 112, 88);
    cairo_rotate(cr, -0.18);
    // Cone with a bent tip, kept inside the tile.
    cairo_new_path(cr);
    cairo_move_to(cr, -46, 0);
    cairo_curve_to(cr, -36, -27, -16, -53, 10, -66);
    cairo_curve_to(cr, 22, -70, 34, -69, 48, -61);
    cairo_curve_to(cr, 28, -56, 18, -40, 44, 0);
    cairo_close_path(cr);
    setLinear(cr, -40, -66, 40, 0, hexColour(0x9a6ae0), hexColour(0x3a2068));
    cairo_fill_preserve(cr);
    strokeInk(cr, 7);
    // Band with a gold buckle.
    cairo_new_path(cr);
    cairo_move_to(cr, -43, -6);
    cairo_curve_to(cr, -16, 2, 16, 2, 42, -6);
    cairo_line_to(cr, 39, -22);
    cairo_curve_to(cr, 14, -14, -14, -14, -38, -22);
    cairo_close_path(cr);
    setColour(cr, hexColour(0x3fd0b0));
    cairo_fill_preserve(cr);
    strokeInk(cr, 5);
    roundedRectPath(cr, -8, -20, 16, 15, 3);
    cairo_set_line_width(cr, 5);
    setColour(cr, hexColour(0xffd86a));
    cairo_stroke(cr);
    // Brim.
    ellipsePath(cr, 0, 2, 72, 16);
    setLinear(cr, 0, -14, 0, 18, hexColour(0x7a4ac0), hexColour(0x2a1650));
    cairo_fill_preserve(cr);
    strokeInk(cr, 7);
    cairo_restore(cr);
}

static void potion(cairo_t* cr) {
    const double cx = 184, cy = 180;
    softGlow(cr, cx, cy, 56, hexColour(0x7affa0, 0.55));
    // Neck and cork.
    roundedRectPath(cr, cx - 10, cy - 52, 20, 22, 4);
    setColour(cr, hexColour(0xd8e8f0));
    cairo_fill_preserve(cr);
    strokeInk(cr, 5.5);
    roundedRectPath(cr, cx - 13, cy - 64, 26, 14, 4);
    setLinear(cr, 0, cy - 64, 0, cy - 50, hexColour(0xc08a50), hexColour(0x7a4a20));
    cairo_fill_preserve(cr);
    strokeInk(cr, 5.5);
    // Round flask of green brew.
    ellipsePath(cr, cx, cy - 4, 34, 32);
    setRadialOffset(cr, cx - 12, cy - 16, cx, cy - 4, 38, hexColour(0xd8ffc0), hexColour(0x2fb05a));
    cairo_fill_preserve(cr);
    strokeInk(cr, 7);
    // Bubbles and a glint.
    const double bubbles[3][3] = {{-8, 6, 5}, {9, -2, 3.5}, {4, 14, 2.5}};
    for (const auto& b : bubbles) {
        ellipsePath(cr, cx + b[0], cy + b[1], b[2], b[2]);
        setColour(cr, hexColour(0xf0fff0, 0.8));
        cairo_fill(cr);
    }
    ellipsePath(cr, cx - 16, cy - 18, 7, 4.5);
    setColour(cr, hexColour(0xffffff, 0.9));
    cairo_fill(cr);
    // The ghost's little arm holding it.
    ellipsePath(cr, cx - 32, cy + 4, 14, 10);
    setColour(cr, hexColour(0xe4efff));
    cairo_fill_preserve(cr);
    strokeInk(cr, 5.5);
}

static bool writeIcon(const char* folder, int size) {
    Canvas c = newCanvas(size, size);
    cairo_scale(c.cr, size / 256.0, size / 256.0);
    tile(c.cr);
    ghost(c.cr);
    hat(c.cr);
    potion(c.cr);
    // The pixels are used after the canvas is freed and are released separately, whether or not
    // the write succeeds.
    uint8_t* rgba = canvasToRgba(c);
    freeCanvas(c);
    char path[1024];
    snprintf(path, sizeof(path), "%s/brewfen%d.png", folder, size);
    bool ok = writePngAtomic(path, size, size, rgba);
    free(rgba);
    return ok;
}

bool writeAppIcons(const char* assetDir) {
    char folder[1024];
    snprintf(folder, sizeof(folder), "%s/icons", assetDir);
    // The small icon is tried only if the large one was written. A failure there leaves the large
    // one in place.
    return writeIcon(folder, 256) && writeIcon(folder, 64);
}
