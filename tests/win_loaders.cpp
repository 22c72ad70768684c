// The loaders' GL side in a real window: atlas loading and reloading, frame
// drawing, the map's layer pictures, and the generated assets drawn together.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "game/sim/game.h"
#include "game/sim/map.h"
#include "game/view/loading.h"
#include "game/view/sprites.h"
#include "game/view/view.h"
#include "renderer/renderer.h"
#include "testutil.h"

namespace {

// Channels are int, not uint8_t, because a stream prints a uint8_t as a character; a failed check
// then shows readable numbers. Equality is exact in all four channels, alpha included, with no
// tolerance.
struct Rgba {
    int r, g, b, a;
    bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    bool operator!=(const Rgba& o) const { return !(*this == o); }
};

// GoogleTest uses this operator to show both colours when a comparison fails; without it the
// values would appear as raw bytes.
std::ostream& operator<<(std::ostream& out, const Rgba& c) {
    return out << "(" << c.r << "," << c.g << "," << c.b << "," << c.a << ")";
}

const Rgba red = {255, 0, 0, 255};
const Rgba green = {0, 255, 0, 255};
const Rgba blue = {0, 0, 255, 255};
const Rgba yellow = {255, 255, 0, 255};
const Rgba white = {255, 255, 255, 255};
const Rgba clear = {0, 0, 0, 0};

// Tightly packed pixels, four bytes each, so rgba must hold width * height * 4 bytes. readTexture
// fills the members by position, so their order matters.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // row 0 at the top

