// Brewfen art generator: draws every sprite, packs the atlas, paints the map
// and writes the tileset, the Tiled map and the desktop icon. Usage:
//   artgen ASSET_DIR REVIEW_DIR [FRAME_DUMP_DIR]
#include "art.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s ASSET_DIR REVIEW_DIR [FRAME_DUMP_DIR]\n", argv[0]);
        return 2;
    }
    const char* assetDir = argv[1];
    const char* reviewDir = argv[2];
    char path[1024];
    if (!loadFonts()) return 1;

    makeUnitFrames();
    makeIconFrames();
    makeTitleFrames();
    makeRewardFrames();

    if (argc > 3) {
        // Every frame as its own picture, for looking at the art closely.
        for (int i = 0; i < gFrames.count; i++) {
            const ArtFrame& f = gFrames.frames[i];
            char name[128];
            snprintf(name, sizeof(name), "%s", f.name);
            for (char* p = name; *p; p++)
                if (*p == '/') *p = '-';
            snprintf(path, sizeof(path), "%s/%s.png", argv[3], name);
            writePngAtomic(path, f.fullWidth, f.fullHeight, f.pixels);
        }
    }
    if (!packAndWriteAtlas(assetDir, reviewDir)) return 1;
    if (!makeMap(assetDir, reviewDir)) return 1;
    if (!writeRewardReview(reviewDir) || !writeTitleReview(reviewDir)) return 1;
    if (!writeAppIcons(assetDir)) return 1;
    for (int i = 0; i < gFrames.count; i++) free(gFrames.frames[i].pixels);
    freeFonts();
    return 0;
}
