// The map: path layout, painted ground, scenery, the top overlay, the tileset
// cut from them, the Tiled JSON file and the map review picture.
#include "art.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Paints a 1280 x 720 map and writes it as a tileset picture and a Tiled JSON file, with optional
// review pictures. planMap turns the constant tables below into a MapPlan that sorts cells into
// kinds; the painters then layer ground, props, mist and light on one canvas and the parts that
// cover the enemies on a second. makeMap fixes the order, as painters draw over what earlier ones
// left. It cuts both canvases into tiles, and the tile ids tie the sheet to the JSON layers.
// Random detail comes from seeded generators, so adding or moving a draw changes what follows it.
static const int tileSize = 40;
static const int mapWidth = 32;
static const int mapHeight = 18;
// 1280 x 720. Covered areas, pools, boughs and the dusk gradient are given in these pixels rather
// than in cells, so a new tile or map size needs them reworked too, along with the sampling step
// of 5 in planMap.
static const int pixelWidth = mapWidth * tileSize;
static const int pixelHeight = mapHeight * tileSize;

// Path corners in cells, in walking order; the path runs along cell centres.
struct Cell {
    int col, row;
};
// Neighbouring corners must differ and share a column or a row. planMap steps from one to the next
// by sign until both coordinates match, so a pair that is off by 3 columns and 1 row would run
// past the target and out of the grid; two equal corners would make segmentDistance divide zero by
// zero. The list may hold at most 32 entries, the size of the waypoint arrays.
static const Cell pathCorners[] = {{0, 1},   {27, 1}, {27, 4},  {11, 4},  {11, 14}, {13, 14},
                                   {13, 7},  {25, 7}, {25, 13}, {29, 13}, {29, 12}};
static const int pathCornerCount = sizeof(pathCorners) / sizeof(pathCorners[0]);

// Window areas that cover the map during play (x0, y0, x1, y1); the reward
// picture's box includes its gentle bobbing.
struct Area {
    double x0, y0, x1, y1;
};
static const Area coveredAreas[] = {
    {5, 255, 370, 470},    // "Build"
    {5, 490, 330, 720},    // "Selected:"
    {950, 590, 1280, 720}, // "Options"
    {600, 378, 886, 720},  // reward picture
};

// cellGround has to stay first, because planMap clears the plan with zero bytes and counts on that
// meaning free ground.
enum CellKind { cellGround, cellPath, cellWater, cellScenery, cellBuildable };

// Result of planMap, read by painters and by the JSON and review writers. The grids are indexed
// row first, then column, while Cell and the tables name the column first.
struct MapPlan {
    int kind[mapHeight][mapWidth];
    bool covered[mapHeight][mapWidth];
    double waypointX[32], waypointY[32];
    int waypointCount;
};

// Pools of the fen: ellipses (cx, cy, rx, ry) merged with noise at the rim.
struct Pool {
    double cx, cy, rx, ry;
};
static const Pool pools[] = {
    {150, 640, 190, 95}, {745, 650, 150, 80}, {1140, 690, 150, 60}, {165, 188, 115, 38}, {1230, 272, 70, 34},
};
static const int poolCount = sizeof(pools) / sizeof(pools[0]);

// Scenery kinds placed on cells (they block building there).
enum SceneryKind { sceneTree, sceneDeadTree, sceneLantern, sceneMushrooms, sceneStone, scenePumpkin, sceneRock,
                   sceneCauldron, sceneBush, sceneHut };
struct Scenery {
    SceneryKind kind;
    // Top left cell of the prop's footprint: the hut takes 4 x 3 cells from here, the other kinds
    // one.
    int col, row;
};
// Painted from first to last, so later props cover earlier ones they overlap. The position in this
// table also seeds the look of trees, mushrooms and bushes, so inserting an entry reshapes those
// after it. planMap writes the footprints without a bounds check: the cells must lie in the grid,
// and the hut at column 28 already fills the last four columns.
static const Scenery scenery[] = {
    // Hut at the path's end and its yard.
    {sceneHut, 28, 9}, {sceneCauldron, 31, 13}, {scenePumpkin, 28, 13}, {sceneLantern, 30, 13},
    // Lanterns at the bends.
    {sceneLantern, 28, 0}, {sceneLantern, 10, 3}, {sceneLantern, 12, 15}, {sceneLantern, 26, 6},
    {sceneLantern, 1, 2},
    // Woods at the right edge and corners.
    {sceneTree, 30, 1}, {sceneTree, 29, 4}, {sceneDeadTree, 31, 6}, {sceneBush, 29, 7}, {sceneTree, 0, 4},
    {sceneDeadTree, 8, 4}, {sceneMushrooms, 5, 3}, {sceneStone, 19, 0}, {sceneMushrooms, 14, 0},
    {sceneRock, 22, 3}, {sceneMushrooms, 17, 5}, {scenePumpkin, 12, 9}, {sceneStone, 24, 10},
    {sceneMushrooms, 27, 8}, {sceneDeadTree, 6, 0},
    // Under the windows: pleasant things nobody needs to reach.
    {sceneTree, 2, 8}, {sceneDeadTree, 6, 9}, {sceneMushrooms, 3, 11}, {sceneBush, 8, 7}, {sceneStone, 7, 11},
    {sceneTree, 16, 10}, {sceneDeadTree, 21, 10}, {sceneBush, 19, 11}, {sceneMushrooms, 17, 17},
    {sceneBush, 27, 15}, {sceneTree, 24, 16}, {sceneMushrooms, 8, 16}, {sceneBush, 9, 13},
};
static const int sceneryCount = sizeof(scenery) / sizeof(scenery[0]);

static double clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
static double smoothstep(double a, double b, double x) {
    // The bounds must differ, or the division is by zero. The result is 0 up to a and 1 from b on:
    // smoothstep(0.02, 0.08, 0.05) has t = 0.5 and gives 0.5, while t = 0.25 gives 0.16.
    double t = clamp01((x - a) / (b - a));
    return t * t * (3 - 2 * t);
}

static double cellCentre(int i) { return i * tileSize + tileSize / 2.0; }

// Pool field: above 0 inside a pool, falling off outside, with a noisy rim.
static double poolField(double x, double y) {
    double field = -1e9;
    for (int i = 0; i < poolCount; i++) {
        double dx = (x - pools[i].cx) / pools[i].rx, dy = (y - pools[i].cy) / pools[i].ry;
        // One at a pool's centre, 0 on its ellipse and below 0 outside. Taking the maximum joins
        // overlapping pools into one body of water.
        field = fmax(field, 1.0 - (dx * dx + dy * dy));
    }
    // Subtracting 0.5 lets the noise move the rim both ways: a noise value of 0.7 adds 0.07, which
    // turns a point just outside the ellipse with field -0.02 into 0.05, halfway up the ramp in
    // waterAt.
    return field + (fbm2(x / 50.0, y / 50.0, 3, 71) - 0.5) * 0.35;
}

// Water coverage at a pixel in [0, 1].
static double waterAt(double x, double y) { return smoothstep(0.02, 0.08, poolField(x, y)); }

// The muddy bank just outside the water, in [0, 1].
static double bankAt(double x, double y) {
    double f = poolField(x, y);
    // A rise multiplied by a fall: full between -0.02 and 0.02, half at -0.09 and at 0.05. The
    // falling part is one minus waterAt, so the bank gives way at the rate the water comes in.
    return smoothstep(-0.16, -0.02, f) * (1.0 - smoothstep(0.02, 0.08, f));
}

