in vec2 v_texCoord;
uniform vec4 u_colour;
out vec4 fragColour;

void main() {
    float d = distance(v_texCoord, vec2(0.5));
    // One pixel in texture units; the quad is always axis-aligned.
    float pixel = max(length(dFdx(v_texCoord)), length(dFdy(v_texCoord)));
    // Coverage ramps over the pixel straddling the rim, so pixels whose
    // centre lies half a pixel or more outside stay empty.
    float coverage = clamp((0.5 - d) / max(pixel, 1e-6) + 0.5, 0.0, 1.0);
    fragColour = vec4(u_colour.rgb, u_colour.a * coverage);
}
