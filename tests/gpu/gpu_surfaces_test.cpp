// Guest surfaces on the fake device: sizes and scaling, lookup and reuse,
// multisampling, the memory check, checked reads and writes of guest
// memory, and the readback.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "d3d_test_util.h"
#include "gpu/pb_front.h"
#include "runtime/guest_memory.h"

namespace VAVODO_TEST_FILE {

using d3d_test::kColour;
using vavodo_test::FakeD3dDevice;

// Drives the guest surface table and the readback against a fake Direct3D device, and judges them
// by the fake's textures, its call counts and guest memory itself. A test writes pixels with fill
// or pattern, gets a surface from gsurf_get or gpu_bind_targets, then looks at texels, or at words
// after gpu_readback. The scale factors, the sample count, the frame counter g_present_n and the
// run counter g_pb_runs are globals, so they are set before the call they should affect. A test
// that tries several settings at one address resets the table between them.
class GuestSurfaces : public d3d_test::RunningBackEnd {
public:
    void ready() override {
        s_gpu.color_offset = 0;  // lookups below are not of the NV2A colour buffer
    }
    static void fill(uint32_t addr, uint32_t words, uint32_t value) {
        for (uint32_t i = 0; i < words; i++) memcpy(vavodo_host(addr + 4 * i), &value, 4);
    }
    // Each pixel carries its own position, so a shifted row or column shows as a wrong value: x =
    // 639, y = 479 gives 0xFF1DF27F. Both w and h must stay at or below 4096, or x would run into
    // the row bits and y into alpha.
    static void pattern(uint32_t addr, uint32_t w, uint32_t h, uint32_t pitch) {
        for (uint32_t y = 0; y < h; y++)
            for (uint32_t x = 0; x < w; x++) {
                const uint32_t v = 0xFF000000u | (y << 12) | x;
                memcpy(vavodo_host(addr + y * pitch + 4 * x), &v, 4);
            }
    }
    static uint32_t word(uint32_t addr) {
        uint32_t v;
        memcpy(&v, vavodo_host(addr), 4);
        return v;
    }
    // Coordinates are texels of the scaled texture, not guest pixels: at 2x a 640 x 480 surface
    // ends at (1279, 959).
    static uint32_t texel(gsurf* s, uint32_t x, uint32_t y) { return FakeD3dDevice::texture_of(s->tex).texel(x, y); }
    int uploads() { return dev().count(FakeD3dDevice::UPDATE_TEXTURE); }
};

TEST_F(GuestSurfaces, SizesAndScaling) {
    struct Row {
        const char* what;
        float rsx, rsy;
        uint32_t w, h, tw, th;
    };
    // Sizes round to the nearest texel: 640 x 2.6666667 = 1706.67 becomes 1707. The last two rows
    // bracket the width at which scaling starts, 320 against 319.
    const Row rows[] = {
        {"wide at 2x", 2.6666667f, 2.0f, 640, 480, 1707, 960},
        {"render to texture keeps its size", 2.6666667f, 2.0f, 256, 256, 256, 256},
        {"320 x 200 is scaled", 2.0f, 2.0f, 320, 200, 640, 400},
        {"319 wide is not", 2.0f, 2.0f, 319, 480, 319, 480},
    };
    for (const Row& r : rows) {
        // Without the reset the 256 x 256 request would fit the entry the first row left at the
        // same address and get its scaled texture.
        gsurf_reset_for_tests();
        g_rsx = r.rsx;
        g_rsy = r.rsy;
        gsurf* s = gsurf_get(kColour, r.w, r.h, 0);
        ASSERT_NE(s, nullptr) << r.what;
        EXPECT_EQ(s->tw, r.tw) << r.what;
        EXPECT_EQ(s->th, r.th) << r.what;
        EXPECT_EQ(FakeD3dDevice::texture_of(s->tex).desc.format, PLAT_DXGI_FORMAT_B8G8R8A8_UNORM);
    }
}

TEST_F(GuestSurfaces, AColourSurfaceGrowsAndIsRefilledFromGuestMemory) {
    g_rsx = g_rsy = 2.0f;
    gsurf* small = gsurf_get(kColour, 320, 240, 0);
    ASSERT_NE(small, nullptr);
    const int slot = static_cast<int>(small - g_surf);
    EXPECT_EQ(gsurf_get(kColour, 300, 200, 0), small) << "a smaller request fits the entry";
    // Memory is filled before the larger request because gsurf_get itself uploads when it regrows
    // the entry; no separate check of memory follows.
    fill(kColour, 640 * 480, 0xFF336699u);
    gsurf* big = gsurf_get(kColour, 640, 480, 0);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big - g_surf, slot) << "regrown in place";
    EXPECT_EQ(big->gw, 640u);
    EXPECT_EQ(big->gh, 480u);
    EXPECT_EQ(big->tw, 1280u);
    EXPECT_EQ(big->th, 960u);
    // The address is not the NV2A colour buffer, so the rows count as tightly packed: 640 x 4 =
    // 2560 bytes.
    EXPECT_EQ(big->up_pitch, 2560u);
    EXPECT_EQ(texel(big, 0, 0), 0xFF336699u);
    EXPECT_EQ(texel(big, 1279, 959), 0xFF336699u) << "scaled through the transfer texture";
}

