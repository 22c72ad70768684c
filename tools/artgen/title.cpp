// Title screen pictures: the rune circles, the logo, the pear, the support
// badge, the jump scare and the victory banner.
#include "art.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Near-black violet for outlines, shared by the pictures below except the two rune circles.
static const Colour titleInk = {0.08, 0.04, 0.14, 1.0};

// A made-up rune: a few strokes picked from a small alphabet of marks.
static void runeGlyph(cairo_t* cr, double cx, double cy, double size, Rng& rng) {
    // At size 20 a rune is 20 tall and 12 wide, centred on (cx, cy). Line width and colour come
    // from the caller.
    double h = size, w = size * 0.6;
    cairo_new_path(cr);
    // Stem.
    cairo_move_to(cr, cx, cy - h / 2);
    cairo_line_to(cr, cx, cy + h / 2);
    // The cast drops the fraction: a draw of 0.5 gives 1 + (int)1.5 = 2 marks on the stem.
    int marks = 1 + (int)(rngNext(rng) * 3);
    for (int m = 0; m < marks; m++) {
        // Every mark takes three draws in the order kind, height, side, even when the shape
        // ignores the side. An added or reordered draw would change the runes that follow in the
        // band.
        int kind = (int)(rngNext(rng) * 5);
        double y = cy - h / 2 + rngNext(rng) * h;
        double side = rngNext(rng) < 0.5 ? -1 : 1;
        switch (kind) {
        case 0:  // diagonal branch
            cairo_move_to(cr, cx, y);
            cairo_line_to(cr, cx + side * w / 2, y - h * 0.25);
            break;
        case 1:  // bar
            cairo_move_to(cr, cx - w / 2, y);
            cairo_line_to(cr, cx + w / 2, y);
            break;
        case 2:  // hook
            cairo_move_to(cr, cx, y);
            cairo_line_to(cr, cx + side * w / 2, y);
            cairo_line_to(cr, cx + side * w / 2, y + h * 0.2);
            break;
        case 3:  // chevron
            cairo_move_to(cr, cx - w / 2, y - h * 0.15);
            cairo_line_to(cr, cx, y);
            cairo_line_to(cr, cx + w / 2, y - h * 0.15);
            break;
        default:  // dot ring
            // Without a new subpath, cairo_arc would join the ring to the current point with a
            // stray line.
            cairo_new_sub_path(cr);
            cairo_arc(cr, cx + side * w * 0.35, y, size * 0.1, 0, 2 * M_PI);
            break;
        }
    }
    cairo_stroke(cr);
}

// Leaves its line width set on the context, so callers that stroke afterwards set their own. The
// line straddles r: radius 300 with width 4 covers 298 to 302.
static void ring(cairo_t* cr, double cx, double cy, double r, double width) {
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
}

// One generator, passed by reference, runs through the whole band, so each rune continues the
// sequence where the last stopped. Set colour and line width before calling; a count of 0 draws
// nothing.
static void runeBand(cairo_t* cr, double cx, double cy, double r, int count, double size, int seed) {
    Rng rng = makeRng(seed);
    for (int i = 0; i < count; i++) {
        // With 44 runes at radius 275 the centres lie about 39 apart along the circle, leaving
        // room around runes 12 wide.
        double a = i * 2 * M_PI / count;
        cairo_save(cr);
        cairo_translate(cr, cx + cos(a) * r, cy + sin(a) * r);
        // The added quarter turn points the top of each rune away from the centre. At a = 0, on
        // the right side, the rune's up direction becomes right.
        cairo_rotate(cr, a + M_PI / 2);
        runeGlyph(cr, 0, 0, size, rng);
        cairo_restore(cr);
    }
}

// Builds the path and leaves stroking to the caller. With 7 points and skip 3 it visits corners 0,
// 3, 6, 2, 5, 1, 4, 0. The two numbers must share no factor: 6 and 2 would trace the triangle 0,
// 2, 4 twice. Points must not be 0, as it is a divisor.
static void starPolygon(cairo_t* cr, double cx, double cy, double r, int points, int skip, double rotation) {
    cairo_new_path(cr);
    for (int i = 0; i <= points; i++) {
        // The remainder is taken in whole numbers before the angle is worked out, and the final
        // quarter turn back puts corner 0 at the top when rotation is 0.
        double a = rotation + (i * skip % points) * 2 * M_PI / points - M_PI / 2;
        if (i == 0)
            cairo_move_to(cr, cx + cos(a) * r, cy + sin(a) * r);
        else
            cairo_line_to(cr, cx + cos(a) * r, cy + sin(a) * r);
    }
    cairo_close_path(cr);
}

