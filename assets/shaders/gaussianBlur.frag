in vec2 v_texCoord;
flat in ivec2 v_step;
uniform sampler2D u_texture;
uniform vec2 u_imageSize;
uniform int u_premultiplied;
out vec4 fragColour;

// Nine-tap Gaussian, centre weight first; the weights sum to one.
const float weights[5] = float[](0.227027, 0.1945946, 0.1216216, 0.054054, 0.016216);

// Premultiplied, so transparent neighbours add nothing and do not darken the edge.
vec4 fetchClamped(ivec2 p, ivec2 size) {
    vec4 texel = texelFetch(u_texture, clamp(p, ivec2(0), size - 1), 0);
    if (u_premultiplied == 0) texel.rgb *= texel.a;
    return texel;
}

void main() {
    ivec2 size = ivec2(u_imageSize + 0.5);
    ivec2 texel = clamp(ivec2(floor(v_texCoord * u_imageSize)), ivec2(0), size - 1);
    vec4 sum = fetchClamped(texel, size) * weights[0];
    for (int i = 1; i < 5; i++) {
        sum += (fetchClamped(texel + v_step * i, size) + fetchClamped(texel - v_step * i, size)) * weights[i];
    }
    fragColour = sum;
}
