// A layer drawn one to one: the texel as it stands. For a layer drawn
// plainly the batch program comes to the same colour, at more cost a pixel.
in vec2 v_texCoord;
uniform sampler2D u_texture;
out vec4 fragColour;

void main() {
    fragColour = texture(u_texture, v_texCoord);
}
