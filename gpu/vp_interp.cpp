// The NV2A vertex-program machine on the processor: the instruction decoder,
// the interpreter on the decoded record and on the raw microcode, the
// fixed-function transform and the per-vertex transform.
#include <cmath>
#include <cstring>

#include "gpu/sw3d.h"
#include "runtime/env.h"

// Each vertex goes down one of two roads picked by s_3d.exec_mode: 2 runs the guest's microcode,
// anything else multiplies the position by the composite matrix. vpd_refresh keeps a decoded copy
// of the microcode, which vp_run_decoded replays for each vertex, while vp_run decodes the live
// words at every step; both use the same exec. A fetch_plan settles beforehand how attributes are
// read, and both roads fill the same layout of position, two colours, fog and four texture
// coordinates. sw3d_transform_many is the batch form of the matrix road and relies on
// sw3d_transform_many_ready having said yes. The decoded program, constants and slow switch are
// globals, so they must be settled before vertices are shared between threads.
vpd_instr s_vpd[NV2A_PROGRAM_SLOTS];
// The raw words s_vpd was decoded from, with entry 0 standing for the program's start slot;
// vpd_refresh compares them with the live program to see whether decoding can be skipped.
uint32_t s_vpd_src[NV2A_PROGRAM_SLOTS][4];
// s_vpd_cwrite is 1 when a decoded instruction writes to the constants. gpu_transform_all then
// keeps the draw on one thread, since the vertices would be changing constants that the others
// read.
uint32_t s_vpd_len, s_vpd_start, s_vpd_rev, s_vpd_cwrite;

// Splits one instruction into its two halves, MAC and ILU, and their shared operands and
// destinations. The first word, w[0], takes no part. In the write masks the highest of the four
// bits stands for x.
void vpd_decode(const uint32_t w[4], vpd_instr* o) {
    const uint32_t d1 = w[1], d2 = w[2], d3 = w[3];
    o->mac = (d1 >> 21) & 0xF;
    o->ilu = (d1 >> 25) & 7;
    o->mac_mask = (d3 >> 24) & 0xF;
    o->out_reg = (d3 >> 20) & 0xF;
    o->ilu_mask = (d3 >> 16) & 0xF;
    o->out_mask = (d3 >> 12) & 0xF;
    o->out_bank = (d3 >> 11) & 1;
    o->out_addr = (d3 >> 3) & 0xFF;
    o->out_ilu = (d3 >> 2) & 1;
    o->final_flag = d3 & 1;
    // The relative flag, the input register number and the constant number exist once per
    // instruction, so the three operands share them: two operands of kind 2 necessarily read the
    // same input.
    const uint8_t rel = (d3 >> 1) & 1, input = (d1 >> 9) & 0xF;
    const int16_t cidx = static_cast<int16_t>((d1 >> 13) & 0xFF);
    auto set = [&](vpd_operand& op, uint32_t kind, uint32_t reg, uint32_t neg, uint32_t sx, uint32_t sy, uint32_t sz,
                   uint32_t sw) {
        op.kind = static_cast<uint8_t>(kind);
        // A kind 2 operand takes the shared input number; its own register field is ignored.
        op.reg = static_cast<uint8_t>(kind == 2 ? input : reg);
        op.neg = static_cast<uint8_t>(neg);
        op.rel = rel;
        op.swz[0] = static_cast<uint8_t>(sx);
        op.swz[1] = static_cast<uint8_t>(sy);
        op.swz[2] = static_cast<uint8_t>(sz);
        op.swz[3] = static_cast<uint8_t>(sw);
        op.cidx = cidx;
    };
    set(o->op[0], (d2 >> 26) & 3, (d2 >> 28) & 0xF, (d1 >> 8) & 1, (d1 >> 6) & 3, (d1 >> 4) & 3, (d1 >> 2) & 3, d1 & 3);
    set(o->op[1], (d2 >> 11) & 3, (d2 >> 13) & 0xF, (d2 >> 25) & 1, (d2 >> 23) & 3, (d2 >> 21) & 3, (d2 >> 19) & 3,
        (d2 >> 17) & 3);
    set(o->op[2], (d3 >> 28) & 3, ((d2 & 3) << 2) | ((d3 >> 30) & 3), (d2 >> 10) & 1, (d2 >> 8) & 3, (d2 >> 6) & 3,
        (d2 >> 4) & 3, (d2 >> 2) & 3);
}

