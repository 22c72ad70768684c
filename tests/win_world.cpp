// The world picture in a real window: enemies with their slow tint and
// health bars, towers with their animations and selection glow, bolts and
// blasts, the range circle, the placement preview, the composition of the
// layers, and a mid-game frame saved for a look.
#include <GL/glew.h>
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "game/sim/map.h"
#include "game/view/sprites.h"
#include "game/view/world.h"
#include "game/view/view.h"
#include "gamedefence.h"
#include "wingame.h"
#include <stb_image.h>

namespace {

struct Box {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    int count = 0;
    void add(int x, int y) {
        count++;
        x0 = x < x0 ? x : x0;
        y0 = y < y0 ? y : y0;
        x1 = x > x1 ? x : x1;
        y1 = y > y1 ? y : y1;
    }
};

Box covered(const Picture& pic) {
    Box b;
    for (int y = 0; y < pic.height; y++)
        for (int x = 0; x < pic.width; x++)
            if (pic.at(x, y)[3] > 0) b.add(x, y);
    return b;
}

// Alpha-weighted centre of the picture's pixels.
Vec2 centroid(const Picture& pic) {
    double sx = 0, sy = 0, sw = 0;
    for (int y = 0; y < pic.height; y++)
        for (int x = 0; x < pic.width; x++) {
            double w = pic.at(x, y)[3];
            sx += w * (x + 0.5);
            sy += w * (y + 0.5);
            sw += w;
        }
    return sw > 0 ? Vec2{(float)(sx / sw), (float)(sy / sw)} : Vec2{-1, -1};
}

class WinWorld : public ::testing::Test {
protected:
    Texture* canvas = nullptr;

    void SetUp() override {
        startWindowGame();
        if (!game) {
            testFrame(gameFrame);
            resetGame();
        }
        game->playing = true;
        game->realPulse = 1.0f;
        plat->mouseClicked = false;
        plat->mouseOverGui = false;
        renderer->drawEnabled = true;
        worldDrawing.boundTowerPasses = true;
        // The composed picture is read back from effectTarget.
        layerWork = LayerWork{false, true};
        canvas = createTexture(nullptr, plat->width, plat->height);
    }

    void TearDown() override { destroyTexture(canvas); }

    // Runs draw into the cleared target and reads the result back.
    Picture drawn(const std::function<void()>& draw, Texture* target = nullptr) {
        Texture* t = target ? target : canvas;
        pushTarget(t);
        clearTarget(0, 0, 0, 0);
        draw();
        popTarget();
        return readTarget(t);
    }

    Enemy* standingEnemy(int32_t type, float x, float y) {
        Enemy* e = spawnEnemy(type);
        e->x = x;
        e->y = y;
        e->nextNode = 1;
        return e;
    }

