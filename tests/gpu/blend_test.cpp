// Blending and the colour write of the software pixel pipeline: every blend
// factor, the equations (min and max ignore the factors), clamping, the
// colour mask, 2-byte pixels, the opaque fast write and the batch statistics.
#include "sw3d_test_util.h"


namespace VAVODO_TEST_FILE {
using namespace sw3d_test;

TEST(BlendFactor, EveryFactorForColourAndAlpha) {
    const float src[4] = {0.2f, 0.4f, 0.6f, 0.3f};
    const float dst[4] = {0.5f, 0.7f, 0.9f, 0.8f};
    const float con[4] = {0.1f, 0.25f, 0.75f, 0.6f};
    const float dark_dst[4] = {0.5f, 0.7f, 0.9f, 0.1f};
    struct Row {
        uint32_t factor;
        int component;
        const float* d;
        float want;
    } rows[] = {
        {0x0000, 0, dst, 0.0f},        {0x0000, 3, dst, 0.0f},
        {0x0300, 1, dst, 0.4f},        {0x0300, 3, dst, 0.3f},
        {0x0301, 1, dst, 0.6f},        {0x0302, 0, dst, 0.3f},
        {0x0302, 3, dst, 0.3f},        {0x0303, 2, dst, 0.7f},
        {0x0304, 0, dst, 0.8f},        {0x0305, 1, dst, 0.2f},
        {0x0306, 2, dst, 0.9f},        {0x0307, 2, dst, 0.1f},
        // Alpha saturate: the smaller of source alpha and 1 - destination alpha, alpha itself 1.
        {0x0308, 0, dst, 0.2f},        {0x0308, 2, dark_dst, 0.3f},
        {0x0308, 3, dst, 1.0f},        {0x0308, 3, dark_dst, 1.0f},
        {0x8001, 2, dst, 0.75f},       {0x8001, 3, dst, 0.6f},
        {0x8002, 1, dst, 0.75f},       {0x8003, 0, dst, 0.6f},
        {0x8003, 2, dst, 0.6f},        {0x8004, 1, dst, 0.4f},
        {0x0001, 0, dst, 1.0f},        {0x0309, 0, dst, 1.0f},
        {0x8005, 3, dst, 1.0f},        {0xFFFFFFFFu, 2, dst, 1.0f},
    };
    for (const Row& r : rows)
        EXPECT_NEAR(blend_factor(r.factor, r.component, src, r.d, con), r.want, 1e-6)
            << std::hex << r.factor << " component " << r.component;
}

class Blend : public Sw3d {
protected:
    void SetUp() override {
        Sw3d::SetUp();
        surface(8, 4, 4, kDst);
    }
    // Destination (1, 0.2, 0.4, 0.6) as 0xAARRGGBB.
    static constexpr uint32_t kDst = 0xFF336699u;
    static uint32_t write(const float c[4], int x = 2, int y = 1, bool single = true) {
        put_pixel3d(4, x, y, c, single);
        return px(x, y);
    }
};

TEST_F(Blend, EquationsFactorsAndClamping) {
    const float src[4] = {0.8f, 0.4f, 0.2f, 1.0f};
    struct Row {
        uint32_t eq, sf, df, constant, want;
        const char* what;
    } rows[] = {
        {0x8006, 1, 1, 0, 0xFFFFCCCCu, "add, red and alpha clamped to 1"},
        {0x8006, 0, 0, 0, 0x00000000u, "add with zero factors"},
        {0x8007, 0, 0, 0, 0xFF336633u, "min ignores the factors"},
        {0x8008, 0, 0, 0, 0xFFCC6699u, "max ignores the factors"},
        {0x800A, 1, 1, 0, 0x00990000u, "subtract, negatives clamped to 0"},
        {0x800B, 1, 1, 0, 0x00000066u, "reverse subtract"},
        {0x8006, 0x8001, 0, 0x00FF0000u, 0x00CC0000u, "constant colour read as 0xAARRGGBB"},
        {0x8006, 0x0306, 0, 0, 0xFF29291Fu, "source times destination"},
    };
    for (const Row& r : rows) {
        surface(8, 4, 4, kDst);
        s_gpu.blend_enable = 1;
        s_3d.blend_eq = r.eq;
        s_gpu.blend_src = r.sf;
        s_gpu.blend_dst = r.df;
        s_3d.blend_color = r.constant;
        EXPECT_EQ(write(src), r.want) << std::hex << r.want << " " << r.what;
        EXPECT_EQ(px(3, 1), kDst) << "neighbour untouched: " << r.what;
    }
}

TEST_F(Blend, SourceAlphaSaturateKeepsTheAlphaFactorAtOne) {
    const float src[4] = {1.0f, 1.0f, 1.0f, 0.5f};
    s_gpu.blend_enable = 1;
    s_3d.blend_eq = 0x8006;
    s_gpu.blend_src = 0x308;  // opaque destination: colour factor 0, alpha factor 1
    s_gpu.blend_dst = 0;
    EXPECT_EQ(write(src), 0x80000000u);
}

TEST_F(Blend, ConstantAlphaFactorsMixByTheConstant) {
    const float src[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    surface(8, 4, 4, 0xFF000000u);
    s_gpu.blend_enable = 1;
    s_3d.blend_eq = 0x8006;
    s_3d.blend_color = 0x33000000u;  // constant alpha 0.2
    s_gpu.blend_src = 0x8003;
    s_gpu.blend_dst = 0x8004;
    // Colour 1 x 0.2 + 0 x 0.8; alpha 1 x 0.2 + 1 x 0.8.
    EXPECT_EQ(write(src), 0xFF333333u);
}

TEST_F(Blend, ColourMaskKeepsTheDestinationOfClearedChannels) {
    const float src[4] = {0.8f, 0.6f, 0.2f, 0.0f};
    struct Row {
        uint32_t mask, want;
    } rows[] = {{0x00010000u, 0xFFCC6699u}, {0x00000100u, 0xFF339999u}, {0x00000001u, 0xFF336633u},
                {0x01000000u, 0x00336699u}, {0x01010101u, 0x00CC9933u}, {0x01000100u, 0x00339999u}};
    for (const Row& r : rows) {
        surface(8, 4, 4, kDst);
        s_3d.color_mask = r.mask;
        EXPECT_EQ(write(src), r.want) << std::hex << r.mask;
    }
}

TEST_F(Blend, TwoBytePixelsStoreR5G6B5) {
    surface(8, 4, 2, 0x0000);
    const float c[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    put_pixel3d(2, 1, 1, c, true);
    EXPECT_EQ(rd16(kSurface + 1 * 16 + 2 * 1), 0xFC00) << "red 31, green 32, blue 0";
    EXPECT_EQ(rd16(kSurface + 1 * 16 + 2 * 2), 0x0000);
    // Mask and blending read the destination widened from R5 G6 B5.
    surface(8, 4, 2, 0xFFFF);
    s_3d.color_mask = 0x00010000u;
    const float black[4] = {0, 0, 0, 1};
    put_pixel3d(2, 1, 1, black, true);
    EXPECT_EQ(rd16(kSurface + 1 * 16 + 2 * 1), 0x07FF) << "only red cleared";
}

TEST_F(Blend, OpaqueWriteClampsAndIgnoresTheDestination) {
    const float c[4] = {1.5f, -0.2f, 0.5f, 1.0f};
    EXPECT_EQ(write(c), 0xFFFF0080u);
    const float half[4] = {0.25f, 0.75f, 1.0f, 0.0f};
    EXPECT_EQ(write(half), 0x0040BFFFu) << "alpha written too, nothing of the old pixel kept";
}

TEST_F(Blend, BatchStatisticsCountOnlyTheSingleBandRoad) {
    s_bl_px = 0;
    for (double& v : s_bl_sum) v = 0;
    const uint64_t before = s_gpu.pixels_written;
    const float a[4] = {0.5f, 0.25f, 1.0f, 1.0f}, b[4] = {0.25f, 0.25f, 0.0f, 0.5f};
    write(a, 0, 0, true);
    write(b, 1, 0, true);
    write(a, 2, 0, false);  // a worker's band
    s_gpu.blend_enable = 1;
    s_3d.blend_eq = 0x8006;
    s_gpu.blend_src = 0x302;
    s_gpu.blend_dst = 0x303;
    write(b, 3, 0, true);  // the blended road counts the source colour as well
    EXPECT_EQ(s_bl_px, 3u);
    EXPECT_DOUBLE_EQ(s_bl_sum[0], 1.0);
    EXPECT_DOUBLE_EQ(s_bl_sum[1], 0.75);
    EXPECT_DOUBLE_EQ(s_bl_sum[2], 1.0);
    EXPECT_DOUBLE_EQ(s_bl_sum[3], 2.0);
    EXPECT_EQ(s_gpu.pixels_written - before, 3u);
}

}  // namespace
