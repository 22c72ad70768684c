// Draw operations: every one fills a single quad of the current target in
// its pixel coordinates (origin top-left, y down).
#include <GL/glew.h>
#include <math.h>
#include <stdlib.h>

#include "plat/plat.h"
#include "renderer/renderer.h"

SpriteParams defaultSpriteParams() {
    SpriteParams p = {};
    p.scaleX = 1;
    p.scaleY = 1;
    p.alpha = 1;
    p.smooth = true;
    p.cameraFactor = 1;
    return p;
}

static void setColourUniform(int32_t location, uint32_t colour) {
    glUniform4f(location, (float)((colour >> 16) & 0xFF) / 255.0f,
                (float)((colour >> 8) & 0xFF) / 255.0f, (float)(colour & 0xFF) / 255.0f,
                (float)((colour >> 24) & 0xFF) / 255.0f);
}

static void enableAttribute(int32_t location, uint32_t buffer) {
    if (location < 0) return;
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glEnableVertexAttribArray((GLuint)location);
    glVertexAttribPointer((GLuint)location, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
}

static void disableAttribute(int32_t location) {
    if (location >= 0) glDisableVertexAttribArray((GLuint)location);
}

static Mat3 pixelProjection() {
    Mat3 p;
    mat3Identity(&p);
    mat3Ortho(&p, renderer->viewport.width, renderer->viewport.height);
    return p;
}

static float clampedPixel(float v, int32_t limit) {
    return v < -1.0f ? -1.0f : (v > (float)limit + 1.0f ? (float)limit + 1.0f : v);
}

static int32_t pixelBelow(float v, int32_t limit) {
    return (int32_t)floorf(clampedPixel(v, limit));
}

static int32_t pixelAbove(float v, int32_t limit) {
    return (int32_t)ceilf(clampedPixel(v, limit));
}

// Marks what a quad with corners (x0, y0) and (x1, y1) can cover once m
// (projection included) maps it; a quad that is opaque and stays upright
// also marks the pixels it surely covers as opaque.
static void markQuad(const Mat3* m, float x0, float y0, float x1, float y1, bool opaque) {
    const Texture* t = renderer->currentTarget;
    if (!t) return;
    const Rect& v = renderer->viewport;
    float left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
    const float xs[2] = {x0, x1};
    const float ys[2] = {y0, y1};
    for (float x : xs) {
        for (float y : ys) {
            Vec2 c = mat3Apply(m, x, y);
            float px = v.x + (c.x + 1.0f) * 0.5f * v.width;
            // Clip y points up; the target's rows count down from its top.
            float py = (float)t->height - (v.y + (c.y + 1.0f) * 0.5f * v.height);
            left = fminf(left, px);
            right = fmaxf(right, px);
            top = fminf(top, py);
            bottom = fmaxf(bottom, py);
        }
    }
    PixelBox box = {0, 0, t->width, t->height};
    PixelBox sure = {0, 0, 0, 0};
    // A quad that went NaN or infinite is taken to cover everything.
    if (isfinite(left) && isfinite(right) && isfinite(top) && isfinite(bottom)) {
        // A pixel more on each side for rounding.
        box = PixelBox{pixelBelow(left, t->width) - 1, pixelBelow(top, t->height) - 1,
                       pixelBelow(right, t->width) + 2, pixelBelow(bottom, t->height) + 2};
        // A pixel is filled when its centre lies inside: surely so when it
        // does by more than rounding can move an edge.
        if (opaque) {
            sure = PixelBox{pixelBelow(left - 0.49f, t->width) + 1, pixelBelow(top - 0.49f, t->height) + 1,
                            pixelAbove(right - 0.51f, t->width), pixelAbove(bottom - 0.51f, t->height)};
        }
    }
    markDrawn(box, sure);
}

// Pixels a sprite placed one to one covers at least to take the program
// that passes texels on.
const int64_t texelProgramArea = 128 * 128;

// The placement moves whole pixels, and mirrors at most: no turn, no scale.
static bool oneToOne(const Mat3* place) {
    const float* p = place->m;
    return fabsf(p[0]) == 1.0f && p[1] == 0.0f && p[3] == 0.0f && fabsf(p[4]) == 1.0f && p[6] == floorf(p[6]) &&
           p[7] == floorf(p[7]);
}

// The colour channels as the GL takes them, 0 to 1.
static void colourFloats(uint32_t colour, float out[4]) {
    out[0] = (float)((colour >> 16) & 0xFF) / 255.0f;
    out[1] = (float)((colour >> 8) & 0xFF) / 255.0f;
    out[2] = (float)(colour & 0xFF) / 255.0f;
    out[3] = (float)((colour >> 24) & 0xFF) / 255.0f;
}

// Makes room for one quad that needs the given texture (0: any), filter,
// blending and program, sending what waits first when it needs other state;
// a quad of another program than the last starts a run of its own.
static DrawBatch* batchFor(uint32_t texture, int32_t filter, int32_t blend, bool premultiplied,
                           int32_t program = programBatch) {
    DrawBatch* b = &renderer->batch;
    bool fits = b->quadCount < batchQuadCapacity && b->blend == blend;
    if (fits && texture != 0 && b->texture != 0)
        fits = b->texture == texture && b->filter == filter && b->premultiplied == premultiplied;
    if (b->quadCount > 0 && !fits) flushDraws();
    if (b->quadCount == 0) {
        b->texture = 0;
        b->blend = blend;
        b->runCount = 0;
    }
    if (texture != 0 && b->texture == 0) {
        b->texture = texture;
        b->filter = filter;
        b->premultiplied = premultiplied;
    }
    if (b->runCount == 0 || b->runPrograms[b->runCount - 1] != program) {
        b->runStarts[b->runCount] = b->quadCount;
        b->runPrograms[b->runCount] = program;
        b->runCount++;
    }
    return b;
}

// Queues the quad with corners (x0, y0) and (x1, y1) mapped by m, in the same
// two triangles a single draw would use.
static void queueQuad(DrawBatch* b, const Mat3* m, float x0, float y0, float x1, float y1, float u0,
                      float v0, float u1, float v1, const float colour[4], float alpha, int32_t kind) {
    const float corners[6][4] = {{x0, y0, u0, v0}, {x1, y0, u1, v0}, {x1, y1, u1, v1},
                                 {x0, y0, u0, v0}, {x0, y1, u0, v1}, {x1, y1, u1, v1}};
    float* v = &b->vertices[(size_t)b->quadCount * 6 * batchVertexFloats];
    for (int32_t i = 0; i < 6; i++, v += batchVertexFloats) {
        v[0] = corners[i][0];
        v[1] = corners[i][1];
        v[2] = corners[i][2];
        v[3] = corners[i][3];
        for (int32_t k = 0; k < 4; k++) v[4 + k] = colour[k];
        v[8] = alpha;
        v[9] = (float)kind;
        for (int32_t k = 0; k < 9; k++) v[10 + k] = m->m[k];
    }
    b->quadCount++;
}

static Shader* beginDraw(ProgramId id, int32_t blend) {
    flushDraws();
    bindDrawnTarget();
    Shader* s = programFor(id);
    useProgram(s->program);
    useBlend(blend);
    checkGlError(__LINE__);
    return s;
}

static void finishDraw(Shader* s) {
    glDrawArrays(GL_TRIANGLES, 0, 6);
    disableAttribute(s->a_position);
    disableAttribute(s->a_texCoord);
    checkGlError(__LINE__);
}

void drawRect(float x, float y, float width, float height, uint32_t colour) {
    if (!renderer->drawEnabled) return;
    float x0 = x - renderer->camera.x;
    float y0 = y - renderer->camera.y;
    Mat3 p = pixelProjection();
    float c[4];
    colourFloats(colour, c);
    DrawBatch* b = batchFor(0, 0, blendStraight, false);
    queueQuad(b, &p, x0, y0, x0 + width, y0 + height, 0, 0, 0, 0, c, 1.0f, batchRect);
    markQuad(&p, x0, y0, x0 + width, y0 + height, (colour >> 24) == 0xFF);
}

void drawCircle(float x, float y, float radius, uint32_t colour) {
    if (!renderer->drawEnabled) return;
    float x0 = x - radius - renderer->camera.x;
    float y0 = y - radius - renderer->camera.y;
    Mat3 p = pixelProjection();
    float c[4];
    colourFloats(colour, c);
    DrawBatch* b = batchFor(0, 0, blendStraight, false);
    queueQuad(b, &p, x0, y0, x0 + 2 * radius, y0 + 2 * radius, 0, 0, 1, 1, c, 1.0f, batchCircle);
    markQuad(&p, x0, y0, x0 + 2 * radius, y0 + 2 * radius, false);
}

void drawSprite(Texture* texture, SpriteParams params) {
    if (!renderer->drawEnabled) return;
    // Never drawn into, it is transparent black: drawing it changes nothing.
    if (!texture->stored) return;
    // Faded out, it is blended as nothing in either kind (the colour clamps
    // to clear), so the target's texels stay exactly as they were.
    if (params.alpha <= 0.0f) return;
    SpriteParams q = params;
    if (q.srcWidth == 0) q.srcWidth = texture->width;
    if (q.srcHeight == 0) q.srcHeight = texture->height;

    float cx = renderer->camera.x * q.cameraFactor;
    float cy = renderer->camera.y * q.cameraFactor;
    // Where the quad lands in clip space, and in the target's pixels.
    Mat3 m = pixelProjection();
    Mat3 place;
    mat3Identity(&place);
    Mat3* both[2] = {&m, &place};
    for (Mat3* t : both) {
        mat3Translate(t, q.x - cx, q.y - cy);
        mat3Translate(t, q.pivotX, q.pivotY);
        mat3Rotate(t, -q.rotation);
        mat3Scale(t, q.scaleX, q.scaleY);
        mat3Translate(t, -q.pivotX, -q.pivotY);
        mat3Translate(t, (float)q.offsetX, (float)q.offsetY);
    }

    // The program hands a premultiplied texture's texels on premultiplied;
    // with no tint and full alpha either kind's colour is the texel itself.
    bool premultiplied = texture->kind == texturePremultiplied;
    int32_t filter = q.smooth ? GL_LINEAR : GL_NEAREST;
    // Placed one to one, every pixel's centre falls on a texel's centre, so
    // the texel comes out whole whatever the filter; between texels the
    // two programs' filters round differently, by a few levels. A small
    // quad saves less than the draw call a run of its own costs.
    bool plain = (q.tint >> 24) == 0 && q.alpha == 1.0f && oneToOne(&place) &&
                 (int64_t)q.srcWidth * q.srcHeight >= texelProgramArea;
    DrawBatch* b = batchFor(texture->glName, filter, premultiplied ? blendPremultiplied : blendStraight,
                            premultiplied, plain ? programLayer : programBatch);
    // (u, v) -> (u, 1 - v): source rectangles count from the image's top,
    // while both PNG textures and targets keep their top at the last row.
    float tw = (float)texture->width;
    float th = (float)texture->height;
    float u0 = (float)q.srcX / tw;
    float v0 = 1.0f - (float)q.srcY / th;
    float u1 = (float)(q.srcX + q.srcWidth) / tw;
    float v1 = 1.0f - (float)(q.srcY + q.srcHeight) / th;
    float tint[4];
    colourFloats(q.tint, tint);
    queueQuad(b, &m, 0, 0, (float)q.srcWidth, (float)q.srcHeight, u0, v0, u1, v1, tint, q.alpha,
              batchSprite);
    markQuad(&m, 0, 0, (float)q.srcWidth, (float)q.srcHeight, false);
}

void drawTilemap(Texture* tileset, int32_t resultWidth, int32_t resultHeight,
                 int32_t tileWidth, int32_t tileHeight, int32_t mapWidth, int32_t mapHeight,
                 const int32_t* ids) {
    if (!renderer->drawEnabled) return;
    ensureStorage(tileset);
    int32_t count = mapWidth * mapHeight;
    uint8_t* texels = (uint8_t*)calloc((size_t)count, 4);
    PLAT_ASSERT(texels != nullptr);
    for (int32_t i = 0; i < count; i++) {
        texels[i * 4 + 0] = (uint8_t)(ids[i] & 0xFF);
        texels[i * 4 + 1] = (uint8_t)((ids[i] >> 8) & 0xFF);
    }
    Texture* indices = createTexture(texels, mapWidth, mapHeight);
    free(texels);

    Shader* s = beginDraw(programTilemap, blendStraight);
    uploadQuad(renderer->positionBuffer, 0, 0, (float)resultWidth, (float)resultHeight);
    enableAttribute(s->a_position, renderer->positionBuffer);
    Mat3 p = pixelProjection();
    glUniformMatrix3fv(s->u_matrix, 1, GL_FALSE, p.m);

    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, indices->glName);
    glUniform1i(s->u_tilemapTexture, 0);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, tileset->glName);
    glUniform1i(s->u_tilesetTexture, 1);
    glActiveTexture(GL_TEXTURE0);

    glUniform2i(s->u_tilemapSize, mapWidth, mapHeight);
    glUniform2i(s->u_tilesetSize, tileset->width, tileset->height);
    glUniform2i(s->u_resultSize, tileWidth * mapWidth, tileHeight * mapHeight);
    glUniform2i(s->u_pixelRatio, tileWidth, tileHeight);
    finishDraw(s);
    // Empty cells stay transparent: only the others count as drawn.
    for (int32_t r = 0; r < mapHeight; r++) {
        for (int32_t c = 0; c < mapWidth; c++) {
            if (ids[r * mapWidth + c] == 0) continue;
            // The last row and column reach the edge, as the program clamps.
            float x1 = c == mapWidth - 1 ? (float)resultWidth : (float)((c + 1) * tileWidth);
            float y1 = r == mapHeight - 1 ? (float)resultHeight : (float)((r + 1) * tileHeight);
            markQuad(&p, (float)(c * tileWidth), (float)(r * tileHeight), x1, y1, false);
        }
    }
    destroyTexture(indices);
}

