// The pause: P during play stops the simulation while the picture, the
// windows and the music go on; P again or any speed button goes on.
#include "audio/audio.h"
#include "game/game.h"
#include "game/panels.h"
#include "game/ui.h"
#include "game/world.h"
#include "imgui.h"
#include "plat/plat.h"

void togglePause() {
    if (!game->playing) return;
    game->paused = !game->paused;
}

void holdPausedFrame() {
    // The layers still hold the last step's picture.
    if (drawingAvailable()) {
        renderer->drawEnabled = !(plat && plat->windowHidden);
        composeHeldLayers();
    }
    if (mixer) updateAudio();
}

void pauseKeys() {
    if (panelKeyPressed('P')) togglePause();
}

void drawPauseNotice() {
    if (!game->paused) return;
    // Over the fen between the path's middle turns, behind the windows.
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    ImFont* font = ImGui::GetFont();
    const char* title = "Paused";
    const char* hint = "Press P or choose a speed to play on";
    float big = ImGui::GetFontSize() * 3.0f;
    float small = ImGui::GetFontSize();
    ImVec2 titleSize = font->CalcTextSizeA(big, 10000.0f, 0.0f, title);
    ImVec2 hintSize = font->CalcTextSizeA(small, 10000.0f, 0.0f, hint);
    float width = (titleSize.x > hintSize.x ? titleSize.x : hintSize.x) + 40.0f;
    float height = titleSize.y + hintSize.y + 26.0f;
    ImVec2 corner(pausedCentreX - width / 2.0f, pausedCentreY - height / 2.0f);
    list->AddRectFilled(corner, ImVec2(corner.x + width, corner.y + height), IM_COL32(12, 16, 24, 200), 8.0f);
    list->AddText(font, big, ImVec2(pausedCentreX - titleSize.x / 2.0f, corner.y + 10.0f),
                  IM_COL32(255, 240, 205, 255), title);
    list->AddText(font, small, ImVec2(pausedCentreX - hintSize.x / 2.0f, corner.y + 16.0f + titleSize.y),
                  IM_COL32(220, 210, 190, 255), hint);
}