// Draws the right half of the disc's edge, then returns along a half ellipse squeezed by k. Phase
// 0 gives k = 1, so both edges coincide and nothing is lit; 0.5 gives a straight edge and a half
// moon; 1 gives k = -1 and a full disc.
static void moonPhase(cairo_t* cr, double cx, double cy, double r, double phase) {
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, r, -M_PI / 2, M_PI / 2);
    double k = cos(phase * M_PI);
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    // A scale of exactly 0 cannot be inverted and would put the cairo context into an error state,
    // so a sliver replaces it.
    cairo_scale(cr, k == 0 ? 0.001 : k, 1);
    cairo_arc_negative(cr, 0, 0, r, M_PI / 2, -M_PI / 2);
    // Restoring drops the squeeze but keeps the path, since cairo does not save the path with the
    // rest of its state.
    cairo_restore(cr);
    cairo_close_path(cr);
    cairo_fill(cr);
}

// Builds two separate canvases, stored as "rune1" and "rune2". Within each, the order of drawing
// is the stacking order, and the glow is applied once the drawing is done.
static void makeRunes() {
    // Outer circle: teal, a seven-pointed star and a band of runes.
    Canvas c = newCanvas(640, 640);
    cairo_t* cr = c.cr;
    double cx = 320, cy = 320;
    Colour teal = hexColour(0x6ff0d4, 0.7);
    setColour(cr, teal);
    ring(cr, cx, cy, 300, 4);
    ring(cr, cx, cy, 292, 1.5);
    ring(cr, cx, cy, 258, 1.5);
    ring(cr, cx, cy, 250, 3);
    // The last ring left the width at 3, and runeGlyph strokes with whatever width is current.
    cairo_set_line_width(cr, 2.6);
    // Radius 275 is midway between the rings at 292 and 258, so runes 20 tall span about 265 to
    // 285 and clear both.
    runeBand(cr, cx, cy, 275, 44, 20, 7);
    setColour(cr, hexColour(0x6ff0d4, 0.6));
    // The star's radius equals that of the innermost ring so far, so its points touch that ring.
    starPolygon(cr, cx, cy, 250, 7, 3, 0);
    cairo_set_line_width(cr, 2.2);
    cairo_stroke(cr);
    setColour(cr, hexColour(0x6ff0d4, 0.45));
    // Skipping 2 instead of 3 gives a blunter star on the same seven corners, drawn fainter and
    // thinner to sit behind the first in weight.
    starPolygon(cr, cx, cy, 250, 7, 2, 0);
    cairo_set_line_width(cr, 1.4);
    cairo_stroke(cr);
    // These angles match the star's corners. The discs come after the stars so that their nearly
    // opaque fill covers the lines meeting there.
    for (int i = 0; i < 7; i++) {
        double a = i * 2 * M_PI / 7 - M_PI / 2;
        double px = cx + cos(a) * 250, py = cy + sin(a) * 250;
        ellipsePath(cr, px, py, 20, 20);
        setColour(cr, hexColour(0x0d2a2a, 0.9));
        cairo_fill(cr);
        setColour(cr, teal);
        ring(cr, px, py, 20, 2.5);
        setColour(cr, hexColour(0xc8fff0, 0.9));
        // Phases run from 0 at the top disc to 1 at the seventh. The divisor must stay a floating
        // value, because whole-number division would give 0 for the first six.
        moonPhase(cr, px, py, 11, i / 6.0);
    }
    // Tick marks on the inner ring.
    setColour(cr, hexColour(0x6ff0d4, 0.55));
    for (int i = 0; i < 120; i++) {
        // Ticks are 3 degrees apart; every fifth, at 15 degree steps, is longer and thicker.
        double a = i * 2 * M_PI / 120, len = i % 5 == 0 ? 12 : 6;
        strokeLine(cr, cx + cos(a) * 150, cy + sin(a) * 150, cx + cos(a) * (150 + len), cy + sin(a) * (150 + len),
                   i % 5 == 0 ? 2 : 1.2, hexColour(0x6ff0d4, 0.55));
    }
    setColour(cr, hexColour(0x6ff0d4, 0.5));
    ring(cr, cx, cy, 146, 2);
    glowCanvas(c, hexColour(0x2fd0b0), 6, 1.1);
    addFrame("rune1", c);

    // Inner circle: violet, turning the other way.
    c = newCanvas(560, 560);
    // The new canvas has its own context, so cr must be fetched again or drawing would go to the
    // first circle.
    cr = c.cr;
    cx = cy = 280;
    Colour violet = hexColour(0xc29cff, 0.7);
    setColour(cr, violet);
    ring(cr, cx, cy, 262, 3);
    // Dash and gap add up to 22, which goes into the circumference at radius 252 almost exactly 72
    // times, so the join hardly shows.
    double dash[2] = {14, 8};
    cairo_set_dash(cr, dash, 2, 0);
    ring(cr, cx, cy, 252, 2);
    // Dashes stay set until cleared and would otherwise break up the rings, runes and squares that
    // follow.
    cairo_set_dash(cr, nullptr, 0, 0);
    ring(cr, cx, cy, 212, 2.5);
    cairo_set_line_width(cr, 2.2);
    runeBand(cr, cx, cy, 232, 36, 18, 19);
    setColour(cr, hexColour(0xc29cff, 0.55));
    // Two squares, the second turned by 45 degrees, form an eight-pointed star. starPolygon with 8
    // and 2 could not do this: it would trace one square twice.
    for (int s = 0; s < 2; s++) {
        cairo_new_path(cr);
        for (int i = 0; i < 4; i++) {
            double a = s * M_PI / 4 + i * M_PI / 2;
            if (i == 0)
                cairo_move_to(cr, cx + cos(a) * 212, cy + sin(a) * 212);
            else
                cairo_line_to(cr, cx + cos(a) * 212, cy + sin(a) * 212);
        }
        cairo_close_path(cr);
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
    }
    // The 45 degree steps land on the corners of both squares.
    for (int i = 0; i < 8; i++) {
        double a = i * M_PI / 4;
        double px = cx + cos(a) * 212, py = cy + sin(a) * 212;
        starPath(cr, px, py, 4, 12, 4, a);
        setColour(cr, hexColour(0xf0e0ff, 0.9));
        cairo_fill(cr);
    }
    setColour(cr, hexColour(0xc29cff, 0.4));
    ring(cr, cx, cy, 160, 1.5);
    glowCanvas(c, hexColour(0x8a5ae0), 6, 1.1);
    addFrame("rune2", c);
}

