// The vertex-program machine: decoder round trip with a small encoder, one
// row per operation, the register rules, constant writes, and the raw-word
// interpreter against the decoded loop on random programs.
#include <array>
#include <cmath>
#include <random>

#include "sw3d_test_util.h"
#include "vp_encoder.h"

using vp_test::encode;
using vp_test::Fields;

namespace VAVODO_TEST_FILE {
using namespace sw3d_test;

// Fixture for tests that put vertex programs and fixed-function state straight into the global
// s_3d and s_gpu and check the transformed vertices. A test builds Fields, load() encodes them
// into program slots, constant() fills the constants, and run() executes the program through both
// interpreters and compares their outputs. one() wraps these steps for a single instruction. The
// state is global and the helpers are static, so whatever one load() or run() leaves behind is
// still there for the next within a test.
class Vp : public Sw3d {
protected:
    void SetUp() override {
        Sw3d::SetUp();
        // Mode 2 makes the transform run the vertex program. Tests of the fixed-function road set
        // mode 0 themselves.
        s_3d.exec_mode = 2;
    }
    // Writes the encoded instructions from slot `start` on and leaves every other slot as it was,
    // so the last instruction needs its final flag or decoding runs on into old contents. start +
    // prog.size() must stay within the 136 slots.
    static void load(const std::vector<Fields>& prog, uint32_t start = 0) {
        for (size_t i = 0; i < prog.size(); i++) {
            auto w = encode(prog[i]);
            memcpy(s_3d.program[start + i], w.data(), 16);
        }
        s_3d.program_start = start;
    }
    // Copies the floats' bits, because the constants are stored as 32-bit words and an assignment
    // would convert the values to integers.
    static void constant(int i, float x, float y, float z, float w) {
        float v[4] = {x, y, z, w};
        memcpy(s_3d.constants[i], v, 16);
    }
    // Runs both interpreters on one vertex (v0 given) and checks they agree.
    static vp_regs run(const float v0[4]) {
        // Value-initialised, so inputs other than v0 start equal for both interpreters and a
        // program reading them can't cause a false difference.
        vp_regs raw{}, dec{};
        memcpy(raw.v[0], v0, 16);
        memcpy(dec.v[0], v0, 16);
        uint32_t saved[NV2A_CONSTANT_SLOTS][4];
        // A program may write constants. Without putting them back after the raw run, the decoded
        // run would start from the first run's results. Afterwards the constants hold what the
        // decoded run left.
        memcpy(saved, s_3d.constants, sizeof saved);
        vp_run(&raw);
        memcpy(s_3d.constants, saved, sizeof saved);
        // The decoded loop works from a decoded copy of the window, so a newly loaded program has
        // to be picked up here before it runs.
        vpd_refresh();
        vp_run_decoded(&dec);
        // Compares bits, so equal NaNs agree and 0 differs from -0. Only the output registers are
        // compared, not temporaries or constants.
        EXPECT_EQ(memcmp(raw.o, dec.o, sizeof raw.o), 0) << "raw and decoded interpreters differ";
        return dec;
    }
    // One instruction writing its MAC (or ILU) result to o1: A = v0, B = c0, C = v0 swizzled by `cs`.
    static std::array<float, 4> one(uint32_t mac, uint32_t ilu, const float v0[4], std::array<uint32_t, 4> cs = {0, 1, 2, 3}) {
        // Fields left alone matter too: input 0 selects v0, cidx 0 selects c0, out_bank 1 sends
        // the result to the outputs, and a zero mac_mask and ilu_mask keep the temporaries
        // unwritten.
        Fields f;
        f.mac = mac;
        f.ilu = ilu;
        f.kind[0] = 2;
        f.kind[1] = 3;
        f.kind[2] = 2;
        for (int i = 0; i < 4; i++) f.swz[2][i] = cs[i];
        f.out_mask = 0xF;
        f.out_addr = 1;
        // An instruction has one output write, fed by either unit. A nonzero ILU operation selects
        // the ILU, so callers pass 0 for whichever unit they are not testing.
        f.out_ilu = ilu != 0;
        f.final_flag = 1;
        load({f});
        vp_regs r = run(v0);
        return {r.o[1][0], r.o[1][1], r.o[1][2], r.o[1][3]};
    }
};

TEST_F(Vp, DecoderReadsEveryFieldTheEncoderWrote) {
    // The fixed seed repeats the same 500 instructions on every run, so a failure can be
    // reproduced.
    std::mt19937 rng(7);
    for (int n = 0; n < 500; n++) {
        Fields f;
        f.mac = rng() % 16;
        f.ilu = rng() % 8;
        f.mac_mask = rng() % 16;
        f.out_reg = rng() % 16;
        f.ilu_mask = rng() % 16;
        f.out_mask = rng() % 16;
        f.out_bank = rng() % 2;
        f.out_addr = rng() % 256;
        f.out_ilu = rng() % 2;
        f.final_flag = rng() % 2;
        f.input = rng() % 16;
        f.cidx = rng() % 256;
        f.rel = rng() % 2;
        for (int k = 0; k < 3; k++) {
            f.kind[k] = rng() % 4;
            f.reg[k] = rng() % 16;
            f.neg[k] = rng() % 2;
            for (auto& s : f.swz[k]) s = rng() % 4;
        }
        auto w = encode(f);
        vpd_instr d;
        vpd_decode(w.data(), &d);
        ASSERT_EQ(d.mac, f.mac);
        ASSERT_EQ(d.ilu, f.ilu);
        ASSERT_EQ(d.mac_mask, f.mac_mask);
        ASSERT_EQ(d.out_reg, f.out_reg);
        ASSERT_EQ(d.ilu_mask, f.ilu_mask);
        ASSERT_EQ(d.out_mask, f.out_mask);
        ASSERT_EQ(d.out_bank, f.out_bank);
        ASSERT_EQ(d.out_addr, f.out_addr);
        ASSERT_EQ(d.out_ilu, f.out_ilu);
        ASSERT_EQ(d.final_flag, f.final_flag);
        for (int k = 0; k < 3; k++) {
            ASSERT_EQ(d.op[k].kind, f.kind[k]);
            // An operand of kind 2 reads a vertex input, whose number comes from the instruction's
            // single input field. The decoder puts that number in reg in place of the operand's
            // own register bits, which for operand 2 are split across two words.
            ASSERT_EQ(d.op[k].reg, f.kind[k] == 2 ? f.input : f.reg[k]) << k;
            ASSERT_EQ(d.op[k].neg, f.neg[k]);
            // The instruction has one rel bit and one constant index, and the decoder has to hand
            // both to all three operands.
            ASSERT_EQ(d.op[k].rel, f.rel);
            ASSERT_EQ(d.op[k].cidx, static_cast<int16_t>(f.cidx));
            for (int i = 0; i < 4; i++) ASSERT_EQ(d.op[k].swz[i], f.swz[k][i]);
        }
    }
}

TEST_F(Vp, WindowWithoutFinalDecodesToTheLastSlotAndStart136IsEmpty) {
    // With every word zero no slot has the final flag, so the decoded length is set by the end of
    // the 136 slots alone: 136 from slot 0, and 136 - 130 = 6 from slot 130.
    memset(s_3d.program, 0, sizeof s_3d.program);
    s_3d.program_start = 0;
    vpd_refresh();
    EXPECT_EQ(s_vpd_len, 136u);
    s_3d.program_start = 130;
    vpd_refresh();
    EXPECT_EQ(s_vpd_len, 6u);
    s_3d.program_start = 136;
    vpd_refresh();
    EXPECT_EQ(s_vpd_len, 0u);
    // Taken after the empty window was decoded, so the two refreshes below may add exactly one:
    // the first sees a new start and a changed word, the second sees nothing new.
    const uint32_t rev = s_vpd_rev;
    s_3d.program_start = 3;
    // Bit 0 of the fourth word is the final flag. The final instruction counts as part of the
    // window, so slots 3, 4 and 5 give a length of 3.
    s_3d.program[5][3] = 1;  // final at slot 5
    vpd_refresh();
    EXPECT_EQ(s_vpd_len, 3u);
    vpd_refresh();
    EXPECT_EQ(s_vpd_rev, rev + 1) << "an unchanged window is not decoded again";
}

TEST_F(Vp, MacOperationsTable) {
    // With A = C = (2, -3, 4, 5) and B = c0 = (6, 7, -8, 9), nearly every operation gives its own
    // result. The three-component dot product is 12 - 21 - 32 = -41. Adding B.w gives -32, and
    // adding A.w * B.w = 45 gives 4. The signs are mixed so that minimum, maximum and the two
    // comparisons don't pick the same operand in every component.
    const float a[4] = {2, -3, 4, 5};
    constant(0, 6, 7, -8, 9);
    struct Row {
        uint32_t op;
        std::array<float, 4> want;
    } rows[] = {
        {1, {2, -3, 4, 5}},
        {2, {12, -21, -32, 45}},
        {3, {4, -6, 8, 10}},  // A + C (C = A here)
        {4, {14, -24, -28, 50}},
        {5, {2 * 6 - 21 - 32.0f, -41, -41, -41}},
        {6, {-41 + 9.0f, -32, -32, -32}},
        {7, {-41 + 45.0f, 4, 4, 4}},
        {8, {1, -21, 4, 9}},  // DST: (1, b*f, c, h)
        {9, {2, -3, -8, 5}},
        {10, {6, 7, 4, 9}},
        {11, {1, 1, 0, 1}},
        {12, {0, 0, 1, 0}},
        {14, {0, 0, 0, 0}},
    };
    // Operation 13 is missing from the table because it loads the address register instead of
    // giving a result to output; the ARL test below covers it.
    for (const Row& r : rows) {
        auto got = one(r.op, 0, a);
        EXPECT_EQ(got, r.want) << "MAC op " << r.op;
    }
}

TEST_F(Vp, IluOperationsTable) {
    const float ninf = -INFINITY;
    // The ILU reads operand C, which one() takes from v0 unswizzled, so x, y and w here are the
    // components the operation sees, with z fixed at 0.
    auto ilu = [&](uint32_t op, float x, float y = 0, float w = 0) {
        const float v[4] = {x, y, 0, w};
        return one(0, op, v);
    };
    EXPECT_EQ(ilu(1, 3, 4, 5), (std::array<float, 4>{3, 4, 0, 5}));
    EXPECT_EQ(ilu(2, 0), (std::array<float, 4>{INFINITY, INFINITY, INFINITY, INFINITY}));
    // 1 / 1e-30 would be 1e30, but operation 3 limits the magnitude of its reciprocal at both ends
    // and keeps the sign: large results stop at 1.884467e+19 and, as with -1e25 below, small ones
    // at 5.42101e-20.
    EXPECT_EQ(ilu(3, 1e-30f)[0], 1.884467e+19f);
    EXPECT_EQ(ilu(3, -0.0f)[0], -1.884467e+19f) << "negative zero counts as negative";
    EXPECT_EQ(ilu(3, 0.0f)[0], 1.884467e+19f);
    EXPECT_EQ(ilu(3, -1e25f)[2], -5.42101e-20f);
    EXPECT_EQ(ilu(3, 4.0f)[3], 0.25f);
    EXPECT_EQ(ilu(4, -4)[1], 0.5f) << "RSQ of a negative uses its magnitude";
    // The parts are 2 to the floor, the fraction, the full power and 1. For 2.5 the floor is 2,
    // giving 4 and 0.5. For -1.5 the floor is -2, not -1, giving 0.25 and again a fraction of 0.5.
    EXPECT_EQ(ilu(5, 2.5f), (std::array<float, 4>{4, 0.5f, std::exp2(2.5f), 1}));
    EXPECT_EQ(ilu(5, -1.5f), (std::array<float, 4>{0.25f, 0.5f, std::exp2(-1.5f), 1}));
    EXPECT_EQ(ilu(6, 0), (std::array<float, 4>{ninf, 1, ninf, 1}));
    // The logarithm uses the magnitude: 12 = 1.5 * 2^3, so the exponent is 3 and the mantissa 1.5.
    // Zero has no such split and gives minus infinity with a mantissa of 1.
    EXPECT_EQ(ilu(6, -12), (std::array<float, 4>{3, 1.5f, std::log2(12.0f), 1}));
    // The third component is y to the power w, with w held within 127.9961 either way, so 200 and
    // -200 both hit the limit. It is 0 when x is negative, as the last row shows.
    EXPECT_EQ(ilu(7, 2, 1.01f, 200), (std::array<float, 4>{1, 2, std::pow(1.01f, 127.9961f), 1}));
    EXPECT_EQ(ilu(7, 2, 1.01f, -200), (std::array<float, 4>{1, 2, std::pow(1.01f, -127.9961f), 1}));
    EXPECT_EQ(ilu(7, -1, 5, 2), (std::array<float, 4>{1, 0, 0, 1}));
}

TEST_F(Vp, ArlFloorsWithAnEpsilonAndIndexesConstantsRelatively) {
    constant(3, 30, 31, 32, 33);
    Fields arl;
    arl.mac = 13;
    arl.kind[0] = 2;
    Fields mov;
    mov.mac = 1;
    mov.kind[0] = 3;
    mov.rel = 1;
    mov.out_mask = 0xF;
    mov.out_addr = 1;
    mov.final_flag = 1;
    mov.cidx = 1;
    load({arl, mov});
    const float two[4] = {1.9995f, 0, 0, 0};  // floor(2.0005) = 2 -> c[1 + 2]
    EXPECT_EQ(run(two).o[1][2], 32.0f);
    // Landing at -1 or 192 reads (0, 0, 0, 1).
    mov.cidx = 0;
    // load() copies encoded words, so a change to `mov` has no effect until the program is loaded
    // again.
    load({arl, mov});
    const float minus1[4] = {-1, 0, 0, 0};
    vp_regs r = run(minus1);
    EXPECT_EQ((std::array<float, 4>{r.o[1][0], r.o[1][1], r.o[1][2], r.o[1][3]}), (std::array<float, 4>{0, 0, 0, 1}));
    // 92 + 100 = 192 is the first index past the last constant, 191. Neither part is out of range
    // alone, so the check has to be made on the sum.
    mov.cidx = 92;
    load({arl, mov});
    const float hundred[4] = {100, 0, 0, 0};
    r = run(hundred);
    EXPECT_EQ((std::array<float, 4>{r.o[1][0], r.o[1][1], r.o[1][2], r.o[1][3]}), (std::array<float, 4>{0, 0, 0, 1}));
}

TEST_F(Vp, PairedMacAndIluWritesTheIluIntoR1) {
    Fields pair;
    pair.mac = 1;
    pair.ilu = 1;
    pair.kind[0] = 2;
    pair.kind[2] = 2;
    // Giving C a different swizzle separates the two results: the MAC move yields (1, 2, 3, 4) and
    // the ILU move (4, 4, 4, 4). If either unit wrote the other's register, the checks below would
    // see it.
    pair.swz[2][0] = pair.swz[2][1] = pair.swz[2][2] = pair.swz[2][3] = 3;  // C = v0.wwww
    pair.mac_mask = 0xF;
    pair.ilu_mask = 0xF;
    // Names the destination of the MAC result only. In a paired instruction the ILU result goes to
    // R1 whatever out_reg says.
    pair.out_reg = 5;
    Fields o1, o2;
    o1.mac = o2.mac = 1;
    o1.kind[0] = o2.kind[0] = 1;
    o1.reg[0] = 1;
    o2.reg[0] = 5;
    o1.out_mask = o2.out_mask = 0xF;
    o1.out_addr = 1;
    o2.out_addr = 2;
    o2.final_flag = 1;
    load({pair, o1, o2});
    const float v[4] = {1, 2, 3, 4};
    vp_regs r = run(v);
    EXPECT_EQ(r.o[1][0], 4.0f) << "R1 holds the ILU result";
    EXPECT_EQ(r.o[2][1], 2.0f) << "R5 holds the MAC result";
}

TEST_F(Vp, R12ReadsPositionOutputAndIgnoresWrites) {
    Fields pos, w12, rd;
    pos.mac = 1;
    pos.kind[0] = 2;
    pos.out_mask = 0xF;
    pos.out_addr = 0;
    w12.mac = 1;
    w12.kind[0] = 3;  // c0
    // This write comes after the position output and before the read. If R12 were an ordinary
    // register, the read would return c0's nines instead of the position (5, 6, 7, 8).
    w12.mac_mask = 0xF;
    w12.out_reg = 12;
    rd.mac = 1;
    rd.kind[0] = 1;
    rd.reg[0] = 12;
    rd.out_mask = 0xF;
    rd.out_addr = 1;
    rd.final_flag = 1;
    constant(0, 9, 9, 9, 9);
    load({pos, w12, rd});
    const float v[4] = {5, 6, 7, 8};
    vp_regs r = run(v);
    EXPECT_EQ((std::array<float, 4>{r.o[1][0], r.o[1][1], r.o[1][2], r.o[1][3]}), (std::array<float, 4>{5, 6, 7, 8}));
    EXPECT_EQ(r.o[3][0], 1.0f) << "diffuse output starts as (1, 1, 1, 1)";
}

TEST_F(Vp, ConstantWritesPersistAndKeepTheProgramOffTheWorkers) {
    Fields rd, wr;
    rd.mac = 1;
    rd.kind[0] = 3;
    rd.cidx = 5;
    rd.out_mask = 0xF;
    rd.out_addr = 0;
    wr.mac = 1;
    wr.kind[0] = 2;
    wr.out_mask = 0xF;
    // Bank 0 turns the output write into a constant write, so out_addr 5 means c5 here. The first
    // instruction reads c5 before this one replaces it.
    wr.out_bank = 0;
    wr.out_addr = 5;
    wr.final_flag = 1;
    load({rd, wr});
    constant(5, 1, 1, 1, 1);
    vpd_refresh();
    EXPECT_EQ(s_vpd_cwrite, 1u);
    // Vertex i has position (i, 0, 0, 1): each vertex sees the previous one's write.
    s_gpu.attr[0] = {kVerts, 2, 4, 16};
    // v0.x of vertex i is i + 2. Vertex 0 outputs the 1 set in c5 above, and each later vertex
    // outputs what its predecessor stored, (i - 1) + 2 = i + 1. This holds only if the vertices
    // run one at a time and in order.
    for (uint32_t i = 0; i < 300; i++) {
        wrf(kVerts + 16 * i, float(i + 2));
        wrf(kVerts + 16 * i + 4, 0);
        wrf(kVerts + 16 * i + 8, 0);
        wrf(kVerts + 16 * i + 12, 1);
    }
    // Workers are available and 300 vertices is above the sharing threshold of 128, so only the
    // constant write can keep g_vx_last_shared at 0.
    gpu_vx_set_workers_for_tests(4);
    gpu_slots_begin_draw();
    uint32_t count = 0;
    for (uint32_t i = 0; i < 300; i++) gpu_vertex_slot(i, &count);
    gpu_transform_all(count);
    EXPECT_EQ(g_vx_last_shared, 0u) << "a program that writes constants runs on this thread only";
    EXPECT_EQ(g_verts[0], 1.0f);
    for (uint32_t i = 1; i < 300; i++) ASSERT_EQ(g_verts[32 * i], float(i + 1)) << i;
}

TEST_F(Vp, RawWordsAndDecodedLoopAgreeOnRandomPrograms) {
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> val(-4.0f, 4.0f);
    for (int n = 0; n < 300; n++) {
        for (auto& slot : s_3d.program)
            for (auto& w : slot) w = rng();
        // Random words set about half the final flags. Clearing them all leaves the one set below
        // as the only end, so programs are 1 to 30 instructions long. The furthest slot is 39 + 29
        // = 68, well inside the program.
        for (auto& slot : s_3d.program) slot[3] &= ~1u;
        s_3d.program_start = rng() % 40;
        s_3d.program[s_3d.program_start + rng() % 30][3] |= 1;  // a final somewhere after the start
        // Refilled for every program, since the previous one may have written constants. Values
        // within 4 of zero keep the inputs finite, though results may still overflow or become
        // NaN, which run() compares by bits.
        for (auto& c : s_3d.constants)
            for (auto& w : c) {
                float f = val(rng);
                memcpy(&w, &f, 4);
            }
        float v0[4] = {val(rng), val(rng), val(rng), val(rng)};
        run(v0);
    }
}


// The fixed-function transform: output j is the position's dot product with
// row j of the composite matrix, summed x, y, z, w (the large terms cancel
// only in that order, so a reordered sum shows), and each output taking its
// own input: colours, fog and the four texture coordinates; absent inputs
// give their defaults.
TEST_F(Vp, FixedFunctionTransformTakesEachOutputFromItsInput) {
    s_3d.exec_mode = 0;
    for (int j = 0; j < 4; j++) {
        s_3d.composite[4 * j] = 1.0f;
        s_3d.composite[4 * j + 1] = float(j + 1);
        s_3d.composite[4 * j + 2] = 1.0f;
        s_3d.composite[4 * j + 3] = 0.5f * float(j);
    }
    const uint32_t stride = 96;
    // Floats near 1e8 are 8 apart, so adding y * (j + 1), at most 4, leaves 1e8 unchanged, and z
    // then cancels it. Output j is therefore 0.5 * j, for instance 1.5 for j = 3. Adding x and z
    // first would keep the y term and give 5.5.
    const float pos[3] = {1e8f, 1.0f, -1e8f};
    for (int k = 0; k < 3; k++) wrf(kVerts + 4 * k, pos[k]);
    wr32(kVerts + 12, 0x80FF4020u);  // diffuse, D3D byte order
    wr32(kVerts + 16, 0x10C0A0E0u);  // specular
    wrf(kVerts + 20, 0.25f);         // fog
    for (int t = 0; t < 4; t++)
        for (int c = 0; c < 4; c++) wrf(kVerts + 24 + 16 * t + 4 * c, float(10 * t + c) + 0.5f);
    struct Case {
        const char* name;
        bool inputs;
    } cases[] = {{"every input", true}, {"position only", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (nv2a_attr& a : s_gpu.attr) a = {};
        s_gpu.attr[0] = {kVerts, 2, 3, stride};
        if (c.inputs) {
            s_gpu.attr[3] = {kVerts + 12, 0, 4, stride};
            s_gpu.attr[4] = {kVerts + 16, 0, 4, stride};
            s_gpu.attr[5] = {kVerts + 20, 2, 1, stride};
            // Sets 1 and 3 supply only three components, so their fourth must come out as 1 even
            // when the input is present.
            for (uint32_t t = 0; t < 4; t++) s_gpu.attr[9 + t] = {kVerts + 24 + 16 * t, 2, 4 - (t & 1), stride};
            // Inputs the fixed function does not read change nothing.
            s_gpu.attr[1] = s_gpu.attr[2] = s_gpu.attr[6] = s_gpu.attr[15] = {kVerts, 2, 4, stride};
        }
        sw_vert v;
        ASSERT_EQ(sw3d_transform(0, &v), 1);
        for (int j = 0; j < 4; j++) {
            // Kept as separate steps in the order x, y, z, w; folding or reordering them would
            // change the expected value. The position has three components, so w counts as 1.
            float sum = pos[0] * 1.0f;
            sum = sum + pos[1] * float(j + 1);
            sum = sum + pos[2] * 1.0f;
            sum = sum + 1.0f * (0.5f * float(j));
            EXPECT_EQ(v.f[j], sum) << "position " << j;
        }
        const float diffuse[4] = {0xFF / 255.0f, 0x40 / 255.0f, 0x20 / 255.0f, 0x80 / 255.0f};
        const float specular[4] = {0xC0 / 255.0f, 0xA0 / 255.0f, 0xE0 / 255.0f, 0x10 / 255.0f};
        for (int i = 0; i < 4; i++) {
            // v.f holds the position in 0 to 3, diffuse from 4, specular from 8, fog at 12 and the
            // texture sets from 13. An absent diffuse is all ones and an absent specular all
            // zeros, alpha included, unlike a plain fetch's default of (0, 0, 0, 1).
            EXPECT_EQ(v.f[4 + i], c.inputs ? diffuse[i] : 1.0f) << "diffuse " << i;
            EXPECT_EQ(v.f[8 + i], c.inputs ? specular[i] : 0.0f) << "specular " << i;
        }
        EXPECT_EQ(v.f[12], c.inputs ? 0.25f : 0.0f) << "fog";
        for (int t = 0; t < 4; t++)
            for (int k = 0; k < 4; k++) {
                const float given = k < 4 - (t & 1) ? float(10 * t + k) + 0.5f : 1.0f;
                EXPECT_EQ(v.f[13 + 4 * t + k], c.inputs ? given : (k == 3 ? 1.0f : 0.0f)) << "texture " << t << "." << k;
            }
    }
}

// Colours clamp to [0, 1] (a not-a-number to 0) in every format that can
// leave it; the byte formats cannot. A draw's plan gives the same vertex as
// the transform that checks every fetch.
TEST_F(Vp, FixedFunctionColoursClampInEveryFormatAsWithoutAPlan) {
    s_3d.exec_mode = 0;
    for (int j = 0; j < 4; j++) s_3d.composite[5 * j] = 1.0f;
    // One value below the range, one inside, one above and a NaN, so a single fetch covers every
    // outcome of the clamp.
    const float given[4] = {-0.5f, 0.25f, 1.5f, std::nanf("")};
    for (int i = 0; i < 4; i++) wrf(kVerts + 4 * i, given[i]);
    wr16(kVerts + 16, static_cast<uint16_t>(-16384)), wr16(kVerts + 18, 32767), wr16(kVerts + 20, 7);
    wr16(kVerts + 22, static_cast<uint16_t>(-3));
    wr32(kVerts + 24, 0x80FF4000u);
    wrf(kVerts + 28, 2.0f);
    struct Case {
        const char* name;
        nv2a_attr colour;
        float want[4];
    } cases[] = {
        {"float", {kVerts, 2, 4, 32}, {0.0f, 0.25f, 1.0f, 0.0f}},
        {"normalised short", {kVerts + 16, 1, 4, 32}, {0.0f, 1.0f, 7 / 32767.0f, 0.0f}},
        {"short", {kVerts + 16, 5, 4, 32}, {0.0f, 1.0f, 1.0f, 0.0f}},
        {"D3D bytes", {kVerts + 24, 0, 4, 32}, {0xFF / 255.0f, 0x40 / 255.0f, 0x00 / 255.0f, 0x80 / 255.0f}},
        {"bytes", {kVerts + 24, 4, 3, 32}, {0x00 / 255.0f, 0x40 / 255.0f, 0xFF / 255.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        for (int slot : {3, 4}) {
            SCOPED_TRACE(testing::Message() << c.name << (slot == 3 ? " diffuse" : " specular"));
            for (nv2a_attr& a : s_gpu.attr) a = {};
            s_gpu.attr[0] = {kVerts + 28, 2, 1, 32};
            s_gpu.attr[slot] = c.colour;
            sw_vert checked, planned;
            ASSERT_EQ(sw3d_transform(0, &checked), 1);
            const uint32_t index = 0;
            fetch_plan plan;
            fetch_plan_build(&plan, &index, 1);
            EXPECT_EQ(plan.how[slot], fetch_plan::IN_PLACE);
            ASSERT_EQ(sw3d_transform_planned(plan, 0, &planned), 1);
            EXPECT_EQ(memcmp(checked.f, planned.f, sizeof checked.f), 0);
            // Slot 3 maps to v.f[4..7] and slot 4 to v.f[8..11].
            for (int i = 0; i < 4; i++) EXPECT_EQ(checked.f[4 * (slot - 2) + i], c.want[i]) << "component " << i;
        }
    }
}

// A list of vertices transformed at once holds, vertex for vertex, what the
// transform of each on its own gives, in every input format and with the
// colours clamped or not, in lists of every length around a group of four;
// a vertex whose position is not finite fails alone.
TEST_F(Vp, TransformManyGivesEachVertexWhatItsOwnTransformGives) {
    s_3d.exec_mode = 0;
    // The last row is 1.5, 1.75, 2 and 2.25. With the positive vertex data below, w stays above
    // zero and the x / w and y / w checks divide by a real w.
    for (int i = 0; i < 16; i++) s_3d.composite[i] = 0.25f * float(i) - 1.5f;
    const uint32_t stride = 40, count = 9;
    for (uint32_t v = 0; v < count; v++)
        for (uint32_t b = 0; b < stride; b += 4) wr32(kVerts + v * stride + b, 0x3E000000u + v * 0x00123457u + b * 0x0101u);
    wrf(kVerts + 4 * stride + 4, std::nanf(""));  // vertex 4: y not a number
    wrf(kVerts + 6 * stride, INFINITY);           // vertex 6: x infinite
    struct Case {
        const char* name;
        nv2a_attr pos, diffuse, specular, fog, tex0, tex1;
    } cases[] = {
        {"floats", {kVerts, 2, 3, stride}, {kVerts + 12, 0, 4, stride}, {}, {kVerts + 16, 2, 1, stride},
         {kVerts + 20, 2, 2, stride}, {kVerts + 24, 2, 4, stride}},
        {"one-float position, clamped colours", {kVerts, 2, 1, stride}, {kVerts + 8, 2, 4, stride},
         {kVerts + 24, 1, 3, stride}, {kVerts + 30, 0, 4, stride}, {kVerts + 4, 2, 3, stride}, {}},
        {"four-float position, packed and short inputs", {kVerts, 2, 4, stride}, {kVerts + 16, 4, 3, stride},
         {kVerts + 20, 0, 4, stride}, {kVerts + 24, 5, 2, stride}, {kVerts + 28, 6, 3, stride},
         {kVerts + 32, 5, 4, stride}},
        {"two-float position, short colour", {kVerts + 4, 2, 2, stride}, {kVerts + 12, 5, 4, stride}, {}, {}, {}, {}},
        {"no position, no fetches", {}, {}, {}, {}, {}, {}},
    };
    // Vertex 4 sits in the last lane of the first four, vertex 6 in the
    // second lane of the next four.
    const uint32_t indices[count] = {3, 0, 8, 4, 1, 6, 2, 7, 5};
    for (const Case& c : cases) {
        for (uint32_t length = 1; length <= count; length++) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << length << " vertices");
            for (nv2a_attr& a : s_gpu.attr) a = {};
            s_gpu.attr[0] = c.pos, s_gpu.attr[3] = c.diffuse, s_gpu.attr[4] = c.specular, s_gpu.attr[5] = c.fog;
            s_gpu.attr[9] = c.tex0, s_gpu.attr[10] = c.tex1;
            fetch_plan plan;
            fetch_plan_build(&plan, indices, length);
            ASSERT_TRUE(sw3d_transform_many_ready(plan));
            std::vector<sw_vert> cache(65536);
            // 7 is neither pass nor fail, so an entry the call didn't write can be told apart from
            // one it did.
            std::vector<uint8_t> ok(65536, 7);
            std::vector<std::array<float, 2>> proj(65536);
            const uint32_t answer = sw3d_transform_many(
                plan, indices, length, {cache.data(), ok.data(), reinterpret_cast<float(*)[2]>(proj.data())});
            bool own_all_ok = true;
            for (uint32_t v = 0; v < length; v++) {
                const uint32_t index = indices[v];
                SCOPED_TRACE(testing::Message() << "vertex " << index);
                sw_vert own;
                // The expected verdict comes from the single transform because it depends on the
                // case: a one-float position never reads vertex 4's NaN in y, and a case without a
                // position passes every vertex.
                const int own_ok = sw3d_transform_planned(plan, index, &own);
                own_all_ok = own_all_ok && own_ok;
                ASSERT_EQ(ok[index], own_ok);
                if (own_ok) {
                    EXPECT_EQ(memcmp(cache[index].f, own.f, sizeof own.f), 0);
                    // The corners the triangles' area sum reads: single-precision quotients.
                    const float x = own.f[0] / own.f[3], y = own.f[1] / own.f[3];
                    EXPECT_EQ(memcmp(&proj[index][0], &x, 4), 0) << "x / w";
                    EXPECT_EQ(memcmp(&proj[index][1], &y, 4), 0) << "y / w";
                }
            }
            EXPECT_EQ((answer & MANY_ALL_PASS) != 0, own_all_ok) << "whether every vertex passed";
            for (uint32_t v = length; v < count; v++) EXPECT_EQ(ok[indices[v]], 7) << "vertex " << indices[v] << " not listed";
            EXPECT_EQ(ok[9], 7) << "an entry outside the list";
        }
    }
    // A vertex program, or an input that checks every vertex, is left to the vertex-by-vertex road.
    s_gpu.attr[0] = cases[0].pos;
    fetch_plan plan;
    // Every input is now checked per vertex, which alone rules out the list transform. The rebuilt
    // plan after it is acceptable, so there the mode is the only reason for refusal.
    fetch_plan_each(&plan);
    EXPECT_FALSE(sw3d_transform_many_ready(plan));
    fetch_plan_build(&plan, indices, count);
    s_3d.exec_mode = 2;
    EXPECT_FALSE(sw3d_transform_many_ready(plan));
}

// Only x, y and w decide whether a vertex of a list is drawable: an output
// that overflows in z alone, or a zero w (taken as one), still passes; in
// each lane of a group of four, beside vertices that pass.
TEST_F(Vp, TransformManyFailsAVertexOnlyForXYOrW) {
    s_3d.exec_mode = 0;
    struct Case {
        const char* name;
        float position[4], scale[4];  // the matrix's diagonal
        uint8_t ok;
    } cases[] = {
        {"finite", {1, 2, 3, 1}, {1, 1, 1, 1}, 1},
        {"z overflows", {1, 2, 1e30f, 1}, {1, 1, 1e30f, 1}, 1},
        {"z not a number", {1, 2, std::nanf(""), 1}, {1, 1, 1, 1}, 0},  // 0 times NaN reaches every output
        {"x overflows", {1e30f, 2, 3, 1}, {1e30f, 1, 1, 1}, 0},
        {"y overflows", {1, -1e30f, 3, 1}, {1, 1e30f, 1, 1}, 0},
        {"w overflows", {1, 2, 3, 1e30f}, {1, 1, 1, 1e30f}, 0},
        {"w zero", {1, 2, 3, 0}, {1, 1, 1, 1}, 1},
    };
    const uint32_t count = sizeof cases / sizeof cases[0];
    for (uint32_t v = 0; v < count; v++)
        for (int k = 0; k < 4; k++) wrf(kVerts + 16 * v + 4 * k, cases[v].position[k]);
    // Four more, finite under every case's matrix.
    for (uint32_t v = count; v < count + 4; v++)
        for (int k = 0; k < 4; k++) wrf(kVerts + 16 * v + 4 * k, k == 3 ? 1.0f : float(v - count + k + 1));
    for (nv2a_attr& a : s_gpu.attr) a = {};
    s_gpu.attr[0] = {kVerts, 2, 4, 16};
    for (uint32_t v = 0; v < count; v++) {
        const Case& c = cases[v];
        SCOPED_TRACE(c.name);
        // Indices 0, 5, 10 and 15 form the diagonal, so each output is its own component times its
        // scale, plus zero times the others. Those zero products stay zero for finite inputs but
        // turn NaN for a NaN one.
        for (int i = 0; i < 16; i++) s_3d.composite[i] = i % 5 == 0 ? c.scale[i / 5] : 0.0f;
        fetch_plan plan;
        fetch_plan_build(&plan, &v, 1);
        ASSERT_TRUE(sw3d_transform_many_ready(plan));
        std::vector<sw_vert> cache(16);
        std::vector<uint8_t> ok(16, 7);
        sw3d_transform_many(plan, &v, 1, {cache.data(), ok.data()});
        EXPECT_EQ(ok[v], c.ok);
        sw_vert own;
        EXPECT_EQ(sw3d_transform_planned(plan, v, &own), c.ok);
        // The same vertex at each place of a list of five, the others finite.
        for (uint32_t at = 0; at < 5; at++) {
            SCOPED_TRACE(testing::Message() << "at " << at << " of 5");
            uint32_t list[5];
            // Puts the tested vertex at place `at` and fills the rest with the four finite ones.
            // With count = 7 and at = 2 the list is 7, 8, v, 9, 10. Places 0 to 3 are the lanes of
            // the group of four, and place 4 is the vertex left over.
            for (uint32_t k = 0, other = count; k < 5; k++) list[k] = k == at ? v : other++;
            fetch_plan many;
            fetch_plan_build(&many, list, 5);
            ASSERT_TRUE(sw3d_transform_many_ready(many));
            std::vector<sw_vert> listed(16);
            std::vector<uint8_t> listed_ok(16, 7);
            sw3d_transform_many(many, list, 5, {listed.data(), listed_ok.data()});
            for (uint32_t index : list) {
                // Refills `own` for this index, which the comparison below relies on. The
                // neighbours must still pass with exact values, so a failing lane can't spoil the
                // others.
                const int want = sw3d_transform_planned(many, index, &own);
                EXPECT_EQ(listed_ok[index], index == v ? c.ok : 1) << "vertex " << index;
                EXPECT_EQ(listed_ok[index], want) << "vertex " << index;
                if (want) {
                    EXPECT_EQ(memcmp(listed[index].f, own.f, sizeof own.f), 0) << "vertex " << index;
                }
            }
        }
    }
}

}  // namespace
