// The game's small Vec4 routines: add, subtract, scale, measure and cross
// records of four floats in guest memory. Leaves with no callees. Their
// rounding is part of what callers see: plain float arithmetic where the
// guest used SSE (one rounding per operation, in the guest's order), double
// where it used the x87 and rounded on the store.
#include "guest/vecmath/vector_steps.h"
#include "runtime/vavodo.h"

namespace {

struct Vec4 {
    float c[4];
};

Vec4 load(uint32_t p) {
    return {{rdf(p), rdf(p + 4), rdf(p + 8), rdf(p + 12)}};
}

void store(uint32_t p, const Vec4& v) {
    for (int i = 0; i < 4; i++) wrf(p + 4 * i, v.c[i]);
}

// Three-operand members read every input before the first write, so out may
// be either input.
Vec4 sub(const Vec4& a, const Vec4& b) {
    Vec4 r;
    for (int i = 0; i < 4; i++) r.c[i] = a.c[i] - b.c[i];
    return r;
}

Vec4 add(const Vec4& a, const Vec4& b) {
    Vec4 r;
    for (int i = 0; i < 4; i++) r.c[i] = a.c[i] + b.c[i];
    return r;
}

Vec4 scale(float s, const Vec4& v) {
    Vec4 r;
    for (int i = 0; i < 4; i++) r.c[i] = s * v.c[i];
    return r;
}

float sum3_squares(const Vec4& d) {
    return (d.c[0] * d.c[0] + d.c[1] * d.c[1]) + d.c[2] * d.c[2];
}

const uint32_t kOne = 0x18AC38;  // numerator of the reciprocal scale

}  // namespace

// ecx a; (out, b): out = a - b; eax = out; pops 8.
void sub_0001BC10() {
    const uint32_t a = g_ecx, out = vavodo_arg(0), b = vavodo_arg(1);
    store(out, sub(load(a), load(b)));
    g_eax = out;
    vavodo_ret(8);
}

// (b, a): squared distance over x, y, z; the four differences (w included)
// are formed first, as the guest's scratch vector holds them. cdecl. Entry
// 0x0001BC5D: esp 0x20 below the start's (the scratch vector), st(0) = a.x,
// eax a, ecx b; st(0) becomes the result.
static void body_0001BC50(int at) {
    switch (at) {
    case 0: break;
    case 1: goto first_difference;
    }
    g_eax = vavodo_arg(1);
    g_ecx = vavodo_arg(0);
    g_esp -= 0x20;
    vavodo_fpush(rdf(g_eax));
    VAVODO_LABEL(0x0001BC5D);
first_difference:
    {
        const Vec4 a = load(g_eax), b = load(g_ecx);
        Vec4 d = sub(a, b);
        d.c[0] = vavodo_f32(vavodo_st(0) - static_cast<double>(b.c[0]));
        vavodo_st(0) = sum3_squares(d);
    }
    g_esp += 0x20;
    vavodo_ret();
}
void sub_0001BC50() { body_0001BC50(0); }
void sub_0001BC5D() { body_0001BC50(1); }

// ecx a; (b): a -= b one component at a time; eax = b; pops 4.
void sub_0001C4F0() {
    vecmath::subtract_in_place(g_ecx, vavodo_arg(0));
    vavodo_ret(4);
}

// ecx v: planar length, single-precision root.
void sub_0001C520() {
    const Vec4 v = load(g_ecx);
    vavodo_fpush(std::sqrt(v.c[0] * v.c[0] + v.c[1] * v.c[1]));
    vavodo_ret();
}

// (a, b): planar dot product. cdecl. The saved ecx's slot takes the
// result on its way to the x87 stack, and ecx comes back from it (the
// result's bits). Entry 0x0001C551: that slot pushed, ecx as the caller left
// it.
static void body_0001C550(int at) {
    switch (at) {
    case 0: break;
    case 1: goto slot_pushed;
    }
    vavodo_push32(g_ecx);
    VAVODO_LABEL(0x0001C551);
slot_pushed:
    {
        const Vec4 a = load(rd32(g_esp + 8)), b = load(rd32(g_esp + 12));
        wrf(g_esp, a.c[0] * b.c[0] + a.c[1] * b.c[1]);
    }
    vavodo_fpush(rdf(g_esp));
    g_ecx = vavodo_pop32();
    vavodo_ret();
}
void sub_0001C550() { body_0001C550(0); }
void sub_0001C551() { body_0001C550(1); }

