// Sprite sheet parsing, animations, frame placement and reloading.
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "game/sim/game.h"
#include "game/view/sprites.h"
#include "game/view/view.h"
#include "plat/plat.h"
#include "testutil.h"

namespace {

// The path is relative, so the tests must run from the directory that holds tests/. Later
// expectations count on this text: 30 frames of three lines each, 13 animation names, and a final
// line feed so that records can be appended directly.
std::string fixtureText() {
    return readTextFile("tests/data/sheet.spr");
}

// Builds one three-line record: the name, then srcX srcY srcWidth srcHeight, then offsetX offsetY
// fullWidth fullHeight. Only srcX varies, so a test can tell appended frames apart by x.
std::string frameText(const std::string& name, int32_t x) {
    return name + "\n" + std::to_string(x) + " 0 8 8\n0 0 8 8\n";
}

// Parses text and keeps the sheet for the test; frees it afterwards.
struct ParsedSheet {
    // Starts zeroed, so the destructor has null tables to work on when a parse is rejected.
    SpriteSheet sheet = {};
    bool ok = false;
    std::string output;

    // Stdout is captured only around the parse, so output holds just the parser's message.
    // GoogleTest allows one stdout capture at a time, so don't construct this while another
    // capture is open.
    explicit ParsedSheet(const std::string& text) {
        ::testing::internal::CaptureStdout();
        // The length is passed explicitly, which lets tests hand over text that stops without a
        // line feed.
        ok = parseSpriteSheet("test.spr", text.data(), (int32_t)text.size(), &sheet);
        output = ::testing::internal::GetCapturedStdout();
    }
    // Pointers obtained from the sheet, including those returned by anim, are dead once this
    // object leaves scope.
    ~ParsedSheet() { freeSpriteTables(&sheet); }

    // Linear search by exact name. The result points into the sheet's own table, so it can be
    // compared by address with a slot pointer; nullptr means no such animation.
    const Animation* anim(const char* name) const {
        for (int32_t i = 0; i < sheet.animationCount; i++) {
            if (strcmp(sheet.animations[i].name, name) == 0) return &sheet.animations[i];
        }
        return nullptr;
    }
};

// Copies the indices into a vector so that length and order are compared in one EXPECT_EQ. The
// animation must not be null, so callers assert that first.
std::vector<int32_t> indicesOf(const Animation* a) {
    return std::vector<int32_t>(a->frameIndices, a->frameIndices + a->frameCount);
}

}  // namespace

TEST(SpriteSheetParse, ReadsEveryFieldOfEveryFrame) {
    ParsedSheet p(fixtureText());
    ASSERT_TRUE(p.ok) << p.output;
    ASSERT_EQ(p.sheet.frameCount, 30);
    for (int32_t i = 0; i < p.sheet.frameCount; i++) EXPECT_EQ(p.sheet.frames[i].index, i);
    const SpriteFrame& first = p.sheet.frames[0];
    EXPECT_STREQ(first.name, "enemy/enemy1_0");
    const SpriteFrame& last = p.sheet.frames[29];
    EXPECT_STREQ(last.name, "tower/tower1_");
    // The eight numbers of this record all differ, so a parser that swapped two fields would fail
    // here.
    EXPECT_EQ(last.srcX, 200);
    EXPECT_EQ(last.srcY, 8);
    EXPECT_EQ(last.srcWidth, 33);
    EXPECT_EQ(last.srcHeight, 20);
    EXPECT_EQ(last.offsetX, 2);
    EXPECT_EQ(last.offsetY, 3);
    EXPECT_EQ(last.fullWidth, 37);
    EXPECT_EQ(last.fullHeight, 26);
    EXPECT_EQ(p.sheet.frames[5].srcX, 40);
}

