/*
 * Builds a save stream in a growing heap buffer and reads such a stream back from a position that
 * moves forward. The write functions reach the buffer through appendBytes, which makes room first;
 * the read functions check the remaining length through saveCanRead before they copy. The stream
 * holds no types or field counts, so reads must come in the order and with the types of the
 * writes.
 */
#include "save/save.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "plat/plat.h"

void initSaveWriter(SaveWriter* writer) {
    memset(writer, 0, sizeof(*writer));
    writer->buffer = (uint8_t*)calloc(saveInitialCapacity, 1);
    PLAT_ASSERT(writer->buffer != nullptr);
    writer->capacity = saveInitialCapacity;
}

// The bytes are not copied: they must outlive the reader, and freeSaveStream on the reader hands
// this very pointer to free.
void initSaveReader(SaveReader* reader, const void* bytes, int32_t limit) {
    memset(reader, 0, sizeof(*reader));
    reader->buffer = (uint8_t*)bytes;
    reader->limit = limit;
}

void freeSaveStream(SaveWriter* writer) {
    free(writer->buffer);
    writer->buffer = nullptr;
    writer->size = 0;
    writer->capacity = 0;
}

void freeSaveStream(SaveReader* reader) {
    free(reader->buffer);
    reader->buffer = nullptr;
    reader->position = 0;
    reader->limit = 0;
}

static void appendBytes(SaveWriter* writer, const void* bytes, int32_t count) {
    // A writer never initialised would double 0 forever.
    if (writer->capacity < saveInitialCapacity || !writer->buffer) {
        if (!writer->buffer) writer->size = 0;
        if (writer->capacity < saveInitialCapacity) writer->capacity = saveInitialCapacity;
        writer->buffer = (uint8_t*)realloc(writer->buffer, (size_t)writer->capacity);
        PLAT_ASSERT(writer->buffer != nullptr);
    }
    // Summed in 64 bits so that a size near INT32_MAX cannot wrap. With size 30, capacity 32 and
    // count 4, need is 34 and the capacity doubles once, to 64.
    int64_t need = (int64_t)writer->size + count;
    int32_t oldCapacity = writer->capacity;
    int64_t capacity = writer->capacity;
    while (need > capacity) capacity *= 2;
    PLAT_ASSERT(capacity <= INT32_MAX);
    if (capacity != oldCapacity) {
        writer->buffer = (uint8_t*)realloc(writer->buffer, (size_t)capacity);
        PLAT_ASSERT(writer->buffer != nullptr);
        // Zeroed so that reading the buffer in place up to its capacity never
        // sees indeterminate bytes.
        memset(writer->buffer + oldCapacity, 0, (size_t)(capacity - oldCapacity));
        writer->capacity = (int32_t)capacity;
    }
    memcpy(writer->buffer + writer->size, bytes, (size_t)count);
    writer->size += count;
}

static void readBytes(SaveReader* reader, void* dest, int32_t count) {
    if (!saveCanRead(reader, count)) {
        PLAT_FAIL("Out of bytes to read\n");
    }
    memcpy(dest, reader->buffer + reader->position, (size_t)count);
    reader->position += count;
}

// Shifts fix the byte order whatever the host's: 0x01020304 is stored as 04 03 02 01.
static void putLittle32(uint8_t* out, uint32_t bits) {
    out[0] = (uint8_t)(bits & 0xff);
    out[1] = (uint8_t)((bits >> 8) & 0xff);
    out[2] = (uint8_t)((bits >> 16) & 0xff);
    out[3] = (uint8_t)((bits >> 24) & 0xff);
}

static uint32_t getLittle32(const uint8_t* in) {
    return (uint32_t)in[0] | ((uint32_t)in[1] << 8) | ((uint32_t)in[2] << 16) |
           ((uint32_t)in[3] << 24);
}

void writeTag(SaveWriter* writer, const char* text) {
    appendBytes(writer, text, (int32_t)strlen(text));
    uint8_t zero = 0;
    appendBytes(writer, &zero, 1);
}

void writeInt(SaveWriter* writer, int32_t value) {
    uint8_t bytes[4];
    putLittle32(bytes, (uint32_t)value);
    appendBytes(writer, bytes, 4);
}

void writeFloat(SaveWriter* writer, float value) {
    uint32_t bits;
    // Copies the bit pattern instead of converting the number, so readFloat gets back the same 32
    // bits.
    memcpy(&bits, &value, 4);
    uint8_t bytes[4];
    putLittle32(bytes, bits);
    appendBytes(writer, bytes, 4);
}

void writeBytes(SaveWriter* writer, const void* bytes, int32_t count) {
    if (count > 0) appendBytes(writer, bytes, count);
}

// The sum is 64-bit, so a large count taken from a stream gives false instead of wrapping. A count
// of 0 at the limit is readable.
bool saveCanRead(const SaveReader* reader, int32_t count) {
    if (count < 0 || reader->position < 0) return false;
    return (int64_t)reader->position + count <= (int64_t)reader->limit;
}

int32_t saveTagLength(const SaveReader* reader) {
    if (reader->position < 0) return -1;
    int32_t n = 0;
    while (reader->position + n < reader->limit) {
        if (reader->buffer[reader->position + n] == 0) return n;
        n++;
    }
    return -1;
}

void readTag(SaveReader* reader, char* dest) {
    int32_t n = 0;
    while (reader->position + n < reader->limit && reader->buffer[reader->position + n] != 0) n++;
    // Counts the zero byte too. When the scan stopped at the limit without finding one, this puts
    // the end one past the limit and the check below fails: position 10 and limit 13 give n = 4,
    // and 14 > 13.
    n += 1;
    if (!saveCanRead(reader, n)) {
        PLAT_FAIL("Out of bytes to read\n");
    }
    // Cut to the destination; the stream still moves past the whole tag.
    int32_t keep = n - 1 < saveTagCapacity - 1 ? n - 1 : saveTagCapacity - 1;
    // A 300-character tag keeps 255 characters and its terminator in dest[255], while the position
    // moves on by 301.
    memcpy(dest, reader->buffer + reader->position, (size_t)keep);
    dest[keep] = 0;
    reader->position += n;
}

int32_t readInt(SaveReader* reader) {
    uint8_t bytes[4];
    readBytes(reader, bytes, 4);
    return (int32_t)getLittle32(bytes);
}

float readFloat(SaveReader* reader) {
    uint8_t bytes[4];
    readBytes(reader, bytes, 4);
    uint32_t bits = getLittle32(bytes);
    float value;
    memcpy(&value, &bits, 4);
    return value;
}
