// The run kept across program ends: when the program ends during play it
// writes the autosave of the wave in play and the chosen character to
// $XDG_DATA_HOME/brewfen/run.sav; the next start offers "Continue (wave N)"
// on the title. A won run is removed; a damaged file is set aside.
#pragma once

#include <stdint.h>

#include "game/sim/game.h"
#include "plat/plat.h"
#include "save/save.h"

// The file: the tag "BrewfenRun" (the magic word), the format version, the
// tag "Character" with the character, then the optional tags of the run
// (its difficulty and figures, in any order; a file without them is a
// Normal run counted from zero), then one game save stream as the autosave
// holds it.
extern const char* const runMagic;
const int32_t runFormatVersion = 1;
// A save of 256 towers with its header stays far below this.
const int32_t runMaxBytes = 1 << 20;

// What a checked run file holds.
struct RunContents {
    int32_t character;
    int32_t difficulty;
    RunStats stats;
    int32_t savedWave;   // the wave number in the save: the wave cleared last
    int32_t saveOffset;  // where the game save starts in the file
    int32_t saveSize;
};

struct KeptRun {
    char path[userPathSize];  // empty when there is no home folder
    // The file could not be set aside: it is left as it is, never replaced.
    bool blocked;
    bool offered;       // a checked run waits for "Continue"
    uint8_t* bytes;     // the whole file while offered
    int32_t size;
    RunContents contents;
    char problem[200];  // why the last file was refused, for the log and tests
};

extern KeptRun keptRun;

// What a run file holds besides its character and save.
struct RunExtras {
    int32_t difficulty;
    RunStats stats;
};

// The file's bytes for a game save stream and a character, from the start
// of out; with extras their optional tags too (without, a file as the
// first kept runs were).
void encodeRun(SaveWriter* out, const uint8_t* save, int32_t saveSize, int32_t character,
               const RunExtras* extras = nullptr);
// Checks every byte of a run file; false with the reason when the game
// cannot play it (empty, cut short, another file, another version, a game
// save that is damaged or holds values the game never writes).
bool decodeRun(const uint8_t* bytes, int32_t size, RunContents* out, char* reason, int32_t reasonSize);
// The wave "Continue" starts: the one after the wave the save was taken at.
inline int32_t continueWave(const RunContents* contents) {
    return contents->savedWave + 1;
}

// At start: reads and checks the run at path (none when it is missing); a
// file that cannot be used is set aside as "<path>.bad" with one printed line.
void openKeptRun(const char* path);
// At the end: during play writes the autosave and character; a won game
// removes the file; on the title the file stays as it is.
void closeKeptRun();
// "Continue": loads the kept run into the game and starts play at the start
// of its wave. False when no run is offered.
bool continueKeptRun();
// Forgets the run in memory (not the file).
void forgetKeptRun();
