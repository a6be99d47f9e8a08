// The follow cameras' distance handlers: the swing round behind the hero's
// heading, and the minimum and maximum distance from the target.
#include "guest/cameras/handler_steps.h"
#include "runtime/vavodo.h"

using namespace cameras;

namespace {

constexpr uint32_t kOrbitMode = 7;
constexpr uint32_t kSwingRate = 0x1C, kMinDistance = 0x2C, kMaxDistance = 0x30, kMaxRate = 0x34, kMinRate = 0x38;
constexpr uint32_t kDistanceTurn = 0x00172464, kSwingTurn = 0x00172468;

// Both distance handlers: when `beyond` says the eye's distance from the
// target is past `limit`, the eye eases toward the point at that distance
// on its own side of the target, at the target's height.
template <typename Beyond>
void hold_distance(uint32_t limit_at, uint32_t rate_at, Beyond beyond, uint32_t ra) {
    const Handler h = Handler::at_entry();
    const double d = distance(h.eye, h.target, ra);
    const float limit = h.param(limit_at);
    if (!beyond(d, double(limit))) return handler_return(false);
    const double heading = heading_of(vavodo_f32(double(rdf(h.eye)) - rdf(h.target)),
                                      vavodo_f32(double(rdf(h.target + 4)) - rdf(h.eye + 4)), ra + 1);
    const uint32_t mark = g_esp;
    const uint32_t goal = vavodo_locals(16, 16);
    along_heading(goal, h.target, limit, vavodo_f32(heading + rdf(kDistanceTurn)), ra + 2);
    blend(h.eye, goal, vavodo_f32(double(h.param(rate_at)) * h.dt), h.out_eye, ra + 3);
    copy_vec(h.out_target, h.target);
    vavodo_locals_release(mark);
    handler_return(true);
}

}  // namespace

// Swing: the eye turns round the hero toward the back of his heading at
// its present distance, keeping its height; not in the orbit mode.
void sub_000660F0() {
    const Handler h = Handler::at_entry();
    if (rd32(active_view() + CameraView::kViewMode) == kOrbitMode) return handler_return(false);
    const uint32_t hero = player(), at = hero + 0xF0;
    const double r = distance(at, h.eye, 0x000660F1);
    const double view_heading = heading_of(vavodo_f32(double(rdf(h.eye)) - rdf(h.target)),
                                           vavodo_f32(double(rdf(h.target + 4)) - rdf(h.eye + 4)), 0x000660F2);
    vavodo_call_cdecl(sub_00063120, 0x000660F3,
                      {vavodo_bits(vavodo_f32(view_heading)), rd32(hero + 0xE8), vavodo_bits(h.dt), vavodo_bits(1.0f)});
    const double a = vavodo_fpop() + rdf(kSwingTurn);
    const uint32_t mark = g_esp;
    const uint32_t goal = vavodo_locals(16, 16);
    along_heading(goal, at, vavodo_f32(r), vavodo_f32(a), 0x000660F4);
    wr32(goal + 8, rd32(h.eye + 8));
    wrf(goal + 12, 1.0f);
    blend(h.eye, goal, vavodo_f32(double(h.param(kSwingRate)) * h.dt), h.out_eye, 0x000660F5);
    copy_vec(h.out_target, h.target);
    vavodo_locals_release(mark);
    handler_return(true);
}

// Minimum distance (unordered is not less).
void sub_000661F0() {
    hold_distance(kMinDistance, kMinRate, [](double d, double limit) { return d < limit; }, 0x000661F1);
}

// Maximum distance (unordered is not greater).
void sub_000662B0() {
    hold_distance(kMaxDistance, kMaxRate, [](double d, double limit) { return d > limit; }, 0x000662B1);
}
