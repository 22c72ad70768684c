// The screens around play and the GUI windows.
#pragma once

#include <stdint.h>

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

// ---- Reward pictures (screens.cpp) ----------------------------------------------

const int32_t rewardCharacterCount = 3;
// Every threshold hides at most two layers.
const int32_t maxHiddenLayers = 28;

extern const char* const characterNames[rewardCharacterCount];

// Layers in a character's stack; 0 for an unknown character.
int32_t rewardLayerCount(int32_t character);
// The layers hidden once waveNumber is reached, in the order they left, into
// out (room for maxHiddenLayers). Returns their number.
int32_t rewardHiddenLayers(int32_t character, int32_t waveNumber, int32_t* out);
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
