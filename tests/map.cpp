// Tiled JSON loading, the map layout (grid, objects, path) and map reloads.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "game/sim/game.h"
#include "game/sim/map.h"
#include "game/sim/tiled.h"
#include "plat/plat.h"
#include "testutil.h"

namespace {

// Repeats one tile id in every cell. The default of 12 cells fits the 4 x 3 map that mapJson makes
// by default, so a caller who changes the map size has to pass a matching count, and a caller who
// wants short data passes fewer. Names go into the text unescaped, so they must not hold quotes or
// backslashes.
std::string tileLayer(const char* name, int32_t cells = 12, int32_t id = 1) {
    std::string data;
    for (int32_t i = 0; i < cells; i++) data += (i ? "," : "") + std::to_string(id);
    return std::string("{\"type\":\"tilelayer\",\"name\":\"") + name + "\",\"data\":[" + data + "]}";
}

// Positions are whole numbers and the size is fixed at 32 x 32. Fractions, exponents and other
// sizes go through placedObject or a literal text.
std::string object(const char* name, const char* type, int32_t x = 0, int32_t y = 0) {
    return std::string("{\"name\":\"") + name + "\",\"type\":\"" + type + "\",\"x\":" +
           std::to_string(x) + ",\"y\":" + std::to_string(y) + ",\"width\":32,\"height\":32}";
}

// Joins finished object texts without checking them, so a case can slip in an object that lacks a
// key. An empty list still writes "objects":[], which is a valid layer, unlike a layer without
// that key.
std::string objectLayer(const char* name, const std::vector<std::string>& objects) {
    std::string list;
    for (size_t i = 0; i < objects.size(); i++) list += (i ? "," : "") + objects[i];
    return std::string("{\"type\":\"objectgroup\",\"name\":\"") + name + "\",\"objects\":[" + list +
           "]}";
}

// One tileSize serves as both tile width and tile height. The layer texts are pasted in as given,
// so even "3" can stand where a layer object belongs.
std::string mapJson(const std::vector<std::string>& layers, int32_t width = 4, int32_t height = 3,
                    int32_t tileSize = 32) {
    std::string list;
    for (size_t i = 0; i < layers.size(); i++) list += (i ? "," : "") + layers[i];
    // The width has to stay the first key: {"width": takes nine characters, so its digit sits at
    // index 9, and the "width huge" case in badMaps swaps exactly that character for a larger
    // number.
    return "{\"width\":" + std::to_string(width) + ",\"height\":" + std::to_string(height) +
           ",\"tilewidth\":" + std::to_string(tileSize) + ",\"tileheight\":" +
           std::to_string(tileSize) + ",\"layers\":[" + list + "]}";
}

// Owns the map of one loaded text together with what the loader reported. A rejected text leaves
// map null, with the reason in error and in the captured output. The destructor frees the map, so
// pointers into it end with this object, and a copy would free the same map twice.
struct LoadedMap {
    TiledMap* map = nullptr;
    char error[256] = {};
    std::string output;
    explicit LoadedMap(const std::string& text) {
        ::testing::internal::CaptureStdout();
        // The text goes in as pointer and length, and the error buffer with its size. The call has
        // to stay between the start and the end of the capture, or its warning would miss output
        // and land in the test log.
        map = loadTiledMap(text.data(), (int32_t)text.size(), error, (int32_t)sizeof(error));
        output = ::testing::internal::GetCapturedStdout();
    }
    ~LoadedMap() { freeTiledMap(map); }
};

// Layout of a map text; ok is false when the text or the layout is rejected.
struct BuiltLayout {
    // Holds the map for as long as the layout, because the layout's cells may point into the map's
    // tile data. As a member it is also fully built, with its own stdout capture closed, before
    // the constructor body opens the next one; gtest allows one capture at a time.
    LoadedMap loaded;
    MapLayout layout = {};
    bool ok = false;
    std::string output;
    explicit BuiltLayout(const std::string& text) : loaded(text) {
        // For a text the loader refuses, ok stays false, the layout stays zeroed and output stays
        // empty; the reason is then in loaded.error. Tests of layout failures therefore check
        // loaded.map first.
        if (!loaded.map) return;
        ::testing::internal::CaptureStdout();
        // The name given here is the one the rejection messages carry, as in "Map test.json
        // rejected: ".
        ok = buildMapLayout("test.json", loaded.map, &layout);
        output = ::testing::internal::GetCapturedStdout();
    }
    // Names in walking order, read through each node's object pointer, so a node that points at
    // the wrong object shows up as a wrong name.
    std::vector<std::string> pathNames() const {
        std::vector<std::string> names;
        for (int32_t i = 0; i < layout.pathNodeCount; i++)
            names.push_back(layout.pathNodes[i].object->name);
        return names;
    }
    // Names in table order, which runs against the file: the last object of the layer comes first.
    std::vector<std::string> objectNames() const {
        std::vector<std::string> names;
        for (int32_t i = 0; i < layout.mapObjectCount; i++) names.push_back(layout.mapObjects[i].name);
        return names;
    }
};

}  // namespace

