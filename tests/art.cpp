// The generated art: the atlas and its description, the tileset and the
// Tiled map, and the generator's determinism. The files are made by the
// brewfen_assets target.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <stb_image.h>

namespace {

// A file that cannot be opened comes back as an empty string, with no error of its own; parseSpr,
// the JSON parse and the checks on generated files turn that into a failure. Binary mode keeps
// carriage returns in the text, so that parseSpr can find them.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The src rectangle is where the trimmed pixels lie in the atlas; the offsets place it inside the
// untrimmed box of fullWidth x fullHeight, which is what frames of one animation have in common.
struct SprFrame {
    std::string name;
    int srcX, srcY, srcWidth, srcHeight;
    int offsetX, offsetY, fullWidth, fullHeight;
};

// Parses by the format's rules: three lines per frame, "%d %d %d %d" on
// lines 2 and 3, a final line feed, no carriage returns.
bool parseSpr(const std::string& text, std::vector<SprFrame>& frames, std::string& error) {
    // The empty test has to come first, as back() needs at least one character. The final line
    // feed is also what lets the split below find an end for every line.
    if (text.empty() || text.back() != '\n') {
        error = "file does not end with a line feed";
        return false;
    }
    if (text.find('\r') != std::string::npos) {
        error = "carriage return in file";
        return false;
    }
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        // Never npos, because the text ends in a line feed. For "a\nb\n" the lines are "a" and
        // "b", and start stops at 4, the size of the text.
        size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    // Blank lines count too. A multiple of three keeps lines[i + 1] and lines[i + 2] in range
    // below.
    if (lines.size() % 3 != 0) {
        error = "line count is not a multiple of three";
        return false;
    }
    for (size_t i = 0; i < lines.size(); i += 3) {
        SprFrame f;
        f.name = lines[i];
        if (f.name.empty() || f.name.size() > 255) {
            error = "bad name line " + std::to_string(i);
            return false;
        }
        // Catches anything after the fourth number: "1 2 3 4" converts 4 items and passes, "1 2 3
        // 4 5" or a trailing space converts 5, and "1 2 3" only 3.
        char tail;
        if (sscanf(lines[i + 1].c_str(), "%d %d %d %d%c", &f.srcX, &f.srcY, &f.srcWidth, &f.srcHeight, &tail) != 4 ||
            sscanf(lines[i + 2].c_str(), "%d %d %d %d%c", &f.offsetX, &f.offsetY, &f.fullWidth, &f.fullHeight,
                   &tail) != 4) {
            error = "bad numbers for " + f.name;
            return false;
        }
        frames.push_back(f);
    }
    return true;
}

// Cuts at the last underscore: "enemy/enemy1_0" gives "enemy/enemy1" and "tower/tower1_" gives
// "tower/tower1". A name without one, such as "health", is returned whole.
std::string animationName(const std::string& frame) {
    size_t us = frame.rfind('_');
    return us == std::string::npos ? frame : frame.substr(0, us);
}

// Loads the description and the picture together; ok holds only when both succeeded, and when both
// fail the picture's error is the one kept. It owns the pixels and frees them in its destructor,
// so pass it by reference: a copy would free them a second time.
struct Atlas {
    std::vector<SprFrame> frames;
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    bool ok = false;
    std::string error;

