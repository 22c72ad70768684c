// Enemies, towers, projectiles and particle frames.
#include "art.h"

#include <cmath>
#include <cstdio>

// Shared by the ghosts, the towers and the cauldron for their outer outline, and at partial
// strength for the thin strokes round the ghosts' arms. The wisp and two of the projectiles pass
// an outline colour of their own instead.
static const Colour inkColour = {0.07, 0.05, 0.12, 1.0};

// Sheet-ghost outline: round head, straight-ish sides, wavy hem whose lobes
// move with the walk phase.
static void ghostPath(cairo_t* cr, double cx, double top, double hw, double height, int lobes, double phase,
                      double sway, double lobeDepth) {
    // The head's centre lies one radius below top, so the arc just touches top. With top 7, hw 13
    // and height 30, headY is 20 and bottom is 37.
    double headY = top + hw;
    double bottom = top + height;
    cairo_new_path(cr);
    cairo_move_to(cr, cx - hw, headY);
    // Cairo's y axis points down, so going from pi to 2 pi passes over the top of the head, from
    // the left side to the right.
    cairo_arc(cr, cx, headY, hw, M_PI, 2 * M_PI);
    // Sway enters only the lower control point and the end point. The hem swings while the head
    // above stays still.
    cairo_curve_to(cr, cx + hw, headY + (bottom - headY) * 0.45, cx + hw * 1.08 + sway * 0.5,
                   bottom - lobeDepth * 1.2, cx + hw * 1.02 + sway, bottom - lobeDepth * 0.3);
    double left = cx - hw * 1.02 + sway;
    double right = cx + hw * 1.02 + sway;
    // The hem is drawn from right to left in equal steps, so lobes must not be zero. With hw 13
    // and 3 lobes the hem is 26.52 wide and each step is 8.84.
    double step = (right - left) / lobes;
    for (int i = 0; i < lobes; i++) {
        double x0 = right - i * step, x1 = x0 - step;
        // The depth swings between 0.3 and 1.2 times lobeDepth. The 2.2 radians added per lobe
        // keep neighbours out of step, so the hem ripples instead of pumping up and down as one.
        double d = lobeDepth * (0.75 + 0.45 * sin(phase + i * 2.2));
        // Inner lobes meet in a notch one lobeDepth above bottom. The last one ends at the height
        // where the right side met the hem, so the left side can start as its mirror image.
        double yEnd = (i == lobes - 1) ? bottom - lobeDepth * 0.3 : bottom - lobeDepth;
        cairo_curve_to(cr, x0 - step * 0.1, bottom + d * 0.6, x1 + step * 0.1, bottom + d * 0.6, x1, yEnd);
    }
    // This is the right side's curve mirrored and run upwards. It ends on the first point of the
    // path, so closing it adds no visible line.
    cairo_curve_to(cr, cx - hw * 1.08 + sway * 0.5, bottom - lobeDepth * 1.2, cx - hw,
                   headY + (bottom - headY) * 0.45, cx - hw, headY);
    cairo_close_path(cr);
}

// Fills the path that ghostPath has just left on cr, and keeps that path. A caller must start a
// new path before drawing anything else, or the body outline would be painted again with the next
// shape.
static void fillGhost(cairo_t* cr, double cx, double top, double hw, double height, Colour light, Colour base,
                      Colour shade) {
    // The small inner circle sits up and to the left of the outer one, which places the highlight
    // there and lets the shade gather towards the lower right.
    cairo_pattern_t* p = cairo_pattern_create_radial(cx - hw * 0.4, top + hw * 0.6, 1, cx, top + height * 0.45,
                                                     height * 0.8);
    cairo_pattern_add_color_stop_rgba(p, 0, light.r, light.g, light.b, light.a);
    cairo_pattern_add_color_stop_rgba(p, 0.45, base.r, base.g, base.b, base.a);
    cairo_pattern_add_color_stop_rgba(p, 1, shade.r, shade.g, shade.b, shade.a);
    cairo_set_source(cr, p);
    cairo_fill_preserve(cr);
    // cairo_set_source holds its own reference to the pattern, so the one from creation is
    // released here. Without this each ghost frame would leak a gradient.
    cairo_pattern_destroy(p);
}

// Draws four frames a quarter turn of phase apart, so the frame after the last would equal the
// first and the cycle closes. Body, arms and face are laid down back to front on a new canvas, and
// the outline and glow come once all the parts are there.
static void makeNormalGhost() {
    for (int f = 0; f < 4; f++) {
        double phase = f * M_PI / 2;
        Canvas c = newCanvas(44, 48);
        cairo_t* cr = c.cr;
        // For frames 0 to 3 bob is 0, -1.3, 0 and 1.3, so frame 1 stands highest. The 0.7 offset
        // in sway gives frames 0 and 2 opposite leans; without it those two would share both
        // height and lean.
        double bob = -sin(phase) * 1.3, sway = sin(phase + 0.7) * 1.6;
        double cx = 22, top = 7 + bob;
        ghostPath(cr, cx, top, 13, 30, 3, phase, sway, 4);
        fillGhost(cr, cx, top, 13, 30, hexColour(0xffffff), hexColour(0xe4efff), hexColour(0x93a9d3));
        // fillGhost keeps the body path, so it is dropped before the arms are built.
        cairo_new_path(cr);
        // Little waving arms.
        double armLift = sin(phase) * 2;
        for (int side = -1; side <= 1; side += 2) {
            // Multiplying by side moves the arms in opposite directions. In frame 1 armLift is 2,
            // which puts the right arm at top + 17 and the left one at top + 21.
            ellipsePath(cr, cx + side * 13.5, top + 19 - armLift * side, 3.4, 2.6);
            setColour(cr, hexColour(0xd5e2f7));
            cairo_fill_preserve(cr);
            setColour(cr, inkColour, 0.55);
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
        }
        // The face follows under a third of the sway, so it leans with the sheet without sliding
        // off the head.
        drawFace(cr, cx + sway * 0.3, top + 13, 0.95, hexColour(0x1e1a2e), mouthOpen, true);
        outlineCanvas(c, inkColour, 2.0);
        glowCanvas(c, hexColour(0xbfefff), 3, 0.35);
        char name[64];
        snprintf(name, sizeof(name), "enemy/enemy1_%d", f);
        addFrame(name, c);
    }
}