void drawOutline(Texture* texture, uint32_t colour, float size) {
    if (!renderer->drawEnabled) return;
    ensureStorage(texture);
    Shader* s = beginDraw(programOutline, blendStraight);
    uploadQuad(renderer->positionBuffer, 0, 0, (float)texture->width, (float)texture->height);
    enableAttribute(s->a_position, renderer->positionBuffer);
    uploadQuad(renderer->texCoordBuffer, 0, 0, 1, 1);
    enableAttribute(s->a_texCoord, renderer->texCoordBuffer);
    Mat3 p = pixelProjection();
    glUniformMatrix3fv(s->u_matrix, 1, GL_FALSE, p.m);
    glUniform2f(s->u_viewportInverse, (float)(1.0 / (double)texture->width),
                (float)(1.0 / (double)texture->height));
    glUniform1f(s->u_outlineSize, size);
    setColourUniform(s->u_outlineColour, colour);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture->glName);
    glUniform1i(s->u_texture, 0);
    finishDraw(s);
    markQuad(&p, 0, 0, (float)texture->width, (float)texture->height, false);
}

static void drawBlur(ProgramId id, Texture* texture) {
    if (!renderer->drawEnabled) return;
    ensureStorage(texture);
    // The blur adds up premultiplied texels, so its output is premultiplied.
    Shader* s = beginDraw(id, blendPremultiplied);
    uploadQuad(renderer->positionBuffer, 0, 0, (float)texture->width, (float)texture->height);
    enableAttribute(s->a_position, renderer->positionBuffer);
    Mat3 p = pixelProjection();
    glUniformMatrix3fv(s->u_matrix, 1, GL_FALSE, p.m);
    glUniform2f(s->u_imageSize, (float)texture->width, (float)texture->height);
    glUniform1i(s->u_premultiplied, texture->kind == texturePremultiplied ? 1 : 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture->glName);
    glUniform1i(s->u_texture, 0);
    finishDraw(s);
    markQuad(&p, 0, 0, (float)texture->width, (float)texture->height, false);
}