TEST(SpriteSheetParse, FinalLineFeedMakesNoDifference) {
    std::string with = fixtureText();
    // Guards the next step: without a final line feed, removing the last character would cut a
    // digit and the test would compare different data.
    ASSERT_EQ(with.back(), '\n');
    std::string without = with.substr(0, with.size() - 1);
    ParsedSheet a(with);
    ParsedSheet b(without);
    ASSERT_TRUE(a.ok);
    ASSERT_TRUE(b.ok) << b.output;
    ASSERT_EQ(a.sheet.frameCount, b.sheet.frameCount);
    ASSERT_EQ(a.sheet.animationCount, b.sheet.animationCount);
    for (int32_t i = 0; i < a.sheet.frameCount; i++) {
        const SpriteFrame& x = a.sheet.frames[i];
        const SpriteFrame& y = b.sheet.frames[i];
        EXPECT_STREQ(x.name, y.name);
        // Compares nine consecutive int32_t members starting at srcX, so it depends on the member
        // order of SpriteFrame. Adding or moving members there means checking this count again.
        EXPECT_EQ(memcmp(&x.srcX, &y.srcX, sizeof(int32_t) * 9), 0) << x.name;
    }
}

TEST(SpriteSheetParse, EmptyLineEndsTheParse) {
    // The fixture already ends its last line, so one more line feed makes an empty line. The
    // record after it is well formed, which shows that the empty line stops the parse and not an
    // error.
    std::string text = fixtureText() + "\n" + frameText("after", 0);
    ParsedSheet p(text);
    ASSERT_TRUE(p.ok) << p.output;
    EXPECT_EQ(p.sheet.frameCount, 30);
    // Checks that frameCount covers only filled entries, with no nameless one made from the empty
    // line.
    for (int32_t i = 0; i < p.sheet.frameCount; i++) EXPECT_NE(p.sheet.frames[i].name, nullptr);
}

struct GroupCase {
    const char* animation;
    std::vector<int32_t> indices;
};

TEST(SpriteSheetParse, GroupsFramesByPrefixInFileOrder) {
    ParsedSheet p(fixtureText());
    ASSERT_TRUE(p.ok);
    // The animation name is the frame name up to its last underscore. The interleaved a and b
    // frames show that a group need not be contiguous: a holds 25 and 27, b holds 26.
    const GroupCase cases[] = {
        {"enemy/enemy1", {0, 1, 2, 3}},
        {"tower/tower3", {11, 12, 13, 14, 15, 16}},
        {"coin", {24}},               // no underscore: the whole name
        {"a", {25, 27}},              // a_1, b_1, a_2
        {"b", {26}},
        {"tower/damage_2", {28}},     // up to the last underscore
        {"tower/tower1", {29}},       // trailing underscore, no number
    };
    for (const GroupCase& c : cases) {
        const Animation* a = p.anim(c.animation);
        ASSERT_NE(a, nullptr) << c.animation;
        EXPECT_EQ(indicesOf(a), c.indices) << c.animation;
    }
    // Cutting tower/damage_2 at its first underscore would create this name, and treating the
    // slash as a separator would create the next one.
    EXPECT_EQ(p.anim("tower/damage"), nullptr);
    EXPECT_EQ(p.anim("tower"), nullptr);
    // Distinct names in order of first appearance.
    EXPECT_EQ(p.sheet.animationCount, 13);
    // Eight distinct names come before coin, so it lands at position 8. The order is by first
    // appearance: a precedes b even though a second frame of a follows b.
    EXPECT_STREQ(p.sheet.animations[8].name, "coin");
    EXPECT_STREQ(p.sheet.animations[9].name, "a");
    EXPECT_STREQ(p.sheet.animations[10].name, "b");
}

TEST(SpriteSheetParse, FramesPlayInFileOrderNotSuffixOrder) {
    // spin_2 is written first and becomes frame 30, spin_1 becomes 31. Sorting by the number in
    // the name would give 31, 30.
    std::string text = fixtureText() + frameText("spin_2", 0) + frameText("spin_1", 8);
    ParsedSheet p(text);
    ASSERT_TRUE(p.ok);
    const Animation* a = p.anim("spin");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(indicesOf(a), (std::vector<int32_t>{30, 31}));
}

struct SlotCase {
    int32_t id;
    const char* name;
    float speed;
    bool loops;
    bool rest;
};

