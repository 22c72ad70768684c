// The game frame in a real window: the first call's loading, towers placed
// by real mouse clicks, waves played at high speed, the picture on screen.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/ui/panels.h"
#include "game/view/sprites.h"
#include "game/view/world.h"
#include "game/view/view.h"
#include "gamedefence.h"
#include "wingame.h"

class WinGame : public ::testing::Test {
protected:
    void SetUp() override {
        startWindowGame();
        // The composed picture is read back from effectTarget.
        layerWork = LayerWork{false, true};
        testFrame(gameFrame);
    }

    // A real click at window pixel (x, y), acted on in the next frame.
    void click(int32_t x, int32_t y) {
        moveMouse(x, y);
        pushMouseButton(SDL_BUTTON_LEFT, true);
        pushMouseButton(SDL_BUTTON_LEFT, false);
        testFrame(gameFrame);
    }

    // The composed picture of the last frame, as it went to the window.
    void savePicture(const char* name) { ::savePicture(readTarget(view->effectTarget), name); }
};

TEST_F(WinGame, FirstFrameLoadsEverythingAndSchedulesWaveOne) {
    ASSERT_NE(game, nullptr);
    EXPECT_NE(view->spriteTexture, nullptr);
    EXPECT_GT(view->frameCount, 0);
    for (int32_t i = 1; i < animSlotCount; i++) EXPECT_NE(game->animSlots[i], nullptr) << i;
    for (int32_t i = 0; i < gameSoundCount; i++) EXPECT_NE(view->sounds[i], nullptr) << i;
    EXPECT_NE(view->worldTarget, nullptr);
    EXPECT_NE(view->iconTargets[6], nullptr);
    EXPECT_EQ(view->hudIconTargets[2]->width, 32);
    EXPECT_EQ(view->textTarget->width, 1024);
    EXPECT_FLOAT_EQ(game->speedFactor, 1.0f);
    EXPECT_EQ(game->money, 1000);
    EXPECT_GT(game->pathNodeCount, 1);
    EXPECT_NE(particlePool, nullptr);
    EXPECT_GT(view->bulletEmitters[0].particlesMax, 0);
    EXPECT_EQ(game->waveNumber, 1);
    EXPECT_EQ(game->lastSave.size, 63);
    std::string log = game->messageLog;
    EXPECT_NE(log.find("Catalog assets/catalogs/bullet3Emitter.txt has been reloaded"), std::string::npos);
    EXPECT_NE(log.find("Game saved at wave 0!"), std::string::npos);
    EXPECT_EQ(hotReload->onChange, onAssetChanged);
    EXPECT_GT(game->frameTime, 0.0f) << "the frame measures its own time";
    // Before play nothing moves.
    int32_t counter = game->stepCounter;
    for (int32_t i = 0; i < 5; i++) testFrame(gameFrame);
    EXPECT_EQ(game->simTime, 0.0f);
    EXPECT_EQ(game->stepCounter, counter + 5);

    // Play's first frame reads the tileset for the map's pictures: the
    // ground is drawn with its tiles.
    game->playing = true;
    testFrame(gameFrame);
    Picture ground = readTarget(view->visualLayerTexture);
    int32_t opaque = 0, seen = 0;
    for (int32_t y = 0; y < ground.height; y += 7) {
        for (int32_t x = 0; x < ground.width; x += 7) {
            opaque += ground.at(x, y)[3] == 255;
            seen++;
        }
    }
    EXPECT_GT(opaque, seen * 9 / 10) << "ground mostly covered";
    Picture shown = readTarget(view->effectTarget);
    EXPECT_FALSE(shown.rgbIs(640, 100, 255, 255, 255)) << "a white board";
}

TEST_F(WinGame, ClicksPlaceTowersAndWavesPlay) {
    game->playing = true;
    game->buildType = towerRapid;
    // Cells beside the path in the middle of the map, as in the fixed defence.
    click(cellCentre(12), cellCentre(8));
    click(cellCentre(12), cellCentre(10));
    ASSERT_EQ(activeTowers(), 2);
    EXPECT_EQ(game->money, 500);
    EXPECT_EQ(game->selectedTowerId, game->towers[1].id);
    // A click on the path is refused.
    click(cellCentre(11), cellCentre(8));
    EXPECT_EQ(activeTowers(), 2);
    // Clicking a tower selects it and ends placing.
    click(cellCentre(12), cellCentre(8));
    EXPECT_EQ(game->selectedTowerId, game->towers[0].id);
    EXPECT_EQ(game->buildType, 0);
    game->buildType = towerBomb;
    click(cellCentre(12), cellCentre(13));
    EXPECT_EQ(activeTowers(), 3);
    EXPECT_EQ(game->money, 0);

    // Software GL makes every frame slow: fast-forward through the wave.
    game->health = 1000000;
    // x10 through the speed row, which sets speedFactor every frame.
    panels.speedChoice = 5;
    game->targetWave = 2;
    int32_t frames = 0;
    while (game->waveNumber < 2 && frames < 20) {
        testFrame(gameFrame);
        frames++;
        if (frames == 1) savePicture("win_game_wave1.png");
    }
    EXPECT_EQ(game->waveNumber, 2);
    EXPECT_GT(game->money, 0);
    EXPECT_GT(game->towers[0].killCount + game->towers[1].killCount + game->towers[2].killCount, 0);
    EXPECT_GT(game->towers[2].totalDamage, 0);
}

TEST_F(WinGame, FastForwardReachesTheTargetWave) {
    game->playing = true;
    game->targetWave = 3;
    game->health = 1000000;
    int32_t frames = 0;
    while (game->waveNumber < 3 && frames < 200) {
        int32_t counter = game->stepCounter;
        testFrame(gameFrame);
        EXPECT_EQ(game->stepCounter - counter, 200);
        frames++;
    }
    EXPECT_EQ(game->waveNumber, 3);
    int32_t counter = game->stepCounter;
    testFrame(gameFrame);
    EXPECT_EQ(game->stepCounter - counter, 1);
    // Only the last step of a frame draws.
    EXPECT_TRUE(renderer->drawEnabled);
    EXPECT_TRUE(game->lastStep);
    gameStep(false, 1.0f);
    EXPECT_FALSE(renderer->drawEnabled);
    gameStep(true, 1.0f);
    EXPECT_TRUE(renderer->drawEnabled);
}
