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
// Languages, set up just before the entry point: installs the path
// redirect chain redirect_all into the kernel's redirect hook.
void mk_lang_init();
// The path redirect chain: asks its first member first (null: no
// redirect). That member is the extra heroes' hook word mk_heroes_redirect
// (mods/heroes/heroes_switch.h), which the runtime does not name: its owner
// makes it known here (the binding and the extra heroes' start-up), and the
// chain reads it as a hook word (null: no member yet).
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
    MENU_CALL_LIST, MENU_CALL_LANG_LINE, MENU_CALL_LANG_LINE_BACK, MENU_CALL_LANG_STARTUP_SIZE,
    MENU_CALL_GAME_PAUSED_NOW,
    MENU_CALL_KINDS
};
struct menu_neighbour_record {
    int calls[MENU_CALL_KINDS];
    int answer[MENU_CALL_KINDS];
    uint32_t last[MENU_CALL_KINDS][4];  // the last call's values
    uint32_t line_a2, line_b2;          // the pair mk_lang_line gives when it answers nonzero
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
int mk_lang_line(uint32_t a, uint32_t b, uint32_t* a2, uint32_t* b2);
void mk_lang_line_back();
uint32_t mk_lang_startup_size();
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
    HERO_CALL_FIND_LEVEL_BUFFER, HERO_CALL_PLAYAS,
    HERO_CALL_COOP_PAIRS_APPLY, HERO_CALL_SKIN_WEAPON,
    HERO_CALL_E3HUD_PREDRAW, HERO_CALL_E3HUD_POSTDRAW, HERO_CALL_E3HUD_PREHUD,
    HERO_CALL_VS_SHOT_LAUNCHED,
    HERO_CALL_LANG_ON, HERO_CALL_UPN_SET, HERO_CALL_PREC_AT, HERO_CALL_SEL_SLOT,
    // The credits music.
    HERO_CALL_CREDITS_MUSIC_TICK,
    // The extra heroes' level-result and front-end room hooks.
    HERO_CALL_HEROES_RESULT, HERO_CALL_FE_ROOM,
    // The weapon step's actor record tests and the arrow skins.
    HERO_CALL_WOP_IS_HIM, HERO_CALL_WOP_RECORD, HERO_CALL_ARROW_IS_HIS,
    // Co-op: the live player plays another hero's skin (answer).
    HERO_CALL_COOP_SKIN_ON,
    // The screen tick's neighbours: co-op slots and keep slots, versus,
    // the extra heroes' shop and results picture, netplay.
    // The extra heroes' upgrade query answers answer - 1 (-1 unknown).
    HERO_CALL_HEROES_UPG_OF,
    HERO_CALL_SHOP_SKIN_OK, HERO_CALL_SHOP_BEGIN, HERO_CALL_SHOP_END,
    HERO_CALL_ENDLVL_GUEST, HERO_CALL_ENDLVL_SHOW, HERO_CALL_NET_POST_WAIT,
    HERO_CALL_NET_P2_UPG_SEND,
    // The launch: the shot resource test, the troll's rock start, the ranged
    // weapon on top.
    HERO_CALL_SHOT_RES_IS, HERO_CALL_TROLL_ROCK_START, HERO_CALL_RANGED_TOP,
    // The character select's: place_locked answers bit p of its answer word
    // for place p; aid, unlocked and unav_text answer theirs.
    HERO_CALL_PLACE_LOCKED, HERO_CALL_REC_SWITCH, HERO_CALL_HERO4_ACTOR, HERO_CALL_NAME_SET,
    HERO_CALL_FE_SPAWN_EXTRAS, HERO_CALL_CURSOR_CHANGED, HERO_CALL_AID, HERO_CALL_UNLOCKED,
    HERO_CALL_UNAV_TEXT, HERO_CALL_MAT_ROW,
    // The progress hooks': the save's wins.
    HERO_CALL_WINS_READ,
    // The extra heroes' hit kind of a troll's blow.
    HERO_CALL_TROLL_HIT_KIND,
    // Versus: a hero's sound and an enemy's or the world's sound played its way.
    HERO_CALL_VS_HERO_SOUND, HERO_CALL_VS_FOE_SOUND,
    // Co-op's neighbours: the menus' co-op settings, versus choices and
    // options screen, versus's team rule, parry sound and kick note, and the
    // extra heroes' own move names.
    HERO_CALL_COOP_SETTING, HERO_CALL_COOP_SETTING_REPLACE, HERO_CALL_VS_FFA_MODE, HERO_CALL_VS_FFA_PLAYERS,
    HERO_CALL_OPT_UP, HERO_CALL_VS_CLANG, HERO_CALL_VS_KB_IN, HERO_CALL_HEROES_NAME_FOR_SLOT,
    // Versus's free-for-all query and its stab guard rule of a hit (victim,
    // message).
    HERO_CALL_VS_STAB_RULE,
    // The co-op frame's neighbour: versus's camera.
    // Netplay's page comparison of a drawn frame.
    HERO_CALL_NETDIFF_FRAME,
    // The co-op HUD's: player 2's version of a popup text, a panel's ammo icon.
    HERO_CALL_HEROES_P2_POPUP_TEXT, HERO_CALL_COOP_PX_AMMO_PIXELS,
    // The co-op HUD's: player 2's ammo icon.
    HERO_CALL_COOP_P2_AMMO_PIXELS,
    // The attack-box post's: versus's foe box (the attacker), swing judge
    // (k, arg 3) and the tree-herder's box weapon (not-P1, weapon) and blow
    // (not-P1, arg 3; arg 4 in the third value's slot is not kept).
    HERO_CALL_VS_FOE_BOX, HERO_CALL_VS_SWING, HERO_CALL_VS_SYLVAR_BOX_WEAPON, HERO_CALL_VS_SYLVAR_BLOW,
    HERO_CALL_KINDS
};
struct hero_neighbour_record {
    int calls[HERO_CALL_KINDS];
    int answer[HERO_CALL_KINDS];
    uint32_t last_a[HERO_CALL_KINDS], last_b[HERO_CALL_KINDS];  // the last call's first two values
    void (*probe)(int kind);
    uint32_t weapon_key, weapon_extra;  // what skin_weapon gives when it answers nonzero
    // The kinds that take a skin name: the last name asked, and, when set,
    // the answer by name (else answer[kind]).
    const char* last_name[HERO_CALL_KINDS];
    int (*by_name)(int kind, const char* name);
    char name[64];                      // the text of the last name_set
    // When set, mk_coop_p2_ammo_pixels fills the 32768-byte buffer with it
    // before answering.
    void (*ammo_fill)(void* pixels);
};
extern hero_neighbour_record g_hero_neighbours;
// Extra heroes (the switch, the skin lookups and the start-up are built:
// mods/heroes/heroes_switch.h).
#include "mods/heroes/heroes_switch.h"
int find_level_buffer();  // answers answer[]; stores nothing in s_buf
int playas();             // -1 unless answer[] holds a skin + 1
void coop_pairs_apply(const uint32_t record_keys[3], const uint32_t new_keys[3], int skin);
int skin_weapon(int skin, int hand, const char** path, uint32_t* key, uint32_t* extra);
int prec_at(uint32_t address, uint32_t n);  // the real test of a projectile record
// Which entry of the prepared cue records the interface bank plays for a cue
// (-1 gives the cue back to the game's sound).
void sel_slot(uint32_t cue, int entry, const void* records);
void upn_set(int skin);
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
void mk_vs_shot_launched(uint32_t shooter, uint32_t type);
// The tree-herder's hands the versus hide moved out of the way of one box
// test, with their positions before; the contact test puts the heights back
// and empties the list. The hide answers g_vs_sylvar_hide.answer (0: nothing
// moved) and notes its calls.
constexpr int kVsSylvarHands = 24;
struct vs_sylvar_spot {
    float x, y, z;
};
extern uint32_t vs_sylvar_hid[kVsSylvarHands];
extern vs_sylvar_spot vs_sylvar_hidden[kVsSylvarHands];
extern int vs_sylvar_nhid;
struct vs_sylvar_hide_record {
    int calls, answer;
    uint32_t attacker, weapon;  // of the last call
};
extern vs_sylvar_hide_record g_vs_sylvar_hide;
int mk_vs_sylvar_hide(uint32_t attacker, uint32_t weapon);
// Languages.
int mk_lang_on();
// The credits music replacement's per-frame tick.
void mk_credits_music_tick();
// The extra heroes' hook on a level's results (unlock progress): answers
// answer[]. And the front-end room place to use for place `index`: `index`
// unless answer[] holds a place + 1.
int mk_heroes_result(uint32_t level, int flag);
int mk_fe_room(int index);
// Whether the running weapon step's actor record is hero 4's extra hero's
// (1), another actor's (0) or cannot be told (negative): answers answer[].
int wop_is_him();
// The running scene step's actor record index: -1 unless answer[] holds an
// index + 1.
int wop_record(uint32_t context);
// Nonzero when the skin shoots arrows: answers answer[].
int arrow_is_his(int skin);
// Nonzero when the live co-op player plays another hero's skin: answers answer[].
int mk_coop_skin_on();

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
// Extra heroes: whether the skin may use the co-op upgrade shop, the shop's begin
// (nonzero when it swapped the records) and end, the results picture's hero
// and its patch.
int mk_heroes_shop_skin_ok(const char* name);
int mk_heroes_shop_begin(const char* name);
void mk_heroes_shop_end();
void mk_heroes_endlvl_guest(const char* name);
void mk_heroes_endlvl_show(const char* name);
// Netplay: the second machine's wait for the next mission, and player 2's
// upgrades sent to player 1.
void mk_net_post_wait();
void mk_net_p2_upg_send(int hero, uint32_t record, uint32_t upgrades);
// Whether the object's model resource is `resource` or the default weapon
// model: answers answer[].
int shot_res_is(uint32_t object, uint32_t resource);
// Moves a troll rock's start point `point` along (dx, dy) by `distance`.
void troll_rock_start(uint32_t point, float dx, float dy, float distance);
// Hero 4's ranged weapon is on top: answers answer[].
int ranged_top();
// The character select's extra places: whether a place is locked, the
// record, actors and names of hero 4's extra hero, the spawn of the extra
// places' models, the cursor's move, a place's room item id, hero 4's place
// unlocked, the guest block of the word "Unavailable" (0 none).
int place_locked(int place);
void rec_switch(int skin);
void hero4_actor(int skin);
void name_set(const char* text);
void fe_spawn_extras();
void cursor_changed(uint32_t screen);
int aid(int place);
int unlocked();
uint32_t unav_text();
// out = the row vector times the guest 4x4 float matrix at `matrix` (the
// stand-in does the product, in float, term by term from the first).
void mat_row(const float vector[4], uint32_t matrix, float out[4]);

