/*
 * Defines the program-wide platform and hot-reload pointers, both null at start.
 */
#include "plat/plat.h"

Platform* plat = nullptr;
HotReloadWatcher* hotReload = nullptr;
