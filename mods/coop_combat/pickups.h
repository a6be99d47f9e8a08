// Pickups for every player and the weapon-owner context of the set-owner
// method. An extra player's touch runs the game's pickup handler in his
// slot and guest context, so what the pickup gives goes to him; with the
// co-op setting double_pickups a marked pickup refills the first touches
// (one per player, at least 1500 ms apart) and is used up by the next.
// Game thread only.
#pragma once
#include <cstdint>

// The touched pickups (program-wide, shared by every slot): the pickup, the
// co-op clock of its last refill and the refills so far. Their count is
// coop_npick (coop_state.h), which the level reset empties.
struct coop_pick_entry {
    uint32_t pickup;
    uint32_t time;
    uint32_t refills;
};
static_assert(sizeof(coop_pick_entry) == 12);
constexpr int kCoopPicks = 64;
extern coop_pick_entry coop_pick[kCoopPicks];

// The co-op handling of one pickup message in the slot the override chose:
// g_ecx the pickup, the message type and record on the guest stack;
// `handler` the game's handler body, run unless the touch is absorbed.
void sub_0008FC60_in(void (*handler)());