TEST_F(GuestSurfaces, DepthEntriesMatchExactly) {
    s_cb_scratch[0] = 0x80000005u;  // depth 0x800000, stencil 5
    gsurf* d448 = gsurf_get(kColour | 1, 640, 448, 1);
    ASSERT_NE(d448, nullptr);
    EXPECT_EQ(FakeD3dDevice::texture_of(d448->tex).desc.format, PLAT_DXGI_FORMAT_R24G8_TYPELESS);
    // The clear value has depth in its upper 24 bits and stencil in the low 8, while the texture
    // keeps stencil on top: 0x80000005 becomes 0x05800000.
    EXPECT_EQ(texel(d448, 3, 3), 0x05800000u) << "cleared to the z/stencil clear value";
    // Unlike a colour entry, a depth entry neither grows for a taller request nor serves a smaller
    // one, so both heights live side by side at one address.
    gsurf* d480 = gsurf_get(kColour | 1, 640, 480, 1);
    ASSERT_NE(d480, nullptr);
    EXPECT_NE(d480, d448);
    EXPECT_NE(d448->tex, nullptr) << "the old one stays until replaced";
    EXPECT_EQ(gsurf_get(kColour | 1, 640, 448, 1), d448);
}

TEST_F(GuestSurfaces, TheLeastRecentlyLookedUpEntryIsReplaced) {
    // Fills the whole table. The addresses lie 64 KB apart and each surface covers 64 x 64 x 4 =
    // 16 KB, so no two overlap.
    for (uint32_t i = 0; i < GSURF_MAX; i++) ASSERT_NE(gsurf_get(kColour + i * 0x10000, 64, 64, 0), nullptr);
    for (uint32_t i = 0; i < GSURF_MAX; i++)
        if (i != 7) gsurf_get(kColour + i * 0x10000, 64, 64, 0);  // entry 7 is now the oldest
    gsurf* fresh = gsurf_get(0x01000000u, 64, 64, 0);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->addr, 0x01000000u);
    EXPECT_EQ(fresh - g_surf, 7);
}

TEST_F(GuestSurfaces, MultisamplingDropsSamplesAboveTheSizeLimit) {
    struct Row {
        float factor;
        uint32_t samples;
    };
    // At 4 bytes a sample, 5120 x 3840 with 8 samples takes about 629 million bytes and is kept.
    // 6400 x 4800 would take 983 million, so it drops to 4 samples and 492 million.
    for (const Row& r : {Row{8.0f, 8}, Row{10.0f, 4}}) {  // 5120 x 3840 and 6400 x 4800
        gsurf_reset_for_tests();
        g_rsx = g_rsy = r.factor;
        g_msaa = 8;
        gsurf* s = gsurf_get(kColour, 640, 480, 0);
        ASSERT_NE(s, nullptr);
        ASSERT_NE(s->ms_tex, nullptr) << r.factor;
        EXPECT_EQ(FakeD3dDevice::texture_of(s->ms_tex).desc.samples, r.samples) << r.factor;
    }
    // 16384 x 16384 with 8 samples: the count halves down to 2 (the size
    // needs 64 bits), and with no quality levels there is no multisampling.
    gsurf_reset_for_tests();
    g_rsx = 25.6f;
    g_rsy = 34.1334f;
    // 16384 x 16384 x 4 bytes x 8 samples is 2 to the 33rd, which 32-bit arithmetic would turn
    // into 0 and let pass with all 8 samples.
    gsurf* huge = gsurf_get(kColour, 640, 480, 0);
    ASSERT_NE(huge, nullptr);
    EXPECT_EQ(huge->tw, 16384u);
    ASSERT_NE(huge->ms_tex, nullptr);
    EXPECT_EQ(FakeD3dDevice::texture_of(huge->ms_tex).desc.samples, 2u);
    gsurf_reset_for_tests();
    g_rsx = g_rsy = 1.0f;
    dev().quality_levels = 0;
    gsurf* none = gsurf_get(kColour, 640, 480, 0);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->ms_tex, nullptr);
    // A device that offers no quality levels is not a failure; only a refused creation sets the
    // mark, as below.
    EXPECT_EQ(g_msaa_bad, 0);
    // A refused multisampled texture keeps the single-sampled surface and marks the failure.
    gsurf_reset_for_tests();
    dev().quality_levels = 1;
    dev().fail[FakeD3dDevice::TEXTURE] = PLAT_D3D_E_FAIL;
    // Lets one more creation through, the single-sampled texture, and fails the multisampled one
    // that follows it.
    dev().fail_after[FakeD3dDevice::TEXTURE] = dev().count(FakeD3dDevice::TEXTURE) + 1;
    gsurf* single = gsurf_get(kColour, 640, 480, 0);
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(single->ms_tex, nullptr);
    EXPECT_EQ(g_msaa_bad, 1);
    dev().fail[FakeD3dDevice::TEXTURE] = 0;
}

