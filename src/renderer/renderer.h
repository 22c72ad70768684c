// Renderer: GL state, the shader table, textures, the render-target stack,
// the draw operations and the TrueType text rasteriser.
#pragma once

#include <stdint.h>

#include <stb_truetype.h>

#include "math/math.h"

// What a texture's colour channels hold. Images from files keep straight
// colour; a target that has been drawn into holds colour already multiplied
// by its alpha, so that layers compose to the alpha their colours state.
enum TextureKind : int32_t {
    textureStraight = 0,
    texturePremultiplied = 1,
};

// Rectangle of whole pixels in a target, origin top-left; x1, y1 exclusive.
// Empty when x1 <= x0 or y1 <= y0.
struct PixelBox {
    int32_t x0, y0, x1, y1;
};

bool boxEmpty(PixelBox b);
bool boxContains(PixelBox outer, PixelBox inner);
PixelBox boxUnion(PixelBox a, PixelBox b);
PixelBox boxIntersection(PixelBox a, PixelBox b);
PixelBox grownBox(PixelBox b, int32_t by);
int64_t boxArea(PixelBox b);

// Cells of a picture of width x height pixels, one bit each, row by row:
// a finer record than one box of where a layer holds anything, for layers
// whose drawings lie far apart. Cells are cellSize pixels square (16, more
// for pictures too large for the grid); those at the right and bottom edges
// may be cut short.
const int32_t cellGridSide = 128;
const int32_t cellRowWords = cellGridSide / 64;
// Boxes a cell set comes to at most: every other cell of every row.
const int32_t maxCellBoxes = cellGridSide * cellGridSide / 2;

struct CellSet {
    int32_t width, height;
    int32_t cellSize;
    int32_t columns, rows;
    // Bit c % 64 of bits[r][c / 64]: column c of row r.
    uint64_t bits[cellGridSide][cellRowWords];
};

// No cells, in the grid of a picture of that size.
CellSet emptyCells(int32_t width, int32_t height);
// Adds the cells that box (in pixels, clipped to the picture) reaches into.
void addCells(CellSet* set, PixelBox box);
bool noCells(const CellSet* set);
bool hasCell(const CellSet* set, int32_t column, int32_t row);
// Cells in a, in b too (cellsBoth), in either (cellsEither) or not in b
// (cellsExcept); same grid.
CellSet cellsBoth(const CellSet* a, const CellSet* b);
CellSet cellsEither(const CellSet* a, const CellSet* b);
CellSet cellsExcept(const CellSet* a, const CellSet* b);
// The set's cells as boxes of whole pixels, runs along a row joined and
// rows of the same runs stacked; returns how many.
int32_t cellBoxes(const CellSet* set, PixelBox out[maxCellBoxes]);

// One 2D texture of 8-bit channels, stored blue-green-red-alpha (the order
// the software rasteriser's fast path takes; pixels go in and come back out
// as RGBA), clamped, nearest filtering by default. Heap-allocated by
// createTexture; a render target is just a Texture being drawn into.
struct Texture {
    uint32_t glName;
    int32_t width, height;
    int32_t kind;  // TextureKind; pushTarget makes it premultiplied
    // Every texel outside this box is transparent black: draws, clears and
    // updates widen or empty it. A layer that nobody drew into keeps it
    // empty and costs nothing to clear or compose.
    PixelBox touched;
    // Every texel inside this box is known to be opaque. Blending "over"
    // never lowers alpha, so only clears and updates shrink it.
    PixelBox opaque;
    // Every texel within a pixel of one that is not transparent black lies
    // in one of these cells: so a layer drawn by its cells, one to one,
    // reaches every pixel it can change, as the touched box does.
    CellSet cells;
    // The ground is the colour of the last whole clear (transparent black
    // before any), as stored; texels outside overGround's cells are ground.
    // changed holds the cells whose texels may differ from when the texture
    // was last composed (takeChanges), so that a composition redraws only
    // those: after a whole clear to the ground it had then, only the cells
    // drawn over that ground then and over this one since.
    uint32_t ground;
    CellSet overGround;
    CellSet changed;
    uint32_t takenGround;
    CellSet takenOverGround;
    // Changes whenever the texels may have changed; never repeats.
    uint32_t revision;
    // The revision it was made with: which texture this is, even where a
    // new one takes the freed memory of an old one.
    uint32_t made;
    // False until the GL storage exists (see ensureStorage).
    bool stored;
    // Drawn frames in a row in which the target was left empty (popTarget).
    int32_t emptyPops;
};

// How a draw's output is blended into the current target.
enum BlendMode : int32_t {
    blendStraight = 0,       // output colour not yet multiplied by its alpha
    blendPremultiplied = 1,  // output colour already multiplied by its alpha
    blendReplace = 2,        // output replaces the target's texels
};

