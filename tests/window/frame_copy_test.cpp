// Frame copy: the double buffer, pixel conversion, gamma, the window's own
// picture path, the bitmap dump and screenshot names.
#include "window/frame_copy.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "runtime/env.h"
#include "runtime/guest_memory.h"
#include "window/present_request.h"
#include "support/guest_layout.h"
#include "support/test_files.h"

using vavodo_test::GuestLayout;
using vavodo_test::TempDir;

namespace VAVODO_TEST_FILE {

// These tests write pixels into guest memory, hand over their address and pitch, and check what
// arrives in the host's buffers, the window's picture or a bitmap file. There are two ways
// through: a flip with xbox_FramebufferWindowPresent fills a buffer and publishes its index, while
// fb_present_step returns the picture to show and converts guest memory itself when no flip has
// published one. Changes to environment variables are followed by mk_env_reset_for_tests before
// the code under test runs, so that it reads the new values.
constexpr uint32_t kFb = 0x80100000;  // in the contiguous window

class FrameCopy : public ::testing::Test {
protected:
    void SetUp() override {
        mk_setenv("VAVODO_FB_VA", nullptr);
        // A dump name left over from the caller's environment would make flips copy even while the
        // presenter owns the picture.
        mk_setenv("VAVODO_FB_DUMP", nullptr);
        mk_setenv("VAVODO_FB_WINDOW_DUMP_EVERY", nullptr);
        mk_env_reset_for_tests();
        fb_reset_for_tests();
        // This stands for a running window loop; with 0 here a flip copies nothing.
        s_fb_running = 1;
        g_xbox_gamma_set = 0;
    }
    void TearDown() override {
        s_fb_running = 0;
        g_xbox_gamma_set = 0;
    }
    // The pitch is in bytes: 640 pixels of 4 bytes make 2560, so rows at that pitch follow each
    // other without a gap.
    void fill32(uint32_t base, uint32_t pitch, uint32_t value) {
        for (uint32_t y = 0; y < FB_HEIGHT; y++)
            for (uint32_t x = 0; x < FB_WIDTH; x++) wr32(base + y * pitch + 4 * x, value);
    }
    // At 2 bytes a pixel a full row takes 1280 bytes; a larger pitch such as 2048 leaves a gap of
    // 768 bytes after each row.
    void fill16(uint32_t base, uint32_t pitch, uint16_t value) {
        for (uint32_t y = 0; y < FB_HEIGHT; y++)
            for (uint32_t x = 0; x < FB_WIDTH; x++) wr16(base + y * pitch + 2 * x, value);
    }
    GuestLayout layout_;
};

TEST_F(FrameCopy, FlipsAlternateBuffersAndPublishTheFilledOne) {
    fill32(kFb, 2560, 0x00112233);
    EXPECT_EQ(fb_published_index(), -1);
    // The buffers live as long as the process: an earlier test may have made
    // the second one already. The first flip must leave it as it was.
    const uint32_t second_before = fb_buffer(1) ? fb_buffer(1)[0] : 0;
    xbox_FramebufferWindowPresent(kFb, 2560);
    EXPECT_EQ(fb_published_index(), 0);
    EXPECT_EQ(fb_buffer(0)[0], 0x00112233u);
    // The second buffer may not exist yet after the first flip, so a null pointer is accepted
    // here.
    if (fb_buffer(1)) { EXPECT_EQ(fb_buffer(1)[0], second_before); }
    fill32(kFb, 2560, 0x00445566);
    xbox_FramebufferWindowPresent(kFb, 2560);
    EXPECT_EQ(fb_published_index(), 1);
    // Checking the last pixel shows that the copy reached the end of the picture.
    EXPECT_EQ(fb_buffer(1)[FB_WIDTH * FB_HEIGHT - 1], 0x00445566u);
    EXPECT_EQ(fb_buffer(0)[0], 0x00112233u);  // the former frame stays whole
}

TEST_F(FrameCopy, AFlipNeverRefillsTheBufferTheWindowIsCopying) {
    fill32(kFb, 2560, 0x00111111);
    xbox_FramebufferWindowPresent(kFb, 2560);
    // The index returned is the buffer being copied, and that buffer stays reserved until
    // fb_copy_end_for_tests.
    ASSERT_EQ(fb_copy_begin_for_tests(), 0);  // the window starts copying frame 1
    fill32(kFb, 2560, 0x00222222);
    xbox_FramebufferWindowPresent(kFb, 2560);
    EXPECT_EQ(fb_published_index(), 1);
    fill32(kFb, 2560, 0x00333333);
    // Buffer 0 is held by the copy and buffer 1 is the published one, so this flip has to take
    // buffer 2.
    xbox_FramebufferWindowPresent(kFb, 2560);
    EXPECT_EQ(fb_published_index(), 2);
    EXPECT_EQ(fb_buffer(0)[FB_WIDTH * FB_HEIGHT - 1], 0x00111111u);  // still whole under the copy
    EXPECT_EQ(fb_buffer(2)[0], 0x00333333u);
    fb_copy_end_for_tests();
    fill32(kFb, 2560, 0x00444444);
    xbox_FramebufferWindowPresent(kFb, 2560);
    EXPECT_EQ(fb_published_index(), 0);  // free again
    EXPECT_EQ(fb_buffer(0)[0], 0x00444444u);
}

TEST_F(FrameCopy, NothingIsCopiedWithoutAddressPitchOrWindowLoop) {
    // Each of the three calls breaks one condition and keeps the other two: no address, no pitch,
    // then no running loop. The index is still -1 at the end, so none of them published anything.
    xbox_FramebufferWindowPresent(0, 2560);
    xbox_FramebufferWindowPresent(kFb, 0);
    s_fb_running = 0;
    xbox_FramebufferWindowPresent(kFb, 2560);
    EXPECT_EQ(fb_published_index(), -1);
}

TEST_F(FrameCopy, PresenterOwnershipStopsTheCopyUnlessDumping) {
    xbox_FramebufferSetGpuOwned(1);
    xbox_FramebufferWindowPresent(kFb, 2560);
    EXPECT_EQ(fb_published_index(), -1);
    mk_setenv("VAVODO_FB_DUMP", "x.bmp");
    mk_env_reset_for_tests();
    fb_reset_for_tests();
    // Ownership is claimed again after the reset, so the copy that follows happens in spite of an
    // owner and because of the dump name.
    xbox_FramebufferSetGpuOwned(1);
    xbox_FramebufferWindowPresent(kFb, 2560);
    EXPECT_EQ(fb_published_index(), 0);
}

// The pitch picks the conversion: 1280 is read as 16-bit 5:6:5 and 2560 as 32-bit, while 2048 fits
// neither and gives black. The expected value is laid out as 0x00RRGGBB.
struct PixelCase {
    uint32_t pitch;
    uint16_t in;
    uint32_t out;
};

TEST_F(FrameCopy, SixteenBitPixelsExpandAndOtherPitchesShowBlack) {
    // 0x0821 has the value 1 in each channel: red and blue grow from 5 to 8 bits and become 08,
    // green grows from 6 bits and becomes 04. 0xFFFF has to reach FF in each channel, which a
    // plain shift would miss, since 31 << 3 is only F8.
    const PixelCase cases[] = {
        {1280, 0xFFFF, 0x00FFFFFF}, {1280, 0x07E0, 0x0000FF00}, {1280, 0xF800, 0x00FF0000},
        {1280, 0x001F, 0x000000FF}, {1280, 0x0821, 0x00080408}, {2048, 0xFFFF, 0x00000000},
    };
    for (const PixelCase& c : cases) {
        // The reset makes each case start with nothing published, so its picture lands in buffer
        // 0.
        fb_reset_for_tests();
        fill16(kFb, c.pitch, c.in);
        xbox_FramebufferWindowPresent(kFb, c.pitch);
        ASSERT_EQ(fb_published_index(), 0);
        EXPECT_EQ(fb_buffer(0)[0], c.out) << std::hex << c.in << " pitch " << std::dec << c.pitch;
        EXPECT_EQ(fb_buffer(0)[FB_WIDTH * FB_HEIGHT - 1], c.out);
    }
}

TEST_F(FrameCopy, GammaRampMapsEachChannelThroughItsTable) {
    for (int i = 0; i < 256; i++) {
        g_xbox_gamma[i] = static_cast<uint8_t>(255 - i);   // red
        g_xbox_gamma[256 + i] = static_cast<uint8_t>(i / 2);  // green
        g_xbox_gamma[512 + i] = static_cast<uint8_t>(7);      // blue
    }
    g_xbox_gamma_set = 1;
    fill32(kFb, 2560, 0xAA104080);  // alpha AA, red 10, green 40, blue 80
    xbox_FramebufferWindowPresent(kFb, 2560);
    // Red 0x10 gives 255 - 16 = 239 (EF), green 0x40 gives 64 / 2 = 32 (20), and blue is 07
    // whatever goes in. The alpha byte is dropped.
    EXPECT_EQ(fb_buffer(0)[0], 0x00EF2007u);
}

TEST_F(FrameCopy, UnmappedFramebufferShowsBlackInsteadOfFaulting) {
    // A picture takes 2560 * 480 = 1228800 bytes, so the end of the range matters as much as its
    // start: 0xFFFFF000 lies only 4096 bytes below the 32-bit limit. The frame is still published,
    // filled with black.
    const uint32_t wild[] = {0x7FFF0000u, 0x83FFF000u, 0x03FFF000u, 0x00000100u, 0xFFFFF000u};
    for (uint32_t va : wild) {
        fb_reset_for_tests();
        xbox_FramebufferWindowPresent(va, 2560);
        ASSERT_EQ(fb_published_index(), 0) << std::hex << va;
        EXPECT_EQ(fb_buffer(0)[0], 0u);
        EXPECT_EQ(fb_buffer(0)[FB_WIDTH * FB_HEIGHT - 1], 0u);
    }
}

TEST_F(FrameCopy, FixedAddressIsConvertedByTheWindowAtEveryLoop) {
    mk_setenv("VAVODO_FB_VA", "0x80200000");
    mk_env_reset_for_tests();
    // The fixed address is returned in place of the one passed in.
    EXPECT_EQ(fb_set_framebuffer(kFb, 1280), 0x80200000u);
    fill16(0x80200000, 1280, 0x07E0);
    xbox_FramebufferWindowPresent(kFb, 1280);
    // With a fixed address the flip publishes nothing; the picture comes from fb_present_step.
    EXPECT_EQ(fb_published_index(), -1);
    const uint32_t* picture = fb_present_step();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture[0], 0x0000FF00u);
    fill16(0x80200000, 1280, 0xFFFF);
    // No flip happens between the two steps, so the new colour shows that guest memory is read
    // again each time.
    picture = fb_present_step();
    EXPECT_EQ(picture[0], 0x00FFFFFFu);
}