// Layers the body, a clipped belt, arms, face, brow and helmet in that order, so each later part
// covers the edges of the earlier ones. The four phases are spaced as for the normal ghost.
static void makeTankyGhost() {
    for (int f = 0; f < 4; f++) {
        double phase = f * M_PI / 2;
        Canvas c = newCanvas(54, 56);
        cairo_t* cr = c.cr;
        // The absolute value makes the body rise in frames 1 and 3 alike and never sink below its
        // rest height. That gives two steps per cycle where the normal ghost has one long float.
        double bob = -fabs(sin(phase)) * 1.2, sway = sin(phase) * 1.2;
        double cx = 27, top = 12 + bob;
        ghostPath(cr, cx, top, 17.5, 36, 4, phase, sway, 3.5);
        fillGhost(cr, cx, top, 17.5, 36, hexColour(0xf1ecff), hexColour(0xc9c0e6), hexColour(0x7d71a8));
        cairo_new_path(cr);
        // Iron belt with rivets: the armour.
        double beltY = top + 25;
        // A cairo clip can only be narrowed, never widened, so the state is saved first and
        // restored after the rivets. Without that the arms, face and helmet would be cut to the
        // body as well.
        cairo_save(cr);
        // The body path was dropped above, so it is built again for the clip. The arguments must
        // match those of the filled body, or the belt would stop short of the sides or stick out.
        ghostPath(cr, cx, top, 17.5, 36, 4, phase, sway, 3.5);
        cairo_clip(cr);
        // The rectangle spans the full canvas width of 54 and leaves it to the clip to cut the
        // ends along the curved sides.
        cairo_rectangle(cr, 0, beltY, 54, 7);
        setLinear(cr, 0, beltY, 0, beltY + 7, hexColour(0x8a8fa0), hexColour(0x3b3d4a));
        cairo_fill(cr);
        strokeLine(cr, 0, beltY + 0.5, 54, beltY + 0.5, 1, hexColour(0xc8ccd8, 0.8));
        for (int i = -2; i <= 2; i++) {
            // The five rivets lie at offsets -14, -7, 0, 7 and 14, inside the half width of 17.5.
            // They take half the sway, so they shift with the cloth behind them.
            ellipsePath(cr, cx + sway * 0.5 + i * 7, beltY + 3.5, 1.3, 1.3);
            setColour(cr, hexColour(0xdfe3ec));
            cairo_fill(cr);
        }
        cairo_restore(cr);
        // Stubby arms.
        for (int side = -1; side <= 1; side += 2) {
            // Adding side to the phase puts the arms two radians apart. In frame 0 the left one is
            // about 1 unit up and the right one about 1 unit down.
            ellipsePath(cr, cx + side * 18, top + 22 + sin(phase + side) * 1.2, 4.2, 3.4);
            setColour(cr, hexColour(0xb7acd8));
            cairo_fill_preserve(cr);
            setColour(cr, inkColour, 0.5);
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
        }
        // Face with a determined brow.
        double fy = top + 15;
        drawFace(cr, cx, fy, 1.0, hexColour(0x1e1a2e), mouthFrown, false);
        setColour(cr, hexColour(0x2a2340));
        cairo_set_line_width(cr, 1.6);
        cairo_new_path(cr);
        // The outer ends lie 5.5 above the face centre and the inner ends 3.6, so both strokes
        // slope down towards the middle. They are two pieces of one path and share a single stroke
        // call.
        cairo_move_to(cr, cx - 8, fy - 5.5);
        cairo_line_to(cr, cx - 2.5, fy - 3.6);
        cairo_move_to(cr, cx + 8, fy - 5.5);
        cairo_line_to(cr, cx + 2.5, fy - 3.6);
        cairo_stroke(cr);
        // Cauldron lid worn as a helmet, slightly tilted.
        cairo_save(cr);
        // From here to the restore, coordinates are relative to the middle of the helmet, with
        // negative y upwards. Lid, rim, knob and highlight therefore tilt together as one piece.
        cairo_translate(cr, cx + 1, top + 3);
        // The tilt rocks between -0.16 and -0.08 radians, about 9 to 5 degrees anticlockwise on
        // screen, so the helmet always leans the same way while it wobbles.
        cairo_rotate(cr, -0.12 + sin(phase) * 0.04);
        cairo_new_path(cr);
        cairo_move_to(cr, -19, 3);
        cairo_curve_to(cr, -17, -9, 17, -9, 19, 3);
        cairo_close_path(cr);
        setLinear(cr, 0, -8, 0, 4, hexColour(0x6d7386), hexColour(0x2b2e3a));
        cairo_fill(cr);
        roundedRectPath(cr, -20, 1.5, 40, 4, 2);
        setLinear(cr, 0, 1.5, 0, 5.5, hexColour(0x9aa0b2), hexColour(0x3a3d4a));
        cairo_fill(cr);
        // Knob handle.
        roundedRectPath(cr, -3.5, -11, 7, 5, 2);
        setLinear(cr, 0, -11, 0, -6, hexColour(0xb0a070), hexColour(0x5e4e2c));
        cairo_fill(cr);
        cairo_new_path(cr);
        // The highlight is stroked last inside the tilted frame, so it lies on top of the lid and
        // moves with it.
        cairo_arc(cr, -8, -3, 6, M_PI * 1.1, M_PI * 1.45);
        setColour(cr, hexColour(0xffffff, 0.45));
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
        cairo_restore(cr);
        outlineCanvas(c, inkColour, 2.0);
        char name[64];
        snprintf(name, sizeof(name), "enemy/enemy2_%d", f);
        addFrame(name, c);
    }
}

