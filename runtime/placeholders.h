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
// Every neighbour of the game fixes has landed; what is left is the probe the
// fixes' tests share: when set, a test's planted steps report their kind
// through it so the test can record the order of steps.
struct hero_neighbour_record {
    void (*probe)(int kind);
};
extern hero_neighbour_record g_hero_neighbours;
// Extra heroes (the switch, the skin lookups and the start-up are built:
// mods/heroes/heroes_switch.h).
#include "mods/heroes/heroes_switch.h"
// (The co-op HUD pass is the co-op HUD's: mods/coop_hud/hud_pass.h; the
// scene test co-op's: mods/coop/coop_ticks.h; the probe's report:
// mods/coop/coop_probe_frame.h; the frame driver: mods/coop/coop_frame_driver.h.)
// (The extra overlay provider mk_ovl_extra is the menus' pointer overlay's:
// mods/menus/pointer_overlay.h.)
// Versus.

// --- the watch thread's neighbours ---------------------------------------------
// Hero models (built): the size of the composed animation set and its cycle
// list, s_comp_size, s_ncyc, s_cyc.
#include "mods/heroes/anim_compose.h"

// --- the screen tick's neighbours ---------------------------------------------
// (The results picture's hero and its patch are the extra heroes':
// mods/heroes/guest_pictures.h.)
// (Netplay's wait for the next mission and player 2's upgrades sent to
// player 1 are netplay's: mods/net/save_handoff.h.)
#include "mods/net/save_handoff.h"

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
// (Mouse steering and aiming are the menus': mods/menus/front_end.h; the
// level map and character select queries and the map jump the pointer's:
// mods/menus/pointer.h, mods/menus/pointer_map.h.)