// ---- The loader ------------------------------------------------------------------------

TEST(TiledLoad, ReadsTheKeysTheGameUses) {
    LoadedMap m(readTextFile("tests/data/map_small.json"));
    ASSERT_NE(m.map, nullptr) << m.output;
    EXPECT_EQ(m.map->tileWidth, 32);
    EXPECT_EQ(m.map->width, 4);
    EXPECT_EQ(m.map->height, 3);
    // The count is asserted before the layers are indexed, so a short result ends the test instead
    // of reading past the array. The same guard stands before the later index uses.
    ASSERT_EQ(m.map->layerCount, 4);
    const char* names[] = {"visual", "coll", "top", "path"};
    for (int32_t i = 0; i < 4; i++) EXPECT_STREQ(m.map->layers[i].name, names[i]);
    const TiledLayer& top = m.map->layers[2];
    ASSERT_EQ(top.dataCount, 12);
    // 2147483651 is 2147483648 + 3: the top bit plus tile id 3. Stored as int32_t it reads
    // -2147483645, so the test casts back to compare the bits.
    EXPECT_EQ((uint32_t)top.data[5], 2147483651u);  // flip flag kept as a bit pattern
    EXPECT_EQ(top.data[11], 4);
    EXPECT_EQ(top.objects, nullptr);
    const TiledLayer& path = m.map->layers[3];
    EXPECT_EQ(path.data, nullptr);
    ASSERT_EQ(path.objectCount, 4);
    EXPECT_STREQ(path.objects[3].name, "sign");
    // The capital N survives loading. The loader passes the type on as written, and the layout
    // later decides that "Node" is no waypoint.
    EXPECT_STREQ(path.objects[3].type, "Node");
    EXPECT_FLOAT_EQ(path.objects[3].x, 10.5f);
    EXPECT_FLOAT_EQ(path.objects[3].y, 5.25f);
    EXPECT_FLOAT_EQ(path.objects[3].width, 8.0f);
}

// Compares the two loaded maps field by field, then the layouts built from them, so a key the
// editor writes differently would show up as a changed value or name.
TEST(TiledLoad, EditorExportLoadsTheSameAsOurOwnFile) {
    // map_tiled.json: tiled --export-map json tests/data/map_small.tmx tests/data/map_tiled.json
    LoadedMap ours(readTextFile("tests/data/map_small.json"));
    LoadedMap editor(readTextFile("tests/data/map_tiled.json"));
    ASSERT_NE(ours.map, nullptr);
    ASSERT_NE(editor.map, nullptr) << editor.output;
    const TiledMap& a = *ours.map;
    const TiledMap& b = *editor.map;
    EXPECT_EQ(a.tileWidth, b.tileWidth);
    EXPECT_EQ(a.tileHeight, b.tileHeight);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    ASSERT_EQ(a.layerCount, b.layerCount);
    for (int32_t i = 0; i < a.layerCount; i++) {
        const TiledLayer& x = a.layers[i];
        const TiledLayer& y = b.layers[i];
        EXPECT_STREQ(x.name, y.name);
        EXPECT_STREQ(x.type, y.type);
        // Equal counts are asserted before the memory compare and the object loop, since both use
        // x's count to read y's arrays.
        ASSERT_EQ(x.dataCount, y.dataCount) << x.name;
        // An object layer has no tiles and its data is null. Passing null to memcmp is undefined
        // even for zero bytes, so such layers skip the compare.
        if (x.dataCount) {
            EXPECT_EQ(memcmp(x.data, y.data, sizeof(int32_t) * x.dataCount), 0);
        }
        ASSERT_EQ(x.objectCount, y.objectCount) << x.name;
        for (int32_t j = 0; j < x.objectCount; j++) {
            EXPECT_STREQ(x.objects[j].name, y.objects[j].name);
            EXPECT_STREQ(x.objects[j].type, y.objects[j].type);
            EXPECT_EQ(x.objects[j].x, y.objects[j].x);
            EXPECT_EQ(x.objects[j].y, y.objects[j].y);
            EXPECT_EQ(x.objects[j].width, y.objects[j].width);
            EXPECT_EQ(x.objects[j].height, y.objects[j].height);
        }
    }
    BuiltLayout la(readTextFile("tests/data/map_small.json"));
    BuiltLayout lb(readTextFile("tests/data/map_tiled.json"));
    ASSERT_TRUE(la.ok);
    ASSERT_TRUE(lb.ok);
    EXPECT_EQ(la.pathNames(), lb.pathNames());
    EXPECT_EQ(la.objectNames(), lb.objectNames());
}

