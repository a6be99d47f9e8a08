// Software clears, the image guard, the depth write-back, the texel decoder,
// the screen-space test, the pixel watch and the pictures of noted textures.
#include <cmath>
#include <filesystem>
#include <string>

#include "gpu/dumps.h"
#include "gpu/nv2a_diag.h"
#include "kernel/upper_hooks.h"
#include "support/test_files.h"
#include "sw3d_test_util.h"


namespace VAVODO_TEST_FILE {
using namespace sw3d_test;

// Each test starts from a 16 x 8 surface of four-byte pixels, all 0x11223344, and the clear colour
// 0xAABBCCDD. The eight bytes all differ, so a pixel read back tells for each channel whether the
// clear wrote it or left the old value. The pitch is 64 bytes, which the address sums below rely
// on. The hook record is a global, so it is emptied here to keep one test's counts out of the
// next.
class Surfaces : public Sw3d {
protected:
    void SetUp() override {
        // The base resets the GPU state, so it has to come before the surface and the clear colour
        // are set.
        Sw3d::SetUp();
        surface(16, 8, 4, 0x11223344u);
        s_gpu.clear_color = 0xAABBCCDDu;
        g_upper_hook_calls = {};
    }
};

// Bits 0x10, 0x20, 0x40 and 0x80 select red, green, blue and alpha of an A8R8G8B8 pixel. 0x10
// alone turns 0x11223344 into 0x11BB3344, and 0x70 writes all three colours but keeps the alpha
// 0x11. 0x03 holds none of these bits, so the pixel stays as it was.
TEST_F(Surfaces, ClearChannelBitsTable) {
    struct Row {
        uint32_t flags, want;
    } rows[] = {{0xF0, 0xAABBCCDDu}, {0x80, 0xAA223344u}, {0x10, 0x11BB3344u}, {0x20, 0x1122CC44u},
                {0x40, 0x112233DDu}, {0x70, 0x11BBCCDDu}, {0x03, 0x11223344u}};
    for (const Row& r : rows) {
        // The fill is renewed for each row, since the clear before it has already changed the
        // pixels.
        surface(16, 8, 4, 0x11223344u);
        clear_surface(r.flags);
        EXPECT_EQ(px(3, 5), r.want) << std::hex << r.flags;
    }
}

// A packed 5-6-5 pixel has no alpha bits, so a clear of alpha alone has nothing to write. The
// offset 2 * 17 is pixel (1, 1): the pitch is 32 bytes, so 34 bytes is one row and one pixel.
TEST_F(Surfaces, AlphaOnlyClearLeavesTwoBytePixelsAlone) {
    surface(16, 8, 2, 0x1234);
    clear_surface(0x80);
    EXPECT_EQ(rd16(kSurface + 2 * 17), 0x1234);
    // Red alone writes the whole packed pixel, green and blue included: 23 << 11 | 51 << 5 | 27 =
    // 0xBE7B.
    clear_surface(0x10);
    EXPECT_EQ(rd16(kSurface + 2 * 17), ((0xBB >> 3) << 11) | ((0xCC >> 2) << 5) | (0xDD >> 3));
}

// The clip of two rows from y = 1 lets the clear reach rows 1 and 2, so the rows on either side
// keep the fill. The hook record shows what the window was told: the surface address, its pitch of
// 16 * 4 = 64 bytes and one start call.
TEST_F(Surfaces, ClearStaysInsideTheClipAndTellsTheWindow) {
    s_gpu.clip_y = 1;
    s_gpu.clip_h = 2;
    clear_surface(0xF0);
    EXPECT_EQ(px(0, 1), 0xAABBCCDDu);
    EXPECT_EQ(px(15, 2), 0xAABBCCDDu);
    EXPECT_EQ(px(0, 0), 0x11223344u);
    EXPECT_EQ(px(0, 3), 0x11223344u);
    EXPECT_EQ(s_gpu.clears, 1u);
    EXPECT_EQ(g_upper_hook_calls.window_va, kSurface);
    EXPECT_EQ(g_upper_hook_calls.window_pitch, 64u);
    EXPECT_EQ(g_upper_hook_calls.window_start_calls, 1);
    // Once a flip has been counted, a clear of another surface must not move the window to it. The
    // second clear still makes its start call, hence 2, but the address stays that of the first
    // surface.
    s_gpu.flips = 1;
    s_gpu.color_offset = kSurface + 0x1000;
    clear_surface(0xF0);
    EXPECT_EQ(g_upper_hook_calls.window_va, kSurface) << "after a flip the window follows flips only";
    EXPECT_EQ(g_upper_hook_calls.window_start_calls, 2);
}

// The clip is still 16 pixels wide but now starts at 4, and a 64-byte row holds 16 pixels. Columns
// 4 to 15 are cleared, and pixel (0, 1), where the excess would land, keeps its fill.
TEST_F(Surfaces, ClearColumnsStopAtThePitch) {
    s_gpu.clip_x = 4;  // 4 + 16 pixels would run 4 pixels into the next row
    clear_surface(0xF0);
    EXPECT_EQ(px(3, 0), 0x11223344u);
    EXPECT_EQ(px(4, 0), 0xAABBCCDDu);
    EXPECT_EQ(px(15, 7), 0xAABBCCDDu);
    EXPECT_EQ(px(0, 1), 0x11223344u);
    EXPECT_EQ(rd32(kSurface + 8 * 64), 0u) << "nothing after the last row";
}

// The graphics library pads a 64-pixel frame buffer's rows to 512 bytes: the
// surface format, not the pitch over the clip width (8), gives the pixel
// size, and the clear and a draw land in every row at the pitch, the padding
// left alone.
TEST_F(Surfaces, PaddedPitchTakesThePixelSizeFromTheSurfaceFormat) {
    constexpr uint32_t kW = 64, kH = 4, kPitch = 512, kPad = 0x5A5A5A5Au;
    struct Row {
        const char* what;
        uint32_t format, size;
    } rows[] = {
        {"A8R8G8B8", 0x128, 4},
        {"X8R8G8B8", 0x124, 4},
        {"R5G6B5", 0x123, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // The fill covers all 512 * 4 bytes, padding included, so a stray write anywhere in a row
        // shows up. The state is set by hand because surface() ties the pitch to the width and
        // could not make padded rows.
        for (uint32_t i = 0; i < kPitch * kH / 4; i++) wr32(kSurface + 4 * i, kPad);
        s_gpu.color_offset = kSurface;
        s_gpu.color_pitch = kPitch;
        s_gpu.clip_x = s_gpu.clip_y = 0;
        s_gpu.clip_w = kW;
        s_gpu.clip_h = kH;
        s_gpu.surface_format = r.format;
        // Both counters go back to zero for each format, so that the checks for exactly 1 below
        // hold in every round.
        s_gpu.clears = s_gpu.triangles = 0;
        EXPECT_EQ(color_bytes_per_pixel(), r.size);
        EXPECT_EQ(surface_pixel_size(), r.size);
        // The cleared value as a pixel of this size reads back, in the low bytes of a word.
        auto pixel = [&](uint32_t x, uint32_t y) {
            const uint32_t at = kSurface + y * kPitch + x * r.size;
            return r.size == 4 ? rd32(at) : uint32_t{rd16(at)};
        };
        const uint32_t cleared = r.size == 4 ? 0xAABBCCDDu : ((0xBBu >> 3) << 11 | (0xCCu >> 2) << 5 | (0xDDu >> 3));
        clear_surface(0xF0);
        EXPECT_EQ(s_gpu.clears, 1u);
        for (uint32_t y = 0; y < kH; y++) {
            EXPECT_EQ(pixel(0, y), cleared) << "row " << y;
            EXPECT_EQ(pixel(kW - 1, y), cleared) << "row " << y;
            // The first word after the 64 visible pixels and the last word of the row are both
            // checked. For two-byte pixels they lie at bytes 128 and 508, so a clear that took 8
            // or 4 bytes per pixel would overwrite the first.
            EXPECT_EQ(rd32(kSurface + y * kPitch + kW * r.size), kPad) << "padding after row " << y;
            EXPECT_EQ(rd32(kSurface + y * kPitch + kPitch - 4), kPad) << "end of row " << y;
        }
        // A right triangle at the far end of the rows: the pixel centres (61.5 to 63.5, 0.5 to 2.5) inside it.
        ASSERT_EQ(surface_begin_batch(g_xbox_mem_offset), 1);
        // The long edge runs along y = x - 60. Pixel (63, 2) has its centre at (63.5, 2.5), above
        // the edge's 3.5, so it is drawn. Pixel (61, 2) has its centre at (61.5, 2.5), past the
        // edge's 1.5, so it keeps the cleared value.
        const float a[2] = {60, 0}, b[2] = {64, 0}, c[2] = {64, 4};
        // The colour is pure green at full strength, which in 5-6-5 is the six green bits alone,
        // 63 << 5 = 0x07E0.
        const uint32_t drawn = 0xFF00FF00u, drawn_px = r.size == 4 ? drawn : (63u << 5);
        raster_triangle(a, b, c, drawn, nullptr);
        EXPECT_EQ(s_gpu.triangles, 1u);
        EXPECT_EQ(pixel(63, 0), drawn_px);
        EXPECT_EQ(pixel(63, 2), drawn_px);
        EXPECT_EQ(pixel(61, 2), cleared) << "below the diagonal";
        EXPECT_EQ(pixel(59, 0), cleared);
        for (uint32_t y = 0; y < kH; y++)
            EXPECT_EQ(rd32(kSurface + y * kPitch + kW * r.size), kPad) << "padding after row " << y;
    }
}

// An unmapped address has to stop all three writers: the clear, which then is not counted, the
// batch, whose start returns 0, and the depth write-back. A write-back that went through would set
// s_zbuf_dirty to 0, so the 1 at the end shows that it was refused.
TEST_F(Surfaces, SurfacesOutsideGuestMemoryAreNeverWritten) {
    s_gpu.color_offset = 0x50000000u;  // nothing is mapped there
    clear_surface(0xF0);
    EXPECT_EQ(s_gpu.clears, 0u);
    EXPECT_EQ(surface_begin_batch(g_xbox_mem_offset), 0);
    s_cb_scratch[0] = 0;
    sw3d_zbuf_clear();
    s_zeta_offset = 0x50000000u;
    sw3d_zbuf_link();
    sw3d_zeta_write();
    EXPECT_EQ(s_zbuf_dirty, 1u);
}

// A pitch of 100 bytes cannot hold 640 pixels even at one byte each, and a clip width of 0 gives
// no surface either. The address itself stays good, so the refusal comes from the sizes alone.
// surface_pixel_size() answers 0 for such a surface, which callers must not take for a real size.
TEST_F(Surfaces, PitchBelowTheClipWidthIsNoSurface) {
    s_gpu.clip_w = 640;
    s_gpu.color_pitch = 100;
    clear_surface(0xF0);
    s_gpu.clip_w = 0;
    clear_surface(0xF0);
    EXPECT_EQ(px(0, 0), 0x11223344u);
    EXPECT_EQ(s_gpu.clears, 0u);
    EXPECT_EQ(surface_pixel_size(), 0u);
}

TEST_F(Surfaces, ImageOverlapIsRefusedAndLoggedOnceAcrossClearAndWriteBack) {
    // Row 7 starts at byte 448 of the 512, so rows 0 to 6 lie clear of the image. The clear is
    // refused as a whole all the same, which is why pixel (0, 0) keeps its fill.
    g_xbox_image_lo = kSurface + 16 * 4 * 7;  // the image starts in the last row
    g_xbox_image_hi = g_xbox_image_lo + 0x1000;
    testing::internal::CaptureStderr();
    clear_surface(0xF0);
    clear_surface(0xF0);
    s_cb_scratch[0] = 0xFFFFFF00u;
    sw3d_zbuf_clear();
    // The depth surface is put at the same address as the colour surface, so the write-back meets
    // the same image range. It is refused as well, but adds no second line to the log.
    s_zeta_offset = kSurface;
    s_zeta_pitch = 64;
    sw3d_zbuf_link();
    sw3d_zeta_write();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(px(0, 0), 0x11223344u);
    EXPECT_EQ(s_gpu.clears, 0u);
    size_t first = log.find("REFUSING to clear surface");
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find("REFUSING", first + 1), std::string::npos) << "logged once across clear and write-back";
    EXPECT_EQ(s_zbuf_dirty, 1u) << "the refused write-back keeps the buffer dirty";
    // Drawing has its own guard: the start of a batch returns 0 for a surface that overlaps the
    // image.
    s_surface_ok = surface_begin_batch(g_xbox_mem_offset);
    EXPECT_EQ(s_surface_ok, 0u);
}

// The clear word holds the depth in its upper 24 bits and the stencil in the low 8, and the
// write-back packs them the same way. The float depths are clamped to 0 to 16777215 and cut, not
// rounded: 20000000 gives 16777215, -3 gives 0 and 1234.7 gives 1234. The fourth pixel was not
// touched after the clear, so it returns the clear word 0x207.
TEST_F(Surfaces, WriteBackPacksDepthAndStencilAndClampsDepth) {
    s_cb_scratch[0] = 0x00000207u;  // depth 2, stencil 7
    sw3d_zbuf_clear();
    sw3d_sbuf_clear();
    s_zbuf[0] = 20000000.0f;
    s_zbuf[1] = -3.0f;
    s_zbuf[2] = 1234.7f;
    s_zeta_offset = kZeta;
    s_zeta_pitch = 64;
    // The order counts: the buffers are cleared, then linked to the surface that s_zeta_offset and
    // s_zeta_pitch name, then written. Afterwards the dirty flag is 0.
    sw3d_zbuf_link();
    sw3d_zeta_write();
    EXPECT_EQ(rd32(kZeta), 16777215u << 8 | 7);
    EXPECT_EQ(rd32(kZeta + 4), 7u);
    EXPECT_EQ(rd32(kZeta + 8), 1234u << 8 | 7);
    EXPECT_EQ(rd32(kZeta + 12), 2u << 8 | 7);
    EXPECT_EQ(s_zbuf_dirty, 0u);
}

TEST_F(Surfaces, WriteBackCoversOnlyTheLinkedSurfaceRows) {
    // The buffers are 640 x 480; the depth surface has the 8 rows of the clip.
    s_cb_scratch[0] = 0xFFFFFF00u;
    sw3d_zbuf_clear();
    ASSERT_GE(s_zbuf_h, 480u);
    // This is the first word after the eight rows of 64 bytes. The marker there would be lost if
    // the write-back went on through the 480 rows of the buffer.
    const uint32_t after = kZeta + 8 * 64;
    wr32(after, 0xCAFEF00Du);
    s_zeta_offset = kZeta;
    s_zeta_pitch = 64;
    sw3d_zbuf_link();
    sw3d_zeta_write();
    EXPECT_EQ(rd32(kZeta + 7 * 64 + 60), 0xFFFFFF00u);
    EXPECT_EQ(rd32(after), 0xCAFEF00Du) << "nothing past the depth surface's last row";
    EXPECT_EQ(rd32(kZeta + 64), 0xFFFFFF00u) << "16 words per row of pitch 64";
}

TEST_F(Surfaces, SixteenBitDepthSurfaceGetsSixteenBitWords) {
    // The format is set before the clear because it decides how the clear word is read. Here its
    // low 16 bits are all depth, so 0xABCD becomes 43981.0 with no stencil byte split off.
    s_gpu.surface_format = 0x10;  // depth format 1: 16-bit
    s_cb_scratch[0] = 0x0000ABCDu;
    sw3d_zbuf_clear();
    EXPECT_EQ(s_zbuf[5], float(0xABCD));
    // 70000 is above the 16-bit limit and is written as 65535, the 0xFFFF read at the second
    // pixel.
    s_zbuf[1] = 70000.0f;
    // With a pitch of 32 bytes row 1 begins at this very word, so the marker is expected to be
    // overwritten: its low half reads 0xABCD further down.
    wr32(kZeta + 32, 0xCAFEF00Du);  // right after a 16-pixel row of 2 bytes
    s_zeta_offset = kZeta;
    s_zeta_pitch = 32;
    sw3d_zbuf_link();
    sw3d_zeta_write();
    EXPECT_EQ(rd16(kZeta), 0xABCD);
    EXPECT_EQ(rd16(kZeta + 2), 0xFFFF);
    EXPECT_EQ(rd16(kZeta + 30), 0xABCD);
    EXPECT_EQ(rd32(kZeta + 7 * 32 + 32 + 0x10000), 0u);
    EXPECT_EQ(rd16(kZeta + 32), 0xABCD) << "row 1 starts at the 32-byte pitch";
    EXPECT_EQ(rd32(kZeta + 8 * 32), 0u) << "8 rows only";
}

// The first sync finds no texture stage that reads the depth surface and leaves the buffer dirty.
// Each stage has 16 words in s_tex_reg, so word 32 is the address of stage 2. With that set to
// kZeta and bit 30 set in its fourth word, the second sync writes back, and the clear word 0x100
// arrives as depth 1 with stencil 0.
TEST_F(Surfaces, ZetaSyncWritesBackOnlyForADepthTexture) {
    s_cb_scratch[0] = 0x100u;
    sw3d_zbuf_clear();
    s_zeta_offset = kZeta;
    s_zeta_pitch = 64;
    sw3d_zbuf_link();
    sw3d_zeta_sync();
    EXPECT_EQ(s_zbuf_dirty, 1u);
    s_tex_reg[16 * 2] = kZeta;
    s_tex_reg[16 * 2 + 3] = 1u << 30;
    sw3d_zeta_sync();
    EXPECT_EQ(s_zbuf_dirty, 0u);
    EXPECT_EQ(rd32(kZeta), 1u << 8);
}

// --- texels ------------------------------------------------------------------------------------

class Texels : public Sw3d {
protected:
    // The values are given by position: address, width, height, pitch and format come first and
    // the valid flag last. A changed field order in tex_record would upset every initialiser
    // below. The swizzled and block formats are given pitch 0, the linear ones their row size in
    // bytes.
    tex_record t_{kVerts, 8, 8, 0, 0x06, 0, 0, 1};
    void SetUp() override {
        Sw3d::SetUp();
        s_cur_tex = &t_;
    }
    void TearDown() override {
        // s_cur_tex points into this fixture, so it must be cleared before the fixture is
        // destroyed.
        s_cur_tex = nullptr;
        Sw3d::TearDown();
    }
    uint32_t texel(uint32_t x, uint32_t y) {
        // The odd start value makes a sampler that reports success without writing a texel
        // visible.
        uint32_t v = 0xDEADBEEFu;
        EXPECT_EQ(sample_texture(x, y, &v), 1);
        return v;
    }
};

// The bits of x and y are interleaved from the lowest up, x first. For (5, 3), x = 101 and y = 011
// give 1 + 2 + 8 + 16 = 27. When one side runs out of bits, the other fills the rest: in a 4 x 2
// texture (2, 1) gives y0 = 2 and x1 = 4, so 6.
TEST_F(Texels, SwizzledEightByEightTexelFiveThreeIsIndex27) {
    EXPECT_EQ(swizzle_index(5, 3, 8, 8), 27u);
    EXPECT_EQ(swizzle_index(0, 0, 1, 1), 0u);
    EXPECT_EQ(swizzle_index(2, 1, 4, 2), 0b110u) << "x0 y0, then x1 alone";
    wr32(kVerts + 27 * 4, 0x12345678u);
    EXPECT_EQ(texel(5, 3), 0x12345678u);  // 0x06: swizzled A8R8G8B8
}

TEST_F(Texels, AddressModesClampOrWrap) {
    t_ = {kVerts, 4, 2, 16, 0x12, 0, 0, 1};
    // Every texel holds its own index, y * 4 + x, so the result names the texel that was read.
    // Clamped, x = 4 in row 0 reads 3. Wrapped, x = 5 becomes 1, and row 1 makes it 4 + 1 = 5.
    for (uint32_t i = 0; i < 8; i++) wr32(kVerts + 4 * i, 0xFF000000u | i);
    EXPECT_EQ(texel(4, 0), 0xFF000003u) << "x = width reads column width - 1";
    t_.wrap_u = 1;
    EXPECT_EQ(texel(5, 1), 0xFF000005u);
    t_.valid = 0;
    uint32_t v;
    EXPECT_EQ(sample_texture(0, 0, &v), 0);
    t_.valid = 1;
    t_.format = 0x2A;
    EXPECT_EQ(sample_texture(0, 0, &v), 0) << "format not decoded";
}

// The order of the two endpoints picks the block's mode. With c0 not above c1 there are three
// colours, and index 3 is transparent black. With c0 above c1 there are four, and index 3 is
// opaque: white and red mix to 0xFFFF5555.
TEST_F(Texels, Dxt1WithEqualEndpointsHasTransparentBlackIndexThree) {
    t_ = {kVerts, 4, 4, 0, 0x0C, 0, 0, 1};
    wr16(kVerts, 0xF800);
    wr16(kVerts + 2, 0xF800);
    // Each texel takes two bits, texel 0 lowest. The last hex digit, 2, is binary 0010: index 2
    // for texel 0 and index 0 for texel 1.
    wr32(kVerts + 4, 0xFFFFFFF2u);  // texel 0 index 2, texel 1 index 0, the rest 3
    EXPECT_EQ(texel(1, 0), 0xFFFF0000u);
    EXPECT_EQ(texel(0, 0), 0xFFFF0000u) << "average of equal endpoints";
    EXPECT_EQ(texel(2, 2), 0x00000000u);
    wr16(kVerts, 0xFFFF);  // c0 > c1: four colours, index 3 = (c0 + 2 c1) / 3
    EXPECT_EQ(texel(3, 3), 0xFFFF0000u | (255 / 3) << 8 | (255 / 3));
}

TEST_F(Texels, Dxt5AlphaPalette) {
    t_ = {kVerts, 4, 4, 0, 0x0F, 0, 0, 1};
    wr8(kVerts, 200);
    wr8(kVerts + 1, 100);
    // The indices are three bits each, spread over six bytes with the lowest first, so these two
    // make the first byte 0x3A. With 200 above 100 the palette has eight steps: index 2 is 1300 /
    // 7 = 185 and index 7 is 800 / 7 = 114.
    uint64_t idx = 2ull | 7ull << 3;  // texel 0 index 2, texel 1 index 7
    for (int i = 0; i < 6; i++) wr8(kVerts + 2 + i, static_cast<uint8_t>(idx >> (8 * i)));
    wr16(kVerts + 8, 0);
    wr16(kVerts + 10, 0);
    wr32(kVerts + 12, 0);
    EXPECT_EQ(texel(0, 0) >> 24, (6u * 200 + 100) / 7);
    EXPECT_EQ(texel(1, 0) >> 24, (200u + 6 * 100) / 7);
    wr8(kVerts, 50);  // a0 <= a1: index 7 is 255
    EXPECT_EQ(texel(1, 0) >> 24, 255u);
}

TEST_F(Texels, YuvConversion) {
    t_ = {kVerts, 2, 1, 4, 0x24, 0, 0, 1};
    // Y0 U Y1 V = 16, 128, 235, 128: black and white.
    wr8(kVerts, 16);
    wr8(kVerts + 1, 128);
    wr8(kVerts + 2, 235);
    wr8(kVerts + 3, 128);
    // The two pixels share U and V, and at 128 these add no colour. Y = 16 is black, and Y = 235
    // gives (298 * 219 + 128) >> 8 = 255, full white.
    EXPECT_EQ(texel(0, 0), 0xFF000000u);
    EXPECT_EQ(texel(1, 0), 0xFFFFFFFFu);
    // U Y V Y: pure red-ish (Y 81, U 90, V 240).
    t_.format = 0x25;
    wr8(kVerts, 90);
    wr8(kVerts + 1, 81);
    wr8(kVerts + 2, 240);
    wr8(kVerts + 3, 81);
    // R = (298*65 + 409*112 + 128) >> 8 = 255; G = 2 >> 8 = 0; B = -110 >> 8 clamps to 0.
    EXPECT_EQ(texel(0, 0), 0xFFFF0000u);
}

// Each row stores one texel and gives its A8R8G8B8 reading. 0x10 takes alpha from the top bit, so
// 0x7C00 is red with alpha 0, while 0x1C, with the same colour bits, and 0x1E are opaque whatever
// is stored there. 0x1D doubles each four-bit digit, 0x1234 to 0x11223344. 0x1F holds alpha alone
// and reads as white, and the last three rows differ just in byte order.
TEST_F(Texels, LinearFormatsTable) {
    struct Row {
        uint32_t format, stored, want;
    } rows[] = {
        {0x10, 0x801F, 0xFF0000FFu}, {0x10, 0x7C00, 0x00FF0000u}, {0x11, 0x07E0, 0xFF00FF00u},
        {0x13, 0x80, 0xFF808080u},   {0x1C, 0x03E0, 0xFF00FF00u}, {0x1D, 0x1234, 0x11223344u},
        {0x1E, 0x00102030, 0xFF102030u}, {0x1F, 0x40, 0x40FFFFFFu}, {0x3F, 0x11223344u, 0x11443322u},
        {0x40, 0x11223344u, 0x44332211u}, {0x41, 0x11223344u, 0x44112233u},
    };
    for (const Row& r : rows) {
        t_ = {kVerts, 4, 4, 16, r.format, 0, 0, 1};
        wr32(kVerts, r.stored);
        EXPECT_EQ(texel(0, 0), r.want) << std::hex << "format " << r.format;
    }
}

// --- screen space ------------------------------------------------------------------------------

TEST_F(Surfaces, PositionsSpanningSevenUnitsAreNotScreenSpace) {
    // Positions are two floats each, eight bytes apart. The batch is 10 wide but 9 - 2 = 7 high,
    // which is too little for screen space.
    s_gpu.attr[0] = {kVerts, 2, 2, 8};
    const float pos[3][2] = {{2, 2}, {12, 2}, {2, 9}};
    for (int i = 0; i < 3; i++) {
        wrf(kVerts + 8 * i, pos[i][0]);
        wrf(kVerts + 8 * i + 4, pos[i][1]);
        s_gpu.index[i] = i;
    }
    s_gpu.index_count = 3;
    EXPECT_EQ(batch_is_screen_space(), 0);
    // Byte 20 is the y of the third vertex. Raised to 10 it makes the height 8, and the batch
    // passes.
    wrf(kVerts + 20, 10);
    EXPECT_EQ(batch_is_screen_space(), 1);
    wrf(kVerts, 100);  // a box left of... still overlapping; move all far right
    wrf(kVerts + 8, 140);
    wrf(kVerts + 16, 120);
    EXPECT_EQ(batch_is_screen_space(), 0) << "entirely right of the clip";
}

// Both triangles run through the pixel centres on the diagonal, and exactly one of them must own
// each. Half-transparent white over black gives 0x80 after one blend. A pixel drawn twice would
// come out near 0xC0, and one left out by both would stay 0.
TEST_F(Surfaces, ScreenSpaceTrianglesKeepTheTopLeftRuleForBothWindings) {
    surface(16, 8, 4, 0);
    const float a[2] = {0, 0}, b[2] = {8, 0}, c[2] = {8, 8}, d[2] = {0, 8};
    s_gpu.blend_enable = 1;
    s_gpu.blend_src = 0x302;
    s_gpu.blend_dst = 0x303;
    raster_triangle(a, b, c, 0x80FFFFFFu, nullptr);
    raster_triangle(a, d, c, 0x80FFFFFFu, nullptr);  // other winding, shared diagonal
    for (uint32_t y = 0; y < 8; y++)
        for (uint32_t x = 0; x < 8; x++) ASSERT_EQ(px(x, y), 0xFF808080u) << x << "," << y << " blended once";
    EXPECT_EQ(px(8, 0), 0u);
    EXPECT_EQ(s_gpu.triangles, 2u);
}

// --- the pixel watch --------------------------------------------------------------------

class PixWatch : public Sw3d {
protected:
    void SetUp() override {
        Sw3d::SetUp();
        surface(16, 8, 4, 0);
        // The value is x, then y. The variable belongs to the whole process, so TearDown removes
        // it again, and each change is followed by an environment reset.
        mk_setenv("VAVODO_PIXWATCH", "3,2");
        mk_env_reset_for_tests();
    }
    void TearDown() override {
        mk_setenv("VAVODO_PIXWATCH", nullptr);
        mk_env_reset_for_tests();
        Sw3d::TearDown();
    }
    static size_t count(const std::string& log, const std::string& what) {
        size_t n = 0;
        for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) n++;
        return n;
    }
};

