// The colour of a software-road pixel: the texture stages it reads, fog and
// the register combiners (general stages and the final combiner), with two
// fast paths for the common single-stage products. Runs on the render thread
// and the raster workers at once: it reads the batch's program and stages and
// writes only its own output (and the pixel-dump counter).
#include <cmath>

#include "gpu/pixel_pipeline.h"
#include "runtime/env.h"

// Pixel dumps still wanted. sw3d_diag sets it, and the shading threads count it down together,
// hence the atomic.
std::atomic<int> s_diag_px{0};

namespace {

// Written so that a NaN fails the first comparison and becomes 0; clamp11 likewise turns it into
// -1.
inline float clamp01(float x) { return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f; }
inline float clamp11(float x) { return x > -1.0f ? (x < 1.0f ? x : 1.0f) : -1.0f; }
inline float pos(float x) { return x > 0.0f ? x : 0.0f; }

inline void set4(float* d, const float* s) {
    for (int k = 0; k < 4; k++) d[k] = s[k];
}

// Takes one pixel dump when any are still wanted.
bool take_dump() {
    // A failed exchange reloads n, so the loop tries again with the current count and stops at
    // zero; two threads cannot take the same dump or push the count below zero.
    int n = s_diag_px.load(std::memory_order_relaxed);
    while (n > 0)
        if (s_diag_px.compare_exchange_weak(n, n - 1, std::memory_order_relaxed)) return true;
    return false;
}

// Covers the operations combiner_fast_class admits (0, 2 and 4).
uint32_t op_scale(uint32_t op) { return op == 2 ? 2 : op == 4 ? 4 : 1; }

// Runs one stage on the register file. Every input is read into locals before the first output is
// written, so a stage may write a register it also reads.
void general_stage(const sw_cstage& s, int index, bool mux_msb, sw_regs& R) {
    // Reloaded for each stage, which replaces whatever an earlier stage wrote to registers 1 and
    // 2.
    set4(R.r[1], s_cf0[index]);
    set4(R.r[2], s_cf1[index]);
    float A[3], B[3], C[3], D[3];
    cin_rgb(s.in[0], R, A);
    cin_rgb(s.in[1], R, B);
    cin_rgb(s.in[2], R, C);
    cin_rgb(s.in[3], R, D);
    // The mux reads spare 0's alpha as it stands before this stage writes.
    const float sa = R.r[12][3];
    // Chooses C.D over A.B for both halves, either by alpha reaching 0.5 or by the lowest bit of
    // alpha as a byte. In the second case alpha 1.0 becomes 255, odd, and picks C.D; 0.5 becomes
    // 128, even, and picks A.B.
    bool pick_cd;
    if (mux_msb) {
        pick_cd = sa >= 0.5f;
    } else {
        const float v = clamp11(sa) * 255.0f + 0.5f;  // clamped: a safe conversion
        pick_cd = (static_cast<int>(v) & 1) != 0;
    }
    float ab[3], cd[3], sum[3];
    // A dot product is copied to all three components when its flag is set.
    const float abd = A[0] * B[0] + A[1] * B[1] + A[2] * B[2];
    const float cdd = C[0] * D[0] + C[1] * D[1] + C[2] * D[2];
    for (int k = 0; k < 3; k++) {
        ab[k] = s.ab_dot ? abd : A[k] * B[k];
        cd[k] = s.cd_dot ? cdd : C[k] * D[k];
    }
    for (int k = 0; k < 3; k++) {
        // The sum must use the raw products, before their own output operation. With both products
        // 0.8 and operation 1 it is 1.6 - 0.5 = 1.1, clamped to 1; adding the finished 0.3 values
        // would give 0.1.
        sum[k] = s.c_mux ? (pick_cd ? cd[k] : ab[k]) : ab[k] + cd[k];
        ab[k] = output_op(ab[k], s.c_op);
        cd[k] = output_op(cd[k], s.c_op);
        sum[k] = output_op(sum[k], s.c_op);
    }
    const float aA = cin_alpha(s.in[4], R), aB = cin_alpha(s.in[5], R), aC = cin_alpha(s.in[6], R),
                aD = cin_alpha(s.in[7], R);
    float a_ab = aA * aB, a_cd = aC * aD;
    float a_sum = s.a_mux ? (pick_cd ? a_cd : a_ab) : a_ab + a_cd;
    a_ab = output_op(a_ab, s.a_op);
    a_cd = output_op(a_cd, s.a_op);
    a_sum = output_op(a_sum, s.a_op);
    // Destination 0 discards the result, which also keeps register 0 at the zero that zero_input
    // relies on.
    auto rgb_to = [&](uint8_t dst, const float* v, bool blue_to_alpha) {
        if (!dst) return;
        for (int k = 0; k < 3; k++) R.r[dst][k] = v[k];
        if (blue_to_alpha) R.r[dst][3] = v[2];
    };
    // The order settles clashes: the sum overwrites a product sent to the same register, and the
    // alpha half, written last, overrides an alpha copied from blue.
    rgb_to(s.c_ab_dst, ab, s.c_ab_blue);
    rgb_to(s.c_cd_dst, cd, s.c_cd_blue);
    rgb_to(s.c_sum_dst, sum, false);
    if (s.a_ab_dst) R.r[s.a_ab_dst][3] = a_ab;
    if (s.a_cd_dst) R.r[s.a_cd_dst][3] = a_cd;
    if (s.a_sum_dst) R.r[s.a_sum_dst][3] = a_sum;
}

void final_combiner(const sw_cprog& p, sw_regs& R, float out[4]) {
    set4(R.r[1], s_ff0);
    set4(R.r[2], s_ff1);
    // Register 15 must be filled before A to D are read, since any of them may name it.
    if (p.reads_ef) {
        float E[3], F[3];
        cin_rgb(p.fin[4], R, E);
        cin_rgb(p.fin[5], R, F);
        for (int k = 0; k < 3; k++) R.r[15][k] = E[k] * F[k];
    }
    // Register 14 is spare 0 plus the second interpolated colour, capped at 1 on request; it too
    // must be ready before the inputs are read.
    for (int k = 0; k < 3; k++) {
        const float v = R.r[12][k] + R.r[5][k];
        R.r[14][k] = p.clamp_sum && v > 1.0f ? 1.0f : v;
    }
    float A[3], B[3], C[3], D[3];
    cin_rgb(p.fin[0], R, A);
    cin_rgb(p.fin[1], R, B);
    cin_rgb(p.fin[2], R, C);
    cin_rgb(p.fin[3], R, D);
    // D + A.B + (1 - A).C: A 0.25, B 1, C 0 and D 0.5 give 0.75. A is clamped first so the two
    // weights stay within 0 and 1.
    for (int k = 0; k < 3; k++) {
        const float a = clamp01(A[k]);
        out[k] = clamp01(D[k] + a * B[k] + (1.0f - a) * C[k]);
    }
    out[3] = clamp01(cin_alpha(p.fin[6], R));
}

void dump_pixel(const float in[SW_PIX_FLOATS], const sw_regs& R) {
    const float* t0 = R.r[8];
    const float* t1 = R.r[9];
    const float* r0 = R.r[12];
    const float* r1 = R.r[13];
    mk_dbg("  [PXDIAG] V0 %.3f %.3f %.3f %.3f V1 %.3f %.3f %.3f %.3f T0 %.3f %.3f %.3f %.3f T1 %.3f %.3f %.3f %.3f "
           "R0 %.3f %.3f %.3f %.3f R1 %.3f %.3f %.3f %.3f uv0 %.3f %.3f\n",
           in[0], in[1], in[2], in[3], in[4], in[5], in[6], in[7], t0[0], t0[1], t0[2], t0[3], t1[0], t1[1], t1[2],
           t1[3], r0[0], r0[1], r0[2], r0[3], r1[0], r1[1], r1[2], r1[3], in[9], in[10]);
}

}  // namespace

