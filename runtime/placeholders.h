// Entry points of neighbouring subsystems that are not built yet. Each has a
// small stand-in body in placeholders.cpp (same name, same contract as far as
// the runtime relies on it); the stand-in is deleted when its owner lands.
#pragma once
#include <cstdint>

#include "runtime/dispatch.h"

// Host functions of the modifications that translated code calls
// (mods/mods_calls.h). (mk_bot_spin is the graphics library overrides':
// runtime/d3d_overrides.h; mk_diff_swoosh_x the menus' element hooks:
// mods/menus/menu_hooks.cpp.)
#include "mods/mods_calls.h"

// --- start-up and diagnostics neighbours ------------------------------------

// Audio processor (built: mcpx_apu_init_standalone in audio/apu.h), kept
// by start-up in g_apu_state.
extern void* g_apu_state;
// Graphics replay of a capture file (VAVODO_REPLAY; built): nv2a_replay.
#include "gpu/replay.h"
// Presented frames so far: the hang watchdog's measure of progress.
extern uint32_t g_nv2a_flips;
// Languages (built): the lookups and mk_lang_init, which the game program's
// main sets as the start-up's lang_init.
#include "mods/menus/lang.h"
// The path redirect chain (built: the language files', mods/menus/lang_files.cpp)
// asks its first member first (null: no redirect). That member is the extra
// heroes' hook word mk_heroes_redirect (mods/heroes/heroes_switch.h): its
// owner makes it known here (the binding and the extra heroes' start-up), and
// the chain reads it as a hook word (null: no member yet).
#include "kernel/path_mapping.h"
extern xbox_path_redirect_fn* redirect_all_first;
// Asked before the members: non-zero while the calling thread translates a
// path with the redirect off (the extra heroes' hook word; null: never).
extern int (*redirect_all_off)();
const char* redirect_all(const char* console_path);
// Frame pacing (built): mk_fps_init, run just before the entry point, and
// the ring of the last push-buffer callback arguments.
#include "mods/net/frame_pacing.h"
// The presenter's frame cap and front-end flag, which frame pacing sets.
#include "gpu/pacing.h"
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
#include "gpu/present_hooks.h"
// (xbox_FramebufferWindowPresent is the game window's: window/frame_copy.h.)
// (gpu_blit is the image blit's: gpu/blit.h.)
// --- end of graphics front end neighbours -------------------------------------

// --- game window neighbours (messages) ----------------------------------------

// (xbox_GfxMenuKey is the overlay menu's: window/overlay_menu.h.)
// Host controllers (built): xbox_InputStopRumble.
#include "input/pads.h"

// --- menu and language neighbours ---------------------------------------------
// (The main menu's hooks are the menus': mods/menus/main_menu.h; the
// front-end tick and the pause query: mods/menus/menus_tick.h.)
// (The Options screen draw, mk_opt_draw, is the option pages': mods/menus/option_draw.h.)
// (The text line and the start-up menu file's area are the language files': mods/menus/lang.h.)
// The co-op character select: player 1's hero skin name for online play
// (the stand-in: "caldrin", the default).
const char* mk_net_p1_key();

// --- the online lobby ----------------------------------------------------------
// (The lobby behind the Online page is netplay's: mods/net/lobby.h.)
#include "mods/net/lobby.h"

// --- co-op and netplay neighbours ----------------------------------------------
// Neutral answers until co-op, netplay and the game fixes land; tests set them.
// (The co-op mode and player count are co-op's: mods/coop/coop_mode.h.)
// (Co-op chosen in the menu, mk_coop_menu_on, is the menus': mods/menus/front_end.h.)
// (Co-op's state is co-op's: mods/coop/coop_state.h.)
// Netplay's record and queries, and the frame step's clocks (built).
#include "mods/net/frame_clock.h"
#include "mods/net/net_state.h"

