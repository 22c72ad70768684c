// The "Selected:" window: the selected tower's upgrades, priority and sale,
// or the selected enemy's figures.
#include <stdint.h>
#include <stdio.h>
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

// Each frame the window looks up the selected ids afresh and fills itself for a tower, else for an
// enemy, else with a hint. For a tower it walks the table of upgrade views, redraws each track's
// icon target when needed, shows it as a button and passes a click straight to the purchase.
// Purchases, priority and sale act on the live game record in the middle of building the window,
// so items placed later in the same frame can already show the new state. The fold flag lives in
// the shared panels, outside that record.
struct UpgradeView {
    int32_t track;
    const char* label;
    const char* frameName;
    int32_t iconTarget;
};

// In display order; the tracks' prices and effects come from the level tables.
static const UpgradeView upgradeViews[trackCount] = {
    {trackDamage, "Damage: %d", "tower/damage_", 3},
    {trackSlow, "Slow: %d", "tower/slow_", 4},
    {trackRateOfFire, "Fire Rate: %d", "tower/fireRate_", 5},
    {trackRange, "Range: %d", "tower/range_", 6},
};

// Compares the values at this level and the next, so level must be below maxUpgradeLevel;
// upgradeGroup calls it only for an open track.
static void upgradeTooltip(const Tower* tower, int32_t track, int32_t level, int32_t price) {
    int32_t kind = tower->type;
    switch (track) {
        case trackDamage:
            ImGui::SetTooltip("Damage $%d (%d to %d)", price, towerDamage(kind, level),
                              towerDamage(kind, level + 1));
            break;
        case trackSlow:
            ImGui::SetTooltip("Slow Duration $%d (%d to %d)", price, towerSlow(kind, level),
                              towerSlow(kind, level + 1));
            break;
        case trackRateOfFire:
            ImGui::SetTooltip("Fire Rate $%d (%0.3f to %0.3f)", price,
                              (double)towerInterval(kind, level), (double)towerInterval(kind, level + 1));
            break;
        case trackRange:
            ImGui::SetTooltip("Range $%d (%d to %d)", price, towerRange(kind, level),
                              towerRange(kind, level + 1));
            break;
    }
}

// The icon pulses while the upgrade is affordable and stands still, greyed, otherwise.
static void drawUpgradeIcon(int32_t track, const char* frameName, bool affordable) {
    SpriteParams params = defaultSpriteParams();
    float x = 32.0f;
    if (affordable) {
        float pulse = game->realPulse;
        params.tint = lerpColour(0xFFFFFFFF, 0xFF68FFFD, pulse);
        switch (track) {
            case trackDamage: params.rotation = -10.0f + 20.0f * pulse; break;
            case trackSlow: params.scaleX = 1.0f + 0.3f * pulse; break;
            // 64 / 3 is an integer division giving 21, so the icon slides from x 21 at pulse 0 to
            // 37 at pulse 1.
            case trackRateOfFire: x = (float)(64 / 3) + pulse * 64.0f / 4.0f; break;
            case trackRange:
                params.scaleX = 1.0f + 0.3f * pulse;
                params.scaleY = params.scaleX;
                break;
        }
    } else {
        params.tint = 0xFF888888;
    }
    drawFrame(findFrame(frameName), x, 32.0f, &params);
}

static void upgradeGroup(Tower* tower, const UpgradeView* upgrade) {
    int32_t level = trackLevel(tower, upgrade->track);
    // Also asked at the last level, but the result is then unused: both the money test and the
    // price tooltip depend on open.
    int32_t price = upgradePrice(upgrade->track, level);
    Texture* target = view->iconTargets[upgrade->iconTarget];
    ImGui::BeginGroup();
    ImGui::Text(upgrade->label, level);
    // A track at its last level keeps its place, greyed, so the next one
    // never slides under the pointer.
    bool open = level < maxUpgradeLevel;
    bool affordable = open && game->money >= price;
    // An affordable one moves with the pulse.
    uint32_t pulse = 0;
    // Copies the float's bits, so the smallest change of the pulse changes the key below;
    // otherwise it stays 0 and the key holds still.
    if (affordable) memcpy(&pulse, &game->realPulse, sizeof pulse);
    // The key covers what the picture depends on. Shifting the pulse by one keeps bit 0 for the
    // affordable flag: pulse 0.5 has the bits 0x3F000000 and contributes 0x7E000001 with the flag.
    uint64_t inputs = (uint64_t)upgrade->track << 40 ^ (uint64_t)(uintptr_t)upgrade->frameName ^
                      (uint64_t)pulse << 1 ^ (affordable ? 1 : 0);
    if (beginIcon(target, inputs)) {
        drawUpgradeIcon(upgrade->track, upgrade->frameName, affordable);
        endIcon(target);
    }
    iconButton(target);
    // The hover and click tests refer to the item placed last, so they must follow iconButton.
    if (ImGui::IsItemHovered()) {
        if (open) upgradeTooltip(tower, upgrade->track, level, price);
        else ImGui::SetTooltip("Fully upgraded");
    }
    // Only the level is tested here: a click on an open track that costs too much reaches
    // buyUpgrade too.
    if (open && ImGui::IsItemClicked(0)) buyUpgrade(tower, upgrade->track);
    ImGui::EndGroup();
}

