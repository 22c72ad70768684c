// Batched drawing in a real window: which draws share one upload and draw
// call, that a batch leaves the same pixels as the same draws sent one at a
// time, and that targets get their storage only when first used.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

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

// The renderer is global and outlives each test, so SetUp puts its state back to a known one,
// while the three textures are made anew per test. callsFor() measures draws into the small
// target.
class BatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        testWindowInit();
        if (!renderer) rendererInit(1280, 720);
        renderer->drawEnabled = true;
        renderer->camera = Rect{0, 0, 1280, 720};
        while (renderer->targetDepth > 1) popTarget();
        // Draws still queued by an earlier test go out here, before this test makes its textures.
        flushDraws();
        std::vector<uint8_t> rgba = twoHalves();
        sheet = createTexture(rgba.data(), 8, 8);
        // Same pixels as the sheet, so only the texture itself can split a batch.
        other = createTexture(rgba.data(), 8, 8);
        target = createTexture(nullptr, 96, 64);
    }
    void TearDown() override {
        // The renderer is shared, so a scissor set by a test would otherwise carry over into the
        // next.
        clearScissor();
        destroyTexture(sheet);
        destroyTexture(other);
        destroyTexture(target);
    }
    // Draw calls the draws cost, counted once all of them went out.
    int64_t callsFor(const std::function<void()>& draws) {
        pushTarget(target);
        clearTarget(0, 0, 0, 0);
        // Whatever was queued before must leave ahead of the first reading, or it would be counted
        // with the draws under test.
        flushDraws();
        int64_t before = renderer->batch.drawCalls;
        draws();
        // The last batch is still waiting here; without this flush a case that fits one batch
        // would count 0.
        flushDraws();
        int64_t calls = renderer->batch.drawCalls - before;
        popTarget();
        return calls;
    }
    Texture* sheet = nullptr;
    Texture* other = nullptr;
    Texture* target = nullptr;
};

SpriteParams at(float x, float y) {
    SpriteParams p = defaultSpriteParams();
    p.x = x;
    p.y = y;
    return p;
}

// The textures come in as arguments, so the lambdas in the table need to capture nothing.
struct BatchCase {
    const char* name;
    int64_t calls;
    std::function<void(Texture* sheet, Texture* other, Texture* target)> draws;
};

TEST_F(BatchTest, DrawsThatShareTheirStateGoOutTogether) {
    const BatchCase cases[] = {
        {"rectangles, discs and sprites of one texture", 1,
         [](Texture* s, Texture*, Texture*) {
             drawRect(0, 0, 10, 10, 0xFF112233);
             drawSprite(s, at(10, 10));
             drawCircle(30, 30, 6, 0x80FFFFFF);
             drawSprite(s, at(40, 10));
             drawRect(50, 0, 4, 4, 0xFF000000);
         }},
        {"a second texture", 2,
         [](Texture* s, Texture* o, Texture*) {
             drawSprite(s, at(0, 0));
             drawSprite(o, at(10, 0));
         }},
        {"the same texture filtered otherwise", 2,
         [](Texture* s, Texture*, Texture*) {
             drawSprite(s, at(0, 0));
             SpriteParams sharp = at(10, 0);
             sharp.smooth = false;
             drawSprite(s, sharp);
         }},
        {"a premultiplied texture blends otherwise", 2,
         [](Texture* s, Texture*, Texture*) {
             drawRect(0, 0, 10, 10, 0xFF112233);
             // The kind is put back before callsFor() flushes, so the count of 2 also requires
             // that the blend is settled when the sprite is drawn, not when the batch goes out.
             // Later cases use the same sheet as straight again.
             s->kind = texturePremultiplied;
             drawSprite(s, at(10, 10));
             s->kind = textureStraight;
         }},
        {"a scissor between", 2,
         [](Texture* s, Texture*, Texture*) {
             drawSprite(s, at(0, 0));
             setScissor(0, 0, 20, 20);
             drawSprite(s, at(5, 5));
         }},
        {"a clear between", 2,
         [](Texture* s, Texture*, Texture*) {
             drawRect(0, 0, 10, 10, 0xFF112233);
             // The two rectangles are alike, so only the clear can part them; it must not overtake
             // the first, and it adds no draw call itself.
             clearTarget(0, 0, 0, 0);
             drawRect(0, 0, 10, 10, 0xFF112233);
         }},
        {"another target between", 3,
         [](Texture* s, Texture* o, Texture*) {
             drawSprite(s, at(0, 0));
             // One call for each stretch: sprite, rectangle in the other texture, sprite. The two
             // sprites share their state but may not be joined across the switch.
             pushTarget(o);
             drawRect(0, 0, 2, 2, 0xFFFFFFFF);
             popTarget();
             drawSprite(s, at(5, 5));
         }},
        {"more quads than the batch holds", 2,
         [](Texture*, Texture*, Texture*) {
             // The <= draws one rectangle more than fits: a full batch, then a batch of one. The
             // remainder keeps x between 0 and 89, inside the 96 pixel wide target.
             for (int32_t i = 0; i <= batchQuadCapacity; i++) drawRect((float)(i % 90), 0, 1, 1, 0xFFFFFFFF);
         }},
    };
    for (const BatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(callsFor([&] { c.draws(sheet, other, target); }), c.calls);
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

TEST_F(BatchTest, TargetsGetStorageWhenFirstUsedAndStartClear) {
    Texture* fresh = createTexture(nullptr, 40, 30);
    EXPECT_FALSE(fresh->stored);
    // Composing a layer nothing was drawn into costs nothing, storage included.
    drawLayer(fresh, PixelBox{0, 0, 40, 30});
    // Sends out anything drawLayer() may have queued, so the check after it covers the drawing
    // too.
    flushDraws();
    EXPECT_FALSE(fresh->stored);
    pushTarget(fresh);
    EXPECT_TRUE(fresh->stored);
    drawRect(0, 0, 10, 10, 0xFFFFFFFF);
    popTarget();
    std::vector<uint8_t> texels = readTexturePixels(fresh);
    for (int y = 0; y < 30; y++)
        for (int x = 0; x < 40; x++) {
            const uint8_t* p = &texels[((size_t)y * 40 + x) * 4];
            // The test never clears this target, so the zeros outside the 10 x 10 square show that
            // new storage starts transparent.
            uint8_t expected = x < 10 && y < 10 ? 255 : 0;
            // ASSERT stops at the first wrong pixel instead of reporting up to 1200 of them.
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

}  // namespace