// For x = 0.75 mappings 0 to 7 give 0.75, 0.25, 0.5, -0.5, 0.25, -0.25, 0.75 and -0.75. Mappings 6
// and 7 alone let a negative input through with its size kept.
float map_input(float x, uint32_t mapping) {
    switch (mapping & 7) {
        case 0: return pos(x);
        case 1: return 1.0f - clamp01(x);
        case 2: return 2.0f * pos(x) - 1.0f;
        case 3: return 1.0f - 2.0f * pos(x);
        case 4: return pos(x) - 0.5f;
        case 5: return 0.5f - pos(x);
        case 6: return x;
        default: return -x;
    }
}

// Operations without a case leave the value as it is, and the clamp to -1..1 applies to each of
// them. Operation 3 turns 0.75 into 0.5.
float output_op(float x, uint32_t op) {
    switch (op) {
        case 1: x = x - 0.5f; break;
        case 2: x = 2.0f * x; break;
        case 3: x = 2.0f * (x - 0.5f); break;
        case 4: x = 4.0f * x; break;
        case 6: x = x / 2.0f; break;
        default: break;
    }
    return clamp11(x);
}

void cin_rgb(const sw_cin& in, const sw_regs& regs, float out[3]) {
    const float* r = regs.r[in.reg & 15];
    for (int k = 0; k < 3; k++) out[k] = map_input(in.alpha ? r[3] : r[k], in.map);
}

