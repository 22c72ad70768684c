// TrueType text rasterised on the CPU into a coverage canvas, then turned
// into white-on-transparent texels and drawn into a render target.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "plat/plat.h"
#include "renderer/renderer.h"

TextRaster* textRaster = nullptr;

static const size_t canvasBytes = (size_t)textCanvasSize * textCanvasSize;

bool fontInit(const uint8_t* fontBytes, stbtt_fontinfo* fontInfo) {
    // The font reader trusts the table directory blindly; refuse anything
    // without a font signature before it walks off the end of the bytes.
    bool ok = stbtt_GetFontOffsetForIndex(fontBytes, 0) == 0 &&
              stbtt_InitFont(fontInfo, fontBytes, 0) != 0;
    if (!ok) {
        memset(fontInfo, 0, sizeof *fontInfo);
        printf("Faied to parse font\n");
        return false;
    }
    // The canvases (5 MiB) wait for the first text drawn.
    if (!textRaster) {
        textRaster = (TextRaster*)calloc(1, sizeof(TextRaster));
        PLAT_ASSERT(textRaster != nullptr);
    }
    return true;
}

void renderText(const stbtt_fontinfo* fontInfo, const char* text, int32_t pixelHeight) {
    // Nothing to draw into, or a font that failed to load.
    if (!textRaster || !fontInfo->data) return;
    if (!textRaster->glyphCanvas) {
        textRaster->glyphCanvas = (uint8_t*)calloc(canvasBytes, 1);
        textRaster->textPixels = (uint8_t*)calloc(canvasBytes, 4);
        PLAT_ASSERT(textRaster->glyphCanvas != nullptr && textRaster->textPixels != nullptr);
    }
    float scale = stbtt_ScaleForPixelHeight(fontInfo, (float)pixelHeight);
    int ascent = 0, descent = 0, lineGap = 0;
    stbtt_GetFontVMetrics(fontInfo, &ascent, &descent, &lineGap);
    ascent = (int)((float)ascent * scale);
    descent = (int)((float)descent * scale);
    int lineStep = ascent - descent + (int)((float)lineGap * scale);

    uint8_t* canvas = textRaster->glyphCanvas;
    memset(canvas, 0, canvasBytes);
    int x = 0, line = 0, maxX = 0;
    for (const uint8_t* c = (const uint8_t*)text; *c; c++) {
        if (*c == '\n') {
            line++;
            x = 0;
            continue;
        }
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        stbtt_GetCodepointBitmapBox(fontInfo, *c, scale, scale, &x0, &y0, &x1, &y1);
        int row = line * lineStep + ascent + y0;
        int w = x1 - x0, h = y1 - y0;
        // Glyphs that would leave the canvas are dropped, not written past it.
        if (row >= 0 && x + w <= textCanvasSize && row + h <= textCanvasSize)
            stbtt_MakeCodepointBitmap(fontInfo, canvas + (size_t)row * textCanvasSize + x, w, h,
                                      textCanvasSize, scale, scale, *c);
        int advance = 0, bearing = 0;
        stbtt_GetCodepointHMetrics(fontInfo, *c, &advance, &bearing);
        x = (int)((float)x + (float)advance * scale);
        x = (int)((float)x + scale * (float)stbtt_GetCodepointKernAdvance(fontInfo, c[0], c[1]));
        if (x > maxX) maxX = x;
    }

    int columns = maxX < textCanvasSize ? maxX : textCanvasSize;
    textRaster->width = columns;
    uint8_t* pixels = textRaster->textPixels;
    memset(pixels, 0, canvasBytes * 4);
    for (int j = 0; j < textCanvasSize; j++) {
        const uint8_t* src = canvas + (size_t)j * textCanvasSize;
        uint8_t* dst = pixels + (size_t)(textCanvasSize - 1 - j) * textCanvasSize * 4;
        for (int k = 0; k < columns; k++) memset(dst + k * 4, src[k], 4);
    }
}

void drawText(Texture* target, const stbtt_fontinfo* fontInfo, const char* text,
              int32_t pixelHeight) {
    if (!textRaster) return;
    renderText(fontInfo, text, pixelHeight);
    if (!textRaster->textTarget)
        textRaster->textTarget = createTexture(nullptr, textCanvasSize, textCanvasSize);
    updateTexture(textRaster->textTarget, textRaster->textPixels, textCanvasSize,
                  textCanvasSize);
    // White text whose colour equals its coverage: premultiplied already.
    textRaster->textTarget->kind = texturePremultiplied;
    pushTarget(target);
    clearTarget(0, 0, 0, 0);
    SpriteParams params = defaultSpriteParams();
    params.cameraFactor = 0;
    drawSprite(textRaster->textTarget, params);
    popTarget();
}
