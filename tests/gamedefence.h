// A fixed defence of the real map for whole-game tests: towers placed by
// clicks on cells in a set order, then upgrades, each bought as soon as the
// money allows.
#pragma once

#include <stdint.h>

#include "game/frame.h"
#include "game/sim/game.h"
#include "levels/levels.h"
#include "gamesetup.h"

struct DefenceAction {
    int32_t kind;    // tower kind to place, or 0 for an upgrade
    int32_t column;  // placement cell, or the index of the placed tower
    int32_t row;     // placement row, or the upgrade track
};

// Towers between the path's legs in the middle of the map and along the
// long leg in row 7, then every tower's damage and rate of fire raised a
// level at a time, with more towers in between.
inline int32_t buildDefence(DefenceAction* out, int32_t capacity) {
    const DefenceAction opening[] = {
        {towerRapid, 12, 8}, {towerRapid, 12, 10}, {towerRapid, 12, 12}, {towerRapid, 12, 6},
        {towerBomb, 12, 13}, {towerRapid, 14, 8}, {towerRapid, 13, 6},
        {0, 0, trackDamage}, {0, 1, trackDamage}, {0, 2, trackDamage}, {0, 3, trackDamage},
        {towerFreeze, 12, 11}, {towerBomb, 12, 7},
        {0, 0, trackRateOfFire}, {0, 1, trackRateOfFire}, {0, 2, trackRateOfFire}, {0, 3, trackRateOfFire},
        {towerRapid, 16, 8}, {towerRapid, 15, 6}, {towerRapid, 18, 8}, {towerRapid, 17, 6},
        {0, 7, trackSlow}, {0, 7, trackRange},
    };
    const DefenceAction later[] = {
        {towerRapid, 10, 7}, {towerRapid, 10, 9}, {towerRapid, 10, 11}, {towerRapid, 14, 10},
        {towerRapid, 14, 12}, {towerRapid, 10, 13}, {towerRapid, 20, 8}, {towerRapid, 19, 6},
        {towerRapid, 22, 8}, {towerRapid, 21, 6}, {towerRapid, 10, 5}, {towerRapid, 14, 14},
    };
    const int32_t openingTowers = 13;
    const int32_t laterTowers = (int32_t)(sizeof later / sizeof later[0]);
    int32_t n = 0;
    auto add = [&](DefenceAction a) {
        if (n < capacity) out[n++] = a;
    };
    for (const DefenceAction& a : opening) add(a);
    int32_t towers = openingTowers;
    for (int32_t level = 0; level < 5; level++) {
        // Two more towers before each round of upgrades.
        for (int32_t k = 0; k < 2 && towers - openingTowers < laterTowers; k++) {
            add(later[towers - openingTowers]);
            towers++;
        }
        for (int32_t i = 0; i < towers; i++) {
            add({0, i, trackDamage});
            add({0, i, trackRateOfFire});
        }
    }
    for (int32_t i = towers - openingTowers; i < laterTowers; i++) add(later[i]);
    for (int32_t level = 0; level < 5; level++) {
        for (int32_t i = 0; i < openingTowers + laterTowers; i++) {
            add({0, i, trackDamage});
            add({0, i, trackRateOfFire});
            add({0, i, trackRange});
        }
    }
    return n;
}

// The price of the action now, or -1 when it cannot be bought any more.
inline int32_t defencePrice(const DefenceAction& a, const int32_t* placedIds) {
    if (a.kind != 0) return towerPrice(a.kind);
    const Tower* t = findTower(placedIds[a.column]);
    if (!t || !trackOffered(t, a.row)) return -1;
    return upgradePrice(a.row, trackLevel(t, a.row));
}

// Window pixel at the centre of a cell.
inline int32_t cellCentre(int32_t cell) {
    return cell * game->tileSize + game->tileSize / 2;
}

// Plays the defence: each frame first buys the next action when the money
// allows (placements by a click in the frame's last step).
struct DefencePlayer {
    DefenceAction actions[1024];
    int32_t actionCount = 0;
    int32_t placedIds[maxTowers] = {};
    int32_t placedCount = 0;
    int32_t nextAction = 0;
    int32_t lostWaves = 0;

    // A fresh game on the real map, playing at the given speed.
    void start(float speed) {
        srand(1);
        if (!plat) plat = (Platform*)calloc(1, sizeof(Platform));
        memset(plat, 0, sizeof *plat);
        if (!game) createGame();
        resetGame();
        game->playing = true;
        game->speedFactor = speed;
        actionCount = buildDefence(actions, 1024);
    }

    // Buys every upgrade now affordable, in order, up to the next placement,
    // which becomes this frame's click when affordable.
    void act() {
        plat->mouseClicked = false;
        while (nextAction < actionCount) {
            const DefenceAction& a = actions[nextAction];
            int32_t price = defencePrice(a, placedIds);
            if (price < 0) {
                nextAction++;
                continue;
            }
            if (game->money < price) return;
            if (a.kind != 0) {
                game->buildType = a.kind;
                clickAt(cellCentre(a.column), cellCentre(a.row));
                return;
            }
            buyUpgrade(findTower(placedIds[a.column]), a.row);
            nextAction++;
        }
    }

    // Notes what the frame's click placed and whether a wave was lost.
    void settle(int32_t towersBefore, int32_t waveBefore) {
        if (plat->mouseClicked && activeTowers() == towersBefore + 1) {
            placedIds[placedCount++] = game->selectedTowerId;
            nextAction++;
        }
        if (game->waveNumber < waveBefore) lostWaves++;
    }

    void frame() {
        // A lost wave waits paused: the player tries again at once.
        if (game->paused && game->lostWave) togglePause();
        act();
        int32_t towers = activeTowers();
        int32_t wave = game->waveNumber;
        simulateFrame();
        settle(towers, wave);
    }
};
