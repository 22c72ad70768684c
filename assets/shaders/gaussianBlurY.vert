in vec2 a_position;
uniform mat3 u_matrix;
uniform vec2 u_imageSize;
out vec2 v_texCoord;
flat out ivec2 v_step;

void main() {
    // Flipped for the same reason as the outline pass.
    v_texCoord = vec2(a_position.x / u_imageSize.x, 1.0 - a_position.y / u_imageSize.y);
    v_step = ivec2(0, 1);
    gl_Position = vec4((u_matrix * vec3(a_position, 1.0)).xy, 0.0, 1.0);
}
