// Freed memory given back to the system.
#include "plat/plat.h"

#include <malloc.h>

void trimHeap() {
    // Blocks freed inside the heap stay resident until trimmed: bursts of
    // the driver's and the sounds' small blocks would otherwise keep what
    // they once took for the rest of the run.
    malloc_trim(0);
}