    // A cell whose buildability is as asked, away from the map's border.
    void findCell(bool buildable, int32_t* column, int32_t* row) {
        for (int32_t r = 3; r < game->mapHeight - 3; r++)
            for (int32_t c = 8; c < game->mapWidth - 8; c++)
                if (cellBuildable(c, r) == buildable) {
                    *column = c;
                    *row = r;
                    return;
                }
        FAIL() << "no such cell";
    }
};

// ---- Enemies ---------------------------------------------------------------------------

TEST_F(WinWorld, EnemySlowTintIsBlueWithAlphaThreeTimesTheSlowTimer) {
    Enemy* e = standingEnemy(enemyNormal, 300.0f, 300.0f);
    const Animation* walk = game->animSlots[e->animId];
    SpriteFrame* frame = slotFrame(e->animId, animFrameAtTime(walk, e->animTime));
    ASSERT_NE(frame, nullptr);
    Picture plain = drawn([&] { drawFrame(frame, e->x, e->y); });
    int barTop = (int)(e->y + e->radius + 5.0f) - 1;

    struct Case {
        float slow;
        int alpha;
    };
    // 270 and 258 wrap past 255.
    const Case cases[] = {{0, 0}, {30, 90}, {90, 14}, {60, 180}, {85, 255}, {86, 2}};
    for (const Case& c : cases) {
        e->slowTimer = c.slow;
        Picture pic = drawn([&] { drawEnemy(e); });
        int checked = 0;
        for (int y = 0; y < barTop; y++)
            for (int x = 0; x < pic.width; x++) {
                const uint8_t* base = plain.at(x, y);
                if (base[3] != 255) continue;
                const uint8_t* got = pic.at(x, y);
                const int tint[3] = {0, 0, 255};
                for (int ch = 0; ch < 3; ch++) {
                    float want = base[ch] + (tint[ch] - base[ch]) * c.alpha / 255.0f;
                    ASSERT_NEAR(got[ch], want, 2.0f) << "slow " << c.slow << " at " << x << "," << y;
                }
                checked++;
            }
        EXPECT_GT(checked, 300) << c.slow;
    }
}

TEST_F(WinWorld, HealthBarFrameAndFillWidth) {
    // x0 = int(190.5) = 190, y0 = int(300.7 + 16 + 5) = 321.
    Enemy* e = standingEnemy(enemyNormal, 200.5f, 300.7f);
    ASSERT_EQ(e->radius, 16.0f);
    struct Case {
        int32_t hp, maxHp, fill;
    };
    const Case cases[] = {{90, 90, 20}, {45, 90, 10}, {89, 90, 19}, {1, 90, 0}, {0, 90, 0}, {-5, 90, 0}};
    for (const Case& c : cases) {
        e->hp = c.hp;
        e->maxHp = c.maxHp;
        Picture pic = drawn([&] { drawEnemy(e); });
        // The 22 x 6 black frame.
        for (int x = 189; x < 211; x++) {
            EXPECT_EQ(pic.argb(x, 320), 0xFF000000u) << x;
            EXPECT_EQ(pic.argb(x, 325), 0xFF000000u) << x;
        }
        for (int y = 320; y < 326; y++) {
            EXPECT_EQ(pic.argb(189, y), 0xFF000000u) << y;
            EXPECT_EQ(pic.argb(210, y), 0xFF000000u) << y;
        }
        // The green fill, 4 rows high from the frame's inner corner.
        for (int y = 321; y < 325; y++)
            for (int x = 190; x < 210; x++) {
                uint32_t want = x < 190 + c.fill ? 0xFF00FF00u : 0xFF000000u;
                ASSERT_EQ(pic.argb(x, y), want) << "hp " << c.hp << " at " << x << "," << y;
            }
    }
}

TEST_F(WinWorld, DebugSwitchesDrawCentresAndHitCircles) {
    Enemy* e = standingEnemy(enemyTanky, 400.5f, 300.5f);
    Picture plain = drawn([&] { drawEnemy(e); });
    game->drawUnitCenters = true;
    Picture centres = drawn([&] { drawEnemy(e); });
    EXPECT_EQ(centres.argb(400, 300), 0xFFFF0000u);
    EXPECT_EQ(memcmp(centres.at(400, 290), plain.at(400, 290), 4), 0);

    game->drawUnitCenters = false;
    game->drawUnitHitboxes = true;
    Picture hits = drawn([&] { drawEnemy(e); });
    // Half-transparent green over the sprite inside the radius, nothing outside.
    int inside = 0;
    for (int dx = -14; dx <= 14; dx += 7) {
        const uint8_t* got = hits.at(400 + dx, 300);
        const uint8_t* base = plain.at(400 + dx, 300);
        if (base[3] == 255) {
            EXPECT_GT(got[1], base[1] > 200 ? base[1] - 1 : base[1]) << dx;
            EXPECT_LT(got[0], base[0] + 1) << dx;
            inside++;
        }
    }
    EXPECT_GT(inside, 0);
    EXPECT_EQ(memcmp(hits.at(400, 300 - 30), plain.at(400, 300 - 30), 4), 0);
    EXPECT_EQ(memcmp(hits.at(400 + 19, 300 + 19), plain.at(400 + 19, 300 + 19), 4), 0);
    game->drawUnitHitboxes = false;
}

// ---- Towers ----------------------------------------------------------------------------

TEST_F(WinWorld, GunIsBusyWhileTheDrawnGunShowsAFrameOtherThanItsFirst) {
    struct Case {
        float time;
        bool busy;
    };
    // Five gun frames at 10 frames per unit of time / 0.3: 0.105 s shows
    // frame 3; from 0.12 s the index reaches the last frame, which rests.
    const Case cases[] = {{0.0f, false}, {0.02f, false}, {0.035f, true}, {0.105f, true},
                          {0.121f, false}, {3.0f, false}};
    for (int32_t kind : {towerRapid, towerFreeze}) {
        for (const Case& c : cases) {
            EXPECT_EQ(gunBusyAt(kind, c.time), c.busy) << kind << " at " << c.time;
            EXPECT_EQ(gunBusyAt(kind, c.time), towerAnimIndex(kind, c.time) != 0);
        }
    }
    // The bomb tower's body turns, but it has no gun to be busy.
    EXPECT_NE(towerAnimIndex(towerBomb, 0.5f), 0);
    EXPECT_FALSE(gunBusyAt(towerBomb, 0.5f));
}

TEST_F(WinWorld, TowersShowTheirBodyAndAnimationFrames) {
    struct Case {
        int32_t kind;
        float angle, time;
        int32_t index;  // expected animation index
    };
    const Case cases[] = {
        {towerRapid, 0, 3.0f, 0},   {towerRapid, 90, 0.1f, 3},   {towerFreeze, -135, 0.05f, 1},
        {towerBomb, 45, 0.65f, 3},  {towerBomb, 0, 1.31f, 0},     {towerBomb, 0, 0.0f, 0},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(towerAnimIndex(c.kind, c.time), c.index) << c.kind << " " << c.time;
        int32_t slot = c.kind == towerRapid ? animTower1Gun : c.kind == towerFreeze ? animTower2Gun : animTower3;
        SpriteFrame* moving = slotFrame(slot, c.index);
        ASSERT_NE(moving, nullptr);
        Picture reference = drawn([&] {
            if (c.kind == towerBomb) {
                drawFrame(moving, 300, 200);
                return;
            }
            drawFrame(findFrame(c.kind == towerRapid ? "tower/tower1_" : "tower/tower2_"), 300, 200);
            SpriteParams gun = defaultSpriteParams();
            gun.rotation = c.angle;
            drawFrame(moving, 300, 200, &gun);
        });
        Picture tower = drawn([&] { drawTower(c.kind, 300, 200, c.angle, c.time, false, nullptr); });
        int opaque = 0;
        for (int y = 0; y < tower.height; y++)
            for (int x = 0; x < tower.width; x++) {
                const uint8_t* want = reference.at(x, y);
                const uint8_t* got = tower.at(x, y);
                if (want[3] == 0) {
                    ASSERT_EQ(got[3], 0) << x << "," << y;
                }
                if (want[3] != 255) continue;
                opaque++;
                for (int ch = 0; ch < 4; ch++) ASSERT_NEAR(got[ch], want[ch], 1) << x << "," << y;
            }
        EXPECT_GT(opaque, 500) << c.kind;
    }
    // Unknown kinds draw nothing.
    EXPECT_EQ(covered(drawn([&] { drawTower(4, 300, 200, 0, 0, true, nullptr); })).count, 0);
}

TEST_F(WinWorld, GunTurnsClockwiseOnScreenWithTheAngle) {
    struct Case {
        float angle;
        int sx, sy;  // sign of the picture's shift from the tower's centre
    };
    const Case cases[] = {{0, 1, 0}, {90, 0, 1}, {180, -1, 0}, {-90, 0, -1}};
    for (const Case& c : cases) {
        Picture pic = drawn([&] { drawTower(towerRapid, 300, 300, c.angle, 3.0f, false, nullptr); });
        Vec2 m = centroid(pic);
        float dx = m.x - 300.0f, dy = m.y - 300.0f;
        // The main shift lies along the gun and points its way.
        float along = c.sx != 0 ? dx * c.sx : dy * c.sy;
        float across = c.sx != 0 ? fabsf(dy) : fabsf(dx);
        EXPECT_GT(along, 0.5f) << c.angle;
        EXPECT_LT(across, along) << c.angle;
    }
}

TEST_F(WinWorld, SelectedTowerHasAHaloAroundItsSilhouetteThatPulses) {
    for (int32_t kind : {towerRapid, towerFreeze, towerBomb}) {
        game->realPulse = 1.0f;
        Picture plain = drawn([&] { drawTower(kind, 400, 300, 20, 3.0f, false, nullptr); });
        // The silhouette the glow is made from: the scratch target's pixels,
        // faint ones included, which vanish when copied. Drawn apart (with
        // parameters), as the glowing tower is.
        SpriteParams apart = defaultSpriteParams();
        drawn([&] { drawTower(kind, 400, 300, 20, 3.0f, false, &apart); });
        Picture scratch = readTarget(view->towerTarget);
        Picture glowing = drawn([&] { drawTower(kind, 400, 300, 20, 3.0f, true, nullptr); });
        PixelBox near = towerBounds(kind, 400, 300, false);
        Box shape;
        for (int y = near.y0; y < near.y1; y++)
            for (int x = near.x0; x < near.x1; x++)
                if (scratch.at(x, y)[3] > 0) shape.add(x, y);
        Box halo;
        int brightest = 0;
        for (int y = 0; y < plain.height; y++)
            for (int x = 0; x < plain.width; x++) {
                if (plain.at(x, y)[3] != 0 || glowing.at(x, y)[3] == 0) continue;
                halo.add(x, y);
                const uint8_t* p = glowing.at(x, y);
                // White light, weighed by its coverage over the cleared target.
                ASSERT_NEAR(p[0], p[1], 1) << x << "," << y;
                ASSERT_NEAR(p[0], p[2], 1) << x << "," << y;
                brightest = p[3] > brightest ? p[3] : brightest;
            }
        ASSERT_GT(halo.count, 100) << kind;
        EXPECT_GT(brightest, 40) << kind;
        // Around the silhouette on every side, by the same amount: lined up.
        int left = shape.x0 - halo.x0, right = halo.x1 - shape.x1;
        int top = shape.y0 - halo.y0, bottom = halo.y1 - shape.y1;
        EXPECT_GE(left, 2) << kind;
        EXPECT_LE(left, 6) << kind;
        EXPECT_GE(top, 2) << kind;
        EXPECT_LE(top, 6) << kind;
        EXPECT_NEAR(left, right, 1) << kind;
        EXPECT_NEAR(top, bottom, 1) << kind;
        // It lies within the tower's bounds.
        PixelBox bounds = towerBounds(kind, 400, 300, true);
        EXPECT_GE(halo.x0, bounds.x0);
        EXPECT_GE(halo.y0, bounds.y0);
        EXPECT_LT(halo.x1, bounds.x1);
        EXPECT_LT(halo.y1, bounds.y1);

        // At the pulse's low point the halo is gone.
        game->realPulse = 0.0f;
        Picture dark = drawn([&] { drawTower(kind, 400, 300, 20, 3.0f, true, nullptr); });
        EXPECT_EQ(dark.rgba, plain.rgba) << kind;
    }
}

// The glow blurs its outline where it lies; the chain through a copy at
// scale 1 into a third target, whole targets throughout, gives the same
// texels.
TEST_F(WinWorld, GlowOnTwoScratchTargetsEqualsTheChainThroughAScaledCopy) {
    int32_t w = renderer->width, h = renderer->height;
    Texture* chain[3] = {createTexture(nullptr, w, h), createTexture(nullptr, w, h), createTexture(nullptr, w, h)};
    for (float pulse : {1.0f, 0.6f}) {
        game->realPulse = pulse;
        for (int32_t kind : {towerRapid, towerFreeze, towerBomb}) {
            Picture shown = drawn([&] { drawTower(kind, 403, 297, 35, 0.1f, true, nullptr); });
            Picture expected = drawn([&] {
                SpriteParams plain = defaultSpriteParams();
                auto pass = [&](Texture* target, const std::function<void()>& draw) {
                    pushTarget(target);
                    clearTarget(0, 0, 0, 0);
                    draw();
                    popTarget();
                };
                pass(chain[0], [&] { drawTower(kind, 403, 297, 35, 0.1f, false, nullptr); });
                drawSprite(chain[0], plain);
                uint8_t strength = (uint8_t)(int32_t)(pulse * 255.0f);
                pass(chain[1], [&] { drawOutline(chain[0], packArgb(strength, 255, 255, 255), 2.0f); });
                SpriteParams scaled = plain;
                scaled.scaleX = scaled.scaleY = 1.0f;
                pass(chain[2], [&] { drawSprite(chain[1], scaled); });
                pass(chain[1], [&] { drawBlurY(chain[2]); });
                pass(chain[2], [&] { drawBlurX(chain[1]); });
                drawSprite(chain[2], scaled);
            });
            ASSERT_EQ(shown.rgba, expected.rgba) << kind << " at pulse " << pulse;
        }
    }
    for (Texture* t : chain) destroyTexture(t);
}

TEST_F(WinWorld, BoundedTowerPassesGiveTheSamePixelsAsWholeTargetPasses) {
    struct Placed {
        int32_t kind;
        float x, y, angle, time;
        bool selected;
    };
    // Overlapping towers, towers at every edge, selected ones, all kinds.
    const Placed scene[] = {
        {towerRapid, 400, 300, 10, 0.05f, true},    {towerFreeze, 420, 310, 200, 3.0f, false},
        {towerBomb, 440, 300, 0, 0.6f, true},       {towerRapid, 3, 4, 45, 3.0f, true},
        {towerFreeze, 1278, 717, -60, 0.1f, true},  {towerBomb, 1270, 10, 0, 0.2f, false},
        {towerRapid, 8.5f, 700.25f, 123, 0.08f, false}, {towerFreeze, 640, 360, 300, 0.02f, true},
    };
    auto drawScene = [&] {
        for (const Placed& p : scene) drawTower(p.kind, p.x, p.y, p.angle, p.time, p.selected, nullptr);
    };
    game->realPulse = 0.7f;
    worldDrawing.boundTowerPasses = false;
    Picture whole = drawn(drawScene);
    worldDrawing.boundTowerPasses = true;
    Picture bounded = drawn(drawScene);
    EXPECT_GT(covered(whole).count, 5000);
    EXPECT_TRUE(whole.rgba == bounded.rgba);

    // The build bar's icons: a small target, a grey tint, a shifted copy.
    Texture* icon = createTexture(nullptr, 64, 64);
    for (float shift : {0.0f, 3.0f}) {
        SpriteParams grey = defaultSpriteParams();
        grey.tint = 0x88888888;
        grey.x = shift;
        for (int32_t kind : {towerRapid, towerFreeze, towerBomb}) {
            auto drawIcon = [&] { drawTower(kind, 32, 32, 0, 10.0f, true, &grey); };
            worldDrawing.boundTowerPasses = false;
            Picture a = drawn(drawIcon, icon);
            worldDrawing.boundTowerPasses = true;
            Picture b = drawn(drawIcon, icon);
            EXPECT_GT(covered(a).count, 500) << kind;
            EXPECT_TRUE(a.rgba == b.rgba) << kind << " shifted " << shift;
        }
    }
    destroyTexture(icon);
}

// ---- Bolts and blasts --------------------------------------------------------------------

TEST_F(WinWorld, BoltStartsAQuarterOfTheWayAndIsDrawnOnItsTargetAtTheHit) {
    for (int32_t kind : {towerRapid, towerFreeze}) {
        resetGame();
        initParticlePool(particlePoolSize);
        Tower* t = placeTestTower(kind, 300, 400);
        Enemy* e = standingEnemy(enemyTanky, 500, 400);
        Bullet* b = fireBullet(t, e);
        b->delay = 0;
        SpriteFrame* frame = findFrame(kind == towerRapid ? "tower/bullet1_" : "tower/bullet2_");
        ASSERT_NE(frame, nullptr);

        Picture start = drawn([&] {
            bulletStage(0.0f);
            drawBullets();
        });
        Picture quarter = drawn([&] { drawFrame(frame, 350, 400); });
        EXPECT_GT(covered(start).count, 50);
        EXPECT_TRUE(start.rgba == quarter.rgba) << kind;

        b->elapsed = b->duration * 0.5f;
        Picture half = drawn([&] {
            bulletStage(0.0f);
            drawBullets();
        });
        Vec2 m = centroid(half);
        EXPECT_NEAR(m.x, lerp(350, 500, 0.5f), 1.5f);

        // The target walked on; the bolt follows it and is drawn in the step
        // of its hit, where a burst of its kind starts.
        e->x = 520;
        e->y = 380;
        b->elapsed = b->duration;
        Picture hit = drawn([&] {
            bulletStage(0.0f);
            drawBullets();
        });
        Picture onTarget = drawn([&] { drawFrame(frame, 520, 380); });
        EXPECT_TRUE(hit.rgba == onTarget.rgba) << kind;
        EXPECT_FALSE(b->active);
        // The next step no longer shows the freed slot.
        Picture after = drawn([&] {
            bulletStage(0.0f);
            drawBullets();
        });
        EXPECT_EQ(covered(after).count, 0) << kind;
        // The hit asked for its burst; the frame starts it.
        drainEvents();
        int bursts = 0;
        for (int i = 0; i < particlePool->count; i++) {
            const Emitter& em = particlePool->emitters[i];
            if (!em.active) continue;
            bursts++;
            EXPECT_EQ(em.x, 520);
            EXPECT_EQ(em.y, 380);
            EXPECT_TRUE(em.burst);
            EXPECT_EQ(em.particlesMax, view->bulletEmitters[kind - 1].particlesMax);
        }
        EXPECT_EQ(bursts, 1);
    }
}

TEST_F(WinWorld, BlastGrowthEasesBounceOutThenQuarticOut) {
    struct Case {
        float t, growth;
    };
    // s = sin(t * 3.14159); bounce-out of s below t = 0.35, quartic-out after.
    const Case cases[] = {{0.0f, 0.0f},         {0.1f, 0.7221533f}, {0.2f, 0.7162611f},
                          {0.34f, 0.9573913f},  {0.35f, 0.9998589f}, {0.5f, 1.0f},
                          {0.8f, 0.9711273f},   {1.0f, 0.0000106f}};
    for (const Case& c : cases) EXPECT_NEAR(blastGrowth(c.t), c.growth, 2e-5f) << c.t;
}

TEST_F(WinWorld, BlastRingsTheirRadiiAndColours) {
    Bullet blast = {};
    blast.type = towerBomb;
    blast.x = 400;
    blast.y = 300;
    blast.radius = 92;
    struct Ring {
        float radius;
        uint32_t colour;
    };
    struct Case {
        float t;
        Ring rings[4];
    };
    const Case cases[] = {
        {0.0f, {{32, 0xFF2FFF91}, {24, 0xFFFFFFFF}, {12, 0xFF78F3D4}, {2, 0xFFFFFFFF}}},
        // Full radii R, R - 8, R - 20, R - 30 and the end colours.
        {0.5f, {{92, 0xFF2FFF91}, {84, 0xFFB8FF53}, {72, 0xFFE2FF5C}, {62, 0xFF2FFF91}}},
    };
    for (const Case& c : cases) {
        Picture pic = drawn([&] { drawBlast(&blast, c.t); });
        // Each ring shows between its own radius and the next smaller one.
        for (int i = 0; i < 4; i++) {
            float inner = i < 3 ? c.rings[i + 1].radius : 0.0f;
            // The innermost ring is sampled at the pixels around the centre.
            int d = i < 3 ? (int)((inner + c.rings[i].radius) / 2) : 0;
            for (int dir = 0; dir < 4; dir++) {
                int x = 400 + (dir == 0 ? d : dir == 1 ? -d - 1 : 0);
                int y = 300 + (dir == 2 ? d : dir == 3 ? -d - 1 : 0);
                uint32_t got = pic.argb(x, y);
                for (int shift = 0; shift < 32; shift += 8)
                    EXPECT_NEAR((int)(got >> shift & 0xFF), (int)(c.rings[i].colour >> shift & 0xFF), 1)
                        << "t " << c.t << " ring " << i + 1 << " dir " << dir;
            }
        }
        Box b = covered(pic);
        int r = (int)c.rings[0].radius;
        EXPECT_NEAR(b.x0, 400 - r, 1);
        EXPECT_NEAR(b.x1, 400 + r - 1, 1);
        EXPECT_NEAR(b.y0, 300 - r, 1);
    }
    // In between, the outer ring follows the easing: 32 + 60 x 0.71626 = 75.
    Picture grown = drawn([&] { drawBlast(&blast, 0.2f); });
    EXPECT_NEAR(covered(grown).x1 - 400 + 1, 75, 1);
}

TEST_F(WinWorld, BlastStartsABurstAtEveryEnemyItStrikes) {
    initParticlePool(particlePoolSize);
    Tower* t = placeTestTower(towerBomb, 600, 400);
    Enemy* near = standingEnemy(enemyTanky, 650, 400);
    Enemy* edge = standingEnemy(enemyTanky, 600, 470);  // 70 < 60 + 16
    standingEnemy(enemyTanky, 600, 480);                 // 80: out of reach
    Bullet* b = fireBullet(t, near);
    b->delay = 0;
    Picture pic = drawn([&] {
        bulletStage(0.0f);
        drawBullets();
    });
    EXPECT_EQ(pic.argb(600, 400), 0xFFFFFFFFu);  // ring 4 at t = 0
    drainEvents();
    std::vector<Vec2> at;
    for (int i = 0; i < particlePool->count; i++) {
        const Emitter& em = particlePool->emitters[i];
        if (em.active) at.push_back({em.x, em.y});
    }
    ASSERT_EQ(at.size(), 2u);
    EXPECT_EQ(at[0].x, near->x);
    EXPECT_EQ(at[0].y, near->y);
    EXPECT_EQ(at[1].x, edge->x);
    EXPECT_EQ(at[1].y, edge->y);
}

// ---- Range, preview and composition ------------------------------------------------------

TEST_F(WinWorld, RangeCircleOnlyForTheSelectedTowerPulsingWithSimTime) {
    Tower* t = placeTestTower(towerFreeze, cellCentre(12), cellCentre(11));
    t->rangeLevel = 2;  // 116 pixels
    int cx = (int)t->x, cy = (int)t->y;
    game->selectedTowerId = -1;
    gameStep(true, 0.0f);
    EXPECT_EQ(covered(readTarget(view->rangeTarget)).count, 0);

    struct Case {
        float simTime;
        int strength;  // 0x22 at pulse 0, 0x66 at pulse 1
    };
    const Case cases[] = {{0.0f, 0x22}, {0.5f, 0x66}};
    for (const Case& c : cases) {
        game->selectedTowerId = t->id;
        game->simTime = c.simTime;
        gameStep(true, 0.0f);
        Picture range = readTarget(view->rangeTarget);
        // White light of the circle's strength over the cleared layer.
        EXPECT_NEAR(range.at(cx, cy)[0], c.strength, 1) << c.simTime;
        EXPECT_EQ(range.at(cx, cy)[0], range.at(cx, cy)[2]);
        EXPECT_GT(range.at(cx + 113, cy)[3], 0);
        EXPECT_GT(range.at(cx, cy - 114)[3], 0);
        EXPECT_EQ(range.at(cx + 119, cy)[3], 0);
        EXPECT_EQ(range.at(cx, cy + 119)[3], 0);
    }
    // A sold tower's circle is gone from the next step on.
    sellTower(t);
    gameStep(true, 0.0f);
    EXPECT_EQ(covered(readTarget(view->rangeTarget)).count, 0);
}

// The selected tower is drawn apart in the overlay layer and its glow is
// blurred through the range layer, before either layer is drawn: once the
// step is drawn each holds its own drawing alone, as drawn into a cleared
// target, and the tower's own target is left alone.
TEST_F(WinWorld, TheOverlayAndRangeLayersHoldOnlyTheirOwnOnceTheGlowHasUsedThem) {
    Tower* t = placeTestTower(towerRapid, cellCentre(12), cellCentre(8));
    game->selectedTowerId = t->id;
    game->simTime = 0.25f;
    // The preview beside the selected tower, where its glow was.
    game->buildType = towerFreeze;
    plat->mouseX = cellCentre(13);
    plat->mouseY = cellCentre(8);
    for (bool bounded : {true, false}) {
        const char* how = bounded ? "bounded passes" : "whole-target passes";
        worldDrawing.boundTowerPasses = bounded;
        gameStep(true, 0.0f);
        uint32_t towerRevision = view->towerTarget->revision;
        gameStep(true, 0.0f);
        ASSERT_NE(game->preview.kind, 0) << how;
        EXPECT_EQ(view->towerTarget->revision, towerRevision) << how;
        struct Layer {
            Texture* target;
            std::function<void()> draw;
            const char* name;
        };
        const Layer layers[] = {
            {view->rangeTarget, [&] { drawRange(stepSnapshot); }, "range"},
            {view->overlayTarget, [&] { drawPreview(); }, "overlay"},
        };
        for (const Layer& layer : layers) {
            Picture held = readTarget(layer.target);
            Picture alone = drawn(layer.draw);
            EXPECT_GT(covered(alone).count, 0) << layer.name;
            EXPECT_TRUE(held.rgba == alone.rgba) << layer.name << ", " << how;
        }
    }
    game->buildType = 0;
}

// The build window's icons draw their towers apart in the tower target;
// left unused it gives its storage back, as an empty layer does.
TEST_F(WinWorld, TheIconsTowerTargetGivesItsStorageBackOnceUnused) {
    game->selectedTowerId = -1;
    SpriteParams params = defaultSpriteParams();
    params.tint = 0x88888888;
    pushTarget(view->iconTargets[0]);
    drawTower(towerRapid, 32, 32, 0, 10.0f, false, &params);
    popTarget();
    ASSERT_TRUE(view->towerTarget->stored);
    for (int32_t i = 1; i < emptyPopsBeforeRelease; i++) gameStep(true, 0.0f);
    EXPECT_TRUE(view->towerTarget->stored);
    gameStep(true, 0.0f);
    EXPECT_FALSE(view->towerTarget->stored);
}

// One step drawn and composed: the picture as it goes to the window.
Picture composedStep() {
    gameStep(true, 0.0f);
    return readTarget(view->effectTarget);
}

TEST_F(WinWorld, RangeCircleComposesOverTheGroundAtItsStatedStrength) {
    Tower* t = placeTestTower(towerRapid, cellCentre(12), cellCentre(8));
    int cx = (int)t->x, cy = (int)t->y;
    int radius = towerRange(t->type, t->rangeLevel);
    game->selectedTowerId = -1;
    Picture ground = composedStep();
    game->selectedTowerId = t->id;
    game->simTime = 0.5f;  // pulse 1: 0x66FFFFFF
    Picture lit = composedStep();
    // The mist above the world dims whatever lies under it; measure where
    // there is none, between the tower and the circle's soft rim.
    Picture top = readTarget(view->topLayerTexture);
    const float alpha = 0x66 / 255.0f;
    int measured = 0;
    double added = 0, light = 0, worst = 0;
    for (int y = cy - radius; y <= cy + radius; y++)
        for (int x = cx - radius; x <= cx + radius; x++) {
            int d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            if (d2 < 40 * 40 || d2 > (radius - 3) * (radius - 3) || top.at(x, y)[3] != 0) continue;
            for (int ch = 0; ch < 3; ch++) {
                // White light of the circle's own strength on top of the ground
                // that shows through it.
                double own = lit.at(x, y)[ch] - (1.0 - alpha) * ground.at(x, y)[ch];
                worst = fmax(worst, fabs(own - 0x66));
                light += own;
                added += lit.at(x, y)[ch] - ground.at(x, y)[ch];
            }
            measured++;
        }
    printf("range circle: mean light %.1f (worst off by %.1f), mean added brightness %.1f, over %d pixels\n",
           light / (3.0 * measured), worst, added / (3.0 * measured), measured);
    EXPECT_GT(measured, 2000);
    EXPECT_LE(worst, 3.0);
}

TEST_F(WinWorld, SelectionGlowBrightensTheGroundAroundTheTower) {
    Tower* t = placeTestTower(towerRapid, cellCentre(12), cellCentre(8));
    game->realPulse = 1.0f;
    game->simTime = 0.0f;  // the range circle at its faintest, the same in both
    game->selectedTowerId = t->id;
    worldDrawing.boundTowerPasses = true;
    Picture glowing = composedStep();
    // At the pulse's low point the glow adds nothing: the world layer then
    // holds the tower alone.
    game->realPulse = 0.0f;
    Picture plain = composedStep();
    Picture silhouette = readTarget(view->worldTarget);
    PixelBox box = towerBounds(t->type, t->x, t->y, true);
    int brightest = 0, lifted = 0;
    for (int y = box.y0; y < box.y1; y++)
        for (int x = box.x0; x < box.x1; x++) {
            if (silhouette.at(x, y)[3] != 0) continue;
            int rise = 0;
            for (int ch = 0; ch < 3; ch++) rise += glowing.at(x, y)[ch] - plain.at(x, y)[ch];
            rise /= 3;
            brightest = rise > brightest ? rise : brightest;
            lifted += rise >= 24;
        }
    printf("selection glow: brightest rise %d, %d pixels raised by 24 or more\n", brightest, lifted);
    EXPECT_GE(brightest, 50);
    EXPECT_GE(lifted, 150);
}

// The art generator flattens the map's ground and its see-through top layer
// itself; the game's composition of the two must give the same picture.
TEST_F(WinWorld, ComposedMapMatchesTheGeneratorsFlattenedPicture) {
    std::string path = std::string(BREWFEN_BUILD_DIR) + "/art_map.png";
    stbi_set_flip_vertically_on_load(0);
    int w = 0, h = 0, channels = 0;
    uint8_t* reference = stbi_load(path.c_str(), &w, &h, &channels, 4);
    // The renderer loads its images bottom row first.
    stbi_set_flip_vertically_on_load(1);
    ASSERT_NE(reference, nullptr) << path << ": build the brewfen_assets target";
    ASSERT_EQ(w, plat->width);
    ASSERT_EQ(h, plat->height);
    for (Texture* t : {view->rangeTarget, view->worldTarget, view->overlayTarget, view->screenTarget,
                       view->debugTarget}) {
        beginLayer(t);
        endLayer(t);
    }
    composeLayers();
    Picture shown = readTarget(view->effectTarget);
    double sum = 0;
    int worst = 0, off = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            for (int ch = 0; ch < 3; ch++) {
                int d = abs((int)shown.at(x, y)[ch] - (int)reference[((size_t)y * w + x) * 4 + ch]);
                sum += d;
                worst = d > worst ? d : worst;
                off += d > 3;
            }
    stbi_image_free(reference);
    double mean = sum / (3.0 * w * h);
    printf("composed map against the generator's: mean difference %.2f, worst %d, %d channels off by more than 3\n",
           mean, worst, off);
    EXPECT_LT(mean, 0.5);
    EXPECT_LT(off, w * h * 3 / 1000);
}

TEST_F(WinWorld, OpaqueSpritePixelsComposeUnchanged) {
    // The sprite sheet drawn one to one into the world layer: every opaque
    // texel reaches the composed picture as it is stored, the rest mixes with
    // the ground by its alpha.
    Texture* sheet = view->spriteTexture;
    int w = sheet->width < plat->width ? sheet->width : plat->width;
    int h = sheet->height < plat->height ? sheet->height : plat->height;
    std::vector<uint8_t> texels((size_t)sheet->width * sheet->height * 4);
    glBindTexture(GL_TEXTURE_2D, sheet->glName);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    // Stored bottom row first.
    auto texel = [&](int x, int y) { return &texels[((size_t)(sheet->height - 1 - y) * sheet->width + x) * 4]; };

    game->selectedTowerId = -1;
    composedStep();
    // The ground: the same layers with an empty world layer.
    beginLayer(view->worldTarget);
    endLayer(view->worldTarget);
    composeLayers();
    Picture ground = readTarget(view->effectTarget);
    beginLayer(view->worldTarget);
    SpriteParams p = defaultSpriteParams();
    p.smooth = false;
    drawSprite(sheet, p);
    endLayer(view->worldTarget);
    composeLayers();
    Picture shown = readTarget(view->effectTarget);
    // Only where no layer above the world covers the pixel.
    std::vector<Picture> above;
    for (Texture* t : {view->topLayerTexture, view->overlayTarget, view->screenTarget, view->debugTarget})
        above.push_back(readTarget(t));
    auto covered = [&](int x, int y) {
        for (const Picture& a : above)
            if (a.at(x, y)[3] != 0) return true;
        return false;
    };
    int opaque = 0, partial = 0, opaqueChanged = 0, partialWrong = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            if (covered(x, y)) continue;
            const uint8_t* c = texel(x, y);
            if (c[3] == 0) continue;
            const uint8_t* got = shown.at(x, y);
            bool wrong = false;
            for (int ch = 0; ch < 3; ch++) {
                float a = c[3] / 255.0f;
                float want = c[ch] * a + ground.at(x, y)[ch] * (1 - a);
                wrong = wrong || (c[3] == 255 ? got[ch] != c[ch] : fabsf(got[ch] - want) > 2.0f);
            }
            if (c[3] == 255) {
                opaque++;
                opaqueChanged += wrong;
            } else {
                partial++;
                partialWrong += wrong;
            }
        }
    printf("sprite sheet: %d of %d opaque texels changed, %d of %d partly transparent ones off\n",
           opaqueChanged, opaque, partialWrong, partial);
    EXPECT_GT(opaque, 20000);
    EXPECT_GT(partial, 2000);
    EXPECT_EQ(opaqueChanged, 0);
    EXPECT_EQ(partialWrong, 0);
}

