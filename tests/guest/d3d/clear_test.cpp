// Clear: rectangles cut to the viewport and scaled, the colour and depth
// converted by the bound surfaces' formats through the switch tables, and
// the pitch-layout surface format around a swizzled target's clear.
#include <array>
#include <cmath>
#include <cstring>

#include "surface_fixture.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using namespace d3d;

// SetUp plants this bias, the depth scales and the zero depth into guest memory, so the expected
// words follow from these numbers. Being below one, the bias leaves whole edges alone at scale 1:
// 10 + 0.53125 truncates to 10.
constexpr float kBias = 0.53125f;
constexpr float kFixed16Scale = 100.0f, kFixed24Scale = 1000.0f;
// Tiny doubles, because the float depth formats take their bits from the high half of the product.
// 0.75 x 3.0e-18 has the high half 0x3C44C0xx; shifted, masked and with bit 15 flipped it gives
// 0xC4C0.
constexpr double kFloat16Scale = 3.0e-18, kFloat24Scale = 7.0e-30;
constexpr float kZeroDepth = 0.25f;

class Clear : public D3DSurfaceTest {
protected:
    // The tests lean on these defaults: the viewport covers x 10 to 310 and y 20 to 220, ends
    // exclusive, and unit scales keep those edges as they are.
    void SetUp() override {
        D3DSurfaceTest::SetUp();
        create_device();
        plant_library_tables();
        plant_surface_formats();
        ImagePlanter()
            .f32(0x0018AC34, kBias)
            .f32(0x00170A64, kFixed16Scale)
            .f32(0x00170A9C, kFixed24Scale)
            .f32(0x0018AC58, kZeroDepth)
            .f64(0x001850E0, kFloat16Scale)
            .f64(0x001850D8, kFloat24Scale);
        target_ = colour_surface(640, 480);
        depth_ = depth_surface(640, 480);
        bind(target_, depth_);
        viewport(10, 20, 300, 200);
        scales(1.0f, 1.0f);
    }
    // Writes the device fields directly; a depth of 0 means that no depth surface is bound.
    void bind(uint32_t target, uint32_t depth) {
        set_field(0x21B4, target);
        set_field(0x21B8, depth);
    }
    void viewport(uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
        set_field(0xA90, x);
        set_field(0xA94, y);
        set_field(0xA98, w);
        set_field(0xA9C, h);
    }
    void scales(float x, float y) {
        wrf(kDevice + 0x518, x);
        wrf(kDevice + 0x51C, y);
    }
    // Each rectangle is stored as left, top, right, bottom in four words, negative values in two's
    // complement. The 16 spare bytes keep the allocation non-empty even for an empty list.
    uint32_t rects(std::initializer_list<std::array<int32_t, 4>> list) {
        const uint32_t at = heap(16 * static_cast<uint32_t>(list.size()) + 16);
        uint32_t p = at;
        for (const auto& r : list)
            for (int32_t v : r) {
                wr32(p, static_cast<uint32_t>(v));
                p += 4;
            }
        return at;
    }
    // Returns only what this call added, by decoding from the put pointer before it to the one
    // after. The depth travels as the raw bits of a float.
    std::vector<PbCommand> clear(uint32_t count, uint32_t pr, uint32_t flags, uint32_t colour, float z,
                                 uint32_t stencil) {
        const uint32_t before = put();
        GuestCall(0x00118A90).args({count, pr, flags, colour, vavodo_bits(z), stencil}).pops(24).run();
        return decode_pushbuffer(before, put());
    }
    // The words of one clear: edges, depth and stencil, colour, flags.
    static std::vector<PbCommand> one(uint32_t x1, uint32_t x2, uint32_t y1, uint32_t y2, uint32_t zs, uint32_t colour,
                                      uint32_t flags) {
        // The second edge is exclusive in the arguments but inclusive in the word, hence the minus
        // one: 10 and 310 pack to 0x0135000A.
        return {{0x1D98, x1 | (x2 - 1) << 16}, {0x1D9C, y1 | (y2 - 1) << 16}, {0x1D8C, zs}, {0x1D90, colour},
                {0x1D94, flags}};
    }
    static std::vector<PbCommand> join(std::vector<PbCommand> a, const std::vector<PbCommand>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }
    // An edge as the clear scales it: bias + scale x e in double, to single,
    // truncated.
    static uint32_t edge(int32_t e, float scale) {
        const double sum = static_cast<double>(kBias) + static_cast<double>(scale) * static_cast<double>(e);
        return static_cast<uint32_t>(std::trunc(static_cast<float>(sum)));
    }
    // The upper 32 bits of a double hold its sign, exponent and top 20 mantissa bits.
    static uint32_t high(double d) {
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        return static_cast<uint32_t>(bits >> 32);
    }
    uint32_t target_ = 0, depth_ = 0;
};

