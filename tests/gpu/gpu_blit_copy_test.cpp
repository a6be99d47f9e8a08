// The image blit between guest surfaces on the fake device, and the replay's
// readback on the device.
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "d3d_test_util.h"
#include "gpu/blit.h"
#include "gpu/capture.h"
#include "gpu/replay.h"
#include "gpu/written_ranges.h"
#include "runtime/guest_memory.h"
#include "support/test_files.h"

namespace VAVODO_TEST_FILE {

using vavodo_test::FakeD3dDevice;

// Runs the image blit between two guest addresses and checks the surfaces it leaves, then feeds
// captures made in memory to the replay and checks guest memory, the log and a dumped picture. A
// blit test makes the source with gsurf_get, paints it, fills the blit registers with regs() and
// passes the packed size to gpu_blit. A replay test sets the state, takes it with capture(),
// resets it and calls replay(), so that what comes out stems from the capture alone.
constexpr uint32_t kSrc = 0x00200000u;
// A 640x480 surface of four-byte pixels at kSrc takes 0x12C000 bytes and ends at 0x0032C000, so
// the two never overlap.
constexpr uint32_t kDst = 0x00600000u;

class GpuBlit : public d3d_test::BackEnd {
public:
    void SetUp() override {
        BackEnd::SetUp();
        gpu_blit_reset_for_tests();
        gpu_written_reset_for_tests();
        // Starts at -1 so that a bring-up that never reports a mode is not taken for either
        // renderer.
        int mode = -1;
        up(&mode);
        ASSERT_EQ(mode, 1);
        s_gpu.color_offset = 0;
    }
    void TearDown() override {
        gpu_blit_reset_for_tests();
        BackEnd::TearDown();
    }
    // Packs two values into a word, the first in the low half, so each has to fit in 16 bits.
    // Pitches 2560 and 1024 give 0x04000A00, and the source point 10,20 gives 0x0014000A.
    static void regs(uint32_t format, uint32_t spitch, uint32_t dpitch, uint32_t sx, uint32_t sy, uint32_t dx,
                     uint32_t dy) {
        s_blit[0] = format;
        s_blit[1] = spitch | dpitch << 16;
        s_blit[2] = kSrc;
        s_blit[3] = kDst;
        s_blit[4] = sx | sy << 16;
        s_blit[5] = dx | dy << 16;
    }
    // Goes by the texture's own size, not the guest size, so a surface made at a higher resolution
    // is filled completely.
    static void paint(gsurf* s, uint32_t v) {
        auto& t = FakeD3dDevice::texture_of(s->tex);
        for (uint32_t y = 0; y < t.desc.height; y++)
            for (uint32_t x = 0; x < t.desc.width; x++) t.set_texel(x, y, v);
    }
    static uint32_t texel(gsurf* s, uint32_t x, uint32_t y) { return FakeD3dDevice::texture_of(s->tex).texel(x, y); }
    // Only looks, where gsurf_get would make a surface; null therefore shows that the blit made
    // none. Depth surfaces and empty slots are passed over.
    static gsurf* surface_at(uint32_t addr) {
        for (gsurf& s : g_surf)
            if (s.tex && !s.depth && s.addr == addr) return &s;
        return nullptr;
    }
};

TEST_F(GpuBlit, EqualScalesCopyOneRegion) {
    gsurf* src = gsurf_get(kSrc, 640, 480, 0);
    ASSERT_NE(src, nullptr);
    paint(src, 0xFF00FF00u);
    // One odd texel at the source corner 10,20 has to turn up at the destination corner 3,4, which
    // shows that both offsets were applied.
    FakeD3dDevice::texture_of(src->tex).set_texel(10, 20, 0xFFABCDEFu);
    const uint64_t clock = g_wr_clock;
    regs(0xA, 2560, 1024, 10, 20, 3, 4);
    gpu_blit(64 | 32 << 16);
    gsurf* dst = surface_at(kDst);
    ASSERT_NE(dst, nullptr);
    EXPECT_EQ(dst->gw, 256u) << "destination pitch / 4";
    EXPECT_EQ(dst->gh, 36u) << "destination y + height";
    EXPECT_EQ(dev().count(FakeD3dDevice::COPY_REGION), 1);
    EXPECT_EQ(texel(dst, 3, 4), 0xFFABCDEFu);
    // The last texel of the rectangle: 3 + 64 - 1 = 66 and 4 + 32 - 1 = 35.
    EXPECT_EQ(texel(dst, 66, 35), 0xFF00FF00u);
    EXPECT_EQ(texel(dst, 67, 35), 0u) << "nothing beyond the rectangle";
    EXPECT_GT(dst->content, clock) << "stamped";
    EXPECT_EQ(s_wgen, 0u) << "no processor write recorded";
}

TEST_F(GpuBlit, ATallerSourceOfTheSameWidthLendsItsHeight) {
    ASSERT_NE(gsurf_get(kSrc, 640, 480, 0), nullptr);
    regs(0xA, 2560, 2560, 0, 0, 0, 0);
    // The rectangle alone would need 100 rows. The destination is 2560 / 4 = 640 wide like the
    // source, so it takes the source's 480 rows instead.
    gpu_blit(640 | 100 << 16);
    gsurf* dst = surface_at(kDst);
    ASSERT_NE(dst, nullptr);
    EXPECT_EQ(dst->gw, 640u);
    EXPECT_EQ(dst->gh, 480u);
}

TEST_F(GpuBlit, TheRectangleIsClippedToTheSource) {
    gsurf* src = gsurf_get(kSrc, 64, 64, 0);
    ASSERT_NE(src, nullptr);
    paint(src, 0xFF112233u);
    regs(0xA, 256, 1024, 60, 60, 0, 0);
    // Asks for 100x100 from 60,60 of a 64x64 source: only 64 - 60 = 4 texels remain each way, so
    // 3,3 is painted and 4,0 is not.
    gpu_blit(100 | 100 << 16);
    gsurf* dst = surface_at(kDst);
    ASSERT_NE(dst, nullptr);
    EXPECT_EQ(texel(dst, 3, 3), 0xFF112233u);
    EXPECT_EQ(texel(dst, 4, 0), 0u);
    const auto log = dev().log();
    bool found = false;
    for (const std::string& l : log) found |= l.find("60,60,64,64") != std::string::npos;
    EXPECT_TRUE(found) << "the source rectangle ends at the surface";
}

TEST_F(GpuBlit, DifferentScalesDrawAScaledQuad) {
    // Set before the surfaces are made, since their textures are sized by it. The 256x256 source
    // stays at 256, while the destination of 2560 / 4 = 640 becomes 1280, so a region copy cannot
    // serve and 256 source texels have to cover 512.
    g_rsx = g_rsy = 2.0f;
    gsurf* src = gsurf_get(kSrc, 256, 256, 0);  // render-to-texture size: not scaled
    ASSERT_NE(src, nullptr);
    ASSERT_EQ(src->tw, 256u);
    paint(src, 0xFF0000FFu);
    colour_surface(kSrc, 640, 480);  // the bound targets, to see the shadow forgotten
    s_gpu.color_offset = 0x00100000u;
    ASSERT_EQ(gpu_bind_targets(0), 1);
    // Has to be 1 here, or the 0 after the blit would prove nothing.
    ASSERT_EQ(g_sh.targets_valid, 1);
    regs(0xA, 1024, 2560, 0, 0, 0, 0);
    gpu_blit(256 | 256 << 16);
    gsurf* dst = surface_at(kDst);
    ASSERT_NE(dst, nullptr);
    EXPECT_EQ(dst->tw, 1280u);
    EXPECT_EQ(dev().count(FakeD3dDevice::COPY_REGION), 0);
    const auto draws = dev().draws();
    ASSERT_FALSE(draws.empty());
    EXPECT_EQ(draws.back().bound.vs, g_vs_blit);
    EXPECT_EQ(draws.back().bound.ps, g_ps_copy);
    EXPECT_EQ(draws.back().bound.viewport[2], 512.0f);
    EXPECT_EQ(texel(dst, 0, 0), 0xFF0000FFu);
    EXPECT_EQ(texel(dst, 511, 511), 0xFF0000FFu);
    EXPECT_EQ(texel(dst, 512, 0), 0u);
    EXPECT_EQ(g_sh.targets_valid, 0) << "the shadow was forgotten";
}

TEST_F(GpuBlit, SixteenBitPixelsStayWithTheProcessor) {
    gsurf* src = gsurf_get(kSrc, 64, 64, 0);
    ASSERT_NE(src, nullptr);
    for (uint32_t i = 0; i < 64; i++) memcpy(vavodo_host(kSrc + 2 * i), "\x34\x12", 2);
    regs(4, 128, 128, 0, 0, 0, 0);
    gpu_blit(8 | 1 << 16);
    EXPECT_EQ(surface_at(kDst), nullptr);
    // Eight pixels of two bytes are copied, so the last one starts at byte 7 * 2 = 14. The bytes
    // 34 12 read back as 0x1234 in little-endian order.
    uint16_t v;
    memcpy(&v, vavodo_host(kDst + 14), 2);
    EXPECT_EQ(v, 0x1234);
}

// --- the replay on the device -----------------------------------------------------

bool append(void* ctx, const void* p, size_t n) {
    // The write callback of a cap_stream: ctx is the vector that collects the bytes. It reports
    // success each time.
    auto* v = static_cast<std::vector<uint8_t>*>(ctx);
    v->insert(v->end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
    return true;
}
void add32(std::vector<uint8_t>& v, uint32_t x) {
    append(&v, &x, 4);
}

// A capture of the current state: no regions' bytes beyond a small one, the records, the end.
std::vector<uint8_t> capture(const std::vector<std::array<uint32_t, 3>>& records) {
    std::vector<uint8_t> v = {'T', 'C', 'P', '1'};
    cap_stream s{nullptr, append, &v, 0};
    // Takes the emulated state as it stands now, so callers set it up before capture() and reset
    // it afterwards.
    EXPECT_EQ(cap_state(&s, 1), 1);
    add32(v, 3);
    add32(v, 0);
    add32(v, 16);
    v.insert(v.end(), 16, 0);
    add32(v, 0x80000000u);
    add32(v, 0);
    add32(v, 0xFD000000u);
    add32(v, 0);
    // Each record is three words, 12 bytes; the 12 bytes of 0xFF after the last one fill the place
    // of one more record and mark the end.
    for (const auto& r : records)
        for (uint32_t w : r) add32(v, w);
    v.insert(v.end(), 12, 0xFF);
    return v;
}

std::string replay(const std::vector<uint8_t>& file) {
    // The reader works on the caller's bytes through m, so both have to stay alive until the
    // replay returns.
    cap_memory m{file.data(), file.size(), 0};
    cap_stream s = cap_stream_memory(&m);
    testing::internal::CaptureStderr();
    EXPECT_EQ(nv2a_replay_stream(&s), 0);
    return testing::internal::GetCapturedStderr();
}

TEST_F(GpuBlit, TheReplayReadsTheSurfaceBack) {
    colour_surface(kSrc, 640, 480);
    s_gpu.clear_color = 0xFF204060u;
    s_3d.color_mask = 0x01010101u;
    const std::vector<uint8_t> file = capture({{0, 0x1D94, 0xF0}});
    // Wipes the live state, so the colour found below can only have come through the file.
    nv2a_state_reset_for_tests();
    const std::string log = replay(file);
    uint32_t v;
    // The last pixel of the last row, 1,228,796 bytes in, four short of the whole 640x480 picture;
    // a readback that stopped early would miss it.
    memcpy(&v, vavodo_host(kSrc + 479 * 2560 + 639 * 4), 4);
    EXPECT_EQ(v, 0xFF204060u) << log;
    EXPECT_EQ(log.find("no colour surface"), std::string::npos) << log;
}

TEST_F(GpuBlit, TheReplaySaysWhenThereIsNoSurfaceToReadBack) {
    colour_surface(kSrc, 640, 480);
    // Without records nothing is drawn, so the state names a colour surface but none has been made
    // on the device.
    const std::vector<uint8_t> file = capture({});
    nv2a_state_reset_for_tests();
    const std::string log = replay(file);
    EXPECT_NE(log.find("replay: no colour surface at 00200000 to read back"), std::string::npos) << log;
}

}  // namespace

namespace VAVODO_TEST_FILE {

TEST_F(GpuBlit, TheReplayDumpsTheFirstDepthSurfaceSixHundredAndFortyWide) {
    vavodo_test::TempDir dir("vavodo_zbmp");
    const std::string path = (dir.path() / "depth.pgm").string();
    colour_surface(kSrc, 640, 480);
    s_cb_scratch[0] = 0x80000000u;  // depth 0x800000 (no zeta offset: keyed beside the colour surface)
    const std::vector<uint8_t> file = capture({{0, 0x1D94, 0x03}});
    nv2a_state_reset_for_tests();
    // Set only for the replay and cleared straight after it, with a reset each time so that the
    // change is seen.
    mk_setenv("VAVODO_REPLAY_ZBMP", path.c_str());
    mk_env_reset_for_tests();
    const std::string log = replay(file);
    mk_setenv("VAVODO_REPLAY_ZBMP", nullptr);
    mk_env_reset_for_tests();
    EXPECT_NE(log.find("replay: depth surface base 00200001 dumped"), std::string::npos) << log;
    const std::string pgm = vavodo_test::read_all(path);
    const std::string header = "P5 640 480 255\n";
    // One byte per pixel after a 15-byte header, 307,215 bytes in all.
    ASSERT_EQ(pgm.size(), header.size() + 640u * 480u);
    EXPECT_EQ(pgm.substr(0, header.size()), header);
    // The depth 0x800000 shifted right by 16 is 0x80, so any other byte after the header is a
    // wrong pixel.
    EXPECT_EQ(pgm.find_first_not_of('\x80', header.size()), std::string::npos) << "the top 8 bits of the depth";
}

}  // namespace