static double segmentDistance(double px, double py, double ax, double ay, double bx, double by) {
    double vx = bx - ax, vy = by - ay;
    // Position of the nearest point along the line, 0 at a and 1 at b. The clamp below keeps it on
    // the segment: from (0, 0) to (10, 0) the point (14, 3) gives 1.4, becomes 1, and the distance
    // is 5.
    double t = ((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy);
    t = clamp01(t);
    double dx = px - (ax + vx * t), dy = py - (ay + vy * t);
    return sqrt(dx * dx + dy * dy);
}

static double pathDistance(double x, double y) {
    double best = 1e9;
    for (int i = 0; i + 1 < pathCornerCount; i++) {
        // The first start is pulled 30 pixels left, from x = 20 to x = -10, so the path runs off
        // the map. Without it the rounded end would lie inside: at x = 0 the distance would be 20,
        // past the 19 where paintGround fades the dirt out.
        double d = segmentDistance(x, y, cellCentre(pathCorners[i].col) - (i == 0 ? 30 : 0),
                                   cellCentre(pathCorners[i].row), cellCentre(pathCorners[i + 1].col),
                                   cellCentre(pathCorners[i + 1].row));
        if (d < best) best = d;
    }
    return best;
}

static bool cellCovered(int col, int row) {
    // The comparisons are strict, so a cell that merely touches an area's edge is free, while a
    // sliver of overlap covers it whole. With the first area, x from 5 to 370, column 9 (360 to
    // 400) overlaps and column 10 is clear of it.
    double x0 = col * tileSize, y0 = row * tileSize, x1 = x0 + tileSize, y1 = y0 + tileSize;
    for (const Area& a : coveredAreas)
        if (x0 < a.x1 && x1 > a.x0 && y0 < a.y1 && y1 > a.y0) return true;
    return false;
}

// Fills the plan in passes that build on one another: the path, then water, then scenery over
// water and ground, and buildable cells from the ground that remains. The path comes first because
// the later passes leave its cells alone.
static void planMap(MapPlan& plan) {
    memset(&plan, 0, sizeof(plan));
    // Path cells along the corners.
    for (int i = 0; i + 1 < pathCornerCount; i++) {
        Cell a = pathCorners[i], b = pathCorners[i + 1];
        int dc = (b.col > a.col) - (b.col < a.col), dr = (b.row > a.row) - (b.row < a.row);
        // The loop head has no end condition: a cell is marked before the test, so the far corner
        // is included. Corners shared by two legs are marked twice with the same value.
        for (Cell c = a;; c.col += dc, c.row += dr) {
            plan.kind[c.row][c.col] = cellPath;
            if (c.col == b.col && c.row == b.row) break;
        }
    }
    for (int r = 0; r < mapHeight; r++)
        for (int c = 0; c < mapWidth; c++) {
            plan.covered[r][c] = cellCovered(c, r);
            if (plan.kind[r][c] == cellPath) continue;
            // A cell with a good share of water is water.
            int wet = 0;
            // Samples an 8 x 8 grid at 2.5, 7.5 and so on up to 37.5 pixels, spanning the 40 pixel
            // tile. More than 6 hits make water, so 7 of 64, about a ninth of the cell, is enough.
            for (int sy = 0; sy < 8; sy++)
                for (int sx = 0; sx < 8; sx++)
                    if (waterAt(c * tileSize + sx * 5 + 2.5, r * tileSize + sy * 5 + 2.5) > 0.5) wet++;
            if (wet > 6) plan.kind[r][c] = cellWater;
        }
    for (int i = 0; i < sceneryCount; i++) {
        const Scenery& s = scenery[i];
        int w = s.kind == sceneHut ? 4 : 1, h = s.kind == sceneHut ? 3 : 1;
        for (int r = s.row; r < s.row + h; r++)
            for (int c = s.col; c < s.col + w; c++)
                if (plan.kind[r][c] != cellPath) plan.kind[r][c] = cellScenery;
    }
    // Buildable: free ground touching the path, outside the covered areas.
    for (int r = 0; r < mapHeight; r++)
        for (int c = 0; c < mapWidth; c++) {
            // Marking in place does not disturb later cells, because the neighbour search looks
            // for cellPath alone. Diagonal neighbours count too, so a cell at the outer corner of
            // a bend can qualify.
            if (plan.kind[r][c] != cellGround || plan.covered[r][c]) continue;
            bool beside = false;
            for (int dr = -1; dr <= 1; dr++)
                for (int dc = -1; dc <= 1; dc++) {
                    int rr = r + dr, cc = c + dc;
                    if (rr >= 0 && cc >= 0 && rr < mapHeight && cc < mapWidth && plan.kind[rr][cc] == cellPath)
                        beside = true;
                }
            if (beside) plan.kind[r][c] = cellBuildable;
        }
    plan.waypointCount = pathCornerCount;
    for (int i = 0; i < pathCornerCount; i++) {
        plan.waypointX[i] = cellCentre(pathCorners[i].col);
        plan.waypointY[i] = cellCentre(pathCorners[i].row);
    }
    // Enemies appear right at the window's edge.
    plan.waypointX[0] = 4;
}

// --- painting ------------------------------------------------------------------

static void paintGround(Canvas& canvas) {
    // Direct pixel access needs the surface flushed first and marked dirty at the end, or Cairo
    // may work from stale contents.
    cairo_surface_flush(canvas.surface);
    uint8_t* data = cairo_image_surface_get_data(canvas.surface);
    int stride = cairo_image_surface_get_stride(canvas.surface);
    Colour teal = hexColour(0x1d4442), moss = hexColour(0x2b5443), indigo = hexColour(0x232a4f);
    Colour deepWater = hexColour(0x0a1628), shallow = hexColour(0x1b4a5a);
    Colour dirt = hexColour(0x6e5540), dirtLight = hexColour(0x9a7b58), dirtEdge = hexColour(0x3b2c2a);
    for (int y = 0; y < pixelHeight; y++) {
        uint32_t* row = (uint32_t*)(data + y * stride);
        for (int x = 0; x < pixelWidth; x++) {
            double n1 = fbm2(x / 220.0, y / 220.0, 4, 11);
            double n2 = fbm2(x / 45.0, y / 45.0, 3, 23);
            double grain = noise2(x / 2.5, y / 2.5, 5);
            Colour g = mixColour(indigo, teal, 0.55 + 0.45 * smoothstep(0.3, 0.62, n1));
            g = mixColour(g, moss, smoothstep(0.45, 0.75, n2) * 0.65);
            g = lighten(g, (grain - 0.5) * 0.07);

            double w = waterAt(x, y);
            double bank = bankAt(x, y);
            if (bank > 0) g = mixColour(g, hexColour(0x1f3328), bank * 0.7);
            if (w > 0) {
                double ripple = fbm2(x / 30.0, y / 8.0, 3, 41);
                Colour water = mixColour(deepWater, shallow, smoothstep(0.35, 0.8, ripple) * 0.7);
                // Lighter shallows at the rim and thin glints of moonlight.
                water = mixColour(water, hexColour(0x2f6a70), (1.0 - smoothstep(0.45, 0.95, w)) * 0.55);
                // The product is high only where both noises are, so glints stay rare: 0.6 times
                // 0.6 is 0.36 and shows nothing, 0.8 times 0.8 is 0.64 and gives 0.88 of the full
                // effect.
                double glint = noise2(x / 26.0, y / 3.0, 43) * noise2(x / 90.0, y / 40.0, 44);
                water = mixColour(water, hexColour(0xb8e0e8), smoothstep(0.42, 0.7, glint) * 0.35);
                // Dark muddy bank just outside the water.
                g = mixColour(g, hexColour(0x14201e), smoothstep(0.0, 0.4, w) * 0.8);
                // Water starts where the mud is complete: at w = 0.4 the pixel has its whole 80
                // percent of mud and no water yet, and from 0.9 it is pure water. This leaves a
                // dark line along the shore.
                g = mixColour(g, water, smoothstep(0.4, 0.9, w));
            }

            // The noise shifts the distance, 0.7 adding 1.4 pixels, so the edges of the dirt
            // wander. The path is blended after the water and therefore runs over a pool that
            // reaches it.
            double d = pathDistance(x, y) + (fbm2(x / 14.0, y / 14.0, 2, 77) - 0.5) * 7;
            // Solid up to 15 pixels from the centre line and gone at 19, so before the noise the
            // path stays just inside its 40 pixel cells.
            double edge = 1.0 - smoothstep(15.0, 19.0, d);
            if (edge > 0) {
                double dn = fbm2(x / 18.0, y / 18.0, 3, 88);
                Colour p = mixColour(dirt, dirtLight, smoothstep(0.45, 0.8, dn) * 0.7);
                p = mixColour(p, dirtLight, (1.0 - smoothstep(0, 9, d)) * 0.25);
                p = lighten(p, (grain - 0.5) * 0.12);
                // Darker rim where the path meets the grass.
                p = mixColour(p, dirtEdge, smoothstep(10.0, 17.0, d) * 0.75);
                g = mixColour(g, p, edge);
            }
            auto q = [](double v) { return (uint32_t)lround(clamp01(v) * 255); };
            row[x] = 0xFF000000u | (q(g.r) << 16) | (q(g.g) << 8) | q(g.b);
        }
    }
    cairo_surface_mark_dirty(canvas.surface);
}

static void pebbles(cairo_t* cr, const MapPlan& plan) {
    // Tries 900 spots over the whole map and keeps those within 14 pixels of the centre line,
    // inside the solid dirt. A kept spot makes one more random draw than a rejected one, so a
    // change to the path also shifts later pebbles.
    Rng rng = makeRng(5);
    for (int i = 0; i < 900; i++) {
        double x = rngRange(rng, 0, pixelWidth), y = rngRange(rng, 0, pixelHeight);
        double r = rngRange(rng, 0.8, 2.4);
        double d = pathDistance(x, y);
        if (d > 14) continue;
        ellipsePath(cr, x, y, r * 1.2, r);
        setColour(cr, hexColour(0xb49a7c, rngRange(rng, 0.35, 0.7)));
        cairo_fill(cr);
        ellipsePath(cr, x + 0.4, y + 0.6, r * 1.2, r * 0.6);
        setColour(cr, hexColour(0x2a1e1c, 0.35));
        cairo_fill(cr);
    }
    (void)plan;
}

// Buildable cells get a faint mossy flagstone so players can read where
// towers may stand.
static void buildPlots(cairo_t* cr, const MapPlan& plan) {
    Rng rng = makeRng(17);
    for (int r = 0; r < mapHeight; r++)
        for (int c = 0; c < mapWidth; c++) {
            if (plan.kind[r][c] != cellBuildable) continue;
            double x = c * tileSize + 4, y = r * tileSize + 4, s = tileSize - 8;
            double jitter = rngRange(rng, -0.6, 0.6);
            cairo_save(cr);
            // Moves the origin to the stone's centre so that the small tilt, at most 0.036 radians
            // or about 2 degrees, turns it in place; the restore at the end undoes this for the
            // next cell.
            cairo_translate(cr, x + s / 2, y + s / 2);
            cairo_rotate(cr, jitter * 0.06);
            roundedRectPath(cr, -s / 2, -s / 2, s, s, 6);
            setLinear(cr, -s / 2, -s / 2, s / 2, s / 2, hexColour(0x6f8a84, 0.42), hexColour(0x3d5552, 0.42));
            cairo_fill_preserve(cr);
            cairo_set_line_width(cr, 1.2);
            setColour(cr, hexColour(0x0e1a1c, 0.45));
            cairo_stroke(cr);
            cairo_new_path(cr);
            cairo_move_to(cr, -s / 2 + 5, -s / 2 + 1.5);
            cairo_line_to(cr, s / 2 - 5, -s / 2 + 1.5);
            setColour(cr, hexColour(0xd8f0e0, 0.22));
            cairo_stroke(cr);
            // Moss and a tiny crack make each stone a little different.
            // One draw per statement: argument order differs between compilers.
            double ex = rngRange(rng, -8, 8);
            double ey = rngRange(rng, -8, 8);
            double erx = rngRange(rng, 3, 6);
            double ery = rngRange(rng, 2, 4);
            ellipsePath(cr, ex, ey, erx, ery);
            setColour(cr, hexColour(0x4f7a4a, 0.35));
            cairo_fill(cr);
            double a = rngRange(rng, 0, 6.28);
            cairo_new_path(cr);
            cairo_move_to(cr, cos(a) * 4, sin(a) * 4);
            cairo_line_to(cr, cos(a) * 12, sin(a) * 12 + 2);
            cairo_set_line_width(cr, 0.8);
            setColour(cr, hexColour(0x0e1a1c, 0.35));
            cairo_stroke(cr);
            cairo_restore(cr);
        }
}

static void grassTufts(cairo_t* cr) {
    Rng rng = makeRng(12);
    for (int i = 0; i < 5200; i++) {
        double x = rngRange(rng, 0, pixelWidth), y = rngRange(rng, 0, pixelHeight);
        if (waterAt(x, y) > 0.02 || pathDistance(x, y) < 19) continue;
        double h = rngRange(rng, 3, 6.5);
        Colour c = mixColour(hexColour(0x2f6a52), hexColour(0x5f9a6a), rngNext(rng));
        c.a = rngRange(rng, 0.45, 0.85);
        cairo_set_line_width(cr, 1.0);
        setColour(cr, c);
        cairo_new_path(cr);
        // Three blades in one path and one stroke, so where the half-transparent blades meet the
        // colour is not laid on twice. The middle blade is 1.2 h tall, the outer two 0.85 h.
        for (int b = -1; b <= 1; b++) {
            cairo_move_to(cr, x + b * 1.2, y);
            cairo_line_to(cr, x + b * 2.6 + rngRange(rng, -0.5, 0.5), y - h * (b == 0 ? 1.2 : 0.85));
        }
        cairo_stroke(cr);
    }
}

static void reeds(cairo_t* cr) {
    Rng rng = makeRng(31);
    for (int i = 0; i < 9000; i++) {
        double x = rngRange(rng, 0, pixelWidth), y = rngRange(rng, 0, pixelHeight);
        // Reeds can stand on both sides of the waterline, since bankAt falls only as the water
        // takes over, and they start at least 26 pixels from the path's centre line.
        if (bankAt(x, y) < 0.35 || pathDistance(x, y) < 26) continue;
        double h = rngRange(rng, 7, 15), lean = rngRange(rng, -3, 3);
        cairo_new_path(cr);
        cairo_move_to(cr, x, y);
        cairo_curve_to(cr, x, y - h * 0.5, x + lean, y - h * 0.8, x + lean * 1.3, y - h);
        cairo_set_line_width(cr, 1.3);
        setColour(cr, mixColour(hexColour(0x3d6b45), hexColour(0x7fa05a), rngNext(rng)));
        cairo_stroke(cr);
        if (rngNext(rng) < 0.12) {
            ellipsePath(cr, x + lean * 1.2, y - h + 2.5, 1.6, 3.2);
            setColour(cr, hexColour(0x5a3a26));
            cairo_fill(cr);
        }
    }
    // Lily pads with the odd pale flower.
    for (int i = 0; i < 500; i++) {
        double x = rngRange(rng, 0, pixelWidth), y = rngRange(rng, 0, pixelHeight);
        // Checks the spot and 10 pixels to either side for nearly full water, so pads, at most 7
        // in radius, do not hang over the left or right shore.
        if (waterAt(x, y) < 0.97 || waterAt(x + 10, y) < 0.97 || waterAt(x - 10, y) < 0.97) continue;
        if (rngNext(rng) > 0.25) continue;
        double r = rngRange(rng, 4, 7), a = rngRange(rng, 0, 6.28);
        cairo_new_path(cr);
        cairo_move_to(cr, x, y);
        // The arc leaves out 0.35 radians on both sides of angle a, and as the path began at the
        // centre, closing it cuts a notch of about 40 degrees.
        cairo_arc(cr, x, y, r, a + 0.35, a + 2 * M_PI - 0.35);
        cairo_close_path(cr);
        setColour(cr, hexColour(0x3f7a4e));
        cairo_fill_preserve(cr);
        setColour(cr, hexColour(0x1a3a26));
        cairo_set_line_width(cr, 0.8);
        cairo_stroke(cr);
        if (rngNext(rng) < 0.3) {
            starPath(cr, x, y, 5, 2.8, 1.3, a);
            setColour(cr, hexColour(0xf4d8f0));
            cairo_fill(cr);
        }
    }
}

// Props call this before drawing their body, so that the body covers the shadow near its foot.
static void drawShadow(cairo_t* cr, double x, double y, double rx, double ry) {
    ellipsePath(cr, x, y, rx, ry);
    setRadial(cr, x, y, 0, rx, hexColour(0x050a10, 0.5), hexColour(0x050a10, 0.0));
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_restore(cr);
    cairo_fill(cr);
}

static void drawTree(cairo_t* cr, double x, double y, double s, int seed) {
    drawShadow(cr, x + 6 * s, y + 4, 26 * s, 12 * s);
    roundedRectPath(cr, x - 4 * s, y - 16 * s, 8 * s, 18 * s, 3 * s);
    setLinear(cr, x - 4 * s, 0, x + 4 * s, 0, hexColour(0x4a3a38), hexColour(0x221a1e));
    cairo_fill(cr);
    Rng rng = makeRng(seed);
    const Colour leaves[3] = {hexColour(0x1c3c3a), hexColour(0x24504a), hexColour(0x2f6a58)};
    for (int layer = 0; layer < 3; layer++)
        for (int i = 0; i < 6; i++) {
            // Later layers spread less, sit higher and have smaller clumps: with s = 1 the third
            // stays within 4.8 of the crown's middle at height 32, where the first reaches 12 at
            // height 26.
            double a = rngRange(rng, 0, 2 * M_PI), d = rngRange(rng, 0, 12 * s) * (1.0 - layer * 0.3);
            double bx = x + cos(a) * d, by = y - 26 * s + sin(a) * d * 0.7 - layer * 3 * s;
            double r = rngRange(rng, 9, 13) * s * (1.0 - layer * 0.2);
            ellipsePath(cr, bx, by, r, r * 0.9);
            setRadialOffset(cr, bx - r * 0.4, by - r * 0.5, bx, by, r * 1.2, lighten(leaves[layer], 0.18),
                            darken(leaves[layer], 0.2));
            cairo_fill(cr);
        }
}

static void drawDeadTree(cairo_t* cr, double x, double y, double s) {
    drawShadow(cr, x + 5, y + 3, 18 * s, 7 * s);
    Colour bark = hexColour(0x3a2f3a);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // The point (cx, cy) serves as both control points of the curve, so one pair of numbers sets
    // the bend.
    auto branch = [&](double x0, double y0, double x1, double y1, double cx, double cy, double w) {
        cairo_new_path(cr);
        cairo_move_to(cr, x0, y0);
        cairo_curve_to(cr, cx, cy, cx, cy, x1, y1);
        cairo_set_line_width(cr, w);
        setColour(cr, bark);
        cairo_stroke(cr);
    };
    // The trunk ends at (2, -34) and the left limb at (-13, -32) in units of s. The twigs below
    // start at these points, so moving an end means moving its twig too.
    branch(x, y, x + 2 * s, y - 34 * s, x - 4 * s, y - 16 * s, 6 * s);
    branch(x + 1 * s, y - 20 * s, x - 13 * s, y - 32 * s, x - 6 * s, y - 22 * s, 3.2 * s);
    branch(x + 2 * s, y - 26 * s, x + 14 * s, y - 36 * s, x + 9 * s, y - 26 * s, 2.8 * s);
    branch(x - 13 * s, y - 32 * s, x - 17 * s, y - 38 * s, x - 15 * s, y - 34 * s, 1.6 * s);
    branch(x + 2 * s, y - 34 * s, x + 5 * s, y - 42 * s, x + 2 * s, y - 38 * s, 2 * s);
    // Roots.
    branch(x - 1 * s, y - 2, x - 9 * s, y + 2, x - 5 * s, y - 1, 2.5 * s);
    branch(x + 1 * s, y - 2, x + 9 * s, y + 1, x + 5 * s, y - 1, 2.5 * s);
}

static void drawLanternPost(cairo_t* cr, double x, double y) {
    drawShadow(cr, x + 3, y + 2, 9, 4);
    // The glow on the ground: warm light pooling around the post.
    softGlow(cr, x, y - 6, 58, hexColour(0xffa94a, 0.22));
    roundedRectPath(cr, x - 2, y - 30, 4, 32, 1.5);
    setLinear(cr, x - 2, 0, x + 2, 0, hexColour(0x5a4a48), hexColour(0x2a2028));
    cairo_fill(cr);
    // The arm ends at (x + 7, y - 29), and drawLanternHead hangs its hook from the same point. The
    // two are painted on different canvases, so a change here has to be repeated there.
    strokeLine(cr, x, y - 29, x + 7, y - 29, 2, hexColour(0x3a2f34));
}

static void drawLanternHead(cairo_t* cr, double x, double y) {
    // Hangs from the post's arm; drawn above the enemies.
    double lx = x + 7, ly = y - 22;
    softGlow(cr, lx, ly, 26, hexColour(0xffc36a, 0.45));
    strokeLine(cr, lx, ly - 7, lx, ly - 4, 1, hexColour(0x2a2028));
    roundedRectPath(cr, lx - 4, ly - 4.5, 8, 10, 2);
    setRadial(cr, lx, ly, 0.5, 6, hexColour(0xfff4c0), hexColour(0xff9a2e));
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1.2);
    setColour(cr, hexColour(0x2a2028));
    cairo_stroke(cr);
    roundedRectPath(cr, lx - 5, ly - 6, 10, 2.4, 1);
    setColour(cr, hexColour(0x2a2028));
    cairo_fill(cr);
}