TEST_F(GuestSurfaces, TheMemoryCheckRunsOncePerFrameOrPerRun) {
    for (bool per_run : {false, true}) {
        mk_setenv("VAVODO_SURF_SYNC_RUN", per_run ? "1" : nullptr);
        mk_env_reset_for_tests();
        gsurf_reset_for_tests();
        fill(kColour, 640 * 480, 0);
        gsurf* s = gsurf_get(kColour, 640, 480, 0);
        ASSERT_NE(s, nullptr);
        // Creating the surface may upload too, so later counts are taken relative to this one.
        const int first = uploads();
        g_pb_runs.store(100);
        gsurf_sync_from_mem(s);  // examined, unchanged
        EXPECT_EQ(uploads(), first);
        fill(kColour, 640 * 480, 0xFF112233u);  // a full-screen processor fill
        gsurf_sync_from_mem(s);
        EXPECT_EQ(uploads(), first) << "examined already in this run";
        g_pb_runs.store(101);
        gsurf_sync_from_mem(s);
        EXPECT_EQ(uploads(), first + (per_run ? 1 : 0)) << "a new run, same frame";
        g_present_n++;
        g_pb_runs.store(102);
        gsurf_sync_from_mem(s);
        // By frame, this is the first check to see the fill. By run, run 101 has uploaded it
        // already and the unchanged memory adds nothing, so both modes end at one upload.
        EXPECT_EQ(uploads(), first + 1) << "uploaded once";
        EXPECT_EQ(texel(s, 10, 10), 0xFF112233u);
        g_present_n++;
        g_pb_runs.store(103);
        memcpy(vavodo_host(kColour + 4), "\x01\x02\x03\x04", 4);  // one word between samples
        gsurf_sync_from_mem(s);
        EXPECT_EQ(uploads(), first + 1) << "a small edit between samples goes unseen";
    }
    mk_setenv("VAVODO_SURF_SYNC_RUN", nullptr);
    mk_env_reset_for_tests();
}

TEST_F(GuestSurfaces, RowsOutsideGuestMemoryAreNeverRead) {
    // A 640 x 480 surface needs 1,228,800 bytes, but only 25 whole rows of 2560 bytes fit in the
    // 65,536 that are left.
    const uint32_t near_end = 0x03FF0000u;  // 64 KB below the end of RAM
    testing::internal::CaptureStderr();
    gsurf* s = gsurf_get(near_end, 640, 480, 0);
    gsurf* again = gsurf_get(near_end + 0x100, 640, 480, 0);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_NE(s, nullptr);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(uploads(), 0);
    EXPECT_EQ(s->up_pitch, 0u) << "never checked against memory it cannot read";
    EXPECT_EQ(texel(s, 0, 0), 0u) << "keeps its content";
    size_t lines = 0;
    for (size_t at = log.find("[SURF]"); at != std::string::npos; at = log.find("[SURF]", at + 1)) lines++;
    EXPECT_EQ(lines, 1u) << "logged once: " << log;

    // The NV2A colour buffer with a game pitch that runs past the end.
    colour_surface(0x03F00000u, 640, 480, 0x10000);
    // Only 1 MB remains above 0x03F00000, which holds 16 rows of 0x10000 bytes, far short of 480.
    ASSERT_EQ(gpu_bind_targets(0), 1);
    EXPECT_EQ(uploads(), 0);
}

