// The "Options" window's settings, kept in a small text file.
#include "game/ui/settings.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "audio/audio.h"
#include "game/sim/game.h"
#include "game/view/view.h"
#include "plat/plat.h"

// Keeps one global Settings record in step with a text file of names and values. openSettings
// starts from the defaults, reads the file through parseSettings and hands the result to the
// window and the mixer. keepSettings gathers the live music volume and window place, then writes
// what formatSettings makes of the record. Both share settingsPath and settingsFileBlocked, so
// openSettings has to run first: until then the path is empty and nothing is written.
Settings settings = defaultSettings;
int32_t startAgeAnswer = ageUnanswered;

// Where the settings are kept; empty when there is no home folder, and the
// file is left alone when it could not be set aside.
static char settingsPath[userPathSize];
static bool settingsFileBlocked;

const int32_t settingsMaxBytes = 4096;

// Returns false in every case, so parseSettings can write the reason and leave in one statement.
static bool refuseSetting(char* reason, int32_t reasonSize, const char* text, int32_t line) {
    snprintf(reason, (size_t)reasonSize, "line %d: %s", (int)line, text);
    return false;
}

// The window's keys; a width or height of 0 keeps no size.
struct WindowField {
    const char* name;
    int32_t WindowPlacement::*place;  // null for fullscreen
    long low, high;
};
static const WindowField windowFields[] = {
    {"windowX", &WindowPlacement::x, -65536, 65536},
    {"windowY", &WindowPlacement::y, -65536, 65536},
    {"windowWidth", &WindowPlacement::width, 0, 16384},
    {"windowHeight", &WindowPlacement::height, 0, 16384},
    {"fullscreen", nullptr, 0, 1},
};

static const WindowField* windowField(const char* name) {
    for (const WindowField& f : windowFields) {
        if (strcmp(f.name, name) == 0) return &f;
    }
    return nullptr;
}

// The volumes beside the music's: a number out of range is brought into it
// (a hand-edited 1.5 means loud, not a damaged file).
struct VolumeField {
    const char* name;
    float Settings::*volume;
};
static const VolumeField volumeFields[] = {
    {"effectsVolume", &Settings::effectsVolume},
    {"masterVolume", &Settings::masterVolume},
};

static const VolumeField* volumeField(const char* name) {
    for (const VolumeField& f : volumeFields) {
        if (strcmp(f.name, name) == 0) return &f;
    }
    return nullptr;
}

// The file's words for each AgeAnswer, in its order.
static const char* const ageAnswerNames[] = {"none", "over18", "notOver18"};
const int32_t ageAnswerCount = (int32_t)(sizeof ageAnswerNames / sizeof ageAnswerNames[0]);

bool parseSettings(const char* text, Settings* out, char* reason, int32_t reasonSize) {
    // The work goes into a copy that is stored only at the end, so a bad last line cannot leave
    // the earlier ones applied.
    Settings s = *out;
    int32_t lineNumber = 0;
    const char* p = text;
    while (*p) {
        lineNumber++;
        const char* end = strchr(p, '\n');
        size_t length = end ? (size_t)(end - p) : strlen(p);
        char line[256];
        if (length >= sizeof line) return refuseSetting(reason, reasonSize, "too long", lineNumber);
        memcpy(line, p, length);
        line[length] = 0;
        // Steps over the newline only when there is one; after a last line without it, p lands on
        // the terminator and the loop ends.
        p += length + (end ? 1 : 0);
        if (length > 0 && line[length - 1] == '\r') line[--length] = 0;
        if (length == 0 || line[0] == '#') continue;

        char name[64], value[64], extra[2];
        // The widths leave a byte for each terminator. The third field is there only to be
        // counted: "showMessages 1 2" gives 3 and is refused, and so is a line of blanks, which
        // gives less than 2.
        int fields = sscanf(line, "%63s %63s %1s", name, value, extra);
        if (fields < 2) return refuseSetting(reason, reasonSize, "a name without a value", lineNumber);
        if (fields > 2) return refuseSetting(reason, reasonSize, "more than a name and a value", lineNumber);
        if (strcmp(name, "musicVolume") == 0) {
            char* rest = nullptr;
            float v = strtof(value, &rest);
            // strtof also reads "nan" and "inf", and a nan would pass both range tests, so
            // isfinite is needed. The test of *rest catches a tail, as in "0.5x".
            if (*rest || !isfinite(v) || v < 0.0f || v > 1.0f) {
                return refuseSetting(reason, reasonSize, "musicVolume is not a number from 0 to 1",
                                     lineNumber);
            }
            s.musicVolume = v;
        } else if (strcmp(name, "showMessages") == 0) {
            if (strcmp(value, "0") != 0 && strcmp(value, "1") != 0) {
                return refuseSetting(reason, reasonSize, "showMessages is not 0 or 1", lineNumber);
            }
            s.showMessages = value[0] == '1';
        } else if (strcmp(name, "difficulty") == 0) {
            int32_t d = 0;
            while (d < difficultyCount && strcmp(value, difficultyRules[d].name) != 0) d++;
            if (d == difficultyCount) {
                return refuseSetting(reason, reasonSize, "difficulty is not Normal or Easy", lineNumber);
            }
            s.difficulty = d;
        } else if (const VolumeField* field = volumeField(name)) {
            char* rest = nullptr;
            float v = strtof(value, &rest);
            if (*rest || !isfinite(v)) {
                snprintf(reason, (size_t)reasonSize, "line %d: %s is not a number", (int)lineNumber, name);
                return false;
            }
            // 1.5 becomes 1 and -0.2 becomes 0, where musicVolume refuses the same numbers.
            s.*field->volume = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
        } else if (strcmp(name, "ageAnswer") == 0) {
            int32_t answer = 0;
            while (answer < ageAnswerCount && strcmp(value, ageAnswerNames[answer]) != 0) answer++;
            if (answer == ageAnswerCount) {
                return refuseSetting(reason, reasonSize, "ageAnswer is not none, over18 or notOver18",
                                     lineNumber);
            }
            s.ageAnswer = answer;
        } else if (const WindowField* field = windowField(name)) {
            char* rest = nullptr;
            long v = strtol(value, &rest, 10);
            // A number too big for a long comes back from strtol as the largest long, which is
            // above each high in the table, so it is refused too.
            if (!*value || *rest || v < field->low || v > field->high) {
                snprintf(reason, (size_t)reasonSize, "line %d: %s is not a whole number from %ld to %ld",
                         (int)lineNumber, name, field->low, field->high);
                return false;
            }
            if (field->place) s.window.*field->place = (int32_t)v;
            else s.window.fullscreen = v == 1;
        } else {
            // An unknown name refuses the whole file, so each name that formatSettings writes must
            // have a branch above.
            snprintf(reason, (size_t)reasonSize, "line %d: unknown setting %s", (int)lineNumber, name);
            return false;
        }
    }
    *out = s;
    return true;
}