// The first object has only "class", which fills type. The second has no name, type or class and
// gets empty strings rather than null, so readers can compare the fields without a null check.
TEST(TiledLoad, ObjectClassStandsInForAMissingType) {
    std::string text = mapJson({objectLayer(
        "o", {"{\"name\":\"A\",\"class\":\"node\",\"x\":1,\"y\":2,\"width\":3,\"height\":4}",
              "{\"x\":1,\"y\":2,\"width\":3,\"height\":4}"})});
    LoadedMap m(text);
    ASSERT_NE(m.map, nullptr) << m.output;
    EXPECT_STREQ(m.map->layers[0].objects[0].type, "node");
    EXPECT_STREQ(m.map->layers[0].objects[1].type, "");
    EXPECT_STREQ(m.map->layers[0].objects[1].name, "");
}

TEST(TiledLoad, GroupAndImageLayersCarryNoTilesOrObjects) {
    std::string text = mapJson({tileLayer("visual"),
                                "{\"type\":\"group\",\"name\":\"g\",\"layers\":[" +
                                    tileLayer("coll") + "]}",
                                "{\"type\":\"imagelayer\",\"name\":\"picture\",\"image\":\"\"}"});
    LoadedMap m(text);
    ASSERT_NE(m.map, nullptr) << m.output;
    // Three and not four: the "coll" layer nested in the group is not lifted to the top level, and
    // the group itself shows no data. A map that keeps its coll layer inside a group therefore has
    // no coll layer here.
    ASSERT_EQ(m.map->layerCount, 3);
    EXPECT_EQ(m.map->layers[1].data, nullptr);
    EXPECT_EQ(m.map->layers[1].objectCount, 0);
    EXPECT_EQ(m.map->layers[2].objects, nullptr);
}

// One text that has to be refused. The loader tests and the layout tests share this type; what
// names the case in a failure.
struct BadMapCase {
    const char* what;
    std::string text;
    // Matched as a part of the message, so a case may leave out the layer prefix and give just the
    // words that matter.
    const char* reason;
};

