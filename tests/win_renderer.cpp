// Renderer in a real window: target stack, shader table, GL error reporting,
// textures and the draws, read back from the GL and saved as pictures.
#include <GL/glew.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "renderer/renderer.h"
#include "testutil.h"

namespace {

// Channels are plain ints, not bytes, so the differences taken in near can go below zero without
// wrapping, and over and tinted can pass computed values straight in.
struct Rgba {
    int r, g, b, a;
};

// Pixels lie packed, four bytes each with no padding between rows. The order of the members
// matters, because readTexture fills the struct by position: width, height, then the bytes.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // row 0 at the top

    // There is no range check, so callers keep x and y inside the picture. In a picture 4 wide,
    // (3, 1) is pixel 1 * 4 + 3 = 7 and starts at byte 28. The cast to size_t comes before the
    // multiplication, so the offset isn't worked out in int.
    Rgba at(int x, int y) const {
        const uint8_t* p = &rgba[((size_t)y * width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
};

// Runs before each test of the fixture, but builds a renderer only where there is none. Tests in
// one process therefore share one renderer and inherit whatever state the former test left in it,
// which is why SetUp resets the parts the tests rely on.
void startRenderer() {
    testWindowInit();
    if (!renderer) rendererInit(1280, 720);
}

// A texture's contents, top row first.
Picture readTexture(const Texture* t) {
    return {t->width, t->height, readTexturePixels(t)};
}

// Copies a rectangle of what the window shows, counted from its top-left corner. The tests call it
// right after drawing without a flush of their own, so they rely on readPixelsTopDown to see draws
// that were still waiting in the batch.
Picture readWindow(int x, int y, int w, int h) {
    Picture pic;
    pic.width = w;
    pic.height = h;
    pic.rgba.resize((size_t)w * h * 4);
    readPixelsTopDown(x, y, w, h, pic.rgba.data());
    return pic;
}

// The pictures are for looking at after a run. The only thing checked here is that the file could
// be written; what the pixels hold is checked by the tests themselves.
void savePicture(const Picture& pic, const char* name, int zoom = 1) {
    EXPECT_TRUE(savePngOverGround(name, pic.width, pic.height, pic.rgba.data(), zoom));
}

// Writes an RGBA picture (top row first) as a PNG file and loads it back.
Texture* textureFromPicture(const char* name, int w, int h, const std::vector<uint8_t>& rgba) {
    // Going through a real PNG file, rather than handing the bytes to createTexture, puts the
    // decoder and its row order under test as well. A second call with the same name overwrites
    // the file, and the caller destroys the texture.
    std::string path = testOutputPath(name);
    EXPECT_TRUE(savePng(path.c_str(), w, h, rgba.data()));
    return loadTexture(path.c_str());
}

// The parameter w is the width of the whole picture, needed to step from row to row. Channels are
// cut down to a byte, so values outside 0 to 255 would wrap.
void setPixel(std::vector<uint8_t>& rgba, int w, int x, int y, Rgba c) {
    uint8_t* p = &rgba[((size_t)y * w + x) * 4];
    p[0] = (uint8_t)c.r;
    p[1] = (uint8_t)c.g;
    p[2] = (uint8_t)c.b;
    p[3] = (uint8_t)c.a;
}

// Exchanging the red and blue channels turns red into blue and yellow into cyan. In the quadrant
// texture that looks just like an upside-down image, so a failure that shows blue where red was
// wanted can have either cause.
const Rgba red = {255, 0, 0, 255};
const Rgba yellow = {255, 255, 0, 255};
const Rgba blue = {0, 0, 255, 255};
const Rgba cyan = {0, 255, 255, 255};
const Rgba black = {0, 0, 0, 255};

// 32 x 16: top half red (left) and yellow (right), bottom half blue (left)
// and cyan (right). Its top row is red, its bottom row blue.
Texture* makeQuadrantTexture() {
    std::vector<uint8_t> rgba(32 * 16 * 4);
    // Each quarter has a colour of its own, so a probe in one of them tells a mirrored, flipped or
    // wrongly cropped image from a correct one. Pixel (20, 3) is in the top right quarter and
    // yellow; (20, 9) is cyan.
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 32; x++)
            setPixel(rgba, 32, x, y, y < 8 ? (x < 16 ? red : yellow) : (x < 16 ? blue : cyan));
    return textureFromPicture("quadrants.png", 32, 16, rgba);
}

::testing::AssertionResult near(Rgba got, Rgba want, int tolerance, bool withAlpha) {
    // Each channel may be off by the tolerance itself: with 3, a wanted 128 accepts 125 to 131.
    // Alpha counts only when withAlpha is set; checks of pixels read from the window leave it out,
    // while those of textures usually include it.
    bool ok = abs(got.r - want.r) <= tolerance && abs(got.g - want.g) <= tolerance &&
              abs(got.b - want.b) <= tolerance &&
              (!withAlpha || abs(got.a - want.a) <= tolerance);
    if (ok) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got (" << got.r << ", " << got.g << ", " << got.b << ", " << got.a
           << ") want (" << want.r << ", " << want.g << ", " << want.b << ", " << want.a << ")";
}

// Ends the capture begun by CaptureStdout and returns its text. The flush pushes out what the C
// library still buffers, so that the text lands in this capture and not in a later one. Each call
// needs a capture begun before it.
std::string captured() {
    fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
}

// One call of glGetError returns and clears a single error, and several can be pending, so it is
// asked until nothing is left.
void drainGlErrors() {
    while (glGetError() != GL_NO_ERROR) {
    }
}

GLint boundFramebuffer() {
    // Starting from -1 keeps a query that fails from passing as 0, which is the name of the
    // default framebuffer.
    GLint name = -1;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &name);
    return name;
}

// Draws to the window land in its picture, which is scaled onto it when shown.
GLint windowFramebuffer() {
    // This is the framebuffer that must be bound when the current target is null. The tests
    // compare with it and not with 0, since drawing to the window goes through a framebuffer
    // object first.
    return (GLint)plat->pictureFramebuffer;
}

// GL writes x, y, width and height in this order, so the tests look at out[2] and out[3] for the
// size.
void glViewportNow(GLint out[4]) {
    glGetIntegerv(GL_VIEWPORT, out);
}

// Gives each test a known start on the shared renderer: drawing on, the camera at the origin, only
// the window on the target stack and no GL error pending. Tests may leave the stack, the camera or
// the drawing switch changed, but they destroy their own textures.
class RendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Death tests re-run the test in a fresh process, window included.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        startRenderer();
        // Switched on before the stack is unwound. With drawing off, pushes and pops move the
        // stack but leave GL alone, so popping first could leave a texture's framebuffer bound
        // while the stack says window.
        renderer->drawEnabled = true;
        // Some sprite, rectangle and layer tests move the camera and don't put it back. Without
        // this, a later draw would land shifted.
        renderer->camera = Rect{0, 0, 1280, 720};
        while (renderer->targetDepth > 1) popTarget();
        // A test that pops the window's own entry and then fails leaves the stack empty. The entry
        // is pushed again so that each test starts at a depth of exactly 1, which the depth checks
        // count from.
        if (renderer->targetDepth == 0) pushTarget(nullptr);
        // An error raised by an earlier test would otherwise be reported by the first check in
        // this one.
        drainGlErrors();
    }
};

// ---- Target stack -------------------------------------------------------------

TEST_F(RendererTest, StartsOnTheWindowWithOneStackEntry) {
    EXPECT_EQ(renderer->targetDepth, 1);
    EXPECT_EQ(renderer->currentTarget, nullptr);
    EXPECT_EQ(renderer->viewport.x, 0);
    EXPECT_EQ(renderer->viewport.y, 0);
    EXPECT_EQ(renderer->viewport.width, 1280);
    EXPECT_EQ(renderer->viewport.height, 720);
    GLint vp[4];
    // The renderer's record of the viewport and GL's own are two separate values, so both are
    // checked; a record that is right says nothing about what GL will really use.
    glViewportNow(vp);
    EXPECT_EQ(vp[2], 1280);
    EXPECT_EQ(vp[3], 720);
    EXPECT_EQ(boundFramebuffer(), windowFramebuffer());
}

// Two nested textures of different sizes show whether a pop restores the outer one in full. With
// only one texture, the pop would lead straight to the window and the attachment check could not
// fail.
TEST_F(RendererTest, PushSetsTargetViewportAndPopRestoresIt) {
    Texture* small = createTexture(nullptr, 64, 64);
    Texture* smaller = createTexture(nullptr, 32, 16);

    pushTarget(small);
    EXPECT_EQ(renderer->targetDepth, 2);
    EXPECT_EQ(renderer->viewport.width, 64);
    EXPECT_EQ(renderer->viewport.height, 64);
    // Textures are drawn to through the renderer's one framebuffer object, with the texture
    // attached to it. The binding alone therefore can't tell small from smaller, and the
    // attachment is queried after the pop below.
    EXPECT_EQ(boundFramebuffer(), (GLint)renderer->framebuffer);

    pushTarget(smaller);
    EXPECT_EQ(renderer->viewport.width, 32);
    EXPECT_EQ(renderer->viewport.height, 16);

    // Popping back to an outer texture must attach it again, not keep the inner one.
    popTarget();
    GLint attached = 0;
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &attached);
    EXPECT_EQ((GLuint)attached, small->glName);
    EXPECT_EQ(renderer->currentTarget, small);
    EXPECT_EQ(renderer->viewport.width, 64);

    popTarget();
    EXPECT_EQ(renderer->targetDepth, 1);
    EXPECT_EQ(renderer->currentTarget, nullptr);
    EXPECT_EQ(boundFramebuffer(), windowFramebuffer());
    GLint vp[4];
    glViewportNow(vp);
    EXPECT_EQ(vp[2], 1280);
    EXPECT_EQ(vp[3], 720);
    // The textures are destroyed only once they are off the stack and the window is bound again,
    // so that no target in use is deleted.
    destroyTexture(small);
    destroyTexture(smaller);
}

// The window's entry takes one place, so 14 textures bring the depth to 15, the most that fits.
// The same texture may be pushed repeatedly; each push still takes an entry of its own and needs
// its own pop.
TEST_F(RendererTest, FourteenNestedTargetsFit) {
    Texture* t = createTexture(nullptr, 8, 8);
    for (int i = 0; i < 14; i++) pushTarget(t);
    EXPECT_EQ(renderer->targetDepth, 15);
    for (int i = 0; i < 14; i++) popTarget();
    EXPECT_EQ(renderer->targetDepth, 1);
    EXPECT_EQ(renderer->currentTarget, nullptr);
    destroyTexture(t);
}

// One push more than the test before: the window plus 15 textures. The program must exit with code
// 1 and print its message first. The overflow happens in the child process, so the stack of this
// process stays as it was.
TEST_F(RendererTest, FifteenthNestedTargetStopsTheProgram) {
    Texture* t = createTexture(nullptr, 8, 8);
    EXPECT_EXIT(
        {
            dup2(2, 1);  // the messages go to standard output
            for (int i = 0; i < 15; i++) pushTarget(t);
        },
        ::testing::ExitedWithCode(1), "Target texture overflowAssert failed at");
    destroyTexture(t);
}

