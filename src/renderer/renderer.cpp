// Renderer core: fixed GL state, the shader table, textures, the render
// target stack, the viewport and the GL error check.
#include <GL/glew.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <stb_image.h>

#include "plat/plat.h"
#include "renderer/renderer.h"

// Keeps the one global renderer, whose GL state, shader programs and target stack the drawing code
// shares, and makes, fills, clears and frees textures. Quads wait in a batch until flushDraws
// sends them, so a change of target, viewport, scissor or blend mode, or a clear, flushes first
// and the drawing order holds. Beside its texels each texture carries a record of them: a touched
// box, a finer set of cells and an opaque box, kept up to date by draws, clears and uploads.
// rendererInit needs a current GL context and has to run before a target is pushed or cleared.
Renderer* renderer = nullptr;

// ---- Pixel boxes ----------------------------------------------------------------------

bool boxEmpty(PixelBox b) {
    // Boxes are half-open: x1 and y1 lie one past the last texel. An inverted box counts as empty
    // too, which lets boxIntersection compute first and test afterwards.
    return b.x1 <= b.x0 || b.y1 <= b.y0;
}

// Empty boxes are left out rather than merged, since their corners would stretch the result:
// {0,0,0,0} joined with {50,50,60,60} has to stay {50,50,60,60}, not become {0,0,60,60}.
PixelBox boxUnion(PixelBox a, PixelBox b) {
    if (boxEmpty(a)) return b;
    if (boxEmpty(b)) return a;
    return PixelBox{a.x0 < b.x0 ? a.x0 : b.x0, a.y0 < b.y0 ? a.y0 : b.y0, a.x1 > b.x1 ? a.x1 : b.x1,
                    a.y1 > b.y1 ? a.y1 : b.y1};
}

// Boxes that miss each other give an inverted result, which is turned into {0,0,0,0} so callers
// never store stray corners.
PixelBox boxIntersection(PixelBox a, PixelBox b) {
    PixelBox c = {a.x0 > b.x0 ? a.x0 : b.x0, a.y0 > b.y0 ? a.y0 : b.y0, a.x1 < b.x1 ? a.x1 : b.x1,
                  a.y1 < b.y1 ? a.y1 : b.y1};
    return boxEmpty(c) ? PixelBox{0, 0, 0, 0} : c;
}

// Does no clipping, so the result can reach below zero or past the texture. An empty box stops
// being empty: {0,0,0,0} grown by 1 is {-1,-1,1,1}.
PixelBox grownBox(PixelBox b, int32_t by) {
    return PixelBox{b.x0 - by, b.y0 - by, b.x1 + by, b.y1 + by};
}

// The sides are widened to 64 bits before the product: 50000 by 50000 is 2500000000, more than an
// int32_t holds.
int64_t boxArea(PixelBox b) {
    return boxEmpty(b) ? 0 : (int64_t)(b.x1 - b.x0) * (int64_t)(b.y1 - b.y0);
}

// An empty inner box is inside everything, so markCleared also takes the full reset when nothing
// had been touched.
bool boxContains(PixelBox outer, PixelBox inner) {
    return boxEmpty(inner) || (outer.x0 <= inner.x0 && outer.y0 <= inner.y0 && outer.x1 >= inner.x1 &&
                               outer.y1 >= inner.y1);
}

static PixelBox wholeBox(const Texture* t) {
    return PixelBox{0, 0, t->width, t->height};
}

// ---- Cell sets --------------------------------------------------------------------------

CellSet emptyCells(int32_t width, int32_t height) {
    // Starts with all bits zero, and later code relies on unused bits staying zero: noCells and
    // sameRow compare whole words, not just the columns in use.
    CellSet set = {};
    set.width = width > 0 ? width : 0;
    set.height = height > 0 ? height : 0;
    set.cellSize = 16;
    // Doubles the cell size until the grid fits the fixed bit array. Rounding up keeps a partial
    // last cell: a width of 100 with 16-texel cells gives (100 + 15) / 16 = 7 columns, the last
    // only 4 texels wide. A zero size gives no columns and fits at once.
    for (;;) {
        set.columns = (set.width + set.cellSize - 1) / set.cellSize;
        set.rows = (set.height + set.cellSize - 1) / set.cellSize;
        if (set.columns <= cellGridSide && set.rows <= cellGridSide) break;
        set.cellSize *= 2;
    }
    return set;
}

// Does no range check; column and row must lie inside the grid. Column 70 is bit 6 of word 1.
bool hasCell(const CellSet* set, int32_t column, int32_t row) {
    return (set->bits[row][column / 64] >> (column % 64) & 1) != 0;
}

void addCells(CellSet* set, PixelBox box) {
    // Clipping to the set's size is what keeps the bit writes below inside the array, so callers
    // may pass grown or oversized boxes.
    box = boxIntersection(box, PixelBox{0, 0, set->width, set->height});
    if (boxEmpty(box)) return;
    int32_t s = set->cellSize;
    // The ends are exclusive, hence the - 1: with 16-texel cells a box from 0 to 16 marks only
    // cell 0, while one from 0 to 17 marks cells 0 and 1.
    for (int32_t r = box.y0 / s; r <= (box.y1 - 1) / s; r++) {
        for (int32_t c = box.x0 / s; c <= (box.x1 - 1) / s; c++)
            set->bits[r][c / 64] |= (uint64_t)1 << (c % 64);
    }
}

