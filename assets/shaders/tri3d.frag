in vec2 v_texCoord;
uniform sampler2D u_texture;
out vec4 fragColour;

void main() {
    fragColour = texture(u_texture, v_texCoord);
}
