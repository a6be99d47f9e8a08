// The hook dispatcher of the extra heroes: every wrapped call runs the work
// every call does, the work of its id and phase, then its game log line.
#include <algorithm>
#include <iterator>

#include "mods/fixes/anim_carry.h"
#include "mods/fixes/bolt_colours.h"
#include "mods/fixes/fall_step.h"
#include "mods/fixes/hero_state.h"
#include "mods/fixes/hook_bolts.h"
#include "mods/fixes/hook_launch.h"
#include "mods/fixes/hook_progress.h"
#include "mods/fixes/hook_select.h"
#include "mods/fixes/hook_weapons.h"
#include "mods/fixes/hook_wrapper.h"
#include "mods/fixes/level_keys.h"
#include "mods/fixes/message_queue_extra.h"
#include "mods/fixes/projectile_table.h"
#include "mods/fixes/stale_guards.h"
#include "mods/fixes/upgrade_names.h"
#include "mods/fixes/versus_cull.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"

uint8_t hk_once;
uint32_t s_last_kind;
uint8_t s_level_since_results;
uint8_t s_prologue, s_at_deepcoil, s_obsi_pending, s_obsi_saving;
int32_t s_q14_lv;
uint8_t s_in_wop, s_wop_swap, s_wop_extra;
uint32_t s_wop_ctx, s_wop_ins, s_wop_tex, s_wop_mesh, s_wop_wtex;
int32_t s_wop_rec, s_wop_player;
uint32_t s_lk_key, s_lk_ty;
uint32_t s_bow_res, s_sword_res;
uint32_t s_wobj[3];
uint8_t s_launch_p2, s_in_launch, s_rock_pot, s_rock_trail;
uint32_t s_launching, s_rock_rec, s_rock_start, s_rock_start_save[3], s_fire_page, s_pellin_pid;
int32_t s_memdump_arm, s_shotdump_left, s_shotdump_n;
uint32_t s_rock_obj[8], s_rock_age[8];
int32_t s_rock_pid[8];
uint8_t s_rock_burst[8], s_rock_has_trail[8];
uint32_t hk_nx;
uint32_t s_beam_obj[8], s_beam_n, s_shooter;
uint32_t s_beam_p2obj[8], s_beam_p2obj_log[8], s_beam_p2n;
int32_t s_beam_p2skin[8];
int s_bolt_blue;
uint8_t s_sel_set;
uint64_t s_sel_tick;

int (*g_hook_dispatcher_for_tests)(int id, int phase, HookRegs* regs);

namespace {

// The work of one id: per phase (nonzero answers the call, phase 0 only),
// and its MK_GAMELOG line, written after the work. Ids whose work comes
// with progress, weapons and projectiles have none here yet.
struct HookWork {
    int (*phase[2])(HookRegs& regs);
    void (*game_log)(const HookRegs& regs, int phase);
};

const HookWork kWork[kHookIds + 1] = {
    {},
    {{nullptr, nullptr}, object_step_log},                          // 1 scene object step
    {{weapon_lookup_enter, weapon_lookup_leave}, weapon_lookup_log},  // 2 resource lookup
    {{area_package_load, nullptr}, area_package_log},  // 3 area package load
    {{current_hero_enter, current_hero_leave}, nullptr},  // 4 current hero
    {{nullptr, nullptr}, set_hero_log},                // 5 set the hero byte
    {{select_cursor_on, nullptr}, nullptr},            // 6 select cursor on
    {{select_cursor_back, nullptr}, nullptr},          // 7 select cursor back
    {{select_list_draw, nullptr}, nullptr},            // 8 select list draw
    {},                                                // 9
    {{placement_loop, nullptr}, nullptr},              // 10 placement loop
    {{save_load_enter, save_load_leave}, nullptr},     // 11 load a save slot
    {{save_store_enter, save_store_leave}, nullptr},   // 12 store a save slot
    {},                                                // 13
    {{level_byte_enter, level_byte_leave}, nullptr},   // 14 level byte
    {}, {},                                            // 15 to 16
    {{room_spawn_before, room_spawn_after}, room_spawn_log},  // 17 room object spawn
    {{room_update, room_update_after}, nullptr},       // 18 room update
    {{select_sounds, nullptr}, nullptr},               // 19 select sounds
    {},                                                // 20 model creation
    {{weapon_step_enter, weapon_step_leave}, weapon_step_log},  // 21 scene weapon step
    {{launch_enter, launch_leave}, nullptr},           // 22 projectile launch
    {{hits_enter, hits_leave}, nullptr},               // 23 projectile hits
    {{select_draw_before, select_draw_after}, nullptr},  // 24 select screen draw
};

}  // namespace

