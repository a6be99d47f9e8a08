// The viewport routines: the vectors and the matrix from planted device
// fields and odd image constants (every expected word worked by hand below),
// the viewport and clip methods, the control word and the screen-space
// program.
#include "d3d_fixture.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using namespace d3d;

constexpr uint32_t kDirtyWord = 0x0012418C;
uint32_t slot(uint32_t n) { return 0x00124390 + 4 * n; }
using Commands = std::vector<PbCommand>;
uint32_t bits(float f) { return vavodo_bits(f); }

// The image's constants, odd: the half 0.625, the negative half -0.375, the
// unit 1.25, the zero 0.125, and 2^32 (the unsigned widening) as 1.5 x 2^32.
// The device: sample scales 1.5 and 0.75, depth scale 2^24 - 1, viewport
// (10, 20) 640 x 480, depth 0.25 to 0.75, screen offset (0.5, 0.25), W near
// 0.125, W inverse 1/1024.
//
// Worked values: corner x = 1.5 x 10 + 0.5 = 15.5, y = 0.25 + 0.75 x 20 =
// 15.25 (less the half, 0.625, with the half-sample offset); hx = 0.625 x
// 1.5 x 640 = 600; hy = -0.375 x 0.75 x 480 = -135; depth range
// (2^24 - 1) x 0.5 = 8388607.5; depth origin 0.25 x (2^24 - 1) = 4194303.75.
// The W-buffer factor k = (2^24 - 1) / 1024 = 16384 - 1/1024.
constexpr float kCornerX = 15.5f, kCornerY = 15.25f, kHx = 600.0f, kHy = -135.0f, kZRange = 8388607.5f,
                kZOrigin = 4194303.75f;
// The W-buffer's clip minimum: (2^24 - 1) x 0.125 / 1024 = 2048 - 1/8192.
constexpr float kWClipMinimum = 2047.9998779296875f;

class Viewport : public D3DTest {
protected:
    void SetUp() override {
        D3DTest::SetUp();
        create_device();
        plant_library_tables();
        ImagePlanter()
            .f32(0x00170620, -0.375f)
            .f32(0x00170628, 6442450944.0f)
            .f32(0x0018AC34, 0.625f)
            .f32(0x0018AC38, 1.25f)
            .f32(0x0018AC58, 0.125f);
        kick_ = std::make_unique<FakeFn>(0x0011A740, 0);
        shader_ = contiguous(32);
        set_field(0x380, shader_);
        scratch_ = contiguous(256);
        wrf(kDevice + 0x518, 1.5f);
        wrf(kDevice + 0x51C, 0.75f);
        wrf(kDevice + 0x510, 16777215.0f);
        set_field(0xA90, 10);
        set_field(0xA94, 20);
        set_field(0xA98, 640);
        set_field(0xA9C, 480);
        wrf(kDevice + 0xAA0, 0.25f);
        wrf(kDevice + 0xAA4, 0.75f);
        wrf(kDevice + 0xAA8, 0.5f);
        wrf(kDevice + 0xAAC, 0.25f);
        wrf(kDevice + 0x504, 0.125f);
        wrf(kDevice + 0x50C, 1.0f / 1024);
        wr32(slot(143), 1);
    }
    void TearDown() override {
        kick_.reset();
        D3DTest::TearDown();
    }
    void set_shader_flags(uint8_t flags) { wr8(shader_ + 4, flags); }

    std::unique_ptr<FakeFn> kick_;
    uint32_t shader_ = 0, scratch_ = 0;
};