// With a count of zero the null rectangle pointer does no harm. Depth 1.0 scales to 1000 and sits
// above the stencil byte: 0x3E800 | 0x5A is 0x3E85A.
TEST_F(Clear, CountZeroClearsTheViewport) {
    EXPECT_EQ(clear(0, 0, 0xF3, 0xFF102030, 1.0f, 0x5A),
              one(10, 310, 20, 220, (1000u << 8) | 0x5A, 0xFF102030, 0xF3));
}

TEST_F(Clear, RectanglesAreCutToTheViewport) {
    // In order: wholly outside; cut at the top and right; cut at the left and bottom; zero width.
    // Only the middle two send commands, in list order.
    const uint32_t r = rects({{0, 0, 5, 5}, {100, 0, 400, 50}, {-50, 210, 20, 1000}, {50, 50, 50, 60}});
    EXPECT_EQ(clear(4, r, 0xF0, 0x11223344, 0.0f, 0),
              join(one(100, 310, 20, 50, 0, 0x11223344, 0xF0), one(10, 20, 210, 220, 0, 0x11223344, 0xF0)))
        << "outside and empty rectangles write nothing";
    // The count limits the read to the first rectangle, which lies outside the viewport.
    EXPECT_TRUE(clear(1, r, 0xF0, 0, 0.0f, 0).empty());
}

TEST_F(Clear, ColourConversions) {
    // Channels lose their low bits: 0x80123456 becomes red 2, green 13, blue 10, which is 0x11AA
    // in R5G6B5. In A1R5G5B5 the top bit stays clear even for an alpha of 0xFF.
    const struct {
        uint32_t code, colour, converted;
    } cases[] = {
        {kLinearR5G6B5, 0xFFFF0000, 0xF800},
        {kLinearR5G6B5, 0x80123456, (0x12u >> 3) << 11 | (0x34u >> 2) << 5 | 0x56u >> 3},
        {kLinearA1R5G5B5, 0xFFFF0000, 0x7C00},
        {kLinearA1R5G5B5, 0xFF00FF08, 0x03E1},
        {kLinearA8R8G8B8, 0x80123456, 0x80123456},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.code << " " << c.colour);
        // The 64 x 64 target is smaller than the viewport, yet the expected edges stay at 310 and
        // 220: the cut is against the viewport alone.
        bind(linear_surface(64, 64, c.code), depth_);
        EXPECT_EQ(clear(0, 0, 0x10, c.colour, 0.0f, 0), one(10, 310, 20, 220, 0, c.converted, 0x10));
        // No colour bit: the colour goes out as given.
        EXPECT_EQ(clear(0, 0, 0x2, c.colour, 0.0f, 0), one(10, 310, 20, 220, 0, c.colour, 0x2));
    }
}

