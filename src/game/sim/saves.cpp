/*
 * Turns the game in play into a stream of tags and values and back again, and keeps such streams
 * in numbered slot files. One table of tower fields drives the writer, the reader and the checker,
 * so the three agree on order, storage and range. Saving to a slot builds the stream in memory and
 * then writes the file. Loading from a slot runs the checker first, because the loader resets the
 * game before it reads its first tag and stops the program on a stream it cannot follow. A new
 * header tag therefore needs a branch in both the loader and the checker.
 */
#include "game/sim/saves.h"

#include <math.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "game/sim/game.h"
#include "game/sim/map.h"
#include "plat/plat.h"

// The member's own name becomes its tag in the stream, so renaming a member of Tower also changes
// the save format. The offset lets one routine reach any listed member.
#define TOWER_FIELD(name, type, low, high) {#name, type, (int32_t)offsetof(Tower, name), low, high}

// Shot timers: a wait longer than any interval, or far below zero, would fire
// a flood in one step; sinceLastShot grows with play but stays below days.
const TowerField towerFields[] = {
    TOWER_FIELD(type, fieldInt, towerRapid, towerBomb),
    TOWER_FIELD(damageLevel, fieldInt, 0, maxUpgradeLevel),
    TOWER_FIELD(rateOfFireLevel, fieldInt, 0, maxUpgradeLevel),
    TOWER_FIELD(slowLevel, fieldInt, 0, maxUpgradeLevel),
    TOWER_FIELD(rangeLevel, fieldInt, 0, maxUpgradeLevel),
    TOWER_FIELD(invested, fieldInt, 0, 1 << 24),
    TOWER_FIELD(totalDamage, fieldInt, 0, 1 << 30),
    TOWER_FIELD(killCount, fieldInt, 0, 1 << 30),
    TOWER_FIELD(tillNextShot, fieldFloat, -1.0, 100.0),
    TOWER_FIELD(sinceLastShot, fieldFloat, 0.0, 1e9),
    TOWER_FIELD(aiType, fieldInt, 0, aiTypeCount - 1),
    TOWER_FIELD(ignoreSlowedUnits, fieldFlag, INT32_MIN, INT32_MAX),
    // On the largest map the loader takes.
    TOWER_FIELD(x, fieldFloat, 0.0, mapMaxPixels),
    TOWER_FIELD(y, fieldFloat, 0.0, mapMaxPixels),
};
// Counted here because the header declares the array without a size, so sizeof works only where
// the entries are in view.
const int32_t towerFieldCount = (int32_t)(sizeof towerFields / sizeof towerFields[0]);

#undef TOWER_FIELD

// Finds the member by its byte offset and reads it through the type the table names. That type
// must match the real member: a bool listed as fieldInt would be read as four bytes and take in
// its neighbours.
static void writeTowerField(SaveWriter* writer, const Tower* t, const TowerField* f) {
    const uint8_t* at = (const uint8_t*)t + f->offset;
    writeTag(writer, f->tag);
    if (f->type == fieldFloat) writeFloat(writer, *(const float*)at);
    else if (f->type == fieldFlag) writeInt(writer, *(const bool*)at ? 1 : 0);
    else writeInt(writer, *(const int32_t*)at);
}

// Reads the value only; the caller has already consumed and compared the tag. A flag is stored as
// a whole integer, and any non-zero value becomes true.
static void readTowerField(SaveReader* reader, Tower* t, const TowerField* f) {
    uint8_t* at = (uint8_t*)t + f->offset;
    if (f->type == fieldFloat) *(float*)at = readFloat(reader);
    else if (f->type == fieldFlag) *(bool*)at = readInt(reader) != 0;
    else *(int32_t*)at = readInt(reader);
}

void saveGame(SaveWriter* writer) {
    char text[64];
    snprintf(text, sizeof(text), "Game saved at wave %d!", game->waveNumber);
    logWarning(text);

    // Starting again at zero makes a repeated save into the same writer replace the earlier stream
    // instead of adding to it.
    writer->size = 0;
    int32_t count = 0;
    // The count stands before the tower blocks in the stream, so the active slots are counted in a
    // pass of their own. It must use the same test as the writing loop below, or the reader would
    // expect too many or too few blocks.
    for (int32_t i = 0; i < maxTowers; i++) count += game->towers[i].active ? 1 : 0;

    writeTag(writer, "Version");
    writeInt(writer, saveFormatVersion);
    writeTag(writer, "Wave Number");
    writeInt(writer, game->waveNumber);
    writeTag(writer, "Money");
    writeInt(writer, game->money);
    writeTag(writer, "Tower Count");
    writeInt(writer, count);
    for (int32_t i = 0; i < maxTowers; i++) {
        const Tower* t = &game->towers[i];
        // Empty slots leave no trace and slot numbers are not stored: towers in slots 0, 2 and 5
        // come back in slots 0, 1 and 2, in the same order.
        if (!t->active) continue;
        writeTag(writer, "Tower");
        for (int32_t k = 0; k < towerFieldCount; k++) writeTowerField(writer, t, &towerFields[k]);
    }
    // This tag is what ends the loops in loadGame and checkSave; the end of the buffer does not
    // count as a proper end.
    writeTag(writer, "All Done");
}

