// Seeded random events through the game's frames in a real window: keys with
// changing modifiers, pointer moves, clicks, wheel turns and typed text, over
// every play window and the GUI library's demo, with the library's keyboard
// navigation on (the demo can switch it on). The library stops the program
// on any misuse, so surviving is the first check; the windows still answer
// a click afterwards.
#include <random>

#include "guitest.h"

class WinGuiRandom : public GuiTest {};

TEST_F(WinGuiRandom, SeededEventsThroughEveryWindowLeaveTheGuiWorking) {
    std::mt19937 random(14);
    game->debugWindowOpen = true;
    panels.demoWindowOpen = true;
    ImGuiIO& io = ImGui::GetIO();
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    const SDL_Keycode keys[] = {SDLK_TAB,   SDLK_LEFT,     SDLK_RIGHT,    SDLK_UP,     SDLK_DOWN,   SDLK_SPACE,
                                SDLK_RETURN, SDLK_BACKSPACE, SDLK_DELETE,  SDLK_HOME,   SDLK_END,    SDLK_PAGEUP,
                                SDLK_a,     SDLK_c,        SDLK_v,        SDLK_x,      SDLK_z,      SDLK_y,
                                SDLK_1,     SDLK_2,        SDLK_3,        SDLK_BACKQUOTE, SDLK_LCTRL, SDLK_LSHIFT,
                                SDLK_LALT,  SDLK_LGUI,     SDLK_F1,       SDLK_KP_ENTER, SDLK_ESCAPE};
    const SDL_Keymod modifiers[] = {KMOD_NONE, KMOD_LCTRL, KMOD_LSHIFT, KMOD_LALT, KMOD_LGUI,
                                    SDL_Keymod(KMOD_LCTRL | KMOD_LSHIFT)};
    const char typeable[] = "0123456789-+.eAz*/ ";
    auto pick = [&](size_t n) { return (int)(random() % n); };
    for (int f = 0; f < 600; f++) {
        for (int n = pick(4); n > 0; n--) {
            int kind = pick(10);
            SDL_Event e;
            memset(&e, 0, sizeof e);
            e.type = SDL_FIRSTEVENT;
            if (kind < 3) {
                SDL_SetModState(modifiers[pick(sizeof modifiers / sizeof *modifiers)]);
                pushKey(keys[pick(sizeof keys / sizeof *keys)], pick(2) == 0);
            } else if (kind < 5) {
                moveMouse(pick(1280), pick(720));
            } else if (kind < 7) {
                pushMouseButton(1 + pick(3), pick(2) == 0);
            } else if (kind < 8) {
                e.type = SDL_MOUSEWHEEL;
                e.wheel.x = pick(3) - 1;
                e.wheel.y = pick(3) - 1;
            } else {
                e.type = SDL_TEXTINPUT;
                e.text.text[0] = typeable[pick(sizeof typeable - 1)];
            }
            if (e.type != SDL_FIRSTEVENT) {
                e.text.windowID = SDL_GetWindowID(plat->window);
                SDL_PushEvent(&e);
            }
        }
        frame();
        // Escape may have been among the keys; the title is not a place here.
        plat->running = true;
        game->playing = true;
    }

    // Everything let go; the Debug window still takes a click.
    SDL_SetModState(KMOD_NONE);
    for (SDL_Keycode k : keys) pushKey(k, false);
    pushMouseButton(SDL_BUTTON_LEFT, false);
    io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableKeyboard;
    panels.demoWindowOpen = false;
    game->debugWindowOpen = true;
    // Keys without a key table entry end a frame's event pump, so the queue
    // takes some frames to empty.
    for (int i = 0; i < 100 && SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0; i++) frame();
    // The random clicks may have folded, dragged or buried the Debug window
    // (whether two clicks on its title bar make a double click depends on
    // the frame times, so on the machine's load): it comes back unfolded,
    // in front, at its first place, as a player would bring it back.
    ImGui::SetWindowCollapsed("Debug", false);
    ImGui::SetWindowPos("Debug", ImVec2(60, 60));
    ImGui::SetWindowFocus("Debug");
    show();
    show();
    int32_t money = game->money;
    clickText("Give $10k");
    EXPECT_EQ(game->money, money + 10000) << screenRuns();
}