    // Does no bounds check; callers keep x and y inside the picture. In a 64-wide picture, (40,
    // 20) starts at byte (20 * 64 + 40) * 4 = 5280.
    Rgba at(int x, int y) const {
        const uint8_t* p = &rgba[((size_t)y * width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    // Overwrites all four channels without blending, so the last of several overlapping fills
    // wins. The far edges are exclusive, and the rectangle has to lie wholly inside the picture.
    void fill(int x, int y, int w, int h, Rgba c) {
        for (int j = y; j < y + h; j++)
            for (int i = x; i < x + w; i++) {
                uint8_t* p = &rgba[((size_t)j * width + i) * 4];
                p[0] = (uint8_t)c.r;
                p[1] = (uint8_t)c.g;
                p[2] = (uint8_t)c.b;
                p[3] = (uint8_t)c.a;
            }
    }
};

// Zero bytes make every pixel equal to clear, so whatever a test does not paint can be recognised
// later.
Picture blank(int w, int h) {
    Picture pic;
    pic.width = w;
    pic.height = h;
    pic.rgba.assign((size_t)w * h * 4, 0);
    return pic;
}

// The renderer and the game are globals shared by the tests of one run, so each is created only
// when absent. Drawing is switched back on each time because the flag, too, carries over from
// whatever ran before.
void startRenderer() {
    testWindowInit();
    if (!renderer) rendererInit(1280, 720);
    if (!game) createGame();
    renderer->drawEnabled = true;
}

// A texture's contents, top row first.
Picture readTexture(const Texture* t) {
    return {t->width, t->height, readTexturePixels(t)};
}

// Writes a picture for a person to look at; no check reads it back. A failed write is reported but
// does not stop the test.
void savePicture(const Picture& pic, const char* name, int zoom = 1) {
    EXPECT_TRUE(savePngOverGround(name, pic.width, pic.height, pic.rgba.data(), zoom));
}

// Writes an input for the loaders and returns its path. The path comes back even if the write
// failed, so a later load would then fail as well.
std::string writePicture(const char* name, const Picture& pic) {
    std::string path = testOutputPath(name);
    EXPECT_TRUE(savePng(path.c_str(), pic.width, pic.height, pic.rgba.data()));
    return path;
}

// 64 x 32 atlas: red 16 x 16 at (0, 0), green 8 x 8 at (16, 0), and a
// 32 x 32 block at (32, 0) that is white with a blue top-left quarter.
Picture atlasPicture() {
    Picture pic = blank(64, 32);
    pic.fill(0, 0, 16, 16, red);
    pic.fill(16, 0, 8, 8, green);
    // The whole block goes white first and its quarter blue afterwards; the other way round the
    // white would cover the blue.
    pic.fill(32, 0, 32, 32, white);
    pic.fill(32, 0, 16, 16, blue);
    return pic;
}

// Each record is a name, then the rectangle in the atlas, then the offset of those pixels in the
// untrimmed box and that box's size. For "trim", the 8 x 8 pixels at (16, 0) sit at (4, 2) in a
// box of 20 x 12.
std::string atlasSpr() {
    std::string text;
    const char* slots[] = {"enemy/enemy1", "enemy/enemy2", "enemy/enemy3", "enemy/enemy4",
                           "tower/bullet3", "tower/tower3", "tower/tower1Gun", "tower/tower2Gun"};
    for (const char* slot : slots) text += std::string(slot) + "_0\n0 0 16 16\n0 0 16 16\n";
    text += "red\n0 0 16 16\n0 0 16 16\n";
    text += "trim\n16 0 8 8\n4 2 20 12\n";
    text += "quad\n32 0 32 32\n0 0 32 32\n";
    return text;
}

// Position of the top-left pixel and the size in pixels; column x + w and row y + h already lie
// outside.
struct Box {
    int x, y, w, h;
    Rgba colour;
};

// Probes three pixels inside and four just outside, so a shift or a size wrong by one pixel shows.
// The box needs a margin of at least one pixel within the picture, since at does not check its
// arguments.
void expectBox(const Picture& pic, const Box& b, const char* what) {
    // Inside, one pixel in from each edge, and the pixels just outside.
    EXPECT_EQ(pic.at(b.x, b.y), b.colour) << what << " top-left";
    EXPECT_EQ(pic.at(b.x + b.w - 1, b.y + b.h - 1), b.colour) << what << " bottom-right";
    EXPECT_EQ(pic.at(b.x + b.w / 2, b.y + b.h / 2), b.colour) << what << " centre";
    // The outside pixels need only differ from the box's colour, not be empty. The blue quarter of
    // "quad" passes with white to its right and below it, and clear to its left and above.
    EXPECT_NE(pic.at(b.x - 1, b.y + b.h / 2), b.colour) << what << " left of it";
    EXPECT_NE(pic.at(b.x + b.w, b.y + b.h / 2), b.colour) << what << " right of it";
    EXPECT_NE(pic.at(b.x + b.w / 2, b.y - 1), b.colour) << what << " above it";
    EXPECT_NE(pic.at(b.x + b.w / 2, b.y + b.h), b.colour) << what << " below it";
}

}  // namespace

TEST(WinLoaders, FramesDrawCentredOnWholePixels) {
    startRenderer();
    std::string png = writePicture("loaders_atlas.png", atlasPicture());
    std::string spr = testOutputPath("loaders_atlas.spr");
    writeTextOrFail(spr, atlasSpr());
    SpriteSheet sheet = {};
    ASSERT_TRUE(loadSpriteAtlas(&sheet, png.c_str()));
    ASSERT_TRUE(loadSpriteSheet(&sheet, spr.c_str()));
    ASSERT_EQ(sheet.spriteTexture->width, 64);

    // Frames go into a texture of their own, cleared to transparent, so the checks can tell drawn
    // pixels from untouched ones.
    Texture* target = createTexture(nullptr, 128, 128);
    pushTarget(target);
    clearTarget(0, 0, 0, 0);
    SpriteParams sharp = defaultSpriteParams();
    // The checks compare exact colours, and smoothing could mix neighbouring texels along the
    // edges.
    sharp.smooth = false;
    // The fraction tests the snapping: 40.7 less half of 16 is 32.7, and the expected top is 32,
    // so the position is rounded down, not to the nearest pixel.
    drawFrame(&sheet, findFrame(&sheet, "red"), 40.0f, 40.7f, &sharp);
    drawFrame(&sheet, findFrame(&sheet, "trim"), 100.0f, 20.0f, &sharp);
    drawFrame(&sheet, findFrame(&sheet, "quad"), 80.0f, 96.0f, &sharp);
    SpriteParams turned = sharp;
    turned.rotation = 90.0f;
    // Here the fraction is in x: 24.9 less half of 32 is 8.9, and the turned box is expected to
    // start at 8.
    drawFrame(&sheet, findFrame(&sheet, "quad"), 24.9f, 96.0f, &turned);
    SpriteParams shifted = sharp;
    shifted.x = 3.0f;
    shifted.y = -2.0f;
    drawFrame(&sheet, findFrame(&sheet, "red"), 110.0f, 60.0f, &shifted);
    drawFrame(&sheet, nullptr, 10.0f, 10.0f, &sharp);  // draws nothing
    popTarget();

    Picture pic = readTexture(target);
    savePicture(pic, "loaders_frames.png", 4);
    // red: full 16 x 16 centred on (40, 40.7) -> top-left (32, 32).
    expectBox(pic, {32, 32, 16, 16, red}, "red");
    // trim: full box 20 x 12 on (100, 20) -> (90, 14); pixels at offset (4, 2).
    expectBox(pic, {94, 16, 8, 8, green}, "trim");
    // quad: box (64, 80); blue quarter top-left, white elsewhere.
    expectBox(pic, {64, 80, 16, 16, blue}, "quad blue");
    // One probe right of the blue quarter and one below it, both within the 32 x 32 box, show that
    // the rest of the frame was drawn too.
    EXPECT_EQ(pic.at(90, 90), white);
    EXPECT_EQ(pic.at(70, 110), white);
    // Turned a quarter clockwise about its centre: box (8, 80), blue top-right.
    expectBox(pic, {24, 80, 16, 16, blue}, "turned quad blue");
    // Without the turn this pixel would lie in the blue quarter, so white here proves the
    // rotation.
    EXPECT_EQ(pic.at(12, 84), white);
    // Caller's x, y shift the sprite: box (102 + 3, 52 - 2).
    expectBox(pic, {105, 50, 16, 16, red}, "shifted red");
    // A 16 x 16 frame centred on (10, 10) would cover this pixel, so it shows that the null frame
    // left no mark.
    EXPECT_EQ(pic.at(4, 4), clear);
    destroyTexture(target);
    freeSpriteTables(&sheet);
    // The texture is released apart from the tables, and its pointer is read after
    // freeSpriteTables, which must therefore leave it in place.
    destroyTexture(sheet.spriteTexture);
}

// Takes one sheet through a good load, an undecodable file, a missing file and a good file of
// another size. Both failures must return false and leave the texture pointer as it was.
TEST(WinLoaders, AtlasReloadKeepsTheOldTextureWhenTheFileDoesNotDecode) {
    startRenderer();
    std::string png = writePicture("loaders_reload.png", atlasPicture());
    SpriteSheet sheet = {};
    ASSERT_TRUE(loadSpriteAtlas(&sheet, png.c_str()));
    Texture* first = sheet.spriteTexture;
    ASSERT_NE(first, nullptr);

    writeTextOrFail(png, "not a picture");
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(loadSpriteAtlas(&sheet, png.c_str()));
    // Also ends the capture. GoogleTest allows one stdout capture at a time, so each must be
    // closed before the next starts.
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Failed to load image " + png + ", keeping the previous atlas"),
              std::string::npos)
        << out;
    EXPECT_EQ(sheet.spriteTexture, first);
    // The same pointer alone would not prove that the contents survived. (40, 20) is in the white
    // part, below the blue quarter that ends at row 15.
    EXPECT_EQ(readTexture(first).at(40, 20), white);

    remove(png.c_str());
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(loadSpriteAtlas(&sheet, png.c_str()));
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(sheet.spriteTexture, first);

    // Another size and colour make the new atlas unmistakable: (50, 30) was white in the old one.
    Picture bigger = blank(96, 48);
    bigger.fill(0, 0, 96, 48, green);
    writePicture("loaders_reload.png", bigger);
    EXPECT_TRUE(loadSpriteAtlas(&sheet, png.c_str()));
    ASSERT_NE(sheet.spriteTexture, nullptr);
    EXPECT_EQ(sheet.spriteTexture->width, 96);
    EXPECT_EQ(sheet.spriteTexture->height, 48);
    EXPECT_EQ(readTexture(sheet.spriteTexture).at(50, 30), green);
    destroyTexture(sheet.spriteTexture);
}

// Pictures decoded ahead on the thread: the same texels as a load on the
// main thread, each taken once, and nothing for a name that was not decoded
// ahead or did not decode, so that the caller loads it and reports as ever.
TEST(WinLoaders, PicturesDecodedAheadGiveTheTexelsOfALoadAndAreTakenOnce) {
    // Runs two rounds of decoding ahead and a third after a drop, comparing each picture taken
    // with a plain loadTexture of the same file.
    startRenderer();
    // Top and bottom differ on purpose, so that a picture turned upside down cannot pass.
    Picture second = blank(40, 24);
    second.fill(0, 0, 40, 12, yellow);
    second.fill(0, 12, 20, 12, blue);
    std::string atlas = writePicture("loaders_ahead_atlas.png", atlasPicture());
    std::string other = writePicture("loaders_ahead_other.png", second);
    std::string broken = testOutputPath("loaders_ahead_broken.png");
    writeTextOrFail(broken, "not a picture");
    std::string missing = testOutputPath("loaders_ahead_missing.png");
    remove(missing.c_str());
    // The order matters below: names + 3 is the second good picture. The two bad files stand
    // between the good ones, so a failure must not stop the names after it.
    const char* names[] = {atlas.c_str(), broken.c_str(), missing.c_str(), other.c_str()};
    decodePicturesAhead("", names, 4);

    // The last one first: the take waits for the thread.
    Texture* otherAhead = loadPicture(other.c_str());
    ASSERT_NE(otherAhead, nullptr);
    Texture* otherLoaded = loadTexture(other.c_str());
    EXPECT_EQ(readTexture(otherAhead).rgba, readTexture(otherLoaded).rgba);
    // Upside down, row 20 of 24 would come from row 3, which is yellow.
    EXPECT_EQ(readTexture(otherAhead).at(5, 20), blue) << "the top row first, as a load gives it";

    // Calling takePictureAhead directly makes a non-null result proof that the picture had been
    // decoded ahead.
    Texture* atlasAhead = takePictureAhead(atlas.c_str());
    ASSERT_NE(atlasAhead, nullptr);
    EXPECT_EQ(atlasAhead->width, 64);
    EXPECT_EQ(atlasAhead->height, 32);
    Texture* atlasLoaded = loadTexture(atlas.c_str());
    EXPECT_EQ(readTexture(atlasAhead).rgba, readTexture(atlasLoaded).rgba);
    EXPECT_EQ(readTexture(atlasAhead).at(40, 20), white);

    EXPECT_EQ(takePictureAhead(atlas.c_str()), nullptr) << "taken twice";
    // A broken file, a missing one and a name never asked for all give null; the result does not
    // tell them apart.
    EXPECT_EQ(takePictureAhead(broken.c_str()), nullptr);
    EXPECT_EQ(takePictureAhead(missing.c_str()), nullptr);
    EXPECT_EQ(takePictureAhead("assets/tileset.png"), nullptr) << "never decoded ahead";
    dropPicturesAhead();

    // The atlas's first load takes the picture decoded ahead.
    decodePicturesAhead("", names, 1);
    SpriteSheet sheet = {};
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(loadSpriteAtlas(&sheet, atlas.c_str()));
    std::string out = ::testing::internal::GetCapturedStdout();
    // 2048 is 64 x 32, the atlas's area in pixels, so the usage line is also printed when the
    // picture was decoded ahead.
    EXPECT_NE(out.find("2048/16777216"), std::string::npos) << out;
    ASSERT_NE(sheet.spriteTexture, nullptr);
    EXPECT_EQ(readTexture(sheet.spriteTexture).rgba, readTexture(atlasLoaded).rgba);
    EXPECT_EQ(takePictureAhead(atlas.c_str()), nullptr) << "the load took it";
    dropPicturesAhead();

    // After the drop the names are gone: a later start decodes afresh.
    EXPECT_EQ(takePictureAhead(other.c_str()), nullptr);
    decodePicturesAhead("", names + 3, 1);
    Texture* again = takePictureAhead(other.c_str());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(readTexture(again).rgba, readTexture(otherLoaded).rgba);
    dropPicturesAhead();
    // A texture taken belongs to the taker, so these are destroyed here, after the last drop,
    // along with the ones loaded for comparison.
    for (Texture* t : {otherAhead, otherLoaded, atlasAhead, atlasLoaded, again, sheet.spriteTexture})
        destroyTexture(t);
}

TEST(WinLoaders, MapLayerPicturesFollowTheTileIds) {
    startRenderer();
    // Four 32 x 32 tiles: ids 1 red, 2 green (top row), 3 blue, 4 yellow.
    Picture tiles = blank(64, 64);
    tiles.fill(0, 0, 32, 32, red);
    tiles.fill(32, 0, 32, 32, green);
    tiles.fill(0, 32, 32, 32, blue);
    tiles.fill(32, 32, 32, 32, yellow);
    std::string tilesetPath = writePicture("loaders_tileset.png", tiles);
    // view outlives this test, so the path set here is cleared again at the end.
    snprintf(view->tilesetPath, sizeof view->tilesetPath, "%s", tilesetPath.c_str());

    // A reset may run while drawing is off; the pictures are drawn anyway.
    renderer->drawEnabled = false;
    ASSERT_TRUE(loadMap("tests/data/map_small.json"));
    refreshMapPictures();
    // refreshMapPictures has to draw despite the flag and yet leave it as the caller set it.
    EXPECT_FALSE(renderer->drawEnabled);
    renderer->drawEnabled = true;
    ASSERT_NE(view->visualLayerTexture, nullptr);
    ASSERT_NE(view->topLayerTexture, nullptr);
    // Four columns and three rows of 32-pixel tiles give 128 x 96.
    EXPECT_EQ(view->visualLayerTexture->width, 128);
    EXPECT_EQ(view->visualLayerTexture->height, 96);
    EXPECT_EQ(view->topLayerTexture->width, 128);

    Picture visual = readTexture(view->visualLayerTexture);
    Picture top = readTexture(view->topLayerTexture);
    savePicture(visual, "loaders_visual.png", 2);
    savePicture(top, "loaders_top.png", 2);
    // Indexed by tile id; id 0 means no tile and leaves the cell transparent.
    const Rgba byId[5] = {clear, red, green, blue, yellow};
    // Cells run row by row, four to a row. Cell 6 is column 2, row 1, so its id 2 must show green
    // from (64, 32).
    const int visualIds[12] = {1, 2, 3, 4, 4, 3, 2, 1, 1, 1, 2, 2};
    const int topIds[12] = {0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 4};  // flip flags dropped
    for (int cell = 0; cell < 12; cell++) {
        int x = (cell % 4) * 32, y = (cell / 4) * 32;
        for (int probe = 0; probe < 3; probe++) {
            // Probes the first, middle and last pixel on the tile's diagonal; a tile placed one
            // pixel off would fail at a corner wherever its neighbour has another colour.
            int px = x + (probe == 0 ? 0 : probe == 1 ? 16 : 31);
            int py = y + (probe == 0 ? 0 : probe == 1 ? 16 : 31);
            EXPECT_EQ(visual.at(px, py), byId[visualIds[cell]]) << "visual cell " << cell;
            EXPECT_EQ(top.at(px, py), byId[topIds[cell]]) << "top cell " << cell;
        }
    }

    // A reset with another map: new pictures of the new size.
    std::string other = testOutputPath("loaders_other.json");
    writeTextOrFail(other,
                    "{\"width\":5,\"height\":2,\"tilewidth\":16,\"tileheight\":16,\"layers\":["
                    "{\"type\":\"tilelayer\",\"name\":\"visual\",\"data\":[2,2,2,2,2,0,0,0,0,0]}]}");
    ASSERT_TRUE(loadMap(other.c_str()));
    refreshMapPictures();
    EXPECT_EQ(view->visualLayerTexture->width, 80);
    EXPECT_EQ(view->visualLayerTexture->height, 32);
    // This map has no second layer, yet a top picture of the full map size is still expected,
    // transparent where it is probed below.
    EXPECT_EQ(view->topLayerTexture->width, 80);
    Picture small = readTexture(view->visualLayerTexture);
    // 16-pixel tiles cut from the tileset: id 2 is the second tile of the
    // first row of 16 x 16 tiles, still red.
    EXPECT_EQ(small.at(8, 8), red);
    // The last cell of the first row, x 64 to 79; the probe below it falls in the second row,
    // whose ids are all 0.
    EXPECT_EQ(small.at(72, 8), red);
    EXPECT_EQ(small.at(8, 24), clear);
    Picture emptyTop = readTexture(view->topLayerTexture);
    EXPECT_EQ(emptyTop.at(40, 16), clear);
    view->tilesetPath[0] = '\0';
}

namespace {

// Draws straight to the window from back to front: ground, frames, enemies, then the top layer
// over them. It checks nothing itself; the test reads the window afterwards.
void drawGeneratedScene() {
    renderer->drawEnabled = true;
    pushTarget(nullptr);
    clearTarget(0, 0, 0, 1);
    drawSprite(view->visualLayerTexture, defaultSpriteParams());
    const char* names[] = {"tower/tower1_", "tower/tower2_", "health", "money", "waves"};
    // The first frame, tower/tower1_, lands at (200, 360), the very pixel the test compares with
    // the ground. Changing this start or the order of the names breaks that check.
    float x = 200.0f;
    for (const char* name : names) {
        drawFrame(findFrame(name), x, 360.0f);
        x += 120.0f;
    }
    // Needs the four enemy ids to be consecutive. The id itself, not a loop count, sets the x
    // position.
    for (int32_t id = animEnemy1; id <= animEnemy4; id++) {
        drawFrame(slotFrame(id, animFrameAtTime(game->animSlots[id], 0.0f)), 200.0f + 120.0f * id,
                  500.0f);
    }
    drawSprite(view->topLayerTexture, defaultSpriteParams());
    popTarget();
    platEndFrame();
}

}  // namespace

TEST(WinLoaders, GeneratedAssetsLoadAndDraw) {
    ASSERT_TRUE(fileExists("assets/sprites.png")) << "build the brewfen_assets target first";
    startRenderer();
    // Clears the pointer so that a texture left by an earlier test cannot pass for the result of
    // this load.
    view->spriteTexture = nullptr;
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(loadSpriteAtlas());
    std::string usage = ::testing::internal::GetCapturedStdout();
    char expected[128];
    int32_t used = view->spriteTexture->width * view->spriteTexture->height;
    // Rebuilds the whole line from the loaded texture's size and compares it exactly. A 64 x 32
    // atlas would give "2048/16777216 (0.012)".
    snprintf(expected, sizeof(expected), "%d/16777216 (%0.3f) pixels of sprite sheet used\n", used,
             (double)used / 16777216.0 * 100.0);
    EXPECT_EQ(usage, expected);
    ASSERT_TRUE(loadSpriteSheet());
    // The start-up's hot reload pass loads both once more.
    ASSERT_TRUE(loadSpriteAtlas());
    ASSERT_TRUE(loadSpriteSheet());
    ASSERT_TRUE(loadMap(mapPath));
    refreshMapPictures();

    Picture visual = readTexture(view->visualLayerTexture);
    int opaque = 0;
    // Samples every seventh pixel each way. The loops round the number of samples up and the limit
    // below rounds down: a 100 x 100 picture gives 225 samples and needs more than 176 opaque.
    for (int y = 0; y < visual.height; y += 7)
        for (int x = 0; x < visual.width; x += 7) opaque += visual.at(x, y).a == 255;
    EXPECT_GT(opaque, (visual.width / 7) * (visual.height / 7) * 9 / 10) << "ground mostly covered";

    testFrame(drawGeneratedScene);
    // The buffer must have its full size before the read, which writes through a bare pointer.
    Picture window = blank(1280, 720);
    readPixelsTopDown(0, 0, 1280, 720, window.rgba.data());
    savePicture(window, "loaders_generated.png");
    // Checked separately because drawing a null frame leaves no mark and raises no error.
    SpriteFrame* tower = findFrame("tower/tower1_");
    ASSERT_NE(tower, nullptr);
    // The tower's box centre differs from the bare ground picture there.
    Rgba ground = visual.at(200, 360);
    EXPECT_FALSE(window.at(200, 360) == ground) << window.at(200, 360);
}
