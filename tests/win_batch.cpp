// Batched drawing in a real window: which draws share one upload and draw
// call, that a batch leaves the same pixels as the same draws sent one at a
// time, and that targets get their storage only when first used.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <stdio.h>
#include <unistd.h>

#include <functional>
#include <vector>

#include "asan.h"
#include "renderer/renderer.h"
#include "testutil.h"

namespace {

// 8 x 8: a red left half and a half-transparent green right half.
std::vector<uint8_t> twoHalves() {
    std::vector<uint8_t> rgba(8 * 8 * 4);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) {
            // Row first, then column, four bytes a pixel: x = 5, y = 1 starts at byte (8 + 5) * 4
            // = 52, in the green half.
            uint8_t* p = &rgba[((size_t)y * 8 + x) * 4];
            p[0] = x < 4 ? 255 : 0;
            p[1] = x < 4 ? 0 : 255;
            p[2] = 40;
            p[3] = x < 4 ? 255 : 128;
        }
    return rgba;
}

class BatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        testWindowInit();
        if (!renderer) rendererInit(1280, 720);
        renderer->drawEnabled = true;
        renderer->camera = Rect{0, 0, 1280, 720};
        while (renderer->targetDepth > 1) popTarget();
        flushDraws();
        std::vector<uint8_t> rgba = twoHalves();
        sheet = createTexture(rgba.data(), 8, 8);
        other = createTexture(rgba.data(), 8, 8);
        std::vector<uint8_t> wide(128 * 128 * 4, 0x80);
        large = createTexture(wide.data(), 128, 128);
        target = createTexture(nullptr, 96, 64);
    }
    void TearDown() override {
        clearScissor();
        destroyTexture(sheet);
        destroyTexture(other);
        destroyTexture(large);
        destroyTexture(target);
    }
    // Uploads and draw calls the draws cost, counted once all of them went out.
    struct Cost {
        int64_t uploads, calls;
    };
    Cost costOf(const std::function<void()>& draws) {
        pushTarget(target);
        clearTarget(0, 0, 0, 0);
        flushDraws();
        Cost before = {renderer->batch.uploads, renderer->batch.drawCalls};
        draws();
        flushDraws();
        Cost cost = {renderer->batch.uploads - before.uploads, renderer->batch.drawCalls - before.calls};
        popTarget();
        return cost;
    }
    Texture* sheet = nullptr;
    Texture* other = nullptr;
    Texture* large = nullptr;  // as large as a quad that takes a run of its own
    Texture* target = nullptr;
};

SpriteParams at(float x, float y) {
    SpriteParams p = defaultSpriteParams();
    p.x = x;
    p.y = y;
    return p;
}

// Turned a little: its colour comes from the batch program.
SpriteParams turnedAt(float x, float y) {
    SpriteParams p = at(x, y);
    p.rotation = 10.0f;
    return p;
}

// Two sprites placed so between rectangles and a disc.
void spritesAmongShapes(Texture* sprite, SpriteParams (*place)(float x, float y)) {
    drawRect(0, 0, 10, 10, 0xFF112233);
    drawSprite(sprite, place(10, 10));
    drawCircle(30, 30, 6, 0x80FFFFFF);
    drawSprite(sprite, place(40, 10));
    drawRect(50, 0, 4, 4, 0xFF000000);
}

struct BatchCase {
    const char* name;
    int64_t uploads, calls;
    std::function<void(Texture* sheet, Texture* other, Texture* large)> draws;
};

