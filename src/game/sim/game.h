// The game record and the simulation: enemies, towers, bullets, waves,
// money and health. What the player should hear or see happen leaves the
// stages as events, which the frame (game/frame.h) plays, posts and draws.
// Game saves are in saves.h.
#pragma once

#include <stdint.h>

#include "game/sim/anim.h"
#include "levels/levels.h"
#include "math/math.h"
#include "save/save.h"

struct TiledMap;

// ---- Capacities ------------------------------------------------------------------

const int32_t maxEnemies = 256;
const int32_t maxTowers = 256;
const int32_t maxBullets = 16384;
const int32_t maxSpawners = 256;
const int32_t maxMapObjects = 384;
const int32_t maxPathNodes = 128;
const int32_t animSlotCount = 9;
const int32_t messageLogSize = 2048;
const int32_t gameSoundCount = 66;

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
    // What the bolt drawing shows of the last bullet stage, noted by it: a
    // bolt at shownAt (also in the step of its hit, when the slot is already
    // free), a blast at shownProgress.
    bool shown;
    Vec2 shownAt;
    float shownProgress;
};

struct Spawner {
    bool active;
    int32_t enemyType;
    int32_t remaining;
    float interval;
    float timer;
};

// The tower the pointer stage would place, for the overlay drawing; kind 0
// shows none.
struct PlacementPreview {
    int32_t kind;
    int32_t cellX, cellY;  // the cell's top-left corner in pixels
    bool placeable;
};

// What a stage wants heard or seen: a sound of the table, a line for the
// message board, a burst of a bullet kind at (x, y). The frame drains the
// list after every step and after the GUI.
enum GameEventKind : int32_t {
    eventSound = 1,
    eventMessage = 2,
    eventBurst = 3,
};

const int32_t maxGameEvents = 1024;
// Longer than a line of the message board.
const int32_t gameEventTextSize = 160;

struct GameEvent {
    int32_t kind;
    int32_t value;  // the sound's table index or the burst's bullet kind
    float x, y;
    char text[gameEventTextSize];
};

// Events past the capacity are dropped (the log keeps every message).
struct GameEvents {
    GameEvent list[maxGameEvents];
    int32_t count;
    int32_t dropped;
};

// The pointer as the pointer stage sees it, in window pixels.
struct PointerInput {
    bool present;   // false without a window: the stage only clears the preview
    int32_t x, y;
    bool clicked;
    bool overGui;   // the GUI holds the pointer: a click is not for the world
    int32_t button; // the clicked button: 0 or 1 the left, above that any other
};

// ---- Difficulty and the run's figures --------------------------------------------

// Chosen on the title before "Play"; Normal is the game as it always was.
enum Difficulty : int32_t {
    difficultyNormal = 0,
    difficultyEasy = 1,
    difficultyCount = 2,
};

// What a difficulty changes: the start of every game and load, and each
// bounty (in percent of the table's).
struct DifficultyRules {
    const char* name;
    int32_t money;
    int32_t health;
    int32_t bountyPercent;
};
extern const DifficultyRules difficultyRules[difficultyCount];

// What a run has done since its start, for the win screen's summary. Kept
// by loads (a lost wave's replay, "Continue"), cleared by the other resets.
struct RunStats {
    int32_t wavesCleared;
    int32_t towersBuilt;
    int32_t damageDealt;  // every hit's damage, as a tower's own total
    int32_t kills;
    int32_t framesPlayed; // frames of play at 1/60 s each, pauses left out
};
// The counts stop here rather than wrap.
const int32_t runStatMax = 1 << 30;

// ---- The game record ----------------------------------------------------------------

// Fields are grouped by the stage, panel or loader that writes them. Not
// saved, and untouched by resets, unless a group says otherwise.
struct Game {
    // Clocks and the frame being run (game.cpp, frame.cpp). The values of the frame are
    // set for the stages, the drawing and the panels.
    int32_t stepCounter;  // steps since start
    float simTime;        // + dt at the end of every step
    float realTime;       // + 1/60 every frame, whatever the speed; the title's runes turn with it
    float frameTime;      // milliseconds of the previous frame, for the debug window
    int32_t stepCount;
    float stepScale;  // step length relative to 1/60 s; 0 before play
    float dt;         // step length in seconds
    bool lastStep;    // the frame's last step: drawing on, clicks handled
    float realPulse;  // |sin(realTime * pi)|
    float simPulse;   // |sin(simTime * pi)|

    // Speed, read by the time model: speedFactor set by the build bar's speed
    // buttons (hud.cpp), targetWave by the debug window's "Go to level" and
    // cleared by resets.
    float speedFactor;
    int32_t targetWave;

