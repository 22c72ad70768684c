// Save streams: byte layout, buffer growth, round trips and reads past the end.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "save/save.h"
#include "testutil.h"

namespace {

// Takes only the first size bytes, so unused capacity behind them never enters a comparison. The
// result is a copy and stays valid after the writer is freed.
std::vector<uint8_t> bytesOf(const SaveWriter& w) {
    return std::vector<uint8_t>(w.buffer, w.buffer + w.size);
}

// Gives each test a fresh writer and frees it afterwards. Readers made over writer.buffer only
// point into it, so a write that grows the buffer can leave them stale.
struct SaveStreamTest : ::testing::Test {
    SaveWriter writer;
    void SetUp() override { initSaveWriter(&writer); }
    void TearDown() override { freeSaveStream(&writer); }
};

}  // namespace

TEST_F(SaveStreamTest, NewWriterHoldsThirtyTwoEmptyBytes) {
    EXPECT_NE(writer.buffer, nullptr);
    EXPECT_EQ(writer.size, 0);
    EXPECT_EQ(writer.capacity, 32);
}

TEST_F(SaveStreamTest, CapacityDoublesUntilTheWriteFits) {
    // Four tags of nine letters: 40 bytes, one growth to 64.
    for (int i = 0; i < 4; i++) writeTag(&writer, "abcdefghi");
    EXPECT_EQ(writer.size, 40);
    EXPECT_EQ(writer.capacity, 64);
    // 100 more bytes in one tag: 140 needs two doublings, to 256.
    writeTag(&writer, std::string(99, 'x').c_str());
    EXPECT_EQ(writer.size, 140);
    EXPECT_EQ(writer.capacity, 256);
    // The earlier contents survive the reallocations.
    EXPECT_EQ(memcmp(writer.buffer, "abcdefghi\0abcdefghi", 20), 0);
    // The long tag starts at offset 40, so its 99 letters fill 40 to 138 and its zero byte lands
    // at 139.
    EXPECT_EQ(writer.buffer[139], 0);
    EXPECT_EQ(writer.buffer[138], 'x');
}

TEST_F(SaveStreamTest, ExactFitDoesNotGrow) {
    // 31 letters and the zero byte make exactly 32, which still fits; growth starts only when a
    // write needs more than the capacity.
    writeTag(&writer, std::string(31, 'a').c_str());
    EXPECT_EQ(writer.size, 32);
    EXPECT_EQ(writer.capacity, 32);
    // Four more bytes need 36, so one doubling to 64 is enough.
    writeInt(&writer, 1);
    EXPECT_EQ(writer.capacity, 64);
}