// Comparing the whole log proves that just one of the three writes is reported. The texture
// figures are each stage's address and the second byte of its format word: 0x1229 shows as 12 and
// 0x0600 as 06. The colour is rounded when stored, 0.5 to 0x80 and 0.25 to 0x40.
TEST_F(PixWatch, WritesToTheWatchedPixelOnTheSingleBandRoadAreLogged) {
    s_3d.batch_number = 7;
    s_gpu.blend_src = 0x302;
    s_gpu.blend_dst = 0x303;
    s_tex_reg[0] = 0x00200000u;
    s_tex_reg[1] = 0x00001229u;
    s_tex_reg[16] = 0x00300000u;
    s_tex_reg[17] = 0x00000600u;
    s_3d.color_icw[0] = 0x08200000u;
    s_gpu.prim = 5;
    s_gpu.index_count = 3;
    const float c[4] = {1.0f, 0.5f, 0.25f, 1.0f};
    testing::internal::CaptureStderr();
    put_pixel3d(4, 3, 2, c, true);
    put_pixel3d(4, 2, 3, c, true);   // x and y the other way round
    put_pixel3d(4, 3, 2, c, false);  // a worker's band
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log,
              "  [PIX] batch 7 src 1.000 0.500 0.250 1.000 blend 0 302/303 cmask 01010101 st 0 comb 08200000 t0 "
              "00200000/12 t1 00300000/06 prim 5 n 3\n");
    EXPECT_EQ(px(3, 2), 0xFFFF8040u) << "the write itself goes on";
}

