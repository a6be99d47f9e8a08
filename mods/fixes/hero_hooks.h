// The hook dispatcher of the extra heroes: the register record a wrapper
// hands it, the ids of the 24 wrapped game functions, and the hook state the
// per-id work and the frame hook share. Game thread only, no locks.
#pragma once
#include <cstdint>

// The guest registers at a wrapped call. Only eax and esp travel back (esp
// only when phase 0 answers); ecx and edx are read-only copies.
struct HookRegs {
    uint32_t eax, ecx, edx, esp;
};

enum HookId : int {
    kHookSceneObjectStep = 1,   // 0x0001A2A0
    kHookResourceLookup = 2,    // 0x000F5530
    kHookAreaPackageLoad = 3,   // 0x000D3C00
    kHookCurrentHero = 4,       // 0x000D2310
    kHookSetHero = 5,           // 0x000D2300
    kHookSelectNext = 6,        // 0x00076740
    kHookSelectBack = 7,        // 0x00076800
    kHookSelectListDraw = 8,    // 0x00076EF0
    kHookMenuUpdate = 9,        // 0x0006F670
    kHookPlacementLoop = 10,    // 0x000F5E50
    kHookLoadSaveSlot = 11,     // 0x000D2000
    kHookStoreSaveSlot = 12,    // 0x000D2130
    kHookFirstRunPrologue = 13, // 0x0007F000
    kHookLevelByte = 14,        // 0x000D2420
    kHookSelectedHeroBytes = 15,// 0x00073960
    kHookHudGroupDraw = 16,     // 0x000CBDE0
    kHookRoomObjectSpawn = 17,  // 0x000CA490
    kHookRoomUpdate = 18,       // 0x000758A0
    kHookSelectSounds = 19,     // 0x00073830
    kHookModelCreation = 20,    // 0x00025980
    kHookSceneWeaponStep = 21,  // 0x0001AE00
    kHookProjectileLaunch = 22, // 0x000D9460
    kHookProjectileHits = 23,   // 0x000DA180
    kHookSelectScreenDraw = 24, // 0x00075430
    kHookIds = 24
};

// Phase 0 runs before the game's body and answers nonzero when the hook has
// answered the call itself (the record's eax and esp become the guest's);
// phase 1 runs after it, and its result is ignored.
int mk_hk(int id, int phase, HookRegs* regs);

// Tests only: replaces the dispatcher the wrappers call (null restores it).
extern int (*g_hook_dispatcher_for_tests)(int id, int phase, HookRegs* regs);

// Hook-wide state.
extern uint8_t hk_once;                // the extra heroes have been started
extern uint32_t s_last_kind;           // kind of the last area package load
extern uint8_t s_level_since_results;  // a play level loaded since the results screen
// Level markers.
extern uint8_t s_prologue, s_at_deepcoil, s_obsi_pending, s_obsi_saving;
extern int32_t s_q14_lv;               // the level index the level-byte hook was asked last
// Scene weapon steps (ids 21 and 2): the running step's context and op
// record, its actor record and slot (100 x record + slot), the swap state,
// the last lookup, the resources of the hero's two hands, and the first and
// second weapon objects and actor of his actor record.
extern uint8_t s_in_wop, s_wop_swap, s_wop_extra;
extern uint32_t s_wop_ctx, s_wop_ins, s_wop_tex, s_wop_mesh, s_wop_wtex;
extern int32_t s_wop_rec, s_wop_player;
extern uint32_t s_lk_key, s_lk_ty;
extern uint32_t s_bow_res, s_sword_res;
extern uint32_t s_wobj[3];
// Launches (id 22 and 23): player 2's launch, the projectile of the last
// launch between its phases, the rock's type record, moved start and fire
// page, and the eight rock slots with their counter.
extern uint8_t s_launch_p2, s_in_launch, s_rock_pot, s_rock_trail;
extern uint32_t s_launching, s_rock_rec, s_rock_start, s_rock_start_save[3], s_fire_page, s_pellin_pid;
extern int32_t s_memdump_arm, s_shotdump_left, s_shotdump_n;
extern uint32_t s_rock_obj[8], s_rock_age[8];
extern int32_t s_rock_pid[8];
extern uint8_t s_rock_burst[8], s_rock_has_trail[8];
extern uint32_t hk_nx;
// Bolts: the hero's (slot s_beam_n mod 8) and his last shooter, player 2's
// with the skin that cast each, and the bolt colour flag.
extern uint32_t s_beam_obj[8], s_beam_n, s_shooter;
extern uint32_t s_beam_p2obj[8], s_beam_p2obj_log[8], s_beam_p2n;
extern int32_t s_beam_p2skin[8];
extern int s_bolt_blue;
// The select voice release.
extern uint8_t s_sel_set;
extern uint64_t s_sel_tick;

// Every value above, and the extra heroes' shared state, back to its start.
void hero_hooks_reset();
