// The message board: the log's newest lines drawn over the map, behind every
// window, fading out after a few seconds.
#include "game/ui/messages.h"

#include <float.h>
#include <string.h>

#include "game/sim/game.h"
#include "game/ui/settings.h"
#include "game/ui/ui.h"
#include "imgui.h"

MessageBoard messageBoard;

void postMessage(const char* text) {
    MessageBoard* board = &messageBoard;
    // One line, without the line feeds some messages carry.
    char line[boardLineSize];
    int32_t n = 0;
    for (const char* p = text; *p && n < boardLineSize - 1; p++) line[n++] = *p == '\n' ? ' ' : *p;
    while (n > 0 && line[n - 1] == ' ') n--;
    line[n] = 0;
    if (n == 0) return;
    // The same refusal clicked again shows once, its time started afresh.
    if (board->count > 0 && strcmp(board->lines[board->count - 1], line) == 0) {
        board->ages[board->count - 1] = 0.0f;
        return;
    }
    if (board->count == boardLineCount) {
        memmove(board->lines[0], board->lines[1], sizeof board->lines[0] * (boardLineCount - 1));
        memmove(&board->ages[0], &board->ages[1], sizeof board->ages[0] * (boardLineCount - 1));
        board->count--;
    }
    memcpy(board->lines[board->count], line, (size_t)n + 1);
    board->ages[board->count] = 0.0f;
    board->count++;
}

void ageMessages(float seconds) {
    for (int32_t i = 0; i < messageBoard.count; i++) messageBoard.ages[i] += seconds;
}

float messageAlpha(float age) {
    if (age < messageShowSeconds) return 1.0f;
    float alpha = 1.0f - (age - messageShowSeconds) / messageFadeSeconds;
    return alpha > 0.0f ? alpha : 0.0f;
}

int32_t visibleMessages() {
    int32_t n = 0;
    for (int32_t i = 0; i < messageBoard.count; i++) n += messageAlpha(messageBoard.ages[i]) > 0.0f ? 1 : 0;
    return n;
}

void drawMessageBoard() {
    // Frame time, as realTime counts it: 1/60 s a frame, whatever the clock.
    ageMessages(1.0f / 60.0f);
    if (!settings.showMessages || visibleMessages() == 0) return;
    const MessageBoard* board = &messageBoard;
    ImFont* font = ImGui::GetFont();
    float size = ImGui::GetFontSize();
    const float pad = 6.0f;
    float wrap = boardMaxWidth - 2.0f * pad;

    // The box fits the visible lines, newest first while they fit above
    // the "Build" window, and fades with the newest of them.
    float width = 0.0f, height = 0.0f, boxAlpha = 0.0f;
    float lineHeights[boardLineCount];
    int32_t first = board->count;
    for (int32_t i = board->count - 1; i >= 0; i--) {
        float alpha = messageAlpha(board->ages[i]);
        if (alpha <= 0.0f) continue;
        ImVec2 text = font->CalcTextSizeA(size, FLT_MAX, wrap, board->lines[i]);
        if (height + text.y + 2.0f > boardMaxHeight - 2.0f * pad) break;
        first = i;
        lineHeights[i] = text.y;
        if (text.x > width) width = text.x;
        height += text.y + 2.0f;
        if (alpha > boxAlpha) boxAlpha = alpha;
    }
    // Behind every window and over the picture, so it never takes a click.
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    ImVec2 corner(boardX, boardY);
    list->AddRectFilled(corner, ImVec2(boardX + width + 2.0f * pad, boardY + height + 2.0f * pad - 2.0f),
                        IM_COL32(12, 16, 24, (int)(170.0f * boxAlpha)), 5.0f);
    float y = boardY + pad;
    for (int32_t i = first; i < board->count; i++) {
        float alpha = messageAlpha(board->ages[i]);
        if (alpha <= 0.0f) continue;
        list->AddText(font, size, ImVec2(boardX + pad, y), IM_COL32(255, 240, 205, (int)(255.0f * alpha)),
                      board->lines[i], nullptr, wrap);
        y += lineHeights[i] + 2.0f;
    }
}