// Has to run after the program or its start slot changes and before vp_run_decoded is used,
// because that one never looks at the live words.
void vpd_refresh() {
    const uint32_t start = s_3d.program_start;
    // The sum is tested before memcmp so that the comparison stays inside the program array. A
    // length of 0 means nothing is decoded yet and never counts as the same.
    bool same = start == s_vpd_start && s_vpd_len && start + s_vpd_len <= NV2A_PROGRAM_SLOTS &&
                memcmp(s_vpd_src, s_3d.program[start], 16 * s_vpd_len) == 0;
    if (same) return;
    s_vpd_cwrite = 0;
    uint32_t n = 0;
    for (uint32_t i = start; i < NV2A_PROGRAM_SLOTS; i++) {
        vpd_instr& d = s_vpd[n];
        vpd_decode(s_3d.program[i], &d);
        memcpy(s_vpd_src[n], s_3d.program[i], 16);
        n++;
        // Judged by bank and mask alone, so a write whose address exec would drop still sets the
        // flag; that costs only the sharing of the draw.
        if (!d.out_bank && d.out_mask) s_vpd_cwrite = 1;
        if (d.final_flag) break;
    }
    s_vpd_start = start;
    // Without a final flag the program ends at the last slot. A start slot past the end leaves
    // length 0: vp_run_decoded then executes nothing and the outputs keep their starting values.
    s_vpd_len = n;
    s_vpd_rev++;
}