// Takes out the cells whose every texel within reach lies inside box.
static void removeCells(CellSet* set, PixelBox box, int32_t reach) {
    int32_t s = set->cellSize;
    PixelBox whole = {0, 0, set->width, set->height};
    for (int32_t r = 0; r < set->rows; r++) {
        for (int32_t c = 0; c < set->columns; c++) {
            if (!hasCell(set, c, r)) continue;
            // Marks are made with a margin, so a cell may be set because of a texel just outside
            // it. With reach 1 and a box of {0,0,32,32}, cell 0 grows to -1..17, is clipped to
            // 0..17 and goes; cell 1 grows to 15..33 and stays. Clipping to the whole texture lets
            // cells at its edge be removed, since nothing lies beyond.
            PixelBox cell = grownBox(PixelBox{c * s, r * s, c * s + s, r * s + s}, reach);
            if (boxContains(box, boxIntersection(cell, whole)))
                set->bits[r][c / 64] &= ~((uint64_t)1 << (c % 64));
        }
    }
}

bool noCells(const CellSet* set) {
    for (int32_t r = 0; r < set->rows; r++) {
        for (int32_t w = 0; w < cellRowWords; w++) {
            if (set->bits[r][w] != 0) return false;
        }
    }
    return true;
}

// The result takes its size and cell size from a. Bits are combined by position alone, so a and b
// must describe the same width and height; this holds for cellsEither and cellsExcept as well.
CellSet cellsBoth(const CellSet* a, const CellSet* b) {
    CellSet set = *a;
    for (int32_t r = 0; r < set.rows; r++)
        for (int32_t w = 0; w < cellRowWords; w++) set.bits[r][w] &= b->bits[r][w];
    return set;
}

CellSet cellsEither(const CellSet* a, const CellSet* b) {
    CellSet set = *a;
    for (int32_t r = 0; r < set.rows; r++)
        for (int32_t w = 0; w < cellRowWords; w++) set.bits[r][w] |= b->bits[r][w];
    return set;
}

// Keeps the cells of a that b lacks, so the order of the arguments matters here, unlike in the
// other two.
CellSet cellsExcept(const CellSet* a, const CellSet* b) {
    CellSet set = *a;
    for (int32_t r = 0; r < set.rows; r++)
        for (int32_t w = 0; w < cellRowWords; w++) set.bits[r][w] &= ~b->bits[r][w];
    return set;
}

static bool sameRow(const CellSet* set, int32_t r, int32_t q) {
    for (int32_t w = 0; w < cellRowWords; w++) {
        if (set->bits[r][w] != set->bits[q][w]) return false;
    }
    return true;
}

// Covers the set cells with boxes that don't overlap: each row is cut into runs, and a row equal
// to the one above stretches that row's boxes instead of adding new ones. Columns 1 and 2 set in
// rows 0 and 1, with 16-texel cells, give the single box {16,0,48,32}. The caller provides room
// for maxCellBoxes and gets the count back.
int32_t cellBoxes(const CellSet* set, PixelBox out[maxCellBoxes]) {
    int32_t count = 0;
    int32_t s = set->cellSize;
    // Boxes of the row above, still open for stacking.
    int32_t openFrom = 0;
    for (int32_t r = 0; r < set->rows; r++) {
        int32_t y0 = r * s;
        // The last row and column may hang over the edge, so box ends are cut to the real size.
        int32_t y1 = y0 + s < set->height ? y0 + s : set->height;
        // Row 0 has nothing above it to compare with. Comparing with the row directly above is
        // enough even in a long stack, because openFrom still marks the boxes of the first row of
        // that stack.
        if (r > 0 && sameRow(set, r, r - 1)) {
            for (int32_t i = openFrom; i < count; i++) out[i].y1 = y1;
            continue;
        }
        // An empty row also moves openFrom up to count, so equal empty rows after it stretch
        // nothing.
        openFrom = count;
        int32_t c = 0;
        while (c < set->columns) {
            if (!hasCell(set, c, r)) {
                c++;
                continue;
            }
            int32_t start = c;
            while (c < set->columns && hasCell(set, c, r)) c++;
            int32_t x1 = c * s < set->width ? c * s : set->width;
            out[count++] = PixelBox{start * s, y0, x1, y1};
        }
    }
    return count;
}

// Adds a texture's touched area to a set that may belong to another texture. Null and untouched
// textures add nothing.
void addTouchedCells(const Texture* texture, CellSet* set) {
    if (!texture || boxEmpty(texture->touched)) return;
    const CellSet* own = &texture->cells;
    // Equal sizes give equal grids, so the finer cells can be merged bit by bit; they already
    // include the one-texel margin. Otherwise only the box can be carried over, and it gets that
    // margin here.
    if (own->width == set->width && own->height == set->height) {
        *set = cellsEither(set, own);
        return;
    }
    addCells(set, grownBox(texture->touched, 1));
}

// Counted for the whole run, so that a texture made after another was freed
// never takes up the old one's revision.
static uint32_t lastRevision = 0;

