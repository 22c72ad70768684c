// State of the play panels that lives for the whole run outside the game
// record (not saved, untouched by resets), and the helpers they share.
#pragma once

#include <stdint.h>

#include "imgui.h"
#include "renderer/renderer.h"

const int32_t speedChoiceCount = 6;

struct Panels {
    int32_t speedChoice;  // index into the speed buttons
    bool buildCollapsed;
    bool selectedCollapsed;
    bool optionsCollapsed;
    int32_t saveSlot;
    int32_t goToLevelInput;
    bool demoWindowOpen;
};

// x1 chosen, Build and Selected: open, Options folded, slot 0, level 1.
const Panels initialPanels = {2, false, false, true, 0, 1, false};
extern Panels panels;

// Speed button labels and the speedFactor each one sets.
extern const char* const speedLabels[speedChoiceCount];
extern const float speedFactors[speedChoiceCount];

// A speed button's choice; it also ends a pause.
void chooseSpeed(int32_t index);
// A window's hot key; keys typed into a text field are not hot keys.
bool panelKeyPressed(int32_t code);
ImTextureID guiTexture(const Texture* texture);
// A 64 x 64 picture button of an icon target on a transparent background.
void iconButton(const Texture* target);
