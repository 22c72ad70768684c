// Particle drawing in a real window: circles sized by scale in their colour,
// sprite frames scaled, tinted and faded, and nothing for dead particles or
// unknown frame names.
#include <GL/glew.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "game/sim/game.h"
#include "game/view/sprites.h"
#include "game/view/view.h"
#include "particles/particles.h"
#include "renderer/renderer.h"
#include "wingame.h"

namespace {

// Bounding box of the pixels with any alpha.
struct Box {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    int count = 0;
};

Box coverage(const Picture& pic) {
    Box b;
    for (int y = 0; y < pic.height; y++)
        for (int x = 0; x < pic.width; x++)
            if (pic.at(x, y)[3] > 0) {
                b.count++;
                if (x < b.x0) b.x0 = x;
                if (y < b.y0) b.y0 = y;
                if (x > b.x1) b.x1 = x;
                if (y > b.y1) b.y1 = y;
            }
    return b;
}

struct ParticleDrawTest : ::testing::Test {
    Emitter definition;
    Texture* target = nullptr;

    void SetUp() override {
        testWindowInit();
        if (!renderer) rendererInit(1280, 720);
        renderer->drawEnabled = true;
        renderer->camera = Rect{0, 0, 1280, 720};
        if (!game) createGame();
        initParticlePool(particlePoolSize);
        lendFramesToParticles();
        memset(&definition, 0, sizeof(definition));
        definition.particlesMax = 1;
        definition.lifetimeMin = definition.lifetimeMax = 1;
        target = createTexture(nullptr, 100, 100);
    }
    void TearDown() override { destroyTexture(target); }

    // One still particle at (x, y) of the given scale and colour.
    Emitter* still(float x, float y, float scale, uint32_t colour) {
        definition.scale0Min = definition.scale0Max = scale;
        definition.scale1Min = definition.scale1Max = scale;
        definition.startColour = definition.endColour = (int32_t)colour;
        Emitter* e = spawnEmitter(&definition);
        e->x = x;
        e->y = y;
        e->burst = true;
        return e;
    }

    Picture drawn(const char* png) {
        pushTarget(target);
        clearTarget(0, 0, 0, 0);
        drawParticles();
        popTarget();
        Picture pic = readTexture(target);
        savePicture(pic, png);
        return pic;
    }
};

}  // namespace

TEST_F(ParticleDrawTest, CirclesHaveRadiusFiveTimesScaleInTheirColour) {
    still(30, 30, 2.0f, 0xFFFF8000u);  // radius 10
    still(75, 70, 1.0f, 0xFF0080FFu);  // radius 5
    updateParticles(0.0f);
    Picture pic = drawn("particles_circles.png");
    const uint8_t* orange = pic.at(30, 30);
    EXPECT_EQ(orange[0], 255);
    EXPECT_EQ(orange[1], 128);
    EXPECT_EQ(orange[2], 0);
    EXPECT_EQ(orange[3], 255);
    const uint8_t* blue = pic.at(75, 70);
    EXPECT_EQ(blue[0], 0);
    EXPECT_EQ(blue[2], 255);
    // Inside and outside each disc along its axes.
    EXPECT_EQ(pic.at(38, 30)[3], 255);
    EXPECT_EQ(pic.at(42, 30)[3], 0);
    EXPECT_EQ(pic.at(30, 21)[3], 255);
    EXPECT_EQ(pic.at(30, 18)[3], 0);
    EXPECT_EQ(pic.at(78, 70)[3], 255);
    EXPECT_EQ(pic.at(81, 70)[3], 0);
    // Areas: pi * (100 + 25) is about 393 (soft edges count by their alpha).
    double covered = 0;
    for (int y = 0; y < pic.height; y++)
        for (int x = 0; x < pic.width; x++) covered += pic.at(x, y)[3] / 255.0;
    EXPECT_NEAR(covered, 393, 20);
}

