// The placement step's services: the target beside player 1 on his pathmap,
// player 1's trail of safe spots and his step ring, the sector wake, the
// boss health share and the mirrors. Game thread only.
#pragma once
#include <cstdint>

// --- target (place_target.cpp) ---------------------------------------------------

// The point beside `character` where an extra player is put (z: the caller's).
void coop_place_target(uint32_t character, float* x, float* y);
// 1 when the cell of (x, y) and its 8 neighbours are accepted cells of the
// valid `pathmap`.
int coop_cell_clear(uint32_t pathmap, float x, float y);
// The cell (cx, cy) of (x, y) in the valid `pathmap`, possibly outside its
// grid (coop_pm_cell answers -1 there; without a pathmap, always).
void coop_pm_cell_of(uint32_t pathmap, float x, float y, int* cx, int* cy);

// --- trail and step ring (trail.cpp; program-wide) --------------------------------

struct coop_trail_spot {
    float x, y, z;
    uint32_t pathmap;  // player 1's pathmap index there
};
static_assert(sizeof(coop_trail_spot) == 16);
struct coop_step_spot {
    float x, y;
};
constexpr int kCoopTrail = 64, kCoopSteps = 128;
extern coop_trail_spot coop_trail[kCoopTrail];
extern int coop_trail_i, coop_trail_n;  // next entry to write, entries filled
extern coop_step_spot coop_steps[kCoopSteps];
extern int coop_steps_i, coop_steps_n;
extern int coop_steps_lv;        // level counter the ring belongs to; -2 restarts it
extern uint32_t coop_steps_seq;  // footsteps stored in the run, never reset
// Feeds the trail and the ring from player 1's character; once per extra
// player per frame.
void coop_trail_frame();

// --- sector wake, boss share, mirrors (sector_wake.cpp) ---------------------------

void coop_sector_wake();
void coop_boss_share();
void coop_mirrors();

// --- pickups (pickups.cpp) ----------------------------------------------------------

// The potions pass of every extra player.
void coop_potions_frame();

// Tests: each file's program-wide state back to start-up.
void coop_place_target_reset_for_tests();
void coop_trail_reset_for_tests();
void coop_sector_wake_reset_for_tests();