TEST_F(BatchTest, DrawsThatShareTheirStateGoOutTogether) {
    const BatchCase cases[] = {
        {"rectangles, discs and turned sprites of one texture", 1, 1,
         [](Texture* s, Texture*, Texture*) { spritesAmongShapes(s, turnedAt); }},
        // Large sprites placed one to one take the program that passes
        // texels on: one upload still, a draw call for each run of one program.
        {"large sprites placed one to one among rectangles and discs", 1, 5,
         [](Texture*, Texture*, Texture* l) { spritesAmongShapes(l, at); }},
        {"large sprites placed one to one, mirrored too, in a row", 1, 1,
         [](Texture*, Texture*, Texture* l) {
             drawSprite(l, at(0, 0));
             SpriteParams mirrored = at(20, 3);
             mirrored.scaleX = -1.0f;
             drawSprite(l, mirrored);
             drawSprite(l, at(40, 7));
         }},
        {"a tint, a fade, a place between pixels, a scale and a small part each leave the run", 1, 11,
         [](Texture*, Texture*, Texture* l) {
             SpriteParams tinted = at(0, 10);
             tinted.tint = 0x80FF0000;
             SpriteParams faded = at(10, 10);
             faded.alpha = 0.5f;
             SpriteParams between = at(20.5f, 10);
             SpriteParams scaled = at(30, 10);
             scaled.scaleY = 2.0f;
             SpriteParams part = at(40, 10);
             part.srcWidth = 16;
             part.srcHeight = 16;
             const SpriteParams others[5] = {tinted, faded, between, scaled, part};
             for (int32_t i = 0; i < 5; i++) {
                 drawSprite(l, at((float)(i * 10), 0));
                 drawSprite(l, others[i]);
             }
             drawSprite(l, at(50, 0));
         }},
        // Blended as nothing, a sprite faded out entirely is not sent.
        {"a sprite faded out entirely, between large ones and alone", 1, 1,
         [](Texture* s, Texture*, Texture* l) {
             SpriteParams gone = at(10, 10);
             gone.alpha = 0.0f;
             drawSprite(l, at(0, 0));
             drawSprite(l, gone);
             drawSprite(s, gone);
             drawSprite(l, at(20, 0));
         }},
        {"a second texture", 2, 2,
         [](Texture* s, Texture* o, Texture*) {
             drawSprite(s, at(0, 0));
             drawSprite(o, at(10, 0));
         }},
        {"the same texture filtered otherwise", 2, 2,
         [](Texture* s, Texture*, Texture*) {
             drawSprite(s, at(0, 0));
             SpriteParams sharp = at(10, 0);
             sharp.smooth = false;
             drawSprite(s, sharp);
         }},
        {"a premultiplied texture blends otherwise", 2, 2,
         [](Texture* s, Texture*, Texture*) {
             drawRect(0, 0, 10, 10, 0xFF112233);
             s->kind = texturePremultiplied;
             drawSprite(s, at(10, 10));
             s->kind = textureStraight;
         }},
        {"a scissor between", 2, 2,
         [](Texture* s, Texture*, Texture*) {
             drawSprite(s, at(0, 0));
             setScissor(0, 0, 20, 20);
             drawSprite(s, at(5, 5));
         }},
        {"a clear between", 2, 2,
         [](Texture* s, Texture*, Texture*) {
             drawRect(0, 0, 10, 10, 0xFF112233);
             clearTarget(0, 0, 0, 0);
             drawRect(0, 0, 10, 10, 0xFF112233);
         }},
        {"another target between", 3, 3,
         [](Texture* s, Texture* o, Texture*) {
             drawSprite(s, at(0, 0));
             pushTarget(o);
             drawRect(0, 0, 2, 2, 0xFFFFFFFF);
             popTarget();
             drawSprite(s, at(5, 5));
         }},
        {"more quads than the batch holds", 2, 2,
         [](Texture*, Texture*, Texture*) {
             for (int32_t i = 0; i <= batchQuadCapacity; i++) drawRect((float)(i % 90), 0, 1, 1, 0xFFFFFFFF);
         }},
    };
    for (const BatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        Cost cost = costOf([&] { c.draws(sheet, other, large); });
        EXPECT_EQ(cost.uploads, c.uploads);
        EXPECT_EQ(cost.calls, c.calls);
    }
}

