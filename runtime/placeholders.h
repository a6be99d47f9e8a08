// Entry points of neighbouring subsystems that are not built yet. Each has a
// small stand-in body in placeholders.cpp (same name, same contract as far as
// the runtime relies on it); the stand-in is deleted when its owner lands.
#pragma once
#include <cstdint>

#include "runtime/dispatch.h"

// Host functions of the modifications that translated code calls
// (mods/mods_calls.h). Those not built yet answer neutrally:
// mk_diff_swoosh_x its x. (mk_bot_spin is the graphics library overrides':
// runtime/d3d_overrides.h.)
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
// Alternative HUD: its hooks start during the settings export.
void mk_e3hud_init();
// How often the stand-in above ran (tests only).
extern int g_e3hud_init_calls;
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
// Stand-ins for the menus' and languages' hooks of the front-end bridges
// (mods/fixes) until their owner lands: neutral (nothing taken, nothing
// drawn, no translation, not paused), each counting its calls and keeping
// its last values; `probe`, when set, runs inside with the call's kind, and
// `answer[kind]` is what the kinds with a result answer.
enum menu_neighbour_call {
    MENU_CALL_EL, MENU_CALL_EL_DONE, MENU_CALL_MM_DRAW, MENU_CALL_MM_DOWN, MENU_CALL_MM_COLORS_PRE,
    MENU_CALL_MM_COLORS_POST, MENU_CALL_BOX, MENU_CALL_TEXT, MENU_CALL_OPT_DRAW, MENU_CALL_MENUS_TICK,
    MENU_CALL_LIST,
    MENU_CALL_GAME_PAUSED_NOW,
    MENU_CALL_KINDS
};
struct menu_neighbour_record {
    int calls[MENU_CALL_KINDS];
    int answer[MENU_CALL_KINDS];
    uint32_t last[MENU_CALL_KINDS][4];  // the last call's values
    void (*probe)(int kind);
};
extern menu_neighbour_record g_menu_neighbours;
void mk_menu_el(uint32_t element, uint32_t caller);
void mk_menu_el_done(uint32_t element);
void mk_mm_draw(uint32_t screen);
int mk_mm_down(uint32_t screen);
void mk_mm_colors_pre(uint32_t screen);
void mk_mm_colors_post(uint32_t screen);
void mk_menu_box(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
void mk_menu_text(uint32_t a, uint32_t caller);
int mk_opt_draw(uint32_t screen);
void mk_menus_tick();
void mk_menu_list(uint32_t list, uint32_t a, uint32_t b);
// (The text line and the start-up menu file's area are the language files': mods/menus/lang.h.)
int mk_game_paused_now();

// --- co-op and netplay neighbours ----------------------------------------------
// Neutral answers until co-op, netplay and the game fixes land; tests set them.
// (The co-op mode and player count are co-op's: mods/coop/coop_mode.h.)
extern int mk_coop_menu_on;     // co-op chosen in the menu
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
    HERO_CALL_E3HUD_PREDRAW, HERO_CALL_E3HUD_POSTDRAW, HERO_CALL_E3HUD_PREHUD,
    // The screen tick's neighbours: co-op slots and keep slots, versus,
    // the extra heroes' results picture, netplay.
    HERO_CALL_NET_POST_WAIT,
    HERO_CALL_NET_P2_UPG_SEND,
    // Co-op's neighbours: the menus' co-op settings, versus choices and
    // options screen and versus's team rule.
    HERO_CALL_COOP_SETTING, HERO_CALL_COOP_SETTING_REPLACE, HERO_CALL_VS_FFA_MODE, HERO_CALL_VS_FFA_PLAYERS,
    HERO_CALL_OPT_UP,
    // The co-op frame's neighbour: versus's camera.
    // Netplay's page comparison of a drawn frame.
    HERO_CALL_NETDIFF_FRAME,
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
// Netplay's desync diagnostics of a drawn frame (recorded, nothing compared).
void mk_netdiff_frame();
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
// HUD overlay.
int mk_e3hud_predraw();
void mk_e3hud_postdraw();
void mk_e3hud_prehud();
// Versus.

// --- the watch thread's neighbours ---------------------------------------------
// Hero models: the size word of the composed animation set (0 before it is
// built) and its cycle list of s_ncyc entries (null when none).
struct hero_anim_cycle {
    uint32_t slot;   // the slot number shown
    uint32_t spare;
    uint32_t value;  // the slot-table word that shows it
};
extern uint32_t s_comp_size;
extern uint32_t s_ncyc;
extern const hero_anim_cycle* s_cyc;

// --- the screen tick's neighbours ---------------------------------------------
// (The results picture's hero and its patch are the extra heroes':
// mods/heroes/guest_pictures.h.)
// Netplay: the second machine's wait for the next mission, and player 2's
// upgrades sent to player 1.
void mk_net_post_wait();
void mk_net_p2_upg_send(int hero, uint32_t record, uint32_t upgrades);

// --- the co-op player model's neighbours ----------------------------------------
// Recording stand-ins of the kinds above (answer[kind] unless said otherwise).
// Menus: the [Coop] setting `index` (0 to 10) from its environment twin
// (MK_COOP_DIFFICULTY and its siblings; a value outside the setting's range,
// or none, gives its default; p2_bot reads any positive value as 1; 0 for an
// index above 10), replace_companions (setting 8), the versus free-for-all
// mode and player count, and whether the options screen is up. The
// free-for-all answers what the switches give (the troll battle with
// MK_VS_TROLLPLAYERS above 2; in the troll battle MK_VS_TROLLPLAYERS players
// when set), else the menu's own choice (answer[kind]; a count of 0 is 4).
int mk_coop_setting(int index);
int mk_coop_setting_replace();
int mk_vs_ffa_mode();
int mk_vs_ffa_players();
int mk_opt_up();
// --- the co-op frame's neighbours ------------------------------------------------
// (The ammo icons of players 2 to 4 are the extra heroes':
// mods/heroes/guest_pictures.h.)

// --- the co-op level load's and take-over's neighbours ---------------------------
// Recording stand-ins: each counts its calls and answers `answer[kind]`
// (0 unless a test sets it). The versus camera-name test is the whole rule.
enum coop_load_neighbour_call {
    COOP_LOAD_CALL_TROLL_MODE,
    COOP_LOAD_CALL_KINDS
};
struct coop_load_neighbour_record {
    int calls[COOP_LOAD_CALL_KINDS];
    int answer[COOP_LOAD_CALL_KINDS];
};
extern coop_load_neighbour_record g_coop_load_neighbours;
// Versus: the troll battle is on (MK_VS_TROLL set, else the menu's own
// choice, answer[kind]).
int mk_vs_troll_mode();

// --- the virtual pads' neighbours -----------------------------------------------
// Recording stand-ins: each counts its calls and, when `probe` is set,
// reports its name so a test can record the order of steps.
// Menus: the co-op device choices synced to the input layer, and the main
// menu's guard, both run once a poll or port update.
void mk_coop_input_sync();
void mk_mm_guard();
struct coop_pad_neighbour_record {
    int input_sync, mm_guard;
    void (*probe)(const char* name);
};
extern coop_pad_neighbour_record g_coop_pad_neighbours;

// --- the placement step's neighbours ---------------------------------------------
// Co-op combat: the extra player's weapon ids (`text` names the caller).
// Netplay: bit n set = bring slot n's player to player 1; the host's call
// sets all three.
extern uint32_t mk_net_bring_mask;
void mk_net_bring();

// --- the co-op player model's hooks, downs and upgrades: neighbours ---------------
// Versus: the mode number (MK_VS_MODE's, 0 unset).
int mk_vs_mode();

// --- the extra heroes' neighbours: achievements, languages, hero models ------
// Achievements: the file-open observer (a level is won when its end file
// opens); records the paths.
void mk_ach_file(const char* path);
// Hero models: the character-select figure of a skin, 128 x 256 pixels of
// 32 bits (red in bits 16 to 23), rows top first, from malloc and freed by
// the caller; null (unless figure is set, which answers instead).
uint32_t* figure_render(int skin);
struct heroes_neighbour_record {
    int ach_calls, figure_calls;
    char last_ach[300];  // the last path mk_ach_file saw
    int last_figure;     // the skin of the last figure_render
    uint32_t* (*figure)(int skin);
};
extern heroes_neighbour_record g_heroes_neighbours;
// Hero models: the animation pools, one row per extra skin in the skin
// table's order (their key column only).
struct hero_anim_pool {
    const char* key;
};
extern hero_anim_pool s_pools[16];
// Hero models: the services the resource builder, the resource override
// and the size plan call. Each counts its calls and answers through its
// hook when a test sets one, else neutrally: nothing composed (0), no
// retargeted record or shield model (null), no weapon fields (0), nothing
// remapped or decoded, no size plan entries (0).
struct ShieldRow;
uint32_t compose_anims(const uint8_t* hero_set, uint32_t hero_length, const uint8_t* source, uint32_t source_length,
                       int skin, uint8_t* out, uint64_t room);
uint8_t* retarget_rec(const uint8_t* container, uint32_t size, int slot, const uint8_t* own_set, uint32_t own_length,
                      const uint8_t* bone_map, uint32_t map_length, float scale, uint32_t* out_length);
// The retargeter's two cutscene switches (0 normally).
extern uint8_t s_rt_maxnt, s_rt_maxpos;
void remap_bones(uint8_t* resource, uint32_t length, const uint8_t* bone_map, uint32_t map_length);
uint8_t* shield_mesh(const ShieldRow* row, const uint8_t* pack, uint64_t length, uint32_t* out_length);
// Byte offsets (from the database's start) of the named fields of weapon
// `weapon`'s record: 1 with `offsets` filled, else 0.
int db_weapon_fields(const uint8_t* database, uint32_t length, uint32_t weapon, const char* const* names, int count,
                     uint32_t* offsets);
// DXT1 blocks to width x height pixels of bytes R, G, B, A.
void dxt1a_decode(const uint8_t* blocks, uint32_t width, uint32_t height, uint8_t* out);
int ts_aniz(const uint8_t* pack, uint64_t length, uint32_t start, uint32_t end);
int ts_finish();
struct hero_models_neighbour_record {
    int compose_calls, retarget_calls, remap_calls, shield_calls, weapon_fields_calls, decode_calls, aniz_calls,
        finish_calls;
    int last_compose_skin;
    uint32_t last_compose_hero_length;  // the hero set the last compose was given
    uint8_t rt_switches_seen;           // s_rt_maxnt + 2 x s_rt_maxpos during the last retarget
    uint32_t (*compose)(const uint8_t* hero_set, uint32_t hero_length, const uint8_t* source,
                        uint32_t source_length, int skin, uint8_t* out, uint64_t room);
    uint8_t* (*retarget)(const uint8_t* container, uint32_t size, int slot, const uint8_t* own_set,
                         uint32_t own_length, const uint8_t* bone_map, uint32_t map_length, float scale,
                         uint32_t* out_length);
    void (*remap)(uint8_t* resource, uint32_t length, const uint8_t* bone_map, uint32_t map_length);
    uint8_t* (*shield)(const ShieldRow* row, const uint8_t* pack, uint64_t length, uint32_t* out_length);
    int (*weapon_fields)(const uint8_t* database, uint32_t length, uint32_t weapon, const char* const* names,
                         int count, uint32_t* offsets);
    void (*decode)(const uint8_t* blocks, uint32_t width, uint32_t height, uint8_t* out);
    int (*aniz)(const uint8_t* pack, uint64_t length, uint32_t start, uint32_t end);
    int (*finish)();
};
extern hero_models_neighbour_record g_hero_models_neighbours;
// Hero models: the upgrade pictures' services. The skin's own picture
// "<program>/upgpics/<key>.bmp" as 32-bit pixels from malloc (freed by the
// caller) with its size and stamp (the file's bytes), null when absent; DXT1
// blocks to 0x00RRGGBB pixels and back in place; the hero's figure and his
// ranged-item pictures put into a front-end file. Each counts its calls and
// answers through its hook when a test sets one, else neutrally: no picture
// (null), nothing decoded, encoded or put.
uint32_t* upg_custom_load(int skin, int* width, int* height, long* stamp);
void dxt1_decode(const uint8_t* blocks, uint32_t width, uint32_t height, uint32_t* out);
void dxt1_encode(const uint32_t* pixels, uint32_t width, uint32_t height, uint8_t* out);
void figure_put(int skin, uint8_t* file, uint64_t length);
void upg_items_put(int skin, uint8_t* file, uint64_t length);
struct upg_neighbour_record {
    int custom_calls, decode_calls, encode_calls, figure_calls, items_calls;
    int last_custom_skin, last_figure_skin, last_items_skin;
    uint32_t* (*custom)(int skin, int* width, int* height, long* stamp);
    void (*decode)(const uint8_t* blocks, uint32_t width, uint32_t height, uint32_t* out);
    void (*encode)(const uint32_t* pixels, uint32_t width, uint32_t height, uint8_t* out);
    void (*figure)(int skin, uint8_t* file, uint64_t length);
    void (*items)(int skin, uint8_t* file, uint64_t length);
};
extern upg_neighbour_record g_upg_neighbours;


// --- the versus menu's and the extra heroes' neighbours -------------------------------
// Menus: the Versus menu's versus flag and its match whose new game has not
// run yet (words, 0 until the menu exists).
extern int32_t mk_vs_menu_on;
extern int32_t mk_vs_start_pending;
// Menus: the Versus menu's choices as the switches give them, so that a
// match can be played through the switches; the menu's own choices answer
// neutrally (the record's answers): the team mode (0), the goal (3), each
// player's pick (null) and the arena's level (MK_VS_ARENA when set, else 1).
// (The shield orc's shield copies are the extra heroes': mods/heroes/guest_pictures.h.)
int mk_vs_team_mode();
int mk_vs_goal_pick();
const char* mk_vs_hero_name(int player);
int mk_vs_arena_level();
struct vs_menu_neighbour_record {
    int team_mode_calls, goal_pick_calls, hero_name_calls, arena_level_calls;
    int team_mode;               // what mk_vs_team_mode answers
    int goal_pick = 3;           // what mk_vs_goal_pick answers
    const char* hero_name[4];    // what mk_vs_hero_name answers per player (null)
};
extern vs_menu_neighbour_record g_vs_menu_neighbours;

// Menus: the menu's move sound. Achievements: the versus triggers and the
// unlock by id. Each call is kept in order with its arguments as text
// ("name(a, b, ...)"), the first 64 of them; later calls are only counted.
void mk_opt_move_sound();
void mk_ach_vs_event(int kind, int player, int a, int b, const char* text);
void mk_ach_vs_scores(int score0, int score1);
void mk_ach_vs_round(int winner, int health, int max_health, int taken);
void mk_ach_vs_round_ex(int winner, uint32_t round_ms, int troll);
void mk_ach_vs_match(const char* skin, int shield_mode);
void mk_ach_vs_match_ex(int winner, const char* skin, const char* loser_skin, int goal, int loser_score, int troll,
                        int level);
void mk_ach_tdm_match(int winner, int partner_present);
void mk_ach_ffa_match(int winner, int others_total, int kills, int troll, int players_present);
void mk_ach_vs_foe_kill(int player);
void mk_ach_vs_hit(int attacker, int damage, int ranged, const char* skin, int troll);
void mk_ach_unlock(const char* id);
struct ach_neighbour_record {
    int move_sounds;
    int n;                  // calls of the achievement functions
    char calls[64][112];    // the first 64, in order
};
extern ach_neighbour_record g_ach_neighbours;

// Button prompts: the keyboard keys bound to a pad action (slots 0, 1, 2 in
// order, at most 3 into keys) with the mouse buttons among them (codes 1, 2,
// 4, 5, 6) as flag bits 0 to 4 in *flags; answers the number of keys. The
// stand-in already answers from the bindings; it counts its calls.
int kb_bound(int action, uint32_t keys[3], uint32_t* flags);
extern int g_kb_bound_calls;
