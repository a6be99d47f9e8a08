// The deferred state flush: which handlers run in which order and what is
// stored back; the point parameters and the texture-shader program word.
#include <array>
#include <cmath>

#include "library_fixture.h"
#include "support/expected_report.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using namespace d3d;

// The dirty word sits directly below the stage words: 0x0012418C + 4 is stage_slot(0, 0).
constexpr uint32_t kDirtyWord = 0x0012418C;
// These words follow the four stages without a gap: 4 x 32 words of 4 bytes are 0x200, so slot(0)
// is the address stage_slot(4, 0) would give. A stage number above 3 would therefore land in here.
uint32_t slot(uint32_t n) { return 0x00124390 + 4 * n; }
uint32_t stage_slot(uint32_t s, uint32_t i) { return 0x00124190 + 4 * (32 * s + i); }
using Commands = std::vector<PbCommand>;

// Adds nothing to the library fixture but a name, so that the fixtures further down can derive
// from it and chain to its SetUp.
class StateFlush : public LibraryTest {};

// Replaces the eight handlers by fakes that log their address, so only the flush's own choices are
// under test: which dirty bits call which handler, in what order, and which bits remain in memory
// afterwards.
TEST_F(StateFlush, HandlersInOrderAndTheFinalStore) {
    std::vector<uint32_t> order;
    uint32_t combiner_adds = 0;
    struct Handler {
        uint32_t address, pops;
    };
    // The order of this table has no effect on the result; the expected order is written out in
    // each case. A pop count of 8 marks the handlers that take a second argument besides the
    // device.
    const Handler handlers[] = {{0x0011EF70, 4}, {0x00122790, 8}, {0x0011F0E0, 4}, {0x0011F240, 8},
                                {0x0011F430, 4}, {0x0011F610, 4}, {0x0011FDB0, 4}, {0x001200F0, 8}};
    // Held by pointer, so a growing vector moves only the pointers while each fake stays at its
    // address.
    std::vector<std::unique_ptr<FakeFn>> fakes;
    for (const auto& h : handlers) {
        fakes.push_back(std::make_unique<FakeFn>(h.address, h.pops));
        // Copied out of the loop variable and captured by value, because the fake runs long after
        // this iteration has ended. The log and combiner_adds are captured by reference and
        // outlive the calls.
        const uint32_t address = h.address;
        fakes.back()->body([&, address](const FakeCall& call) {
            order.push_back(address);
            EXPECT_EQ(call.arg(0), kDevice);
            // This handler's answer matters: it hands back the dirty bits it was given, with more
            // raised. The flush must use that answer to choose the handlers that follow, which the
            // bump case checks.
            if (address == 0x00122790) g_eax = call.arg(1) | combiner_adds;
            if (address == 0x0011F240 || address == 0x001200F0) { EXPECT_NE(call.arg(1), 0u) << "the current F"; }
        });
    }
    // The stored word keeps 0x70 and the two top bits: 0xC0007F7F leaves 0xC0000070. In the bump
    // case 0x800 calls the combiners, which add 0x400F; 0x4000 then brings 0x0011F0E0 and the low
    // four bits 0x0011F240. None of the added bits is stored, so 0x840 ends as 0x40.
    const struct {
        const char* name;
        uint32_t dirty, adds;
        std::vector<uint32_t> calls;
        uint32_t stored;
    } cases[] = {
        {"nothing dirty", 0, 0, {}, 0},
        {"vertex-format bits stay", 0x70, 0, {}, 0x70},
        {"every handler",
         0xC0007F7F,
         0,
         {0x0011EF70, 0x00122790, 0x0011F0E0, 0x0011F240, 0x0011F430, 0x0011F610, 0x0011FDB0, 0x001200F0},
         0xC0000070},
        {"a bump stage: the combiners raise the stages and the program", 0x840, 0x400F,
         {0x00122790, 0x0011F0E0, 0x0011F240}, 0x40},
        {"typical", 0x4F & ~0x800u, 0, {0x0011F240}, 0x40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both are reset before the call, since the fakes write to the log and read combiner_adds
        // through references shared by all cases.
        order.clear();
        combiner_adds = c.adds;
        wr32(kDirtyWord, c.dirty);
        GuestCall(0x001202F0).changes(kEbx | kEsi).run();
        EXPECT_EQ(order, c.calls);
        EXPECT_EQ(rd32(kDirtyWord), c.stored);
    }
}

// Runs the point handler with scaling off (slot 119 is 0) and checks the size word twice, as the
// handler's answer and as the data of method 0x43C.
TEST_F(StateFlush, PointParameters) {
    // The word is chop(bias + 2 p), the bias the image's half planted as
    // 0.625, the size p = 1.5 x the point size held between the minimum, the
    // maximum and the limit; the word at most 511.
    ImagePlanter().f32(0x001711FC, 2.0f).f32(0x0018AC34, 0.625f);
    wrf(kDevice + 0x520, 1.5f);
    const auto f = [](float x) { return vavodo_bits(x); };
    // The first case traced: 1.5 x 10 = 15 lies within 1 and 64, and 0.625 + 2 x 15 = 30.625 is
    // chopped to 30. Around the top, 170.25 gives 255.375 and so 511.375, which is 511 by
    // chopping, while 170.5 gives 512.125 and is 511 only through the cut. NaN ends at 511 too.
    const struct {
        const char* name;
        float size, minimum, maximum, limit;
        uint32_t word;
    } cases[] = {
        {"in range: 30.625", 10.0f, 1.0f, 100.0f, 64.0f, 30},
        {"the bias carries: 17.4375 + 0.625", 5.8125f, 1.0f, 100.0f, 64.0f, 18},
        {"below the minimum: 4 x 2 + 0.625", 0.5f, 4.0f, 100.0f, 64.0f, 8},
        {"above the maximum: 20 x 2 + 0.625", 50.0f, 1.0f, 20.0f, 64.0f, 40},
        {"above the limit: 64 x 2 + 0.625", 300.0f, 1.0f, 1000.0f, 64.0f, 128},
        {"NaN", std::nanf(""), 1.0f, 100.0f, 64.0f, 511},
        {"510.625", 170.0f, 1.0f, 1e6f, 1e6f, 510},
        {"511.375, the last word kept", 170.25f, 1.0f, 1e6f, 1e6f, 511},
        {"512.125, the first word cut", 170.5f, 1.0f, 1e6f, 1e6f, 511},
        {"huge limit", 1000.0f, 1.0f, 1e6f, 1e6f, 511},
    };
    wr32(slot(119), 0);
    // An arbitrary value that should come out unchanged as the data of method 0x31C.
    wr32(slot(118), 0x77);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The limit lives in the image rather than among the state slots, so it is planted anew
        // for each case, before the call.
        ImagePlanter().f32(0x00124094, c.limit);
        wr32(slot(116), f(c.size));
        wr32(slot(117), f(c.minimum));
        wr32(slot(123), f(c.maximum));
        const uint32_t at = put();
        const uint32_t eax = GuestCall(0x0011EF70).args({kDevice}).pops(4).result(Result::Eax).run().eax;
        EXPECT_EQ(eax, c.word);
        EXPECT_EQ(decode_pushbuffer(at, put()), (Commands{{0x318, 0}, {0x31C, 0x77}, {0x43C, c.word}}));
    }
}

