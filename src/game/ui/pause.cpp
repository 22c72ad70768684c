// The pause: P during play stops the simulation while the picture, the
// windows and the music go on; P again or any speed button goes on. After a
// lost wave the replay waits here too, its notice saying what was lost.
#include <stdio.h>

#include "game/sim/game.h"
#include "game/ui/panels.h"
#include "game/ui/ui.h"
#include "imgui.h"
#include "plat/plat.h"

void pauseKeys() {
    if (panelKeyPressed('P')) togglePause();
}

void drawPauseNotice() {
    if (!game->paused) return;
    // Over the fen between the path's middle turns, behind the windows.
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    ImFont* font = ImGui::GetFont();
    char title[32] = "Paused";
    const char* hints[2] = {"Press P or choose a speed to play on", nullptr};
    // A lost wave says what the reload took back before the replay starts.
    if (game->lostWave > 0) {
        snprintf(title, sizeof title, "Wave %d lost", (int)game->lostWave);
        hints[0] = "Towers and money are back as they were at its start; health is full.";
        hints[1] = "Press P or choose a speed to try again";
    }
    float big = ImGui::GetFontSize() * 3.0f;
    float small = ImGui::GetFontSize();
    ImVec2 titleSize = font->CalcTextSizeA(big, 10000.0f, 0.0f, title);
    float width = titleSize.x;
    float height = titleSize.y + 26.0f;
    ImVec2 hintSizes[2] = {};
    for (int32_t i = 0; i < 2 && hints[i]; i++) {
        hintSizes[i] = font->CalcTextSizeA(small, 10000.0f, 0.0f, hints[i]);
        if (hintSizes[i].x > width) width = hintSizes[i].x;
        height += hintSizes[i].y + (i > 0 ? 4.0f : 0.0f);
    }
    width += 40.0f;
    ImVec2 corner(pausedCentreX - width / 2.0f, pausedCentreY - height / 2.0f);
    list->AddRectFilled(corner, ImVec2(corner.x + width, corner.y + height), IM_COL32(12, 16, 24, 200), 8.0f);
    list->AddText(font, big, ImVec2(pausedCentreX - titleSize.x / 2.0f, corner.y + 10.0f),
                  IM_COL32(255, 240, 205, 255), title);
    float y = corner.y + 16.0f + titleSize.y;
    for (int32_t i = 0; i < 2 && hints[i]; i++) {
        list->AddText(font, small, ImVec2(pausedCentreX - hintSizes[i].x / 2.0f, y), IM_COL32(220, 210, 190, 255),
                      hints[i]);
        y += hintSizes[i].y + 4.0f;
    }
}
