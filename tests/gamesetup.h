// A headless game for the simulation tests: the record on a small made-up
// map, no window, renderer, sounds or particles. Sounds asked for are
// counted in game->soundRequests.
#pragma once

#include <stdlib.h>
#include <string.h>

#include "game/frame.h"
#include "game/view/view.h"
#include "game/sim/game.h"
#include "game/sim/map.h"
#include "levels/levels.h"
#include "plat/plat.h"

// 40 x 23 cells of 32 pixels: the window, rounded up.
const int32_t testTile = 32;
const int32_t testColumns = 40;
const int32_t testRows = 23;

inline int32_t testCells[testColumns * testRows];

// Waypoints at the given centres, each the centre of a 32 x 32 object.
inline void setTestPath(const Vec2* centres, int32_t count) {
    memset(game->mapObjects, 0, sizeof game->mapObjects);
    memset(game->pathNodes, 0, sizeof game->pathNodes);
    for (int32_t i = 0; i < count; i++) {
        MapObject* o = &game->mapObjects[i];
        o->used = true;
        o->name = "";
        o->type = "node";
        o->x = centres[i].x - 16.0f;
        o->y = centres[i].y - 16.0f;
        o->width = 32.0f;
        o->height = 32.0f;
        game->pathNodes[i].object = o;
    }
    game->mapObjectCount = count;
    game->pathNodeCount = count;
}

// Every cell buildable but the cells of row pathRow.
inline void setTestGrid(int32_t pathRow) {
    for (int32_t r = 0; r < testRows; r++) {
        for (int32_t c = 0; c < testColumns; c++) testCells[r * testColumns + c] = r == pathRow ? 0 : 1;
    }
    game->tileSize = testTile;
    game->mapWidth = testColumns;
    game->mapHeight = testRows;
    game->collCells = testCells;
}

// A long path: right along row 5 (y 176) from x 16 to 1264, then down.
inline void setLongPath() {
    const Vec2 nodes[] = {{16, 176}, {1264, 176}, {1264, 700}};
    setTestPath(nodes, 3);
}

// Fresh record, reset, the made-up map, a zeroed input snapshot, seeded random.
inline void startHeadlessGame() {
    srand(1);
    if (!plat) plat = (Platform*)calloc(1, sizeof(Platform));
    memset(plat, 0, sizeof *plat);
    // A second start in one test replaces the record.
    freeGame();
    freeView();
    createGame();
    resetGame();
    setTestGrid(5);
    setLongPath();
}

inline Enemy* placeEnemy(int32_t type, float x, float y) {
    Enemy* e = spawnEnemy(type);
    e->x = x;
    e->y = y;
    e->nextNode = 1;
    return e;
}

// A fresh tower in the given slot, ready to fire, with nothing invested.
inline Tower* placeTestTowerInSlot(int32_t slot, int32_t type, float x, float y) {
    Tower* t = &game->towers[slot];
    memset(t, 0, sizeof *t);
    t->active = true;
    t->id = game->nextId++;
    t->type = type;
    t->x = x;
    t->y = y;
    t->aiType = aiFirst;
    t->sinceLastShot = 3.0f;
    return t;
}

// A fresh tower in the first free slot, bought at its price.
inline Tower* placeTestTower(int32_t type, float x, float y) {
    for (int32_t i = 0; i < maxTowers; i++) {
        if (game->towers[i].active) continue;
        Tower* t = placeTestTowerInSlot(i, type, x, y);
        t->invested = towerPrice(type);
        return t;
    }
    return nullptr;
}

// The i-th of a line of enemies of every type spread along the path, at the
// given health so that they last as long as the caller needs.
inline Enemy* spawnAlongPath(int32_t i, int32_t hp) {
    Enemy* e = spawnEnemy(1 + i % 4);
    if (!e) return nullptr;
    e->hp = e->maxHp = hp;
    int32_t leg = 1 + i % (game->pathNodeCount - 1);
    Vec2 a = waypointOf(&game->pathNodes[leg - 1]);
    Vec2 b = waypointOf(&game->pathNodes[leg]);
    float f = (float)((i * 37) % 100) / 100.0f;
    e->x = lerp(a.x, b.x, f);
    e->y = lerp(a.y, b.y, f);
    e->nextNode = leg;
    return e;
}

// A click at window pixel (x, y) in the next last step.
inline void clickAt(int32_t x, int32_t y) {
    plat->mouseX = x;
    plat->mouseY = y;
    plat->mouseClicked = true;
    plat->mouseOverGui = false;
}

inline int32_t activeEnemies() {
    int32_t n = 0;
    for (const Enemy& e : game->enemies) n += e.active ? 1 : 0;
    return n;
}

inline int32_t activeTowers() {
    int32_t n = 0;
    for (const Tower& t : game->towers) n += t.active ? 1 : 0;
    return n;
}

inline int32_t activeBullets() {
    int32_t n = 0;
    for (const Bullet& b : game->bullets) n += b.active ? 1 : 0;
    return n;
}

// Sum of the requests for count consecutive sounds from first.
inline int32_t soundsAsked(int32_t first, int32_t count = 1) {
    int32_t n = 0;
    for (int32_t i = 0; i < count; i++) n += game->soundRequests[first + i];
    return n;
}
