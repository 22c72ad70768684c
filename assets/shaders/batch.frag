// Kind 0 fills with the colour, 1 is a disc in the colour, 2 samples the
// texture with the colour as its tint.
in vec2 v_texCoord;
flat in vec4 v_colour;
flat in float v_alpha;
flat in int v_kind;
uniform sampler2D u_texture;
uniform int u_premultiplied;
out vec4 fragColour;

void main() {
    // Taken outside the branches, where derivatives are always defined.
    float pixel = max(length(dFdx(v_texCoord)), length(dFdy(v_texCoord)));
    vec4 texel = texture(u_texture, v_texCoord);
    if (v_kind == 0) {
        fragColour = v_colour;
        return;
    }
    if (v_kind == 1) {
        float d = distance(v_texCoord, vec2(0.5));
        // Coverage ramps over the pixel straddling the rim, so pixels whose
        // centre lies half a pixel or more outside stay empty.
        float coverage = clamp((0.5 - d) / max(pixel, 1e-6) + 0.5, 0.0, 1.0);
        fragColour = vec4(v_colour.rgb, v_colour.a * coverage);
        return;
    }
    vec4 tint = v_colour;
    float alpha = v_alpha;
    if (u_premultiplied == 0) {
        fragColour = vec4(mix(texel.rgb, tint.rgb, tint.a), texel.a * alpha);
        return;
    }
    // The colour is already weighed by coverage: so is the tint, and a fade
    // scales all four channels. Past full opacity alpha stops at one, and the
    // colour grows with it, as it would for a straight texel.
    vec3 colour = mix(texel.rgb, tint.rgb * texel.a, tint.a);
    float a = clamp(texel.a * alpha, 0.0, 1.0);
    float scale = alpha <= 1.0 ? max(alpha, 0.0) : (texel.a > 0.0 ? a / texel.a : 0.0);
    fragColour = vec4(colour * scale, a);
}
