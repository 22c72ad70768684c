// The game record and the simulation: enemies, towers, bullets, waves,
// money and health, and the frame function that runs them.
#pragma once

#include <stdint.h>

#include "catalog/catalog.h"
#include "math/math.h"
#include "particles/particles.h"
#include "renderer/renderer.h"
#include "save/save.h"

struct Sound;
struct SoundChannel;
struct SpriteFrame;
struct Animation;
struct TiledMap;

// ---- Capacities ------------------------------------------------------------------

const int32_t maxEnemies = 256;
const int32_t maxTowers = 256;
const int32_t maxBullets = 16384;
const int32_t maxWaveSteps = 256;
const int32_t maxSpawners = 256;
const int32_t maxMapObjects = 384;
const int32_t maxPathNodes = 128;
const int32_t animSlotCount = 9;
const int32_t messageLogSize = 2048;
const int32_t gameSoundCount = 66;
const int32_t towerKindCount = 3;

// ---- Map records (filled by the map loader) ---------------------------------------

struct MapObject {
    bool used;
    const char* name;  // borrowed from the loaded map
    const char* type;  // borrowed from the loaded map
    float x, y;        // top-left corner in map pixels
    float width, height;
};

// A waypoint: the centre of the referenced object's rectangle.
struct PathNode {
    MapObject* object;
};

// ---- Simulation records ---------------------------------------------------------

enum EnemyType : int32_t {
    enemyNormal = 1,
    enemyTanky = 2,
    enemyFast = 3,
    enemyVampire = 4,
};

struct Enemy {
    int32_t type;
    bool active;
    int32_t id;
    int32_t animId;
    // Walk-cycle clock handed to animFrameAtTime; advances with the enemy's
    // age in game time, so it stands still before play.
    float animTime;
    float x, y;
    float radius;
    float vx, vy;  // pixels per step
    int32_t nextNode;  // 0: not yet placed on the path
    int32_t distToNode;
    int32_t hp;
    int32_t maxHp;
    float slowTimer;  // steps of 1/60 s
};

enum TowerKind : int32_t {
    towerRapid = 1,
    towerFreeze = 2,
    towerBomb = 3,
};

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

struct Tower {
    int32_t type;
    bool active;
    int32_t id;
    Vec2 target;
    Vec2 aim;
    bool gunBusy;
    int32_t damageLevel;
    int32_t slowLevel;
    int32_t rateOfFireLevel;
    int32_t rangeLevel;
    int32_t invested;
    int32_t totalDamage;
    int32_t killCount;
    int32_t aiType;
    bool ignoreSlowedUnits;
    float tillNextShot;
    float sinceLastShot;
    float x, y;
};

struct Bullet {
    bool active;
    int32_t id;
    int32_t type;
    float x, y;
    int32_t targetId;
    int32_t towerId;
    float delay;
    float elapsed;
    float duration;
    int32_t damage;
    int32_t slow;
    int32_t radius;
    // Slots of the target and the tower at firing: a record never moves
    // slot, so a slot holding another id means the record is gone.
    int32_t targetSlot;
    int32_t towerSlot;
};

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

struct Spawner {
    bool active;
    int32_t enemyType;
    int32_t remaining;
    float interval;
    float timer;
};

// ---- The game record ----------------------------------------------------------------

struct Game {
    int32_t stepCounter;
    float simTime;
    float realTime;
    float speedFactor;
    float frameTime;  // milliseconds of the previous frame

    bool ageConfirmed;
    bool playing;
    bool refused;
    int32_t character;
    SoundChannel* musicChannel;

    Texture* spriteTexture;
    Animation* animations;
    SpriteFrame* frames;
    int32_t frameCount;
    Animation* animSlots[animSlotCount];

    TiledMap* map;
    Texture* topLayerTexture;
    Texture* visualLayerTexture;
    Texture* tilesetTexture;

    Texture* screenTarget;

    int32_t tileSize;
    int32_t mapWidth, mapHeight;
    int32_t* collCells;  // borrowed from map, mapWidth * mapHeight
    MapObject mapObjects[maxMapObjects];
    int32_t mapObjectCount;

    int32_t nextId;
    Enemy enemies[maxEnemies];
    PathNode pathNodes[maxPathNodes];
    int32_t pathNodeCount;
    Bullet bullets[maxBullets];
    Tower towers[maxTowers];
    int32_t selectedTowerId;
    int32_t selectedEnemyId;
    int32_t buildType;

    int32_t money;
    int32_t health;

    char messageLog[messageLogSize];

    int32_t waveNumber;
    int32_t targetWave;
    float waveTime;
    WaveStep waveSteps[maxWaveSteps];
    int32_t waveStepCount;
    int32_t waveStepPos;
    Spawner spawners[maxSpawners];

    stbtt_fontinfo font;
    Texture* textTarget;

    bool debugWindowOpen;
    bool drawUnitCenters;
    bool drawUnitHitboxes;
    bool disableSalePenalty;

