#include "runtime/placeholders.h"

#include <cstdio>
#include <cstring>

void mk_calltrace(uint32_t) {}

screen_next_record g_screen_next_record;
void mk_screen_next(uint32_t screen, uint32_t next_id) {
    g_screen_next_record.calls++;
    g_screen_next_record.screen = screen;
    g_screen_next_record.next_id = next_id;
    if (g_screen_next_record.probe) g_screen_next_record.probe(screen, next_id);
}

msg_to_ok_record g_msg_to_ok_record;
int mk_msg_to_ok(uint32_t message, uint32_t recipient) {
    g_msg_to_ok_record.calls++;
    g_msg_to_ok_record.message = message;
    g_msg_to_ok_record.recipient = recipient;
    return g_msg_to_ok_record.answer ? g_msg_to_ok_record.answer(message, recipient) : 1;
}

int32_t mk_diff_swoosh_x(int32_t, int32_t x) {
    return x;
}

heroes_coop_slot_record g_heroes_coop_slot_record;
void mk_heroes_coop_slot(int n) {
    g_heroes_coop_slot_record.calls++;
    g_heroes_coop_slot_record.slot = n;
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
// The frame clock's cap and front-end flag: none until it lands.
int xbox_frame_cap_hz;
int xbox_frontend_hint;
uint32_t mk_cb_last[8];
uint32_t mk_cb_n;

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


// --- co-op and netplay neighbours ----------------------------------------------

int g_coop_nplayers_stand_in = 2;
int mk_coop_nplayers() {
    return g_coop_nplayers_stand_in;
}
int mk_coop_menu_on;
uint32_t coop_level_n;
uint32_t coop_p2_t0;
uint32_t s_oc_building;
int mk_net_lockstep() {
    return 0;
}
uint32_t mk_net_ms() {
    return 0;
}
