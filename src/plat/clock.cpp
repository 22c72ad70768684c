// Monotonic clock and millisecond sleep.
#include "plat/plat.h"

#include <errno.h>
#include <time.h>

void sleepMs(int32_t milliseconds) {
    if (milliseconds <= 0) return;
    struct timespec left;
    // nanosleep rejects a nanosecond part of a full second or more, hence the split: 1500 ms
    // becomes 1 s and 500000000 ns.
    left.tv_sec = milliseconds / 1000;
    left.tv_nsec = (long)(milliseconds % 1000) * 1000000L;
    // A signal cuts the sleep short; finish the remainder.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

void getTime(TimeStamp* out) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    out->seconds = (uint32_t)ts.tv_sec;
    out->nanoseconds = (uint32_t)ts.tv_nsec;
}

float elapsedMs(TimeStamp start, TimeStamp end) {
    uint32_t s, n;
    if (end.nanoseconds < start.nanoseconds) {
        // Borrows a second so the unsigned nanoseconds cannot wrap: 1 s 900000000 ns to 2 s
        // 100000000 ns gives s = 0, n = 200000000, so 200 ms.
        s = end.seconds - start.seconds - 1;
        n = end.nanoseconds + 1000000000u - start.nanoseconds;
    } else {
        s = end.seconds - start.seconds;
        n = end.nanoseconds - start.nanoseconds;
    }
    return (float)(s * 1000.0 + n * 0.000001);
}
