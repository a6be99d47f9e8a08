// The troll combat log: while the troll skin plays as hero 4, every swing,
// sweep probe, hit given or taken, thrown rock and rock impact is one row of
// "troll_combate.csv" beside the program (the previous run's kept as
// "troll_combate_anterior.csv"). The column names and words are the file's
// format. Game thread only.
#pragma once
#include <cstdint>
#include <cstdio>

struct CombatLogActor {
    uint32_t actor;
    uint64_t tick;
};
struct CombatLogRock {
    uint32_t rock;
    uint64_t tick;
    int32_t updates;
};
// What a rock's launch is armed with between the dispatcher's two calls.
struct CombatLogLaunch {
    bool armed, locked;
    float hand[3], direction[3];
};
struct CombatLog {
    std::FILE* file = nullptr;
    int state = -1;  // -1 not tried yet, 0 off for the process, 1 open
    bool ended = false;
    uint32_t bytes = 0, limit = 0x2800000;  // 40 MB, FIN row when reached
    CombatLogActor known[48] = {};
    uint32_t before = 0;  // the attack record's victim count before its contact update
    CombatLogRock rocks[8] = {};
    uint64_t rock_last = 0;
    bool rock_any = false;
    uint32_t rock_cur = 0;
    CombatLogLaunch launch = {};
};

// 1 when a row may be written: opens the file on first use.
int clog_ready();
// A row with the positions and the mace point of the attack record.
void clog_row(const char* kind, uint32_t attack, uint32_t actor, const char* result, const char* detail);
// A row with explicit values (the player's position filled in).
void clog_pos_row(const char* kind, uint32_t a, uint32_t b, uint32_t c, const float first[3], const float second[3],
                  float d, float e, float f, const char* result, const char* detail);
// Remembers an actor the troll fought with (8 s live).
void clog_remember(uint32_t actor);

// Around the game's contact update of an attack record: phase 0 before, 1 after.
void mk_clog_swing(uint32_t record, int phase);
// The sweep override's outcome: the lane that hit (-1 none) and whether the
// reach fallback hit, over the sweep test's six saved stack words.
void mk_sweep_report(const uint32_t saved[6], int32_t lane, int fallback);
// The power hook's rows over the hit post's stack, after the power change.
void clog_hit_rows(uint32_t sp, int applied);
// Around a rock's launch and each update of a flying rock; `hand_point`
// three floats or null.
void clog_rock_arm(uint32_t thrower, uint32_t locked, uint32_t direction, const float* hand_point);
void clog_rock_launched(uint32_t projectile);
void clog_rock_update(int phase, uint32_t projectile);

// Tests only: the log's state, the byte limit, and everything back to its
// start (the file closed).
const CombatLog& combat_log_state();
void combat_log_set_limit(uint32_t bytes);
void combat_log_reset();
