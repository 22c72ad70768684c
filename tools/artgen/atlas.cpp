// Trims, packs and writes the sprite atlas, its description and the contact
// sheet used to review the art.
#include "art.h"

#include <stb_rect_pack.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Turns the frames collected in gFrames into one atlas PNG, a text description of it and, on
// request, a contact sheet. Each frame is trimmed to its visible pixels, packed with stb_rect_pack
// and then copied, in that order, because the atlas height is known only after packing. The
// description stores the trim offset and full size beside each atlas rectangle, so trimmed pixels
// can be put back in their original box. Add all frames before calling packAndWriteAtlas, and load
// the fonts first if a contact sheet is wanted.
static const int atlasPadding = 2;  // transparent pixels kept around every frame
static const int atlasWidth = 2048;
static const int atlasMaxHeight = 4096;

// Finds the bounds from alpha alone, so even the faintest pixel is kept. The bounds are inclusive:
// used columns 3 to 10 give trimX 3 and trimWidth 8. A maxX still at -1 after the scan means that
// no pixel was visible.
static void trimFrame(ArtFrame& f) {
    int minX = f.fullWidth, minY = f.fullHeight, maxX = -1, maxY = -1;
    for (int y = 0; y < f.fullHeight; y++)
        for (int x = 0; x < f.fullWidth; x++)
            if (f.pixels[((size_t)y * f.fullWidth + x) * 4 + 3] != 0) {
                if (x < minX) minX = x;
                if (x > maxX) maxX = x;
                if (y < minY) minY = y;
                if (y > maxY) maxY = y;
            }
    if (maxX < 0) {
        // Fully transparent frame: keep one pixel so the rectangle stays valid.
        minX = minY = maxX = maxY = 0;
    }
    f.trimX = minX;
    f.trimY = minY;
    f.trimWidth = maxX - minX + 1;
    f.trimHeight = maxY - minY + 1;
}