// The count is raised before use, so the first texture gets revision 1. Anything that changes
// texels has to call this, or a reader comparing revisions would take old contents for current
// ones.
static void newRevision(Texture* t) {
    t->revision = ++lastRevision;
}

// Both boxes hold only opaque texels; keeps the one that holds more.
static PixelBox largerOpaque(PixelBox a, PixelBox b) {
    // The union is no use here: two opaque boxes in opposite corners would span texels that aren't
    // opaque. Keeping one box may forget some opaque area but never claims too much.
    if (boxContains(a, b)) return a;
    if (boxContains(b, a)) return b;
    return boxArea(a) >= boxArea(b) ? a : b;
}

// Records a change of the window's picture within box.
static void markWindow(PixelBox box) {
    renderer->windowRevision++;
    PixelBox limit = {0, 0, renderer->width, renderer->height};
    if (renderer->scissorOn) limit = boxIntersection(limit, renderer->scissor);
    addCells(&renderer->windowChanges, boxIntersection(box, limit));
}

void markDrawn(PixelBox box, PixelBox opaqueBox) {
    Texture* t = renderer->currentTarget;
    if (!t) {
        markWindow(box);
        return;
    }
    PixelBox limit = wholeBox(t);
    if (renderer->scissorOn) limit = boxIntersection(limit, renderer->scissor);
    box = boxIntersection(box, limit);
    t->touched = boxUnion(t->touched, box);
    // A pixel wider: a filtered draw of the layer reaches that far.
    if (!boxEmpty(box)) {
        PixelBox reach = grownBox(box, 1);
        addCells(&t->cells, reach);
        addCells(&t->overGround, reach);
        addCells(&t->changed, reach);
    }
    t->opaque = largerOpaque(t->opaque, boxIntersection(opaqueBox, limit));
    newRevision(t);
}

// After a clear of box to colour (0xAARRGGBB as stored).
static void markCleared(Texture* t, PixelBox cleared, uint32_t colour) {
    if (colour != 0) {
        t->touched = boxUnion(t->touched, cleared);
        addCells(&t->cells, grownBox(cleared, 1));
    } else if (boxContains(cleared, t->touched)) {
        t->touched = PixelBox{0, 0, 0, 0};
        t->cells = emptyCells(t->width, t->height);
    } else {
        removeCells(&t->cells, cleared, 1);
    }
    // The cleared texels now differ from those last composed only where
    // these were not that clear's colour: over the ground then, if it was
    // the same colour.
    CellSet reached = emptyCells(t->width, t->height);
    addCells(&reached, cleared);
    CellSet differ = colour == t->takenGround ? cellsBoth(&reached, &t->takenOverGround) : reached;
    if (boxContains(cleared, wholeBox(t))) {
        t->changed = differ;
        t->ground = colour;
        t->overGround = emptyCells(t->width, t->height);
        return;
    }
    t->changed = cellsEither(&t->changed, &differ);
    if (colour == t->ground) {
        removeCells(&t->overGround, cleared, 0);
    } else {
        addCells(&t->overGround, cleared);
    }
}

void takeChanges(Texture* texture, CellSet* set) {
    if (!texture) return;
    const CellSet* own = &texture->changed;
    if (!noCells(own)) {
        if (own->width == set->width && own->height == set->height) {
            *set = cellsEither(set, own);
        } else {
            addCells(set, wholeBox(texture));
        }
    }
    texture->changed = emptyCells(texture->width, texture->height);
    texture->takenGround = texture->ground;
    texture->takenOverGround = texture->overGround;
}

void showAgain(PixelBox box) {
    if (!renderer) return;
    addCells(&renderer->windowChanges, boxIntersection(box, PixelBox{0, 0, renderer->width, renderer->height}));
}

void handOverPicture() {
    flushDraws();
    if (!plat || noCells(&renderer->windowChanges)) return;
    static PixelBox boxes[maxCellBoxes];
    int32_t count = cellBoxes(&renderer->windowChanges, boxes);
    for (int32_t i = 0; i < count; i++) notePictureChange(boxes[i].x0, boxes[i].y0, boxes[i].x1, boxes[i].y1);
    renderer->windowChanges = emptyCells(renderer->width, renderer->height);
}

// When a program is built. Each one linked holds about a megabyte in the
// driver for life, and the title needs two of them: the rest wait.
enum ProgramBuild : int32_t {
    builtAtStart,    // the title's
    builtWhenShown,  // the other draws', once the title is on screen
    builtWhenAsked,  // no draw of the game's uses them
};

struct ProgramFiles {
    const char* vertexPath;
    const char* fragmentPath;
    ProgramBuild build;
};

// Same order as ProgramId. Rectangles, discs and sprites all go through the
// batch's programs.
static const ProgramFiles programFiles[programCount] = {
    {"assets/shaders/rect.vert", "assets/shaders/rect.frag", builtWhenAsked},
    {"assets/shaders/circle.vert", "assets/shaders/circle.frag", builtWhenAsked},
    {"assets/shaders/default.vert", "assets/shaders/default.frag", builtWhenAsked},
    {"assets/shaders/tilemap.vert", "assets/shaders/tilemap.frag", builtWhenShown},
    {"assets/shaders/tri3d.vert", "assets/shaders/tri3d.frag", builtWhenAsked},
    {"assets/shaders/effects.vert", "assets/shaders/effects.frag", builtWhenAsked},
    {"assets/shaders/outline.vert", "assets/shaders/outline.frag", builtWhenShown},
    {"assets/shaders/gaussianBlurX.vert", "assets/shaders/gaussianBlur.frag", builtWhenShown},
    {"assets/shaders/gaussianBlurY.vert", "assets/shaders/gaussianBlur.frag", builtWhenShown},
    {"assets/shaders/batch.vert", "assets/shaders/batch.frag", builtAtStart},
    {"assets/shaders/batch.vert", "assets/shaders/layer.frag", builtAtStart},
};

