// Drains the window's event queue into the key table and mouse fields.
#include "plat/plat.h"

#include <SDL2/SDL.h>
#include <math.h>

#include "imgui.h"
#include "backends/imgui_impl_sdl.h"

static_assert(sizeof(ImWchar) == sizeof(uint16_t), "typed characters are kept as 16-bit GUI characters");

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

// The pointer in picture pixels, wherever the picture sits in the window.
static void readPointer() {
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    float px = 0, py = 0;
    windowToPicture(plat->fit, plat->drawablePerWindow, (float)x, (float)y, &px, &py);
    plat->mouseX = (int32_t)floorf(px);
    plat->mouseY = (int32_t)floorf(py);
}

// F11 and Alt+Enter, as desktop programs have them.
static bool togglesFullscreen(const SDL_KeyboardEvent& key) {
    if (key.repeat) return false;
    SDL_Keycode sym = key.keysym.sym;
    if (sym == SDLK_F11) return true;
    return (sym == SDLK_RETURN || sym == SDLK_KP_ENTER) && (key.keysym.mod & KMOD_ALT) != 0;
}

static bool hasEntry(int32_t code) {
    return code >= 0 && code < keyCount;
}

// The queue's events in arrival order; false when a key without an entry
// ended the pump and left the rest of the queue for the next frame.
static bool drainEvents() {
    SDL_Event e;
    SDL_PumpEvents();
    while (SDL_PeepEvents(&e, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
        // A key let go in the same pump that pressed it waits for the next
        // pump, so a quick tap at a low frame rate still reads as a press.
        if (e.type == SDL_KEYUP) {
            int32_t code = mapKeyCode(e.key.keysym.sym);
            if (hasEntry(code) && plat->keys[code] == keyPressedNow) break;
        }
        SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
        if (plat->guiEnabled) ImGui_ImplSDL2_ProcessEvent(&e);
        switch (e.type) {
        case SDL_QUIT:
            plat->running = false;
            break;
        case SDL_WINDOWEVENT:
            // Exposed, shown, moved or resized: the window's pixels may be gone.
            plat->presentNeeded = true;
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                updatePictureFit();
                readPointer();
            }
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST || e.window.event == SDL_WINDOWEVENT_MINIMIZED ||
                e.window.event == SDL_WINDOWEVENT_HIDDEN)
                plat->focusLostNow = true;
            break;
        case SDL_KEYDOWN: {
            if (togglesFullscreen(e.key)) setFullscreen(!isFullscreen());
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
            readPointer();
            break;
        case SDL_MOUSEBUTTONDOWN:
            plat->mouseDown = true;
            // With several buttons in one pump the left one decides.
            if (!plat->mouseClicked || e.button.button == SDL_BUTTON_LEFT) plat->mouseButton = e.button.button;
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
    plat->mouseButton = 0;
    plat->focusLostNow = false;
    for (int32_t i = 0; i < keyCount; i++) {
        if (plat->keys[i] == keyPressedNow) plat->keys[i] = keyHeld;
        else if (plat->keys[i] == keyReleasedNow) plat->keys[i] = keyUp;
    }

    // The GUI frame is already running: the library stops the program if
    // its modifier flags change under a frame, and clears the wheel and the
    // typed characters when the frame ends. So what the back end hands it
    // during the pump is taken out again and given at the next frame's
    // start, where the library expects its input, like the back end's own
    // mouse buttons.
    if (!plat->guiEnabled) {
        drainEvents();
        return;
    }
    ImGuiIO& io = ImGui::GetIO();
    const bool ctrl = io.KeyCtrl, shift = io.KeyShift, alt = io.KeyAlt, super = io.KeySuper;
    const float wheel = io.MouseWheel, wheelH = io.MouseWheelH;
    const int characterCount = io.InputQueueCharacters.Size;
    bool drained = drainEvents();

    GuiInput* in = &plat->guiInput;
    in->ctrl = io.KeyCtrl;
    in->shift = io.KeyShift;
    in->alt = io.KeyAlt;
    in->super = io.KeySuper;
    in->wheel += io.MouseWheel - wheel;
    in->wheelH += io.MouseWheelH - wheelH;
    for (int i = characterCount; i < io.InputQueueCharacters.Size; i++) {
        if (in->characterCount < maxGuiCharacters) in->characters[in->characterCount++] = io.InputQueueCharacters[i];
    }
    io.KeyCtrl = ctrl;
    io.KeyShift = shift;
    io.KeyAlt = alt;
    io.KeySuper = super;
    io.MouseWheel = wheel;
    io.MouseWheelH = wheelH;
    io.InputQueueCharacters.resize(characterCount);

    if (drained) plat->mouseOverGui = io.WantCaptureMouse;
}

void applyGuiInput() {
    if (!plat->guiEnabled) return;
    ImGuiIO& io = ImGui::GetIO();
    GuiInput* in = &plat->guiInput;
    io.KeyCtrl = in->ctrl;
    io.KeyShift = in->shift;
    io.KeyAlt = in->alt;
    io.KeySuper = in->super;
    io.MouseWheel += in->wheel;
    io.MouseWheelH += in->wheelH;
    for (int32_t i = 0; i < in->characterCount; i++) io.InputQueueCharacters.push_back(in->characters[i]);
    in->wheel = 0.0f;
    in->wheelH = 0.0f;
    in->characterCount = 0;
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
