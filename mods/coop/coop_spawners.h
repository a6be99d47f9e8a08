// Enemy multiplication through the game's spawners: extra characters follow
// each spawn the script asks for, dead pooled characters go back to their
// spawner's pool to be sent out again, and ladder spawners send extra
// climbers after the script's own, given its ladder commands at its pace.
// The tables are program-wide and hold the current level's objects only.
// Game thread only.
#pragma once
#include <cstdint>

#include "runtime/dispatch.h"

// A pooled character and its spawner.
struct coop_pool_rec {
    uint32_t spawner;
    uint32_t character;
    uint32_t dead_since;    // co-op clock, 0 none
    uint32_t sent_out;      // what the last send-out gave
    uint32_t waiting_since; // co-op clock, 0 none
    int32_t revivals;
    int32_t revived;        // 1 while it waits in its pool to be sent again
    int32_t was_in_play;
};
static_assert(sizeof(coop_pool_rec) == 32, "pool records are 32 bytes");
constexpr int kCoopPoolMax = 512;
// The records in use are counted by `coop_npool` (coop_state.h).
extern coop_pool_rec coop_pool[kCoopPoolMax];

// While not 0, every character a command's object lookups find is replaced
// by this one (an extra climber being given a ladder command).
extern uint32_t coop_lad_force;

// Runs a spawn command's body, with the spawn log when it is switched on.
uint32_t coop_spawnlog(const char* name, vavodo_fn body);
// AddToSpawnPool's body with the pool bookkeeping; its result (eax).
uint32_t coop_a6480();
// Records a ladder command run on `state`; `first_lookup` is the lookup
// count before the command's body.
void coop_lad_keep(uint32_t command, uint32_t state, uint32_t first_lookup);
// The watch of the extra player's step: pooled characters, ladder extras,
// the copies' watch and the summaries.
void coop_pool_frame_x();

// Tests: every table empty and the log counters back to zero.
void coop_spawners_reset_for_tests();
