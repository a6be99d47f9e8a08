/*
 * Reads the realtime clock once, so the local calendar fields and the milliseconds belong to the
 * same instant.
 */
#include <time.h>

#include "platform/window_host.h"

plat_local_time plat_local_date_time() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    // tm counts years from 1900 and months from 0.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
            local.tm_min,         local.tm_sec,     static_cast<int>(now.tv_nsec / 1000000)};
}