// --- extra heroes, HUD overlay, co-op frame, versus and language neighbours ----
// Stand-ins for the hooks of the game fixes (mods/fixes) until their owners
// land: each is neutral (heroes off, versus off, offline, no skin, no scene,
// nothing moved), counts its calls and, when `probe` is set, reports its kind
// so a test can record the order of steps. `answer[kind]` is what the kinds
// with a result answer (0 unless a test sets it).
enum hero_neighbour_call {
    // The screen tick's neighbours: co-op slots and keep slots, versus,
    // the extra heroes' results picture, netplay.
    HERO_CALL_NET_POST_WAIT,
    HERO_CALL_NET_P2_UPG_SEND,
    // The co-op frame's neighbour: versus's camera.
    HERO_CALL_KINDS
};
struct hero_neighbour_record {
    int calls[HERO_CALL_KINDS];
    int answer[HERO_CALL_KINDS];
    uint32_t last_a[HERO_CALL_KINDS], last_b[HERO_CALL_KINDS];  // the last call's first two values
    void (*probe)(int kind);
    // The kinds that take a skin name: the last name asked, and, when set,
    // the answer by name (else answer[kind]).
    const char* last_name[HERO_CALL_KINDS];
    int (*by_name)(int kind, const char* name);
};
extern hero_neighbour_record g_hero_neighbours;
// Extra heroes (the switch, the skin lookups and the start-up are built:
// mods/heroes/heroes_switch.h).
#include "mods/heroes/heroes_switch.h"
// (The co-op HUD pass is the co-op HUD's: mods/coop_hud/hud_pass.h; the
// scene test co-op's: mods/coop/coop_ticks.h; the probe's report:
// mods/coop/coop_probe_frame.h; the frame driver: mods/coop/coop_frame_driver.h.)
// The menus' pointer overlay: the extra overlay callback (null: none), set
// and read with vavodo_hook_set / vavodo_hook_get; whoever sets it replaces
// the one before.
extern xbox_overlay_fn mk_ovl_extra;
// Until the pointer overlay lands: puts into xbox_overlay_cb a forwarder
// that calls the callback it found there (if any), then mk_ovl_extra with
// the items left. Calling it while the forwarder is in place changes
// nothing.
void coop_overlay_forwarder_install();
// The forwarder out of xbox_overlay_cb, the callback it found forgotten,
// mk_ovl_extra and the word's record cleared (tests; no present running).
void coop_overlay_forwarder_reset_for_tests();
// Versus.

// --- the watch thread's neighbours ---------------------------------------------
// Hero models (built): the size of the composed animation set and its cycle
// list, s_comp_size, s_ncyc, s_cyc.
#include "mods/heroes/anim_compose.h"

// --- the screen tick's neighbours ---------------------------------------------
// (The results picture's hero and its patch are the extra heroes':
// mods/heroes/guest_pictures.h.)
// Netplay: the second machine's wait for the next mission, and player 2's
// upgrades sent to player 1.
void mk_net_post_wait();
void mk_net_p2_upg_send(int hero, uint32_t record, uint32_t upgrades);

// --- the co-op player model's neighbours ----------------------------------------
// The menus' co-op settings and versus choices (built): mk_coop_setting and
// its siblings, the device sync, the versus accessors.
#include "mods/menus/coop_settings.h"
// (Whether the option pages are up is the menus': mods/menus/option_input.h.)
#include "mods/menus/option_input.h"
// --- the co-op frame's neighbours ------------------------------------------------
// (The ammo icons of players 2 to 4 are the extra heroes':
// mods/heroes/guest_pictures.h.)

// --- the virtual pads' neighbours -----------------------------------------------
// (The main menu's guard, run once a port update, is the menus':
// mods/menus/main_menu.h.)

// --- the menus' words ------------------------------------------------------
// The Versus menu's words and the option pages' requests and results (built).
#include "mods/menus/front_end.h"

// (The menu's move and select sounds are the menus': mods/menus/option_input.h.)
// --- the pad filter's neighbours: the pointer's and mouse steering's ---------
// Until mouse steering and the map rules land: mouse steering and aiming
// (off) and the map jump, counting its calls and keeping its last value.
// (The level map and character select queries are the pointer's:
// mods/menus/pointer.h.)
extern int s_steer_on, s_aim_on;
extern float s_steer_x, s_steer_y, s_aim_x, s_aim_y;
enum pad_neighbour_call { PAD_CALL_MAP_JUMP, PAD_CALL_KINDS };
struct pad_neighbour_record {
    int calls[PAD_CALL_KINDS];
    int answer[PAD_CALL_KINDS];
    int last[PAD_CALL_KINDS];
};
extern pad_neighbour_record g_pad_neighbours;
void map_jump(int place);
// Tests: the words above back to their start.
void pad_neighbours_reset_for_tests();