TEST_F(Viewport, OffsetAndScaleVectors) {
    // A width of 0x80000000 is read signed and widened with the (odd) 2^32:
    // -2^31 + 1.5 x 2^32 = 2^32, so hx = 0.625 x 1.5 x 2^32 = 15 x 2^28,
    // and the corner's 15.5 is lost in its rounding. 0x7FFFFFFF is not
    // widened: 0.625 x 1.5 x (2^31 - 1) = 2013265919.06 -> 15 x 2^27.
    const float kWideHx = 4026531840.0f;
    const struct {
        const char* name;
        uint32_t width, flags, multisample;
        float offset[4], scale[4];
    } cases[] = {
        {"plain", 640, 0, 0, {kCornerX + kHx, kCornerY - kHy, kZOrigin, 0}, {kHx, kHy, kZRange, 0}},
        {"half-sample offset", 640, 0x8000, 1, {614.875f, 149.625f, kZOrigin, 0}, {kHx, kHy, kZRange, 0}},
        {"multisampled target, antialias off", 640, 0x8000, 0, {615.5f, 150.25f, kZOrigin, 0},
         {kHx, kHy, kZRange, 0}},
        {"half-sample offset, flag alone", 640, 0, 1, {615.5f, 150.25f, kZOrigin, 0}, {kHx, kHy, kZRange, 0}},
        {"width 0x7FFFFFFF is positive", 0x7FFFFFFF, 0, 0, {2013265920.0f, 150.25f, kZOrigin, 0},
         {2013265920.0f, kHy, kZRange, 0}},
        {"width 0x80000000 is unsigned", 0x80000000, 0, 0, {kWideHx, 150.25f, kZOrigin, 0},
         {kWideHx, kHy, kZRange, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set_field(0xA98, c.width);
        set_field(kStateFlags, c.flags);
        wr32(slot(152), c.multisample);
        GuestCall(0x00114B80).args({scratch_, scratch_ + 16}).pops(8).run();
        for (int k = 0; k < 4; k++) {
            EXPECT_EQ(rd32(scratch_ + 4 * k), bits(c.offset[k])) << k;
            EXPECT_EQ(rd32(scratch_ + 16 + 4 * k), bits(c.scale[k])) << k;
        }
    }
}

TEST_F(Viewport, MatrixFoldedIntoTheProjection) {
    FakeFn product(0x0011B240, 12);
    std::vector<uint32_t> v;
    product.body([&](const FakeCall& call) {
        v.clear();
        for (uint32_t k = 0; k < 16; k++) v.push_back(rd32(call.arg(2) + 4 * k));
    });
    // With the W-buffer every term is scaled by k = 16384 - 1/1024, each
    // rounded to a float: 600 k = 9830399.41 -> 9830399; -135 k =
    // -2211839.868 -> -2211839.75 (steps of 1/4); 8388607.5 k = (2^24 - 1) x
    // 2^13 + 1/2048 -> (2^24 - 1) x 2^13 (steps of 2^13); 4194303.75 k =
    // (2^24 - 2) x 2^12 + 1/4096 -> (2^24 - 2) x 2^12; k itself is a float.
    // Without it the last word is the (odd) image unit.
    const struct {
        uint32_t depth_mode;
        float rows[16];
    } cases[] = {
        {1, {kHx, 0, 0, 0, 0, kHy, 0, 0, 0, 0, kZRange, 0, kHx, -kHy, kZOrigin, 1.25f}},
        {2,
         {9830399.0f, 0, 0, 0, 0, -2211839.75f, 0, 0, 0, 0, 137438937088.0f, 0, 9830399.0f, 2211839.75f,
          68719468544.0f, 16383.9990234375f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.depth_mode);
        wr32(slot(143), c.depth_mode);
        wr32(kDirtyWord, 0);
        product.calls.clear();
        GuestCall(0x00114CB0).run();
        ASSERT_EQ(product.calls.size(), 1u);
        EXPECT_EQ(product.calls[0].arg(0), kDevice + 0x530);
        EXPECT_EQ(product.calls[0].arg(1), kDevice + 0x850);
        EXPECT_EQ(product.calls[0].ra, 0x00114CB1u);
        EXPECT_EQ(rd32(kDirtyWord), 0x200u);
        for (int k = 0; k < 16; k++) EXPECT_EQ(v[k], bits(c.rows[k])) << k;
    }
}

TEST_F(Viewport, FixedFunctionViewportAndClipRange) {
    // The Z-buffer's range: 0.25 and 0.75 of 2^24 - 1, the second rounded
    // (12582911.25 -> 12582911); the W-buffer's from its minimum to the
    // depth scale.
    const struct {
        const char* name;
        uint32_t depth_mode;
        uint8_t keep;
        float lo, hi;
    } cases[] = {
        {"z-buffer", 1, 0, kZOrigin, 12582911.0f},
        {"w-buffer", 2, 0, kWClipMinimum, 16777215.0f},
        {"kept range", 1, 1, 3.0f, 4.0f},
        {"program range kept only", 1, 2, kZOrigin, 12582911.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wr32(slot(143), c.depth_mode);
        wr8(kDevice + 0x23B8, c.keep);
        wrf(kDevice + 0x23A8, 3.0f);
        wrf(kDevice + 0x23AC, 4.0f);
        set_shader_flags(0);
        const uint32_t at = put();
        const uint32_t eax = GuestCall(0x001156F0).ecx(kDevice).edx(at).result(Result::Eax).run().eax;
        EXPECT_EQ(decode_pushbuffer(at, eax), (Commands{{0xA20, bits(kCornerX)},
                                                        {0xA24, bits(kCornerY)},
                                                        {0xA28, 0},
                                                        {0xA2C, 0},
                                                        {0x394, bits(c.lo)},
                                                        {0x398, bits(c.hi)}}));
        EXPECT_EQ(put(), at) << "the caller stores Put";
    }
}

TEST_F(Viewport, ProgramViewportAndClipRange) {
    const struct {
        const char* name;
        uint8_t shader_flags;
        uint32_t state_flags, depth_mode;
        bool vectors;
    } cases[] = {
        {"vertex program", 0x10, 0, 1, true},
        {"screen-space format", 0x02, 0, 2, true},
        {"no reserved constants", 0x10, 0x200, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set_shader_flags(c.shader_flags);
        set_field(kStateFlags, c.state_flags);
        wr32(slot(143), c.depth_mode);
        wr8(kDevice + 0x23B8, 0);
        GuestCall(0x00114B80).args({scratch_, scratch_ + 16}).pops(8).run();
        Commands expected;
        if (c.vectors) {
            for (uint32_t k = 0; k < 4; k++) expected.push_back({0xA20 + 4 * k, rd32(scratch_ + 4 * k)});
            for (uint32_t k = 0; k < 4; k++) expected.push_back({0xAF0 + 4 * k, rd32(scratch_ + 16 + 4 * k)});
        }
        const float lo = c.depth_mode == 2 ? kWClipMinimum : 0.0f;
        expected.push_back({0x394, bits(lo)});
        expected.push_back({0x398, bits(16777215.0f)});
        const uint32_t at = put();
        const uint32_t eax = GuestCall(0x001156F0).ecx(kDevice).edx(at).result(Result::Eax).run().eax;
        EXPECT_EQ(decode_pushbuffer(at, eax), expected);
        EXPECT_EQ(rd32(kDevice + 0x23B0), bits(lo));
    }
}

TEST_F(Viewport, ControlWord) {
    const uint32_t surface = contiguous(32);
    const struct {
        const char* name;
        uint32_t depth_mode, state160, depth_format;
        bool depth_bound;
        uint32_t word;
    } cases[] = {
        {"w-buffer, 160, format 0x2D", 2, 1, 0x2D, true, 0x10111001},
        {"no depth surface", 2, 1, 0x2D, false, 0x10110001},
        {"plain", 1, 0, 0x2C, true, 0x00100001},
        {"format 0x2B", 0, 0, 0x2B, true, 0x00101001},
        {"format 0x31", 0, 0, 0x31, true, 0x00101001},
        {"format 0x2A", 0, 0, 0x2A, true, 0x00100001},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wr32(slot(143), c.depth_mode);
        wr32(slot(160), c.state160);
        wr8(surface + 13, static_cast<uint8_t>(c.depth_format));
        set_field(0x21B8, c.depth_bound ? surface : 0);
        const uint32_t at = put();
        const uint32_t eax = GuestCall(0x001158E0).ecx(kDevice).edx(at).result(Result::Eax).run().eax;
        EXPECT_EQ(eax, at + 8);
        EXPECT_EQ(decode_pushbuffer(at, eax), (Commands{{0x290, c.word}}));
    }
}

TEST_F(Viewport, ScreenSpaceProgram) {
    // The three programs lie back to back: 48, 44 and 48 words.
    for (uint32_t k = 0; k < 48; k++) {
        wr32(0x00122EE0 + 4 * k, 0xEE000000 + k);
        if (k < 44) wr32(0x00122FA0 + 4 * k, 0xFA000000 + k);
        wr32(0x00123050 + 4 * k, 0x50000000 + k);
    }
    // The constants: the sample scales, the depth scale, the W factor
    // (2^24 - 1) / 1024 with the W-buffer, else the (odd) image unit, and the
    // screen offset less the half (0.625) with the half-sample offset, else
    // less the (odd) zero 0.125.
    const struct {
        const char* name;
        uint32_t state93, state_flags, depth_mode, multisample, first, n;
        float m, x, y;
    } cases[] = {
        {"slot 93 off", 0, 0, 1, 0, 0x50000000, 48, 1.25f, 0.375f, 0.125f},
        {"perspective", 1, 0, 1, 0, 0xEE000000, 48, 1.25f, 0.375f, 0.125f},
        {"orthographic", 1, 0x2, 2, 0, 0xFA000000, 44, 16383.9990234375f, 0.375f, 0.125f},
        {"half-sample offset", 1, 0x8000, 1, 1, 0xEE000000, 48, 1.25f, -0.125f, -0.375f},
    };
    set_shader_flags(0x02);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wr32(slot(93), c.state93);
        wr32(slot(143), c.depth_mode);
        wr32(slot(152), c.multisample);
        set_field(kStateFlags, c.state_flags);
        const uint32_t at = put();
        GuestCall(0x00116F20).ecx(kDevice).run();
        Commands expected{{0x1EA4, 0}};
        const uint32_t constants[8] = {bits(1.5f), bits(0.75f), bits(16777215.0f), bits(c.m), bits(c.x), bits(c.y), 0, 0};
        for (uint32_t k = 0; k < 8; k++) expected.push_back({0xB80 + 4 * k, constants[k]});
        expected.push_back({0x1E9C, 0});
        for (uint32_t k = 0; k < c.n; k++) expected.push_back({0xB00 + 4 * (k % 32), c.first + k});
        EXPECT_EQ(decode_pushbuffer(at, put()), expected);
    }
    set_shader_flags(0x10);
    const uint32_t at = put();
    GuestCall(0x00116F20).ecx(kDevice).run();
    EXPECT_EQ(put(), at) << "not a screen-space format";
}

TEST_F(Viewport, ProgramBlocks) {
    for (uint32_t k = 0; k < 70; k++) wr32(scratch_ + 4 * k, 0xAB00 + k);
    const uint32_t out = contiguous(512);
    const struct {
        uint32_t count;
        std::vector<uint32_t> headers;
    } cases[] = {
        {0, {0x00000B00}},
        {5, {0x00140B00}},
        {32, {0x00800B00}},
        {64, {0x00800B00, 0x00800B00}},
        {33, {0x00800B00, 0x00040B00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        const uint32_t eax = GuestCall(0x001165F0).args({out, scratch_, c.count}).pops(12).result(Result::Eax).run().eax;
        EXPECT_EQ(eax, out + 4 * (c.count + static_cast<uint32_t>(c.headers.size())));
        uint32_t at = out, source = 0;
        for (uint32_t header : c.headers) {
            EXPECT_EQ(rd32(at), header);
            const uint32_t h = header >> 18;
            for (uint32_t k = 0; k < h; k++) EXPECT_EQ(rd32(at + 4 + 4 * k), 0xAB00 + source + k);
            at += 4 + 4 * h;
            source += h;
        }
    }
}

}  // namespace
}  // namespace vavodo_test