// Builds a teardrop path and leaves the filling to the caller. The tip is passed as an absolute
// point, so it can flicker while the round body at cx, cy stays put. The two sides use different
// control points, which keeps the flame from looking symmetrical.
static void wispFlame(cairo_t* cr, double cx, double cy, double r, double tipX, double tipY) {
    cairo_new_path(cr);
    cairo_move_to(cr, tipX, tipY);
    cairo_curve_to(cr, cx + r * 0.9, cy - r * 1.4, cx + r * 1.25, cy - r * 0.2, cx + r, cy + r * 0.2);
    // With y pointing down, 0 to pi runs round the underside from right to left. It starts exactly
    // where the right-hand curve ended, and its lowest point is cy + 1.2 r.
    cairo_arc(cr, cx, cy + r * 0.2, r, 0, M_PI);
    cairo_curve_to(cr, cx - r * 1.25, cy - r * 0.2, cx - r * 0.6, cy - r * 1.2, tipX, tipY);
    cairo_close_path(cr);
}

// The side tongues are filled before the main flame, which then hides their inner edges. Body and
// tip move on different curves, so the wisp seems to burn as well as hover.
static void makeFastWisp() {
    for (int f = 0; f < 4; f++) {
        double phase = f * M_PI / 2;
        Canvas c = newCanvas(38, 42);
        cairo_t* cr = c.cr;
        double cx = 19, cy = 26 - sin(phase) * 1.0;
        // Sine in x and cosine in y take the tip round a small ellipse: (16, 7.5), (20, 6), (16,
        // 4.5) and (12, 6). All four frames differ, which a sine in both would not give.
        double tipX = cx - 3 + sin(phase) * 4, tipY = 6 + cos(phase) * 1.5;
        // Side flicks of flame.
        for (int side = -1; side <= 1; side += 2) {
            double fx = cx + side * 9, fy = cy - 3;
            // Doubling the phase flips the sign of the cosine from frame to frame, so the tongues
            // alternate between long and short. The cosine of side is the same for -1 and 1, so
            // both change height together, while their sideways lean differs.
            double tx = fx + side * 3 + sin(phase + side) * 2, ty = fy - 9 - cos(phase * 2 + side) * 2;
            wispFlame(cr, fx, fy, 3.5, tx, ty);
            setColour(cr, hexColour(0x46d96b));
            cairo_fill(cr);
        }
        wispFlame(cr, cx, cy, 10, tipX, tipY);
        // The bright spot is set left of the middle and the outer circle is centred higher, so the
        // dark green rim is thickest low on the body.
        cairo_pattern_t* p = cairo_pattern_create_radial(cx - 2, cy - 1, 1, cx, cy - 4, 18);
        cairo_pattern_add_color_stop_rgb(p, 0, 0.93, 1.0, 0.82);
        cairo_pattern_add_color_stop_rgb(p, 0.35, 0.56, 1.0, 0.55);
        cairo_pattern_add_color_stop_rgb(p, 1, 0.10, 0.62, 0.32);
        cairo_set_source(cr, p);
        cairo_fill(cr);
        cairo_pattern_destroy(p);
        drawFace(cr, cx, cy + 1, 0.72, hexColour(0x0d3320), mouthSmile, false);
        outlineCanvas(c, hexColour(0x06200f), 2.0);
        glowCanvas(c, hexColour(0x7dff8a), 4, 0.55);
        char name[64];
        snprintf(name, sizeof(name), "enemy/enemy3_%d", f);
        addFrame(name, c);
    }
}