TEST(SpriteSheetParse, BindsTheEightSlotsWithTheirSettings) {
    ParsedSheet p(fixtureText());
    ASSERT_TRUE(p.ok);
    // The slot array has an entry for animNone, and it must stay null after a successful parse.
    EXPECT_EQ(p.sheet.animSlots[animNone], nullptr);
    const SlotCase cases[] = {
        {animEnemy1, "enemy/enemy1", 0.2f, true, false},
        {animEnemy2, "enemy/enemy2", 0.2f, true, false},
        {animEnemy3, "enemy/enemy3", 0.2f, true, false},
        {animEnemy4, "enemy/enemy4", 0.2f, true, false},
        {animBullet3, "tower/bullet3", 2.0f, false, false},
        {animTower3, "tower/tower3", 1.0f, false, true},
        {animTower1Gun, "tower/tower1Gun", 1.0f, false, true},
        {animTower2Gun, "tower/tower2Gun", 1.0f, false, true},
    };
    for (const SlotCase& c : cases) {
        const Animation* a = p.sheet.animSlots[c.id];
        ASSERT_NE(a, nullptr) << c.name;
        // Compares addresses: a slot must point at the entry in the sheet's table, not at a copy
        // with the same contents.
        EXPECT_EQ(a, p.anim(c.name)) << c.name;
        EXPECT_EQ(a->speed, c.speed) << c.name;
        EXPECT_EQ(a->loops, c.loops) << c.name;
        EXPECT_EQ(a->restOnFirstFrame, c.rest) << c.name;
    }
    // coin belongs to no slot, so it shows the settings an animation keeps by default: speed 1, no
    // looping, no rest on the first frame.
    const Animation* other = p.anim("coin");
    EXPECT_EQ(other->speed, 1.0f);
    EXPECT_FALSE(other->loops);
    EXPECT_FALSE(other->restOnFirstFrame);
}

TEST(SpriteSheetParse, LimitsThemselvesAreAccepted) {
    std::string text = fixtureText();
    // 13 names so far; 243 more make 256.
    for (int32_t i = 0; i < 243; i++) text += frameText("n" + std::to_string(i), 0);
    // The fixture has one enemy3 frame, so 255 more reach exactly 256 frames in one animation.
    for (int32_t i = 0; i < 255; i++) text += frameText("enemy/enemy3_" + std::to_string(i), 0);
    text += frameText(std::string(255, 'z'), 0);  // a 255-character line, its own name
    ParsedSheet p(text);
    // The long name is the 257th name; drop it and the rest must pass.
    EXPECT_FALSE(p.ok);
    // Cuts off the last record by rebuilding it and subtracting its length, which leaves exactly
    // 256 names.
    std::string fits = text.substr(0, text.size() - frameText(std::string(255, 'z'), 0).size());
    // Three characters plus 252 give the longest accepted line. Cut at the last underscore the
    // name is n0, which already exists, so the line limit is tested without adding a 257th name.
    fits += frameText("n0_" + std::string(252, 'q'), 0);  // 255 characters, known name n0
    ParsedSheet q(fits);
    ASSERT_TRUE(q.ok) << q.output;
    EXPECT_EQ(q.sheet.animationCount, 256);
    EXPECT_EQ(q.anim("enemy/enemy3")->frameCount, 256);
    EXPECT_EQ(q.anim("n0")->frameCount, 2);
}

// The reason is a piece of the expected message, not the whole of it, so a case can pin down only
// the part that matters.
struct RejectCase {
    const char* what;
    std::string text;
    const char* reason;
};

std::vector<RejectCase> rejectCases() {
    std::string base = fixtureText();
    std::string manyNames = base;
    // 13 names plus 244 make 257, one over the limit.
    for (int32_t i = 0; i < 244; i++) manyNames += frameText("n" + std::to_string(i), 0);
    std::string manyFrames = base;
    // One existing enemy3 frame plus 256 make 257, one over the limit, while the number of names
    // stays at 13.
    for (int32_t i = 0; i < 256; i++) manyFrames += frameText("enemy/enemy3_" + std::to_string(i), 0);
    std::string noGun;
    {
        // Rename every tower1Gun frame.
        noGun = base;
        // The replacement has the same 15 characters in length but no longer contains the searched
        // name, so each pass removes one match and the loop ends.
        size_t at;
        while ((at = noGun.find("tower/tower1Gun")) != std::string::npos)
            noGun.replace(at, 15, "tower/towerXGun");
    }
    return {
        {"line too long", base + frameText(std::string(256, 'x'), 0),
         "line 91 is longer than 255 characters"},
        {"too many names", manyNames, "more than 256 animation names"},
        {"too many frames", manyFrames, "animation enemy/enemy3 has more than 256 frames"},
        {"cut record", base + "extra\n1 2 3 4\n", "the frame starting on line 91 has only 2"},
        {"cut record, one line", base + "extra", "the frame starting on line 91 has only 1"},
        {"letters for numbers", base + "extra\n1 2 x 4\n0 0 8 8\n",
         "line 92 does not hold four integers (srcX"},
        {"three numbers", base + "extra\n1 2 3 4\n0 0 8\n",
         "line 93 does not hold four integers (offsetX"},
        {"huge number", base + "extra\n1 2 3 99999999999\n0 0 8 8\n",
         "line 92 does not hold four integers"},
        {"missing slot animation", noGun, "Anim number 7 missing\n"},
        {"empty file", "", "Anim number 1 missing\n"},
    };
}