// --- the progress hooks' neighbours -------------------------------------------
// Extra heroes: the save name the file redirection saw when a save was read
// (16 characters), and Halvard's tower wins of a save name (answer[]).
extern char s_read_key[17];
int wins_read(const char* save_name);
// The hit kind of a troll's blow against a victim of `class_word`: `kind`
// for class 71, 10 for a class listed in the game's actor table (the words
// at 0x00424A14 and 0x00424A18: first entry and count 1 to 2048, entries of
// 376 bytes with the class at +32), else 13. Records its calls.
int troll_hit_kind(uint32_t class_word, uint32_t kind);
// Versus: plays the sound `id` its own way for the hero `key` (an enemy's or
// the world's at `volume`); 1 when it played it, else 0 (answer[]). They
// record the id and the volume's bits, the hero's key by name.
int mk_vs_hero_sound(const char* key, uint32_t id, float volume);
int mk_vs_foe_sound(uint32_t id, float volume);
// Versus: troll record i (0 to 2): its value (0: none), with its player tag
// and date texts through the two pointers.
long mk_troll_record_get(int i, const char** tag, const char** date);
// What the stand-in above was asked and answers: the troll records asked
// and the records given.
struct vs_results_neighbour_record {
    int troll_calls;
    long troll_value[3];
    const char* troll_tag[3];
    const char* troll_date[3];
};
extern vs_results_neighbour_record g_vs_results_neighbours;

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
// Versus: the parry sound of a blocked blow on `character`, a kick landed
// on player `player` (0 to 3), and the stab guard rule run on every hit
// message of type 0x103 before the hit.
void mk_vs_stab_rule(uint32_t victim, uint32_t message);
void vs_clang(uint32_t character);
void mk_vs_kb_in(int player);
// Versus: an enemy's attack box in a round, a hero's blow to judge (k 0 for
// player 1, 1 for the twin), the tree-herder's box weapon and blow; the blow
// words the swing judge reads per hero (k) and per player (0 to 3).
void mk_vs_foe_box(uint32_t attacker);
void mk_vs_swing(int k, uint32_t arg3);
void mk_vs_sylvar_box_weapon(int not_p1, uint32_t weapon);
void mk_vs_sylvar_blow(int not_p1, uint32_t arg3, uint32_t arg4);
// --- the co-op frame's neighbours ------------------------------------------------
// Extra heroes: the live slot's hero's own name text for a special move's
// name (guest addresses; 0 none).
uint32_t mk_heroes_name_for_slot(uint32_t name);
// Extra heroes: player 2's version of a popup text with the hero names
// patched in (guest addresses; 0 none).
uint32_t mk_heroes_p2_popup_text(uint32_t text);
// Extra heroes: the icon pixels (64 x 128, 4 bytes each) of the quiver whose
// guest texels are at `texels` for the hero of co-op slot `slot`, into
// `pixels` (32768 bytes); nonzero when it wrote them.
int mk_coop_px_ammo_pixels(int slot, uint32_t texels, void* pixels);
// Extra heroes: the same for player 2's hero.
int mk_coop_p2_ammo_pixels(uint32_t texels, void* pixels);