    // Flow, written by the title windows (titles.cpp); the three flags
    // never return to false. The first title frame starts the music.
    bool ageConfirmed;
    bool playing;
    bool refused;
    int32_t character;

    // The sprite sheet's animations by id, set by the frame whenever the
    // view loads the sheet; read by the tower stage's gun timing.
    Animation* animSlots[animSlotCount];

    // Map (map.cpp), reloaded by every reset: its layers (the view draws its
    // pictures from them), the placement grid read by the pointer stage and
    // the path walked by the enemy stage. mapRevision is new at every load
    // and never reused, so the view knows when to draw again.
    TiledMap* map;
    uint32_t mapRevision;
    int32_t tileSize;
    int32_t mapWidth, mapHeight;
    int32_t* collCells;  // borrowed from map, mapWidth * mapHeight
    MapObject mapObjects[maxMapObjects];
    int32_t mapObjectCount;
    PathNode pathNodes[maxPathNodes];
    int32_t pathNodeCount;

    // The board, emptied by resets. Enemies are spawned by the wave stage,
    // moved by the enemy stage and hit by the bullet stage; towers placed by
    // the pointer stage, aimed by the tower stage, upgraded and sold from the
    // selection panel (economy.cpp); bullets fired by the tower stage and
    // moved by the bullet stage. nextId serves all three and only grows.
    int32_t nextId;
    Enemy enemies[maxEnemies];
    Tower towers[maxTowers];
    Bullet bullets[maxBullets];
    // One past the highest bullet slot in use since the last reset; the
    // bullet pass stops there.
    int32_t bulletSlotsUsed;
    // Every bullet slot below it is in use.
    int32_t bulletFreeHint;
    // Slots the last bullet stage went through; the bolt drawing looks no
    // further.
    int32_t bulletSlotsShown;

    // The pointer stage: the selections (cleared by resets, shown by the
    // selection panel and the range circle), the kind being placed (chosen
    // in the build bar, dropped by a click on a tower or an enemy) and the
    // preview it leaves for the overlay drawing.
    int32_t selectedTowerId;  // -1: none
    int32_t selectedEnemyId;  // -1: none
    int32_t buildType;        // 0: none
    PlacementPreview preview;

    // Money and health, set by resets: bounties paid by the enemy stage,
    // prices taken by the pointer stage and economy.cpp, money restored by
    // loads and given by the debug window; health lost by the enemy stage
    // and checked after the frame's steps.
    int32_t money;
    int32_t health;

    // Waves (waves.cpp), emptied by resets: the script and its spawners, and
    // the autosave written at the start of every wave.
    int32_t waveNumber;
    float waveTime;  // seconds since the wave started; the reward fade reads it
    WaveScript waveScript;
    int32_t waveStepPos;
    Spawner spawners[maxSpawners];
    SaveWriter lastSave;

    // Messages of logMessage; no screen shows them.
    char messageLog[messageLogSize];
    // Sounds, messages and bursts not yet taken by the frame.
    GameEvents events;

    // Switches of the debug window (debug.cpp), read by the enemy drawing and
    // by the sale price.
    bool debugWindowOpen;
    bool drawUnitCenters;
    bool drawUnitHitboxes;
    bool disableSalePenalty;

    // Requests to play each sound of the table, refused ones included.
    int32_t soundRequests[gameSoundCount];

    // ---- Added around play ----------------------------------------------------------
    // P during play: the simulation runs no steps (pause.cpp).
    bool paused;
    // "Play again" was chosen on the win screen; the frame starts the new
    // game before its next steps.
    bool playAgainAsked;
    // Set by every reset, so also by every load: the next wave end only
    // starts the following wave again, no wave having been cleared (waves.cpp).
    bool waveRestored;
    // The wave whose loss the pause waits on, shown by the pause notice; 0
    // when none. Set by the health check, whose next frame's steps start the
    // wave again and then pause (frame.cpp); cleared by playing on and by
    // resets.
    int32_t lostWave;
    // Items a full table had no room for, since the record was made: shots
    // (towers.cpp) and spawner groups (waves.cpp).
    int32_t droppedShots;
    int32_t droppedGroups;
    // The run's difficulty: resets and loads start from its money and
    // health; kept by them, set by "Play" and "Continue".
    int32_t difficulty;
    RunStats stats;
};

extern Game* game;

// ---- Record (game.cpp) ------------------------------------------------------------------