// A name the linked program doesn't use gives -1. GL ignores uniform calls on -1, but an attribute
// of -1 must be skipped, as batchLayout does. So one Shader struct serves programs with different
// inputs.
static void lookUpLocations(Shader* s) {
    uint32_t p = s->program;
    s->a_position = glGetAttribLocation(p, "a_position");
    s->a_texCoord = glGetAttribLocation(p, "a_texCoord");
    s->u_colour = glGetUniformLocation(p, "u_colour");
    s->u_projection = glGetUniformLocation(p, "u_projection");
    s->u_matrix = glGetUniformLocation(p, "u_matrix");
    s->u_uv = glGetUniformLocation(p, "u_uv");
    s->u_tint = glGetUniformLocation(p, "u_tint");
    s->u_alpha = glGetUniformLocation(p, "u_alpha");
    s->u_texture = glGetUniformLocation(p, "u_texture");
    s->u_tilesetTexture = glGetUniformLocation(p, "u_tilesetTexture");
    s->u_tilemapTexture = glGetUniformLocation(p, "u_tilemapTexture");
    s->u_tilesetSize = glGetUniformLocation(p, "u_tilesetSize");
    s->u_tilemapSize = glGetUniformLocation(p, "u_tilemapSize");
    s->u_resultSize = glGetUniformLocation(p, "u_resultSize");
    s->u_pixelRatio = glGetUniformLocation(p, "u_pixelRatio");
    s->u_invert = glGetUniformLocation(p, "u_invert");
    s->u_viewportInverse = glGetUniformLocation(p, "u_viewportInverse");
    s->u_outlineSize = glGetUniformLocation(p, "u_outlineSize");
    s->u_outlineColour = glGetUniformLocation(p, "u_outlineColour");
    s->u_imageSize = glGetUniformLocation(p, "u_imageSize");
    s->u_premultiplied = glGetUniformLocation(p, "u_premultiplied");
    s->a_colour = glGetAttribLocation(p, "a_colour");
    s->a_alpha = glGetAttribLocation(p, "a_alpha");
    s->a_kind = glGetAttribLocation(p, "a_kind");
    s->a_matrix0 = glGetAttribLocation(p, "a_matrix0");
}

// The batch's vertex layout as a program takes it, set once on a vertex
// array of its own.
static uint32_t batchLayout(ProgramId id) {
    DrawBatch* b = &renderer->batch;
    const Shader* s = programFor(id);
    uint32_t vertexArray = 0;
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, b->buffer);
    struct Attribute {
        int32_t location;
        int32_t size;
        int32_t offset;
    };
    const Attribute attributes[] = {
        {s->a_position, 2, 0},
        {s->a_texCoord, 2, 2},
        {s->a_colour, 4, 4},
        {s->a_alpha, 1, 8},
        {s->a_kind, 1, 9},
        {s->a_matrix0, 3, 10},
    };
    const GLsizei stride = batchVertexFloats * (GLsizei)sizeof(float);
    for (const Attribute& a : attributes) {
        if (a.location < 0) continue;
        glEnableVertexAttribArray((GLuint)a.location);
        glVertexAttribPointer((GLuint)a.location, a.size, GL_FLOAT, GL_FALSE, stride,
                              (const void*)(size_t)(a.offset * (int32_t)sizeof(float)));
    }
    // The matrix's other two columns follow its first.
    int32_t m = glGetAttribLocation(s->program, "a_matrix1");
    int32_t n = glGetAttribLocation(s->program, "a_matrix2");
    const int32_t columns[2] = {m, n};
    for (int32_t i = 0; i < 2; i++) {
        if (columns[i] < 0) continue;
        glEnableVertexAttribArray((GLuint)columns[i]);
        glVertexAttribPointer((GLuint)columns[i], 3, GL_FLOAT, GL_FALSE, stride,
                              (const void*)(size_t)((13 + 3 * i) * (int32_t)sizeof(float)));
    }
    glBindVertexArray(renderer->vertexArray);
    return vertexArray;
}

Shader* programFor(ProgramId id) {
    Shader* s = &renderer->programs[id];
    // Its sources go with its build: none waiting, it is built.
    char** sources = renderer->programSources[id];
    if (!sources[0]) return s;
    s->program = compileGlProgram(sources[0], sources[1], programFiles[id].vertexPath,
                                  programFiles[id].fragmentPath);
    checkGlError(__LINE__);
    free(sources[0]);
    free(sources[1]);
    sources[0] = sources[1] = nullptr;
    lookUpLocations(s);
    return s;
}

void buildDrawPrograms() {
    if (!renderer) return;
    for (int32_t i = 0; i < programCount; i++) {
        if (programFiles[i].build != builtWhenAsked) programFor((ProgramId)i);
    }
}

