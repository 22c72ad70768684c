/*
 * Supplies the fixed numbers and strings of the game by switching on small integer ids, and turns
 * a wave number into a list of steps. The stat functions hold no state, so the same arguments give
 * the same result. Ids they don't know get a fallback value or null, except in gameString, which
 * stops the program. buildWave passes its waits and groups through the append functions, which all
 * take their slot from appendStep, so the limit on steps is kept in one place. The caller owns the
 * script and must hand it over empty, because nothing here resets its count.
 */
#include "levels/levels.h"

#include <stdio.h>

#include "math/math.h"
#include "plat/plat.h"

// ---- Enemies ------------------------------------------------------------------------

float baseSpeed(int32_t type) {
    switch (type) {
        case enemyNormal: return 0.9f;
        case enemyTanky: return 0.65f;
        case enemyFast: return 2.4f;
        case enemyVampire: return 0.5f;
    }
    return 1.0f;
}

int32_t baseHp(int32_t type) {
    switch (type) {
        case enemyNormal: return 90;
        case enemyTanky: return 250;
        case enemyFast: return 40;
        case enemyVampire: return 200;
    }
    // The fallback is far above the 250 of the toughest known type, so an unknown type stands out
    // in play instead of dying at once.
    return 9999999;
}

int32_t bounty(int32_t type) {
    switch (type) {
        case enemyNormal: return 70;
        case enemyTanky: return 80;
        case enemyFast: return 50;
        case enemyVampire: return 100;
    }
    printf("No money earned!\n");
    return 9999999;
}

int32_t baseDamage(int32_t type) {
    switch (type) {
        case enemyNormal: return 10;
        case enemyTanky: return 15;
        case enemyFast: return 5;
        case enemyVampire: return 20;
    }
    // Unlike HP, the damage fallback is small: 1 is below the 5 of the weakest known type.
    return 1;
}

const char* enemyTypeLabel(int32_t type) {
    switch (type) {
        case enemyNormal: return "Type: Normal";
        case enemyTanky: return "Type: Tanky";
        case enemyFast: return "Type: Fast";
        case enemyVampire: return "Type: Vampire (gains HP when other ghosts die near it)";
    }
    // Callers must test for null before they print or format the label.
    return nullptr;
}

const char* enemyTypeName(int32_t type) {
    switch (type) {
        case enemyNormal: return "Normal";
        case enemyTanky: return "Tanky";
        case enemyFast: return "Fast";
        case enemyVampire: return "Vampire";
    }
    return nullptr;
}

int32_t spawnSoundFirst(int32_t type) {
    // Assumes the types are numbered from 1 without gaps and that each earlier group has three
    // sounds. Type 1 starts at 40, type 2 at 43, type 3 at 46 and type 4 at 49.
    return soundSpawnEnemy + 3 * (type - 1);
}

int32_t spawnSoundCount(int32_t type) {
    // The last group is one sound shorter: type 4 uses 49 and 50, and 51 already belongs to
    // soundEnemyHit. A count of 3 would play a hit sound as a spawn sound.
    return type == enemyVampire ? 2 : 3;
}

// ---- Towers ---------------------------------------------------------------------------

static bool validKind(int32_t kind) {
    // Depends on the tower kinds having consecutive values from towerRapid to towerBomb; a new
    // kind has to extend the range at the upper end.
    return kind >= towerRapid && kind <= towerBomb;
}

// L / 10 in double, then rounded to float, as the tables were computed.
static float levelFraction(int32_t level) {
    // The divisor is 10 while maxUpgradeLevel is 5, so the fraction reaches at most 0.5 for legal
    // levels. The second number in the interval and range formulas is therefore approached only
    // halfway.
    return (float)((double)level / 10.0);
}

int32_t towerPrice(int32_t kind) {
    switch (kind) {
        case towerRapid: return 250;
        case towerFreeze: return 500;
        case towerBomb: return 500;
    }
    // An unknown kind costs more than a player is likely to have, so a plain price check turns it
    // down.
    return 9999999;
}

