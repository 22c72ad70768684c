// Game saves: the wave, the money and the placed towers as a tagged stream,
// the in-memory autosave and the numbered state files.
#pragma once

#include <stdint.h>

#include "plat/plat.h"
#include "save/save.h"

const int32_t saveFormatVersion = 4;
const int32_t stateSlotMin = -999;
const int32_t stateSlotMax = 999;
// Any state path fits: "assets/states/state%d.sav" for any int32, or the
// same under the player's data folder.
const int32_t statePathSize = 256;
const int32_t stateFolderSize = (int32_t)maxAssetPrefix + 8;

// How a value of the tower block is stored: an integer, a float, or an
// integer flag (any non-zero value reads as true).
enum SaveFieldType { fieldInt, fieldFloat, fieldFlag };

// One tag of the tower block after "Tower": its name, how it is stored,
// where it lives in the Tower record and the values a save may hold
// (inclusive; floats must also be finite).
struct TowerField {
    const char* tag;
    SaveFieldType type;
    int32_t offset;
    double low;
    double high;
};

// The tower block in stream order; writing, reading and checking all walk it.
extern const TowerField towerFields[];
extern const int32_t towerFieldCount;
// The header values a save may hold.
const int32_t saveWaveMax = 1 << 24;
const int32_t saveMoneyMax = 1 << 30;

// Writes the current game into the writer from its start.
void saveGame(SaveWriter* writer);
// Resets the game and restores the save read from the reader's start. A
// malformed stream stops the program: use it on streams the game wrote
// itself (the autosave) or that checkSave accepted.
void loadGame(SaveReader* reader);

// Walks the whole stream as loadGame would, changing nothing. On a stream
// that loadGame would stop on (too short, another version, tower tags out of
// order, more than 256 or fewer than 0 towers, a tag over 255 characters)
// or that holds a value outside its field's range (a wave, money, a tower
// field, a float that is not finite) writes the reason into reason and
// returns false. State slots and the kept run both pass through it.
bool checkSave(const SaveReader* reader, char* reason, int32_t reasonSize);
// Writes the reason (a printf format) for a refused file and returns false,
// so that a check can end with one return.
bool refuseFile(char* reason, int32_t reasonSize, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// "assets/states", or "<the player's data folder>/states" when the asset
// folder cannot be written (a read-only install); stateFolderSize bytes.
void stateFolder(char* out);
void statePath(int32_t slot, char* out);
// The debug window's "Save state": writes the game to the slot's file. A
// failed write prints why, posts "Failed to save state" and returns false;
// the game goes on.
bool saveState(int32_t slot);
// The debug window's "Load state". A missing or malformed file prints its
// reason, posts "Failed to load state" and leaves the game as it was.
bool loadState(int32_t slot);