// --- the co-op level load's and take-over's neighbours ---------------------------
// Recording stand-ins: each counts its calls and answers `answer[kind]`
// (0 unless a test sets it). The versus camera-name test is the whole rule.
enum coop_load_neighbour_call {
    COOP_LOAD_CALL_CAST_BACK, COOP_LOAD_CALL_RECORD_OF, COOP_LOAD_CALL_TROLL_MODE,
    COOP_LOAD_CALL_KINDS
};
struct coop_load_neighbour_record {
    int calls[COOP_LOAD_CALL_KINDS];
    int answer[COOP_LOAD_CALL_KINDS];
    char last_name[32];  // the name mk_heroes_record_of was asked for
    // When set, mk_heroes_record_of writes through it before answering.
    void (*record_of_fill)(const char* name, unsigned char* out);
};
extern coop_load_neighbour_record g_coop_load_neighbours;
// Extra heroes: puts the cast's own models back after a twin's build, and
// fills an 840-byte hero record for a hero name (1 found, 0 none).
void mk_coop_cast_back();
int mk_heroes_record_of(const char* name, unsigned char* out);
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
// Versus: whether a level enemy struck player p (0 or 1; it may change the
// damage), a blow the game landed by itself, the shield rule for index 0 to
// 3, whether the other player's attack is the versus rules' own, the round
// statistics' notes, the mode number (MK_VS_MODE's, 0 unset), the co-op clock at the round's start,
// a new pickup of `kind` (0 none) and the 64-byte block it hands the game.
int mk_vs_hit_by_foe(int player, int32_t* damage);
void mk_vs_real_hit(int player);
int32_t mk_vs_shield_take(int index, int32_t damage);
int mk_vs_absorb(int player);
void mk_vs_note_foe_hit(int player, int32_t damage);
void mk_vs_note_hit(int player, int32_t damage, int kind);
int mk_vs_mode();
uint32_t vs_pk_spawn(float x, float y, float z, uint32_t kind);
extern uint32_t vs_pk_mem;
struct vs_neighbour_record {
    int real_hits[2], foe_notes, hit_notes;
    int32_t last_damage;  // of the last note
    int pk_spawns;
};
extern vs_neighbour_record g_vs_neighbours;
// Tests: what the versus frame does for a hero each frame (find his record
// or take the first free one, cleared; roll it with vs_pl_roll; count the
// frame); the record's index, -1 for character 0 or when all six are taken.
int vs_pl_count_frame(uint32_t character);
// Extra heroes: whether the hero of skin `pick` owns upgrade n (-1: unknown).
int mk_heroes_upg_of(const char* pick, uint32_t n);
// Languages: `text` as a 16-bit string with its zero into `out`, at most
// `count` units (no translation yet); a null text gives an empty string.
void mk_tr16n(const char* text, uint16_t* out, int count);
// Languages: the overlay language's 8-bit text for `text`: `answer` when
// set, else the text itself (no translation yet). Each call is counted.
const char* mk_trL(const char* text);
struct mk_trL_record {
    int calls;
    const char* answer;
};
extern mk_trL_record g_mk_trL;

