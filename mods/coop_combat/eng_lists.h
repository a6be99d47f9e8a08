// The engagement lists the translated world pass fills: the offers it makes
// to each list, kept for the turn-taking of the aim-list build, and the
// appends to the game's own arrays, which never pass their capacity.
#pragma once
#include <cstdint>

enum { ENG_LISTS = 4, ENG_OFFERS_KEPT = 1024 };

extern uint32_t eng_n[ENG_LISTS];                     // actors offered this pass
extern uint32_t eng_all[ENG_LISTS][ENG_OFFERS_KEPT];  // the first 1024 of them, in order
extern uint32_t eng_fresh;                            // 1 after mk_eng_reset; turn bits 0x4, 0x8, 0x10

// The game's lists: guest array, guest count word, capacity.
struct eng_list_place {
    uint32_t array, count, capacity;
};
extern const eng_list_place eng_lists[ENG_LISTS];

// Tests only: the report budget of a fresh run.
void eng_lists_reset_for_tests();