TEST(SpriteSheetParse, BadFilesRejectedWithReason) {
    for (const RejectCase& c : rejectCases()) {
        ParsedSheet p(c.text);
        EXPECT_FALSE(p.ok) << c.what;
        // A rejected parse must leave no half-built tables behind in a sheet that started empty.
        EXPECT_EQ(p.sheet.frames, nullptr) << c.what;
        EXPECT_EQ(p.sheet.animations, nullptr) << c.what;
        EXPECT_NE(p.output.find("Sprite sheet test.spr rejected: "), std::string::npos)
            << c.what << ": " << p.output;
        // The prefix and the reason are searched separately, and the full output is printed on
        // failure, since a wrong reason would otherwise look like a correct rejection.
        EXPECT_NE(p.output.find(c.reason), std::string::npos) << c.what << ": " << p.output;
    }
}

TEST(SpriteSheetFind, ExactCaseSensitiveFirstMatch) {
    // Adds a second coin as frame 30, so finding index 24 below proves that the earlier duplicate
    // wins.
    std::string text = fixtureText() + frameText("coin", 99);
    ParsedSheet p(text);
    ASSERT_TRUE(p.ok);
    SpriteFrame* coin = findFrame(&p.sheet, "coin");
    ASSERT_NE(coin, nullptr);
    EXPECT_EQ(coin->index, 24);
    EXPECT_EQ(findFrame(&p.sheet, "tower/tower1_")->index, 29);
    // Covers wrong case, a shortened name, a trailing space, an animation name in place of a frame
    // name, and an empty name. Each miss must also print its exact message.
    const char* misses[] = {"Coin", "coi", "coin ", "tower/tower1", ""};
    for (const char* name : misses) {
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(findFrame(&p.sheet, name), nullptr) << name;
        EXPECT_EQ(::testing::internal::GetCapturedStdout(),
                  std::string("Couldn't find frame ") + name + "\n");
    }
}

// The value is a time in FrameAtTime and a progress in FrameAtProgress.
struct IndexCase {
    const char* animation;
    float value;
    int32_t index;
};

TEST(SpriteSheetAnimation, FrameAtTime) {
    ParsedSheet p(fixtureText());
    ASSERT_TRUE(p.ok);
    // Without looping, reaching the last frame already counts as finished: tower1Gun at 0.4
    // computes 4, its last index, and goes back to rest on 0. bullet3 doesn't rest, so it holds
    // index 2. Negative times aren't clamped to zero, so callers can get a negative index.
    const IndexCase cases[] = {
        // enemy1: speed 0.2, loops, four frames.
        {"enemy/enemy1", 0.0f, 0},
        {"enemy/enemy1", 0.49f, 0},
        {"enemy/enemy1", 0.5f, 1},
        {"enemy/enemy1", 1.5f, 3},
        {"enemy/enemy1", 2.0f, 0},
        {"enemy/enemy1", 2.5f, 1},
        {"enemy/enemy1", -0.5f, -1},  // remainder of signed division
        // tower1Gun: speed 1, stops, rests on frame 0, five frames.
        {"tower/tower1Gun", 0.0f, 0},
        {"tower/tower1Gun", 0.1f, 1},
        {"tower/tower1Gun", 0.35f, 3},
        {"tower/tower1Gun", 0.4f, 0},
        {"tower/tower1Gun", 7.0f, 0},
        {"tower/tower1Gun", 10.0f, 0},
        // bullet3: speed 2, stops on its last of three frames.
        {"tower/bullet3", 0.05f, 1},
        {"tower/bullet3", 0.1f, 2},
        {"tower/bullet3", 5.0f, 2},
        // A one-frame animation with default settings.
        {"coin", 3.0f, 0},
        // Out of range times still give a defined index.
        {"enemy/enemy1", 1e30f, 0},
        {"tower/tower1Gun", -1e30f, -2147483520},
        {"enemy/enemy1", NAN, 0},
    };
    for (const IndexCase& c : cases) {
        const Animation* a = p.anim(c.animation);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(animFrameAtTime(a, c.value), c.index) << c.animation << " t=" << c.value;
    }
}