// The first 60 writes are logged and the next 2940 are silent. Write 3001 opens a new period and
// adds one more line, so 61.
TEST_F(PixWatch, TheFirstSixtyOfEveryThreeThousandWritesAreLogged) {
    const float c[4] = {0, 0, 0, 1};
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3001; i++) put_pixel3d(4, 3, 2, c, true);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count(log, "[PIX] batch"), 61u);
}

// The clears select no channel, yet they are still numbered. The numbers are printed in hex: 0x5DD
// is 1501 and 0x63F is 1599, which makes 99 lines, and 0x640 for clear 1600 must be missing.
TEST_F(PixWatch, ClearsNumbered1501To1599AreLogged) {
    s_gpu.clear_color = 0xAABBCCDDu;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 1600; i++) clear_surface(0);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count(log, "[PIX] ---- clear"), 99u);
    EXPECT_NE(log.find("  [PIX] ---- clear 000005DD color AABBCCDD\n"), std::string::npos) << log.substr(0, 200);
    EXPECT_NE(log.find("  [PIX] ---- clear 0000063F color AABBCCDD\n"), std::string::npos);
    EXPECT_EQ(log.find("clear 00000640"), std::string::npos);
}

TEST_F(PixWatch, NothingWithoutTheSwitchOrWithAMalformedOne) {
    const float c[4] = {1, 1, 1, 1};
    for (const char* value : {static_cast<const char*>(nullptr), "3", "x,y", ""}) {
        mk_setenv("VAVODO_PIXWATCH", value);
        mk_env_reset_for_tests();
        testing::internal::CaptureStderr();
        put_pixel3d(4, 3, 2, c, true);
        // A malformed value that was read as zeros would watch pixel (0, 0), so that one is
        // written too.
        put_pixel3d(4, 0, 0, c, true);
        if (!value) clear_surface(0);
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(log.find("[PIX] batch"), std::string::npos) << (value ? value : "(unset)");
    }
}

