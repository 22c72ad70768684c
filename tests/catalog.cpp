// Catalog parsing, binding and reloading.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <string>

#include "catalog/catalog.h"
#include "testutil.h"

namespace {

// Stands in for an emitter definition: a record whose fields are bound.
struct Settings {
    int32_t startColour;
    int32_t endColour;
    int32_t particlesMax;
    float lifetimeMin;
    float lifetimeMax;
    float speed0Min;
    // Room for 255 characters and the closing zero. The tests for long values rely on this size
    // being the one given to attachStringVar.
    char frameName[256];
    // Kept tiny on purpose: three characters and the closing zero, so a short value is enough to
    // show the cut.
    char shortName[4];
};

// Each test gets a fresh object, with the catalog already bound to the fields of settings. The
// bindings hold the addresses of those fields, so applying text to the catalog writes straight
// into settings, where the tests read the result.
struct CatalogFixture : ::testing::Test {
    Catalog catalog;
    Settings settings;

    // Zeroes the record first so that no test sees leftover values, then makes eight bindings.
    // InitCopiesPathAndClearsBindings checks that count, so a binding added here must be counted
    // there too.
    void SetUp() override {
        memset(&settings, 0, sizeof(settings));
        initCatalog(&catalog, "tests/data/emitter.txt");
        attachIntVar(&catalog, &settings.startColour, "startColour");
        attachIntVar(&catalog, &settings.endColour, "endColour");
        attachIntVar(&catalog, &settings.particlesMax, "particlesMax");
        attachFloatVar(&catalog, &settings.lifetimeMin, "lifetimeMin");
        attachFloatVar(&catalog, &settings.lifetimeMax, "lifetimeMax");
        attachFloatVar(&catalog, &settings.speed0Min, "speed0Min");
        attachStringVar(&catalog, settings.frameName, (int32_t)sizeof(settings.frameName),
                        "frameName");
        attachStringVar(&catalog, settings.shortName, (int32_t)sizeof(settings.shortName),
                        "shortName");
    }

    // Frees whatever bindings the catalog holds when the test ends. A test that calls initCatalog
    // again must free the old bindings itself, since this call can no longer reach them.
    void TearDown() override { freeCatalog(&catalog); }

    // Feeds text to the catalog without a file, with its length given explicitly. Returns false
    // when the text is rejected as a whole, not when a single value fails to parse.
    bool apply(const std::string& text) {
        return applyCatalogText(&catalog, text.data(), (int32_t)text.size());
    }

    // Like apply, but returns what was printed, so the verdict goes out through ok. Googletest
    // allows one stdout capture at a time, so this must not be called while another is open.
    std::string applyCapturingOutput(const std::string& text, bool* ok) {
        ::testing::internal::CaptureStdout();
        *ok = apply(text);
        return ::testing::internal::GetCapturedStdout();
    }
};

}  // namespace

TEST_F(CatalogFixture, InitCopiesPathAndClearsBindings) {
    EXPECT_STREQ(catalog.path, "tests/data/emitter.txt");
    EXPECT_EQ(catalog.varCount, 8);
    // initCatalog drops the bindings without freeing them; the copy keeps the names.
    Catalog old = catalog;
    initCatalog(&catalog, "assets/catalogs/other.txt");
    EXPECT_STREQ(catalog.path, "assets/catalogs/other.txt");
    EXPECT_EQ(catalog.varCount, 0);
    EXPECT_EQ(catalog.loadCount, 0);
    // Releases the eight bindings through the copy, the last holder of them. TearDown then frees
    // the newly initialised catalog, which has none, so nothing is freed twice.
    freeCatalog(&old);
}