// Order carries the depth here: cape and collar go down first, the body covers their middle, and
// hairline, face, neckband and clasp lie on top. Moving the body earlier would put the cape in
// front of the ghost.
static void makeVampireGhost() {
    for (int f = 0; f < 4; f++) {
        double phase = f * M_PI / 2;
        Canvas c = newCanvas(48, 50);
        cairo_t* cr = c.cr;
        double bob = -sin(phase) * 1.2, sway = sin(phase + 0.7) * 1.4;
        double cx = 24, top = 9 + bob;
        // Bat-wing cape flaring out behind the lower body; its pointed hem
        // flutters as the ghost drifts.
        double flutter = sin(phase) * 2.0;
        cairo_new_path(cr);
        cairo_move_to(cr, cx - 9, top + 14);
        // Flutter pushes both cape tips outwards together, to between 20 and 24 units from the
        // centre line, so the wings open and close evenly.
        cairo_curve_to(cr, cx - 16, top + 20, cx - 21 - flutter, top + 28, cx - 22 - flutter, top + 37);
        // The two notches take half the flutter with opposite signs, so one drops while the other
        // rises and the hem seems to ripple across.
        cairo_line_to(cr, cx - 15, top + 33 + flutter * 0.5);
        cairo_line_to(cr, cx - 8, top + 38);
        cairo_line_to(cr, cx, top + 34);
        cairo_line_to(cr, cx + 8, top + 38);
        cairo_line_to(cr, cx + 15, top + 33 - flutter * 0.5);
        cairo_line_to(cr, cx + 22 + flutter, top + 37);
        cairo_curve_to(cr, cx + 21 + flutter, top + 28, cx + 16, top + 20, cx + 9, top + 14);
        cairo_close_path(cr);
        setLinear(cr, 0, top + 14, 0, top + 38, hexColour(0x3a1838), hexColour(0x12081a));
        // The path is kept because the red edge is stroked along the same outline.
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 1.2);
        setColour(cr, hexColour(0xe0405c, 0.9));
        cairo_stroke(cr);
        // High collar flaps standing behind the head.
        for (int side = -1; side <= 1; side += 2) {
            cairo_new_path(cr);
            // Each flap is a triangle whose inner corner at 6 units lies within the body's half
            // width of 11.5. The body drawn next hides that corner and leaves only the outer
            // points showing.
            cairo_move_to(cr, cx + side * 6, top + 17);
            cairo_line_to(cr, cx + side * 16, top + 5);
            cairo_line_to(cr, cx + side * 13, top + 19);
            cairo_close_path(cr);
            setColour(cr, hexColour(0x7a1430));
            cairo_fill_preserve(cr);
            cairo_set_line_width(cr, 1);
            setColour(cr, hexColour(0x12081a));
            cairo_stroke(cr);
        }
        ghostPath(cr, cx, top, 11.5, 27, 3, phase, sway, 3.5);
        fillGhost(cr, cx, top, 11.5, 27, hexColour(0xff9aa4), hexColour(0xd23a52), hexColour(0x6c1226));
        cairo_new_path(cr);
        // Widow's peak.
        cairo_move_to(cr, cx - 9, top + 4);
        // One curve follows the crown of the head. The next two come back below it and meet in a
        // point at top + 8 on the centre line, which forms the peak.
        cairo_curve_to(cr, cx - 5, top - 1, cx + 5, top - 1, cx + 9, top + 4);
        cairo_curve_to(cr, cx + 5, top + 3, cx + 2, top + 4, cx, top + 8);
        cairo_curve_to(cr, cx - 2, top + 4, cx - 5, top + 3, cx - 9, top + 4);
        cairo_close_path(cr);
        setColour(cr, hexColour(0x240a1a));
        cairo_fill(cr);
        // Glowing eyes and little fangs.
        drawFace(cr, cx + sway * 0.3, top + 13, 0.9, hexColour(0xffd84a), mouthFangs, false);
        // Cape clasped at the neck.
        cairo_new_path(cr);
        cairo_move_to(cr, cx - 10, top + 22);
        // With ends at top + 22 and control points at top + 26, the middle of this curve falls at
        // top + 25. The clasp is centred on that height, so changing one means moving the other.
        cairo_curve_to(cr, cx - 4, top + 26, cx + 4, top + 26, cx + 10, top + 22);
        cairo_set_line_width(cr, 2.2);
        setColour(cr, hexColour(0x2a0f26));
        cairo_stroke(cr);
        // Clasp.
        ellipsePath(cr, cx, top + 25, 1.6, 1.6);
        setColour(cr, hexColour(0xffd84a));
        cairo_fill(cr);
        outlineCanvas(c, inkColour, 2.0);
        char name[64];
        snprintf(name, sizeof(name), "enemy/enemy4_%d", f);
        addFrame(name, c);
    }
}

// --- towers ---------------------------------------------------------------------

// Round stone pedestal seen from above, the base of the two gun towers.
static void pedestal(cairo_t* cr, double cx, double cy, Colour stone, Colour glow, Colour rim) {
    // Octagonal slab.
    cairo_new_path(cr);
    // The half step turns the octagon so that flat sides face up, down, left and right, with the
    // first corner at 22.5 degrees.
    for (int i = 0; i < 8; i++) {
        double a = (i + 0.5) * M_PI / 4;
        double x = cx + cos(a) * 18.5, y = cy + sin(a) * 18.5;
        if (i == 0)
            cairo_move_to(cr, x, y);
        else
            cairo_line_to(cr, x, y);
    }
    cairo_close_path(cr);
    // Light falls from the upper left: the gradient runs along the diagonal from the lightened to
    // the darkened stone.
    cairo_pattern_t* p = cairo_pattern_create_linear(cx - 18, cy - 18, cx + 18, cy + 18);
    Colour l = lighten(stone, 0.3), d = darken(stone, 0.35);
    cairo_pattern_add_color_stop_rgb(p, 0, l.r, l.g, l.b);
    cairo_pattern_add_color_stop_rgb(p, 1, d.r, d.g, d.b);
    cairo_set_source(cr, p);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(p);
    cairo_set_line_width(cr, 1.2);
    setColour(cr, darken(stone, 0.55));
    cairo_stroke(cr);
    // Stone joints.
    for (int i = 0; i < 8; i++) {
        // Without the half step these lines point at the middles of the sides. They start at
        // radius 12.5, the edge of the dark disc drawn next.
        double a = i * M_PI / 4;
        strokeLine(cr, cx + cos(a) * 12.5, cy + sin(a) * 12.5, cx + cos(a) * 17.5, cy + sin(a) * 17.5, 1,
                   darken(stone, 0.5));
    }
    // Inner rune ring.
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, 12.5, 0, 2 * M_PI);
    setColour(cr, darken(stone, 0.45));
    cairo_fill(cr);
    // The alpha is fixed at 0.8 here, so the alpha of the glow colour passed in has no effect on
    // this halo.
    softGlow(cr, cx, cy, 13, Colour{glow.r, glow.g, glow.b, 0.8});
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, 10.5, 0, 2 * M_PI);
    cairo_set_line_width(cr, 1.3);
    setColour(cr, glow, 0.9);
    cairo_stroke(cr);
    for (int i = 0; i < 12; i++) {
        // Twelve ticks, 30 degrees apart, run from the ring at 10.5 out to 12.3, just inside the
        // dark disc of 12.5. The outer end is turned a further 0.15 radians, which slants them all
        // the same way.
        double a = i * M_PI / 6 + 0.2;
        strokeLine(cr, cx + cos(a) * 10.5, cy + sin(a) * 10.5, cx + cos(a + 0.15) * 12.3, cy + sin(a + 0.15) * 12.3,
                   1.0, Colour{glow.r, glow.g, glow.b, 0.9});
    }
    // Studs on the corners.
    for (int i = 0; i < 4; i++) {
        // The studs stand at 45 degrees and each quarter turn from there, which is the middle of
        // the four slanted sides.
        double a = M_PI / 4 + i * M_PI / 2;
        double x = cx + cos(a) * 15, y = cy + sin(a) * 15;
        ellipsePath(cr, x, y, 2.2, 2.2);
        fillShaded(cr, x, y, 2.2, rim);
    }
}

