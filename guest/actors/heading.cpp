// Plane geometry shared by the actor, camera, character and combat code:
// the point at a distance along a heading, the heading cone test and the
// crossing of two segments in the ground plane.
#include "guest/actors/heading.h"

#include "guest/actors/actor_layout.h"
#include "runtime/vavodo.h"

namespace {

struct Span {
    float low, high;
};

// The second end is the maximum when it is not less than the first.
Span span(float first, float second) {
    return second >= first ? Span{first, second} : Span{second, first};
}

}  // namespace

// esi the output, edi the point; (distance, heading), the caller removes
// them: the point moved by the distance along the heading in the ground
// plane, its height kept, w 1.0; eax the output.
void sub_000B6090() {
    const uint32_t out = g_esi, in = g_edi;
    const float d = vavodo_argf(0), h = vavodo_argf(1);
    const uint32_t mark = g_esp;
    const uint32_t matrix = vavodo_locals(64 + 16 + 16, 16), unit = matrix + 64, u = matrix + 80;
    for (uint32_t i = 0; i < 16; i++) wrf(matrix + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
    g_ecx = matrix;
    vavodo_call_args(sub_000278F0, 0x000B6091, {vavodo_bits(0.0f), vavodo_bits(0.0f), vavodo_bits(h)});
    wrf(unit, 0.0f);
    wrf(unit + 4, 1.0f);
    wrf(unit + 8, 0.0f);
    vavodo_call_args(sub_000FF13D, 0x000B6092, {u, unit, matrix});
    wrf(out, vavodo_f32(static_cast<double>(rdf(in)) + static_cast<double>(d) * rdf(u)));
    wrf(out + 4, vavodo_f32(static_cast<double>(rdf(in + 4)) + static_cast<double>(d) * rdf(u + 4)));
    wr32(out + 8, rd32(in + 8));
    wrf(out + 12, 1.0f);
    vavodo_locals_release(mark);
    g_esi = out;
    g_edi = in;
    g_eax = out;
    vavodo_ret();
}

namespace {

void cone_test(uint32_t half_turn, uint32_t return_address) {
    const uint32_t a = g_eax, b = g_ecx;
    const float h = vavodo_argf(0), tolerance = vavodo_argf(1);
    vavodo_call_cdecl(sub_000189F0, return_address,
                      {vavodo_bits(vavodo_f32(static_cast<double>(rdf(a)) - rdf(b))),
                       vavodo_bits(vavodo_f32(static_cast<double>(rdf(b + 4)) - rdf(a + 4)))});
    g_eax = actors::heading_gap(vavodo_fpop() - h, half_turn) < tolerance ? 1 : 0;
    vavodo_ret();
}

}  // namespace

// eax point A, ecx point B; (heading, tolerance), the caller removes them:
// eax = 1 when the heading from A to B lies strictly within the tolerance
// of the heading, wrapped once each way by the half turn.
void sub_000B7120() {
    cone_test(actors::kHalfTurn, 0x000B7121);
}

// The same test with the brain's half turn.
void sub_000541E0() {
    cone_test(0x00171924, 0x000541E1);
}

// The same test with the steering code's half turn.
void sub_000C6900() {
    cone_test(0x0017B468, 0x000C6901);
}

namespace {

// ecx, esi the ends of segment P; edx, edi those of segment Q: the crossing
// of the two lines (x, y, P's second end's z, 1.0) written to `out`, al = 1
// when it lies within both segments' bounds; ecx and edx its x and y bits.
void segment_crossing(uint32_t out) {
    const uint32_t p0 = g_ecx, p1 = g_esi, q0 = g_edx, q1 = g_edi;
    const float p0x = rdf(p0), p0y = rdf(p0 + 4), p1x = rdf(p1), p1y = rdf(p1 + 4);
    const float q0x = rdf(q0), q0y = rdf(q0 + 4), q1x = rdf(q1), q1y = rdf(q1 + 4);
    const double m1 = (static_cast<double>(p1y) - p0y) / (static_cast<double>(p1x) - p0x);
    const float b1 = vavodo_f32(p0y - p0x * m1);
    const double m2 = (static_cast<double>(q1y) - q0y) / (static_cast<double>(q1x) - q0x);
    const float x = vavodo_f32((q0y - q0x * m2 - b1) / (m1 - m2));
    const float y = vavodo_f32(b1 + x * m1);
    wrf(out, x);
    wrf(out + 4, y);
    wr32(out + 8, rd32(p1 + 8));
    wrf(out + 12, 1.0f);
    const Span px = span(p0x, p1x), qx = span(q0x, q1x), py = span(p0y, p1y), qy = span(q0y, q1y);
    const bool inside = x >= px.low && x >= qx.low && x <= px.high && x <= qx.high && y >= py.low && y >= qy.low &&
                        y <= py.high && y <= qy.high;
    vavodo_set_al(inside ? 1 : 0);
    g_ecx = vavodo_bits(x);
    g_edx = vavodo_bits(y);
}

}  // namespace

// The crossing with the output in ebx.
void sub_000B61B0() {
    segment_crossing(g_ebx);
    vavodo_ret();
}

// The crossing with the output as the stack argument, which the caller
// removes.
void sub_000B8F90() {
    segment_crossing(vavodo_arg(0));
    vavodo_ret();
}
