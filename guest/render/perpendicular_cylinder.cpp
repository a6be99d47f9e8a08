// A sphere moving along a path against an upright cylinder, through the
// horizontal distance between the cylinder's axis and the path's line. The
// vector work goes through the game's vector routines, as the guest's does;
// values live across those calls sit in single-precision slots.
#include <cmath>

#include "runtime/vavodo.h"

namespace {

constexpr uint32_t kZero = 0x0018AC58, kOne = 0x0018AC38, kMargin = 0x0018AC68;
constexpr uint32_t kUp = 0x004AD010, kUpSet = 0x004AD020;

void copy_vec4(uint32_t to, uint32_t from) {
    for (uint32_t i = 0; i < 16; i += 4) wr32(to + i, rd32(from + i));
}

float length_of(uint32_t v, uint32_t ra) {
    g_ecx = v;
    vavodo_call(sub_0001CC10, ra);
    return vavodo_f32(vavodo_fpop());
}

void normalise(uint32_t v, uint32_t ra) {
    vavodo_call_args(sub_000FF0C2, ra, {v, v});
}

void cross(uint32_t out, uint32_t a, uint32_t b, uint32_t ra) {
    vavodo_call_cdecl(sub_0001D840, ra, {out, a, b});
}

double dot(uint32_t a, uint32_t b, uint32_t ra) {
    vavodo_call_cdecl(sub_0001D800, ra, {a, b});
    return vavodo_fpop();
}

float magnitude(double x, uint32_t ra) {
    vavodo_call_cdecl(sub_0003C3E0, ra, {vavodo_bits(vavodo_f32(x))});
    return vavodo_f32(vavodo_fpop());
}

void scale(uint32_t v, float s, uint32_t ra) {
    g_ecx = v;
    vavodo_call_args(sub_0001D740, ra, {vavodo_bits(s)});
}

}  // namespace

// eax A (axis x, y; base height z), ebx B (path start), esi U (motion),
// edi V (contact vector out); (r, limits {lo, hi, radius}, fractionOut)
// cdecl: al = 1 with *fractionOut and *V on contact; a miss writes neither.
void sub_000DDE00() {
    const uint32_t a = g_eax, b = g_ebx, u = g_esi, v = g_edi;
    const uint32_t limits = vavodo_arg(1), fraction_out = vavodo_arg(2);
    const float r = vavodo_argf(0);
    const float zero = rdf(kZero);
    if ((rd32(kUpSet) & 1) == 0) {
        wr32(kUpSet, rd32(kUpSet) | 1);
        wrf(kUp, 0.0f);
        wrf(kUp + 4, 0.0f);
        wrf(kUp + 8, 1.0f);
        wrf(kUp + 12, 1.0f);
    }
    const uint32_t mark = g_esp;
    const uint32_t d = vavodo_locals(8 * 16, 16);
    const uint32_t n = d + 0x10, c = d + 0x20, e = d + 0x30, f = d + 0x40, g = d + 0x50, p = d + 0x60, w = d + 0x70;
    for (uint32_t i = 0; i < 16; i += 4) wrf(d + i, vavodo_f32(double(rdf(b + i)) - rdf(a + i)));
    const float r0 = vavodo_f32(double(r) + rdf(limits + 8));
    const double reach = double(rdf(kMargin)) + r0;

    auto miss = [&] {
        vavodo_locals_release(mark);
        vavodo_set_al(0);
        vavodo_ret();
    };
    auto magnitude_inline = [&](float x) { return x < zero ? -double(x) : double(x); };
    const double dx = rdf(d), dy = rdf(d + 4), dz = rdf(d + 8);
    const double ux = magnitude_inline(rdf(u)), uy = magnitude_inline(rdf(u + 4));
    if (dx + ux < -reach || dx - ux > reach || dy + uy < -reach || dy - uy > reach) return miss();
    if (dz < rdf(limits) || rdf(limits + 4) < dz) return miss();

    const float path_length = length_of(u, 0x000DDE01);
    copy_vec4(n, u);
    normalise(n, 0x000DDE02);
    cross(c, n, kUp, 0x000DDE03);
    const float across_length = length_of(c, 0x000DDE04);
    normalise(c, 0x000DDE05);
    const float h = magnitude(dot(d, c, 0x000DDE06), 0x000DDE07);
    if (!(h <= r0)) return miss();
    cross(e, d, kUp, 0x000DDE08);
    const float ahead = vavodo_f32(-dot(e, c, 0x000DDE09) / across_length);
    if (ahead < zero) return miss();
    cross(f, c, kUp, 0x000DDE0A);
    copy_vec4(g, f);
    normalise(g, 0x000DDE0B);
    const float q = vavodo_f32(std::sqrt(double(r0) * r0 - double(h) * h));
    const float k = magnitude(q / dot(n, g, 0x000DDE0C), 0x000DDE0D);
    copy_vec4(p, n);
    scale(p, vavodo_f32(double(ahead) - k), 0x000DDE0E);
    const float t = vavodo_f32(length_of(p, 0x000DDE0F) / double(path_length));
    if (t > rdf(kOne)) return miss();

    copy_vec4(w, u);
    scale(w, t, 0x000DDE10);
    wr32(v, rd32(b));
    wr32(v + 4, rd32(b + 4));
    wr32(v + 8, rd32(b + 8));
    wrf(v + 12, 0.0f);
    g_ecx = v;
    vavodo_call_args(sub_0001D710, 0x000DDE11, {w});
    normalise(v, 0x000DDE12);
    wrf(fraction_out, t);
    vavodo_locals_release(mark);
    vavodo_set_al(1);
    vavodo_ret();
}
