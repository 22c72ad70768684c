in vec2 v_texCoord;
uniform vec4 u_colour;
out vec4 fragColour;

void main() {
    float d = distance(v_texCoord, vec2(0.5));
    // Soften about one pixel, all of it inside the rim so nothing leaks out.
    float edge = max(fwidth(d), 1e-4);
    float coverage = 1.0 - smoothstep(0.5 - edge, 0.5, d);
    fragColour = vec4(u_colour.rgb, u_colour.a * coverage);
}
