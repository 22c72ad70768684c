// The state-file check on arbitrary bytes, and the load it guards: whatever
// checkSave accepts, loadGame must restore without stopping, and the game it
// restores saves to a stream that checks and reloads to the same bytes, and
// plays a few hundred steps.
#include <string.h>

#include "fuzzplay.h"
#include "fuzzutil.h"
#include "game/sim/game.h"
#include "game/sim/saves.h"
#include "save/save.h"

namespace {

const int32_t reasonSize = 160;
const int32_t shortReasonSize = 7;
const char canary = 0x7e;

SaveWriter first;
SaveWriter second;

// loadGame resets everything a save holds; the id counter is set back too,
// so that every input runs from the same state and ids never overflow.
void freshGame() {
    if (!game) createGame();
    game->nextId = 0;
}

bool checkWithCanary(const SaveReader* reader, int32_t size) {
    char reason[reasonSize + 16];
    memset(reason, canary, sizeof(reason));
    bool ok = checkSave(reader, reason, size);
    for (int32_t i = size; i < (int32_t)sizeof(reason); i++) FUZZ_CHECK(reason[i] == canary);
    if (!ok && size > 0) FUZZ_CHECK(fuzzTerminated(reason, size));
    return ok;
}

int32_t activeTowers() {
    int32_t n = 0;
    for (int32_t i = 0; i < maxTowers; i++) n += game->towers[i].active ? 1 : 0;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzScope scope;
    if (size > (1u << 20)) return 0;
    if (!first.buffer) {
        initSaveWriter(&first);
        initSaveWriter(&second);
    }
    freshGame();
    SaveReader reader;
    initSaveReader(&reader, data, (int32_t)size);
    bool accepted = checkWithCanary(&reader, reasonSize);
    FUZZ_CHECK(reader.position == 0 && reader.limit == (int32_t)size);
    // A reason cut to a short buffer gives the same verdict.
    FUZZ_CHECK(checkWithCanary(&reader, shortReasonSize) == accepted);
    if (!accepted) return 0;

    loadGame(&reader);
    FUZZ_CHECK(activeTowers() <= maxTowers);
    saveGame(&first);
    SaveReader again;
    initSaveReader(&again, first.buffer, first.size);
    FUZZ_CHECK(checkWithCanary(&again, reasonSize));

    freshGame();
    loadGame(&again);
    saveGame(&second);
    FUZZ_CHECK(first.size == second.size);
    FUZZ_CHECK(memcmp(first.buffer, second.buffer, (size_t)first.size) == 0);
    fuzzPlay();
    return 0;
}