static void makeTitleText() {
    Canvas c = newCanvas(600, 220);
    cairo_t* cr = c.cr;
    const char* word = "Brewfen";
    // The font must be set before measuring, since the word's start and the letter spacing both
    // come from textWidth.
    setFont(cr, fontSerifBold, 118);
    double total = textWidth(cr, word);
    double x = 300 - total / 2, baseline = 150;
    // Each letter bobs and tilts a little, like it is floating on the brew.
    const double tilt[7] = {-0.07, 0.04, -0.03, 0.06, -0.05, 0.03, -0.04};
    // Negative values lift a letter, as y grows downwards. This table and the tilts hold one entry
    // per letter, so a longer word needs longer tables.
    const double rise[7] = {0, -6, 2, -4, 3, -5, 1};
    cairo_new_path(cr);
    for (int i = 0; word[i]; i++) {
        // The text calls take a terminated string, so each byte is wrapped in one. This suits
        // plain single-byte letters.
        char letter[2] = {word[i], 0};
        double w = textWidth(cr, letter);
        cairo_save(cr);
        // The origin sits 40 above the baseline at the letter's middle, and the move to (-w / 2,
        // 40) below undoes that offset. The letter therefore tilts about its body instead of its
        // foot.
        cairo_translate(cr, x + w / 2, baseline + rise[i] - 40);
        cairo_rotate(cr, tilt[i]);
        cairo_move_to(cr, -w / 2, 40);
        cairo_text_path(cr, letter);
        // The path survives the restore, so the outlines of all seven letters gather into one
        // path.
        cairo_restore(cr);
        // Taking 2 off each advance sets the letters slightly tighter than their measured widths.
        x += w - 2;
    }
    // The outline is needed again after the drips have used the current path. The copy belongs to
    // this function and must live until its last append.
    cairo_path_t* letters = cairo_copy_path(cr);
    cairo_new_path(cr);
    // Green potion drips hang from behind a few letters.
    const double drips[4][3] = {{112, 150, 24}, {258, 146, 32}, {388, 150, 18}, {503, 150, 26}};
    // Entries are x, y and length. The first drip starts at y 136, hidden later by the letters
    // painted on top, and ends at 174.
    for (const auto& d : drips) {
        double dx = d[0], dy = d[1], len = d[2];
        cairo_new_path(cr);
        cairo_move_to(cr, dx - 6, dy - 14);
        cairo_curve_to(cr, dx - 4, dy + len * 0.4, dx - 5, dy + len, dx, dy + len);
        cairo_curve_to(cr, dx + 5, dy + len, dx + 4, dy + len * 0.4, dx + 6, dy - 14);
        cairo_close_path(cr);
        setLinear(cr, 0, dy, 0, dy + len, hexColour(0x8affb0), hexColour(0x2fc270));
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 2.5);
        setColour(cr, titleInk);
        cairo_stroke(cr);
    }
    cairo_new_path(cr);
    cairo_append_path(cr, letters);
    // Thick dark rim, then the lantern-gold fill and a bright top edge.
    cairo_set_line_width(cr, 12);
    setColour(cr, titleInk);
    // The stroke straddles the outline, so 6 of its 12 units lie outside. The fill then covers the
    // inner half, which is why it must come second.
    cairo_stroke_preserve(cr);
    setLinear3(cr, 0, 60, 0, 160, hexColour(0xfff4c2), hexColour(0xffb347), hexColour(0xe0582a));
    cairo_fill_preserve(cr);
    cairo_save(cr);
    // Clipping keeps the pale stroke inside the letters and off the dark rim. It also uses up the
    // path, hence the second append; the restore lifts the clip before the hat is drawn.
    cairo_clip(cr);
    cairo_new_path(cr);
    cairo_append_path(cr, letters);
    cairo_translate(cr, 0, 5);
    cairo_set_line_width(cr, 3);
    setColour(cr, hexColour(0xffffff, 0.55));
    cairo_stroke(cr);
    cairo_restore(cr);
    // A little witch hat perched on the B.
    double hx = 300 - total / 2 + 30, hy = 62;
    // The hat is drawn around its own origin, placed 30 in from the measured left edge of the
    // word, so it follows the B if the font changes.
    cairo_save(cr);
    cairo_translate(cr, hx, hy);
    cairo_rotate(cr, -0.3);
    cairo_new_path(cr);
    cairo_move_to(cr, -34, 6);
    cairo_curve_to(cr, -10, 0, 10, 0, 34, 6);
    cairo_curve_to(cr, 14, 14, -14, 14, -34, 6);
    cairo_close_path(cr);
    // Brim and cone are two closed subpaths, so one fill and one stroke serve both.
    cairo_move_to(cr, -16, 4);
    cairo_curve_to(cr, -8, -20, -2, -40, 18, -52);
    cairo_curve_to(cr, 8, -36, 10, -16, 16, 4);
    cairo_close_path(cr);
    setLinear(cr, -20, -50, 20, 10, hexColour(0x8a5ad0), hexColour(0x3a2060));
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 4);
    setColour(cr, titleInk);
    cairo_stroke(cr);
    cairo_new_path(cr);
    cairo_move_to(cr, -14, -2);
    cairo_curve_to(cr, -5, 1, 5, 1, 15, -2);
    cairo_set_line_width(cr, 5);
    setColour(cr, hexColour(0x3fe0b0));
    cairo_stroke(cr);
    cairo_restore(cr);
    // Sparkles.
    const double sparkles[3][3] = {{560, 50, 10}, {40, 150, 8}, {520, 190, 6}};
    // Entries are x, y and size; the first sparkle passes 10 and 3 as its two star sizes.
    for (const auto& s : sparkles) {
        starPath(cr, s[0], s[1], 4, s[2], s[2] * 0.3, 0);
        setColour(cr, hexColour(0xfff4c2));
        cairo_fill(cr);
    }
    // Appending copies the points into the context and leaves ownership here, so the copy is
    // released once nothing more needs it.
    cairo_path_destroy(letters);
    glowCanvas(c, hexColour(0xff9a3a), 8, 0.9);
    addFrame("titleText", c);
}

