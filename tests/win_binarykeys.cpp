// Modifier keys and chords through the X server, as a player presses them:
// on the title, in play and in a text field of the "Debug" window; Ctrl+click
// on the music slider and on a value of the GUI demo's style editor. The
// game keeps running and keeps answering, the GUI takes the Ctrl, and Escape
// still ends the program with code 0.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "testutil.h"
#include "testutil_program.h"

namespace {

// Each held, released and tapped. Caps Lock is pressed twice, so it ends as
// it began.
const char* const modifierKeys[] = {"shift", "ctrl", "alt", "super", "Caps_Lock"};
// Modifiers together, held like the single ones.
const char* const modifierChords[] = {"ctrl+shift", "alt+shift", "ctrl+alt+shift+super"};
// Chords with another key: a shifted character and window switching, each
// let go before the key would repeat. Ctrl+Tab, the GUI library's window
// switch, would raise the story over the character choice on the title, and
// Tab moves on to the next field in a text field.
const std::vector<const char*> titleChords = {"shift+a", "alt+Tab"};
const std::vector<const char*> playChords = {"ctrl+Tab", "alt+Tab", "shift+a"};
const std::vector<const char*> fieldChords = {"shift+a", "shift+2"};
// Editing a number field: select all, cut, paste, undo and redo, the ends of
// the line, Backspace on an empty field, Tab to the next field and back.
// Tab moves the keyboard a frame later, so more keys follow before Return
// lets go of the field.
const char* const fieldKeys[] = {"ctrl+a", "ctrl+x", "BackSpace", "BackSpace", "ctrl+v", "ctrl+z", "ctrl+y",
                                 "Home", "shift+End", "End", "Delete", "ctrl+a", "BackSpace", "BackSpace",
                                 "ctrl+z", "Tab", "shift+Tab", "Tab", "Tab", "End", "Home", "Return"};

const Point firstWitch = {secondWitch.x, secondWitch.y - 23};
// "Draw unit centers" in the Debug window.
const Point centersBoxCorner = {68, 148};
const Point centersBox = {centersBoxCorner.x + 9, centersBoxCorner.y + 9};

// The GUI library's demo window and its style editor where they first open.
const Point demoTitleBar = {900, 29};
const Point demoToolsMenu = {795, 49};
const Point styleEditorItem = {815, 107};
const Point styleEditorTitleBar = {300, 69};
const Point renderingTab = {254, 216};
const Point antiAliasedBoxCorner = {68, 229};
const Point globalAlphaField = {110, 355};

bool boxChecked(const Picture& p, Point corner = centersBoxCorner) {
    int tick = 0;
    for (int y = corner.y; y < corner.y + 19; y++) {
        for (int x = corner.x; x < corner.x + 19; x++) tick += guiBlue(p.at(x, y), 180);
    }
    return tick > 10;
}

// Text at the left end of a field: a value being typed, where a slider or
// drag field shows its value centred.
bool textAtLeft(const Picture& p, Point field) {
    int lit = 0;
    for (int y = field.y - 6; y < field.y + 6; y++) {
        for (int x = field.x - 40; x < field.x - 30; x++) lit += p.at(x, y)[0] > 200;
    }
    return lit >= 3;
}

// A number field's text is count characters long: text pixels in each of
// the first count character cells and none in the next.
bool fieldTextLength(const Picture& p, Point field, int count) {
    const int left = field.x - 78, top = field.y - 6;
    for (int c = 0; c <= count; c++) {
        int lit = 0;
        for (int y = top; y < top + 12; y++) {
            for (int x = left + 7 * c; x < left + 7 * c + 7; x++) lit += p.at(x, y)[0] > 200;
        }
        if ((lit >= 3) != (c < count)) return false;
    }
    return true;
}

class WinBinaryKeys : public ::testing::Test {
protected:
    GameProcess game;
    Picture picture;
    bool firstWitchChosen = true;
    bool centersOn = false;
    int typedDigits = 0;
    // How long a key is held in a text field, where no click can show that
    // the game took it in: the time the game took to answer a click.
    double holdSeconds = 0.3;

    template <typename Check>
    void showWithKey(const char* key, const char* name, Check seen) {
        bool shown =
            holdKeyUntilShown(key, name, &picture, [&](const Picture& p) { return seen(p) || !game.running(); });
        ASSERT_TRUE(game.running()) << name << ": the game " << game.ending();
        ASSERT_TRUE(shown) << name << " not shown";
    }