namespace {

// The state of one run over one vertex. `io` is borrowed from the caller; `r` holds the
// temporaries, of which r[12] stays unused because that number reads output 0 instead; `a0` is the
// offset for relative constants.
struct machine {
    vp_regs* io;
    float r[16][4];
    int a0;
};

// An index outside the table reads as (0, 0, 0, 1). Relative addressing makes this reachable:
// constant 2 with a0 at -5 asks for index -3.
inline void constant(int idx, float out[4]) {
    if (idx < 0 || idx >= static_cast<int>(NV2A_CONSTANT_SLOTS)) {
        out[0] = out[1] = out[2] = 0.0f;
        out[3] = 1.0f;
        return;
    }
    memcpy(out, s_3d.constants[idx], 16);
}

// The swizzle picks components first and the sign is applied to what was picked. With v = (1, 2,
// 3, 4), swizzle 3, 3, 0, 1 and the negate bit, the result is (-4, -4, -1, -2). Kind 0 yields the
// preset (0, 0, 0, 1), swizzled likewise.
inline void read_src(const machine& m, const vpd_operand& op, float out[4]) {
    float v[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    switch (op.kind) {
        // Register 12 is a window on output 0, which lets a program read back the position it has
        // written so far.
        case 1: memcpy(v, op.reg == 12 ? m.io->o[0] : m.r[op.reg], 16); break;
        case 2: memcpy(v, m.io->v[op.reg], 16); break;
        case 3: constant(op.cidx + (op.rel ? m.a0 : 0), v); break;
        default: break;
    }
    for (int i = 0; i < 4; i++) out[i] = op.neg ? -v[op.swz[i]] : v[op.swz[i]];
}

// Bit 3 of the mask is x and bit 0 is w: mask 10 (binary 1010) writes x and z and leaves y and w
// as they were.
inline void masked(float dst[4], const float src[4], uint32_t mask) {
    for (int i = 0; i < 4; i++)
        if (mask & (8u >> i)) dst[i] = src[i];
}

// Reciprocal with its magnitude held between the two limits, so zero gives a large finite number
// instead of infinity. The sign comes from x itself, which keeps -0 negative.
inline float rcc(float x) {
    float r = 1.0f / x;
    float mag = std::fabs(r);
    if (!(mag >= 5.42101e-20f)) mag = 5.42101e-20f;  // NaN lands here too
    if (mag > 1.884467e+19f) mag = 1.884467e+19f;
    return std::signbit(x) ? -mag : mag;
}

// All three operands are read before anything is written. An instruction may therefore overwrite
// its own source, and its MAC and ILU halves both see the registers as they were before it. The
// ILU half works on the third operand only.
void exec(machine& m, const vpd_instr& d) {
    float a[4], b[4], c[4];
    read_src(m, d.op[0], a);
    read_src(m, d.op[1], b);
    read_src(m, d.op[2], c);
    float mac[4] = {0, 0, 0, 0}, ilu[4] = {0, 0, 0, 0};
    switch (d.mac) {
        case 1: memcpy(mac, a, 16); break;
        case 2: for (int i = 0; i < 4; i++) mac[i] = a[i] * b[i]; break;
        // The addition takes the first and third operands; the second is not used.
        case 3: for (int i = 0; i < 4; i++) mac[i] = a[i] + c[i]; break;
        case 4: for (int i = 0; i < 4; i++) mac[i] = a[i] * b[i] + c[i]; break;
        case 5: { float t = a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; mac[0] = mac[1] = mac[2] = mac[3] = t; break; }
        // A three-term dot product plus b's w, as if a's w were 1: a = (1, 2, 3) and b = (1, 1, 1,
        // 5) give 6 + 5 = 11 in all four components.
        case 6: { float t = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + b[3]; mac[0] = mac[1] = mac[2] = mac[3] = t; break; }
        case 7: { float t = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3]; mac[0] = mac[1] = mac[2] = mac[3] = t; break; }
        // Builds a distance vector: with d² in a's y and z and 1/d in b's y and w, the result is
        // (1, d, d², 1/d).
        case 8: mac[0] = 1.0f; mac[1] = a[1] * b[1]; mac[2] = a[2]; mac[3] = b[3]; break;
        case 9: for (int i = 0; i < 4; i++) mac[i] = a[i] < b[i] ? a[i] : b[i]; break;
        case 10: for (int i = 0; i < 4; i++) mac[i] = a[i] > b[i] ? a[i] : b[i]; break;
        case 11: for (int i = 0; i < 4; i++) mac[i] = a[i] < b[i] ? 1.0f : 0.0f; break;
        case 12: for (int i = 0; i < 4; i++) mac[i] = a[i] >= b[i] ? 1.0f : 0.0f; break;
        // This operation sets only the address register; `mac` stays zero and is kept out of the
        // temporaries below.
        case 13: {
            // The small bias absorbs rounding: 2.9995 becomes 3.0005 and selects 3, where a plain
            // floor would select 2 and so the wrong constant.
            float f = std::floor(a[0] + 0.001f);
            // Converting a float outside the int range is undefined in C++, so such values give 0.
            // NaN fails both comparisons and gives 0 too.
            m.a0 = f >= -2147483648.0f && f < 2147483648.0f ? static_cast<int>(f) : 0;
            break;
        }
        default: break;
    }
    const float x = c[0];
    switch (d.ilu) {
        case 1: memcpy(ilu, c, 16); break;
        case 2: ilu[0] = ilu[1] = ilu[2] = ilu[3] = 1.0f / x; break;
        case 3: ilu[0] = ilu[1] = ilu[2] = ilu[3] = rcc(x); break;
        case 4: ilu[0] = ilu[1] = ilu[2] = ilu[3] = 1.0f / std::sqrt(std::fabs(x)); break;
        // For x = 2.5 this gives (4, 0.5, about 5.657, 1): the power of the whole part, the
        // fraction, the full power and 1.
        case 5: {
            float f = std::floor(x);
            ilu[0] = std::exp2(f);
            ilu[1] = x - f;
            ilu[2] = std::exp2(x);
            ilu[3] = 1.0f;
            break;
        }
        case 6:
            // Zero is taken apart because the general path would divide 0 by exp2(-infinity),
            // which is 0 as well, and put NaN in y.
            if (x == 0.0f) {
                ilu[0] = ilu[2] = -INFINITY;
                ilu[1] = ilu[3] = 1.0f;
            } else {
                // For x = 10 the logarithm is about 3.32, so the result is (3, 10 / 8 = 1.25,
                // 3.32, 1). The sign of x is dropped.
                float l = std::log2(std::fabs(x)), e = std::floor(l);
                ilu[0] = e;
                ilu[1] = std::fabs(x) / std::exp2(e);
                ilu[2] = l;
                ilu[3] = 1.0f;
            }
            break;
        // Lighting coefficients from x, y and the power in w: (0.5, 0.5, any, 2) gives (1, 0.5,
        // 0.25, 1). When x is not above 0 the third component is 0 whatever y holds.
        case 7: {
            float p = c[3];
            if (p < -127.9961f) p = -127.9961f;
            if (p > 127.9961f) p = 127.9961f;
            ilu[0] = 1.0f;
            ilu[1] = x > 0 ? x : 0.0f;
            ilu[2] = x > 0 ? std::pow(c[1] > 0 ? c[1] : 0.0f, p) : 0.0f;
            ilu[3] = 1.0f;
            break;
        }
        default: break;
    }
    // An idle MAC half must not write, or its zeros would wipe the register. Writes to register 12
    // are dropped here, since output 0 is written through the output path below.
    if (d.mac && d.mac != 13 && d.mac_mask && d.out_reg != 12) masked(m.r[d.out_reg], mac, d.mac_mask);
    if (d.ilu && d.ilu_mask) {
        // When both halves work, the ILU result goes to r1 whatever out_reg says; only an ILU
        // working alone uses out_reg. If out_reg is also 1, the ILU lands second and wins the
        // components both masks name.
        if (d.mac)
            masked(m.r[1], ilu, d.ilu_mask);
        else if (d.out_reg != 12)
            masked(m.r[d.out_reg], ilu, d.ilu_mask);
    }
    // The output write has its own mask and happens independently of the temporaries. If the half
    // picked by out_ilu is idle, the masked components are set to 0.
    if (d.out_mask) {
        const float* v = d.out_ilu ? ilu : mac;
        if (d.out_bank) {
            if (d.out_addr <= 12) masked(m.io->o[d.out_addr], v, d.out_mask);
        } else if (d.out_addr < NV2A_CONSTANT_SLOTS) {
            float cv[4];
            // Components outside the mask keep their old value. The new constant outlives this
            // vertex: later instructions and later vertices read it, so the vertices' order
            // matters.
            memcpy(cv, s_3d.constants[d.out_addr], 16);
            masked(cv, v, d.out_mask);
            memcpy(s_3d.constants[d.out_addr], cv, 16);
        }
    }
}

// Every run starts from zeroed temporaries and preset outputs, so nothing leaks from one vertex to
// the next except constants the program wrote.
void machine_start(machine& m, vp_regs* io) {
    m.io = io;
    memset(m.r, 0, sizeof m.r);
    m.a0 = 0;
    for (auto& o : io->o) {
        o[0] = o[1] = o[2] = 0.0f;
        o[3] = 1.0f;
    }
    // Output 3, the first colour, starts as opaque white; the second colour keeps (0, 0, 0, 1).
    io->o[3][0] = io->o[3][1] = io->o[3][2] = 1.0f;
}

// Plain variables without locking: gpu_transform_all primes them before handing out chunks, so the
// workers find the flag set and only read.
bool s_vp_slow_read;
bool s_vp_slow;

}  // namespace

