// The "Build" window: speed, figures and tower buttons; and the panel state
// and helpers the play windows share.
#include <stdint.h>
#include <string.h>

#include "game/sim/game.h"
#include "game/ui/panels.h"
#include "game/view/sprites.h"
#include "game/ui/ui.h"
#include "game/view/world.h"
#include "game/view/view.h"
#include "imgui.h"
#include "levels/levels.h"
#include "plat/plat.h"

Panels panels = initialPanels;

const char* const speedLabels[speedChoiceCount] = {"x0.1", "x0.5", "x1", "x2", "x5", "x10"};
const float speedFactors[speedChoiceCount] = {0.1f, 0.5f, 1.0f, 2.0f, 5.0f, 10.0f};

void chooseSpeed(int32_t index) {
    if (index >= 0 && index < speedChoiceCount) panels.speedChoice = index;
    playOn();
}

bool panelKeyPressed(int32_t code) {
    // Typing "10" into a number field must not fold the windows.
    return wasKeyPressed(code) && !ImGui::GetIO().WantTextInput;
}

ImTextureID guiTexture(const Texture* texture) {
    return (ImTextureID)(intptr_t)texture->glName;
}

// The GUI item just placed showed the target.
static void placed(const Texture* target) {
    ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    iconPlaced(target, min.x, min.y, max.x, max.y);
}

// Targets keep their top row last, so the GUI reads them with v flipped.
void iconButton(const Texture* target) {
    ImGui::ImageButton(guiTexture(target), ImVec2(64, 64), ImVec2(0, 1), ImVec2(1, 0), -1,
                       ImVec4(0, 0, 0, 0), ImVec4(1, 1, 1, 1));
    placed(target);
}

// A 32 x 32 figure icon: the frame drawn into its target, then shown.
static void hudIcon(Texture* target, const char* frameName) {
    if (beginIcon(target, (uint64_t)(uintptr_t)frameName)) {
        drawFrame(findFrame(frameName), 16, 16);
        endIcon(target);
    }
    ImGui::Image(guiTexture(target), ImVec2(32, 32), ImVec2(0, 1), ImVec2(1, 0),
                 ImVec4(1, 1, 1, 1), ImVec4(0, 0, 0, 0));
    placed(target);
}

// One item a line, as the Selected window prints its figures; lift moves
// each line up from where the last item left the cursor.
static void textLines(const char* text, float lift = 0.0f) {
    for (const char* line = text; *line;) {
        const char* end = strchr(line, '\n');
        if (!end) end = line + strlen(line);
        if (lift != 0.0f) ImGui::SetCursorPosY(ImGui::GetCursorPosY() - lift);
        ImGui::TextUnformatted(line, end);
        line = *end ? end + 1 : end;
    }
}

// The button's and the key's choice alike. Money is compared with the price
// only when the tower is placed.
static void chooseBuildKind(int32_t kind) {
    game->buildType = kind;
}

// Q, W, E: the tower buttons in their order, a row above the digits that
// fold the windows.
static const int32_t buildKeys[towerKindCount] = {'Q', 'W', 'E'};

static void buildKindKeys() {
    for (int32_t kind = towerRapid; kind <= towerBomb; kind++) {
        if (panelKeyPressed(buildKeys[kind - 1])) chooseBuildKind(kind);
    }
}

// What the waves hold, under the tower buttons, from the same scripts the
// wave stage runs. The lines sit close, the letters still apart, so the
// window ends above the "Selected:" window at its first place.
static void waveOutlookLines() {
    char text[320];
    waveOutlookText(text, sizeof text);
    if (!text[0]) return;
    ImVec2 spacing = ImGui::GetStyle().ItemSpacing;
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(spacing.x, 0.0f));
    textLines(text, 1.0f);
    ImGui::PopStyleVar();
}

// Gold, like the towers' trim.
static const ImU32 chosenKindColour = IM_COL32(255, 200, 60, 255);

static void towerButton(int32_t kind) {
    const char* name = towerName(kind);
    int32_t price = towerPrice(kind);
    Texture* target = view->iconTargets[kind - 1];
    ImGui::BeginGroup();
    ImGui::Text("%s:", name);
    bool grey = game->money < price;
    if (beginIcon(target, (uint64_t)kind * 2 + (grey ? 1 : 0))) {
        SpriteParams params = defaultSpriteParams();
        if (grey) params.tint = 0x88888888;
        drawTower(kind, 32, 32, 0, 10.0f, false, &params);
        endIcon(target);
    }
    iconButton(target);
    if (ImGui::IsItemHovered()) {
        ImGui::BeginTooltip();
        ImGui::Text("%s $%d", name, price);
        char figures[256];
        towerFiguresText(kind, figures, sizeof figures);
        textLines(figures);
        ImGui::EndTooltip();
    }
    if (ImGui::IsItemClicked(0)) chooseBuildKind(kind);
    ImGui::EndGroup();
    // The kind being placed, until placing ends.
    if (game->buildType == kind) {
        ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
        ImGui::GetWindowDrawList()->AddRect(ImVec2(min.x - 3, min.y - 3), ImVec2(max.x + 3, max.y + 3),
                                            chosenKindColour, 4.0f, 0, 3.0f);
    }
}

void drawBuildWindow() {
    if (panelKeyPressed('1')) panels.buildCollapsed = !panels.buildCollapsed;
    // The keys choose with the window folded too.
    buildKindKeys();
    ImGui::SetNextWindowCollapsed(panels.buildCollapsed, ImGuiCond_Always);
    ImGui::SetNextWindowPos(ImVec2(5, 255), ImGuiCond_Once, ImVec2(0, 0));
    ImGui::Begin("Build", nullptr, ImGuiWindowFlags_AlwaysAutoResize);

    ImGui::Text("Speed: ");
    for (int32_t i = 0; i < speedChoiceCount; i++) {
        if (i > 0) ImGui::SameLine(0, -1);
        if (ImGui::RadioButton(speedLabels[i], panels.speedChoice == i)) chooseSpeed(i);
    }
    if (panels.speedChoice < 0 || panels.speedChoice >= speedChoiceCount) panels.speedChoice = 2;
    game->speedFactor = speedFactors[panels.speedChoice];
    ImGui::Separator();

    hudIcon(view->hudIconTargets[1], "health");
    ImGui::SameLine(0, -1);
    ImGui::Text("%d", game->health);
    ImGui::SameLine(0, -1);
    hudIcon(view->hudIconTargets[0], "money");
    ImGui::SameLine(0, -1);
    ImGui::Text("%d", game->money);
    ImGui::SameLine(0, -1);
    hudIcon(view->hudIconTargets[2], "waves");
    ImGui::SameLine(0, -1);
    // The won state counts one past the last wave; the HUD never says so.
    ImGui::Text("%d/%d", game->waveNumber < lastWave ? game->waveNumber : lastWave, lastWave);
    ImGui::Separator();

    for (int32_t kind = towerRapid; kind <= towerBomb; kind++) {
        if (kind > towerRapid) ImGui::SameLine(0, 20);
        towerButton(kind);
    }
    waveOutlookLines();

    // The title-bar arrow and the key share one flag.
    panels.buildCollapsed = ImGui::IsWindowCollapsed();
    ImGui::End();
}
