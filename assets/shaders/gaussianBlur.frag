in vec2 v_texCoord;
flat in ivec2 v_step;
uniform sampler2D u_texture;
uniform vec2 u_imageSize;
out vec4 fragColour;

// Nine-tap Gaussian, centre weight first; the weights sum to one.
const float weights[5] = float[](0.227027, 0.1945946, 0.1216216, 0.054054, 0.016216);

vec4 fetchClamped(ivec2 p, ivec2 size) {
    return texelFetch(u_texture, clamp(p, ivec2(0), size - 1), 0);
}

void main() {
    ivec2 size = ivec2(u_imageSize + 0.5);
    ivec2 texel = clamp(ivec2(floor(v_texCoord * u_imageSize)), ivec2(0), size - 1);
    // Weigh colour by alpha so transparent neighbours do not darken the edge.
    vec4 centre = fetchClamped(texel, size);
    vec3 colour = centre.rgb * centre.a * weights[0];
    float alpha = centre.a * weights[0];
    for (int i = 1; i < 5; i++) {
        vec4 a = fetchClamped(texel + v_step * i, size);
        vec4 b = fetchClamped(texel - v_step * i, size);
        colour += (a.rgb * a.a + b.rgb * b.a) * weights[i];
        alpha += (a.a + b.a) * weights[i];
    }
    // Blending into the cleared target squares the alpha written; write its
    // root so that the target holds the blurred coverage itself.
    fragColour = alpha > 0.0 ? vec4(colour / alpha, sqrt(alpha)) : vec4(0.0);
}
