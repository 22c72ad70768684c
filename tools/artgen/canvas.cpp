// Canvases, colour and shape helpers, the frame store, fonts and file output.
#include "art.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <stb_image_write.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

// Turns vector drawing into finished art frames and PNG files. A caller makes a canvas, draws on
// its Cairo context with the colour, shape, gradient and text helpers, then hands it to addFrame,
// which stores straight-alpha pixels in this global store and frees the canvas. The outline and
// glow steps work on the pixels instead of the paths: they read the alpha, spread it and composite
// a colour behind what is drawn, so they come after the drawing. Text needs loadFonts first and
// setFont on each context. The random and noise helpers depend only on their arguments or the
// caller's Rng, so equal seeds give equal pictures.
FrameStore gFrames;

// Takes 0xRRGGBB; 0xff7a9c gives r = 1.0, g = 122/255 and b = 156/255. Any bits above the low 24
// are ignored, as alpha comes separately.
Colour hexColour(uint32_t rgb, double alpha) {
    return Colour{((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, alpha};
}

// Interpolates all four channels without clamping: t = 0 gives a, t = 1 gives b, and a t outside
// that range extrapolates.
Colour mixColour(Colour a, Colour b, double t) {
    return Colour{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// The white end carries c's own alpha, so only the colour moves and the transparency stays; darken
// does the same with black.
Colour lighten(Colour c, double t) { return mixColour(c, Colour{1, 1, 1, c.a}, t); }
Colour darken(Colour c, double t) { return mixColour(c, Colour{0, 0, 0, c.a}, t); }

void setColour(cairo_t* cr, Colour c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }
void setColour(cairo_t* cr, Colour c, double alpha) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

// The surface starts fully transparent, which the outline and glow passes rely on to find the
// drawn shape. The caller owns both Cairo objects until freeCanvas or addFrame takes them.
Canvas newCanvas(int width, int height) {
    Canvas c;
    c.width = width;
    c.height = height;
    c.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    c.cr = cairo_create(c.surface);
    cairo_set_antialias(c.cr, CAIRO_ANTIALIAS_GOOD);
    cairo_set_line_join(c.cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(c.cr, CAIRO_LINE_CAP_ROUND);
    return c;
}

// Clearing the pointers makes a second call do nothing, so a canvas already consumed by addFrame
// can be passed again.
void freeCanvas(Canvas& canvas) {
    if (canvas.cr) cairo_destroy(canvas.cr);
    if (canvas.surface) cairo_surface_destroy(canvas.surface);
    canvas.cr = nullptr;
    canvas.surface = nullptr;
}

// Alpha channel of a premultiplied surface as floats in [0, 1].
static float* readAlpha(const Canvas& canvas) {
    // Cairo may hold back drawing; the flush brings the pixel memory up to date before it is read
    // directly. compositeBehind has no flush of its own and relies on this one having run first.
    cairo_surface_flush(canvas.surface);
    const uint8_t* data = cairo_image_surface_get_data(canvas.surface);
    int stride = cairo_image_surface_get_stride(canvas.surface);
    // The caller frees this array. It is packed at width floats per row, unlike the surface, whose
    // rows are stride bytes apart.
    float* alpha = (float*)malloc(sizeof(float) * canvas.width * canvas.height);
    for (int y = 0; y < canvas.height; y++) {
        // ARGB32 pixels are native-endian 32-bit words, so reading whole words puts alpha in the
        // top byte on any machine.
        const uint32_t* row = (const uint32_t*)(data + y * stride);
        for (int x = 0; x < canvas.width; x++) alpha[y * canvas.width + x] = (row[x] >> 24) / 255.0f;
    }
    return alpha;
}

// Puts a premultiplied layer of one colour with per-pixel coverage behind the
// existing pixels (destination-over).
static void compositeBehind(Canvas& canvas, const float* coverage, Colour colour) {
    uint8_t* data = cairo_image_surface_get_data(canvas.surface);
    int stride = cairo_image_surface_get_stride(canvas.surface);
    for (int y = 0; y < canvas.height; y++) {
        uint32_t* row = (uint32_t*)(data + y * stride);
        for (int x = 0; x < canvas.width; x++) {
            double o = coverage[y * canvas.width + x] * colour.a;
            if (o <= 0) continue;
            uint32_t p = row[x];
            double sa = (p >> 24) / 255.0, sr = ((p >> 16) & 0xFF) / 255.0;
            double sg = ((p >> 8) & 0xFF) / 255.0, sb = (p & 0xFF) / 255.0;
            // Only the part the existing pixel leaves uncovered lets the layer through. With sa =
            // 0.5 and o = 1, k is 0.5 and the pixel becomes opaque, half old colour and half new;
            // with sa = 1 nothing changes. The old channels are premultiplied already, so they are
            // added as they are.
            double k = o * (1.0 - sa);
            double a = sa + k, r = sr + colour.r * k, g = sg + colour.g * k, b = sb + colour.b * k;
            auto q = [](double v) { return (uint32_t)lround(fmin(fmax(v, 0.0), 1.0) * 255.0); };
            row[x] = (q(a) << 24) | (q(r) << 16) | (q(g) << 8) | q(b);
        }
    }
    // Tells Cairo that the pixels changed behind its back, so later drawing or reading through the
    // surface does not use stale content.
    cairo_surface_mark_dirty(canvas.surface);
}

// Grows the shape by taking, for every pixel, the strongest weighted alpha within reach, then lays
// the colour behind with that coverage. Taking the maximum instead of a sum keeps coverage at or
// below 1 and the outline evenly strong along thin and thick parts. Pixels beyond the canvas are
// skipped, so the drawing needs a margin of about the outline's width or the outline is cut off.
void outlineCanvas(Canvas& canvas, Colour colour, double width) {
    float* alpha = readAlpha(canvas);
    int w = canvas.width, h = canvas.height;
    float* out = (float*)calloc(w * h, sizeof(float));
    int reach = (int)ceil(width + 1.0);
    // Disk kernel with a soft rim so the outline stays anti-aliased.
    const int maxTaps = 256;
    int tdx[maxTaps], tdy[maxTaps];
    float tw[maxTaps];
    int taps = 0;
    for (int dy = -reach; dy <= reach; dy++)
        for (int dx = -reach; dx <= reach; dx++) {
            double d = sqrt((double)(dx * dx + dy * dy));
            // The weight is 1 up to width - 0.5 and falls to 0 at width + 0.5. For width 2, a
            // distance of 1 weighs 1, a distance of 2 weighs 0.5 and a distance of 3 drops out.
            double k = fmin(fmax(width + 0.5 - d, 0.0), 1.0);
            if (k > 0 && taps < maxTaps) {
                tdx[taps] = dx;
                tdy[taps] = dy;
                tw[taps] = (float)k;
                taps++;
            }
        }
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            float best = 0;
            for (int t = 0; t < taps; t++) {
                int sx = x + tdx[t], sy = y + tdy[t];
                if (sx < 0 || sy < 0 || sx >= w || sy >= h) continue;
                float v = alpha[sy * w + sx] * tw[t];
                if (v > best) best = v;
            }
            out[y * w + x] = best;
        }
    compositeBehind(canvas, out, colour);
    free(out);
    free(alpha);
}

// Separable box blur, run three times for a near-Gaussian result.
static void boxBlur(float* v, int w, int h, int radius) {
    // A radius of zero or less leaves the values unblurred, so glowCanvas then uses the plain
    // alpha.
    if (radius <= 0) return;
    float* tmp = (float*)malloc(sizeof(float) * w * h);
    for (int pass = 0; pass < 3; pass++) {
        for (int y = 0; y < h; y++) {
            // A running sum makes the cost per pixel independent of the radius. It is primed with
            // the window of x = 0, and after each output the window moves one step: with radius 2,
            // leaving x = 2 adds column 5 and removes column 0.
            double sum = 0;
            int n = 2 * radius + 1;
            for (int x = 0; x <= radius && x < w; x++) sum += v[y * w + x];
            for (int x = 0; x < w; x++) {
                // Always divided by the full window size, even at the border, so anything outside
                // the canvas counts as zero and the blur fades towards the edges.
                tmp[y * w + x] = (float)(sum / n);
                int add = x + radius + 1, sub = x - radius;
                if (add < w) sum += v[y * w + add];
                if (sub >= 0) sum -= v[y * w + sub];
            }
        }
        // The column pass reads tmp and writes back into v, so each round ends with its result in
        // v, ready for the next.
        for (int x = 0; x < w; x++) {
            double sum = 0;
            int n = 2 * radius + 1;
            for (int y = 0; y <= radius && y < h; y++) sum += tmp[y * w + x];
            for (int y = 0; y < h; y++) {
                v[y * w + x] = (float)(sum / n);
                int add = y + radius + 1, sub = y - radius;
                if (add < h) sum += tmp[add * w + x];
                if (sub >= 0) sum -= tmp[sub * w + x];
            }
        }
    }
    free(tmp);
}

void glowCanvas(Canvas& canvas, Colour colour, int radius, double strength) {
    float* alpha = readAlpha(canvas);
    int n = canvas.width * canvas.height;
    boxBlur(alpha, canvas.width, canvas.height, radius);
    // Blurring thins the alpha out; strength lifts it again, and the cap keeps the coverage valid
    // for compositeBehind. With strength 2, a value of 0.3 becomes 0.6 and 0.7 becomes 1.
    for (int i = 0; i < n; i++) alpha[i] = (float)fmin(1.0, alpha[i] * strength);
    compositeBehind(canvas, alpha, colour);
    free(alpha);
}

uint8_t* canvasToRgba(const Canvas& canvas) {
    cairo_surface_flush(canvas.surface);
    const uint8_t* data = cairo_image_surface_get_data(canvas.surface);
    int stride = cairo_image_surface_get_stride(canvas.surface);
    uint8_t* out = (uint8_t*)malloc((size_t)canvas.width * canvas.height * 4);
    for (int y = 0; y < canvas.height; y++) {
        const uint32_t* row = (const uint32_t*)(data + y * stride);
        for (int x = 0; x < canvas.width; x++) {
            uint32_t p = row[x];
            uint32_t a = p >> 24, r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            uint8_t* o = out + ((size_t)y * canvas.width + x) * 4;
            // Fully transparent pixels have no colour to recover, and the divisions below would
            // divide by zero.
            if (a == 0) {
                o[0] = o[1] = o[2] = o[3] = 0;
                continue;
            }
            // Cairo stores premultiplied colour; the renderer blends straight alpha.
            o[0] = (uint8_t)((r * 255 + a / 2) / a > 255 ? 255 : (r * 255 + a / 2) / a);
            // Adding a / 2 rounds to nearest: g = 64 with a = 128 gives (16320 + 64) / 128 = 128.
            // The cap matters when a channel exceeds its alpha, which would otherwise wrap in the
            // byte.
            o[1] = (uint8_t)((g * 255 + a / 2) / a > 255 ? 255 : (g * 255 + a / 2) / a);
            o[2] = (uint8_t)((b * 255 + a / 2) / a > 255 ? 255 : (b * 255 + a / 2) / a);
            o[3] = (uint8_t)a;
        }
    }
    return out;
}

// Takes over the canvas: afterwards its pointers are null and the store owns the converted pixels.
// A full store ends the program with an error instead of dropping a frame.
void addFrame(const char* name, Canvas& canvas) {
    if (gFrames.count >= maxArtFrames) {
        fprintf(stderr, "artgen: too many frames at %s\n", name);
        exit(1);
    }
    ArtFrame& f = gFrames.frames[gFrames.count++];
    // Leaves the trim and atlas fields at zero until packing fills them in.
    memset(&f, 0, sizeof(f));
    // The stored name holds at most 63 characters, and findArtFrame compares against that stored
    // copy.
    snprintf(f.name, sizeof(f.name), "%s", name);
    f.fullWidth = canvas.width;
    f.fullHeight = canvas.height;
    f.pixels = canvasToRgba(canvas);
    freeCanvas(canvas);
}

// Linear search in the order of adding, so with duplicate names the first one wins. Returns null
// when the name is unknown.
const ArtFrame* findArtFrame(const char* name) {
    for (int i = 0; i < gFrames.count; i++)
        if (strcmp(gFrames.frames[i].name, name) == 0) return &gFrames.frames[i];
    return nullptr;
}

void addOutlinedFrame(const char* name, Canvas& canvas, Colour outline) {
    outlineCanvas(canvas, outline, 2.0);
    addFrame(name, canvas);
}

// --- shapes -----------------------------------------------------------------

void ellipsePath(cairo_t* cr, double cx, double cy, double rx, double ry) {
    // The unit circle is added under a scaled matrix and the matrix is restored before anyone
    // strokes, since path points are transformed as they are added; a later stroke thus keeps an
    // even line width. Both radii must be non-zero, because Cairo rejects a matrix that cannot be
    // inverted.
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    // Starts a separate piece, so no line joins the ellipse to the previous point and several
    // ellipses can be filled as one path.
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_close_path(cr);
    cairo_restore(cr);
}

// Draws only the four corner arcs, clockwise from the top right; Cairo adds the straight sides
// between them. The radius should be at most half the shorter side, or the corners overlap.
void roundedRectPath(cairo_t* cr, double x, double y, double w, double h, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 1.5 * M_PI);
    cairo_close_path(cr);
}

void fillCrescent(cairo_t* cr, double cx, double cy, double r, double cutX, double cutY, double cutR, Colour c) {
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    cairo_new_sub_path(cr);
    cairo_arc_negative(cr, cutX, cutY, cutR, 2 * M_PI, 0);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    setColour(cr, c);
    cairo_fill(cr);
    // The fill rule stays on the context after a fill, so Cairo's default is put back for the
    // shapes that follow.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
}

void starPath(cairo_t* cr, double cx, double cy, int points, double outer, double inner, double rotation) {
    cairo_new_sub_path(cr);
    for (int i = 0; i < points * 2; i++) {
        // Rotation is in radians, and the quarter turn makes the first outer point face straight
        // up when it is 0. Five points give ten vertices, 36 degrees apart, alternating between
        // the outer and inner radius.
        double a = rotation + i * M_PI / points - M_PI / 2;
        double r = (i % 2 == 0) ? outer : inner;
        if (i == 0)
            cairo_move_to(cr, cx + cos(a) * r, cy + sin(a) * r);
        else
            cairo_line_to(cr, cx + cos(a) * r, cy + sin(a) * r);
    }
    cairo_close_path(cr);
}

void heartPath(cairo_t* cr, double cx, double cy, double s) {
    // s is the half width; the heart spans about 2s x 1.9s around (cx, cy).
    cairo_new_sub_path(cr);
    // Runs from the bottom tip up the left side to the notch at cy - 0.5 s, then back down the
    // right with mirrored control points, so a change to one half needs the same change in the
    // other.
    cairo_move_to(cr, cx, cy + 0.95 * s);
    cairo_curve_to(cr, cx - 0.35 * s, cy + 0.55 * s, cx - 1.05 * s, cy + 0.15 * s, cx - 1.0 * s, cy - 0.35 * s);
    cairo_curve_to(cr, cx - 0.95 * s, cy - 0.95 * s, cx - 0.2 * s, cy - 1.1 * s, cx, cy - 0.5 * s);
    cairo_curve_to(cr, cx + 0.2 * s, cy - 1.1 * s, cx + 0.95 * s, cy - 0.95 * s, cx + 1.0 * s, cy - 0.35 * s);
    cairo_curve_to(cr, cx + 1.05 * s, cy + 0.15 * s, cx + 0.35 * s, cy + 0.55 * s, cx, cy + 0.95 * s);
    cairo_close_path(cr);
}

static void addStop(cairo_pattern_t* p, double at, Colour c) {
    cairo_pattern_add_color_stop_rgba(p, at, c.r, c.g, c.b, c.a);
}

void setLinear(cairo_t* cr, double x0, double y0, double x1, double y1, Colour c0, Colour c1) {
    cairo_pattern_t* p = cairo_pattern_create_linear(x0, y0, x1, y1);
    addStop(p, 0, c0);
    addStop(p, 1, c1);
    cairo_set_source(cr, p);
    // The context holds its own reference to the source, so only the local one is dropped here;
    // the other gradient helpers do the same.
    cairo_pattern_destroy(p);
}

void setLinear3(cairo_t* cr, double x0, double y0, double x1, double y1, Colour c0, Colour c1, Colour c2) {
    cairo_pattern_t* p = cairo_pattern_create_linear(x0, y0, x1, y1);
    addStop(p, 0, c0);
    addStop(p, 0.5, c1);
    addStop(p, 1, c2);
    cairo_set_source(cr, p);
    cairo_pattern_destroy(p);
}

void setRadial(cairo_t* cr, double cx, double cy, double r0, double r1, Colour c0, Colour c1) {
    cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, r0, cx, cy, r1);
    addStop(p, 0, c0);
    addStop(p, 1, c1);
    cairo_set_source(cr, p);
    cairo_pattern_destroy(p);
}

// The gradient starts at the point (fx, fy) and ends on the circle around (cx, cy). That point
// should lie inside the circle for the colours to surround it fully.
void setRadialOffset(cairo_t* cr, double fx, double fy, double cx, double cy, double r, Colour c0, Colour c1) {
    cairo_pattern_t* p = cairo_pattern_create_radial(fx, fy, 0, cx, cy, r);
    addStop(p, 0, c0);
    addStop(p, 1, c1);
    cairo_set_source(cr, p);
    cairo_pattern_destroy(p);
}

void softGlow(cairo_t* cr, double cx, double cy, double radius, Colour colour) {
    cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, 0, cx, cy, radius);
    addStop(p, 0, colour);
    Colour mid = colour;
    // Alpha falls quickly and then trails off: a colour with alpha 0.8 has 0.28 at 45 % of the
    // radius and 0 at the rim. The last stop keeps the same red, green and blue, so only the
    // transparency changes.
    mid.a *= 0.35;
    addStop(p, 0.45, mid);
    Colour end = colour;
    end.a = 0;
    addStop(p, 1, end);
    cairo_set_source(cr, p);
    cairo_pattern_destroy(p);
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, radius, 0, 2 * M_PI);
    cairo_fill(cr);
}

