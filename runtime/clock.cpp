#include "runtime/clock.h"

#include "platform/system.h"

static uint64_t (*s_tick_override)();

uint64_t mk_tick_ms() {
    return s_tick_override ? s_tick_override() : plat_tick_ms();
}

uint64_t mk_system_time_100ns() {
    return plat_system_time_100ns();
}

void mk_clock_override_for_tests(uint64_t (*tick_ms)()) {
    s_tick_override = tick_ms;
}
