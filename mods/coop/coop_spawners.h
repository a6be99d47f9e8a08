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

// A ladder command the script gave its climber: the command's guest
// address, its time after the first, the state's first 8 words and its
// argument words.
struct coop_lad_command {
    uint32_t command, at_ms;
    uint32_t head[8];
    uint32_t args[16];
    int32_t count;
};
static_assert(sizeof(coop_lad_command) == 108, "ladder command entries are 108 bytes");
constexpr int kCoopLadderCommands = 8;
// A ladder spawner's record: the script's climber (0 after the closing
// command), the clock of its first command and the commands kept.
struct coop_lad_record {
    uint32_t spawner, climber, first_clock;
    int32_t count, done;
    coop_lad_command commands[kCoopLadderCommands];
};
static_assert(sizeof(coop_lad_record) == 884, "ladder records are 884 bytes");
constexpr int kCoopLadderRecords = 48;
extern coop_lad_record coop_ladarg[kCoopLadderRecords];
extern int coop_nladarg;
// A ladder extra waiting for its time.
struct coop_lad_due {
    uint32_t spawner, due;
};
constexpr int kCoopLadderQueue = 64;
extern coop_lad_due coop_lq[kCoopLadderQueue];
extern int coop_nlq;
// An extra climber: when it was sent, the next command to give and its height then.
struct coop_lad_climber_rec {
    uint32_t climber, spawner, sent;
    int32_t next;
    float height;
};
static_assert(sizeof(coop_lad_climber_rec) == 20, "climber records are 20 bytes");
constexpr int kCoopLadderClimbers = 32;
extern coop_lad_climber_rec coop_ladup[kCoopLadderClimbers];
extern int coop_nladup;
// Extras sent out, kept for the spawn log's summaries.
struct coop_extra_rec {
    uint32_t character, clock;
};
constexpr int kCoopExtrasLogged = 32;
extern coop_extra_rec coop_xtr[kCoopExtrasLogged];
extern int coop_nxtr;
// The block a recorded command's state is rebuilt in (0 until first used).
extern uint32_t coop_lad_mem;
// Runs a spawn command's body, with the spawn log when it is switched on.
uint32_t coop_spawnlog(const char* name, vavodo_fn body);
// AddToSpawnPool's body with the pool bookkeeping; its result (eax).
uint32_t coop_a6480();
// Records a ladder command run on `state`; `first_lookup` is the lookup
// count before the command's body. With the spawn log, the script's climber
// of a ClimbLadder (and each extra climber given it in the pool watch) is
// noted for the lookup's ladder watch (coop_state.h).
void coop_lad_keep(uint32_t command, uint32_t state, uint32_t first_lookup);
// The watch of the extra player's step: the screen watch and the pool
// trace, pooled characters, ladder extras, the copies' watch and the
// summaries.
void coop_pool_frame_x();

// Tests: every table empty and the log counters back to zero.
void coop_spawners_reset_for_tests();
