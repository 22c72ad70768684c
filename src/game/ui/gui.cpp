// The GUI windows of a frame, in the order they are built.
#include "game/sim/game.h"
#include "game/ui/ui.h"
#include "imgui.h"
#include "imgui_internal.h"
#include "levels/levels.h"

// Where "Reset windows" puts the play windows: where they first open.
struct WindowHome {
    const char* title;
    float x, y;
};
static const WindowHome windowHomes[] = {{"Build", 5, 255}, {"Selected:", 5, 490}, {"Options", 950, 590}};
static bool windowResetAsked = false;

void resetWindows() {
    windowResetAsked = true;
}

void keepWindowsOnScreen(float screenWidth, float screenHeight) {
    ImGuiContext* context = ImGui::GetCurrentContext();
    if (!context) return;
    for (int i = 0; i < context->Windows.Size; i++) {
        ImGuiWindow* w = context->Windows[i];
        if (!w->Active || w->Hidden) continue;
        if (w->Flags & (ImGuiWindowFlags_ChildWindow | ImGuiWindowFlags_Tooltip | ImGuiWindowFlags_Popup)) continue;
        float keepX = w->Size.x < windowKeepMargin ? w->Size.x : windowKeepMargin;
        float titleHeight = w->TitleBarHeight();
        ImVec2 at = w->Pos;
        if (at.x > screenWidth - keepX) at.x = screenWidth - keepX;
        if (at.x < keepX - w->Size.x) at.x = keepX - w->Size.x;
        if (at.y > screenHeight - titleHeight) at.y = screenHeight - titleHeight;
        if (at.y < 0.0f) at.y = 0.0f;
        if (at.x != w->Pos.x || at.y != w->Pos.y) ImGui::SetWindowPos(w, at);
    }
}

void buildGui() {
    if (game->playing) {
        drawDebugWindow();
        // The victory picture stands alone; "Play again" is the way on.
        if (game->waveNumber < wonWave) {
            drawBuildWindow();
            drawSelectedWindow();
            drawOptionsWindow();
        } else {
            game->buildType = 0;
            game->selectedTowerId = -1;
            game->selectedEnemyId = -1;
        }
        pauseKeys();
        drawPlayAgainWindow();
        drawMessageBoard();
        drawPauseNotice();
    } else {
        drawTitleWindows();
    }
    if (windowResetAsked) {
        windowResetAsked = false;
        for (const WindowHome& home : windowHomes) ImGui::SetWindowPos(home.title, ImVec2(home.x, home.y));
    }
    // A window dragged away keeps its title bar, and a hand's width of it,
    // on screen to be taken back.
    ImVec2 display = ImGui::GetIO().DisplaySize;
    keepWindowsOnScreen(display.x, display.y);
}