TEST_F(SaveStreamTest, ByteLayoutExamples) {
    // When hasInt is false the tag stands alone and value only appears in the failure text.
    struct Case {
        const char* tag;
        bool hasInt;
        int32_t value;
        std::vector<uint8_t> bytes;
    };
    // Integers are stored low byte first: 1000 is 0x03E8 and becomes E8 03 00 00. The last case
    // has four different bytes, so any swap of them shows.
    const Case cases[] = {
        {"Money", true, 1000, {0x4D, 0x6F, 0x6E, 0x65, 0x79, 0x00, 0xE8, 0x03, 0x00, 0x00}},
        {"Version", true, 4,
         {0x56, 0x65, 0x72, 0x73, 0x69, 0x6F, 0x6E, 0x00, 0x04, 0x00, 0x00, 0x00}},
        {"", false, 0, {0x00}},
        {"x", true, -1, {0x78, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"", true, INT32_MIN, {0x00, 0x00, 0x00, 0x00, 0x80}},
        {"", true, 0x01020304, {0x00, 0x04, 0x03, 0x02, 0x01}},
    };
    for (const Case& c : cases) {
        // A writer of its own for each case makes the expected bytes start at offset 0.
        SaveWriter w;
        initSaveWriter(&w);
        writeTag(&w, c.tag);
        if (c.hasInt) writeInt(&w, c.value);
        EXPECT_EQ(bytesOf(w), c.bytes) << "tag \"" << c.tag << "\" value " << c.value;
        freeSaveStream(&w);
    }
}

TEST_F(SaveStreamTest, FloatBytesAreLittleEndianSinglePrecision) {
    // 1.0f has the bits 0x3F800000 and -2.5f has 0xC0200000; each is written from its lowest byte
    // up.
    writeFloat(&writer, 1.0f);
    writeFloat(&writer, -2.5f);
    EXPECT_EQ(bytesOf(writer),
              (std::vector<uint8_t>{0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x20, 0xC0}));
}

TEST_F(SaveStreamTest, FloatsRoundTripBitForBit) {
    const uint32_t patterns[] = {
        0x00000000u,  // +0
        0x80000000u,  // -0
        0x3F800000u,  // 1
        0x00000001u,  // smallest subnormal
        0x807FFFFFu,  // negative subnormal
        0x7F800000u,  // +inf
        0xFF800000u,  // -inf
        0x7FC00001u,  // quiet NaN with payload
        0x3DCCCCCDu,  // 0.1f
        0x7F7FFFFFu,  // largest finite
    };
    for (uint32_t p : patterns) writeFloat(&writer, floatFromBits(p));
    SaveReader reader;
    initSaveReader(&reader, writer.buffer, writer.size);
    // Bits are compared instead of floats because a NaN never equals itself and -0 equals +0, so a
    // float comparison would fail on the one and miss a lost sign on the other.
    for (uint32_t p : patterns) EXPECT_EQ(floatBits(readFloat(&reader)), p) << std::hex << p;
    EXPECT_EQ(reader.position, writer.size);
}

TEST_F(SaveStreamTest, MixedItemsReadBackInOrder) {
    // The stream carries no type marks, so the reads below have to mirror these writes in kind and
    // order. In all they take 16 + 6 + 10 + 9 = 41 bytes.
    writeTag(&writer, "Wave Number");
    writeInt(&writer, 7);
    writeTag(&writer, "x");
    writeFloat(&writer, 123.25f);
    writeTag(&writer, "Money");
    writeInt(&writer, -1500);
    writeTag(&writer, "All Done");

    SaveReader reader;
    initSaveReader(&reader, writer.buffer, writer.size);
    EXPECT_EQ(reader.position, 0);
    EXPECT_EQ(reader.limit, writer.size);
    char tag[256];
    readTag(&reader, tag);
    EXPECT_STREQ(tag, "Wave Number");
    EXPECT_EQ(readInt(&reader), 7);
    readTag(&reader, tag);
    EXPECT_STREQ(tag, "x");
    // 123.25 has an exact binary form, so plain equality is enough here.
    EXPECT_EQ(readFloat(&reader), 123.25f);
    readTag(&reader, tag);
    EXPECT_STREQ(tag, "Money");
    EXPECT_EQ(readInt(&reader), -1500);
    readTag(&reader, tag);
    EXPECT_STREQ(tag, "All Done");
    EXPECT_EQ(reader.position, writer.size);
}

TEST_F(SaveStreamTest, WriterBufferReadsInPlaceUpToItsCapacity) {
    writeTag(&writer, "Version");
    writeInt(&writer, 4);
    writeTag(&writer, "All Done");
    // Read the writer's own fields as a reader, as the autosave reload does.
    SaveReader reader;
    // The content takes 8 + 4 + 9 = 21 of the 32 bytes. With the capacity as limit, 11 leftover
    // bytes remain readable, so a loader must stop at its end tag and not at the limit.
    initSaveReader(&reader, writer.buffer, writer.capacity);
    char tag[256];
    readTag(&reader, tag);
    EXPECT_STREQ(tag, "Version");
    EXPECT_EQ(readInt(&reader), 4);
    readTag(&reader, tag);
    EXPECT_STREQ(tag, "All Done");
    EXPECT_EQ(reader.limit, 32);
}

TEST_F(SaveStreamTest, RewritingFromTheStartKeepsTheBuffer) {
    writeTag(&writer, std::string(60, 'q').c_str());
    EXPECT_EQ(writer.capacity, 64);
    uint8_t* before = writer.buffer;
    // Setting size to 0 is all it takes to start over; the 64 bytes stay allocated and the next
    // write lands at offset 0.
    writer.size = 0;
    writeTag(&writer, "A");
    EXPECT_EQ(writer.size, 2);
    EXPECT_EQ(writer.capacity, 64);
    EXPECT_EQ(writer.buffer, before);
    // Comparing two bytes includes the zero byte, which has to overwrite the second q of the old
    // tag.
    EXPECT_EQ(memcmp(writer.buffer, "A", 2), 0);
}

TEST(SaveReaderTest, LongTagIsCutWithoutOverrunningItsDestination) {
    struct Case {
        int length;
        int kept;
    };
    // 255 letters and a zero byte just fill the 256-byte destination; 256 is the first length that
    // loses a letter.
    const Case cases[] = {{254, 254}, {255, 255}, {256, 255}, {300, 255}, {1000, 255}};
    for (const Case& c : cases) {
        SaveWriter w;
        initSaveWriter(&w);
        writeTag(&w, std::string(c.length, 'T').c_str());
        writeInt(&w, 42);
        SaveReader reader;
        initSaveReader(&reader, w.buffer, w.size);
        // Guard bytes right after the 256-byte destination.
        char area[256 + 64];
        // The fill is neither zero nor the letter T, so a stray letter or terminator behind the
        // destination would show.
        memset(area, 0x5A, sizeof(area));
        readTag(&reader, area);
        EXPECT_EQ((int)strlen(area), c.kept) << c.length;
        for (int i = 256; i < (int)sizeof(area); i++) ASSERT_EQ(area[i], 0x5A) << c.length;
        // The stream moves past the whole tag, so the value after it is intact.
        EXPECT_EQ(reader.position, c.length + 1);
        EXPECT_EQ(readInt(&reader), 42);
        freeSaveStream(&w);
    }
}

TEST(SaveReaderTest, ProbesReportWhatCanBeRead) {
    const uint8_t bytes[] = {'a', 'b', 0, 1, 2, 3, 4, 'z'};
    SaveReader reader;
    initSaveReader(&reader, bytes, sizeof(bytes));
    EXPECT_EQ(saveTagLength(&reader), 2);
    // All 8 bytes are still readable, so measuring the tag did not move the position.
    EXPECT_TRUE(saveCanRead(&reader, 8));
    EXPECT_FALSE(saveCanRead(&reader, 9));
    EXPECT_FALSE(saveCanRead(&reader, -1));
    reader.position = 7;
    EXPECT_EQ(saveTagLength(&reader), -1);  // 'z' has no terminator before the limit
    reader.position = 8;
    EXPECT_EQ(saveTagLength(&reader), -1);
    // At the limit nothing is left, yet a read of zero bytes is allowed.
    EXPECT_TRUE(saveCanRead(&reader, 0));
    // Standing on a zero byte gives an empty tag of length 0, which is distinct from the -1 for a
    // missing terminator.
    reader.position = 2;
    EXPECT_EQ(saveTagLength(&reader), 0);
}

TEST(SaveReaderTest, InitClearsThePosition) {
    const uint8_t bytes[] = {0, 0, 0, 0};
    SaveReader reader;
    // Non-zero garbage makes sure that the zero position really comes from the init call.
    memset(&reader, 0x7F, sizeof(reader));
    // The limit is the size passed in, even when the array behind it is longer.
    initSaveReader(&reader, bytes, 3);
    EXPECT_EQ(reader.buffer, bytes);
    EXPECT_EQ(reader.position, 0);
    EXPECT_EQ(reader.limit, 3);
}

// Failures print to standard output; the death statements send it to the
// error stream so that the message can be matched.
using SaveReaderDeathTest = SaveStreamTest;

TEST_F(SaveReaderDeathTest, IntegerPastTheLimitStopsTheProgram) {
    writeTag(&writer, "Version");
    writeInt(&writer, 4);
    ASSERT_EQ(writer.size, 12);
    SaveReader reader;
    // One byte short of the 12 written: the tag takes 8 and leaves 3, too few for the integer,
    // while the tag itself still reads.
    initSaveReader(&reader, writer.buffer, 11);
    char tag[256];
    readTag(&reader, tag);
    EXPECT_STREQ(tag, "Version");
    // The statement runs in a child process, so its exit with code 1 does not end the test run.
    EXPECT_EXIT(
        {
            dup2(2, 1);
            readInt(&reader);
        },
        ::testing::ExitedWithCode(1), "Out of bytes to read\nAssert failed at");
}

TEST_F(SaveReaderDeathTest, FloatPastTheLimitStopsTheProgram) {
    writeFloat(&writer, 1.0f);
    SaveReader reader;
    initSaveReader(&reader, writer.buffer, 3);
    EXPECT_EXIT(
        {
            dup2(2, 1);
            readFloat(&reader);
        },
        ::testing::ExitedWithCode(1), "Out of bytes to read");
}

TEST_F(SaveReaderDeathTest, TagWithoutTerminatorBeforeTheLimitStopsTheProgram) {
    writeTag(&writer, "Money");
    SaveReader reader;
    initSaveReader(&reader, writer.buffer, 5);  // the zero byte lies outside
    char tag[256];
    EXPECT_EXIT(
        {
            dup2(2, 1);
            readTag(&reader, tag);
        },
        ::testing::ExitedWithCode(1), "Out of bytes to read");
}

TEST_F(SaveReaderDeathTest, EmptyStreamHasNoTag) {
    SaveReader reader;
    // The buffer exists and has 32 bytes, but the limit alone decides what may be read.
    initSaveReader(&reader, writer.buffer, 0);
    char tag[256];
    EXPECT_EXIT(
        {
            dup2(2, 1);
            readTag(&reader, tag);
        },
        ::testing::ExitedWithCode(1), "Out of bytes to read");
}