static void drawMushrooms(cairo_t* cr, double x, double y, int seed) {
    Rng rng = makeRng(seed);
    for (int i = 0; i < 3; i++) {
        double mx = x + rngRange(rng, -11, 11), my = y + rngRange(rng, -6, 8), s = rngRange(rng, 0.7, 1.2);
        bool teal = rngNext(rng) < 0.5;
        Colour cap = teal ? hexColour(0x4fe0c8) : hexColour(0xc678ff);
        softGlow(cr, mx, my - 5 * s, 12 * s, Colour{cap.r, cap.g, cap.b, 0.35});
        roundedRectPath(cr, mx - 1.6 * s, my - 6 * s, 3.2 * s, 7 * s, 1.2);
        setColour(cr, hexColour(0xe8e0d0));
        cairo_fill(cr);
        cairo_new_path(cr);
        // Pi to 2 pi is the upper half circle, and closing it gives the flat underside. The cap
        // comes after the stem and hides its top, which reaches one s above that underside.
        cairo_arc(cr, mx, my - 5 * s, 5.5 * s, M_PI, 2 * M_PI);
        cairo_close_path(cr);
        setRadialOffset(cr, mx - 2 * s, my - 8 * s, mx, my - 5 * s, 7 * s, lighten(cap, 0.5), darken(cap, 0.2));
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 1);
        setColour(cr, hexColour(0x10101c, 0.8));
        cairo_stroke(cr);
        ellipsePath(cr, mx - 1.8 * s, my - 7.5 * s, 1.1 * s, 0.8 * s);
        setColour(cr, hexColour(0xffffff, 0.8));
        cairo_fill(cr);
    }
}

