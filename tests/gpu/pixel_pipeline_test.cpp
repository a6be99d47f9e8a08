// The software pixel pipeline: texture stage records from the texture
// registers, the register combiners (general stages, final combiner, the two
// fast paths), fog, texture sampling with its address modes, and a textured
// draw through the pushbuffer checked against hand-computed pixels.
#include <cmath>
#include <functional>
#include <random>
#include <string>

#include "gpu/frame_textures.h"
#include "gpu/pixel_pipeline.h"
#include "gpu/texture_cache.h"
#include "gpu_test_util.h"
#include "sw3d_test_util.h"


namespace VAVODO_TEST_FILE {
using namespace sw3d_test;

// One combiner input byte: register, alpha select, mapping.
constexpr uint32_t in(uint32_t reg, uint32_t alpha = 0, uint32_t map = 0) { return reg | alpha << 4 | map << 5; }
// Packs the four input bytes with A in the top byte and D in the lowest. icw(DIF, ONE, 0, 0) is
// 0x04200000: register 4 for A, register 0 with mapping 1 for B, and zero for C and D.
constexpr uint32_t icw(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { return a << 24 | b << 16 | c << 8 | d; }
// Output word: AB, CD and sum destinations, operation and the flag bits.
constexpr uint32_t ocw(uint32_t ab, uint32_t cd, uint32_t sum, uint32_t op = 0, uint32_t flags = 0) {
    // The destinations take four bits each and the operation starts at bit 15, while the flags are
    // passed already shifted. ocw(12, 0, 0, 2) is 0x000100C0: register 12 as the A.B destination
    // and operation 2.
    return cd | ab << 4 | sum << 8 | op << 15 | flags;
}
constexpr uint32_t ONE = in(0, 0, 1);  // register 0, unsigned invert: 1
// Register numbers as the input bytes use them. SP0A is register 12 with the alpha select set,
// 0x1C, and stands where the alpha of spare 0 is read.
constexpr uint32_t DIF = in(4), SPECULAR = in(5), C0 = in(1), C1 = in(2), SP0 = in(12), SP0A = in(12, 1);
constexpr uint32_t MUX = 1u << 14, AB_DOT = 1u << 13, AB_BLUE = 1u << 19;

// The interpolated values of one pixel: diffuse in 0 to 3, specular in 4 to 7, the fog coordinate
// in 8, and the rest from 9 on. What is not set stays 0. The setters return the object itself so
// that a temporary can be filled within one call; the reference is good only until the end of that
// expression, and code that needs the pixel longer copies it.
struct Pixel {
    float f[SW_PIX_FLOATS] = {};
    Pixel& diffuse(float r, float g, float b, float a) {
        f[0] = r, f[1] = g, f[2] = b, f[3] = a;
        return *this;
    }
    Pixel& specular(float r, float g, float b, float a) {
        f[4] = r, f[5] = g, f[6] = b, f[7] = a;
        return *this;
    }
};

// Turns the registers in s_3d into the constants and the program that evaluation uses. A test has
// to write its combiner registers before this call, since later changes to those words are not
// seen without another decode. It also sets combiners_set, so a test that wants the path without
// combiners must skip it or clear the flag afterwards.
void decode() {
    s_3d.combiners_set = 1;
    sw3d_setup_constants();
    combiner_decode(&s_cp);
}

// Gives the tests direct access to the pipeline without a draw: bind fills a texture stage by
// hand, decode prepares the program, and eval runs one pixel through it. The stages, registers and
// program are globals, so a test sets what it depends on and leaves the rest as the base fixture
// provides it.
class Pipeline : public Sw3d {
protected:
    std::vector<uint32_t> texels_;
    // Stage `i` with decoded texels (not normalised: coordinates in texels).
    void bind(int i, uint32_t w, uint32_t h, std::vector<uint32_t> texels, uint32_t wrap = 3, bool bilinear = false,
              uint32_t mode = 1) {
        // One vector serves all stages, so a second bind frees the texels of the first. A test
        // that needs two textures at once has to keep the other's texels itself.
        texels_ = std::move(texels);
        sw_stage& s = s_stage[i];
        s = {};
        // Address, width, height, pitch for 4-byte texels, format 0x12, both wrap modes and the
        // valid flag. The address is only a label here, because texels are taken from the pointer
        // set below.
        s.tex = {0x80400000u, w, h, 4 * w, 0x12, wrap, wrap, 1};
        s.enabled = 1;
        s.bilinear = bilinear;
        s.mode = mode;
        s.texture = texels_.data();
        // Without this mark the combiners do not sample the stage, even when it is enabled and has
        // texels.
        s_tex_used[i] = 1;
    }
    // Class 0 forces the general evaluation whatever the decode decided; 1 and 2 run the two fast
    // paths, which is correct only for a program decoded to that class.
    static void eval(const Pixel& p, float out[4], uint32_t cls = 0) { sw3d_combine_as(p.f, out, cls); }
};

// --- combiners, general evaluation -------------------------------------------------------

struct CombinerCase {
    const char* name;
    uint32_t stages, control_bits;
    // Colour and alpha words for up to three stages. A row lists what it needs and the rest are
    // zero, which reads register 0 and writes nowhere.
    uint32_t cicw[3], cocw[3], aicw[3], aocw[3];
    // With both words zero the final combiner is off and the result is spare 0 as the stages leave
    // it.
    uint32_t final0, final1;
    // Two entries of factor 0 are enough to tell constants per stage from those of stage 0; factor
    // 1 is given for stage 0 only.
    uint32_t factor0[2], factor1;
    float diffuse[4], specular[4];
    float want[4];
};

// Each row isolates one rule and picks numbers for which breaking it changes the result. In
// SignedIdentityKeepsNegative, -0.3 + 128/255 is about 0.202, where clamping the input first would
// give 0.502. In BlueToAlpha, blue 0.6 shows up as alpha. The mux rows differ only in the
// selecting alpha: 1/255 has its lowest bit set and picks C.D, 2/255 has not and picks A.B, and
// with control bit 8 the choice falls at one half instead.
const CombinerCase kCombiner[] = {
    // Sum = diffuse × 1 + constant 0 × 1, so the mapped diffuse shows after the final clamp.
    {"UnsignedIdentityOfNegativeIsZero", 1, 0, {icw(DIF, ONE, C0, ONE)}, {ocw(0, 0, 12)}, {}, {}, 0, 0,
     {0x80808080u}, 0, {-0.3f, -0.3f, -0.3f, 0}, {}, {128 / 255.f, 128 / 255.f, 128 / 255.f, 0}},
    {"SignedIdentityKeepsNegative", 1, 0, {icw(in(4, 0, 6), ONE, C0, ONE)}, {ocw(0, 0, 12)}, {}, {}, 0, 0,
     {0x80808080u}, 0, {-0.3f, -0.3f, -0.3f, 0}, {}, {128 / 255.f - 0.3f, 128 / 255.f - 0.3f, 128 / 255.f - 0.3f, 0}},
    // 0.75 × 2 is held at 1 in spare 0; the next stage reads 0.5 − 1 + 1 (unclamped it would be 0).
    {"OutputOpTwoClampsToOne", 2, 0, {icw(DIF, ONE, 0, 0), icw(in(12, 0, 5), ONE, ONE, ONE)},
     {ocw(12, 0, 0, 2), ocw(0, 0, 12)}, {}, {}, 0, 0, {}, 0, {0.75f, 0.75f, 0.75f, 1}, {}, {0.5f, 0.5f, 0.5f, 0}},
    // Stage 1 sends 1 × 1 to register 0; stage 2 must still read 0 there.
    {"DestinationZeroWritesNothing", 3, 0, {icw(DIF, ONE, 0, 0), icw(ONE, ONE, ONE, ONE), icw(in(0), ONE, SP0, ONE)},
     {ocw(12, 0, 0), ocw(0, 0, 0), ocw(0, 0, 12)}, {}, {}, 0, 0, {}, 0, {0.25f, 0.5f, 0.125f, 1}, {},
     {0.25f, 0.5f, 0.125f, 0}},
    {"BlueToAlpha", 1, 0, {icw(DIF, ONE, 0, 0)}, {ocw(12, 0, 0, 0, AB_BLUE)}, {}, {}, 0, 0, {}, 0,
     {0.2f, 0.4f, 0.6f, 1}, {}, {0.2f, 0.4f, 0.6f, 0.6f}},
    {"DotProductInEveryComponent", 1, 0, {icw(DIF, C0, 0, 0)}, {ocw(12, 0, 0, 0, AB_DOT)}, {}, {}, 0, 0,
     {0x00FF8000u}, 0, {0.2f, 0.4f, 0.6f, 1}, {}, {0.2f + 0.4f * 128 / 255.f, 0.2f + 0.4f * 128 / 255.f,
                                                    0.2f + 0.4f * 128 / 255.f, 0}},
    // Stage 0 puts the diffuse alpha into spare 0's alpha; stage 1 muxes constant 0 (AB) and constant 1 (CD).
    {"MuxLsbOddAlphaPicksCD", 2, 0, {icw(0, 0, 0, 0), icw(C0, ONE, C1, ONE)}, {ocw(0, 0, 0), ocw(0, 0, 12, 0, MUX)},
     {icw(in(4, 1), ONE, 0, 0), 0}, {ocw(12, 0, 0), 0}, 0, 0, {0x00FF0000u}, 0x000000FFu, {0, 0, 0, 1 / 255.f}, {},
     {0, 0, 1, 1 / 255.f}},
    {"MuxLsbEvenAlphaPicksAB", 2, 0, {icw(0, 0, 0, 0), icw(C0, ONE, C1, ONE)}, {ocw(0, 0, 0), ocw(0, 0, 12, 0, MUX)},
     {icw(in(4, 1), ONE, 0, 0), 0}, {ocw(12, 0, 0), 0}, 0, 0, {0x00FF0000u}, 0x000000FFu, {0, 0, 0, 2 / 255.f}, {},
     {1, 0, 0, 2 / 255.f}},
    {"MuxMsbHalfPicksCD", 2, 1u << 8, {icw(0, 0, 0, 0), icw(C0, ONE, C1, ONE)}, {ocw(0, 0, 0), ocw(0, 0, 12, 0, MUX)},
     {icw(in(4, 1), ONE, 0, 0), 0}, {ocw(12, 0, 0), 0}, 0, 0, {0x00FF0000u}, 0x000000FFu, {0, 0, 0, 0.5f}, {},
     {0, 0, 1, 0.5f}},
    {"MuxMsbBelowHalfPicksAB", 2, 1u << 8, {icw(0, 0, 0, 0), icw(C0, ONE, C1, ONE)},
     {ocw(0, 0, 0), ocw(0, 0, 12, 0, MUX)}, {icw(in(4, 1), ONE, 0, 0), 0}, {ocw(12, 0, 0), 0}, 0, 0, {0x00FF0000u},
     0x000000FFu, {0, 0, 0, 0.49f}, {}, {1, 0, 0, 0.49f}},
    // Per-stage constants (control bit 12): stage 1 reads its own factor 0.
    {"PerStageConstants", 2, 1u << 12, {icw(C0, ONE, 0, 0), icw(C0, ONE, SP0, ONE)}, {ocw(12, 0, 0), ocw(0, 0, 12)},
     {}, {}, 0, 0, {0x00400000u, 0x00000040u}, 0, {}, {}, {64 / 255.f, 0, 64 / 255.f, 0}},
    {"StageZeroConstantsForAll", 2, 0, {icw(C0, ONE, 0, 0), icw(C0, ONE, SP0, ONE)}, {ocw(12, 0, 0), ocw(0, 0, 12)},
     {}, {}, 0, 0, {0x00400000u, 0x00000040u}, 0, {}, {}, {128 / 255.f, 0, 0, 0}},
    // Final: out = 1 × (E × F) with E diffuse and F final constant 0; G spare 0's alpha.
    {"FinalEtimesF", 1, 0, {icw(DIF, ONE, 0, 0)}, {ocw(0, 0, 0)}, {icw(in(4, 1), ONE, 0, 0)}, {ocw(12, 0, 0)},
     icw(ONE, in(15), 0, 0), icw(DIF, C0, SP0A, 0), {0x00808080u}, 0, {0.5f, 0.25f, 1, 0.75f}, {},
     {0.5f * 128 / 255.f, 0.25f * 128 / 255.f, 128 / 255.f, 0.75f}},
    // Register 14 = spare 0 + specular = 1.3, capped at 1 with clamp-sum; D reads it half-bias negated.
    {"FinalClampSum", 1, 0, {icw(DIF, ONE, 0, 0)}, {ocw(12, 0, 0)}, {}, {}, icw(ONE, ONE, 0, in(14, 0, 5)),
     icw(0, 0, SP0A, 0) | 0x80, {}, 0, {0.8f, 0.8f, 0.8f, 1}, {0.5f, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 0.5f, 0}},
    {"FinalWithoutClampSum", 1, 0, {icw(DIF, ONE, 0, 0)}, {ocw(12, 0, 0)}, {}, {}, icw(ONE, ONE, 0, in(14, 0, 5)),
     icw(0, 0, SP0A, 0), {}, 0, {0.8f, 0.8f, 0.8f, 1}, {0.5f, 0.5f, 0.5f, 1}, {0.2f, 0.2f, 0.2f, 0}},
    // D + A·B + (1 − A)·C with A = 0.25 (diffuse), B = constant 1 (white), C = specular.
    {"FinalLerp", 1, 0, {icw(0, 0, 0, 0)}, {ocw(0, 0, 0)}, {}, {}, icw(DIF, C1, SPECULAR, 0), icw(0, 0, in(4, 1), 0), {},
     0xFFFFFFFFu, {0.25f, 0.25f, 0.25f, 0.5f}, {0, 0.4f, 0.8f, 1}, {0.25f, 0.25f + 0.3f, 0.25f + 0.6f, 0.5f}},
};

class CombinerTable : public Pipeline, public ::testing::WithParamInterface<CombinerCase> {};

TEST_P(CombinerTable, GeneralEvaluation) {
    const CombinerCase& c = GetParam();
    // The stage count is in the low bits. The control bits used by the table are bit 8 for the mux
    // select and bit 12 for constants per stage.
    s_3d.combiner_control = c.stages | c.control_bits;
    // All three stages are written, also those past the row's count, so no words of an earlier
    // case remain in them.
    for (int i = 0; i < 3; i++) {
        s_3d.color_icw[i] = c.cicw[i];
        s_3d.color_ocw[i] = c.cocw[i];
        s_3d.alpha_icw[i] = c.aicw[i];
        s_3d.alpha_ocw[i] = c.aocw[i];
    }
    s_3d.final_cw0 = c.final0;
    s_3d.final_cw1 = c.final1;
    // With bit 12 set stage 1 reads the second entry: in PerStageConstants blue is 0x40 from it.
    // Without the bit stage 1 reads the first again, and red 0x40 is added twice to give 128/255.
    s_3d.factor0[0] = c.factor0[0];
    s_3d.factor0[1] = c.factor0[1];
    s_3d.factor1[0] = c.factor1;
    decode();
    Pixel p;
    p.diffuse(c.diffuse[0], c.diffuse[1], c.diffuse[2], c.diffuse[3]);
    p.specular(c.specular[0], c.specular[1], c.specular[2], c.specular[3]);
    float out[4];
    // The general path is forced because several rows are simple enough to qualify for a fast one,
    // which would then be tested instead.
    eval(p, out, 0);
    for (int k = 0; k < 4; k++) EXPECT_NEAR(out[k], c.want[k], 1e-6) << "component " << k;
}

// The row names become part of the test names, so they are kept to letters and digits, and no two
// may be equal.
INSTANTIATE_TEST_SUITE_P(Cases, CombinerTable, ::testing::ValuesIn(kCombiner),
                         [](const ::testing::TestParamInfo<CombinerCase>& i) { return std::string(i.param.name); });

// The rows fix the formula of each mapping, with x held at 0 from below in the unsigned ones. 0
// gives x, 1 gives 1 - x, 2 gives 2x - 1 and 3 its negative, 4 gives x - 0.5 and 5 its negative. 6
// passes x with its sign and 7 negates it. So -2 under mapping 4 is first raised to 0 and gives
// -0.5.
TEST_F(Pipeline, InputMappings) {
    struct {
        uint32_t map;
        float x, want;
    } rows[] = {{0, -0.3f, 0},   {0, 0.6f, 0.6f},  {1, -0.3f, 1},     {1, 1.5f, 0},   {2, 0.75f, 0.5f},
                {2, -1, -1},     {3, 0.75f, -0.5f}, {4, 0.25f, -0.25f}, {4, -2, -0.5f}, {5, 0.25f, 0.25f},
                {6, -0.3f, -0.3f}, {7, -0.3f, 0.3f}, {7, 0.6f, -0.6f}};
    for (const auto& r : rows) EXPECT_FLOAT_EQ(map_input(r.x, r.map), r.want) << "mapping " << r.map << " of " << r.x;
}

// Operation 1 subtracts a half, 2 doubles, 3 subtracts a half and then doubles, 4 multiplies by
// four, 6 halves, and 0, 5 and 7 leave the value. The limit applies after the operation: 0.3 times
// 4 is 1.2 and becomes 1, and 3 becomes 1 even without a scale.
TEST_F(Pipeline, OutputOperationsClampToPlusMinusOne) {
    struct {
        uint32_t op;
        float x, want;
    } rows[] = {{0, 0.3f, 0.3f}, {1, 0.3f, -0.2f}, {2, 0.75f, 1},  {2, -0.75f, -1}, {3, 0.75f, 0.5f},
                {4, 0.2f, 0.8f}, {4, 0.3f, 1},     {5, 0.3f, 0.3f}, {6, 0.5f, 0.25f}, {7, 3, 1}};
    for (const auto& r : rows) EXPECT_FLOAT_EQ(output_op(r.x, r.op), r.want) << "op " << r.op << " on " << r.x;
}

// --- fast paths --------------------------------------------------------------------------

struct ClassCase {
    const char* name;
    uint32_t control, cicw, cocw, aicw, aocw, final0, final1;
    // The class expected from the decode: 0 for the general evaluation, 1 for a single product, 2
    // for a product followed by the fog blend.
    uint32_t want;
};
// Texture 0 times diffuse, for colour and for alpha, with C and D zero so that the stage is a bare
// product.
constexpr uint32_t kProduct = icw(in(8), DIF, 0, 0), kAlphaProduct = icw(in(8, 1), in(4, 1), 0, 0);
// A, B and C are zero, so the final combiner gives D, which is spare 0, and alpha comes from G,
// the alpha of spare 0. The result is the same as without a final combiner, hence class 1.
constexpr uint32_t kPassFinal0 = icw(0, 0, 0, SP0), kPassFinal1 = icw(0, 0, SP0A, 0);
// A is the fog factor, B spare 0 and C the fog colour, so the final combiner gives f · spare 0 +
// (1 - f) · fog colour, with alpha from spare 0.
constexpr uint32_t kFogFinal0 = icw(in(3, 1), SP0, in(3), 0), kFogFinal1 = icw(0, 0, SP0A, 0);
// Most rows change one detail of an accepted program. The fast paths compute one product into
// spare 0, so a second stage, a non-zero C or D, a mux, a bias, a second destination or a
// different destination register must send the program to class 0. A flag that has nothing to act
// on does no harm: in SumProductBlueFlagUnused the A.B destination is 0, so the row stays in class
// 1.
const ClassCase kClasses[] = {
    {"ProductNoFinal", 1, kProduct, ocw(12, 0, 0, 2), kAlphaProduct, ocw(12, 0, 0, 4), 0, 0, 1},
    {"ProductPassFinal", 1, kProduct, ocw(12, 0, 0), kAlphaProduct, ocw(12, 0, 0), kPassFinal0, kPassFinal1, 1},
    {"ProductFogFinal", 1, kProduct, ocw(12, 0, 0), kAlphaProduct, ocw(12, 0, 0), kFogFinal0, kFogFinal1, 2},
    {"TwoStages", 2, kProduct, ocw(12, 0, 0), kAlphaProduct, ocw(12, 0, 0), 0, 0, 0},
    {"CDNotZero", 1, icw(in(8), DIF, ONE, ONE), ocw(12, 0, 0), kAlphaProduct, ocw(12, 0, 0), 0, 0, 0},
    {"Mux", 1, kProduct, ocw(12, 0, 0, 0, MUX), kAlphaProduct, ocw(12, 0, 0), 0, 0, 0},
    {"BiasOp", 1, kProduct, ocw(12, 0, 0, 1), kAlphaProduct, ocw(12, 0, 0), 0, 0, 0},
    {"BlueToAlpha", 1, kProduct, ocw(12, 0, 0, 0, AB_BLUE), kAlphaProduct, ocw(12, 0, 0), 0, 0, 0},
    {"SumWritten", 1, kProduct, ocw(12, 0, 13), kAlphaProduct, ocw(12, 0, 0), 0, 0, 0},
    // The library's form: the product through the sum destination, C and D zero.
    {"SumProductNoFinal", 1, kProduct, ocw(0, 0, 12, 2), kAlphaProduct, ocw(0, 0, 12, 4), 0, 0, 1},
    {"SumProductPassFinal", 1, kProduct, ocw(0, 0, 12), kAlphaProduct, ocw(0, 0, 12), kPassFinal0, kPassFinal1, 1},
    {"SumProductFogFinal", 1, kProduct, ocw(0, 0, 12), kAlphaProduct, ocw(0, 0, 12), kFogFinal0, kFogFinal1, 2},
    {"SumColourABAlpha", 1, kProduct, ocw(0, 0, 12), kAlphaProduct, ocw(12, 0, 0), 0, 0, 1},
    {"SumProductBlueFlagUnused", 1, kProduct, ocw(0, 0, 12, 0, AB_BLUE), kAlphaProduct, ocw(0, 0, 12), 0, 0, 1},
    {"SumProductCDNotZero", 1, icw(in(8), DIF, ONE, ONE), ocw(0, 0, 12), kAlphaProduct, ocw(0, 0, 12), 0, 0, 0},
    {"SumAndABBothWritten", 1, kProduct, ocw(12, 0, 12), kAlphaProduct, ocw(0, 0, 12), 0, 0, 0},
    {"SumProductCDWritten", 1, kProduct, ocw(0, 13, 12), kAlphaProduct, ocw(0, 0, 12), 0, 0, 0},
    {"SumProductToSpare1", 1, kProduct, ocw(0, 0, 13), kAlphaProduct, ocw(0, 0, 12), 0, 0, 0},
    {"AlphaToSpare1", 1, kProduct, ocw(12, 0, 0), kAlphaProduct, ocw(13, 0, 0), 0, 0, 0},
    {"FinalDInverted", 1, kProduct, ocw(12, 0, 0), kAlphaProduct, ocw(12, 0, 0), icw(0, 0, 0, in(12, 0, 1)),
     kPassFinal1, 0},
    {"FogFinalWithD", 1, kProduct, ocw(12, 0, 0), kAlphaProduct, ocw(12, 0, 0), kFogFinal0 | SPECULAR, kFogFinal1, 0},
};

class FastClass : public Pipeline, public ::testing::WithParamInterface<ClassCase> {};

TEST_P(FastClass, Decided) {
    const ClassCase& c = GetParam();
    s_3d.combiner_control = c.control;
    // Stage 1 gets the same words as stage 0, so TwoStages differs from an accepted row in its
    // stage count alone.
    s_3d.color_icw[0] = s_3d.color_icw[1] = c.cicw;
    s_3d.color_ocw[0] = s_3d.color_ocw[1] = c.cocw;
    s_3d.alpha_icw[0] = s_3d.alpha_icw[1] = c.aicw;
    s_3d.alpha_ocw[0] = s_3d.alpha_ocw[1] = c.aocw;
    s_3d.final_cw0 = c.final0;
    s_3d.final_cw1 = c.final1;
    decode();
    EXPECT_EQ(s_cp.fast, c.want);
}

INSTANTIATE_TEST_SUITE_P(Cases, FastClass, ::testing::ValuesIn(kClasses),
                         [](const ::testing::TestParamInfo<ClassCase>& i) { return std::string(i.param.name); });

// Random single-stage products (registers, alpha selects, mappings, scale
// operations, product destinations, final combiner forms) on random inputs: the fast paths give
// what the general evaluation gives.
TEST_F(Pipeline, FastClassesEqualGeneralEvaluation) {
    // A fixed seed gives the same programs on each run, so the round number in a failure is enough
    // to find it again.
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> val(-1.5f, 1.5f), unit(0.0f, 1.0f);
    const uint32_t regs[] = {0, 1, 2, 3, 4, 5, 8, 9, 12, 13};
    // No change, times two and times four are the operations the fast paths accept; the bias of
    // operation 1 would make the decode choose class 0.
    const uint32_t ops[] = {0, 2, 4};
    auto rnd_in = [&] { return in(regs[rng() % 10], rng() & 1, rng() % 8); };
    // Two spellings of zero: register 0 under mapping 0 and under mapping 6. The decode has to
    // recognise both, with either alpha select, as an input that contributes nothing.
    auto zero_in = [&] { return in(0, rng() & 1, (rng() & 1) ? 6 : 0); };
    int tried[3] = {}, skipped = 0;
    for (int round = 0; round < 4000; round++) {
        std::vector<uint32_t> t0(4), t1(4);
        for (auto& v : t0) v = static_cast<uint32_t>(rng());
        for (auto& v : t1) v = static_cast<uint32_t>(rng());
        bind(0, 2, 2, t0, 1, rng() & 1);
        // Stage 1 copies stage 0 and then gets texels of its own from t1, because bind holds one
        // texture at a time. t1 lives to the end of the round, past the last evaluation.
        s_stage[1] = s_stage[0];
        s_stage[1].texture = t1.data();
        s_tex_used[1] = 1;
        // The mux select bit is set at random; with no mux in the program it must not affect the
        // class or the result.
        s_3d.combiner_control = 1 | (rng() & (1u << 8));
        s_3d.color_icw[0] = icw(rnd_in(), rnd_in(), zero_in(), zero_in());
        s_3d.alpha_icw[0] = icw(rnd_in(), rnd_in(), zero_in(), zero_in());
        // The product through the A.B or (as the library writes it) the sum destination.
        s_3d.color_ocw[0] = (rng() & 1) ? ocw(12, 0, 0, ops[rng() % 3]) : ocw(0, 0, 12, ops[rng() % 3]);
        s_3d.alpha_ocw[0] = (rng() & 1) ? ocw(12, 0, 0, ops[rng() % 3]) : ocw(0, 0, 12, ops[rng() % 3]);
        const int form = static_cast<int>(rng() % 3);
        // Form 0 has no final combiner, form 1 passes spare 0 through D, and form 2 is the fog
        // blend. The OR in form 2 fills D, whose byte in kFogFinal0 is 0, with one of the
        // spellings of zero.
        s_3d.final_cw0 = form == 0 ? 0 : form == 1 ? icw(zero_in(), zero_in(), zero_in(), SP0) : kFogFinal0 | zero_in();
        s_3d.final_cw1 = form == 0 ? 0 : kFogFinal1;
        s_3d.factor0[0] = static_cast<uint32_t>(rng());
        s_3d.factor1[0] = static_cast<uint32_t>(rng());
        s_3d.fog_color = static_cast<uint32_t>(rng());
        s_3d.fog_enable = rng() & 1;
        s_3d.fog_mode = 0x2601;
        // With both parameters 1 the linear fog factor is c + 1 - 1 = c, so the coordinate drawn
        // from 0 to 1 below is used as the factor itself.
        s_3d.fog_params[0] = 1.0f;
        s_3d.fog_params[1] = 1.0f;
        decode();
        // Guards the comparison: a program that fell back to class 0 would compare the general
        // evaluation with itself.
        ASSERT_EQ(s_cp.fast, form == 2 ? 2u : 1u) << "round " << round;
        tried[s_cp.fast]++;
        Pixel p;
        p.diffuse(val(rng), val(rng), val(rng), val(rng)).specular(val(rng), val(rng), val(rng), val(rng));
        p.f[8] = unit(rng);
        // The remaining values, texture coordinates among them, reach from -3 to 3 and so leave
        // the 2 × 2 texture on both sides, which exercises the wrap.
        for (int k = 9; k < SW_PIX_FLOATS; k++) p.f[k] = val(rng) * 2.0f;
        float fast[4], general[4];
        eval(p, fast, s_cp.fast);
        eval(p, general, 0);
        // Exact equality, not a tolerance: the choice of path must not show in the pixels at all.
        for (int k = 0; k < 4; k++)
            ASSERT_EQ(fast[k], general[k]) << "round " << round << " component " << k << " class " << s_cp.fast;
        // The colours a batch leaves uninterpolated are never read: planted
        // with a value no colour has, they change nothing.
        sw3d_interpolation_needs();
        Pixel left = p;
        for (int k = 0; k < 8; k++) {
            if (!s_attr_need[k]) left.f[k] = 1e30f;
            // Counts the unread values, to prove at the end that the check with planted values had
            // something to plant.
            skipped += !s_attr_need[k];
        }
        float pruned[4];
        eval(left, pruned, s_cp.fast);
        for (int k = 0; k < 4; k++) ASSERT_EQ(pruned[k], general[k]) << "round " << round << " component " << k;
    }
    // With three forms equally likely, about 2670 of the 4000 rounds fall in class 1 and 1330 in
    // class 2. The limits catch a generator that has stopped producing one of them.
    EXPECT_GT(tried[1], 1000);
    EXPECT_GT(tried[2], 1000);
    EXPECT_GT(skipped, 4000);
}

TEST_F(Pipeline, ColoursAreInterpolatedOnlyWhereTheProgramReadsThem) {
    // A colour is needed as a whole or not at all: SpecularAlphaOnly reads one component and still
    // asks for all four. TwoStages reads only diffuse but expects both colours, since programs
    // with more than one stage are not narrowed down.
    const struct {
        const char* name;
        uint32_t combiners_set, control, cicw, aicw;
        bool diffuse, specular;
    } rows[] = {
        {"NoCombiners", 0, 0, 0, 0, true, false},
        {"ProductOfTextureAndDiffuse", 1, 1, kProduct, kAlphaProduct, true, false},
        {"ProductOfTextureAndSpecular", 1, 1, icw(in(8), in(5), 0, 0), icw(in(8, 1), in(8, 1), 0, 0), false, true},
        {"SpecularAlphaOnly", 1, 1, icw(in(8), in(8), 0, 0), icw(in(8, 1), in(5, 1), 0, 0), false, true},
        {"TextureOnly", 1, 1, icw(in(8), in(8), 0, 0), icw(in(8, 1), in(8, 1), 0, 0), false, false},
        {"TwoStages", 1, 2, kProduct, kAlphaProduct, true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        s_3d.combiner_control = row.control;
        s_3d.color_icw[0] = s_3d.color_icw[1] = row.cicw;
        s_3d.alpha_icw[0] = s_3d.alpha_icw[1] = row.aicw;
        s_3d.color_ocw[0] = s_3d.color_ocw[1] = ocw(12, 0, 0);
        s_3d.alpha_ocw[0] = s_3d.alpha_ocw[1] = ocw(12, 0, 0);
        s_3d.final_cw0 = s_3d.final_cw1 = 0;
        decode();
        // Set after decode(), which turns the flag on. With it off the pixel is texture times
        // diffuse, so diffuse is needed whatever the combiner words say.
        s_3d.combiners_set = row.combiners_set;
        sw3d_interpolation_needs();
        for (int k = 0; k < 4; k++) {
            EXPECT_EQ(s_attr_need[k] != 0, row.diffuse) << k;
            EXPECT_EQ(s_attr_need[4 + k] != 0, row.specular) << k;
        }
    }
}

TEST_F(Pipeline, FastPathClampsOpTwoToOne) {
    s_3d.combiner_control = 1;
    s_3d.color_icw[0] = icw(DIF, ONE, 0, 0);
    s_3d.alpha_icw[0] = icw(in(4, 1), ONE, 0, 0);
    s_3d.color_ocw[0] = ocw(12, 0, 0, 2);
    s_3d.alpha_ocw[0] = ocw(12, 0, 0);
    decode();
    ASSERT_EQ(s_cp.fast, 1u);
    float out[4];
    // Takes the path the decode chose, unlike eval. Red 0.75 doubled is 1.5 and is held at 1,
    // green 0.25 becomes 0.5, and alpha has no scale and stays 0.5.
    sw3d_combine(Pixel().diffuse(0.75f, 0.25f, 0, 0.5f).f, out);
    EXPECT_FLOAT_EQ(out[0], 1.0f);
    EXPECT_FLOAT_EQ(out[1], 0.5f);
    EXPECT_FLOAT_EQ(out[2], 0.0f);
    EXPECT_FLOAT_EQ(out[3], 0.5f);
}

TEST_F(Pipeline, WithoutCombinersTextureTimesDiffuseOrDiffuse) {
    // Alpha 0x80, red 0xFF, green 0x40, blue 0. There is no decode() in this test, so
    // combiners_set keeps the fixture's value and the plain product of texture and diffuse
    // applies.
    bind(0, 1, 1, {0x80FF4000u});
    float out[4];
    const Pixel p = Pixel().diffuse(0.5f, 0.5f, 1.0f, 1.0f);
    sw3d_combine(p.f, out);
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    EXPECT_FLOAT_EQ(out[1], 0.5f * 64 / 255.f);
    EXPECT_FLOAT_EQ(out[2], 0.0f);
    EXPECT_FLOAT_EQ(out[3], 128 / 255.f);
    // With the stage off the diffuse colour passes alone: blue returns to 1.0, which the texel had
    // turned to 0.
    s_stage[0].enabled = 0;
    sw3d_combine(p.f, out);
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    EXPECT_FLOAT_EQ(out[2], 1.0f);
    EXPECT_FLOAT_EQ(out[3], 1.0f);
}

TEST_F(Pipeline, SpareZeroAlphaStartsAsTextureZeroAlpha) {
    // Texel alpha 0x40 must come out as 64/255 although no stage writes spare 0. A program that
    // leaves alpha unwritten depends on this starting value.
    bind(0, 1, 1, {0x40000000u});
    s_3d.combiner_control = 1;  // a stage that writes nothing
    decode();
    float out[4];
    eval(Pixel(), out);
    EXPECT_FLOAT_EQ(out[3], 64 / 255.f);
}

TEST_F(Pipeline, UnusedStageIsNotSampled) {
    bind(0, 1, 1, {0xFFFFFFFFu});
    // The texture is white and the stage enabled, so a sample would give red 1. With the mark
    // cleared the texture register keeps 0, and the product with it.
    s_tex_used[0] = 0;
    s_3d.combiner_control = 1;
    s_3d.color_icw[0] = icw(in(8), ONE, 0, 0);
    s_3d.color_ocw[0] = ocw(12, 0, 0);
    decode();
    float out[4];
    eval(Pixel(), out);
    EXPECT_EQ(out[0], 0.0f);
}

TEST_F(Pipeline, PixelDumpsCountDown) {
    s_3d.combiner_control = 1;
    decode();
    // The counter allows two dumps. Four pixels are evaluated, so the last two must print nothing,
    // and the count must stop at 0 instead of going below.
    s_diag_px.store(2);
    testing::internal::CaptureStderr();
    float out[4];
    for (int i = 0; i < 4; i++) eval(Pixel().diffuse(0.25f, 0, 0, 1), out);
    const std::string log = testing::internal::GetCapturedStderr();
    size_t n = 0;
    // Counts the dump lines; each further search starts one character past the last hit, so a line
    // is not found twice.
    for (size_t at = log.find("  [PXDIAG] V0 0.250 0.000 0.000 1.000 V1"); at != std::string::npos;
         at = log.find("  [PXDIAG] V0", at + 1))
        n++;
    EXPECT_EQ(n, 2u) << log;
    EXPECT_EQ(s_diag_px.load(), 0);
}

// --- fog ----------------------------------------------------------------------------------

TEST_F(Pipeline, FogFactorPerMode) {
    // Each mode is tried with numbers that can be checked by hand. For 0x804, 0.25 · 2 + 1.25 - 1
    // is 0.75; for 0x2601 the same coordinate keeps its sign, -0.5 + 0.25 is below 0, and the
    // factor is 0. In the 0x800 rows p1 = 0.0625 is multiplied by 16, which gives the exponents 1
    // and -1.
    struct {
        uint32_t mode;
        float p0, p1, c, want;
    } rows[] = {
        {0x800, 0.0f, 0.0625f, 1.0f, 0.5f},      // 2^1 − 1.5
        {0x800, 0.0f, 0.0625f, -1.0f, 0.0f},     // 2^−1 − 1.5 clamped
        {0x802, 0.0f, 0.0625f, -1.0f, 0.5f},     // abs
        {0x801, 1.5f, 0.25f, 0.5f, 0.70710677f},  // 2^(−32 · 0.25 · 0.0625)
        {0x803, 1.5f, 0.25f, -0.5f, 0.70710677f},
        {0x804, 1.25f, 2.0f, -0.25f, 0.75f},  // |c| p1 + p0 − 1
        {0x2601, 1.25f, 2.0f, -0.25f, 0.0f},  // c p1 + p0 − 1, clamped
        {0x2601, 1.25f, 2.0f, 0.25f, 0.75f},
        {0x2601, 1.0f, 1.0f, 2.0f, 1.0f},
        {0x805, 1.0f, 0.5f, 1.0f, 0.5f},
    };
    s_3d.fog_enable = 1;
    for (const auto& r : rows) {
        s_3d.fog_mode = r.mode;
        s_3d.fog_params[0] = r.p0;
        s_3d.fog_params[1] = r.p1;
        EXPECT_NEAR(fog_factor(r.c), r.want, 1e-6) << "mode " << std::hex << r.mode << " c " << r.c;
    }
    s_3d.fog_enable = 0;
    // With fog off the factor is 1 before any formula is used; -5 would give 0 in the last mode
    // set.
    EXPECT_EQ(fog_factor(-5.0f), 1.0f);
}

TEST_F(Pipeline, FogRegisterAlphaIsOneWithFogOff) {
    s_3d.combiner_control = 1;
    // Register 3 carries the fog colour in its colour part and the fog factor in its alpha. This
    // stage copies both to spare 0 to make them visible.
    s_3d.alpha_icw[0] = icw(in(3, 1), ONE, 0, 0);
    s_3d.alpha_ocw[0] = ocw(12, 0, 0);
    s_3d.color_icw[0] = icw(in(3), ONE, 0, 0);
    s_3d.color_ocw[0] = ocw(12, 0, 0);
    s_3d.fog_color = 0x00804020u;  // R from the low byte
    s_3d.fog_mode = 0x2601;
    s_3d.fog_params[0] = 1.0f;
    s_3d.fog_params[1] = 1.0f;
    decode();
    Pixel p;
    p.f[8] = 0.25f;  // factor 0.25 when on
    float out[4];
    eval(p, out);
    EXPECT_FLOAT_EQ(out[0], 0x20 / 255.f);
    EXPECT_FLOAT_EQ(out[1], 0x40 / 255.f);
    EXPECT_FLOAT_EQ(out[2], 0x80 / 255.f);
    EXPECT_FLOAT_EQ(out[3], 1.0f);
    // Set without another decode: the evaluation reads this flag per pixel, so the same program
    // now gives 0.25 · 1 + 1 - 1 = 0.25.
    s_3d.fog_enable = 1;
    eval(p, out);
    EXPECT_FLOAT_EQ(out[3], 0.25f);
}

// --- sampling -----------------------------------------------------------------------------

// 2 × 2 texels (A, R, G, B): (255, 0, 0, 0) (255, 255, 0, 100) / (0, 0, 200, 0) (0, 255, 200, 50).
const std::vector<uint32_t> kQuad = {0xFF000000u, 0xFFFF0064u, 0x0000C800u, 0x00FFC832u};

// Texel coordinates, the wrap mode for both axes and the expected channels as whole numbers.
struct BilinearCase {
    float s, t;
    uint32_t wrap;
    uint32_t want[4];  // R, G, B, A in 0..255
};
// Half a texel is subtracted first, the rest splits into a column x0 and a weight fx in 256ths,
// and the blend is cut off to a whole number. For s = 1.25 that is 0.75, so x0 = 0 and fx = 192;
// red 255 · 192 / 256 = 191.25 becomes 191.
const BilinearCase kBilinear[] = {
    // fx = fy = 128: R (127, 127) → 127; G (0, 200) → 100; B (50, 25) → 37; A (255, 0) → 127.
    {1.0f, 1.0f, 3, {127, 100, 37, 127}},
    // fx = 192, fy = 0: R 255 · 192 / 256 = 191, B 100 · 192 / 256 = 75.
    {1.25f, 0.5f, 3, {191, 0, 75, 255}},
    // Far outside, clamped: texel (0, 0) everywhere.
    {-3.0f, -3.0f, 3, {0, 0, 0, 255}},
    // x0 = −1 wraps to 1: R = 255 · 64 / 256 = 63, B = 100 · 64 / 256 = 25.
    {0.25f, 0.5f, 1, {63, 0, 25, 255}},
    // Mirror: x0 = −1 reads column 0, x0 + 1 column 0.
    {0.25f, 0.5f, 2, {0, 0, 0, 255}},
    // Texel centre: exactly one texel.
    {1.5f, 1.5f, 3, {255, 200, 50, 0}},
};

class Bilinear : public Pipeline, public ::testing::WithParamInterface<BilinearCase> {};

TEST_P(Bilinear, EightDotEightResults) {
    const BilinearCase& c = GetParam();
    bind(0, 2, 2, kQuad, c.wrap, true);
    // The last component is 1, so the projective division leaves s and t as they are.
    const float coord[4] = {c.s, c.t, 0, 1};
    float out[4];
    sw3d_sample(0, coord, out);
    // The result is a whole number of 255ths, so it can be compared exactly; an error of one step
    // in the weights would fail.
    for (int k = 0; k < 4; k++) EXPECT_EQ(out[k], static_cast<float>(c.want[k]) / 255.0f) << "channel " << k;
}

INSTANTIATE_TEST_SUITE_P(Points, Bilinear, ::testing::ValuesIn(kBilinear));

TEST_F(Pipeline, AddressModesInPlace) {
    // Negative positions are where a plain remainder goes wrong: -4 in size 3 leaves -1, which has
    // to become 2. For the mirror, x is first taken modulo twice the size, so 5 in size 3 gives 2
    // · 3 - 1 - 5 = 0, and -4 becomes 2 and stays there.
    struct {
        uint32_t size, mode;
        int32_t x, want;
    } rows[] = {
        {3, 1, -1, 2}, {3, 1, -3, 0}, {3, 1, -4, 2}, {3, 1, 5, 2},  {3, 1, 3, 0},   // wrap, not a power of two
        {4, 1, -1, 3}, {4, 1, 5, 1},  {4, 1, -8, 0},                                 // wrap, power of two
        {3, 2, 3, 2},  {3, 2, 5, 0},  {3, 2, -1, 0}, {3, 2, -4, 2}, {3, 2, 6, 0},   // mirror: 2·size − 1 − m
        {4, 2, 4, 3},  {4, 2, 7, 0},  {4, 2, -5, 3},                                 //
        {3, 3, -7, 0}, {3, 3, 9, 2},  {3, 0, 9, 2},  {3, 4, -1, 0},                 // clamp (and other modes)
    };
    for (const auto& r : rows) {
        std::vector<uint32_t> row(r.size), col(r.size);
        // Each texel holds its own index plus 0x100, so the value shows which one was read, and a
        // fetch that failed and gave 0 cannot pass as index 0.
        for (uint32_t i = 0; i < r.size; i++) row[i] = col[i] = 0x100 + i;
        // A single row and then a single column check the two axes apart, since each has its own
        // wrap mode and size.
        bind(0, r.size, 1, row, r.mode);
        EXPECT_EQ(tex_fetch(s_stage[0], r.x, 0), 0x100u + r.want) << "size " << r.size << " mode " << r.mode << " x "
                                                                  << r.x;
        bind(0, 1, r.size, col, r.mode);
        EXPECT_EQ(tex_fetch(s_stage[0], 0, r.x), 0x100u + r.want) << "v axis, size " << r.size << " mode " << r.mode;
    }
}

TEST_F(Pipeline, PointSamplingAndCoordinates) {
    bind(0, 2, 2, kQuad);
    float out[4];
    // Point sampling rounds down: 1.9 is column 1 and 0.2 is row 0, which is the texel with red
    // 255 and blue 100.
    const float c1[4] = {1.9f, 0.2f, 0, 1};
    sw3d_sample(0, c1, out);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[2], 100 / 255.f);
    // Projective division by q (mode 1): (3, 3) / 2 → texel (1, 1).
    const float c2[4] = {3.0f, 3.0f, 0, 2.0f};
    sw3d_sample(0, c2, out);
    EXPECT_EQ(out[1], 200 / 255.f);
    EXPECT_EQ(out[3], 0.0f);
    // Normalised: 0.75 × width 2 → texel 1.
    s_stage[0].normalised = 1;
    const float c3[4] = {0.75f, 0.25f, 0, 1};
    sw3d_sample(0, c3, out);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[1], 0.0f);
    // Coordinates that are not numbers or far outside read an edge texel.
    s_stage[0].normalised = 0;
    // Both texels of the second row have green 200, so this checks that t = 1e30 ends in the last
    // row and that a NaN still reads a column of the texture; it leaves open which one.
    const float c4[4] = {NAN, 1e30f, 0, 1};
    sw3d_sample(0, c4, out);
    EXPECT_EQ(out[1], 200 / 255.f);
}

TEST_F(Pipeline, StageModes) {
    bind(0, 1, 1, {0xFFFFFFFFu});
    float out[4];
    // The first three components lie below, inside and above the range 0 to 1, so mode 4, which
    // gives the coordinates as a colour, shows both its limits: -0.5 becomes 0 and 1.5 becomes 1.
    const float coord[4] = {-0.5f, 0.25f, 1.5f, 0.5f};
    s_stage[0].mode = 0;
    sw3d_sample(0, coord, out);
    for (int k = 0; k < 4; k++) EXPECT_EQ(out[k], 0.0f) << "mode 0 contributes nothing, texture or not";
    s_stage[0].mode = 4;
    sw3d_sample(0, coord, out);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.25f);
    EXPECT_EQ(out[2], 1.0f);
    EXPECT_EQ(out[3], 0.5f);
    s_stage[0].mode = 1;
    // A 2D stage that is off gives black with alpha 1, unlike mode 0, which gives 0 for alpha as
    // well.
    s_stage[0].enabled = 0;
    sw3d_sample(0, coord, out);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[3], 1.0f);
}