static void makePear() {
    Canvas c = newCanvas(52, 66);
    cairo_t* cr = c.cr;
    // The outline runs clockwise from the top and is symmetric about x = 26; change both sides
    // together to keep the pear even.
    cairo_new_path(cr);
    cairo_move_to(cr, 26, 12);
    cairo_curve_to(cr, 34, 12, 34, 26, 38, 34);
    cairo_curve_to(cr, 46, 46, 42, 60, 26, 60);
    cairo_curve_to(cr, 10, 60, 6, 46, 14, 34);
    cairo_curve_to(cr, 18, 26, 18, 12, 26, 12);
    cairo_close_path(cr);
    setRadialOffset(cr, 20, 36, 26, 42, 24, hexColour(0xf4f08a), hexColour(0x9ab83a));
    cairo_fill(cr);
    ellipsePath(cr, 19, 42, 3, 6);
    setColour(cr, hexColour(0xffffff, 0.5));
    cairo_fill(cr);
    ellipsePath(cr, 33, 50, 4, 3);
    setColour(cr, hexColour(0xe8783a, 0.35));
    cairo_fill(cr);
    // The stem comes after the body so it overlaps the top, and the leaf starts on it at (28, 7).
    strokeLine(cr, 26, 13, 28, 4, 2.5, hexColour(0x5a3a20));
    cairo_new_path(cr);
    cairo_move_to(cr, 28, 7);
    cairo_curve_to(cr, 32, 1, 40, 2, 42, 6);
    cairo_curve_to(cr, 38, 10, 32, 10, 28, 7);
    cairo_close_path(cr);
    setColour(cr, hexColour(0x4faa4a));
    cairo_fill(cr);
    addOutlinedFrame("pear", c, titleInk);
}