static void drawStone(cairo_t* cr, double x, double y) {
    // A rounded, mossy standing stone.
    drawShadow(cr, x + 4, y + 3, 13, 5);
    cairo_new_path(cr);
    cairo_move_to(cr, x - 9, y + 2);
    cairo_line_to(cr, x - 9, y - 12);
    cairo_arc(cr, x, y - 12, 9, M_PI, 2 * M_PI);
    cairo_line_to(cr, x + 9, y + 2);
    cairo_close_path(cr);
    setLinear(cr, x - 9, 0, x + 9, 0, hexColour(0x8a8aa0), hexColour(0x4a4a60));
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1.4);
    setColour(cr, hexColour(0x16141e));
    cairo_stroke(cr);
    // A carved moon.
    cairo_new_path(cr);
    cairo_arc(cr, x, y - 11, 3.5, 0.6, 2 * M_PI - 0.6);
    cairo_set_line_width(cr, 1.3);
    setColour(cr, hexColour(0x2a2a3a));
    cairo_stroke(cr);
    ellipsePath(cr, x - 4, y - 1, 6, 2.5);
    setColour(cr, hexColour(0x4f8a4a, 0.8));
    cairo_fill(cr);
}

static void drawPumpkin(cairo_t* cr, double x, double y) {
    drawShadow(cr, x + 3, y + 4, 12, 4);
    softGlow(cr, x, y - 3, 22, hexColour(0xff9a2e, 0.25));
    for (int i = -1; i <= 1; i++) {
        ellipsePath(cr, x + i * 4.5, y - 4, 5.5 - fabs((double)i), 7);
        fillShaded(cr, x + i * 4.5, y - 4, 6, hexColour(0xe8782a));
    }
    roundedRectPath(cr, x - 1.3, y - 13, 2.6, 4, 1);
    setColour(cr, hexColour(0x3f5a2a));
    cairo_fill(cr);
    // A friendly carved face, lit from inside.
    setColour(cr, hexColour(0xffe27a));
    cairo_new_path(cr);
    cairo_move_to(cr, x - 5, y - 6);
    cairo_line_to(cr, x - 2.5, y - 8.5);
    cairo_line_to(cr, x - 1.2, y - 5.5);
    cairo_close_path(cr);
    cairo_move_to(cr, x + 5, y - 6);
    cairo_line_to(cr, x + 2.5, y - 8.5);
    cairo_line_to(cr, x + 1.2, y - 5.5);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_new_path(cr);
    // Angles 0.2 to pi - 0.2 run through the lower half, and the closing chord makes a filled
    // grin. The colour set for the eyes still applies, as filling clears the path but not the
    // source.
    cairo_arc(cr, x, y - 3.5, 4, 0.2, M_PI - 0.2);
    cairo_close_path(cr);
    cairo_fill(cr);
}