// With slot 119 set, eight words starting at method 0xA30 come before the three words of the plain
// case. They are built from the minimum a, the size b, the maximum d, the three scale factors and
// the device field 0xA9C.
TEST_F(StateFlush, ScaledPointParameters) {
    ImagePlanter().f32(0x001711FC, 2.0f).f32(0x00124094, 64.0f).f32(0x00170628, 6442450944.0f);
    ImagePlanter().f32(0x0018AC34, 0.625f);  // the size word: chop(0.625 + 2 x 4) = 8
    set_field(0xA9C, 480);
    wr32(slot(119), 1);
    wr32(slot(118), 0);
    const float a = 2.0f, b = 4.0f, d = 10.0f;
    wrf(0x00124390 + 4 * 117, a);
    wrf(0x00124390 + 4 * 116, b);
    wrf(0x00124390 + 4 * 123, d);
    // Slots 120 to 122 get 0.25, 0.5 and 0.75, three different factors, so that exchanged ones
    // would show.
    for (uint32_t n = 120; n <= 122; n++) wrf(0x00124390 + 4 * n, 0.25f * static_cast<float>(n - 119));
    const uint32_t at = put();
    GuestCall(0x0011EF70).args({kDevice}).pops(4).result(Result::Eax).run();
    const float delta = d - a;
    // With delta = 8 this is (8 / (480 x 4)) squared, or (1 / 240) squared. It stays in double and
    // is narrowed once per word below, because the comparison is on exact bits and an earlier
    // rounding could change the last one. The seventh word is -2 / 8 = -0.25.
    const double k = (delta / (480.0 * b)) * (delta / (480.0 * b));
    const float words[8] = {static_cast<float>(0.25 * k), static_cast<float>(0.5 * k), static_cast<float>(0.75 * k), delta, delta,
                            delta, static_cast<float>(-static_cast<double>(a) / delta), a};
    Commands expected;
    for (uint32_t i = 0; i < 8; i++) expected.push_back({0xA30 + 4 * i, vavodo_bits(words[i])});
    expected.insert(expected.end(), {{0x318, 1}, {0x31C, 0}, {0x43C, 8}});
    EXPECT_EQ(decode_pushbuffer(at, put()), expected);
}