    Atlas() {
        ok = parseSpr(readText("assets/sprites.spr"), frames, error);
        int channels = 0;
        // The last argument asks for four channels whatever the file holds, which is why at() can
        // step 4 bytes per pixel.
        pixels = stbi_load("assets/sprites.png", &width, &height, &channels, 4);
        if (!pixels) {
            ok = false;
            error = "cannot load assets/sprites.png";
        }
    }
    ~Atlas() { stbi_image_free(pixels); }
    const SprFrame* find(const std::string& name) const {
        for (const SprFrame& f : frames)
            if (f.name == name) return &f;
        return nullptr;
    }
    // Does no bounds check, so callers must keep x and y inside the picture. The cast makes the
    // offset a size_t before it is multiplied.
    const unsigned char* at(int x, int y) const { return pixels + ((size_t)y * width + x) * 4; }
};

// Loaded on the first call and shared by the tests of this process. The paths are relative, so the
// tests must run in the directory that holds assets.
const Atlas& atlas() {
    static Atlas a;
    return a;
}

// The names are compared exactly, so the trailing underscore of single pictures such as
// "tower/tower1_" is part of the name.
std::vector<std::string> requiredFrameNames() {
    std::vector<std::string> names;
    for (int e = 1; e <= 4; e++)
        for (int f = 0; f < 4; f++) names.push_back("enemy/enemy" + std::to_string(e) + "_" + std::to_string(f));
    for (const char* n : {"tower/tower1_", "tower/tower2_", "tower/bullet1_", "tower/bullet2_", "tower/damage_",
                          "tower/slow_", "tower/fireRate_", "tower/range_", "health", "money", "waves", "rune1",
                          "rune2", "titleText", "pear", "supportIcon", "jumpscare", "win", "particle/spark",
                          "particle/snow", "particle/splash", "rewardAFinal", "rewardBFinal", "rewardCFinal"})
        names.push_back(n);
    for (int t = 1; t <= 2; t++)
        for (int f = 0; f <= 4; f++) names.push_back("tower/tower" + std::to_string(t) + "Gun_" + std::to_string(f));
    for (int f = 0; f < 8; f++) names.push_back("tower/tower3_" + std::to_string(f));
    for (int f = 0; f < 4; f++) names.push_back("tower/bullet3_" + std::to_string(f));
    const struct {
        char letter;
        int layers;
    } rewards[] = {{'A', 16}, {'B', 17}, {'C', 18}};
    // Reward layers count from 1 and have no underscore: rewardA1 to rewardA16, rewardB1 to
    // rewardB17, rewardC1 to rewardC18.
    for (auto r : rewards)
        for (int i = 1; i <= r.layers; i++) names.push_back(std::string("reward") + r.letter + std::to_string(i));
    return names;
}

TEST(ArtAtlas, DescriptionParsesAndFramesLieInsideTheAtlas) {
    const Atlas& a = atlas();
    ASSERT_TRUE(a.ok) << a.error;
    // requiredFrameNames alone comes to 113 names (16 enemy frames, 24 single names, 10 gun, 8
    // tower3, 4 bullet3 and 51 reward layers), so 100 or fewer means a list cut short.
    ASSERT_GT(a.frames.size(), 100u);
    for (const SprFrame& f : a.frames) {
        SCOPED_TRACE(f.name);
        EXPECT_GT(f.srcWidth, 0);
        EXPECT_GT(f.srcHeight, 0);
        EXPECT_GE(f.srcX, 0);
        EXPECT_GE(f.srcY, 0);
        // Right and bottom edges are exclusive, so a frame may end exactly at the atlas's size.
        EXPECT_LE(f.srcX + f.srcWidth, a.width);
        EXPECT_LE(f.srcY + f.srcHeight, a.height);
        // The trimmed pixels sit inside the full box.
        EXPECT_GE(f.offsetX, 0);
        EXPECT_GE(f.offsetY, 0);
        EXPECT_LE(f.offsetX + f.srcWidth, f.fullWidth);
        EXPECT_LE(f.offsetY + f.srcHeight, f.fullHeight);
        EXPECT_EQ(f.name.find_first_of(" \t\r\n"), std::string::npos);
    }
}

TEST(ArtAtlas, EveryFrameTheGameDrawsIsPresentOnce) {
    const Atlas& a = atlas();
    ASSERT_TRUE(a.ok) << a.error;
    std::map<std::string, int> count;
    for (const SprFrame& f : a.frames) count[f.name]++;
    // Looking up a name the atlas lacks yields 0, so a missing frame fails here as well as one
    // listed twice. The loop after it extends the check to frames outside the required list.
    for (const std::string& name : requiredFrameNames()) EXPECT_EQ(count[name], 1) << name;
    for (auto& kv : count) EXPECT_EQ(kv.second, 1) << "duplicate frame " << kv.first;
}

TEST(ArtAtlas, SlotAnimationsHaveTheirFramesInPlayingOrder) {
    const Atlas& a = atlas();
    ASSERT_TRUE(a.ok) << a.error;
    const struct {
        const char* name;
        int frames;
    } slots[] = {{"enemy/enemy1", 4},  {"enemy/enemy2", 4},   {"enemy/enemy3", 4},   {"enemy/enemy4", 4},
                 {"tower/bullet3", 4}, {"tower/tower3", 8},   {"tower/tower1Gun", 5}, {"tower/tower2Gun", 5}};
    for (auto slot : slots) {
        SCOPED_TRACE(slot.name);
        // Collected in file order, which the loop below compares with the numbering. The pointers
        // stay valid because the shared atlas is never changed.
        std::vector<const SprFrame*> members;
        for (const SprFrame& f : a.frames)
            if (animationName(f.name) == slot.name) members.push_back(&f);
        // Stops the test on a wrong count, since the loop below indexes members up to slot.frames.
        ASSERT_EQ((int)members.size(), slot.frames);
        for (int i = 0; i < slot.frames; i++) {
            // File order is playing order: suffixes count up from 0.
            EXPECT_EQ(members[i]->name, std::string(slot.name) + "_" + std::to_string(i));
            // All frames of an animation share one full box, so they do not jump.
            EXPECT_EQ(members[i]->fullWidth, members[0]->fullWidth);
            EXPECT_EQ(members[i]->fullHeight, members[0]->fullHeight);
        }
    }
}

TEST(ArtAtlas, FramesHaveTheirIntendedSizes) {
    const Atlas& a = atlas();
    ASSERT_TRUE(a.ok) << a.error;
    // name, then the range that the visible (trimmed) size must fall into.
    const struct {
        const char* name;
        int minW, maxW, minH, maxH;
    } sizes[] = {
        {"enemy/enemy1_0", 28, 44, 32, 48}, {"enemy/enemy2_0", 36, 56, 38, 58}, {"enemy/enemy3_0", 18, 38, 24, 42},
        {"enemy/enemy4_0", 28, 48, 32, 50}, {"tower/tower1_", 32, 44, 32, 44},  {"tower/tower2_", 32, 44, 32, 44},
        {"tower/bullet1_", 8, 20, 8, 20},   {"tower/bullet2_", 10, 22, 10, 22}, {"tower/damage_", 36, 52, 36, 52},
        {"health", 20, 32, 20, 32},         {"money", 20, 32, 20, 32},          {"waves", 20, 32, 20, 32},
        {"rune1", 560, 700, 560, 700},      {"jumpscare", 450, 700, 450, 700},  {"win", 420, 600, 150, 260},
    };
    for (auto s : sizes) {
        const SprFrame* f = a.find(s.name);
        ASSERT_NE(f, nullptr) << s.name;
        EXPECT_GE(f->srcWidth, s.minW) << s.name;
        EXPECT_LE(f->srcWidth, s.maxW) << s.name;
        EXPECT_GE(f->srcHeight, s.minH) << s.name;
        EXPECT_LE(f->srcHeight, s.maxH) << s.name;
    }
    // Reward layers of one character share one full box so they stack.
    for (char letter : {'A', 'B', 'C'}) {
        const SprFrame* first = a.find(std::string("reward") + letter + "1");
        ASSERT_NE(first, nullptr);
        EXPECT_GE(first->fullWidth, 240);
        EXPECT_GE(first->fullHeight, 340);
        // Sixteen is the number of layers that all three characters reach; layer 1 is the one the
        // others are measured against.
        for (int i = 2; i <= 16; i++) {
            const SprFrame* f = a.find(std::string("reward") + letter + std::to_string(i));
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(f->fullWidth, first->fullWidth);
            EXPECT_EQ(f->fullHeight, first->fullHeight);
        }
    }
}

TEST(ArtAtlas, PackedFramesKeepTransparentPadding) {
    const Atlas& a = atlas();
    ASSERT_TRUE(a.ok) << a.error;
    const int pad = 2;
    // Grown rectangles never overlap, and the border ring of each is clear.
    for (size_t i = 0; i < a.frames.size(); i++) {
        const SprFrame& f = a.frames[i];
        for (size_t j = i + 1; j < a.frames.size(); j++) {
            const SprFrame& g = a.frames[j];
            // Being separate on one axis is enough. Both frames are grown by 2, so the gap must be
            // at least 4 pixels: a frame ending at x = 30 grows to 32, and its neighbour can start
            // no earlier than 34.
            bool apart = f.srcX + f.srcWidth + pad <= g.srcX - pad || g.srcX + g.srcWidth + pad <= f.srcX - pad ||
                         f.srcY + f.srcHeight + pad <= g.srcY - pad || g.srcY + g.srcHeight + pad <= f.srcY - pad;
            EXPECT_TRUE(apart) << f.name << " and " << g.name;
        }
        // Counting lets a frame report one failure rather than one for each stained pixel.
        int clear = 0, checked = 0;
        for (int y = f.srcY - pad; y < f.srcY + f.srcHeight + pad; y++)
            for (int x = f.srcX - pad; x < f.srcX + f.srcWidth + pad; x++) {
                bool inside = x >= f.srcX && y >= f.srcY && x < f.srcX + f.srcWidth && y < f.srcY + f.srcHeight;
                // The bounds test must come before at(). It also means that a frame at the atlas's
                // border needs no ring on that side.
                if (inside || x < 0 || y < 0 || x >= a.width || y >= a.height) continue;
                checked++;
                clear += a.at(x, y)[3] == 0;
            }
        EXPECT_EQ(clear, checked) << f.name;
    }
}

TEST(ArtAtlas, PixelsUseStraightAlpha) {
    const Atlas& a = atlas();
    ASSERT_TRUE(a.ok) << a.error;
    // Soft white glows: premultiplied pixels could never be brighter than
    // their alpha; straight ones keep their full colour.
    for (const char* name : {"particle/spark", "enemy/enemy1_0", "tower/bullet1_"}) {
        const SprFrame* f = a.find(name);
        ASSERT_NE(f, nullptr) << name;
        int faint = 0, bright = 0;
        for (int y = f->srcY; y < f->srcY + f->srcHeight; y++)
            for (int x = f->srcX; x < f->srcX + f->srcWidth; x++) {
                const unsigned char* p = a.at(x, y);
                // Only faint pixels tell the two kinds apart. White at alpha 50 is stored as 255
                // when straight, well above 50 + 40, but as 50 when premultiplied. Fully
                // transparent pixels say nothing.
                if (p[3] == 0 || p[3] > 100) continue;
                faint++;
                bright += std::max(p[0], std::max(p[1], p[2])) > p[3] + 40;
            }
        EXPECT_GT(faint, 0) << name;
        // More than half of the faint pixels must be bright; darker colours in the picture may
        // account for the rest.
        EXPECT_GT(bright * 2, faint) << name;
    }
}

// --- the map ------------------------------------------------------------------------

struct Rect {
    // Pixels of the 1280 x 720 screen. The overlap tests compare strictly, so a cell that only
    // touches an edge does not count as covered.
    double x0, y0, x1, y1;
};
// Screen areas covered by windows and the reward picture during play.
const Rect coveredAreas[] = {
    {5, 255, 370, 470}, {5, 490, 330, 720}, {950, 590, 1280, 720}, {603, 388, 883, 720}};

// The map as parsed, with its tile layers by name, the waypoints in pixels and the cells walked
// between them. ok says that the file parsed and has layers, not that the layers have the right
// size; tests that index a layer rely on its length being 32 x 18.
struct MapData {
    nlohmann::json doc;
    std::vector<int> visual, coll, top;
    std::vector<std::pair<double, double>> waypoints;
    std::vector<std::pair<int, int>> pathCells;  // walking order
    bool ok = false;

