// The world's accessors (areas, resources, tree, slots, colour records, the
// area flags and switches, the area by name) and the portal tests: the
// segment crossing of an area's portals and the segment and sphere tests of
// one portal.
#include "guest/world/collision_query.h"
#include "guest/world/world_block.h"
#include "runtime/vavodo.h"

using namespace world;

namespace {

using G = WorldGlobals;
using P = WorldPortal;

const uint32_t kAreaName = 0x00171078, kBackwardScale = 0x00170334;

// Query record fields; the portal tests keep the side in the tag word.
using Q = CollisionQuery;
const uint32_t kQStart = Q::kStart, kQEnd = Q::kEnd, kQVector = Q::kDirection, kQRadius2 = Q::kRadius2,
               kQNormal = Q::kNormal, kQFraction = Q::kFraction, kQSide = Q::kTag, kQTriangle = Q::kTriangle,
               kQFlags = Q::kFlags;
const uint32_t kHit = Q::kHit;

uint32_t world_ptr() { return rd32(G::kWorld); }
uint32_t area(int32_t i) { return rd32(rd32(world_ptr() + World::kAreas) + 4 * i); }

void accessor(uint32_t value) {
    g_eax = value;
    vavodo_ret(0);
}

bool hit(uint32_t q) { return (rd32(q + kQFlags) & kHit) != 0; }

// A closed portal is tested by neither test: the query's hit bit is cleared.
bool closed(uint32_t portal, uint32_t q) {
    if ((rd32(portal + P::kFlags) & P::kOpen) != 0) return false;
    wr32(q + kQFlags, rd32(q + kQFlags) & ~kHit);
    return true;
}

// The front-side segment test of one triangle; stores the hit into Q.
void segment(uint32_t triangle, uint32_t q, uint32_t start, uint32_t vector, uint32_t side, uint32_t ra) {
    const uint32_t mark = g_esp;
    const uint32_t normal = vavodo_locals(20, 16), fraction = normal + 16;
    g_ecx = triangle;
    vavodo_call_args(sub_0003FD30, ra, {start, vector, fraction, normal});
    const bool found = (g_eax & 0xFF) != 0;
    if (found) {
        for (uint32_t o = 0; o < 16; o += 4) wr32(q + kQNormal + o, rd32(normal + o));
        wr32(q + kQFraction, rd32(fraction));
        wr32(q + kQSide, side);
        wr32(q + kQTriangle, triangle);
        wr32(q + kQFlags, rd32(q + kQFlags) | kHit);
    }
    vavodo_locals_release(mark);
}

}  // namespace

// eax the area count; pops 0.
void sub_00043BB0() { accessor(rd32(world_ptr() + World::kAreaCount)); }
// (i): eax area i's draw tree; pops 0.
void sub_00043B90() { accessor(rd32(area(static_cast<int32_t>(vavodo_arg(0))) + WorldArea::kDrawTree)); }
// eax the render resources; pops 0.
void sub_00043BC0() { accessor(rd32(world_ptr() + World::kResources)); }
// eax the collision tree's root; pops 0.
void sub_00043B80() { accessor(rd32(world_ptr() + World::kTree)); }
// eax the texture-animation slot count; pops 0.
void sub_00044600() { accessor(rd32(world_ptr() + World::kAnimSlotCount)); }
// eax the block's statistics value +0x98; pops 0.
void sub_00044610() { accessor(rd32(world_ptr() + World::kStatValue98)); }

// (i): al area i's flag from the area flag table; pops 0.
void sub_000434B0() {
    vavodo_set_al(rd8(rd32(G::kAreaFlags) + 8 * vavodo_arg(0) + 4));
    vavodo_ret(0);
}

// (i, v): area i's switch byte becomes v; eax v; pops 0. A level with
// portals has no switch table: nothing is stored then, nor for an index
// outside the areas.
void sub_00043F70() {
    const int32_t i = static_cast<int32_t>(vavodo_arg(0));
    const uint32_t v = vavodo_arg(1) & 0xFF;
    const uint32_t table = rd32(G::kSwitches);
    const int32_t n = static_cast<int32_t>(rd32(world_ptr() + World::kAreaCount));
    if (table == 0 || i < 0 || i >= n) VAVODO_LOG_ONCE("[WORLD] area switch %d of %d not stored (table %08X)\n", i, n, table);
    else wr8(table + static_cast<uint32_t>(i), static_cast<uint8_t>(v));
    accessor(v);
}