    Texture* effectTarget;
    Texture* rangeTarget;
    Texture* worldTarget;
    Texture* overlayTarget;
    Texture* debugTarget;
    Texture* towerTargets[3];
    Texture* iconTargets[7];
    Texture* hudIconTargets[3];

    SaveWriter lastSave;
    Catalog emitterCatalogs[3];
    Sound* sounds[gameSoundCount];
    Emitter bulletEmitters[3];

    // Values of the frame being run, for the drawing and the panels.
    int32_t stepCount;
    float stepScale;  // step length relative to 1/60 s; 0 before play
    float dt;         // step length in seconds
    bool lastStep;    // the frame's last step: drawing on, clicks handled
    float realPulse;  // |sin(realTime * pi)|
    float simPulse;   // |sin(simTime * pi)|

    // One past the highest bullet slot in use since the last reset; the
    // bullet pass stops there.
    int32_t bulletSlotsUsed;
    // Every bullet slot below it is in use.
    int32_t bulletFreeHint;

    // Requests to play each sound of the table, refused ones included.
    int32_t soundRequests[gameSoundCount];

    // ---- Added around play ----------------------------------------------------------
    // P during play: the simulation runs no steps (pause.cpp).
    bool paused;
    // Set by every reset, so also by every load: the next wave end only
    // starts the following wave again, no wave having been cleared (waves.cpp).
    bool waveRestored;
};

extern Game* game;

// ---- Frame and record (game.cpp) -------------------------------------------------------

void gameFrame();
// The first call's loading: record, pictures, targets, sheet, font, sounds,
// reset, particles and the hot-reload registrations.
void startGame();
// The watcher's callback for a changed asset file.
void onAssetChanged(const char* path);
// Allocates the record zero-filled without loading anything (tests, tools).
void createGame();
// Frees the record with what a game without a window holds: its map, last
// save and emitter bindings (pictures and sounds are not released). The game
// keeps its record for life; tests that start another free the old one.
void freeGame();
void resetGame();
// Speed and step count of one frame from speedFactor, targetWave and playing.
void computeTimeScale(int32_t* stepCount, float* stepScale);
// The simulation part of a frame: every step, the health check and the
// real-time clock; no GUI and no presenting.
void simulateFrame();
// One simulation step with every stage; lastStep enables drawing and clicks.
void gameStep(bool lastStep, float stepScale);
// Reloads the autosave when health fell to 0 or below during the frame.
void checkHealth();
// Loads the in-memory autosave, read in place.
void reloadLastSave();
// A paused frame: the layers of the last step composed again and the audio
// fed, with no simulation step (pause.cpp).
void holdPausedFrame();
void togglePause();
// Advances and draws the particle bursts when the pool exists.
void stepParticles(float stepScale);
// A burst of the bullet kind's emitter at (x, y) when the pool has room.
void startBurst(int32_t kind, float x, float y);
void logMessage(const char* text);
void logWarning(const char* text);
Enemy* findEnemy(int32_t id);
Tower* findTower(int32_t id);
// Plays entry index of the sound table (silently when it is not loaded).
void playGameSound(int32_t index);
// Plays one of count consecutive entries starting at first.
void playRandomGameSound(int32_t first, int32_t count);

// ---- Waves (waves.cpp) ------------------------------------------------------------

void appendWait(float seconds);
void appendSpawn(int32_t enemyType);
void appendGroup(int32_t enemyType, int32_t count, float duration);
void advanceWaves(float dt, int32_t liveEnemies);

// ---- Enemies (enemies.cpp) ---------------------------------------------------------

Enemy* spawnEnemy(int32_t type);
// Returns the number of enemies that walked in this step.
int32_t enemyStage(float stepScale);
void hitEnemy(Enemy* enemy, const Bullet* bullet);

// ---- Towers and bullets (towers.cpp, bullets.cpp, pointer.cpp) -------------------------

void towerStage(float dt);
Bullet* fireBullet(Tower* tower, const Enemy* enemy);
void bulletStage(float dt);
// Frees the slot (bullets are removed only through this).
void removeBullet(Bullet* bullet);
void pointerStage(bool lastStep);
// The gun animation of kinds 1 and 2 shows a frame other than its first.
bool gunBusyAt(int32_t type, float sinceLastShot);

// ---- Game saves (saves.cpp) -----------------------------------------------------------

// Writes the game into the writer from its start.
void saveGame(SaveWriter* writer);
// Resets the game and restores the save read from the reader's start.
void loadGame(SaveReader* reader);

// ---- Economy (economy.cpp) ------------------------------------------------------------

bool trackOffered(const Tower* tower, int32_t track);
int32_t trackLevel(const Tower* tower, int32_t track);
void buyUpgrade(Tower* tower, int32_t track);
float saleFactor();
int32_t saleValue(const Tower* tower);
// "Sell: $%d (%%%0.0f)" into out.
void saleLabel(const Tower* tower, char* out, int32_t outSize);
void sellTower(Tower* tower);