// One GL program and the locations of its inputs; -1 where the program does
// not have that input.
struct Shader {
    uint32_t program;
    int32_t a_position;
    int32_t a_texCoord;
    int32_t u_colour;
    int32_t u_projection;
    int32_t u_matrix;
    int32_t u_uv;
    int32_t u_tint;
    int32_t u_alpha;
    int32_t u_texture;
    int32_t u_tilesetTexture;
    int32_t u_tilemapTexture;
    int32_t u_tilesetSize;
    int32_t u_tilemapSize;
    int32_t u_resultSize;
    int32_t u_pixelRatio;
    int32_t u_invert;
    int32_t u_viewportInverse;
    int32_t u_outlineSize;
    int32_t u_outlineColour;
    int32_t u_imageSize;
    int32_t u_premultiplied;
    int32_t a_colour;
    int32_t a_alpha;
    int32_t a_kind;
    int32_t a_matrix0;
};

// Index into Renderer::programs, in the order of the table of their files.
enum ProgramId : int32_t {
    programRect = 0,
    programCircle,
    programDefault,
    programTilemap,
    programTri3d,
    programEffects,
    programOutline,
    programGaussianBlurX,
    programGaussianBlurY,
    programBatch,
    programLayer,  // the batch's vertices, a layer's texels as they stand
    programCount,
};

// One vertex of a batched quad: position, texture coordinate, colour or
// tint, fade, kind (0 rectangle, 1 disc, 2 sprite) and the quad's matrix.
const int32_t batchVertexFloats = 19;
const int32_t batchQuadCapacity = 2048;

enum BatchKind : int32_t {
    batchRect = 0,
    batchCircle = 1,
    batchSprite = 2,
};

// Quads waiting to go out in one upload. They share the texture with its
// filter, the blending and the target; any other change of GL state sends
// them first (flushDraws). Each run of quads of one program goes out in a
// draw call of its own, in order: programLayer for those whose colour is
// the texel as it stands (layers drawn one to one, sprites at no tint and
// full alpha), which the software rasteriser's fast path takes, and
// programBatch for the others.
struct DrawBatch {
    float vertices[batchQuadCapacity * 6 * batchVertexFloats];
    int32_t quadCount;
    uint32_t texture;  // 0 while only rectangles and discs wait
    int32_t filter;
    int32_t blend;
    bool premultiplied;
    // Run i starts at quad runStarts[i] and takes runPrograms[i].
    int32_t runCount;
    int32_t runStarts[batchQuadCapacity];
    int32_t runPrograms[batchQuadCapacity];
    uint32_t buffer;
    uint32_t vertexArray;       // the layout as programBatch takes it
    uint32_t layerVertexArray;  // and as programLayer does
    // Counted for the benchmarks: uploads, draw calls and quads sent since start.
    int64_t uploads;
    int64_t drawCalls;
    int64_t quadsSent;
};

const int32_t targetStackSize = 16;
// rendererInit uses one slot for the window, leaving 14 for nesting.
const int32_t maxTargetDepth = 15;
const int32_t maxGlErrors = 10;

struct Renderer {
    int32_t glErrorCount;
    int32_t width, height;
    bool drawEnabled;
    Rect camera;
    // A program is built the first time it is needed (programFor); until
    // then its entry is zero and its sources, read at start, wait here.
    Shader programs[programCount];
    char* programSources[programCount][2];
    Texture* currentTarget;  // null: the window
    Texture* targetStack[targetStackSize];
    int32_t targetDepth;
    uint32_t positionBuffer, texCoordBuffer;
    uint32_t framebuffer;
    uint32_t copyFramebuffer;  // reads a layer copied whole into the current target
    uint32_t vertexArray;
    uint32_t currentProgram;
    Rect viewport;
    // The scissor box in force, in pixels of the target it was set on.
    bool scissorOn;
    PixelBox scissor;
    DrawBatch batch;
    // Changes whenever a clear or draw reaches the window's picture, so a
    // frame can tell that the picture it would compose is already there.
    uint32_t windowRevision;
    // Where clears and draws reached the picture since the platform was
    // last told (handOverPicture).
    CellSet windowChanges;
};

extern Renderer* renderer;

// ---- Core ---------------------------------------------------------------------

void rendererInit(int32_t width, int32_t height);
// Deletes the renderer's GL objects and frees the global record. The game
// keeps its renderer for life; a test that starts another frees the old one.
void freeRenderer();
// Once every program the game uses is compiled: lets the driver give back
// what its shader compiler keeps between compiles.
void releaseShaderCompiler();
uint32_t compileShader(const char* vertexPath, const char* fragmentPath);
// The program, built from the sources read at start the first time it is
// asked for. rendererInit builds the ones the title draws with.
Shader* programFor(ProgramId id);
// Builds the rest of the programs the game's draws use (the map's, the
// glow's), so that none is compiled after the compiler is let go.
void buildDrawPrograms();
void useProgram(uint32_t program);
// Sets the blend of the draws that follow (a BlendMode). Either way a
// target's alpha accumulates coverage, so layers compose over each other.
void useBlend(int32_t mode);

// Without pixels the texture starts transparent black.
Texture* createTexture(const uint8_t* pixels, int32_t width, int32_t height);
void updateTexture(Texture* texture, const uint8_t* pixels, int32_t width, int32_t height);
void destroyTexture(Texture* texture);
// Null when the bytes cannot be decoded.
Texture* textureFromPng(const uint8_t* bytes, int32_t length);
// Never returns null: an undecodable file ends the program.
Texture* loadTexture(const char* name);

