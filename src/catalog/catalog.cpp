// Catalog binding and parsing.
#include "catalog/catalog.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "plat/plat.h"

// Wipes the record without freeing anything, so one that already holds bindings must go through
// freeCatalog first or its names leak. A path over 255 characters is cut to fit.
void initCatalog(Catalog* catalog, const char* path) {
    memset(catalog, 0, sizeof(*catalog));
    snprintf(catalog->path, sizeof(catalog->path), "%s", path ? path : "");
}

// Frees the names only; targets belong to the caller. The wipe also zeroes loadCount, so the next
// load counts as a first one.
void freeCatalog(Catalog* catalog) {
    for (int32_t i = 0; i < catalog->varCount; i++) free(catalog->vars[i].name);
    memset(catalog, 0, sizeof(*catalog));
}

// Keeps the raw target pointer, which every later load may write through, so the field must
// outlive the binding. Attach before loading: values reach only names already in the table.
static void attachVar(Catalog* catalog, int32_t kind, void* target, int32_t targetSize,
                      const char* name) {
    // The 256th binding is dropped with a message and the program goes on; its setting is then
    // reported as not attached.
    if (catalog->varCount >= catalogVarLimit) {
        printf("Too many vars!\n");
        return;
    }
    CatalogVar* var = &catalog->vars[catalog->varCount++];
    var->kind = kind;
    var->name = dupString(name);
    var->target = target;
    var->targetSize = targetSize;
}

void attachIntVar(Catalog* catalog, int32_t* field, const char* name) {
    attachVar(catalog, catalogInt, field, (int32_t)sizeof(int32_t), name);
}

void attachFloatVar(Catalog* catalog, float* field, const char* name) {
    attachVar(catalog, catalogFloat, field, (int32_t)sizeof(float), name);
}

void attachStringVar(Catalog* catalog, char* buffer, int32_t bufferSize, const char* name) {
    attachVar(catalog, catalogString, buffer, bufferSize, name);
}

// A second binding under the same name takes a slot but never receives a value, as the scan stops
// at the first.
CatalogVar* findCatalogVar(Catalog* catalog, const char* name) {
    for (int32_t i = 0; i < catalog->varCount; i++) {
        if (strEquals(catalog->vars[i].name, name)) return &catalog->vars[i];
    }
    return nullptr;
}

// One line of the text: [start, start + length), without its line feed.
struct CatalogLine {
    const char* start;
    int32_t length;
};

// Yields views into the text, not zero-terminated copies. "a 1\n\nb 2" gives "a 1", an empty line
// and "b 2"; a final line feed adds no extra empty line.
static bool nextLine(const char* text, int32_t textLength, int32_t* pos, CatalogLine* line) {
    if (*pos >= textLength) return false;
    int32_t begin = *pos;
    int32_t end = begin;
    while (end < textLength && text[end] != '\n') end++;
    line->start = text + begin;
    line->length = end - begin;
    *pos = end < textLength ? end + 1 : end;
    return true;
}

// Counts only at the very start of a line: in "speed 5 // fast" the tail stays part of the value.
static bool isComment(const CatalogLine& line) {
    return line.length >= 2 && line.start[0] == '/' && line.start[1] == '/';
}

// A tab does not end a name, so "speed\t5" has no separator and rejects the file.
static int32_t findSpace(const CatalogLine& line) {
    for (int32_t i = 0; i < line.length; i++) {
        if (line.start[i] == ' ') return i;
    }
    return -1;
}

// Decimal like "%d": optional sign and digits, the rest ignored; clamped
// rather than left undefined when out of range.
static bool parseDecimal(const char* value, int32_t* out) {
    char* end = nullptr;
    errno = 0;
    long long n = strtoll(value, &end, 10);
    if (end == value) return false;
    // long long holds values beyond 32 bits, so 3000000000 arrives intact and becomes 2147483647.
    if (n > INT32_MAX) n = INT32_MAX;
    if (n < INT32_MIN) n = INT32_MIN;
    *out = (int32_t)n;
    return true;
}

// Hexadecimal after "0x", stored as the 32-bit pattern (colours with the top
// bit set become negative int32 values).
static bool parseHex(const char* digits, int32_t* out) {
    char* end = nullptr;
    errno = 0;
    unsigned long long n = strtoull(digits, &end, 16);
    if (end == digits) return false;
    // "ffffffff" passes unchanged and is stored as -1; a longer number such as "1ffffffff" is
    // clamped to the same pattern.
    if (n > 0xFFFFFFFFull) n = 0xFFFFFFFFull;
    *out = (int32_t)(uint32_t)n;
    return true;
}