// Works without vpd_refresh, at the price of decoding each instruction again for each vertex.
void vp_run(vp_regs* io) {
    machine m;
    machine_start(m, io);
    for (uint32_t i = s_3d.program_start; i < NV2A_PROGRAM_SLOTS; i++) {
        vpd_instr d;
        vpd_decode(s_3d.program[i], &d);
        exec(m, d);
        if (d.final_flag) break;
    }
}

// Trusts s_vpd to match the loaded program; the flag test repeats the end that vpd_refresh already
// found.
void vp_run_decoded(vp_regs* io) {
    machine m;
    machine_start(m, io);
    for (uint32_t i = 0; i < s_vpd_len; i++) {
        exec(m, s_vpd[i]);
        if (s_vpd[i].final_flag) break;
    }
}

// The comparison with 0 comes first and is false for NaN, so NaN becomes 0.
static inline float clamp01(float x) {
    return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
}

void vp_settings_prime() {
    if (!s_vp_slow_read) {
        s_vp_slow = vavodo_cgetenv("VAVODO_VP_SLOW") != nullptr;
        s_vp_slow_read = true;
    }
}

// For a single vertex with no draw around it: fetch_plan_each marks the attributes for checking at
// each fetch, so the index need not lie in a range examined earlier.
int sw3d_transform(uint32_t index, sw_vert* out) {
    fetch_plan each;
    fetch_plan_each(&each);
    return sw3d_transform_planned(each, index, out);
}

