// The folders under src/ include downward only: the engine folders know
// nothing of the game's tables, and the tables nothing of the game.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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
    {"game", engineAnd({"levels"})},
};

const Layer* layerOf(const std::string& folder) {
    for (const Layer& l : layers)
        if (folder == l.folder) return &l;
    return nullptr;
}

// The folder of a quoted include naming one of the folders of src/, or ""
// for any other line (system and library headers, same-folder names).
std::string includedFolder(const std::string& line) {
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line.compare(at, 8, "#include") != 0) return "";
    size_t open = line.find('"', at);
    if (open == std::string::npos) return "";
    size_t close = line.find('"', open + 1);
    size_t slash = line.find('/', open + 1);
    if (close == std::string::npos || slash == std::string::npos || slash > close) return "";
    std::string folder = line.substr(open + 1, slash - open - 1);
    return fs::is_directory(fs::path(BREWFEN_SOURCE_DIR) / "src" / folder) ? folder : "";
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
    };
    for (const Case& c : cases) EXPECT_EQ(includeAllowed(c.from, c.to), c.allowed) << c.from << " -> " << c.to;

    EXPECT_EQ(includedFolder("#include \"game/game.h\""), "game");
    EXPECT_EQ(includedFolder("  #include \"levels/rewards.h\"  // tables"), "levels");
    EXPECT_EQ(includedFolder("#include \"imgui.h\""), "");
    EXPECT_EQ(includedFolder("#include <stdio.h>"), "");
    EXPECT_EQ(includedFolder("#include \"backends/imgui_impl_sdl.h\""), "");
    EXPECT_EQ(includedFolder("// #include \"game/game.h\""), "");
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
        std::string from = relative.begin()->string();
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