// Linear in the level. From level 0 to level 5 rapid goes from 7 to 42, freeze from 10 to 60 and
// bomb from 16 to 56. The level is not checked, so a value outside 0 to 5 simply continues the
// line.
int32_t towerDamage(int32_t kind, int32_t level) {
    switch (kind) {
        case towerRapid: return 7 * (level + 1);
        case towerFreeze: return 10 * (level + 1);
        case towerBomb: return 8 * level + 16;
    }
    return 0;
}

int32_t towerSlow(int32_t kind, int32_t level) {
    // Freeze goes from 30 at level 0 to 180 at level 5; the other kinds give 0, which matches
    // towerHasTrack refusing them the slow track.
    return kind == towerFreeze ? 30 * (level + 1) : 0;
}

// The interval shrinks as the level rises. Rapid at level 5 has t = 0.5 and gives 0.65 - 0.45 *
// 0.5 = 0.425, not the 0.2 in the formula.
float towerInterval(int32_t kind, int32_t level) {
    float t = levelFraction(level);
    switch (kind) {
        case towerRapid: return lerp(0.65f, 0.2f, t);
        case towerFreeze: return lerp(1.7f, 0.3f, t);
        case towerBomb: return lerp(5.0f, 2.0f, t);
    }
    // Zero means no such kind, so a caller that divides by the interval must rule it out first.
    return 0.0f;
}

// The cast drops the fraction. Bomb at level 1 gives 60 + 65 * 0.1 = 66.5, which becomes 66; rapid
// at level 5 gives 60 + 170 * 0.5 = 145.
int32_t towerRange(int32_t kind, int32_t level) {
    float t = levelFraction(level);
    switch (kind) {
        case towerRapid: return (int32_t)lerp(60.0f, 230.0f, t);
        case towerFreeze: return (int32_t)lerp(70.0f, 300.0f, t);
        case towerBomb: return (int32_t)lerp(60.0f, 125.0f, t);
    }
    return 0;
}

// The level is the one the tower has now, before the purchase. Damage costs 200 from level 0 and
// 1000 from level 4, 3000 for all five steps. There is no stop at maxUpgradeLevel: level 5 still
// yields a price, so the caller has to check the limit.
int32_t upgradePrice(int32_t track, int32_t level) {
    switch (track) {
        case trackDamage: return 200 * (level + 1);
        case trackSlow: return 100 * (level + 1);
        case trackRateOfFire: return 75 * (level + 1);
        case trackRange: return 200 * (level + 1);
    }
    return 9999999;
}

// Damage and slow exclude each other: freeze has slow in place of damage, and the other two kinds
// have damage only. Each valid kind thus ends up with three of the four tracks.
bool towerHasTrack(int32_t kind, int32_t track) {
    if (!validKind(kind)) return false;
    switch (track) {
        case trackDamage: return kind != towerFreeze;
        case trackSlow: return kind == towerFreeze;
        case trackRateOfFire: return true;
        case trackRange: return true;
    }
    return false;
}

const char* gameString(int32_t id) {
    switch (id) {
        case 1: return "Hand";
        case 2: return "Rapid Magic";
        case 3: return "Freeze Magic";
        case 4: return "Bomb Magic";
    }
    // No return follows because PLAT_FAIL does not come back; ids must be checked before the call
    // if they can be out of range.
    PLAT_FAIL("Unknown string id %d\n", id);
}

const char* towerName(int32_t kind) {
    // The shift by one skips "Hand" at id 1, so kind 1 reads id 2, "Rapid Magic". Kind 0 would
    // give "Hand", and kind 4 asks for id 5 and stops the program.
    return gameString(kind + 1);
}

const char* aiTypeLabel(int32_t aiType) {
    // The order must follow the AiType values, since the value is used directly as the index.
    static const char* const labels[aiTypeCount] = {
        "Closest", "First", "Last", "Fastest", "Slowest", "Highest HP", "Lowest HP",
    };
    if (aiType < 0 || aiType >= aiTypeCount) return nullptr;
    return labels[aiType];
}

// ---- Waves ------------------------------------------------------------------------------