TEST_F(Pipeline, WithoutDecodedTexelsReadsGuestMemory) {
    const uint32_t at = 0x80400000u;
    wr32(at, 0x11223344u);
    wr32(at + 4, 0x55667788u);
    wr32(at + 8, 0x99AABBCCu);  // second row (pitch 8)
    wr32(at + 12, 0xDDEEFF00u);
    // Value initialisation leaves the texel pointer null, which sends the fetch to guest memory
    // through the format decoder.
    sw_stage st{};
    // Clamped in u and wrapped in v, so the two axes can be told apart: column 7 stops at 1, while
    // row 9 modulo 2 is 1.
    st.tex = {at, 2, 2, 8, 0x12, 3, 1, 1};
    st.enabled = 1;
    // The decoder works on a global current texture. The fetch sets it for its own use and has to
    // put the previous one back.
    const tex_record* before = s_cur_tex;
    EXPECT_EQ(tex_fetch(st, 1, 0), 0x55667788u);
    EXPECT_EQ(tex_fetch(st, -5, 1), 0x99AABBCCu) << "negative x without wrap reads column 0";
    EXPECT_EQ(tex_fetch(st, 7, 9), 0xDDEEFF00u) << "the decoder clamps u and wraps v";
    EXPECT_EQ(s_cur_tex, before) << "the decoder's current texture is given back";
}

