#include "runtime/placeholders.h"

#include <cstdio>
#include <cstring>

void mk_calltrace(uint32_t) {}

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

// --- game window neighbours (frame copy and screenshots) ----------------------

char g_present_dump_path[260];
void xbox_PresentDumpRequest(const char* path) {
    if (path && strlen(path) <= 258) snprintf(g_present_dump_path, sizeof g_present_dump_path, "%s", path);
}
uint8_t g_xbox_gamma[768];
int g_xbox_gamma_set;

// --- graphics front end neighbours: recording stand-ins ---------------------
gpu_neighbour_record g_gpu_neighbours;
static void gpu_neighbour(int kind, uint32_t a = 0, uint32_t b = 0) {
    g_gpu_neighbours.calls[kind]++;
    g_gpu_neighbours.last_a[kind] = a;
    g_gpu_neighbours.last_b[kind] = b;
    if (g_gpu_neighbours.probe) g_gpu_neighbours.probe(kind);
}
void gpu_mb_flush() { gpu_neighbour(GPU_CALL_FLUSH); }
void gpu_clear(uint32_t flags) { gpu_neighbour(GPU_CALL_CLEAR, flags); }
void gpu_present(uint32_t va, uint32_t pitch) { gpu_neighbour(GPU_CALL_PRESENT, va, pitch); }
// --- end of graphics front end neighbours -------------------------------------

// --- game window neighbours (messages) ----------------------------------------

