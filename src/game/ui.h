// The screens around play and the GUI windows.
#pragma once

#include <stdint.h>

#include "levels/rewards.h"
#include "renderer/renderer.h"

// One of the screens into screenTarget: refusal, title, reward or win.
void drawScreens();

// The GUI windows of the frame, after the simulation steps.
void buildGui();

// The windows buildGui builds, each in its own file.
void drawDebugWindow();      // debug.cpp
void drawBuildWindow();      // hud.cpp: speed, figures, tower buttons
void drawSelectedWindow();   // selection.cpp
void drawOptionsWindow();    // screens.cpp
void drawTitleWindows();     // screens.cpp: story, content rating, characters

// Added around play.
void drawPlayAgainWindow();  // screens.cpp: on the win screen
// A new game at wave 1, paused at x1 until the player plays on.
void playAgain();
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
void drawContinueButton();   // run.cpp: beside "Play" when a run is kept

// Where "Paused" stands: on the fen inside the path's middle loop.
const float pausedCentreX = 760.0f;
const float pausedCentreY = 245.0f;
// Where "Play again" stands on the win screen: under "win", left of the
// witches' final pictures.
const float playAgainCentreX = 470.0f;
const float playAgainTop = 490.0f;

// The jump-scare screen takes a new shade at most this often a second, the
// common limit for flashing light.
const int32_t jumpScareShadesPerSecond = 3;
// Whether the shade changes at `seconds` since the screen first showed;
// lastPeriod holds the last change's period, -1 before the first.
bool jumpScareNewShade(double seconds, int64_t* lastPeriod);

// ---- Reward pictures (screens.cpp; their tables in levels/rewards.h) -------------

extern const char* const characterNames[rewardCharacterCount];

// A layer's alpha, starting from alpha: 0 when hidden, fading over two
// seconds of waveTime when it left last; kept within 0..1.
float rewardLayerAlpha(int32_t layer, const int32_t* hiddenLayers, int32_t hiddenCount,
                       float waveTime, float alpha);
// The character's layers, bottom first, each centred on (x, y); params null
// means defaults, hiddenLayers null means none.
void drawRewardStack(int32_t character, float x, float y, const SpriteParams* params,
                     const int32_t* hiddenLayers, int32_t hiddenCount);
// Where the reward picture floats during play, bobbing with realTime.
Vec2 rewardAnchor();