TEST_F(ParticleDrawTest, NothingIsDrawnBeforeTheFirstUpdateOrAfterDeath) {
    Emitter* e = still(50, 50, 2.0f, 0xFFFFFFFFu);
    EXPECT_EQ(coverage(drawn("particles_before.png")).count, 0);
    updateParticles(1.0f);
    EXPECT_GT(coverage(drawn("particles_live.png")).count, 0);
    e->particles[0].age = 5.0f;
    updateParticles(1.0f);
    EXPECT_FALSE(e->active);
    EXPECT_EQ(coverage(drawn("particles_after.png")).count, 0);
}

TEST_F(ParticleDrawTest, ZeroLifetimeParticleIsNeverDrawn) {
    definition.lifetimeMin = definition.lifetimeMax = 0;
    still(50, 50, 3.0f, 0xFFFFFFFFu);
    updateParticles(1.0f);
    EXPECT_EQ(coverage(drawn("particles_zero_lifetime.png")).count, 0);
}

TEST_F(ParticleDrawTest, FramesAreScaledTintedAndFaded) {
    // A 4 x 4 white atlas holding one frame.
    std::vector<uint8_t> white(4 * 4 * 4, 255);
    Texture* atlas = createTexture(white.data(), 4, 4);
    SpriteFrame frame;
    memset(&frame, 0, sizeof(frame));
    frame.name = (char*)"dot";
    frame.srcWidth = frame.srcHeight = 4;
    frame.fullWidth = frame.fullHeight = 4;
    view->spriteTexture = atlas;
    view->frames = &frame;
    view->frameCount = 1;

    strcpy(definition.frameName, "dot");
    definition.fadeInTime = 0.2f;
    Emitter* e = still(50, 50, 3.0f, 0xFFFF0000u);
    updateParticles(1.0f);
    e->particles[0].age = 0.1f;  // half faded in
    updateParticles(0.0f);
    ASSERT_NEAR(e->particles[0].alpha, 0.5f, 1e-6f);
    Picture pic = drawn("particles_frame.png");
    Box box = coverage(pic);
    // The 4 x 4 frame at scale 3 covers 12 x 12 pixels around the particle.
    EXPECT_EQ(box.x1 - box.x0 + 1, 12);
    EXPECT_EQ(box.y1 - box.y0 + 1, 12);
    EXPECT_LE(box.x0, 50);
    EXPECT_GE(box.x1, 50);
    EXPECT_LE(box.y0, 50);
    EXPECT_GE(box.y1, 50);
    const uint8_t* c = pic.at((box.x0 + box.x1) / 2, (box.y0 + box.y1) / 2);
    // An opaque red tint replaces the white; at half alpha over a clear
    // target the blend leaves half the red and a partial alpha.
    EXPECT_NEAR(c[0], 128, 8);
    EXPECT_LE(c[1], 8);
    EXPECT_LE(c[2], 8);
    EXPECT_GT(c[3], 0);
    EXPECT_LT(c[3], 200);
    // Fully faded in, the same particle is opaque red.
    e->particles[0].age = 0.5f;
    updateParticles(0.0f);
    Picture full = drawn("particles_frame_opaque.png");
    const uint8_t* d = full.at((box.x0 + box.x1) / 2, (box.y0 + box.y1) / 2);
    EXPECT_EQ(d[0], 255);
    EXPECT_EQ(d[1], 0);
    EXPECT_EQ(d[3], 255);

    view->frames = nullptr;
    view->frameCount = 0;
    destroyTexture(atlas);
}

TEST_F(ParticleDrawTest, UnknownFrameNameDrawsNothing) {
    view->frames = nullptr;
    view->frameCount = 0;
    strcpy(definition.frameName, "missing");
    still(50, 50, 2.0f, 0xFFFFFFFFu);
    updateParticles(1.0f);
    ::testing::internal::CaptureStdout();
    Picture pic = drawn("particles_missing.png");
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(coverage(pic).count, 0);
    EXPECT_NE(out.find("Couldn't find frame missing"), std::string::npos) << out;
}