// The caller builds the path first; this only sets the source and fills. With preserve the path
// survives for a following stroke. For radius 20 the highlight sits 7 left and 8 above the centre,
// and the dark end lies on a circle of radius 23, so a ball of that radius does not quite reach
// the darkest tone at its edge.
void fillShaded(cairo_t* cr, double cx, double cy, double radius, Colour base, bool preserve) {
    cairo_pattern_t* p =
        cairo_pattern_create_radial(cx - radius * 0.35, cy - radius * 0.4, radius * 0.05, cx, cy, radius * 1.15);
    addStop(p, 0, lighten(base, 0.45));
    addStop(p, 0.55, base);
    addStop(p, 1, darken(base, 0.35));
    cairo_set_source(cr, p);
    cairo_pattern_destroy(p);
    if (preserve)
        cairo_fill_preserve(cr);
    else
        cairo_fill(cr);
}

void strokeLine(cairo_t* cr, double x0, double y0, double x1, double y1, double width, Colour c) {
    cairo_new_path(cr);
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    cairo_set_line_width(cr, width);
    setColour(cr, c);
    cairo_stroke(cr);
}

// All offsets and line widths scale with s. Expects an empty current path, since the ellipses are
// appended to it and the first fill would paint leftovers too. The layers are painted in order:
// blush, eyes, highlights, then the mouth.
void drawFace(cairo_t* cr, double cx, double cy, double s, Colour eye, MouthKind mouth, bool blush) {
    if (blush) {
        setColour(cr, hexColour(0xff7a9c, 0.45));
        ellipsePath(cr, cx - 7.5 * s, cy + 4 * s, 2.6 * s, 1.6 * s);
        ellipsePath(cr, cx + 7.5 * s, cy + 4 * s, 2.6 * s, 1.6 * s);
        cairo_fill(cr);
    }
    setColour(cr, eye);
    ellipsePath(cr, cx - 4.6 * s, cy, 2.4 * s, 3.2 * s);
    ellipsePath(cr, cx + 4.6 * s, cy, 2.4 * s, 3.2 * s);
    cairo_fill(cr);
    setColour(cr, hexColour(0xffffff, 0.95));
    // Both highlights sit 0.7 s left of their eye's centre, not mirrored, so they agree with the
    // light from the top left in fillShaded.
    ellipsePath(cr, cx - 5.3 * s, cy - 1.2 * s, 0.95 * s, 1.1 * s);
    ellipsePath(cr, cx + 3.9 * s, cy - 1.2 * s, 0.95 * s, 1.1 * s);
    cairo_fill(cr);
    Colour dark = hexColour(0x241428);
    cairo_set_line_width(cr, 1.1 * s);
    switch (mouth) {
    case mouthSmile:
        cairo_new_path(cr);
        // With y pointing down, the angles from 27 to 153 degrees pass through the bottom of the
        // circle, which curves the mouth upwards at its ends.
        cairo_arc(cr, cx, cy + 3.6 * s, 1.8 * s, 0.15 * M_PI, 0.85 * M_PI);
        setColour(cr, dark);
        cairo_stroke(cr);
        break;
    case mouthOpen:
        setColour(cr, dark);
        ellipsePath(cr, cx, cy + 5.4 * s, 1.5 * s, 1.9 * s);
        cairo_fill(cr);
        break;
    case mouthFrown:
        cairo_new_path(cr);
        // Runs backwards from -36 to -144 degrees over the top of the circle; the centre is set
        // lower, at 7 s, so that the arc's top lands at 5 s.
        cairo_arc_negative(cr, cx, cy + 7.0 * s, 2.0 * s, -0.2 * M_PI, -0.8 * M_PI);
        setColour(cr, dark);
        cairo_stroke(cr);
        break;
    case mouthFangs:
        setColour(cr, dark);
        cairo_new_path(cr);
        cairo_move_to(cr, cx - 2.8 * s, cy + 4.2 * s);
        cairo_curve_to(cr, cx - 1 * s, cy + 6.2 * s, cx + 1 * s, cy + 6.2 * s, cx + 2.8 * s, cy + 4.2 * s);
        cairo_close_path(cr);
        cairo_fill(cr);
        // The fangs are painted after the dark mouth so that they lie over it and stick out below
        // its curve.
        setColour(cr, hexColour(0xffffff));
        cairo_new_path(cr);
        cairo_move_to(cr, cx - 2.0 * s, cy + 4.5 * s);
        cairo_line_to(cr, cx - 1.3 * s, cy + 6.4 * s);
        cairo_line_to(cr, cx - 0.6 * s, cy + 4.9 * s);
        cairo_close_path(cr);
        cairo_move_to(cr, cx + 2.0 * s, cy + 4.5 * s);
        cairo_line_to(cr, cx + 1.3 * s, cy + 6.4 * s);
        cairo_line_to(cr, cx + 0.6 * s, cy + 4.9 * s);
        cairo_close_path(cr);
        cairo_fill(cr);
        break;
    case mouthNone:
        break;
    }
}

