#include "runtime/placeholders.h"

#include <atomic>
#include <cmath>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/address_space.h"
#include "runtime/env.h"
#include "runtime/guest_args.h"
#include "runtime/guest_call.h"
#include "runtime/guest_memory.h"
#include "runtime/hook_word.h"

// --- start-up and diagnostics neighbours ------------------------------------

void* g_apu_state;
uint32_t g_nv2a_flips;
xbox_path_redirect_fn* redirect_all_first;
int (*redirect_all_off)();

// --- register-trap neighbours -------------------------------------------------

bool (*g_apu_mmio_fake)(plat_fault*, uint64_t, uint32_t, int);
int (*g_ohci_owns_fake)(uint32_t);
int (*g_ohci_mmio_fake)(plat_fault*, uint32_t);

// --- game window neighbours (frame copy and screenshots) ----------------------

uint8_t g_xbox_gamma[768];
int g_xbox_gamma_set;

// --- graphics front end neighbours: recording stand-ins ---------------------
gpu_neighbour_record g_gpu_neighbours;
[[maybe_unused]] static void gpu_neighbour(int kind, uint32_t a = 0, uint32_t b = 0) {
    g_gpu_neighbours.calls[kind]++;
    g_gpu_neighbours.last_a[kind] = a;
    g_gpu_neighbours.last_b[kind] = b;
    if (g_gpu_neighbours.probe) g_gpu_neighbours.probe(kind);
}
// --- end of graphics front end neighbours -------------------------------------

// --- game window neighbours (messages) ----------------------------------------


// --- extra heroes, HUD overlay, co-op frame, versus and language neighbours ----

hero_neighbour_record g_hero_neighbours;