TEST_F(Pipeline, UnreadableFormatGivesZeroAndOneLinePerFormat) {
    sw_stage st{};
    st.tex = {0x80400000u, 4, 4, 16, 0x01, 3, 3, 1};
    st.enabled = 1;
    testing::internal::CaptureStderr();
    // Two fetches with one format must log once, and the later change to 0x30 must log again: the
    // memory of what was reported is kept per format.
    EXPECT_EQ(tex_fetch(st, 0, 0), 0u);
    EXPECT_EQ(tex_fetch(st, 1, 1), 0u);
    st.tex.format = 0x30;
    EXPECT_EQ(tex_fetch(st, 0, 0), 0u);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("  [GPU3D] texture format 0x01 not sampled (4x4 at 80400000)\n"), std::string::npos) << log;
    EXPECT_NE(log.find("  [GPU3D] texture format 0x30 not sampled"), std::string::npos) << log;
    // The inner search finds the first mention, the outer one starts behind it and must find no
    // other.
    EXPECT_EQ(log.find("format 0x01", log.find("format 0x01") + 1), std::string::npos) << "logged once: " << log;
}

// --- stage records ------------------------------------------------------------------------

TEST_F(Pipeline, StageRecordsFromTextureRegisters) {
    // With this many bytes allocated, the offset 0x300000 resolves to the address 0x80300000. The
    // setting is global, so the test puts it back to 0 at its end.
    xbox_ContiguousSetAllocatedBytes(0x1000000);
    uint32_t* r = &s_tex_reg[16];  // stage 1: swizzled A8R8G8B8, 64 × 32
    r[0] = 0x300000;
    // The format is in the second byte. Bits 20 and 24 start the sizes as powers of two: 6 gives a
    // width of 64 and 5 a height of 32.
    r[1] = 0x06u << 8 | 6u << 20 | 5u << 24;
    r[2] = 2 | 1 << 8;
    // Wrap u in the lowest byte and wrap v in the next.
    r[3] = 1u << 30;
    r[4] = 0x40u << 16;
    r[5] = 2u << 24 | 4u << 16;
    // The filter values 2 and 4 make the stage bilinear and mipmapped; the 1 and 1 of stage 2 make
    // it neither.
    r = &s_tex_reg[32];  // stage 2: linear, 640 × 480 from the image rectangle, not enabled
    r[0] = 0x400000;
    r[1] = 0x12u << 8;
    r[4] = 2560u << 16;
    r[5] = 1u << 24 | 1u << 16;
    // A linear texture has no power-of-two size, so width and height come from this word, width in
    // the upper half. Its coordinates are in texels, hence normalised is 0 below.
    r[7] = 640u << 16 | 480;
    r = &s_tex_reg[48];  // stage 3: enabled but offset 0
    r[1] = 0x12u << 8;
    r[3] = 1u << 30;
    r[7] = 16u << 16 | 16;
    // Five bits per stage, from stage 0 upwards: modes 1, 2, 4 and 0x11.
    s_3d.stage_program = 1 | 2 << 5 | 4 << 10 | 0x11 << 15;
    EXPECT_EQ(sw3d_setup_stages(), s_3d.stage_program);
    const sw_stage& a = s_stage[1];
    EXPECT_EQ(a.tex.address, 0x80300000u);
    EXPECT_EQ(a.tex.width, 64u);
    EXPECT_EQ(a.tex.height, 32u);
    EXPECT_EQ(a.tex.pitch, 0x40u);
    EXPECT_EQ(a.tex.format, 0x06u);
    EXPECT_EQ(a.tex.wrap_u, 2u);
    EXPECT_EQ(a.tex.wrap_v, 1u);
    EXPECT_EQ(a.tex.valid, 1u);
    EXPECT_EQ(a.enabled, 1u);
    EXPECT_EQ(a.normalised, 1u);
    EXPECT_EQ(a.bilinear, 1u);
    EXPECT_EQ(a.mipmapped, 1u);
    EXPECT_EQ(a.mode, 2u);
    const sw_stage& b = s_stage[2];
    EXPECT_EQ(b.tex.width, 640u);
    EXPECT_EQ(b.tex.height, 480u);
    EXPECT_EQ(b.tex.pitch, 2560u);
    EXPECT_EQ(b.tex.valid, 1u);
    EXPECT_EQ(b.enabled, 0u);
    EXPECT_EQ(b.normalised, 0u);
    EXPECT_EQ(b.bilinear, 0u);
    EXPECT_EQ(b.mipmapped, 0u);
    EXPECT_EQ(b.mode, 4u);
    EXPECT_EQ(s_stage[3].tex.address, 0u);
    // An offset of 0 makes the record invalid and turns the stage off although its enable bit is
    // set. The mode is still filled in, since it comes from the shader modes and not from the
    // texture.
    EXPECT_EQ(s_stage[3].tex.valid, 0u);
    EXPECT_EQ(s_stage[3].enabled, 0u);
    EXPECT_EQ(s_stage[3].mode, 0x11u);
    EXPECT_EQ(s_stage[0].mode, 1u);
    // With no shader modes and no combiners stage 0 samples in 2D.
    s_3d.stage_program = 0;
    sw3d_setup_stages();
    EXPECT_EQ(s_stage[0].mode, 1u);
    s_3d.combiners_set = 1;
    sw3d_setup_stages();
    EXPECT_EQ(s_stage[0].mode, 0u);
    xbox_ContiguousSetAllocatedBytes(0);
}

