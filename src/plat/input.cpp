// Drains the window's event queue into the key table and mouse fields.
#include "plat/plat.h"

#include <SDL2/SDL.h>

#include "imgui.h"
#include "backends/imgui_impl_sdl.h"

int32_t mapKeyCode(int32_t sym) {
    if (sym >= 'a' && sym <= 'z') return sym - 'a' + 'A';
    switch (sym) {
    case SDLK_LEFT: return keyArrowLeft;
    case SDLK_RIGHT: return keyArrowRight;
    case SDLK_UP: return keyArrowUp;
    case SDLK_DOWN: return keyArrowDown;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return keyShift;
    case SDLK_BACKSPACE: return keyBackspace;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return keyCtrl;
    case SDLK_BACKQUOTE: return keyBackquote;
    default: return sym;
    }
}

static bool hasEntry(int32_t code) {
    return code >= 0 && code < keyCount;
}

static GuiModifiers readGuiModifiers() {
    const ImGuiIO& io = ImGui::GetIO();
    return GuiModifiers{io.KeyCtrl, io.KeyShift, io.KeyAlt, io.KeySuper};
}

static void writeGuiModifiers(GuiModifiers m) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeyCtrl = m.ctrl;
    io.KeyShift = m.shift;
    io.KeyAlt = m.alt;
    io.KeySuper = m.super;
}

// The queue's events in arrival order; false when a key without an entry
// ended the pump and left the rest of the queue for the next frame.
static bool drainEvents() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (plat->guiEnabled) ImGui_ImplSDL2_ProcessEvent(&e);
        switch (e.type) {
        case SDL_QUIT:
            plat->running = false;
            break;
        case SDL_KEYDOWN: {
            int32_t code = e.key.keysym.sym;
            if (code == SDLK_ESCAPE) plat->running = false;
            code = mapKeyCode(code);
            if (!hasEntry(code)) return false;
            if (plat->keys[code] == keyUp || plat->keys[code] == keyReleasedNow)
                plat->keys[code] = keyPressedNow;
            break;
        }
        case SDL_KEYUP: {
            int32_t code = mapKeyCode(e.key.keysym.sym);
            if (!hasEntry(code)) return false;
            if (plat->keys[code] == keyHeld || plat->keys[code] == keyPressedNow)
                plat->keys[code] = keyReleasedNow;
            break;
        }
        case SDL_MOUSEMOTION:
            SDL_GetMouseState(&plat->mouseX, &plat->mouseY);
            break;
        case SDL_MOUSEBUTTONDOWN:
            plat->mouseDown = true;
            plat->mouseClicked = true;
            break;
        case SDL_MOUSEBUTTONUP:
            plat->mouseDown = false;
            break;
        default:
            break;
        }
    }
    return true;
}

void pumpEvents() {
    plat->mouseClicked = false;
    for (int32_t i = 0; i < keyCount; i++) {
        if (plat->keys[i] == keyPressedNow) plat->keys[i] = keyHeld;
        else if (plat->keys[i] == keyReleasedNow) plat->keys[i] = keyUp;
    }

    // The GUI frame is already running, and the library stops the program
    // if its modifier flags change under a frame. The back end sets them
    // on every key event, so they are held back and handed over when the
    // next GUI frame starts, like the back end's mouse buttons.
    GuiModifiers frameModifiers = {};
    if (plat->guiEnabled) frameModifiers = readGuiModifiers();
    bool drained = drainEvents();
    if (!plat->guiEnabled) return;
    plat->guiModifiers = readGuiModifiers();
    writeGuiModifiers(frameModifiers);
    if (drained) plat->mouseOverGui = ImGui::GetIO().WantCaptureMouse;
}

void applyGuiModifiers() {
    if (plat->guiEnabled) writeGuiModifiers(plat->guiModifiers);
}

// Codes outside the table read as up rather than reading past it.
bool isKeyDown(int32_t code) {
    if (!hasEntry(code)) return false;
    return plat->keys[code] == keyHeld || plat->keys[code] == keyPressedNow;
}

bool wasKeyPressed(int32_t code) {
    if (!hasEntry(code)) return false;
    return plat->keys[code] == keyPressedNow;
}

bool wasKeyReleased(int32_t code) {
    if (!hasEntry(code)) return false;
    return plat->keys[code] == keyReleasedNow;
}
