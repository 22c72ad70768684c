in vec2 v_pixel;
uniform sampler2D u_tilesetTexture;
uniform sampler2D u_tilemapTexture;
uniform ivec2 u_tilesetSize;
uniform ivec2 u_tilemapSize;
uniform ivec2 u_resultSize;
uniform ivec2 u_pixelRatio;
out vec4 fragColour;

void main() {
    ivec2 pixel = clamp(ivec2(floor(v_pixel)), ivec2(0), u_resultSize - 1);
    ivec2 cell = pixel / u_pixelRatio;
    ivec2 inTile = pixel - cell * u_pixelRatio;
    // The index texture holds the low 16 bits of a Tiled id in red and green.
    vec2 rg = texelFetch(u_tilemapTexture, clamp(cell, ivec2(0), u_tilemapSize - 1), 0).rg;
    int id = int(rg.r * 255.0 + 0.5) + int(rg.g * 255.0 + 0.5) * 256;
    int columns = max(u_tilesetSize.x / u_pixelRatio.x, 1);
    int rows = max(u_tilesetSize.y / u_pixelRatio.y, 1);
    // Id 0 is an empty cell; tiles count from 1 at the top-left, row by row.
    if (id == 0 || id > columns * rows) {
        fragColour = vec4(0.0);
        return;
    }
    int tile = id - 1;
    ivec2 fromTop = ivec2(tile % columns, tile / columns) * u_pixelRatio + inTile;
    // The tileset is stored bottom row first.
    fragColour = texelFetch(u_tilesetTexture, ivec2(fromTop.x, u_tilesetSize.y - 1 - fromTop.y), 0);
}