// Draws the two pedestals without their guns, which gunFrames makes as separate frames. The
// variable c takes a new canvas only after addOutlinedFrame has been given the first.
static void makeTowerBodies() {
    Canvas c = newCanvas(44, 44);
    pedestal(c.cr, 22, 22, hexColour(0x6f6a8c), hexColour(0xffb347), hexColour(0xd9a84a));
    addOutlinedFrame("tower/tower1_", c, inkColour);

    c = newCanvas(44, 44);
    pedestal(c.cr, 22, 22, hexColour(0x4f6f9e), hexColour(0x9ff3ff), hexColour(0xdff6ff));
    // Frost crystals on the rim.
    Rng rng = makeRng(22);
    // Seven crystals on an eight-sided slab never line up with its sides, and the random length
    // adds to the uneven look.
    for (int i = 0; i < 7; i++) {
        double a = i * 2 * M_PI / 7 + 0.3;
        double x = 22 + cos(a) * 16.5, y = 22 + sin(a) * 16.5;
        double len = rngRange(rng, 3.5, 5.5);
        cairo_new_path(c.cr);
        // Each crystal is a kite with a long tip pointing away from the centre and a short tail
        // pointing inwards. The 1.5 radians to the shoulders is just under a quarter turn, so they
        // sit slightly forward of the crystal's middle.
        cairo_move_to(c.cr, x + cos(a) * len, y + sin(a) * len);
        cairo_line_to(c.cr, x + cos(a + 1.5) * 1.8, y + sin(a + 1.5) * 1.8);
        cairo_line_to(c.cr, x - cos(a) * 1.5, y - sin(a) * 1.5);
        cairo_line_to(c.cr, x + cos(a - 1.5) * 1.8, y + sin(a - 1.5) * 1.8);
        cairo_close_path(c.cr);
        setLinear(c.cr, x - 3, y - 3, x + 3, y + 3, hexColour(0xffffff), hexColour(0x7fd8ff));
        cairo_fill(c.cr);
    }
    addOutlinedFrame("tower/tower2_", c, inkColour);
}

// Muzzle flash: a soft burst with a star in it.
static void muzzleFlash(cairo_t* cr, double x, double y, double size, Colour colour, int points) {
    // Halo, star and white core are painted in that order, all scaled from size. The inner radius
    // of the star is 0.38 of the outer one, and points must not be zero, as it divides pi.
    softGlow(cr, x, y, size * 1.4, Colour{colour.r, colour.g, colour.b, 0.8});
    starPath(cr, x, y, points, size, size * 0.38, M_PI / points);
    setColour(cr, lighten(colour, 0.5));
    cairo_fill(cr);
    ellipsePath(cr, x, y, size * 0.3, size * 0.3);
    setColour(cr, hexColour(0xffffff));
    cairo_fill(cr);
}

