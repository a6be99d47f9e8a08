// The player's combo globals (each player's copy in co-op): the eight
// sequence trackers, the attack mode, the hit list, the pending action
// queue and the combo flag, with the small steps the combo code shares.
#pragma once
#include <cstdint>

#include "runtime/vavodo.h"

namespace combo {

constexpr uint32_t kTrackers = 0x0043B264;    // 8 steps; 0 ready, 100 broken
constexpr uint32_t kTrackerCount = 8;
constexpr uint32_t kAttackMode = 0x001B1078;
constexpr uint32_t kHitList = 0x0043B1E8;     // 10 characters, filled from the last
constexpr uint32_t kHitSlots = 10;
constexpr uint32_t kQueue = 0x0043B198;       // 4 actions, the front first
constexpr uint32_t kComboFlag = 0x0043B216;   // u8
constexpr int32_t kBroken = 100;

inline int32_t tracker(uint32_t t) { return static_cast<int32_t>(rd32(kTrackers + 4 * t)); }
inline void set_tracker(uint32_t t, int32_t v) { wr32(kTrackers + 4 * t, static_cast<uint32_t>(v)); }
inline void set_all_trackers(int32_t v) {
    for (uint32_t t = 0; t < kTrackerCount; t++) set_tracker(t, v);
}
inline void clear_hit_list() {
    for (uint32_t i = 0; i < kHitSlots; i++) wr32(kHitList + 4 * i, 0);
}
inline void clear_queue() {
    for (uint32_t i = 0; i < 16; i += 4) wr32(kQueue + i, 0);
}
// The queue moved up by one (the front dropped, the last entry 0); the new
// front.
inline uint32_t pop_front() {
    for (uint32_t i = 0; i < 12; i += 4) wr32(kQueue + i, rd32(kQueue + i + 4));
    wr32(kQueue + 12, 0);
    return rd32(kQueue);
}
// Every tracker broken and the hit list cleared.
inline void reset_all() {
    set_all_trackers(kBroken);
    clear_hit_list();
}

}  // namespace combo