// Returns 0 when x, y or w is not finite; z is not tested. `out` may already be partly or wholly
// written by then. For attributes the plan reads in place, the index must lie within the range the
// plan was built for.
int sw3d_transform_planned(const fetch_plan& plan, uint32_t index, sw_vert* out) {
    vp_settings_prime();
    float* f = out->f;
    if (s_3d.exec_mode == 2) {
        vp_regs io;
        // All 16 attributes are fetched, since the program may read whichever it likes.
        for (uint32_t i = 0; i < 16; i++) fetch_planned(plan, i, index, io.v[i]);
        if (s_vp_slow)
            vp_run(&io);
        else
            vp_run_decoded(&io);
        const float* p = io.o[0];
        if (!std::isfinite(p[3]) || !std::isfinite(p[0]) || !std::isfinite(p[1])) return 0;
        // Multiplied by w so that a later division by w gives the program's values back: x = 320
        // with w = 2 is stored as 640. The matrix road stores its undivided products in the same
        // places.
        f[0] = p[0] * p[3];
        f[1] = p[1] * p[3];
        f[2] = p[2] * p[3];
        f[3] = p[3];
        memcpy(f + 4, io.o[3], 16);
        memcpy(f + 8, io.o[4], 16);
        f[12] = io.o[5][0];
        for (int t = 0; t < 4; t++) memcpy(f + 13 + 4 * t, io.o[9 + t], 16);
    } else {
        // The fixed function reads position, the two colours, fog and the
        // four texture coordinates: the plan's stand-ins first, then what
        // the inputs that fetch something read over them.
        float in[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        if (plan.ff_position) fetch_into(plan, 0, index, in);
        // Row j of the composite matrix holds the coefficients of output
        // component j, as the graphics library sends it (its model-view-
        // projection product, transposed); the plan keeps it by columns so
        // that the four outputs are worked out side by side, each with the
        // same products and sums in the same order (x, y, z, w terms).
        float r[4];
        for (int j = 0; j < 4; j++) r[j] = in[0] * plan.ff_columns[0][j];
        for (int j = 0; j < 4; j++) r[j] = r[j] + in[1] * plan.ff_columns[1][j];
        for (int j = 0; j < 4; j++) r[j] = r[j] + in[2] * plan.ff_columns[2][j];
        for (int j = 0; j < 4; j++) r[j] = r[j] + in[3] * plan.ff_columns[3][j];
        memcpy(f, r, sizeof r);
        // A zero w becomes 1 so that dividing by it stays possible.
        if (f[3] == 0.0f) f[3] = 1.0f;
        // Fills everything after the position, floats 4 to 28, before the fetches, because an
        // attribute with fewer than four components leaves the rest of its slot untouched.
        memcpy(f + 4, plan.ff_rest, sizeof plan.ff_rest);
        for (uint32_t j = 0; j < plan.ff_fetch_n; j++) {
            const uint32_t k = plan.ff_fetch[j];
            if (k == 5) {
                // Fog owns a single float, but a fetch can write four. Reading into a local array
                // keeps the first texture coordinate, which starts at float 13, from being
                // overwritten.
                float fog[4] = {0.0f, 0.0f, 0.0f, 1.0f};
                fetch_into(plan, k, index, fog);
                f[12] = fog[0];
            } else {
                // Maps an attribute to its place: 3 and 4 go to floats 4 and 8, 9 to 12 go to
                // floats 13, 17, 21 and 25.
                fetch_into(plan, k, index, f + (k <= 4 ? 4 * (k - 2) : 13 + 4 * (k - 9)));
            }
        }
        if (!std::isfinite(f[3]) || !std::isfinite(f[0]) || !std::isfinite(f[1])) return 0;
        if (!plan.ff_clamp) return 1;
    }
    // The colours, clamped in a local copy (the loop then works on all
    // eight at once).
    float c[8];
    memcpy(c, f + 4, sizeof c);
    for (float& x : c) x = clamp01(x);
    memcpy(f + 4, c, sizeof c);
    return 1;
}

// The batch reads guest memory in place with no test per vertex, so an input that still needs one
// rules it out, as does a vertex program. The caller then has to go vertex by vertex.
bool sw3d_transform_many_ready(const fetch_plan& plan) {
    if (s_3d.exec_mode == 2) return false;
    if (plan.ff_position && plan.op[0] == fetch_plan::OP_CHECKED) return false;
    for (uint32_t j = 0; j < plan.ff_fetch_n; j++)
        if (plan.op[plan.ff_fetch[j]] == fetch_plan::OP_CHECKED) return false;
    return true;
}

namespace {

// One input of the fixed function for every vertex of the list: the
// attribute's operation chosen once, then a loop that only copies or
// converts. Each vertex gets what fetch_into writes over its stand-ins.
template <class Dst>
void fetch_column(const fetch_plan& plan, uint32_t k, const uint32_t* indices, uint32_t n, Dst dst) {
    const uint8_t* base = reinterpret_cast<const uint8_t*>(plan.base[k]);
    // Held in 64 bits so that index times stride does not wrap at 32.
    const uint64_t stride = plan.stride[k];
    auto src = [&](uint32_t i) { return base + indices[i] * stride; };
    switch (plan.op[k]) {
        case fetch_plan::OP_FLOAT1:
            for (uint32_t i = 0; i < n; i++) memcpy(dst(i), src(i), 4);
            break;
        case fetch_plan::OP_FLOAT2:
            for (uint32_t i = 0; i < n; i++) memcpy(dst(i), src(i), 8);
            break;
        case fetch_plan::OP_FLOAT3:
            for (uint32_t i = 0; i < n; i++) memcpy(dst(i), src(i), 12);
            break;
        case fetch_plan::OP_FLOAT4:
            for (uint32_t i = 0; i < n; i++) memcpy(dst(i), src(i), 16);
            break;
        case fetch_plan::OP_COLOUR:
            for (uint32_t i = 0; i < n; i++) attr_decode(0, 4, src(i), dst(i));
            break;
        case fetch_plan::OP_OTHER:
            for (uint32_t i = 0; i < n; i++) attr_decode(plan.type[k], plan.n[k], src(i), dst(i));
            break;
        default: break;
    }
}

// Float `k` of an attribute.
inline float component(const uint8_t* at, int k) {
    float v;
    // Copied byte-wise because a guest stride or offset need not be a multiple of 4.
    memcpy(&v, at + 4 * k, sizeof v);
    return v;
}

// Rows of a 4 x 4 block to columns: the four vertices' positions to each
// component of all four, and back.
typedef float v4f __attribute__((vector_size(16)));
// The first four shuffles interleave pairs, ab_lo being a0 b0 a1 b1, and the last four join them,
// r0 being a0 b0 c0 d0. Applying it twice restores the input.
inline void transpose(v4f a, v4f b, v4f c, v4f d, v4f& r0, v4f& r1, v4f& r2, v4f& r3) {
    const v4f ab_lo = __builtin_shufflevector(a, b, 0, 4, 1, 5);
    const v4f cd_lo = __builtin_shufflevector(c, d, 0, 4, 1, 5);
    const v4f ab_hi = __builtin_shufflevector(a, b, 2, 6, 3, 7);
    const v4f cd_hi = __builtin_shufflevector(c, d, 2, 6, 3, 7);
    r0 = __builtin_shufflevector(ab_lo, cd_lo, 0, 1, 4, 5);
    r1 = __builtin_shufflevector(ab_lo, cd_lo, 2, 3, 6, 7);
    r2 = __builtin_shufflevector(ab_hi, cd_hi, 0, 1, 4, 5);
    r3 = __builtin_shufflevector(ab_hi, cd_hi, 2, 3, 6, 7);
}

}  // namespace

// Results go to the cache entry given by the low 16 bits of the index, so indices 5 and 65541
// share entry 5 and the later one in the list wins. The return value says whether all vertices
// passed the finite test and whether all have w above SW_NEAR_W.
uint32_t sw3d_transform_many(const fetch_plan& plan, const uint32_t* indices, uint32_t n, const vertex_out& out) {
    // The position and the matrix, four vertices at a time (one in each
    // lane) and the last few one by one; the outputs after the position
    // start as the plan's stand-ins. `fetch` gives the position read over
    // (0, 0, 0, 1), its operation chosen once for the list; the float
    // formats read each component on its own, straight into a register.
    typedef float v4f __attribute__((vector_size(16)));
    typedef int32_t v4i __attribute__((vector_size(16)));
    const v4i kExponent = {0x7F800000, 0x7F800000, 0x7F800000, 0x7F800000};
    v4f columns[4];
    memcpy(columns, plan.ff_columns, sizeof columns);
    float rest[SW_VERT_FLOATS - 4];
    memcpy(rest, plan.ff_rest, sizeof rest);
    // The coefficients again, each in all four lanes, for four vertices at
    // a time (one in each lane).
    v4f spread[4][4];
    for (int k = 0; k < 4; k++)
        for (int j = 0; j < 4; j++) {
            const float c = plan.ff_columns[k][j];
            spread[k][j] = v4f{c, c, c, c};
        }
    const v4f kOne = {1.0f, 1.0f, 1.0f, 1.0f};
    const v4f kNearW = {SW_NEAR_W, SW_NEAR_W, SW_NEAR_W, SW_NEAR_W};
    sw_vert* const cache = out.cache;
    uint8_t* const ok = out.ok;
    float(*const proj)[2] = out.proj;
    uint32_t* const rest_id = out.rest_id;
    const uint32_t rest_now = out.rest;
    // The stand-ins of an entry, unless it already holds them.
    auto put_rest = [&](uint32_t e, float* f) {
        if (rest_id) {
            if (rest_id[e] == rest_now) return;
            rest_id[e] = rest_now;
        }
        memcpy(f + 4, rest, sizeof rest);
    };
    // Gathered over the whole list as lane masks; one set lane anywhere withdraws the matching
    // flag from the answer.
    v4i any_bad = {0, 0, 0, 0}, any_behind = {0, 0, 0, 0};
    auto rows = [&](auto fetch) {
        uint32_t i = 0;
        for (; i + 4 <= n; i += 4) {
            const v4f p0 = fetch(indices[i]), p1 = fetch(indices[i + 1]);
            const v4f p2 = fetch(indices[i + 2]), p3 = fetch(indices[i + 3]);
            v4f x, y, z, w;
            transpose(p0, p1, p2, p3, x, y, z, w);
            // Output j of the four vertices: in each lane the products and
            // sums of the vertex-by-vertex loop below, in its order.
            const v4f o0 = ((x * spread[0][0] + y * spread[1][0]) + z * spread[2][0]) + w * spread[3][0];
            const v4f o1 = ((x * spread[0][1] + y * spread[1][1]) + z * spread[2][1]) + w * spread[3][1];
            const v4f o2 = ((x * spread[0][2] + y * spread[1][2]) + z * spread[2][2]) + w * spread[3][2];
            v4f o3 = ((x * spread[0][3] + y * spread[1][3]) + z * spread[2][3]) + w * spread[3][3];
            v4i wbits, xbits, ybits, one;
            memcpy(&wbits, &o3, sizeof wbits);
            memcpy(&one, &kOne, sizeof one);
            // The comparison gives all ones in lanes where w is 0 (or -0), and the bit selection
            // puts 1.0 there, matching the one-vertex code.
            const v4i zero_w = o3 == 0.0f;
            wbits = (wbits & ~zero_w) | (one & zero_w);
            memcpy(&o3, &wbits, sizeof wbits);
            memcpy(&xbits, &o0, sizeof xbits);
            memcpy(&ybits, &o1, sizeof ybits);
            // Infinity and NaN have all exponent bits set (0x7F800000 under the mask), while 1.0,
            // stored as 0x3F800000, does not. z is left out here as well.
            const v4i bad =
                ((xbits & kExponent) == kExponent) | ((ybits & kExponent) == kExponent) | ((wbits & kExponent) == kExponent);
            any_bad |= bad;
            // Written as "not above" so that a NaN w counts as behind rather than in front.
            any_behind |= ~(o3 > kNearW);
            v4f r[4];
            transpose(o0, o1, o2, o3, r[0], r[1], r[2], r[3]);
#pragma GCC unroll 4
            for (int g = 0; g < 4; g++) {
                const uint32_t e = indices[i + g] & 0xFFFF;
                float* f = cache[e].f;
                memcpy(f, &r[g], sizeof r[g]);
                put_rest(e, f);
                ok[e] = bad[g] == 0;
            }
            if (proj) {
                // Each lane's quotients are the one-vertex divisions; each
                // vertex's pair (x / w, y / w) stored at once.
                const v4f px = o0 / o3, py = o1 / o3;
                // The pairs lie in memory as x0 y0 x1 y1, then x2 y2 x3 y3, so vertex g starts at
                // float 2g.
                const v4f pairs[2] = {__builtin_shufflevector(px, py, 0, 4, 1, 5),
                                      __builtin_shufflevector(px, py, 2, 6, 3, 7)};
                const float* pair = reinterpret_cast<const float*>(pairs);
#pragma GCC unroll 4
                for (int g = 0; g < 4; g++) memcpy(proj[indices[i + g] & 0xFFFF], pair + 2 * g, 8);
            }
        }
        // Takes what four does not divide: of 10 vertices, 8 go through the loop above and 2
        // through this one.
        for (; i < n; i++) {
            const uint32_t e = indices[i] & 0xFFFF;
            float* f = cache[e].f;
            const v4f p = fetch(indices[i]);
            const float in[4] = {p[0], p[1], p[2], p[3]};
            // The four outputs side by side in one register: each lane has the
            // same products and sums, in the same order, as sw3d_transform_planned.
            v4f r = v4f{in[0], in[0], in[0], in[0]} * columns[0];
            r = r + v4f{in[1], in[1], in[1], in[1]} * columns[1];
            r = r + v4f{in[2], in[2], in[2], in[2]} * columns[2];
            r = r + v4f{in[3], in[3], in[3], in[3]} * columns[3];
            if (r[3] == 0.0f) r[3] = 1.0f;
            memcpy(f, &r, sizeof r);
            put_rest(e, f);
            // Finite: the exponent bits are not all set. The four lanes
            // at once; the third (z) is not asked.
            v4i exp;
            memcpy(&exp, &r, sizeof exp);
            const v4i bad = (exp & kExponent) == kExponent;
            ok[e] = !(bad[0] | bad[1] | bad[3]);
            // The single vertices report through lane 0, which is enough because the lanes are
            // merged at the end.
            any_bad[0] |= bad[0] | bad[1] | bad[3];
            any_behind[0] |= !(r[3] > SW_NEAR_W);
            if (proj) proj[e][0] = r[0] / r[3], proj[e][1] = r[1] / r[3];
        }
    };
    const uint8_t* pos = reinterpret_cast<const uint8_t*>(plan.base[0]);
    const uint64_t pos_stride = plan.stride[0];
    // Without a position to fetch, OP_NONE is forced and `pos` is never read.
    switch (plan.ff_position ? plan.op[0] : static_cast<uint8_t>(fetch_plan::OP_NONE)) {
        case fetch_plan::OP_NONE: rows([&](uint32_t) { return v4f{0.0f, 0.0f, 0.0f, 1.0f}; }); break;
        case fetch_plan::OP_FLOAT2:
            rows([&](uint32_t index) {
                const uint8_t* at = pos + index * pos_stride;
                return v4f{component(at, 0), component(at, 1), 0.0f, 1.0f};
            });
            break;
        case fetch_plan::OP_FLOAT3:
            rows([&](uint32_t index) {
                const uint8_t* at = pos + index * pos_stride;
                return v4f{component(at, 0), component(at, 1), component(at, 2), 1.0f};
            });
            break;
        case fetch_plan::OP_FLOAT4:
            rows([&](uint32_t index) {
                v4f v;
                memcpy(&v, pos + index * pos_stride, sizeof v);
                return v;
            });
            break;
        // One-float, colour and other formats go through fetch_into, over the usual (0, 0, 0, 1).
        default:
            rows([&](uint32_t index) {
                float in[4] = {0.0f, 0.0f, 0.0f, 1.0f};
                fetch_into(plan, 0, index, in);
                return v4f{in[0], in[1], in[2], in[3]};
            });
            break;
    }
    // Then each input that fetches something, over the stand-ins.
    for (uint32_t j = 0; j < plan.ff_fetch_n; j++) {
        const uint32_t k = plan.ff_fetch[j];
        if (k == 5) {
            // Fog takes the first component of what the fetch reads over (0, 0, 0, 1).
            for (uint32_t i = 0; i < n; i++) {
                float fog[4] = {0.0f, 0.0f, 0.0f, 1.0f};
                fetch_into(plan, k, indices[i], fog);
                cache[indices[i] & 0xFFFF].f[12] = fog[0];
            }
        } else {
            const uint32_t at = k <= 4 ? 4 * (k - 2) : 13 + 4 * (k - 9);
            fetch_column(plan, k, indices, n, [&](uint32_t i) { return cache[indices[i] & 0xFFFF].f + at; });
        }
    }
    // An empty list sets no mask, so it reports both flags.
    const uint32_t pass = any_bad[0] | any_bad[1] | any_bad[2] | any_bad[3] ? 0u : uint32_t{MANY_ALL_PASS};
    const uint32_t front = any_behind[0] | any_behind[1] | any_behind[2] | any_behind[3] ? 0u : uint32_t{MANY_ALL_IN_FRONT};
    const uint32_t answer = pass | front;
    if (!plan.ff_clamp) return answer;
    // An index that occurs twice is clamped twice, which changes nothing the second time.
    for (uint32_t i = 0; i < n; i++) {
        float* f = cache[indices[i] & 0xFFFF].f;
        float c[8];
        memcpy(c, f + 4, sizeof c);
        for (float& x : c) x = clamp01(x);
        memcpy(f + 4, c, sizeof c);
    }
    return answer;
}

void vp_settings_reset_for_tests() {
    // Only the "already read" mark is cleared; the next vp_settings_prime asks the environment
    // again and replaces s_vp_slow.
    s_vp_slow_read = false;
}
