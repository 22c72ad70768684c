in vec2 v_texCoord;
uniform sampler2D u_texture;
uniform vec4 u_tint;
uniform float u_alpha;
out vec4 fragColour;

void main() {
    vec4 texel = texture(u_texture, v_texCoord);
    fragColour = vec4(mix(texel.rgb, u_tint.rgb, u_tint.a), texel.a * u_alpha);
}
