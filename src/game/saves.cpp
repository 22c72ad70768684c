/*
 * Turns the game into a stream of named tags and values, and back, for both the in-memory autosave
 * and the numbered state files. saveGame and loadGame are a matched pair: inside a tower block the
 * reader demands the writer's exact tag order, and the table of tower tags repeats that order for
 * checking. A file goes through checkSave first, which walks the whole stream without touching the
 * game, and only then to loadGame, which resets the game before reading. Enemies, bullets and
 * health are not stored, so a load puts the player at a wave with its towers and money.
 */
#include "game/saves.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "game/game.h"
#include "plat/plat.h"

// The tower block's tags in stream order.
static const char* const towerTags[] = {
    "Tower",      "type",          "damageLevel",  "rateOfFireLevel", "slowLevel",
    "rangeLevel", "invested",      "totalDamage",  "killCount",       "tillNextShot",
    "sinceLastShot", "aiType",     "ignoreSlowedUnits", "x",          "y",
};
// One opening tag plus 14 tags with a value. The count must equal the entries of towerTags, and a
// new tower field needs its tag there and in the same place in saveGame and loadGame.
const int32_t towerTagCount = 15;

// Health is left out, so after a load it is the 100 that resetGame sets. Only active towers are
// written, without their slot or id.
void saveGame(SaveWriter* writer) {
    char text[64];
    snprintf(text, sizeof(text), "Game saved at wave %d!", game->waveNumber);
    logWarning(text);

    // Rewinds the writer, so one that is used again is overwritten from its start instead of
    // growing.
    writer->size = 0;
    int32_t count = 0;
    // The count goes ahead of the blocks because the loader uses it to know how many to read. It
    // must use the same active test as the loop that writes them.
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
        if (!t->active) continue;
        writeTag(writer, "Tower");
        writeTag(writer, "type");
        writeInt(writer, t->type);
        writeTag(writer, "damageLevel");
        writeInt(writer, t->damageLevel);
        writeTag(writer, "rateOfFireLevel");
        writeInt(writer, t->rateOfFireLevel);
        writeTag(writer, "slowLevel");
        writeInt(writer, t->slowLevel);
        writeTag(writer, "rangeLevel");
        writeInt(writer, t->rangeLevel);
        writeTag(writer, "invested");
        writeInt(writer, t->invested);
        writeTag(writer, "totalDamage");
        writeInt(writer, t->totalDamage);
        writeTag(writer, "killCount");
        writeInt(writer, t->killCount);
        writeTag(writer, "tillNextShot");
        writeFloat(writer, t->tillNextShot);
        writeTag(writer, "sinceLastShot");
        writeFloat(writer, t->sinceLastShot);
        writeTag(writer, "aiType");
        writeInt(writer, t->aiType);
        writeTag(writer, "ignoreSlowedUnits");
        // Written as a whole integer, since checkSave steps over four bytes after each tower tag
        // that has a value.
        writeInt(writer, t->ignoreSlowedUnits ? 1 : 0);
        writeTag(writer, "x");
        writeFloat(writer, t->x);
        writeTag(writer, "y");
        writeFloat(writer, t->y);
    }
    // This end mark is what stops loadGame. reloadLastSave gives its reader the buffer's full
    // capacity, so bytes of a longer, earlier save can follow it.
    writeTag(writer, "All Done");
}

// Reads one tag and asserts that it is the given one. Without this, a block in another order would
// put values into the wrong fields.
static void expectTag(SaveReader* reader, const char* expected) {
    char tag[saveTagCapacity];
    readTag(reader, tag);
    PLAT_ASSERT(strEquals(tag, expected));
}

// The reset comes before the first read, so a failure further down has no old game to go back to.
// That is why loadState runs checkSave first.
void loadGame(SaveReader* reader) {
    char text[64];
    snprintf(text, sizeof(text), "Game loaded at wave %d!", game->waveNumber);
    logWarning(text);
    resetGame();

    reader->position = 0;
    char tag[saveTagCapacity];
    for (;;) {
        // A tag with no branch below is passed over and no value is read for it. A new top-level
        // tag that carries a value therefore needs a branch here and in checkSave, or its bytes
        // would be taken for the next tag.
        readTag(reader, tag);
        if (strEquals(tag, "Version")) {
            if (readInt(reader) != saveFormatVersion) {
                PLAT_FAIL("Save too old\n");
            }
        } else if (strEquals(tag, "Wave Number")) {
            game->waveNumber = readInt(reader);
        } else if (strEquals(tag, "Money")) {
            game->money = readInt(reader);
        } else if (strEquals(tag, "Tower Count")) {
            // Makes a repeated tower count replace the earlier towers instead of adding to them.
            for (int32_t i = 0; i < maxTowers; i++) game->towers[i].active = false;
            int32_t count = readInt(reader);
            // Slots past the table would be written out of bounds.
            if (count > maxTowers) {
                PLAT_FAIL("Too many towers in save: %d\n", count);
            }
            for (int32_t j = 0; j < count; j++) {
                // Towers are packed from slot 0: those saved from slots 0, 2 and 5 come back in 0,
                // 1 and 2.
                Tower* t = &game->towers[j];
                // Fields that are not in the stream, such as target, aim and gunBusy, start at
                // zero.
                memset(t, 0, sizeof(*t));
                t->active = true;
                // Ids are handed out anew: with nextId at 40, three towers get 40, 41 and 42.
                t->id = game->nextId++;
                expectTag(reader, "Tower");
                expectTag(reader, "type");
                t->type = readInt(reader);
                expectTag(reader, "damageLevel");
                t->damageLevel = readInt(reader);
                expectTag(reader, "rateOfFireLevel");
                t->rateOfFireLevel = readInt(reader);
                expectTag(reader, "slowLevel");
                t->slowLevel = readInt(reader);
                expectTag(reader, "rangeLevel");
                t->rangeLevel = readInt(reader);
                expectTag(reader, "invested");
                t->invested = readInt(reader);
                expectTag(reader, "totalDamage");
                t->totalDamage = readInt(reader);
                expectTag(reader, "killCount");
                t->killCount = readInt(reader);
                expectTag(reader, "tillNextShot");
                t->tillNextShot = readFloat(reader);
                expectTag(reader, "sinceLastShot");
                t->sinceLastShot = readFloat(reader);
                expectTag(reader, "aiType");
                t->aiType = readInt(reader);
                expectTag(reader, "ignoreSlowedUnits");
                t->ignoreSlowedUnits = readInt(reader) != 0;
                expectTag(reader, "x");
                t->x = readFloat(reader);
                expectTag(reader, "y");
                t->y = readFloat(reader);
            }
        } else if (strEquals(tag, "All Done")) {
            break;
        }
    }
}