// --- the extra heroes' neighbours: achievements, languages, hero models ------
// Achievements: the file-open observer (a level is won when its end file
// opens); records the paths.
void mk_ach_file(const char* path);
// Languages: a program text as UTF-16 with its zero in `out` (at most
// `capacity` units, the English text: no packs yet); its length in units.
int mk_tr16(const char* text, uint16_t* out, int capacity);
// Languages: the pack's UTF-16 text of a game-string key into *out; its
// length, below 1 when there is none (key16_answer answers when set).
int mk_lang_key16(uint32_t key, const uint16_t** out);
// Languages: the current language's code ("en" unless code is set).
const char* mk_lang_code();
// Hero models: the character-select figure of a skin, 128 x 256 pixels of
// 32 bits (red in bits 16 to 23), rows top first, from malloc and freed by
// the caller; null (unless figure is set, which answers instead).
uint32_t* figure_render(int skin);
struct heroes_neighbour_record {
    int ach_calls, tr16_calls, key16_calls, code_calls, figure_calls;
    char last_ach[300];  // the last path mk_ach_file saw
    int last_figure;     // the skin of the last figure_render
    int (*key16_answer)(uint32_t key, const uint16_t** out);
    const char* code;
    uint32_t* (*figure)(int skin);
};
extern heroes_neighbour_record g_heroes_neighbours;
// Hero models: the animation pools, one row per extra skin in the skin
// table's order (their key column only).
struct hero_anim_pool {
    const char* key;
};
extern hero_anim_pool s_pools[16];