// A setup after another takes the last records only while nothing it reads
// changed: each texture register, shader mode, the combiners flag and the
// address resolution changed alone, and records written over since the last
// setup, give the records a setup from nothing gives.
TEST_F(Pipeline, StageRecordsFollowEachInputFromOneSetupToTheNext) {
    // Starts each row from the same registers: four enabled stages, odd ones swizzled and even
    // ones linear, with offsets 0x10000 apart and the size given both as powers of two and as a
    // rectangle, so a flipped format still describes a texture.
    auto base = [] {
        xbox_ContiguousSetAllocatedBytes(0x1000000);
        memset(s_tex_reg, 0, sizeof s_tex_reg);
        for (uint32_t i = 0; i < 4; i++) {
            uint32_t* r = &s_tex_reg[16 * i];
            r[0] = 0x300000 + 0x10000 * i;
            r[1] = (i & 1 ? 0x06u : 0x12u) << 8 | 6u << 20 | 5u << 24;
            r[2] = 2 | 1 << 8;
            r[3] = 1u << 30;
            r[4] = 0x40u << 16;
            r[5] = 2u << 24 | 4u << 16;
            r[7] = 64u << 16 | 32;
        }
        s_3d.stage_program = 1 | 2 << 5;
        s_3d.combiners_set = 0;
    };
    // Compares field by field, so bytes between the fields cannot make equal records differ. A
    // field added to the record has to be added here too.
    auto same = [](const sw_stage& a, const sw_stage& b) {
        return a.tex.address == b.tex.address && a.tex.width == b.tex.width && a.tex.height == b.tex.height &&
               a.tex.pitch == b.tex.pitch && a.tex.format == b.tex.format && a.tex.wrap_u == b.tex.wrap_u &&
               a.tex.wrap_v == b.tex.wrap_v && a.tex.valid == b.tex.valid && a.enabled == b.enabled &&
               a.normalised == b.normalised && a.bilinear == b.bilinear && a.mipmapped == b.mipmapped &&
               a.mode == b.mode && a.texture == b.texture;
    };
    // Per register word, bits that move a field of the record (a format
    // byte between linear 0x12 and swizzled 0x06, a wrap, the enable bit, the
    // pitch, the filters, the rectangle's width); words 6 and 8 to 15 are not read.
    const uint32_t flips[16] = {0x10000, 0x1400, 1, 1u << 30, 1u << 16, 1u << 25 | 1u << 17, 1, 1u << 16,
                                1,       1,      1, 1,        1,        1,                   1, 1};
    static uint32_t texels[1];
    // Each row is a single change made between two setups. The first changes nothing and covers
    // plain reuse. The format flip 0x1400 swaps 0x12 and 0x06 in either direction, so it works on
    // even and odd stages alike.
    std::vector<std::pair<std::string, std::function<void()>>> rows;
    rows.emplace_back("nothing", [] {});
    for (uint32_t stage = 0; stage < 4; stage++)
        for (uint32_t word = 0; word < 16; word++)
            rows.emplace_back("stage " + std::to_string(stage) + " word " + std::to_string(word),
                              [=] { s_tex_reg[16 * stage + word] ^= flips[word]; });
    rows.emplace_back("shader modes", [] { s_3d.stage_program = 3 << 10; });
    rows.emplace_back("no shader modes", [] { s_3d.stage_program = 0; });
    rows.emplace_back("no modes, combiners", [] { s_3d.stage_program = 0, s_3d.combiners_set = 1; });
    // The limit moves to 0x310000, above stage 0's offset but not above those of the other stages,
    // while the registers themselves stay the same.
    rows.emplace_back("address resolution", [] { xbox_ContiguousSetAllocatedBytes(0x310000); });
    // The inputs are unchanged here but the records are not, as when other code fills them. A
    // setup that compared inputs alone would leave the foreign values in place.
    rows.emplace_back("records written over", [] {
        s_stage[1].enabled = 0;
        s_stage[2].tex.width = 3;
        s_stage[3].texture = texels;
    });
    for (const auto& row : rows) {
        SCOPED_TRACE(row.first);
        base();
        // The first setup gives the second something to reuse; without it the row would test a
        // setup from nothing.
        sw3d_setup_stages();
        row.second();
        EXPECT_EQ(sw3d_setup_stages(), s_3d.stage_program);
        sw_stage got[4];
        // The copy keeps the reused result while the reset and a third setup, over the same
        // registers, produce the reference in the same array.
        memcpy(got, s_stage, sizeof got);
        pixel_pipeline_reset_for_tests();  // forgets the last setup
        EXPECT_EQ(sw3d_setup_stages(), s_3d.stage_program);
        for (int i = 0; i < 4; i++) EXPECT_TRUE(same(got[i], s_stage[i])) << "stage " << i;
    }
    xbox_ContiguousSetAllocatedBytes(0);
}

