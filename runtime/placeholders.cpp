#include "runtime/placeholders.h"

#include <cstdio>

void mk_calltrace(uint32_t) {}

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


// --- start-up and diagnostics neighbours ------------------------------------

void* g_apu_state;
void* mcpx_apu_init_standalone(uintptr_t) {
    return nullptr;
}
void xbox_OhciInit() {}
int nv2a_replay(const char* path) {
    fprintf(stderr, "replay: graphics replay is not built yet (%s)\n", path ? path : "");
    return 1;
}
uint32_t g_nv2a_flips;
void mk_fps_init() {}
void mk_lang_init() {}
int g_e3hud_init_calls;
void mk_e3hud_init() {
    g_e3hud_init_calls++;
}
void mk_dump_dev() {}

// --- register-trap neighbours -------------------------------------------------

bool (*g_apu_mmio_fake)(plat_fault*, uint64_t, uint32_t, int);
int (*g_ohci_owns_fake)(uint32_t);
int (*g_ohci_mmio_fake)(plat_fault*, uint32_t);

bool apu_hook_handle_mmio(plat_fault* context, uint64_t host_address, uint32_t guest_address, int is_write) {
    return g_apu_mmio_fake && g_apu_mmio_fake(context, host_address, guest_address, is_write);
}
int xbox_OhciOwnsAddress(uint32_t address) {
    return g_ohci_owns_fake ? g_ohci_owns_fake(address) : 0;
}
int xbox_OhciHandleMmio(plat_fault* context, uint32_t address) {
    return g_ohci_mmio_fake ? g_ohci_mmio_fake(context, address) : 0;
}
