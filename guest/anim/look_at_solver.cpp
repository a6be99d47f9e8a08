// The look-at solver (a frame aimed at a point turned into the part's local
// rotation, windowed and clamped), the turn limiter, the pose records and
// the bounds copy.
#include <cmath>
#include <cstdint>

#include "guest/anim/model_layout.h"
#include "guest/anim/resource_block.h"
#include "runtime/vavodo.h"

using namespace anim;

namespace {

constexpr uint32_t kOne = 0x3F800000, kMinusOne = 0xBF800000;  // immediates of the guest code

// Image constants.
constexpr uint32_t kZero = 0x18AC58;          // k0
constexpr uint32_t kUnit = 0x18AC38;          // c of selector 1
constexpr uint32_t kDownUnit = 0x170334;      // c of selector 4
constexpr uint32_t kClampHighYZ = 0x1707A4, kClampHighX = 0x1707A8;
constexpr uint32_t kClampLowYZ = 0x1707AC, kClampLowX = 0x1707B0;

uint32_t look_at_record(uint32_t self) {
    const uint32_t s = block_of(rd32(self + model::kSet));
    const uint32_t off = rd32(s + skeleton_block::kLookAt);
    return off == 0 ? 0 : s + off;
}

// out = a x b, through the vector library.
void cross(uint32_t out, uint32_t a, uint32_t b, uint32_t ra) { vavodo_call_cdecl(sub_0001D840, ra, {out, a, b}); }

// out.xyz = a x b in the routine's own code, w = 0.
void cross_inline(uint32_t out, uint32_t a, uint32_t b) {
    const double ax = rdf(a), ay = rdf(a + 4), az = rdf(a + 8);
    const double bx = rdf(b), by = rdf(b + 4), bz = rdf(b + 8);
    wrf(out, vavodo_f32(ay * bz - az * by));
    wrf(out + 4, vavodo_f32(az * bx - ax * bz));
    wrf(out + 8, vavodo_f32(ax * by - ay * bx));
    wr32(out + 12, 0);
}

void product(uint32_t out, uint32_t a, uint32_t b, uint32_t ra) {
    vavodo_call_args(sub_000FF246, ra, {out, a, b});
}

void rigid_inverse(uint32_t m, uint32_t ra) {
    g_ecx = m;
    vavodo_call(sub_00027A30, ra);
}

// Whether a mode and up selector make a complete frame: both at most 5
// and the selector naming another axis than the aimed one.
bool makes_frame(uint32_t mode, uint32_t up) { return mode <= 5 && up <= 5 && mode % 3 != up % 3; }

// The two rows the primary one leaves, from the mode and up selector.
void aim_rows(uint32_t mode, uint32_t up, uint32_t x, uint32_t y, uint32_t z, uint32_t u, uint32_t ra) {
    const uint32_t aimed = mode % 3, follows = up % 3;
    if (aimed == 0 && follows == 1) {
        // Z = X x V with V = (k0, k0, c), then Y = Z x X, both inline.
        wr32(u, rd32(kZero));
        wr32(u + 4, rd32(kZero));
        wr32(u + 8, rd32(up == 1 ? kUnit : kDownUnit));
        wr32(u + 12, 0);
        cross_inline(z, x, u);
        cross_inline(y, z, x);
        return;
    }
    wr32(u, 0);
    wr32(u + 4, 0);
    wr32(u + 8, up <= 2 ? kOne : kMinusOne);
    wr32(u + 12, 0);
    switch (aimed * 3 + follows) {
    case 0 * 3 + 2: cross(y, u, x, ra); cross(z, x, y, ra + 1); break;
    case 1 * 3 + 0: cross(z, u, y, ra); cross(x, y, z, ra + 1); break;
    case 1 * 3 + 2: cross(x, y, u, ra); cross(z, x, y, ra + 1); break;
    case 2 * 3 + 0: cross(y, z, u, ra); cross(x, y, z, ra + 1); break;
    default: cross(x, u, z, ra); cross(y, z, x, ra + 1); break;  // 2 * 3 + 1
    }
}

struct Limits {
    uint32_t high, low;
};

}  // namespace

