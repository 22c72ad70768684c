// Settings of the "Options" window kept between runs of the program in
// $XDG_CONFIG_HOME/brewfen/settings.txt, one "name value" line each.
#pragma once

#include <stdint.h>

#include "plat/plat.h"

// The player's answer to the title's content notice.
enum AgeAnswer : int32_t { ageUnanswered, ageOver18, ageNotOver18 };

struct Settings {
    float musicVolume;  // the music channel's volume, 0 to 1
    bool showMessages;  // the message board is drawn during play
    WindowPlacement window;  // where the window was left; no size: the default place
    int32_t difficulty;      // the title's last choice, a Difficulty; a file without it: Normal
    float effectsVolume;  // every sound but the music, 0 to 1
    float masterVolume;   // everything played, 0 to 1
    int32_t ageAnswer;    // an AgeAnswer; unanswered asks on the next start
};

const Settings defaultSettings = {1.0f, true, {0, 0, 0, 0, false}, 0, 1.0f, 1.0f, ageUnanswered};
extern Settings settings;
// The answer the settings held at start: the title acts on it instead of
// asking (until the player asks for the question again).
extern int32_t startAgeAnswer;

// Reads the text of a settings file over out (names not in it keep their
// values). On a line it cannot use writes the reason and returns false,
// leaving out as it was.
bool parseSettings(const char* text, Settings* out, char* reason, int32_t reasonSize);
// The file's text for s; the length written.
int32_t formatSettings(const Settings* s, char* out, int32_t outSize);

// At start: the settings from the file at path (defaults when there is
// none); a damaged file is set aside as "<path>.bad" and the defaults kept.
// The window is put back where it was and the volumes applied.
void openSettings(const char* path);
// The effects and master volumes handed to the mixer and the output.
void applyVolumes();
// The music channel's volume and the window's place taken in, then the file
// written; at once for a choice that must survive a crash.
void keepSettings();
// At the end: keepSettings.
void closeSettings();