// The program word holds one 5-bit field per stage, stage 0 lowest. Without a pixel shader the
// fields follow from the texture words and the bump operations; with one, the shader's own word is
// sent, corrected per stage only if the mapping field is set.
TEST_F(StateFlush, TextureShaderProgramWord) {
    const struct {
        const char* name;
        uint32_t pixel_shader, mapping, program;
        uint32_t t[4];
        uint32_t op0, op1;
        uint32_t word;
    } cases[] = {
        {"fixed function", 0, 0, 0, {0x00000004, 0x40000000, 0x30, 0x80000000}, 0, 0, 3 | (2 << 5) | (2 << 10) | (0 << 15)},
        {"2D textures", 0, 0, 0, {0x10, 0x10, 0x10, 0x10}, 0, 0, 1 | (1 << 5) | (1 << 10) | (1 << 15)},
        {"bump after stage 0 and 1", 0, 0, 0, {0x10, 0x10, 0x10, 0x10}, 25, 26, 1 | (6 << 5) | (7 << 10) | (1 << 15)},
        {"pixel shader, no mapping", 0x1234, 0, 0xABCDE, {0x80000000, 0, 0, 0}, 0, 0, 0xABCDE},
        {"pixel shader, mapping", 0x1234, 1, 4 | (2 << 5) | (13 << 10) | (9 << 15), {0x80000000, 0x4, 0x4, 0x80000000}, 0, 0,
         4 | (3 << 5) | (14 << 10) | (0 << 15)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set_field(0x370, c.pixel_shader);
        set_field(0x378, c.mapping);
        set_field(0x37C, c.program);
        for (uint32_t s = 0; s < 4; s++) set_field(0xC + 4 * s, c.t[s]);
        wr32(stage_slot(0, 12), c.op0);
        wr32(stage_slot(1, 12), c.op1);
        // The handler can also be entered four bytes earlier; both entries have to send the same
        // single word.
        for (uint32_t entry : {0x0011F0E0u, 0x0011F0DCu}) {
            const uint32_t at = put();
            GuestCall(entry).args({kDevice}).pops(4).run();
            EXPECT_EQ(decode_pushbuffer(at, put()), (Commands{{0x1E70, c.word}})) << std::hex << entry;
        }
    }
}

}  // namespace
}  // namespace vavodo_test

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

// Plants the constants and lookup tables the stage handler reads. The table entries differ from
// one another, so a wrong index changes the word that is sent.
class StageWords : public StateFlush {
protected:
    void SetUp() override {
        StateFlush::SetUp();
        ImagePlanter().f32(0x001850E8, 256.0f);
        ImagePlanter().f32(0x0018AC34, 0.625f);  // the bias of the level-of-detail word
        // Nine entries indexed by 3 x minification + mip filter. Entry k holds (k + 1) << 16, up
        // to 0x90000, which the mask leaves whole.
        for (uint32_t k = 0; k < 9; k++) wr32(0x00123424 + 4 * k, 0x00010000u * (k + 1) & 0x000F0000u);
        for (uint32_t k = 0; k < 4; k++) wr32(0x00124518 + 4 * k, 0x100000u << k);
        wrf(kDevice + 0x524, 0.25f);
    }
    // Clears all 32 words of the stage before writing the listed ones, so nothing carries over
    // from an earlier case. If an index is listed twice, the later value stands.
    static void stage(uint32_t s, std::initializer_list<std::pair<uint32_t, uint32_t>> values) {
        for (uint32_t i = 0; i < 32; i++) wr32(stage_slot(s, i), 0);
        for (const auto& [i, v] : values) wr32(stage_slot(s, i), v);
    }
};

