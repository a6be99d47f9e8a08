// Animation composition for extra heroes: a new animation bank for an extra
// hero's model, his skeleton and header with, for every slot of the playable
// hero's bank, a clip of his bone tracks (his own clip, the hero's clip
// retargeted, an override file or a synthesised clip) carrying the hero's
// header, events and hit records retimed to the new clip's length. Called by
// the resource builder; game thread only, the working statics unguarded.
#pragma once
#include <atomic>
#include <cstdint>

// The modes the resource builder's redirects set around a build (defined
// with the builder): menu mode (menu set, hkey clear) for the main menu's
// figure, figure mode (both set) for the upgrade screen's, else play.
extern int s_compose_menu;  // not per player
extern int s_compose_hkey;  // not per player

// One entry of the in-game clip cycle test: his clip index (or the slot with
// MK_CYCSLOTS), the slot it was put in, and the clip's offset in the bank
// (the slot-table word the watch thread shows).
struct hero_anim_cycle {
    uint32_t slot;   // his clip index: the number the watch thread shows
    uint32_t spare;  // the slot of the output bank
    uint32_t value;  // the slot-table word that shows it
};

// Read by the watch thread while the game thread composes: the size of the
// last composed bank (0 none), and the cycle list, whose entries are
// published before its count (release) and the size last.
extern std::atomic<uint32_t> s_comp_size;  // not per player
extern std::atomic<uint32_t> s_ncyc;       // not per player
extern const hero_anim_cycle* s_cyc;       // not per player

// The extra hero's bank (skin row `skin`, 0 to 15) composed over the hero's
// bank into out[0 .. out_size): the bank's size (also in s_comp_size), or 0.
uint32_t compose_anims(const uint8_t* hero_bank, uint32_t hero_len, const uint8_t* his_bank, uint32_t his_len,
                       int skin, uint8_t* out, uint64_t out_size);

// Tests only: the override clips released, the cycle list and size cleared.
void anim_compose_reset_for_tests();
