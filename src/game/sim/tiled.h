// A small loader for maps in the Tiled editor's JSON format: the keys the
// game uses, checked for type and size, in file order. Load from memory, free.
#pragma once

#include <stdint.h>

// Top-level layers a map may hold.
const int32_t tiledMaxLayers = 16;

struct TiledObject {
    char* name;  // owned; "" when empty
    char* type;  // owned; "" when empty
    float x, y;
    float width, height;
};

struct TiledLayer {
    char* name;  // owned
    char* type;  // owned: "tilelayer", "objectgroup", ... ("" when absent)
    // Tile layers: gids row by row, at least width x height of the map (the
    // top bits hold Tiled's flip flags). Null for other layers.
    int32_t* data;
    int32_t dataCount;
    // Object layers: the objects in file order. Null for other layers.
    TiledObject* objects;
    int32_t objectCount;
};

struct TiledMap {
    int32_t tileWidth, tileHeight;
    int32_t width, height;  // in tiles
    TiledLayer layers[tiledMaxLayers];
    int32_t layerCount;
};

// Parses a Tiled JSON map. On failure prints "WARNING (tinytiled): %s\n"
// with the reason, copies the reason into error when given, and returns
// null. Tile data must be plain integer arrays (no base64, no compression,
// no infinite-map chunks).
TiledMap* loadTiledMap(const char* bytes, int32_t length, char* error = nullptr,
                       int32_t errorSize = 0);
void freeTiledMap(TiledMap* map);
