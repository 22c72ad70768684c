// The run kept across program ends and the title's "Continue".
#include "game/sim/run.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "game/sim/game.h"
#include "game/sim/saves.h"
#include "levels/rewards.h"
#include "plat/plat.h"

const char* const runMagic = "BrewfenRun";
KeptRun keptRun;

void encodeRun(SaveWriter* out, const uint8_t* save, int32_t saveSize, int32_t character) {
    out->size = 0;
    writeTag(out, runMagic);
    writeInt(out, runFormatVersion);
    writeTag(out, "Character");
    writeInt(out, character);
    writeBytes(out, save, saveSize);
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
    encodeRun(&file, game->lastSave.buffer, game->lastSave.size, game->character);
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
    loadGame(&reader);
    game->character = keptRun.contents.character;
    game->playing = true;
    forgetKeptRun();
    return true;
}
