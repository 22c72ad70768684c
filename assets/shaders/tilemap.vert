in vec2 a_position;
uniform mat3 u_matrix;
out vec2 v_pixel;

void main() {
    v_pixel = a_position;
    gl_Position = vec4((u_matrix * vec3(a_position, 1.0)).xy, 0.0, 1.0);
}