// Premultiplied Cairo surface of a frame's full box, for previews.
cairo_surface_t* frameSurface(const ArtFrame& f) {
    // The caller owns the returned surface and must destroy it.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, f.fullWidth, f.fullHeight);
    uint8_t* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < f.fullHeight; y++) {
        uint32_t* row = (uint32_t*)(data + y * stride);
        for (int x = 0; x < f.fullWidth; x++) {
            const uint8_t* p = f.pixels + ((size_t)y * f.fullWidth + x) * 4;
            uint32_t a = p[3];
            // Adding 127 before dividing rounds to the nearest value: colour 200 at alpha 128
            // becomes 25727 / 255 = 100.
            uint32_t r = (p[0] * a + 127) / 255, g = (p[1] * a + 127) / 255, b = (p[2] * a + 127) / 255;
            row[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    // Cairo has to be told that its pixels were changed directly, or it may go on using an older
    // copy.
    cairo_surface_mark_dirty(s);
    return s;
}

static bool writeContactSheet(const char* path) {
    const int cell = 150, thumb = 120, columns = 12;
    // Rounds up so a partly filled last row gets its space: 25 frames need 3 rows.
    int rows = (gFrames.count + columns - 1) / columns;
    Canvas sheet = newCanvas(cell * columns, cell * rows + 8);
    cairo_t* cr = sheet.cr;
    setColour(cr, hexColour(0x1c2a30));
    cairo_paint(cr);
    setFont(cr, fontSans, 10);
    for (int i = 0; i < gFrames.count; i++) {
        const ArtFrame& f = gFrames.frames[i];
        // The integer division picks the row: frame 13 goes to column 1, row 1, so its cell starts
        // at (150, 150).
        double x0 = (i % columns) * cell, y0 = (i / columns) * cell;
        // Alternate tiles so that frame boxes and dark outlines both show.
        setColour(cr, hexColour(((i / columns) + i) % 2 ? 0x2a3d44 : 0x33304a));
        cairo_rectangle(cr, x0 + 3, y0 + 3, cell - 6, cell - 6);
        cairo_fill(cr);
        // Small sprites are shown twice their size so their detail can be judged.
        double scale = fmin(2.0, fmin((double)thumb / f.fullWidth, (double)thumb / f.fullHeight));
        // A 48 x 96 frame gets scale 1.25 and is drawn 60 x 120. It is centred in the thumbnail
        // area, which leaves the bottom of the cell free for the name.
        double w = f.fullWidth * scale, h = f.fullHeight * scale;
        double fx = x0 + (cell - w) / 2, fy = y0 + 8 + (thumb - h) / 2;
        setColour(cr, hexColour(0xffffff, 0.12));
        cairo_set_line_width(cr, 1);
        // The half-pixel shift puts the 1 px line just outside the picture, on whole pixels.
        cairo_rectangle(cr, fx - 0.5, fy - 0.5, w + 1, h + 1);
        cairo_stroke(cr);
        cairo_surface_t* s = frameSurface(f);
        // Save and restore keep this frame's shift and scale from affecting the label and the next
        // cells.
        cairo_save(cr);
        cairo_translate(cr, fx, fy);
        cairo_scale(cr, scale, scale);
        cairo_set_source_surface(cr, s, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
        cairo_surface_destroy(s);
        setColour(cr, hexColour(0xe8f0f0));
        cairo_new_path(cr);
        textPathCentred(cr, f.name, x0 + cell / 2.0, y0 + cell - 8);
        cairo_fill(cr);
    }
    uint8_t* rgba = canvasToRgba(sheet);
    bool ok = writePngAtomic(path, sheet.width, sheet.height, rgba);
    free(rgba);
    freeCanvas(sheet);
    return ok;
}

bool packAndWriteAtlas(const char* assetDir, const char* reviewDir) {
    static stbrp_rect rects[maxArtFrames];
    // One node per atlas column lets the packer work with exact widths.
    static stbrp_node nodes[atlasWidth];
    for (int i = 0; i < gFrames.count; i++) {
        trimFrame(gFrames.frames[i]);
        rects[i].id = i;
        // Padding is reserved on both sides, so a 30 px wide frame takes 34 px and neighbours stay
        // at least 4 px apart.
        rects[i].w = gFrames.frames[i].trimWidth + 2 * atlasPadding;
        rects[i].h = gFrames.frames[i].trimHeight + 2 * atlasPadding;
    }
    stbrp_context context;
    stbrp_init_target(&context, atlasWidth, atlasMaxHeight, nodes, atlasWidth);
    if (!stbrp_pack_rects(&context, rects, gFrames.count)) {
        fprintf(stderr, "artgen: frames do not fit into the atlas\n");
        return false;
    }
    int usedHeight = 0;
    for (int i = 0; i < gFrames.count; i++) {
        // The id leads back to the frame, whatever order the rectangles are in.
        ArtFrame& f = gFrames.frames[rects[i].id];
        f.atlasX = rects[i].x + atlasPadding;
        f.atlasY = rects[i].y + atlasPadding;
        if (rects[i].y + rects[i].h > usedHeight) usedHeight = rects[i].y + rects[i].h;
    }
    // Rounds the height up to a multiple of 4, for example 1001 to 1004.
    int height = (usedHeight + 3) / 4 * 4;
    // Zeroed memory makes the padding and unused areas transparent.
    uint8_t* atlas = (uint8_t*)calloc((size_t)atlasWidth * height, 4);
    for (int i = 0; i < gFrames.count; i++) {
        const ArtFrame& f = gFrames.frames[i];
        // Copies row by row because the frame and the atlas have different row lengths.
        for (int y = 0; y < f.trimHeight; y++)
            memcpy(atlas + ((size_t)(f.atlasY + y) * atlasWidth + f.atlasX) * 4,
                   f.pixels + ((size_t)(f.trimY + y) * f.fullWidth + f.trimX) * 4, (size_t)f.trimWidth * 4);
    }
    char path[1024];
    snprintf(path, sizeof(path), "%s/sprites.png", assetDir);
    bool ok = writePngAtomic(path, atlasWidth, height, atlas);
    free(atlas);

    // The description lists frames in the order they were made, so the
    // frames of every animation follow each other in playing order.
    size_t capacity = (size_t)gFrames.count * 160 + 1;
    // 160 bytes hold the longest entry: a 63-character name, eight numbers of up to 11 characters
    // and nine separators. The extra byte is for the final terminator.
    char* text = (char*)malloc(capacity);
    size_t used = 0;
    for (int i = 0; i < gFrames.count; i++) {
        const ArtFrame& f = gFrames.frames[i];
        used += snprintf(text + used, capacity - used, "%s\n%d %d %d %d\n%d %d %d %d\n", f.name, f.atlasX, f.atlasY,
                         f.trimWidth, f.trimHeight, f.trimX, f.trimY, f.fullWidth, f.fullHeight);
    }
    snprintf(path, sizeof(path), "%s/sprites.spr", assetDir);
    // writeFile stands before the && so the description is written even if the PNG failed.
    ok = writeFile(path, text, (int32_t)used) && ok;
    free(text);

    if (reviewDir && reviewDir[0]) {
        snprintf(path, sizeof(path), "%s/art_contact_sheet.png", reviewDir);
        ok = writeContactSheet(path) && ok;
    }
    return ok;
}
