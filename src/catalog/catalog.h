// Catalogs: small text files of "name value" lines whose values are written
// straight into bound fields of a record; hot-reloaded while the game runs.
#pragma once

#include <stdint.h>

enum CatalogKind : int32_t {
    catalogInt = 0,
    catalogFloat = 1,
    catalogString = 2,
};

const int32_t catalogVarCapacity = 256;
// Attaching stops one short of the table's capacity.
const int32_t catalogVarLimit = 255;
const int32_t catalogPathSize = 256;
// Longest line and longest name a catalog file may hold.
const int32_t catalogLineMax = 1023;
const int32_t catalogNameMax = 255;
const int32_t catalogReasonSize = 128;

struct CatalogVar {
    int32_t kind;      // CatalogKind
    char* name;        // owned
    void* target;      // int32_t, float or char buffer, owned by the caller
    int32_t targetSize;  // string buffers: bytes including the terminating zero
};

struct Catalog {
    char path[catalogPathSize];
    CatalogVar vars[catalogVarCapacity];
    int32_t varCount;
    // Successful loads so far; a bad file on the first load stops the game,
    // a bad file on a later load keeps the values already applied.
    int32_t loadCount;
    // Why the last load was rejected; empty after a load that took.
    char rejection[catalogReasonSize];
};

// Clears the record and copies the path. Nothing is read yet.
void initCatalog(Catalog* catalog, const char* path);
// Frees the bound names and clears the record. The game keeps its catalogs
// for life; a record bound again, as in the tests, is freed first.
void freeCatalog(Catalog* catalog);
void attachIntVar(Catalog* catalog, int32_t* field, const char* name);
void attachFloatVar(Catalog* catalog, float* field, const char* name);
void attachStringVar(Catalog* catalog, char* buffer, int32_t bufferSize, const char* name);
// First binding with exactly this name, or null.
CatalogVar* findCatalogVar(Catalog* catalog, const char* name);

// Reads the catalog's file and applies it. Returns false when the file was
// rejected; then no bound field has changed and rejection says why. A rejected first load stops the
// program (the game cannot run without its settings).
bool loadCatalog(Catalog* catalog);

// The parser behind loadCatalog: checks the whole text first, then applies
// every setting. Prints the reason naming the catalog's path, keeps it in
// rejection and returns false, changing nothing, for a line longer than
// catalogLineMax, a name longer than catalogNameMax or a setting line
// without a space.
bool applyCatalogText(Catalog* catalog, const char* text, int32_t length);