TEST_F(RendererTest, PopOnEmptyStackFallsBackToWindow) {
    Texture* t = createTexture(nullptr, 16, 16);
    pushTarget(t);
    popTarget();
    popTarget();  // the window entry from start-up
    EXPECT_EQ(renderer->targetDepth, 0);
    popTarget();  // nothing left
    EXPECT_EQ(renderer->targetDepth, 0);
    EXPECT_EQ(renderer->currentTarget, nullptr);
    EXPECT_EQ(boundFramebuffer(), windowFramebuffer());
    EXPECT_EQ(renderer->viewport.width, 1280);
    // Puts the window's entry back, so that the depth is 1 again and the pushes and pops of
    // whatever follows stay balanced.
    pushTarget(nullptr);
    destroyTexture(t);
}

// With drawing off, the stack still moves but GL is left alone.
TEST_F(RendererTest, DrawingOffTouchesNoGlState) {
    Texture* target = createTexture(nullptr, 64, 64);
    Texture* sprite = makeQuadrantTexture();
    clearTarget(0.2f, 0.2f, 0.2f, 1);
    Picture before = readWindow(0, 0, 128, 128);

    renderer->drawEnabled = false;
    pushTarget(target);
    EXPECT_EQ(renderer->targetDepth, 2);
    EXPECT_EQ(renderer->currentTarget, target);
    EXPECT_EQ(boundFramebuffer(), windowFramebuffer());
    GLint vp[4];
    glViewportNow(vp);
    EXPECT_EQ(vp[2], 1280);
    EXPECT_EQ(vp[3], 720);
    popTarget();

    // Each kind of draw is tried once, in a place and colour that would change the 128 x 128
    // corner. A new draw function that honours the switch belongs in this list too.
    clearTarget(1, 1, 1, 1);
    drawRect(0, 0, 100, 100, 0xFFFFFFFF);
    drawCircle(50, 50, 40, 0xFFFFFFFF);
    drawSprite(sprite, defaultSpriteParams());
    drawOutline(sprite, 0xFFFFFFFF, 2);
    drawBlurX(sprite);
    drawBlurY(sprite);
    int32_t ids[1] = {1};
    drawTilemap(sprite, 16, 16, 8, 8, 1, 1, ids);

    // A pending error stays pending: the check is off too.
    glEnable(0xFFFF);
    ::testing::internal::CaptureStdout();
    checkGlError(1);
    EXPECT_EQ(captured(), "");
    // Reading the error here also clears it, so the deliberate mistake isn't left behind for the
    // next check.
    EXPECT_EQ(glGetError(), (GLenum)GL_INVALID_ENUM);

    renderer->drawEnabled = true;
    Picture after = readWindow(0, 0, 128, 128);
    EXPECT_EQ(before.rgba, after.rgba);
    destroyTexture(target);
    destroyTexture(sprite);
}

// ---- Shader table ---------------------------------------------------------------

struct ProgramCase {
    // One row of the shader table. It pairs the two source files with the id under which the
    // renderer keeps the program, so the files can be compiled afresh and the renderer's own copy
    // checked beside them.
    const char* name;
    ProgramId id;
    const char* vertexPath;
    const char* fragmentPath;
    // False for shaders whose vertex stage has no texture coordinate input; the location is then
    // not checked at all.
    bool hasTexCoord;
    // Every uniform the program's draw sets must be found in the program.
    std::vector<int32_t Shader::*> uniforms;
};

// GoogleTest finds this overload by the argument's type and uses it to name the case in its
// messages. Without it, the struct would be printed as raw bytes.
void PrintTo(const ProgramCase& c, std::ostream* os) {
    *os << c.name;
}

class ProgramTable : public RendererTest, public ::testing::WithParamInterface<ProgramCase> {};

// Checks each program twice: compiled here from its files, and as built by the renderer through
// programFor. The first shows that the sources give no log output, the second that the table pairs
// the id with a linked program whose locations were looked up.
TEST_P(ProgramTable, CompilesAndLinksSilentlyWithItsInputs) {
    const ProgramCase& c = GetParam();
    ::testing::internal::CaptureStdout();
    uint32_t program = compileShader(c.vertexPath, c.fragmentPath);
    EXPECT_EQ(captured(), "");
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, GL_TRUE);

    const Shader& s = *programFor(c.id);
    glGetProgramiv(s.program, GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, GL_TRUE);
    // GL gives -1 for a name that is not an active input of the program, which also happens when
    // the shader declares it but the linker drops it as unused. Zero is a valid location, hence
    // the comparison with 0.
    EXPECT_GE(s.a_position, 0);
    if (c.hasTexCoord) {
        EXPECT_GE(s.a_texCoord, 0);
    }
    // The list holds pointers to members of Shader, so one loop serves all programs. It isn't
    // limited to uniforms: the batch case also passes a_colour, a_alpha, a_kind and a_matrix0,
    // whose attribute locations follow the same rule.
    for (size_t i = 0; i < c.uniforms.size(); i++)
        EXPECT_GE(s.*(c.uniforms[i]), 0) << "uniform " << i;
    // Only the program compiled in this test is deleted. The one from programFor belongs to the
    // renderer and is used by later tests.
    glDeleteProgram(program);
}

// Some programs share a stage: both blurs use gaussianBlur.frag, and batch and layer use
// batch.vert, so a change to one of these files affects two cases. The names become parts of test
// names, so they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    EveryProgram, ProgramTable,
    ::testing::Values(
        ProgramCase{"rect", programRect, "assets/shaders/rect.vert", "assets/shaders/rect.frag",
                    false, {&Shader::u_colour, &Shader::u_projection}},
        ProgramCase{"circle", programCircle, "assets/shaders/circle.vert",
                    "assets/shaders/circle.frag", true, {&Shader::u_colour, &Shader::u_projection}},
        ProgramCase{"default", programDefault, "assets/shaders/default.vert",
                    "assets/shaders/default.frag", true,
                    {&Shader::u_matrix, &Shader::u_uv, &Shader::u_tint, &Shader::u_alpha,
                     &Shader::u_texture, &Shader::u_premultiplied}},
        ProgramCase{"tilemap", programTilemap, "assets/shaders/tilemap.vert",
                    "assets/shaders/tilemap.frag", false,
                    {&Shader::u_matrix, &Shader::u_tilesetTexture, &Shader::u_tilemapTexture,
                     &Shader::u_tilesetSize, &Shader::u_tilemapSize, &Shader::u_resultSize,
                     &Shader::u_pixelRatio}},
        ProgramCase{"tri3d", programTri3d, "assets/shaders/tri3d.vert", "assets/shaders/tri3d.frag",
                    true, {&Shader::u_texture}},
        ProgramCase{"effects", programEffects, "assets/shaders/effects.vert",
                    "assets/shaders/effects.frag", true,
                    {&Shader::u_matrix, &Shader::u_texture, &Shader::u_invert}},
        ProgramCase{"outline", programOutline, "assets/shaders/outline.vert",
                    "assets/shaders/outline.frag", true,
                    {&Shader::u_matrix, &Shader::u_texture, &Shader::u_viewportInverse,
                     &Shader::u_outlineSize, &Shader::u_outlineColour}},
        ProgramCase{"gaussianBlurX", programGaussianBlurX, "assets/shaders/gaussianBlurX.vert",
                    "assets/shaders/gaussianBlur.frag", false,
                    {&Shader::u_matrix, &Shader::u_texture, &Shader::u_imageSize,
                     &Shader::u_premultiplied}},
        ProgramCase{"gaussianBlurY", programGaussianBlurY, "assets/shaders/gaussianBlurY.vert",
                    "assets/shaders/gaussianBlur.frag", false,
                    {&Shader::u_matrix, &Shader::u_texture, &Shader::u_imageSize,
                     &Shader::u_premultiplied}},
        ProgramCase{"batch", programBatch, "assets/shaders/batch.vert", "assets/shaders/batch.frag", true,
                    {&Shader::u_texture, &Shader::u_premultiplied, &Shader::a_colour, &Shader::a_alpha,
                     &Shader::a_kind, &Shader::a_matrix0}},
        ProgramCase{"layer", programLayer, "assets/shaders/batch.vert", "assets/shaders/layer.frag", true,
                    {&Shader::u_texture}}),
    [](const ::testing::TestParamInfo<ProgramCase>& info) { return std::string(info.param.name); });

// A fresh start-up builds the title's programs without a word of log or
// error, and holds the others' sources until they are asked for.
TEST_F(RendererTest, StartUpPrintsOnlyItsGreeting) {
    // The shared renderer is thrown away first, so that the capture sees a complete start. The new
    // one stays in place for the tests that follow.
    freeRenderer();
    ::testing::internal::CaptureStdout();
    rendererInit(1280, 720);
    EXPECT_EQ(captured(), "Initing renderer\n");
    EXPECT_EQ(renderer->glErrorCount, 0);
    EXPECT_EQ(renderer->targetDepth, 1);
    // Both tables are checked over all ids: a built program has a name and no source left, an
    // unbuilt one has name 0 and still holds its source. A program added to those built at start
    // must be added to the condition here.
    for (int i = 0; i < programCount; i++) {
        bool title = i == programBatch || i == programLayer;
        EXPECT_EQ(renderer->programs[i].program != 0u, title) << i;
        EXPECT_EQ(renderer->programSources[i][0] == nullptr, title) << i;
    }
}

// A program is built once, at the first draw that needs it; the draws'
// programs are all built by buildDrawPrograms, the unused ones only on ask.
TEST_F(RendererTest, AProgramIsBuiltOnceWhenFirstNeeded) {
    // Begins with a fresh renderer, because an earlier test in the same process may already have
    // built the outline program, and the check for name 0 below would then fail.
    freeRenderer();
    rendererInit(1280, 720);
    Texture* texture = createTexture(nullptr, 16, 16);
    pushTarget(texture);
    clearTarget(0, 0, 0, 1);
    popTarget();
    // Pushing and clearing a target must not build the outline program. Stopping here keeps the
    // test from going on with a program that was there before the draw that should build it.
    ASSERT_EQ(renderer->programs[programOutline].program, 0u);
    Texture* target = createTexture(nullptr, 16, 16);
    pushTarget(target);
    ::testing::internal::CaptureStdout();
    drawOutline(texture, 0xFFFFFFFF, 2.0f);
    EXPECT_EQ(captured(), "");
    popTarget();
    uint32_t outline = renderer->programs[programOutline].program;
    EXPECT_NE(outline, 0u);
    EXPECT_EQ(renderer->programSources[programOutline][0], nullptr);
    // Asking again must return the same GL name. A different one would mean that the program was
    // compiled a second time.
    EXPECT_EQ(programFor(programOutline)->program, outline);

    buildDrawPrograms();
    for (ProgramId id : {programTilemap, programGaussianBlurX, programGaussianBlurY})
        EXPECT_NE(renderer->programs[id].program, 0u) << id;
    // These five are not among the programs buildDrawPrograms makes, so their names stay 0. If a
    // draw starts to use one of them, it has to move to the list above.
    for (ProgramId id : {programRect, programCircle, programDefault, programTri3d, programEffects})
        EXPECT_EQ(renderer->programs[id].program, 0u) << id;
    EXPECT_EQ(programFor(programOutline)->program, outline);
    EXPECT_EQ(renderer->glErrorCount, 0);
    destroyTexture(target);
    destroyTexture(texture);
}

