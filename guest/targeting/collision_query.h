// What the world queries add to the world's collision query record: the
// two words they reset beyond the world's own reset, and the bracket every
// query runs inside: its exception record (state -1, then 0 once the two
// opening calls are made, -1 again before the closing one) with esi saved
// above it, and the three profiling calls through the guest's indirect path.
#pragma once
#include <cstdint>

#include "guest/world/collision_query.h"
#include "runtime/vavodo.h"

namespace collision_query {

using Query = world::CollisionQuery;
constexpr uint32_t kFoundCleared = Query::kRadius;  // cleared by the first found-list query
constexpr uint32_t kTargetResult = 0x70;            // reset by the query with a target
constexpr uint32_t kAreaQueryCount = 0x00408BD0;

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
    wr32(query + Query::kFraction, Query::kNoFractionBits);
    wr32(query + Query::kTriangle, 0);
    wr32(query + Query::kFlags, rd32(query + Query::kFlags) & ~Query::kHit);
    wr32(query + Query::kWord68, 0);
}

}  // namespace collision_query
