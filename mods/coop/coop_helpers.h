// Small co-op operations several parts use (boss kinds, every sector drawn,
// two accessors), and the diagnostic watches and dumps that follow player 1's
// and the twin's state. The watches and dumps only log. Game thread only.
#pragma once
#include <cstdint>

// 1 "Tentacle", 2 "DeepcoilObj", 3 "TrollBoss", 4 "TrollChain" by the
// beginning of a hero-class character's label (with case); else 0.
int coop_boss_kind(uint32_t character);
// Makes the game draw every sector of the level through a table of its own;
// gives the table (guest address), 0 when the world or its count does not
// allow it or no memory could be had.
uint32_t coop_all_sectors();
// The live slot's first ranged weapon (which 0) or its copy (else); 0 none.
uint32_t coop_rng_pair(int which);
// The weapon-owner query counts: the extra player's (which not 0) or all.
uint32_t coop_ispw_count(int which);

// The five watches of player 1's and the twin's words, logged with `where`
// and the code addresses on the guest stack.
void coop_watch50(const char* where);
// Logs the co-op characters and compares `character` (player 1's when the
// twin is given) with the twin word by word, bodies too.
void coop_twin_dump(uint32_t character);

// The dumps of the frame driver's status report.
void mk_coop_box_dump();
void mk_coop_bt_dump();
// Per traced function with a count of player 1 or player 2, one line with
// both counts; then every count to 0.
void mk_coop_trace_dump();
void mk_coop_weapon_methods_dump();
void mk_coop_brainmsg_dump();

// The brain's set-target method as the game calls it (this = the brain,
// the new target its argument, return address 0x00053AE0), the change
// logged first; the registers it changes (eax, ecx, edx, esp) given back.
void coop_set_brain_target(uint32_t brain, uint32_t target);

// Tests: the block, the watches and their counters back to their start.
void coop_helpers_reset_for_tests();