static void makeSupportIcon() {
    Canvas c = newCanvas(76, 76);
    cairo_t* cr = c.cr;
    ellipsePath(cr, 38, 38, 32, 32);
    setRadialOffset(cr, 30, 28, 38, 38, 36, hexColour(0x7a4ad0), hexColour(0x2a1650));
    cairo_fill(cr);
    setColour(cr, hexColour(0xffd86a));
    // The ring's outer edge reaches 30.5, which leaves a thin violet border inside the disc's 32.
    ring(cr, 38, 38, 29, 3);
    heartPath(cr, 38, 40, 17);
    setRadialOffset(cr, 32, 32, 38, 40, 20, hexColour(0xffb0c8), hexColour(0xe0305a));
    // Keeps the heart's path so the same shape can be outlined; the width is reset because ring
    // left it at 3.
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 2);
    setColour(cr, titleInk);
    cairo_stroke(cr);
    ellipsePath(cr, 30, 33, 4, 2.6);
    setColour(cr, hexColour(0xffffff, 0.8));
    cairo_fill(cr);
    starPath(cr, 58, 18, 4, 7, 2, 0);
    setColour(cr, hexColour(0xfff4c2));
    cairo_fill(cr);
    addOutlinedFrame("supportIcon", c, titleInk);
}