    MapData() {
        // The false turns exceptions off: a missing or malformed file gives a discarded value, and
        // ok stays false.
        doc = nlohmann::json::parse(readText("assets/maps/home.json"), nullptr, false);
        if (doc.is_discarded() || !doc.contains("layers")) return;
        for (auto& layer : doc["layers"]) {
            std::string name = layer.value("name", "");
            // Tile layers carry data; the object layer does not and is read separately below.
            if (layer.contains("data")) {
                std::vector<int> ids = layer["data"].get<std::vector<int>>();
                if (name == "visual") visual = ids;
                if (name == "coll") coll = ids;
                if (name == "top") top = ids;
            }
        }
        // Takes the waypoints from the last layer, so the object layer must stay at the end of the
        // file; the layer order test checks that it does.
        auto& objects = doc["layers"].back()["objects"];
        // Each object of type "node" gives a waypoint at the centre of its rectangle. File order
        // is kept and becomes the walking order.
        for (auto& o : objects)
            if (o.value("type", "") == "node")
                waypoints.push_back({o["x"].get<double>() + o["width"].get<double>() / 2,
                                     o["y"].get<double>() + o["height"].get<double>() / 2});
        for (size_t i = 0; i + 1 < waypoints.size(); i++) {
            // The cast applies before the division, so this is whole-number division: x = 130.5
            // becomes 130, then column 3.
            int c0 = (int)waypoints[i].first / 40, r0 = (int)waypoints[i].second / 40;
            int c1 = (int)waypoints[i + 1].first / 40, r1 = (int)waypoints[i + 1].second / 40;
            // The sign of the difference, as a step of -1, 0 or 1: from column 2 to column 7 dc is
            // 1, and with the row unchanged dr is 0.
            int dc = (c1 > c0) - (c1 < c0), dr = (r1 > r0) - (r1 < r0);
            // Ends only when column and row match the goal at the same step, so a leg must run
            // along a row, a column or an exact diagonal.
            for (int c = c0, r = r0;; c += dc, r += dr) {
                // A leg begins on the cell where the one before it ended, and this keeps that
                // corner from being entered twice. (1,1) to (3,1) to (3,2) gives (1,1), (2,1),
                // (3,1), (3,2). A cell that the path crosses again later is listed again.
                if (pathCells.empty() || pathCells.back() != std::make_pair(c, r)) pathCells.push_back({c, r});
                if (c == c1 && r == r1) break;
            }
        }
        ok = true;
    }
};

const MapData& mapData() {
    static MapData m;
    return m;
}

TEST(ArtMap, LayersAreVisualCollTopThenTheWaypoints) {
    const MapData& m = mapData();
    ASSERT_TRUE(m.ok);
    // 32 x 18 cells of 40 pixels make 1280 x 720, the numbers the other map tests have written
    // out. A change here means changing those too.
    EXPECT_EQ(m.doc["tilewidth"], 40);
    EXPECT_EQ(m.doc["tileheight"], 40);
    EXPECT_EQ(m.doc["width"], 32);
    EXPECT_EQ(m.doc["height"], 18);
    auto& layers = m.doc["layers"];
    ASSERT_EQ(layers.size(), 4u);
    const char* names[3] = {"visual", "coll", "top"};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(layers[i]["name"], names[i]);
        EXPECT_EQ(layers[i]["type"], "tilelayer");
        ASSERT_TRUE(layers[i]["data"].is_array()) << names[i];
        EXPECT_EQ(layers[i]["data"].size(), 32u * 18u) << names[i];
        for (auto& id : layers[i]["data"]) EXPECT_TRUE(id.is_number_integer());
    }
    EXPECT_EQ(layers[3]["type"], "objectgroup");
    ASSERT_EQ(m.doc["tilesets"].size(), 1u);
    // With the first id at 1, 0 is left to mean an empty cell and id - 1 is the tile's index in
    // the tileset.
    EXPECT_EQ(m.doc["tilesets"][0]["firstgid"], 1);
    // Relative to the map's own folder, so from assets/maps it leads to assets/tileset.png.
    EXPECT_EQ(m.doc["tilesets"][0]["image"], "../tileset.png");
}

