// The frame on top of the game's floors: input, steps, events, drawing, GUI
// and presenting, and the start-up that loads what they use.
#pragma once

#include <stdint.h>

#include "game/sim/game.h"

struct Sound;

void gameFrame();
// Starts decoding the start's pictures (the sprite atlas, the tileset) on a
// thread, for the program's start before the window and GL come up.
void decodeStartPictures(const char* assetPrefix);
// The first call's loading of what the title shows: record, targets, sheet,
// font, reset, particles and the hot-reload registrations.
void startGame();
// The rest, at the end of the first call, once the title is presented: the
// tileset and every sound not opened yet. Once per start.
void finishStart();
// The watcher's callback for a changed asset file.
bool onAssetChanged(const char* path);
// The simulation part of a frame: every step, the health check and the
// real-time clock; no GUI and no presenting.
void simulateFrame();
// One step of every stage; lastStep enables drawing and clicks: each stage's
// draw pass then follows it. The step's events are taken before the bursts
// move.
void gameStep(bool lastStep, float stepScale);
// A paused frame: the layers of the last step composed again and the audio
// fed, with no simulation step.
void holdPausedFrame();
// Plays, posts and starts what the events ask for, and empties the list.
void drainEvents();
// The platform's pointer as the pointer stage takes it.
PointerInput platPointer();
// Opens every sound of the table (levels/sounds.h) afresh, in order, into out.
void loadSoundTable(Sound* out[gameSoundCount]);
// The program's start and end: the run and the settings under the player's
// folders.
void openPlayerFiles();
void closePlayerFiles();
