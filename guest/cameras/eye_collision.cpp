// The follow cameras' collision guards: a sphere swept along the eye's move
// since the last update, and one swept from the player's head to the eye.
#include "guest/cameras/handler_steps.h"
#include "runtime/vavodo.h"

using namespace cameras;

namespace {

using Query = CollisionQuery;

constexpr uint32_t kOrbitMode = 7;
constexpr uint32_t kFraction = 0x5C;

// Fills the sweep of the eye's sphere from `start` to `end` and runs it;
// true on a hit.
bool sweep(uint32_t query, uint32_t start, uint32_t end, float radius, uint32_t classes, uint32_t ra) {
    copy_vec(query + Query::kStart, start);
    copy_vec(query + Query::kEnd, end);
    sub_vec(query + Query::kDelta, end, start);
    wrf(query + 0x30, radius);
    wrf(query + 0x34, vavodo_f32(double(radius) * radius));
    for (uint32_t o : {0x38u, 0x3Cu, 0x44u}) wr32(query + o, 0);
    wr32(query + 0x40, classes);
    wr32(query + Query::kObjectMask, 0xFFFFFFFFu);
    vavodo_call_cdecl(sub_00069A30, ra, {query});
    return (rd32(query + Query::kFlags) & 1) != 0;
}

}  // namespace

// Motion sweep: the eye stops where its sphere first touches something on
// the way from the view's previous eye; not in the orbit mode.
void sub_00063360() {
    const Handler h = Handler::at_entry();
    const uint32_t view = active_view();
    if (rd32(view + CameraView::kViewMode) == kOrbitMode) return handler_return(false);
    const uint32_t mark = g_esp;
    const uint32_t query = vavodo_locals(Query::kBytes, 16);
    const uint32_t start = view + CameraView::kPrevEye;
    const bool hit = sweep(query, start, h.eye, h.param(Camera::kEyeRadius), 0xFFFFFFFFu, 0x00063361);
    if (hit) {
        const double t = rdf(query + kFraction);
        for (uint32_t w = 0; w < 16; w += 4)
            wrf(h.out_eye + w, vavodo_f32(rdf(query + Query::kStart + w) + t * rdf(query + Query::kDelta + w)));
        copy_vec(h.out_target, h.target);
    }
    vavodo_locals_release(mark);
    handler_return(hit);
}

// Pull-in: with something between the head and the eye, the eye eases (in
// x and y only) toward one radius past the contact point.
void sub_00063860() {
    const Handler h = Handler::at_entry();
    const uint32_t mark = g_esp;
    const uint32_t query = vavodo_locals(Query::kBytes + 48, 16), head = query + Query::kBytes, n = head + 16,
                   goal = head + 32;
    head_point(head, player());
    const float r = h.param(Camera::kEyeRadius);
    sub_vec(n, h.eye, head);
    unit_vector(n, n, 0x00063861);
    const bool hit = sweep(query, head, h.eye, r, 0, 0x00063862);
    if (hit) {
        const double t = rdf(query + kFraction);
        for (uint32_t w = 0; w < 16; w += 4) {
            const uint32_t at = query + Query::kStart + w;
            wrf(goal + w, vavodo_f32(rdf(at) + t * rdf(query + Query::kDelta + w) + double(r) * rdf(n + w)));
        }
        wr32(goal + 8, rd32(h.eye + 8));
        blend(h.eye, goal, vavodo_f32(double(h.param(Camera::kPullInRate)) * h.dt), h.out_eye, 0x00063863);
        copy_vec(h.out_target, h.target);
    }
    vavodo_locals_release(mark);
    handler_return(hit);
}
