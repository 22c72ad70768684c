// Shared declarations of the art generator: canvases, drawing helpers, the
// frame store and the writers.
#pragma once

#include <cairo.h>
#include <cstddef>
#include <cstdint>

#include "plat/plat.h"

// Drawing surface for one picture; Cairo draws premultiplied ARGB into it.
struct Canvas {
    cairo_surface_t* surface;
    cairo_t* cr;
    int width;
    int height;
};

// One finished frame: straight-alpha RGBA pixels of its full box, plus the
// trimmed rectangle and its place in the atlas once packed.
struct ArtFrame {
    char name[64];
    int fullWidth;
    int fullHeight;
    uint8_t* pixels;  // fullWidth * fullHeight * 4, RGBA, straight alpha
    int trimX, trimY, trimWidth, trimHeight;
    int atlasX, atlasY;
};

const int maxArtFrames = 256;

struct FrameStore {
    ArtFrame frames[maxArtFrames];
    int count;
};

extern FrameStore gFrames;

struct Colour {
    double r, g, b, a;
};

// --- colours ---------------------------------------------------------------
Colour hexColour(uint32_t rgb, double alpha = 1.0);
Colour mixColour(Colour a, Colour b, double t);
Colour lighten(Colour c, double t);
Colour darken(Colour c, double t);
void setColour(cairo_t* cr, Colour c);
void setColour(cairo_t* cr, Colour c, double alpha);

// --- canvases and frames ----------------------------------------------------
Canvas newCanvas(int width, int height);
void freeCanvas(Canvas& canvas);
// Adds a dark outline of the given width around everything drawn so far.
void outlineCanvas(Canvas& canvas, Colour colour, double width);
// Adds a soft coloured glow behind everything drawn so far.
void glowCanvas(Canvas& canvas, Colour colour, int radius, double strength);
// Copies the canvas into the frame store (straight alpha) and frees it.
void addFrame(const char* name, Canvas& canvas);
// Same but with an outline of about 2 px first, the look of every sprite.
void addOutlinedFrame(const char* name, Canvas& canvas, Colour outline);
// Premultiplied Cairo surface of a finished frame, for review pictures.
cairo_surface_t* frameSurface(const ArtFrame& f);
const ArtFrame* findArtFrame(const char* name);
// Draws a finished frame centred on (x, y), rotated and scaled like the game does.
void placeFrame(cairo_t* cr, const char* name, double x, double y, double degrees, double sx, double sy);
// Straight-alpha RGBA copy of a canvas (caller frees with free()).
uint8_t* canvasToRgba(const Canvas& canvas);

// --- shapes -------------------------------------------------------------------
void ellipsePath(cairo_t* cr, double cx, double cy, double rx, double ry);
void roundedRectPath(cairo_t* cr, double x, double y, double w, double h, double r);
void starPath(cairo_t* cr, double cx, double cy, int points, double outer, double inner, double rotation);
void heartPath(cairo_t* cr, double cx, double cy, double size);
// Fills a crescent: the disc at (cx, cy) less the disc at (cutX, cutY).
void fillCrescent(cairo_t* cr, double cx, double cy, double r, double cutX, double cutY, double cutR, Colour c);
// Linear and radial gradient sources with two or three stops.
void setLinear(cairo_t* cr, double x0, double y0, double x1, double y1, Colour c0, Colour c1);
void setLinear3(cairo_t* cr, double x0, double y0, double x1, double y1, Colour c0, Colour c1, Colour c2);
void setRadial(cairo_t* cr, double cx, double cy, double r0, double r1, Colour c0, Colour c1);
void setRadialOffset(cairo_t* cr, double fx, double fy, double cx, double cy, double r, Colour c0, Colour c1);
// Soft light blob: radial gradient from colour to transparent.
void softGlow(cairo_t* cr, double cx, double cy, double radius, Colour colour);
// Fills the current path with a shaded ball-like gradient (light from the top left).
void fillShaded(cairo_t* cr, double cx, double cy, double radius, Colour base, bool preserve = false);
void strokeLine(cairo_t* cr, double x0, double y0, double x1, double y1, double width, Colour c);
// Small cute face: two eyes with highlights, an optional mouth and blush.
enum MouthKind { mouthSmile, mouthOpen, mouthFrown, mouthFangs, mouthNone };
void drawFace(cairo_t* cr, double cx, double cy, double scale, Colour eye, MouthKind mouth, bool blush);

// --- deterministic randomness ---------------------------------------------------
struct Rng {
    uint64_t state;
};
Rng makeRng(uint64_t seed);
double rngNext(Rng& rng);  // [0, 1)
double rngRange(Rng& rng, double lo, double hi);

// Smooth value noise in [0, 1], deterministic.
double noise2(double x, double y, int seed);
double fbm2(double x, double y, int octaves, int seed);

// --- text from an explicit font file ------------------------------------------
// Returns false if the font cannot be loaded.
bool loadFonts();
void freeFonts();
enum FontId { fontSansBold, fontSerifBold, fontSans };
void setFont(cairo_t* cr, FontId font, double size);
// Adds the outline of the text, centred on (cx, baseline y), to the current path.
void textPathCentred(cairo_t* cr, const char* text, double cx, double y);
double textWidth(cairo_t* cr, const char* text);

// --- output --------------------------------------------------------------------
bool writePngAtomic(const char* path, int width, int height, const uint8_t* rgba);

// --- generators ------------------------------------------------------------------
void makeUnitFrames();
void makeIconFrames();
void makeTitleFrames();
void makeRewardFrames();
bool packAndWriteAtlas(const char* assetDir, const char* reviewDir);
bool makeMap(const char* assetDir, const char* reviewDir);
bool writeRewardReview(const char* reviewDir);
bool writeTitleReview(const char* reviewDir);
// The desktop icon at 256 and 64 pixels: ASSET_DIR/icons/brewfen256.png and brewfen64.png.
bool writeAppIcons(const char* assetDir);