// --- enemy multiplication, copies and command replay: neighbours --------------------
// Extra heroes: the guest address of the named hero's animation machine
// script image in the current level's pack, its size in *size (0 none).
uint32_t mk_heroes_hero_script(const char* name, uint32_t* size);
struct coop_model4_neighbour_record {
    int hero_script;
    uint32_t script_answer, script_size;  // what mk_heroes_hero_script answers
};
extern coop_model4_neighbour_record g_coop_model4_neighbours;

// --- extra heroes: the extra player's ranged weapon --------------------------------
// The ranged weapon model and texture of the named hero into *model and
// *texture; 0 when he has none (recording: answers what a test set, else 0).
int mk_heroes_p2_ranged(const char* name, uint32_t* model, uint32_t* texture);
struct heroes_p2_ranged_record {
    int calls;
    int answer;  // nonzero: the hero has the ranged weapon below
    uint32_t model, texture;
};
extern heroes_p2_ranged_record g_heroes_p2_ranged;

// --- listeners, threat and the versus step: neighbours -------------------------------
// Versus: the whole match's frame and the live slot's target list
// (recording).
void vs_frame();
void vs_targets();
struct vs_step_neighbour_record {
    int frames, targets;
};
extern vs_step_neighbour_record g_vs_step_neighbours;

// --- the versus menu's and the extra heroes' neighbours -------------------------------
// Menus: the Versus menu's versus flag and its match whose new game has not
// run yet (words, 0 until the menu exists).
extern int32_t mk_vs_menu_on;
extern int32_t mk_vs_start_pending;
// Menus: the Versus menu's choices as the switches give them, so that a
// match can be played through the switches; the menu's own choices answer
// neutrally (the record's answers): the team mode (0), the goal (3), each
// player's pick (null) and the arena's level (MK_VS_ARENA when set, else 1).
// Extra heroes: player 1's hero byte for a pick name (1) and the shield
// orc's shield copies shown or hidden (0 copies). Each call is counted.
int mk_vs_team_mode();
int mk_vs_goal_pick();
const char* mk_vs_hero_name(int player);
int mk_vs_arena_level();
int mk_heroes_p1_pick(const char* name);
int mk_heroes_shield_show(int show, int level);
struct vs_menu_neighbour_record {
    int team_mode_calls, goal_pick_calls, hero_name_calls, arena_level_calls, p1_pick_calls, shield_show_calls;
    int team_mode;               // what mk_vs_team_mode answers
    int goal_pick = 3;           // what mk_vs_goal_pick answers
    const char* hero_name[4];    // what mk_vs_hero_name answers per player (null)
    int p1_pick = 1;             // what mk_heroes_p1_pick answers
    const char* p1_pick_name;    // the name it was last asked for
    int shield_show_arg, shield_show_level;  // of the last mk_heroes_shield_show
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