// Null means the window. A pushed texture counts as premultiplied from then on.
// One without storage takes it at the first draw or clear that can change it,
// never for a clear to transparent black. A target popped empty in
// emptyPopsBeforeRelease drawn frames in a row gives its storage back.
const int32_t emptyPopsBeforeRelease = 120;
void pushTarget(Texture* target);
void popTarget();
// Makes the current target's storage, if it has none, for a draw or a read.
void bindDrawnTarget();
// The framebuffer the current target is drawn through: the targets' own, or
// the window's picture.
uint32_t targetFramebuffer();
void setViewport(float x, float y, float width, float height);
void clearTarget(float r, float g, float b, float a);
// Limits clears and draws to a box of the current target, in its pixels
// (origin top-left, clamped to the target); clearScissor lifts the limit.
void setScissor(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
void clearScissor();
// Leaves the same texels as clearTarget(0, 0, 0, 0), clearing only the
// current target's touched box (nothing at all when it is empty).
void clearTouched();
// Cells of the texture where it may hold anything, added to set, which may
// be of another grid: then every cell its touched box reaches counts.
void addTouchedCells(const Texture* texture, CellSet* set);
// Pass __LINE__ as the site.
void checkGlError(int32_t site);
// Records that the draws may have changed the current target within box
// (clipped to the target and the scissor); opaqueBox is where they left it
// opaque for sure. The draw operations call it.
void markDrawn(PixelBox box, PixelBox opaqueBox);

// Sends the quads waiting in the batch. Everything that changes GL state or
// reads pixels back calls it first.
void flushDraws();
// Before the frame's present: sends the draws and tells the platform where
// the picture changed since it was last told.
void handOverPicture();
// Asks the next present to show the box of the window anew, as if the
// picture had changed there (a GUI picture over it changed).
void showAgain(PixelBox box);
// Adds the cells where the texture changed since the last take to set
// (every cell its whole extent reaches, when set is of another grid) and
// forgets them.
void takeChanges(Texture* texture, CellSet* set);
// Reads the texture back and records it as opaque when every texel is: a
// picture whose draws could not say so (a tile map's tiles) is then copied
// rather than blended wherever it is composed.
void learnOpaque(Texture* texture);
// A texture made without pixels gets its storage, cleared, when first drawn
// into or read; this makes it now.
void ensureStorage(Texture* texture);

void uploadBuffer(uint32_t buffer, const float* data, int32_t count);
void uploadQuad(uint32_t buffer, float x0, float y0, float x1, float y1);

// ---- Draws --------------------------------------------------------------------

struct SpriteParams {
    float x, y;
    float scaleX, scaleY;
    float alpha;
    float rotation;  // degrees, clockwise on screen
    uint32_t tint;   // 0xAARRGGBB, alpha 0 means no tint
    bool smooth;
    float pivotX, pivotY;
    float cameraFactor;
    int32_t srcX, srcY;  // from the image's top-left
    int32_t srcWidth, srcHeight;  // 0: full texture
    int32_t offsetX, offsetY;
};

SpriteParams defaultSpriteParams();

void drawRect(float x, float y, float width, float height, uint32_t colour);
void drawCircle(float x, float y, float radius, uint32_t colour);
void drawSprite(Texture* texture, SpriteParams params);
// ids: mapWidth * mapHeight Tiled gids, row by row from the top-left cell.
void drawTilemap(Texture* tileset, int32_t resultWidth, int32_t resultHeight,
                 int32_t tileWidth, int32_t tileHeight, int32_t mapWidth,
                 int32_t mapHeight, const int32_t* ids);
void drawOutline(Texture* texture, uint32_t colour, float size);
void drawBlurX(Texture* texture);
void drawBlurY(Texture* texture);
// Composes a target of the current target's size over it within box, the
// same as drawSprite at default parameters but cheaper: the draw is one to
// one, so it takes texels unfiltered, and it replaces instead of blending
// where the layer is known to be opaque.
void drawLayer(Texture* layer, PixelBox box);
// The same over each of the boxes, which must not overlap, in one draw.
void drawLayerBoxes(Texture* layer, const PixelBox* boxes, int32_t count);

// ---- Text ---------------------------------------------------------------------

const int32_t textCanvasSize = 1024;

struct TextRaster {
    uint8_t* glyphCanvas;  // coverage, row 0 at the top
    uint8_t* textPixels;   // RGBA, row 0 at the bottom
    int32_t width;         // columns used by the last renderText
    // 1024 x 1024 texture drawText uploads into; the game may hand in its
    // own, otherwise drawText creates one on first use.
    Texture* textTarget;
};

// Null until the first successful fontInit.
extern TextRaster* textRaster;

// fontBytes must stay allocated as long as the font is used.
bool fontInit(const uint8_t* fontBytes, stbtt_fontinfo* fontInfo);
void renderText(const stbtt_fontinfo* fontInfo, const char* text, int32_t pixelHeight);
void drawText(Texture* target, const stbtt_fontinfo* fontInfo, const char* text,
              int32_t pixelHeight);