// Draws a gun pointing right with its pivot near the centre of a 64 by 64 canvas. The number picks
// the art and goes into the frame name. Only 1 selects the brass wand; any other value draws the
// ice crystal.
static void gunFrames(int tower) {
    // Frame 0 rests; 1 to 4 recoil and settle while the flash fades.
    const double recoil[5] = {0, 4, 3, 1.8, 0.8};
    // Frames 0 and 4 have no flash and skip that drawing. In frame 4 the gun is still 0.8 back, so
    // it comes to rest only after the light has gone.
    const double flash[5] = {0, 9, 6.5, 3.5, 0};
    for (int f = 0; f < 5; f++) {
        Canvas c = newCanvas(64, 64);
        cairo_t* cr = c.cr;
        double cx = 32, cy = 32;
        // Back is subtracted from x, so a larger value moves the gun away from the muzzle. It is 4
        // just after the shot and shrinks with each frame.
        double back = recoil[f];
        if (tower == 1) {
            // Brass wand barrel with an amber crystal tip.
            roundedRectPath(cr, cx - 2 - back, cy - 4, 20, 8, 3);
            setLinear(cr, 0, cy - 4, 0, cy + 4, hexColour(0xf6d27a), hexColour(0x8a5a1c));
            cairo_fill(cr);
            roundedRectPath(cr, cx + 7 - back, cy - 5, 3.5, 10, 1.5);
            setLinear(cr, 0, cy - 5, 0, cy + 5, hexColour(0xfff0b0), hexColour(0xa06a20));
            cairo_fill(cr);
            // The tip is worked out from the same recoil as the barrel, so the crystal and the
            // flash travel with it. In frame 1 it is at 46, the crystal ends at 53 and the flash
            // is centred on 55.
            double tip = cx + 18 - back;
            cairo_new_path(cr);
            cairo_move_to(cr, tip + 7, cy);
            cairo_line_to(cr, tip + 1, cy - 4.5);
            cairo_line_to(cr, tip - 1, cy);
            cairo_line_to(cr, tip + 1, cy + 4.5);
            cairo_close_path(cr);
            setLinear(cr, tip, cy - 4, tip + 6, cy + 4, hexColour(0xffe9a8), hexColour(0xff8a1e));
            cairo_fill(cr);
            // Orb housing at the pivot.
            ellipsePath(cr, cx - back * 0.3, cy, 8, 8);
            fillShaded(cr, cx - back * 0.3, cy, 8, hexColour(0xb8863a));
            ellipsePath(cr, cx - back * 0.3, cy, 4.5, 4.5);
            fillShaded(cr, cx - back * 0.3, cy, 4.5, hexColour(0xffa531));
            if (flash[f] > 0) muzzleFlash(cr, tip + 9, cy, flash[f], hexColour(0xffb347), 4);
        } else {
            // Long hexagonal ice crystal with silver bands.
            double x0 = cx - 4 - back, x1 = cx + 22 - back;
            cairo_new_path(cr);
            cairo_move_to(cr, x0, cy - 4.5);
            cairo_line_to(cr, x1 - 5, cy - 4.5);
            cairo_line_to(cr, x1, cy);
            cairo_line_to(cr, x1 - 5, cy + 4.5);
            cairo_line_to(cr, x0, cy + 4.5);
            cairo_close_path(cr);
            setLinear3(cr, 0, cy - 4.5, 0, cy + 4.5, hexColour(0xffffff), hexColour(0x9fe6ff), hexColour(0x3f86c8));
            cairo_fill(cr);
            strokeLine(cr, x0 + 2, cy - 1.2, x1 - 6, cy - 1.2, 1, hexColour(0xffffff, 0.8));
            for (int b = 0; b < 2; b++) {
                double bx = cx + 3 + b * 7 - back;
                roundedRectPath(cr, bx, cy - 5.5, 2.6, 11, 1);
                setLinear(cr, 0, cy - 5.5, 0, cy + 5.5, hexColour(0xf4f8ff), hexColour(0x7d8aa8));
                cairo_fill(cr);
            }
            ellipsePath(cr, cx - back * 0.3, cy, 8, 8);
            fillShaded(cr, cx - back * 0.3, cy, 8, hexColour(0x7f94c0));
            ellipsePath(cr, cx - back * 0.3, cy, 4.5, 4.5);
            fillShaded(cr, cx - back * 0.3, cy, 4.5, hexColour(0x9ff3ff));
            if (flash[f] > 0) muzzleFlash(cr, x1 + 7, cy, flash[f], hexColour(0x9ff3ff), 6);
        }
        outlineCanvas(c, inkColour, 2.0);
        char name[64];
        snprintf(name, sizeof(name), "tower/tower%dGun_%d", tower, f);
        addFrame(name, c);
    }
}