static void expectTag(SaveReader* reader, const char* expected) {
    char tag[saveTagCapacity];
    readTag(reader, tag);
    PLAT_ASSERT(strEquals(tag, expected));
}

void loadGame(SaveReader* reader) {
    char text[64];
    snprintf(text, sizeof(text), "Game loaded at wave %d!", game->waveNumber);
    logWarning(text);
    // A load goes on with the run: its figures are not a new game's.
    RunStats stats = game->stats;
    // Clears the game first, so state that the stream does not carry starts from the reset and not
    // from the game that was in play.
    resetGame();
    game->stats = stats;

    reader->position = 0;
    char tag[saveTagCapacity];
    // The header tags are matched by name, so their order is free. A tag that matches no branch is
    // passed over without reading a value, so a new tag that carries one must get its own branch.
    for (;;) {
        readTag(reader, tag);
        if (strEquals(tag, "Version")) {
            // Only the exact version passes; a newer number stops the load just as an older one
            // does.
            if (readInt(reader) != saveFormatVersion) {
                PLAT_FAIL("Save too old\n");
            }
        } else if (strEquals(tag, "Wave Number")) {
            game->waveNumber = readInt(reader);
        } else if (strEquals(tag, "Money")) {
            game->money = readInt(reader);
        } else if (strEquals(tag, "Tower Count")) {
            for (int32_t i = 0; i < maxTowers; i++) game->towers[i].active = false;
            int32_t count = readInt(reader);
            // Slots past the table would be written out of bounds.
            if (count > maxTowers) {
                PLAT_FAIL("Too many towers in save: %d\n", count);
            }
            for (int32_t j = 0; j < count; j++) {
                Tower* t = &game->towers[j];
                // Members outside the field table start at zero instead of keeping what an earlier
                // tower left in the slot. The active flag and the id must be set after this, since
                // it wipes them.
                memset(t, 0, sizeof(*t));
                t->active = true;
                // Ids are not part of the save, so a loaded tower gets a fresh one and an id
                // remembered from before the load does not identify it.
                t->id = game->nextId++;
                expectTag(reader, "Tower");
                for (int32_t k = 0; k < towerFieldCount; k++) {
                    expectTag(reader, towerFields[k].tag);
                    readTowerField(reader, t, &towerFields[k]);
                }
            }
        } else if (strEquals(tag, "All Done")) {
            break;
        }
    }
}

// ---- Checking a stream before trusting it ---------------------------------------------

bool refuseFile(char* reason, int32_t reasonSize, const char* format, ...) {
    // vsnprintf cuts a long reason to fit and still ends it with a zero, provided reasonSize is
    // above zero.
    va_list args;
    va_start(args, format);
    vsnprintf(reason, (size_t)reasonSize, format, args);
    va_end(args);
    return false;
}

// Reads a tag on a copy of the reader; false when it would overrun or is
// longer than the tag buffer holds.
static bool checkTag(SaveReader* r, char* tag, char* reason, int32_t reasonSize) {
    int32_t length = saveTagLength(r);
    if (length < 0) return refuseFile(reason, reasonSize, "Out of bytes to read");
    // One place of the buffer is kept for the closing zero. The test must come before readTag,
    // which is given no size for the buffer.
    if (length > saveTagCapacity - 1) {
        return refuseFile(reason, reasonSize, "Tag of %d characters is too long", length);
    }
    readTag(r, tag);
    return true;
}

static bool checkValue(SaveReader* r, char* reason, int32_t reasonSize) {
    // Integers, floats and flags each take four bytes, so one test serves all of them.
    if (!saveCanRead(r, 4)) return refuseFile(reason, reasonSize, "Out of bytes to read");
    return true;
}

// Reads one integer and checks its range.
static bool checkIntIn(SaveReader* r, const char* name, int32_t low, int32_t high, char* reason,
                       int32_t reasonSize) {
    if (!checkValue(r, reason, reasonSize)) return false;
    int32_t v = readInt(r);
    if (v < low || v > high) {
        return refuseFile(reason, reasonSize, "%s %d is outside %d to %d", name, v, low, high);
    }
    return true;
}

static bool checkTowerValue(SaveReader* r, int32_t tower, const TowerField* f, char* reason,
                            int32_t reasonSize) {
    if (!checkValue(r, reason, reasonSize)) return false;
    if (f->type == fieldFloat) {
        float v = readFloat(r);
        // This has to be tested apart from the range: NaN compares false with both bounds and
        // would slip through the test below.
        if (!isfinite(v)) {
            return refuseFile(reason, reasonSize, "Tower %d: %s is not a finite number", tower, f->tag);
        }
        if ((double)v < f->low || (double)v > f->high) {
            return refuseFile(reason, reasonSize, "Tower %d: %s %g is outside %g to %g", tower, f->tag,
                              (double)v, f->low, f->high);
        }
        return true;
    }
    // Integers and flags share this path. A double holds any int32 exactly, so comparing in double
    // loses nothing, and a flag's bounds span the whole int32 range, so no flag is refused.
    int32_t v = readInt(r);
    if ((double)v < f->low || (double)v > f->high) {
        return refuseFile(reason, reasonSize, "Tower %d: %s %d is outside %.0f to %.0f", tower, f->tag, v,
                          f->low, f->high);
    }
    return true;
}