static void drawRock(cairo_t* cr, double x, double y) {
    drawShadow(cr, x + 3, y + 3, 14, 5);
    cairo_new_path(cr);
    cairo_move_to(cr, x - 12, y + 2);
    cairo_curve_to(cr, x - 13, y - 6, x - 6, y - 11, x, y - 10);
    cairo_curve_to(cr, x + 7, y - 10, x + 13, y - 5, x + 12, y + 2);
    cairo_close_path(cr);
    setLinear(cr, x - 8, y - 10, x + 8, y + 2, hexColour(0x7a7890), hexColour(0x3a384c));
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1.3);
    setColour(cr, hexColour(0x16141e));
    cairo_stroke(cr);
    ellipsePath(cr, x - 2, y - 8, 6, 2.2);
    setColour(cr, hexColour(0x4f8a4a, 0.85));
    cairo_fill(cr);
}

static void drawBush(cairo_t* cr, double x, double y, int seed) {
    drawShadow(cr, x + 4, y + 3, 17, 6);
    Rng rng = makeRng(seed);
    for (int i = 0; i < 7; i++) {
        double bx = x + rngRange(rng, -10, 10), by = y - 6 + rngRange(rng, -5, 4), r = rngRange(rng, 6, 9);
        ellipsePath(cr, bx, by, r, r * 0.85);
        setRadialOffset(cr, bx - 3, by - 3, bx, by, r * 1.2, hexColour(0x3f7a5a), hexColour(0x163028));
        cairo_fill(cr);
    }
    for (int i = 0; i < 4; i++) {
        double ex = x + rngRange(rng, -9, 9);
        double ey = y - 6 + rngRange(rng, -5, 3);
        ellipsePath(cr, ex, ey, 1.5, 1.5);
        setColour(cr, hexColour(0xd070ff));
        cairo_fill(cr);
    }
}

static void drawCauldron(cairo_t* cr, double x, double y) {
    drawShadow(cr, x + 3, y + 4, 16, 6);
    softGlow(cr, x, y - 2, 26, hexColour(0xff8a2a, 0.35));
    ellipsePath(cr, x, y - 6, 12, 10);
    fillShaded(cr, x, y - 6, 12, hexColour(0x3e3a4e));
    ellipsePath(cr, x, y - 14, 11, 3.5);
    setColour(cr, hexColour(0x1c1a26));
    cairo_fill(cr);
    ellipsePath(cr, x, y - 14, 9, 2.6);
    setRadial(cr, x, y - 14, 0.5, 9, hexColour(0xd8ffb0), hexColour(0x2fd27a));
    cairo_fill(cr);
}

static void drawHut(cairo_t* cr, double x0, double y0) {
    // Footprint: four cells wide, three tall; the roof rises above it.
    double cx = x0 + 80, base = y0 + 118;
    // x0 + 80 is the middle of the four cells, and base lies 2 pixels above the lower edge of the
    // three. Walls, window and door come first, then the chimney, then the roof, which hides the
    // chimney's foot and the tops of the walls.
    drawShadow(cr, cx + 12, base + 2, 80, 18);
    // Walls: crooked timber and plaster.
    cairo_new_path(cr);
    cairo_move_to(cr, cx - 58, base);
    cairo_line_to(cr, cx - 55, base - 62);
    cairo_line_to(cr, cx + 57, base - 66);
    cairo_line_to(cr, cx + 60, base);
    cairo_close_path(cr);
    setLinear(cr, cx - 58, 0, cx + 60, 0, hexColour(0x8c7a6a), hexColour(0x54473f));
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 2);
    setColour(cr, hexColour(0x1a1218));
    cairo_stroke(cr);
    for (int i = 0; i < 3; i++) {
        double bx = cx - 40 + i * 40;
        strokeLine(cr, bx, base - 2, bx + 1, base - 62, 4, hexColour(0x3a2a26));
    }
    strokeLine(cr, cx - 56, base - 34, cx + 58, base - 36, 4, hexColour(0x3a2a26));
    // Round window with warm light.
    softGlow(cr, cx + 32, base - 44, 30, hexColour(0xffb24a, 0.45));
    ellipsePath(cr, cx + 32, base - 44, 9, 9);
    setRadial(cr, cx + 32, base - 44, 1, 9, hexColour(0xfff0b0), hexColour(0xff9a2e));
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 2.5);
    setColour(cr, hexColour(0x2a1a18));
    cairo_stroke(cr);
    strokeLine(cr, cx + 23, base - 44, cx + 41, base - 44, 1.5, hexColour(0x2a1a18));
    strokeLine(cr, cx + 32, base - 53, cx + 32, base - 35, 1.5, hexColour(0x2a1a18));
    // Arched door where the path ends (centre of the fourth-row door cell).
    double dx = x0 + 60;
    // For the hut in column 28 dx is 1120 + 60 = 1180, the centre of column 29, where the last
    // path corner lies. Moving the hut or that corner alone would leave the door beside the path.
    softGlow(cr, dx, base - 14, 34, hexColour(0xffa94a, 0.35));
    cairo_new_path(cr);
    cairo_move_to(cr, dx - 13, base);
    cairo_line_to(cr, dx - 13, base - 24);
    cairo_arc(cr, dx, base - 24, 13, M_PI, 2 * M_PI);
    cairo_line_to(cr, dx + 13, base);
    cairo_close_path(cr);
    setLinear(cr, dx - 13, 0, dx + 13, 0, hexColour(0x6a3f7a), hexColour(0x3a2046));
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 2.2);
    setColour(cr, hexColour(0x1a1218));
    cairo_stroke(cr);
    ellipsePath(cr, dx + 7, base - 16, 1.8, 1.8);
    setColour(cr, hexColour(0xffd86a));
    cairo_fill(cr);
    // Chimney.
    roundedRectPath(cr, cx + 30, base - 128, 14, 40, 2);
    setLinear(cr, cx + 30, 0, cx + 44, 0, hexColour(0x7a5a5a), hexColour(0x3a2a2e));
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1.8);
    setColour(cr, hexColour(0x1a1218));
    cairo_stroke(cr);
    // Thatched, crooked witch-hat roof.
    cairo_new_path(cr);
    // The tip is 168 above base, so 50 pixels above the footprint. The roof therefore covers part
    // of the rows above, which planMap does not count as hut.
    cairo_move_to(cr, cx - 74, base - 56);
    cairo_curve_to(cr, cx - 40, base - 80, cx - 20, base - 110, cx - 8, base - 150);
    cairo_curve_to(cr, cx - 4, base - 160, cx + 10, base - 162, cx + 16, base - 168);
    cairo_curve_to(cr, cx + 12, base - 150, cx + 20, base - 120, cx + 36, base - 100);
    cairo_curve_to(cr, cx + 52, base - 82, cx + 64, base - 70, cx + 78, base - 58);
    cairo_curve_to(cr, cx + 30, base - 50, cx - 30, base - 48, cx - 74, base - 56);
    cairo_close_path(cr);
    setLinear(cr, cx - 70, base - 150, cx + 70, base - 50, hexColour(0x7a5aa0), hexColour(0x2e2046));
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 2.2);
    setColour(cr, hexColour(0x140e1c));
    cairo_stroke(cr);
    // Thatch strokes.
    Rng rng = makeRng(64);
    for (int i = 0; i < 40; i++) {
        double t = rngNext(rng);
        // The strokes reach highest near t = 0.45, up to 40 above their lower line, but at most 18
        // at the right end, which roughly follows the slope of the roof.
        double sx = cx - 60 + t * 125, sy = base - 56 - rngRange(rng, 0, 40) * (1 - fabs(t - 0.45));
        strokeLine(cr, sx, sy, sx + rngRange(rng, -2, 2), sy + 8, 1, hexColour(0x1c1430, 0.5));
    }
    // A band like a hat's, with a buckle.
    cairo_new_path(cr);
    cairo_move_to(cr, cx - 38, base - 82);
    cairo_curve_to(cr, cx - 10, base - 90, cx + 20, base - 90, cx + 46, base - 84);
    cairo_line_to(cr, cx + 50, base - 74);
    cairo_curve_to(cr, cx + 20, base - 80, cx - 10, base - 80, cx - 44, base - 72);
    cairo_close_path(cr);
    setColour(cr, hexColour(0x2fa58a));
    cairo_fill(cr);
    roundedRectPath(cr, cx + 2, base - 89, 11, 11, 2);
    cairo_set_line_width(cr, 2);
    setColour(cr, hexColour(0xffd86a));
    cairo_stroke(cr);
}

