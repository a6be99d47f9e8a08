// Picture dumps: the BMP layout, the guest colour buffer dump and the
// texture dump names.
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "gpu/dumps.h"
#include "gpu/nv2a_state.h"
#include "gpu/written_ranges.h"
#include "runtime/contiguous_memory.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"
#include "support/pushbuffer_builder.h"
#include "support/test_files.h"

namespace VAVODO_TEST_FILE {

// Copies the bytes because header fields start at offsets such as 2 and 10, which are not aligned
// for a 32-bit read. The value comes out in host order, which matches the file's little-endian
// fields on a little-endian host. Nothing checks the range, so callers assert the size first.
uint32_t u32_at(const std::string& s, size_t at) {
    uint32_t v;
    memcpy(&v, s.data() + at, 4);
    return v;
}
uint16_t u16_at(const std::string& s, size_t at) {
    uint16_t v;
    memcpy(&v, s.data() + at, 2);
    return v;
}

// Puts the position into the colour: the low byte of x becomes blue and y becomes red, so a stored
// pixel tells which one it was. For x 5, y 2 the value is 0x00020005.
uint32_t pattern(void*, uint32_t x, uint32_t y) {
    return (y << 16) | (x & 0xFFFF);
}

TEST(Bmp, HeaderAndRowPaddingForEvenAndOddWidths) {
    // Rows are filled up to a multiple of four bytes: 642 pixels take 1926 bytes and need 2 more,
    // 641 take 1923 and need 1, 643 take 1929 and need 3, while 640 take 1920 and need none.
    const struct {
        uint32_t width, pad;
    } rows[] = {{640, 0}, {642, 2}, {641, 1}, {643, 3}};
    for (const auto& r : rows) {
        const uint32_t h = 3;
        std::vector<uint8_t> v = bmp24_build(r.width, h, pattern, nullptr);
        std::string s(v.begin(), v.end());
        const uint32_t row = 3 * r.width + r.pad;
        ASSERT_EQ(s.size(), 54u + h * row) << r.width;
        EXPECT_EQ(s.substr(0, 2), "BM");
        EXPECT_EQ(u32_at(s, 2), 54u + h * row);
        // The pixels start after the 14-byte file header and the 40-byte info header, which makes
        // 54.
        EXPECT_EQ(u32_at(s, 10), 54u);
        EXPECT_EQ(u32_at(s, 14), 40u);
        EXPECT_EQ(u32_at(s, 18), r.width);
        EXPECT_EQ(u32_at(s, 22), h);
        EXPECT_EQ(u16_at(s, 26), 1u);
        EXPECT_EQ(u16_at(s, 28), 24u);
        for (size_t i = 30; i < 54; i++) EXPECT_EQ(s[i], 0) << i;
        // The first stored row is the bottom one; pixels are blue, green, red.
        EXPECT_EQ(static_cast<uint8_t>(s[54 + 3 * 5]), 5u);
        // Red carries y. With a height of 3 the first stored row must give 2 and the one after it
        // 1, so the rows run upwards from the bottom. The casts keep a signed char from turning
        // large bytes negative.
        EXPECT_EQ(static_cast<uint8_t>(s[54 + 3 * 5 + 2]), h - 1);
        EXPECT_EQ(static_cast<uint8_t>(s[54 + row + 2]), h - 2) << "the second stored row";
        for (uint32_t p = 0; p < r.pad; p++) EXPECT_EQ(s[54 + 3 * r.width + p], 0);
    }
}

TEST(Pgm, HeaderThenOneBytePerPixel) {
    const uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
    std::vector<uint8_t> v = pgm8_build(3, 2, bytes);
    std::string s(v.begin(), v.end());
    // The pixel bytes are appended with an explicit length, as the array has no terminating zero.
    // Comparing the whole string also rules out padding between the rows of three.
    EXPECT_EQ(s, std::string("P5 3 2 255\n") + std::string(reinterpret_cast<const char*>(bytes), 6));
}

// Dumps go to a temporary folder under the prefix in VAVODO_FB_DUMP, while guest memory lives as
// long as the fixture. Tests write pixels through the guest address, describe the surface in the
// GPU state and then read the finished file back.
class SurfaceDump : public ::testing::Test {
protected:
    std::unique_ptr<vavodo_test::Nv2aMemory> memory_{new vavodo_test::Nv2aMemory(false)};
    vavodo_test::TempDir dir_{"vavodo_dumps"};
    std::string prefix_;
    void SetUp() override {
        prefix_ = (dir_.path() / "fb_").string();
        mk_setenv("VAVODO_FB_DUMP", prefix_.c_str());
        // The variable has to be set before this reset, so that the next read sees the new prefix.
        // Resetting the dumps starts the running number at 0 again, which file(0) relies on.
        mk_env_reset_for_tests();
        nv2a_state_reset_for_tests();
        dumps_reset_for_tests();
        // Marks the first 16 MB as allocated, so that the surface offset 0x200000 lies inside and
        // is found at 0x80200000.
        xbox_ContiguousSetAllocatedBytes(0x01000000);
    }
    void TearDown() override {
        mk_setenv("VAVODO_FB_DUMP", nullptr);
        mk_env_reset_for_tests();
        xbox_ContiguousReset();
    }
    // The number has at least three digits: dump 0 is fb_000.bmp in the temporary folder.
    std::string file(int n) const {
        char name[16];
        snprintf(name, sizeof name, "%03d.bmp", n);
        return prefix_ + name;
    }
    // There is no argument for the pixel size, because the dump works it out as pitch divided by
    // clip width: 64 / 16 gives 4 bytes, 8 / 4 gives 2.
    static void surface(uint32_t pitch, uint32_t cx, uint32_t cy, uint32_t cw, uint32_t ch) {
        s_gpu.color_offset = 0x200000;  // resolves into the contiguous window
        s_gpu.color_pitch = pitch;
        s_gpu.clip_x = cx;
        s_gpu.clip_y = cy;
        s_gpu.clip_w = cw;
        s_gpu.clip_h = ch;
    }
};

TEST_F(SurfaceDump, ThirtyTwoBitPixelsFromTheClipRectangle) {
    const uint32_t base = 0x80200000u, pitch = 64;
    surface(pitch * 1, 2, 1, 16, 2);  // 64 / 16 = 4 bytes per pixel
    wr32(base + 1 * pitch + 2 * 4, 0xFF112233);  // clip origin: top-left
    wr32(base + 2 * pitch + 3 * 4, 0x00445566);  // bottom row, second pixel
    testing::internal::CaptureStderr();
    // Two dumps under one capture: the second has to write its own file but add no line to the
    // log.
    EXPECT_EQ(dump_surface_bmp(), 1);
    EXPECT_EQ(dump_surface_bmp(), 1);
    std::string log = testing::internal::GetCapturedStderr();
    std::string s = vavodo_test::read_all(file(0));
    // A row is 16 * 3 = 48 bytes and needs no padding. The pixel written at x 3, y 2 is second in
    // the bottom row, so its blue lands at 54 + 3 and its red at 54 + 5. The clip origin is first
    // in the top row, at 54 + 48. The top byte of each guest pixel is dropped.
    ASSERT_EQ(s.size(), 54u + 2 * 48);
    EXPECT_EQ(static_cast<uint8_t>(s[54 + 3]), 0x66);  // bottom row first
    EXPECT_EQ(static_cast<uint8_t>(s[54 + 5]), 0x44);
    EXPECT_EQ(static_cast<uint8_t>(s[54 + 48]), 0x33);
    EXPECT_EQ(static_cast<uint8_t>(s[54 + 50]), 0x11);
    EXPECT_FALSE(vavodo_test::read_all(file(1)).empty()) << "a running number";
    EXPECT_NE(log.find("[GPU] framebuffer dump: " + file(0) + " (16x2 from 0x00200000 4bpp)"), std::string::npos)
        << log;
    EXPECT_EQ(log.find("framebuffer dump", log.find("framebuffer dump") + 1), std::string::npos) << "first dump only";
}

TEST_F(SurfaceDump, SixteenBitPixelsAreWidenedFromR5G6B5) {
    surface(8, 0, 0, 4, 1);
    wr16(0x80200000u, 0xF81F);  // red and blue full
    wr16(0x80200002u, 0x07E0);  // green full
    EXPECT_EQ(dump_surface_bmp(), 1);
    std::string s = vavodo_test::read_all(file(0));
    // The checks reach into the second pixel, which ends at 54 + 6 = 60.
    ASSERT_GE(s.size(), 60u);
    // The freed low bits stay zero, so a full five-bit channel becomes 0xF8 and a full six-bit one
    // 0xFC, not 0xFF.
    EXPECT_EQ(static_cast<uint8_t>(s[54]), 0xF8);  // blue: value << 3
    EXPECT_EQ(static_cast<uint8_t>(s[55]), 0x00);
    EXPECT_EQ(static_cast<uint8_t>(s[56]), 0xF8);  // red: (value >> 8) & 0xF8
    EXPECT_EQ(static_cast<uint8_t>(s[58]), 0xFC);  // green: (value >> 3) & 0xFC
}

TEST_F(SurfaceDump, OnlyTwoAndFourBytesPerPixelWithAClipAndASurfaceAreDumped) {
    const struct {
        uint32_t pitch, w, h, offset;
    } rows[] = {
        {1920, 640, 2, 0x200000},  // 3 bytes per pixel
        {640, 640, 2, 0x200000},   // 1
        {64, 0, 2, 0x200000},      // no clip width yet: nothing to divide by
        {0, 0, 0, 0x200000},       // nothing set at all
        {64, 16, 2, 0},            // no surface
    };
    for (const auto& r : rows) {
        surface(r.pitch, 0, 0, r.w, r.h);
        // Replaces the offset that surface() has just set, so it must come after that call.
        s_gpu.color_offset = r.offset;
        EXPECT_EQ(dump_surface_bmp(), 0) << r.pitch << " " << r.w;
    }
    // Checked once after all rows: a refused dump leaves no file behind, not even an empty one
    // under the first number.
    EXPECT_TRUE(vavodo_test::read_all(file(0)).empty());
}

TEST_F(SurfaceDump, ASurfaceOutsideGuestMemoryIsNotRead) {
    // 4096 / 1024 gives 4 bytes per pixel, a size the dump accepts, so the address is the only
    // reason left to refuse.
    surface(4096, 0, 0, 1024, 768);
    s_gpu.color_offset = 0x50000000u;  // unmapped
    EXPECT_EQ(dump_surface_bmp(), 0);
}

TEST(TextureDumpName, PrefixFolderOrTrailingSeparator) {
    vavodo_test::TempDir dir("vavodo_texdump");
    const std::string folder = dir.path().string();
    char out[600];
    // A prefix that ends in either kind of slash is taken as a folder by its spelling alone;
    // "dumps" need not exist.
    dump_texture_name(out, sizeof out, "dumps/", 3, 0x80001000u, 0x12);
    EXPECT_STREQ(out, "dumps/raw_03_80001000_fmt12.bmp");
    dump_texture_name(out, sizeof out, "dumps\\", 3, 0x80001000u, 0x12);
    EXPECT_STREQ(out, "dumps\\raw_03_80001000_fmt12.bmp");
    // This folder exists and has no trailing separator, so one is added. The numbers show the
    // widths: at least two digits for the count, which 1000 exceeds without being cut, eight for
    // the address and two for the format.
    dump_texture_name(out, sizeof out, folder.c_str(), 1000, 0x10, 0x6);
    EXPECT_EQ(std::string(out), folder + "/raw_1000_00000010_fmt06.bmp");
    // Since no such folder exists, the word is used as the start of the file name, and "raw_" is
    // left out.
    dump_texture_name(out, sizeof out, "word_that_names_no_folder", 0, 0x80001000u, 0x0C);
    EXPECT_STREQ(out, "word_that_names_no_folder00_80001000_fmt0C.bmp");
}

}  // namespace
