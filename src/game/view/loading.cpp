// Pictures decoded ahead on a thread, and the sound table opened on first use.
#include "game/view/loading.h"

#include <limits.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// libstb ships the compiled decoder; take only its declarations.
#include <stb_image.h>

#include "audio/audio.h"
#include "game/view/view.h"
#include "levels/sounds.h"
#include "plat/plat.h"

struct PictureAhead {
    char name[256];  // as the game names it
    char path[512];  // with the asset prefix
    uint8_t* pixels; // RGBA, null when the file did not decode
    int32_t width, height;
    bool decoded;    // the thread is done with it
    bool taken;
};

// The thread only writes the pictures and the decoded flags under the lock;
// the main thread only reads a picture once its flag is set.
struct PicturesAhead {
    PictureAhead pictures[maxPicturesAhead];
    int32_t count;
    bool running;
    pthread_t thread;
    pthread_mutex_t lock;
    pthread_cond_t decodedOne;
};

static PicturesAhead ahead = {{}, 0, false, {}, PTHREAD_MUTEX_INITIALIZER, PTHREAD_COND_INITIALIZER};

// The whole file, read without the platform record, which the main thread is
// making meanwhile; null when it cannot be read.
static char* readAhead(const char* path, int32_t* size) {
    FILE* f = fopen(path, "rb");
    if (!f) return nullptr;
    char* bytes = nullptr;
    long length = fseek(f, 0, SEEK_END) == 0 ? ftell(f) : -1;
    if (length > 0 && length < INT32_MAX && fseek(f, 0, SEEK_SET) == 0) {
        bytes = (char*)malloc((size_t)length);
        if (bytes && fread(bytes, 1, (size_t)length, f) != (size_t)length) {
            free(bytes);
            bytes = nullptr;
        }
    }
    fclose(f);
    *size = (int32_t)length;
    return bytes;
}

static void* decodeAhead(void*) {
    // Bottom row first, as the renderer loads every picture.
    stbi_set_flip_vertically_on_load_thread(1);
    for (int32_t i = 0; i < ahead.count; i++) {
        PictureAhead* p = &ahead.pictures[i];
        int32_t size = 0;
        char* bytes = readAhead(p->path, &size);
        int width = 0, height = 0, channels = 0;
        uint8_t* pixels = bytes ? stbi_load_from_memory((const uint8_t*)bytes, size, &width, &height, &channels, 4)
                                : nullptr;
        free(bytes);
        pthread_mutex_lock(&ahead.lock);
        p->pixels = pixels;
        p->width = width;
        p->height = height;
        p->decoded = true;
        pthread_cond_broadcast(&ahead.decodedOne);
        pthread_mutex_unlock(&ahead.lock);
    }
    return nullptr;
}

void decodePicturesAhead(const char* assetPrefix, const char* const* names, int32_t count) {
    if (ahead.running) return;
    if (count > maxPicturesAhead) count = maxPicturesAhead;
    memset(ahead.pictures, 0, sizeof ahead.pictures);
    for (int32_t i = 0; i < count; i++) {
        PictureAhead* p = &ahead.pictures[i];
        snprintf(p->name, sizeof p->name, "%s", names[i]);
        snprintf(p->path, sizeof p->path, "%s%s", names[i][0] == '/' ? "" : assetPrefix, names[i]);
    }
    ahead.count = count;
    // Without a thread everything is loaded on the main thread as before.
    ahead.running = pthread_create(&ahead.thread, nullptr, decodeAhead, nullptr) == 0;
    if (!ahead.running) ahead.count = 0;
}

static PictureAhead* waitForPicture(const char* name) {
    if (!ahead.running) return nullptr;
    for (int32_t i = 0; i < ahead.count; i++) {
        PictureAhead* p = &ahead.pictures[i];
        if (p->taken || !strEquals(p->name, name)) continue;
        pthread_mutex_lock(&ahead.lock);
        while (!p->decoded) pthread_cond_wait(&ahead.decodedOne, &ahead.lock);
        pthread_mutex_unlock(&ahead.lock);
        return p;
    }
    return nullptr;
}

Texture* takePictureAhead(const char* name) {
    PictureAhead* p = waitForPicture(name);
    if (!p) return nullptr;
    p->taken = true;
    Texture* texture = p->pixels ? createTexture(p->pixels, p->width, p->height) : nullptr;
    stbi_image_free(p->pixels);
    p->pixels = nullptr;
    return texture;
}

Texture* loadPicture(const char* name) {
    Texture* texture = takePictureAhead(name);
    return texture ? texture : loadTexture(name);
}

void dropPicturesAhead() {
    if (!ahead.running) return;
    pthread_join(ahead.thread, nullptr);
    for (int32_t i = 0; i < ahead.count; i++) stbi_image_free(ahead.pictures[i].pixels);
    memset(ahead.pictures, 0, sizeof ahead.pictures);
    ahead.count = 0;
    ahead.running = false;
}

// ---- Sounds ---------------------------------------------------------------------------

Sound* openTableSound(int32_t index) {
    if (index < 0 || index >= soundTableCount) return nullptr;
    return loadSound(soundTable[index].path, soundTable[index].volume);
}

Sound* gameSound(int32_t index) {
    // Without a mixer (a game run without sound) there is nothing to open into.
    if (index < 0 || index >= soundTableCount || !mixer) return nullptr;
    if (!view->soundOpened[index]) {
        // Tried once: a file that cannot be played is named once and stays silent.
        view->soundOpened[index] = true;
        view->sounds[index] = openTableSound(index);
    }
    return view->sounds[index];
}

void openSoundTable() {
    for (int32_t i = 0; i < soundTableCount; i++) gameSound(i);
}