bool checkSave(const SaveReader* reader, char* reason, int32_t reasonSize) {
    // Works on a copy, so the caller's reader keeps its position. The copy starts at zero because
    // loadGame does too.
    SaveReader r = *reader;
    r.position = 0;
    char tag[saveTagCapacity];
    for (;;) {
        if (!checkTag(&r, tag, reason, reasonSize)) return false;
        if (strEquals(tag, "Version")) {
            if (!checkValue(&r, reason, reasonSize)) return false;
            int32_t version = readInt(&r);
            if (version != saveFormatVersion) {
                return refuseFile(reason, reasonSize, "Save too old (version %d)", version);
            }
        } else if (strEquals(tag, "Wave Number")) {
            if (!checkIntIn(&r, "Wave", 0, saveWaveMax, reason, reasonSize)) return false;
        } else if (strEquals(tag, "Money")) {
            if (!checkIntIn(&r, "Money", 0, saveMoneyMax, reason, reasonSize)) return false;
        } else if (strEquals(tag, "Tower Count")) {
            if (!checkValue(&r, reason, reasonSize)) return false;
            int32_t count = readInt(&r);
            if (count > maxTowers) {
                return refuseFile(reason, reasonSize, "Too many towers: %d (at most %d)", count, maxTowers);
            }
            if (count < 0) return refuseFile(reason, reasonSize, "Negative tower count %d", count);
            for (int32_t j = 0; j < count; j++) {
                // The pass with k at -1 checks the opening "Tower" tag, which has no value; the
                // passes from 0 on check a field's tag and then its value. With 14 fields a tower
                // takes 15 tags and 14 values.
                for (int32_t k = -1; k < towerFieldCount; k++) {
                    const char* expected = k < 0 ? "Tower" : towerFields[k].tag;
                    if (!checkTag(&r, tag, reason, reasonSize)) return false;
                    if (!strEquals(tag, expected)) {
                        return refuseFile(reason, reasonSize, "Tower %d: expected tag %s, found %s", j,
                                          expected, tag);
                    }
                    if (k >= 0 && !checkTowerValue(&r, j, &towerFields[k], reason, reasonSize)) return false;
                }
            }
        } else if (strEquals(tag, "All Done")) {
            // The walk ends here as loadGame does, so bytes after this tag are not looked at.
            return true;
        }
    }
}

// ---- State files ----------------------------------------------------------------------

void stateFolder(char* out) {
    // The player's folder only when the state paths still fit under it.
    char own[userPathSize];
    // The order of the tests matters: own is filled by userDataPath, so its length may be read
    // only after that call has succeeded. A path too long for the caller's buffer falls back to
    // the asset folder instead of being cut.
    if (!folderWritable("assets") && userDataPath("states", own) && strlen(own) < (size_t)stateFolderSize) {
        snprintf(out, stateFolderSize, "%s", own);
    } else {
        snprintf(out, stateFolderSize, "assets/states");
    }
}

// The buffer at out must hold statePathSize bytes. The slot is not checked against a range here; a
// negative one keeps its sign, so slot -5 gives "state-5.sav".
void statePath(int32_t slot, char* out) {
    char folder[stateFolderSize];
    stateFolder(folder);
    snprintf(out, statePathSize, "%s/state%d.sav", folder, slot);
}

bool saveState(int32_t slot) {
    char path[statePathSize];
    statePath(slot, path);
    SaveWriter writer;
    initSaveWriter(&writer);
    saveGame(&writer);
    // A full disk or a read-only folder costs the slot, not the game.
    bool written = writeFile(path, writer.buffer, writer.size);
    // The buffer is released after the write and before the result is looked at, so a failed write
    // does not leak it.
    freeSaveStream(&writer);
    if (!written) logWarning("Failed to save state");
    return written;
}

bool loadState(int32_t slot) {
    char path[statePathSize];
    statePath(slot, path);
    int32_t size = 0;
    char* bytes = tryReadFile(path, &size);
    // From here on the bytes belong to this function, and both later ways out free them.
    if (!bytes) {
        logMessage("Failed to load state");
        return false;
    }
    SaveReader reader;
    initSaveReader(&reader, bytes, size);
    char reason[160];
    if (!checkSave(&reader, reason, sizeof(reason))) {
        // The game in play is kept: nothing has been reset yet.
        printf("State file %s rejected: %s\n", path, reason);
        logMessage("Failed to load state");
        free(bytes);
        return false;
    }
    // No rewind is needed, since loadGame sets the position to zero itself.
    loadGame(&reader);
    free(bytes);
    return true;
}
