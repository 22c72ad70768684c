// The view's record and the map's pictures.
#include "game/view/view.h"

#include <string.h>

#include "game/sim/tiled.h"
#include "game/view/loading.h"
#include "plat/plat.h"

static View viewRecord;
View* view = &viewRecord;

const char* const tilesetFile = "assets/tileset.png";

void freeView() {
    for (Catalog& catalog : view->emitterCatalogs) freeCatalog(&catalog);
    memset(view, 0, sizeof *view);
}

void refreshMapPictures() {
    const TiledMap* map = game ? game->map : nullptr;
    if (!map || !renderer || view->mapPicturesRevision == game->mapRevision) return;
    view->mapPicturesRevision = game->mapRevision;
    int32_t width = game->mapWidth * game->tileSize;
    int32_t height = game->mapHeight * game->tileSize;
    destroyTexture(view->visualLayerTexture);
    destroyTexture(view->topLayerTexture);
    view->visualLayerTexture = createTexture(nullptr, width, height);
    view->topLayerTexture = createTexture(nullptr, width, height);
    // The ground may be asked for in a step whose drawing is switched off;
    // the pictures must be drawn all the same.
    bool drawEnabled = renderer->drawEnabled;
    renderer->drawEnabled = true;
    // New textures hold undefined pixels until cleared.
    Texture* targets[2] = {view->visualLayerTexture, view->topLayerTexture};
    for (Texture* target : targets) {
        pushTarget(target);
        clearTarget(0, 0, 0, 0);
        popTarget();
    }
    // Read for this drawing alone: held through play it was 5.9 MB that
    // nothing drew from.
    Texture* tileset = loadPicture(view->tilesetPath[0] ? view->tilesetPath : tilesetFile);
    for (int32_t i = 0; i < map->layerCount && tileset; i++) {
        const TiledLayer* layer = &map->layers[i];
        Texture* target = nullptr;
        if (strEquals(layer->name, "visual")) target = view->visualLayerTexture;
        if (strEquals(layer->name, "top")) target = view->topLayerTexture;
        if (!target) continue;
        pushTarget(target);
        drawTilemap(tileset, target->width, target->height, game->tileSize, game->tileSize,
                    game->mapWidth, game->mapHeight, layer->data);
        popTarget();
    }
    destroyTexture(tileset);
    // A ground of opaque tiles is its own picture over white.
    learnOpaque(view->visualLayerTexture);
    renderer->drawEnabled = drawEnabled;
}
