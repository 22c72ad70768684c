// The pointer in the world: hover, selection, tower placement and the
// placement preview the overlay drawing shows.
#include <string.h>

#include "game/sim/game.h"
#include "game/sim/map.h"
#include "levels/levels.h"

// The hit area is a square one tile wide around the tower's centre, edges included: with 32-pixel
// tiles a tower at x 48 covers 32 to 64. On an edge shared by two towers the lower slot wins.
static Tower* hoveredTower(float mx, float my) {
    int32_t size = game->tileSize;
    int32_t half = size / 2;
    for (int32_t i = 0; i < maxTowers; i++) {
        Tower* t = &game->towers[i];
        if (!t->active) continue;
        float left = t->x - (float)half;
        float top = t->y - (float)half;
        if (mx >= left && mx <= left + (float)size && my >= top && my <= top + (float)size) return t;
    }
    return nullptr;
}

// Where enemies overlap, the lowest slot is picked, not the nearest centre.
static Enemy* hoveredEnemy(float mx, float my) {
    for (int32_t i = 0; i < maxEnemies; i++) {
        Enemy* e = &game->enemies[i];
        if (e->active && distance(mx, my, e->x, e->y) <= e->radius) return e;
    }
    return nullptr;
}

// Relies on the caller for a buildable, unoccupied cell and a chosen build type. Money is taken
// only once a free slot is found.
static void placeTower(int32_t column, int32_t row) {
    int32_t price = towerPrice(game->buildType);
    if (game->money < price) {
        playGameSound(soundCantUpgrade);
        logMessage("Not enough money");
        return;
    }
    for (int32_t i = 0; i < maxTowers; i++) {
        Tower* t = &game->towers[i];
        if (t->active) continue;
        game->money -= price;
        // Slots are reused, so the previous tower's values must be cleared before the new ones are
        // set.
        memset(t, 0, sizeof *t);
        t->active = true;
        t->invested = price;
        t->id = game->nextId++;
        // Stores the cell's centre: column 2 with 32-pixel tiles gives 80, and pointerStage
        // divides that by 32 to get column 2 back.
        t->x = (float)(column * game->tileSize + game->tileSize / 2);
        t->y = (float)(row * game->tileSize + game->tileSize / 2);
        t->aiType = aiFirst;
        t->sinceLastShot = 3.0f;
        t->type = game->buildType;
        if (t->type == towerFreeze) t->ignoreSlowedUnits = true;
        playGameSound(soundPlaceTower + t->type - 1);
        game->selectedTowerId = t->id;
        addRunStat(&game->stats.towersBuilt, 1);
        return;
    }
}

void pointerStage(bool lastStep, const PointerInput& pointer) {
    // Cleared first so that each early return below leaves no preview behind.
    game->preview.kind = 0;
    if (!pointer.present) return;
    float mx = (float)pointer.x;
    float my = (float)pointer.y;
    Tower* tower = hoveredTower(mx, my);
    Enemy* enemy = hoveredEnemy(mx, my);
    if (!lastStep) return;

    bool click = pointer.clicked && !pointer.overGui;
    // Only the left button builds or selects; any other puts the chosen
    // tower back.
    if (click && pointer.button > 1) {
        game->buildType = 0;
        click = false;
    }
    // A click that only clears a selection is no refusal.
    bool hadSelection = click && (findTower(game->selectedTowerId) || findEnemy(game->selectedEnemyId));
    if (click) {
        if (game->buildType == 0) {
            game->selectedEnemyId = -1;
            game->selectedTowerId = -1;
        }
        // A tower takes precedence over an enemy under the same point. Dropping the build type
        // makes placeable false below, so a click that selects can't also build.
        if (tower) {
            game->selectedTowerId = tower->id;
            game->buildType = 0;
        } else if (enemy) {
            game->selectedEnemyId = enemy->id;
            game->buildType = 0;
        }
    }

    int32_t size = game->tileSize;
    int32_t column = 0;
    int32_t row = 0;
    bool onMap = mapCellAt(size, game->mapWidth, game->mapHeight, mx, my, &column, &row);
    if (!onMap && size > 0) {
        // Off the map the red preview still follows the pointer.
        column = pointer.x / size;
        row = pointer.y / size;
    }
    bool placeable = onMap && cellBuildable(column, row) && game->buildType != 0;
    if (placeable) {
        for (int32_t i = 0; i < maxTowers; i++) {
            const Tower* t = &game->towers[i];
            // The division can't be by zero: placeable needs onMap, and mapCellAt returns false
            // for a tile size of 0 or less.
            if (t->active && (int32_t)t->x / size == column && (int32_t)t->y / size == row) {
                placeable = false;
                break;
            }
        }
    }
    // Red wherever a click would be refused, for want of money too.
    if (game->buildType >= towerRapid && game->buildType <= towerBomb) {
        // Kept out of placeable so that a click without enough money still reaches placeTower,
        // which gives its own message instead of "Can't build here".
        bool affordable = game->money >= towerPrice(game->buildType);
        game->preview = {game->buildType, column * size, row * size, placeable && affordable};
    }
    if (!click) return;
    if (!placeable) {
        playGameSound(soundCantPlace);
        // The title's clicks are no refusals the player needs to read.
        if (tower || enemy || !game->playing) return;
        if (game->buildType != 0) logMessage("Can't build here");
        else if (!hadSelection) logMessage("Choose a tower in Build first");
        return;
    }
    // Reached only with a build type chosen and a free, buildable cell on the map.
    placeTower(column, row);
}