TEST_F(FrameCopy, SetFramebufferKeepsThePitchWhenZero) {
    EXPECT_EQ(fb_set_framebuffer(kFb, 2560), 0u);
    // The last pixel checked below lies at 479 * 2560 + 639 * 4, so it is found only if the
    // earlier pitch is still in use.
    fb_set_framebuffer(kFb, 0);
    fill32(kFb, 2560, 0x00ABCDEF);
    const uint32_t* picture = fb_present_step();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture[FB_WIDTH * FB_HEIGHT - 1], 0x00ABCDEFu);
}

TEST_F(FrameCopy, WindowShowsThePublishedBufferAndNothingWhileThePresenterOwnsIt) {
    EXPECT_EQ(fb_present_step(), nullptr);  // nothing known yet
    fill32(kFb, 2560, 0x00010203);
    xbox_FramebufferWindowPresent(kFb, 2560);
    const uint32_t* picture = fb_present_step();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture[0], 0x00010203u);
    xbox_FramebufferSetGpuOwned(1);
    // Buffer 0 is still published, but ownership comes first and the window gets no picture.
    EXPECT_EQ(fb_present_step(), nullptr);
}

TEST_F(FrameCopy, BitmapDumpNeedsAFramebufferAndIsBottomUp) {
    TempDir dir;
    std::string path = (dir.path() / "frame.bmp").string();
    fb_present_step();
    EXPECT_EQ(xbox_FramebufferDumpBmp(path.c_str()), -1);  // no display mode yet
    // The top row has its own colour, so the order of the rows can be seen in the file.
    for (uint32_t y = 0; y < FB_HEIGHT; y++)
        for (uint32_t x = 0; x < FB_WIDTH; x++) wr32(kFb + y * 2560 + 4 * x, y == 0 ? 0x00102030u : 0x00405060u);
    fb_set_framebuffer(kFb, 2560);
    fb_present_step();
    EXPECT_EQ(xbox_FramebufferDumpBmp((dir.path() / "missing" / "x.bmp").string().c_str()), -1);
    ASSERT_EQ(xbox_FramebufferDumpBmp(path.c_str()), 0);
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 54 header bytes plus 640 * 480 pixels of 3 bytes make 921654.
    ASSERT_EQ(bytes.size(), 921654u);
    // The sizes are little-endian: 36 10 0E is 0x0E1036 = 921654, 80 2 is 640 and E0 1 is 480. The
    // positive height is what marks the rows as stored bottom-up.
    const uint8_t header[54] = {'B', 'M', 0x36, 0x10, 0x0E, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0,
                                0x80, 2, 0, 0, 0xE0, 1, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 0, 0x10, 0x0E, 0};
    EXPECT_EQ(memcmp(bytes.data(), header, 54), 0);
    // The last row stored is the picture's top row.
    EXPECT_EQ(bytes[54], 0x60);
    EXPECT_EQ(bytes[55], 0x50);
    EXPECT_EQ(bytes[56], 0x40);
    // The top row is stored last, after 479 rows of 640 * 3 = 1920 bytes. That is a multiple of 4,
    // so the rows need no padding. Within a pixel the order is blue, green, red.
    size_t top = 54 + 479u * 1920;
    EXPECT_EQ(bytes[top], 0x30);
    EXPECT_EQ(bytes[top + 1], 0x20);
    EXPECT_EQ(bytes[top + 2], 0x10);
}