TEST_F(Pipeline, ConstantsFromFactorsAndFogColour) {
    for (uint32_t i = 0; i < 8; i++) {
        // Factor 0 differs per stage in its alpha byte and factor 1 in its blue byte, so a value
        // read back tells its stage and its factor.
        s_3d.factor0[i] = 0x01000000u * (i + 1);
        s_3d.factor1[i] = i + 1;
    }
    s_3d.fog_color = 0x00332211u;
    // Bit 16 selects factor 1 per stage while bit 12 stays clear, so stage 5 gets 6 from its own
    // factor 1 but the 1 of stage 0 from factor 0.
    s_3d.combiner_control = 1u << 16;
    sw3d_setup_constants();
    EXPECT_EQ(s_cf0[5][3], 1 / 255.f) << "factor 0 of stage 0 for every stage";
    EXPECT_EQ(s_cf1[5][2], 6 / 255.f) << "factor 1 per stage";
    // The final combiner's constant 1 comes from the first entry of factor 1.
    EXPECT_EQ(s_ff1[2], 1 / 255.f);
    EXPECT_EQ(s_fogc[0], 0x11 / 255.f);
    EXPECT_EQ(s_fogc[2], 0x33 / 255.f);
    EXPECT_EQ(s_fogc[3], 1.0f);
}