// The two failing lookups cover a difference in case only and a prefix shared by two bound names.
TEST_F(CatalogFixture, FindsBindingsByExactName) {
    CatalogVar* var = findCatalogVar(&catalog, "lifetimeMax");
    ASSERT_NE(var, nullptr);
    EXPECT_EQ(var->kind, catalogFloat);
    EXPECT_EQ(var->target, &settings.lifetimeMax);
    var = findCatalogVar(&catalog, "frameName");
    ASSERT_NE(var, nullptr);
    EXPECT_EQ(var->kind, catalogString);
    EXPECT_EQ(var->targetSize, 256);
    EXPECT_EQ(findCatalogVar(&catalog, "lifetimemax"), nullptr);
    EXPECT_EQ(findCatalogVar(&catalog, "lifetime"), nullptr);
}

struct IntCase {
    const char* line;
    int32_t expected;
};

// Hexadecimal values fill all 32 bits, so 0xFFAA3300 lands in the signed field as -5623040.
// Decimal values are clamped instead: 99999999999 becomes INT32_MAX. Parsing stops at the first
// character that does not fit, which is why 3.9 gives 3.
TEST_F(CatalogFixture, IntegerValues) {
    const IntCase cases[] = {
        {"endColour 255", 255},
        {"endColour 0xFFAA3300", (int32_t)0xFFAA3300u},
        {"endColour 0x80000000", INT32_MIN},
        {"endColour 0xff", 255},
        {"endColour 0X10", 0},  // capital X: decimal, which stops after the 0
        {"endColour -17", -17},
        {"endColour +8", 8},
        {"endColour 42 and some words", 42},
        {"endColour 3.9", 3},
        {"endColour \t 77", 77},
        {"endColour 99999999999", INT32_MAX},
    };
    for (const IntCase& c : cases) {
        // No case expects 12345, so a value that was never written shows up as a failure.
        settings.endColour = 12345;
        EXPECT_TRUE(apply(c.line)) << c.line;
        EXPECT_EQ(settings.endColour, c.expected) << c.line;
    }
}

// A value that cannot be read is no reason to reject the text: apply still returns true and the
// field keeps what it had. A bare 0x counts as unreadable, whereas 0X10 in the test above yields
// 0.
TEST_F(CatalogFixture, UnparsableValuesLeaveFieldsUnchanged) {
    const char* lines[] = {"endColour abc", "endColour ", "endColour 0x", "endColour 0xzz",
                           "lifetimeMin fast", "lifetimeMin "};
    for (const char* line : lines) {
        settings.endColour = 12345;
        settings.lifetimeMin = 6.5f;
        EXPECT_TRUE(apply(line)) << line;
        EXPECT_EQ(settings.endColour, 12345) << line;
        EXPECT_EQ(settings.lifetimeMin, 6.5f) << line;
    }
}

struct FloatCase {
    const char* line;
    float expected;
};

TEST_F(CatalogFixture, FloatValues) {
    const FloatCase cases[] = {
        {"lifetimeMin 120.5", 120.5f},
        {"lifetimeMin   \t 120.5", 120.5f},  // spaces, a tab and a space
        {"lifetimeMin -2.5e1", -25.0f},
        {"lifetimeMin 3", 3.0f},
        {"lifetimeMin .5x", 0.5f},
    };
    for (const FloatCase& c : cases) {
        // No case expects zero, so a skipped write cannot pass.
        settings.lifetimeMin = 0.0f;
        EXPECT_TRUE(apply(c.line)) << c.line;
        EXPECT_FLOAT_EQ(settings.lifetimeMin, c.expected) << c.line;
    }
}

// The text carries its own line ending, because what happens at the end of the line is part of
// what is tested.
struct StringCase {
    const char* text;
    const char* frameName;
};