static void setUpBatch() {
    DrawBatch* b = &renderer->batch;
    glGenBuffers(1, &b->buffer);
    b->vertexArray = batchLayout(programBatch);
    b->layerVertexArray = batchLayout(programLayer);
}

void flushDraws() {
    if (!renderer) return;
    DrawBatch* b = &renderer->batch;
    if (b->quadCount == 0) return;
    int32_t quads = b->quadCount;
    b->quadCount = 0;
    bindDrawnTarget();
    useBlend(b->blend);
    glBindBuffer(GL_ARRAY_BUFFER, b->buffer);
    // A fresh store each time, so the driver need not wait for the last draw.
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)quads * 6 * batchVertexFloats * (GLsizeiptr)sizeof(float),
                 b->vertices, GL_STREAM_DRAW);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, b->texture);
    if (b->texture) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, b->filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, b->filter);
    }
    for (int32_t i = 0; i < b->runCount; i++) {
        int32_t first = b->runStarts[i];
        int32_t end = i + 1 < b->runCount ? b->runStarts[i + 1] : quads;
        const Shader* s = programFor((ProgramId)b->runPrograms[i]);
        useProgram(s->program);
        glBindVertexArray(b->runPrograms[i] == programLayer ? b->layerVertexArray : b->vertexArray);
        glUniform1i(s->u_texture, 0);
        if (s->u_premultiplied >= 0) glUniform1i(s->u_premultiplied, b->premultiplied ? 1 : 0);
        glDrawArrays(GL_TRIANGLES, first * 6, (end - first) * 6);
        b->drawCalls++;
    }
    b->runCount = 0;
    glBindVertexArray(renderer->vertexArray);
    b->uploads++;
    b->quadsSent += quads;
    checkGlError(__LINE__);
}

void rendererInit(int32_t width, int32_t height) {
    printf("Initing renderer\n");
    renderer = (Renderer*)calloc(1, sizeof(Renderer));
    PLAT_ASSERT(renderer != nullptr);
    renderer->drawEnabled = true;
    renderer->width = width;
    renderer->height = height;

    stbi_set_flip_vertically_on_load(1);

    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    useBlend(blendStraight);
    checkGlError(__LINE__);

    glGenVertexArrays(1, &renderer->vertexArray);
    glBindVertexArray(renderer->vertexArray);

    // Every program's files are read now, so a missing one stops the
    // program at start whenever its program is built.
    for (int32_t i = 0; i < programCount; i++) {
        renderer->programSources[i][0] = readFile(programFiles[i].vertexPath);
        renderer->programSources[i][1] = readFile(programFiles[i].fragmentPath);
    }
    for (int32_t i = 0; i < programCount; i++) {
        if (programFiles[i].build == builtAtStart) programFor((ProgramId)i);
    }

    checkGlError(__LINE__);
    glGenBuffers(1, &renderer->positionBuffer);
    glGenBuffers(1, &renderer->texCoordBuffer);
    glGenFramebuffers(1, &renderer->framebuffer);
    glGenFramebuffers(1, &renderer->copyFramebuffer);
    setUpBatch();
    checkGlError(__LINE__);
    renderer->windowChanges = emptyCells(width, height);
    if (plat) plat->beforePresent = handOverPicture;

    pushTarget(nullptr);
}

void freeRenderer() {
    if (!renderer) return;
    for (int32_t i = 0; i < programCount; i++) {
        glDeleteProgram(renderer->programs[i].program);
        free(renderer->programSources[i][0]);
        free(renderer->programSources[i][1]);
    }
    glDeleteBuffers(1, &renderer->positionBuffer);
    glDeleteBuffers(1, &renderer->texCoordBuffer);
    glDeleteFramebuffers(1, &renderer->framebuffer);
    glDeleteFramebuffers(1, &renderer->copyFramebuffer);
    glDeleteVertexArrays(1, &renderer->vertexArray);
    glDeleteBuffers(1, &renderer->batch.buffer);
    glDeleteVertexArrays(1, &renderer->batch.vertexArray);
    glDeleteVertexArrays(1, &renderer->batch.layerVertexArray);
    if (plat && plat->beforePresent == handOverPicture) plat->beforePresent = nullptr;
    free(renderer);
    renderer = nullptr;
}

void releaseShaderCompiler() {
    if (!renderer || !renderer->drawEnabled) return;
    // The compiler's tables of built-in functions (some 2.5 MB in Mesa) are
    // made again by a later compile, should one come.
    if (glReleaseShaderCompiler && (GLEW_VERSION_4_1 || GLEW_ARB_ES2_compatibility)) glReleaseShaderCompiler();
    checkGlError(__LINE__);
}

uint32_t compileShader(const char* vertexPath, const char* fragmentPath) {
    char* vertexText = readFile(vertexPath);
    char* fragmentText = readFile(fragmentPath);
    uint32_t program = compileGlProgram(vertexText, fragmentText, vertexPath, fragmentPath);
    checkGlError(__LINE__);
    free(vertexText);
    free(fragmentText);
    return program;
}