TEST(SpriteSheetAnimation, FrameAtProgress) {
    ParsedSheet p(fixtureText());
    ASSERT_TRUE(p.ok);
    // The expected indices follow progress * (frameCount - 1), truncated. tower3 at 0.99 gives
    // 4.95 and so 4; at 1.0 it reaches 5, the last index, and rests on 0. enemy1 at 1.4 gives 4.2,
    // so 4, which wraps to 0.
    const IndexCase cases[] = {
        // tower3: six frames, rests on frame 0.
        {"tower/tower3", 0.0f, 0},
        {"tower/tower3", 0.5f, 2},
        {"tower/tower3", 0.99f, 4},
        {"tower/tower3", 1.0f, 0},
        {"tower/tower3", 3.0f, 0},
        // enemy1 loops: wraps only past its last frame.
        {"enemy/enemy1", 1.0f, 3},
        {"enemy/enemy1", 1.4f, 0},
        // A looping one-frame animation wraps at p = 1.
        {"enemy/enemy3", 1.0f, 0},
        {"tower/bullet3", 1.0f, 2},
        {"tower/bullet3", 0.5f, 1},
    };
    for (const IndexCase& c : cases) {
        const Animation* a = p.anim(c.animation);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(animFrameAtProgress(a, c.value), c.index) << c.animation << " p=" << c.value;
    }
    // A null animation yields index 0, so a caller may ask before checking for an animation.
    EXPECT_EQ(animFrameAtProgress(nullptr, 0.5f), 0);
}

TEST(SpriteSheetAnimation, AnimFrameMapsIndexToTheFrameTable) {
    ParsedSheet p(fixtureText());
    ASSERT_TRUE(p.ok);
    const Animation* a = p.anim("a");
    EXPECT_STREQ(animFrame(&p.sheet, a, 0)->name, "a_1");
    // Index 1 of a is table entry 27, not 26, which belongs to b; adding the index to the first
    // frame would return the wrong sprite.
    EXPECT_STREQ(animFrame(&p.sheet, a, 1)->name, "a_2");
    // Index 2 is one past the end. Null for this and for negative values matters because
    // animFrameAtTime can return a negative index.
    EXPECT_EQ(animFrame(&p.sheet, a, 2), nullptr);
    EXPECT_EQ(animFrame(&p.sheet, a, -1), nullptr);
    EXPECT_EQ(animFrame(&p.sheet, nullptr, 0), nullptr);
}

// The full size, position and caller's shift are inputs; the pivot and the left and top edges are
// the expected results.
struct PlaceCase {
    int32_t fullWidth, fullHeight;
    float x, y;
    float paramX, paramY;
    float pivotX, pivotY;
    float left, top;
};