// --- texture pictures of the noted texture uses ------------------------------------------------

class TexturePictures : public Sw3d {
protected:
    vavodo_test::TempDir dir_{"vavodo_texuse"};
    static constexpr uint32_t kTex = 0x80B00000u;
    void SetUp() override {
        Sw3d::SetUp();
        nv2a_diag_reset_for_tests();
        g_dump_texture_source = nullptr;
        mk_setenv("VAVODO_TEX_DUMP", (dir_.path().string() + "/").c_str());
        mk_setenv("VAVODO_TEX_DUMP_EVERY", "3");
        mk_env_reset_for_tests();
        // A 2 x 2 A8R8G8B8 texture with an 8-byte pitch.
        wr32(kTex, 0xFF112233u);
        wr32(kTex + 4, 0xFF445566u);
        wr32(kTex + 8, 0xFF778899u);
        wr32(kTex + 12, 0x00FFFFFFu);  // transparent: shown over grey
        stage0(kTex, 0x12);
    }
    void TearDown() override {
        mk_setenv("VAVODO_TEX_DUMP", nullptr);
        mk_setenv("VAVODO_TEX_DUMP_EVERY", nullptr);
        mk_env_reset_for_tests();
        g_dump_texture_source = nullptr;
        Sw3d::TearDown();
    }
    static void stage0(uint32_t address, uint32_t format) {
        s_gpu.tex0_addr = address;
        s_gpu.tex0_width = s_gpu.tex0_height = 2;
        s_gpu.tex0_pitch = 8;
        s_gpu.tex0_format = format;
        s_gpu.tex0_valid = 1;
    }
    // A missing picture has to read as an empty string, since the tests use that to tell whether a
    // file exists.
    std::string file(const char* name) const { return vavodo_test::read_all(dir_.path() / name); }
    size_t files() const {
        size_t n = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir_.path())) n += e.is_regular_file();
        return n;
    }
};

