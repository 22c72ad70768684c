// Map loading: layout from the Tiled map, layer pictures, path and grid.
#include "game/sim/map.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "plat/plat.h"

// Stands in for the "coll" layer of a map without one: nothing buildable.
static int32_t* emptyCollCells = nullptr;

static bool rejectMap(const char* path, const char* reason) {
    printf("Map %s rejected: %s\n", path, reason);
    return false;
}

// An object with every number finite, no negative size, inside the map
// widened by its own size on every side: room for a path that starts or
// ends off screen, none for positions that overflow the enemy stage.
static bool objectInBox(const TiledMap* map, const TiledObject* o) {
    // Square cells of tileWidth, as the game lays the map out.
    double width = (double)map->width * map->tileWidth;
    double height = (double)map->height * map->tileWidth;
    double values[4] = {o->x, o->y, o->width, o->height};
    for (double v : values) {
        if (!isfinite(v)) return false;
    }
    if (o->width < 0.0f || o->height < 0.0f) return false;
    return o->x >= -width && o->y >= -height && (double)o->x + o->width <= 2.0 * width &&
           (double)o->y + o->height <= 2.0 * height;
}

bool buildMapLayout(const char* path, const TiledMap* map, MapLayout* out) {
    char reason[160];
    out->tileSize = map->tileWidth;
    out->mapWidth = map->width;
    out->mapHeight = map->height;
    out->collCells = nullptr;
    out->mapObjectCount = 0;
    out->pathNodeCount = 0;
    if ((int64_t)map->width * map->tileWidth > mapMaxPixels ||
        (int64_t)map->height * map->tileWidth > mapMaxPixels) {
        snprintf(reason, sizeof(reason), "its layer pictures would be larger than %d pixels",
                 mapMaxPixels);
        return rejectMap(path, reason);
    }
    for (int32_t i = 0; i < map->layerCount; i++) {
        const TiledLayer* layer = &map->layers[i];
        bool tileRole = strEquals(layer->name, "visual") || strEquals(layer->name, "top") ||
                        strEquals(layer->name, "coll");
        if (tileRole && !layer->data) {
            snprintf(reason, sizeof(reason), "layer %.40s has no tile data", layer->name);
            return rejectMap(path, reason);
        }
        // The loader guarantees width x height ids; checked again because
        // collCells is indexed with them.
        if (layer->data && layer->dataCount < map->width * map->height) {
            snprintf(reason, sizeof(reason), "layer %.40s holds too few tiles", layer->name);
            return rejectMap(path, reason);
        }
        if (strEquals(layer->name, "coll")) out->collCells = layer->data;
        if (layer->objectCount > maxMapObjects) {
            snprintf(reason, sizeof(reason), "layer %.40s holds %d objects, at most %d fit",
                     layer->name, layer->objectCount, maxMapObjects);
            return rejectMap(path, reason);
        }
        for (int32_t j = 0; j < layer->objectCount; j++) {
            if (!objectInBox(map, &layer->objects[j])) {
                snprintf(reason, sizeof(reason), "layer %.40s object %d (%.40s) lies far outside the map",
                         layer->name, j, layer->objects[j].name);
                return rejectMap(path, reason);
            }
        }
        // Every layer restarts the table, so only the last layer's objects stay.
        out->mapObjectCount = 0;
        for (int32_t j = layer->objectCount - 1; j >= 0; j--) {
            const TiledObject* source = &layer->objects[j];
            MapObject* o = &out->mapObjects[out->mapObjectCount++];
            memset(o, 0, sizeof(*o));
            o->used = true;
            o->name = source->name;
            o->type = source->type;
            o->x = source->x;
            o->y = source->y;
            o->width = source->width;
            o->height = source->height;
        }
    }
    for (int32_t i = 0; i < out->mapObjectCount; i++) {
        MapObject* o = &out->mapObjects[i];
        if (!o->used || !strEquals(o->type, "node")) continue;
        if (out->pathNodeCount >= maxPathNodes) {
            snprintf(reason, sizeof(reason), "more than %d waypoints", maxPathNodes);
            return rejectMap(path, reason);
        }
        out->pathNodes[out->pathNodeCount++].object = o;
    }
    // The table was filled back to front; reversing gives the file's order.
    for (int32_t j = 0; j < out->pathNodeCount / 2; j++) {
        PathNode swap = out->pathNodes[j];
        out->pathNodes[j] = out->pathNodes[out->pathNodeCount - 1 - j];
        out->pathNodes[out->pathNodeCount - 1 - j] = swap;
    }
    return true;
}

