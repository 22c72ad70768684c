// Random player input into the real program for about a minute: keys
// (modifiers, function keys, Tab, arrows, letters, digits, backquote and
// chords; never Escape), clicks, drags and wheel turns, across the title, the
// character choice, play with the "Debug" and "Options" windows, and the
// whole window. The program must keep running and then end with code 0 on
// Escape. The input comes from a fixed seed; every action is an xdotool
// command, written to the test output, so that a sequence that stops the
// game can be kept as a fixed case below.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "testutil.h"
#include "testutil_program.h"

namespace {

struct Rect {
    int x0, y0, x1, y1;  // x1 and y1 excluded

    bool contains(Point p) const { return p.x >= x0 && p.x < x1 && p.y >= y0 && p.y < y1; }
};

const Rect wholeWindow = {0, 0, 1280, 720};
// On the title the rating window's title bar (which folds or moves it),
// "I'm not over 18" (which ends the title for good) and "Play" (which the
// test presses itself once the title has had its share) are never under the
// pointer, and drags stay where no window is, so the way to play stays open.
const Rect ratingTitleRow = {ratingX, ratingY, ratingX + 444, ratingY + 20};
const Rect refusalButton = {underEighteen.x - 62, underEighteen.y - 15, underEighteen.x + 64, underEighteen.y + 15};
const Rect playRect = {playButton.x - 106, playButton.y - 21, playButton.x + 106, playButton.y + 21};
const Rect titleFreeBands[] = {{0, 0, 1280, 400}, {0, 0, 400, 720}, {930, 0, 1280, 720}};
// The Debug window at its first place, and Options expanded.
const Rect debugWindow = {60, 60, 390, 397};
const Rect optionsWindow = {950, 590, 1280, 666};

// Modifiers, alone or in chords. Alt, Super and Caps Lock have no place in
// the key table.
const char* const modifierKeys[] = {"shift", "ctrl", "alt", "super", "Shift_R", "Control_R", "Alt_R", "Super_R"};
const char* const lockKeys[] = {"Caps_Lock", "Num_Lock"};
// Keys that the GUI's text fields, the hot keys and the key table read.
const char* const commonKeys[] = {
    "Tab", "Left", "Right", "Up", "Down", "BackSpace", "Delete", "Return", "space", "grave", "minus",
    "equal", "period", "comma", "slash", "a", "c", "e", "q", "s", "v", "w", "x", "y", "z", "0", "1",
    "2", "3", "4", "5", "7", "9"};
// Keys without a place in the key table: each ends the event pump of its
// frame, so they are kept a small share of the input.
const char* const rareKeys[] = {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11",
                                "F12", "Home", "End", "Prior", "Next", "Insert", "KP_Add", "KP_1",
                                "KP_Enter", "Menu"};

enum Phase { phaseTitle, phaseChoice, phasePanels, phaseAnywhere };

struct PhasePlan {
    const char* name;
    Phase phase;
    double seconds;
};

const PhasePlan plan[] = {
    {"title", phaseTitle, 10.0},
    {"character choice", phaseChoice, 10.0},
    {"Debug and Options", phasePanels, 20.0},
    {"anywhere", phaseAnywhere, 20.0},
};

// One xdotool command per action, drawn from a seeded generator.
class InputMaker {
public:
    explicit InputMaker(unsigned seed) : random(seed) {}

    std::string next(Phase phase) {
        int kind = pick(100);
        if (kind < 12) return keyTap();
        if (kind < 24) return keyHold();
        if (kind < 34) return chord();
        if (kind < 38) return lockKey();
        if (kind < 65) return clickAt(phase);
        if (kind < 78) return drag(phase);
        if (kind < 90) return wheel(phase);
        // A small move from wherever the pointer is could end on the
        // title's forbidden places.
        if (phase == phaseTitle || phase == phaseChoice) return moveTo(place(phase));
        return "mousemove_relative -- " + std::to_string(pick(41) - 20) + " " + std::to_string(pick(41) - 20);
    }

    // Caps Lock and Num Lock pressed an odd number of times so far.
    const std::vector<std::string>& locksOn() const { return onLocks; }

private:
    std::mt19937 random;
    std::vector<std::string> onLocks;

    int pick(int n) { return (int)(random() % (unsigned)n); }
    double between(double a, double b) { return a + (b - a) * (double)(random() % 1000) / 1000.0; }

    std::string anyKey() {
        if (pick(8) == 0) return rareKeys[pick((int)(sizeof rareKeys / sizeof *rareKeys))];
        return commonKeys[pick((int)(sizeof commonKeys / sizeof *commonKeys))];
    }
    std::string modifier() { return modifierKeys[pick((int)(sizeof modifierKeys / sizeof *modifierKeys))]; }
    std::string pause() { return " sleep " + std::to_string(between(0.02, 0.25)); }