static void drawFireflies(cairo_t* cr, int count, int seed, double alpha) {
    Rng rng = makeRng(seed);
    for (int i = 0; i < count; i++) {
        // The margin of 10 exceeds the glow's radius of 6, so no light is cut off at the map's
        // edge.
        double x = rngRange(rng, 10, pixelWidth - 10), y = rngRange(rng, 10, pixelHeight - 10);
        softGlow(cr, x, y, 6, hexColour(0xd8ff8a, 0.55 * alpha));
        ellipsePath(cr, x, y, 1.1, 1.1);
        setColour(cr, hexColour(0xf4ffd0, alpha));
        cairo_fill(cr);
    }
}

// Called twice with the same table: once for the props on the ground canvas, once with
// lanternHeads set for the lantern heads alone on the top canvas.
static void drawScenery(cairo_t* cr, bool lanternHeads) {
    for (int i = 0; i < sceneryCount; i++) {
        const Scenery& s = scenery[i];
        // The foot point sits 12 below the centre, so 32 pixels down a 40 pixel cell, and props
        // grow upwards from it.
        double x = cellCentre(s.col), y = cellCentre(s.row) + 12;
        if (lanternHeads) {
            if (s.kind == sceneLantern) {
                cairo_save(cr);
                cairo_translate(cr, x, y);
                // Must equal the lantern entry in the scale table below, otherwise the head would
                // part from its post.
                cairo_scale(cr, 1.4, 1.4);
                drawLanternHead(cr, 0, 0);
                cairo_restore(cr);
            }
            continue;
        }
        if (s.kind == sceneHut) {
            drawHut(cr, s.col * tileSize, s.row * tileSize);
            continue;
        }
        // Props are drawn about their foot point, a little larger than a cell.
        const double scale[] = {1.45, 1.35, 1.4, 1.5, 1.3, 1.4, 1.4, 1.4, 1.45, 1.0};
        cairo_save(cr);
        cairo_translate(cr, x, y);
        // The table is indexed by the enum value, so its order must follow SceneryKind: a stone
        // has value 4 and gets 1.3. A new kind needs an entry there as well as a case below.
        cairo_scale(cr, scale[s.kind], scale[s.kind]);
        switch (s.kind) {
        case sceneTree: drawTree(cr, 0, 0, 1.0, i * 7 + 3); break;
        case sceneDeadTree: drawDeadTree(cr, 0, 0, 1.0); break;
        case sceneLantern: drawLanternPost(cr, 0, 0); break;
        case sceneMushrooms: drawMushrooms(cr, 0, -6, i * 13 + 1); break;
        case sceneStone: drawStone(cr, 0, 0); break;
        case scenePumpkin: drawPumpkin(cr, 0, -2); break;
        case sceneRock: drawRock(cr, 0, -4); break;
        case sceneCauldron: drawCauldron(cr, 0, -2); break;
        case sceneBush: drawBush(cr, 0, -2, i * 5 + 2); break;
        case sceneHut: break;
        }
        cairo_restore(cr);
    }
}

// Dusk light: cool vignette, a few soft mist banks away from the path.
static void duskLight(cairo_t* cr) {
    // Clear in the inner circle of 200 pixels, then darker outwards towards 0.55 opacity. The
    // map's corners are about 734 pixels from its middle, inside the outer radius of 820, so the
    // gradient is still rising there.
    cairo_pattern_t* p = cairo_pattern_create_radial(640, 330, 200, 640, 360, 820);
    cairo_pattern_add_color_stop_rgba(p, 0, 0.02, 0.03, 0.08, 0.0);
    cairo_pattern_add_color_stop_rgba(p, 1, 0.02, 0.02, 0.08, 0.55);
    cairo_set_source(cr, p);
    cairo_paint(cr);
    cairo_pattern_destroy(p);
}

static void mistLayer(Canvas& canvas, double strength, int seed, bool avoidPath) {
    cairo_surface_flush(canvas.surface);
    uint8_t* data = cairo_image_surface_get_data(canvas.surface);
    int stride = cairo_image_surface_get_stride(canvas.surface);
    for (int y = 0; y < pixelHeight; y++) {
        uint32_t* row = (uint32_t*)(data + y * stride);
        for (int x = 0; x < pixelWidth; x++) {
            double n = fbm2(x / 160.0, y / 60.0, 4, seed);
            double m = smoothstep(0.52, 0.78, n) * strength;
            // No mist within 18 pixels of the centre line and full strength from 60, which keeps
            // the walkers in view.
            if (avoidPath) m *= smoothstep(18, 60, pathDistance(x, y));
            if (m <= 0.002) continue;
            // Mist colour: pale teal, premultiplied over what is there.
            double mr = 0.78 * m, mg = 0.92 * m, mb = 0.95 * m;
            uint32_t px = row[x];
            double a = (px >> 24) / 255.0, r = ((px >> 16) & 0xFF) / 255.0, g = ((px >> 8) & 0xFF) / 255.0,
                   b = (px & 0xFF) / 255.0;
            // Source over destination: on an empty pixel m = 0.2 gives alpha 0.2 and red 0.156, on
            // an opaque one alpha stays 1. So the same code serves the opaque ground and the
            // mostly empty top canvas.
            a = m + a * (1 - m);
            r = mr + r * (1 - m);
            g = mg + g * (1 - m);
            b = mb + b * (1 - m);
            auto q = [](double v) { return (uint32_t)lround(clamp01(v) * 255); };
            row[x] = (q(a) << 24) | (q(r) << 16) | (q(g) << 8) | q(b);
        }
    }
    cairo_surface_mark_dirty(canvas.surface);
}

// Branches that reach over the map from the edges (top layer).
static void overhangs(cairo_t* cr) {
    struct Bough {
        double x0, y0, x1, y1, bend;
    };
    const Bough boughs[] = {
        {1280, 40, 1150, 70, -30}, {1280, 200, 1170, 150, 25}, {0, 330, 90, 300, 20},
        {560, 0, 610, 30, 12},     {1280, 580, 1180, 560, -20},
    };
    Rng rng = makeRng(91);
    for (const Bough& b : boughs) {
        double mx = (b.x0 + b.x1) / 2, my = (b.y0 + b.y1) / 2 + b.bend;
        cairo_new_path(cr);
        cairo_move_to(cr, b.x0, b.y0);
        cairo_curve_to(cr, mx, my, mx, my, b.x1, b.y1);
        cairo_set_line_width(cr, 6);
        setColour(cr, hexColour(0x1a1418));
        cairo_stroke(cr);
        for (int i = 0; i < 9; i++) {
            // Runs from 0.25 to 1 over nine clumps, so the quarter next to the map's edge stays
            // bare wood.
            double t = 0.25 + 0.75 * i / 8.0;
            double u = 1 - t;
            // Evaluates the same cubic as the cairo_curve_to above; both control points are (mx,
            // my), so their two terms share the factor 3ut. If the curve changes, this has to
            // change with it, or the leaves drift off the branch.
            double px = u * u * u * b.x0 + 3 * u * t * (mx * u + mx * t) + t * t * t * b.x1;
            double py = u * u * u * b.y0 + 3 * u * t * (my * u + my * t) + t * t * t * b.y1;
            double r = rngRange(rng, 7, 12);
            double ex = px + rngRange(rng, -6, 6);
            double ey = py + rngRange(rng, -6, 6);
            ellipsePath(cr, ex, ey, r, r * 0.8);
            setColour(cr, mixColour(hexColour(0x13262a), hexColour(0x1f3e3a), rngNext(rng)));
            cairo_fill(cr);
        }
    }
}

// --- output -------------------------------------------------------------------------

static void appendf(char*& text, size_t& used, size_t& capacity, const char* fmt, ...)
    __attribute__((format(printf, 4, 5)));

#include <cstdarg>
static void appendf(char*& text, size_t& used, size_t& capacity, const char* fmt, ...) {
    // Formats straight into the free space and tries again in a buffer twice the size if the text
    // did not fit. The argument list is started anew for each try, because vsnprintf uses it up.
    // text and capacity are references, so the caller's pointer follows when realloc moves the
    // buffer.
    for (;;) {
        va_list args;
        va_start(args, fmt);
        int n = vsnprintf(text + used, capacity - used, fmt, args);
        va_end(args);
        // n leaves out the closing zero, hence the strict comparison: with 6 bytes free a text of
        // 5 fits and one of 6 does not. used grows only on success, so the next try overwrites the
        // cut text.
        if (n >= 0 && (size_t)n < capacity - used) {
            used += n;
            return;
        }
        capacity *= 2;
        text = (char*)realloc(text, capacity);
    }
}

