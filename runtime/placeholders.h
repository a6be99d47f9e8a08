// Entry points of neighbouring subsystems that are not built yet. Each has a
// small stand-in body in placeholders.cpp (same name, same contract as far as
// the runtime relies on it); the stand-in is deleted when its owner lands.
#pragma once
#include <cstdint>

#include "runtime/dispatch.h"

// Call tracer of the game fixes: records only, never changes a lookup.
void mk_calltrace(uint32_t address);

// Host functions of the modifications that translated code calls
// (mods/mods_calls.h). The screen switch stand-in changes nothing and
// records its calls (tests only); the others answer neutrally:
// mk_msg_to_ok 1, mk_diff_swoosh_x its x. (mk_bot_spin is the graphics
// library overrides': runtime/d3d_overrides.h.)
#include "mods/mods_calls.h"
struct screen_next_record {
    int calls;
    uint32_t screen, next_id;               // of the last call
    void (*probe)(uint32_t screen, uint32_t next_id);  // runs inside the stand-in when set
};
extern screen_next_record g_screen_next_record;
// The delivery check: answers 1 unless a test sets `answer`; records its calls.
struct msg_to_ok_record {
    int calls;
    uint32_t message, recipient;  // of the last call
    int (*answer)(uint32_t message, uint32_t recipient);
};
extern msg_to_ok_record g_msg_to_ok_record;
// The extra heroes' slot swap: records its calls (tests only).
struct heroes_coop_slot_record {
    int calls;
    int slot;  // of the last call
};
extern heroes_coop_slot_record g_heroes_coop_slot_record;

// --- start-up and diagnostics neighbours ------------------------------------

// Audio processor (built: mcpx_apu_init_standalone in audio/apu.h), kept
// by start-up in g_apu_state.
extern void* g_apu_state;
// Graphics replay of a capture file (VAVODO_REPLAY; built): nv2a_replay.
#include "gpu/replay.h"
// Presented frames so far: the hang watchdog's measure of progress.
extern uint32_t g_nv2a_flips;
// Frame clock and languages, set up just before the entry point.
void mk_fps_init();
void mk_lang_init();
// Alternative HUD: its hooks start during the settings export.
void mk_e3hud_init();
// How often the stand-in above ran (tests only).
extern int g_e3hud_init_calls;
// Frame clock: its cap and front-end flag (stand-ins: 0), read by the presenter.
#include "gpu/pacing.h"
// The frame-rate hook's ring of the last 8 push-buffer callback types
// (newest at (mk_cb_n - 1) mod 8): zero until the hook is built.
extern uint32_t mk_cb_last[8];
extern uint32_t mk_cb_n;
// Kernel services the hang report names (built: declared with their owners).
#include "kernel/irql.h"           // xbox_IrqlDumpHolders
#include "kernel/time_services.h"  // xbox_DelayReport
#include "kernel/timer_thread.h"   // g_timer_phase

// --- register-trap neighbours -------------------------------------------------

struct plat_fault;
// Audio processor (built): apu_hook_handle_mmio.
#include "audio/apu.h"
// USB host controller (built): xbox_OhciInit, xbox_OhciOwnsAddress, xbox_OhciHandleMmio.
#include "input/ohci_controller.h"
// Test seams: while set, the audio processor's and the USB controller's trap
// entries answer through them instead of the emulations.
extern bool (*g_apu_mmio_fake)(plat_fault* context, uint64_t host_address, uint32_t guest_address, int is_write);
extern int (*g_ohci_owns_fake)(uint32_t address);
extern int (*g_ohci_mmio_fake)(plat_fault* context, uint32_t address);

// --- game window neighbours (frame copy and screenshots) ----------------------

// (xbox_PresentDumpRequest is the screenshot hand-off's: window/present_request.h.)
// Game fixes: the gamma ramp the game set (red, green, blue tables) and whether it is in force.
extern uint8_t g_xbox_gamma[768];
extern int g_xbox_gamma_set;

// --- graphics front end neighbours (draw paths, clears, present, blit) --------
// Stand-ins record each call; `probe`, when set, runs inside the stand-in with
// the call's kind so tests can look at the graphics state at that moment.
enum gpu_neighbour_call {
    GPU_CALL_FLUSH, GPU_CALL_DRAW_IMMEDIATE, GPU_CALL_DRAW_INLINE, GPU_CALL_DRAW_PRIMITIVE,
    GPU_CALL_ZETA_SYNC, GPU_CALL_CLEAR, GPU_CALL_ZBUF_CLEAR, GPU_CALL_SBUF_CLEAR, GPU_CALL_CLEAR_SURFACE,
    GPU_CALL_PRESENT, GPU_CALL_BLIT, GPU_CALL_KINDS
};
struct gpu_neighbour_record {
    int calls[GPU_CALL_KINDS];
    uint32_t last_a[GPU_CALL_KINDS], last_b[GPU_CALL_KINDS];
    int device_on;  // what gpu_on answers
    void (*probe)(int kind);
};
extern gpu_neighbour_record g_gpu_neighbours;
// (gpu_mb_flush is the raw draw batch's: gpu/raw_batch_buffers.h.)
#include "gpu/raw_batch_buffers.h"
// Draw entry, software clears, depth write-back and the renderer choice: gpu/sw3d.h.
void draw_immediate();
void draw_inline_array();
void draw_primitive();
void sw3d_zeta_sync();
int gpu_on();
// (gpu_clear is the Direct3D 11 back end's: gpu/gpu_clear.h.)
#include "gpu/gpu_clear.h"
void sw3d_zbuf_clear();
void sw3d_sbuf_clear();
void clear_surface(uint32_t flags);
// (gpu_present is the Direct3D 11 presenter's: gpu/present.h.)
#include "gpu/present.h"
// (xbox_FramebufferWindowPresent is the game window's: window/frame_copy.h.)
// (gpu_blit is the image blit's: gpu/blit.h.)
// --- end of graphics front end neighbours -------------------------------------

// --- game window neighbours (messages) ----------------------------------------

// (xbox_GfxMenuKey is the overlay menu's: window/overlay_menu.h.)
// Host controllers (built): xbox_InputStopRumble.
#include "input/pads.h"

// --- co-op and netplay neighbours ----------------------------------------------
// Neutral answers until co-op, netplay and the game fixes land; tests set them.
// Players of the co-op game (the stand-in answers g_coop_nplayers_stand_in: 2).
int mk_coop_nplayers();
extern int g_coop_nplayers_stand_in;
extern int mk_coop_menu_on;     // co-op chosen in the menu
extern uint32_t coop_level_n;   // levels played, advanced at each level load
extern uint32_t coop_p2_t0;     // host milliseconds at which player 2 started (0 before)
extern uint32_t s_oc_building;  // bit 0 while co-op builds the extra players' objects
// Lockstep or netplay on, and the lockstep clock in milliseconds (stand-ins: 0).
int mk_net_lockstep();
uint32_t mk_net_ms();