// Turned, scaled, tinted and faded sprites among rectangles and discs, with
// both blends.
void mixedScene(Texture* sheet, Texture* layer, bool oneAtATime) {
    // Flushing after every draw leaves each batch with a single draw, the reference for the
    // batched picture.
    auto step = [&] {
        if (oneAtATime) flushDraws();
    };
    for (int32_t i = 0; i < 12; i++) {
        SpriteParams p = at((float)(i * 7), (float)(i * 4 % 40));
        p.rotation = (float)(i * 17);
        p.scaleX = 1.0f + 0.25f * (float)(i % 3);
        p.scaleY = 2.0f - 0.5f * (float)(i % 2);
        p.pivotX = 4;
        p.pivotY = 4;
        p.tint = i % 4 == 0 ? 0x660000FFu : 0;
        p.alpha = i % 5 == 0 ? 0.5f : 1.0f;
        // The filter changes halfway, so the batched run also has to split there.
        p.smooth = i < 6;
        drawSprite(sheet, p);
        step();
        // At i = 11 this adds 176, which still fits the lowest byte, so the other channels and the
        // alpha stay as written.
        drawRect((float)(i * 6), (float)(50 - i), 9, 5, 0x80FF8000u + (uint32_t)i * 16);
        step();
        drawCircle((float)(90 - i * 5), (float)(10 + i * 4), 2.5f + (float)i, 0xC000FF00u | (uint32_t)i);
        step();
        // The layer is drawn after i = 3, 7 and 11, between straight-alpha sprites, so the blend
        // switches back and forth.
        if (i % 4 == 3) {
            drawSprite(layer, at((float)i, 0));
            step();
        }
    }
}

TEST_F(BatchTest, ABatchLeavesThePixelsOfDrawsSentOneAtATime) {
    // A premultiplied layer to draw from, as targets are.
    Texture* layer = createTexture(nullptr, 20, 20);
    pushTarget(layer);
    clearTarget(0, 0, 0, 0);
    drawCircle(10, 10, 8, 0x9933CCFF);
    popTarget();

    std::vector<uint8_t> pictures[2];
    for (int32_t oneAtATime = 0; oneAtATime < 2; oneAtATime++) {
        pushTarget(target);
        // Both runs use the same target, so this clear also removes the first run's picture before
        // the second.
        clearTarget(0.1f, 0.2f, 0.3f, 0.5f);
        mixedScene(sheet, layer, oneAtATime == 1);
        popTarget();
        pictures[oneAtATime] = readTexturePixels(target);
    }
    size_t lit = 0;
    // Counts pixels by their green byte. The ground's green of 0.2 is about 51 at most, so bare
    // ground stays out; two equally empty pictures would otherwise pass the comparison below.
    for (size_t i = 0; i < pictures[0].size(); i += 4) lit += pictures[0][i + 1] > 100;
    EXPECT_GT(lit, 200u);  // the scene drew something
    EXPECT_EQ(pictures[0], pictures[1]);
    savePngOverGround("win_batch_scene.png", 96, 64, pictures[0].data(), 4);
    destroyTexture(layer);
}

// A large sprite placed one to one goes through the program that passes
// texels on; cut into small parts, each goes through the batch program.
// Both leave the same pixels, for either kind of texture, either filter,
// mirrored too.
TEST_F(BatchTest, TheTexelProgramLeavesTheBatchProgramsPixels) {
    std::vector<uint8_t> rgba(128 * 128 * 4);
    for (int y = 0; y < 128; y++)
        for (int x = 0; x < 128; x++) {
            uint8_t* p = &rgba[((size_t)y * 128 + x) * 4];
            uint8_t alpha = (uint8_t)((x * 2 + y * 3) % 256);
            p[0] = (uint8_t)(x * 2);
            p[1] = (uint8_t)(y * 2);
            p[2] = (uint8_t)((x * y) % 256);
            p[3] = alpha;
        }
    Texture* image = createTexture(rgba.data(), 128, 128);
    Texture* whole = createTexture(nullptr, 160, 140);
    Texture* parts = createTexture(nullptr, 160, 140);
    for (int32_t kind = textureStraight; kind <= texturePremultiplied; kind++) {
        for (int32_t smooth = 0; smooth < 2; smooth++) {
            for (int32_t mirror = 0; mirror < 2; mirror++) {
                SCOPED_TRACE(testing::Message() << "kind " << kind << " smooth " << smooth << " mirror " << mirror);
                image->kind = kind;
                SpriteParams p = at(mirror ? 140.0f : 12.0f, 5.0f);
                p.scaleX = mirror ? -1.0f : 1.0f;
                p.smooth = smooth == 1;
                const DrawBatch* batch = &renderer->batch;
                pushTarget(whole);
                clearTarget(0.2f, 0.4f, 0.6f, 1.0f);
                drawSprite(image, p);
                ASSERT_EQ(batch->runCount, 1);
                EXPECT_EQ(batch->runPrograms[0], programLayer);
                popTarget();
                pushTarget(parts);
                clearTarget(0.2f, 0.4f, 0.6f, 1.0f);
                for (int32_t y = 0; y < 128; y += 16)
                    for (int32_t x = 0; x < 128; x += 16) {
                        SpriteParams q = p;
                        q.srcX = x;
                        q.srcY = y;
                        q.srcWidth = 16;
                        q.srcHeight = 16;
                        q.offsetX = x;
                        q.offsetY = y;
                        drawSprite(image, q);
                    }
                ASSERT_EQ(batch->runCount, 1);
                EXPECT_EQ(batch->runPrograms[0], programBatch);
                popTarget();
                EXPECT_EQ(readTexturePixels(whole), readTexturePixels(parts));
            }
        }
    }
    destroyTexture(image);
    destroyTexture(whole);
    destroyTexture(parts);
}