// ecx model; (world W, parent entry E, part record, point, out R): the
// part's local rotation that aims it at the point, within the look-at
// record's window, as a unit quaternion; R is left alone outside the
// window and for records whose mode and selector make no frame. Pops 20.
void sub_00028FF0() {
    const uint32_t self = g_ecx;
    const uint32_t world = vavodo_arg(0), parent = vavodo_arg(1), part = vavodo_arg(2), point = vavodo_arg(3),
                   out = vavodo_arg(4);
    const uint32_t t = look_at_record(self);
    const uint32_t pos = self + model::kLookAtPoint;
    const uint32_t mark = g_esp;
    // Rows X, Y, Z, the reference U, the frame F, Wi, Ei, M, q, axis and angle.
    const uint32_t x = vavodo_locals(0x1B0, 16), y = x + 0x10, z = x + 0x20, u = x + 0x30, f = x + 0x40,
                   wi = x + 0x80, ei = x + 0xC0, mm = x + 0x100, q = x + 0x140, axis = x + 0x150,
                   angle = x + 0x160, rv = x + 0x170;
    const uint32_t mode = rd8(t + look_at::kMode), up = rd8(t + look_at::kUp);
    const uint32_t aimed = mode % 3;
    const uint32_t primary = aimed == 0 ? x : aimed == 1 ? y : z;
    if (!makes_frame(mode, up)) {
        vavodo_locals_release(mark);
        vavodo_ret(20);
        return;
    }
    if (mode == 0 || mode == 3) {
        const uint32_t from = mode == 0 ? point : pos, to = mode == 0 ? pos : point;
        for (uint32_t i = 0; i < 4; i++)
            wrf(primary + 4 * i, vavodo_f32(static_cast<double>(rdf(from + 4 * i)) - rdf(to + 4 * i)));
    } else {
        g_ecx = mode <= 2 ? point : pos;
        vavodo_call_args(sub_0001BC10, 0x00028FF1, {primary, mode <= 2 ? pos : point});
    }
    aim_rows(mode, up, x, y, z, u, 0x00028FF2);
    for (uint32_t row : {x, y, z}) vavodo_call_args(sub_000FF0C2, 0x00028FF4, {row, row});
    for (uint32_t r = 0; r < 3; r++) {
        const uint32_t src = r == 0 ? x : r == 1 ? y : z;
        guest_copy_words(f + 16 * r, src, 3);
        wr32(f + 16 * r + 12, 0);
    }
    guest_copy_words(f + 48, pos, 3);
    wr32(f + 60, kOne);
    guest_copy_words(wi, world, 16);
    rigid_inverse(wi, 0x00028FF5);
    guest_copy_words(ei, parent, 16);
    rigid_inverse(ei, 0x00028FF6);
    product(mm, f, wi, 0x00028FF7);
    product(mm, mm, ei, 0x00028FF8);
    product(mm, mm, part + part_record::kRestInverse, 0x00028FF9);
    g_ecx = q;
    vavodo_call_args(sub_000F8200, 0x00028FFA, {mm});
    g_ecx = q;
    vavodo_call_args(sub_000F7FA0, 0x00028FFB, {angle, axis});
    const double a = rdf(angle);
    float r[3];
    for (uint32_t i = 0; i < 3; i++) r[i] = vavodo_f32(rdf(axis + 4 * i) * a);
    float phi = 1.0f;
    // The window, z first, each component's high limit before its low.
    const double k = rdf(globals::kLimitScale);
    for (int c = 2; c >= 0; c--) {
        if (r[c] > k * rdf(t + look_at::kHigh + 4 * c) || r[c] < k * rdf(t + look_at::kLow + 4 * c)) {
            vavodo_locals_release(mark);
            vavodo_ret(20);
            return;
        }
    }
    const Limits yz{kClampHighYZ, kClampLowYZ}, xl{kClampHighX, kClampLowX};
    for (int c = 2; c >= 0; c--) {
        const Limits& lim = c == 0 ? xl : yz;
        const double high = k * rdf(lim.high), low = k * rdf(lim.low);
        if (r[c] > high) {
            r[c] = vavodo_f32(high);
        } else if (r[c] < low) {
            r[c] = vavodo_f32(low);
        }
    }
    const float k0 = rdf(kZero);
    if (r[2] == k0 && r[1] == k0 && r[0] == k0) {
        r[0] = 0.0f;
        r[1] = 0.0f;
        r[2] = 1.0f;
        phi = 0.0f;
    }
    for (uint32_t i = 0; i < 3; i++) wrf(rv + 4 * i, r[i]);
    wr32(rv + 12, 0);
    g_ecx = out;
    vavodo_call_args(sub_000F8340, 0x00028FFC, {vavodo_bits(phi), rv});
    g_ecx = out;
    vavodo_call(sub_000F83B0, 0x00028FFD);
    vavodo_locals_release(mark);
    vavodo_ret(20);
}