// Bubbling cauldron; squash and stretch carry the throw of a potion bomb.
static void makeCauldronFrames() {
    // One entry per frame in all three tables. The pot sinks to 0.84 as it gathers force, shoots
    // up to 1.14 in frame 3 as the potion leaves, then swings about its rest height.
    const double squash[8] = {1.0, 0.92, 0.84, 1.14, 1.06, 0.95, 1.03, 1.0};
    // 1.0 marks the moment of release and smaller values mean later in flight. Zero means no
    // potion is drawn.
    const double splash[8] = {0, 0, 0, 1.0, 0.6, 0.25, 0, 0};
    const double glow[8] = {0.5, 0.65, 0.85, 1.0, 0.8, 0.6, 0.5, 0.5};
    for (int f = 0; f < 8; f++) {
        Canvas c = newCanvas(52, 64);
        cairo_t* cr = c.cr;
        double cx = 26, baseY = 52;
        // Hearth stones and fire glow.
        softGlow(cr, cx, baseY - 2, 16, hexColour(0xff8a2a, 0.55 * glow[f] + 0.2));
        for (int i = -2; i <= 2; i++) {
            ellipsePath(cr, cx + i * 7, baseY + 3 - (i == 0 ? 0.5 : 0), 4.2, 3);
            fillShaded(cr, cx + i * 7, baseY + 3, 4.2, hexColour(0x6c6478));
        }
        for (int i = -1; i <= 1; i++) {
            // The middle flame is 3 units taller than its neighbours and all of them grow with the
            // glow. In frame 0 they are 7, 10 and 7 high; at full glow 8, 11 and 8.
            double fx = cx + i * 5, h = 6 + (1 - fabs((double)i)) * 3 + glow[f] * 2;
            cairo_new_path(cr);
            cairo_move_to(cr, fx - 3, baseY);
            cairo_curve_to(cr, fx - 3, baseY - h * 0.5, fx, baseY - h * 0.7, fx, baseY - h);
            cairo_curve_to(cr, fx, baseY - h * 0.7, fx + 3, baseY - h * 0.5, fx + 3, baseY);
            cairo_close_path(cr);
            setLinear(cr, 0, baseY - h, 0, baseY, hexColour(0xffe27a), hexColour(0xff5a1e));
            cairo_fill(cr);
        }
        // Cauldron body scaled about its base.
        cairo_save(cr);
        // The width changes against the height so that the volume of a round pot stays the same:
        // sx times sx times sy is 1. At 0.84 high it becomes about 1.09 wide.
        double sy = squash[f], sx = 1.0 / sqrt(sy);
        // The origin goes to the foot of the pot before scaling, so squashing moves the top and
        // leaves the feet on the hearth. Everything up to the restore uses these local
        // coordinates.
        cairo_translate(cr, cx, baseY - 3);
        cairo_scale(cr, sx, sy);
        double bodyCy = -13;
        // Legs.
        for (int side = -1; side <= 1; side += 2) {
            cairo_new_path(cr);
            cairo_move_to(cr, side * 9, -4);
            cairo_line_to(cr, side * 12, 1);
            cairo_line_to(cr, side * 7, 1);
            cairo_close_path(cr);
            setColour(cr, hexColour(0x2a2733));
            cairo_fill(cr);
        }
        ellipsePath(cr, 0, bodyCy, 17, 13.5);
        fillShaded(cr, 0, bodyCy, 17, hexColour(0x3e3a4e));
        // Rim and brew.
        ellipsePath(cr, 0, bodyCy - 10, 15.5, 4.6);
        setLinear(cr, 0, bodyCy - 15, 0, bodyCy - 5, hexColour(0x8e88a6), hexColour(0x2c2838));
        cairo_fill(cr);
        ellipsePath(cr, 0, bodyCy - 10, 12.5, 3.2);
        setRadial(cr, 0, bodyCy - 10, 1, 12, hexColour(0xd8ffb0), hexColour(0x2fd27a));
        cairo_fill(cr);
        // Bubbles on the brew.
        for (int b = 0; b < 3; b++) {
            // Each bubble has its own offset in the sines, so the three drift and swell at
            // different moments. They stay within 1.5 units of -6, 0 and 6, which keeps them over
            // the brew.
            double bx = -6 + b * 6 + sin(f * 1.3 + b) * 1.5, by = bodyCy - 11 - fabs(sin(f * 0.9 + b * 2)) * 2;
            double br = 1.6 + fabs(sin(f * 0.7 + b)) * 1.2;
            ellipsePath(cr, bx, by, br, br);
            setColour(cr, hexColour(0xb8ffc8, 0.9));
            cairo_fill(cr);
        }
        // Rune on the belly.
        setColour(cr, hexColour(0x5fffb0, 0.35 + 0.5 * glow[f]));
        cairo_set_line_width(cr, 1.4);
        cairo_new_path(cr);
        cairo_move_to(cr, -4, bodyCy - 2);
        cairo_line_to(cr, 0, bodyCy + 5);
        cairo_line_to(cr, 4, bodyCy - 2);
        cairo_move_to(cr, -4, bodyCy + 2);
        cairo_line_to(cr, 4, bodyCy + 2);
        cairo_stroke(cr);
        cairo_restore(cr);
        // The thrown potion blob leaves the brew.
        if (splash[f] > 0) {
            // Turns the falling splash value into height: 0 in frame 3, 5.6 in frame 4 and 10.5 in
            // frame 5.
            double rise = (1.0 - splash[f]) * 14;
            // The pot's scaling has been undone by now, so the height of the brew is multiplied by
            // squash by hand. The blob's centre goes from about 13.4 to 9.8 to 7.8, so it keeps
            // rising although the pot shrinks back.
            double by = baseY - 3 - 26 * squash[f] - 6 - rise;
            for (int d = 0; d < 4; d++) {
                // The four droplets fan out at 0.3 and 0.9 radians on either side of straight up.
                double a = -M_PI / 2 + (d - 1.5) * 0.6;
                double r = 2 + splash[f] * 2;
                // Droplets start below the blob and spread further as rise grows, while their
                // radius shrinks with splash, so the spray thins out.
                double dx = cx + cos(a) * (6 + rise * 0.6), dy = by + 8 + sin(a) * (4 + rise * 0.3);
                ellipsePath(cr, dx, dy, r * 0.7, r * 0.7);
                setColour(cr, hexColour(0x7dffa0, 0.9));
                cairo_fill(cr);
            }
            double r = 4 + splash[f] * 3.5;
            ellipsePath(cr, cx, by, r, r * 1.1);
            fillShaded(cr, cx, by, r, hexColour(0x3fe98a));
        }
        outlineCanvas(c, inkColour, 2.0);
        char name[64];
        snprintf(name, sizeof(name), "tower/tower3_%d", f);
        addFrame(name, c);
    }
}