// Blanks before the value are skipped, but trailing spaces and a carriage return stay part of it.
// An empty value is stored as an empty string, unlike an empty number, which leaves its field
// alone.
TEST_F(CatalogFixture, StringValues) {
    const StringCase cases[] = {
        {"frameName particle/spark\n", "particle/spark"},
        {"frameName particle/spark\r\n", "particle/spark\r"},
        {"frameName particle/spark  \n", "particle/spark  "},
        {"frameName \t  two words\n", "two words"},
        {"frameName particle/spark", "particle/spark"},
        {"frameName \n", ""},
    };
    for (const StringCase& c : cases) {
        // Filled beforehand so that the empty value has to overwrite something.
        strcpy(settings.frameName, "old");
        EXPECT_TRUE(apply(c.text)) << c.text;
        EXPECT_STREQ(settings.frameName, c.frameName) << c.text;
    }
}

TEST_F(CatalogFixture, StringCutToItsBuffer) {
    EXPECT_TRUE(apply("shortName abcdefgh\n"));
    EXPECT_STREQ(settings.shortName, "abc");
    EXPECT_EQ(settings.shortName[3], 0);
}

TEST_F(CatalogFixture, CommentsAndEmptyLines) {
    settings.particlesMax = 3;
    EXPECT_TRUE(apply("\n\n//particlesMax 9\n// particlesMax 10\n\n"));
    EXPECT_EQ(settings.particlesMax, 3);
}