static void makeJumpscare() {
    Canvas c = newCanvas(600, 600);
    cairo_t* cr = c.cr;
    double cx = 300;
    // Raised ghost hands on both sides.
    for (int side = -1; side <= 1; side += 2) {
        // Hands are drawn before the head so that the head covers them where they meet. The
        // rotation follows the side, so both lean outwards at the top.
        cairo_save(cr);
        cairo_translate(cr, cx + side * 235, 250);
        cairo_rotate(cr, side * 0.35);
        cairo_new_path(cr);
        cairo_move_to(cr, -28, 90);
        cairo_line_to(cr, -30, -10);
        // Three bumps of width 20 run from -30 to 30 and so end exactly above the right edge of
        // the hand.
        for (int f = 0; f < 3; f++) {
            double fx = -30 + f * 20;
            cairo_curve_to(cr, fx, -60, fx + 20, -60, fx + 20, -10);
        }
        cairo_line_to(cr, 30, 90);
        cairo_close_path(cr);
        setLinear(cr, 0, -60, 0, 90, hexColour(0xffffff), hexColour(0xb8c8e8));
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 7);
        setColour(cr, titleInk);
        cairo_stroke(cr);
        cairo_restore(cr);
    }
    // The head: a huge sheet ghost rushing at the player.
    cairo_new_path(cr);
    cairo_move_to(cr, cx - 200, 260);
    cairo_curve_to(cr, cx - 215, 0, cx + 215, 0, cx + 200, 260);
    cairo_curve_to(cr, cx + 205, 380, cx + 220, 480, cx + 230, 560);
    // Five scallops of 92 cross the 460 from cx + 230 to cx - 230, where the left side begins.
    // Changing the count means changing the width too.
    for (int i = 0; i < 5; i++) {
        double x0 = cx + 230 - i * 92, x1 = x0 - 92;
        cairo_curve_to(cr, x0 - 20, 600, x1 + 20, 600, x1, 560);
    }
    cairo_curve_to(cr, cx - 220, 480, cx - 205, 380, cx - 200, 260);
    cairo_close_path(cr);
    setRadialOffset(cr, cx - 60, 150, cx, 300, 340, hexColour(0xffffff), hexColour(0x9aaed8));
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 9);
    setColour(cr, titleInk);
    cairo_stroke(cr);
    // Huge hollow eyes, slanted in alarm, each with a tiny glint.
    for (int side = -1; side <= 1; side += 2) {
        cairo_save(cr);
        cairo_translate(cr, cx + side * 80, 220);
        // The opposite signs lean the tops of the eyes towards each other, and the glint's offset
        // below likewise moves towards the middle of the face.
        cairo_rotate(cr, side * -0.3);
        ellipsePath(cr, 0, 0, 50, 72);
        setRadial(cr, 0, 0, 5, 62, hexColour(0x2a1040), hexColour(0x0a0410));
        cairo_fill(cr);
        ellipsePath(cr, -side * 10, -18, 9, 12);
        setColour(cr, hexColour(0xffffff, 0.95));
        cairo_fill(cr);
        cairo_restore(cr);
    }
    // Brows raised in fright.
    for (int side = -1; side <= 1; side += 2) {
        cairo_new_path(cr);
        cairo_move_to(cr, cx + side * 30, 128);
        cairo_curve_to(cr, cx + side * 60, 108, cx + side * 100, 112, cx + side * 128, 140);
        cairo_set_line_width(cr, 12);
        setColour(cr, titleInk);
        cairo_stroke(cr);
    }
    // Wide screaming mouth.
    ellipsePath(cr, cx, 400, 80, 110);
    setRadial(cr, cx, 420, 10, 100, hexColour(0x6a1030), hexColour(0x12040c));
    cairo_fill(cr);
    // The tongue is small and high enough to stay within the mouth's ellipse, so it needs no clip.
    ellipsePath(cr, cx, 475, 40, 22);
    setColour(cr, hexColour(0xd0506a));
    cairo_fill(cr);
    // Shiver lines.
    for (int side = -1; side <= 1; side += 2)
        for (int i = 0; i < 3; i++) {
            double x = cx + side * (248 + i * 16), y = 120 + i * 30;
            // The same line is drawn twice: 10 wide in ink, then 5 wide in white, leaving a dark
            // rim of 2.5 on either side.
            strokeLine(cr, x, y, x + side * 20, y - 18, 10, titleInk);
            strokeLine(cr, x, y, x + side * 20, y - 18, 5, hexColour(0xffffff));
        }
    glowCanvas(c, hexColour(0xd8f4ff), 10, 0.8);
    addFrame("jumpscare", c);
}

