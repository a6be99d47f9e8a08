// The view record's frustum in view space from the perspective parameters,
// and the clip and edge steps that cut a polygon's edges at one plane. The
// clip steps run in single precision on four lanes (the fourth zero); the
// frustum set-up on the x87, rounded where it stores.
#include <cstring>

#include "guest/core/view_record.h"
#include "runtime/guest_math.h"
#include "runtime/vavodo.h"

using namespace view_record;

namespace {

struct V3 {
    float x, y, z;
};

V3 read3(uint32_t a) { return {rdf(a), rdf(a + 4), rdf(a + 8)}; }

// A four-lane product with the fourth lane zero, summed as a horizontal add
// pairs its lanes: (x + z) + (y + 0). The description gives neither order
// nor precision; this is the usual shape of that add, and the tests use
// values whose products and sums are exact.
float dot4(const V3& a, const V3& b) {
    const float px = a.x * b.x, py = a.y * b.y, pz = a.z * b.z;
    return (px + pz) + (py + 0.0f);
}

// Appends a point's first `words` words to the clip output.
void append(uint32_t view, const uint32_t (&w)[4], uint32_t words) {
    const uint32_t at = rd32(view + kOutNext);
    for (uint32_t i = 0; i < words; i++) wr32(at + 4 * i, w[i]);
    wr32(view + kOutNext, at + 16);
    wr32(view + kOutCount, rd32(view + kOutCount) + 1);
}

// The crossing of the edge p0 -> p1 with the plane, when it lies strictly
// between the two ends.
void clip_step(uint32_t view, const V3& n, float distance, uint32_t p0_at, uint32_t p1_at) {
    const V3 p0 = read3(p0_at), p1 = read3(p1_at);
    const V3 dir{p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
    const float den = dot4(n, dir);
    if (den == rdf(kZero)) return;
    const float s = (rdf(kSign) / den) * (distance + dot4(n, p0));
    if (!(s > rdf(kZero)) || !(s < rdf(kUnit))) return;
    wr8(view + kCrossed, 1);
    float x = p0.x + s * dir.x, y = p0.y + s * dir.y, z = p0.z + s * dir.z;
    uint32_t w[4];
    std::memcpy(&w[0], &x, 4);
    std::memcpy(&w[1], &y, 4);
    std::memcpy(&w[2], &z, 4);
    w[3] = 0;
    append(view, w, 3);
}

}  // namespace

// ecx view; (fov, aspect, near, far): the nine view-space points; pops 16.
void sub_000F6630() {
    const uint32_t view = g_ecx;
    const float fov = vavodo_argf(0), aspect = vavodo_argf(1);
    const double near = vavodo_argf(2), far = vavodo_argf(3);
    const double half = rdf(kHalf);
    const double t = rc_tan(half * fov);
    const double hn = near * t, wn = aspect * hn, hf = far * t, wf = aspect * hf;
    const double p[9][3] = {{-wn, near, hn}, {wn, near, hn},  {wn, near, -hn}, {-wn, near, -hn},
                            {-wf, far, hf},  {wf, far, hf},   {wf, far, -hf},  {-wf, far, -hf},
                            {0.0, near + half * (far - near), 0.0}};
    for (uint32_t k = 0; k < 9; k++) {
        const uint32_t at = point(view, k);
        wrf(at, vavodo_f32(p[k][0]));
        wrf(at + 4, vavodo_f32(p[k][1]));
        wrf(at + 8, vavodo_f32(p[k][2]));
        wrf(at + 12, 1.0f);
    }
    wrf(view + kOpening, fov);
    wrf(view + kAspect, aspect);
    vavodo_ret(16);
}

// ecx view; (normal, distance, p0, p1): the plane crossing of an edge; pops 16.
void sub_000F7840() {
    clip_step(g_ecx, read3(vavodo_arg(0)), vavodo_argf(1), vavodo_arg(2), vavodo_arg(3));
    vavodo_ret(16);
}

// Three plain returns inside the clip step.
void sub_000F7846() { vavodo_ret(); }
void sub_000F784A() { vavodo_ret(); }
void sub_000F784E() { vavodo_ret(); }

// ecx view; (normal, distance, p0, p1): the clip step, then p1 kept when it
// is not below the keep threshold on the plane's inner side; pops 16.
void sub_000F7D20() {
    const uint32_t view = g_ecx, p1 = vavodo_arg(3);
    const V3 n = read3(vavodo_arg(0));
    const float distance = vavodo_argf(1);
    clip_step(view, n, distance, vavodo_arg(2), p1);
    if (!(dot4(n, read3(p1)) + distance < rdf(kKeep))) {
        const uint32_t w[4] = {rd32(p1), rd32(p1 + 4), rd32(p1 + 8), rd32(p1 + 12)};
        append(view, w, 4);
    }
    vavodo_ret(16);
}

// ecx the view record; (matrix): its world frustum, then its projected
// edges with the same ecx and the argument still on the stack; pops 4.
void sub_000F79A0() {
    const uint32_t self = g_ecx;
    vavodo_call_args(sub_000F6D80, 0x000F79A1, {vavodo_arg(0)});
    g_ecx = self;
    vavodo_call(sub_000F7250, 0x000F79A2);
    vavodo_ret(4);
}
