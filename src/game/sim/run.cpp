// The run kept across program ends and the title's "Continue".
#include "game/sim/run.h"

#include <math.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "game/sim/game.h"
#include "game/sim/saves.h"
#include "levels/rewards.h"
#include "plat/plat.h"

const char* const runMagic = "BrewfenRun";
KeptRun keptRun;

// The optional tags between the character and the save: where each goes
// in RunContents and the values a file may hold.
struct RunField {
    const char* tag;
    int32_t offset;
    int32_t low, high;
};

#define RUN_STAT(tag, name, high) \
    {tag, (int32_t)(offsetof(RunContents, stats) + offsetof(RunStats, name)), 0, high}
static const RunField runFields[] = {
    {"Difficulty", (int32_t)offsetof(RunContents, difficulty), 0, difficultyCount - 1},
    RUN_STAT("Waves Cleared", wavesCleared, lastWave),
    RUN_STAT("Towers Built", towersBuilt, runStatMax),
    RUN_STAT("Damage Dealt", damageDealt, runStatMax),
    RUN_STAT("Kills", kills, runStatMax),
    RUN_STAT("Frames Played", framesPlayed, runStatMax),
};
#undef RUN_STAT
const int32_t runFieldCount = (int32_t)(sizeof runFields / sizeof runFields[0]);

static int32_t* runFieldIn(RunContents* contents, const RunField* f) {
    return (int32_t*)((uint8_t*)contents + f->offset);
}

void encodeRun(SaveWriter* out, const uint8_t* save, int32_t saveSize, int32_t character,
               const RunExtras* extras) {
    out->size = 0;
    writeTag(out, runMagic);
    writeInt(out, runFormatVersion);
    writeTag(out, "Character");
    writeInt(out, character);
    if (extras) {
        RunContents values = {};
        values.difficulty = extras->difficulty;
        values.stats = extras->stats;
        for (const RunField& f : runFields) {
            writeTag(out, f.tag);
            writeInt(out, *runFieldIn(&values, &f));
        }
    }
    writeBytes(out, save, saveSize);
}

// Reads the optional tags after the character, leaving r at the save's
// first tag; false with the reason on a value out of range or a tag twice.
static bool decodeRunFields(SaveReader* r, RunContents* out, char* reason, int32_t reasonSize) {
    bool seen[runFieldCount] = {};
    for (;;) {
        SaveReader peek = *r;
        int32_t length = saveTagLength(&peek);
        if (length < 0 || length > saveTagCapacity - 1) return true;  // the save check says why
        char tag[saveTagCapacity];
        readTag(&peek, tag);
        int32_t k = 0;
        while (k < runFieldCount && !strEquals(tag, runFields[k].tag)) k++;
        if (k == runFieldCount) return true;
        const RunField* f = &runFields[k];
        if (seen[k]) return refuseFile(reason, reasonSize, "%s given twice", f->tag);
        seen[k] = true;
        if (!saveCanRead(&peek, 4)) return refuseFile(reason, reasonSize, "ends early, in %s", f->tag);
        int32_t v = readInt(&peek);
        if (v < f->low || v > f->high) {
            return refuseFile(reason, reasonSize, "%s %d is outside %d to %d", f->tag, v, f->low, f->high);
        }
        *runFieldIn(out, f) = v;
        *r = peek;
    }
}

static bool expectRunTag(SaveReader* r, const char* tag) {
    int32_t length = saveTagLength(r);
    if (length != (int32_t)strlen(tag)) return false;
    char read[saveTagCapacity];
    readTag(r, read);
    return strEquals(read, tag);
}

// The save in the order the game writes it, taken at a wave of play. Runs
// after checkSave, which checked every value's range and that every read
// stays inside the stream.
static bool checkRunSave(SaveReader r, int32_t* savedWave, char* reason, int32_t reasonSize) {
    r.position = 0;
    if (!expectRunTag(&r, "Version")) return refuseFile(reason, reasonSize, "game save out of order");
    readInt(&r);
    if (!expectRunTag(&r, "Wave Number")) return refuseFile(reason, reasonSize, "game save out of order");
    int32_t wave = readInt(&r);
    // The last wave cleared is a won game, which is never kept.
    if (wave < 0 || wave >= lastWave) {
        return refuseFile(reason, reasonSize, "saved wave %d is not a wave of play", wave);
    }
    if (!expectRunTag(&r, "Money")) return refuseFile(reason, reasonSize, "game save out of order");
    readInt(&r);
    if (!expectRunTag(&r, "Tower Count")) return refuseFile(reason, reasonSize, "game save out of order");
    int32_t count = readInt(&r);
    for (int32_t j = 0; j < count; j++) {
        if (!expectRunTag(&r, "Tower")) return refuseFile(reason, reasonSize, "game save out of order");
        for (int32_t k = 0; k < towerFieldCount; k++) {
            if (!expectRunTag(&r, towerFields[k].tag)) {
                return refuseFile(reason, reasonSize, "game save out of order");
            }
            readInt(&r);
        }
    }
    if (!expectRunTag(&r, "All Done")) return refuseFile(reason, reasonSize, "game save out of order");
    if (r.position != r.limit) {
        return refuseFile(reason, reasonSize, "%d bytes after the end of the save", r.limit - r.position);
    }
    *savedWave = wave;
    return true;
}

