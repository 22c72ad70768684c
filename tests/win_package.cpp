// The Debian package: `cpack -G DEB` of the build folder makes a package
// that holds the game, its assets, the menu entry, the icons, the AppStream
// metainfo and the manual page, depends on the runtime packages of what the
// game links, passes lintian; unpacked into a temporary root, the game starts
// from there and shows its title.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "testutil.h"
#include "testutil_program.h"

namespace fs = std::filesystem;

namespace {

struct TempFolder {
    std::string path = makeTempDir();
    ~TempFolder() {
        if (!path.empty()) fs::remove_all(path);
    }
};

TEST(WinPackage, DebianPackageInstallsAPlayableGame) {
    ASSERT_NE(getenv("DISPLAY"), nullptr) << "needs an X display";
    for (const char* tool : {"cpack", "dpkg-deb", "dpkg-shlibdeps", "appstreamcli", "lintian", "xdotool", "import"}) {
        ASSERT_TRUE(haveCommand(tool)) << "needs " << tool;
    }
    TempFolder out, root;
    ASSERT_FALSE(out.path.empty());
    ASSERT_FALSE(root.path.empty());

    int status = -1;
    std::string made = run("cd " + shellQuote(BREWFEN_BUILD_DIR) + " && cpack -G DEB -B " + shellQuote(out.path) +
                               " 2>&1",
                           &status);
    ASSERT_EQ(status, 0) << made;
    std::string deb;
    for (const auto& entry : fs::directory_iterator(out.path)) {
        if (entry.path().extension() == ".deb") deb = entry.path().string();
    }
    ASSERT_FALSE(deb.empty()) << made;

    // Depends on the Debian packages of the libraries the game links.
    std::string depends = run("dpkg-deb -f " + shellQuote(deb) + " Depends");
    for (const char* library : {"libsdl2-2.0-0", "libglew", "libopenal1", "libvorbisfile3", "libc6", "libstdc++6"}) {
        EXPECT_NE(depends.find(library), std::string::npos) << library << " not in: " << depends;
    }
    EXPECT_EQ(run("dpkg-deb -f " + shellQuote(deb) + " Package"), "brewfen\n");
    EXPECT_EQ(run("dpkg-deb -f " + shellQuote(deb) + " Section"), "games\n");

    std::string lint = run("lintian --no-tag-display-limit " + shellQuote(deb) + " 2>&1", &status);
    for (const std::string& line : lines(lint)) EXPECT_NE(line.rfind("E: ", 0), 0u) << line;

    std::string unpacked = run("dpkg-deb -x " + shellQuote(deb) + " " + shellQuote(root.path) + " 2>&1", &status);
    ASSERT_EQ(status, 0) << unpacked;
    const std::string usr = root.path + "/usr";
    const char* files[] = {
        "/bin/brewfen",
        "/share/brewfen/assets/sprites.spr",
        "/share/brewfen/assets/fonts/arial.ttf",
        "/share/applications/brewfen.desktop",
        "/share/icons/hicolor/256x256/apps/brewfen.png",
        "/share/icons/hicolor/64x64/apps/brewfen.png",
        "/share/metainfo/io.github.brewfen.Brewfen.metainfo.xml",
        "/share/man/man6/brewfen.6.gz",
        "/share/doc/brewfen/copyright",
    };
    for (const char* file : files) EXPECT_TRUE(fs::is_regular_file(usr + file)) << file;
    EXPECT_EQ(access((usr + "/bin/brewfen").c_str(), X_OK), 0);

    std::string metainfo = usr + "/share/metainfo/io.github.brewfen.Brewfen.metainfo.xml";
    std::string validation = run("appstreamcli validate --no-net " + shellQuote(metainfo) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << validation;
    // The menu entry names the program where the package puts it.
    std::string entry = readTextFile((usr + "/share/applications/brewfen.desktop").c_str());
    EXPECT_NE(entry.find("\nExec=/usr/bin/brewfen\n"), std::string::npos) << entry;
    std::string page = run("zcat " + shellQuote(usr + "/share/man/man6/brewfen.6.gz") + " | man -l - 2>&1", &status);
    EXPECT_EQ(status, 0) << page;
    EXPECT_NE(page.find("brewfen - tower-defence game"), std::string::npos) << page;

    // The unpacked game, started from "/", finds its assets beside itself.
    char resolved[PATH_MAX];
    ASSERT_NE(realpath(usr.c_str(), resolved), nullptr);
    GameProcess game;
    ASSERT_TRUE(game.start(usr + "/bin/brewfen", "/", "win_package"));
    Picture picture;
    EXPECT_TRUE(waitForPicture("win_package_title.png", &picture, titleScreenShown)) << game.ending();
    movePointer({640, 200});
    run("xdotool key Escape");
    EXPECT_EQ(game.waitForExit(stepSeconds), 0) << game.ending();
    std::string log = readTextFile(game.logPath.c_str());
    EXPECT_NE(log.find(std::string("Found installed assets in ") + resolved + "/share/brewfen/"), std::string::npos)
        << log;
}

}  // namespace