// A program no draw uses is not built at start, yet its missing file
// stops the program there, as every shader file's does.
TEST_F(RendererTest, AMissingShaderFileStopsTheStartOfAProgramNotBuiltYet) {
    // Works on a copy of the shader folder with one file removed, so the real assets stay whole.
    // In the threadsafe style, the child process runs the test again from its start and makes a
    // temporary folder of its own, which is why the expected message matches the path with a
    // pattern.
    std::string dir = makeTempDir();
    ASSERT_EQ(system(("mkdir -p " + dir + "/assets && cp -r assets/shaders " + dir +
                      "/assets/ && rm " + dir + "/assets/shaders/tri3d.frag").c_str()),
              0);
    // The prefix is put into the platform state only inside the death test's block, so this
    // process keeps reading its assets from the usual place.
    std::string prefix = dir + "/";
    EXPECT_EXIT(
        {
            dup2(2, 1);
            snprintf(plat->assetPrefix, sizeof plat->assetPrefix, "%s", prefix.c_str());
            freeRenderer();
            rendererInit(1280, 720);
        },
        ::testing::ExitedWithCode(1), "Cannot find file .*/assets/shaders/tri3d.frag\nAssert failed at");
}

// The compiler let go of, the programs made before still draw, and a
// program compiled after it links as before, its stages given back.
TEST_F(RendererTest, TheShaderCompilerLetGoOfCompilesAgainWhenAsked) {
    // The compiler is released before the draw, which therefore has to work with programs linked
    // earlier. Once the shaders below are compiled it is released again, so the test also covers a
    // release that follows renewed use.
    releaseShaderCompiler();
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    Texture* target = createTexture(nullptr, 16, 16);
    pushTarget(target);
    clearTarget(0, 0, 0, 0);
    drawRect(2, 2, 4, 4, 0xFF336699);
    popTarget();
    EXPECT_TRUE(near(readTexture(target).at(3, 3), Rgba{0x33, 0x66, 0x99, 255}, 0, true));
    destroyTexture(target);

    ::testing::internal::CaptureStdout();
    uint32_t program = compileShader("assets/shaders/rect.vert", "assets/shaders/rect.frag");
    EXPECT_EQ(captured(), "");
    // The stage count starts at -1 so that a failed query can't pass for the wanted 0. Zero
    // attached shaders means both were detached after linking, and a shader object marked for
    // deletion is freed only then.
    GLint linked = GL_FALSE, stages = -1;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    glGetProgramiv(program, GL_ATTACHED_SHADERS, &stages);
    EXPECT_EQ(linked, GL_TRUE);
    EXPECT_EQ(stages, 0);
    glDeleteProgram(program);
    releaseShaderCompiler();
    EXPECT_EQ(renderer->glErrorCount, 0);
}

// A faulty shader is reported but doesn't stop the program, unlike a missing file. The caller
// still gets a program name, which can't be used for drawing, and has to delete it.
TEST_F(RendererTest, BrokenShaderPrintsItsLogAndStillReturnsAProgram) {
    std::string dir = makeTempDir();
    std::string badFrag = dir + "/bad.frag";
    // The name oops is declared nowhere, so this stage fails to compile while the vertex stage,
    // taken from the real assets, compiles. The log must then name the bad file and the link, and
    // not mention rect.vert.
    ASSERT_TRUE(writeTextFile(badFrag, "out vec4 c;\nvoid main() { c = vec4(oops); }\n"));
    ::testing::internal::CaptureStdout();
    uint32_t program = compileShader("assets/shaders/rect.vert", badFrag.c_str());
    std::string out = captured();
    EXPECT_NE(program, 0u);
    EXPECT_NE(out.find(badFrag + " result is: 0\nError:\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Program result is: 0\nError:\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("rect.vert"), std::string::npos) << out;
    glDeleteProgram(program);
    drainGlErrors();
}

// ---- GL errors -------------------------------------------------------------------

TEST_F(RendererTest, GlErrorsArePrintedTenTimesThenDrainedSilently) {
    // The count belongs to the renderer, which is shared with the tests before this one, so it is
    // set to 0 to have all ten messages available.
    renderer->glErrorCount = 0;
    std::string want;
    char line[128];
    for (int i = 0; i < 10; i++) {
        snprintf(line, sizeof line, "Gl error: 500(1280) at line %d\n", 100 + i);
        want += line;
    }
    want += "Max gl errors exceeded, no more will be shown\n";

    ::testing::internal::CaptureStdout();
    // Two errors more than are printed. The last two must still be taken from GL, since an error
    // left pending would turn up at a later, unrelated check, and the note about the limit must
    // come just once.
    for (int i = 0; i < 12; i++) {
        glEnable(0xFFFF);  // GL_INVALID_ENUM
        checkGlError(100 + i);
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR) << "check " << i;
    }
    EXPECT_EQ(captured(), want);
    // The counter stops at the limit and doesn't count the two silent errors.
    EXPECT_EQ(renderer->glErrorCount, 10);
}

// ---- Textures --------------------------------------------------------------------

TEST_F(RendererTest, PngTextureKeepsTheImagesTopRowLast) {
    std::vector<uint8_t> rgba(4 * 3 * 4);
    for (int x = 0; x < 4; x++) {
        setPixel(rgba, 4, x, 0, red);
        setPixel(rgba, 4, x, 1, yellow);
        setPixel(rgba, 4, x, 2, blue);
    }
    Texture* t = textureFromPicture("rows.png", 4, 3, rgba);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->width, 4);
    EXPECT_EQ(t->height, 3);
    // Read from GL directly, not through readTexturePixels, because the stored order itself is in
    // question. A row is 4 * 4 = 16 bytes, so bytes 0 to 3 are the first stored row and bytes 32
    // to 35 the third. The image's bottom row, blue, must be stored first.
    std::vector<uint8_t> raw(4 * 3 * 4);
    glBindTexture(GL_TEXTURE_2D, t->glName);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    EXPECT_TRUE(near({raw[0], raw[1], raw[2], raw[3]}, blue, 0, true));
    EXPECT_TRUE(near({raw[32], raw[33], raw[34], raw[35]}, red, 0, true));
    destroyTexture(t);
}

// Bytes that can't be decoded give null and a message, and leave it to the caller to go on.
// loadTexture, tested next, treats the same failure as fatal.
TEST_F(RendererTest, UndecodableBytesGiveNoTexture) {
    const char junk[] = "this is not an image at all";
    ::testing::internal::CaptureStdout();
    Texture* t = textureFromPng((const uint8_t*)junk, (int32_t)sizeof junk);
    EXPECT_EQ(captured(), "Failed to parse png bytes");
    EXPECT_EQ(t, nullptr);
}

TEST_F(RendererTest, LoadingAnUndecodableFileStopsTheProgram) {
    std::string dir = makeTempDir();
    std::string path = dir + "/broken.png";
    ASSERT_TRUE(writeTextFile(path, "not a png"));
    // The two messages follow each other with no line break: the first comes from the decoder, the
    // second from loadTexture, which adds the file's path before the program exits with code 1.
    EXPECT_EXIT(
        {
            dup2(2, 1);
            loadTexture(path.c_str());
        },
        ::testing::ExitedWithCode(1), "Failed to parse png bytesFailed to load image .*broken.png");
}

TEST_F(RendererTest, UpdateTextureReplacesTexelsFromTheOrigin) {
    std::vector<uint8_t> fill(4 * 4 * 4, 0x10);
    Texture* t = createTexture(fill.data(), 4, 4);
    // A 2 x 2 patch in a 4 x 4 texture, with a byte value different from the fill. One texel past
    // the patch in each direction has to keep 0x10, which shows that the size was taken in texels
    // and that the rest wasn't replaced.
    std::vector<uint8_t> patch(2 * 2 * 4, 0xEE);
    updateTexture(t, patch.data(), 2, 2);
    std::vector<uint8_t> raw(4 * 4 * 4);
    glBindTexture(GL_TEXTURE_2D, t->glName);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    EXPECT_EQ(raw[0], 0xEE);                 // texel (0, 0)
    EXPECT_EQ(raw[(1 * 4 + 1) * 4], 0xEE);   // texel (1, 1)
    EXPECT_EQ(raw[(0 * 4 + 2) * 4], 0x10);   // texel (2, 0)
    EXPECT_EQ(raw[(2 * 4 + 0) * 4], 0x10);   // texel (0, 2)
    destroyTexture(t);
}

// The order the driver stores a framebuffer's texels in, as it tells a
// reader of the colour attachment bound for reading.
GLint storedOrder() {
    GLint order = 0;
    glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_FORMAT, &order);
    return order;
}

// Attaches the texture to a temporary framebuffer, since GL reports the order only for a
// framebuffer bound for reading. Only the read binding is changed, so the current draw target
// stays bound; the read binding is left at 0 afterwards.
GLint storedOrderOf(const Texture* t) {
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->glName, 0);
    GLint order = storedOrder();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    return order;
}

// The software rasteriser's fast path takes only blue-green-red-alpha
// sources and targets; RGBA pixels go in and come back out as they were.
TEST_F(RendererTest, TexturesTargetsAndThePictureAreStoredBlueFirst) {
    std::vector<uint8_t> rgba(3 * 2 * 4);
    // Gives 24 different byte values, starting 11, 48, 85, 122. Red and blue differ in each pixel,
    // so exchanged channels can't go unnoticed in the comparison below.
    for (size_t i = 0; i < rgba.size(); i++) rgba[i] = (uint8_t)(i * 37 + 11);
    Texture* image = createTexture(rgba.data(), 3, 2);
    Texture* target = createTexture(nullptr, 16, 8);
    pushTarget(target);
    clearTarget(0.2f, 0.4f, 0.6f, 1.0f);
    popTarget();
    Texture* unused = createTexture(nullptr, 4, 4);
    ensureStorage(unused);
    std::vector<uint8_t> patch(2 * 2 * 4, 0x5A);
    Texture* updated = createTexture(nullptr, 2, 2);
    updateTexture(updated, patch.data(), 2, 2);
    // The four textures get their storage in different ways: from pixels at creation, by use as a
    // target, through ensureStorage, and by an update. Each way has to choose the same order, so a
    // new way of making storage should be added here.
    const Texture* textures[4] = {image, target, unused, updated};
    for (const Texture* t : textures) EXPECT_EQ(storedOrderOf(t), GL_BGRA) << t->width << " x " << t->height;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, plat->pictureFramebuffer);
    EXPECT_EQ(storedOrder(), GL_BGRA) << "the picture";
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);

    std::vector<uint8_t> raw(rgba.size());
    glBindTexture(GL_TEXTURE_2D, image->glName);
    // Asking for RGBA makes GL convert on the way out, so the bytes must equal those handed in
    // although they are stored in another order.
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    EXPECT_EQ(raw, rgba);
    EXPECT_EQ(readTexturePixels(updated), patch);
    for (Texture* t : {image, target, unused, updated}) destroyTexture(t);
}

// ---- Sprites ---------------------------------------------------------------------