// --- through the pushbuffer ---------------------------------------------------------------

constexpr uint32_t kW = 8, kH = 8;
// Offsets as the registers take them; the tests reach the same memory at 0x80000000 plus the
// offset.
constexpr uint32_t kColour = 0x200000u, kTexture = 0x400000u, kPos = 0xA00000u, kDiffuse = 0xA01000u,
                   kCoord = 0xA02000u, kFog = 0xA03000u;
constexpr uint32_t kTexels[4] = {0xFFFF4000u, 0x80204060u, 0xFF00FF00u, 0x40FFFFFFu};

uint32_t f2u(float f) {
    uint32_t u;
    // Copies the bits of the float unchanged, because method data travels as 32-bit words.
    memcpy(&u, &f, 4);
    return u;
}

// Parameter: raster workers besides the render thread (all help at any area).
class Draw : public Sw3d, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        Sw3d::SetUp();
        gpu_test::fresh({{"VAVODO_PB_EXEC", "1"}, {"VAVODO_GPU_SYNC", "1"}});
        g_nv2a_exec_probe = nullptr;
        sw3d_reset_for_tests();
        texc_reset_for_tests();
        // The worker count is the test parameter. It is set after the renderer's reset and before
        // the first draw.
        sw3d_rt_set_workers_for_tests(GetParam(), 0.0);
        xbox_ContiguousSetAllocatedBytes(0x1000000);
    }
    void TearDown() override {
        // The front is reset before the base fixture takes down what the front draws with.
        pb_front_reset_for_tests();
        xbox_ContiguousSetAllocatedBytes(0);
        Sw3d::TearDown();
    }
    // A quad over the whole 8 × 8 surface (model −1..1, x' = 4x + 4): texture
    // coordinates 0..2 over a 2 × 2 linear texture (point sampled), diffuse
    // 0x80 grey with alpha 0x80, fog coordinate 0.5.
    static void scene(vavodo_test::PushbufferBuilder& pb) {
        const uint32_t base = 0x80000000u;
        // The corners run around the square, in the order in which the quad's indices name them.
        const float xy[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (uint32_t i = 0; i < 4; i++) {
            wrf(base + kPos + 12 * i, xy[i][0]);
            wrf(base + kPos + 12 * i + 4, xy[i][1]);
            wrf(base + kPos + 12 * i + 8, 0.0f);
            wr32(base + kDiffuse + 4 * i, 0x80808080u);
            wrf(base + kCoord + 8 * i, xy[i][0] + 1);
            wrf(base + kCoord + 8 * i + 4, xy[i][1] + 1);
            wrf(base + kFog + 4 * i, 0.5f);
        }
        for (uint32_t i = 0; i < 4; i++) wr32(base + kTexture + 4 * i, kTexels[i]);
        pb.method(0, 0x0200, {kW << 16, kH << 16});
        pb.method(0, 0x020C, {kW * 4, kColour});
        pb.method(0, 0x0358, {0x01010101u});
        std::vector<uint32_t> m(16, 0);
        // The matrix is written by rows: x' = 4x + 4 and y' = 4y + 4, so -1 maps to 0 and 1 to 8,
        // the edges of the surface.
        m[0] = m[5] = m[3] = m[7] = f2u(4);
        m[15] = f2u(1);
        pb.method(0, 0x1E94, {0});
        pb.method(0, 0x0680, m);
        pb.method(0, 0x1720, {kPos});
        pb.method(0, 0x172C, {kDiffuse});
        pb.method(0, 0x1734, {kFog});
        pb.method(0, 0x1744, {kCoord});
        // Each format word holds the type, the component count from bit 4 and the stride from bit
        // 8: three floats every 12 bytes for the position, then four bytes every 4 for diffuse,
        // one float for fog and two floats every 8 bytes for the coordinates.
        pb.method(0, 0x1760, {2 | 3 << 4 | 12 << 8});
        pb.method(0, 0x176C, {0 | 4 << 4 | 4 << 8});
        pb.method(0, 0x1774, {2 | 1 << 4 | 4 << 8});
        pb.method(0, 0x1784, {2 | 2 << 4 | 8 << 8});
        // Stage 0: linear A8R8G8B8 2 × 2, pitch 8, clamp, enabled, point filter.
        pb.method(0, 0x1B00, {kTexture, 0x12u << 8, 3 | 3 << 8, 1u << 30, 8u << 16, 1u << 24 | 1u << 16});
        pb.method(0, 0x1B1C, {2u << 16 | 2});
        // Shader mode 1 for stage 0 and 0 for the others, so one texture is sampled.
        pb.method(0, 0x1E70, {1});
        // One stage: spare 0 = texture 0 × diffuse (colour and alpha).
        pb.method(0, 0x0AC0, {icw(in(8), DIF, 0, 0)});
        pb.method(0, 0x1E40, {ocw(12, 0, 0)});
        pb.method(0, 0x0260, {icw(in(8, 1), in(4, 1), 0, 0)});
        pb.method(0, 0x0AA0, {ocw(12, 0, 0)});
        // One combiner stage. The final combiner's words are not written here; a test that wants
        // the fog blend adds them between scene and quad.
        pb.method(0, 0x1E60, {1});
    }
    // Opens a primitive of type 8, gives its four vertex indices through one non-increasing method
    // and closes it with 0. All state has to be in the stream before this.
    static void quad(vavodo_test::PushbufferBuilder& pb) {
        pb.method(0, 0x17FC, {8});
        pb.method_ni(0, 0x1808, {0, 1, 2, 3});
        pb.method(0, 0x17FC, {0});
    }
    static uint32_t pixel(uint32_t x, uint32_t y) { return rd32(0x80000000u + kColour + 4 * (y * kW + x)); }
};

