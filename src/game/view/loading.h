// What the start-up loads ahead of its use, and what it loads on first use.
// Pictures named at the program's start are decoded on a thread of their own
// while the window and GL come up; their textures are made on the main thread
// (GL's) when they are first needed. Sounds of the table are opened the first
// time they are asked for; the frame opens the rest once the title is shown.
#pragma once

#include <stdint.h>

#include "game/sim/game.h"
#include "renderer/renderer.h"

struct Sound;

const int32_t maxPicturesAhead = 4;

// Starts decoding the files (names relative to the asset prefix, as the game
// names them) one after another on a thread, as textureFromPng decodes them.
// Once per program; later calls are ignored while pictures are still waiting.
void decodePicturesAhead(const char* assetPrefix, const char* const* names, int32_t count);
// The texture of a name decoded ahead, made from its pixels once the thread
// has them (waiting if need be); the pixels are freed. Null when the name was
// not decoded ahead, was taken already, or did not decode: the caller then
// loads it as it always did, with the same message.
Texture* takePictureAhead(const char* name);
// takePictureAhead, else loadTexture (which stops the program on a file that
// does not decode).
Texture* loadPicture(const char* name);
// Waits for the thread and frees every picture never taken.
void dropPicturesAhead();

// A fresh sound of the table's entry (levels/sounds.h) at its volume; null,
// with one line, when it cannot be played.
Sound* openTableSound(int32_t index);
// The table's sound (levels/sounds.h), opened the first time it is asked
// for; null for a sound that cannot be played (its line printed once, when
// it was opened), an index outside the table, or without a mixer.
Sound* gameSound(int32_t index);
// Opens, in table order, every sound of the table not opened yet.
void openSoundTable();