// A picture is taken as opaque only when every texel is, the last strip's
// rows and the first texel included.
TEST_F(BatchTest, LearnOpaqueTakesOnlyAPictureWhoseEveryTexelIsOpaque) {
    const int32_t w = 40, h = 37;
    struct Case {
        const char* name;
        int32_t x, y;
        uint8_t alpha;
    };
    const Case cases[] = {{"every texel opaque", -1, -1, 255},
                          {"the first texel clear", 0, 0, 0},
                          {"one texel of a middle row translucent", 21, 17, 254},
                          {"one texel of the last, short strip translucent", 39, 36, 128}};
    for (const Case& c : cases) {
        std::vector<uint8_t> rgba((size_t)w * h * 4);
        for (size_t i = 0; i < rgba.size(); i += 4) {
            rgba[i] = 90;
            rgba[i + 1] = 140;
            rgba[i + 2] = 60;
            rgba[i + 3] = 255;
        }
        if (c.x >= 0) rgba[((size_t)c.y * w + c.x) * 4 + 3] = c.alpha;
        Texture* t = createTexture(rgba.data(), w, h);
        EXPECT_TRUE(boxEmpty(t->opaque)) << c.name;
        learnOpaque(t);
        bool whole = t->opaque.x0 == 0 && t->opaque.y0 == 0 && t->opaque.x1 == w && t->opaque.y1 == h;
        EXPECT_EQ(whole, c.x < 0) << c.name;
        EXPECT_EQ(boxEmpty(t->opaque), c.x >= 0) << c.name;
        destroyTexture(t);
    }
    // Never drawn into, a target is transparent and stays without storage.
    Texture* fresh = createTexture(nullptr, w, h);
    learnOpaque(fresh);
    EXPECT_FALSE(fresh->stored);
    EXPECT_TRUE(boxEmpty(fresh->opaque));
    destroyTexture(fresh);
}

TEST_F(BatchTest, TargetsGetStorageWhenFirstUsedAndStartClear) {
    Texture* fresh = createTexture(nullptr, 40, 30);
    EXPECT_FALSE(fresh->stored);
    // Composing a layer nothing was drawn into costs nothing, storage included.
    drawLayer(fresh, PixelBox{0, 0, 40, 30});
    flushDraws();
    EXPECT_FALSE(fresh->stored);
    // Pushed and cleared to transparent black, as every layer is each step,
    // it still holds nothing and needs none.
    pushTarget(fresh);
    clearTarget(0, 0, 0, 0);
    clearTouched();
    popTarget();
    EXPECT_FALSE(fresh->stored);
    pushTarget(fresh);
    drawRect(0, 0, 10, 10, 0xFFFFFFFF);
    popTarget();
    EXPECT_TRUE(fresh->stored);
    std::vector<uint8_t> texels = readTexturePixels(fresh);
    for (int y = 0; y < 30; y++)
        for (int x = 0; x < 40; x++) {
            const uint8_t* p = &texels[((size_t)y * 40 + x) * 4];
            uint8_t expected = x < 10 && y < 10 ? 255 : 0;
            ASSERT_EQ(p[3], expected) << x << "," << y;
            ASSERT_EQ(p[0], expected) << x << "," << y;
        }
    // A picture made from pixels has its storage at once.
    std::vector<uint8_t> rgba = twoHalves();
    Texture* image = createTexture(rgba.data(), 8, 8);
    EXPECT_TRUE(image->stored);
    destroyTexture(image);
    destroyTexture(fresh);
}