struct Probe {
    int x, y;
    Rgba colour;
};

// A row of the sprite table. The callback changes a set of parameters already placed at (100, 50)
// and may also move the camera; the probes then list window pixels and the colours they must have.
struct SpriteCase {
    const char* name;
    void (*setUp)(SpriteParams* p);
    std::vector<Probe> probes;
};

// Tint mixes the texel toward the tint colour by the tint's alpha.
Rgba tinted(Rgba c, uint32_t tint) {
    // Works out the wanted colour independently of the shader, with rounding. For red and
    // 0x88888888 the tint's alpha is 136 / 255, so red becomes 119 + 72.5, rounded to 192, and
    // green and blue become 73. The tint holds alpha in its top byte, then red, green and blue.
    float a = (float)(tint >> 24) / 255.0f;
    auto mix = [a](int v, int t) { return (int)((float)v * (1 - a) + (float)t * a + 0.5f); };
    return {mix(c.r, (tint >> 16) & 0xFF), mix(c.g, (tint >> 8) & 0xFF), mix(c.b, tint & 0xFF),
            255};
}

void PrintTo(const SpriteCase& c, std::ostream* os) {
    *os << c.name;
}

class SpriteTable : public RendererTest, public ::testing::WithParamInterface<SpriteCase> {};

TEST_P(SpriteTable, LandsWhereAndHowItShould) {
    const SpriteCase& c = GetParam();
    Texture* t = makeQuadrantTexture();
    clearTarget(0, 0, 0, 1);
    SpriteParams p = defaultSpriteParams();
    p.x = 100;
    p.y = 50;
    // Called after the common position is set and before the draw, so a case can override any
    // parameter, and a camera change made here already applies to this draw.
    c.setUp(&p);
    drawSprite(t, p);
    Picture pic = readWindow(0, 0, 256, 128);
    savePicture(pic, (std::string("sprite_") + c.name + ".png").c_str(), 3);
    // Three steps of tolerance allow for rounding in blending and tinting. Alpha is ignored, as
    // the probes describe colours over the opaque black ground.
    for (const Probe& probe : c.probes)
        EXPECT_TRUE(near(pic.at(probe.x, probe.y), probe.colour, 3, false))
            << "at (" << probe.x << ", " << probe.y << ")";
    destroyTexture(t);
}

INSTANTIATE_TEST_SUITE_P(
    Placement, SpriteTable,
    ::testing::Values(
        // 32 x 16 at (100, 50), upright: red top-left, blue bottom-left.
        SpriteCase{"upright", [](SpriteParams*) {},
                   {{104, 53, red}, {124, 53, yellow}, {104, 62, blue}, {124, 62, cyan},
                    {100, 50, red}, {131, 65, cyan}, {99, 53, black}, {132, 53, black},
                    {104, 49, black}, {104, 66, black}}},
        // Source rectangle: the right half only, 16 x 16.
        SpriteCase{"rightHalf",
                   [](SpriteParams* p) {
                       p->srcX = 16;
                       p->srcWidth = 16;
                   },
                   {{104, 53, yellow}, {104, 62, cyan}, {115, 62, cyan}, {116, 53, black}}},
        // A quarter turn clockwise about the centre of the left half: red
        // (the top) ends on the right, blue on the left.
        SpriteCase{"rotated",
                   [](SpriteParams* p) {
                       // The 16 x 16 part at (100, 50) turns about its own centre, (108, 58). A
                       // texel 4 above the centre ends 4 to the right of it, at (112, 58), which
                       // must be red. Turned the other way, that place would be blue.
                       p->srcWidth = 16;
                       p->rotation = 90;
                       p->pivotX = 8;
                       p->pivotY = 8;
                   },
                   {{112, 58, red}, {114, 52, red}, {103, 58, blue}, {101, 63, blue},
                    {117, 58, black}, {108, 66, black}}},
        // Offset 10 scaled by 2 moves the picture 20 pixels right; it is 64 wide.
        SpriteCase{"offsetScaled",
                   [](SpriteParams* p) {
                       // The picture runs from x = 120 up to but not including 184. The probes at
                       // 119 and 121, and at 183 and 185, stand on both sides of each edge.
                       p->offsetX = 10;
                       p->scaleX = 2;
                   },
                   {{119, 53, black}, {121, 53, red}, {182, 53, yellow}, {183, 62, cyan},
                    {185, 53, black}}},
        SpriteCase{"darkened", [](SpriteParams* p) { p->tint = 0x88000000; },
                   {{104, 53, tinted(red, 0x88000000)}, {124, 62, tinted(cyan, 0x88000000)}}},
        SpriteCase{"greyed", [](SpriteParams* p) { p->tint = 0x88888888; },
                   {{104, 53, tinted(red, 0x88888888)}, {104, 62, tinted(blue, 0x88888888)}}},
        // Half alpha over black halves the colour.
        SpriteCase{"halfAlpha", [](SpriteParams* p) { p->alpha = 0.5f; },
                   {{104, 53, {128, 0, 0, 255}}, {124, 62, {0, 128, 128, 255}}}},
        // The camera shifts the sprite unless its camera factor is 0.
        SpriteCase{"cameraPinned",
                   [](SpriteParams* p) {
                       // With the default factor, a camera at x = 30 would move the sprite to 70,
                       // as the next case shows. With factor 0 it must stay at 100.
                       renderer->camera.x = 30;
                       p->cameraFactor = 0;
                   },
                   {{100, 50, red}, {99, 53, black}}},
        SpriteCase{"cameraFollowed", [](SpriteParams*) { renderer->camera.x = 30; },
                   {{70, 50, red}, {69, 53, black}, {102, 53, black}}}),
    [](const ::testing::TestParamInfo<SpriteCase>& info) { return std::string(info.param.name); });

TEST_F(RendererTest, SpriteFilterFollowsSmooth) {
    Texture* t = makeQuadrantTexture();
    GLint filter = 0;
    // The same texture is drawn both ways, so the second round shows that the filter is changed on
    // a texture that already had the other one.
    for (bool smooth : {false, true}) {
        SpriteParams p = defaultSpriteParams();
        p.smooth = smooth;
        drawSprite(t, p);
        flushDraws();  // the filter is set when the batch goes out
        glBindTexture(GL_TEXTURE_2D, t->glName);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &filter);
        EXPECT_EQ(filter, smooth ? GL_LINEAR : GL_NEAREST);
    }
    destroyTexture(t);
}

// A target drawn with the sprite draw shows upright, like an image does.
TEST_F(RendererTest, TargetDrawnAsSpriteIsUpright) {
    Texture* target = createTexture(nullptr, 40, 20);
    pushTarget(target);
    clearTarget(0, 0, 0, 0);
    // The band fills only the top quarter of the target, so the content isn't symmetric. Drawn at
    // (10, 10), it covers window rows 10 to 14; the probe in row 12 would be black if the target
    // came out upside down.
    drawRect(0, 0, 40, 5, 0xFFFF0000);  // red band along the top
    popTarget();
    clearTarget(0, 0, 0, 1);
    SpriteParams p = defaultSpriteParams();
    p.x = 10;
    p.y = 10;
    drawSprite(target, p);
    Picture pic = readWindow(0, 0, 64, 40);
    savePicture(pic, "target_upright.png", 4);
    EXPECT_TRUE(near(pic.at(20, 12), red, 0, false));
    EXPECT_TRUE(near(pic.at(20, 24), black, 0, false));
    destroyTexture(target);
}

// ---- Rectangles and circles ------------------------------------------------------

TEST_F(RendererTest, RectCoversExactlyItsPixels) {
    Texture* target = createTexture(nullptr, 64, 64);
    pushTarget(target);
    clearTarget(0, 0, 0, 0);
    // The camera moves the rectangle from x = 15 to x = 10, so columns 10 to 39 and rows 20 to 24
    // are wanted. Each pixel of the target is compared exactly, which also catches an edge that is
    // off by one or softened.
    renderer->camera.x = 5;  // rectangles follow the camera
    drawRect(15, 20, 30, 5, 0xFF336699);
    popTarget();
    Picture pic = readTexture(target);
    savePicture(pic, "rect.png", 4);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) {
            bool inside = x >= 10 && x < 40 && y >= 20 && y < 25;
            Rgba want = inside ? Rgba{0x33, 0x66, 0x99, 255} : Rgba{0, 0, 0, 0};
            ASSERT_TRUE(near(pic.at(x, y), want, 0, true)) << "at (" << x << ", " << y << ")";
        }
    destroyTexture(target);
}

// The scissor takes two corners, not a corner and a size: (-10, 30) to (20, 100) is clamped to (0,
// 30)-(20, 48). Read as a size, the box would end at x = 10 and the check for x below 20 would
// fail.
TEST_F(RendererTest, ScissorLimitsClearsAndDrawsToItsBoxClampedToTheTarget) {
    Texture* target = createTexture(nullptr, 64, 48);
    pushTarget(target);
    clearTarget(0, 0, 0, 0);
    // Counted from the top-left, reaching past the left and bottom edges.
    setScissor(-10, 30, 20, 100);
    clearTarget(1, 0, 0, 1);
    drawRect(0, 0, 64, 48, 0xFF0000FF);
    clearScissor();
    // Drawn far from the box after the scissor is cleared. It appears only if the limit is really
    // gone and not merely replaced by another one.
    drawRect(60, 0, 4, 4, 0xFF00FF00);
    popTarget();
    Picture pic = readTexture(target);
    savePicture(pic, "scissor.png", 4);
    for (int y = 0; y < 48; y++)
        for (int x = 0; x < 64; x++) {
            Rgba want = {0, 0, 0, 0};
            if (x < 20 && y >= 30) want = {0, 0, 255, 255};
            if (x >= 60 && y < 4) want = {0, 255, 0, 255};
            ASSERT_TRUE(near(pic.at(x, y), want, 0, true)) << "at (" << x << ", " << y << ")";
        }
    destroyTexture(target);
}

TEST_F(RendererTest, CircleFillsOnlyTheDiscInsideItsSquare) {
    Texture* target = createTexture(nullptr, 100, 100);
    pushTarget(target);
    clearTarget(0, 0, 0, 0);
    drawCircle(50, 50, 10, 0xFFFFFFFF);
    popTarget();
    Picture pic = readTexture(target);
    savePicture(pic, "circle.png", 4);

    // Adding up the coverage of all pixels measures the area of the disc including its soft edge,
    // which single probes can't do.
    double covered = 0, coveredAlpha = 0;
    for (int y = 0; y < 100; y++)
        for (int x = 0; x < 100; x++) {
            // Over a cleared target the colour channel and the alpha both
            // carry the coverage linearly.
            int a = pic.at(x, y).a;
            covered += pic.at(x, y).r / 255.0;
            coveredAlpha += a / 255.0;
            // White drawn over transparent black leaves a colour multiplied by its alpha, so red
            // and alpha must be equal up to rounding. Colour that had not been multiplied would
            // stay at 255 along the soft edge.
            ASSERT_NEAR(pic.at(x, y).r, a, 1) << "at (" << x << ", " << y << ")";
            if (x < 40 || x >= 60 || y < 40 || y >= 60) {
                ASSERT_EQ(a, 0) << "outside the square at (" << x << ", " << y << ")";
            }
        }
    // Places inside the square but outside the circle. The centre of pixel (42, 42) lies 7.5 from
    // the middle both ways, about 10.6 away and so beyond the radius of 10. Pixel (56, 56) in the
    // next list is about 9.2 away and must be full.
    for (Probe corner : {Probe{40, 40, {}}, Probe{59, 40, {}}, Probe{40, 59, {}}, Probe{59, 59, {}},
                         Probe{42, 42, {}}})
        EXPECT_EQ(pic.at(corner.x, corner.y).a, 0) << corner.x << ", " << corner.y;
    for (Probe inside : {Probe{50, 50, {}}, Probe{41, 50, {}}, Probe{50, 58, {}}, Probe{56, 56, {}}})
        EXPECT_EQ(pic.at(inside.x, inside.y).a, 255) << inside.x << ", " << inside.y;
    // Area of the disc, pi r^2 = 314, not the square's 400.
    EXPECT_NEAR(covered, 314.0, 12.0);
    EXPECT_NEAR(coveredAlpha, 314.0, 12.0);
    destroyTexture(target);
}

