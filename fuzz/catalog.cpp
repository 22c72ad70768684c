// The catalog parser on arbitrary text, bound to the emitter settings and to
// short string buffers: a rejected text changes no field, an accepted one
// leaves every string terminated inside its buffer.
#include <string.h>

#include "catalog/catalog.h"
#include "fuzzutil.h"

namespace {

// Each input is parsed twice into one static record that the catalog is bound to. The names are
// bound while the catalog has no variables, so later inputs reuse the bindings and only refill the
// record. Copies taken before and after the first parse are compared byte for byte with the
// record. Filling must come before the first copy, or a refused text would be compared with
// leftovers of the previous input.
struct Fields {
    int32_t startColour, endColour, particlesMax;
    float lifetimeMin, lifetimeMax, angleMin, angleMax;
    float speed0Min, speed0Max, speed1Min, speed1Max;
    float scale0Min, scale0Max, scale1Min, scale1Max;
    float fadeInTime, fadeOutTime;
    char frameName[64];
    // Room for three characters and the terminator, so even a four-letter value has to be cut or
    // refused.
    char shortName[4];
    // Only the terminator fits, which is why an accepted text must leave this byte zero.
    char oneByte[1];
};

Fields fields;
Catalog catalog;

void bindFields() {
    initCatalog(&catalog, "fuzz.txt");
    attachIntVar(&catalog, &fields.startColour, "startColour");
    attachIntVar(&catalog, &fields.endColour, "endColour");
    attachIntVar(&catalog, &fields.particlesMax, "particlesMax");
    attachFloatVar(&catalog, &fields.lifetimeMin, "lifetimeMin");
    attachFloatVar(&catalog, &fields.lifetimeMax, "lifetimeMax");
    attachFloatVar(&catalog, &fields.angleMin, "angleMin");
    attachFloatVar(&catalog, &fields.angleMax, "angleMax");
    attachFloatVar(&catalog, &fields.speed0Min, "speed0Min");
    attachFloatVar(&catalog, &fields.speed0Max, "speed0Max");
    attachFloatVar(&catalog, &fields.speed1Min, "speed1Min");
    attachFloatVar(&catalog, &fields.speed1Max, "speed1Max");
    attachFloatVar(&catalog, &fields.scale0Min, "scale0Min");
    attachFloatVar(&catalog, &fields.scale0Max, "scale0Max");
    attachFloatVar(&catalog, &fields.scale1Min, "scale1Min");
    attachFloatVar(&catalog, &fields.scale1Max, "scale1Max");
    attachFloatVar(&catalog, &fields.fadeInTime, "fadeInTime");
    attachFloatVar(&catalog, &fields.fadeOutTime, "fadeOutTime");
    attachStringVar(&catalog, fields.frameName, (int32_t)sizeof(fields.frameName), "frameName");
    attachStringVar(&catalog, fields.shortName, (int32_t)sizeof(fields.shortName), "shortName");
    attachStringVar(&catalog, fields.oneByte, (int32_t)sizeof(fields.oneByte), "oneByte");
}

// A pattern no parse writes by accident, so unchanged fields can be told.
void fillFields() {
    // Each number becomes 0x5a5a5a5a, 1515870810 as an integer, and frameName becomes 63 letters Z
    // before its zero. The terminators are set by hand because an accepted text may leave a string
    // unmentioned, and that string must still pass the termination checks.
    memset(&fields, 0x5a, sizeof(fields));
    fields.frameName[sizeof(fields.frameName) - 1] = 0;
    fields.shortName[sizeof(fields.shortName) - 1] = 0;
    fields.oneByte[0] = 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzScope scope;
    if (size > (1u << 20)) return 0;
    if (catalog.varCount == 0) bindFields();
    fillFields();
    Fields before;
    // Copied as raw bytes so that the padding after oneByte matches too: memcmp reads the whole
    // struct, not just its fields.
    memcpy(&before, &fields, sizeof(fields));
    const char* text = (const char*)data;
    if (!applyCatalogText(&catalog, text, (int32_t)size)) {
        FUZZ_CHECK(memcmp(&before, &fields, sizeof(fields)) == 0);
        return 0;
    }
    FUZZ_CHECK(fuzzTerminated(fields.frameName, (int32_t)sizeof(fields.frameName)));
    FUZZ_CHECK(fuzzTerminated(fields.shortName, (int32_t)sizeof(fields.shortName)));
    FUZZ_CHECK(fields.oneByte[0] == 0);
    // The same text again lands on the same values.
    Fields once;
    memcpy(&once, &fields, sizeof(fields));
    // This parse starts from the values the first one left, not from the pattern.
    FUZZ_CHECK(applyCatalogText(&catalog, text, (int32_t)size));
    FUZZ_CHECK(memcmp(&once, &fields, sizeof(fields)) == 0);
    return 0;
}