// Channel c of texel × 0x80 grey, as the write rounds it.
uint32_t times_grey(uint32_t texel, int shift) {
    // Adding 0.5 before the cast rounds to nearest: 0x40 gives 32.125 and becomes 0x20, and 0xFF
    // gives 128 and becomes 0x80.
    return static_cast<uint32_t>(static_cast<float>((texel >> shift) & 0xFF) / 255.0f * (128 / 255.f) * 255.0f + 0.5f);
}

TEST_P(Draw, TexturedQuadIsTextureTimesDiffuse) {
    vavodo_test::PushbufferBuilder pb(0x80100000u);
    wr32(vavodo_test::NV2A_GET_REG, 0x00100000u);
    scene(pb);
    quad(pb);
    pb.put();
    gpu_test::kick();
    // Hand-computed: texel channel × 128/255. Texel (0, 0) 0xFFFF4000 → 0x80802000;
    // (1, 0) 0x80204060 → 0x40102030; (0, 1) 0xFF00FF00 → 0x80008000; (1, 1) 0x40FFFFFF → 0x20808080.
    const uint32_t want[4] = {0x80802000u, 0x40102030u, 0x80008000u, 0x20808080u};
    for (uint32_t y = 0; y < kH; y++)
        for (uint32_t x = 0; x < kW; x++) {
            // Coordinates run from 0 to 2 over 8 pixels, so each texel covers a block of 4 × 4.
            // Pixel (5, 2) has q = 0 · 2 + 1, texel (1, 0).
            const uint32_t q = (y / 4) * 2 + x / 4;
            ASSERT_EQ(pixel(x, y), want[q]) << "pixel " << x << "," << y;
        }
    // Checks the constants above against the formula, so a slip in the hand calculation is not
    // mistaken for a fault of the renderer.
    for (uint32_t q = 0; q < 4; q++)
        for (int sh = 0; sh < 32; sh += 8)
            EXPECT_EQ((want[q] >> sh) & 0xFF, times_grey(kTexels[q], sh)) << "texel " << q << " shift " << sh;
    EXPECT_EQ(s_cp.fast, 1u);
}