// Without the alpha flag the alpha half reads the register's blue component, not its alpha.
float cin_alpha(const sw_cin& in, const sw_regs& regs) {
    const float* r = regs.r[in.reg & 15];
    return map_input(in.alpha ? r[3] : r[2], in.map);
}

// Returns 1 (no fog) to 0 (full fog) for fog coordinate c. In the default linear mode p0 = 2 and
// p1 = -0.5 at c = 1 give 0.5.
float fog_factor(float c) {
    if (!s_3d.fog_enable) return 1.0f;
    const float p0 = s_3d.fog_params[0], p1 = s_3d.fog_params[1];
    float f;
    switch (s_3d.fog_mode) {
        case 0x800: f = std::exp2(16.0f * c * p1) + p0 - 1.5f; break;
        case 0x802: f = std::exp2(16.0f * std::fabs(c) * p1) + p0 - 1.5f; break;
        case 0x801:
        case 0x803: f = std::exp2(-32.0f * c * c * p1 * p1) + p0 - 1.5f; break;
        case 0x804: f = std::fabs(c) * p1 + p0 - 1.0f; break;
        default: f = c * p1 + p0 - 1.0f; break;
    }
    return clamp01(f);
}

// The input floats are the first colour (0-3), the second colour (4-7), the fog coordinate (8) and
// four coordinates per texture stage from 9 on. A caller passing cls 0 gets the general stages
// whatever the program's own class.
void sw3d_combine_as(const float in[SW_PIX_FLOATS], float out[4], uint32_t cls) {
    sw_regs R{};
    for (int i = 0; i < 4; i++)
        if (s_tex_used[i]) sw3d_sample(i, &in[9 + 4 * i], R.r[8 + i]);
    // With no combiner state set the result is texture 0 times the first colour, or that colour
    // alone, without fog or clamping.
    if (!s_3d.combiners_set) {
        for (int k = 0; k < 4; k++) out[k] = s_stage[0].enabled ? R.r[8][k] * in[k] : in[k];
        return;
    }
    for (int k = 0; k < 3; k++) R.r[3][k] = s_fogc[k];
    R.r[3][3] = fog_factor(in[8]);
    set4(R.r[4], &in[0]);
    set4(R.r[5], &in[4]);
    // Spare 0 starts with texture 0's alpha, which the first stage's mux or inputs may read.
    R.r[12][3] = R.r[8][3];

    // Both classes have C and D zero and an output that is a pure scale, so one clamped product
    // per half replaces the stage and the final combiner.
    if (cls == 1 || cls == 2) {
        const sw_cstage& s = s_cp.st[0];
        set4(R.r[1], s_cf0[0]);
        set4(R.r[2], s_cf1[0]);
        float A[3], B[3];
        cin_rgb(s.in[0], R, A);
        cin_rgb(s.in[1], R, B);
        const float cs = static_cast<float>(op_scale(s.c_op)), as = static_cast<float>(op_scale(s.a_op));
        for (int k = 0; k < 3; k++) out[k] = clamp01(A[k] * B[k] * cs);
        out[3] = clamp01(cin_alpha(s.in[4], R) * cin_alpha(s.in[5], R) * as);
        // Fog weighs the already clamped product: factor 1 keeps it, factor 0 leaves the fog
        // colour.
        if (cls == 2) {
            const float f = R.r[3][3];
            for (int k = 0; k < 3; k++) out[k] = clamp01(0.0f + f * out[k] + (1.0f - f) * s_fogc[k]);
        }
        return;
    }

    const uint32_t n = s_cp.stages < 8 ? s_cp.stages : 8;
    for (uint32_t i = 0; i < n; i++) general_stage(s_cp.st[i], static_cast<int>(i), s_cp.mux_msb != 0, R);
    // Taken between the general stages and the final combiner, so the dump shows the registers the
    // latter starts from.
    if (take_dump()) dump_pixel(in, R);
    if (s_cp.final_on) {
        final_combiner(s_cp, R, out);
    } else {
        for (int k = 0; k < 4; k++) out[k] = clamp01(R.r[12][k]);
    }
}

void sw3d_combine(const float in[SW_PIX_FLOATS], float out[4]) {
    sw3d_combine_as(in, out, s_cp.fast);
}