TEST_F(WinWorld, PlacementPreviewOnlyWhilePlacingInTheLastStepWhiteOrRed) {
    int32_t freeColumn = 0, freeRow = 0, pathColumn = 0, pathRow = 0;
    findCell(true, &freeColumn, &freeRow);
    findCell(false, &pathColumn, &pathRow);
    int32_t size = game->tileSize;
    auto pointAt = [&](int32_t column, int32_t row) {
        plat->mouseX = column * size + size / 2;
        plat->mouseY = row * size + size / 2;
    };

    pointAt(freeColumn, freeRow);
    gameStep(true, 0.0f);
    EXPECT_EQ(covered(readTarget(view->overlayTarget)).count, 0) << "nothing is being placed";
    // Placing, but in a step that does not draw: the layer stays empty.
    game->buildType = towerRapid;
    gameStep(false, 0.0f);
    renderer->drawEnabled = true;
    EXPECT_EQ(covered(readTarget(view->overlayTarget)).count, 0);

    // Red wherever the click would be refused.
    struct Case {
        const char* what;
        bool onPath, occupied;
        int32_t money;
        uint32_t rgb;
    };
    const Case cases[] = {{"free cell", false, false, 1000, 0xFFFFFF},
                          {"too little money", false, false, 249, 0xFF0000},
                          {"occupied cell", false, true, 1000, 0xFF0000},
                          {"path", true, false, 1000, 0xFF0000}};
    for (const Case& c : cases) {
        game->money = c.money;
        int32_t column = c.onPath ? pathColumn : freeColumn;
        int32_t row = c.onPath ? pathRow : freeRow;
        if (c.occupied) placeTestTower(towerBomb, (float)(column * size + size / 2), (float)(row * size + size / 2));
        pointAt(column, row);
        gameStep(true, 0.0f);
        Picture overlay = readTarget(view->overlayTarget);
        Box b = covered(overlay);
        // The level-0 range circle of 60 around the cell's centre.
        int cx = column * size + size / 2, cy = row * size + size / 2;
        EXPECT_NEAR(b.x0, cx - 60, 1) << c.what;
        EXPECT_NEAR(b.y1, cy + 59, 1) << c.what;
        // The cell square is drawn over the circle: twice the colour.
        const uint8_t* cell = overlay.at(cx, cy);
        const uint8_t* ring = overlay.at(cx + 40, cy);
        EXPECT_GT(cell[3], ring[3]) << c.what;
        uint32_t rgb = (uint32_t)(cell[0] > 0) << 16 | (uint32_t)(cell[1] > 0) << 8 | (cell[2] > 0);
        EXPECT_EQ(rgb, c.rgb == 0xFFFFFF ? 0x010101u : 0x010000u) << c.what;
        EXPECT_EQ(cell[1], cell[2]) << c.what;
        // The cell's square ends at the cell's border.
        EXPECT_EQ(memcmp(overlay.at(column * size + size, cy), ring, 4) == 0 ||
                      overlay.at(column * size + size, cy)[3] < cell[3],
                  true)
            << c.what;
    }
    game->buildType = 0;
    gameStep(true, 0.0f);
    EXPECT_EQ(covered(readTarget(view->overlayTarget)).count, 0);
}

