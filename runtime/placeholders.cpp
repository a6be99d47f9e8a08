#include "runtime/placeholders.h"

#include <cstdio>

void mk_calltrace(uint32_t) {}

void xbox_WatchInit() {}

void nv2a_ack_thread() {}

// An override whose owner is missing says so once and returns to its caller.
static void missing_override(uint32_t address, int* reported) {
    if (!__atomic_exchange_n(reported, 1, __ATOMIC_RELAXED)) {
        fprintf(stderr, "[STUB] override sub_%08X is not built yet; returning\n", address);
        fflush(stderr);
    }
    vavodo_ret();
}

void sub_0001B580() {
    static int s_reported;
    missing_override(0x0001B580, &s_reported);
}

void sub_0001B740() {
    static int s_reported;
    missing_override(0x0001B740, &s_reported);
}

void sub_0004E890() {
    static int s_reported;
    missing_override(0x0004E890, &s_reported);
}

void sub_0008FB60() {
    static int s_reported;
    missing_override(0x0008FB60, &s_reported);
}

void sub_000CC9C0() {
    static int s_reported;
    missing_override(0x000CC9C0, &s_reported);
}

void sub_000CCA50() {
    static int s_reported;
    missing_override(0x000CCA50, &s_reported);
}

void sub_000CF450() {
    static int s_reported;
    missing_override(0x000CF450, &s_reported);
}

void sub_000E3350() {
    static int s_reported;
    missing_override(0x000E3350, &s_reported);
}

void sub_000E3AF0() {
    static int s_reported;
    missing_override(0x000E3AF0, &s_reported);
}

void sub_000E6080() {
    static int s_reported;
    missing_override(0x000E6080, &s_reported);
}

void sub_000E60B0() {
    static int s_reported;
    missing_override(0x000E60B0, &s_reported);
}

void sub_000E6AC0() {
    static int s_reported;
    missing_override(0x000E6AC0, &s_reported);
}

void sub_00117AD0() {
    static int s_reported;
    missing_override(0x00117AD0, &s_reported);
}

void sub_0011A710() {
    static int s_reported;
    missing_override(0x0011A710, &s_reported);
}

void sub_0011A740() {
    static int s_reported;
    missing_override(0x0011A740, &s_reported);
}

void sub_0011A8E0() {
    static int s_reported;
    missing_override(0x0011A8E0, &s_reported);
}

void sub_0011C522() {
    static int s_reported;
    missing_override(0x0011C522, &s_reported);
}

void sub_0011DA80() {
    static int s_reported;
    missing_override(0x0011DA80, &s_reported);
}

void sub_0012F10A() {
    static int s_reported;
    missing_override(0x0012F10A, &s_reported);
}

void sub_00134940() {
    static int s_reported;
    missing_override(0x00134940, &s_reported);
}

int xbox_ac97_trap_arm() {
    return 1;
}

void xbox_ac97_trap_disarm() {}