// Slashes mark a comment only at the very start of a line. Here the leading space ends a name of
// no characters, and the rest becomes its value, so the report shows empty quotes and the
// following line still applies.
TEST_F(CatalogFixture, CommentWithLeadingSpaceIsAnUnboundSetting) {
    settings.particlesMax = 3;
    bool ok = false;
    std::string out = applyCapturingOutput(" //particlesMax 9\nparticlesMax 4\n", &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(settings.particlesMax, 4);
    EXPECT_EQ(out, "Var named \"\" is in catalog, but not attached\n");
}

TEST_F(CatalogFixture, UnknownNameReportedAndSkipped) {
    bool ok = false;
    std::string out = applyCapturingOutput("colour 5\nparticlesMax 6\nspeed 1\n", &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(settings.particlesMax, 6);
    EXPECT_EQ(out,
              "Var named \"colour\" is in catalog, but not attached\n"
              "Var named \"speed\" is in catalog, but not attached\n");
}

TEST_F(CatalogFixture, LastLineWithoutLineFeedApplies) {
    EXPECT_TRUE(apply("particlesMax 6\nlifetimeMax 2.25"));
    EXPECT_EQ(settings.particlesMax, 6);
    EXPECT_FLOAT_EQ(settings.lifetimeMax, 2.25f);
}

TEST_F(CatalogFixture, NameSetTwiceTakesLastValue) {
    EXPECT_TRUE(apply("particlesMax 6\nparticlesMax 7\n"));
    EXPECT_EQ(settings.particlesMax, 7);
}

// The lookup stops at the first binding with a matching name, so the later one is accepted but
// never written: second stays at 55.
TEST_F(CatalogFixture, NameBoundTwiceOnlyFirstBindingReceives) {
    int32_t second = 55;
    attachIntVar(&catalog, &second, "particlesMax");
    EXPECT_TRUE(apply("particlesMax 9\n"));
    EXPECT_EQ(settings.particlesMax, 9);
    EXPECT_EQ(second, 55);
}

// Made without the fixture so that counting starts at no bindings. Of 257 attempts, v0 to v254 are
// taken; v255 and v256 are refused, each with its own message.
TEST(CatalogAttach, StopsAt255Bindings) {
    static Catalog catalog;
    static int32_t fields[300];
    initCatalog(&catalog, "x.txt");
    ::testing::internal::CaptureStdout();
    for (int32_t i = 0; i < 257; i++) {
        char name[32];
        snprintf(name, sizeof(name), "v%d", i);
        attachIntVar(&catalog, &fields[i], name);
    }
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(catalog.varCount, 255);
    EXPECT_EQ(out, "Too many vars!\nToo many vars!\n");
    EXPECT_NE(findCatalogVar(&catalog, "v254"), nullptr);
    EXPECT_EQ(findCatalogVar(&catalog, "v255"), nullptr);
}

// The label what names the case in failure output. The reason need only be the beginning of the
// full one.
struct RejectCase {
    const char* what;
    std::string text;
    const char* reason;
};

TEST_F(CatalogFixture, BadFilesRejectedWholeWithTheirReason) {
    const RejectCase cases[] = {
        {"no space", "particlesMax 9\nlifetimeMax\n", "line 2 has no space after its name"},
        {"carriage return only", "particlesMax 9\r\n\r\n", "line 2 has no space"},
        {"long line", "particlesMax 9\nframeName " + std::string(1014, 'a') + "\n",
         "line 2 is longer than 1023 characters"},
        {"long comment", "particlesMax 9\n//" + std::string(1022, 'a'),
         "line 2 is longer than 1023 characters"},
        {"long name", "particlesMax 9\n" + std::string(256, 'n') + " 3\n",
         "the name on line 2 is longer than 255 characters"},
    };
    for (const RejectCase& c : cases) {
        settings.particlesMax = 1;
        bool ok = true;
        std::string out = applyCapturingOutput(c.text, &ok);
        EXPECT_FALSE(ok) << c.what;
        EXPECT_EQ(settings.particlesMax, 1) << c.what << ": earlier lines must not apply";
        EXPECT_NE(out.find("Catalog tests/data/emitter.txt rejected: "), std::string::npos)
            << c.what << ": " << out;
        EXPECT_NE(out.find(c.reason), std::string::npos) << c.what << ": " << out;
        // Kept for the game's message, exactly as printed.
        EXPECT_EQ(std::string(catalog.rejection).rfind(c.reason, 0), 0u) << c.what << ": " << catalog.rejection;
        EXPECT_NE(out.find(std::string("rejected: ") + catalog.rejection + "\n"), std::string::npos)
            << c.what << ": " << out;
    }
    // A file that takes clears the reason.
    EXPECT_TRUE(apply("particlesMax 9\n"));
    EXPECT_STREQ(catalog.rejection, "");
}

// The accepted side of both limits: 1013 letters after the 10 characters of the name make 1023.
// The line passes, and the value is then cut to the 255 characters its buffer holds. The
// 255-character name is merely reported as unbound.
TEST_F(CatalogFixture, LongestAllowedLineAndNameAccepted) {
    std::string value(1023 - 10, 'b');  // "frameName " is 10 characters
    EXPECT_TRUE(apply("frameName " + value + "\n"));
    EXPECT_EQ(std::string(settings.frameName), value.substr(0, 255));
    bool ok = false;
    std::string out = applyCapturingOutput(std::string(255, 'n') + " 3\n", &ok);
    EXPECT_TRUE(ok);
    EXPECT_NE(out.find("is in catalog, but not attached"), std::string::npos);
}

TEST_F(CatalogFixture, MissingSpaceReportsTheSpecifiedMessage) {
    bool ok = true;
    std::string out = applyCapturingOutput("lifetimeMax\n", &ok);
    EXPECT_FALSE(ok);
    // The message has to come first in the output, ahead of the rejection line.
    EXPECT_EQ(out.rfind("Can't find end of name!\n", 0), 0u) << out;
}

TEST_F(CatalogFixture, LoadsFixtureFile) {
    ASSERT_TRUE(loadCatalog(&catalog));
    EXPECT_EQ(catalog.loadCount, 1);
    EXPECT_EQ(settings.startColour, (int32_t)0xFFAA3300u);
    EXPECT_EQ(settings.endColour, 255);
    EXPECT_FLOAT_EQ(settings.lifetimeMin, 0.25f);
    EXPECT_FLOAT_EQ(settings.lifetimeMax, 1.5f);
    EXPECT_EQ(settings.particlesMax, 12);
    EXPECT_STREQ(settings.frameName, "particle/spark");
    EXPECT_FLOAT_EQ(settings.speed0Min, -25.0f);
}

// Walks one catalog through good, partial, bad, missing and repaired files. The order matters: the
// first load must succeed, because a failure before any successful load ends the program, as the
// last two tests show.
TEST_F(CatalogFixture, ReloadUpdatesFieldsAndKeepsThemOnBadEdits) {
    std::string path = buildFolderPath("test_catalog_reload.txt");
    // The fixture's bindings must go before initCatalog, which would drop them without freeing
    // them.
    freeCatalog(&catalog);
    initCatalog(&catalog, path.c_str());
    attachIntVar(&catalog, &settings.particlesMax, "particlesMax");
    attachFloatVar(&catalog, &settings.lifetimeMax, "lifetimeMax");
    attachStringVar(&catalog, settings.frameName, 256, "frameName");

    writeTextOrFail(path, "particlesMax 12\nlifetimeMax 1.5\nframeName spark\n");
    ASSERT_TRUE(loadCatalog(&catalog));
    EXPECT_EQ(settings.particlesMax, 12);

    // A setting removed from the file keeps its value.
    writeTextOrFail(path, "particlesMax 20\nframeName smoke\n");
    ASSERT_TRUE(loadCatalog(&catalog));
    EXPECT_EQ(settings.particlesMax, 20);
    EXPECT_FLOAT_EQ(settings.lifetimeMax, 1.5f);
    EXPECT_STREQ(settings.frameName, "smoke");

    // A line without a space on reload: reported, nothing changes, game goes on.
    writeTextOrFail(path, "particlesMax 30\nlifetimeMax\nframeName fire\n");
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(loadCatalog(&catalog));
    std::string out = ::testing::internal::GetCapturedStdout();
    // The bad file sets particlesMax before the faulty line and frameName after it; neither may
    // get through.
    EXPECT_EQ(settings.particlesMax, 20);
    EXPECT_FLOAT_EQ(settings.lifetimeMax, 1.5f);
    EXPECT_STREQ(settings.frameName, "smoke");
    EXPECT_NE(out.find("Can't find end of name!"), std::string::npos);
    EXPECT_NE(out.find(path + " keeps its previous values"), std::string::npos) << out;
    // Only successful loads count: two so far, with the rejected one left out.
    EXPECT_EQ(catalog.loadCount, 2);

    // A file that vanished during a reload is reported, not fatal.
    remove(path.c_str());
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(loadCatalog(&catalog));
    out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Catalog file " + path + " missing!\n");
    EXPECT_STREQ(catalog.rejection, "the file is missing");
    EXPECT_EQ(settings.particlesMax, 20);

    // The fixed edit applies.
    writeTextOrFail(path, "particlesMax 30\nlifetimeMax 4\n");
    ASSERT_TRUE(loadCatalog(&catalog));
    EXPECT_EQ(settings.particlesMax, 30);
    EXPECT_FLOAT_EQ(settings.lifetimeMax, 4.0f);
    remove(path.c_str());
}

TEST_F(CatalogFixture, BadFileOnFirstLoadStops) {
    std::string path = buildFolderPath("test_catalog_first.txt");
    writeTextOrFail(path, "particlesMax 30\nlifetimeMax\n");
    freeCatalog(&catalog);
    initCatalog(&catalog, path.c_str());
    attachIntVar(&catalog, &settings.particlesMax, "particlesMax");
    // The statement runs in a child process, so its exit is observed without ending the test
    // program, and the parent's catalog is still there for TearDown to free.
    EXPECT_EXIT(loadCatalog(&catalog), ::testing::ExitedWithCode(1), "");
    remove(path.c_str());
}

// No bindings are attached, since loading stops before any setting could be applied.
TEST_F(CatalogFixture, MissingFileOnFirstLoadStops) {
    freeCatalog(&catalog);
    initCatalog(&catalog, "tests/data/no_such_catalog.txt");
    EXPECT_EXIT(loadCatalog(&catalog), ::testing::ExitedWithCode(1), "");
}