// --- randomness and noise ---------------------------------------------------------

Rng makeRng(uint64_t seed) { return Rng{seed * 0x9E3779B97F4A7C15ull + 0x1234567ull}; }

// The steps are those of the SplitMix64 generator. Each call advances the state once, so adding or
// reordering draws changes all later values from the same Rng.
double rngNext(Rng& rng) {
    uint64_t z = (rng.state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // The top 53 bits are what a double holds exactly; dividing by 2 to the power 53 keeps the
    // largest result just under 1.
    return (z >> 11) * (1.0 / 9007199254740992.0);
}

double rngRange(Rng& rng, double lo, double hi) { return lo + (hi - lo) * rngNext(rng); }

static double hashCell(int x, int y, int seed) {
    // Unsigned arithmetic wraps by definition, so negative cells and large products give the same
    // hash each time instead of signed overflow.
    uint32_t h = (uint32_t)x * 374761393u + (uint32_t)y * 668265263u + (uint32_t)seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    // Divides the low 24 bits by their largest value, so both 0 and 1 can occur.
    return (h & 0xFFFFFF) / 16777215.0;
}

double noise2(double x, double y, int seed) {
    // floor, not a plain cast, keeps cells continuous below zero: x = -0.3 belongs to cell -1 with
    // fx = 0.7.
    int ix = (int)floor(x), iy = (int)floor(y);
    double fx = x - ix, fy = y - iy;
    // Smoothstep weights flatten out at the cell borders, so neighbouring cells meet without
    // visible creases. A fraction of 0.25 becomes 0.15625, while 0, 0.5 and 1 stay.
    double ux = fx * fx * (3 - 2 * fx), uy = fy * fy * (3 - 2 * fy);
    double a = hashCell(ix, iy, seed), b = hashCell(ix + 1, iy, seed);
    double c = hashCell(ix, iy + 1, seed), d = hashCell(ix + 1, iy + 1, seed);
    return (a + (b - a) * ux) + ((c + (d - c) * ux) - (a + (b - a) * ux)) * uy;
}

// Adds layers of noise, each with half the strength and about twice the detail of the one before.
// Needs at least one octave, since the sum is divided by the total weight.
double fbm2(double x, double y, int octaves, int seed) {
    double sum = 0, amp = 0.5, norm = 0;
    for (int i = 0; i < octaves; i++) {
        // Shifting the seed gives each octave its own lattice values, so the layers do not repeat
        // one another.
        sum += noise2(x, y, seed + i * 31) * amp;
        norm += amp;
        // Slightly more than 2, so the cell borders of successive octaves do not fall on the same
        // lines.
        x *= 2.03;
        y *= 2.03;
        amp *= 0.5;
    }
    // Brings the result back to [0, 1]: three octaves weigh 0.5 + 0.25 + 0.125 = 0.875.
    return sum / norm;
}

// --- fonts ---------------------------------------------------------------------------

static FT_Library gFreeType;
// Both arrays are indexed by FontId. The Cairo faces only refer to the FreeType ones, which
// therefore have to outlive them.
static FT_Face gFtFaces[3];
static cairo_font_face_t* gFaces[3];

bool loadFonts() {
    // The order must match the FontId enum, because setFont uses the enum value as the index.
    const char* files[3] = {"/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf",
                            "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf",
                            "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};
    // FreeType calls return zero on success, so a non-zero result is the failure here and below.
    if (FT_Init_FreeType(&gFreeType)) return false;
    for (int i = 0; i < 3; i++) {
        if (FT_New_Face(gFreeType, files[i], 0, &gFtFaces[i])) {
            fprintf(stderr, "artgen: cannot load font %s\n", files[i]);
            return false;
        }
        gFaces[i] = cairo_ft_font_face_create_for_ft_face(gFtFaces[i], 0);
    }
    return true;
}

// Faces that were not loaded are null and skipped, so this also works after loadFonts failed
// halfway, and more than once.
void freeFonts() {
    for (int i = 0; i < 3; i++) {
        if (gFaces[i]) cairo_font_face_destroy(gFaces[i]);
        gFaces[i] = nullptr;
    }
    // The FreeType faces stay alive until exit: Cairo may still hold them.
}

void setFont(cairo_t* cr, FontId font, double size) {
    cairo_set_font_face(cr, gFaces[font]);
    cairo_set_font_size(cr, size);
    cairo_font_options_t* opts = cairo_font_options_create();
    // Without hinting, outlines and advances are not snapped to the pixel grid, so text keeps its
    // proportions at any size and textWidth matches the path drawn.
    cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(opts, CAIRO_ANTIALIAS_GRAY);
    cairo_set_font_options(cr, opts);
    cairo_font_options_destroy(opts);
}

double textWidth(cairo_t* cr, const char* text) {
    cairo_text_extents_t ext;
    cairo_text_extents(cr, text, &ext);
    // The advance is the distance to where the next glyph would start, including side bearings and
    // trailing spaces, not the width of the ink. It depends on the font set on the context at that
    // moment.
    return ext.x_advance;
}

void textPathCentred(cairo_t* cr, const char* text, double cx, double y) {
    // Text of width 80 centred on 100 starts at 60. The font must be set before the call, as both
    // the measurement and the outline use it.
    cairo_move_to(cr, cx - textWidth(cr, text) / 2, y);
    cairo_text_path(cr, text);
}

// --- output --------------------------------------------------------------------------

struct ByteBuffer {
    uint8_t* data;
    size_t size;
    size_t capacity;
};

// Output callback for stb_image_write; context is the ByteBuffer. The first call finds a null
// pointer, which realloc treats as a new allocation.
static void appendBytes(void* context, void* data, int size) {
    ByteBuffer* b = (ByteBuffer*)context;
    if (b->size + size > b->capacity) {
        // Capacity starts at 64 KiB and doubles until the new bytes fit: 65000 bytes held plus
        // 80000 more need 145000, so it goes from 65536 through 131072 to 262144.
        size_t cap = b->capacity ? b->capacity : 65536;
        while (cap < b->size + size) cap *= 2;
        b->data = (uint8_t*)realloc(b->data, cap);
        b->capacity = cap;
    }
    memcpy(b->data + b->size, data, size);
    b->size += size;
}

// Encodes the whole picture in memory before touching the path, so a failed encoding leaves an
// existing file alone. The rows must be tightly packed, width * 4 bytes each.
bool writePngAtomic(const char* path, int width, int height, const uint8_t* rgba) {
    ByteBuffer buffer = {nullptr, 0, 0};
    // This and the filter below are global settings of stb_image_write and stay in force for any
    // later PNG it writes.
    stbi_write_png_compression_level = 9;
    // Unfiltered rows: the game decodes the atlas before its title can show,
    // and undoing the chosen filters (Paeth above all) took about 40 % of
    // that decode; the files even come out smaller for the atlas.
    stbi_write_force_png_filter = 0;
    if (!stbi_write_png_to_func(appendBytes, &buffer, width, height, 4, rgba, width * 4)) {
        free(buffer.data);
        return false;
    }
    bool ok = writeFile(path, buffer.data, (int32_t)buffer.size);
    free(buffer.data);
    return ok;
}
