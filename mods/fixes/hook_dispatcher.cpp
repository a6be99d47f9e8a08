// The hook dispatcher of the extra heroes: every wrapped call runs the work
// every call does, the work of its id and phase, then its game log line.
#include "mods/fixes/bolt_colours.h"
#include "mods/fixes/hero_state.h"
#include "mods/fixes/hook_wrapper.h"
#include "mods/fixes/level_keys.h"
#include "mods/fixes/projectile_table.h"
#include "mods/fixes/upgrade_names.h"
#include "runtime/env.h"
#include "runtime/placeholders.h"
#include "runtime/vavodo.h"

uint8_t hk_once;
uint32_t s_last_kind;
uint8_t s_level_since_results;
uint8_t s_prologue, s_at_deepcoil, s_obsi_pending, s_obsi_saving;
int32_t s_q14_lv;
uint32_t s_wobj[3];
uint8_t s_wop_extra;
uint32_t s_launching, s_shooter;
uint8_t s_in_launch;
int s_bolt_blue;
uint8_t s_sel_set;
uint64_t s_sel_tick;

int (*g_hook_dispatcher_for_tests)(int id, int phase, HookRegs* regs);

namespace {

// The work of one id: per phase (nonzero answers the call, phase 0 only),
// and its MK_GAMELOG line, written after the work. Ids whose work comes
// with the character select, progress, weapons and projectiles have none
// here yet.
struct HookWork {
    int (*phase[2])(HookRegs& regs);
    void (*game_log)(const HookRegs& regs, int phase);
};

const HookWork kWork[kHookIds + 1] = {
    {},
    {},                                                // 1 scene object step
    {},                                                // 2 resource lookup
    {{area_package_load, nullptr}, area_package_log},  // 3 area package load
    {}, {}, {}, {}, {}, {},                            // 4 to 9
    {{placement_loop, nullptr}, nullptr},              // 10 placement loop
    {}, {}, {}, {},                                    // 11 to 14
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {},            // 15 to 24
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
    s_wobj[0] = s_wobj[1] = s_wobj[2] = 0;
    s_wop_extra = 0;
    s_launching = s_shooter = 0;
    s_in_launch = 0;
    s_bolt_blue = 0;
    s_sel_set = 0;
    s_sel_tick = 0;
    s_prec_va = 0;
    s_ec = ColourCache{};
    upgrade_names_reset();
    g_hook_dispatcher_for_tests = nullptr;
    hero_state_reset();
}
