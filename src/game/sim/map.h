// The tile map: layer pictures, the placement grid ("coll" cells), the map
// objects of the last layer and the enemy path ("node" objects).
#pragma once

#include <stdint.h>

#include "game/sim/game.h"
#include "game/sim/tiled.h"
#include "math/math.h"

const char* const mapPath = "assets/maps/home.json";
// Largest layer picture side, in pixels.
const int32_t mapMaxPixels = 8192;

// What a loaded map gives the game, before it is copied into the record.
// collCells and the object strings are borrowed from the TiledMap.
struct MapLayout {
    int32_t tileSize;
    int32_t mapWidth, mapHeight;
    int32_t* collCells;  // null when the map has no "coll" layer
    MapObject mapObjects[maxMapObjects];
    int32_t mapObjectCount;
    PathNode pathNodes[maxPathNodes];  // point into mapObjects above
    int32_t pathNodeCount;
};

// Builds the layout from a parsed map. Pure. Prints "Map %s rejected: ..."
// naming path and returns false for more objects or waypoints than the
// tables hold, a "visual", "top" or "coll" layer without tile data, layer
// pictures larger than mapMaxPixels, or an object far outside the map (more
// than the map's own width or height beyond an edge) or with a negative or
// non-finite size or place.
bool buildMapLayout(const char* path, const TiledMap* map, MapLayout* out);

// Loads the map at path into the game record: parses it, builds the
// layout, then replaces map, tileSize, mapWidth, mapHeight, collCells,
// mapObjects, pathNodes and (when a renderer exists) redraws
// visualLayerTexture and topLayerTexture from the tileset. A map that
// does not load prints "Map <path> rejected: <reason>"; on the first load the
// program then ends with exit code 1, later loads keep the previous map.
// Returns whether the map changed.
bool loadMap(const char* path);
// The same from the file's text, already read; path names it in the lines.
bool loadMapText(const char* path, const char* text, int32_t size);

// The waypoint of a path node: the centre of its object.
Vec2 waypointOf(const PathNode* node);
// Column and row of map pixel (px, py); false when outside the map.
bool mapCellAt(int32_t tileSize, int32_t mapWidth, int32_t mapHeight, float px, float py,
               int32_t* column, int32_t* row);
// The game record's placement grid: true when the cell's coll id is not 0.
// Cells outside the map are never buildable.
bool cellBuildable(int32_t column, int32_t row);
