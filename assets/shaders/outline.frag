in vec2 v_texCoord;
uniform sampler2D u_texture;
uniform vec2 u_viewportInverse;
uniform float u_outlineSize;
uniform vec4 u_outlineColour;
out vec4 fragColour;

const int maxReach = 16;

void main() {
    ivec2 size = ivec2(floor(1.0 / u_viewportInverse + 0.5));
    // Coordinate (0, 0) sits at the top-left vertex, but the source keeps its
    // top row last: read it flipped so the ring lines up with the shape.
    ivec2 texel = ivec2(floor(vec2(v_texCoord.x, 1.0 - v_texCoord.y) * vec2(size)));
    texel = clamp(texel, ivec2(0), size - 1);
    if (texelFetch(u_texture, texel, 0).a > 0.0) {
        fragColour = vec4(0.0);
        return;
    }
    int reach = min(int(ceil(u_outlineSize)), maxReach);
    float limit = u_outlineSize * u_outlineSize;
    for (int dy = -reach; dy <= reach; dy++) {
        for (int dx = -reach; dx <= reach; dx++) {
            if (float(dx * dx + dy * dy) > limit) continue;
            ivec2 p = texel + ivec2(dx, dy);
            if (any(lessThan(p, ivec2(0))) || any(greaterThanEqual(p, size))) continue;
            if (texelFetch(u_texture, p, 0).a > 0.0) {
                fragColour = u_outlineColour;
                return;
            }
        }
    }
    fragColour = vec4(0.0);
}
