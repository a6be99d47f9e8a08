// The register-combiner programs of the movie device: the record read from
// crafted render-state words, stage counts, texture modes and destinations
// in the generated text, the bounded text, and on a device over the
// recording fakes the 128-slot cache with its least-recently-used eviction,
// the constant buffer of every draw and the fall-back to the fixed-function
// pixel shader.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "movie/d3d8_draws.h"
#include "movie/d3d8_results.h"
#include "movie/d3d8_state.h"
#include "movie/d3d8_textures.h"
#include "movie/ff_shaders.h"
#include "movie/nv2a_combiners.h"

#include "movie_fixture.h"

namespace VAVODO_TEST_FILE {

using vavodo_test::FakeD3dDevice;
using namespace d3d8_combiners;

// Checks the path from render-state words and a pixel-shader token to a bound combiner shader. A
// record of 32-bit words is built from the token and the states, HLSL text is generated from the
// record, and at draw time the record also identifies the compiled shader in the cache. The first
// tests call the builder and the generator directly and compare words and lines of text. The
// MovieCombiners tests set states on a device over the fakes, draw, and look at what was compiled,
// bound and logged, regenerating the expected text with the same helpers.
std::string text_of(const uint32_t* record) {
    std::vector<char> buffer(COMBINER_TEXT_CAPACITY);
    const int n = d3d8_combiners_generate_hlsl(record, buffer.data(), buffer.size());
    EXPECT_GT(n, 0);
    // A failed generation gives an empty string, so the caller's checks fail without a negative
    // length being used as a size.
    return n > 0 ? std::string(buffer.data(), static_cast<size_t>(n)) : std::string();
}

// Gives the text that a draw with this token and these states should compile; the device tests
// compare the bound shader with it.
std::string text_for(uint32_t token, const uint32_t* rs) {
    std::vector<uint32_t> record(COMBINER_RECORD_WORDS);
    d3d8_combiners_build_record(token, rs, record.data());
    return text_of(record.data());
}

bool has(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

// An input field: register, alpha flag, mapping.
constexpr uint32_t in(uint32_t reg, uint32_t alpha, uint32_t mapping) { return reg | alpha << 4 | mapping << 5; }
// Input A sits in the lowest byte. in(9, 1, 5) is 0xB9 and in(2, 0, 7) is 0xE2, so as A and B they
// give 0xE2B9. Nothing is masked: an oversized field would spill into its neighbour.
constexpr uint32_t word(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { return a | b << 8 | c << 16 | d << 24; }

// Each group of states is indexed by stage: alpha inputs from 200, colour inputs from 210, colour
// outputs from 218, alpha outputs from 226, the two constants from 235 and 243. Different stages
// are filled for different groups, so a mixed-up stage or group shows as a wrong word.
TEST(MovieCombinerRecord, BuiltFieldByFieldFromTheRenderStates) {
    uint32_t rs[256] = {};
    // Stage 1 colour inputs, stage 2 alpha inputs.
    rs[211] = word(in(9, 1, 5), in(2, 0, 7), in(15, 1, 0), in(12, 0, 3));
    rs[202] = word(in(4, 1, 6), 0, 0, in(8, 0, 2));
    // Stage 0 colour outputs: A·B to 12, C·D to 5, sum to 13, C·D a dot
    // product, multiplex, mapping 6; stage 2 alpha outputs: 1, 2, 3, the A·B
    // dot bit, mapping 7.
    rs[218] = 0xC | 0x5 << 4 | 0xD << 8 | 1 << 12 | 1 << 14 | 6 << 15;
    rs[228] = 0x1 | 0x2 << 4 | 0x3 << 8 | 1 << 13 | 7 << 15;
    rs[237] = 0x80FF4020;  // stage 2 constant 0
    rs[243] = 0x11223344;  // stage 0 constant 1
    rs[245] = 0x01020304;  // stage 2 constant 1
    rs[208] = word(in(14, 0, 0), in(15, 0, 1), in(0, 1, 4), in(1, 0, 0));
    // The last byte, 0x77, belongs to no field of the record; the word-by-word check at the end
    // would catch it leaking in.
    rs[209] = word(in(3, 1, 0), in(5, 0, 7), in(8, 1, 1), 0x77);
    // Stage 3 lies past the count: none of it is read.
    rs[213] = rs[203] = rs[221] = rs[229] = 0xFFFFFFFF;
    rs[238] = rs[246] = 0xDEADBEEF;

    // The fill pattern exposes a word the builder leaves unwritten, since unused words are
    // expected to be 0.
    std::vector<uint32_t> got(COMBINER_RECORD_WORDS, 0x5A5A5A5A);
    // The lowest hex digit, 3, is the stage count; the digits 4, 1, 2 and 3 from bit 8 up are the
    // texture modes of stages 0 to 3; the top byte 0xA5 is kept as it is.
    d3d8_combiners_build_record(0xA5321403, rs, got.data());

    struct Field {
        const char* what;
        uint32_t word, value;
    };
    // Word 0 is the stage count, then each stage takes 38 words: four colour and four alpha inputs
    // of three words each, then seven words for the colour outputs and seven for the alpha
    // outputs. Eight stages fill words 1 to 304, so the final combiner starts at 305.
    const uint32_t s0 = 1, s1 = 1 + 38, s2 = 1 + 76;
    const Field fields[] = {
        {"stage count", 0, 3},
        {"stage 1 colour A register", s1 + 0, 9}, {"stage 1 colour A alpha", s1 + 1, 1},
        {"stage 1 colour A mapping", s1 + 2, 5}, {"stage 1 colour B register", s1 + 3, 2},
        {"stage 1 colour B mapping", s1 + 5, 7}, {"stage 1 colour C register", s1 + 6, 15},
        {"stage 1 colour C alpha", s1 + 7, 1}, {"stage 1 colour D register", s1 + 9, 12},
        {"stage 1 colour D mapping", s1 + 11, 3},
        {"stage 2 alpha A register", s2 + 12, 4}, {"stage 2 alpha A alpha", s2 + 13, 1},
        {"stage 2 alpha A mapping", s2 + 14, 6}, {"stage 2 alpha D register", s2 + 21, 8},
        {"stage 2 alpha D mapping", s2 + 23, 2},
        {"stage 0 colour A·B destination", s0 + 24, 12}, {"stage 0 colour C·D destination", s0 + 25, 5},
        {"stage 0 colour sum destination", s0 + 26, 13}, {"stage 0 colour C·D dot", s0 + 28, 1},
        {"stage 0 colour multiplex", s0 + 29, 1}, {"stage 0 colour output mapping", s0 + 30, 6},
        {"stage 2 alpha A·B destination", s2 + 31, 1}, {"stage 2 alpha C·D destination", s2 + 32, 2},
        {"stage 2 alpha sum destination", s2 + 33, 3}, {"stage 2 alpha A·B dot bit", s2 + 34, 1},
        {"stage 2 alpha output mapping", s2 + 37, 7},
        {"final A register", 305, 14}, {"final B register", 308, 15}, {"final B mapping", 310, 1},
        {"final C alpha", 312, 1}, {"final C mapping", 313, 4}, {"final D register", 314, 1},
        {"final E register", 317, 3}, {"final E alpha", 318, 1}, {"final F register", 320, 5},
        {"final F mapping", 322, 7}, {"final G register", 323, 8}, {"final G alpha", 324, 1},
        {"final G mapping", 325, 1},
        {"stage 2 constant 0", 326 + 2, 0x80FF4020}, {"stage 0 constant 1", 334, 0x11223344},
        {"stage 2 constant 1", 334 + 2, 0x01020304},
        {"final constant 0 (stage count - 1)", 342, 0x80FF4020}, {"final constant 1", 343, 0x01020304},
        {"texture mode 0", 344, 4}, {"texture mode 1", 345, 1}, {"texture mode 2", 346, 2},
        {"texture mode 3", 347, 3}, {"token bits 24-31", 348, 0xA5},
    };
    std::vector<uint32_t> want(COMBINER_RECORD_WORDS, 0);
    for (const Field& f : fields) {
        EXPECT_EQ(got[f.word], f.value) << f.what;
        // Fill in the complete expected record on the way, so that the loop below can also require
        // 0 in every word not listed.
        want[f.word] = f.value;
    }
    for (uint32_t w = 0; w < COMBINER_RECORD_WORDS; ++w) EXPECT_EQ(got[w], want[w]) << "only the fields above: " << w;
}

TEST(MovieCombinerRecord, StageCountsAndTheFinalConstants) {
    uint32_t rs[256] = {};
    // Every stage gets constants of its own, so a copied value tells which stage it came from.
    for (uint32_t k = 0; k < 8; ++k) rs[235 + k] = 0x100 + k, rs[243 + k] = 0x200 + k;
    for (uint32_t n = 0; n < 16; ++n) {
        // Count 0 is raised to 1, and 9 to 15 are cut to 8. For n = 11 that means final constants
        // 0x107 and 0x207, a heading for stage 7 and none for stage 8.
        const uint32_t want = n == 0 ? 1 : (n > 8 ? 8 : n);
        std::vector<uint32_t> r(COMBINER_RECORD_WORDS);
        d3d8_combiners_build_record(n, rs, r.data());
        EXPECT_EQ(r[CR_STAGE_COUNT], want) << n;
        EXPECT_EQ(r[CR_FINAL_CONST0], 0x100 + (want < 2 ? 0 : want - 1)) << n;
        EXPECT_EQ(r[CR_FINAL_CONST1], 0x200 + (want < 2 ? 0 : want - 1)) << n;
        const std::string t = text_of(r.data());
        EXPECT_TRUE(has(t, "/* ---- Stage " + std::to_string(want - 1) + " ---- */")) << n;
        EXPECT_FALSE(has(t, "/* ---- Stage " + std::to_string(want) + " ---- */")) << n;
    }
}

// With every state 0, the inputs select register code 0, which reads as r_zero, and destination
// code 0 drops the result.
TEST(MovieCombinerText, TokenOneWithNothingSetReadsZeroAndWritesNothing) {
    const uint32_t rs[256] = {};
    const std::string t = text_for(1, rs);
    for (const char* line : {"        float3 a_rgb = max(r_zero.rgb, 0.0);\n", "        float3 d_rgb = max(r_zero.rgb, 0.0);\n",
                             "        float a_a = max(r_zero.a, 0.0);\n", "        float d_a = max(r_zero.a, 0.0);\n",
                             "        float3 sum_rgb = ab_rgb + cd_rgb;\n",
                             "        float4 e_val = float4(max(r_zero.rgb, 0.0), max(r_zero.a, 0.0));\n",
                             "        float3 fc_d = max(r_zero.rgb, 0.0);\n",
                             "        result.a = max(r_zero.a, 0.0);\n"})
        EXPECT_TRUE(has(t, line)) << line << t;
    // The leading dot matters: it matches a write to a register, but not the local sum_rgb, whose
    // line also assigns from ab_rgb.
    EXPECT_FALSE(has(t, ".rgb = ab_rgb")) << t;
    EXPECT_FALSE(has(t, ".a = sum_a")) << t;
    EXPECT_FALSE(has(t, "Stage 1 ")) << t;
    // Every final input reads zero: black, alpha 0 (plus fog and alpha test).
    EXPECT_TRUE(has(t, "        result.rgb = saturate(fc_d + fc_a * fc_b + (1.0 - fc_a) * fc_c);\n"));
    // Fog and the alpha test are in the text even with their states at 0. Switches in the constant
    // buffer decide at draw time, so turning them on or off needs no other text.
    EXPECT_TRUE(has(t, "    if (fog_enable) {\n"));
    EXPECT_TRUE(has(t, "        if (!alpha_pass) discard;\n"));
}

// The modes are the token's hex digits from bit 8 up: 0x00F32101 gives stage 0 mode 1, stage 1
// mode 2, stage 2 mode 3 and stage 3 mode 0xF. The lowest digit asks for one combiner stage, yet
// stage 3 still samples its texture: sampling does not depend on the stage count.
TEST(MovieCombinerText, TextureModesDeclareTheirKind) {
    const uint32_t rs[256] = {};
    // Stage 0 volume, 1 cube, 2 none, 3 two-dimensional.
    const std::string t = text_for(0x00F32101, rs);
    for (const char* line : {"Texture3D    tex0 : register(t0);\n", "TextureCube  tex1 : register(t1);\n",
                             "Texture2D    tex3 : register(t3);\n", "SamplerState samp3 : register(s3);\n",
                             "    float4 r_t0 = tex0.Sample(samp0, input.tc0);\n",
                             "    float4 r_t1 = tex1.Sample(samp1, input.tc1);\n",
                             "    float4 r_t2 = float4(0, 0, 0, 0);\n",
                             "    float4 r_t3 = tex3.Sample(samp3, input.tc3.xy);\n",
                             "    if (alpha_only[3]) r_t3.rgb = 1.0;\n"})
        EXPECT_TRUE(has(t, line)) << line << t;
    EXPECT_FALSE(has(t, "tex2")) << "mode 3 declares no texture";
    EXPECT_FALSE(has(t, "samp2"));
    EXPECT_FALSE(has(t, "alpha_only[2])"));
}

// Code 1 has two meanings. As a destination it is the variable r_c0; as an input it is constant 0
// of the stage that reads it, so stage 1 does not see what stage 0 wrote there. With three stages
// the final combiner reads index 2.
TEST(MovieCombinerText, DestinationOneWritesTheRegisterInputsStillReadTheirStageConstant) {
    uint32_t rs[256] = {};
    rs[218] = 1;  // stage 0: A·B to code 1
    // Mapping 6 passes the input through, so the expected lines hold bare names. Code 2 is
    // constant 1, and its alpha flag spreads alpha over the colour as .aaa.
    rs[211] = word(in(1, 0, 6), in(2, 1, 6), 0, 0);
    rs[201] = word(in(1, 0, 6), 0, 0, 0);
    rs[208] = word(in(1, 0, 6), 0, 0, 0);
    const std::string t = text_for(3, rs);
    EXPECT_TRUE(has(t, "        r_c0.rgb = ab_rgb;\n")) << t;
    EXPECT_TRUE(has(t, "        float3 a_rgb = c0[1].rgb;\n")) << t;
    EXPECT_TRUE(has(t, "        float3 b_rgb = c1[1].aaa;\n")) << t;
    EXPECT_TRUE(has(t, "        float a_a = c0[1].a;\n")) << t;
    EXPECT_TRUE(has(t, "        float3 fc_a = c0[2].rgb;\n")) << "the final combiner reads stage count - 1";
    EXPECT_TRUE(has(t, "    r_c0 = c0[2];\n"));
}

// One loop value drives everything: m is the input mapping and the output mapping, and its bits
// are the flags, bit 0 for the C·D dot product, bit 1 for A·B and bit 2 for the multiplex. Eight
// rounds so cover every mapping and every mix of flags.
TEST(MovieCombinerText, MappingsDotsMultiplexAndOutputMappings) {
    const char* const inputs[8] = {"max(r_v0.rgb, 0.0)",          "max(1.0 - r_v0.rgb, 0.0)",
                                   "(2.0 * max(r_v0.rgb, 0.0) - 1.0)", "(1.0 - 2.0 * max(r_v0.rgb, 0.0))",
                                   "(max(r_v0.rgb, 0.0) - 0.5)",   "(0.5 - max(r_v0.rgb, 0.0))",
                                   "r_v0.rgb",                     "(-r_v0.rgb)"};
    const char* const outputs[8][2] = {{"", ""}, {"(", " - 0.5)"}, {"(", " * 2.0)"}, {"((", " - 0.5) * 2.0)"},
                                       {"(", " * 4.0)"}, {"(", " * 0.5)"}, {"", ""}, {"", ""}};
    for (uint32_t m = 0; m < 8; ++m) {
        uint32_t rs[256] = {};
        rs[210] = word(in(4, 0, m), 0, 0, 0);
        // For m = 5 this is 0x2D8DC: destinations 12, 13 and 8, flag bits 12 and 14, and output
        // mapping 5. C·D is then a dot product, the sum becomes a choice between the two, and each
        // result is multiplied by 0.5.
        rs[218] = 12 | 13 << 4 | 8 << 8 | (m & 1) << 12 | (m & 2) << 12 | (m & 4) << 12 | m << 15;
        // The alpha word sets no dot flags. Its multiplex bit is 14, as in the colour word, and
        // the sum goes to code 5, r_v1.
        rs[226] = 5 << 8 | (m & 4) << 12 | m << 15;
        const std::string t = text_for(1, rs);
        EXPECT_TRUE(has(t, std::string("        float3 a_rgb = ") + inputs[m] + ";\n")) << m << t;
        const bool ab_dot = m & 2, cd_dot = m & 1, mux = m & 4;
        // Compared with the flag instead of simply expected, so the dot form must also be absent
        // when its bit is clear.
        EXPECT_EQ(has(t, "float3 ab_rgb = float3(dot(a_rgb, b_rgb), dot(a_rgb, b_rgb), dot(a_rgb, b_rgb));"), ab_dot);
        EXPECT_EQ(has(t, "float3 cd_rgb = float3(dot(c_rgb, d_rgb), dot(c_rgb, d_rgb), dot(c_rgb, d_rgb));"), cd_dot);
        EXPECT_EQ(has(t, "float3 sum_rgb = (r_r0.a >= 0.5) ? ab_rgb : cd_rgb;"), mux) << m;
        EXPECT_EQ(has(t, "float sum_a = (r_r0.a >= 0.5) ? ab_a : cd_a;"), mux) << m;
        const std::string pre = outputs[m][0], post = outputs[m][1];
        EXPECT_TRUE(has(t, "        r_r0.rgb = " + pre + "ab_rgb" + post + ";\n")) << m << t;
        EXPECT_TRUE(has(t, "        r_r1.rgb = " + pre + "cd_rgb" + post + ";\n")) << m;
        EXPECT_TRUE(has(t, "        r_t0.rgb = " + pre + "sum_rgb" + post + ";\n")) << m;
        EXPECT_TRUE(has(t, "        r_v1.a = " + pre + "sum_a" + post + ";\n")) << m;
    }
}

TEST(MovieCombinerText, APieceThatDoesNotFitFailsTheWholeText) {
    const uint32_t rs[256] = {};
    std::vector<uint32_t> r(COMBINER_RECORD_WORDS);
    d3d8_combiners_build_record(8, rs, r.data());
    std::vector<char> big(COMBINER_TEXT_CAPACITY);
    const int n = d3d8_combiners_generate_hlsl(r.data(), big.data(), big.size());
    ASSERT_GT(n, 0);
    // The returned length leaves out the terminating zero, so n + 1 bytes are the smallest buffer
    // that works.
    std::vector<char> exact(static_cast<size_t>(n) + 1);
    EXPECT_EQ(d3d8_combiners_generate_hlsl(r.data(), exact.data(), exact.size()), n);
    EXPECT_STREQ(exact.data(), big.data());
    // Capacity n is the tightest case: all the characters fit, but the terminator does not.
    for (size_t cap : {size_t{0}, size_t{1}, size_t{200}, static_cast<size_t>(n)}) {
        // The extra byte lies beyond the capacity passed in and acts as a guard; it also gives
        // capacity 0 a byte to check.
        std::vector<char> small(cap + 1, 'x');
        EXPECT_EQ(d3d8_combiners_generate_hlsl(r.data(), small.data(), cap), -1) << cap;
        EXPECT_EQ(small[cap], 'x') << "nothing written past the capacity";
    }
}

// On a device over the recording fakes.
class MovieCombiners : public MovieDevice {
protected:
    // The base SetUp has to run first, since create() needs the host and the compiler it installs.
    void SetUp() override {
        MovieDevice::SetUp();
        ASSERT_EQ(create(), D3D8_OK);
        dev_SetVertexShader(&g_device, 0x142);
    }
    // Textures are unbound and released while the device still exists, and the base TearDown then
    // ends it. The text capacity outlives the fixture, so it is put back here for the next test.
    void TearDown() override {
        for (uint32_t s = 0; s < 4; ++s) dev_SetTexture(&g_device, s, nullptr);
        for (d3d8_texture* t : textures) t->vtbl->Release(t);
        d3d8_combiners_text_capacity_for_tests(0);
        MovieDevice::TearDown();
    }
    // Draws one triangle of zeroed 16-byte vertices: the tests look at what is bound, not at the
    // picture. The draw must succeed even when the combiner program cannot be made.
    void draw() {
        const float v[3][4] = {};
        EXPECT_EQ(dev_DrawPrimitiveUP(&g_device, 4, 1, v, 16), D3D8_OK);
    }
    int combiner_compiles() const {
        // Counts over the whole test. The source name keeps out other shaders that go through the
        // same compiler.
        int n = 0;
        for (const auto& c : compiler.calls()) n += c.source_name == "ps_combiner";
        return n;
    }
    static std::string text_of_shader(plat_d3d_pixel_shader* ps) {
        // The fake's output is entry, target and source joined by bars. With any other head the
        // text is returned whole, so comparing it with a generated text fails.
        const std::string t = vavodo_test::fake_dxbc_text(FakeD3dDevice::code_of(ps));
        const std::string head = "main|ps_5_0|";
        return t.rfind(head, 0) == 0 ? t.substr(head.size()) : t;
    }
    // The cache is a global; the exact counts in the tests rest on it being empty when a test's
    // device has just been created.
    static int used_slots() {
        int n = 0;
        for (const cache_slot& s : g_cache) n += s.in_use;
        return n;
    }
    // The slot holding a program whose stage 0 constant 0 is `c`, or -1.
    static int slot_with_constant(uint32_t c) {
        for (uint32_t i = 0; i < COMBINER_CACHE_SLOTS; ++i)
            if (g_cache[i].in_use && g_cache[i].record[CR_CONST0] == c) return static_cast<int>(i);
        return -1;
    }
    std::vector<d3d8_texture*> textures;
};

// No pixel shader is set, so the token is 0: no program is built, and both the shader and its
// constant buffer are the fixed-function ones.
TEST_F(MovieCombiners, TokenZeroLeavesTheFixedFunctionShader) {
    draw();
    EXPECT_EQ(combiner_compiles(), 0);
    EXPECT_EQ(fake.draws().back().bound.ps, ff_ps_get_shader(0));
    EXPECT_EQ(fake.draws().back().bound.ps_constants[0], d3d8_ff::g_ps_cb);
}

TEST_F(MovieCombiners, AProgramIsCompiledOnceAndBoundWithItsConstants) {
    dev_SetPixelShader(&g_device, 0x00000102);
    draw();
    draw();
    ASSERT_EQ(combiner_compiles(), 1);
    const auto c = compiler.calls().back();
    EXPECT_EQ(c.entry, "main");
    EXPECT_EQ(c.target, "ps_5_0");
    EXPECT_EQ(c.flags, 0x8000u);
    const auto d = fake.draws().back();
    EXPECT_NE(d.bound.ps, ff_ps_get_shader(0));
    // The expected text is generated from the live states, so this has to come before the changes
    // below.
    EXPECT_EQ(text_of_shader(d.bound.ps), text_for(0x102, d3d8_GetRenderStates()));
    EXPECT_EQ(d.bound.ps_constants[0], g_combiner_cb);
    // The counter moves with each draw that uses a combiner program, not with each frame: two
    // draws, so 2.
    EXPECT_EQ(g_frame_counter, 2u);
    // A render state of the program makes the record stale; the same program
    // comes from the cache, another one is compiled.
    dev_SetRenderState(&g_device, 250, 0);
    draw();
    EXPECT_EQ(combiner_compiles(), 1);
    // State 218 is part of the record: 0xC sends stage 0's A·B to register 12, which makes a
    // different program and takes a second slot.
    dev_SetRenderState(&g_device, 218, 0xC);
    draw();
    EXPECT_EQ(combiner_compiles(), 2);
    EXPECT_EQ(used_slots(), 2);
}

// The buffer holds constant 0 of eight stages from byte 0 and constant 1 from byte 128, 16 bytes
// each, then the final constants at 256 and 272, the fog colour at 288 and single words from 304
// on.
TEST_F(MovieCombiners, TheConstantBufferOfADraw) {
    const uint32_t c0[3] = {0xFF000000, 0x80FF4020, 0x01020304}, c1[3] = {0x00FFFFFF, 0x7F7F7F7F, 0x40302010};
    for (uint32_t k = 0; k < 3; ++k) {
        dev_SetRenderState(&g_device, 235 + k, c0[k]);
        dev_SetRenderState(&g_device, 243 + k, c1[k]);
    }
    dev_SetRenderState(&g_device, 34, 0x80402010);
    dev_SetRenderState(&g_device, 24, 0x80);
    dev_SetRenderState(&g_device, 25, 5);
    // 2 here and 7 below are nonzero but not 1, which shows that the buffer gets a flag of 0 or 1
    // and not the state's own value.
    dev_SetRenderState(&g_device, 15, 2);
    dev_SetRenderState(&g_device, 28, 7);
    // The second and fourth formats count as alpha-only, so the four words from byte 320 must read
    // 0, 1, 0, 1.
    const uint32_t formats[4] = {6, 0x19, 6, 0x1F};
    for (uint32_t s = 0; s < 4; ++s) {
        d3d8_texture* t = nullptr;
        ASSERT_EQ(d3d8_CreateTextureImpl(4, 4, 1, 0, formats[s], &t), D3D8_OK);
        textures.push_back(t);
        dev_SetTexture(&g_device, s, t);
    }
    // Token 3 asks for three stages and sets no texture mode, so the alpha-only words follow the
    // bound textures and not the program.
    dev_SetPixelShader(&g_device, 3);
    draw();
    const std::vector<uint8_t> cb = fake.draws().back().ps_constants[0];
    ASSERT_EQ(cb.size(), COMBINER_CB_SIZE);
    auto f = [&](uint32_t at) {
        float v;
        std::memcpy(&v, cb.data() + at, 4);
        return v;
    };
    auto u = [&](uint32_t at) {
        uint32_t v;
        std::memcpy(&v, cb.data() + at, 4);
        return v;
    };
    // (R, G, B, A) / 255 of an ARGB word.
    auto expect_colour = [&](uint32_t at, uint32_t argb, const char* what) {
        // 0x80FF4020 gives 1, 64/255, 32/255 and 128/255. The comparison is exact, so the device
        // code must arrive at the very same floats.
        const float want[4] = {static_cast<float>((argb >> 16) & 0xFF) / 255.0f,
                               static_cast<float>((argb >> 8) & 0xFF) / 255.0f,
                               static_cast<float>(argb & 0xFF) / 255.0f, static_cast<float>(argb >> 24) / 255.0f};
        for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(f(at + 4 * i), want[i]) << what << " " << i;
    };
    for (uint32_t k = 0; k < 3; ++k) {
        expect_colour(16 * k, c0[k], "c0");
        expect_colour(128 + 16 * k, c1[k], "c1");
    }
    for (uint32_t k = 3; k < 8; ++k) expect_colour(16 * k, 0, "c0 of an unused stage");
    // With three stages the final constants repeat those of stage 2.
    expect_colour(256, c0[2], "fc0");
    expect_colour(272, c1[2], "fc1");
    expect_colour(288, 0x80402010, "fog colour");
    EXPECT_EQ(f(304), 128.0f / 255.0f);
    EXPECT_EQ(u(308), 5u);
    EXPECT_EQ(u(312), 1u);
    EXPECT_EQ(u(316), 1u);
    EXPECT_EQ(u(320), 0u);
    EXPECT_EQ(u(324), 1u);
    EXPECT_EQ(u(328), 0u);
    EXPECT_EQ(u(332), 1u);
    // Switched off, the flags are 0.
    dev_SetRenderState(&g_device, 15, 0);
    dev_SetRenderState(&g_device, 28, 0);
    draw();
    EXPECT_EQ(u(312), 1u) << "the copy of the first draw";
    const std::vector<uint8_t> next = fake.draws().back().ps_constants[0];
    uint32_t v;
    std::memcpy(&v, next.data() + 312, 4);
    EXPECT_EQ(v, 0u);
    std::memcpy(&v, next.data() + 316, 4);
    EXPECT_EQ(v, 0u);
}

TEST_F(MovieCombiners, The129thProgramEvictsTheLeastRecentlyUsed) {
    // Device creation may have made pixel shaders already, so the check at the end counts from
    // here.
    const int shaders_before = fake.count(FakeD3dDevice::PS);
    dev_SetPixelShader(&g_device, 1);
    // Constants reach the shader through the buffer and leave the text alone, but they are part of
    // the record the cache compares. Each n is therefore a program of its own, compiled
    // separately.
    auto program = [&](uint32_t n) {
        dev_SetRenderState(&g_device, 235, 0x1000 + n);
        draw();
    };
    for (uint32_t n = 0; n < 128; ++n) program(n);
    EXPECT_EQ(used_slots(), 128);
    EXPECT_EQ(combiner_compiles(), 128);
    program(0);  // program 0 is used again: program 1 is now the oldest
    EXPECT_EQ(combiner_compiles(), 128);
    // Noted before the eviction, because the new program has to land in the very slot that program
    // 1 gives up.
    const int slot_of_1 = slot_with_constant(0x1001);
    ASSERT_GE(slot_of_1, 0);
    program(128);
    EXPECT_EQ(combiner_compiles(), 129);
    EXPECT_EQ(used_slots(), 128);
    EXPECT_EQ(slot_with_constant(0x1001), -1);
    EXPECT_EQ(slot_with_constant(0x1000 + 128), slot_of_1);
    EXPECT_GE(slot_with_constant(0x1000), 0);
    // Still a hit, as its reuse above kept it from being the oldest; program 1 below has to be
    // compiled again.
    program(0);
    EXPECT_EQ(combiner_compiles(), 129);
    program(1);
    EXPECT_EQ(combiner_compiles(), 130);
    EXPECT_EQ(fake.count(FakeD3dDevice::PS) - shaders_before, 130) << "one shader per compile";
}

// The top byte of the token is stored in the record but does not change the text. The cache
// compares records, so the same text is compiled twice into two shader objects.
TEST_F(MovieCombiners, TokenBits24To31TakeTwoSlotsWithOneText) {
    dev_SetPixelShader(&g_device, 0x01000001);
    draw();
    plat_d3d_pixel_shader* first = fake.draws().back().bound.ps;
    dev_SetPixelShader(&g_device, 0x02000001);
    draw();
    plat_d3d_pixel_shader* second = fake.draws().back().bound.ps;
    EXPECT_EQ(used_slots(), 2);
    EXPECT_NE(first, second);
    EXPECT_EQ(text_of_shader(first), text_of_shader(second));
}

TEST_F(MovieCombiners, FailuresLeaveTheFixedFunctionShaderBound) {
    struct Case {
        const char* what;
        std::string message;
        uint32_t ps_failure;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"compile error", "bad text", 0, {"NV2A combiners: HLSL compile failed: bad text\n", "--- Generated HLSL ---\n"}},
        {"no message", "", 0, {"NV2A combiners: HLSL compile failed: unknown error\n", "\n--- End HLSL ---\n"}},
        {"shader creation", "", 0x80070057, {"NV2A combiners: CreatePixelShader failed: 0x80070057\n"}},
    };
    uint32_t token = 1;
    for (const Case& c : cases) {
        compiler.fail_message = c.message;
        // A case without a creation error makes the compile fail; the third case compiles and then
        // fails when the shader is created.
        const bool compile_fails = c.ps_failure == 0;
        // Captured by value, since the callback stays installed after this round's variables are
        // gone. The name check lets other shaders compile.
        compiler.fail_when = [compile_fails](const vavodo_test::FakeHlslCompiler::Call& call) {
            return compile_fails && call.source_name == "ps_combiner";
        };
        fake.fail[FakeD3dDevice::PS] = c.ps_failure;
        const uint32_t counter = g_frame_counter;
        fake.clear_log();
        // A new token each round, 2, 3 and 4, makes every case build a program of its own.
        dev_SetPixelShader(&g_device, ++token);
        draw();
        fake.fail[FakeD3dDevice::PS] = 0;
        const std::string text = log();
        for (const std::string& line : c.lines) EXPECT_TRUE(has(text, line)) << c.what << "\n" << text;
        EXPECT_TRUE(has(text, "NV2A combiners: Failed to get shader, falling back to FFP\n")) << c.what;
        EXPECT_EQ(fake.draws().back().bound.ps, ff_ps_get_shader(0)) << c.what;
        EXPECT_EQ(fake.draws().back().bound.ps_constants[0], d3d8_ff::g_ps_cb) << c.what;
        EXPECT_EQ(g_frame_counter, counter) << c.what;
        // A failed program must not keep a slot, or later draws would find an entry without a
        // shader.
        EXPECT_EQ(used_slots(), 0) << c.what;
    }
    // The generated text is logged whole with the compiler's message.
    EXPECT_TRUE(has(log(), "--- Generated HLSL ---\n" + text_for(2, d3d8_GetRenderStates()) + "\n--- End HLSL ---\n"));
    // The next draw tries again.
    compiler.fail_when = nullptr;
    // Neither the token nor a state is set again, so the failed draws must not have marked the
    // program as done.
    draw();
    EXPECT_EQ(used_slots(), 1);
    EXPECT_NE(fake.draws().back().bound.ps, ff_ps_get_shader(0));
}

// The longest text a record can give is about 12.6 KB, so a smaller buffer
// stands in for a program too long for its 16 KiB.
TEST_F(MovieCombiners, ATextTooLongForItsBufferIsAGenerationFailure) {
    // Eight stages need far more than 1024 bytes. TearDown puts the capacity back.
    d3d8_combiners_text_capacity_for_tests(1024);
    dev_SetPixelShader(&g_device, 8);
    draw();
    EXPECT_TRUE(has(log(), "NV2A combiners: HLSL generation failed (buffer overflow)\n"));
    EXPECT_EQ(combiner_compiles(), 0) << "nothing cut short is compiled";
    EXPECT_EQ(fake.draws().back().bound.ps, ff_ps_get_shader(0));
}

TEST_F(MovieCombiners, WithoutAConstantBufferTheCombinersNeverRun) {
    // A device made again: its fourth buffer is the combiners'.
    while (dev_Release(&g_device) > 0) {
    }
    // Counting from the buffers made so far, three more succeed and the next one fails. This has
    // to be set before create().
    fake.fail_after[FakeD3dDevice::BUFFER] = fake.count(FakeD3dDevice::BUFFER) + 3;
    fake.fail[FakeD3dDevice::BUFFER] = 0x8007000E;
    // Creation still succeeds: without its combiner buffer the device goes on with the
    // fixed-function shader.
    ASSERT_EQ(create(), D3D8_OK);
    EXPECT_TRUE(has(log(), "NV2A combiners: Failed to create constant buffer: 0x8007000E\n")) << log();
    EXPECT_TRUE(has(log(), "D3D8: Combiner init failed: 0x8007000E\n"));
    fake.fail[FakeD3dDevice::BUFFER] = 0;
    // SetUp made this call on the first device, so the new one needs it again.
    dev_SetVertexShader(&g_device, 0x142);
    dev_SetPixelShader(&g_device, 1);
    draw();
    // A nonzero token is set, yet nothing is even compiled, because the failed start keeps the
    // combiners out of every draw.
    EXPECT_EQ(combiner_compiles(), 0);
    EXPECT_EQ(fake.draws().back().bound.ps, ff_ps_get_shader(0));
}

}  // namespace
