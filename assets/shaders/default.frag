in vec2 v_texCoord;
uniform sampler2D u_texture;
uniform vec4 u_tint;
uniform float u_alpha;
uniform int u_premultiplied;
out vec4 fragColour;

void main() {
    vec4 texel = texture(u_texture, v_texCoord);
    if (u_premultiplied == 0) {
        fragColour = vec4(mix(texel.rgb, u_tint.rgb, u_tint.a), texel.a * u_alpha);
        return;
    }
    // The colour is already weighed by coverage: so is the tint, and a fade
    // scales all four channels. Past full opacity alpha stops at one, and the
    // colour grows with it, as it would for a straight texel.
    vec3 colour = mix(texel.rgb, u_tint.rgb * texel.a, u_tint.a);
    float alpha = clamp(texel.a * u_alpha, 0.0, 1.0);
    float scale = u_alpha <= 1.0 ? max(u_alpha, 0.0) : (texel.a > 0.0 ? alpha / texel.a : 0.0);
    fragColour = vec4(colour * scale, alpha);
}