bool decodeRun(const uint8_t* bytes, int32_t size, RunContents* out, char* reason, int32_t reasonSize) {
    if (size <= 0) return refuseFile(reason, reasonSize, "empty file");
    SaveReader r;
    initSaveReader(&r, bytes, size);
    int32_t magicLength = (int32_t)strlen(runMagic);
    // A file cut inside the magic word is still ours, only short.
    if (size <= magicLength && memcmp(bytes, runMagic, (size_t)size) == 0) {
        return refuseFile(reason, reasonSize, "ends early, after %d bytes", size);
    }
    if (!expectRunTag(&r, runMagic)) return refuseFile(reason, reasonSize, "not a Brewfen run file");
    if (!saveCanRead(&r, 4)) return refuseFile(reason, reasonSize, "ends early, after %d bytes", size);
    int32_t version = readInt(&r);
    if (version != runFormatVersion) {
        return refuseFile(reason, reasonSize, "run format version %d (this game reads %d)", version,
                         runFormatVersion);
    }
    if (saveTagLength(&r) < 0) return refuseFile(reason, reasonSize, "ends early, after %d bytes", size);
    if (!expectRunTag(&r, "Character")) {
        return refuseFile(reason, reasonSize, "no character after the header");
    }
    if (!saveCanRead(&r, 4)) return refuseFile(reason, reasonSize, "ends early, after %d bytes", size);
    int32_t character = readInt(&r);
    if (character < 0 || character >= rewardCharacterCount) {
        return refuseFile(reason, reasonSize, "unknown character %d", character);
    }
    RunContents fields = {};
    if (!decodeRunFields(&r, &fields, reason, reasonSize)) return false;

    SaveReader save;
    initSaveReader(&save, bytes + r.position, size - r.position);
    char saveReason[160];
    if (!checkSave(&save, saveReason, sizeof saveReason)) {
        return refuseFile(reason, reasonSize, "game save damaged: %s", saveReason);
    }
    int32_t savedWave = 0;
    if (!checkRunSave(save, &savedWave, saveReason, sizeof saveReason)) {
        return refuseFile(reason, reasonSize, "game save damaged: %s", saveReason);
    }
    out->character = character;
    out->difficulty = fields.difficulty;
    out->stats = fields.stats;
    out->savedWave = savedWave;
    out->saveOffset = r.position;
    out->saveSize = size - r.position;
    return true;
}

void forgetKeptRun() {
    free(keptRun.bytes);
    keptRun.bytes = nullptr;
    keptRun.size = 0;
    keptRun.offered = false;
    memset(&keptRun.contents, 0, sizeof keptRun.contents);
}

void openKeptRun(const char* path) {
    forgetKeptRun();
    keptRun.blocked = false;
    keptRun.problem[0] = 0;
    snprintf(keptRun.path, sizeof keptRun.path, "%s", path ? path : "");
    if (!keptRun.path[0]) return;
    char* bytes = nullptr;
    int32_t size = 0;
    FileRead result =
        readWholeFile(keptRun.path, runMaxBytes, &bytes, &size, keptRun.problem, sizeof keptRun.problem);
    if (result == fileReadMissing) return;
    RunContents contents;
    if (result == fileReadOk &&
        decodeRun((const uint8_t*)bytes, size, &contents, keptRun.problem, sizeof keptRun.problem)) {
        keptRun.bytes = (uint8_t*)bytes;
        keptRun.size = size;
        keptRun.contents = contents;
        keptRun.offered = true;
        return;
    }
    free(bytes);
    // Never deleted: set aside, or left alone and never written over.
    keptRun.blocked = !setAsideUserFile(keptRun.path, keptRun.problem);
}

void closeKeptRun() {
    if (!game || !keptRun.path[0] || keptRun.blocked) return;
    // On the title the kept run is still waiting for "Continue".
    if (!game->playing || game->refused) return;
    if (game->waveNumber >= wonWave) {
        removeUserFile(keptRun.path);
        return;
    }
    if (!game->lastSave.buffer || game->lastSave.size <= 0) return;
    SaveWriter file;
    initSaveWriter(&file);
    RunExtras extras = {game->difficulty, game->stats};
    encodeRun(&file, game->lastSave.buffer, game->lastSave.size, game->character, &extras);
    // The line printed by the writer says why; the old file stays whole.
    if (!writeFile(keptRun.path, file.buffer, file.size)) logMessage("Failed to keep the run");
    freeSaveStream(&file);
}

bool continueKeptRun() {
    if (!keptRun.offered || !game) return false;
    SaveReader reader;
    initSaveReader(&reader, keptRun.bytes + keptRun.contents.saveOffset, keptRun.contents.saveSize);
    // The load's line names the wave about to be played, as after a lost wave.
    game->waveNumber = continueWave(&keptRun.contents);
    // The load starts from the run's own health.
    game->difficulty = keptRun.contents.difficulty;
    loadGame(&reader);
    game->stats = keptRun.contents.stats;
    game->character = keptRun.contents.character;
    game->playing = true;
    forgetKeptRun();
    return true;
}
