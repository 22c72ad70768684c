// Settings of the "Options" window kept between runs of the program in
// $XDG_CONFIG_HOME/brewfen/settings.txt, one "name value" line each.
#pragma once

#include <stdint.h>

#include "plat/plat.h"

struct Settings {
    float musicVolume;  // the music channel's volume, 0 to 1
    bool showMessages;  // the message board is drawn during play
    WindowPlacement window;  // where the window was left; no size: the default place
    int32_t difficulty;      // the title's last choice, a Difficulty; a file without it: Normal
};

const Settings defaultSettings = {1.0f, true, {0, 0, 0, 0, false}, 0};
extern Settings settings;

// Reads the text of a settings file over out (names not in it keep their
// values). On a line it cannot use writes the reason and returns false,
// leaving out as it was.
bool parseSettings(const char* text, Settings* out, char* reason, int32_t reasonSize);
// The file's text for s; the length written.
int32_t formatSettings(const Settings* s, char* out, int32_t outSize);

// At start: the settings from the file at path (defaults when there is
// none); a damaged file is set aside as "<path>.bad" and the defaults kept.
// The window is put back where it was.
void openSettings(const char* path);
// At the end: the music channel's volume and the window's place taken in,
// then the file written.
void closeSettings();
