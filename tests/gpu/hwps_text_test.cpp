// The specialised combiner shader's text: one row per rule of the
// generator, the key's contents, and the PSC layout the shaders read.
#include <string>

#include <gtest/gtest.h>

#include "gpu/hlsl_builtin.h"
#include "gpu/hwps.h"

namespace VAVODO_TEST_FILE {

// One input code: register | alpha * 16 | mapping * 256.
constexpr int32_t code(int32_t reg, int32_t alpha = 0, int32_t map = 0) { return reg | alpha << 4 | map << 8; }

// Combiners in use with `stages` stages; stage n: A = R4 (diffuse), B = R1,
// C = R2, D = R12, results into spare 0.
ps_key combiners(int stages) {
    ps_key k{};
    k.misc[0] = stages;
    k.misc[3] = 1;
    for (int n = 0; n < stages; n++) {
        // The rows of a stage, as the tests here use them: 0 colour inputs A to D, 1 alpha inputs,
        // 2 flags and output operations, 3 colour destinations for AB, CD and the sum, 4 the same
        // for alpha, with the blue-to-alpha bits in its last column.
        int32_t(*st)[4] = k.st[n];
        st[0][0] = code(4);
        st[0][1] = code(1);
        st[0][2] = code(2);
        st[0][3] = code(12);
        // Bit 4 of a code selects the alpha channel, so R4 as code 4 becomes 20.
        for (int c = 0; c < 4; c++) st[1][c] = st[0][c] | 16;
        st[3][2] = 12;  // colour sum into spare 0
        st[4][2] = 12;  // alpha sum into spare 0
    }
    return k;
}

// Looks for one unbroken piece of text, so spaces, line ends and the order of lines inside part
// all count.
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(HwpsText, WithoutCombinersTextureZeroTimesDiffuse) {
    // A zeroed key has no combiners and no texture 0, so white stands in for the texture. Setting
    // tex0 puts R8 in its place.
    ps_key k{};
    EXPECT_TRUE(has(ps_spec(k), "  o = float4(1, 1, 1, 1) * R4;\n"));
    k.tex0 = 1;
    EXPECT_TRUE(has(ps_spec(k), "  o = R8 * R4;\n"));
}

TEST(HwpsText, TheTextStartsWithTheSharedDeclarationsAndEndsWithTheReturn) {
    const std::string s = ps_spec(ps_key{});
    const std::string_view decls = hlsl_decls();
    // Must hold before the comparisons below, since compare() throws when its start lies beyond
    // the end of the string.
    ASSERT_GT(s.size(), decls.size());
    EXPECT_EQ(s.compare(0, decls.size(), decls), 0);
    // 34 is the length of the literal; with another length the comparison could not give 0. The 14
    // below is likewise the length of the closing text.
    EXPECT_EQ(s.compare(decls.size(), 34, "float4 ps_spec(VO i) : SV_Target {"), 0);
    EXPECT_EQ(s.substr(s.size() - 14), "  return o;\n}\n");
    // The registers get their starting values before any combiner text: the colours from the
    // vertex, and spare 0's alpha from texture 0.
    EXPECT_TRUE(has(s, "  R4 = i.d0; R5 = i.d1;\n  R3 = float4(fogc.rgb, 1.0);\n  R12.a = R8.a;\n  float4 o;\n"));
}

TEST(HwpsText, InputMappings) {
    // The row number is the mapping. An input of 0.75 gives 0.75, 0.25, 0.5, -0.5, 0.25, -0.25,
    // 0.75 and -0.75 in turn. Mappings 0 to 5 cut negative inputs off at 0; 6 and 7 let them
    // through.
    const char* rows[8] = {
        "max(R4.rgb, 0.0)",          "(1.0 - saturate(R4.rgb))",   "(2.0 * max(R4.rgb, 0.0) - 1.0)",
        "(-2.0 * max(R4.rgb, 0.0) + 1.0)", "(max(R4.rgb, 0.0) - 0.5)", "(-max(R4.rgb, 0.0) + 0.5)",
        "(R4.rgb)",                  "(-(R4.rgb))",
    };
    for (int m = 0; m < 8; m++) EXPECT_EQ(ps_crgb(code(4, 0, m)), rows[m]) << m;
    // With the alpha bit set, a colour input repeats the single alpha value in all three channels.
    EXPECT_EQ(ps_crgb(code(13, 1, 6)), "((R13.a)).xxx");
}

TEST(HwpsText, OutputOperations) {
    // Operations 5 and 7 have no arithmetic of their own and give the plain clamp, like 0. For ab
    // = 0.75, operation 1 gives 0.25, 3 gives 0.5, and 4 gives 3, which is clamped to 1.
    const struct {
        int32_t op;
        const char* rab;
    } rows[] = {
        {0, "clamp(ab, -1.0, 1.0)"},           {1, "clamp((ab) - 0.5, -1.0, 1.0)"},
        {2, "clamp((ab) * 2.0, -1.0, 1.0)"},   {3, "clamp(((ab) - 0.5) * 2.0, -1.0, 1.0)"},
        {4, "clamp((ab) * 4.0, -1.0, 1.0)"},   {5, "clamp(ab, -1.0, 1.0)"},
        {6, "clamp((ab) * 0.5, -1.0, 1.0)"},   {7, "clamp(ab, -1.0, 1.0)"},
    };
    for (const auto& r : rows) {
        ps_key k = combiners(1);
        // The two fields hold the colour and the alpha operation; the same value in both lets one
        // row check both lines.
        k.st[0][2][2] = r.op;
        k.st[0][2][3] = r.op;
        const std::string s = ps_spec(k);
        EXPECT_TRUE(has(s, std::string("    float3 rab = ") + r.rab + ";\n")) << r.op;
        std::string ra0 = r.rab;
        // Turns the colour text into the alpha text by replacing the first ab, so "clamp((ab) -
        // 0.5" becomes "clamp((aab) - 0.5".
        ra0.replace(ra0.find("ab"), 2, "aab");
        EXPECT_TRUE(has(s, "    float ra0 = " + ra0 + ";\n")) << r.op;
    }
}

TEST(HwpsText, OneStageInFull) {
    ps_key k = combiners(1);
    k.st[0][3][0] = 13;      // AB into spare 1
    k.st[0][4][3] = 2;       // AB blue to alpha
    // Without the alpha bit an alpha input reads the register's blue channel, hence R8.b in the a3
    // term below.
    k.st[0][1][3] = code(8, 0, 1);  // alpha D: texture 0's blue, inverted
    // The stage's constants are loaded into R1 and R2 first, and registers are written only after
    // all inputs are read: D reads R12, which the sum then overwrites. The CD results are
    // computed, but their destination is 0, so no register receives them. With no final combiner
    // the output is R12, clamped.
    EXPECT_TRUE(has(ps_spec(k),
                    "  { R1 = st[0].c0; R2 = st[0].c1;\n"
                    "    float3 A = max(R4.rgb, 0.0), B = max(R1.rgb, 0.0), C = max(R2.rgb, 0.0), D = max(R12.rgb, 0.0);\n"
                    "    float3 ab = A * B, cd = C * D;\n"
                    "    float3 sm = ab + cd;\n"
                    "    float3 rab = clamp(ab, -1.0, 1.0);\n"
                    "    float3 rcd = clamp(cd, -1.0, 1.0);\n"
                    "    float3 rsm = clamp(sm, -1.0, 1.0);\n"
                    "    float a0 = max(R4.a, 0.0), a1 = max(R1.a, 0.0), a2 = max(R2.a, 0.0), a3 = (1.0 - saturate(R8.b));\n"
                    "    float aab = a0 * a1, acd = a2 * a3, asm_ = aab + acd;\n"
                    "    float ra0 = clamp(aab, -1.0, 1.0);\n"
                    "    float ra1 = clamp(acd, -1.0, 1.0);\n"
                    "    float ra2 = clamp(asm_, -1.0, 1.0);\n"
                    "    R13.rgb = rab;\n"
                    "    R13.a = rab.b;\n"
                    "    R12.rgb = rsm;\n"
                    "    R12.a = ra2;\n"
                    "  }\n"
                    "  o = saturate(R12);\n"));
}

TEST(HwpsText, DotsMuxesAndDestinations) {
    // Flag 1 makes CD a dot product and 2 does so for AB; 4 replaces the colour sum by a choice
    // between AB and CD, and 8 does the same for alpha only. The choice tests R12.a: with
    // mux_select 0 the lowest bit of its byte value, with 1 whether it reaches 0.5. An alpha of
    // 0.8 is byte 204, which is even, so the first test picks AB and the second CD.
    const struct {
        int32_t flags, mux_select, cd_dst, cd_alpha_dst, f3w;
        const char* part;
        bool present;
    } rows[] = {
        {2, 0, 0, 0, 0, "    float3 ab = dot(A, B).xxx, cd = C * D;\n", true},
        {1, 0, 0, 0, 0, "    float3 ab = A * B, cd = dot(C, D).xxx;\n", true},
        {4, 0, 0, 0, 0, "    bool sel = (((int)(R12.a * 255.0 + 0.5)) & 1) != 0;\n    float3 sm = sel ? cd : ab;\n", true},
        {4, 1, 0, 0, 0, "    bool sel = R12.a >= 0.5;\n", true},
        {8, 1, 0, 0, 0, "    float3 sm = ab + cd;\n", true},
        {8, 1, 0, 0, 0, "asm_ = sel ? acd : aab;\n", true},
        {0, 0, 0, 0, 0, "bool sel", false},
        {0, 0, 5, 0, 1, "    R5.rgb = rcd;\n    R5.a = rcd.b;\n", true},
        {0, 0, 0, 0, 1, "rcd.b", false},  // blue to alpha needs a destination
        {0, 0, 0, 7, 0, "    R7.a = ra1;\n", true},
        {0, 0, 0, 0, 0, "    R0.", false},  // destination 0 writes nothing
    };
    for (const auto& r : rows) {
        ps_key k = combiners(1);
        k.st[0][2][1] = r.flags;
        k.misc[1] = r.mux_select;
        k.st[0][3][1] = r.cd_dst;
        k.st[0][4][1] = r.cd_alpha_dst;
        // Bit 0 copies CD's blue to alpha and bit 1, used in the test above, copies AB's.
        k.st[0][4][3] = r.f3w;
        // Comparing with present lets the same loop check text that must be missing.
        EXPECT_EQ(has(ps_spec(k), r.part), r.present) << r.part;
    }
}

TEST(HwpsText, FinalCombiner) {
    ps_key k = combiners(1);
    // fin0 holds A to D, and fin1 holds E, F and the alpha source G. The 1 in its last field asks
    // for the final combiner.
    k.fin0[0] = code(3, 1);
    k.fin0[1] = code(12);
    k.fin0[2] = code(3);
    k.fin0[3] = code(14);
    k.fin1[0] = code(4);
    k.fin1[1] = code(5);
    k.fin1[2] = code(12, 1, 6);
    k.fin1[3] = 1;
    // R15 and R14 are computed before A to D are read, because those inputs may name them: D is
    // R14 here.
    const std::string base =
        "  R1 = ff0; R2 = ff1;\n"
        "  { float3 E = max(R4.rgb, 0.0), F = max(R5.rgb, 0.0);\n    R15.rgb = E * F; }\n"
        "  R14.rgb = R5.rgb + R12.rgb;\n";
    // A blends between B and C, then D is added. With A = 0.25, B = 0.8, C = 0.4 and D = 0.1 the
    // result is 0.2 + 0.3 + 0.1 = 0.6.
    const std::string tail =
        "  { float3 A = (max(R3.a, 0.0)).xxx, B = max(R12.rgb, 0.0), C = max(R3.rgb, 0.0), D = max(R14.rgb, 0.0);\n"
        "    float3 sa = saturate(A);\n    o.rgb = saturate(sa * B + (1.0 - sa) * C + D);\n"
        "    o.a = saturate((R12.a)); }\n";
    EXPECT_TRUE(has(ps_spec(k), base + tail));
    // This switch limits the sum in R14 to 1. The line has to stand between the two parts, before
    // D reads R14.
    k.misc[2] = 1;
    EXPECT_TRUE(has(ps_spec(k), base + "  R14.rgb = min(R14.rgb, 1.0);\n" + tail));
}

TEST(HwpsText, AlphaTest) {
    // The row number is the compare function. Alpha is rounded to a whole number from 0 to 255
    // before the comparison: 0.5 becomes 128, so against a reference of 128 functions 2, 3 and 6
    // keep the pixel. Function 0 discards every pixel.
    const char* rows[] = {"false", "a8 < r", "a8 == r", "a8 <= r", "a8 > r", "a8 != r", "a8 >= r"};
    for (int f = 0; f < 7; f++) {
        ps_key k{};
        k.atest_on = 1;
        k.atest_func = f;
        EXPECT_TRUE(has(ps_spec(k), std::string("  { int a8 = (int)(saturate(o.a) * 255.0 + 0.5), r = atest.z;\n"
                                                "    if (!(") + rows[f] + ")) discard; }\n"))
            << f;
    }
    // Function 7 lets every pixel pass, so no test is written at all.
    ps_key always{};
    always.atest_on = 1;
    always.atest_func = 7;
    EXPECT_FALSE(has(ps_spec(always), "discard"));
    // The zeroed key also has function 0, which would discard everything; the switch being off
    // must win.
    ps_key off{};
    EXPECT_FALSE(has(ps_spec(off), "discard"));
}

TEST(HwpsText, FogModes) {
    const char* const exp1 = "    f = fogp.x + exp2(dd * fogp.y * 16.0) - 1.5;\n";
    const char* const exp2 = "    f = fogp.x + exp2(-dd * dd * fogp.y * fogp.y * 32.0) - 1.5;\n";
    const char* const lin = "    f = fogp.x + dd * fogp.y - 1.0;\n";
    // Modes 0x802, 0x803 and 0x804 take the distance's absolute value first. With fogp.x = 2,
    // fogp.y = -0.25 and a distance of -2, mode 0x804 gives 2 - 0.5 - 1 = 0.5, while 0x2601 gives
    // 1.5, clamped to 1.
    const struct {
        int32_t mode;
        bool absolute;
        const char* formula;
    } rows[] = {{0x800, false, exp1}, {0x801, false, exp2}, {0x802, true, exp1},
                {0x803, true, exp2},  {0x804, true, lin},   {0x2601, false, lin}};
    for (const auto& r : rows) {
        ps_key k{};
        k.fog_on = 1;
        k.fog_mode = r.mode;
        const std::string want = std::string("  { float dd = i.fog.x, f;\n") + (r.absolute ? "    dd = abs(dd);\n" : "") +
                                 r.formula + "    R3.a = saturate(f); }\n";
        EXPECT_TRUE(has(ps_spec(k), want)) << std::hex << r.mode;
    }
    // A mode alone writes no fog text; fog_on decides.
    ps_key off{};
    off.fog_mode = 0x800;
    EXPECT_FALSE(has(ps_spec(off), "float dd"));
}

TEST(HwpsText, TextureStages) {
    // Stage n reads coordinate n and writes register R8 + n. Mode 17 stores a dot product in dp1
    // or dp2 and clears its register; mode 9 in the following stage pairs that value with its own
    // dot product to sample a texture. sinp picks the earlier stage whose colour enters the dot
    // product, 0 being R8, and sdot picks how that colour is decoded. A sampling stage with no
    // texture bound gives black with alpha 1.
    const struct {
        int stage;
        int32_t mode, flags, sdot, sinp;
        const char* part;
    } rows[] = {
        {0, 0, PSF_USED | PSF_BOUND, 0, 0, "  R8 = float4(0, 0, 0, 0);\n"},
        {1, 4, PSF_USED | PSF_BOUND, 0, 0, "  R9 = saturate(i.t1);\n"},
        {0, 1, PSF_USED, 0, 0, "  R8 = float4(0, 0, 0, 1);\n"},
        {0, 1, PSF_USED | PSF_BOUND | PSF_NORMALISED, 0, 0,
         "  { float2 uv = i.t0.xy;\n    if (i.t0.w != 0.0 && i.t0.w != 1.0) uv /= i.t0.w;\n"
         "    R8 = tx0.Sample(sm0, uv); }\n"},
        {2, 2, PSF_USED | PSF_BOUND, 0, 0, "  { float2 uv = i.t2.xy;\n    uv *= sscale[2].xy;\n    R10 = tx2.Sample(sm2, uv); }\n"},
        {3, 2, PSF_USED | PSF_BOUND | PSF_NORMALISED | PSF_DEPTH, 0, 0,
         "    R11 = float4(((z >> 8) & 255) / 255.0, (z & 255) / 255.0, 0.0, ((z >> 16) & 255) / 255.0); }\n"},
        {1, 17, 0, 0, 0, "  dp1 = dot(i.t1.xyz, R8.rgb); R9 = 0;\n"},
        {1, 17, 0, 3, 0, "  dp1 = dot(i.t1.xyz, dnorm(R8, 3)); R9 = 0;\n"},
        {1, 17, 0, 1, 0, "  dp1 = dot(i.t1.xyz, (R8.rgb * 2.0 - 1.0)); R9 = 0;\n"},
        {2, 17, 0, 0, 1, "  dp2 = dot(i.t2.xyz, R9.rgb); R10 = 0;\n"},
        {2, 9, PSF_BOUND, 0, 0, "  R10 = tx2.Sample(sm2, float2(dp1, dot(i.t2.xyz, R8.rgb)));\n"},
        {2, 9, 0, 0, 0, "  R10 = float4(0, 0, 0, 1);\n"},
        {3, 9, PSF_BOUND, 3, 2, "  R11 = tx3.Sample(sm3, float2(dp2, dot(i.t3.xyz, dnorm(R10, 3))));\n"},
        {3, 9, PSF_BOUND, 0, 1, "  R11 = tx3.Sample(sm3, float2(dp2, dot(i.t3.xyz, R9.rgb)));\n"},
        {3, 9, 0, 0, 0, "  R11 = float4(0, 0, 0, 1);\n"},
    };
    // The other stages stay zero in each key, so a row tests one stage's text by itself.
    for (const auto& r : rows) {
        ps_key k{};
        k.smode[r.stage] = r.mode;
        k.sflags[r.stage] = r.flags;
        k.sdot[r.stage] = r.sdot;
        k.sinp[r.stage] = r.sinp;
        EXPECT_TRUE(has(ps_spec(k), r.part)) << r.part;
    }
    // Bound but without PSF_USED: the mode asks for sampling, yet nothing may be written for the
    // stage.
    ps_key unused{};
    unused.smode[1] = 2;
    unused.sflags[1] = PSF_BOUND;
    EXPECT_FALSE(has(ps_spec(unused), "i.t1")) << "a stage not in use is not sampled";
}

TEST(HwpsText, TheKeyLeavesConstantsOutAndTakesOnlyTheStagesInUse) {
    // Two stages with combiners on. cin becomes row 0 of a key's stage and f2 becomes row 3.
    psc_buffer p{};
    p.misc[0] = 2;
    p.misc[3] = 1;
    p.st[0].cin[0] = code(4);
    p.st[1].f2[2] = 12;
    p.st[2].cin[0] = code(5);  // beyond the stage count
    p.atest[3] = 1;            // texture 0 counts only without combiners
    ps_key a{};
    ps_key_from_psc(p, &a);
    EXPECT_EQ(a.st[0][0][0], code(4));
    EXPECT_EQ(a.st[1][3][2], 12);
    EXPECT_EQ(a.st[2][0][0], 0);
    EXPECT_EQ(a.tex0, 0);
    // The copy differs only in values the shader reads at run time: colours, fog parameters, the
    // alpha reference and a texture scale. The keys must stay equal, or each new constant would
    // need another shader.
    psc_buffer q = p;
    q.st[0].c0[1] = 0.5f;
    q.ff1[0] = 1;
    q.fogc[2] = 0.25f;
    q.fogp[0] = 3;
    q.fogp[1] = 4;
    q.atest[2] = 128;
    q.sscale[1][0] = 0.125f;
    ps_key b{};
    ps_key_from_psc(q, &b);
    // memcmp looks at every byte of the keys, which is why both start zeroed.
    EXPECT_EQ(memcmp(&a, &b, sizeof a), 0);
    // These fields do change the generated text, so the key must carry them: the alpha test's
    // switch and function, and the fog's mode and switch.
    q.atest[0] = 1;
    q.atest[1] = 4;
    q.fogp[2] = 0x801;
    q.fogp[3] = 1;
    ps_key_from_psc(q, &b);
    EXPECT_EQ(b.atest_on, 1);
    EXPECT_EQ(b.atest_func, 4);
    EXPECT_EQ(b.fog_mode, 0x801);
    EXPECT_EQ(b.fog_on, 1);
    psc_buffer plain{};
    plain.misc[0] = 3;  // no combiners: stage fields and misc stay out
    plain.st[0].cin[0] = code(4);
    // With combiners off, texture 0 does count, because the text then multiplies it by the diffuse
    // colour.
    plain.atest[3] = 1;
    ps_key c{};
    ps_key_from_psc(plain, &c);
    EXPECT_EQ(c.misc[0], 0);
    EXPECT_EQ(c.st[0][0][0], 0);
    EXPECT_EQ(c.tex0, 1);
}

}  // namespace
