// The window at any size: the game draws a fixed-size picture, which is
// scaled onto the window keeping its shape when a frame is shown, and the
// pointer is mapped back into it. Fullscreen, and the window's place.
#include <GL/glew.h>
#include <SDL2/SDL.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "plat/plat.h"

PictureFit fitPicture(int32_t pictureWidth, int32_t pictureHeight, int32_t drawableWidth, int32_t drawableHeight) {
    PictureFit fit = {0, 0, 0, 0, 0.0f};
    if (pictureWidth <= 0 || pictureHeight <= 0 || drawableWidth <= 0 || drawableHeight <= 0) return fit;
    // The side that fills the area does so exactly; the other is rounded
    // to whole pixels and centred between two bars.
    if ((int64_t)drawableWidth * pictureHeight <= (int64_t)drawableHeight * pictureWidth) {
        fit.width = drawableWidth;
        fit.height = (int32_t)llround((double)pictureHeight * drawableWidth / pictureWidth);
        fit.scale = (float)drawableWidth / (float)pictureWidth;
    } else {
        fit.height = drawableHeight;
        fit.width = (int32_t)llround((double)pictureWidth * drawableHeight / pictureHeight);
        fit.scale = (float)drawableHeight / (float)pictureHeight;
    }
    if (fit.width > drawableWidth) fit.width = drawableWidth;
    if (fit.height > drawableHeight) fit.height = drawableHeight;
    fit.x = (drawableWidth - fit.width) / 2;
    fit.y = (drawableHeight - fit.height) / 2;
    return fit;
}

void windowToPicture(PictureFit fit, float drawablePerWindow, float windowX, float windowY, float* pictureX,
                     float* pictureY) {
    if (!(fit.scale > 0.0f) || !(drawablePerWindow > 0.0f)) {
        *pictureX = -1.0f;
        *pictureY = -1.0f;
        return;
    }
    *pictureX = (windowX * drawablePerWindow - (float)fit.x) / fit.scale;
    *pictureY = (windowY * drawablePerWindow - (float)fit.y) / fit.scale;
}

void fitWindowSize(int32_t wantedWidth, int32_t wantedHeight, int32_t roomWidth, int32_t roomHeight,
                   int32_t frameWidth, int32_t frameHeight, int32_t* width, int32_t* height) {
    int64_t across = (int64_t)roomWidth - frameWidth, down = (int64_t)roomHeight - frameHeight;
    int64_t w = wantedWidth, h = wantedHeight;
    if (w > across && wantedWidth > 0) {
        w = across;
        h = across * wantedHeight / wantedWidth;
    }
    if (h > down && wantedHeight > 0) {
        h = down;
        w = down * wantedWidth / wantedHeight;
    }
    // A screen too small for a quarter of the picture gets the quarter all
    // the same: a window of no size cannot be used at all.
    if (w < wantedWidth / 4 || h < wantedHeight / 4) {
        w = wantedWidth / 4;
        h = wantedHeight / 4;
    }
    *width = (int32_t)w;
    *height = (int32_t)h;
}

void updatePictureFit() {
    if (!plat || !plat->window) return;
    int w = 0, h = 0, ww = 0, wh = 0;
    SDL_GL_GetDrawableSize(plat->window, &w, &h);
    SDL_GetWindowSize(plat->window, &ww, &wh);
    plat->drawableWidth = w;
    plat->drawableHeight = h;
    plat->drawablePerWindow = ww > 0 ? (float)w / (float)ww : 1.0f;
    plat->fit = fitPicture(plat->width, plat->height, w, h);
}

bool isFullscreen() {
    return plat && plat->window && (SDL_GetWindowFlags(plat->window) & SDL_WINDOW_FULLSCREEN) != 0;
}

// Remembers the window's place while it is an ordinary window, which is
// the place kept for the next start.
static void noteWindowed() {
    if (!plat || !plat->window) return;
    uint32_t flags = SDL_GetWindowFlags(plat->window);
    if (flags & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED)) return;
    WindowPlacement* p = &plat->windowed;
    SDL_GetWindowPosition(plat->window, &p->x, &p->y);
    SDL_GetWindowSize(plat->window, &p->width, &p->height);
}

