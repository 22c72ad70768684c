// The folders under src/ include downward only: the engine folders know
// nothing of the game's tables, and the tables nothing of the game. Inside
// the game the simulation knows nothing of the drawing, the drawing nothing
// of the GUI, and the frame file sits on top of all three.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Layer {
    const char* folder;
    std::set<std::string> mayInclude;  // besides itself
};

const std::set<std::string> engineFolders = {"plat", "math", "renderer", "audio", "catalog", "save", "particles"};

std::set<std::string> engineAnd(std::set<std::string> more) {
    more.insert(engineFolders.begin(), engineFolders.end());
    return more;
}

// Every folder of src/ with the folders it may include from. A new folder
// has to be placed here before it can be included from anywhere.
const std::vector<Layer> layers = {
    {"math", {}},
    {"plat", {"math"}},
    {"renderer", {"plat", "math"}},
    {"audio", {"plat", "math"}},
    {"catalog", {"plat", "math"}},
    {"save", {"plat", "math"}},
    {"particles", {"plat", "math", "renderer", "catalog"}},
    {"levels", engineAnd({})},
    // The simulation: what a step, a save and a replay need. No drawing,
    // sound or GUI.
    {"game/sim", {"plat", "math", "catalog", "save", "levels"}},
    {"game/view", engineAnd({"levels", "game/sim"})},
    {"game/ui", engineAnd({"levels", "game/sim", "game/view"})},
    // The frame file and its header.
    {"game", engineAnd({"levels", "game/sim", "game/view", "game/ui"})},
};

// Headers of the drawing, sound and GUI libraries, which the simulation never
// includes.
const char* const presentationHeaders[] = {"imgui", "SDL", "GL/", "AL/", "backends/", "stb_truetype"};


// The folder a file of src/ belongs to: its first folder, or for the game
// its floor (game/sim, game/view, game/ui, or game for the frame itself).
std::string floorOf(const std::string& relative) {
    fs::path path(relative);
    auto part = path.begin();
    if (part == path.end()) return "";
    std::string first = part->string();
    if (++part == path.end()) return "";  // a file directly in src/
    std::string second = part->string();
    if (first == "game" && fs::is_directory(fs::path(BREWFEN_SOURCE_DIR) / "src" / "game" / second))
        return first + "/" + second;
    return first;
}

const Layer* layerOf(const std::string& folder) {
    for (const Layer& l : layers)
        if (folder == l.folder) return &l;
    return nullptr;
}

// The name an include line includes, quoted or bracketed, or "" for any
// other line.
std::string includedName(const std::string& line) {
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line.compare(at, 8, "#include") != 0) return "";
    size_t open = line.find_first_of("\"<", at);
    if (open == std::string::npos) return "";
    size_t close = line.find(line[open] == '"' ? '"' : '>', open + 1);
    if (close == std::string::npos) return "";
    return line.substr(open + 1, close - open - 1);
}

// The folder of a quoted include naming one of the folders of src/, or ""
// for any other line (system and library headers, same-folder names).
std::string includedFolder(const std::string& line) {
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line.compare(at, 8, "#include") != 0) return "";
    if (line.find('"', at) == std::string::npos) return "";
    std::string name = includedName(line);
    if (name.find('/') == std::string::npos) return "";
    std::string folder = name.substr(0, name.find('/'));
    if (!fs::is_directory(fs::path(BREWFEN_SOURCE_DIR) / "src" / folder)) return "";
    return floorOf(name);
}

// Whether a file in folder from may include a header of folder to.
bool includeAllowed(const std::string& from, const std::string& to) {
    if (from == to) return true;
    const Layer* layer = layerOf(from);
    return layer && layer->mayInclude.count(to) > 0;
}

}  // namespace

TEST(Layering, TheTableAllowsOnlyDownwardIncludes) {
    struct Case {
        const char* from;
        const char* to;
        bool allowed;
    };
    const Case cases[] = {
        {"game", "levels", true},     {"game", "particles", true}, {"levels", "audio", true},
        {"particles", "renderer", true}, {"renderer", "renderer", true},
        {"levels", "game", false},    {"audio", "levels", false},  {"particles", "game", false},
        {"plat", "renderer", false},  {"math", "plat", false},     {"save", "game", false},
        {"catalog", "levels", false}, {"tools", "math", false},
        {"game/sim", "levels", true},  {"game/sim", "save", true},   {"game/view", "game/sim", true},
        {"game/ui", "game/view", true}, {"game", "game/ui", true},    {"game/ui", "renderer", true},
        {"game/sim", "game/view", false}, {"game/sim", "game/ui", false}, {"game/sim", "game", false},
        {"game/sim", "renderer", false}, {"game/sim", "audio", false}, {"game/sim", "particles", false},
        {"game/view", "game/ui", false}, {"game/view", "game", false}, {"game/ui", "game", false},
        {"levels", "game/sim", false},
    };
    for (const Case& c : cases) EXPECT_EQ(includeAllowed(c.from, c.to), c.allowed) << c.from << " -> " << c.to;

    EXPECT_EQ(includedFolder("#include \"game/frame.h\""), "game");
    EXPECT_EQ(includedFolder("#include \"game/sim/game.h\""), "game/sim");
    EXPECT_EQ(includedFolder("#include \"game/view/world.h\""), "game/view");
    EXPECT_EQ(includedFolder("  #include \"levels/rewards.h\"  // tables"), "levels");
    EXPECT_EQ(includedFolder("#include \"imgui.h\""), "");
    EXPECT_EQ(includedFolder("#include <stdio.h>"), "");
    EXPECT_EQ(includedFolder("#include \"backends/imgui_impl_sdl.h\""), "");
    EXPECT_EQ(includedFolder("// #include \"game/frame.h\""), "");
    EXPECT_EQ(includedName("#include <SDL2/SDL.h>"), "SDL2/SDL.h");
    EXPECT_EQ(includedName("#include \"imgui.h\"  // GUI"), "imgui.h");

    EXPECT_EQ(floorOf("game/sim/towers.cpp"), "game/sim");
    EXPECT_EQ(floorOf("game/frame.cpp"), "game");
    EXPECT_EQ(floorOf("renderer/draw.cpp"), "renderer");
    EXPECT_EQ(floorOf("main.cpp"), "");
}

