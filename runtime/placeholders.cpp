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
static int hero_neighbour(int kind, uint32_t a = 0, uint32_t b = 0) {
    g_hero_neighbours.calls[kind]++;
    g_hero_neighbours.last_a[kind] = a;
    g_hero_neighbours.last_b[kind] = b;
    if (g_hero_neighbours.probe) g_hero_neighbours.probe(kind);
    return g_hero_neighbours.answer[kind];
}
xbox_overlay_fn mk_ovl_extra;
namespace {
// The callback the forwarder found in xbox_overlay_cb (read on the render thread).
std::atomic<xbox_overlay_fn> s_overlay_before;
int overlay_forwarder(xbox_overlay_item* items, int capacity) {
    int n = 0;
    if (const xbox_overlay_fn before = s_overlay_before.load(std::memory_order_acquire)) {
        n = before(items, capacity);
        n = n < 0 ? 0 : n > capacity ? capacity : n;
    }
    const xbox_overlay_fn extra = vavodo_hook_get(mk_ovl_extra);
    if (extra && n < capacity) {
        const int m = extra(items + n, capacity - n);
        if (m > 0) n += m < capacity - n ? m : capacity - n;
    }
    return n;
}
}  // namespace
void coop_overlay_forwarder_install() {
    xbox_overlay_fn found = xbox_overlay_cb.load(std::memory_order_acquire);
    do {
        if (found == overlay_forwarder) return;
        s_overlay_before.store(found, std::memory_order_release);
    } while (!xbox_overlay_cb.compare_exchange_weak(found, overlay_forwarder, std::memory_order_acq_rel));
}
void coop_overlay_forwarder_reset_for_tests() {
    xbox_overlay_fn forwarder = overlay_forwarder;
    xbox_overlay_cb.compare_exchange_strong(forwarder, nullptr);
    s_overlay_before.store(nullptr);
    vavodo_hook_set(mk_ovl_extra, static_cast<xbox_overlay_fn>(nullptr));
}

// --- the screen tick's neighbours ---------------------------------------------

static int hero_neighbour_named(int kind, const char* name) {
    g_hero_neighbours.last_name[kind] = name;
    const int answer = hero_neighbour(kind);
    return g_hero_neighbours.by_name ? g_hero_neighbours.by_name(kind, name) : answer;
}
void mk_net_post_wait() { hero_neighbour(HERO_CALL_NET_POST_WAIT); }
void mk_net_p2_upg_send(int hero, uint32_t record, uint32_t) {
    hero_neighbour(HERO_CALL_NET_P2_UPG_SEND, static_cast<uint32_t>(hero), record);
}

// --- the pad filter's neighbours: the pointer's and mouse steering's ---------
int s_steer_on, s_aim_on;
float s_steer_x, s_steer_y, s_aim_x, s_aim_y;
pad_neighbour_record g_pad_neighbours;
namespace {
int pad_neighbour(int kind, int value = 0) {
    g_pad_neighbours.calls[kind]++;
    g_pad_neighbours.last[kind] = value;
    return g_pad_neighbours.answer[kind];
}
}  // namespace
void map_jump(int place) { pad_neighbour(PAD_CALL_MAP_JUMP, place); }
void pad_neighbours_reset_for_tests() {
    s_steer_on = s_aim_on = 0;
    s_steer_x = s_steer_y = s_aim_x = s_aim_y = 0;
    g_pad_neighbours = {};
}

// --- the co-op character select (menus) -------------------------------------------

const char* mk_net_p1_key() { return "caldrin"; }
