// The portal walk: an area drawn through a view, then each of its portals
// clipped against that view and the area behind it entered with a view
// narrowed to the visible part; a portal touching a small sphere around
// the eye opens both sides with the view unchanged. Each level keeps its
// working storage on the guest stack, since the view routines receive it
// by address.
#include <cmath>

#include "guest/world/collision_query.h"
#include "guest/world/collision_vector.h"
#include "guest/world/world_block.h"
#include "runtime/vavodo.h"

using namespace world;

namespace {

using Q = CollisionQuery;
using P = WorldPortal;
static_assert(Q::kExcluded0 == 0x38 && Q::kFlags == 0x6C);

const uint32_t kHandler = 0x0010803E;
const uint32_t kPortalView = PortalWalkGlobals::kView, kPortalViewBuilt = PortalWalkGlobals::kViewBuilt;
const uint32_t kCrossings = PortalWalkGlobals::kCrossings, kAreasDrawn = PortalWalkGlobals::kAreasDrawn;
const uint32_t kBoxMaxStart = 0x00170B84, kBoxMinStart = 0x00170B88, kFieldOfView = 0x00170B8C;
const uint32_t kAspect = 0x3FAAAAAB;  // 4/3
const uint32_t kCentreFactor = 0x0018AC34, kSideThreshold = 0x0018AC58;
const uint32_t kNeverEntered = 0x00171078;
const uint32_t kViewBytes = 0x6F0, kNear = 0x00, kFar = 0x04;
const uint32_t kClipVertices = 10, kPolygonVertices = 32, kCornerBytes = 8 * 16;
// A portal side with a negative depth is never counted down, and contact
// portals re-enter areas with the same view: the walk stops descending here.
const int kMaxNesting = 32;
// Contact portals enter both sides, so a graph of them can branch at every
// level: one walk (the top call and all below) enters at most this many areas.
const uint32_t kMaxEntries = 4096;

int g_nesting = 0;
uint32_t g_entries = 0;

void add1(uint32_t counter) { wr32(counter, rd32(counter) + 1); }

// The area on side word `side` of portal p, or 0 when the index is negative
// or outside the world's areas.
uint32_t side_area(uint32_t w, uint32_t p, uint32_t side) {
    const int32_t s = static_cast<int32_t>(rd32(p + side));
    if (s < 0) return 0;
    if (s >= static_cast<int32_t>(rd32(w + World::kAreaCount))) {
        VAVODO_LOG_ONCE("[WORLD] portal side names area %d of %d\n", s, static_cast<int32_t>(rd32(w + World::kAreaCount)));
        return 0;
    }
    return rd32(rd32(w + World::kAreas) + 4 * static_cast<uint32_t>(s));
}

void enter(uint32_t w, uint32_t area, uint32_t from, uint32_t view, int32_t depth, uint32_t ra) {
    if (g_nesting >= kMaxNesting) {
        VAVODO_LOG_ONCE("[WORLD] portal walk deeper than 32 areas\n");
        return;
    }
    if (g_entries >= kMaxEntries) {
        VAVODO_LOG_ONCE("[WORLD] portal walk entered more than 4096 areas\n");
        return;
    }
    g_entries++;
    g_ecx = w;
    vavodo_call_args(sub_00044AC0, ra, {area, from, view, 1, static_cast<uint32_t>(depth)});
}

struct Frame {
    uint32_t view, clip, polygon, box_max, box_min, corners1, corners2, query, flag, eye, dir, unit;
};

void walk(uint32_t w, uint32_t area, uint32_t from, uint32_t limited, int32_t depth, const Frame& f) {
    vavodo_call_cdecl(sub_001012E4, 0x00044AC3, {area + WorldArea::kName, kNeverEntered});
    if (g_eax == 0) return;
    if (limited && depth == 0) return;
    g_ecx = area;
    vavodo_call_args(sub_00044A70, 0x00044AC4, {f.view});
    add1(kAreasDrawn);
    vavodo_call_cdecl(sub_00042580, 0x00044AC5, {rd32(area + WorldArea::kIndex)});
    if (g_eax != 0) {
        const uint32_t list = g_eax;
        g_ecx = f.view;
        vavodo_call_args(sub_0004EC90, 0x00044AC6, {list});
    }
    if (limited && depth == 1) return;
    const int32_t portal_count = static_cast<int32_t>(rd32(w + World::kPortalCount));
    for (int32_t i = 0; i < static_cast<int32_t>(rd32(area + WorldArea::kPortalCount)); i++) {
        const int32_t index = static_cast<int32_t>(rd32(rd32(area + WorldArea::kPortalList) + 4 * static_cast<uint32_t>(i)));
        if (index < 0 || index >= portal_count) {
            VAVODO_LOG_ONCE("[WORLD] area lists portal %d of %d\n", index, portal_count);
            continue;
        }
        const uint32_t p = rd32(w + World::kPortals) + P::kBytes * static_cast<uint32_t>(index);
        if (p == from) continue;
        g_ecx = f.view;
        vavodo_call_args(sub_0004E790, 0x00044AC7, {f.eye});
        // The near query: a sphere at the eye reaching the near plane's corners.
        vavodo_fill(f.query, 0, Q::kBytes);
        const Vec4 e = load4(f.eye);
        store4(f.query + Q::kStart, e);
        store4(f.query + Q::kEnd, e);
        store4(f.query + Q::kDirection, {0.0f, 0.0f, 0.0f, 1.0f});
        g_ecx = f.view;
        vavodo_call_args(sub_0004ECB0, 0x00044AC8, {f.corners1});
        const float cx = rdf(f.corners1), cy = rdf(f.corners1 + 4), near = rdf(f.view + kNear);
        const float m = cy > cx ? cy : cx;
        const float radius = vavodo_f32(std::sqrt(static_cast<double>(m) * m + static_cast<double>(near) * near));
        wrf(f.query + Q::kRadius, radius);
        wrf(f.query + Q::kRadius2, radius * radius);
        g_ecx = p;
        vavodo_call_args(sub_00043610, 0x00044AC9, {f.query});
        if ((rd32(f.query + Q::kFlags) & Q::kHit) == 0) {
            const float hi = rdf(kBoxMaxStart), lo = rdf(kBoxMinStart);
            store4(f.box_max, {hi, hi, hi, 1.0f});
            store4(f.box_min, {lo, lo, lo, 1.0f});
            uint32_t n = 0;
            int32_t total = 0;
            for (uint32_t t : {P::kTriangle0, P::kTriangle1}) {
                for (uint32_t v : {CollisionTriangle::kA, CollisionTriangle::kB, CollisionTriangle::kC}) {
                    const Vec4 c = load4(p + t + v);
                    store4(f.clip + v, {c.x, c.y, c.z, 1.0f});
                }
                wr8(f.flag, 0);
                g_ecx = f.view;
                vavodo_call_args(sub_0004EC00, 0x00044ACA, {3, f.clip, f.flag});
                const int32_t k = static_cast<int32_t>(g_eax);
                total += k;
                // The clip buffer holds ten vertices: no more are read from it.
                for (int32_t j = 0; j < k && j < static_cast<int32_t>(kClipVertices); j++) {
                    const uint32_t vtx = f.clip + 16 * static_cast<uint32_t>(j);
                    // The guest picks each axis through a jump table; the
                    // component is indexed directly here.
                    for (uint32_t axis = 0; axis < 3; axis++) {
                        const float c = rdf(vtx + 4 * axis);
                        if (c > rdf(f.box_max + 4 * axis)) wrf(f.box_max + 4 * axis, c);
                        if (c < rdf(f.box_min + 4 * axis)) wrf(f.box_min + 4 * axis, c);
                    }
                    store4(f.polygon + 16 * n, load4(vtx));
                    n++;
                }
            }
            if (total <= 0) continue;
            vavodo_copy_in(kPortalView, vavodo_host(f.view), kViewBytes);
            add1(kCrossings);
            g_ecx = f.view;
            vavodo_call_args(sub_0004ECB0, 0x00044ACB, {f.corners2});
            g_ecx = kPortalView;
            vavodo_call_args(sub_0004E8E0, 0x00044ACC,
                             {rd32(kFieldOfView), kAspect, rd32(f.view + kNear), rd32(f.view + kFar), n, f.polygon,
                              f.corners2});
            g_ecx = kPortalView;
            vavodo_call(sub_0004F310, 0x00044ACD);
            const uint32_t t0 = p + P::kTriangle0;
            const Vec4 a = load4(t0 + CollisionTriangle::kA), b = load4(t0 + CollisionTriangle::kB),
                       c = load4(t0 + CollisionTriangle::kC);
            const Vec4 normal = scale4(cross3(sub4(b, a), sub4(c, a), 0.0f), rdf(t0 + CollisionTriangle::kNormalScale));
            const Vec4 centre = scale4(add4(load4(f.box_max), load4(f.box_min)), rdf(kCentreFactor));
            g_ecx = f.view;
            vavodo_call_args(sub_0004E790, 0x00044ACE, {f.eye});
            store4(f.dir, sub4(centre, load4(f.eye)));
            vavodo_call_args(sub_000FF0C2, 0x00044ACF, {f.unit, f.dir});
            const float s = dot3(normal, load4(f.unit));
            const bool side1 = s < rdf(kSideThreshold);
            int32_t next = static_cast<int32_t>(rd32(p + (side1 ? P::kDepth1 : P::kDepth0)));
            if (limited) next = depth - 1;
            const uint32_t target = side_area(w, p, side1 ? P::kSide1 : P::kSide0);
            if (target != 0 && target != area) enter(w, target, p, kPortalView, next, 0x00044AD0);
        } else {
            add1(kCrossings);
            for (uint32_t k = 0; k < 2; k++) {
                const uint32_t target = side_area(w, p, P::kSide0 + 4 * k);
                if (target == 0) continue;
                const int32_t next =
                    limited ? depth - 1 : static_cast<int32_t>(rd32(p + (k == 0 ? P::kDepth0 : P::kDepth1)));
                enter(w, target, p, f.view, next, 0x00044AD1);
            }
        }
    }
}

}  // namespace

