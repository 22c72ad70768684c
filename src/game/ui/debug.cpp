// The debug window: frame time, debug drawing, money and reset shortcuts,
// state files and the jump to a later wave.
#include <stdint.h>
#include <stdio.h>

#include "game/sim/game.h"
#include "game/ui/panels.h"
#include "game/sim/saves.h"
#include "game/ui/ui.h"
#include "game/view/world.h"
#include "game/view/view.h"
#include "imgui.h"
#include "plat/plat.h"

// A circle on every path node's object, in map load order, redder along the way.
static void drawNodes() {
    // The circles are drawn once per press and stay in the debug target until it is cleared; the
    // window does not redraw them each frame.
    if (!drawingAvailable() || !view->debugTarget) return;
    pushTarget(view->debugTarget);
    int32_t n = game->pathNodeCount;
    for (int32_t i = 0; i < n; i++) {
        // Relies on the path nodes being the first pathNodeCount entries of mapObjects.
        const MapObject* o = &game->mapObjects[i];
        // With four nodes the reds are 0, 63, 127 and 191, so the last node never reaches 255.
        // With no nodes the loop does not run and nothing is divided by zero.
        int32_t red = (int32_t)((double)((float)i / (float)n) * 255.0);
        drawCircle(o->x + o->width / 2, o->y + o->height / 2, 10,
                   0xFF000000u + (uint32_t)red * 0x10000u);
    }
    popTarget();
}

static void clearDebugLayer() {
    if (!drawingAvailable() || !view->debugTarget) return;
    pushTarget(view->debugTarget);
    clearTarget(0, 0, 0, 0);
    popTarget();
}

void drawDebugWindow() {
    // Toggled before the test below, so the window opens in the same frame as the key press. Its
    // close button clears the same flag through Begin.
    if (panelKeyPressed(keyBackquote)) game->debugWindowOpen = !game->debugWindowOpen;
    if (!game->debugWindowOpen) return;
    ImGui::Begin("Debug", &game->debugWindowOpen, ImGuiWindowFlags_AlwaysAutoResize);

    ImGui::Text("Frame time: %f", (double)game->frameTime);
    ImGui::Separator();

    ImGui::Text("Debug draw");
    if (ImGui::Button("Clear", ImVec2(0, 0))) clearDebugLayer();
    ImGui::SameLine(0, 5);
    if (ImGui::Button("Draw nodes", ImVec2(0, 0))) drawNodes();
    ImGui::Checkbox("Draw unit centers", &game->drawUnitCenters);
    ImGui::SameLine(0, 5);
    ImGui::Checkbox("Draw unit hitboxes", &game->drawUnitHitboxes);
    ImGui::Separator();

    // The button only raises the flag, since ImGui needs the demo window submitted every frame;
    // closing that window lowers it again.
    if (ImGui::Button("Open demo", ImVec2(0, 0))) panels.demoWindowOpen = true;
    if (panels.demoWindowOpen) ImGui::ShowDemoWindow(&panels.demoWindowOpen);
    ImGui::Separator();

    if (ImGui::Button("Give $10k", ImVec2(0, 0))) game->money += 10000;
    if (ImGui::Button("Reset game", ImVec2(0, 0))) resetGame();
    // The autosave exists from the first frame's wave change on.
    if (ImGui::Button("Load last save", ImVec2(0, 0)) && game->lastSave.buffer) reloadLastSave();
    ImGui::Checkbox("Disable sale penalty", &game->disableSalePenalty);
    ImGui::Separator();

    ImGui::InputInt("Save slot", &panels.saveSlot, 1, 100, 0);
    // The field accepts any typed number, so it is brought into range before the two buttons below
    // can use it in this frame.
    if (panels.saveSlot < stateSlotMin) panels.saveSlot = stateSlotMin;
    if (panels.saveSlot > stateSlotMax) panels.saveSlot = stateSlotMax;
    if (ImGui::Button("Save state", ImVec2(0, 0))) saveState(panels.saveSlot);
    if (ImGui::Button("Load state", ImVec2(0, 0))) loadState(panels.saveSlot);
    ImGui::Separator();

    ImGui::InputInt("Go to level", &panels.goToLevelInput, 1, 100, 0);
    ImGui::SameLine(0, 5);
    // Only notes the wanted wave, exactly as typed; the jump itself does not happen here.
    if (ImGui::Button("Go", ImVec2(0, 0))) game->targetWave = panels.goToLevelInput;

    // ImGui needs this for every Begin, even with the window folded; the early return above comes
    // before Begin, so the pair stays matched.
    ImGui::End();
}
