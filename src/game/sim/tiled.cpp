// Tiled JSON map loading over nlohmann-json. Every key is tested for presence
// and type before it is read, so nothing throws.
#include "game/sim/tiled.h"

#include <float.h>
#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <nlohmann/json.hpp>

#include "plat/plat.h"

using Json = nlohmann::json;

// Largest map the loader accepts, in tiles per side; keeps width x height
// and every index computed from it inside int32.
const int64_t tiledMaxTilesPerSide = 4096;

// Holds the reason of a failed load. The readers return at their first failure, so the text names
// the first problem met.
struct TiledError {
    char text[256];
};

// Returns false in every case so that a reader can report and leave in one statement. Text beyond
// 255 characters is cut.
static bool fail(TiledError* error, const char* format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(error->text, sizeof(error->text), format, args);
    va_end(args);
    return false;
}

// Gives null both for a missing key and for a value that is not an object. A key whose value is
// JSON null is present, so it is found and then fails the caller's type check. The pointer leads
// into the parsed document and is good only while that lives.
static const Json* findKey(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

static bool readInt(const Json& object, const char* key, const char* where, int64_t low,
                    int64_t high, int32_t* out, TiledError* error) {
    const Json* value = findKey(object, key);
    if (!value) return fail(error, "%s has no \"%s\"", where, key);
    // A number written with a fraction part, such as 32.0, is parsed as floating point and refused
    // here.
    if (!value->is_number_integer()) return fail(error, "%s \"%s\" is not an integer", where, key);
    int64_t n = 0;
    // The parser stores non-negative integers as unsigned 64-bit, and a large one would turn
    // negative when cast to int64_t. Anything above high is therefore replaced by high + 1, which
    // the range test refuses: with high at 4096, 18446744073709551615 becomes 4097.
    if (value->is_number_unsigned()) {
        uint64_t u = value->get<uint64_t>();
        n = u > (uint64_t)high ? high + 1 : (int64_t)u;
    } else {
        n = value->get<int64_t>();
    }
    if (n < low || n > high)
        return fail(error, "%s \"%s\" is outside %lld to %lld", where, key, (long long)low,
                    (long long)high);
    *out = (int32_t)n;
    return true;
}

static bool readFloat(const Json& object, const char* key, const char* where, float* out,
                      TiledError* error) {
    const Json* value = findKey(object, key);
    if (!value) return fail(error, "%s has no \"%s\"", where, key);
    // Integers pass as well, so a coordinate may be written as 32 or 32.5.
    if (!value->is_number()) return fail(error, "%s \"%s\" is not a number", where, key);
    // Read wide: a value past the float range would become infinite.
    double wide = value->get<double>();
    // The second test catches values that are finite as a double but too large for a float, such
    // as 1e39.
    if (!isfinite(wide) || fabs(wide) > (double)FLT_MAX)
        return fail(error, "%s \"%s\" is not a finite number", where, key);
    *out = (float)wide;
    return true;
}

// A string key copied to the heap; optional keys give "" when absent.
static bool readString(const Json& object, const char* key, const char* where, bool required,
                       char** out, TiledError* error) {
    // On success out owns a heap string, even for an absent optional key, so callers can compare
    // it without a null test. On failure it keeps the null from the zeroed map.
    const Json* value = findKey(object, key);
    if (!value) {
        if (required) return fail(error, "%s has no \"%s\"", where, key);
        *out = dupString("");
        return true;
    }
    if (!value->is_string()) return fail(error, "%s \"%s\" is not a string", where, key);
    *out = dupString(value->get_ref<const std::string&>().c_str());
    return true;
}

static bool readTileData(const Json& layer, const char* where, int32_t cellCount, TiledLayer* out,
                         TiledError* error) {
    const Json* encoding = findKey(layer, "encoding");
    // A missing encoding means a plain array, so only a present one other than "csv" is refused.
    if (encoding && !(encoding->is_string() && encoding->get_ref<const std::string&>() == "csv"))
        return fail(error, "%s data is encoded; store tile layers as CSV", where);
    const Json* compression = findKey(layer, "compression");
    if (compression && !(compression->is_string() && compression->get_ref<const std::string&>().empty()))
        return fail(error, "%s data is compressed; store tile layers as CSV", where);
    const Json* data = findKey(layer, "data");
    if (!data) return fail(error, "%s has no \"data\" (infinite maps are not supported)", where);
    if (!data->is_array()) return fail(error, "%s \"data\" is not an integer array", where);
    // Too few tiles would let an index within the map run past the array. Extra tiles are accepted
    // and kept, so dataCount may be larger than width times height.
    if ((int64_t)data->size() < (int64_t)cellCount)
        return fail(error, "%s \"data\" holds %lld tiles, the map needs %d", where,
                    (long long)data->size(), cellCount);
    if (data->size() > (size_t)INT32_MAX) return fail(error, "%s \"data\" is too long", where);
    int32_t count = (int32_t)data->size();
    // The array is hung on the layer before its entries are read, so when a bad entry ends the
    // load, freeTiledMap still finds and frees it.
    out->data = (int32_t*)calloc((size_t)(count > 0 ? count : 1), sizeof(int32_t));
    PLAT_ASSERT(out->data != nullptr);
    out->dataCount = count;
    for (int32_t i = 0; i < count; i++) {
        const Json& id = (*data)[(size_t)i];
        // Negative and fractional entries are refused, as are those above 32 bits. The entry
        // 2147483649 (0x80000001) passes and is stored as -2147483647; casting it back to uint32_t
        // gives the same bits.
        if (!id.is_number_unsigned() || id.get<uint64_t>() > 0xFFFFFFFFull)
            return fail(error, "%s \"data\" is not an integer array (entry %d)", where, i);
        // Flip flags live in the top bits; the bit pattern is kept.
        out->data[i] = (int32_t)(uint32_t)id.get<uint64_t>();
    }
    return true;
}

static bool readObjects(const Json& objects, const char* where, TiledLayer* out,
                        TiledError* error) {
    if (!objects.is_array()) return fail(error, "%s \"objects\" is not an array", where);
    if (objects.size() > (size_t)INT32_MAX) return fail(error, "%s has too many objects", where);
    int32_t count = (int32_t)objects.size();
    // An empty list still asks for one element, because calloc may return null for a size of zero
    // and the assertion would take that for a lack of memory. The zeroed objects also let
    // freeTiledMap handle a list that was only partly read.
    out->objects = (TiledObject*)calloc((size_t)(count > 0 ? count : 1), sizeof(TiledObject));
    PLAT_ASSERT(out->objects != nullptr);
    out->objectCount = count;
    for (int32_t i = 0; i < count; i++) {
        const Json& object = objects[(size_t)i];
        TiledObject* o = &out->objects[i];
        char at[96];
        // The text in where has at most 63 characters, so with " object " and an index of up to
        // ten digits it needs 81 and fits.
        snprintf(at, sizeof(at), "%s object %d", where, i);
        if (!object.is_object()) return fail(error, "%s is not an object", at);
        if (!readString(object, "name", at, false, &o->name, error)) return false;
        // Newer Tiled versions may call the type "class".
        const char* typeKey = findKey(object, "type") || !findKey(object, "class") ? "type" : "class";
        // With both keys present "type" wins. With neither, "type" is looked up and the object
        // gets an empty type.
        if (!readString(object, typeKey, at, false, &o->type, error)) return false;
        if (!readFloat(object, "x", at, &o->x, error)) return false;
        if (!readFloat(object, "y", at, &o->y, error)) return false;
        if (!readFloat(object, "width", at, &o->width, error)) return false;
        if (!readFloat(object, "height", at, &o->height, error)) return false;
    }
    return true;
}

static bool readMap(const Json& doc, TiledMap* map, TiledError* error) {
    if (!doc.is_object()) return fail(error, "the document is not a JSON object");
    if (!readInt(doc, "tilewidth", "map", 1, tiledMaxTilesPerSide, &map->tileWidth, error))
        return false;
    if (!readInt(doc, "tileheight", "map", 1, tiledMaxTilesPerSide, &map->tileHeight, error))
        return false;
    if (!readInt(doc, "width", "map", 1, tiledMaxTilesPerSide, &map->width, error)) return false;
    if (!readInt(doc, "height", "map", 1, tiledMaxTilesPerSide, &map->height, error)) return false;
    const Json* layers = findKey(doc, "layers");
    if (!layers) return fail(error, "map has no \"layers\"");
    if (!layers->is_array()) return fail(error, "map \"layers\" is not an array");
    // The layers live in a fixed array inside TiledMap, so the count must be checked before the
    // loop fills it.
    if (layers->size() > (size_t)tiledMaxLayers)
        return fail(error, "map has %lld layers, at most %d are allowed", (long long)layers->size(),
                    tiledMaxLayers);
    // Both sides are at most 4096 by now, so the product is at most 16777216 and cannot overflow.
    int32_t cellCount = map->width * map->height;
    for (size_t i = 0; i < layers->size(); i++) {
        const Json& layer = (*layers)[i];
        // The layer is counted before it is read, so that a failure halfway through still leaves
        // it within the range freeTiledMap walks.
        TiledLayer* out = &map->layers[map->layerCount++];
        char where[64];
        snprintf(where, sizeof(where), "layer %d", (int32_t)i);
        if (!layer.is_object()) return fail(error, "%s is not an object", where);
        if (!readString(layer, "name", where, true, &out->name, error)) return false;
        // Later messages carry the name too. It is cut to 40 characters so that the text, closing
        // bracket included, fits the 64 bytes.
        snprintf(where, sizeof(where), "layer %d (%.40s)", (int32_t)i, out->name);
        if (!readString(layer, "type", where, false, &out->type, error)) return false;
        // The keys decide as well as the type, so a layer without a type is still read by its
        // content. A layer that has "chunks" but no "data" is sent to readTileData on purpose,
        // which refuses it as an infinite map.
        bool tileLayer = strcmp(out->type, "tilelayer") == 0 || findKey(layer, "data") ||
                         findKey(layer, "chunks");
        if (tileLayer && !readTileData(layer, where, cellCount, out, error)) return false;
        const Json* objects = findKey(layer, "objects");
        if (strcmp(out->type, "objectgroup") == 0 && !objects)
            return fail(error, "%s has no \"objects\"", where);
        // An object list is read whatever the layer's type says, so one layer can end up with both
        // tiles and objects.
        if (objects && !readObjects(*objects, where, out, error)) return false;
    }
    return true;
}

TiledMap* loadTiledMap(const char* bytes, int32_t length, char* error, int32_t errorSize) {
    TiledError reason = {};
    TiledMap* map = nullptr;
    bool ok = false;
    if (!bytes || length < 0) {
        fail(&reason, "no map text");
    } else {
        // The last argument turns exceptions off: a syntax error gives a discarded value, which is
        // tested next. Empty text with length 0 takes this path too.
        Json doc = Json::parse(bytes, bytes + length, nullptr, false);
        if (doc.is_discarded()) {
            fail(&reason, "the text is not valid JSON");
        } else {
            // The zeroed memory matters: layerCount starts at 0 and the pointers at null, which
            // both readMap and freeTiledMap rely on. The strings are copied out of doc, so the map
            // outlives it.
            map = (TiledMap*)calloc(1, sizeof(TiledMap));
            PLAT_ASSERT(map != nullptr);
            ok = readMap(doc, map, &reason);
        }
    }
    if (ok) return map;
    // The map is still null when the text was missing or did not parse, and partly filled when
    // readMap gave up; freeTiledMap takes both.
    freeTiledMap(map);
    printf("WARNING (tinytiled): %s\n", reason.text);
    if (error && errorSize > 0) snprintf(error, (size_t)errorSize, "%s", reason.text);
    return nullptr;
}

void freeTiledMap(TiledMap* map) {
    if (!map) return;
    for (int32_t i = 0; i < map->layerCount; i++) {
        TiledLayer* layer = &map->layers[i];
        free(layer->name);
        free(layer->type);
        free(layer->data);
        // The strings of the objects go before the array that holds their pointers. Members that
        // were not reached are null, which free ignores.
        for (int32_t j = 0; j < layer->objectCount; j++) {
            free(layer->objects[j].name);
            free(layer->objects[j].type);
        }
        free(layer->objects);
    }
    free(map);
}
