// The level: enemy and tower stat tables, prices, display strings, the
// target-priority labels and the fifteen wave scripts.
#pragma once

#include <stdint.h>

// Entries of the sound table, by position.
enum SoundId : int32_t {
    soundMusic = 0,
    soundJumpscare = 1,
    soundNope = 2,
    soundTakeDamage = 3,
    soundUpgrade = 4,
    soundCantUpgrade = 5,
    soundCantPlace = 6,
    soundReveal = 7,      // 2 sounds
    soundSelect = 9,      // 3 sounds
    soundDie = 12,        // 3 per enemy type
    soundPlaceTower = 24, // 1 per tower kind
    soundWin = 27,
    soundSellTower = 28,  // 1 per tower kind
    soundShoot = 31,      // 3 per tower kind
    soundSpawnEnemy = 40, // 3 for types 1 to 3, then 2 for type 4
    soundEnemyHit = 51,   // 3 per enemy type
    soundToggle = 63,     // 2 sounds
    soundWaveStart = 65,
};

const int32_t lastWave = 15;
const int32_t wonWave = lastWave + 1;

// ---- Kinds, priorities and tracks ----------------------------------------------------

enum EnemyType : int32_t {
    enemyNormal = 1,
    enemyTanky = 2,
    enemyFast = 3,
    enemyVampire = 4,
};

enum TowerKind : int32_t {
    towerRapid = 1,
    towerFreeze = 2,
    towerBomb = 3,
};

const int32_t towerKindCount = 3;

// A tower's target priority.
enum AiType : int32_t {
    aiClosest = 0,
    aiFirst = 1,
    aiLast = 2,
    aiFastest = 3,
    aiSlowest = 4,
    aiHighestHp = 5,
    aiLowestHp = 6,
    aiTypeCount = 7,
};

enum UpgradeTrack : int32_t {
    trackDamage = 0,
    trackSlow = 1,
    trackRateOfFire = 2,
    trackRange = 3,
    trackCount = 4,
};

const int32_t maxUpgradeLevel = 5;

// ---- Enemies ------------------------------------------------------------------------

float baseSpeed(int32_t type);
int32_t baseHp(int32_t type);
// Prints "No money earned!" for an unknown type.
int32_t bounty(int32_t type);
int32_t baseDamage(int32_t type);
// "Type: Normal" and so on; null for an unknown type.
const char* enemyTypeLabel(int32_t type);
// "Normal" and so on, for counts of a kind; null for an unknown type.
const char* enemyTypeName(int32_t type);
// First entry and size of the type's group in the sound table.
int32_t spawnSoundFirst(int32_t type);
int32_t spawnSoundCount(int32_t type);

// ---- Towers ---------------------------------------------------------------------------

// 9999999 for a kind outside 1 to 3.
int32_t towerPrice(int32_t kind);
// Stat formulas by level 0 to 5; 0 for a kind outside 1 to 3.
int32_t towerDamage(int32_t kind, int32_t level);
int32_t towerSlow(int32_t kind, int32_t level);
float towerInterval(int32_t kind, int32_t level);
int32_t towerRange(int32_t kind, int32_t level);
// Price of taking a track from level to level + 1.
int32_t upgradePrice(int32_t track, int32_t level);
// Whether the kind has the track.
bool towerHasTrack(int32_t kind, int32_t track);
// Id 1 "Hand", then the three kind names (kind + 1); any other id stops the
// program after "Unknown string id %d".
const char* gameString(int32_t id);
const char* towerName(int32_t kind);
// "Closest", "First", ... for aiType 0 to 6; null otherwise.
const char* aiTypeLabel(int32_t aiType);

// ---- Waves ------------------------------------------------------------------------------

const int32_t maxWaveSteps = 256;

enum WaveStepKind : int32_t {
    stepSpawn = 1,
    stepWait = 2,
    stepGroup = 3,
};

struct WaveStep {
    int32_t kind;
    int32_t enemyType;
    float seconds;
    int32_t count;
    float duration;
    bool done;
};

// A wave's script: its steps in order and how many are in use. The game
// runs its own; the builder fills any it is given.
struct WaveScript {
    WaveStep steps[maxWaveSteps];
    int32_t count;
};

// A full script takes no more steps.
void appendWait(WaveScript* script, float seconds);
void appendSpawn(WaveScript* script, int32_t enemyType);
void appendGroup(WaveScript* script, int32_t enemyType, int32_t count, float duration);
// Appends the script of the wave to the (empty) script.
void buildWave(WaveScript* script, int32_t waveNumber);
