// The Tiled JSON loader and the map layout built from it, on arbitrary bytes:
// a map either is refused with a terminated reason inside the caller's
// buffer, or yields a grid, objects and a path that stay inside their tables
// and that a game plays on for a few hundred steps.
#include <string.h>

#include "fuzzplay.h"
#include "fuzzutil.h"
#include "game/sim/map.h"
#include "game/sim/tiled.h"

namespace {

const int32_t errorSize = 48;
const char canary = 0x7e;

MapLayout layout;

bool isLayerData(const TiledMap* map, const int32_t* cells) {
    for (int32_t i = 0; i < map->layerCount; i++) {
        if (map->layers[i].data == cells) return strcmp(map->layers[i].name, "coll") == 0;
    }
    return false;
}

void checkLayout(const TiledMap* map) {
    FUZZ_CHECK(layout.tileSize == map->tileWidth);
    FUZZ_CHECK(layout.mapWidth == map->width && layout.mapHeight == map->height);
    FUZZ_CHECK(layout.mapObjectCount >= 0 && layout.mapObjectCount <= maxMapObjects);
    FUZZ_CHECK(layout.pathNodeCount >= 0 && layout.pathNodeCount <= maxPathNodes);
    if (layout.collCells) {
        FUZZ_CHECK(isLayerData(map, layout.collCells));
        // Every cell the grid lookups may index is read once.
        int64_t sum = 0;
        for (int32_t i = 0; i < layout.mapWidth * layout.mapHeight; i++) sum += layout.collCells[i];
        (void)sum;
    }
    for (int32_t i = 0; i < layout.mapObjectCount; i++) {
        const MapObject* o = &layout.mapObjects[i];
        FUZZ_CHECK(o->used && o->name != nullptr && o->type != nullptr);
    }
    for (int32_t i = 0; i < layout.pathNodeCount; i++) {
        const MapObject* o = layout.pathNodes[i].object;
        FUZZ_CHECK(o >= layout.mapObjects && o < layout.mapObjects + layout.mapObjectCount);
        FUZZ_CHECK(strcmp(o->type, "node") == 0);
        Vec2 w = waypointOf(&layout.pathNodes[i]);
        int32_t column = -1;
        int32_t row = -1;
        if (mapCellAt(layout.tileSize, layout.mapWidth, layout.mapHeight, w.x, w.y, &column, &row)) {
            FUZZ_CHECK(column >= 0 && column < layout.mapWidth);
            FUZZ_CHECK(row >= 0 && row < layout.mapHeight);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzScope scope;
    if (size > (1u << 20)) return 0;
    char error[errorSize + 16];
    memset(error, canary, sizeof(error));
    TiledMap* map = loadTiledMap((const char*)data, (int32_t)size, error, errorSize);
    for (int32_t i = errorSize; i < (int32_t)sizeof(error); i++) FUZZ_CHECK(error[i] == canary);
    if (!map) {
        FUZZ_CHECK(fuzzTerminated(error, errorSize));
        return 0;
    }
    FUZZ_CHECK(map->tileWidth >= 1 && map->tileHeight >= 1);
    FUZZ_CHECK(map->width >= 1 && map->height >= 1);
    FUZZ_CHECK(map->layerCount >= 0 && map->layerCount <= tiledMaxLayers);
    for (int32_t i = 0; i < map->layerCount; i++) {
        const TiledLayer* layer = &map->layers[i];
        FUZZ_CHECK(layer->name != nullptr && layer->type != nullptr);
        if (layer->data) FUZZ_CHECK(layer->dataCount >= map->width * map->height);
        FUZZ_CHECK(layer->objectCount >= 0);
        if (layer->objectCount > 0) FUZZ_CHECK(layer->objects != nullptr);
        for (int32_t j = 0; j < layer->objectCount; j++) {
            FUZZ_CHECK(layer->objects[j].name != nullptr && layer->objects[j].type != nullptr);
        }
    }
    bool built = buildMapLayout("fuzz.json", map, &layout);
    if (built) checkLayout(map);
    freeTiledMap(map);
    if (!built) return 0;

    // The map in a game: loaded as a reset would, then played on.
    if (!game) {
        createGame();
        resetGame();
    }
    game->nextId = 0;
    memset(game->enemies, 0, sizeof game->enemies);
    memset(game->bullets, 0, sizeof game->bullets);
    game->bulletSlotsUsed = 0;
    game->bulletFreeHint = 0;
    FUZZ_CHECK(loadMapText("fuzz.json", (const char*)data, (int32_t)size));
    fuzzPlay();
    return 0;
}