static void makeWinBanner() {
    // The game centres this frame on the screen; the empty strip below the
    // banner lifts it clear of the freed witch, who stands below and to the right.
    // A margin on each side leaves room for the ribbon tails' glow.
    Canvas c = newCanvas(580, 340);
    cairo_t* cr = c.cr;
    // Everything below uses a layout 540 wide centred on x = 270; this shift supplies the margin
    // of 20 on the left, and the canvas width leaves the same on the right.
    cairo_translate(cr, 20, 0);
    // Ribbon tails behind the banner.
    for (int side = -1; side <= 1; side += 2) {
        double x = 270 + side * 230;
        cairo_new_path(cr);
        // The inner end reaches 20 under the scroll, which is painted later and hides the join.
        // The point at side * 15 cuts the notch in the tail.
        cairo_move_to(cr, x - side * 40, 100);
        cairo_line_to(cr, x + side * 35, 105);
        cairo_line_to(cr, x + side * 15, 140);
        cairo_line_to(cr, x + side * 38, 178);
        cairo_line_to(cr, x - side * 40, 170);
        cairo_close_path(cr);
        setLinear(cr, 0, 100, 0, 178, hexColour(0x5a2a8a), hexColour(0x2a1048));
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 4);
        setColour(cr, titleInk);
        cairo_stroke(cr);
    }
    // Main scroll.
    cairo_new_path(cr);
    cairo_move_to(cr, 60, 60);
    // Top and bottom edges bend by the same amount, so the scroll stays 100 high along its length.
    cairo_curve_to(cr, 200, 40, 340, 40, 480, 60);
    cairo_line_to(cr, 480, 160);
    cairo_curve_to(cr, 340, 140, 200, 140, 60, 160);
    cairo_close_path(cr);
    setLinear3(cr, 0, 45, 0, 160, hexColour(0x8a5ad0), hexColour(0x5a2a9a), hexColour(0x3a1868));
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 5);
    setColour(cr, titleInk);
    cairo_stroke(cr);
    cairo_new_path(cr);
    cairo_move_to(cr, 72, 70);
    cairo_curve_to(cr, 200, 52, 340, 52, 468, 70);
    // A second move starts a separate line, so one stroke draws both gold trims, 10 inside the
    // scroll's edges at the ends.
    cairo_move_to(cr, 72, 150);
    cairo_curve_to(cr, 200, 132, 340, 132, 468, 150);
    cairo_set_line_width(cr, 2.5);
    setColour(cr, hexColour(0xffd86a, 0.9));
    cairo_stroke(cr);
    // Title words.
    setFont(cr, fontSerifBold, 64);
    cairo_new_path(cr);
    textPathCentred(cr, "Victory!", 270, 118);
    cairo_set_line_width(cr, 8);
    setColour(cr, titleInk);
    // Outline first, fill second: the fill hides the inner half of the stroke and the letters keep
    // their full weight.
    cairo_stroke_preserve(cr);
    setLinear(cr, 0, 70, 0, 120, hexColour(0xfff4c2), hexColour(0xffa43a));
    cairo_fill(cr);
    setFont(cr, fontSansBold, 24);
    cairo_new_path(cr);
    textPathCentred(cr, "The fen is free", 270, 204);
    cairo_set_line_width(cr, 5);
    setColour(cr, titleInk);
    cairo_stroke_preserve(cr);
    setColour(cr, hexColour(0xc8fff0));
    cairo_fill(cr);
    // Stars and two happy ghosts at the ends.
    const double stars[5][3] = {{270, 22, 14}, {215, 30, 8}, {325, 30, 8}, {120, 40, 7}, {420, 40, 7}};
    for (const auto& s : stars) {
        starPath(cr, s[0], s[1], 5, s[2], s[2] * 0.45, 0);
        setColour(cr, hexColour(0xffe27a));
        // Here the fill comes first, so the full width of the outline stays visible on top.
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 2.5);
        setColour(cr, titleInk);
        cairo_stroke(cr);
    }
    for (int side = -1; side <= 1; side += 2) {
        double gx = 270 + side * 238, gy = 52;
        cairo_new_path(cr);
        cairo_move_to(cr, gx - 18, gy);
        // With y growing downwards, going from M_PI to 2 * M_PI passes over the top of the head,
        // from left to right.
        cairo_arc(cr, gx, gy, 18, M_PI, 2 * M_PI);
        cairo_line_to(cr, gx + 18, gy + 24);
        // Two shallow bumps, each 18 wide, bring the hem back from right to left.
        cairo_curve_to(cr, gx + 12, gy + 30, gx + 6, gy + 30, gx, gy + 24);
        cairo_curve_to(cr, gx - 6, gy + 30, gx - 12, gy + 30, gx - 18, gy + 24);
        cairo_close_path(cr);
        setRadialOffset(cr, gx - 6, gy - 8, gx, gy, 26, hexColour(0xffffff), hexColour(0xa8bde0));
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 3);
        setColour(cr, titleInk);
        cairo_stroke(cr);
        drawFace(cr, gx, gy + 2, 1.2, hexColour(0x1e1a2e), mouthSmile, true);
    }
    glowCanvas(c, hexColour(0xffb347), 8, 0.7);
    addFrame("win", c);
}