// ---- Layers --------------------------------------------------------------------------

struct LayerCase {
    // A row of the composition table: what is drawn into a layer, how the layer is then drawn, and
    // the one pixel wanted at the centre. Both callbacks are plain function pointers, so the
    // lambdas in the table can't capture anything.
    const char* name;
    Rgba ground;                  // opaque colour the layer is composed over
    void (*fill)();               // draws into the cleared 32 x 32 layer
    void (*setUp)(SpriteParams* p);
    Rgba want;                    // the composed centre pixel
};

void PrintTo(const LayerCase& c, std::ostream* os) {
    *os << c.name;
}

class LayerTable : public RendererTest, public ::testing::WithParamInterface<LayerCase> {};

// A layer is drawn into a cleared target, then composed with the sprite draw
// over an opaque ground, as the game composes its layers.
TEST_P(LayerTable, ComposesToTheAlphaItsColoursState) {
    const LayerCase& c = GetParam();
    Texture* layer = createTexture(nullptr, 32, 32);
    Texture* picture = createTexture(nullptr, 32, 32);
    pushTarget(layer);
    // Must be transparent black. Any colour or alpha left in the layer would add to what the case
    // draws and end up in the composed pixel.
    clearTarget(0, 0, 0, 0);
    c.fill();
    popTarget();
    pushTarget(picture);
    clearTarget(c.ground.r / 255.0f, c.ground.g / 255.0f, c.ground.b / 255.0f, 1);
    SpriteParams p = defaultSpriteParams();
    c.setUp(&p);
    drawSprite(layer, p);
    popTarget();
    Picture pic = readTexture(picture);
    // Alpha is checked too: over an opaque ground the result has to stay at 255, however faint the
    // layer is.
    EXPECT_TRUE(near(pic.at(16, 16), c.want, 3, true));
    destroyTexture(layer);
    destroyTexture(picture);
}

// Straight colour c of alpha a over ground g.
int over(int c, int a, int g) {
    // For 255 at alpha 0x88 over 0x40 this gives 136 + 29.9, rounded to 166. The result is an int,
    // so calls can be nested to stack several layers, each step rounding once.
    return (int)(c * a / 255.0 + g * (1 - a / 255.0) + 0.5);
}

const Rgba blackGround = {0, 0, 0, 255};
const Rgba greyGround = {0x40, 0x40, 0x40, 255};
const Rgba whiteGround = {255, 255, 255, 255};

INSTANTIATE_TEST_SUITE_P(
    Composition, LayerTable,
    ::testing::Values(
        // The range circle's colour at its strongest: 0x66 of light over black.
        LayerCase{"circleOverBlack", blackGround, [] { drawCircle(16, 16, 12, 0x66FFFFFF); },
                  [](SpriteParams*) {}, {0x66, 0x66, 0x66, 255}},
        LayerCase{"rectOverGrey", greyGround, [] { drawRect(0, 0, 32, 32, 0x88FF0000); },
                  [](SpriteParams*) {}, {over(255, 0x88, 0x40), over(0, 0x88, 0x40), over(0, 0x88, 0x40), 255}},
        // Two see-through shapes stacked in the layer: "over" twice.
        LayerCase{"stackedOverGrey", greyGround,
                  [] {
                      // Blue first, green over it. The grey ground goes to (32, 32, 160) and then
                      // to (24, 88, 120). Drawing them in the other order would give a different
                      // colour, so the order of the draws is tested as well.
                      drawRect(0, 0, 32, 32, 0x800000FF);
                      drawRect(0, 0, 32, 32, 0x4000FF00);
                  },
                  [](SpriteParams*) {},
                  {over(0, 0x40, over(0, 0x80, 0x40)), over(255, 0x40, over(0, 0x80, 0x40)),
                   over(0, 0x40, over(255, 0x80, 0x40)), 255}},
        // A fade scales the whole layer, colour and coverage alike.
        LayerCase{"fadedOverWhite", whiteGround, [] { drawRect(0, 0, 32, 32, 0xFFFF0000); },
                  [](SpriteParams* p) { p->alpha = 0.5f; }, {255, 128, 128, 255}},
        LayerCase{"fadedSeeThroughOverBlack", blackGround, [] { drawRect(0, 0, 32, 32, 0x80FFFFFF); },
                  [](SpriteParams* p) { p->alpha = 0.5f; }, {64, 64, 64, 255}},
        // A tint moves the covered colour, not the ground under it.
        LayerCase{"tintedSeeThroughOverWhite", whiteGround, [] { drawRect(0, 0, 32, 32, 0x80FFFFFF); },
                  [](SpriteParams* p) { p->tint = 0xFF000000; }, {127, 127, 127, 255}},
        LayerCase{"darkenedOverWhite", whiteGround, [] { drawRect(0, 0, 32, 32, 0xFFFF0000); },
                  [](SpriteParams* p) { p->tint = 0x88000000; },
                  {over(0, 0x88, 255), 0, 0, 255}},
        // Alpha above one makes see-through pixels opaque in their own colour.
        LayerCase{"alphaAboveOne", blackGround, [] { drawRect(0, 0, 32, 32, 0x80FFFFFF); },
                  [](SpriteParams* p) { p->alpha = 2.0f; }, {255, 255, 255, 255}},
        // An image faded into the layer, as the reward pictures fade out.
        LayerCase{"imageFadedIntoLayer", blackGround,
                  [] {
                      // Static, so the texture is made once, when the case first runs, and lives
                      // until the process ends. It can't be destroyed inside the callback, because
                      // nothing there shows that the draw has already gone out.
                      static Texture* image = makeQuadrantTexture();
                      SpriteParams p = defaultSpriteParams();
                      p.y = 8;  // the cyan quarter covers the centre
                      p.alpha = 0.5f;
                      drawSprite(image, p);
                  },
                  [](SpriteParams*) {}, {0, 128, 128, 255}},
        LayerCase{"opaqueUnchanged", whiteGround, [] { drawRect(0, 0, 32, 32, 0xFF336699); },
                  [](SpriteParams* p) { p->alpha = 3.0f; }, {0x33, 0x66, 0x99, 255}}),
    [](const ::testing::TestParamInfo<LayerCase>& info) { return std::string(info.param.name); });

// A layer composed into another layer keeps its strength.
TEST_F(RendererTest, NestedLayersKeepTheirStrength) {
    // Covers the step from one premultiplied layer into another. The circle's 0x66 must arrive
    // unchanged in colour and alpha. If the colour were multiplied by its alpha again on the way,
    // it would fall to about 0x29.
    Texture* inner = createTexture(nullptr, 32, 32);
    Texture* outer = createTexture(nullptr, 32, 32);
    pushTarget(inner);
    clearTarget(0, 0, 0, 0);
    drawCircle(16, 16, 12, 0x66FFFFFF);
    popTarget();
    pushTarget(outer);
    clearTarget(0, 0, 0, 0);
    drawSprite(inner, defaultSpriteParams());
    popTarget();
    EXPECT_TRUE(near(readTexture(outer).at(16, 16), {0x66, 0x66, 0x66, 0x66}, 1, true));
    clearTarget(0, 0, 0, 1);
    drawSprite(outer, defaultSpriteParams());
    EXPECT_TRUE(near(readWindow(0, 0, 32, 32).at(16, 16), {0x66, 0x66, 0x66, 255}, 3, false));
    destroyTexture(inner);
    destroyTexture(outer);
}

// Images keep straight colour; what is drawn into a target is premultiplied.
TEST_F(RendererTest, TexturesKnowWhetherTheirColourIsPremultiplied) {
    Texture* image = makeQuadrantTexture();
    Texture* target = createTexture(nullptr, 8, 8);
    EXPECT_EQ(image->kind, textureStraight);
    EXPECT_EQ(target->kind, textureStraight);
    // Pushing alone, with nothing drawn, changes the kind, because from then on the texture counts
    // as a target. The image, which was never pushed, keeps its kind.
    pushTarget(target);
    popTarget();
    EXPECT_EQ(target->kind, texturePremultiplied);
    EXPECT_EQ(image->kind, textureStraight);
    destroyTexture(image);
    destroyTexture(target);
}

// ---- Touched boxes -------------------------------------------------------------------

// The box around a picture's texels that are not transparent black.
PixelBox drawnBox(const Picture& pic) {
    // Boxes leave out their right and bottom edges, so one texel at (x, y) is the box to (x + 1, y
    // + 1). Starting from an empty box relies on boxUnion ignoring empty boxes; otherwise the
    // result would always stretch to (0, 0).
    PixelBox b = {0, 0, 0, 0};
    for (int y = 0; y < pic.height; y++)
        for (int x = 0; x < pic.width; x++) {
            Rgba c = pic.at(x, y);
            if (c.r == 0 && c.g == 0 && c.b == 0 && c.a == 0) continue;
            b = boxUnion(b, PixelBox{x, y, x + 1, y + 1});
        }
    return b;
}

::testing::AssertionResult inside(PixelBox inner, PixelBox outer) {
    // An empty inner box counts as inside anything, so tests that need something drawn check that
    // separately. Where two boxes must be equal, the tests call this twice with the arguments
    // exchanged.
    if (boxEmpty(inner) || (outer.x0 <= inner.x0 && outer.y0 <= inner.y0 && outer.x1 >= inner.x1 &&
                            outer.y1 >= inner.y1))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << inner.x0 << ", " << inner.y0 << ")-(" << inner.x1 << ", "
                                         << inner.y1 << ") is not inside (" << outer.x0 << ", " << outer.y0
                                         << ")-(" << outer.x1 << ", " << outer.y1 << ")";
}

// A named way of drawing, used by two tests with targets of different sizes: 96 x 64 for the
// touched box and 300 x 200 for the cells. A new case must leave something visible within the
// smaller one.
struct TouchCase {
    const char* name;
    std::function<void(Texture* image)> draw;  // into the pushed 96 x 64 target
};