[[noreturn]] static void endWithoutMap() {
    fflush(stdout);
    _Exit(1);
}

[[noreturn]] static void refuseFirstMap(const char* path, const char* reason) {
    rejectMap(path, reason);
    endWithoutMap();
}

bool loadMap(const char* path) {
    PLAT_ASSERT(game != nullptr);
    bool firstLoad = game->map == nullptr;
    int32_t size = 0;
    // Only the start cannot go on without the file; a later reset keeps playing.
    char* text = tryReadFile(path, &size);
    if (!text) {
        if (firstLoad) refuseFirstMap(path, "the file is missing");
        printf("Map %s missing, keeping the previous map\n", path);
        return false;
    }
    bool changed = loadMapText(path, text, size);
    free(text);
    return changed;
}

bool loadMapText(const char* path, const char* text, int32_t size) {
    PLAT_ASSERT(game != nullptr);
    bool firstLoad = game->map == nullptr;
    char reason[256];
    TiledMap* map = loadTiledMap(text, size, reason, (int32_t)sizeof(reason));
    static MapLayout layout;
    bool ok = map != nullptr;
    if (!ok) rejectMap(path, reason);
    if (ok) ok = buildMapLayout(path, map, &layout);
    if (!ok) {
        freeTiledMap(map);
        // Without a first map there is nothing to play: the rejection line
        // already says why.
        if (firstLoad) endWithoutMap();
        printf("Map %s: keeping the previous map\n", path);
        return false;
    }

    freeTiledMap(game->map);
    game->map = map;
    game->tileSize = layout.tileSize;
    game->mapWidth = layout.mapWidth;
    game->mapHeight = layout.mapHeight;
    free(emptyCollCells);
    emptyCollCells = nullptr;
    if (layout.collCells) {
        game->collCells = layout.collCells;
    } else {
        emptyCollCells = (int32_t*)calloc((size_t)(layout.mapWidth * layout.mapHeight),
                                          sizeof(int32_t));
        PLAT_ASSERT(emptyCollCells != nullptr);
        game->collCells = emptyCollCells;
    }
    memset(game->mapObjects, 0, sizeof(game->mapObjects));
    memcpy(game->mapObjects, layout.mapObjects, sizeof(MapObject) * (size_t)layout.mapObjectCount);
    game->mapObjectCount = layout.mapObjectCount;
    memset(game->pathNodes, 0, sizeof(game->pathNodes));
    for (int32_t i = 0; i < layout.pathNodeCount; i++) {
        // Same object, now in the record's table.
        game->pathNodes[i].object = &game->mapObjects[layout.pathNodes[i].object - layout.mapObjects];
    }
    game->pathNodeCount = layout.pathNodeCount;

    // Never reused, so a view that kept pictures of another record's map
    // draws them again too.
    static uint32_t loadsSoFar = 0;
    game->mapRevision = ++loadsSoFar;
    return true;
}

Vec2 waypointOf(const PathNode* node) {
    const MapObject* o = node->object;
    return Vec2{o->x + o->width / 2.0f, o->y + o->height / 2.0f};
}

bool mapCellAt(int32_t tileSize, int32_t mapWidth, int32_t mapHeight, float px, float py,
               int32_t* column, int32_t* row) {
    if (tileSize <= 0 || !(px >= 0.0f) || !(py >= 0.0f)) return false;
    if (px >= (float)mapWidth * (float)tileSize || py >= (float)mapHeight * (float)tileSize)
        return false;
    *column = (int32_t)px / tileSize;
    *row = (int32_t)py / tileSize;
    return *column < mapWidth && *row < mapHeight;
}

bool cellBuildable(int32_t column, int32_t row) {
    if (!game || !game->collCells) return false;
    if (column < 0 || row < 0 || column >= game->mapWidth || row >= game->mapHeight) return false;
    return game->collCells[row * game->mapWidth + column] != 0;
}