TEST(ArtMap, TileIdsPointIntoTheTileset) {
    const MapData& m = mapData();
    ASSERT_TRUE(m.ok);
    auto& ts = m.doc["tilesets"][0];
    int w = 0, h = 0, channels = 0;
    // Reads the size from the picture's header without decoding its pixels.
    ASSERT_TRUE(stbi_info("assets/tileset.png", &w, &h, &channels));
    EXPECT_EQ(ts["imagewidth"], w);
    EXPECT_EQ(ts["imageheight"], h);
    int columns = ts["columns"], count = ts["tilecount"];
    EXPECT_EQ(columns, w / 40);
    EXPECT_LE(count, columns * (h / 40));
    for (const std::vector<int>* layer : {&m.visual, &m.coll, &m.top})
        for (int id : *layer) {
            // 0 is an empty cell and count is the last tile. Tiled marks flipped tiles in the top
            // bits of an id, so these bounds rule those out as well.
            EXPECT_GE(id, 0);
            EXPECT_LE(id, count);
        }
    // The ground is drawn everywhere.
    for (int id : m.visual) EXPECT_GT(id, 0);
}

TEST(ArtMap, PathRunsFromAnEdgeThroughTheWindowWithTurns) {
    const MapData& m = mapData();
    ASSERT_TRUE(m.ok);
    ASSERT_GE(m.waypoints.size(), 2u);
    double length = 0;
    int turns = 0;
    for (size_t i = 0; i < m.waypoints.size(); i++) {
        auto p = m.waypoints[i];
        EXPECT_GE(p.first, 0);
        // The upper bounds are exclusive so that every waypoint falls in a cell of the grid: 1279
        // / 40 is column 31, the last one, while 1280 would give 32.
        EXPECT_LT(p.first, 1280);
        EXPECT_GE(p.second, 0);
        EXPECT_LT(p.second, 720);
        if (i == 0) continue;
        auto q = m.waypoints[i - 1];
        // Legs run along rows or columns, so enemies stay on the path tiles.
        EXPECT_TRUE(p.first == q.first || p.second == q.second) << "leg " << i;
        length += std::hypot(p.first - q.first, p.second - q.second);
        if (i >= 2) {
            auto o = m.waypoints[i - 2];
            // A leg is horizontal when y stays the same, and a turn is a change between two legs
            // in a row: (0,100), (200,100), (200,300) has one. Legs that go straight on add none.
            bool wasHorizontal = q.second == o.second, isHorizontal = p.second == q.second;
            turns += wasHorizontal != isHorizontal;
        }
    }
    auto start = m.waypoints.front();
    // Within 20 pixels, half a tile, of one of the four screen edges.
    EXPECT_TRUE(start.first < 20 || start.first > 1260 || start.second < 20 || start.second > 700);
    EXPECT_GE(length, 2500);
    EXPECT_GE(turns, 5);
    // The path never runs under a window or the reward picture.
    for (auto cell : m.pathCells)
        for (const Rect& r : coveredAreas) {
            // The cell's rectangle in pixels. Column 9 spans 360 to 400 and so reaches into an
            // area that ends at 370; column 10 starts clear of it.
            double x0 = cell.first * 40.0, y0 = cell.second * 40.0;
            EXPECT_FALSE(x0 < r.x1 && x0 + 40 > r.x0 && y0 < r.y1 && y0 + 40 > r.y0)
                << "path cell " << cell.first << "," << cell.second;
        }
}