// Number cases sit close to the limits. 4294967296 is 2^32, one more than 32 bits hold, and entry
// 11 is the last of the 12 tiles. 1e39, 3.5e38 and -4e38 fit a double but not a float, whose
// largest value is about 3.4e38, so they get past the parser and fail as not finite. 1e400 does
// not fit a double either, so the whole text fails as JSON.
std::vector<BadMapCase> badMaps() {
    std::string visual = tileLayer("visual");
    // One layer more than the 16 allowed. The layers are well formed, so the count is the sole
    // reason to refuse the map.
    std::vector<std::string> seventeen(17, tileLayer("other"));
    return {
        {"not JSON", "{\"width\":4,", "not valid JSON"},
        {"empty", "", "not valid JSON"},
        {"array", "[1,2]", "not a JSON object"},
        {"no tilewidth", "{\"width\":4,\"height\":3,\"tileheight\":32,\"layers\":[]}",
         "map has no \"tilewidth\""},
        {"no tileheight", "{\"width\":4,\"height\":3,\"tilewidth\":32,\"layers\":[]}",
         "map has no \"tileheight\""},
        {"width text", "{\"width\":\"4\",\"height\":3,\"tilewidth\":32,\"tileheight\":32,\"layers\":[]}",
         "map \"width\" is not an integer"},
        {"width float", "{\"width\":4.5,\"height\":3,\"tilewidth\":32,\"tileheight\":32,\"layers\":[]}",
         "map \"width\" is not an integer"},
        {"width zero", mapJson({}, 0), "map \"width\" is outside 1 to 4096"},
        {"height negative", mapJson({}, 4, -3), "map \"height\" is outside 1 to 4096"},
        {"width huge", mapJson({}, 4, 3, 32).replace(9, 1, "9999999999999"),
         "map \"width\" is outside 1 to 4096"},
        {"no layers", "{\"width\":4,\"height\":3,\"tilewidth\":32,\"tileheight\":32}",
         "map has no \"layers\""},
        {"layers object",
         "{\"width\":4,\"height\":3,\"tilewidth\":32,\"tileheight\":32,\"layers\":{}}",
         "map \"layers\" is not an array"},
        {"17 layers", mapJson(seventeen), "map has 17 layers, at most 16 are allowed"},
        {"layer not object", mapJson({"3"}), "layer 0 is not an object"},
        {"layer without name", mapJson({"{\"type\":\"tilelayer\",\"data\":[]}"}),
         "layer 0 has no \"name\""},
        {"short data", mapJson({visual, tileLayer("coll", 11)}),
         "layer 1 (coll) \"data\" holds 11 tiles, the map needs 12"},
        {"data text",
         mapJson({"{\"type\":\"tilelayer\",\"name\":\"top\",\"data\":\"AAAA\"}"}),
         "layer 0 (top) \"data\" is not an integer array"},
        {"data float",
         mapJson({"{\"type\":\"tilelayer\",\"name\":\"top\",\"data\":[1,2,3,4,5,6,7,8,9,1,1,1.5]}"}),
         "\"data\" is not an integer array (entry 11)"},
        {"data negative",
         mapJson({"{\"type\":\"tilelayer\",\"name\":\"top\",\"data\":[1,2,3,4,5,6,7,8,9,1,1,-1]}"}),
         "\"data\" is not an integer array (entry 11)"},
        {"data too large",
         mapJson({"{\"type\":\"tilelayer\",\"name\":\"top\",\"data\":[1,2,3,4,5,6,7,8,9,1,1,4294967296]}"}),
         "\"data\" is not an integer array (entry 11)"},
        {"data nested",
         mapJson({"{\"type\":\"tilelayer\",\"name\":\"top\",\"data\":[[1],2,3,4,5,6,7,8,9,1,1,1]}"}),
         "\"data\" is not an integer array (entry 0)"},
        {"base64",
         mapJson({"{\"type\":\"tilelayer\",\"name\":\"top\",\"encoding\":\"base64\",\"data\":\"AAAA\"}"}),
         "layer 0 (top) data is encoded"},
        {"compressed",
         mapJson({"{\"type\":\"tilelayer\",\"name\":\"top\",\"compression\":\"zlib\",\"data\":[1]}"}),
         "data is compressed"},
        {"infinite", mapJson({"{\"type\":\"tilelayer\",\"name\":\"top\",\"chunks\":[]}"}),
         "layer 0 (top) has no \"data\""},
        {"tile layer without data", mapJson({"{\"type\":\"tilelayer\",\"name\":\"top\"}"}),
         "has no \"data\""},
        {"object group without objects", mapJson({"{\"type\":\"objectgroup\",\"name\":\"o\"}"}),
         "layer 0 (o) has no \"objects\""},
        {"objects not array", mapJson({"{\"type\":\"objectgroup\",\"name\":\"o\",\"objects\":{}}"}),
         "\"objects\" is not an array"},
        {"object without x",
         mapJson({objectLayer("o", {object("A", "node"),
                                    "{\"name\":\"B\",\"type\":\"node\",\"y\":0,\"width\":1,\"height\":1}"})}),
         "layer 0 (o) object 1 has no \"x\""},
        {"object height text",
         mapJson({objectLayer("o", {"{\"x\":0,\"y\":0,\"width\":1,\"height\":\"1\"}"})}),
         "object 0 \"height\" is not a number"},
        {"object x past the float range",
         mapJson({objectLayer("o", {"{\"x\":1e39,\"y\":0,\"width\":1,\"height\":1}"})}),
         "object 0 \"x\" is not a finite number"},
        {"object width past the double range",
         mapJson({objectLayer("o", {"{\"x\":0,\"y\":0,\"width\":1e400,\"height\":1}"})}),
         "the text is not valid JSON"},
        {"object height past the float range",
         mapJson({objectLayer("o", {"{\"x\":0,\"y\":0,\"width\":1,\"height\":3.5e38}"})}),
         "object 0 \"height\" is not a finite number"},
        {"object y past the float range below",
         mapJson({objectLayer("o", {"{\"x\":0,\"y\":-4e38,\"width\":1,\"height\":1}"})}),
         "object 0 \"y\" is not a finite number"},
        {"object type number",
         mapJson({objectLayer("o", {"{\"type\":5,\"x\":0,\"y\":0,\"width\":1,\"height\":1}"})}),
         "object 0 \"type\" is not a string"},
    };
}

TEST(TiledLoad, BadMapsRejectedWithReason) {
    for (const BadMapCase& c : badMaps()) {
        LoadedMap m(c.text);
        EXPECT_EQ(m.map, nullptr) << c.what;
        EXPECT_NE(std::string(m.error).find(c.reason), std::string::npos)
            << c.what << ": " << m.error;
        // The whole output is compared, not a part of it: one warning line with the same words as
        // the error buffer, and nothing before or after it.
        EXPECT_EQ(m.output, std::string("WARNING (tinytiled): ") + m.error + "\n") << c.what;
    }
}

// The accepted side of two limits: 16 layers load, and 20 tiles for a 12 cell map are kept in
// full. Tile data has a minimum length but need not match the cell count, so dataCount can exceed
// width times height.
TEST(TiledLoad, SixteenLayersAndLongerDataAccepted) {
    std::vector<std::string> layers(16, tileLayer("other", 20));
    LoadedMap m(mapJson(layers));
    ASSERT_NE(m.map, nullptr) << m.output;
    EXPECT_EQ(m.map->layerCount, 16);
    EXPECT_EQ(m.map->layers[15].dataCount, 20);
}

// ---- The layout ------------------------------------------------------------------------