// The cases pick shapes whose bounds are easy to get wrong: edges between pixels, a negative
// width, parts outside the target, a turned sprite and a scissor. A case that sets a scissor
// clears it again, as the cells test draws another sprite after it.
const TouchCase touchCases[] = {
    {"rectAtFractions", [](Texture*) { drawRect(10.5f, 20.25f, 30, 5, 0xFF336699); }},
    {"rectOfNegativeWidth", [](Texture*) { drawRect(50, 10, -20, 8, 0x80FFFFFF); }},
    {"circle", [](Texture*) { drawCircle(70, 30, 12.5f, 0x44FF0000); }},
    {"rectPastTheEdges", [](Texture*) { drawRect(-20, 50, 200, 40, 0xFF00FF00); }},
    {"spriteTurnedScaledAndMoved",
     [](Texture* image) {
         SpriteParams p = defaultSpriteParams();
         p.x = 40;
         p.y = 20;
         p.rotation = 30;
         p.scaleX = 1.5f;
         p.scaleY = 0.75f;
         p.pivotX = 16;
         p.pivotY = 8;
         p.offsetX = 3;
         drawSprite(image, p);
     }},
    {"spritePartOfTheImage",
     [](Texture* image) {
         SpriteParams p = defaultSpriteParams();
         p.x = 60;
         p.y = 40;
         p.srcX = 16;
         p.srcY = 8;
         p.srcWidth = 16;
         p.srcHeight = 8;
         drawSprite(image, p);
     }},
    {"rectUnderAScissor",
     [](Texture*) {
         setScissor(20, 10, 40, 30);
         drawRect(0, 0, 96, 64, 0xFFFFFFFF);
         clearScissor();
     }},
    {"twoApart",
     [](Texture*) {
         drawRect(2, 2, 4, 4, 0xFFFFFFFF);
         drawCircle(85, 55, 5, 0xFFFFFFFF);
     }},
};

// Whatever is drawn stays inside the target's touched box, which is no more
// than a few pixels larger than what was drawn.
TEST_F(RendererTest, TouchedBoxHoldsEveryDrawnTexelAndLittleMore) {
    Texture* image = makeQuadrantTexture();
    for (const TouchCase& c : touchCases) {
        // A new target for each case, since the touched box only grows from draw to draw and an
        // earlier case would widen the bounds of the next.
        Texture* target = createTexture(nullptr, 96, 64);
        EXPECT_TRUE(boxEmpty(target->touched)) << c.name;
        EXPECT_TRUE(boxEmpty(drawnBox(readTexture(target)))) << c.name << ": a new target starts clear";
        pushTarget(target);
        c.draw(image);
        popTarget();
        PixelBox drawn = drawnBox(readTexture(target));
        EXPECT_FALSE(boxEmpty(drawn)) << c.name;
        // These checks hold the box from both sides: it may miss nothing that was drawn, may be at
        // most 3 pixels larger on each side, and may not leave the target. A box that simply
        // covered the whole target would pass the first and fail the second for small shapes.
        EXPECT_TRUE(inside(drawn, target->touched)) << c.name;
        EXPECT_TRUE(inside(target->touched, grownBox(drawn, 3))) << c.name;
        EXPECT_TRUE(inside(target->touched, PixelBox{0, 0, 96, 64})) << c.name;
        destroyTexture(target);
    }
    destroyTexture(image);
}

TEST_F(RendererTest, ClearsEmptyOrWidenTheTouchedBox) {
    Texture* target = createTexture(nullptr, 96, 64);
    pushTarget(target);
    drawRect(10, 10, 20, 20, 0xFFFFFFFF);
    // Keeps a copy of the box, (10, 10)-(30, 30) or slightly more, to compare with. The first
    // clear reaches only to x = 20, so texels drawn to the right of it remain and the box must not
    // shrink.
    PixelBox drawn = target->touched;
    // A transparent clear of a box that misses part of it keeps it.
    setScissor(0, 0, 20, 64);
    clearTarget(0, 0, 0, 0);
    clearScissor();
    EXPECT_EQ(memcmp(&target->touched, &drawn, sizeof drawn), 0);
    // One that covers it empties it.
    setScissor(5, 5, 40, 40);
    // The box from (5, 5) to (40, 40) contains everything drawn so far, so nothing but transparent
    // black is left and the touched box can be dropped.
    clearTarget(0, 0, 0, 0);
    clearScissor();
    EXPECT_TRUE(boxEmpty(target->touched));
    // A coloured clear touches what it clears.
    setScissor(50, 20, 60, 30);
    clearTarget(0, 0, 0, 1);
    clearScissor();
    EXPECT_TRUE(inside(target->touched, PixelBox{50, 20, 60, 30}));
    EXPECT_TRUE(inside(PixelBox{50, 20, 60, 30}, target->touched));
    clearTarget(1, 1, 1, 1);
    EXPECT_TRUE(inside(PixelBox{0, 0, 96, 64}, target->touched));
    clearTarget(0, 0, 0, 0);
    EXPECT_TRUE(boxEmpty(target->touched));
    // Nothing is drawn while drawing is off, and nothing is marked.
    renderer->drawEnabled = false;
    drawRect(0, 0, 96, 64, 0xFFFFFFFF);
    renderer->drawEnabled = true;
    EXPECT_TRUE(boxEmpty(target->touched));
    popTarget();
    // Updated texels count as touched.
    std::vector<uint8_t> patch(8 * 4 * 4, 0);
    // The patch consists of zeros only. The mark must come from the update itself, since the
    // contents aren't looked at.
    updateTexture(target, patch.data(), 8, 4);
    EXPECT_TRUE(inside(PixelBox{0, 0, 8, 4}, target->touched));
    destroyTexture(target);
}

bool inCells(const CellSet& cells, int x, int y) {
    // Integer division turns a pixel into its cell: with cells of 16, x = 36 is in column 2. The
    // coordinates must not be negative, because -1 / 16 is 0 and would name the first cell.
    return hasCell(&cells, x / cells.cellSize, y / cells.cellSize);
}

// Drawings far apart in a wide target: every texel within a pixel of one
// lies in a marked cell, the cells between them are not marked, and
// clearing what is touched leaves the target clear, cells and all.
TEST_F(RendererTest, CellsHoldEveryDrawnTexelAndLeaveTheGapsOut) {
    Texture* image = makeQuadrantTexture();
    for (const TouchCase& c : touchCases) {
        Texture* target = createTexture(nullptr, 300, 200);
        pushTarget(target);
        c.draw(image);
        // The same far away, rotated, where other cells lie.
        SpriteParams p = defaultSpriteParams();
        p.x = 230;
        p.y = 150;
        p.rotation = 30;
        drawSprite(image, p);
        popTarget();
        Picture pic = readTexture(target);
        for (int y = 0; y < pic.height; y++)
            for (int x = 0; x < pic.width; x++) {
                Rgba px = pic.at(x, y);
                if (px.r == 0 && px.g == 0 && px.b == 0 && px.a == 0) continue;
                for (int dy = -1; dy <= 1; dy++)
                    for (int dx = -1; dx <= 1; dx++) {
                        int nx = x + dx, ny = y + dy;
                        // Neighbours beyond the edge belong to no cell and are skipped before the
                        // division.
                        if (nx < 0 || ny < 0 || nx >= pic.width || ny >= pic.height) continue;
                        ASSERT_TRUE(inCells(target->cells, nx, ny)) << c.name << " at " << nx << ", " << ny;
                    }
            }
        // Two places that none of the drawings comes near. The tightest is the wide rectangle,
        // which ends at y = 90, only ten rows above (150, 100), so larger cells or wider margins
        // could make this check fail.
        EXPECT_FALSE(inCells(target->cells, 150, 100)) << c.name;
        EXPECT_FALSE(inCells(target->cells, 20, 180)) << c.name;
        // clearTouched works on the current target, so the texture has to be pushed again.
        // Afterwards the pixels, the touched box and the cells must agree that nothing is there; a
        // mark left behind would only cost time, a texel left behind would show.
        pushTarget(target);
        clearTouched();
        popTarget();
        EXPECT_TRUE(boxEmpty(drawnBox(readTexture(target)))) << c.name;
        EXPECT_TRUE(boxEmpty(target->touched)) << c.name;
        EXPECT_TRUE(noCells(&target->cells)) << c.name;
        destroyTexture(target);
    }
    destroyTexture(image);
}

// A layer drawn over the boxes of its cells leaves the same picture as
// drawn whole, over a see-through ground and an opaque one alike.
TEST_F(RendererTest, LayerDrawnByItsCellsEqualsTheLayerDrawnWhole) {
    Texture* image = makeQuadrantTexture();
    Texture* layer = createTexture(nullptr, 300, 200);
    pushTarget(layer);
    // Three see-through shapes in separate parts of the layer. Being see-through matters: a texel
    // drawn twice would come out stronger, which an opaque shape would hide.
    drawRect(3, 5, 40, 7, 0x80FF8000);
    drawCircle(250, 40, 20, 0xC00080FF);
    SpriteParams p = defaultSpriteParams();
    p.x = 120;
    p.y = 140;
    p.rotation = 45;
    p.alpha = 0.7f;
    drawSprite(image, p);
    popTarget();
    PixelBox boxes[maxCellBoxes];
    int32_t count = cellBoxes(&layer->cells, boxes);
    // With a single box both ways of drawing would be nearly the same, and the comparison would
    // prove little. The shapes lie far enough apart to need several.
    EXPECT_GT(count, 1);
    for (float groundAlpha : {0.5f, 1.0f}) {
        Picture pictures[2];
        for (int way = 0; way < 2; way++) {
            Texture* picture = createTexture(nullptr, 300, 200);
            pushTarget(picture);
            clearTarget(0.25f, 0.5f, 0.75f, groundAlpha);
            if (way == 0) {
                drawLayer(layer, PixelBox{0, 0, 300, 200});
            } else {
                drawLayerBoxes(layer, boxes, count);
            }
            popTarget();
            pictures[way] = readTexture(picture);
            destroyTexture(picture);
        }
        // The pictures must match byte for byte. This holds only if the boxes don't overlap, which
        // would blend texels twice, and if together they cover all that the layer contains.
        EXPECT_EQ(pictures[0].rgba, pictures[1].rgba) << "ground alpha " << groundAlpha;
    }
    destroyTexture(layer);
    destroyTexture(image);
}

// clearTouched leaves a target as clear as a whole clear would, partly
// scissored or not.
// The cells a composition would take from the target now, taken.
std::vector<int> takenCells(Texture* t) {
    // Starts with an empty set of the target's size, to which takeChanges adds the changed cells.
    // Taking also resets the target's record, so a second call with no drawing between gives an
    // empty list.
    CellSet set = emptyCells(t->width, t->height);
    takeChanges(t, &set);
    std::vector<int> cells;
    // Cells are gathered row by row, so the numbers come out in rising order and can be compared
    // directly with the lists in the cases.
    for (int r = 0; r < set.rows; r++)
        for (int c = 0; c < set.columns; c++)
            if (hasCell(&set, c, r)) cells.push_back(r * set.columns + c);
    return cells;
}