TEST_F(Clear, DepthWords) {
    // Negative depths clamp to 0 and large ones to the format's maximum: 20000 x 1000 exceeds
    // 0xFFFFFF. In the F24S8 row the left shift drops the top four bits, the addition wraps at 32
    // bits, and the masked low nibble leaves the stencil byte free.
    const struct {
        uint32_t code;
        float z;
        uint32_t word;
    } cases[] = {
        {kLinearD24S8, 1.0f, 1000u << 8},
        {kLinearD24S8, 0.5004f, 500u << 8},
        {kLinearD24S8, -0.5f, 0},
        {kLinearD24S8, 20000.0f, 0xFFFFFFu << 8},
        {kD16, 0.5f, 50},
        {kD16, 700.0f, 0xFFFF},
        {kLinearD16, -1.0f, 0},
        {kF16, kZeroDepth, 0},
        {kF16, 0.75f, ((high(0.75 * kFloat16Scale) >> 8) & 0xFFFF) ^ 0x8000},
        {kLinearF24S8, kZeroDepth, 0},
        {kLinearF24S8, 0.75f, ((high(0.75 * kFloat24Scale) & 0xFFFFFFF0u) << 4) + 0x80000000u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.code << " " << c.z);
        bind(target_, linear_surface(16, 16, c.code));
        EXPECT_EQ(clear(0, 0, 0x3, 0, c.z, 0x77), one(10, 310, 20, 220, c.word | 0x77, 0, 0x3));
        // Stencil alone: no depth word.
        EXPECT_EQ(clear(0, 0, 0x2, 0, c.z, 0x77), one(10, 310, 20, 220, 0x77, 0, 0x2));
    }
}

TEST_F(Clear, NoDepthSurfaceDropsDepthAndStencil) {
    // Without a depth surface flags 0x3 leave nothing to do, while 0x13 shrinks to 0x10. The
    // stencil value still goes out in the depth word, with no depth added.
    bind(target_, 0);
    EXPECT_TRUE(clear(0, 0, 0x3, 0, 1.0f, 0).empty());
    EXPECT_EQ(clear(0, 0, 0x13, 0xFF, 1.0f, 0x12), one(10, 310, 20, 220, 0x12, 0xFF, 0x10));
}

TEST_F(Clear, SwizzledTargetInPitchLayout) {
    const uint32_t t = texture(64, 32, 1, kSwizzledA8R8G8B8);
    ASSERT_NE(t, 0u);
    const uint32_t s = GuestCall(0x00118950).args({t, 0}).pops(8).result(Result::Eax).run().eax;
    const uint32_t format = GuestCall(0x0011BC20).args({s, 0}).pops(8).result(Result::Eax).run().eax;
    bind(s, 0);
    // Only the two bits under 0x300 change, to 0x100, for the length of the clear; the second
    // command restores the full format.
    const std::vector<PbCommand> twice = {{0x208, (format & ~0x300u) | 0x100}, {0x208, format}};
    EXPECT_EQ(clear(0, 0, 0x3, 0, 1.0f, 0), twice) << "nothing to clear: the format twice";
    std::vector<PbCommand> cleared = {{0x208, (format & ~0x300u) | 0x100}};
    cleared = join(cleared, one(10, 310, 20, 220, 0, 0xABCDEF, 0xF0));
    cleared.push_back({0x208, format});
    EXPECT_EQ(clear(0, 0, 0xF0, 0xABCDEF, 1.0f, 0), cleared);
}

TEST_F(Clear, ScaledEdges) {
    viewport(0, 0, 640, 480);
    scales(2.0f, 2.0f);
    EXPECT_EQ(clear(0, 0, 0x10, 0, 0.0f, 0), one(edge(0, 2.0f), edge(640, 2.0f), edge(0, 2.0f), edge(480, 2.0f), 0, 0, 0x10));
    // Pins the helper to a literal, so the check above does not rest on its arithmetic alone:
    // 1280.53125 truncates to 1280.
    EXPECT_EQ(edge(640, 2.0f), 1280u);
    // An odd scale rounds the double sum to single before truncating.
    viewport(3, 7, 101, 33);
    // The edges come out as 4 and 139 across, 5 and 28 down; for example 104 x 1.3333334 + 0.53125
    // is about 139.2.
    scales(1.3333334f, 0.7f);
    EXPECT_EQ(clear(0, 0, 0x10, 0, 0.0f, 0),
              one(edge(3, 1.3333334f), edge(104, 1.3333334f), edge(7, 0.7f), edge(40, 0.7f), 0, 0, 0x10));
}

}  // namespace
}  // namespace vavodo_test