TEST(Layering, EveryIncludeUnderSrcPointsDown) {
    fs::path src = fs::path(BREWFEN_SOURCE_DIR) / "src";
    int32_t files = 0, checked = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(src)) {
        if (!entry.is_regular_file()) continue;
        std::string ext = entry.path().extension().string();
        if (ext != ".cpp" && ext != ".h") continue;
        fs::path relative = fs::relative(entry.path(), src);
        // Files directly in src/ (the entry point) sit above every folder.
        if (relative.parent_path().empty()) continue;
        std::string from = floorOf(relative.string());
        EXPECT_NE(layerOf(from), nullptr) << "src/" << from << " is not in the table";
        files++;
        std::ifstream in(entry.path());
        std::string line;
        int32_t number = 0;
        while (std::getline(in, line)) {
            number++;
            std::string to = includedFolder(line);
            if (to.empty()) continue;
            checked++;
            EXPECT_TRUE(includeAllowed(from, to)) << "src/" << relative.string() << ":" << number << " includes " << to;
        }
    }
    EXPECT_GT(files, 50);
    EXPECT_GT(checked, 100);
}

namespace {

// Every file of src/ under its path relative to src/, with the lines it includes.
std::map<std::string, std::vector<std::string>> includesUnderSrc() {
    fs::path src = fs::path(BREWFEN_SOURCE_DIR) / "src";
    std::map<std::string, std::vector<std::string>> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(src)) {
        if (!entry.is_regular_file()) continue;
        std::string ext = entry.path().extension().string();
        if (ext != ".cpp" && ext != ".h") continue;
        std::vector<std::string>& lines = files[fs::relative(entry.path(), src).string()];
        std::ifstream in(entry.path());
        std::string line;
        while (std::getline(in, line))
            if (!includedName(line).empty()) lines.push_back(line);
    }
    return files;
}

// A header and the source of the same name are one unit: x.h and x.cpp.
std::string unitOf(const std::string& file) {
    return fs::path(file).replace_extension().string();
}

// Groups of units that reach each other through includes (strongly connected
// components of the include graph), Tarjan's way; groups of one are left out.
std::vector<std::vector<std::string>> includeLoops(const std::map<std::string, std::set<std::string>>& edges) {
    std::map<std::string, int32_t> index, low;
    std::set<std::string> onStack;
    std::vector<std::string> stack;
    std::vector<std::vector<std::string>> loops;
    int32_t next = 0;
    std::function<void(const std::string&)> visit = [&](const std::string& unit) {
        index[unit] = low[unit] = next++;
        stack.push_back(unit);
        onStack.insert(unit);
        auto out = edges.find(unit);
        if (out != edges.end()) {
            for (const std::string& to : out->second) {
                if (!index.count(to)) {
                    visit(to);
                    low[unit] = std::min(low[unit], low[to]);
                } else if (onStack.count(to)) {
                    low[unit] = std::min(low[unit], index[to]);
                }
            }
        }
        if (low[unit] != index[unit]) return;
        std::vector<std::string> group;
        std::string member;
        do {
            member = stack.back();
            stack.pop_back();
            onStack.erase(member);
            group.push_back(member);
        } while (member != unit);
        if (group.size() > 1) loops.push_back(group);
    };
    for (const auto& e : edges)
        if (!index.count(e.first)) visit(e.first);
    return loops;
}

std::string joined(const std::vector<std::string>& units) {
    std::string text;
    for (const std::string& u : units) text += (text.empty() ? "" : ", ") + u;
    return text;
}

}  // namespace