void setFullscreen(bool on) {
    if (!plat || !plat->window || on == isFullscreen()) return;
    noteWindowed();
    if (SDL_SetWindowFullscreen(plat->window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        printf("Fullscreen not changed: %s\n", SDL_GetError());
    }
    updatePictureFit();
}

// The screen showing the point, or -1 (SDL's own lookup gives the nearest).
static int displayAt(int32_t x, int32_t y) {
    SDL_Point point = {x, y};
    for (int i = 0; i < SDL_GetNumVideoDisplays(); i++) {
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(i, &bounds) == 0 && SDL_PointInRect(&point, &bounds)) return i;
    }
    return -1;
}

// The usable area (without panels) of the screen holding the point, or of
// the first screen when none does.
static SDL_Rect roomAround(int32_t x, int32_t y) {
    int display = displayAt(x, y);
    if (display < 0) display = 0;
    SDL_Rect room = {0, 0, 0, 0};
    if (SDL_GetDisplayUsableBounds(display, &room) != 0 || room.w <= 0 || room.h <= 0) {
        if (SDL_GetDisplayBounds(display, &room) != 0) room = SDL_Rect{0, 0, plat->width, plat->height};
    }
    return room;
}

// Sizes and places the window so that it and its frame lie within the
// screen's usable area; centred there unless a place inside it is asked for.
static void fitWindow(int32_t width, int32_t height, bool centre, int32_t x, int32_t y) {
    SDL_Rect room = roomAround(centre ? 0 : x + width / 2, centre ? 0 : y + height / 2);
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(plat->window, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
    int32_t w = width, h = height;
    fitWindowSize(width, height, room.w, room.h, left + right, top + bottom, &w, &h);
    if (centre) {
        x = room.x + left + (room.w - left - right - w) / 2;
        y = room.y + top + (room.h - top - bottom - h) / 2;
    } else {
        if (x + w + right > room.x + room.w) x = room.x + room.w - right - w;
        if (y + h + bottom > room.y + room.h) y = room.y + room.h - bottom - h;
        if (x - left < room.x) x = room.x + left;
        if (y - top < room.y) y = room.y + top;
    }
    SDL_SetWindowSize(plat->window, w, h);
    SDL_SetWindowPosition(plat->window, x, y);
    noteWindowed();
    updatePictureFit();
}

void placeWindow(WindowPlacement placement) {
    if (!plat || !plat->window) return;
    if (placement.width > 0 && placement.height > 0) {
        setFullscreen(false);
        // A place no screen shows any more (a screen unplugged) is dropped.
        bool shown = displayAt(placement.x + placement.width / 2, placement.y + placement.height / 2) >= 0;
        fitWindow(placement.width, placement.height, !shown, placement.x, placement.y);
    }
    setFullscreen(placement.fullscreen);
}

WindowPlacement currentWindowPlacement() {
    WindowPlacement p = {0, 0, 0, 0, false};
    if (!plat || !plat->window) return p;
    noteWindowed();
    p = plat->windowed;
    p.fullscreen = isFullscreen();
    return p;
}

// The window at the picture's size, or smaller where the screen's usable
// area has no room for it and its frame; made hidden, to be shown once it
// has a picture. False when SDL cannot make it.
bool openWindow(int32_t width, int32_t height) {
    SDL_Rect room = roomAround(0, 0);
    int32_t w = width, h = height;
    fitWindowSize(width, height, room.w, room.h, 0, 0, &w, &h);
    plat->window = SDL_CreateWindow("Brewfen", room.x + (room.w - w) / 2, room.y + (room.h - h) / 2, w, h,
                                    SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                                        SDL_WINDOW_HIDDEN);
    if (!plat->window) return false;
    SDL_SetWindowMinimumSize(plat->window, width / 4, height / 4);
    noteWindowed();
    return true;
}

// The frame the window manager adds is known once the window is shown; with
// it the window may no longer fit.
void fitWindowToItsFrame(int32_t width, int32_t height) {
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(plat->window, &top, &left, &bottom, &right) == 0 && top + bottom + left + right > 0) {
        fitWindow(width, height, true, 0, 0);
        noteWindowed();
    }
}

// The picture goes onto the window by a draw of its own rather than a blit:
// the software GL's first blit to or from the window compiles code of its
// own (some 40 ms, and megabytes kept), where a draw of one texture into a
// box costs about what any new program does. The box and the texels it
// takes come as uniforms, the four corners from the vertex number, in the
// order and the arithmetic of the GL's own blit, so that a scaled picture is
// filtered to the same levels.
static const char* const pictureVertexText =
    "uniform vec4 u_box;\n"
    "uniform vec4 u_texels;\n"
    "out vec2 v_texCoord;\n"
    "void main() {\n"
    "    vec2 corner = vec2(float(gl_VertexID == 1 || gl_VertexID == 2), float(gl_VertexID >= 2));\n"
    "    v_texCoord = mix(u_texels.xy, u_texels.zw, corner);\n"
    "    gl_Position = vec4(mix(u_box.xy, u_box.zw, corner), 0.0, 1.0);\n"
    "}\n";