TEST(ArtMap, BuildableCellsLieBesideThePathAndInTheOpen) {
    const MapData& m = mapData();
    ASSERT_TRUE(m.ok);
    ASSERT_EQ(m.coll.size(), 32u * 18u);
    std::set<std::pair<int, int>> path(m.pathCells.begin(), m.pathCells.end());
    int buildable = 0;
    std::set<size_t> servedStretches;
    for (int r = 0; r < 18; r++)
        for (int c = 0; c < 32; c++) {
            // A tile in coll, whichever it is, marks a cell to build on; 0 means no building
            // there.
            if (m.coll[r * 32 + c] == 0) continue;
            buildable++;
            SCOPED_TRACE("cell " + std::to_string(c) + "," + std::to_string(r));
            EXPECT_EQ(path.count({c, r}), 0u);
            for (const Rect& a : coveredAreas)
                EXPECT_FALSE(c * 40.0 < a.x1 && c * 40.0 + 40 > a.x0 && r * 40.0 < a.y1 && r * 40.0 + 40 > a.y0);
            // Beside includes the diagonal neighbours. The path cell itself would pass this
            // distance test too, which is why it is ruled out separately above.
            bool beside = false;
            for (size_t i = 0; i < m.pathCells.size(); i++)
                if (std::abs(m.pathCells[i].first - c) <= 1 && std::abs(m.pathCells[i].second - r) <= 1) {
                    beside = true;
                    // Maps a position on the path to one of eight equal stretches, 0 to 7: of 100
                    // cells, number 12 falls in stretch 0, number 13 in stretch 1 and number 99 in
                    // stretch 7. The loop goes on after a match because one cell can serve several
                    // stretches.
                    servedStretches.insert(i * 8 / m.pathCells.size());
                }
            EXPECT_TRUE(beside);
        }
    EXPECT_GE(buildable, 60);
    // Every eighth of the path has somewhere to build beside it.
    EXPECT_EQ(servedStretches.size(), 8u);
}

