// Rectangles, discs and sprites in one buffer: each quad carries its own
// matrix (projection included), colour or tint, fade and kind.
in vec2 a_position;
in vec2 a_texCoord;
in vec4 a_colour;
in float a_alpha;
in float a_kind;
in vec3 a_matrix0;
in vec3 a_matrix1;
in vec3 a_matrix2;
out vec2 v_texCoord;
flat out vec4 v_colour;
flat out float v_alpha;
flat out int v_kind;

void main() {
    v_texCoord = a_texCoord;
    v_colour = a_colour;
    v_alpha = a_alpha;
    v_kind = int(a_kind + 0.5);
    mat3 m = mat3(a_matrix0, a_matrix1, a_matrix2);
    gl_Position = vec4((m * vec3(a_position, 1.0)).xy, 0.0, 1.0);
}