// Each canvas is passed to addFrame before c is replaced. The first two projectiles have a single
// frame; the third has four, with a number at the end of the name.
static void makeProjectiles() {
    Canvas c = newCanvas(20, 20);
    softGlow(c.cr, 10, 10, 9, hexColour(0xffa53a, 0.9));
    starPath(c.cr, 10, 10, 4, 6.5, 2.2, 0);
    setColour(c.cr, hexColour(0xffe6a0));
    cairo_fill(c.cr);
    ellipsePath(c.cr, 10, 10, 2.4, 2.4);
    setColour(c.cr, hexColour(0xffffff));
    cairo_fill(c.cr);
    addFrame("tower/bullet1_", c);

    c = newCanvas(22, 22);
    softGlow(c.cr, 11, 11, 10, hexColour(0x8fe8ff, 0.7));
    cairo_new_path(c.cr);
    // The shard is a long diamond along the rising diagonal with its points at upper right and
    // lower left, and its two blunt corners lie on the other diagonal.
    cairo_move_to(c.cr, 17.5, 4.5);
    cairo_line_to(c.cr, 13.5, 13.5);
    cairo_line_to(c.cr, 4.5, 17.5);
    cairo_line_to(c.cr, 8.5, 8.5);
    cairo_close_path(c.cr);
    setLinear(c.cr, 5, 5, 17, 17, hexColour(0xffffff), hexColour(0x5fb8f0));
    cairo_fill(c.cr);
    strokeLine(c.cr, 15.5, 6.5, 7, 15, 1, hexColour(0xffffff, 0.9));
    outlineCanvas(c, hexColour(0x10284a), 1.2);
    addFrame("tower/bullet2_", c);

    for (int f = 0; f < 4; f++) {
        c = newCanvas(22, 22);
        double a = f * M_PI / 2;
        ellipsePath(c.cr, 11, 11, 6.5, 6.5);
        fillShaded(c.cr, 11, 11, 6.5, hexColour(0x3fe98a));
        // The highlight circles 2.5 units from the centre, a quarter turn per frame, which makes
        // the ball seem to roll. Its edge reaches 4.1, well inside the radius of 6.5.
        ellipsePath(c.cr, 11 + cos(a) * 2.5, 11 + sin(a) * 2.5, 1.6, 1.6);
        setColour(c.cr, hexColour(0xeaffd0, 0.9));
        cairo_fill(c.cr);
        outlineCanvas(c, hexColour(0x06200f), 1.5);
        char name[64];
        snprintf(name, sizeof(name), "tower/bullet3_%d", f);
        addFrame(name, c);
    }
}

// Particle frames are near white: the emitters tint them with their colours.
static void makeParticles() {
    Canvas c = newCanvas(16, 16);
    softGlow(c.cr, 8, 8, 7.5, hexColour(0xffffff, 0.7));
    starPath(c.cr, 8, 8, 4, 6.5, 1.6, 0);
    setColour(c.cr, hexColour(0xffffff));
    cairo_fill(c.cr);
    addFrame("particle/spark", c);

    c = newCanvas(16, 16);
    cairo_set_line_width(c.cr, 1.4);
    setColour(c.cr, hexColour(0xffffff));
    // Three lines through the centre, 60 degrees apart, give the six arms of the flake.
    for (int i = 0; i < 3; i++) {
        double a = i * M_PI / 3;
        double dx = cos(a) * 6, dy = sin(a) * 6;
        cairo_new_path(c.cr);
        cairo_move_to(c.cr, 8 - dx, 8 - dy);
        cairo_line_to(c.cr, 8 + dx, 8 + dy);
        cairo_stroke(c.cr);
        for (int s = -1; s <= 1; s += 2) {
            // s picks one end of the line, so each pass adds one pair of barbs. They branch off at
            // 0.6 of the arm's length.
            double bx = 8 + s * dx * 0.6, by = 8 + s * dy * 0.6;
            double px = -dy * 0.3, py = dx * 0.3;
            cairo_new_path(c.cr);
            // The offset px, py is at right angles to the arm and 1.8 long, and the barbs also
            // reach 1.5 outwards. For the arm pointing right they go from (11.6, 8) to (13.1, 9.8)
            // and (13.1, 6.2).
            cairo_move_to(c.cr, bx + px + s * dx * 0.25, by + py + s * dy * 0.25);
            cairo_line_to(c.cr, bx, by);
            cairo_line_to(c.cr, bx - px + s * dx * 0.25, by - py + s * dy * 0.25);
            cairo_stroke(c.cr);
        }
    }
    glowCanvas(c, hexColour(0xe8f6ff), 1, 0.6);
    addFrame("particle/snow", c);

    c = newCanvas(16, 16);
    cairo_new_path(c.cr);
    cairo_move_to(c.cr, 8, 1.5);
    cairo_curve_to(c.cr, 10, 5, 13.5, 8, 13.5, 10);
    // The half circle begins at (13.5, 10), where the curve before it ended, so no connecting line
    // appears. Its lowest point is 15.5, just inside the 16 unit canvas.
    cairo_arc(c.cr, 8, 10, 5.5, 0, M_PI);
    cairo_curve_to(c.cr, 2.5, 8, 6, 5, 8, 1.5);
    cairo_close_path(c.cr);
    setRadialOffset(c.cr, 6.5, 9, 8, 10, 7, hexColour(0xffffff), hexColour(0xdadada));
    cairo_fill(c.cr);
    ellipsePath(c.cr, 6.3, 10, 1.3, 1.8);
    setColour(c.cr, hexColour(0xffffff));
    cairo_fill(c.cr);
    addFrame("particle/splash", c);
}

// The one function here that other files can call; it makes the complete set of frames. The
// helpers share no canvas, and gunFrames runs once for each of the two gun towers.
void makeUnitFrames() {
    makeNormalGhost();
    makeTankyGhost();
    makeFastWisp();
    makeVampireGhost();
    makeTowerBodies();
    gunFrames(1);
    gunFrames(2);
    makeCauldronFrames();
    makeProjectiles();
    makeParticles();
}
