// Portal crossings: whether a segment passes through one of a portal's four
// triangles, and which map a point lies in when the segment towards it leaves
// a map through one of its portals.
#include "guest/targeting/path_map.h"

using namespace path_map;

namespace {
constexpr uint32_t kCentreFactor = 0x0018AC34;  // centre = min + c (max - min)
constexpr uint32_t kFacing = 0x0018AC58;        // below: the negative side

// Frame of the segment test: d, the first triangle's normal, t and the
// triangle test's normal.
constexpr uint32_t kD = 0x00, kFirstNormal = 0x10, kT = 0x20, kHitNormal = 0x30, kFrameBytes = 0x40;
}  // namespace

// Segment through a portal (portal; P, Q, centre): pops 12, al. The centre is
// not read.
void sub_0005CA50() {
    const uint32_t portal = g_ecx, p = vavodo_arg(0), q = vavodo_arg(1);
    g_esp -= kFrameBytes;
    const uint32_t frame = g_esp;
    for (uint32_t c = 0; c < 16; c += 4) wrf(frame + kD + c, vavodo_f32(static_cast<double>(rdf(q + c)) - rdf(p + c)));
    const uint32_t first = portal + Portal::kTriangles[0];
    g_ecx = frame + kFirstNormal;
    vavodo_call_args(sub_0003FCA0, 0x0005CA51, {first, first + 0x10, first + 0x20});
    uint8_t hit = 0;
    for (uint32_t t = 0; t < 4 && hit == 0; t++) {
        g_ecx = portal + Portal::kTriangles[t];
        vavodo_call_args(sub_0003FD30, 0x0005CA52 + t, {p, frame + kD, frame + kT, frame + kHitNormal});
        hit = static_cast<uint8_t>(g_eax) != 0 ? 1 : 0;
    }
    g_esp += kFrameBytes;
    vavodo_set_al(hit);
    vavodo_ret(12);
}

// Region of Q (map; P, Q): pops 8, eax = the map index Q lies in. The first
// listed portal the segment P-Q crosses decides; none keeps the map's own.
void sub_0005D630() {
    const uint32_t map = g_ecx, p = vavodo_arg(0), q = vavodo_arg(1);
    g_esp -= 0x20;
    const uint32_t centre = g_esp, d = g_esp + 0x10;
    const float c = rdf(kCentreFactor);
    for (uint32_t k = 0; k < 16; k += 4) {
        const float lo = rdf(map + Map::kMin + k), hi = rdf(map + Map::kMax + k);
        wrf(centre + k, vavodo_f32(lo + static_cast<double>(c) * vavodo_f32(static_cast<double>(hi) - lo)));
    }
    uint32_t result = rd32(map + Map::kIndex);
    uint32_t count = rd32(map + Map::kPortalCount);
    if (count > Map::kPortalListRoom) {
        VAVODO_LOG_ONCE("[PATH] region query: map lists %d portals; 8 read\n", static_cast<int32_t>(count));
        count = Map::kPortalListRoom;
    }
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t index = rd32(map + Map::kPortalList + 4 * i);
        const uint32_t portal = index < kRoom ? rd32(kTable + kPortals + 4 * index) : 0;
        if (portal == 0) {
            VAVODO_LOG_ONCE("[PATH] region query: map lists portal %d, which is not loaded; skipped\n",
                            static_cast<int32_t>(index));
            continue;
        }
        g_ecx = portal;
        vavodo_call_args(sub_0005CA50, 0x0005D631, {p, q, centre});
        if (static_cast<uint8_t>(g_eax) == 0) continue;
        for (uint32_t k = 0; k < 16; k += 4)
            wrf(d + k, vavodo_f32(static_cast<double>(rdf(q + k)) - rdf(portal + Portal::kA + k)));
        vavodo_call_args(sub_000FF0C2, 0x0005D632, {d, d});
        const uint32_t n = portal + Portal::kNormal;
        const double dot = static_cast<double>(rdf(d)) * rdf(n) + static_cast<double>(rdf(d + 4)) * rdf(n + 4) +
                           static_cast<double>(rdf(d + 8)) * rdf(n + 8);
        result = rd32(portal + (dot < rdf(kFacing) ? Portal::kNegativeMap : Portal::kPositiveMap));
        break;
    }
    g_esp += 0x20;
    g_eax = result;
    vavodo_ret(8);
}