int mk_hk(int id, int phase, HookRegs* regs) {
    mk_heroes_drain_p2_trails();
    if (id < 1 || id > kHookIds || phase < 0 || phase > 1) return 0;
    const HookWork& work = kWork[id];
    const int answered = work.phase[phase] ? work.phase[phase](*regs) : 0;
    if (work.game_log && mk_getenv("MK_GAMELOG")) work.game_log(*regs, phase);
    return phase == 0 ? answered : 0;
}

void hook_wrap(int id, void (*body)()) {
    int (*const dispatch)(int, int, HookRegs*) = g_hook_dispatcher_for_tests ? g_hook_dispatcher_for_tests : mk_hk;
    HookRegs regs{g_eax, g_ecx, g_edx, g_esp};
    if (dispatch(id, 0, &regs)) {
        g_eax = regs.eax;
        g_esp = regs.esp;
    } else {
        body();
    }
    regs = {g_eax, g_ecx, g_edx, g_esp};
    dispatch(id, 1, &regs);
    g_eax = regs.eax;
}

void hero_hooks_reset() {
    hk_once = 0;
    s_last_kind = 0;
    s_level_since_results = 0;
    s_prologue = s_at_deepcoil = s_obsi_pending = s_obsi_saving = 0;
    s_q14_lv = 0;
    s_in_wop = s_wop_swap = s_wop_extra = 0;
    s_wop_ctx = s_wop_ins = s_wop_tex = s_wop_mesh = s_wop_wtex = 0;
    s_wop_rec = s_wop_player = 0;
    s_lk_key = s_lk_ty = 0;
    s_bow_res = s_sword_res = 0;
    std::fill(std::begin(s_wobj), std::end(s_wobj), 0u);
    s_launch_p2 = s_in_launch = s_rock_pot = s_rock_trail = 0;
    s_launching = s_rock_rec = s_rock_start = s_fire_page = s_pellin_pid = 0;
    std::fill(std::begin(s_rock_start_save), std::end(s_rock_start_save), 0u);
    s_memdump_arm = s_shotdump_left = s_shotdump_n = 0;
    std::fill(std::begin(s_rock_obj), std::end(s_rock_obj), 0u);
    std::fill(std::begin(s_rock_age), std::end(s_rock_age), 0u);
    std::fill(std::begin(s_rock_pid), std::end(s_rock_pid), 0);
    std::fill(std::begin(s_rock_burst), std::end(s_rock_burst), uint8_t{0});
    std::fill(std::begin(s_rock_has_trail), std::end(s_rock_has_trail), uint8_t{0});
    hk_nx = 0;
    std::fill(std::begin(s_beam_obj), std::end(s_beam_obj), 0u);
    std::fill(std::begin(s_beam_p2obj), std::end(s_beam_p2obj), 0u);
    std::fill(std::begin(s_beam_p2obj_log), std::end(s_beam_p2obj_log), 0u);
    std::fill(std::begin(s_beam_p2skin), std::end(s_beam_p2skin), 0);
    s_beam_n = s_beam_p2n = s_shooter = 0;
    s_bolt_blue = 0;
    s_sel_set = 0;
    s_sel_tick = 0;
    s_prec_va = 0;
    s_ec = ColourCache{};
    upgrade_names_reset();
    hook_weapons_reset();
    hook_launch_reset();
    versus_cull_reset();
    stale_guards_reset();
    anim_carry_reset();
    fall_step_reset();
    message_queue_extra_reset();
    select_state_reset();
    hook_progress_reset();
    hook_bolts_reset();
    g_hook_dispatcher_for_tests = nullptr;
    hero_state_reset();
}