static const char* difficultyName(int32_t d) {
    return difficultyRules[d >= 0 && d < difficultyCount ? d : difficultyNormal].name;
}

int32_t formatSettings(const Settings* s, char* out, int32_t outSize) {
    const WindowPlacement& w = s->window;
    int n = snprintf(out, (size_t)outSize,
                     "# Brewfen settings\nmusicVolume %.3f\nshowMessages %d\n"
                     "windowX %d\nwindowY %d\nwindowWidth %d\nwindowHeight %d\nfullscreen %d\n"
                     "effectsVolume %.3f\nmasterVolume %.3f\nageAnswer %s\ndifficulty %s\n",
                     (double)s->musicVolume, s->showMessages ? 1 : 0, (int)w.x, (int)w.y, (int)w.width,
                     (int)w.height, w.fullscreen ? 1 : 0, (double)s->effectsVolume, (double)s->masterVolume,
                     ageAnswerNames[s->ageAnswer >= 0 && s->ageAnswer < ageAnswerCount ? s->ageAnswer : 0],
                     difficultyName(s->difficulty));
    // snprintf returns the length the full text needed, so a cut text is reported as what fits:
    // 600 with a buffer of 512 becomes 511. An error gives 0.
    return n < 0 ? 0 : (n < outSize ? n : outSize - 1);
}

void openSettings(const char* path) {
    settings = defaultSettings;
    startAgeAnswer = ageUnanswered;
    // Done before the returns below, so the defaults reach the mixer even with no path or no file.
    applyVolumes();
    settingsFileBlocked = false;
    snprintf(settingsPath, sizeof settingsPath, "%s", path ? path : "");
    if (!settingsPath[0]) return;
    char* bytes = nullptr;
    int32_t size = 0;
    char reason[160];
    FileRead result = readWholeFile(settingsPath, settingsMaxBytes, &bytes, &size, reason, sizeof reason);
    if (result == fileReadMissing) return;
    bool ok = result == fileReadOk;
    // A zero byte inside the file ends strlen early, say at 10 of 40 bytes, and the parser would
    // silently miss the rest.
    if (ok && (int32_t)strlen(bytes) != size) {
        snprintf(reason, sizeof reason, "not a text file");
        ok = false;
    }
    if (ok) ok = parseSettings(bytes, &settings, reason, sizeof reason);
    free(bytes);
    if (!ok) {
        settings = defaultSettings;
        // Kept as it is when it cannot be set aside: never written over.
        settingsFileBlocked = !setAsideUserFile(settingsPath, reason);
    }
    // A copy from the start: rememberAgeAnswer later changes settings.ageAnswer and leaves this
    // one alone.
    startAgeAnswer = settings.ageAnswer;
    placeWindow(settings.window);
    applyVolumes();
}

void applyVolumes() {
    // With no mixer the numbers simply stay in settings. The music's own volume is not set here,
    // as it sits on its channel.
    if (!mixer) return;
    setGroupGain(soundGroupEffects, settings.effectsVolume);
    setListenerGain(settings.masterVolume);
}

void closeSettings() {
    keepSettings();
}

void keepSettings() {
    // The music slider moves the channel's volume, not the setting, so it is fetched back before
    // writing. Without a game or a channel the last known value stays.
    if (game && view->musicChannel) {
        float v = view->musicChannel->volume;
        settings.musicVolume = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    }
    WindowPlacement window = currentWindowPlacement();
    // A width of 0 means there is no size to keep, so the placement known before stays.
    if (window.width > 0) settings.window = window;
    if (!settingsPath[0] || settingsFileBlocked) return;
    char text[512];
    int32_t n = formatSettings(&settings, text, sizeof text);
    if (!writeFile(settingsPath, text, n) && game) logMessage("Failed to keep the settings");
}
