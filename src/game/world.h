// Drawing of the world layers, the screens and the panels, as the frame and
// the simulation stages call them. Every draw is skipped by the renderer
// while its drawEnabled switch is off, and when there is no renderer at all.
#pragma once

#include <stdint.h>

#include "game/game.h"

// True when drawing can reach a render target (a renderer exists).
bool drawingAvailable();
// pushTarget + clearTarget(0, 0, 0, 0) when drawing is available.
void beginLayer(Texture* target);
void endLayer(Texture* target);

void drawEnemy(const Enemy* enemy);
// Draws one tower into the current target; writes the gun-busy flag of
// kinds 1 and 2 when gunBusyOut is given; params null means defaults.
void drawTower(int32_t type, float x, float y, float gunAngle, float animTime,
               bool selected, bool* gunBusyOut, const SpriteParams* params);
void drawBullet(const Bullet* bullet, Vec2 position);
void drawBlast(const Bullet* bullet, float progress);
// The selected tower's range circle into the current target.
void drawRange();
// Placement preview of the kind over the cell whose corner is (cellX, cellY).
void drawPlacementPreview(int32_t kind, int32_t cellX, int32_t cellY, bool placeable);
// Composes the layers into the window.
void composeLayers();