// The texels of a 40 x 30 target with alpha 255 in the box, 0 elsewhere.
static void expectOnly(Texture* t, PixelBox box) {
    std::vector<uint8_t> texels = readTexturePixels(t);
    for (int y = 0; y < 30; y++)
        for (int x = 0; x < 40; x++) {
            bool inside = x >= box.x0 && x < box.x1 && y >= box.y0 && y < box.y1;
            ASSERT_EQ(texels[((size_t)y * 40 + x) * 4 + 3], inside ? 255 : 0) << x << "," << y;
        }
}

// A layer pushed every frame and left empty (a placement preview nobody
// shows) gives its storage back after a while; a frame that draws into it
// starts the count again, and its next draw takes storage anew.
TEST_F(BatchTest, ATargetLeftEmptyForAWhileGivesItsStorageBack) {
    Texture* layer = createTexture(nullptr, 40, 30);
    auto frame = [&](bool draw) {
        pushTarget(layer);
        clearTouched();
        if (draw) drawRect(0, 0, 10, 10, 0xFFFFFFFF);
        popTarget();
    };
    frame(true);
    ASSERT_TRUE(layer->stored);
    for (int32_t i = 0; i < emptyPopsBeforeRelease - 1; i++) frame(false);
    EXPECT_TRUE(layer->stored) << "one frame short";
    frame(true);
    for (int32_t i = 0; i < emptyPopsBeforeRelease - 1; i++) frame(false);
    EXPECT_TRUE(layer->stored) << "a drawn frame starts the count again";
    frame(false);
    EXPECT_FALSE(layer->stored);
    EXPECT_TRUE(boxEmpty(layer->touched));

    pushTarget(layer);
    drawRect(20, 10, 5, 5, 0xFFFFFFFF);
    popTarget();
    EXPECT_TRUE(layer->stored);
    expectOnly(layer, PixelBox{20, 10, 25, 15});
    destroyTexture(layer);
}

// The storage given back is memory the process no longer holds: a target
// larger than the C allocator ever keeps for itself (64 MiB) leaves the
// resident set once released.
TEST_F(BatchTest, AReleasedTargetLeavesTheProcessMemory) {
#ifdef BREWFEN_ASAN
    GTEST_SKIP() << "the sanitizer keeps freed blocks in quarantine";
#endif
    Texture* layer = createTexture(nullptr, 4096, 4096);
    pushTarget(layer);
    clearTarget(1, 1, 1, 1);
    popTarget();
    glFinish();
    ASSERT_TRUE(layer->stored);
    int64_t held = residentBytes();
    for (int32_t i = 0; i < emptyPopsBeforeRelease; i++) {
        pushTarget(layer);
        clearTouched();
        popTarget();
    }
    ASSERT_FALSE(layer->stored);
    // The driver lets go of the last target it drew into at its next draw;
    // in a process that ran other cases first, at the one after.
    Texture* next = createTexture(nullptr, 8, 8);
    for (int32_t frame = 0; frame < 2; frame++) {
        pushTarget(next);
        clearTarget(0, 0, 0, 0);
        drawRect(0, 0, 4, 4, 0xFFFFFFFF);
        popTarget();
        glFinish();
    }
    int64_t released = residentBytes();
    destroyTexture(next);
    EXPECT_GT(held - released, (int64_t)48 << 20) << held << " then " << released;
    destroyTexture(layer);
}

}  // namespace