TEST_F(GuestSurfaces, SixteenBitColourBuffersStayInsideTheirRows) {
    colour_surface(kColour, 640, 480, 1280);  // R5G6B5
    for (uint32_t i = 0; i < 640 * 480; i++) memcpy(vavodo_host(kColour + 2 * i), "\x1F\xF8", 2);  // 0xF81F
    ASSERT_EQ(gpu_bind_targets(0), 1);
    EXPECT_EQ(g_cur_rt->up_pitch, 1280u);
    // The last pixel of the last row: reading four bytes a pixel would have run past the row's
    // 1280 bytes. Red and blue of 31 widen to 255.
    EXPECT_EQ(texel(g_cur_rt, 639, 479), 0xFFFF00FFu) << "magenta widened";
    // And back, narrowed.
    FakeD3dDevice::texture_of(g_cur_rt->tex).set_texel(3, 0, 0xFF00FF00u);
    ASSERT_TRUE(gpu_readback(kColour, 1280));
    uint16_t v;
    memcpy(&v, vavodo_host(kColour + 6), 2);
    // Texel 3 lies at byte 6 of the row. Full green narrows to 63 in the middle six bits, which is
    // 0x07E0.
    EXPECT_EQ(v, 0x07E0);
    memcpy(&v, vavodo_host(kColour + 479 * 1280 + 1278), 2);
    EXPECT_EQ(v, 0xF81F);
}

TEST_F(GuestSurfaces, ReadbackRoundTrips) {
    for (float factor : {1.0f, 2.0f}) {
        gsurf_reset_for_tests();
        g_rsx = g_rsy = factor;
        colour_surface(kColour, 640, 480, 4096);
        pattern(kColour, 640, 480, 4096);
        ASSERT_EQ(gpu_bind_targets(0), 1);
        gsurf* s = g_cur_rt;
        EXPECT_EQ(s->up_pitch, 4096u);
        // Wipes the pattern and the 1536 bytes between rows, so whatever is found afterwards was
        // written by the readback.
        fill(kColour, 4096 / 4 * 480, 0);
        ASSERT_TRUE(gpu_readback(kColour, 4096)) << factor;
        EXPECT_EQ(word(kColour), 0xFF000000u) << factor;
        EXPECT_EQ(word(kColour + 479 * 4096 + 639 * 4), 0xFF000000u | (479u << 12) | 639u) << factor;
        EXPECT_EQ(word(kColour + 2560), 0u) << "only 4 × width bytes of each row";
        // The fingerprint was stored: the next check uploads nothing.
        const int before = uploads();
        // Both counters move on so that the check is not skipped as already done in this frame or
        // run.
        g_present_n++;
        g_pb_runs.fetch_add(1);
        gsurf_sync_from_mem(s);
        EXPECT_EQ(uploads(), before) << factor;
    }
    EXPECT_FALSE(gpu_readback(0x00400000u, 0)) << "no surface there";
}

TEST_F(GuestSurfaces, ReadbackIsRefusedOverTheImageOrOutsideMemory) {
    colour_surface(kColour, 640, 480);
    ASSERT_EQ(gpu_bind_targets(0), 1);
    fill(kColour, 640 * 480, 0x12345678u);
    surface_reset_for_tests();
    // The image range lies inside the surface but does not hold its first byte, so testing the
    // start address alone would miss the overlap.
    g_xbox_image_lo = kColour + 0x1000;
    g_xbox_image_hi = kColour + 0x2000;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(gpu_readback(kColour, 2560));
    EXPECT_FALSE(gpu_readback(kColour, 2560));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(word(kColour + 0x1800), 0x12345678u) << "nothing written";
    EXPECT_NE(log.find("REFUSING to readback surface"), std::string::npos) << log;
    EXPECT_EQ(log.find("REFUSING", log.find("REFUSING") + 1), std::string::npos) << "once";
    g_xbox_image_lo = g_xbox_image_hi = 0;
    // The image range is emptied first, so this refusal can only come from the size: 480 rows of
    // 0x40000 bytes are about 126 million.
    EXPECT_FALSE(gpu_readback(kColour, 0x40000)) << "rows past the end of guest memory";
}

}  // namespace

namespace VAVODO_TEST_FILE {

// A freed surface's views may be followed by new ones at the same addresses:
// the shadow must not take them for the ones bound.
TEST_F(GuestSurfaces, FreeingASurfaceForgetsWhatIsBound) {
    colour_surface(kColour, 640, 480);
    ASSERT_EQ(gpu_bind_targets(0), 1);
    g_sh.stages_valid = 1;
    gsurf_free(g_cur_rt);
    EXPECT_EQ(g_sh.targets_valid, 0);
    EXPECT_EQ(g_sh.stages_valid, 0);
    const int before = dev().count(FakeD3dDevice::SET_TARGETS);
    // The same target is bound again. Had the shadow still counted it as bound, the device would
    // not see another call.
    ASSERT_EQ(gpu_bind_targets(0), 1);
    EXPECT_EQ(dev().count(FakeD3dDevice::SET_TARGETS), before + 1);
}

}  // namespace