TEST(ArtMap, TopLayerNeverHidesMoreThanOnePathTileInARow) {
    const MapData& m = mapData();
    ASSERT_TRUE(m.ok);
    int w = 0, h = 0, channels = 0;
    unsigned char* tiles = stbi_load("assets/tileset.png", &w, &h, &channels, 4);
    ASSERT_NE(tiles, nullptr);
    int columns = w / 40;
    int run = 0, longest = 0;
    for (auto cell : m.pathCells) {
        int id = m.top[cell.second * 32 + cell.first];
        bool hidden = false;
        if (id > 0) {
            // Finds the tile's corner in the tileset. With 10 columns, id 13 has index 12, so
            // column 2 and row 1, at pixel (80, 40).
            int tx = (id - 1) % columns * 40, ty = (id - 1) / columns * 40, solid = 0;
            for (int y = 0; y < 40; y++)
                for (int x = 0; x < 40; x++) solid += tiles[((size_t)(ty + y) * w + tx + x) * 4 + 3] > 128;
            // Hidden means that more than a quarter of the tile, over 400 of its 1600 pixels, is
            // more than half opaque.
            hidden = solid > 40 * 40 / 4;
        }
        // Counts neighbours in walking order, so any uncovered path cell starts the count again.
        run = hidden ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    stbi_image_free(tiles);
    EXPECT_LE(longest, 1);
}

TEST(ArtMap, TiledOpensAndExportsTheMap) {
    char out[64];
    // The process id keeps test runs at the same time from writing to one file.
    snprintf(out, sizeof(out), "/tmp/brewfen_art_tiled_%d.json", (int)getpid());
    // The offscreen platform lets Tiled run without a display. The test needs the tiled command on
    // the path; without it the shell returns an error and the assertion shows the command.
    std::string command = std::string("QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=/tmp tiled --export-map json "
                                      "assets/maps/home.json ") + out + " >/dev/null 2>&1";
    ASSERT_EQ(system(command.c_str()), 0) << command;
    nlohmann::json exported = nlohmann::json::parse(readText(out), nullptr, false);
    // Removed before the checks that follow, as a failed assertion would leave the function first.
    remove(out);
    ASSERT_FALSE(exported.is_discarded());
    const MapData& m = mapData();
    ASSERT_TRUE(m.ok);
    ASSERT_EQ(exported["layers"].size(), 4u);
    for (int i = 0; i < 4; i++) EXPECT_EQ(exported["layers"][i]["name"], m.doc["layers"][i]["name"]);
    EXPECT_EQ(exported["layers"][1]["data"], m.doc["layers"][1]["data"]);
    // waypoints counts only objects of type "node", so equal numbers also mean that the layer
    // holds nothing else.
    EXPECT_EQ(exported["layers"][3]["objects"].size(), m.waypoints.size());
}

// --- the desktop icon --------------------------------------------------------------------

// The same picture drawn at 256 and 64 pixels: a rounded tile with clear
// corners, the white ghost in the middle, and the two sizes alike when the
// big one is averaged down.
TEST(ArtIcon, TileAtBothSizesWithTheGhostInTheMiddle) {
    struct Icon {
        int size;
        std::vector<uint8_t> px;
        const uint8_t* at(int x, int y) const { return &px[((size_t)y * size + x) * 4]; }
    } icons[] = {{256, {}}, {64, {}}};
    for (Icon& icon : icons) {
        SCOPED_TRACE(icon.size);
        std::string path = "assets/icons/brewfen" + std::to_string(icon.size) + ".png";
        int w = 0, h = 0, channels = 0;
        unsigned char* pixels = stbi_load(path.c_str(), &w, &h, &channels, 4);
        ASSERT_NE(pixels, nullptr) << path;
        EXPECT_EQ(w, icon.size);
        EXPECT_EQ(h, icon.size);
        // channels tells what the file itself stores, although the pixels come back as RGBA either
        // way; so the icon must really have an alpha channel.
        EXPECT_EQ(channels, 4);
        // Copied and freed at once, so that the assertions below can leave the test without
        // leaking the picture.
        icon.px.assign(pixels, pixels + (size_t)w * h * 4);
        stbi_image_free(pixels);
        // Repeats the size check as an assertion, because at() uses icon.size as the row length
        // and would read wrong pixels, or past the end, in a picture of another size.
        ASSERT_EQ(w, icon.size);
        ASSERT_EQ(h, icon.size);
        struct Spot {
            int x, y;
        };
        const int last = icon.size - 1;
        const Spot corners[] = {{0, 0}, {last, 0}, {0, last}, {last, last}};
        for (const Spot& p : corners) EXPECT_EQ(icon.at(p.x, p.y)[3], 0) << p.x << ", " << p.y;
        // Inside the tile everything is opaque: the middle of each edge.
        const int mid = icon.size / 2, inset = icon.size / 16;
        // The inset grows with the icon: 16 pixels at size 256 and 4 at size 64.
        const Spot edges[] = {{mid, inset}, {inset, mid}, {last - inset, mid}, {mid, last - inset}};
        for (const Spot& p : edges) EXPECT_EQ(icon.at(p.x, p.y)[3], 255) << p.x << ", " << p.y;
        // The ghost's pale body just below the middle.
        const uint8_t* ghost = icon.at(icon.size * 118 / 256, icon.size * 150 / 256);
        // The sampled spot scales with the icon as well: (118, 150) at 256, and (29, 37) at 64
        // after whole-number division.
        EXPECT_GT(ghost[0], 170);
        EXPECT_GT(ghost[1], 170);
        EXPECT_GT(ghost[2], 190);
    }
    ASSERT_EQ(icons[0].px.size(), 256u * 256 * 4);
    ASSERT_EQ(icons[1].px.size(), 64u * 64 * 4);
    double difference = 0;
    for (int y = 0; y < 64; y++) {
        for (int x = 0; x < 64; x++) {
            for (int c = 0; c < 4; c++) {
                // Averages the 4 x 4 block of the big icon that covers one pixel of the small one;
                // small pixel (1, 0) is compared with big columns 4 to 7, rows 0 to 3.
                double sum = 0;
                for (int dy = 0; dy < 4; dy++)
                    for (int dx = 0; dx < 4; dx++) sum += icons[0].at(x * 4 + dx, y * 4 + dy)[c];
                difference += std::fabs(sum / 16.0 - icons[1].at(x, y)[c]);
            }
        }
    }
    // The mean difference per channel value, on the scale of 0 to 255. A few edge pixels may
    // differ more.
    EXPECT_LT(difference / (64.0 * 64 * 4), 12.0);
}

// --- the files -----------------------------------------------------------------------------

// The filter byte of every row of a PNG's image data, or why it could not be read.
std::vector<int> pngRowFilters(const std::string& bytes, std::string& error) {
    // PNG numbers are big-endian. The cast to uint8_t comes first because char may be signed, and
    // a byte of 0x80 or more would otherwise spread its sign over the upper bits. Needs four
    // readable bytes at the position.
    auto be32 = [&](size_t at) {
        return (uint32_t)(uint8_t)bytes[at] << 24 | (uint32_t)(uint8_t)bytes[at + 1] << 16 |
               (uint32_t)(uint8_t)bytes[at + 2] << 8 | (uint32_t)(uint8_t)bytes[at + 3];
    };
    std::vector<int> filters;
    if (bytes.size() < 8 || bytes.compare(1, 3, "PNG") != 0) {
        error = "not a PNG";
        return filters;
    }
    uint32_t width = 0, height = 0;
    std::string data;
    // Walks the chunks after the 8-byte signature. Each has 4 bytes of length, 4 of type, the data
    // and 4 of checksum, hence 12 plus the length; the checksum is not verified.
    for (size_t at = 8; at + 12 <= bytes.size();) {
        uint32_t length = be32(at);
        std::string type = bytes.substr(at + 4, 4);
        // A chunk that claims more than the file holds ends the walk, and substr never sees a
        // false length. What was gathered so far must then still pass the size check below.
        if (at + 12 + length > bytes.size()) break;
        if (type == "IHDR") {
            width = be32(at + 8);
            height = be32(at + 12);
        }
        // The image data may be split over several IDAT chunks that form a single zlib stream, so
        // they are joined before inflating.
        if (type == "IDAT") data += bytes.substr(at + 8, length);
        at += 12 + length;
    }
    int size = 0;
    char* raw = stbi_zlib_decode_malloc(data.data(), (int)data.size(), &size);
    // Each row is one filter byte and then 4 bytes per pixel: 1025 bytes for a width of 256.
    size_t stride = (size_t)width * 4 + 1;
    // The exact size keeps the reads of raw[y * stride] in bounds and turns away pictures of other
    // pixel formats. free accepts the null of a failed inflate.
    if (!raw || width == 0 || (size_t)size != stride * height) {
        error = "image data does not inflate to the rows of an RGBA picture";
        free(raw);
        return filters;
    }
    for (uint32_t y = 0; y < height; y++) filters.push_back(raw[y * stride]);
    free(raw);
    return filters;
}

// Rows undone by no filter decode fastest, and the atlas is decoded
// before the title can show.
TEST(ArtFiles, PicturesAreWrittenWithUnfilteredRows) {
    for (const char* file : {"assets/sprites.png", "assets/tileset.png", "assets/icons/brewfen256.png"}) {
        std::string error;
        std::vector<int> filters = pngRowFilters(readText(file), error);
        ASSERT_FALSE(filters.empty()) << file << ": " << error;
        int filtered = 0;
        for (int f : filters) filtered += f != 0;
        EXPECT_EQ(filtered, 0) << file << ": rows with a filter, of " << filters.size();
    }
}

// --- determinism -----------------------------------------------------------------------

TEST(ArtGenerator, TwoRunsWriteTheSameBytes) {
    std::string generator = std::string(BREWFEN_BUILD_DIR) + "/artgen";
    // Names the missing program directly, rather than leaving a failed shell command to explain.
    ASSERT_EQ(access(generator.c_str(), X_OK), 0) << generator;
    std::string dirs[2];
    for (int run = 0; run < 2; run++) {
        // Process id and run number give each run a directory of its own, so neither can read or
        // overwrite what the other wrote.
        dirs[run] = "/tmp/brewfen_art_" + std::to_string(getpid()) + "_" + std::to_string(run);
        std::string command = generator + " " + dirs[run] + " " + dirs[run] + "/review >/dev/null";
        ASSERT_EQ(system(command.c_str()), 0) << command;
    }
    for (const char* file : {"sprites.png", "sprites.spr", "tileset.png", "maps/home.json", "icons/brewfen256.png",
                             "icons/brewfen64.png"}) {
        std::string a = readText(dirs[0] + "/" + file), b = readText(dirs[1] + "/" + file);
        // Needed beside the comparison: two files that could not be read are both empty and would
        // count as equal.
        EXPECT_FALSE(a.empty()) << file;
        // Compared inside EXPECT_TRUE so that a mismatch prints the file's name and not the binary
        // contents.
        EXPECT_TRUE(a == b) << file;
        // The build's own copy matches too.
        EXPECT_TRUE(a == readText(std::string("assets/") + file)) << file;
    }
    for (const std::string& d : dirs) {
        std::string command = "rm -rf " + d;
        EXPECT_EQ(system(command.c_str()), 0);
    }
}

}  // namespace