TEST(Layering, LoopsAreFoundWhereUnitsReachEachOther) {
    const struct {
        const char* name;
        std::map<std::string, std::set<std::string>> edges;
        size_t loops;
        size_t largest;
    } cases[] = {
        {"a line", {{"a", {"b"}}, {"b", {"c"}}, {"c", {}}}, 0, 0},
        {"a pair", {{"a", {"b"}}, {"b", {"a"}}}, 1, 2},
        {"a ring of four", {{"a", {"b"}}, {"b", {"c"}}, {"c", {"d"}}, {"d", {"a"}}}, 1, 4},
        {"two pairs joined one way", {{"a", {"b"}}, {"b", {"a", "c"}}, {"c", {"d"}}, {"d", {"c"}}}, 2, 2},
    };
    for (const auto& c : cases) {
        std::vector<std::vector<std::string>> loops = includeLoops(c.edges);
        size_t largest = 0;
        for (const auto& l : loops) largest = std::max(largest, l.size());
        EXPECT_EQ(loops.size(), c.loops) << c.name;
        EXPECT_EQ(largest, c.largest) << c.name;
    }
    EXPECT_EQ(unitOf("game/sim/game.h"), unitOf("game/sim/game.cpp"));
}

TEST(Layering, NoIncludeLoopUnderSrcHoldsMoreThanThreeFiles) {
    std::map<std::string, std::vector<std::string>> files = includesUnderSrc();
    std::map<std::string, std::set<std::string>> edges;
    int32_t links = 0;
    for (const auto& file : files) {
        std::string from = unitOf(file.first);
        edges[from];
        for (const std::string& line : file.second) {
            std::string name = includedName(line);
            if (!files.count(name)) continue;  // a system or library header
            std::string to = unitOf(name);
            if (to == from) continue;
            edges[from].insert(to);
            links++;
        }
    }
    EXPECT_GT(links, 100);
    for (const std::vector<std::string>& loop : includeLoops(edges))
        EXPECT_LE(loop.size(), 3u) << "these reach each other through includes: " << joined(loop);
}

// The simulation builds without a drawing, sound or GUI library header.
TEST(Layering, TheSimulationIncludesNoPresentationLibrary) {
    int32_t simFiles = 0;
    for (const auto& file : includesUnderSrc()) {
        if (floorOf(file.first) != "game/sim") continue;
        simFiles++;
        for (const std::string& line : file.second) {
            std::string name = includedName(line);
            for (const char* banned : presentationHeaders)
                EXPECT_EQ(name.compare(0, strlen(banned), banned) == 0, false)
                    << "src/" << file.first << " includes " << name;
        }
    }
    EXPECT_GT(simFiles, 10);
}

namespace {

// Whether a line writes the game record directly: an assignment or an
// increment of one of its fields, a memset or memcpy into it, or a pointer
// into it taken without const. Comments are left out.
bool writesGameRecord(std::string line) {
    size_t comment = line.find("//");
    if (comment != std::string::npos) line.resize(comment);
    static const std::regex field(R"(\bgame->(?:\w|\.|->|\[[^\]]*\])*\s*(?:[-+*/%&|^]?=(?!=)|\+\+|--))");
    static const std::regex increment(R"((?:\+\+|--)\s*game->)");
    static const std::regex filled(R"(\b(?:memset|memcpy|memmove)\s*\(\s*&?\s*game\b)");
    static const std::regex pointer(R"((const\s+)?\b\w+\s*\*\s*\w+\s*=\s*&\s*game->)");
    std::smatch m;
    if (std::regex_search(line, field) || std::regex_search(line, increment) || std::regex_search(line, filled))
        return true;
    return std::regex_search(line, m, pointer) && !m[1].matched;
}

}  // namespace

TEST(Layering, WritesToTheGameRecordAreRecognised) {
    const struct {
        const char* line;
        bool writes;
    } cases[] = {
        {"    game->animSlots[i] = sheet.animSlots[i];", true},
        {"game->enemies[slot].hp -= 3;", true},
        {"game->map->layerCount=0;", true},
        {"    game->stepCounter++;", true},
        {"    ++game->stepCounter;", true},
        {"    memset(&game->preview, 0, sizeof game->preview);", true},
        {"    memcpy(game, &copy, sizeof copy);", true},
        {"    Enemy* e = &game->enemies[i];", true},
        {"    const Enemy* e = &game->enemies[i];", false},
        {"    if (game->waveNumber >= wonWave) return;", false},
        {"    bool same = game->playing == held;", false},
        {"    if (game->refused != wasRefused) {", false},
        {"    int32_t w = game->tileSize * 2;", false},
        {"    float a = game->waveTime<1.0f ? game->waveTime : 1.0f;", false},
        {"    // game->paused = true would hold the picture", false},
        {"    view->animSlots[i] = sheet.animSlots[i];", false},
    };
    for (const auto& c : cases) EXPECT_EQ(writesGameRecord(c.line), c.writes) << c.line;
}

// The drawing reads the records and never writes them: what it keeps lives in
// the view's own record.
TEST(Layering, TheViewNeverWritesTheGameRecord) {
    fs::path view = fs::path(BREWFEN_SOURCE_DIR) / "src" / "game" / "view";
    int32_t lines = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(view)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path());
        std::string line;
        int32_t number = 0;
        while (std::getline(in, line)) {
            number++;
            lines++;
            EXPECT_FALSE(writesGameRecord(line))
                << "src/game/view/" << entry.path().filename().string() << ":" << number << ": " << line;
        }
    }
    EXPECT_GT(lines, 500);
}
