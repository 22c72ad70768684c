// The layer work of a step in a real window: layers nobody drew into are
// neither cleared nor composed, the rest only where they hold anything, and
// straight onto the window. Every picture must equal the one drawn with
// every layer cleared and composed whole through the compose target.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "audio/audio.h"
#include "game/sim/map.h"
#include "game/view/world.h"
#include "game/view/view.h"
#include "gamedefence.h"
#include "testutil.h"
#include "wingame.h"

namespace {

// The same start for both runs of a sequence: reset, no particles, fixed
// clocks, the pointer in a corner and the debug layer cleared as its
// button does.
void freshState() {
    srand(7);
    resetWindowGame();
    initParticlePool(particlePoolSize);
    game->drawUnitCenters = false;
    game->drawUnitHitboxes = false;
    game->simTime = 0.25f;
    game->realTime = 0.5f;
    game->waveTime = 0.0f;
    game->stepCounter = 0;
    game->health = 1000000;
    game->money = 100000;
    plat->mouseX = 4;
    plat->mouseY = 4;
    plat->mouseClicked = false;
    plat->mouseOverGui = false;
    renderer->drawEnabled = true;
    pushTarget(view->debugTarget);
    clearTarget(0, 0, 0, 0);
    popTarget();
}

// Playing the given wave on a script that never runs out, so nothing
// spawns by itself and the wave never ends.
void playWave(int32_t wave) {
    game->playing = true;
    game->ageConfirmed = true;
    game->waveNumber = wave;
    buildWave(&game->waveScript, wonWave);
}

const int32_t towerCells[][2] = {{12, 8}, {12, 10}, {12, 11}, {14, 8}, {12, 7}, {13, 6},
                                 {10, 9}, {16, 8}, {15, 6}, {18, 8}, {10, 7}, {14, 10}};

void placeTowers() {
    int32_t n = 0;
    for (const auto& cell : towerCells) {
        const int32_t kinds[] = {towerRapid, towerFreeze, towerRapid, towerBomb};
        Tower* t = placeTestTower(kinds[n % 4], (float)cellCentre(cell[0]), (float)cellCentre(cell[1]));
        t->rateOfFireLevel = 3;
        t->rangeLevel = 2;
        n++;
    }
}

// Tough enemies of every type spread along the path.
void spawnLineAlongPath(int32_t count) {
    for (int32_t i = 0; i < count; i++) {
        if (!spawnAlongPath(i, 1000000)) return;
    }
}

// A free buildable cell's centre, for the placement preview.
void pointAtFreeCell() {
    for (int32_t r = 3; r < game->mapHeight - 3; r++)
        for (int32_t c = 20; c < game->mapWidth - 3; c++)
            if (cellBuildable(c, r)) {
                plat->mouseX = cellCentre(c);
                plat->mouseY = cellCentre(r);
                return;
            }
}

bool bulletsAndBursts() {
    bool bullets = false, bursts = false;
    for (int32_t i = 0; i < game->bulletSlotsUsed; i++) bullets |= game->bullets[i].active;
    for (int32_t i = 0; i < particlePool->count; i++) bursts |= particlePool->emitters[i].liveCount > 0;
    return bullets && bursts;
}

// ---- The sequences ------------------------------------------------------------------------

void startTitle() {
    game->ageConfirmed = true;
    game->character = 1;
}

void startEmptyPlay() {
    playWave(1);
}

// A ground with gaps (cells without a tile) covers the window only in
// part, so it goes through the ground cache, white in the gaps.
void startGappedGround() {
    nlohmann::json map = nlohmann::json::parse(readTextFile("assets/maps/home.json"), nullptr, false);
    ASSERT_FALSE(map.is_discarded());
    for (nlohmann::json& layer : map["layers"]) {
        if (layer["name"] != "visual") continue;
        for (int32_t cell : {0, 1, 2, 33, 100, 101, 300, 575}) layer["data"][cell] = 0;
    }
    std::string text = map.dump();
    ASSERT_TRUE(loadMapText("gapped.json", text.c_str(), (int32_t)text.size()));
    playWave(4);
    placeTowers();
    spawnLineAlongPath(20);
}

bool groundHasGaps() {
    const Texture* visual = view->visualLayerTexture;
    return visual && visual->stored && boxEmpty(visual->opaque);
}

void startFiring() {
    playWave(4);
    placeTowers();
    spawnLineAlongPath(40);
    game->speedFactor = 2.0f;  // a frame also runs a step that draws nothing
}

// Placing a tower for a while, then not; later the enemies leave.
void changeFiring(int32_t frame) {
    if (frame == 0) {
        game->buildType = towerFreeze;
        pointAtFreeCell();
    }
    if (frame == 12) game->buildType = 0;
    if (frame == 30) {
        for (Enemy& e : game->enemies) e.active = false;
    }
}

bool firing() {
    return bulletsAndBursts();
}

void startSelected() {
    playWave(4);
    placeTowers();
    spawnLineAlongPath(12);
    game->selectedTowerId = game->towers[1].id;
}

// The glow pulses, the selection moves to another tower, then goes.
void changeSelected(int32_t frame) {
    game->realTime = 0.5f + 0.1f * (float)frame;
    if (frame == 5) game->selectedTowerId = game->towers[9].id;
    if (frame == 9) game->selectedTowerId = -1;
}

bool selected() {
    return findTower(game->selectedTowerId) != nullptr;
}

void startDebug() {
    playWave(3);
    placeTowers();
    spawnLineAlongPath(20);
    game->drawUnitCenters = true;
    game->drawUnitHitboxes = true;
}

// Nodes drawn into the debug layer as its button does, later cleared as
// its other button does; then the unit drawings are switched off.
void changeDebug(int32_t frame) {
    if (frame == 1 || frame == 5) {
        pushTarget(view->debugTarget);
        if (frame == 1) {
            for (int32_t i = 0; i < game->pathNodeCount; i++) {
                Vec2 p = waypointOf(&game->pathNodes[i]);
                drawCircle(p.x, p.y, 10, 0xFF000000u + (uint32_t)(i * 20 % 256) * 0x10000u);
            }
        } else {
            clearTarget(0, 0, 0, 0);
        }
        popTarget();
    }
    if (frame == 7) {
        game->drawUnitCenters = false;
        game->drawUnitHitboxes = false;
    }
}

bool debugDrawn() {
    return game->drawUnitHitboxes;
}

void startReward() {
    playWave(2);
    game->character = 2;
}

// Wave two's layer fades out over two seconds.
void changeReward(int32_t frame) {
    game->waveTime = 0.25f * (float)frame;
}

bool fading() {
    return game->waveTime > 0.0f && game->waveTime < 2.0f;
}

void startWon() {
    playWave(wonWave);
    placeTowers();
    spawnLineAlongPath(12);
}

struct Sequence {
    const char* name;
    void (*start)();
    void (*change)(int32_t frame);  // before each frame; may be null
    bool (*shows)();                // what the sequence is about, seen in some frame
    int32_t frames;
};

const Sequence sequences[] = {
    // The title takes a new pose every few steps.
    {"Title", startTitle, nullptr, nullptr, 9},
    // The reward beside the board takes a new pose every six steps.
    {"EmptyPlay", startEmptyPlay, nullptr, nullptr, 7},
    {"GappedGround", startGappedGround, nullptr, groundHasGaps, 4},
    {"TowersFiring", startFiring, changeFiring, firing, 36},
    {"SelectedTower", startSelected, changeSelected, selected, 11},
    {"DebugDrawings", startDebug, changeDebug, debugDrawn, 9},
    {"FadingReward", startReward, changeReward, fading, 10},
    {"Won", startWon, nullptr, nullptr, 3},
};

// Named in test output by its name alone.
void PrintTo(const Sequence& s, std::ostream* os) {
    *os << s.name;
}

class WinLayers : public ::testing::TestWithParam<Sequence> {
protected:
    void SetUp() override {
        startWindowGame();
        if (!game) testFrame(gameFrame);
    }

