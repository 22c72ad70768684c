// Text: font start-up, the CPU rasteriser and drawing text into a target.
#include <GL/glew.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "renderer/renderer.h"
#include "testutil.h"

namespace {

const char* fontPath = BREWFEN_SOURCE_DIR "/assets/fonts/arial.ttf";

std::string captured() {
    fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
}

uint8_t canvasAt(int x, int y) {
    return textRaster->glyphCanvas[(size_t)y * textCanvasSize + x];
}

// Text texel (x, y) with y counted from the bottom row.
const uint8_t* texelAt(int x, int y) {
    return &textRaster->textPixels[((size_t)y * textCanvasSize + x) * 4];
}

struct NotAFont {
    const char* name;
    std::vector<uint8_t> bytes;
};

void PrintTo(const NotAFont& c, std::ostream* os) {
    *os << c.name;
}

class FontRefused : public ::testing::TestWithParam<NotAFont> {};

TEST_P(FontRefused, PrintsTheMessageAndAllocatesNothing) {
    TextRaster* before = textRaster;
    std::vector<uint8_t> bytes = GetParam().bytes;
    stbtt_fontinfo info;
    memset(&info, 0x5A, sizeof info);
    ::testing::internal::CaptureStdout();
    bool ok = fontInit(bytes.data(), &info);
    EXPECT_EQ(captured(), "Faied to parse font\n");
    EXPECT_FALSE(ok);
    EXPECT_EQ(textRaster, before);
    // The info is left unusable, and text with it draws nothing.
    EXPECT_EQ(info.data, nullptr);
    renderText(&info, "AV", 32);
}

std::vector<uint8_t> bytesOf(const char* text, size_t n) {
    return std::vector<uint8_t>(text, text + n);
}

INSTANTIATE_TEST_SUITE_P(
    NotFonts, FontRefused,
    ::testing::Values(
        NotAFont{"plainText", bytesOf("this is a text file, not a font\n", 33)},
        NotAFont{"pngHeader", bytesOf("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10", 24)},
        // A TrueType signature whose table directory names no tables.
        NotAFont{"emptyDirectory", bytesOf("\0\x01\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 16)}),
    [](const ::testing::TestParamInfo<NotAFont>& info) { return std::string(info.param.name); });

class TextTest : public ::testing::Test {
protected:
    static uint8_t* fontBytes;
    static stbtt_fontinfo font;

    static void SetUpTestSuite() {
        fontBytes = (uint8_t*)readFile(fontPath);
        ::testing::internal::CaptureStdout();
        ASSERT_TRUE(fontInit(fontBytes, &font));
        EXPECT_EQ(captured(), "");
        ASSERT_NE(textRaster, nullptr);
    }

    // Columns of canvas row y that hold any coverage.
    static int coveredColumns(int y) {
        int n = 0;
        for (int x = 0; x < textCanvasSize; x++) n += canvasAt(x, y) > 0;
        return n;
    }
};

uint8_t* TextTest::fontBytes = nullptr;
stbtt_fontinfo TextTest::font;

TEST_F(TextTest, EmptyTextLeavesThePixelsZero) {
    renderText(&font, "Wide", 40);
    ASSERT_GT(textRaster->width, 0);
    renderText(&font, "", 40);
    EXPECT_EQ(textRaster->width, 0);
    size_t lit = 0;
    for (size_t i = 0; i < (size_t)textCanvasSize * textCanvasSize * 4; i++)
        lit += textRaster->textPixels[i] != 0;
    EXPECT_EQ(lit, 0u);
    for (size_t i = 0; i < (size_t)textCanvasSize * textCanvasSize; i++)
        ASSERT_EQ(textRaster->glyphCanvas[i], 0) << i;
}

// Each advance and each kerning step is scaled and truncated in turn.
TEST_F(TextTest, PairAdvancesByTruncatedAdvancesAndKerning) {
    const int height = 37;
    float scale = stbtt_ScaleForPixelHeight(&font, (float)height);
    int advanceA = 0, advanceV = 0, bearing = 0;
    stbtt_GetCodepointHMetrics(&font, 'A', &advanceA, &bearing);
    stbtt_GetCodepointHMetrics(&font, 'V', &advanceV, &bearing);
    int kernAV = stbtt_GetCodepointKernAdvance(&font, 'A', 'V');
    int kernVEnd = stbtt_GetCodepointKernAdvance(&font, 'V', 0);

    int x = (int)((float)advanceA * scale);
    x = (int)((float)x + (float)kernAV * scale);
    x = (int)((float)x + (float)advanceV * scale);
    x = (int)((float)x + (float)kernVEnd * scale);

    renderText(&font, "AV", height);
    EXPECT_EQ(textRaster->width, x);
    // The font kerns this pair, so a missing kerning step would show.
    EXPECT_LT(kernAV, 0);
    int unkerned = (int)((float)(int)((float)advanceA * scale) + (float)advanceV * scale);
    EXPECT_LT(textRaster->width, unkerned);
}

// White-on-transparent: every channel is the coverage, rows turned over.
TEST_F(TextTest, PixelsAreTheCanvasTurnedOver) {
    renderText(&font, "Tg", 48);
    int width = textRaster->width;
    ASSERT_GT(width, 20);
    int lit = 0;
    for (int j = 0; j < 64; j++)
        for (int k = 0; k < textCanvasSize; k++) {
            const uint8_t* p = texelAt(k, textCanvasSize - 1 - j);
            uint8_t want = k < width ? canvasAt(k, j) : 0;
            ASSERT_EQ(p[0], want) << k << ", " << j;
            ASSERT_EQ(p[1], want);
            ASSERT_EQ(p[2], want);
            ASSERT_EQ(p[3], want);
            lit += want > 0;
        }
    EXPECT_GT(lit, 100);
    // T's bar lies at the top: its widest row is above its narrowest.
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&font, &ascent, &descent, &gap);
    int baseline = (int)((float)ascent * stbtt_ScaleForPixelHeight(&font, 48));
    int bar = 0, stem = 0;
    for (int j = 0; j < baseline; j++) {
        int n = 0;
        for (int k = 0; k < 30; k++) n += canvasAt(k, j) > 128;
        if (n > 20 && !bar) bar = j;
        if (n > 0 && n < 10) stem = j;
    }
    EXPECT_GT(bar, 0);
    EXPECT_GT(stem, bar);
}

TEST_F(TextTest, SecondLineStartsBelowTheFirstAtTheLeft) {
    renderText(&font, "AAAA\nA", 30);
    int firstRows = 0, lastRow = 0;
    for (int j = 0; j < 200; j++)
        if (coveredColumns(j) > 0) {
            if (!firstRows) firstRows = j;
            lastRow = j;
        }
    EXPECT_GT(lastRow, firstRows + 30);
    // The lone A on the second line starts at column 0 again.
    int secondLineLeft = textCanvasSize;
    for (int k = 0; k < textCanvasSize; k++)
        if (canvasAt(k, lastRow - 2) > 0) {
            secondLineLeft = k;
            break;
        }
    EXPECT_LT(secondLineLeft, 5);
}

// Text wider than the canvas draws what fits instead of writing past it.
TEST_F(TextTest, OverlongTextStopsAtTheCanvasEdge) {
    std::string wide(200, 'W');
    renderText(&font, wide.c_str(), 60);
    EXPECT_EQ(textRaster->width, textCanvasSize);
    // The W's run on until about one glyph short of the right edge.
    int rightmost = 0;
    for (int j = 0; j < 80; j++)
        for (int k = 0; k < textCanvasSize; k++)
            if (canvasAt(k, j) > 0 && k > rightmost) rightmost = k;
    EXPECT_GT(rightmost, textCanvasSize - 70);
}

// drawText puts the rasterised text upright at the target's top-left.
TEST_F(TextTest, DrawTextFillsTheTargetUpright) {
    testWindowInit();
    if (!renderer) rendererInit(1280, 720);
    Texture* target = createTexture(nullptr, 320, 80);
    drawText(target, &font, "Brewfen Tg", 48);

    std::vector<uint8_t> raw(320 * 80 * 4);
    glBindTexture(GL_TEXTURE_2D, target->glName);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    int mismatches = 0, lit = 0;
    for (int y = 0; y < 80; y++)
        for (int x = 0; x < 320; x++) {
            int alpha = raw[((size_t)(79 - y) * 320 + x) * 4 + 3];
            int coverage = canvasAt(x, y);
            lit += alpha > 0;
            if ((coverage == 255 && alpha != 255) || (coverage == 0 && alpha != 0)) mismatches++;
        }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(lit, 500);
    EXPECT_EQ(renderer->targetDepth, 1);
    EXPECT_EQ(renderer->currentTarget, nullptr);

    // The picture: the target over a dark window.
    clearTarget(0.1f, 0.1f, 0.2f, 1);
    SpriteParams p = defaultSpriteParams();
    p.x = 20;
    p.y = 20;
    drawSprite(target, p);
    std::vector<uint8_t> shown(360 * 120 * 4);
    readPixelsTopDown(0, 0, 360, 120, shown.data());
    EXPECT_TRUE(savePng(testOutputPath("text.png").c_str(), 360, 120, shown.data()));
    destroyTexture(target);
}

}  // namespace