// (i): eax the address of colour record i, 0 outside 0 … World+0x20 or
// without records; pops 0.
void sub_00043BD0() {
    const int32_t i = static_cast<int32_t>(vavodo_arg(0));
    const uint32_t w = world_ptr(), records = rd32(w + World::kColours);
    const bool in = records != 0 && i >= 0 && i <= static_cast<int32_t>(rd32(w + World::kHighestColour));
    accessor(in ? records + World::kColourBytes * static_cast<uint32_t>(i) : 0);
}

// eax the first area whose 8-byte name is the image's, else 0; pops 0.
void sub_00044620() {
    const int32_t n = static_cast<int32_t>(rd32(world_ptr() + World::kAreaCount));
    for (int32_t i = 0; i < n; i++) {
        const uint32_t a = area(i);
        bool same = true;
        for (uint32_t k = 0; k < 8 && same; k++) same = rd8(a + WorldArea::kName + k) == rd8(kAreaName + k);
        if (same) {
            accessor(static_cast<uint32_t>(i));
            return;
        }
    }
    accessor(0);
}

// (i, query, side out): tests the segment against area i's portals in list
// order; on the first crossing the old side goes to the out word and the
// query's side word becomes the area on that side; pops 0. A portal index
// outside the portal array is skipped.
void sub_00043B00() {
    const int32_t i = static_cast<int32_t>(vavodo_arg(0));
    const uint32_t q = vavodo_arg(1), side_out = vavodo_arg(2);
    const uint32_t w = world_ptr(), a = area(i);
    const int32_t portals = static_cast<int32_t>(rd32(w + World::kPortalCount));
    wr32(q + kQFlags, rd32(q + kQFlags) & ~kHit);
    const int32_t count = static_cast<int32_t>(rd32(a + WorldArea::kPortalCount));
    for (int32_t k = 0; k < count && !hit(q); k++) {
        const int32_t p = static_cast<int32_t>(rd32(rd32(a + WorldArea::kPortalList) + 4 * k));
        if (p < 0 || p >= portals) {
            VAVODO_LOG_ONCE("[WORLD] area %d lists portal %d of %d: skipped\n", i, p, portals);
            continue;
        }
        const uint32_t portal = rd32(w + World::kPortals) + P::kBytes * static_cast<uint32_t>(p);
        g_ecx = portal;
        vavodo_call_args(sub_000434D0, 0x00043B01, {q});
        if (hit(q)) {
            const uint32_t side = rd32(q + kQSide);
            wr32(side_out, side);
            wr32(q + kQSide, rd32(portal + (side == 0 ? P::kSide0 : P::kSide1)));
        }
    }
    vavodo_ret(0);
}

// ecx portal; (query): the segment against both triangles, forward, then
// backward from the end point when nothing was hit yet; pops 4.
void sub_000434D0() {
    const uint32_t portal = g_ecx, q = vavodo_arg(0);
    if (closed(portal, q)) {
        vavodo_ret(4);
        return;
    }
    for (uint32_t triangle : {portal + P::kTriangle0, portal + P::kTriangle1}) {
        segment(triangle, q, q + kQStart, q + kQVector, 1, 0x000434D1);
        if (hit(q)) continue;
        const uint32_t mark = g_esp, back = vavodo_locals(16, 16);
        const float scale = rdf(kBackwardScale);
        for (uint32_t o = 0; o < 16; o += 4) wrf(back + o, rdf(q + kQVector + o) * scale);
        segment(triangle, q, q + kQEnd, back, 0, 0x000434D2);
        vavodo_locals_release(mark);
    }
    vavodo_ret(4);
}

// ecx portal; (query): sets the hit bit when the start point lies within
// the query's radius of either triangle; pops 4.
void sub_00043610() {
    const uint32_t portal = g_ecx, q = vavodo_arg(0);
    if (closed(portal, q)) {
        vavodo_ret(4);
        return;
    }
    for (uint32_t triangle : {portal + P::kTriangle0, portal + P::kTriangle1}) {
        const uint32_t mark = g_esp, nearest = vavodo_locals(16, 16);
        g_ecx = triangle;
        vavodo_call_args(sub_000406A0, 0x00043611, {q + kQStart, nearest});
        const float dx = rdf(nearest) - rdf(q + kQStart), dy = rdf(nearest + 4) - rdf(q + kQStart + 4),
                    dz = rdf(nearest + 8) - rdf(q + kQStart + 8);
        const float d2 = (dx * dx + dy * dy) + dz * dz;
        if (d2 <= rdf(q + kQRadius2)) wr32(q + kQFlags, rd32(q + kQFlags) | kHit);
        vavodo_locals_release(mark);
    }
    vavodo_ret(4);
}
