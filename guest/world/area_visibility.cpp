// The frame's area bookkeeping: a bit per draw-tree node of every area (the
// nodes drawn this frame), the list of areas drawn this frame, and a time
// stamp per area seen recently or next to the camera's area.
#include "guest/world/world_block.h"
#include "runtime/vavodo.h"

using namespace world;

namespace {

const uint32_t kRenderRecordBytes = 8 + 32 * 8;  // head, free pointer, 32 nodes
const uint32_t kExpiryLimit = 0x00171074;        // f32

// The byte and the one-bit mask of node p in area i's set. The division and
// the remainder truncate, so a node below the base gives a negative byte
// offset and a negative bit position, which the shift takes modulo 32.
struct NodeBit {
    uint32_t byte;
    uint32_t shift;
};
NodeBit node_bit(uint32_t i, uint32_t p) {
    const uint32_t b = WorldGlobals::kBitSets;
    const int32_t k = static_cast<int32_t>(p - rd32(rd32(b + AreaBitSets::kTrees) + 4 * i)) /
                      static_cast<int32_t>(WorldArea::kDrawNodeBytes);
    const uint32_t set = rd32(rd32(b + AreaBitSets::kSets) + 4 * i);
    return {set + static_cast<uint32_t>(k / 8), static_cast<uint32_t>(k % 8) & 31};
}

// Stamps entry j of the seen table with time t; an index outside the table
// (portal sides and area indices are level data) is skipped.
void stamp(uint32_t table, int32_t j, float t) {
    if (j < 0 || j >= static_cast<int32_t>(rd32(table + AreaSeenTable::kCount))) {
        if (j >= 0) VAVODO_LOG_ONCE("[WORLD] seen stamp of area %d outside the table\n", j);
        return;
    }
    const uint32_t e = rd32(table + AreaSeenTable::kEntries) + AreaSeenTable::kEntryBytes * static_cast<uint32_t>(j);
    wrf(e + AreaSeenTable::kEntryTime, t);
    wr8(e + AreaSeenTable::kEntrySeen, 1);
}

}  // namespace

// this = AreaBitSets: every byte of every area's set cleared; pops 0.
void sub_000442C0() {
    const uint32_t b = g_ecx;
    const int32_t n = static_cast<int32_t>(rd32(b + AreaBitSets::kCount));
    for (int32_t i = 0; i < n; i++) {
        const uint32_t set = rd32(rd32(b + AreaBitSets::kSets) + 4 * static_cast<uint32_t>(i));
        const uint32_t len = rd32(rd32(b + AreaBitSets::kLengths) + 4 * static_cast<uint32_t>(i));
        for (uint32_t k = 0; k < len; k++) wr8(set + k, 0);
    }
    vavodo_ret();
}

// (i, p): sets node p's bit in area i's set. cdecl.
void sub_000446A0() {
    const NodeBit n = node_bit(vavodo_arg(0), vavodo_arg(1));
    wr8(n.byte, static_cast<uint8_t>(rd8(n.byte) | ((1u << n.shift) & 0xFF)));
    vavodo_ret();
}

// (i, p): eax 1 when node p's bit in area i's set is set, else 0. cdecl.
void sub_00044700() {
    const NodeBit n = node_bit(vavodo_arg(0), vavodo_arg(1));
    g_eax = (static_cast<uint32_t>(rd8(n.byte)) >> n.shift) & 1;
    vavodo_ret();
}

// this = VisibleAreaList, (v): v appended unless the list holds it; pops 4.
void sub_000441E0() {
    const uint32_t l = g_ecx, v = vavodo_arg(0);
    const uint32_t list = rd32(l), n = rd32(l + 4);
    for (uint32_t k = 0; k < n; k++) {
        if (rd32(list + 4 * k) == v) return vavodo_ret(4);
    }
    wr32(list + 4 * n, v);
    wr32(l + 4, n + 1);
    vavodo_ret(4);
}

// this = area, (view): the area's draw tree drawn with a fresh light list,
// the area noted as visible; pops 4.
void sub_00044A70() {
    const uint32_t a = g_ecx, view = vavodo_arg(0);
    const uint32_t mark = g_esp, record = vavodo_locals(kRenderRecordBytes, 4);
    vavodo_call_cdecl(sub_00022BD0, 0x00044A71, {record});
    const uint32_t root = rd32(a + WorldArea::kDrawTree), index = rd32(a + WorldArea::kIndex);
    // The level load takes the filler word for "no tree" as well.
    if (root != 0 && root != World::kNoDrawTree) {
        g_ecx = root;
        vavodo_call_args(sub_000485D0, 0x00044A72, {index, view, record, 1});
    }
    g_ecx = WorldGlobals::kVisibleList;
    vavodo_call_args(sub_000441E0, 0x00044A73, {index});
    vavodo_locals_release(mark);
    vavodo_ret(4);
}

// this = AreaSeenTable, (A, W): A's portal neighbours and this frame's
// visible areas stamped with the time, then stamps older than the limit
// expired; pops 8. The neighbours and visible areas are stamped in place
// rather than gathered into fixed lists first (the result is the same).
void sub_00044350() {
    const uint32_t t = g_ecx, a = vavodo_arg(0), w = vavodo_arg(1);
    const float now = rdf(WorldGlobals::kGameTime);
    const int32_t self = static_cast<int32_t>(rd32(a + WorldArea::kIndex));
    const int32_t portals = static_cast<int32_t>(rd32(a + WorldArea::kPortalCount));
    const int32_t portal_count = static_cast<int32_t>(rd32(w + World::kPortalCount));
    for (int32_t k = 0; k < portals; k++) {
        const int32_t p = static_cast<int32_t>(rd32(rd32(a + WorldArea::kPortalList) + 4 * static_cast<uint32_t>(k)));
        if (p < 0 || p >= portal_count) {
            VAVODO_LOG_ONCE("[WORLD] area %d lists portal %d of %d\n", self, p, portal_count);
            continue;
        }
        const uint32_t r = rd32(w + World::kPortals) + WorldPortal::kBytes * static_cast<uint32_t>(p);
        for (uint32_t side : {WorldPortal::kSide0, WorldPortal::kSide1}) {
            const int32_t s = static_cast<int32_t>(rd32(r + side));
            if (s >= 0 && s != self) stamp(t, s, now);
        }
    }
    const uint32_t list = rd32(WorldGlobals::kVisibleList), n = rd32(WorldGlobals::kVisibleCount);
    for (uint32_t k = 0; k < n; k++) stamp(t, static_cast<int32_t>(rd32(list + 4 * k)), now);
    const int32_t entries = static_cast<int32_t>(rd32(t + AreaSeenTable::kCount));
    const float limit = rdf(kExpiryLimit);
    for (int32_t j = 0; j < entries; j++) {
        const uint32_t e = rd32(t + AreaSeenTable::kEntries) + AreaSeenTable::kEntryBytes * static_cast<uint32_t>(j);
        if (rd8(e + AreaSeenTable::kEntrySeen) != 0 && now - rdf(e + AreaSeenTable::kEntryTime) > limit)
            wr8(e + AreaSeenTable::kEntrySeen, 0);
    }
    vavodo_ret(8);
}