    std::string keyTap() { return "key " + (pick(3) == 0 ? modifier() : anyKey()); }

    // Held for less than the X server's key repeat delay.
    std::string keyHold() {
        std::string key = pick(2) == 0 ? modifier() : anyKey();
        return "keydown " + key + " sleep " + std::to_string(between(0.05, 0.45)) + " keyup " + key;
    }

    std::string chord() {
        std::string keys = modifier();
        if (pick(3) == 0) keys += "+" + modifier();
        std::string key = anyKey();
        // Ctrl+Alt+Backspace can be bound to ending the X server.
        if (key == "BackSpace" || key == "Delete") key = "x";
        keys += "+" + key;
        if (pick(2) == 0) return "key " + keys;
        return "keydown " + keys + " sleep " + std::to_string(between(0.05, 0.45)) + " keyup " + keys;
    }

    std::string lockKey() {
        std::string key = lockKeys[pick(2)];
        auto at = std::find(onLocks.begin(), onLocks.end(), key);
        if (at == onLocks.end()) onLocks.push_back(key);
        else onLocks.erase(at);
        return "key " + key;
    }

    Point pointIn(const Rect& r) { return {r.x0 + pick(r.x1 - r.x0), r.y0 + pick(r.y1 - r.y0)}; }

    // A place for the pointer: on the title anywhere but the places that
    // would end it; with the panels open mostly on them.
    Point place(Phase phase) {
        if (phase == phaseTitle || phase == phaseChoice) {
            for (;;) {
                Point p = pointIn(wholeWindow);
                if (!ratingTitleRow.contains(p) && !refusalButton.contains(p) && !playRect.contains(p)) return p;
            }
        }
        if (phase == phasePanels) {
            int where = pick(100);
            if (where < 45) return pointIn(debugWindow);
            if (where < 80) return pointIn(optionsWindow);
        }
        return pointIn(wholeWindow);
    }

    // A one-pixel relative move after the jump, so that SDL sees motion.
    static std::string moveTo(Point p) {
        return "mousemove " + std::to_string(p.x - 1) + " " + std::to_string(p.y) + " mousemove_relative 1 0";
    }

    std::string clickAt(Phase phase) {
        std::string out = moveTo(place(phase)) + pause();
        int button = pick(10) < 7 ? 1 : (pick(2) == 0 ? 3 : 2);
        std::string clicks = pick(6) == 0 ? "click --repeat 2 --delay 80 " : "click ";
        if (pick(5) == 0) {
            std::string m = modifier();
            return out + " keydown " + m + pause() + " " + clicks + std::to_string(button) + pause() + " keyup " + m;
        }
        return out + " " + clicks + std::to_string(button);
    }

    // On the title drags stay within a band free of windows.
    std::string drag(Phase phase) {
        Point from, to;
        if (phase == phaseTitle || phase == phaseChoice) {
            const Rect& band = titleFreeBands[pick(3)];
            from = pointIn(band);
            to = pointIn(band);
        } else {
            from = place(phase);
            to = pick(2) == 0 ? place(phase) : pointIn(wholeWindow);
        }
        std::string out = moveTo(from) + pause() + " mousedown 1";
        const int steps = 2 + pick(5);
        int x = from.x, y = from.y;
        for (int i = 1; i <= steps; i++) {
            int nx = from.x + (to.x - from.x) * i / steps, ny = from.y + (to.y - from.y) * i / steps;
            out += " sleep 0.05 mousemove_relative -- " + std::to_string(nx - x) + " " + std::to_string(ny - y);
            x = nx;
            y = ny;
        }
        return out + pause() + " mouseup 1";
    }

    std::string wheel(Phase phase) {
        static const int buttons[] = {4, 5, 4, 5, 6, 7};
        std::string out = moveTo(place(phase)) + pause() + " click --repeat " + std::to_string(1 + pick(4)) +
                          " --delay 40 " + std::to_string(buttons[pick(6)]);
        if (pick(4) == 0) out = "keydown ctrl " + out + " keyup ctrl";
        return out;
    }
};

class WinRandomInput : public ::testing::Test {
protected:
    GameProcess game;
    Picture picture;
    std::vector<std::string> sent;
    std::ofstream actionLog;

    void SetUp() override {
        ASSERT_EQ(missingProgramTools(), "");
        actionLog.open(testOutputPath("win_randominput_actions.txt"));
    }

    std::string lastActions() const {
        std::string out;
        size_t from = sent.size() > 25 ? sent.size() - 25 : 0;
        for (size_t i = from; i < sent.size(); i++) out += "  xdotool " + sent[i] + "\n";
        return out;
    }

    // Sends one action; false once the game has ended.
    bool send(const std::string& action) {
        sent.push_back(action);
        actionLog << action << "\n";
        actionLog.flush();
        run("xdotool " + action);
        return game.running();
    }