static const char* const pictureFragmentText =
    "in vec2 v_texCoord;\n"
    "uniform sampler2D u_picture;\n"
    "out vec4 fragColour;\n"
    "void main() {\n"
    "    fragColour = texture(u_picture, v_texCoord);\n"
    "}\n";

// Returns the compiled stage; the caller prints the log on failure.
static uint32_t compileStage(GLenum kind, const char* text, GLint* status, char* log, GLsizei* logLength) {
    static const char versionLine[] = "#version 330\n";
    const char* sources[2] = {versionLine, text};
    uint32_t stage = glCreateShader(kind);
    glShaderSource(stage, 2, sources, nullptr);
    glCompileShader(stage);
    glGetShaderiv(stage, GL_COMPILE_STATUS, status);
    *logLength = 0;
    log[0] = 0;
    if (*status == GL_FALSE) glGetShaderInfoLog(stage, 1024, logLength, log);
    return stage;
}

uint32_t compileGlProgram(const char* vertexText, const char* fragmentText, const char* vertexName,
                          const char* fragmentName) {
    char log[1024];
    GLint status = 0;
    GLsizei logLength = 0;

    uint32_t vertex = compileStage(GL_VERTEX_SHADER, vertexText, &status, log, &logLength);
    if (status == GL_FALSE)
        printf("%s result is: %d\nError(%d):\n%s\n", vertexName, status, logLength, log);

    uint32_t fragment = compileStage(GL_FRAGMENT_SHADER, fragmentText, &status, log, &logLength);
    if (status == GL_FALSE) printf("%s result is: %d\nError:\n%s\n", fragmentName, status, log);

    uint32_t program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status == GL_FALSE) {
        log[0] = 0;
        glGetProgramInfoLog(program, 1024, nullptr, log);
        printf("Program result is: %d\nError:\n%s\n", status, log);
    }
    // Linked, the program no longer needs its stages: deleted, they give
    // back the compiler's record of them.
    glDetachShader(program, vertex);
    glDetachShader(program, fragment);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    return program;
}

static void createPictureProgram() {
    uint32_t program = compileGlProgram(pictureVertexText, pictureFragmentText, "picture.vert", "picture.frag");
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    PLAT_ASSERT(linked == GL_TRUE);
    plat->pictureProgram = program;
    plat->pictureBoxAt = glGetUniformLocation(program, "u_box");
    plat->pictureTexelsAt = glGetUniformLocation(program, "u_texels");
    // The core profile draws only with a vertex array bound, even one
    // without attributes.
    glGenVertexArrays(1, &plat->pictureVertexArray);
}

// The picture's framebuffer, stored blue-green-red-alpha as every target is,
// so that composing onto it and copying targets into it take the software
// rasteriser's fast path. Whatever the window's own alpha, the picture's
// stays 1: it starts opaque and every composition begins with an opaque
// ground, which drawing over never makes less so.
void createPicture() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glGenTextures(1, &plat->pictureTexture);
    glBindTexture(GL_TEXTURE_2D, plat->pictureTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, plat->width, plat->height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &plat->pictureFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, plat->pictureFramebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, plat->pictureTexture, 0);
    PLAT_ASSERT(glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    createPictureProgram();
    updatePictureFit();
}

// The GL state a picture draw changes, kept to be put back: the renderer and
// the GUI's back end keep their own record of it.
struct DrawState {
    GLint program, vertexArray, texture, activeTexture;
    GLboolean blend;
};