// this = World, (area, from, view, limited, depth): the area drawn and its
// portals walked; pops 20.
void sub_00044AC0() {
    const uint32_t w = g_ecx, area = vavodo_arg(0), from = vavodo_arg(1), view = vavodo_arg(2);
    const uint32_t limited = vavodo_arg(3) & 0xFF;
    const int32_t depth = static_cast<int32_t>(vavodo_arg(4));
    const uint32_t record = vavodo_seh_link(kHandler, 0xFFFFFFFF);
    if ((rd32(kPortalViewBuilt) & 1) == 0) {
        wr32(kPortalViewBuilt, rd32(kPortalViewBuilt) | 1);
        vavodo_seh_state(record, 0);
        g_ecx = kPortalView;
        vavodo_call(sub_0004F330, 0x00044AC1);
        vavodo_seh_state(record, 0xFFFFFFFF);
    }
    Frame f{};
    f.view = vavodo_locals(kViewBytes, 16);
    f.clip = vavodo_locals(16 * kClipVertices, 16);
    f.polygon = vavodo_locals(16 * kPolygonVertices, 16);
    f.box_max = vavodo_locals(16, 16);
    f.box_min = vavodo_locals(16, 16);
    f.corners1 = vavodo_locals(kCornerBytes, 16);
    f.corners2 = vavodo_locals(kCornerBytes, 16);
    f.query = vavodo_locals(Q::kBytes, 16);
    f.eye = vavodo_locals(16, 16);
    f.dir = vavodo_locals(16, 16);
    f.unit = vavodo_locals(16, 16);
    f.flag = vavodo_locals(4, 4);
    g_ecx = f.view;
    vavodo_call_args(sub_00025180, 0x00044AC2, {view});
    if (g_nesting == 0) g_entries = 0;
    g_nesting++;
    walk(w, area, from, limited, depth, f);
    g_nesting--;
    g_esp = record;
    vavodo_seh_unlink(record);
    g_esp = record + 12;
    vavodo_ret(20);
}
