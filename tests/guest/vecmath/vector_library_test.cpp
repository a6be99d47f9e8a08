// The Vec4 routines through the checked guest call: one table over the
// vector-valued members (each also with out on top of an input), one over
// the scalar members, and the inputs where the guest's order or precision
// shows in the bits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>

#include "runtime/vavodo.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/entry_probe.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

class VectorLibrary : public GuestCodeTest {};

struct V {
    float x, y, z, w;
};

void put(uint32_t p, V v) {
    wrf(p, v.x);
    wrf(p + 4, v.y);
    wrf(p + 8, v.z);
    wrf(p + 12, v.w);
}

V get(uint32_t p) {
    return {rdf(p), rdf(p + 4), rdf(p + 8), rdf(p + 12)};
}

uint32_t bits(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

void expect_same(V got, V want) {
    EXPECT_EQ(bits(got.x), bits(want.x)) << got.x << " vs " << want.x;
    EXPECT_EQ(bits(got.y), bits(want.y)) << got.y << " vs " << want.y;
    EXPECT_EQ(bits(got.z), bits(want.z)) << got.z << " vs " << want.z;
    EXPECT_EQ(bits(got.w), bits(want.w)) << got.w << " vs " << want.w;
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kK = 1.25f;  // planted in place of the image's 1.0

double dd(float v) {
    return v;
}

// Where out lies relative to the inputs.
enum Layout { kApart, kOutIsA, kOutIsB };

// How a member takes its operands, and what it answers in eax.
enum Form {
    kThisOutB,   // ecx a; (out, b); eax out; pops 8
    kThisB,      // ecx a; (b); a updated in place; eax b; pops 4
    kCdeclOutSV, // (out, s, v); eax out
    kCdeclOutAB, // (out, a, b); eax out
    kThisS,      // ecx a; (s); a in place; eax kept; pops 4
    kThisOutS,   // ecx v; (out, s); eax out; pops 8
};

struct VectorCase {
    const char* name;
    uint32_t address;
    Form form;
    V a, b;
    float s;
    std::function<V(V, V, float)> want;  // from the inputs as they were
};

V sub(V a, V b, float) {
    return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}
V add(V a, V b, float) {
    return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}
V scale(V a, V, float s) {
    return {s * a.x, s * a.y, s * a.z, s * a.w};
}
V recip_scale(V a, V, float s) {
    const double f = dd(kK) / dd(s);
    return {float(dd(a.x) * f), float(dd(a.y) * f), float(dd(a.z) * f), float(dd(a.w) * f)};
}
V cross(V a, V b, float) {
    return {float(dd(a.y) * dd(b.z) - dd(a.z) * dd(b.y)), float(dd(a.z) * dd(b.x) - dd(a.x) * dd(b.z)),
            float(dd(a.x) * dd(b.y) - dd(a.y) * dd(b.x)), 0.0f};
}

// Runs one case with out placed as told; returns the record the member
// wrote (out, or a for the in-place members).
void run_vector_case(const VectorCase& c, Layout layout, uint32_t pa, uint32_t pb, uint32_t pout) {
    put(pa, c.a);
    put(pb, c.b);
    put(pout, {9, 9, 9, 9});
    const uint32_t out = layout == kOutIsA ? pa : layout == kOutIsB ? pb : pout;
    const uint32_t s = vavodo_bits(c.s);
    GuestCallResult r;
    switch (c.form) {
    case kThisOutB:
        r = GuestCall(c.address).ecx(pa).args({out, pb}).pops(8).result(Result::Eax).run();
        EXPECT_EQ(r.eax, out);
        break;
    case kThisB:
        r = GuestCall(c.address).ecx(pa).args({pb}).pops(4).result(Result::Eax).run();
        EXPECT_EQ(r.eax, pb);
        break;
    case kCdeclOutSV:
        r = GuestCall(c.address).args({out, s, pa}).pops(0).result(Result::Eax).run();
        EXPECT_EQ(r.eax, out);
        break;
    case kCdeclOutAB:
        r = GuestCall(c.address).args({out, pa, pb}).pops(0).result(Result::Eax).run();
        EXPECT_EQ(r.eax, out);
        break;
    case kThisS:
        r = GuestCall(c.address).ecx(pa).eax(0x13572468).args({s}).pops(4).result(Result::None).run();
        EXPECT_EQ(r.eax, 0x13572468u);
        break;
    case kThisOutS:
        r = GuestCall(c.address).ecx(pa).args({out, s}).pops(8).result(Result::Eax).run();
        EXPECT_EQ(r.eax, out);
        break;
    }
}

TEST_F(VectorLibrary, VectorMembersAndAliasing) {
    const V a = {1.5f, -2.25f, 3.1f, 7.0f}, b = {0.3f, 4.75f, -1.2f, 2.5f};
    const V nan_y = {1.0f, kNaN, 2.0f, 3.0f};
    // One product that float arithmetic would round away: (1 + 2^-12)^2.
    const float p = 1.0f + 0x1p-12f;
    const V ca = {0.0f, p, 1.0f, 5.0f}, cb = {0.0f, 1.0f + 0x1p-11f, p, -6.0f};
    const VectorCase cases[] = {
        {"subtract", 0x1BC10, kThisOutB, a, b, 0, sub},
        {"subtract, NaN in one component", 0x1BC10, kThisOutB, nan_y, b, 0, sub},
        {"subtract in place", 0x1C4F0, kThisB, a, b, 0, sub},
        {"add", 0x1CB90, kThisOutB, a, b, 0, add},
        {"add, NaN in one component", 0x1CB90, kThisOutB, a, nan_y, 0, add},
        {"scale, first copy", 0x1CBD0, kCdeclOutSV, a, b, 0.37f, scale},
        {"scale, second copy", 0x1CC50, kCdeclOutSV, a, b, -2.5f, scale},
        {"add, three operands", 0x1CC80, kCdeclOutAB, a, b, 0, add},
        {"add in place", 0x1D710, kThisB, a, b, 0, add},
        {"scale in place", 0x1D740, kThisS, a, b, 0.37f, scale},
        {"scale, method", 0x1D770, kThisOutS, a, b, 0.37f, scale},
        {"scale, NaN in one component", 0x1D770, kThisOutS, nan_y, b, 2.0f, scale},
        {"reciprocal scale", 0x1D7B0, kThisOutS, a, b, 3.0f, recip_scale},
        {"reciprocal scale by K copies", 0x1D7B0, kThisOutS, a, b, kK, [](V v, V, float) { return v; }},
        {"reciprocal scale by 0",
         0x1D7B0,
         kThisOutS,
         {2.0f, -3.0f, 0.0f, 1.0f},
         b,
         0.0f,
         [](V, V, float) {
             const float inf = std::numeric_limits<float>::infinity();
             return V{inf, -inf, kNaN, inf};
         }},
        {"cross", 0x1D840, kCdeclOutAB, a, b, 0, cross},
        {"cross, exact products", 0x1D840, kCdeclOutAB, ca, cb, 0, cross},
    };
    for (const VectorCase& c : cases) {
        const bool in_place = c.form == kThisB || c.form == kThisS;
        for (Layout layout : {kApart, kOutIsA, kOutIsB}) {
            if (in_place && layout != kApart) continue;
            SCOPED_TRACE(testing::Message() << c.name << ", layout " << layout);
            ImagePlanter().f32(0x18AC38, kK);
            const uint32_t pa = heap(16), pb = heap(16), pout = heap(16);
            run_vector_case(c, layout, pa, pb, pout);
            const uint32_t written = in_place ? pa : layout == kOutIsA ? pa : layout == kOutIsB ? pb : pout;
            V want = c.want(c.a, c.b, c.s);
            V got = get(written);
            if (c.address == 0x1D7B0 && c.s == 0.0f) {
                // 0 x inf: any NaN will do, the sign of the quiet NaN is not promised.
                EXPECT_TRUE(std::isnan(got.z));
                got.z = want.z = 0;
            }
            if (std::isnan(want.y)) {
                EXPECT_TRUE(std::isnan(got.y));
                got.y = want.y = 0;
            }
            expect_same(got, want);
        }
        // The in-place members on one record: a - a, a + a.
        if (c.form == kThisB) {
            const uint32_t pa = heap(16);
            put(pa, c.a);
            GuestCall(c.address).ecx(pa).args({pa}).pops(4).result(Result::Eax).run();
            expect_same(get(pa), c.want(c.a, c.a, 0));
        }
    }
}

TEST_F(VectorLibrary, PickedInputsShowTheGuestsRounding) {
    ImagePlanter().f32(0x18AC38, kK);
    // The quotient K / s stays in double: float(v * f) differs from
    // float(v * float(f)) for this v.
    const float v = 5.7f;
    const double f = dd(kK) / 3.0;
    ASSERT_NE(bits(float(dd(v) * f)), bits(float(dd(v) * double(float(f)))));
    const uint32_t pv = heap(16), out = heap(16);
    put(pv, {v, v, v, v});
    GuestCall(0x1D7B0).ecx(pv).args({out, vavodo_bits(3.0f)}).pops(8).result(Result::Eax).run();
    EXPECT_EQ(bits(get(out).x), bits(float(dd(v) * f)));

    // The cross product keeps the exact products: float products cancel to 0.
    const float p = 1.0f + 0x1p-12f;
    const uint32_t pa = heap(16), pb = heap(16);
    put(pa, {0, p, 1, 0});
    put(pb, {0, 1.0f + 0x1p-11f, p, 0});
    GuestCall(0x1D840).args({out, pa, pb}).pops(0).result(Result::Eax).run();
    EXPECT_EQ(get(out).x, 0x1p-24f);
    EXPECT_EQ(rd32(out + 12), 0u);
}

struct ScalarCase {
    const char* name;
    uint32_t address;
    V a, b;
    double want;  // NaN: any NaN
};

TEST_F(VectorLibrary, ScalarMembers) {
    const float t = 0x1p-12f;  // t*t added to 1 twice is lost, once as 2^-23 is kept
    const float nan = kNaN;
    const ScalarCase cases[] = {
        {"squared distance", 0x1BC50, {0, 0, 0, 4}, {3, 4, 0, -9}, 25.0},
        {"squared distance, arguments swapped", 0x1BC50, {3, 4, 0, -9}, {0, 0, 0, 4}, 25.0},
        {"squared distance ignores w", 0x1BC50, {1, 2, 3, 4}, {1, 2, 3, 40}, 0.0},
        {"squared distance, NaN w ignored", 0x1BC50, {1, 2, 3, nan}, {1, 2, 3, 0}, 0.0},
        {"squared distance, NaN", 0x1BC50, {1, nan, 3, 0}, {0, 0, 0, 0}, nan},
        {"squared distance, (x + y) + z", 0x1BC50, {1, t, t, 0}, {0, 0, 0, 0}, 1.0},
        {"planar length", 0x1C520, {3, 4, 12, 7}, {}, 5.0},
        {"planar length, NaN z ignored", 0x1C520, {3, 4, nan, nan}, {}, 5.0},
        {"planar dot", 0x1C550, {1.5f, -2, 99, 99}, {4, 0.25f, 99, 99}, 5.5},
        {"planar dot, NaN", 0x1C550, {nan, 1, 0, 0}, {1, 1, 0, 0}, nan},
        {"length", 0x1CC10, {3, 4, 12, 7}, {}, 13.0},
        {"length, NaN w ignored", 0x1CC10, {3, 4, 12, nan}, {}, 13.0},
        {"length, NaN", 0x1CC10, {3, 4, nan, 0}, {}, nan},
        {"dot", 0x1D800, {1, 2, 3, 100}, {4, -5, 6, 100}, 12.0},
        {"dot, (x + y) + z", 0x1D800, {1, t, t, 0}, {1, t, t, 0}, 1.0},
        {"dot, NaN", 0x1D800, {1, 2, 3, 0}, {4, 5, nan, 0}, nan},
    };
    for (const ScalarCase& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t pa = heap(16), pb = heap(16);
        put(pa, c.a);
        put(pb, c.b);
        GuestCall call(c.address);
        switch (c.address) {
        case 0x1BC50: call.args({pb, pa}); break;
        case 0x1C520:
        case 0x1CC10: call.ecx(pa); break;
        default: call.args({pa, pb}); break;
        }
        const uint32_t ecx_before = 0x2468ACE0;
        if (c.address == 0x1C550) call.ecx(ecx_before);
        GuestCallResult r = call.pops(0).result(Result::X87).run();
        if (std::isnan(c.want)) {
            EXPECT_TRUE(std::isnan(r.st0)) << r.st0;
        } else {
            EXPECT_EQ(r.st0, c.want);
            // A single-precision result, widened exactly.
            EXPECT_EQ(r.st0, double(float(r.st0))) << "not a float";
        }
        if (c.address == 0x1C550 && !std::isnan(c.want)) {
            EXPECT_EQ(r.ecx, bits(float(r.st0))) << "ecx comes back from the result's slot";
        }
    }
}

// The entries inside three routines: the run from the start passes each
// label with the state its table gives, and entering there with that state
// ends as the run from the start does.
struct EntryOutcome {
    vavodo_gpr_snapshot gprs;
    uint32_t fp_top;
    double fp_stack[8];
    V out;
};

EntryOutcome outcome(uint32_t out) {
    EntryOutcome o{vavodo_save_gprs(), g_fp_top & 7, {}, get(out)};
    for (uint32_t i = 0; i < 8; i++) o.fp_stack[i] = vavodo_st(i);
    return o;
}

void expect_same_outcome(const EntryOutcome& whole, const EntryOutcome& part) {
    EXPECT_EQ(whole.gprs.eax, part.gprs.eax);
    EXPECT_EQ(whole.gprs.ecx, part.gprs.ecx);
    EXPECT_EQ(whole.gprs.edx, part.gprs.edx);
    EXPECT_EQ(whole.gprs.ebx, part.gprs.ebx);
    EXPECT_EQ(whole.gprs.esi, part.gprs.esi);
    EXPECT_EQ(whole.gprs.edi, part.gprs.edi);
    EXPECT_EQ(whole.gprs.esp, part.gprs.esp);
    EXPECT_EQ(whole.fp_top, part.fp_top);
    EXPECT_EQ(std::memcmp(whole.fp_stack, part.fp_stack, sizeof whole.fp_stack), 0);
    expect_same(part.out, whole.out);
}

struct EntryCase {
    const char* name;
    uint32_t start, entry, stack_bytes, pops;
    // The entry's table checked on the probe: `top` is esp at the start
    // (the return address), a, b and out the records, ecx the caller's; st(0)
    // is the snapshot's slot at its top.
    std::function<void(const EntryProbe&, uint32_t top, uint32_t a, uint32_t b, uint32_t out, uint32_t ecx)> table;
    std::function<void(const EntryOutcome&, uint32_t out)> result;
};

TEST_F(VectorLibrary, EntriesInsideTheRoutinesEndAsTheRunFromTheStart) {
    const uint32_t kCaller = 0x00012345, kTop = 0x0119FF00;
    const V a = {1.5f, -2.25f, 3.0f, 40.0f}, b = {0.5f, 4.0f, -1.0f, 7.0f};
    const float s = 3.0f;
    const EntryCase cases[] = {
        {"squared distance after a.x is loaded", 0x1BC50, 0x1BC5D, 0x2C, 0,
         [&](const EntryProbe& p, uint32_t top, uint32_t pa, uint32_t pb, uint32_t, uint32_t) {
             EXPECT_EQ(p.esp(), top - 0x20);
             EXPECT_EQ(p.stack(8), kCaller);
             EXPECT_EQ(p.stack(9), pb);
             EXPECT_EQ(p.stack(10), pa);
             EXPECT_EQ(p.snapshot().gprs.eax, pa);
             EXPECT_EQ(p.snapshot().gprs.ecx, pb);
             EXPECT_EQ(p.snapshot().fp_stack[p.snapshot().fp_top & 7], dd(a.x));
         },
         [&](const EntryOutcome& o, uint32_t) {
             const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
             EXPECT_EQ(o.fp_stack[0], dd((dx * dx + dy * dy) + dz * dz));
         }},
        {"planar dot after the ecx slot is pushed", 0x1C550, 0x1C551, 0x10, 0,
         [&](const EntryProbe& p, uint32_t top, uint32_t pa, uint32_t pb, uint32_t, uint32_t ecx) {
             EXPECT_EQ(p.esp(), top - 4);
             EXPECT_EQ(p.stack(0), ecx);
             EXPECT_EQ(p.stack(1), kCaller);
             EXPECT_EQ(p.stack(2), pa);
             EXPECT_EQ(p.stack(3), pb);
             EXPECT_EQ(p.snapshot().gprs.ecx, ecx);
         },
         [&](const EntryOutcome& o, uint32_t) {
             const float dot = a.x * b.x + a.y * b.y;
             EXPECT_EQ(o.fp_stack[0], dd(dot));
             EXPECT_EQ(o.gprs.ecx, bits(dot)) << "ecx comes back from the result's slot";
         }},
        {"reciprocal scale after its scratch", 0x1D7B0, 0x1D7B3, 0x1C, 8,
         [&](const EntryProbe& p, uint32_t top, uint32_t pa, uint32_t, uint32_t out, uint32_t) {
             EXPECT_EQ(p.esp(), top - 0x10);
             EXPECT_EQ(p.stack(4), kCaller);
             EXPECT_EQ(p.stack(5), out);
             EXPECT_EQ(p.stack(6), bits(s));
             EXPECT_EQ(p.snapshot().gprs.ecx, pa);
         },
         [&](const EntryOutcome& o, uint32_t out) {
             EXPECT_EQ(o.gprs.eax, out);
             const double f = dd(kK) / dd(s);
             expect_same(o.out, {float(dd(a.x) * f), float(dd(a.y) * f), float(dd(a.z) * f), float(dd(a.w) * f)});
         }},
    };
    ImagePlanter().f32(0x18AC38, kK);
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t pa = heap(16), pb = heap(16), out = heap(16);
        const uint32_t ecx = c.start == 0x1D7B0 ? pa : 0x2468ACE0u;
        auto plant = [&] {
            put(pa, a);
            put(pb, b);
            put(out, {0, 0, 0, 0});
        };
        plant();
        g_ebx = 0x0B0B0B0B, g_esi = 0x05151515, g_edi = 0x0D1D1D1D, g_ecx = ecx;
        g_esp = kTop;
        switch (c.start) {
        case 0x1BC50: vavodo_push32(pa), vavodo_push32(pb); break;
        case 0x1C550: vavodo_push32(pb), vavodo_push32(pa); break;
        default: vavodo_push32(bits(s)), vavodo_push32(out); break;
        }
        const uint32_t top = g_esp - 4;
        EntryProbe probe(c.entry, c.stack_bytes);
        vavodo_call(vavodo_resolve(c.start), kCaller);
        ASSERT_TRUE(probe.hit()) << "the run from the start never passed the label";
        const EntryOutcome whole = outcome(out);
        EXPECT_EQ(whole.gprs.esp, top + 4 + c.pops);
        c.table(probe, top, pa, pb, out, ecx);
        c.result(whole, out);

        // Again from the entry over the same memory, reached through the
        // dispatch table (the checked jump compares the row's pops and x87
        // push with what the entry did).
        plant();
        probe.restore();
        vavodo_ijump(c.entry);
        expect_same_outcome(whole, outcome(out));
    }
}

}  // namespace