static DrawState beginPictureDraws(GLint filter) {
    DrawState kept = {};
    glGetIntegerv(GL_CURRENT_PROGRAM, &kept.program);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &kept.vertexArray);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &kept.activeTexture);
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &kept.texture);
    kept.blend = glIsEnabled(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glUseProgram(plat->pictureProgram);
    glBindVertexArray(plat->pictureVertexArray);
    glBindTexture(GL_TEXTURE_2D, plat->pictureTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    return kept;
}

static void endPictureDraws(const DrawState& kept) {
    glBindTexture(GL_TEXTURE_2D, (GLuint)kept.texture);
    glActiveTexture((GLenum)kept.activeTexture);
    glBindVertexArray((GLuint)kept.vertexArray);
    glUseProgram((GLuint)kept.program);
    if (kept.blend) glEnable(GL_BLEND);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// The picture's pixels in the box from into the window's pixels in the box
// to, both counted from the top-left.
static void drawPictureBox(PictureBox from, PictureBox to) {
    const float w = (float)plat->drawableWidth, h = (float)plat->drawableHeight;
    const float pw = (float)plat->width, ph = (float)plat->height;
    // The window's rows count down in the driver: its top row is clip space's +1.
    glUniform4f(plat->pictureBoxAt, (float)to.x0 / w * 2.0f - 1.0f, -((float)to.y0 / h * 2.0f - 1.0f),
                (float)to.x1 / w * 2.0f - 1.0f, -((float)to.y1 / h * 2.0f - 1.0f));
    // Texture rows count up from the bottom.
    glUniform4f(plat->pictureTexelsAt, (float)from.x0 / pw, (float)(plat->height - from.y0) / ph,
                (float)from.x1 / pw, (float)(plat->height - from.y1) / ph);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
}

// Clears the window to black bars and scales the picture into its place.
// Leaves the window bound, its viewport whole and the scissor off.
void showPicture() {
    updatePictureFit();
    const PictureFit f = plat->fit;
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glViewport(0, 0, plat->drawableWidth, plat->drawableHeight);
    // A picture that fills the window leaves no bars to clear.
    if (f.x != 0 || f.y != 0 || f.width != plat->drawableWidth || f.height != plat->drawableHeight) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    if (f.width > 0 && f.height > 0) {
        bool same = f.width == plat->width && f.height == plat->height;
        DrawState kept = beginPictureDraws(same ? GL_NEAREST : GL_LINEAR);
        drawPictureBox(PictureBox{0, 0, plat->width, plat->height}, PictureBox{f.x, f.y, f.x + f.width, f.y + f.height});
        endPictureDraws(kept);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void showPictureBoxes(const PictureBox* boxes, int32_t count) {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glViewport(0, 0, plat->drawableWidth, plat->drawableHeight);
    DrawState kept = beginPictureDraws(GL_NEAREST);
    for (int32_t i = 0; i < count; i++) drawPictureBox(boxes[i], boxes[i]);
    endPictureDraws(kept);
}

// The window's bottom-left pixel, blue-green-red-alpha: read in an order the
// window stores, one pixel costs no copy or conversion of the rest.
static void readWindowCorner(uint8_t out[4]) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, out);
}

bool showFirstPicture() {
    glBindFramebuffer(GL_FRAMEBUFFER, plat->pictureFramebuffer);
    glClearColor(10.0f / 255.0f, 10.0f / 255.0f, 10.0f / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    const uint8_t bluer[4] = {10, 10, 11, 255};
    glBindTexture(GL_TEXTURE_2D, plat->pictureTexture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, bluer);
    glBindTexture(GL_TEXTURE_2D, 0);
    showPicture();
    // The bluer texel in the window's corner, wherever the picture lands.
    DrawState kept = beginPictureDraws(GL_NEAREST);
    int32_t bottom = plat->height - 1, windowBottom = plat->drawableHeight - 1;
    drawPictureBox(PictureBox{0, bottom, 1, bottom + 1}, PictureBox{0, windowBottom, 1, windowBottom + 1});
    endPictureDraws(kept);
    uint8_t drawn[4] = {0, 0, 0, 0}, after[4] = {0, 0, 0, 0};
    readWindowCorner(drawn);
    SDL_GL_SwapWindow(plat->window);
    readWindowCorner(after);
    // The picture starts black, as it always did.
    glBindFramebuffer(GL_FRAMEBUFFER, plat->pictureFramebuffer);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // A window of fewer bits may not tell the shade from the ground.
    bool told = drawn[0] != drawn[1];
    return told && memcmp(drawn, after, 4) == 0;
}

bool addPictureChange(PictureChanges* c, PictureBox b) {
    if (b.x1 <= b.x0 || b.y1 <= b.y0) return true;
    if (c->count == maxPictureChanges) return false;
    c->boxes[c->count++] = b;
    return true;
}

void notePictureChange(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    if (!plat) return;
    PictureChanges* c = &plat->pictureChanges;
    if (!c->whole && !addPictureChange(c, PictureBox{x0, y0, x1, y1})) c->whole = true;
}
