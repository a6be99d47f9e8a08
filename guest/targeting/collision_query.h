// The collision query fields the world queries reset, and the bracket every
// query runs inside: its exception record (state -1, then 0 once the two
// opening calls are made, -1 again before the closing one) with esi saved
// above it, and the three profiling calls through the guest's indirect path.
#pragma once
#include <cstdint>

#include "runtime/vavodo.h"

namespace collision_query {

constexpr uint32_t kFoundCleared = 0x30, kSkipA = 0x38, kSkipB = 0x3C, kTypeMask = 0x40, kGroupMask = 0x48;
constexpr uint32_t kBest = 0x5C, kResultA = 0x64, kResultB = 0x68, kFlags = 0x6C, kTargetResult = 0x70;
constexpr uint32_t kBestReset = 0x4B189680;  // 10000000.0
constexpr uint32_t kHit = 1;                 // bit 0 of the flags
constexpr uint32_t kAreaQueryCount = 0x00408BD0;

// The object fields the object-list walks test.
constexpr uint32_t kObjectFlags = 0x110, kObjectType = 0x114, kObjectGroup = 0x2A4;
constexpr uint32_t kCollidable = 0x5020;

constexpr uint32_t kHandler = 0x00108138;
constexpr uint32_t kOpen = 0x000E6080, kMark = 0x000E60B0, kClose = 0x000E6AC0;
constexpr uint32_t kMarkSection = 10;

// Links the record, saves esi and makes the two opening calls; the section
// number stays on the stack above the record. Answers the record.
inline uint32_t bracket_open(uint32_t return_address) {
    const uint32_t record = vavodo_seh_link(kHandler, 0xFFFFFFFFu);
    vavodo_push32(g_esi);
    vavodo_icall(kOpen, return_address);
    vavodo_push32(kMarkSection);
    vavodo_icall(kMark, return_address + 1);
    return record;
}

// State -1, the closing call, the record unlinked, esi restored and the
// stack back above the record.
inline void bracket_close(uint32_t record, uint32_t return_address) {
    vavodo_seh_state(record, 0xFFFFFFFFu);
    vavodo_icall(kClose, return_address);
    vavodo_seh_unlink(record);
    g_esi = rd32(record - 4);
    g_esp = record + 12;
}

// The inline reset of the area query and the query with a target.
inline void reset(uint32_t query) {
    wr32(query + kBest, kBestReset);
    wr32(query + kResultA, 0);
    wr32(query + kFlags, rd32(query + kFlags) & ~kHit);
    wr32(query + kResultB, 0);
}

// Whether an object passes a walk's flag and type-mask tests.
inline bool admitted(uint32_t object, uint32_t type_mask) {
    return (rd32(object + kObjectFlags) & kCollidable) == kCollidable &&
           ((type_mask >> (rd32(object + kObjectType) & 31)) & 1) != 0;
}

}  // namespace collision_query