// Allocates the record zero-filled without loading anything (tests, tools).
void createGame();
// Frees the record with what a game without a window holds: its map, last
// save and emitter bindings (pictures and sounds are not released). The game
// keeps its record for life; tests that start another free the old one.
void freeGame();
void resetGame();
// Speed and step count of one frame from speedFactor, targetWave and playing.
void computeTimeScale(int32_t* stepCount, float* stepScale);
// The clocks and pulses a step starts with.
void beginStep(bool lastStep, float stepScale);
// The clocks a step ends with.
void endStep();
// Reloads the autosave when health fell to 0 or below during the frame, and
// notes the lost wave.
void checkHealth();
// Loads the in-memory autosave, read in place.
void reloadLastSave();
void togglePause();
// Ends a pause as P and the speed buttons do.
void playOn();
// A bounty under the game's difficulty.
int32_t difficultyBounty(int32_t enemyType);
// Adds to a run count, stopping at runStatMax.
void addRunStat(int32_t* count, int32_t amount);
// A frame of play (not paused, before the win) for the time played.
void countPlayFrame();
// Asks for a burst of the bullet kind's emitter at (x, y).
void startBurst(int32_t kind, float x, float y);
// Into the log, and onto the board through an event.
void logMessage(const char* text);
// Counts an item a full table dropped and prints "<table> full: <what>
// dropped (<n> so far)" at the 1st, 2nd, 4th, 8th... drop, so a flood stays
// a few lines.
void noteDropped(int32_t* count, const char* table, const char* what);
void logWarning(const char* text);
Enemy* findEnemy(int32_t id);
Tower* findTower(int32_t id);
// Asks for entry index of the sound table: counted, and played by the frame
// (silently when it is not loaded).
void playGameSound(int32_t index);
// Plays one of count consecutive entries starting at first.
void playRandomGameSound(int32_t first, int32_t count);

// ---- Waves (waves.cpp) ------------------------------------------------------------

void advanceWaves(float dt, int32_t liveEnemies);

// What is still to come of a wave, read from the same scripts the wave stage
// runs: enemies by type (index 1 to 4), and the game seconds of waiting
// before its first enemy is sent (0 once one has been).
struct WaveOutlook {
    int32_t wave;  // 0: none (before play, after the last wave)
    int32_t counts[5];
    int32_t total;
    float secondsToStart;
    bool started;
};
// The script's enemies from step fromStep on, and its waits from there to
// its first sending step; wave and started are left 0.
void outlookOfScript(const WaveScript* script, int32_t fromStep, WaveOutlook* out);
// The wave being played: the script's steps not yet run, the spawners' and
// the enemies on the path.
void currentWaveOutlook(WaveOutlook* out);
// The wave after it, built from the level's table.
void nextWaveOutlook(WaveOutlook* out);
// The player's lines about the waves, one a line: the current wave's
// countdown or what is left of it, and the next wave's contents. Seconds are
// shown at the chosen speed. Empty before play and once the game is won.
void waveOutlookText(char* out, int32_t outSize);

// ---- Enemies (enemies.cpp) ---------------------------------------------------------

Enemy* spawnEnemy(int32_t type);
// Returns the number of enemies that walked in this step.
int32_t enemyStage(float stepScale);
void hitEnemy(Enemy* enemy, const Bullet* bullet);

// ---- Towers and bullets (towers.cpp, bullets.cpp, pointer.cpp) -------------------------

void towerStage(float dt);
// The new bullet, or nullptr when the table is full (the shot is dropped and
// counted).
Bullet* fireBullet(Tower* tower, const Enemy* enemy);
void bulletStage(float dt);
// Frees the slot (bullets are removed only through this).
void removeBullet(Bullet* bullet);
// Hover, clicks (in the last step) and the placement preview.
void pointerStage(bool lastStep, const PointerInput& pointer);
// The gun animation of kinds 1 and 2 shows a frame other than its first.
bool gunBusyAt(int32_t type, float sinceLastShot);

// ---- Economy (economy.cpp) ------------------------------------------------------------

bool trackOffered(const Tower* tower, int32_t track);
int32_t trackLevel(const Tower* tower, int32_t track);
void buyUpgrade(Tower* tower, int32_t track);
float saleFactor();
int32_t saleValue(const Tower* tower);
// "Sell: $%d (%%%0.0f)" into out.
void saleLabel(const Tower* tower, char* out, int32_t outSize);
void sellTower(Tower* tower);
// A tower's damage over its time between shots; a Bomb's to each ghost it hits.
float damagePerSecond(int32_t kind, int32_t damageLevel, int32_t rateOfFireLevel);
// A new tower's figures, one a line, for the player to read before buying.
void towerFiguresText(int32_t kind, char* out, int32_t outSize);