    // A click that leads on, again until the picture shows: a click lost
    // to a slow frame is sent again, one that arrives late shows.
    template <typename Check>
    void clickUntilShown(const std::vector<Point>& clicks, const char* name, Check seen) {
        for (int attempt = 0; attempt < 4; attempt++) {
            for (Point at : clicks) {
                click(at);
                usleep(1500 * 1000);
            }
            if (waitForPicture(name, &picture, [&](const Picture& p) { return seen(p) || !game.running(); }, 20.0))
                break;
        }
        ASSERT_NO_FATAL_FAILURE(expectPicture(name, seen));
    }

    // The picture shows within the time while the program keeps running.
    template <typename Check>
    void expectPicture(const char* name, Check seen) {
        bool shown = waitForPicture(name, &picture, [&](const Picture& p) { return seen(p) || !game.running(); });
        ASSERT_TRUE(game.running()) << name << ": the game " << game.ending();
        ASSERT_TRUE(shown) << name << " not shown";
    }

    // The game handles events in order, so once a click shows, every key
    // sent before it has been taken in, in a frame of its own at the latest
    // when the GUI library took its modifiers. On the title the witch
    // choice flips, in play a checkbox of the Debug window.
    void chooseOtherWitch() {
        firstWitchChosen = !firstWitchChosen;
        Point at = firstWitchChosen ? firstWitch : secondWitch;
        flipUntilShown(at, "win_binarykeys_witch.ppm", [&](const Picture& p) { return guiBlue(p.at(at.x, at.y), 180); });
    }
    void flipCentersBox() {
        centersOn = !centersOn;
        flipUntilShown(centersBox, "win_binarykeys_box.ppm", [&](const Picture& p) { return boxChecked(p) == centersOn; });
    }
    // A chord with Tab can give a text field of the focused window the
    // keyboard, and the next click then only takes it away: after a while
    // without the flip the click is sent again. A click that was only late
    // and shows after its second flips back, and the third brings it.
    template <typename Check>
    void flipUntilShown(Point at, const char* name, Check seen) {
        for (int attempt = 0; attempt < 4; attempt++) {
            click(at);
            if (waitForPicture(name, &picture, [&](const Picture& p) { return seen(p) || !game.running(); }, 20.0))
                break;
        }
        ASSERT_NO_FATAL_FAILURE(expectPicture(name, seen));
    }
    // In the save slot field, which a click would leave: a typed digit.
    void typeDigit() {
        typedDigits++;
        run("xdotool type " + std::to_string(typedDigits % 10));
        expectPicture("win_binarykeys_digits.ppm",
                      [&](const Picture& p) { return fieldTextLength(p, debugSaveSlotField, typedDigits); });
    }

    // Each modifier held, released and tapped, the modifiers together, and
    // chords with another key, with the game's answer after each. A
    // modifier is held through its answer, which shows that the game ran
    // frames with it held; the release is taken in before the next answer.
    // In a text field, where a click would take the keyboard away, the
    // answer is a typed digit, which the field takes only without Ctrl:
    // there every key is held for holdSeconds and answered once let go.
    void pressModifiers(const std::vector<const char*>& keyChords, const std::function<void()>& answer,
                        bool answerWhileHeld) {
        auto press = [&](const std::string& down, const std::string& up, bool heldThrough) {
            run("xdotool keydown " + down);
            if (heldThrough) answer();
            else usleep((useconds_t)(holdSeconds * 1e6));
            run("xdotool keyup " + up);
            if (!heldThrough) answer();
        };
        for (const char* key : modifierKeys) {
            SCOPED_TRACE(key);
            ASSERT_NO_FATAL_FAILURE(press(key, std::string(key) + " key " + key, answerWhileHeld));
        }
        for (const char* chord : modifierChords) {
            SCOPED_TRACE(chord);
            ASSERT_NO_FATAL_FAILURE(press(chord, chord, answerWhileHeld));
        }
        for (const char* chord : keyChords) {
            SCOPED_TRACE(chord);
            ASSERT_NO_FATAL_FAILURE(press(chord, chord, false));
        }
    }

