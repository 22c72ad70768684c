// The GUI windows.
#pragma once

#include <stdint.h>

#include "game/view/screens.h"
#include "levels/rewards.h"
#include "renderer/renderer.h"

// The GUI windows of the frame, after the simulation steps.
void buildGui();

// The windows buildGui builds, each in its own file.
void drawDebugWindow();      // debug.cpp
void drawBuildWindow();      // hud.cpp: speed, figures, tower buttons
void drawSelectedWindow();   // selection.cpp
void drawOptionsWindow();    // titles.cpp
void drawTitleWindows();     // titles.cpp: story, content rating, characters

// Added around play.
void drawPlayAgainWindow();  // titles.cpp: on the win screen, with the run's summary under it
// The summary's lines: difficulty, waves cleared, towers built, damage
// dealt, kills, time played (h:mm:ss).
struct RunStats;
const int32_t runSummaryLines = 6;
void runSummary(const RunStats* stats, int32_t difficulty, char (*lines)[48]);
// The play windows go back where they first opened, at the end of this frame's GUI.
void resetWindows();
// How much of a window's width stays on screen when it is dragged away.
const float windowKeepMargin = 80.0f;
// Moves every shown window back until its title bar is on screen with at
// least windowKeepMargin of its width.
void keepWindowsOnScreen(float screenWidth, float screenHeight);
void drawMessageBoard();     // messages.cpp: the log's newest lines
void pauseKeys();            // pause.cpp: P
void drawPauseNotice();      // pause.cpp: "Paused"
void drawContinueButton();   // titles.cpp: beside "Play" when a run is kept
void drawDifficultyChoice(); // titles.cpp: under "Play"
// "Play" on the title: play at the chosen difficulty (titles.cpp).
void startPlay();

// Where "Paused" stands: on the fen inside the path's middle loop.
const float pausedCentreX = 760.0f;
const float pausedCentreY = 245.0f;
// Where "Play again" stands on the win screen: under "win", left of the
// witches' final pictures.
const float playAgainCentreX = 470.0f;
const float playAgainTop = 490.0f;

// The characters' names, as the title windows offer them (titles.cpp).
extern const char* const characterNames[rewardCharacterCount];
