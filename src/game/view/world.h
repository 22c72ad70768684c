// Drawing of the world layers: enemies, towers with the selection glow, bolts
// and blasts, the range circle, the placement preview, the bursts and the
// composition of the layers. The frame's last step runs the draw passes
// after all its stages, from the step's snapshot where a later stage changed
// what an earlier one left; the passes read the records and the snapshot and
// change nothing the simulation reads. Every draw is
// skipped while the renderer's drawEnabled switch is off, and when there is
// no renderer at all.
#pragma once

#include <stdint.h>

#include "game/sim/game.h"
#include "game/sim/snapshot.h"
#include "renderer/renderer.h"

// Settings of the world drawing.
struct WorldDrawing {
    // Limits each tower's scratch and glow passes to the pixels the tower
    // can touch; off, they cover whole targets (same picture, slower).
    bool boundTowerPasses;
};

extern WorldDrawing worldDrawing;

// How much of the layer work a step does.
struct LayerWork {
    // Every layer cleared and composed whole, through effectTarget: the
    // picture the lighter work must equal, kept for tests and comparisons.
    bool everyLayer;
    // Composes through effectTarget, so that the composed picture can be
    // read back, where drawing straight into the window would do.
    bool keepComposed;
};

extern LayerWork layerWork;

// True when drawing can reach a render target (a renderer exists).
bool drawingAvailable();
// pushTarget + clearTarget(0, 0, 0, 0) when drawing is available; only the
// part that may hold anything is cleared.
void beginLayer(Texture* target);
void endLayer(Texture* target);
// A target drawn into only now and then, passed empty so that, left unused,
// it gives its storage back as an empty layer does.
void letGoWhenUnused(Texture* target);

// ---- Icons ---------------------------------------------------------------------------

// An icon is a small target drawn from the sprite sheet and a few inputs
// (a kind, a tint, a pulse) and shown by the GUI. It is drawn again only
// when the inputs or the sheet change, or something else drew into it, so
// an idle GUI keeps its pictures. beginIcon returns true, the target
// begun as a layer, when it is to be drawn; endIcon ends it.
bool beginIcon(Texture* target, uint64_t inputs);
void endIcon(Texture* target);
// After the GUI placed the icon at x0, y0 to x1, y1 in the picture: an icon
// whose pixels changed since it was last placed is shown again there.
void iconPlaced(const Texture* target, float x0, float y0, float x1, float y1);

// ---- Draw passes of the frame's last step, in their order ------------------------

// Every enemy as the enemy stage left it.
void drawEnemies(const StepSnapshot& shown);
// Every tower as the tower stage left it, the one then selected glowing.
void drawTowers(const StepSnapshot& shown);
// The bolts and blasts the bullet stage showed.
void drawBullets();
// The range circle of the tower selected after the tower stage, into the
// current target.
void drawRange(const StepSnapshot& shown);
// The pointer stage's placement preview.
void drawPreview();
// After the particle update: the bursts, into the world layer.
void drawBursts();
// Composes the layers onto the window, each only where it holds anything,
// through effectTarget when the layer work asks for it.
// The same picture for frames where no layer changes (the pause): composed
// once into effectTarget, then only that is drawn.
void composeHeldLayers();
void composeLayers();

// ---- Single pictures --------------------------------------------------------------

// Walk frame with the slow tint, health bar and the debug circles.
void drawEnemy(const Enemy* enemy);
// Draws one tower centred on (x, y) into the current target; params null
// means defaults.
void drawTower(int32_t type, float x, float y, float gunAngle, float animTime,
               bool selected, const SpriteParams* params);
// Pixels a tower drawn at (x, y) can touch, its glow included.
PixelBox towerBounds(int32_t type, float x, float y, bool selected);
// Index of the gun (kinds 1, 2) or body (kind 3) animation at animTime; 0
// for other kinds or a missing animation.
int32_t towerAnimIndex(int32_t type, float animTime);
void drawBullet(const Bullet* bullet, Vec2 position);
// The blast's four rings at progress t (age / 1 s).
void drawBlast(const Bullet* bullet, float t);
// Easing of the blast's rings at progress t: bounce-out, then quartic-out.
float blastGrowth(float t);
// Placement preview of the kind over the cell whose corner is (cellX, cellY).
void drawPlacementPreview(int32_t kind, int32_t cellX, int32_t cellY, bool placeable);
