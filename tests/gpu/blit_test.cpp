// The image blit's processor path and the written-range table.
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "gpu/blit.h"
#include "gpu/nv2a_exec.h"
#include "gpu/nv2a_state.h"
#include "gpu/written_ranges.h"
#include "runtime/address_space.h"
#include "runtime/contiguous_memory.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"
#include "support/pushbuffer_builder.h"

namespace VAVODO_TEST_FILE {

const uint32_t kSrc = 0x100000, kDst = 0x300000;  // NV2A offsets in the contiguous window
const uint32_t kSrcVa = 0x80000000u + kSrc, kDstVa = 0x80000000u + kDst;

class Blit : public ::testing::Test {
protected:
    std::unique_ptr<vavodo_test::Nv2aMemory> memory_{new vavodo_test::Nv2aMemory(true)};
    void SetUp() override {
        mk_setenv("VAVODO_NO_FPS_LOG", "1");
        mk_env_reset_for_tests();
        nv2a_state_reset_for_tests();
        gpu_written_reset_for_tests();
        gpu_blit_reset_for_tests();
        g_xbox_image_lo = g_xbox_image_hi = 0;
        xbox_ContiguousSetAllocatedBytes(0x01000000);
        for (uint32_t i = 0; i < 0x10000; i++) wr8(kSrcVa + i, static_cast<uint8_t>(i * 7 + 1));
    }
    void TearDown() override {
        g_xbox_image_lo = g_xbox_image_hi = 0;
        xbox_ContiguousReset();
    }
    // The surfaces and points through the executor, then the size method.
    static void blit(uint32_t format, uint32_t spitch, uint32_t dpitch, uint32_t sx, uint32_t sy, uint32_t dx,
                     uint32_t dy, uint32_t w, uint32_t h, uint32_t src = kSrc, uint32_t dst = kDst) {
        nv2a_pb_exec_method(3, 0x0300, format);
        nv2a_pb_exec_method(3, 0x0304, (dpitch << 16) | spitch);
        nv2a_pb_exec_method(3, 0x0308, src);
        nv2a_pb_exec_method(3, 0x030C, dst);
        nv2a_pb_exec_method(2, 0x0300, (sy << 16) | sx);
        nv2a_pb_exec_method(2, 0x0304, (dy << 16) | dx);
        nv2a_pb_exec_method(2, 0x0308, (h << 16) | w);
    }
    static bool untouched(uint32_t va, uint32_t n) {
        for (uint32_t i = 0; i < n; i++)
            if (rd8(va + i)) return false;
        return true;
    }
};

TEST_F(Blit, RowsAreCopiedBetweenTheSourceAndDestinationPoints) {
    const struct {
        uint32_t format, bpp;
    } rows[] = {{1, 1}, {2, 2}, {4, 2}, {3, 4}, {6, 4}, {0x0A, 4}};
    for (const auto& r : rows) {
        vavodo_fill(kDstVa, 0, 0x10000);
        gpu_written_reset_for_tests();
        const uint32_t spitch = 256, dpitch = 512, sx = 3, sy = 2, dx = 5, dy = 4, w = 6, h = 3;
        blit(r.format, spitch, dpitch, sx, sy, dx, dy, w, h);
        for (uint32_t y = 0; y < h; y++) {
            uint32_t from = kSrcVa + (sy + y) * spitch + sx * r.bpp;
            uint32_t to = kDstVa + (dy + y) * dpitch + dx * r.bpp;
            EXPECT_EQ(memcmp(vavodo_host(to), vavodo_host(from), w * r.bpp), 0) << "format " << r.format << " row " << y;
            EXPECT_TRUE(untouched(kDstVa + (dy + y) * dpitch, dx * r.bpp)) << "left of the rectangle";
            EXPECT_EQ(rd8(to + w * r.bpp), 0u) << "right of the rectangle";
        }
        EXPECT_TRUE(untouched(kDstVa, dy * dpitch)) << "rows above";
        EXPECT_TRUE(untouched(kDstVa + (dy + h) * dpitch, dpitch)) << "row below";
        ASSERT_EQ(s_wgen, 1u);
        EXPECT_EQ(s_written[0].start, kDstVa + dy * dpitch);
        EXPECT_EQ(s_written[0].end, kDstVa + (dy + h) * dpitch);
    }
}

TEST_F(Blit, NothingHappensForZeroSizesPitchesOrTheByteFormat) {
    const struct {
        uint32_t format, spitch, dpitch, w, h;
    } rows[] = {{0, 64, 64, 4, 4}, {3, 0, 64, 4, 4}, {3, 64, 0, 4, 4}, {3, 64, 64, 0, 4}, {3, 64, 64, 4, 0}};
    for (const auto& r : rows) {
        blit(r.format, r.spitch, r.dpitch, 0, 0, 0, 0, r.w, r.h);
        EXPECT_TRUE(untouched(kDstVa, 0x1000));
        EXPECT_EQ(s_wgen, 0u);
    }
}

int g_device;
int device_on() {
    return g_device;
}

TEST_F(Blit, SixteenBitBlitsAndBlitsWithoutASourceSurfaceTakeTheProcessorPath) {
    g_device = 1;
    g_blit_hooks.device_on = device_on;
    blit(4, 64, 64, 0, 0, 0, 0, 8, 2);  // 16-bit
    EXPECT_EQ(memcmp(vavodo_host(kDstVa), vavodo_host(kSrcVa), 16), 0);
    vavodo_fill(kDstVa, 0, 0x1000);
    blit(3, 64, 64, 0, 0, 0, 0, 8, 2);  // 32-bit, but no guest surface on the card at the source
    EXPECT_EQ(memcmp(vavodo_host(kDstVa), vavodo_host(kSrcVa), 32), 0);
    g_device = 0;
    vavodo_fill(kDstVa, 0, 0x1000);
    blit(3, 64, 64, 0, 0, 0, 0, 8, 2);  // no device: processor path
    EXPECT_EQ(memcmp(vavodo_host(kDstVa), vavodo_host(kSrcVa), 32), 0);
}

TEST_F(Blit, ADestinationOverlappingTheImageIsRefusedAndLoggedOnce) {
    // The image sits inside the destination rows (offsets below the
    // contiguous bytes in use resolve into the window).
    g_xbox_image_lo = kDstVa + 3 * 256;
    g_xbox_image_hi = kDstVa + 3 * 256 + 16;
    testing::internal::CaptureStderr();
    blit(3, 256, 256, 0, 0, 0, 2, 4, 2);
    blit(3, 256, 256, 0, 0, 0, 2, 4, 2);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(untouched(kDstVa, 0x1000));
    EXPECT_EQ(s_wgen, 0u);
    size_t first = log.find("[GPU] REFUSING to blit surface");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find("[GPU] REFUSING", first + 1), std::string::npos) << "logged once per run";
    // Rows that end just before the image are written.
    blit(3, 256, 256, 0, 0, 0, 0, 4, 3);
    EXPECT_EQ(memcmp(vavodo_host(kDstVa + 2 * 256), vavodo_host(kSrcVa + 2 * 256), 16), 0);
}

