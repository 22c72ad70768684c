// Installing like a desktop game: `cmake --install` of the build folder into
// a temporary prefix puts the program, its assets, the menu entry and the
// icon in their places; the menu entry is valid; the installed program,
// started from "/" as a launcher might, shows its title and ends on Escape.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "stb_image.h"
#include "testutil.h"
#include "testutil_program.h"

namespace fs = std::filesystem;

namespace {

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The value of key in the entry's main group, or "(none)".
std::string entryValue(const std::string& entry, const std::string& key) {
    for (const std::string& line : lines(entry)) {
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    }
    return "(none)";
}

struct TempPrefix {
    std::string path = makeTempDir();
    ~TempPrefix() {
        if (!path.empty()) fs::remove_all(path);
    }
};

TEST(WinInstall, InstalledGameHasItsMenuEntryAndStartsFromAnyFolder) {
    ASSERT_NE(getenv("DISPLAY"), nullptr) << "needs an X display";
    for (const char* tool : {"cmake", "xdotool", "import", "xprop", "desktop-file-validate"}) {
        ASSERT_TRUE(haveCommand(tool)) << "needs " << tool;
    }
    TempPrefix temp;
    ASSERT_FALSE(temp.path.empty());
    char resolved[PATH_MAX];
    ASSERT_NE(realpath(temp.path.c_str(), resolved), nullptr);
    const std::string prefix = resolved;

    int status = -1;
    std::string output =
        run("cmake --install " + shellQuote(BREWFEN_BUILD_DIR) + " --prefix " + shellQuote(prefix) + " 2>&1", &status);
    ASSERT_EQ(status, 0) << output;

    // The program, and every asset file as built.
    const std::string program = prefix + "/bin/brewfen";
    EXPECT_EQ(access(program.c_str(), X_OK), 0) << program;
    const std::string assets = prefix + "/share/brewfen/assets/";
    const fs::path built = fs::path(BREWFEN_SOURCE_DIR) / "assets";
    int sounds = 0, files = 0;
    for (auto it = fs::recursive_directory_iterator(built); it != fs::recursive_directory_iterator(); ++it) {
        std::string name = fs::relative(it->path(), built).string();
        if (name == "states" || name == "icons") {
            it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file()) continue;
        files++;
        sounds += name.rfind("audio/", 0) == 0 && it->path().extension() == ".ogg";
        EXPECT_TRUE(fileText(assets + name) == fileText(it->path().string())) << name;
    }
    EXPECT_EQ(sounds, 66);
    EXPECT_GE(files, 66 + 17 + 7);
    // A developer's state slots and the icon's source stay out of the game's folder.
    EXPECT_FALSE(fs::exists(assets + "states"));
    EXPECT_FALSE(fs::exists(assets + "icons"));

    for (int size : {256, 64}) {
        std::string icon = prefix + "/share/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) +
                           "/apps/brewfen.png";
        int w = 0, h = 0, channels = 0;
        ASSERT_TRUE(stbi_info(icon.c_str(), &w, &h, &channels)) << icon;
        EXPECT_EQ(w, size) << icon;
        EXPECT_EQ(h, size) << icon;
        EXPECT_EQ(channels, 4) << icon;
    }

    const std::string entryPath = prefix + "/share/applications/brewfen.desktop";
    std::string validation = run("desktop-file-validate " + shellQuote(entryPath) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << validation;
    EXPECT_EQ(validation, "");
    std::string entry = fileText(entryPath);
    EXPECT_EQ(entryValue(entry, "Type"), "Application");
    EXPECT_EQ(entryValue(entry, "Name"), "Brewfen");
    EXPECT_EQ(entryValue(entry, "Exec"), program);
    EXPECT_EQ(entryValue(entry, "Icon"), "brewfen");
    EXPECT_EQ(entryValue(entry, "Categories").rfind("Game;", 0), 0u) << entryValue(entry, "Categories");

    // Started from "/" as a launcher would, with no assets in sight there.
    GameProcess gameProcess;
    ASSERT_TRUE(gameProcess.start(program, "/", "win_install")) << program;
    std::string window = gameProcess.findWindow();
    ASSERT_FALSE(window.empty()) << "no window titled Brewfen";
    // Desktops tie the window to its menu entry by its class.
    std::string windowClass = run("xprop -id " + window + " WM_CLASS");
    EXPECT_NE(windowClass.find('"' + entryValue(entry, "StartupWMClass") + '"'), std::string::npos) << windowClass;

    Picture picture;
    EXPECT_TRUE(waitForPicture("win_install_title.png", &picture, titleScreenShown)) << "title screen not shown";

    // Escape with the pointer in the window, which has the keyboard then.
    movePointer({640, 200});
    run("xdotool key Escape");
    int exitStatus = gameProcess.waitForExit(stepSeconds);
    ASSERT_NE(exitStatus, -1) << "still running after Escape";
    EXPECT_EQ(exitStatus, 0);

    std::string log = fileText(gameProcess.logPath);
    EXPECT_NE(log.find("Nested assets not found!\nFound installed assets in " + prefix + "/share/brewfen/\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Hotloader path set: " + prefix + "/share/brewfen/assets\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Cannot find file"), std::string::npos) << log;
}

}  // namespace