// Writes mapWidth x mapHeight tile ids row by row. The layer ends with a comma, which is valid
// JSON only because writeMapJson puts the path layer after the last of these.
static void appendLayer(char*& text, size_t& used, size_t& cap, int id, const char* name, const int* data) {
    appendf(text, used, cap, "  {\n   \"data\":[");
    for (int i = 0; i < mapWidth * mapHeight; i++) appendf(text, used, cap, i ? ", %d" : "%d", data[i]);
    appendf(text, used, cap,
            "],\n   \"height\":%d,\n   \"id\":%d,\n   \"name\":\"%s\",\n   \"opacity\":1,\n"
            "   \"type\":\"tilelayer\",\n   \"visible\":true,\n   \"width\":%d,\n   \"x\":0,\n   \"y\":0\n  },\n",
            mapHeight, id, name, mapWidth);
}

// Assembles the document in one growing buffer: header, three tile layers, the path objects, then
// the tileset. firstgid is 1, so a tile id is its index in the sheet plus 1, and 0 means an empty
// cell. The image is named relative to the map, one directory up, matching the places makeMap
// writes to.
static bool writeMapJson(const char* path, const MapPlan& plan, const int* visual, const int* coll, const int* top,
                         int tilesetHeight, int tileCount) {
    size_t cap = 1 << 16, used = 0;
    char* text = (char*)malloc(cap);
    text[0] = 0;
    appendf(text, used, cap,
            "{ \"compressionlevel\":-1,\n \"height\":%d,\n \"infinite\":false,\n \"layers\":[\n", mapHeight);
    appendLayer(text, used, cap, 1, "visual", visual);
    appendLayer(text, used, cap, 2, "coll", coll);
    appendLayer(text, used, cap, 3, "top", top);
    appendf(text, used, cap, "  {\n   \"draworder\":\"index\",\n   \"id\":4,\n   \"name\":\"path\",\n   \"objects\":[\n");
    // The written corner is 8 less than the waypoint on both axes: centre (1100, 60) becomes
    // (1092, 52). The comma is left out after the last object.
    for (int i = 0; i < plan.waypointCount; i++) {
        // Each waypoint is the centre of a 16 x 16 object.
        appendf(text, used, cap,
                "    {\n     \"height\":16,\n     \"id\":%d,\n     \"name\":\"node%d\",\n     \"rotation\":0,\n"
                "     \"type\":\"node\",\n     \"visible\":true,\n     \"width\":16,\n     \"x\":%d,\n"
                "     \"y\":%d\n    }%s\n",
                i + 1, i, (int)plan.waypointX[i] - 8, (int)plan.waypointY[i] - 8,
                i + 1 < plan.waypointCount ? "," : "");
    }
    appendf(text, used, cap,
            "   ],\n   \"opacity\":1,\n   \"type\":\"objectgroup\",\n   \"visible\":true,\n   \"x\":0,\n"
            "   \"y\":0\n  }],\n \"nextlayerid\":5,\n \"nextobjectid\":%d,\n \"orientation\":\"orthogonal\",\n"
            " \"renderorder\":\"right-down\",\n \"tiledversion\":\"1.8.2\",\n \"tileheight\":%d,\n"
            " \"tilesets\":[\n  {\n   \"columns\":%d,\n   \"firstgid\":1,\n   \"image\":\"..\\/tileset.png\",\n"
            "   \"imageheight\":%d,\n   \"imagewidth\":%d,\n   \"margin\":0,\n   \"name\":\"fen\",\n"
            "   \"spacing\":0,\n   \"tilecount\":%d,\n   \"tileheight\":%d,\n   \"tilewidth\":%d\n  }],\n"
            " \"tilewidth\":%d,\n \"type\":\"map\",\n \"version\":\"1.8\",\n \"width\":%d\n}\n",
            plan.waypointCount + 1, tileSize, mapWidth, tilesetHeight, pixelWidth, tileCount, tileSize, tileSize,
            tileSize, mapWidth);
    bool ok = writeFile(path, text, (int32_t)used);
    free(text);
    return ok;
}

static void copyTile(const uint8_t* src, int srcWidth, int sx, int sy, uint8_t* dst, int dstWidth, int dx, int dy) {
    // Positions and widths count pixels, and both buffers are packed rows of 4 bytes per pixel.
    // Rows are copied one at a time because neighbouring rows of a tile lie a whole picture width
    // apart.
    for (int y = 0; y < tileSize; y++)
        memcpy(dst + ((size_t)(dy + y) * dstWidth + dx) * 4, src + ((size_t)(sy + y) * srcWidth + sx) * 4,
               tileSize * 4);
}

static void drawBuildMarker(Canvas& c) {
    // Tile shown on the coll layer in the editor: a green, dashed square.
    roundedRectPath(c.cr, 3, 3, tileSize - 6, tileSize - 6, 5);
    setColour(c.cr, hexColour(0x5fffb0, 0.25));
    cairo_fill_preserve(c.cr);
    double dash[1] = {4};
    cairo_set_dash(c.cr, dash, 1, 0);
    cairo_set_line_width(c.cr, 2);
    setColour(c.cr, hexColour(0x5fffb0, 0.9));
    cairo_stroke(c.cr);
}

static bool writeReview(const char* path, const MapPlan& plan, const Canvas& visual, const Canvas& top) {
    Canvas c = newCanvas(pixelWidth, pixelHeight);
    cairo_t* cr = c.cr;
    cairo_set_source_surface(cr, visual.surface, 0, 0);
    cairo_paint(cr);
    cairo_set_source_surface(cr, top.surface, 0, 0);
    cairo_paint(cr);
    for (int r = 0; r < mapHeight; r++)
        for (int col = 0; col < mapWidth; col++) {
            if (plan.kind[r][col] == cellBuildable) {
                cairo_rectangle(cr, col * tileSize + 2, r * tileSize + 2, tileSize - 4, tileSize - 4);
                setColour(cr, hexColour(0x5fffb0, 0.22));
                cairo_fill_preserve(cr);
                cairo_set_line_width(cr, 1.5);
                setColour(cr, hexColour(0x5fffb0, 0.9));
                cairo_stroke(cr);
            }
        }
    for (const Area& a : coveredAreas) {
        cairo_rectangle(cr, a.x0, a.y0, a.x1 - a.x0, a.y1 - a.y0);
        setColour(cr, hexColour(0xff4060, 0.12));
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 2);
        setColour(cr, hexColour(0xff4060, 0.8));
        cairo_stroke(cr);
    }
    cairo_new_path(cr);
    // With no current point the first cairo_line_to acts as a move, which is why the path is
    // cleared above and no cairo_move_to is needed.
    for (int i = 0; i < plan.waypointCount; i++) cairo_line_to(cr, plan.waypointX[i], plan.waypointY[i]);
    cairo_set_line_width(cr, 3);
    setColour(cr, hexColour(0xffd040, 0.9));
    cairo_stroke(cr);
    setFont(cr, fontSansBold, 13);
    for (int i = 0; i < plan.waypointCount; i++) {
        ellipsePath(cr, plan.waypointX[i], plan.waypointY[i], 9, 9);
        setColour(cr, hexColour(0x202020));
        cairo_fill_preserve(cr);
        setColour(cr, hexColour(0xffd040));
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
        char label[8];
        snprintf(label, sizeof(label), "%d", i);
        cairo_new_path(cr);
        textPathCentred(cr, label, plan.waypointX[i], plan.waypointY[i] + 4.5);
        setColour(cr, hexColour(0xffffff));
        cairo_fill(cr);
    }
    uint8_t* rgba = canvasToRgba(c);
    bool ok = writePngAtomic(path, c.width, c.height, rgba);
    free(rgba);
    freeCanvas(c);
    return ok;
}