TEST_F(FrameCopy, PeriodicDumpsAreNumbered) {
    TempDir dir;
    std::string prefix = (dir.path() / "d").string();
    mk_setenv("VAVODO_FB_DUMP", prefix.c_str());
    mk_setenv("VAVODO_FB_WINDOW_DUMP_EVERY", "2");
    mk_env_reset_for_tests();
    fb_set_framebuffer(kFb, 2560);
    // Five turns with a dump at every second one give two files, numbered from 0000.
    for (int i = 0; i < 5; i++) {
        fb_present_step();
        fb_dump_step();
    }
    EXPECT_TRUE(std::filesystem::exists(prefix + "w0000.bmp"));
    EXPECT_TRUE(std::filesystem::exists(prefix + "w0001.bmp"));
    EXPECT_FALSE(std::filesystem::exists(prefix + "w0002.bmp"));
}

plat_local_time fixed_time() {
    // One-digit values and the 45 at the end show that the name pads its fields with zeros, the
    // last one to three digits.
    return {2026, 3, 7, 9, 5, 2, 45};
}

TEST_F(FrameCopy, ScreenshotNameComesFromTheLocalTime) {
    char path[400];
    ASSERT_TRUE(fb_screenshot_path("C:\\Games\\MG", fixed_time(), path, sizeof path));
    EXPECT_STREQ(path, "C:\\Games\\MG\\Screenshots\\Marrowgate_20260307_090502_045.bmp");
    ASSERT_TRUE(fb_screenshot_path("", fixed_time(), path, sizeof path));
    EXPECT_STREQ(path, ".\\Screenshots\\Marrowgate_20260307_090502_045.bmp");
    // The rest of the name takes 47 characters, so 347 would fit into the 400 of path. The refusal
    // therefore comes from a limit tighter than the buffer's size.
    std::string long_folder(300, 'a');
    EXPECT_FALSE(fb_screenshot_path(long_folder.c_str(), fixed_time(), path, sizeof path));

    TempDir dir;
    // The screenshot folder is made below this directory, so the test leaves nothing beside the
    // program.
    snprintf(g_exe_dir, sizeof g_exe_dir, "%s", dir.path().string().c_str());
    fb_set_local_time_for_tests(fixed_time);
    fb_screenshot();
    char asked[260];
    // fb_screenshot makes the folder and leaves the path as a request, which is taken here in the
    // presenter's place.
    ASSERT_TRUE(present_dump_take(asked, sizeof asked));
    EXPECT_EQ(std::string(asked), dir.path().string() + "\\Screenshots\\Marrowgate_20260307_090502_045.bmp");
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "Screenshots"));
    // The directory belongs to this test, so later tests must not find it here.
    g_exe_dir[0] = 0;
}

}  // namespace