TEST(SpriteSheetDraw, FrameParamsCentreTheFullBoxOnWholePixels) {
    // The pivot is half the full size in whole pixels, 33 / 2 = 16. It is subtracted before
    // truncating: 10.5 - 20 = -9.5 becomes -9, whereas truncating 10.5 first would give -10.
    const PlaceCase cases[] = {
        {33, 20, 100.0f, 50.7f, 0, 0, 16, 10, 84, 40},
        {33, 20, 100.0f, 50.7f, 5, -3, 16, 10, 89, 37},  // caller's x, y shift
        {8, 8, 10.9f, 10.2f, 0, 0, 4, 4, 6, 6},
        {40, 40, 10.5f, 19.5f, 0, 0, 20, 20, -9, 0},      // toward zero, not down
        {1, 1, 0.0f, 0.0f, 0, 0, 0, 0, 0, 0},
    };
    for (const PlaceCase& c : cases) {
        SpriteFrame frame = {};
        frame.srcX = 3;
        frame.srcY = 4;
        // The source size differs from the full size on purpose: a pivot taken from width 30 would
        // be 15 instead of the expected 16.
        frame.srcWidth = 30;
        frame.srcHeight = 15;
        frame.offsetX = 1;
        frame.offsetY = 2;
        frame.fullWidth = c.fullWidth;
        frame.fullHeight = c.fullHeight;
        SpriteParams given = defaultSpriteParams();
        given.x = c.paramX;
        given.y = c.paramY;
        // Rotation and tint play no part in placement, and must come through unchanged.
        given.rotation = 45.0f;
        given.tint = 0x88000000u;
        SpriteParams p = frameSpriteParams(&frame, c.x, c.y, &given);
        EXPECT_EQ(p.pivotX, c.pivotX);
        EXPECT_EQ(p.pivotY, c.pivotY);
        EXPECT_EQ(p.x, c.left) << c.x;
        EXPECT_EQ(p.y, c.top) << c.y;
        EXPECT_EQ(p.srcX, 3);
        EXPECT_EQ(p.srcY, 4);
        EXPECT_EQ(p.srcWidth, 30);
        EXPECT_EQ(p.srcHeight, 15);
        EXPECT_EQ(p.offsetX, 1);
        EXPECT_EQ(p.offsetY, 2);
        EXPECT_EQ(p.rotation, 45.0f);
        EXPECT_EQ(p.tint, 0x88000000u);
    }
    SpriteFrame frame = {};
    frame.fullWidth = 33;
    frame.fullHeight = 20;
    // With no caller's parameters, placement is the same as for a zero shift and the remaining
    // fields take their defaults.
    SpriteParams d = frameSpriteParams(&frame, 100.0f, 50.7f, nullptr);
    SpriteParams defaults = defaultSpriteParams();
    EXPECT_EQ(d.x, 84.0f);
    EXPECT_EQ(d.y, 40.0f);
    EXPECT_EQ(d.scaleX, defaults.scaleX);
    EXPECT_EQ(d.alpha, defaults.alpha);
    EXPECT_EQ(d.smooth, defaults.smooth);
}

struct SpriteFileFixture : ::testing::Test {
    std::string path = buildFolderPath("test_sprites_reload.spr");
    SpriteSheet sheet = {};
    // GoogleTest runs this even after a failed ASSERT. The result of remove is ignored because a
    // test may have deleted the file already or never written it.
    void TearDown() override {
        freeSpriteTables(&sheet);
        remove(path.c_str());
    }
};

TEST_F(SpriteFileFixture, ReloadAddsFramesAndKeepsTablesOnBadEdits) {
    std::string base = fixtureText();
    writeTextOrFail(path, base);
    ASSERT_TRUE(loadSpriteSheet(&sheet, path.c_str()));
    EXPECT_EQ(sheet.frameCount, 30);
    ::testing::internal::CaptureStdout();
    // Shows the frame is absent before the edit, so finding it later can only come from the
    // reload. The capture keeps the miss message out of the test log.
    EXPECT_EQ(findFrame(&sheet, "newcomer"), nullptr);
    ::testing::internal::GetCapturedStdout();

    writeTextOrFail(path, base + frameText("newcomer", 64));
    ASSERT_TRUE(loadSpriteSheet(&sheet, path.c_str()));
    EXPECT_EQ(sheet.frameCount, 31);
    SpriteFrame* added = findFrame(&sheet, "newcomer");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->srcX, 64);
    EXPECT_NE(sheet.animSlots[animEnemy1], nullptr);

    // Unchanged addresses after a failed reload show that the old tables were kept, not freed and
    // built again.
    SpriteFrame* framesBefore = sheet.frames;
    Animation* animationsBefore = sheet.animations;
    // The first edit fails on a malformed record. The second is well formed and fails only because
    // the slots can't be filled, so the old tables must survive that later check too.
    const std::string badEdits[] = {
        base + "broken\n1 2 3\n",
        "x\n1 2 3 4\n5 6 7 8\n",  // no slot animations at all
    };
    for (const std::string& edit : badEdits) {
        writeTextOrFail(path, edit);
        ::testing::internal::CaptureStdout();
        EXPECT_FALSE(loadSpriteSheet(&sheet, path.c_str())) << edit;
        std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(path + " keeps its previous frames"), std::string::npos) << out;
        EXPECT_EQ(sheet.frames, framesBefore);
        EXPECT_EQ(sheet.animations, animationsBefore);
        EXPECT_EQ(sheet.frameCount, 31);
        // Reads a name through the kept table, which a comparison of addresses alone wouldn't
        // exercise.
        EXPECT_STREQ(findFrame(&sheet, "newcomer")->name, "newcomer");
        EXPECT_EQ(sheet.animSlots[animTower1Gun]->frameCount, 5);
    }

    // A missing file is a separate case from a bad one, with its own message, but it also leaves
    // the tables alone.
    remove(path.c_str());
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(loadSpriteSheet(&sheet, path.c_str()));
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("missing, keeping the previous frames"), std::string::npos) << out;
    EXPECT_EQ(sheet.frames, framesBefore);
}