TEST_F(Blit, RowsNeverRunPastTheDestinationPitch) {
    // 32-bit pixels, pitch 64 (16 pixels), destination x 12: only 4 pixels fit.
    vavodo_fill(kDstVa, 0, 0x1000);
    blit(3, 256, 64, 0, 0, 12, 1, 10, 2);
    EXPECT_EQ(memcmp(vavodo_host(kDstVa + 64 + 48), vavodo_host(kSrcVa), 16), 0);
    EXPECT_EQ(memcmp(vavodo_host(kDstVa + 128 + 48), vavodo_host(kSrcVa + 256), 16), 0);
    EXPECT_TRUE(untouched(kDstVa + 128, 48)) << "the next row's start is not written by row 0";
    EXPECT_TRUE(untouched(kDstVa + 192, 0x100)) << "nothing past the last row";
    EXPECT_EQ(s_written[0].end, kDstVa + 3 * 64);
    // A destination x at or past the pitch writes nothing.
    gpu_written_reset_for_tests();
    vavodo_fill(kDstVa, 0, 0x1000);
    blit(3, 256, 64, 0, 0, 16, 0, 4, 2);
    EXPECT_TRUE(untouched(kDstVa, 0x1000));
    EXPECT_EQ(s_wgen, 0u);
}

TEST_F(Blit, RectanglesOutsideGuestMemoryAreRefused) {
    // Destination at an offset that resolves to unmapped guest addresses,
    // and a source whose last rows would leave the window.
    blit(3, 256, 256, 0, 0, 0, 0, 4, 4, kSrc, 0x50000000u);
    blit(3, 0xFFFF, 256, 0, 0xFFFF, 0, 0, 4, 4, kSrc, kDst);
    EXPECT_TRUE(untouched(kDstVa, 0x1000));
    EXPECT_EQ(s_wgen, 0u);
}

// --- written ranges ----------------------------------------------------------------------

TEST(WrittenRanges, SameStartWithGrowingLengthsKeepsOneEntry) {
    gpu_written_reset_for_tests();
    EXPECT_EQ(gpu_note_write(0x1000, 0x100), 1u);
    EXPECT_EQ(gpu_note_write(0x1000, 0x300), 2u);
    EXPECT_EQ(gpu_note_write(0x1000, 0x200), 3u);  // shorter: the end stays
    EXPECT_EQ(s_written[0].start, 0x1000u);
    EXPECT_EQ(s_written[0].end, 0x1300u);
    EXPECT_EQ(s_written[0].generation, 3u);
    for (int i = 1; i < GPU_WRITTEN_RANGES; i++) EXPECT_EQ(s_written[i].end, 0u);
}

TEST(WrittenRanges, TheSeventeenthRangeReplacesTheLowestGeneration) {
    gpu_written_reset_for_tests();
    for (uint32_t i = 0; i < 16; i++) gpu_note_write(0x10000 * (i + 1), 0x100);
    gpu_note_write(0x10000, 0x100);  // entry 0 is now the newest; entry 1 the oldest
    uint32_t g = gpu_note_write(0x900000, 0x40);
    EXPECT_EQ(g, 18u);
    EXPECT_EQ(s_written[1].start, 0x900000u);
    EXPECT_EQ(s_written[1].end, 0x900040u);
    EXPECT_EQ(s_written[1].generation, 18u);
    EXPECT_EQ(s_written[0].start, 0x10000u);
    EXPECT_EQ(s_written[2].start, 0x30000u);
}

TEST(WrittenRanges, GenerationOfTheNewestOverlappingRange) {
    gpu_written_reset_for_tests();
    gpu_note_write(0x1000, 0x100);
    gpu_note_write(0x1080, 0x100);
    EXPECT_EQ(gpu_written_generation(0x1000, 0x10), 1u);
    EXPECT_EQ(gpu_written_generation(0x10F0, 0x20), 2u);
    EXPECT_EQ(gpu_written_generation(0x1180, 0x10), 0u);
    EXPECT_EQ(gpu_written_generation(0x0F00, 0x100), 0u) << "ends where the range starts";
}

TEST(WrittenRanges, ARangeReachingPastFourGigabytesEndsAtTheTop) {
    gpu_written_reset_for_tests();
    gpu_note_write(0xFFFFFF00u, 0x1000);
    EXPECT_EQ(s_written[0].end, 0xFFFFFFFFu);
}

}  // namespace