// Review picture: a moment of play, to judge how sprites read on the map.
static bool writePlayMock(const char* path, const MapPlan& plan, const Canvas& visual, const Canvas& top) {
    // The order sets what hides what: ground, towers and enemies, then the top canvas, so boughs,
    // mist and lantern heads cover the sprites, and the reward picture over all of it.
    Canvas c = newCanvas(pixelWidth, pixelHeight);
    cairo_t* cr = c.cr;
    cairo_set_source_surface(cr, visual.surface, 0, 0);
    cairo_paint(cr);
    const Cell towers[] = {{5, 2}, {14, 3}, {20, 2}, {12, 6}, {16, 6}, {22, 8}, {10, 10}, {24, 11}, {26, 10}};
    for (int i = 0; i < (int)(sizeof(towers) / sizeof(towers[0])); i++) {
        double x = cellCentre(towers[i].col), y = cellCentre(towers[i].row);
        int type = i % 3 + 1;
        char name[32];
        if (type == 3) {
            placeFrame(cr, i == 5 ? "tower/tower3_3" : "tower/tower3_0", x, y, 0, 1, 1);
        } else {
            snprintf(name, sizeof(name), "tower/tower%d_", type);
            placeFrame(cr, name, x, y, 0, 1, 1);
            snprintf(name, sizeof(name), "tower/tower%dGun_%d", type, i == 3 ? 1 : 0);
            placeFrame(cr, name, x, y, i * 47.0, 1, 1);
        }
    }
    // Enemies spaced along the path.
    double travelled = 0;
    int placed = 0;
    for (int i = 0; i + 1 < plan.waypointCount && placed < 22; i++) {
        double x0 = plan.waypointX[i], y0 = plan.waypointY[i], x1 = plan.waypointX[i + 1], y1 = plan.waypointY[i + 1];
        double len = hypot(x1 - x0, y1 - y0);
        // Continues the 70 pixel spacing round the corner. The first leg is 1096 long, 46 past a
        // multiple of 70, so the next leg starts at 24; the outer fmod turns a full 70 into 0.
        // Starting at 0 on each leg would break the spacing at the bends.
        for (double d = fmod(70 - fmod(travelled, 70), 70); d < len && placed < 22; d += 70, placed++) {
            double t = d / len;
            char name[32];
            snprintf(name, sizeof(name), "enemy/enemy%d_%d", placed % 4 + 1, placed % 4);
            placeFrame(cr, name, x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, 0, 1, 1);
        }
        travelled += len;
    }
    placeFrame(cr, "tower/bullet1_", 240, 95, 0, 1, 1);
    placeFrame(cr, "tower/bullet2_", 560, 150, 0, 1, 1);
    cairo_set_source_surface(cr, top.surface, 0, 0);
    cairo_paint(cr);
    for (int i = 1; i <= 16; i++) {
        char name[32];
        snprintf(name, sizeof(name), "rewardA%d", i);
        if (i == 10 || i == 13) continue;
        placeFrame(cr, name, 743, 588, 0, 1, 1);
    }
    uint8_t* rgba = canvasToRgba(c);
    bool ok = writePngAtomic(path, c.width, c.height, rgba);
    free(rgba);
    freeCanvas(c);
    return ok;
}

bool makeMap(const char* assetDir, const char* reviewDir) {
    static MapPlan plan;
    planMap(plan);

    Canvas visual = newCanvas(pixelWidth, pixelHeight);
    // Plots come after grass and reeds, so stones cover stray blades, and scenery then stands on
    // the plots. Mist and dusk tint the finished ground; the fireflies come last so that the dusk
    // does not dim them.
    paintGround(visual);
    pebbles(visual.cr, plan);
    grassTufts(visual.cr);
    reeds(visual.cr);
    buildPlots(visual.cr, plan);
    drawScenery(visual.cr, false);
    mistLayer(visual, 0.22, 301, true);
    duskLight(visual.cr);
    drawFireflies(visual.cr, 40, 404, 0.7);

    Canvas top = newCanvas(pixelWidth, pixelHeight);
    // No dusk is laid on this canvas, so it does not darken the lantern heads; the mist lies over
    // them, and the fireflies over the mist.
    overhangs(top.cr);
    drawScenery(top.cr, true);
    mistLayer(top, 0.28, 555, true);
    drawFireflies(top.cr, 16, 505, 1.0);

    uint8_t* visualPixels = canvasToRgba(visual);
    uint8_t* topPixels = canvasToRgba(top);

    // Tileset: the ground picture cut into tiles in map order, then every
    // non-empty tile of the overlay, then the marker for buildable cells.
    static int visualIds[mapWidth * mapHeight], topIds[mapWidth * mapHeight], collIds[mapWidth * mapHeight];
    int topCount = 0;
    for (int r = 0; r < mapHeight; r++)
        for (int c = 0; c < mapWidth; c++) {
            // The id is the index plus 1. The sheet is as wide as the map, so a ground tile keeps
            // its pixel position.
            visualIds[r * mapWidth + c] = r * mapWidth + c + 1;
            bool any = false;
            // Stops at the first pixel with alpha above 2 of 255. Fainter tiles count as empty, so
            // a bare trace of mist does not cost a tile.
            for (int y = 0; y < tileSize && !any; y++)
                for (int x = 0; x < tileSize; x++)
                    if (topPixels[((size_t)(r * tileSize + y) * pixelWidth + c * tileSize + x) * 4 + 3] > 2) {
                        any = true;
                        break;
                    }
            // Overlay ids go on right after the 576 ground tiles, so the first is 577, and
            // topCount moves on only for tiles that are kept.
            topIds[r * mapWidth + c] = any ? mapWidth * mapHeight + 1 + topCount++ : 0;
        }
    int tileCount = mapWidth * mapHeight + topCount + 1;
    // Rounds up to whole rows: 100 overlay tiles would make 677 tiles, which need 22 rows or 880
    // pixels.
    int tileRows = (tileCount + mapWidth - 1) / mapWidth;
    int sheetHeight = tileRows * tileSize;
    uint8_t* sheet = (uint8_t*)calloc((size_t)pixelWidth * sheetHeight, 4);
    for (int r = 0; r < mapHeight; r++)
        for (int c = 0; c < mapWidth; c++) {
            copyTile(visualPixels, pixelWidth, c * tileSize, r * tileSize, sheet, pixelWidth, c * tileSize,
                     r * tileSize);
            int id = topIds[r * mapWidth + c];
            if (id) {
                // Back from id to place in the sheet: index 579 is column 3 of row 18, both
                // counted from 0.
                int index = id - 1;
                copyTile(topPixels, pixelWidth, c * tileSize, r * tileSize, sheet, pixelWidth,
                         (index % mapWidth) * tileSize, (index / mapWidth) * tileSize);
            }
        }
    int markerIndex = tileCount - 1;
    Canvas marker = newCanvas(tileSize, tileSize);
    drawBuildMarker(marker);
    uint8_t* markerPixels = canvasToRgba(marker);
    copyTile(markerPixels, tileSize, 0, 0, sheet, pixelWidth, (markerIndex % mapWidth) * tileSize,
             (markerIndex / mapWidth) * tileSize);
    free(markerPixels);
    freeCanvas(marker);
    // The marker is the last tile, so its id equals tileCount. The coll layer holds it on
    // buildable cells and 0 elsewhere.
    for (int r = 0; r < mapHeight; r++)
        for (int c = 0; c < mapWidth; c++) collIds[r * mapWidth + c] = plan.kind[r][c] == cellBuildable ? markerIndex + 1 : 0;

    char path[1024];
    bool ok = true;
    snprintf(path, sizeof(path), "%s/tileset.png", assetDir);
    // The write stands before && ok, so an earlier failure is kept but does not stop later files
    // from being written.
    ok = writePngAtomic(path, pixelWidth, sheetHeight, sheet) && ok;
    snprintf(path, sizeof(path), "%s/maps/home.json", assetDir);
    ok = writeMapJson(path, plan, visualIds, collIds, topIds, sheetHeight, tileCount) && ok;
    // A null or empty directory skips the review pictures; the tileset and the map are written
    // either way.
    if (reviewDir && reviewDir[0]) {
        // The map as players see it, and the same with the plan drawn over it.
        Canvas plain = newCanvas(pixelWidth, pixelHeight);
        cairo_set_source_surface(plain.cr, visual.surface, 0, 0);
        cairo_paint(plain.cr);
        cairo_set_source_surface(plain.cr, top.surface, 0, 0);
        cairo_paint(plain.cr);
        uint8_t* plainPixels = canvasToRgba(plain);
        snprintf(path, sizeof(path), "%s/art_map.png", reviewDir);
        ok = writePngAtomic(path, pixelWidth, pixelHeight, plainPixels) && ok;
        free(plainPixels);
        freeCanvas(plain);
        snprintf(path, sizeof(path), "%s/art_play.png", reviewDir);
        ok = writePlayMock(path, plan, visual, top) && ok;
        snprintf(path, sizeof(path), "%s/art_map_review.png", reviewDir);
        ok = writeReview(path, plan, visual, top) && ok;
    }
    // Failed writes above only lower ok, so control still reaches these frees. The canvases had to
    // live this long because the review pictures read them.
    free(sheet);
    free(visualPixels);
    free(topPixels);
    freeCanvas(visual);
    freeCanvas(top);
    return ok;
}