TEST_F(TexturePictures, ANewTextureIsPicturedByItsEntryAndEveryThirdRepeatBy1000PlusN) {
    testing::internal::CaptureStderr();
    note_texture_use();
    std::string log = testing::internal::GetCapturedStderr();
    const std::string first = file("raw_00_80B00000_fmt12.bmp");
    ASSERT_EQ(first.size(), 54u + 2 * 8) << "2 x 2, rows padded to 8 bytes";
    // Bottom row first, blue green red: (0, 1) then (1, 1) mixed over grey by its alpha 0.
    EXPECT_EQ(first.substr(54, 6), std::string("\x99\x88\x77\x80\x80\x80", 6));
    EXPECT_EQ(first.substr(62, 6), std::string("\x33\x22\x11\x66\x55\x44", 6));
    EXPECT_NE(log.find("[TEXDUMP] "), std::string::npos) << log;
    // The first use made the entry's own picture. Of these six repeats the third and the sixth
    // fall on the period, giving pictures 1000 and 1001 and three files in all.
    for (int i = 0; i < 6; i++) note_texture_use();
    EXPECT_FALSE(file("raw_1000_80B00000_fmt12.bmp").empty());
    EXPECT_FALSE(file("raw_1001_80B00000_fmt12.bmp").empty());
    EXPECT_EQ(files(), 3u);
    stage0(kTex, 0x1E);  // same address, other format: a new entry
    note_texture_use();
    EXPECT_FALSE(file("raw_01_80B00000_fmt1E.bmp").empty());
    // The use that made the new entry is no repeat. These two are numbers 7 and 8 and make no
    // picture, and the one after them is the ninth and makes 1002.
    for (int i = 0; i < 2; i++) note_texture_use();
    EXPECT_EQ(files(), 4u);
    note_texture_use();
    EXPECT_EQ(files(), 5u) << "repeats of any entry count towards the period";
    EXPECT_FALSE(file("raw_1002_80B00000_fmt1E.bmp").empty());
}