void useBlend(int32_t mode) {
    // Waiting quads were queued for the old mode and must be drawn with it. The flush sets that
    // mode itself, then the rest of this function sets the new one.
    if (renderer && renderer->batch.quadCount > 0 && mode != renderer->batch.blend) flushDraws();
    if (mode == blendReplace) {
        glDisable(GL_BLEND);
        return;
    }
    glEnable(GL_BLEND);
    // Targets hold premultiplied colour: a straight colour is multiplied by
    // its alpha on the way in, and alpha is the usual "over" in both modes.
    if (mode == blendPremultiplied) {
        glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        // Alpha has its own factors because GL_SRC_ALPHA would square it: white at alpha 0.5 over
        // an empty target should leave colour 0.5 and alpha 0.5, not alpha 0.25.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    }
}

// Skips the GL call when the program is already in use, so glUseProgram must not be called
// elsewhere or the stored name goes stale. A flush may switch programs; flush first, then select
// the program for a direct draw.
void useProgram(uint32_t program) {
    if (program == renderer->currentProgram) return;
    renderer->currentProgram = program;
    glUseProgram(program);
}

// Storage for the bound texture, in blue-green-red-alpha order: the software
// rasteriser's fast path (a draw that only passes texels on, into a target)
// takes no other, and the GL swizzles RGBA pixels into it on the way in and
// back out on read-backs. Unsized, so the driver keeps the order it is given.
static void allocateTexels(int32_t width, int32_t height, const uint8_t* bgra) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, bgra);
}

// A GL texture without storage, clamped and nearest filtered, left bound.
static uint32_t newGlTexture() {
    uint32_t name = 0;
    glGenTextures(1, &name);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    checkGlError(__LINE__);
    return name;
}

Texture* createTexture(const uint8_t* pixels, int32_t width, int32_t height) {
    flushDraws();
    uint32_t name = newGlTexture();

    Texture* texture = (Texture*)calloc(1, sizeof(Texture));
    PLAT_ASSERT(texture != nullptr);
    texture->glName = name;
    texture->width = width;
    texture->height = height;
    texture->cells = emptyCells(width, height);
    texture->overGround = texture->cells;
    texture->changed = texture->cells;
    texture->takenOverGround = texture->cells;
    newRevision(texture);
    texture->made = texture->revision;
    // Without pixels the storage waits for the first draw: many targets
    // are never drawn into at all.
    if (pixels) {
        allocateTexels(width, height, nullptr);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        checkGlError(__LINE__);
        texture->stored = true;
        PixelBox updated = wholeBox(texture);
        texture->touched = updated;
        addCells(&texture->cells, updated);
        addCells(&texture->overGround, updated);
        addCells(&texture->changed, updated);
    }
    return texture;
}

void ensureStorage(Texture* texture) {
    if (!texture || texture->stored) return;
    flushDraws();
    texture->stored = true;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture->glName);
    if (!renderer || !renderer->drawEnabled) {
        // No framebuffer to clear through: start from zeros.
        uint8_t* zeros = (uint8_t*)calloc((size_t)texture->width * (size_t)texture->height, 4);
        PLAT_ASSERT(zeros || texture->width <= 0 || texture->height <= 0);
        allocateTexels(texture->width, texture->height, zeros);
        free(zeros);
        checkGlError(__LINE__);
        return;
    }
    // Storage without data holds whatever the driver leaves there; one clear
    // makes it transparent black, as an empty touched box says it is.
    allocateTexels(texture->width, texture->height, nullptr);
    glBindFramebuffer(GL_FRAMEBUFFER, renderer->framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->glName, 0);
    if (renderer->scissorOn) glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    if (renderer->scissorOn) glEnable(GL_SCISSOR_TEST);
    Texture* current = renderer->currentTarget;
    if (current) {
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, current->glName, 0);
    } else {
        glBindFramebuffer(GL_FRAMEBUFFER, targetFramebuffer());
    }
    checkGlError(__LINE__);
}

void learnOpaque(Texture* texture) {
    if (!renderer->drawEnabled || !texture || !texture->stored) return;
    flushDraws();
    // A few rows at a time, so that reading a big picture back costs no big block.
    const int32_t stripRows = 16;
    uint8_t* strip = (uint8_t*)malloc((size_t)texture->width * stripRows * 4);
    PLAT_ASSERT(strip != nullptr);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, renderer->copyFramebuffer);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->glName, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    bool opaque = true;
    for (int32_t y = 0; y < texture->height && opaque; y += stripRows) {
        int32_t rows = texture->height - y < stripRows ? texture->height - y : stripRows;
        glReadPixels(0, y, texture->width, rows, GL_BGRA, GL_UNSIGNED_BYTE, strip);
        size_t end = (size_t)texture->width * (size_t)rows * 4;
        for (size_t i = 3; i < end && opaque; i += 4) opaque = strip[i] == 255;
    }
    free(strip);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, targetFramebuffer());
    checkGlError(__LINE__);
    if (opaque) texture->opaque = wholeBox(texture);
}

void updateTexture(Texture* texture, const uint8_t* pixels, int32_t width, int32_t height) {
    flushDraws();
    ensureStorage(texture);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture->glName);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    checkGlError(__LINE__);
    PixelBox updated = boxIntersection(PixelBox{0, 0, width, height}, wholeBox(texture));
    texture->touched = boxUnion(texture->touched, updated);
    addCells(&texture->cells, grownBox(updated, 1));
    addCells(&texture->overGround, updated);
    addCells(&texture->changed, updated);
    if (!boxEmpty(boxIntersection(texture->opaque, updated))) texture->opaque = PixelBox{0, 0, 0, 0};
    newRevision(texture);
}