static void towerPanel(Tower* tower) {
    // Which groups show is settled before any purchase of this frame.
    bool shown[trackCount];
    for (int32_t i = 0; i < trackCount; i++) shown[i] = towerHasTrack(tower->type, upgradeViews[i].track);
    for (int32_t i = 0; i < trackCount; i++) {
        if (!shown[i]) continue;
        // Also before the first group shown, which indents it.
        if (upgradeViews[i].track != trackDamage) ImGui::SameLine(0, 20);
        upgradeGroup(tower, &upgradeViews[i]);
    }
    ImGui::Separator();

    if (tower->type == towerRapid || tower->type == towerFreeze) {
        const char* items[aiTypeCount];
        for (int32_t i = 0; i < aiTypeCount; i++) items[i] = aiTypeLabel(i);
        // Combo writes the chosen index directly into aiType, so the labels must stand in the
        // order of the aiType values.
        ImGui::Combo("Priority:", &tower->aiType, items, aiTypeCount);
        ImGui::Checkbox("Ignore slowed units", &tower->ignoreSlowedUnits);
        ImGui::Separator();
    }

    char label[64];
    saleLabel(tower, label, sizeof label);
    if (ImGui::Button(label, ImVec2(0, 0))) sellTower(tower);
    ImGui::Text("Total Damage: %d\nKills: %d\n", tower->totalDamage, tower->killCount);
    ImGui::Text("Damage per second: %0.1f",
                (double)damagePerSecond(tower->type, tower->damageLevel, tower->rateOfFireLevel));
}

static void enemyPanel(const Enemy* enemy) {
    // No target is current after the steps: the circle lands on the window,
    // over the picture and under the GUI.
    if (drawingAvailable()) drawCircle(enemy->x, enemy->y, enemy->radius, 0x8800FF00);
    // Converted before dividing, since integers would give 0 for anything below full health: 5 of
    // 20 gives 0.25. A maxHp of 0 shows an empty bar.
    float fraction = enemy->maxHp > 0 ? (float)enemy->hp / (float)enemy->maxHp : 0.0f;
    char overlay[48];
    snprintf(overlay, sizeof overlay, "HP: %d/%d", enemy->hp, enemy->maxHp);
    ImGui::ProgressBar(fraction, ImVec2(0, 0), overlay);
    const char* typeLabel = enemyTypeLabel(enemy->type);
    if (typeLabel) ImGui::TextUnformatted(typeLabel);
    // Taken from the type alone, so a slowed enemy shows the same speed; its slow timer has its
    // own line.
    ImGui::Text("Speed: %0.2f", (double)baseSpeed(enemy->type));
    ImGui::Text("Slow: %0.1f", (double)enemy->slowTimer);
    ImGui::Text("Bounty: $%d", bounty(enemy->type));
}

void drawSelectedWindow() {
    if (panelKeyPressed('2')) panels.selectedCollapsed = !panels.selectedCollapsed;
    ImGui::SetNextWindowCollapsed(panels.selectedCollapsed, ImGuiCond_Always);
    // Applied once, so the player can drag the window afterwards. The title and this position are
    // repeated in windowHomes in gui.cpp and must change together.
    ImGui::SetNextWindowPos(ImVec2(5, 490), ImGuiCond_Once, ImVec2(0, 0));
    // No close button: the flag it would clear is overwritten below.
    ImGui::Begin("Selected:", nullptr, ImGuiWindowFlags_AlwaysAutoResize);

    Tower* tower = findTower(game->selectedTowerId);
    Enemy* enemy = findEnemy(game->selectedEnemyId);
    // Begin's result is not tested, so the panels also run while the window is folded, and a
    // selected enemy keeps its circle.
    if (tower) {
        towerPanel(tower);
    } else if (enemy) {
        enemyPanel(enemy);
    } else {
        ImGui::Text("Click on a tower or an enemy!");
    }

    // Read back before End, while this window is still current; without it the next frame would
    // undo a click on the title-bar arrow.
    panels.selectedCollapsed = ImGui::IsWindowCollapsed();
    ImGui::End();
}