TEST(MapLayout, SmallMapGridObjectsAndPath) {
    BuiltLayout b(readTextFile("tests/data/map_small.json"));
    ASSERT_TRUE(b.ok) << b.loaded.output << b.output;
    const MapLayout& l = b.layout;
    EXPECT_EQ(l.tileSize, 32);
    EXPECT_EQ(l.mapWidth, 4);
    EXPECT_EQ(l.mapHeight, 3);
    ASSERT_NE(l.collCells, nullptr);
    // Cells run row by row, index = row * 4 + column. Index 8 is therefore column 0 of row 2, and
    // its 1 makes that cell buildable in the reload test further down.
    const int32_t coll[12] = {0, 1, 1, 0, 0, 0, 1, 1, 1, 0, 0, 0};
    EXPECT_EQ(memcmp(l.collCells, coll, sizeof(coll)), 0);
    // Reverse file order in the table; "Node" is not a waypoint.
    EXPECT_EQ(b.objectNames(), (std::vector<std::string>{"sign", "C", "B", "A"}));
    for (int32_t i = 0; i < l.mapObjectCount; i++) EXPECT_TRUE(l.mapObjects[i].used);
    EXPECT_EQ(b.pathNames(), (std::vector<std::string>{"A", "B", "C"}));
    Vec2 waypoint = waypointOf(&l.pathNodes[1]);
    EXPECT_EQ(waypoint.x, 112.0f);
    EXPECT_EQ(waypoint.y, 80.0f);
    // The sign is object 3 of 4 in the file, so reversing puts it at index 0 of the table.
    const MapObject& sign = l.mapObjects[0];
    EXPECT_FLOAT_EQ(sign.x, 10.5f);
    EXPECT_FLOAT_EQ(sign.height, 8.0f);
}

// Layers of a map, with the object names in table order and the waypoint names in path order that
// they must give.
struct LayoutCase {
    const char* what;
    std::vector<std::string> layers;
    std::vector<std::string> objects;
    std::vector<std::string> path;
};

TEST(MapLayout, LayerOrdersDecideObjectsAndPath) {
    std::string abc = objectLayer("path", {object("A", "node"), object("B", "node"),
                                           object("C", "node")});
    // The last layer decides. If it is an object layer, its objects fill the table and those typed
    // exactly "node" form the path; if it holds tiles or nothing, both end up empty even when an
    // earlier layer had objects. "Node", and "node " with a trailing space, stay plain objects.
    const LayoutCase cases[] = {
        {"tiles then objects", {tileLayer("visual"), tileLayer("coll"), tileLayer("top"), abc},
         {"C", "B", "A"}, {"A", "B", "C"}},
        {"objects below a tile layer", {abc, tileLayer("visual")}, {}, {}},
        {"two object layers",
         {tileLayer("visual"), objectLayer("early", {object("P", "node"), object("Q", "node")}),
          objectLayer("late", {object("X", "tree"), object("Y", "node")})},
         {"Y", "X"}, {"Y"}},
        {"nodes among other objects",
         {objectLayer("o", {object("s", "spawn"), object("A", "node"), object("t", "Node"),
                            object("B", "node"), object("u", "node ")})},
         {"u", "B", "t", "A", "s"}, {"A", "B"}},
        {"no objects", {tileLayer("visual"), tileLayer("coll")}, {}, {}},
        {"no layers", {}, {}, {}},
        {"empty object layer last", {abc, objectLayer("empty", {})}, {}, {}},
    };
    for (const LayoutCase& c : cases) {
        BuiltLayout b(mapJson(c.layers));
        ASSERT_TRUE(b.ok) << c.what << b.loaded.output << b.output;
        EXPECT_EQ(b.objectNames(), c.objects) << c.what;
        EXPECT_EQ(b.pathNames(), c.path) << c.what;
    }
}

TEST(MapLayout, CollCellsFromTheCollLayerOnly) {
    BuiltLayout none(mapJson({tileLayer("visual", 12, 5)}));
    ASSERT_TRUE(none.ok);
    // The visual layer is full of id 5, yet no cells come from it. Without a coll layer the
    // pointer is null, so code that reads a layout directly has to test it.
    EXPECT_EQ(none.layout.collCells, nullptr);
    BuiltLayout some(mapJson({tileLayer("visual", 12, 5), tileLayer("coll", 12, 7)}));
    ASSERT_TRUE(some.ok);
    ASSERT_NE(some.layout.collCells, nullptr);
    EXPECT_EQ(some.layout.collCells[11], 7);
}

// Column and row count only when inside is true; the outside cases fill them with zeros that are
// not compared.
struct CellCase {
    float px, py;
    bool inside;
    int32_t column, row;
};

TEST(MapLayout, CellUnderAPixel) {
    // On 32 pixel tiles, 70 / 32 gives column 2 and 40 / 32 gives row 1. The far edges are
    // exclusive: 4 * 32 = 128 and 3 * 32 = 96 are already outside. The -0.5 case matters because a
    // cast to integer rounds toward zero and would put that pixel in column 0.
    const CellCase cases[] = {
        {70.0f, 40.0f, true, 2, 1},
        {0.0f, 0.0f, true, 0, 0},
        {31.9f, 31.9f, true, 0, 0},
        {32.0f, 64.0f, true, 1, 2},
        {127.9f, 95.9f, true, 3, 2},
        {128.0f, 10.0f, false, 0, 0},
        {10.0f, 96.0f, false, 0, 0},
        {-0.5f, 10.0f, false, 0, 0},
        {10.0f, -1.0f, false, 0, 0},
    };
    for (const CellCase& c : cases) {
        // Starting at -1 shows that an inside result really writes both values, as no expected
        // cell is negative.
        int32_t column = -1, row = -1;
        bool inside = mapCellAt(32, 4, 3, c.px, c.py, &column, &row);
        EXPECT_EQ(inside, c.inside) << c.px << "," << c.py;
        if (!c.inside) continue;
        EXPECT_EQ(column, c.column) << c.px;
        EXPECT_EQ(row, c.row) << c.py;
    }
}

