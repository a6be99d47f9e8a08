#include "mods/coop_combat/eng_lists.h"

#include "mods/mods_calls.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"

uint32_t eng_n[ENG_LISTS];
uint32_t eng_all[ENG_LISTS][ENG_OFFERS_KEPT];
uint32_t eng_fresh;

// List 1 holds 63: the word after its 63rd place (0x41134C) is a targeting
// word of its own, not room for a 64th actor.
const eng_list_place eng_lists[ENG_LISTS] = {
    {0x004110C0, 0x00411394, 32},
    {0x00411250, 0x004114A4, 63},
    {0x00411140, 0x004114AC, 64},
    {0x00411398, 0x004110BC, 64},
};

namespace {

int s_full_lines;  // not per player: one budget for the whole run

}  // namespace

void eng_lists_reset_for_tests() {
    s_full_lines = 0;
}

void mk_eng_reset() {
    for (uint32_t& n : eng_n) n = 0;
    eng_fresh = 1;
}

// MK_ENG_NOLIMIT only switches the turn-taking off: an append past a list's
// capacity would write over the neighbouring targeting words, so a full list
// refuses the actor whatever the switch says.
void mk_eng_add(uint32_t list, uint32_t actor) {
    if (list >= ENG_LISTS) return;
    if (eng_n[list] < ENG_OFFERS_KEPT) eng_all[list][eng_n[list]++] = actor;
    const eng_list_place& place = eng_lists[list];
    const uint32_t c = rd32(place.count);
    if (c < place.capacity) {
        wr32(place.array + 4 * c, actor);
        wr32(place.count, c + 1);
        return;
    }
    if (s_full_lines < 4) {
        s_full_lines++;
        mk_dbg("[ENGLIST] list %08X full (%u): the rest by turns\n", place.array, place.capacity);
    }
}