TEST_F(WinWorld, CompositionStacksTheLayersAndTheMapOnlyWhilePlaying) {
    Texture* layers[] = {view->rangeTarget, view->worldTarget, view->overlayTarget, view->screenTarget,
                         view->debugTarget};
    for (Texture* t : layers) {
        beginLayer(t);
        endLayer(t);
    }
    game->playing = false;
    composeLayers();
    Picture title = readTarget(view->effectTarget);
    for (int y = 0; y < title.height; y += 7)
        for (int x = 0; x < title.width; x += 7) ASSERT_EQ(title.argb(x, y) & 0xFFFFFF, 0xFFFFFFu) << x << "," << y;

    // Later layers cover earlier ones.
    beginLayer(view->rangeTarget);
    drawRect(100, 100, 10, 10, 0xFFFF0000);
    endLayer(view->rangeTarget);
    beginLayer(view->worldTarget);
    drawRect(100, 100, 10, 10, 0xFF00FF00);
    drawRect(200, 100, 10, 10, 0xFF00FF00);
    endLayer(view->worldTarget);
    beginLayer(view->overlayTarget);
    drawRect(200, 100, 10, 10, 0xFF0000FF);
    endLayer(view->overlayTarget);
    game->playing = true;
    composeLayers();
    Picture play = readTarget(view->effectTarget);
    EXPECT_EQ(play.argb(105, 105) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(play.argb(205, 105) & 0xFFFFFF, 0x0000FFu);
    // The map's ground shows: barely any of the white clear is left.
    int white = 0, samples = 0;
    for (int y = 0; y < play.height; y += 9)
        for (int x = 0; x < play.width; x += 9) {
            samples++;
            white += (play.argb(x, y) & 0xFFFFFF) == 0xFFFFFF;
        }
    EXPECT_LT(white, samples / 20);
    // And the same picture reaches the window.
    Picture window = readWindow();
    int differ = 0;
    for (size_t i = 0; i < window.rgba.size(); i += 4) differ += memcmp(&window.rgba[i], &play.rgba[i], 3) != 0;
    EXPECT_EQ(differ, 0);
}

// ---- A frame of play ------------------------------------------------------------------------

// The step's picture is drawn after all its stages but shows each part as
// its own stage left it: an enemy the bullet stage kills is still drawn in
// that step, a tower the pointer stage places only from the next one.
TEST_F(WinWorld, StepPictureShowsEachPartAsItsStageLeftIt) {
    initParticlePool(particlePoolSize);
    Tower* shooter = placeTestTower(towerRapid, 300, 400);
    Enemy* e = standingEnemy(enemyNormal, 500, 400);
    e->hp = 1;
    Bullet* b = fireBullet(shooter, e);
    b->delay = 0;
    b->elapsed = b->duration;
    int32_t barY = (int32_t)(e->y + e->radius + 5.0f) - 1;
    int32_t barX = (int32_t)(e->x - 10.0f) + 10;
    gameStep(true, 0.0f);
    EXPECT_FALSE(e->active) << "the bolt killed it in this step";
    Picture world = readTarget(view->worldTarget);
    EXPECT_EQ(world.argb(barX, barY), 0xFF000000u) << "its health bar's frame is still drawn";

    int32_t column = 0, row = 0;
    findCell(true, &column, &row);
    int32_t size = game->tileSize;
    auto towerPixels = [&] {
        int count = 0;
        Picture pic = readTarget(view->worldTarget);
        for (int y = row * size; y < row * size + size; y++)
            for (int x = column * size; x < column * size + size; x++) count += pic.at(x, y)[3] > 0;
        return count;
    };
    game->money = 1000;
    game->buildType = towerRapid;
    plat->mouseX = column * size + size / 2;
    plat->mouseY = row * size + size / 2;
    plat->mouseClicked = true;
    plat->mouseButton = 1;
    int32_t towersBefore = 0;
    for (const Tower& t : game->towers) towersBefore += t.active;
    gameStep(true, 0.0f);
    int32_t towersAfter = 0;
    for (const Tower& t : game->towers) towersAfter += t.active;
    ASSERT_EQ(towersAfter, towersBefore + 1) << "the click placed a tower";
    EXPECT_EQ(towerPixels(), 0) << "placed after the tower stage: not yet drawn";
    plat->mouseClicked = false;
    gameStep(true, 0.0f);
    EXPECT_GT(towerPixels(), 50);
}

TEST_F(WinWorld, MidGameFrameShowsEveryKindFiring) {
    game->money = 100000;
    game->health = 1000000;
    // Cells beside the path in the middle of the map; few bombs, whose
    // blasts would hide the rest.
    const int32_t cells[][2] = {{12, 8},  {12, 10}, {12, 11}, {12, 13}, {14, 8},  {12, 7},
                                {13, 6},  {10, 9},  {12, 12}, {12, 6},  {16, 8},  {15, 6},
                                {18, 8},  {17, 6},  {10, 7},  {10, 11}, {14, 10}, {14, 12}};
    int32_t n = 0;
    for (const auto& cell : cells) {
        const int32_t kinds[] = {towerRapid, towerFreeze, towerRapid, towerFreeze, towerRapid, towerBomb};
        Tower* t = placeTestTower(kinds[n++ % 6], (float)cellCentre(cell[0]), (float)cellCentre(cell[1]));
        t->rateOfFireLevel = 3;
        t->slowLevel = 3;
        t->rangeLevel = 2;
    }
    game->selectedTowerId = game->towers[7].id;
    game->buildType = towerRapid;
    int32_t freeColumn = 0, freeRow = 0;
    findCell(true, &freeColumn, &freeRow);

    // Tough enemies of every type spread along the path.
    const int32_t tough = 3000;
    for (int32_t i = 0; i < 60; i++) spawnAlongPath(i, tough);

    bool sawAll = false;
    for (int frame = 0; frame < 600 && !sawAll; frame++) {
        if (frame % 10 == 0) spawnAlongPath(60 + frame, tough);
        moveMouse(cellCentre(freeColumn), cellCentre(freeRow));
        testFrame(gameFrame);
        bool bolt1 = false, bolt2 = false, blast = false, slowed = false, busy = false, burst = false;
        for (int32_t i = 0; i < game->bulletSlotsUsed; i++) {
            const Bullet& b = game->bullets[i];
            if (!b.active || b.delay > 0) continue;
            bolt1 |= b.type == towerRapid;
            bolt2 |= b.type == towerFreeze;
            blast |= b.type == towerBomb && b.elapsed > 0.1f && b.elapsed < 0.9f;
        }
        for (const Enemy& e : game->enemies) slowed |= e.active && e.slowTimer > 0;
        for (const Tower& t : game->towers) busy |= t.active && t.gunBusy;
        for (int i = 0; i < particlePool->count; i++) burst |= particlePool->emitters[i].liveCount > 0;
        sawAll = bolt1 && bolt2 && blast && slowed && busy && burst;
    }
    ASSERT_TRUE(sawAll);
    savePicture(readWindow(), "win_world_midgame.png");
    savePicture(readTarget(view->effectTarget), "win_world_midgame_world.png");
    Picture world = readTarget(view->worldTarget);
    EXPECT_GT(covered(world).count, 20000);
}

}  // namespace
