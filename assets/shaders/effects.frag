in vec2 v_texCoord;
uniform sampler2D u_texture;
uniform int u_invert;
out vec4 fragColour;

void main() {
    vec4 texel = texture(u_texture, v_texCoord);
    if (u_invert != 0) texel.rgb = vec3(1.0) - texel.rgb;
    fragColour = texel;
}
