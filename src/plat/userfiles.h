// Files the player owns, under the XDG folders: where they live, whole
// writes through a temporary file renamed into place, and setting aside a
// file that cannot be used. Nothing here stops the program.
#pragma once

#include <stdint.h>

const int32_t userPathSize = 1024;

// "$XDG_DATA_HOME/brewfen/<name>" into out, or "$HOME/.local/share/brewfen/
// <name>" when the variable is unset, empty or not an absolute path. False
// when no absolute folder can be found.
bool userDataPath(const char* name, char* out);
// The same under $XDG_CONFIG_HOME, or "$HOME/.config".
bool userConfigPath(const char* name, char* out);

// Writes the bytes to a new temporary file in the same folder (making the
// folders as needed), flushes it to disk and renames it over path, so the
// file is either the old one or the whole new one. On failure prints one line
// naming the file, removes the temporary file and returns false.
bool writeUserFile(const char* path, const void* data, int32_t length);

enum UserRead : int32_t {
    userReadOk = 0,
    userReadMissing = 1,
    userReadFailed = 2,   // exists but cannot be read; reason says why
    userReadTooLarge = 3, // longer than maxBytes; not read
};

// The whole file into a new zero-terminated buffer in *bytes (free() it);
// *bytes is null unless the result is userReadOk.
UserRead readUserFile(const char* path, int32_t maxBytes, char** bytes, int32_t* size,
                      char* reason, int32_t reasonSize);

// Renames path to "<path>.bad", replacing an older one, and prints one line
// naming the file, the reason and where it was put. True when renamed.
bool setAsideUserFile(const char* path, const char* reason);

// Removes the file; true when it is gone (or was never there).
bool removeUserFile(const char* path);