void drawBlurX(Texture* texture) {
    drawBlur(programGaussianBlurX, texture);
}

void drawBlurY(Texture* texture) {
    drawBlur(programGaussianBlurY, texture);
}

// Copies the layer's texels under box into the current target unchanged,
// the layer's (x, y) landing at (x - dx, y - dy): a copy, with no program.
static void copyLayerBox(const Texture* layer, PixelBox b, int32_t dx, int32_t dy) {
    flushDraws();
    bindDrawnTarget();
    const Texture* t = renderer->currentTarget;
    int32_t height = t ? t->height : renderer->height;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, renderer->copyFramebuffer);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, layer->glName, 0);
    // GL rows count up from the bottom, in both.
    glBlitFramebuffer(b.x0 + dx, layer->height - b.y1 - dy, b.x1 + dx, layer->height - b.y0 - dy, b.x0, height - b.y1,
                      b.x1, height - b.y0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, targetFramebuffer());
    checkGlError(__LINE__);
}

void drawLayer(Texture* layer, PixelBox box) {
    drawLayerBoxes(layer, &box, 1);
}

void drawLayerBoxes(Texture* layer, const PixelBox* boxes, int32_t count) {
    if (!renderer->drawEnabled || !layer) return;
    // Never drawn into, it is transparent black: drawing it changes nothing.
    if (!layer->stored) return;
    const Texture* t = renderer->currentTarget;
    PixelBox limit = t ? PixelBox{0, 0, t->width, t->height} : PixelBox{0, 0, renderer->width, renderer->height};
    if (renderer->scissorOn) limit = boxIntersection(limit, renderer->scissor);
    // The layer lies where drawSprite puts it, its top-left at minus the camera.
    float cx = renderer->camera.x;
    float cy = renderer->camera.y;
    float tw = (float)layer->width;
    float th = (float)layer->height;
    PixelBox extent = {(int32_t)ceilf(-cx), (int32_t)ceilf(-cy), (int32_t)floorf(tw - cx),
                       (int32_t)floorf(th - cy)};
    limit = boxIntersection(limit, extent);
    Mat3 p = pixelProjection();
    bool premultiplied = layer->kind == texturePremultiplied;
    const float noTint[4] = {0, 0, 0, 0};
    // A layer at whole pixels from the target copies its opaque boxes over.
    bool copies = cx == floorf(cx) && cy == floorf(cy) && layer != t;
    for (int32_t i = 0; i < count; i++) {
        PixelBox b = boxIntersection(boxes[i], limit);
        if (boxEmpty(b)) continue;
        // Over an opaque texel "over" leaves nothing of what lay below.
        bool replace = boxContains(layer->opaque, b);
        if (replace && copies) {
            copyLayerBox(layer, b, (int32_t)cx, (int32_t)cy);
            markDrawn(b, b);
            continue;
        }
        int32_t blend = replace ? blendReplace : (premultiplied ? blendPremultiplied : blendStraight);
        // One to one, each pixel's centre falls on a texel's centre.
        DrawBatch* batch = batchFor(layer->glName, GL_NEAREST, blend, premultiplied, programLayer);
        float x0 = (float)b.x0, y0 = (float)b.y0, x1 = (float)b.x1, y1 = (float)b.y1;
        queueQuad(batch, &p, x0, y0, x1, y1, (x0 + cx) / tw, 1.0f - (y0 + cy) / th, (x1 + cx) / tw,
                  1.0f - (y1 + cy) / th, noTint, 1.0f, batchSprite);
        markDrawn(b, replace ? b : PixelBox{0, 0, 0, 0});
    }
}