    // Flips a toggle and returns the pointer to where it was.
    static std::function<void()> answerWith(const std::function<void()>& flip, Point pointer) {
        return [flip, pointer] {
            flip();
            movePointer(pointer);
        };
    }

    // The built game on the whole screen, with the tools the test drives it by.
    void startGame(const char* name) {
        ASSERT_EQ(missingProgramTools(), "");
        ASSERT_TRUE(game.startBuilt(name)) << BREWFEN_BUILD_DIR "/brewfen";
        std::string why;
        ASSERT_FALSE(game.findScreenWindow(&why).empty()) << why;
    }

    // Holds keys for holdSeconds: modifiers, and the keys a text field
    // reads. Keys that repeat are held for less than the X server's repeat
    // delay.
    void hold(const std::string& key) { holdKey(key, holdSeconds); }
};

TEST_F(WinBinaryKeys, ModifiersAndCtrlClickLeaveTheGameRunning) {
    ASSERT_NO_FATAL_FAILURE(startGame("win_binarykeys"));

    // The title's character choice, with the pointer in the window so that
    // it has the keyboard.
    ASSERT_NO_FATAL_FAILURE(expectPicture("win_binarykeys_title.ppm", titleScreenShown));
    click(overEighteen);
    ASSERT_NO_FATAL_FAILURE(expectPicture("win_binarykeys_choice.ppm", [](const Picture& p) {
        return guiBlue(p.at(playButton.x, playButton.y), 80);
    }));
    const Point overTitle = {640, 200};
    double start = nowSeconds();
    ASSERT_NO_FATAL_FAILURE(chooseOtherWitch());
    holdSeconds = std::min(0.5, std::max(holdSeconds, nowSeconds() - start));
    movePointer(overTitle);
    ASSERT_NO_FATAL_FAILURE(pressModifiers(titleChords, answerWith([&] { chooseOtherWitch(); }, overTitle), true));

    // In play, over the map; the Debug window opens on its key.
    click(playButton);
    ASSERT_NO_FATAL_FAILURE(expectPicture("win_binarykeys_play.ppm", playShown));
    const Point overMap = {640, 200};
    movePointer(overMap);
    ASSERT_NO_FATAL_FAILURE(showWithKey("grave", "win_binarykeys_debug.ppm", [](const Picture& p) {
        return guiBlue(p.at(debugOpenDemo.x, debugOpenDemo.y), 100);
    }));
    ASSERT_NO_FATAL_FAILURE(pressModifiers(playChords, answerWith([&] { flipCentersBox(); }, overMap), true));

    // The save slot field has the keyboard: modifiers, then editing keys
    // there and in the next field. A slot of 5000 typed over the field
    // shows as 999 once the field lets go.
    click(debugSaveSlotField);
    ASSERT_NO_FATAL_FAILURE(pressModifiers(fieldChords, [&] { typeDigit(); }, false));
    for (const char* key : fieldKeys) hold(key);
    click(debugGoToLevelField);
    run("xdotool type --delay 150 -- '-0+'");
    for (const char* key : fieldKeys) hold(key);
    ASSERT_NO_FATAL_FAILURE(flipCentersBox());
    click(debugSaveSlotField);
    run("xdotool type --delay 150 5000");
    hold("Return");
    ASSERT_NO_FATAL_FAILURE(flipCentersBox());
    ASSERT_NO_FATAL_FAILURE(expectPicture("win_binarykeys_slot.ppm", [](const Picture& p) {
        return fieldTextLength(p, debugSaveSlotField, 3);
    }));

    // Options opens on its key; Ctrl+click turns the music slider into a
    // text field, which hides the slider's grab, and a typed volume moves it.
    movePointer(overMap);
    ASSERT_NO_FATAL_FAILURE(showWithKey("3", "win_binarykeys_options.ppm", [](const Picture& p) {
        return guiBlue(p.at(restartGameButton.x, restartGameButton.y), 100) &&
               guiBlue(p.at(musicVolumeFullGrab.x, musicVolumeFullGrab.y), 180);
    }));
    movePointer(musicVolumeSlider);
    run("xdotool keydown ctrl");
    ASSERT_NO_FATAL_FAILURE(flipCentersBox());
    movePointer(musicVolumeSlider);
    run("xdotool click 1");
    ASSERT_NO_FATAL_FAILURE(expectPicture("win_binarykeys_ctrlclick.ppm", [](const Picture& p) {
        return !guiBlue(p.at(musicVolumeFullGrab.x, musicVolumeFullGrab.y), 180);
    }));
    run("xdotool keyup ctrl");
    run("xdotool type --delay 150 0.25");
    hold("Return");
    ASSERT_NO_FATAL_FAILURE(flipCentersBox());
    ASSERT_NO_FATAL_FAILURE(expectPicture("win_binarykeys_volume.ppm", [](const Picture& p) {
        return guiBlue(p.at(musicVolumeQuarterGrab.x, musicVolumeQuarterGrab.y), 180) &&
               !guiBlue(p.at(musicVolumeFullGrab.x, musicVolumeFullGrab.y), 180);
    }));

    // Escape with the pointer in the window ends the program normally.
    movePointer(overMap);
    hold("Escape");
    int status = game.waitForExit(stepSeconds);
    ASSERT_NE(status, -1) << "still running after Escape";
    EXPECT_EQ(status, 0) << game.ending();
}

// The GUI library's demo, opened from the Debug window, has a style editor
// that takes typed values: a global alpha of 5 would stop the game at the
// next frame.
TEST_F(WinBinaryKeys, TypedStyleValueInTheDemoLeavesTheGameRunning) {
    ASSERT_NO_FATAL_FAILURE(startGame("win_binarykeys_style"));
    ASSERT_NO_FATAL_FAILURE(expectPicture("win_binarykeys_style_title.ppm", titleScreenShown));
    ASSERT_NO_FATAL_FAILURE(clickUntilShown({overEighteen}, "win_binarykeys_style_choice.ppm", [](const Picture& p) {
        return guiBlue(p.at(playButton.x, playButton.y), 80);
    }));
    ASSERT_NO_FATAL_FAILURE(clickUntilShown({playButton}, "win_binarykeys_style_play.ppm", playShown));
    movePointer({640, 200});
    ASSERT_NO_FATAL_FAILURE(showWithKey("grave", "win_binarykeys_style_debug.ppm", [](const Picture& p) {
        return guiBlue(p.at(debugOpenDemo.x, debugOpenDemo.y), 100);
    }));
    ASSERT_NO_FATAL_FAILURE(clickUntilShown({debugOpenDemo}, "win_binarykeys_style_demo.ppm", [](const Picture& p) {
        return guiBlue(p.at(demoTitleBar.x, demoTitleBar.y), 100);
    }));
    ASSERT_NO_FATAL_FAILURE(clickUntilShown({demoToolsMenu, styleEditorItem}, "win_binarykeys_style_editor.ppm",
                                            [](const Picture& p) {
                                                return guiBlue(p.at(styleEditorTitleBar.x, styleEditorTitleBar.y), 100);
                                            }));
    ASSERT_NO_FATAL_FAILURE(clickUntilShown({renderingTab}, "win_binarykeys_style_rendering.ppm",
                                            [](const Picture& p) { return boxChecked(p, antiAliasedBoxCorner); }));

    // Ctrl+click makes "Global Alpha" a text field; 5 typed there shows at
    // its left end, and once entered the value shows centred again.
    movePointer(globalAlphaField);
    run("xdotool keydown ctrl sleep 1 click 1 sleep 1 keyup ctrl");
    run("xdotool type --delay 200 5");
    ASSERT_NO_FATAL_FAILURE(expectPicture("win_binarykeys_style_typed.ppm",
                                          [](const Picture& p) { return textAtLeft(p, globalAlphaField); }));
    holdKey("Return", 1.0);
    ASSERT_NO_FATAL_FAILURE(expectPicture("win_binarykeys_style_entered.ppm",
                                          [](const Picture& p) { return !textAtLeft(p, globalAlphaField); }));
    // Frames go on: the editor still switches tabs.
    ASSERT_NO_FATAL_FAILURE(clickUntilShown({{89, 216}}, "win_binarykeys_style_sizes.ppm",
                                            [](const Picture& p) { return !boxChecked(p, antiAliasedBoxCorner); }));

    movePointer({640, 200});
    holdKey("Escape", 0.3);
    int status = game.waitForExit(stepSeconds);
    ASSERT_NE(status, -1) << "still running after Escape";
    EXPECT_EQ(status, 0) << game.ending();
}

}  // namespace