TEST_F(SpriteFileFixture, BrokenFileAtStartStops) {
    writeTextOrFail(path, "x\n1 2 3 4\n5 6 7 8\n");
    // The sheet is still empty, so there are no previous frames to fall back on and the loader
    // exits with code 1. EXPECT_EXIT runs the call in a child process, so the test run itself goes
    // on.
    EXPECT_EXIT(loadSpriteSheet(&sheet, path.c_str()), ::testing::ExitedWithCode(1), "");
}

TEST_F(SpriteFileFixture, MissingFileAtStartStops) {
    EXPECT_EXIT(loadSpriteSheet(&sheet, "tests/data/none.spr"), ::testing::ExitedWithCode(1), "");
}

// ---- The generated sheet ------------------------------------------------------------

TEST(SpriteSheetAssets, RealSheetHoldsEveryFrameTheGameDraws) {
    // Stops here with a hint if the generated sheet hasn't been built, since the rest of the test
    // depends on it.
    ASSERT_TRUE(fileExists(spriteSheetPath)) << "build the brewfen_assets target first";
    createGame();
    // The call without arguments fills the view, which the following checks read.
    ASSERT_TRUE(loadSpriteSheet());
    EXPECT_GT(view->frameCount, 0);
    for (int32_t id = 1; id < animSlotCount; id++) {
        ASSERT_NE(view->animSlots[id], nullptr) << id;
        EXPECT_GT(view->animSlots[id]->frameCount, 0) << id;
        EXPECT_NE(slotFrame(id, 0), nullptr) << id;
        // The view's loader leaves the game record to the frame.
        EXPECT_EQ(game->animSlots[id], nullptr) << id;
    }
    std::vector<std::string> names = {
        "tower/tower1_", "tower/tower2_", "tower/bullet1_", "tower/bullet2_",
        "tower/damage_", "tower/slow_", "tower/fireRate_", "tower/range_",
        "health", "money", "waves", "jumpscare", "supportIcon", "rune1", "rune2",
        "titleText", "pear", "win", "rewardAFinal", "rewardBFinal", "rewardCFinal",
    };
    for (int32_t i = 1; i <= 16; i++) names.push_back("rewardA" + std::to_string(i));
    for (int32_t i = 1; i <= 17; i++) names.push_back("rewardB" + std::to_string(i));
    for (int32_t i = 1; i <= 18; i++) names.push_back("rewardC" + std::to_string(i));
    // Missing names are gathered into one string, so a single failure lists them all.
    std::string missing;
    for (const std::string& name : names) {
        ::testing::internal::CaptureStdout();
        // Each miss prints a line, which is captured and dropped because the list below reports
        // it.
        SpriteFrame* f = findFrame(name.c_str());
        ::testing::internal::GetCapturedStdout();
        if (!f) {
            missing += " " + name;
            continue;
        }
        EXPECT_GT(f->srcWidth, 0) << name;
        EXPECT_GT(f->fullWidth, 0) << name;
        // The trimmed picture, moved by its offset, must stay inside the full box. The fixture's
        // last frame, for example, has 33 + 2 = 35 within 37.
        EXPECT_LE(f->srcWidth + f->offsetX, f->fullWidth) << name;
        EXPECT_LE(f->srcHeight + f->offsetY, f->fullHeight) << name;
    }
    EXPECT_EQ(missing, "") << "frames missing from " << spriteSheetPath;
    // A second load (the start-up's hot reload pass) replaces the tables.
    ASSERT_TRUE(loadSpriteSheet());
    // Looks the name up again because frame pointers from the first load must not be used after
    // the tables are replaced.
    EXPECT_NE(findFrame("health"), nullptr);
}
