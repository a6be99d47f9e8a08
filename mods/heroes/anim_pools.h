// Animation pools of the extra heroes: per skin and move class, a short
// list of his own clip indexes that fill the hero's slots his bank does not
// match one for one, overridable per skin from "MK_ANIMS_<key>"; and the
// lists of the front-end figure's three stance slots.
#pragma once
#include <cstdint>

constexpr int kPoolRows = 16;    // skin rows 0 to 15, in the skin table's order
constexpr int kPoolClasses = 10; // the move classes of anim_class, 0 idle .. 9 kick
constexpr int kMenuMoveRows = 7; // skin rows with menu stance lists

struct AnimPoolRow {
    const char* key;                 // the skin key, as in the skin table
    const char* lists[kPoolClasses]; // comma-separated clip indexes by class, "" none
    float scale;                     // handed to the retargeting
    const char* flags;               // classes whose hero clip, retargeted, is preferred
};
extern AnimPoolRow s_pools[kPoolRows];

// The stance lists of slots 34, 37 and 40 for skin rows 0 to 6.
extern const char* const s_menu_moves[kMenuMoveRows][3];

// The clip list of skin row `row` for move class `cls`: the class's entry of
// the row's "MK_ANIMS_<key>" override ("speed:41,43;kick:69") when the first
// occurrence of the class key there is followed by ':', else the table's
// list. An override lives in a per-class buffer overwritten by the next call
// for that class. Null for a row or class out of range.
const char* pool_list(int row, int cls);

// The n-th (modulo the count kept) usable clip of `list`: its numbers are
// kept when 0 <= number < count and the clip table entry there (little-endian
// u32 entries, `count` of them at `table`) is nonzero, at most 32 of them.
// -1 for a null or empty list or when nothing is kept.
int pool_pick(const char* list, int n, const uint8_t* table, uint32_t count);

// Tests only: the override buffers emptied.
void anim_pools_reset_for_tests();
