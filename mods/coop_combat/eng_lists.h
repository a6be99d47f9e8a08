// The engagement lists the translated world pass fills: the offers it makes
// to each list, kept for the turn-taking of the aim-list build, and the
// appends to the game's own arrays, which never pass their capacity.
#pragma once
#include <cstdint>

enum { ENG_LISTS = 4, ENG_OFFERS_KEPT = 1024 };

extern uint32_t eng_n[ENG_LISTS];                     // actors offered this pass
extern uint32_t eng_all[ENG_LISTS][ENG_OFFERS_KEPT];  // the first 1024 of them, in order
extern uint32_t eng_fresh;                            // 1 after mk_eng_reset; turn bits 0x4, 0x8, 0x10
// Where the next turn of lists 1, 2 and 3 starts among their offers; kept
// for the whole run and taken modulo the offers of the pass.
extern uint32_t eng_rot[3];

// The game's lists: guest array, guest count word, capacity.
struct eng_list_place {
    uint32_t array, count, capacity;
};
extern const eng_list_place eng_lists[ENG_LISTS];

// The world pass (guest 0x5A450) runs once for player 1 and once per extra
// player in his own guest ranges; the aim-list build (guest 0x5A920) puts the
// extra players into list 0, lets the offers beyond a list's room take turns
// from frame to frame and ends in the threat pass. Both are the dispatch's
// sub_0005A450 and sub_0005A920.

// Tests only: the report budgets, the offers and the turns of a fresh run.
void eng_lists_reset_for_tests();