    template <typename Check>
    void expectPicture(const char* name, Check seen) {
        bool shown = waitForPicture(name, &picture, [&](const Picture& p) { return seen(p) || !game.running(); });
        ASSERT_TRUE(game.running()) << name << ": the game " << game.ending() << "last input:\n" << lastActions();
        ASSERT_TRUE(shown) << name << " not shown";
    }

    void startGame() {
        ASSERT_TRUE(game.startBuilt("win_randominput")) << BREWFEN_BUILD_DIR "/brewfen";
        std::string why;
        ASSERT_FALSE(game.findScreenWindow(&why).empty()) << why;
        ASSERT_NO_FATAL_FAILURE(expectPicture("win_randominput_title.ppm", titleScreenShown));
    }

    // Clicks that lead on may be retried. The GUI library reads the mouse
    // buttons once a frame, so a click right after a random one can merge
    // with it when frames are slow, and be lost.
    template <typename Check>
    void clickUntilShown(Point at, const char* name, Check seen) {
        for (int attempt = 0; attempt < 4; attempt++) {
            click(at);
            if (waitForPicture(name, &picture, [&](const Picture& p) { return seen(p) || !game.running(); }, 20.0))
                break;
        }
        ASSERT_NO_FATAL_FAILURE(expectPicture(name, seen));
    }

    template <typename Check>
    void showWithKey(const char* key, const char* name, Check seen) {
        movePointer({640, 200});
        bool shown =
            holdKeyUntilShown(key, name, &picture, [&](const Picture& p) { return seen(p) || !game.running(); });
        ASSERT_TRUE(game.running()) << name << ": the game " << game.ending() << "last input:\n" << lastActions();
        ASSERT_TRUE(shown) << name << " not shown";
    }

    // From the title through the character choice into play, with random
    // input in each phase, then the Debug and Options windows.
    void runPhase(InputMaker* maker, const PhasePlan& phase) {
        SCOPED_TRACE(phase.name);
        if (phase.phase == phaseChoice) {
            ASSERT_NO_FATAL_FAILURE(clickUntilShown(overEighteen, "win_randominput_choice.ppm", [](const Picture& p) {
                return guiBlue(p.at(playButton.x, playButton.y), 80) || !titleGround(p.at(10, 10));
            }));
        }
        if (phase.phase == phasePanels) {
            // The rating window in front of the story, whose clicks may have raised it.
            ASSERT_NO_FATAL_FAILURE(clickUntilShown(ratingTitleBar, "win_randominput_front.ppm", [](const Picture& p) {
                return guiBlue(p.at(ratingTitleBar.x, ratingTitleBar.y), 100) || !titleGround(p.at(10, 10));
            }));
            ASSERT_NO_FATAL_FAILURE(clickUntilShown(playButton, "win_randominput_play.ppm", playShown));
            ASSERT_NO_FATAL_FAILURE(showWithKey("grave", "win_randominput_debug.ppm", [](const Picture& p) {
                return guiBlue(p.at(debugOpenDemo.x, debugOpenDemo.y), 100);
            }));
            ASSERT_NO_FATAL_FAILURE(showWithKey("3", "win_randominput_options.ppm", [](const Picture& p) {
                return guiBlue(p.at(restartGameButton.x, restartGameButton.y), 100);
            }));
        }
        double end = nowSeconds() + phase.seconds;
        while (nowSeconds() < end) {
            ASSERT_TRUE(send(maker->next(phase.phase)))
                << "the game " << game.ending() << "last input:\n" << lastActions();
        }
    }

    // Locks back off, the pointer in the window, Escape: the program ends
    // normally once it has worked off the input still queued.
    void quit(const InputMaker& maker) {
        for (const std::string& key : maker.locksOn()) send("key " + key);
        screenshot("win_randominput_end.png", &picture);
        ASSERT_TRUE(game.running()) << "the game " << game.ending() << "last input:\n" << lastActions();
        movePointer({640, 360});
        holdKey("Escape", 0.3);
        int status = game.waitForExit(300.0);
        ASSERT_NE(status, -1) << "still running after Escape";
        EXPECT_EQ(status, 0) << game.ending() << "last input:\n" << lastActions();
    }
};

TEST_F(WinRandomInput, SeededMinuteOfInputLeavesTheGameRunning) {
    ASSERT_NO_FATAL_FAILURE(startGame());
    // Another seed, for a search beyond the fixed one: BREWFEN_INPUT_SEED.
    const char* seed = getenv("BREWFEN_INPUT_SEED");
    InputMaker maker(seed ? (unsigned)strtoul(seed, nullptr, 10) : 14u);
    for (const PhasePlan& phase : plan) ASSERT_NO_FATAL_FAILURE(runPhase(&maker, phase));
    ASSERT_NO_FATAL_FAILURE(quit(maker));
}

}  // namespace
