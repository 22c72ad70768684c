// The view's record: what drawing and sound hold beside the game record.
// The simulation never sees it; the view, the GUI and the frame read the
// game record and keep their own things here.
#pragma once

#include <stdint.h>

#include "catalog/catalog.h"
#include "game/sim/game.h"
#include "particles/particles.h"
#include "renderer/renderer.h"

struct Sound;
struct SoundChannel;
struct SpriteFrame;

struct View {
    // The title starts the music; the options window sets its volume.
    SoundChannel* musicChannel;

    // Sprite sheet (sprites.cpp), loaded at start and on hot reload. The
    // slots point into its animations; the frame hands the game record a
    // copy of them after every load, for the tower stage's gun timing.
    Texture* spriteTexture;
    Animation* animations;
    Animation* animSlots[animSlotCount];
    SpriteFrame* frames;
    int32_t frameCount;

    // The map's pictures, drawn again whenever the game record's map
    // changes (mapPicturesRevision against the record's mapRevision). The
    // tileset is read for that drawing alone and let go after it: nothing
    // else draws from it. Empty tilesetPath: the game's own, tilesetFile.
    Texture* topLayerTexture;
    Texture* visualLayerTexture;
    char tilesetPath[256];
    uint32_t mapPicturesRevision;

    // Made once at start (startGame), each taking its storage at its first
    // draw: the world's layers and scratch targets (world.cpp), the screens'
    // layer (screens.cpp), the icons of the panels (hud.cpp, selection.cpp)
    // and the font.
    Texture* effectTarget;
    Texture* rangeTarget;
    Texture* worldTarget;
    Texture* overlayTarget;
    Texture* debugTarget;
    Texture* screenTarget;
    Texture* towerTarget;  // a tower drawn apart outside the world layer: the build icons
    Texture* iconTargets[7];
    Texture* hudIconTargets[3];
    stbtt_fontinfo font;
    Texture* textTarget;

    // The sound table, each opened when first asked for (gameSound in
    // loading.h), the rest once the title is shown; bursts, loaded at start.
    // The emitter catalogs are reloaded when their files change.
    Sound* sounds[gameSoundCount];
    bool soundOpened[gameSoundCount];
    // The first frame's start (startGame) loads what the title shows; its
    // end (finishStart) the sounds not played yet.
    bool startFinished;
    Catalog emitterCatalogs[3];
    Emitter bulletEmitters[3];
};

extern View* view;

// Frees what the view holds without a window (the emitter catalogs) and
// empties the record.
void freeView();
// The tileset the map's pictures are drawn from, unless tilesetPath names another.
extern const char* const tilesetFile;

// Draws the map's pictures again when the game record holds a map they were
// not drawn for; every drawing of the ground calls it first.
void refreshMapPictures();