// The flush comes first because waiting quads may still refer to this texture by its GL name. The
// texture must not be on the target stack, which holds plain pointers.
void destroyTexture(Texture* texture) {
    if (!texture) return;
    flushDraws();
    glDeleteTextures(1, &texture->glName);
    free(texture);
}

static uint8_t* decodePng(const uint8_t* bytes, int32_t length, int* width, int* height) {
    int channels = 0;
    uint8_t* pixels = stbi_load_from_memory(bytes, length, width, height, &channels, 4);
    if (!pixels) printf("Failed to parse png bytes");
    return pixels;
}

Texture* textureFromPng(const uint8_t* bytes, int32_t length) {
    int width = 0, height = 0;
    uint8_t* pixels = decodePng(bytes, length, &width, &height);
    if (!pixels) return nullptr;
    Texture* texture = createTexture(pixels, width, height);
    stbi_image_free(pixels);
    return texture;
}

Texture* loadTexture(const char* name) {
    int32_t size = 0;
    char* bytes = readFile(name, &size);
    int width = 0, height = 0;
    uint8_t* pixels = decodePng((const uint8_t*)bytes, size, &width, &height);
    // The file goes before the texture is made: beside the decoded pixels
    // and the driver's copy of them, the tileset's was 2.9 MB more at once.
    free(bytes);
    if (!pixels) {
        printf("Failed to load image %s\n", name);
        exit(1);
    }
    Texture* texture = createTexture(pixels, width, height);
    stbi_image_free(pixels);
    return texture;
}

uint32_t targetFramebuffer() {
    if (renderer->currentTarget) return renderer->framebuffer;
    return plat ? plat->pictureFramebuffer : 0;
}

// The current target has no storage yet: transparent black throughout.
static bool targetUnstored() {
    const Texture* t = renderer->currentTarget;
    return t && !t->stored;
}

// A target without storage yet takes it at its first draw or clear
// (bindDrawnTarget), so a layer pushed every step and never drawn into
// takes none. Called with nothing queued (pushTarget, popTarget).
static void bindTarget(Texture* target) {
    if (!renderer->drawEnabled) return;
    if (target) {
        glBindFramebuffer(GL_FRAMEBUFFER, renderer->framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target->glName, 0);
        setViewport(0, 0, (float)target->width, (float)target->height);
    } else {
        // The window's picture, which the platform scales onto the window.
        glBindFramebuffer(GL_FRAMEBUFFER, targetFramebuffer());
        setViewport(0, 0, (float)renderer->width, (float)renderer->height);
    }
    checkGlError(__LINE__);
}

void bindDrawnTarget() {
    // Made, cleared and attached again to the framebuffer bound for it.
    if (renderer->drawEnabled && targetUnstored()) ensureStorage(renderer->currentTarget);
}

void pushTarget(Texture* target) {
    if (renderer->targetDepth >= maxTargetDepth) {
        PLAT_FAIL("Target texture overflow");
    }
    // What is queued goes to the target it was queued for.
    flushDraws();
    renderer->targetStack[renderer->targetDepth] = renderer->currentTarget;
    renderer->targetDepth++;
    renderer->currentTarget = target;
    // What is drawn into a target lands there premultiplied.
    if (target) target->kind = texturePremultiplied;
    bindTarget(target);
}

// A layer left empty for a while (the placement preview, the range circle,
// a board nobody plays on) holds memory for nothing; taken again, new
// storage costs a millisecond or two. Empty, it is transparent black with
// storage or without.
static void countEmptyPop(Texture* target) {
    if (!target || !renderer->drawEnabled) return;
    if (!target->stored || !boxEmpty(target->touched)) {
        target->emptyPops = 0;
        return;
    }
    if (++target->emptyPops < emptyPopsBeforeRelease) return;
    target->emptyPops = 0;
    target->stored = false;
    // Storage made 0 by 0 keeps the driver's old block while anything still
    // refers to it (a framebuffer it was drawn through or read from); only
    // a deleted texture, attached nowhere, is sure to free it. The record
    // takes a fresh one.
    const uint32_t framebuffers[2] = {renderer->framebuffer, renderer->copyFramebuffer};
    for (uint32_t framebuffer : framebuffers) {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    }
    glDeleteTextures(1, &target->glName);
    target->glName = newGlTexture();
}

void popTarget() {
    flushDraws();
    countEmptyPop(renderer->currentTarget);
    if (renderer->targetDepth > 0) {
        renderer->currentTarget = renderer->targetStack[renderer->targetDepth - 1];
        renderer->targetDepth--;
    } else {
        renderer->currentTarget = nullptr;
    }
    bindTarget(renderer->currentTarget);
}

// The viewport applies when quads are sent, not when they are queued, so waiting ones go out under
// the old one.
void setViewport(float x, float y, float width, float height) {
    flushDraws();
    rectSet(&renderer->viewport, x, y, width, height);
    glViewport((GLint)x, (GLint)y, (GLsizei)width, (GLsizei)height);
}