// ecx a; (out, b): out = a + b; eax = out; pops 8.
void sub_0001CB90() {
    const uint32_t a = g_ecx, out = vavodo_arg(0), b = vavodo_arg(1);
    store(out, add(load(a), load(b)));
    g_eax = out;
    vavodo_ret(8);
}

// (out, s, v): out = s * v; eax = out. cdecl.
void sub_0001CBD0() {
    const uint32_t out = vavodo_arg(0), v = vavodo_arg(2);
    store(out, scale(vavodo_argf(1), load(v)));
    g_eax = out;
    vavodo_ret();
}

// ecx v: length over x, y, z, single-precision root.
void sub_0001CC10() {
    vavodo_fpush(std::sqrt(sum3_squares(load(g_ecx))));
    vavodo_ret();
}

// (out, s, v): the same as sub_0001CBD0, a second copy in the image.
void sub_0001CC50() {
    const uint32_t out = vavodo_arg(0), v = vavodo_arg(2);
    store(out, scale(vavodo_argf(1), load(v)));
    g_eax = out;
    vavodo_ret();
}

// (out, a, b): out = a + b; eax = out. cdecl.
void sub_0001CC80() {
    const uint32_t out = vavodo_arg(0), a = vavodo_arg(1), b = vavodo_arg(2);
    store(out, add(load(a), load(b)));
    g_eax = out;
    vavodo_ret();
}

// ecx a; (b): a += b one component at a time; eax = b; pops 4.
void sub_0001D710() {
    const uint32_t a = g_ecx, b = vavodo_arg(0);
    for (uint32_t i = 0; i < 16; i += 4) wrf(a + i, rdf(a + i) + rdf(b + i));
    g_eax = b;
    vavodo_ret(4);
}

// ecx a; (s): a *= s in place; eax is left as it came; pops 4.
void sub_0001D740() {
    vecmath::scale_in_place(g_ecx, vavodo_argf(0));
    vavodo_ret(4);
}

// ecx v; (out, s): out = v * s; eax = out; pops 8.
void sub_0001D770() {
    const uint32_t out = vavodo_arg(0);
    store(out, scale(vavodo_argf(1), load(g_ecx)));
    g_eax = out;
    vavodo_ret(8);
}

// ecx v; (out, s): out = v * (K / s) with the quotient kept in double and
// each product rounded on the store; eax = out; pops 8. Entry 0x0001D7B3:
// esp 0x10 below the start's (scratch), so out and s lie 0x10 further up.
static void body_0001D7B0(int at) {
    switch (at) {
    case 0: break;
    case 1: goto scratch_made;
    }
    g_esp -= 0x10;
    VAVODO_LABEL(0x0001D7B3);
scratch_made:
    {
        const uint32_t out = rd32(g_esp + 0x14);
        const double f = static_cast<double>(rdf(kOne)) / static_cast<double>(rdf(g_esp + 0x18));
        const Vec4 v = load(g_ecx);
        Vec4 r;
        for (int i = 0; i < 4; i++) r.c[i] = vavodo_f32(static_cast<double>(v.c[i]) * f);
        store(out, r);
        g_eax = out;
    }
    g_esp += 0x10;
    vavodo_ret(8);
}
void sub_0001D7B0() { body_0001D7B0(0); }
void sub_0001D7B3() { body_0001D7B0(1); }

// (a, b): dot product over x, y, z. cdecl.
void sub_0001D800() {
    vecmath::dot_push(vavodo_arg(0), vavodo_arg(1));
    vavodo_ret();
}

// (out, a, b): out = a x b, each component one difference of two exact
// double products rounded once; out.w = 0. eax = out. cdecl.
void sub_0001D840() {
    vecmath::cross_into(vavodo_arg(0), vavodo_arg(1), vavodo_arg(2));
    vavodo_ret();
}
