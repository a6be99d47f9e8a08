// Shots between players: the note of each shot's shooter and lock, the hit
// pass decision (an extra player's shot flies through his partners), and the
// damage check that repairs an enemy's health when the game dropped the hit
// of an extra player's shot. Game thread only.
#pragma once
#include <cstdint>

// One shot's note: written at launch, read by the hit pass.
struct coop_pn_rec {
    uint32_t projectile;
    uint32_t shooter;
    uint32_t lock;  // the shooter's brain target at launch (0 none)
    uint32_t beam;  // nonzero for a beam
};
static_assert(sizeof(coop_pn_rec) == 16);
constexpr int kCoopShotNotes = 32;
extern coop_pn_rec coop_pn[kCoopShotNotes];
// Notes written so far; the next goes to coop_pn_i mod 32.
extern uint32_t coop_pn_i;

// One damage check: a victim a player's shot hit, its health then, the
// damage its hit message carries and the checks it has waited. victim 0:
// free.
struct coop_pdmg_rec {
    uint32_t victim;
    uint32_t shooter;
    int32_t health;  // the victim's +0x2FC
    int32_t damage;  // -1 until the hit message comes
    int32_t age;     // frames checked since the note
};
static_assert(sizeof(coop_pdmg_rec) == 20);
constexpr int kCoopDamageChecks = 16;
extern coop_pdmg_rec coop_pdmg[kCoopDamageChecks];

// Notes a shot at its launch (clone mode only): its shooter, his lock on and
// whether it is a beam.
void coop_proj_note(uint32_t projectile, uint32_t shooter, int beam);
// The hit pass's decision for the projectile in g_ecx and the hit record at
// [esp+8]: 1 lets the shot through, 0 leaves the hit to the game.
int coop_proj_pass();
// Starts a damage check of `victim` struck by `shooter`'s shot.
void coop_pdmg_note(uint32_t victim, uint32_t shooter);
// The hit message of `victim` with `damage` has come: the first waiting check
// of the victim takes the damage and the victim's health now.
void coop_pdmg_msg(uint32_t victim, int32_t damage);
// Runs the damage checks, once a frame however many extra players' steps
// call it (slot 0's step only): each is settled in the third frame after its
// note, when the hit's damage message has had time to come.
void coop_pdmg_frame_x();

// The tables and the log budget back to their start.
void projectile_hits_reset_for_tests();