TEST_F(TexturePictures, AtMostFortyPeriodicPictures) {
    mk_setenv("VAVODO_TEX_DUMP_EVERY", "1");
    mk_env_reset_for_tests();
    testing::internal::CaptureStderr();
    // With a period of 1 each of the 59 repeats is due a picture, but they stop after 40, numbers
    // 1000 to 1039. With the entry's own picture that makes 41 files.
    for (int i = 0; i < 60; i++) note_texture_use();
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(file("raw_1039_80B00000_fmt12.bmp").empty());
    EXPECT_TRUE(file("raw_1040_80B00000_fmt12.bmp").empty());
    EXPECT_EQ(files(), 41u);
}

TEST_F(TexturePictures, NoPeriodicPicturesWithoutAPositivePeriodAndNoneForAnInvalidTexture) {
    for (const char* every : {static_cast<const char*>(nullptr), "0", "-2", "abc"}) {
        // The reset forgets the noted texture, so each round meets it as new and writes the same
        // file name over again. The count therefore stays at 1 over all four values.
        nv2a_diag_reset_for_tests();
        mk_setenv("VAVODO_TEX_DUMP_EVERY", every);
        mk_env_reset_for_tests();
        testing::internal::CaptureStderr();
        for (int i = 0; i < 10; i++) note_texture_use();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(files(), 1u) << (every ? every : "(unset)") << ": the new-texture picture only";
    }
    s_gpu.tex0_valid = 0;
    // The address is a new one, so a valid texture would have got a picture here. The file count
    // shows that the valid flag is checked first.
    s_gpu.tex0_addr = 0x80C00000u;
    note_texture_use();
    EXPECT_EQ(files(), 1u);
}

TEST_F(TexturePictures, WithoutTheDumpSwitchUsesAreCountedButNothingIsWritten) {
    mk_setenv("VAVODO_TEX_DUMP", nullptr);
    mk_env_reset_for_tests();
    // With the period still at 3, these seven uses would leave three files if a folder were set.
    for (int i = 0; i < 7; i++) note_texture_use();
    EXPECT_EQ(files(), 0u);
}

}  // namespace