// The software renderer notes the key of every texture it samples in the
// frame's texture list (the HUD overlay reads it from the next present on):
// here a texture whose last texel is chosen for the key of the play HUD's
// health sword, which the HUD's overlay takes as the play HUD shown.
TEST_P(Draw, TheSampledTexturesKeyIsInTheFramesTextureList) {
    constexpr uint32_t kSword = 0x9E0A4B1Au, kFnvPrime = 0x01000193u;
    // The frame's list outlives a draw, so it is emptied first; otherwise keys of earlier tests
    // could be counted below.
    fhash_reset_for_tests();
    vavodo_test::PushbufferBuilder pb(0x80100000u);
    wr32(vavodo_test::NV2A_GET_REG, 0x00100000u);
    scene(pb);
    uint32_t texels[4] = {kTexels[0], kTexels[1], kTexels[2], 0};
    uint32_t h = 0x811C9DC5u;
    // The hash of the first three texels, one xor and one multiplication per texel. The last texel
    // is then solved from the key that is wanted.
    for (int i = 0; i < 3; i++) h = (h ^ texels[i]) * kFnvPrime;
    uint32_t inverse = kFnvPrime;  // Newton's steps: odd numbers are invertible modulo 2^32
    // An odd number is its own inverse modulo 8, so the start has 3 correct bits. Each step
    // doubles them: 6, 12, 24, 48, so five steps are more than the 32 bits need.
    for (int i = 0; i < 5; i++) inverse *= 2u - kFnvPrime * inverse;
    // Undoes the key from its end: takes out the width and height word, divides by the prime
    // through its inverse, and removes the hash of the first three texels by xor.
    texels[3] = ((kSword ^ (2u << 16 | 2u)) * inverse) ^ h;
    // Replaces the last texel that scene wrote. It has to happen before the kick, which is when
    // the texture is read.
    wr32(0x80000000u + kTexture + 12, texels[3]);
    const uint32_t key = texc_key(texels, 2, 2);
    // Confirms with the real key function that the solved texel gives the key; without this a
    // change of the hash would look like a missing list entry.
    ASSERT_EQ(key, kSword);
    quad(pb);
    pb.put();
    gpu_test::kick();
    EXPECT_EQ(xbox_FrameUsedTexture(key), 0);  // still the frame being drawn
    // Closes the frame: the list being filled becomes the one that is read. Before this the query
    // answers for the frame before, which is why it gave 0.
    fhash_switch();
    EXPECT_EQ(xbox_FrameUsedTexture(key), 1);
    uint32_t keys[8] = {};
    // Sixty-four pixels sampled the texture, but its key is in the list once.
    EXPECT_EQ(xbox_FrameTextureList(keys, 8), 1u);
    EXPECT_EQ(keys[0], key);
    fhash_reset_for_tests();
}

TEST_P(Draw, FogBlendThroughTheFinalCombiner) {
    vavodo_test::PushbufferBuilder pb(0x80100000u);
    wr32(vavodo_test::NV2A_GET_REG, 0x00100000u);
    scene(pb);
    // out = f · spare 0 + (1 − f) · fog colour; linear fog f = c · p1 + p0 − 1 = 0.5 · 0.5 + 1 − 1 = 0.25.
    pb.method(0, 0x0288, {icw(in(3, 1), SP0, in(3), 0), icw(0, 0, SP0A, 0)});
    pb.method(0, 0x029C, {0x2601});
    pb.method(0, 0x02A4, {1});
    pb.method(0, 0x02A8, {0x000000FFu});  // fog colour red (low byte)
    pb.method(0, 0x09C0, {f2u(1.0f), f2u(0.5f)});
    quad(pb);
    pb.put();
    gpu_test::kick();
    EXPECT_EQ(s_cp.fast, 2u);
    // Texel (0, 0): spare 0 = (128, 32.125, 0) / 255; 0.25 · that + 0.75 · (255, 0, 0)
    // = (223.25, 8.03, 0) → 0xDF, 0x08, 0x00; alpha 128 from spare 0.
    EXPECT_EQ(pixel(1, 1), 0x80DF0800u);
    // Texel (1, 1) 0x40FFFFFF: spare 0 = (128, 128, 128) / 255 → (223.25, 32, 32); alpha 32.125 → 0x20.
    EXPECT_EQ(pixel(6, 6), 0x20DF2020u);
    // Texel (1, 0) 0x80204060: spare 0 = (16.06, 32.125, 48.19, 64.25) / 255 → (195.27, 8.03, 12.05); alpha 64.
    EXPECT_EQ(pixel(5, 2), 0x40C3080Cu);
}

// The graphics library writes the stage's product through the sum
// destination (C and D zero): drawn that way and through the A.B destination,
// without and with the fog blend, the pixels are the same and both take the
// fast path.
TEST_P(Draw, ProductThroughTheSumDestinationDrawsAsThroughAB) {
    struct Form {
        const char* name;
        bool fog;
        uint32_t want_class;
    } forms[] = {{"plain", false, 1}, {"fogged", true, 2}};
    for (const Form& f : forms) {
        std::vector<uint32_t> drawn[2];
        for (int sum = 0; sum < 2; sum++) {
            // The surface is cleared before each draw, so a draw that did nothing leaves zeros and
            // cannot pass with the pixels of the one before.
            for (uint32_t i = 0; i < kW * kH; i++) wr32(0x80000000u + kColour + 4 * i, 0);
            vavodo_test::PushbufferBuilder pb(0x80100000u);
            wr32(vavodo_test::NV2A_GET_REG, 0x00100000u);
            // Each draw builds its stream at the same address. Without the reset the walk's
            // position would still be at the end of the last stream, and a put in the same page at
            // or behind it would not be walked.
            pb_front_reset_for_tests();
            scene(pb);
            const uint32_t out = sum ? ocw(0, 0, 12) : ocw(12, 0, 0);
            // Overrides the output words that scene wrote; within one stream the later write holds
            // at the time of the draw.
            pb.method(0, 0x1E40, {out});
            pb.method(0, 0x0AA0, {out});
            if (f.fog) {
                pb.method(0, 0x0288, {icw(in(3, 1), SP0, in(3), 0), icw(0, 0, SP0A, 0)});
                pb.method(0, 0x029C, {0x2601});
                pb.method(0, 0x02A4, {1});
                pb.method(0, 0x02A8, {0x000000FFu});
                pb.method(0, 0x09C0, {f2u(1.0f), f2u(0.5f)});
            }
            quad(pb);
            pb.put();
            gpu_test::kick();
            // Shows that the two draws really decoded different destinations, so equal pixels mean
            // something.
            EXPECT_EQ(s_cp.st[0].c_sum_dst, sum ? 12u : 0u) << f.name;
            EXPECT_EQ(s_cp.fast, f.want_class) << f.name << (sum ? ", sum destination" : ", A.B destination");
            for (uint32_t y = 0; y < kH; y++)
                for (uint32_t x = 0; x < kW; x++) drawn[sum].push_back(pixel(x, y));
        }
        EXPECT_EQ(drawn[1], drawn[0]) << f.name;
        // Equality alone would also hold for two surfaces that are both wrong, so one pixel is
        // tied to the hand-computed value.
        EXPECT_EQ(drawn[0][0], f.fog ? 0x80DF0800u : 0x80802000u) << f.name << ": texel (0, 0) as hand-computed above";
    }
}

// A batch whose combiner words are those of the decode before it takes that
// decode's program and constants: the pixels and records of a fresh decode,
// also when the pipeline's records were cleared in between; other words
// between two equal batches are decoded for themselves.
TEST_P(Draw, RepeatedCombinerWordsDrawAsDecodedAfresh) {
    // The steps run in order and each depends on what the one before left decoded: an equal
    // program, cleared records, a change to fog and a change back.
    struct Step {
        const char* name;
        bool fog, clear_records;
        uint32_t at_1_1;
    } steps[] = {{"plain", false, false, 0x80802000u},
                 {"plain again, records cleared", false, true, 0x80802000u},
                 {"fogged", true, false, 0x80DF0800u},
                 {"plain after fogged", false, false, 0x80802000u},
                 {"fogged after plain, records cleared", true, true, 0x80DF0800u}};
    for (const Step& st : steps) {
        SCOPED_TRACE(st.name);
        for (uint32_t i = 0; i < kW * kH; i++) wr32(0x80000000u + kColour + 4 * i, 0);
        vavodo_test::PushbufferBuilder pb(0x80100000u);
        wr32(vavodo_test::NV2A_GET_REG, 0x00100000u);
        pb_front_reset_for_tests();
        // Clears the pipeline's records but leaves the registers to the stream, so a remembered
        // decode must not be taken as still present in them.
        if (st.clear_records) pixel_pipeline_reset_for_tests();
        scene(pb);
        // The plain steps write zeros instead of leaving the words out, since the registers would
        // otherwise keep the fog blend of the step before.
        const uint32_t final0 = st.fog ? icw(in(3, 1), SP0, in(3), 0) : 0, final1 = st.fog ? icw(0, 0, SP0A, 0) : 0;
        pb.method(0, 0x0288, {final0, final1});
        pb.method(0, 0x029C, {0x2601});
        pb.method(0, 0x02A4, {st.fog ? 1u : 0u});
        pb.method(0, 0x02A8, {st.fog ? 0x000000FFu : 0u});
        pb.method(0, 0x09C0, {f2u(1.0f), f2u(0.5f)});
        quad(pb);
        pb.put();
        gpu_test::kick();
        EXPECT_EQ(pixel(1, 1), st.at_1_1);
        // The program and constants that the draw used are copied before the fresh decode, because
        // sw3d_setup_constants writes its result over the same global arrays.
        const sw_cprog drawn = s_cp;
        float cf0[8][4], cf1[8][4], fogc[4];
        memcpy(cf0, s_cf0, sizeof cf0);
        memcpy(cf1, s_cf1, sizeof cf1);
        memcpy(fogc, s_fogc, sizeof fogc);
        sw_cprog fresh;
        // Decodes the same registers into a local program, without touching the one the draw used.
        // The comparison then shows whether a remembered decode differs from a new one.
        combiner_decode(&fresh);
        sw3d_setup_constants();
        EXPECT_EQ(drawn.fast, fresh.fast);
        EXPECT_EQ(drawn.stages, fresh.stages);
        EXPECT_EQ(drawn.final_on, fresh.final_on);
        EXPECT_EQ(drawn.st[0].c_ab_dst, fresh.st[0].c_ab_dst);
        EXPECT_EQ(drawn.fin[6].reg, fresh.fin[6].reg);
        EXPECT_EQ(memcmp(cf0, s_cf0, sizeof cf0), 0);
        EXPECT_EQ(memcmp(cf1, s_cf1, sizeof cf1), 0);
        EXPECT_EQ(memcmp(fogc, s_fogc, sizeof fogc), 0);
    }
}

// Each draw test runs on the render thread alone and with three workers beside it. The expected
// pixels are the same, so splitting the work must not change a result.
INSTANTIATE_TEST_SUITE_P(Workers, Draw, ::testing::Values(0, 3));

}  // namespace