// ecx model; (Q0, Q1, ticks d, out Qo): Qo moves from Q0 toward Q1 by at
// most the look-at record's rate per tick; pops 16.
void sub_00029970() {
    const uint32_t self = g_ecx;
    const uint32_t q0 = vavodo_arg(0), q1 = vavodo_arg(1), qo = vavodo_arg(3);
    const float d = vavodo_argf(2);
    const uint32_t owner = rd32(rd32(self + model::kNode) + node::kOwner);
    if (rd8(owner + owner::kQuiet) != 0) {
        guest_copy_words(qo, q1, 4);
        vavodo_ret(16);
        return;
    }
    const double rate = rdf(look_at_record(self) + look_at::kRate);
    if (d == rdf(kZero)) {
        guest_copy_words(qo, q1, 4);
        vavodo_ret(16);
        return;
    }
    double s = 0;
    for (uint32_t i = 0; i < 4; i++) {
        const double c = static_cast<double>(rdf(q1 + 4 * i)) - rdf(q0 + 4 * i);
        s += c * c;
    }
    const double dist = std::sqrt(s) / d;
    if (dist > rate) vavodo_call_cdecl(sub_000F84B0, 0x00029971, {q0, q1, vavodo_bits(vavodo_f32(rate / dist)), qo});
    vavodo_ret(16);
}
void sub_00029965() { vavodo_jump(sub_00029970); }  // the jump before the limiter

// ecx model; (palette P, world W): every pose record's frame (rest frame x
// P[p + 1] x W) and its rigid inverse; pops 8.
void sub_00028C30() {
    const uint32_t self = g_ecx, palette_address = vavodo_arg(0), world = vavodo_arg(1);
    const uint32_t set = rd32(self + model::kSet);
    const uint32_t s = block_of(set);
    const uint32_t n = rd16(s + skeleton_block::kPoseCount);
    if (n != 0) {
        const uint32_t src = s + rd32(s + skeleton_block::kPoseSources);
        const uint32_t dst = rd32(self + model::kPoseRecords);
        const uint32_t h = header_of(set);
        const uint32_t parts = h + rd32(h + skeleton_header::kPartRecords);
        const uint32_t mark = g_esp;
        const uint32_t local = vavodo_locals(matrix44::kBytes, 16);
        for (uint32_t k = 0; k < n; k++) {
            const uint32_t p = rd32(src + pose_record::kSourceBytes * k);
            const uint32_t rec = dst + pose_record::kBytes * k;
            guest_copy_words(rec + pose_record::kFrame, parts + part_record::kBytes * p + part_record::kRestFrame, 16);
            product(local, rec, palette::of_part(palette_address, p), 0x00028C31);
            guest_copy_words(rec, local, 16);
            product(local, rec, world, 0x00028C32);
            guest_copy_words(rec, local, 16);
            guest_copy_words(rec + pose_record::kInverse, rec, 16);
            rigid_inverse(rec + pose_record::kInverse, 0x00028C33);
        }
        vavodo_locals_release(mark);
    }
    vavodo_ret(8);
}

// ecx model; (two words not read): the skeleton's bounding box, 16 bytes
// each, into the model's bounds; pops 8.
void sub_00028BB0() {
    const uint32_t self = g_ecx;
    const uint32_t s = block_of(rd32(self + model::kSet));
    guest_copy_words(self + model::kBoundsMin, s + skeleton_block::kBoundsMin, 4);
    guest_copy_words(self + model::kBoundsMax, s + skeleton_block::kBoundsMax, 4);
    vavodo_ret(8);
}
void sub_00028BA7() { vavodo_jump(sub_00028BB0); }  // the jump before the bounds copy