// Limits that belong to the layout and not to the loader. 257 * 32 = 8224 and 65 * 128 = 8320
// exceed 8192 pixels, though both sizes are well within the loader's 4096 tiles. The "385 objects
// below" case puts an empty layer on top: a layer that ends up unused is still counted.
TEST(MapLayout, OversizedMapsRejected) {
    std::vector<std::string> many;
    for (int32_t i = 0; i < 385; i++) many.push_back(object("o", "tree"));
    std::vector<std::string> nodes;
    for (int32_t i = 0; i < 129; i++) nodes.push_back(object("n", "node"));
    const BadMapCase cases[] = {
        {"385 objects", mapJson({objectLayer("o", many)}), "layer o holds 385 objects, at most 384 fit"},
        {"385 objects below", mapJson({objectLayer("o", many), objectLayer("p", {})}),
         "holds 385 objects"},
        {"129 waypoints", mapJson({objectLayer("o", nodes)}), "more than 128 waypoints"},
        {"coll without tiles", mapJson({objectLayer("coll", {})}), "layer coll has no tile data"},
        {"visual without tiles", mapJson({"{\"type\":\"imagelayer\",\"name\":\"visual\"}"}),
         "layer visual has no tile data"},
        {"picture too wide", mapJson({}, 257, 3, 32), "larger than 8192 pixels"},
        {"picture too tall", mapJson({}, 4, 65, 128), "larger than 8192 pixels"},
    };
    for (const BadMapCase& c : cases) {
        BuiltLayout b(c.text);
        // A loaded map proves that the refusal below comes from buildMapLayout and not from the
        // loader.
        ASSERT_NE(b.loaded.map, nullptr) << c.what << b.loaded.output;
        EXPECT_FALSE(b.ok) << c.what;
        EXPECT_NE(b.output.find("Map test.json rejected: "), std::string::npos) << b.output;
        EXPECT_NE(b.output.find(c.reason), std::string::npos) << c.what << ": " << b.output;
    }
    // The limits themselves fit.
    many.pop_back();
    nodes.pop_back();
    BuiltLayout full(mapJson({objectLayer("o", many)}));
    EXPECT_TRUE(full.ok);
    EXPECT_EQ(full.layout.mapObjectCount, 384);
    BuiltLayout path(mapJson({objectLayer("o", nodes)}));
    EXPECT_TRUE(path.ok);
    EXPECT_EQ(path.layout.pathNodeCount, 128);
    BuiltLayout widest(mapJson({}, 256, 3, 32));
    EXPECT_TRUE(widest.ok);
}

// An object of any size and place, numbers written as given.
std::string placedObject(const char* type, const char* x, const char* y, const char* width = "32",
                         const char* height = "32") {
    // Numbers come in as text so that a case can write 1e12, 1e39 or a negative size. The fixed
    // name "far" is what the rejection message is checked for.
    return std::string("{\"name\":\"far\",\"type\":\"") + type + "\",\"x\":" + x + ",\"y\":" + y +
           ",\"width\":" + width + ",\"height\":" + height + "}";
}