    void TearDown() override { layerWork = LayerWork{false, false}; }

    // The window after each frame of the sequence, drawn with the given
    // layer work; shown tells whether the sequence's subject appeared.
    std::vector<Picture> play(const Sequence& s, bool everyLayer, bool* shown) {
        layerWork = LayerWork{everyLayer, false};
        freshState();
        s.start();
        std::vector<Picture> pictures;
        *shown = s.shows == nullptr;
        for (int32_t frame = 0; frame < s.frames; frame++) {
            if (s.change) s.change(frame);
            simulateFrame();
            pictures.push_back(readWindow());
            if (s.shows) *shown = *shown || s.shows();
        }
        return pictures;
    }
};

TEST_P(WinLayers, EveryFrameEqualsTheOneWithEveryLayerClearedAndComposed) {
    const Sequence& s = GetParam();
    bool shownWhole = false, shownLight = false;
    std::vector<Picture> whole = play(s, true, &shownWhole);
    std::vector<Picture> light = play(s, false, &shownLight);
    EXPECT_TRUE(shownWhole && shownLight) << s.name;
    ASSERT_EQ(whole.size(), light.size());
    int32_t changing = 0;
    for (size_t f = 0; f < whole.size(); f++) {
        int32_t differ = 0, first = -1;
        for (size_t i = 0; i < whole[f].rgba.size(); i += 4) {
            if (memcmp(&whole[f].rgba[i], &light[f].rgba[i], 4) == 0) continue;
            if (first < 0) first = (int32_t)(i / 4);
            differ++;
        }
        EXPECT_EQ(differ, 0) << s.name << " frame " << f << ", first at " << first % plat->width << ","
                             << first / plat->width;
        if (differ > 0) {
            std::string name = std::string("win_layers_") + s.name + "_" + std::to_string(f);
            savePicture(whole[f], (name + "_whole.png").c_str());
            savePicture(light[f], (name + "_light.png").c_str());
        }
        if (f > 0) changing += whole[f].rgba != whole[f - 1].rgba;
    }
    // The frames are pictures of something, and it moves.
    if (whole.size() > 1) {
        EXPECT_GT(changing, 0) << s.name;
    }
    savePicture(light.back(), (std::string("win_layers_") + s.name + ".png").c_str());
}

INSTANTIATE_TEST_SUITE_P(Frames, WinLayers, ::testing::ValuesIn(sequences),
                         [](const ::testing::TestParamInfo<Sequence>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