// 16-pixel cells of a 128 x 64 target, 8 to a row: cell (c, r) is r * 8 + c.
// Each case starts just after a take, from the ground of an opaque clear.
TEST_F(RendererTest, ChangesHoldWhatDiffersFromTheLastTake) {
    struct Case {
        const char* name;
        std::function<void()> since;  // drawn into the target since the take
        std::vector<int> changed;
    };
    // Cell 9 is column 1, row 1, where a blue square was taken; covering it with the ground
    // changes that cell and no other. A draw at x = 36 to 44 lies in cell 2, one at 36 to 52 in
    // cells 2 and 3, and one at (100, 52) in column 6, row 3, which is cell 30.
    const Case cases[] = {
        {"nothing", [] {}, {}},
        {"a draw", [] { drawRect(36, 4, 8, 8, 0xFFFF0000); }, {2}},
        {"a draw over two cells", [] { drawRect(36, 4, 16, 8, 0xFFFF0000); }, {2, 3}},
        {"the ground again, over the taken draw", [] { clearTarget(0.2f, 0.4f, 0.6f, 1); }, {9}},
        // The screens do so: the layer cleared, then the ground.
        {"a clear first, then the ground", [] {
             clearTarget(0, 0, 0, 0);
             clearTarget(0.2f, 0.4f, 0.6f, 1);
         }, {9}},
        {"the ground again and a draw", [] {
             clearTarget(0.2f, 0.4f, 0.6f, 1);
             drawRect(100, 52, 4, 4, 0xFF00FF00);
         }, {9, 30}},
        {"a draw wiped by the ground", [] {
             drawRect(100, 52, 4, 4, 0xFF00FF00);
             clearTarget(0.2f, 0.4f, 0.6f, 1);
         }, {9}},
        {"another ground", [] { clearTarget(0.6f, 0.4f, 0.2f, 1); },
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28,
          29, 30, 31}},
        {"the ground in a box missing the taken draw", [] {
             // The box covers columns 4 to 7, which already show this same ground. Clearing them
             // again changes nothing, and cell 9 lies outside the box, so the list stays empty.
             setScissor(64, 0, 128, 64);
             clearTarget(0.2f, 0.4f, 0.6f, 1);
             clearScissor();
         }, {}},
        {"another colour in a box", [] {
             setScissor(64, 0, 96, 16);
             clearTarget(1, 1, 1, 1);
             clearScissor();
         }, {4, 5}},
    };
    Texture* target = createTexture(nullptr, 128, 64);
    for (const Case& c : cases) {
        pushTarget(target);
        // One target serves all the cases. The whole clear, the square and a take whose result is
        // ignored bring it back to the same known state, so the cases don't depend on their order.
        clearTarget(0.2f, 0.4f, 0.6f, 1);
        // Drawn over the ground before the take: cell (1, 1).
        drawRect(20, 20, 6, 6, 0xFF0000FF);
        popTarget();
        takenCells(target);
        pushTarget(target);
        c.since();
        popTarget();
        EXPECT_EQ(takenCells(target), c.changed) << c.name;
        EXPECT_TRUE(takenCells(target).empty()) << c.name << ": taken once";
    }
    // Texels updated from pixels change where they land.
    std::vector<uint8_t> patch(20 * 4 * 4, 0x40);
    // The patch is 20 texels wide and 4 high, placed at the origin, so it reaches past column 15
    // into the second cell of the first row.
    updateTexture(target, patch.data(), 20, 4);
    EXPECT_EQ(takenCells(target), (std::vector<int>{0, 1}));
    destroyTexture(target);
}

TEST_F(RendererTest, ClearingTheTouchedBoxLeavesTheTargetClear) {
    struct Case {
        const char* name;
        PixelBox drawn;
    };
    // The drawings cover a small part, nearly all, and a corner of the target, so that clearing by
    // parts and clearing as a whole would both be met if clearTouched chooses by size.
    const Case cases[] = {{"small", {3, 4, 9, 12}}, {"most", {0, 2, 90, 60}}, {"corner", {80, 50, 96, 64}}};
    for (const Case& c : cases) {
        Texture* target = createTexture(nullptr, 96, 64);
        pushTarget(target);
        clearTarget(0.5f, 0.5f, 0.5f, 0.5f);
        clearTarget(0, 0, 0, 0);
        drawRect((float)c.drawn.x0, (float)c.drawn.y0, (float)(c.drawn.x1 - c.drawn.x0),
                 (float)(c.drawn.y1 - c.drawn.y0), 0xFFFFFFFF);
        // The circle is centred on the rectangle's corner and so sticks out beyond it, partly past
        // the target's edge in some cases. The touched area must include that part too.
        drawCircle((float)c.drawn.x0, (float)c.drawn.y0, 3, 0x80FF0000);
        clearTouched();
        EXPECT_TRUE(boxEmpty(target->touched)) << c.name;
        // If the clear is limited by a scissor on the way, that limit must be gone afterwards, or
        // the next draws would be cut off.
        EXPECT_FALSE(renderer->scissorOn) << c.name;
        popTarget();
        EXPECT_TRUE(boxEmpty(drawnBox(readTexture(target)))) << c.name;
        destroyTexture(target);
    }
}

// Opaque boxes hold only opaque texels: opaque clears and rectangles make
// them, a transparent clear or an update across them drops them.
TEST_F(RendererTest, OpaqueBoxFollowsClearsOpaqueRectanglesAndUpdates) {
    Texture* target = createTexture(nullptr, 96, 64);
    EXPECT_TRUE(boxEmpty(target->opaque));
    // The revision is compared only for being different, not for how much it moved. It must change
    // with each alteration of the contents and stay the same when they are merely read.
    uint32_t revision = target->revision;
    pushTarget(target);
    clearTarget(0.2f, 0.2f, 0.2f, 1);
    EXPECT_TRUE(inside(PixelBox{0, 0, 96, 64}, target->opaque));
    EXPECT_NE(target->revision, revision);
    revision = target->revision;
    drawCircle(30, 30, 10, 0x40FFFFFF);
    EXPECT_TRUE(inside(PixelBox{0, 0, 96, 64}, target->opaque)) << "blending over keeps alpha at one";
    EXPECT_NE(target->revision, revision);
    // A hole in the middle can't be described by one box, so the opaque box is given up
    // altogether. An empty box is the cautious answer: it claims nothing about the texels that are
    // still opaque.
    setScissor(10, 10, 20, 20);
    clearTarget(0, 0, 0, 0);
    clearScissor();
    EXPECT_TRUE(boxEmpty(target->opaque));

    clearTarget(0, 0, 0, 0);
    struct Case {
        const char* name;
        float x, y, w, h;
        uint32_t colour;
        PixelBox sure;  // empty: no opaque box
    };
    // A pixel is filled when its centre lies inside. The rectangle from 40.3 to 50.8 fills columns
    // 40 to 50, and from 2.7 to 8.9 rows 3 to 8, which gives (40, 3)-(51, 9). Alpha 0xFE is one
    // step short of opaque and must give no box.
    const Case cases[] = {
        {"whole pixels", 5, 6, 20, 10, 0xFF112233, {5, 6, 25, 16}},
        {"fractions", 40.3f, 2.7f, 10.5f, 6.2f, 0xFF112233, {40, 3, 51, 9}},
        {"see-through", 60, 30, 20, 20, 0xFE112233, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        clearTarget(0, 0, 0, 0);
        drawRect(c.x, c.y, c.w, c.h, c.colour);
        if (boxEmpty(c.sure)) {
            EXPECT_TRUE(boxEmpty(target->opaque)) << c.name;
            continue;
        }
        EXPECT_TRUE(inside(c.sure, target->opaque)) << c.name;
        EXPECT_TRUE(inside(target->opaque, c.sure)) << c.name;
    }
    // Every texel of the box is opaque.
    PixelBox fractions = cases[1].sure;
    clearTarget(0, 0, 0, 0);
    drawRect(cases[1].x, cases[1].y, cases[1].w, cases[1].h, cases[1].colour);
    popTarget();
    Picture pic = readTexture(target);
    for (int y = fractions.y0; y < fractions.y1; y++)
        for (int x = fractions.x0; x < fractions.x1; x++) ASSERT_EQ(pic.at(x, y).a, 255) << x << "," << y;
    revision = target->revision;
    readTexture(target);
    EXPECT_EQ(target->revision, revision) << "reading changes nothing";
    // The patch covers columns 0 to 47 and rows 0 to 3. It meets the opaque box only in row 3,
    // from column 40 on, and this small overlap with transparent texels is enough to drop the box.
    std::vector<uint8_t> patch(48 * 4 * 4, 0);
    updateTexture(target, patch.data(), 48, 4);
    EXPECT_TRUE(boxEmpty(target->opaque));
    EXPECT_NE(target->revision, revision);
    destroyTexture(target);
}

// A layer drawn with drawLayer equals the same layer drawn by drawSprite at
// default parameters inside the box, and leaves the rest alone; an opaque
// layer replaces what lay below, copied over without a draw.
TEST_F(RendererTest, LayerDrawEqualsASpriteDrawInsideItsBox) {
    Texture* image = makeQuadrantTexture();
    // The cases vary what decides how drawLayer works: whether the layer is opaque, how much of it
    // is asked for, a scissor already in place, and a camera moved by whole pixels, which shifts
    // the layer without mixing neighbouring texels.
    struct Case {
        const char* name;
        bool opaque;
        PixelBox box;
        bool scissored;  // a scissor already limits the draw to (0, 0)-(60, 50)
        float cameraX, cameraY;
    };
    const Case cases[] = {
        {"see-through whole", false, {0, 0, 96, 64}, false, 0, 0},
        {"see-through part", false, {10, 5, 50, 40}, false, 0, 0},
        {"opaque whole", true, {0, 0, 96, 64}, false, 0, 0},
        {"opaque part under a scissor", true, {30, 20, 90, 60}, true, 0, 0},
        {"opaque, the camera moved by whole pixels", true, {0, 0, 96, 64}, false, 7, -3},
        {"see-through, the camera moved by whole pixels", false, {0, 0, 96, 64}, false, -5, 4},
    };
    for (const Case& c : cases) {
        // The former case may have left the camera moved, and the layer itself must be drawn
        // unshifted.
        renderer->camera = Rect{0, 0, 1280, 720};
        Texture* layer = createTexture(nullptr, 96, 64);
        pushTarget(layer);
        clearTarget(0.1f, 0.3f, 0.2f, c.opaque ? 1.0f : 0.0f);
        drawCircle(40, 30, 20, 0x80FF8040);
        SpriteParams p = defaultSpriteParams();
        p.x = 20;
        p.y = 10;
        p.alpha = 0.6f;
        drawSprite(image, p);
        drawRect(70, 40, 20, 20, 0xFF2040FF);
        popTarget();
        EXPECT_EQ(boxContains(layer->opaque, PixelBox{0, 0, 96, 64}), c.opaque) << c.name;

        Texture* bySprite = createTexture(nullptr, 96, 64);
        Texture* byLayer = createTexture(nullptr, 96, 64);
        // Both targets get the same ground. The one for the sprite must come first and stops
        // there, because the second round moves the camera, which would shift its ground
        // rectangle.
        for (Texture* t : {bySprite, byLayer}) {
            pushTarget(t);
            clearTarget(0.9f, 0.5f, 0.1f, 1);
            drawRect(0, 0, 48, 64, 0x80203040);
            if (t == bySprite) {
                popTarget();
                continue;
            }
            if (c.scissored) setScissor(0, 0, 60, 50);
            renderer->camera.x = c.cameraX;
            renderer->camera.y = c.cameraY;
            // Sends out the ground's draws first, so that the counter compared below sees nothing
            // but the layer's own.
            flushDraws();
            int64_t calls = renderer->batch.drawCalls;
            drawLayer(layer, c.box);
            flushDraws();
            // A see-through layer costs exactly one draw call. An opaque one must cost none, which
            // shows that it was copied; equal pixels alone would not reveal that a draw was used
            // instead.
            EXPECT_EQ(renderer->batch.drawCalls, calls + (c.opaque ? 0 : 1)) << c.name;
            EXPECT_EQ(renderer->scissorOn, c.scissored) << c.name << ": the scissor is as it was";
            if (c.scissored) {
                EXPECT_TRUE(inside(renderer->scissor, PixelBox{0, 0, 60, 50}) &&
                            inside(PixelBox{0, 0, 60, 50}, renderer->scissor))
                    << c.name;
                clearScissor();
            }
            popTarget();
        }
        // Keeps the ground as it was before the sprite draw covers it. Outside the box, drawLayer
        // must have left exactly these pixels.
        Picture below = readTexture(bySprite);
        pushTarget(bySprite);
        // The camera is still where the loop above left it, so the reference sprite is shifted
        // just as the layer was. It is reset only after this draw.
        drawSprite(layer, defaultSpriteParams());
        popTarget();
        renderer->camera = Rect{0, 0, 1280, 720};
        Picture want = readTexture(bySprite);
        Picture got = readTexture(byLayer);
        // The layer reaches only so far once moved.
        PixelBox lies = {(int32_t)-c.cameraX, (int32_t)-c.cameraY, 96 - (int32_t)c.cameraX, 64 - (int32_t)c.cameraY};
        // Only where the asked box, the scissor and the shifted layer overlap may anything change.
        // For the scissored case this is (30, 20)-(60, 50). With the camera at (7, -3) the layer
        // lies at (-7, 3)-(89, 67), so rows 0 to 2 keep the ground.
        PixelBox box = boxIntersection(c.scissored ? boxIntersection(c.box, PixelBox{0, 0, 60, 50}) : c.box, lies);
        int wrong = 0;
        for (int y = 0; y < 64; y++)
            for (int x = 0; x < 96; x++) {
                bool in = x >= box.x0 && x < box.x1 && y >= box.y0 && y < box.y1;
                Rgba w = in ? want.at(x, y) : below.at(x, y);
                Rgba g = got.at(x, y);
                // Wrong pixels are counted and reported once for each case, instead of up to 6144
                // separate failures.
                wrong += w.r != g.r || w.g != g.g || w.b != g.b || w.a != g.a;
            }
        EXPECT_EQ(wrong, 0) << c.name;
        if (c.opaque) {
            // Copying an opaque layer makes the target opaque there too, and the record must say
            // so, or a later composition could not make use of it.
            EXPECT_TRUE(inside(box, byLayer->opaque)) << c.name;
        }
        for (Texture* t : {layer, bySprite, byLayer}) destroyTexture(t);
    }
    destroyTexture(image);
}

// ---- Tile map ----------------------------------------------------------------------

const Rgba tileColours[8] = {{200, 40, 40, 255},  {40, 200, 40, 255},  {40, 40, 200, 255},
                             {200, 200, 40, 255}, {200, 40, 200, 255}, {40, 200, 200, 255},
                             {120, 80, 30, 255},  {90, 90, 90, 255}};
const Rgba white = {255, 255, 255, 255};

// 32 x 16 tileset of 8 x 8 tiles, four to a row; each tile has a white top row.
Texture* makeTileset() {
    std::vector<uint8_t> rgba(32 * 16 * 4);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 32; x++) {
            // Tiles are numbered along the rows from 0: pixel (20, 9) is in tile 1 * 4 + 2 = 6.
            // The white top row makes a tile drawn upside down visible, which a single colour
            // would not.
            int tile = (y / 8) * 4 + x / 8;
            setPixel(rgba, 32, x, y, y % 8 == 0 ? white : tileColours[tile]);
        }
    return textureFromPicture("tileset.png", 32, 16, rgba);
}