TEST(MapLayout, ObjectsFarOutsideTheMapRejected) {
    // The map is 128 x 96 pixels: objects may reach one map size past each edge.
    struct Case {
        const char* what;
        std::string object;
        bool ok;
    };
    // Across, an object must start at -128 or later and end at 256 or earlier: 224 + 32 = 256
    // passes, 225 + 32 = 257 fails. Down, the range is -96 to 192, so 160 passes and 161 fails.
    // The rule covers trees as well as waypoints, and a negative size fails under the same message
    // wherever the object lies.
    const Case cases[] = {
        {"waypoint at x 1e12", placedObject("node", "1e12", "0"), false},
        {"waypoint far left", placedObject("node", "-129", "0"), false},
        {"waypoint far above", placedObject("node", "0", "-97"), false},
        {"object reaching past the right", placedObject("tree", "225", "0"), false},
        {"object reaching past the bottom", placedObject("tree", "0", "161"), false},
        {"negative width", placedObject("node", "0", "0", "-1"), false},
        {"negative height", placedObject("node", "0", "0", "32", "-5"), false},
        {"at the left and top limits", placedObject("node", "-128", "-96"), true},
        {"at the right and bottom limits", placedObject("node", "224", "160"), true},
        {"a waypoint just off the map", placedObject("node", "-24", "40"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The far object sits among good ones, in a layer before the path too.
        BuiltLayout b(mapJson({objectLayer("o", {object("A", "node"), c.object}), objectLayer("p", {})}));
        ASSERT_NE(b.loaded.map, nullptr) << b.loaded.output;
        EXPECT_EQ(b.ok, c.ok) << b.output;
        if (c.ok) continue;
        EXPECT_NE(b.output.find("Map test.json rejected: layer o object 1 (far) lies far outside the map"),
                  std::string::npos)
            << b.output;
    }
}

// ---- Loading into the game record ----------------------------------------------------------

struct MapFileFixture : ::testing::Test {
    // One file per process: CTest runs the cases side by side, and one of
    // them removes its file.
    std::string path = buildFolderPath("test_map_reload_" + std::to_string(getpid()) + ".json");
    void SetUp() override {
        ::testing::internal::CaptureStdout();
        // The game record is global, so the one left by an earlier case goes first. The new one
        // holds no map, which matters below: a failed first load ends the process, while a failed
        // later load returns false.
        freeGame();
        createGame();
        ::testing::internal::GetCapturedStdout();
    }
    // The result of remove is ignored, because some cases never write the file.
    void TearDown() override { remove(path.c_str()); }
};

// Three stages on one record: a first load, a run of broken files that must change nothing, and a
// valid file that must leave nothing of the first map behind.
TEST_F(MapFileFixture, LoadFillsTheRecordAndABrokenReloadKeepsIt) {
    writeTextOrFail(path, readTextFile("tests/data/map_small.json"));
    ASSERT_TRUE(loadMap(path.c_str()));
    // Kept to tell later whether the record still holds this very map and not an equal one loaded
    // again.
    TiledMap* first = game->map;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(game->tileSize, 32);
    EXPECT_EQ(game->mapWidth, 4);
    EXPECT_EQ(game->mapHeight, 3);
    EXPECT_EQ(game->mapObjectCount, 4);
    ASSERT_EQ(game->pathNodeCount, 3);
    for (int32_t i = 0; i < game->pathNodeCount; i++) {
        const MapObject* o = game->pathNodes[i].object;
        // The nodes must point into the record's own object table, within its used part. A pointer
        // left on the table of a separate layout would fail here.
        EXPECT_GE(o, &game->mapObjects[0]);
        EXPECT_LT(o, &game->mapObjects[game->mapObjectCount]);
    }
    EXPECT_STREQ(game->pathNodes[0].object->name, "A");
    Vec2 w = waypointOf(&game->pathNodes[1]);
    EXPECT_EQ(w.x, 112.0f);
    EXPECT_EQ(w.y, 80.0f);
    // The record shares the tile data of layer 1, the coll layer, instead of copying it, so the
    // map has to live as long as collCells is in use.
    EXPECT_EQ(game->collCells, first->layers[1].data);
    // From the grid 0 1 1 0 / 0 0 1 1 / 1 0 0 0: column 1 of row 0 holds 1 and is buildable,
    // column 0 of row 0 holds 0 and is not. Column 4 and row -1 lie off the map and answer false
    // instead of reading a neighbouring cell.
    EXPECT_TRUE(cellBuildable(1, 0));
    EXPECT_FALSE(cellBuildable(0, 0));
    EXPECT_TRUE(cellBuildable(0, 2));
    EXPECT_FALSE(cellBuildable(4, 0));
    EXPECT_FALSE(cellBuildable(0, -1));

    // The texts fail at different depths: bad JSON, 5 tiles for 12 cells and 1e39 in the loader, a
    // coll layer without tiles and a waypoint at 1e12 in the layout. A new map must pass both
    // stages before anything in the record is replaced.
    const std::string broken[] = {
        "{\"width\":4,",
        mapJson({tileLayer("visual"), tileLayer("coll", 5)}),
        mapJson({objectLayer("coll", {})}),
        mapJson({objectLayer("p", {object("A", "node"), placedObject("node", "1e12", "0")})}),
        mapJson({objectLayer("p", {placedObject("node", "1e39", "0")})}),
    };
    for (const std::string& text : broken) {
        writeTextOrFail(path, text);
        ::testing::internal::CaptureStdout();
        EXPECT_FALSE(loadMap(path.c_str()));
        std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("Map " + path + " rejected: "), std::string::npos) << out;
        EXPECT_NE(out.find("keeping the previous map"), std::string::npos) << out;
        // Pointer, count and last name together show that the old map was neither swapped nor
        // partly overwritten.
        EXPECT_EQ(game->map, first);
        EXPECT_EQ(game->pathNodeCount, 3);
        EXPECT_STREQ(game->pathNodes[2].object->name, "C");
    }

    // A valid reload replaces everything; no coll layer: nothing is buildable.
    writeTextOrFail(
        path, mapJson({tileLayer("visual", 20), objectLayer("p", {object("Z", "node", 32, 0)})}, 5, 4, 16));
    ASSERT_TRUE(loadMap(path.c_str()));
    EXPECT_NE(game->map, nullptr);
    EXPECT_EQ(game->tileSize, 16);
    EXPECT_EQ(game->mapWidth, 5);
    EXPECT_EQ(game->mapHeight, 4);
    // The layout leaves this null without a coll layer, but the record must not: after loadMap it
    // points at cells that all answer not buildable.
    ASSERT_NE(game->collCells, nullptr);
    for (int32_t row = 0; row < 4; row++)
        for (int32_t column = 0; column < 5; column++) EXPECT_FALSE(cellBuildable(column, row));
    ASSERT_EQ(game->pathNodeCount, 1);
    // 48 is the object's x of 32 plus half its width of 32.
    EXPECT_EQ(waypointOf(&game->pathNodes[0]).x, 48.0f);
    EXPECT_EQ(game->mapObjectCount, 1);
    // The first map filled four entries and this one fills one. The entries past the new count
    // have to be cleared too, not just left out of the count.
    EXPECT_FALSE(game->mapObjects[1].used);
}

// With no earlier map to keep, a bad file ends the program. The cases cover a refusal by the
// loader for short data, one by the layout, and one by the loader for a number no float can hold.
TEST_F(MapFileFixture, BrokenMapAtStartEndsWithTheReasonAndCodeOne) {
    const struct {
        const char* what;
        std::string text;
        const char* reason;
    } cases[] = {
        {"short tile layer", mapJson({tileLayer("visual", 3)}), "holds 3 tiles"},
        {"waypoint far away", mapJson({objectLayer("p", {placedObject("node", "1e12", "0")})}),
         "lies far outside the map"},
        {"number past the float range", mapJson({objectLayer("p", {placedObject("node", "0", "-1e39")})}),
         "\"y\" is not a finite number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeTextOrFail(path, c.text);
        // The block runs in a child process, and gtest matches the pattern against the child's
        // stderr. The rejection is printed to stdout, so dup2(2, 1) sends stdout there first;
        // without it the pattern would find nothing. The path is part of a regular expression,
        // where its dot matches any character.
        EXPECT_EXIT(
            {
                dup2(2, 1);
                loadMap(path.c_str());
            },
            ::testing::ExitedWithCode(1), "Map " + path + " rejected: .*" + c.reason);
    }
}

TEST_F(MapFileFixture, MissingMapAtStartEndsWithTheReasonAndCodeOne) {
    EXPECT_EXIT(
        {
            dup2(2, 1);
            loadMap("tests/data/no_map.json");
        },
        ::testing::ExitedWithCode(1), "Map tests/data/no_map.json rejected: the file is missing");
}

TEST_F(MapFileFixture, GeneratedMapHasAGridAndAPath) {
    // Asserted before the load because, as the case above shows, loadMap ends the process when the
    // first map is missing, and that would take the whole test run with it.
    ASSERT_TRUE(fileExists(mapPath)) << "build the brewfen_assets target first";
    ASSERT_TRUE(loadMap(mapPath));
    EXPECT_GT(game->tileSize, 0);
    // The map covers the window.
    EXPECT_GE(game->mapWidth * game->tileSize, 1280);
    EXPECT_GE(game->mapHeight * game->tileSize, 720);
    ASSERT_NE(game->collCells, nullptr);
    int32_t buildable = 0;
    // The comparison binds tighter than +=, so each non-zero cell adds 1 whatever its tile id.
    for (int32_t i = 0; i < game->mapWidth * game->mapHeight; i++) buildable += game->collCells[i] != 0;
    EXPECT_GT(buildable, 0);
    // Two waypoints are the fewest that give a stretch to walk.
    ASSERT_GE(game->pathNodeCount, 2);
    bool hasVisual = false, hasTop = false, hasColl = false;
    for (int32_t i = 0; i < game->map->layerCount; i++) {
        // Collected over all layers, so the test asks for the three names without fixing their
        // order.
        hasVisual |= strEquals(game->map->layers[i].name, "visual");
        hasTop |= strEquals(game->map->layers[i].name, "top");
        hasColl |= strEquals(game->map->layers[i].name, "coll");
    }
    EXPECT_TRUE(hasVisual);
    EXPECT_TRUE(hasTop);
    EXPECT_TRUE(hasColl);
    for (int32_t i = 0; i < game->pathNodeCount; i++) {
        Vec2 w = waypointOf(&game->pathNodes[i]);
        // Waypoints may start or end just off the map, but not far away.
        EXPECT_GT(w.x, -200.0f);
        // The bounds are the 1280 x 720 window with 200 pixels on each side: 1280 + 200 = 1480 and
        // 720 + 200 = 920. They do not grow with the map, so a larger generated map could need
        // wider ones.
        EXPECT_LT(w.x, 1480.0f);
        EXPECT_GT(w.y, -200.0f);
        EXPECT_LT(w.y, 920.0f);
    }
}
