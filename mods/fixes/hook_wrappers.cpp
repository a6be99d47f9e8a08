// The wrapped game functions of the extra heroes' hooks, one per id, and the
// results screen's set-up, which the area package load's wrapper primes.
#include "mods/coop_combat/projectile_marks.h"
#include "mods/fixes/hook_wrapper.h"
#include "mods/versus/vs_shots.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"

void sub_0001A2A0() { hook_wrapper<kHookSceneObjectStep, sub_0001A2A0_gen>(); }
void sub_000F5530() { hook_wrapper<kHookResourceLookup, sub_000F5530_gen>(); }
void sub_000D2300() { hook_wrapper<kHookSetHero, sub_000D2300_gen>(); }
void sub_00076740() { hook_wrapper<kHookSelectNext, sub_00076740_gen>(); }
void sub_00076800() { hook_wrapper<kHookSelectBack, sub_00076800_gen>(); }
void sub_00076EF0() { hook_wrapper<kHookSelectListDraw, sub_00076EF0_gen>(); }
void sub_0006F670() { hook_wrapper<kHookMenuUpdate, sub_0006F670_gen>(); }
void sub_000F5E50() { hook_wrapper<kHookPlacementLoop, sub_000F5E50_gen>(); }
void sub_000D2000() { hook_wrapper<kHookLoadSaveSlot, sub_000D2000_gen>(); }
void sub_000D2130() { hook_wrapper<kHookStoreSaveSlot, sub_000D2130_gen>(); }
void sub_000D2420() { hook_wrapper<kHookLevelByte, sub_000D2420_gen>(); }
void sub_00073960() { hook_wrapper<kHookSelectedHeroBytes, sub_00073960_gen>(); }
void sub_000CBDE0() { hook_wrapper<kHookHudGroupDraw, sub_000CBDE0_gen>(); }
void sub_000CA490() { hook_wrapper<kHookRoomObjectSpawn, sub_000CA490_gen>(); }
void sub_000758A0() { hook_wrapper<kHookRoomUpdate, sub_000758A0_gen>(); }
void sub_00073830() { hook_wrapper<kHookSelectSounds, sub_00073830_gen>(); }
void sub_00025980() { hook_wrapper<kHookModelCreation, sub_00025980_gen>(); }
void sub_0001AE00() { hook_wrapper<kHookSceneWeaponStep, sub_0001AE00_gen>(); }
void sub_00075430() { hook_wrapper<kHookSelectScreenDraw, sub_00075430_gen>(); }

// The area package load: a play-level load (kind [esp+8] 0) is remembered
// for the results screen.
void sub_000D3C00() {
    if (rd32(g_esp + 8) == 0) s_level_since_results = 1;
    hook_wrapper<kHookAreaPackageLoad, sub_000D3C00_gen>();
}

// The first-run prologue step tests the screen's byte +1016 to choose its
// path: set, unless MK_FIRSTRUN_PROLOGUE leaves it as the game has it.
void sub_0007F000() {
    if (g_ecx >= 0x10000 && !mk_getenv("MK_FIRSTRUN_PROLOGUE")) wr8(g_ecx + 1016, 1);
    hook_wrapper<kHookFirstRunPrologue, sub_0007F000_gen>();
}

// The projectile launch: the co-op pre-hook sees the launch's stack; versus
// hears of the shot afterwards with the shooter ([esp+24], the word above
// the five arguments, as the launchers leave it) and type read before it.
void sub_000D9460() {
    const uint32_t shooter = rd32(g_esp + 24), type = rd32(g_esp + 16);
    coop_launch_pre(g_esp);
    hook_wrapper<kHookProjectileLaunch, sub_000D9460_gen>();
    mk_vs_shot_launched(shooter, type);
}

void results_screen_setup(void (*body)()) {
    const uint32_t from = vavodo_arg(0);
    if (from == 6) {
        s_level_since_results = 0;
    } else if (s_level_since_results == 1) {
        mk_dbg("[RESULTS] entered from screen %u after a level: set up as from play\n", from);
        vavodo_set_arg(0, 6);
        s_level_since_results = 0;
    }
    body();
}

// The results screen's set-up ([esp+4] the screen it was entered from): a
// screen entered after a play level, from another screen than play, is set
// up as from play, once.
void sub_00071F60() { results_screen_setup(sub_00071F60_gen); }