static WaveStep* appendStep(WaveScript* script, int32_t kind) {
    // A full script drops the step silently; the null result is what makes the append functions
    // skip their writes.
    if (script->count >= maxWaveSteps) return nullptr;
    WaveStep* s = &script->steps[script->count++];
    // Only the kind is set here, and the callers fill just the fields their kind uses. The rest,
    // done included, keeps what the slot held before, so a reused script needs its steps cleared
    // as well as its count.
    s->kind = kind;
    return s;
}

void appendWait(WaveScript* script, float seconds) {
    WaveStep* s = appendStep(script, stepWait);
    if (s) s->seconds = seconds;
}

void appendSpawn(WaveScript* script, int32_t enemyType) {
    WaveStep* s = appendStep(script, stepSpawn);
    if (s) s->enemyType = enemyType;
}

// The count and duration are stored as given, without a check for zero or negative values; the
// step only describes the group and spawns nothing itself.
void appendGroup(WaveScript* script, int32_t enemyType, int32_t count, float duration) {
    WaveStep* s = appendStep(script, stepGroup);
    if (!s) return;
    s->enemyType = enemyType;
    s->count = count;
    s->duration = duration;
}

// Waves 1 to 15 each begin with a wait of 5. The order of the calls is the order of the steps, so
// moving a line changes the course of the wave.
void buildWave(WaveScript* script, int32_t waveNumber) {
    switch (waveNumber) {
        case 1:
            appendWait(script, 5);
            appendGroup(script, enemyNormal, 15, 35);
            break;
        case 2:
            appendWait(script, 5);
            appendGroup(script, enemyNormal, 10, 15);
            break;
        case 3:
            appendWait(script, 5);
            appendGroup(script, enemyNormal, 10, 10);
            appendWait(script, 12);
            appendGroup(script, enemyNormal, 10, 5);
            break;
        case 4:
            // Fast enemies appear here for the first time; tanky ones follow in wave 5 and
            // vampires in wave 9.
            appendWait(script, 5);
            appendGroup(script, enemyFast, 25, 15);
            break;
        case 5:
            appendWait(script, 5);
            appendGroup(script, enemyTanky, 10, 20);
            break;
        case 6:
            appendWait(script, 5);
            appendGroup(script, enemyNormal, 15, 10);
            appendWait(script, 5);
            appendGroup(script, enemyTanky, 15, 20);
            break;
        case 7:
            appendWait(script, 5);
            appendGroup(script, enemyFast, 5, 4);
            appendWait(script, 2);
            appendGroup(script, enemyNormal, 10, 7);
            appendWait(script, 2);
            appendGroup(script, enemyFast, 5, 5);
            appendWait(script, 1);
            appendGroup(script, enemyNormal, 10, 10);
            appendGroup(script, enemyTanky, 15, 15);
            appendWait(script, 5);
            break;
        case 8:
            appendWait(script, 5);
            appendGroup(script, enemyTanky, 20, 15);
            appendGroup(script, enemyFast, 10, 5);
            appendGroup(script, enemyNormal, 5, 3);
            appendWait(script, 5);
            appendGroup(script, enemyNormal, 5, 3);
            appendWait(script, 5);
            appendGroup(script, enemyFast, 15, 5);
            appendGroup(script, enemyNormal, 7, 3);
            appendWait(script, 3);
            appendGroup(script, enemyNormal, 10, 3);
            break;
        case 9:
            appendWait(script, 5);
            appendGroup(script, enemyVampire, 10, 20);
            appendWait(script, 5);
            appendGroup(script, enemyNormal, 5, 3);
            appendWait(script, 3);
            appendGroup(script, enemyFast, 15, 5);
            appendWait(script, 2);
            appendGroup(script, enemyNormal, 5, 3);
            break;
        case 10:
            appendWait(script, 5);
            appendGroup(script, enemyVampire, 5, 10);
            appendWait(script, 2);
            appendGroup(script, enemyFast, 10, 5);
            appendWait(script, 7);
            appendGroup(script, enemyVampire, 7, 10);
            appendWait(script, 2);
            appendGroup(script, enemyFast, 12, 7);
            appendWait(script, 10);
            appendGroup(script, enemyFast, 20, 10);
            appendWait(script, 2);
            appendGroup(script, enemyVampire, 7, 10);
            break;
        case 11:
            appendWait(script, 5);
            appendGroup(script, enemyTanky, 20, 10);
            appendWait(script, 7);
            appendGroup(script, enemyTanky, 25, 15);
            appendWait(script, 10);
            appendGroup(script, enemyTanky, 20, 10);
            break;
        case 12:
            appendWait(script, 5);
            appendGroup(script, enemyTanky, 30, 20);
            appendWait(script, 10);
            appendGroup(script, enemyFast, 30, 12);
            appendWait(script, 10);
            appendGroup(script, enemyNormal, 40, 12);
            break;
        // The vampires come as five groups of 5 between 80 fast enemies at the start and 50 at the
        // end, 155 enemies in total.
        case 13:
            appendWait(script, 5);
            appendGroup(script, enemyFast, 80, 30);
            appendGroup(script, enemyVampire, 5, 5);
            appendWait(script, 2);
            appendGroup(script, enemyVampire, 5, 15);
            appendWait(script, 15);
            appendGroup(script, enemyVampire, 5, 5);
            appendWait(script, 2);
            appendGroup(script, enemyVampire, 5, 15);
            appendWait(script, 10);
            appendGroup(script, enemyVampire, 5, 10);
            appendWait(script, 7);
            appendGroup(script, enemyFast, 50, 20);
            break;
        case 14:
            appendWait(script, 5);
            appendGroup(script, enemyVampire, 20, 10);
            appendGroup(script, enemyTanky, 50, 30);
            appendWait(script, 15);
            appendGroup(script, enemyFast, 50, 30);
            break;
        // The longest script: 39 steps, made of 15 waits and 24 groups whose counts add up to 516.
        // That is well below maxWaveSteps, which matters because steps past the limit would vanish
        // without a message.
        case 15:
            appendWait(script, 5);
            appendGroup(script, enemyTanky, 25, 7);
            appendWait(script, 7);
            appendGroup(script, enemyVampire, 20, 16);
            appendWait(script, 8);
            appendGroup(script, enemyVampire, 25, 18);
            appendWait(script, 5);
            appendGroup(script, enemyNormal, 40, 40);
            appendGroup(script, enemyFast, 30, 30);
            appendWait(script, 30);
            appendGroup(script, enemyTanky, 10, 20);
            appendWait(script, 5);
            appendGroup(script, enemyFast, 20, 2.5f);
            appendWait(script, 2);
            appendGroup(script, enemyFast, 12, 2.3f);
            appendWait(script, 1);
            appendGroup(script, enemyFast, 20, 5.1f);
            appendWait(script, 1);
            appendGroup(script, enemyFast, 20, 5.8f);
            appendWait(script, 2);
            appendGroup(script, enemyVampire, 20, 30);
            appendGroup(script, enemyVampire, 25, 16);
            appendGroup(script, enemyFast, 5, 1.6f);
            appendWait(script, 1);
            appendGroup(script, enemyFast, 4, 1.5f);
            appendWait(script, 8);
            appendGroup(script, enemyTanky, 20, 10);
            appendWait(script, 2);
            appendGroup(script, enemyFast, 20, 5);
            appendWait(script, 3);
            appendGroup(script, enemyTanky, 20, 30);
            appendGroup(script, enemyFast, 20, 7);
            appendGroup(script, enemyVampire, 30, 18);
            appendWait(script, 20);
            appendGroup(script, enemyTanky, 20, 20);
            appendGroup(script, enemyFast, 10, 4);
            appendGroup(script, enemyFast, 20, 6);
            appendGroup(script, enemyVampire, 30, 10);
            appendGroup(script, enemyNormal, 50, 20);
            break;
        // Takes wonWave (16) and also 0, negative and higher numbers.
        default:
            // A script that never runs out: the won state after the last wave.
            for (int32_t i = 0; i < 999 && script->count < maxWaveSteps; i++) {
                // With an empty script the room check ends the loop after 256 steps, long before
                // 999. A single wait already lasts over 31 years if counted in seconds.
                appendWait(script, 1000000000.0f);
            }
            break;
    }
}