// Works on stage 2 alone: mask bit 2, methods 0x1B08 + 0x40 x 2 onwards, and the device fields at
// + 4 x 2. Most inputs stay fixed, and the cases vary the filters, the level-of-detail bias, the
// operation and the texture.
TEST_F(StageWords, AddressControlAndFilterWords) {
    const struct {
        const char* name;
        uint32_t mag, min, mip, anisotropy, colour_op, sign_bits, texture;
        float lod_bias;
        // These are the filters after translation, not as set: a setting of 3 with no anisotropy
        // comes out as 1, and 4 or 5 for magnification as 4. The lod column holds the 13-bit form,
        // in which -4096 is 0x1000 and -4095 is 0x1001.
        uint32_t out_mag, out_min, kernel, control_extra, lod;
    } cases[] = {
        // The level of detail: chop(0.625 + 256 x (0.25 + the stage's bias)),
        // kept in -4096..4095.
        {"linear kept", 2, 2, 1, 0, 4, 0x30000000, 0x00801000, 1.0f, 2, 2, 0x2000, 0, 320},
        {"the bias carries: 64.4375 + 0.625", 2, 2, 0, 0, 4, 0, 0x00801000, 7.0f / 4096, 2, 2, 0x2000, 0, 65},
        {"4095.625, the last kept", 2, 2, 0, 0, 4, 0, 0x00801000, 4031.0f / 256, 2, 2, 0x2000, 0, 4095},
        {"4096.625, the first cut", 2, 2, 0, 0, 4, 0, 0x00801000, 4032.0f / 256, 2, 2, 0x2000, 0, 4095},
        {"-4096.375, the last kept", 2, 2, 0, 0, 4, 0, 0x00801000, -4161.0f / 256, 2, 2, 0x2000, 0, 0x1000},
        {"-4097.375, the first cut", 2, 2, 0, 0, 4, 0, 0x00801000, -4162.0f / 256, 2, 2, 0x2000, 0, 0x1000},
        {"-4095.875, chopped towards 0", 2, 2, 0, 0, 4, 0, 0x00801000, -4160.5f / 256, 2, 2, 0x2000, 0, 0x1001},
        {"anisotropic without a setting", 3, 3, 0, 0, 4, 0, 0x00801000, 0.0f, 1, 1, 0x2000, 0, 64},
        {"anisotropy 4", 3, 2, 2, 4, 4, 0, 0x00801000, 0.0f, 2, 2, 0x2000, 0x30, 64},
        {"Gaussian", 5, 1, 0, 0, 4, 0, 0x00801000, 0.0f, 4, 2, 0x74000, 0, 64},
        {"quincunx", 4, 1, 1, 0, 4, 0, 0x00801000, 0.0f, 4, 2, 0x72000, 0, 64},
        {"bump operation signs", 2, 2, 0, 0, 25, 0x30000000, 0x00801000, 0.0f, 2, 2, 0x2000, 0, 64},
        {"bias beyond 4095", 2, 2, 0, 0, 4, 0, 0x00801000, 20.0f, 2, 2, 0x2000, 0, 4095},
        {"bias below -4096", 2, 2, 0, 0, 4, 0, 0x00801000, -20.0f, 2, 2, 0x2000, 0, 0x1000},
        {"no texture", 2, 2, 0, 0, 4, 0, 0, 0.0f, 2, 2, 0x2000, 0, 64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stage(2, {{0, 1}, {1, 2}, {2, 3}, {3, c.mag}, {4, c.min}, {5, c.mip}, {6, vavodo_bits(c.lod_bias)}, {7, 5}, {8, c.anisotropy},
                  {9, 0x4}, {10, c.sign_bits}, {11, 0x2}, {12, c.colour_op}, {28, 0x00010002}});
        set_field(0xB38 + 8, c.texture);
        const uint32_t at = put();
        EXPECT_EQ(GuestCall(0x0011F240).args({kDevice, 0x4}).pops(8).result(Result::Eax).run().eax, 0u);
        // Stage words 0, 1 and 2 fill the bytes from the lowest up, and entry 2 of the second
        // planted table is added: 0x00430201.
        const uint32_t address = (3 << 16) | (2 << 8) | 1 | (0x100000u << 2);
        // The 5 is stage word 7. With a texture and no extra bits this is 0x5403FFC6; anisotropy 4
        // adds 0x30.
        const uint32_t control = (5u << 26) | 0x2 | 0x4 | 0x3FFC0 | (c.texture ? 0x40000000u : 0u) | c.control_extra;
        // A bump operation replaces the stage's own sign bits instead of adding to them: the case
        // with operation 25 sets 0x30000000 and still expects 0xC0000000.
        const uint32_t sign = c.colour_op > 24 ? 0xC0000000 : c.sign_bits;
        // For the first case: 0x02000000 for the magnification, 0x140 for a level of detail of
        // 320, the sign bits 0x30000000, table entry 3 x 2 + 1 = 7 holding 0x80000, and 0x2000,
        // together 0x32082140.
        const uint32_t filter = (c.out_mag << 24) | (c.lod & 0x1FFF) | sign | rd32(0x00123424 + 4 * (3 * c.out_min + c.mip)) | c.kernel;
        EXPECT_EQ(decode_pushbuffer(at, put()), (Commands{{0x1B88, address}, {0x1B8C, control}, {0x1B94, filter}}));
        // Only the case without a texture tells the two apart: the word sent lacks bit 30 while
        // the device's copy has it.
        EXPECT_EQ(field(0x360 + 8), control | 0x40000000) << "the copy has bit 30 set";
    }
}

// Bits 0 and 3 of the mask select their stages, and bit 31 must select nothing. Each selected
// stage sends three words, stage 3's lying 0xC0 above stage 0's.
TEST_F(StageWords, OnlyDirtyStages) {
    for (uint32_t s = 0; s < 4; s++) stage(s, {{3, 2}, {4, 2}});
    const uint32_t at = put();
    GuestCall(0x0011F240).args({kDevice, 0x80000009}).pops(8).result(Result::Eax).run();
    std::vector<uint32_t> methods;
    for (const auto& c : decode_pushbuffer(at, put())) methods.push_back(c.method);
    EXPECT_EQ(methods, (std::vector<uint32_t>{0x1B08, 0x1B0C, 0x1B14, 0x1BC8, 0x1BCC, 0x1BD4}));
}

// Covers the fog words and the default final combiner, and checks that the routine at 0x00116F20
// is called once per run with the device in ecx, whatever the fog state.
TEST_F(StateFlush, FogAndFinalCombiner) {
    FakeFn program(0x00116F20, 0);
    // The planted values show which constant each mode uses: at density 0.5, mode 1 takes 0.375
    // and sends 0.1875, while mode 2 takes 0.75 and sends 0.375.
    ImagePlanter().f32(0x00124098, 123.0f).f32(0x001850EC, 0.75f).f32(0x001850F0, 0.375f);
    ImagePlanter().f32(0x0018AC38, 1.25f);  // the linear fog's unit
    const auto b = [](float f) { return vavodo_bits(f); };
    const struct {
        const char* name;
        uint32_t enable, mode, selector, specular, pixel_shader, own_final;
        float start, end, density;
        // Specular adds 2 to the 0x288 word's combiner byte, 0x0C becoming 0x0E. The 0x288 and
        // 0x28C words are left out only when a pixel shader is set and brings its own final
        // combiner; the exponential case has a shader without one and still gets both.
        Commands sent;
    } cases[] = {
        {"off", 0, 0, 0, 0, 0, 0, 0, 0, 0, {{0x2A4, 0}, {0x288, 12}, {0x28C, 0x1C80}}},
        {"off with specular", 0, 0, 0, 1, 0, 0, 0, 0, 0, {{0x2A4, 0}, {0x288, 14}, {0x28C, 0x1C80}}},
        {"off, the pixel shader's own final combiner", 0, 0, 0, 0, 0x1234, 1, 0, 0, 0, {{0x2A4, 0}}},
        {"linear",
         1, 3, 1, 0, 0, 0, 10.0f, 50.0f, 0,
         // scale 1.25 / 40 = 1/32, bias 1.25 + 50 / 32 = 2.8125
         {{0x2A0, 1}, {0x2A4, 1}, {0x29C, 0x2601}, {0x9C0, b(2.8125f)}, {0x9C4, b(-0.03125f)}, {0x9C8, 0},
          {0x288, 0x130C0300}, {0x28C, 0x1C80}}},
        // scale the planted 123, bias 1.25 + 20 x 123
        {"linear, start = end", 1, 3, 0, 1, 0, 0, 20.0f, 20.0f, 0,
         {{0x2A0, 2}, {0x2A4, 1}, {0x29C, 0x2601}, {0x9C0, b(2461.25f)}, {0x9C4, b(-123.0f)},
          {0x9C8, 0}, {0x288, 0x130E0300}, {0x28C, 0x1C80}}},
        {"mode 0", 1, 0, 0, 0, 0, 0, 0, 0, 0,
         {{0x2A0, 0}, {0x2A4, 1}, {0x29C, 0x2601}, {0x9C0, b(1.0f)}, {0x9C4, b(1.0f)}, {0x9C8, 0}, {0x288, 0x130C0300}, {0x28C, 0x1C80}}},
        {"exponential squared", 1, 1, 0, 0, 0, 0, 0, 0, 0.5f,
         {{0x2A0, 2}, {0x2A4, 1}, {0x29C, 0x800}, {0x9C0, b(1.5f)}, {0x9C4, b(0.1875f)}, {0x9C8, 0}, {0x288, 0x130C0300}, {0x28C, 0x1C80}}},
        {"exponential", 1, 2, 0, 0, 0x1234, 0, 0, 0, 0.5f,
         {{0x2A0, 2}, {0x2A4, 1}, {0x29C, 0x801}, {0x9C0, b(1.5f)}, {0x9C4, b(0.375f)}, {0x9C8, 0}, {0x288, 0x130C0300}, {0x28C, 0x1C80}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wr32(slot(92), c.enable);
        wr32(slot(93), c.mode);
        wrf(0x00124390 + 4 * 94, c.start);
        wrf(0x00124390 + 4 * 95, c.end);
        wrf(0x00124390 + 4 * 96, c.density);
        wr32(slot(97), c.selector);
        wr32(slot(103), c.specular);
        set_field(0x370, c.pixel_shader);
        set_field(0x374, c.own_final);
        // Emptied per case, so that the count of 1 below belongs to this run alone.
        program.calls.clear();
        const uint32_t at = put();
        GuestCall(0x0011F430).args({kDevice}).pops(4).run();
        EXPECT_EQ(decode_pushbuffer(at, put()), c.sent);
        ASSERT_EQ(program.calls.size(), 1u);
        EXPECT_EQ(program.calls[0].ecx, kDevice);
    }
}

}  // namespace
}  // namespace vavodo_test

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

// Gives the four stages matrices of recognisable integers, since the handler's output is compared
// bit for bit, and switches off every stage's transform so that a test enables just the one it
// wants.
class TextureMatrices : public StateFlush {
protected:
    void SetUp() override {
        StateFlush::SetUp();
        shader_ = contiguous(64);
        set_field(0x380, shader_);
        wr32(shader_ + 0x10, 0x00030201);  // sets 0..3: 1, 2, 3, 0 components
        for (uint32_t s = 0; s < 4; s++) {
            // Each value names its own place: stage 1, row 2, column 3 is 0x100 + 0x20 + 3 + 1 =
            // 0x124. A swapped row and column is therefore visible in the output.
            for (uint32_t k = 0; k < 16; k++) set_field(0x890 + 0x40 * s + 4 * k, 0x100 * s + 0x10 * (k / 4) + k % 4 + 1);
            wr32(stage_slot(s, 21), 0);
            wr32(stage_slot(s, 28), 0);
        }
    }
    // Element (r, c) of stage s's matrix as planted.
    static uint32_t m(uint32_t s, uint32_t r, uint32_t c) { return 0x100 * s + 0x10 * r + c + 1; }
    uint32_t shader_ = 0;
};

// Runs stage 1 through the combinations of output count, projection flag (0x100) and input
// components. In the case names the hex digits are components, count and projected.
TEST_F(TextureMatrices, LayoutPerCountAndFlags) {
    using Row = std::array<uint32_t, 4>;
    const uint32_t s = 1;
    // The matrix is sent transposed: each row of the output is one column of the planted matrix.
    const auto column = [](uint32_t c) { return Row{m(1, 0, c), m(1, 1, c), m(1, 2, c), m(1, 3, c)}; };
    // For inputs of up to two components the matrix's third row takes the fourth place and the
    // third is 0, so the translation meets the coordinate's implied 1 rather than its 0.
    const auto shifted = [](uint32_t c) { return Row{m(1, 0, c), m(1, 1, c), 0, m(1, 2, c)}; };
    const Row zero{0, 0, 0, 0}, one{0, 0, 0, 0x3F800000};
    const struct {
        const char* name;
        // The low half of index picks a byte of the shader's component list: 2 finds 3 components,
        // 1 finds 2, 0 finds 1, and 3 finds a zero that counts as 2. A nonzero upper half means
        // generated coordinates, which count as 3 although byte 0 says 1.
        uint32_t flags, index;
        std::array<Row, 4> rows;
    } cases[] = {
        {"count 4 of 3 components", 4, 2, {column(0), column(1), column(2), column(3)}},
        {"0x330", 3, 2, {column(0), column(1), column(2), one}},
        {"0x331 projected", 0x103, 2, {column(0), column(1), zero, column(2)}},
        {"0x320", 2, 2, {column(0), column(1), zero, one}},
        {"generated coordinates count as 3", 2, 0x00010000, {column(0), column(1), zero, one}},
        {"block 0x0011F717 (0x220)", 2, 1, {shifted(0), shifted(1), zero, one}},
        {"block 0x0011F752 (0x230)", 3, 1, {shifted(0), shifted(1), shifted(2), one}},
        {"block 0x0011F793 (0x221)", 0x102, 1, {shifted(0), shifted(1), zero, shifted(2)}},
        {"block 0x0011F7E3 (0x231)", 0x103, 1, {shifted(0), shifted(1), shifted(2), shifted(3)}},
        {"a zero count is 2 (0x220)", 2, 3, {shifted(0), shifted(1), zero, one}},
        {"one component (0x120)", 2, 0, {shifted(0), shifted(1), zero, one}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wr32(stage_slot(s, 21), c.flags);
        wr32(stage_slot(s, 28), c.index);
        const uint32_t at = put();
        GuestCall(0x0011F610).args({kDevice}).pops(4).run();
        // A stage without a transform sends just a 0 to its enable method. Stage 1 sends 1 and
        // then its 16 matrix words before stage 2's turn comes.
        Commands expected{{0x420, 0}, {0x424, 1}};
        for (uint32_t r = 0; r < 4; r++)
            for (uint32_t k = 0; k < 4; k++) expected.push_back({0x700 + 16 * r + 4 * k, c.rows[r][k]});
        expected.insert(expected.end(), {{0x428, 0}, {0x42C, 0}});
        EXPECT_EQ(decode_pushbuffer(at, put()), expected);
    }
}

TEST_F(TextureMatrices, NothingForProgramsOrConstantModeOne) {
    // Stage 0 has an active transform, so an empty push buffer can only come from the conditions
    // tried below.
    wr32(stage_slot(0, 21), 2);
    for (const auto& [flags, mode] : {std::pair{0x10u, 0u}, std::pair{0x02u, 0u}, std::pair{0u, 0x11u}}) {
        wr8(shader_ + 4, static_cast<uint8_t>(flags));
        // Of the three pairs, the mask alters only the last: 0x11 is stored as 1. The first two
        // store 0 and rely on the shader flag alone.
        set_field(0x20D8, mode & ~0x10u);
        const uint32_t at = put();
        GuestCall(0x0011F610).args({kDevice}).pops(4).run();
        EXPECT_EQ(put(), at);
    }
}

TEST_F(TextureMatrices, AnUnlistedBlockIsLogged) {
    wr32(stage_slot(0, 21), 2);
    wr32(stage_slot(0, 28), 1);
    // Overwrites the jump table entry that a count of 2 with two components selects, the
    // combination set just above.
    wr32(0x0011F994, 0x0011F800);  // an address no case names
    const uint32_t at = put();
    ExpectedReport logged("[ICALL] Failed to resolve VA 0x0011F800");
    // Captured and then dropped, which keeps the provoked message out of the test's output; the
    // check on it belongs to the ExpectedReport set up before the call.
    testing::internal::CaptureStderr();
    GuestCall(0x0011F610).args({kDevice}).pops(4).run();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(put(), at);
}

}  // namespace
}  // namespace vavodo_test
