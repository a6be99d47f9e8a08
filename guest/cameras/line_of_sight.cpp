// Line of sight between two points: a segment query each way against the
// world's collision, classes 1, 3 and 7 blocking.
#include "guest/cameras/camera_steps.h"
#include "runtime/vavodo.h"

using namespace cameras;

namespace {

using Query = CollisionQuery;

constexpr uint32_t kBlockingClasses = 0x8A;

// One direction: true when the query records a hit.
bool segment_hit(uint32_t query, uint32_t from, uint32_t to, uint32_t ra) {
    copy_vec(query + Query::kStart, from);
    copy_vec(query + Query::kEnd, to);
    for (uint32_t w = 0; w < 16; w += 4)
        wrf(query + Query::kDelta + w, vavodo_f32(double(rdf(to + w)) - rdf(from + w)));
    for (uint32_t o = 0x30; o < 0x40; o += 4) wr32(query + o, 0);
    wr32(query + 0x40, kBlockingClasses);
    wr32(query + 0x44, 0);
    wr32(query + Query::kObjectMask, 0);
    vavodo_call_cdecl(sub_000699C0, ra, {query});
    return (rd32(query + Query::kFlags) & 1) != 0;
}

}  // namespace

// Line of sight (a, b): cdecl; al = 1 clear, 0 blocked; the upper bytes of
// eax are the last query's.
void sub_00062D30() {
    const uint32_t a = vavodo_arg(0), b = vavodo_arg(1);
    const uint32_t mark = g_esp;
    const uint32_t query = vavodo_locals(Query::kBytes, 16);
    const bool blocked = segment_hit(query, a, b, 0x00062D31) || segment_hit(query, b, a, 0x00062D32);
    vavodo_locals_release(mark);
    g_eax = (g_eax & 0xFFFFFF00u) | (blocked ? 0u : 1u);
    vavodo_ret();
}