// ---- Checking a stream before trusting it ---------------------------------------------

bool refuseFile(char* reason, int32_t reasonSize, const char* format, ...) {
    // The text is cut to reasonSize. The result is always false, so a check can report and fail in
    // one return statement.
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
    // One character of the buffer is kept for the terminator.
    if (length > saveTagCapacity - 1) {
        return refuseFile(reason, reasonSize, "Tag of %d characters is too long", length);
    }
    readTag(r, tag);
    return true;
}

static bool checkValue(SaveReader* r, char* reason, int32_t reasonSize) {
    if (!saveCanRead(r, 4)) return refuseFile(reason, reasonSize, "Out of bytes to read");
    return true;
}

bool checkSave(const SaveReader* reader, char* reason, int32_t reasonSize) {
    // The copy has its own position, so the caller's reader stays where it was.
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
        } else if (strEquals(tag, "Wave Number") || strEquals(tag, "Money")) {
            if (!checkValue(&r, reason, reasonSize)) return false;
            // The value is dropped; reading it only moves on to the next tag.
            readInt(&r);
        } else if (strEquals(tag, "Tower Count")) {
            if (!checkValue(&r, reason, reasonSize)) return false;
            int32_t count = readInt(&r);
            if (count > maxTowers) {
                return refuseFile(reason, reasonSize, "Too many towers: %d (at most %d)", count, maxTowers);
            }
            if (count < 0) return refuseFile(reason, reasonSize, "Negative tower count %d", count);
            // Two towers mean 30 tags and 28 values to get through.
            for (int32_t j = 0; j < count; j++) {
                for (int32_t k = 0; k < towerTagCount; k++) {
                    if (!checkTag(&r, tag, reason, reasonSize)) return false;
                    if (!strEquals(tag, towerTags[k])) {
                        return refuseFile(reason, reasonSize, "Tower %d: expected tag %s, found %s", j,
                                      towerTags[k], tag);
                    }
                    // Every tag of the block but the first carries four
                    // bytes; whether they hold an integer or a float does
                    // not matter here.
                    if (k > 0) {
                        if (!checkValue(&r, reason, reasonSize)) return false;
                        readInt(&r);
                    }
                }
            }
        } else if (strEquals(tag, "All Done")) {
            return true;
        }
    }
}

// ---- State files ----------------------------------------------------------------------

void stateFolder(char* out) {
    // The player's folder only when the state paths still fit under it.
    char own[userPathSize];
    // The length test leaves room for the terminator, so the path is never cut short. It comes
    // after userDataPath because own is filled only by that call.
    if (!folderWritable("assets") && userDataPath("states", own) && strlen(own) < (size_t)stateFolderSize) {
        snprintf(out, stateFolderSize, "%s", own);
    } else {
        snprintf(out, stateFolderSize, "assets/states");
    }
}

// The folder is chosen again on each call. Slot 3 under the assets folder gives
// assets/states/state3.sav.
void statePath(int32_t slot, char* out) {
    char folder[stateFolderSize];
    stateFolder(folder);
    snprintf(out, statePathSize, "%s/state%d.sav", folder, slot);
}

void saveState(int32_t slot) {
    char path[statePathSize];
    statePath(slot, path);
    // A writer of its own, so saving to a slot leaves game->lastSave as it was.
    SaveWriter writer;
    initSaveWriter(&writer);
    saveGame(&writer);
    // The game goes on; the player is told the slot was not written.
    if (!writeFile(path, writer.buffer, writer.size)) logWarning("Failed to save state");
    freeSaveStream(&writer);
}

// Returns true only once the game has been replaced; on false the game in play goes on, with a
// message logged.
bool loadState(int32_t slot) {
    char path[statePathSize];
    statePath(slot, path);
    int32_t size = 0;
    char* bytes = tryReadFile(path, &size);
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
    loadGame(&reader);
    // Freed only after loadGame, which still reads from these bytes.
    free(bytes);
    return true;
}
