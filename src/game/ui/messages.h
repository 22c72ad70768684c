// The newest lines of the message log on screen during play, each shown for
// a few seconds and then faded out.
#pragma once

#include <stdint.h>

const int32_t boardLineCount = 5;
const int32_t boardLineSize = 128;
// Fully shown, then fading out.
const float messageShowSeconds = 4.0f;
const float messageFadeSeconds = 1.0f;

// Where the board stands: over the fen's upper left, below the top path and
// above the "Build" window, clear of the path's turn at x 445.
const float boardX = 10.0f;
const float boardY = 90.0f;
const float boardMaxWidth = 420.0f;
const float boardMaxHeight = 150.0f;

struct MessageBoard {
    char lines[boardLineCount][boardLineSize];  // oldest first
    float ages[boardLineCount];                 // seconds shown in play so far, 1/60 a frame
    int32_t count;
};

// The board lives outside the game record, like the other panels' state: it
// shows the log, it is not part of the game.
extern MessageBoard messageBoard;

// Takes a line posted to the message log (logMessage calls it).
void postMessage(const char* text);
// Lines age only in frames of play, so those posted on the title wait for it.
void ageMessages(float seconds);
// 1 while shown, falling to 0 over the fade, 0 after.
float messageAlpha(float age);
// Lines still visible at all.
int32_t visibleMessages();