// A number that cannot be parsed leaves the field as it was, and the load still succeeds. The
// value must be zero-terminated, because the number parsers ignore valueLength.
static void storeValue(CatalogVar* var, const char* value, int32_t valueLength) {
    if (var->kind == catalogInt) {
        int32_t n = 0;
        // Only a lowercase "0x" selects hexadecimal; "0X10" goes to the decimal parser, which
        // stops at the X and stores 0.
        bool ok = (value[0] == '0' && value[1] == 'x') ? parseHex(value + 2, &n)
                                                       : parseDecimal(value, &n);
        if (ok) *(int32_t*)var->target = n;
    } else if (var->kind == catalogFloat) {
        char* end = nullptr;
        float f = strtof(value, &end);
        if (end != value) *(float*)var->target = f;
    } else if (var->kind == catalogString) {
        if (var->targetSize <= 0) return;
        int32_t n = valueLength;
        // Leaves room for the terminator: "hello" into a 4-byte buffer becomes "hel".
        if (n > var->targetSize - 1) n = var->targetSize - 1;
        char* buffer = (char*)var->target;
        memcpy(buffer, value, (size_t)n);
        buffer[n] = 0;
    }
}

// Keeps the reason for the game's message and prints it; always false.
static bool reject(Catalog* catalog, const char* reason) {
    snprintf(catalog->rejection, sizeof catalog->rejection, "%s", reason);
    printf("Catalog %s rejected: %s\n", catalog->path, reason);
    return false;
}

// Every rejection is found before anything is written, so a bad edit can
// never leave a record half updated.
static bool checkCatalogText(Catalog* catalog, const char* text, int32_t length) {
    // This pass must skip and refuse the same lines as the loop in applyCatalogText. Unattached
    // names and unparsable values are not grounds for rejection.
    int32_t pos = 0;
    int32_t lineNumber = 0;
    CatalogLine line;
    char reason[catalogReasonSize];
    while (nextLine(text, length, &pos, &line)) {
        lineNumber++;
        // Tested before comments are skipped, so an overlong comment rejects the file too.
        if (line.length > catalogLineMax) {
            snprintf(reason, sizeof reason, "line %d is longer than %d characters", lineNumber,
                     catalogLineMax);
            return reject(catalog, reason);
        }
        if (line.length == 0 || isComment(line)) continue;
        int32_t space = findSpace(line);
        if (space < 0) {
            printf("Can't find end of name!\n");
            snprintf(reason, sizeof reason, "line %d has no space after its name", lineNumber);
            return reject(catalog, reason);
        }
        if (space > catalogNameMax) {
            snprintf(reason, sizeof reason, "the name on line %d is longer than %d characters",
                     lineNumber, catalogNameMax);
            return reject(catalog, reason);
        }
    }
    return true;
}

bool applyCatalogText(Catalog* catalog, const char* text, int32_t length) {
    catalog->rejection[0] = 0;
    if (!checkCatalogText(catalog, text, length)) return false;
    int32_t pos = 0;
    CatalogLine line;
    char buffer[catalogLineMax + 1];
    char name[catalogNameMax + 1];
    while (nextLine(text, length, &pos, &line)) {
        if (line.length == 0 || line.length > catalogLineMax || isComment(line)) continue;
        memcpy(buffer, line.start, (size_t)line.length);
        // Without this zero, strtoll would skip the line feed after an empty value and read a
        // number from the next line.
        buffer[line.length] = 0;
        int32_t space = findSpace(line);
        // Checked above; the guard keeps the copies provably in bounds.
        if (space < 0 || space > catalogNameMax) continue;
        memcpy(name, buffer, (size_t)space);
        name[space] = 0;
        int32_t valueStart = space + 1;
        // For "width   42" the space is at 5 and valueStart moves from 6 to 8, leaving "42" with
        // length 2. Trailing blanks are kept in string values.
        while (valueStart < line.length && (buffer[valueStart] == ' ' || buffer[valueStart] == '\t'))
            valueStart++;
        CatalogVar* var = findCatalogVar(catalog, name);
        if (!var) {
            printf("Var named \"%s\" is in catalog, but not attached\n", name);
            continue;
        }
        // Lines apply in file order, so the last of several settings with one name wins.
        storeValue(var, buffer + valueStart, line.length - valueStart);
    }
    return true;
}

bool loadCatalog(Catalog* catalog) {
    // Counts successes, not attempts: after a missing file the next call is still a first load.
    bool firstLoad = catalog->loadCount == 0;
    int32_t size = 0;
    // Only the start cannot go on without the file; a reload keeps the old values.
    char* text = firstLoad ? readFile(catalog->path, &size) : tryReadFile(catalog->path, &size);
    if (!text) {
        printf("Catalog file %s missing!\n", catalog->path);
        snprintf(catalog->rejection, sizeof catalog->rejection, "the file is missing");
        return false;
    }
    bool ok = applyCatalogText(catalog, text, size);
    free(text);
    if (!ok) {
        if (firstLoad) PLAT_ASSERT(false);
        printf("Catalog %s keeps its previous values\n", catalog->path);
        return false;
    }
    catalog->loadCount++;
    return true;
}