// A clear's channel as 8-bit storage keeps it.
static uint8_t storedChannel(float v) {
    v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    return (uint8_t)(v * 255.0f + 0.5f);
}

void clearTarget(float r, float g, float b, float a) {
    if (!renderer->drawEnabled) return;
    flushDraws();
    // A target without storage is transparent black already.
    if (!targetUnstored() || r != 0.0f || g != 0.0f || b != 0.0f || a != 0.0f) {
        bindDrawnTarget();
        glClearColor(r, g, b, a);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    Texture* t = renderer->currentTarget;
    if (!t) {
        markWindow(PixelBox{0, 0, renderer->width, renderer->height});
        return;
    }
    PixelBox cleared = wholeBox(t);
    if (renderer->scissorOn) cleared = boxIntersection(cleared, renderer->scissor);
    markCleared(t, cleared, packArgb(storedChannel(a), storedChannel(r), storedChannel(g), storedChannel(b)));
    if (a >= 1.0f) {
        t->opaque = largerOpaque(t->opaque, cleared);
    } else if (!boxEmpty(boxIntersection(t->opaque, cleared))) {
        t->opaque = PixelBox{0, 0, 0, 0};
    }
    newRevision(t);
}

// Gives the same result as a transparent clear of the current target but skips what is already
// transparent. This relies on touched covering every texel with content, so a draw that isn't
// reported through markDrawn would survive.
void clearTouched() {
    if (!renderer->drawEnabled) return;
    Texture* t = renderer->currentTarget;
    if (!t) {
        clearTarget(0, 0, 0, 0);
        return;
    }
    PixelBox box = t->touched;
    if (renderer->scissorOn) box = boxIntersection(box, renderer->scissor);
    if (boxEmpty(box)) return;
    // A clear of the whole target is the driver's cheapest; a box only pays
    // when it leaves most of the target alone.
    if (!renderer->scissorOn && boxArea(box) * 2 > boxArea(wholeBox(t))) {
        clearTarget(0, 0, 0, 0);
        return;
    }
    bool wasOn = renderer->scissorOn;
    // Saved before setScissor overwrites it. It was already clipped to a target, so setting it
    // again brings back the caller's state.
    PixelBox was = renderer->scissor;
    setScissor(box.x0, box.y0, box.x1, box.y1);
    clearTarget(0, 0, 0, 0);
    if (wasOn) {
        setScissor(was.x0, was.y0, was.x1, was.y1);
    } else {
        clearScissor();
    }
}

// Coordinates are target texels counted from the top, clipped to the target. A box that ends up
// inverted becomes zero wide or high, and then nothing is drawn until the scissor changes.
void setScissor(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    if (!renderer->drawEnabled) return;
    const Texture* t = renderer->currentTarget;
    int32_t width = t ? t->width : renderer->width;
    int32_t height = t ? t->height : renderer->height;
    if (x0 < 0) x0 = 0;
    if (y0 < 0) y0 = 0;
    if (x1 > width) x1 = width;
    if (y1 > height) y1 = height;
    int32_t w = x1 > x0 ? x1 - x0 : 0;
    int32_t h = y1 > y0 ? y1 - y0 : 0;
    // Waiting quads were queued under the old scissor. For the flip below, a height of 100 with
    // rows 10 to 30 gives h = 20 and a GL start of 100 - 10 - 20 = 70.
    flushDraws();
    glEnable(GL_SCISSOR_TEST);
    // The target's top row is its last GL row.
    glScissor(x0, height - y0 - h, w, h);
    renderer->scissorOn = true;
    renderer->scissor = PixelBox{x0, y0, x0 + w, y0 + h};
}

void clearScissor() {
    if (!renderer->drawEnabled) return;
    flushDraws();
    glDisable(GL_SCISSOR_TEST);
    renderer->scissorOn = false;
}

// Reads errors until none is left, as GL may hold several and an old one would be blamed on a
// later call. Callers pass their own source line as site.
void checkGlError(int32_t site) {
    if (!renderer || !renderer->drawEnabled) return;
    for (;;) {
        GLenum error = glGetError();
        if (error == GL_NO_ERROR) return;
        // Past the limit errors are still read and dropped, only no longer printed.
        if (renderer->glErrorCount >= maxGlErrors) continue;
        printf("Gl error: %x(%d) at line %d\n", error, error, site);
        renderer->glErrorCount++;
        if (renderer->glErrorCount == maxGlErrors) {
            printf("Max gl errors exceeded, no more will be shown\n");
            return;
        }
    }
}

// count is in floats, not bytes or vertices. The buffer stays bound, so a glVertexAttribPointer
// call that follows refers to it.
void uploadBuffer(uint32_t buffer, const float* data, int32_t count) {
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)count * (GLsizeiptr)sizeof(float), data,
                 GL_DYNAMIC_DRAW);
}

void uploadQuad(uint32_t buffer, float x0, float y0, float x1, float y1) {
    // Six corners of two floats make two triangles sharing the diagonal from (x0, y0) to (x1, y1).
    // They wind in opposite directions, so face culling would remove one of them and has to stay
    // off.
    const float quad[12] = {x0, y0, x1, y0, x1, y1, x0, y0, x0, y1, x1, y1};
    uploadBuffer(buffer, quad, 12);
}
