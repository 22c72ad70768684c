// The player's own files on arbitrary bytes: the kept run's check and the
// "Continue" it guards, and the settings parser. Whatever decodeRun accepts,
// Continue must load without stopping into a game that saves and encodes to
// a run the check accepts again and plays a few hundred steps; whatever
// parseSettings accepts must hold
// values the game can use and come back the same through its own writing.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "fuzzplay.h"
#include "fuzzutil.h"
#include "game/sim/game.h"
#include "game/sim/run.h"
#include "game/sim/saves.h"
#include "game/ui/settings.h"
#include "save/save.h"

namespace {

const int32_t reasonSize = 200;

void checkRun(const uint8_t* data, int32_t size) {
    RunContents contents;
    char reason[reasonSize];
    if (!decodeRun(data, size, &contents, reason, reasonSize)) {
        FUZZ_CHECK(fuzzTerminated(reason, reasonSize));
        return;
    }
    FUZZ_CHECK(contents.character >= 0 && contents.character <= 2);
    FUZZ_CHECK(contents.savedWave >= 0 && contents.savedWave <= 14);
    FUZZ_CHECK(contents.saveOffset > 0 && contents.saveOffset + contents.saveSize == size);

    // Continue, as the title does it, from a copy the kept run owns.
    if (!game) createGame();
    game->nextId = 0;
    game->playing = false;
    forgetKeptRun();
    keptRun.bytes = (uint8_t*)malloc((size_t)size);
    memcpy(keptRun.bytes, data, (size_t)size);
    keptRun.size = size;
    keptRun.contents = contents;
    keptRun.offered = true;
    FUZZ_CHECK(continueKeptRun());
    FUZZ_CHECK(game->playing && game->character == contents.character);
    FUZZ_CHECK(game->waveNumber == contents.savedWave);
    for (int32_t i = 0; i < maxTowers; i++) {
        const Tower* t = &game->towers[i];
        if (t->active) FUZZ_CHECK(t->type >= towerRapid && t->type <= towerBomb);
    }

    // The game it made keeps as a run that checks again.
    SaveWriter save, file;
    initSaveWriter(&save);
    initSaveWriter(&file);
    saveGame(&save);
    FUZZ_CHECK(game->difficulty >= 0 && game->difficulty < difficultyCount);
    RunExtras extras = {game->difficulty, game->stats};
    encodeRun(&file, save.buffer, save.size, game->character, &extras);
    RunContents again;
    FUZZ_CHECK(decodeRun(file.buffer, file.size, &again, reason, reasonSize));
    FUZZ_CHECK(again.character == contents.character && again.savedWave == contents.savedWave);
    FUZZ_CHECK(again.difficulty == contents.difficulty && again.stats.kills == contents.stats.kills);
    freeSaveStream(&save);
    freeSaveStream(&file);
    fuzzPlay();
}

void checkSettings(const uint8_t* data, size_t size) {
    char* text = (char*)malloc(size + 1);
    memcpy(text, data, size);
    text[size] = 0;
    Settings s = defaultSettings;
    char reason[reasonSize];
    if (parseSettings(text, &s, reason, reasonSize)) {
        FUZZ_CHECK(isfinite(s.musicVolume) && s.musicVolume >= 0.0f && s.musicVolume <= 1.0f);
        FUZZ_CHECK(s.effectsVolume >= 0.0f && s.effectsVolume <= 1.0f);
        FUZZ_CHECK(s.masterVolume >= 0.0f && s.masterVolume <= 1.0f);
        FUZZ_CHECK(s.ageAnswer >= ageUnanswered && s.ageAnswer <= ageNotOver18);
        char written[320];
        formatSettings(&s, written, sizeof written);
        Settings back = defaultSettings;
        FUZZ_CHECK(parseSettings(written, &back, reason, reasonSize));
        FUZZ_CHECK(back.showMessages == s.showMessages);
        // Volumes are written to three decimals: read back within half a
        // step, and a float's rounding, of what was read.
        const float halfStep = 0.0005f + 1e-6f;
        FUZZ_CHECK(fabsf(back.musicVolume - s.musicVolume) <= halfStep);
        FUZZ_CHECK(fabsf(back.effectsVolume - s.effectsVolume) <= halfStep);
        FUZZ_CHECK(fabsf(back.masterVolume - s.masterVolume) <= halfStep);
        FUZZ_CHECK(back.ageAnswer == s.ageAnswer);
        // Once written, the settings stay as they are written.
        char again[320];
        formatSettings(&back, again, sizeof again);
        FUZZ_CHECK(strcmp(again, written) == 0);
    } else {
        FUZZ_CHECK(fuzzTerminated(reason, reasonSize));
    }
    free(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzScope scope;
    if (size > (size_t)runMaxBytes) return 0;
    checkRun(data, (int32_t)size);
    checkSettings(data, size);
    return 0;
}