// Must run before writeTitleReview, which finds these frames by name.
void makeTitleFrames() {
    makeRunes();
    makeTitleText();
    makePear();
    makeSupportIcon();
    makeJumpscare();
    makeWinBanner();
}

// Draws a finished frame centred on (x, y) with rotation and scale, as the
// game does.
void placeFrame(cairo_t* cr, const char* name, double x, double y, double degrees, double sx, double sy) {
    const ArtFrame* f = findArtFrame(name);
    // An unknown name draws nothing and reports nothing, so a picture can still be composed when
    // some frames have not been made.
    if (!f) return;
    cairo_surface_t* s = frameSurface(*f);
    cairo_save(cr);
    // Cairo applies these in reverse to the frame: scale, then turn, then move. A negative sx
    // therefore mirrors the frame in place.
    cairo_translate(cr, x, y);
    cairo_rotate(cr, degrees * M_PI / 180);
    cairo_scale(cr, sx, sy);
    // Shifting by half the size puts the frame's centre on the origin, the point it turns and
    // scales about.
    cairo_set_source_surface(cr, s, -f->fullWidth / 2, -f->fullHeight / 2);
    cairo_paint(cr);
    cairo_restore(cr);
    // Releases the reference obtained above; the restore has already put the earlier source back.
    cairo_surface_destroy(s);
}

// Layers share one centre and are painted in rising order, so higher numbers cover lower ones.
// Letter A with 16 layers draws rewardA1 to rewardA16.
static void placeStack(cairo_t* cr, char letter, int layers, double x, double y, double sx) {
    for (int i = 1; i <= layers; i++) {
        char name[32];
        snprintf(name, sizeof(name), "reward%c%d", letter, i);
        placeFrame(cr, name, x, y, 0, sx, 1);
    }
}

// Review picture: the title screen laid out as the game lays it out.
bool writeTitleReview(const char* reviewDir) {
    Canvas c = newCanvas(1280, 720);
    cairo_t* cr = c.cr;
    setColour(cr, hexColour(0x0a0a0a));
    cairo_paint(cr);
    const ArtFrame* icon = findArtFrame("supportIcon");
    const ArtFrame* rune = findArtFrame("rune1");
    // The layout reads the sizes of these two frames, so it cannot go on without them. The other
    // names go straight to placeFrame, which skips absent ones.
    if (!icon || !rune) return false;
    // Half the icon's size in from the corner puts it flush with the bottom right of the screen.
    placeFrame(cr, "supportIcon", 1280 - icon->fullWidth / 2, 720 - icon->fullHeight / 2, 0, 1, 1);
    // Pushes the top 100 of the circle off the screen: a frame 640 high gives cy = 220. The inner
    // circle and the logo share this centre.
    double cy = rune->fullHeight / 2 - 100;
    // The angles come to -10 and 20 degrees, so the two circles are turned in opposite directions.
    placeFrame(cr, "rune1", 640, cy, -0.05 * 200, 1, 1);
    placeFrame(cr, "rune2", 640, cy, 0.1 * 200, 1, 1);
    placeFrame(cr, "titleText", 640, cy, 0, 1, 1);
    // Stacks A and B are centred on the right and left screen edges, so half of each falls
    // outside; the -1 mirrors A.
    placeStack(cr, 'A', 16, 1280, 350 + 10, -1);
    placeStack(cr, 'B', 17, 0, 350 + 10, 1);
    // This centre lies 140 below the bottom edge, so just what rises higher than that above it can
    // show.
    placeStack(cr, 'C', 18, 50, 850 + 10, 1);
    placeFrame(cr, "pear", 640, 360 + 110, 90, 1, 1);
    uint8_t* rgba = canvasToRgba(c);
    char path[1024];
    snprintf(path, sizeof(path), "%s/art_title.png", reviewDir);
    // The result is kept so the pixel buffer and the canvas are released whether or not the write
    // succeeds.
    bool ok = writePngAtomic(path, c.width, c.height, rgba);
    free(rgba);
    freeCanvas(c);
    return ok;
}
