// Tagged binary save streams: NUL-terminated ASCII tags and raw 4-byte
// little-endian values, written into a growing buffer and read back in order.
#pragma once

#include <stdint.h>

// The writer and the reader share one layout (bytes, a count, a bound), so a
// writer's buffer can be read in place.
struct SaveWriter {
    uint8_t* buffer;
    int32_t size;
    int32_t capacity;
};

struct SaveReader {
    uint8_t* buffer;
    int32_t position;
    int32_t limit;
};

const int32_t saveInitialCapacity = 32;
// Destination size of readTag, terminator included.
const int32_t saveTagCapacity = 256;

void initSaveWriter(SaveWriter* writer);
void initSaveReader(SaveReader* reader, const void* bytes, int32_t limit);
void freeSaveStream(SaveWriter* writer);
void freeSaveStream(SaveReader* reader);

void writeTag(SaveWriter* writer, const char* text);
void writeInt(SaveWriter* writer, int32_t value);
void writeFloat(SaveWriter* writer, float value);
// Appends raw bytes, for one stream carried inside another.
void writeBytes(SaveWriter* writer, const void* bytes, int32_t count);

// Reading past the limit prints "Out of bytes to read" and stops the program.
// A tag longer than 255 characters is consumed whole but cut to 255 in dest.
void readTag(SaveReader* reader, char* dest);
int32_t readInt(SaveReader* reader);
float readFloat(SaveReader* reader);

// Non-failing probes for checking a stream before it is trusted.
bool saveCanRead(const SaveReader* reader, int32_t count);
// Length of the tag at the read position without its zero byte, or -1 when
// no zero byte comes before the limit.
int32_t saveTagLength(const SaveReader* reader);