TEST_F(RendererTest, TilemapDrawsEachCellsTile) {
    Texture* tileset = makeTileset();
    Texture* target = createTexture(nullptr, 48, 24);
    // 5 x 2 cells; 0 is empty, 0x10005 carries junk above the low 16 bits.
    const int32_t ids[10] = {1, 0, 0x10005, 8, 2, 4, 7, 0, 3, 6};
    pushTarget(target);
    clearTarget(0, 0, 0, 0);
    // The arguments are the size drawn, 40 x 16, the tile size, 8 x 8, and the map size, 5 x 2
    // cells. The target is 8 pixels larger each way, so that drawing beyond the map would be
    // noticed.
    drawTilemap(tileset, 40, 16, 8, 8, 5, 2, ids);
    popTarget();
    Picture pic = readTexture(target);
    savePicture(pic, "tilemap.png", 8);
    for (int cell = 0; cell < 10; cell++) {
        int cx = (cell % 5) * 8, cy = (cell / 5) * 8;
        // Follows the rule the map uses: only the low 16 bits count, 0 draws nothing, and id n
        // shows tile n - 1. So 0x10005 is id 5 and takes the colour at index 4.
        int id = ids[cell] & 0xFFFF;
        Rgba body = id ? tileColours[id - 1] : Rgba{0, 0, 0, 0};
        Rgba top = id ? white : Rgba{0, 0, 0, 0};
        // Two points in the body and one in the top row tell whether the right tile is there,
        // whether it fills its cell to the last pixel, and whether it stands upright.
        EXPECT_TRUE(near(pic.at(cx + 3, cy + 4), body, 0, true)) << "cell " << cell;
        EXPECT_TRUE(near(pic.at(cx + 7, cy + 7), body, 0, true)) << "cell " << cell;
        EXPECT_TRUE(near(pic.at(cx + 3, cy), top, 0, true)) << "cell " << cell;
    }
    // Nothing beyond the map.
    EXPECT_EQ(pic.at(41, 4).a, 0);
    EXPECT_EQ(pic.at(4, 17).a, 0);
    destroyTexture(target);
    destroyTexture(tileset);
}

// ---- Selection glow ------------------------------------------------------------------

// The tower's glow: outline, copy, vertical blur, horizontal blur, draw.
TEST_F(RendererTest, GlowChainSurroundsAnAsymmetricShapeUpright) {
    // Three textures are enough for five passes, because each pass reads one and writes another,
    // and a texture is used again only when its contents have been passed on. A texture must not
    // be read while it is the target.
    Texture* scratch[3];
    for (Texture*& t : scratch) t = createTexture(nullptr, 1280, 720);
    Texture* result = createTexture(nullptr, 1280, 720);

    // An L: a bar down from (100, 100) and a foot to the right at the bottom.
    pushTarget(scratch[0]);
    clearTarget(0, 0, 0, 0);
    // The L is asymmetric both ways, so a pass that mirrors its input puts the foot somewhere else
    // and the probes below find it.
    drawRect(100, 100, 10, 60, 0xFFFF8800);
    drawRect(100, 150, 40, 10, 0xFFFF8800);
    popTarget();

    pushTarget(scratch[1]);
    clearTarget(0, 0, 0, 0);
    drawOutline(scratch[0], 0xFFFFFFFF, 2.0f);
    popTarget();
    // Read now, because the vertical blur further down draws into this same texture and overwrites
    // the outline.
    Picture outline = readTexture(scratch[1]);

    pushTarget(scratch[2]);
    clearTarget(0, 0, 0, 0);
    // The outline is copied so that its own texture becomes free for the vertical blur, which
    // reads the copy. The horizontal blur then reads that result and writes over the copy.
    drawSprite(scratch[1], defaultSpriteParams());
    popTarget();
    pushTarget(scratch[1]);
    clearTarget(0, 0, 0, 0);
    drawBlurY(scratch[2]);
    popTarget();
    pushTarget(scratch[2]);
    clearTarget(0, 0, 0, 0);
    drawBlurX(scratch[1]);
    popTarget();

    pushTarget(result);
    clearTarget(0, 0, 0, 0);
    drawSprite(scratch[2], defaultSpriteParams());
    popTarget();
    Picture glow = readTexture(result);

    // The picture as the game shows it: the shape, then its glow.
    clearTarget(0.1f, 0.1f, 0.15f, 1);
    // This part draws to the window only for the saved picture. The checks below use the outline
    // and the glow read from their textures, where the cleared ground is transparent and alpha
    // alone tells what was drawn.
    drawSprite(scratch[0], defaultSpriteParams());
    drawSprite(scratch[2], defaultSpriteParams());
    Picture shown = readWindow(80, 80, 80, 100);
    savePicture(shown, "glow_window.png", 4);
    Picture ring = outline;
    savePicture(ring, "glow_outline.png");

    // Outline pass: a ring of width 2 outside the shape, nothing inside.
    struct Spot {
        int x, y;
        bool lit;
    };
    // The bar's left edge is at x = 100, so columns 99 and 98 are lit and 97 is not; the other
    // sides follow the same count. (141, 105) would be lit if the foot were mirrored to the top,
    // and (105, 130) lies inside the shape, where the outline must leave nothing.
    const Spot ringSpots[] = {
        {99, 130, true},   {98, 130, true},   {97, 130, false},  {110, 130, true},
        {111, 130, true},  {112, 130, false}, {105, 99, true},   {105, 98, true},
        {105, 97, false},  {140, 155, true},  {141, 155, true},  {142, 155, false},
        {125, 149, true},  {125, 148, true},  {125, 147, false}, {120, 161, true},
        {120, 162, false}, {141, 105, false}, {105, 130, false}, {101, 101, false},
        {130, 155, false}, {125, 140, false}};
    for (const Spot& s : ringSpots) {
        Rgba c = outline.at(s.x, s.y);
        if (s.lit) {
            EXPECT_TRUE(near(c, white, 0, true)) << "ring at (" << s.x << ", " << s.y << ")";
        } else {
            EXPECT_EQ(c.a, 0) << "ring at (" << s.x << ", " << s.y << ")";
        }
    }

    // After the blurs the halo still hugs the L where it stands, not mirrored.
    const Spot haloSpots[] = {{98, 130, true},   {111, 130, true},  {105, 98, true},
                              {120, 161, true},  {141, 155, true},  {125, 149, true},
                              {142, 105, false}, {120, 110, false}, {88, 130, false},
                              {152, 155, false}, {105, 172, false}};
    for (const Spot& s : haloSpots) {
        Rgba c = glow.at(s.x, s.y);
        if (s.lit) {
            // Any alpha above 0 will do, since how strong the halo is depends on the blur. Its
            // place is what matters here.
            EXPECT_GT(c.a, 0) << "halo at (" << s.x << ", " << s.y << ")";
        } else {
            EXPECT_EQ(c.a, 0) << "halo at (" << s.x << ", " << s.y << ")";
        }
    }
    for (Texture* t : scratch) destroyTexture(t);
    destroyTexture(result);
}

}  // namespace
