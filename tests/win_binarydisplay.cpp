// The real program and the display it is given: without a usable one it ends
// at once with one line and exit code 1; with an EGL context instead of GLX
// it plays as usual.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "testutil.h"
#include "testutil_program.h"

namespace {

// Sets (or, for null, removes) an environment variable for the programs
// started while it lives, and puts the old value back afterwards.
struct ScopedVariable {
    std::string name, old;
    bool had;
    ScopedVariable(const char* variable, const char* value) : name(variable) {
        const char* now = getenv(variable);
        had = now != nullptr;
        if (had) old = now;
        if (value) setenv(variable, value, 1);
        else unsetenv(variable);
    }
    ~ScopedVariable() {
        if (had) setenv(name.c_str(), old.c_str(), 1);
        else unsetenv(name.c_str());
    }
};

TEST(WinBinaryDisplay, NoUsableDisplayEndsWithOneLine) {
    struct Case {
        const char* name;
        const char* display;  // null: unset
        const char* runtimeFolder;
    } cases[] = {
        {"no DISPLAY", nullptr, "/tmp"},
        {"no DISPLAY and no runtime folder", nullptr, nullptr},
        {"DISPLAY naming no server", ":999", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedVariable display("DISPLAY", c.display);
        ScopedVariable wayland("WAYLAND_DISPLAY", nullptr);
        ScopedVariable runtime("XDG_RUNTIME_DIR", c.runtimeFolder);
        ScopedVariable driver("SDL_VIDEODRIVER", nullptr);
        GameProcess program;
        ASSERT_TRUE(program.startBuilt("win_binarydisplay_none"));
        // A bound, not a measurement: a program that runs on unseen never
        // ends by itself.
        ASSERT_EQ(program.waitForExit(60.0), 1) << program.ending();
        std::vector<std::string> out = lines(readTextFile(program.logPath.c_str()));
        ASSERT_EQ(out.size(), 2u) << readTextFile(program.logPath.c_str());
        EXPECT_EQ(out[0], "Platform Init");
        const std::string start = "Cannot open a window: ";
        ASSERT_EQ(out[1].compare(0, start.size(), start), 0) << out[1];
        // SDL's own reason follows.
        EXPECT_GT(out[1].size(), start.size() + 4) << out[1];
        EXPECT_EQ(readTextFile(program.errorPath.c_str()), "");
    }
}

// GL functions loaded through the context alone: an EGL context on the X
// display shows the title as a GLX one does.
TEST(WinBinaryDisplay, EglContextShowsTheTitle) {
    ASSERT_EQ(missingProgramTools(), "");
    ScopedVariable egl("SDL_VIDEO_X11_FORCE_EGL", "1");
    GameProcess program;
    ASSERT_TRUE(program.startBuilt("win_binarydisplay_egl"));
    std::string why;
    ASSERT_FALSE(program.findScreenWindow(&why).empty()) << why << "\n" << readTextFile(program.logPath.c_str());
    Picture picture;
    EXPECT_TRUE(waitForPicture("win_binarydisplay_egl.png", &picture, titleScreenShown)) << "title screen not shown";
    movePointer({640, 100});
    run("xdotool key Escape");
    EXPECT_EQ(program.waitForExit(stepSeconds), 0) << program.ending();
    EXPECT_EQ(readTextFile(program.logPath.c_str()).find("Cannot open a window"), std::string::npos);
}

}  // namespace
