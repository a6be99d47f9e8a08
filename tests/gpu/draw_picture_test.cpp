// End to end: a pushbuffer sets a surface in the contiguous window, clears
// it, draws a vertex-program triangle strip with colours and a fixed-function
// quad with depth testing, and flips; the walk executes it and the guest
// framebuffer must equal the reviewed picture in tests/data/gpu.
#include <lodepng.h>

#include <cstdlib>
#include <string>

#include "gpu/sw3d.h"
#include "gpu_test_util.h"
#include "kernel/upper_hooks.h"
#include "runtime/address_space.h"
#include "runtime/contiguous_memory.h"
#include "runtime/guest_memory.h"
#include "support/test_data.h"

using vavodo_test::PushbufferBuilder;

namespace VAVODO_TEST_FILE {
using namespace gpu_test;

constexpr uint32_t kW = 64, kH = 48, kPitch = kW * 4;
constexpr uint32_t kBase = 0x80100000u;
constexpr uint32_t kColour = 0x200000u, kZeta = 0x300000u;  // NV2A offsets in the contiguous window
constexpr uint32_t kStripPos = 0xA00000u, kStripCol = 0xA01000u, kQuadPos = 0xA02000u, kQuadCol = 0xA03000u;
const std::string kGolden = vavodo_test::test_data("gpu/draw_picture.png");

uint32_t f2u(float f) {
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

// MOV o[out] = v[input], optionally the last instruction.
std::vector<uint32_t> mov(uint32_t out, uint32_t input, bool final_flag) {
    const uint32_t d1 = 1u << 21 | input << 9 | 0x1B;  // MAC MOV, identity swizzle of A
    const uint32_t d2 = 2u << 26;                       // A reads an input
    const uint32_t d3 = 0xFu << 12 | 1u << 11 | out << 3 | (final_flag ? 1u : 0u);
    return {0, d1, d2, d3};
}

void build(PushbufferBuilder& pb) {
    pb.method(0, 0x0200, {kW << 16, kH << 16});                     // clip: x, y at 0
    pb.method(0, 0x0208, {0x0128});                                 // 24-bit depth, colour format
    pb.method(0, 0x020C, {kPitch | kPitch << 16, kColour, kZeta});  // pitches, colour, depth
    pb.method(0, 0x0358, {0x01010101u});
    pb.method(0, 0x1D8C, {0xFFFFFF00u, 0xFF203040u});  // depth-stencil clear word, colour
    pb.method(0, 0x1D94, {0xF3});
    pb.method(0, 0x030C, {1});      // depth test
    pb.method(0, 0x0354, {0x201});  // less
    pb.method(0, 0x035C, {1});      // depth write
    // Vertex program: o0 = v0, o3 = v3.
    std::vector<uint32_t> program = mov(0, 0, false);
    for (uint32_t w : mov(3, 3, true)) program.push_back(w);
    pb.method(0, 0x1E94, {2});
    pb.method(0, 0x1E9C, {0});
    pb.method(0, 0x0B00, program);
    pb.method(0, 0x1EA0, {0});
    pb.method(0, 0x1720, {kStripPos});
    pb.method(0, 0x172C, {kStripCol});
    pb.method(0, 0x1760, {2 | 4 << 4 | 16 << 8});
    pb.method(0, 0x176C, {0 | 4 << 4 | 4 << 8});
    pb.method(0, 0x17FC, {6});
    pb.method_ni(0, 0x1808, {0, 1, 2, 3});
    pb.method(0, 0x17FC, {0});
    // Fixed function: x' = 32x + 32, y' = 24y + 24, z' = 50, w' = 1.
    std::vector<uint32_t> m(16, 0);
    m[0] = f2u(32);
    m[5] = f2u(24);
    m[3] = f2u(32);
    m[7] = f2u(24);
    m[11] = f2u(50);
    m[15] = f2u(1);
    pb.method(0, 0x1E94, {0});
    pb.method(0, 0x0680, m);
    pb.method(0, 0x1720, {kQuadPos});
    pb.method(0, 0x172C, {kQuadCol});
    pb.method(0, 0x1760, {2 | 3 << 4 | 12 << 8});
    pb.method(0, 0x176C, {0 | 4 << 4 | 4 << 8});
    pb.method(0, 0x17FC, {8});
    pb.method_ni(0, 0x1808, {0, 1, 2, 3});
    pb.method(0, 0x17FC, {0});
}

void vertex_data() {
    const uint32_t base = 0x80000000u;
    // Strip: screen positions with z 100 and w 2 (x, y, z already divided by w).
    const float strip[4][2] = {{4, 4}, {4, 44}, {40, 4}, {40, 44}};
    const uint32_t colours[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    for (uint32_t i = 0; i < 4; i++) {
        wrf(base + kStripPos + 16 * i, strip[i][0]);
        wrf(base + kStripPos + 16 * i + 4, strip[i][1]);
        wrf(base + kStripPos + 16 * i + 8, 100.0f);
        wrf(base + kStripPos + 16 * i + 12, 2.0f);
        wr32(base + kStripCol + 4 * i, colours[i]);  // bytes B G R A
    }
    const float quad[4][2] = {{-0.5f, -0.5f}, {0.9f, -0.5f}, {0.9f, 0.9f}, {-0.5f, 0.9f}};
    for (uint32_t i = 0; i < 4; i++) {
        wrf(base + kQuadPos + 12 * i, quad[i][0]);
        wrf(base + kQuadPos + 12 * i + 4, quad[i][1]);
        wrf(base + kQuadPos + 12 * i + 8, 0.0f);
        wr32(base + kQuadCol + 4 * i, i < 2 ? 0xC0FFD040u : 0xC040D0FFu);
    }
}

class Picture : public ::testing::TestWithParam<bool> {
protected:
    vavodo_test::GuestMemory memory_;
    std::unique_ptr<vavodo_test::Nv2aMemory> nv2a_{new vavodo_test::Nv2aMemory()};
    const char* renderer_ = "software";
    void SetUp() override {
        mk_setenv("VAVODO_RENDERER", renderer_);
        if (GetParam())
            fresh({{"VAVODO_PB_EXEC", "1"}, {"VAVODO_GPU_SYNC", "1"}});
        else
            fresh({{"VAVODO_PB_EXEC", "1"}});
        g_nv2a_exec_probe = nullptr;
        sw3d_reset_for_tests();
        gpu_device_reset_for_tests();
        xbox_ContiguousSetAllocatedBytes(0x1000000);
        g_xbox_image_lo = g_xbox_image_hi = 0;
        g_upper_hook_calls = {};
    }
    void TearDown() override {
        pb_front_reset_for_tests();
        xbox_ContiguousReset();
        gpu_device_reset_for_tests();
    }
    void draw_and_compare();
};

// The renderer left to choose: on a host without a device (Wine without a
// display) the software renderer must still give the same frame.
class PictureHostChooses : public Picture {
protected:
    void SetUp() override {
        renderer_ = nullptr;
        Picture::SetUp();
    }
};

TEST_P(Picture, PushbufferDrawsTheExpectedFrame) {
    draw_and_compare();
}

TEST_P(PictureHostChooses, PushbufferDrawsTheExpectedFrame) {
    testing::internal::CaptureStderr();
    const int device = gpu_on();
    const std::string log = testing::internal::GetCapturedStderr();
    // Where the renderer left to choose takes a Direct3D 11 device (a Windows
    // host, or Wine with a display), the device draws, and this case's
    // picture is the software renderer's, which only a host without one uses.
    if (device)
        GTEST_SKIP() << "skipped: the renderer left to choose took the Direct3D 11 device here, and this case "
                        "checks the software renderer a host without a device falls back to (device log: "
                     << log << ")";
    draw_and_compare();
}

void Picture::draw_and_compare() {
    vertex_data();
    PushbufferBuilder pb(kBase);
    wr32(vavodo_test::NV2A_GET_REG, kBase & 0x0FFFFFFF);
    build(pb);
    pb.put();
    kick();
    const int window_sets = g_upper_hook_calls.window_set_calls;
    pb.method(0, 0x0130, {0});  // flip
    pb.put();
    kick();
    EXPECT_EQ(g_upper_hook_calls.window_set_calls, window_sets + 1) << "the flip tells the window";
    EXPECT_EQ(g_upper_hook_calls.window_va, 0x80000000u + kColour);
    EXPECT_EQ(g_upper_hook_calls.window_pitch, kPitch);

    std::vector<unsigned char> rgba(kW * kH * 4);
    for (uint32_t i = 0; i < kW * kH; i++) {
        const uint32_t p = rd32(0x80000000u + kColour + 4 * i);
        rgba[4 * i] = (p >> 16) & 0xFF;
        rgba[4 * i + 1] = (p >> 8) & 0xFF;
        rgba[4 * i + 2] = p & 0xFF;
        rgba[4 * i + 3] = p >> 24;
    }
    if (getenv("VAVODO_WRITE_GOLDEN")) lodepng::encode(kGolden, rgba, kW, kH);
    std::vector<unsigned char> want;
    unsigned w = 0, h = 0;
    ASSERT_EQ(lodepng::decode(want, w, h, kGolden), 0u) << kGolden;
    ASSERT_EQ(w, kW);
    ASSERT_EQ(h, kH);
    EXPECT_TRUE(want == rgba) << "the frame differs from " << kGolden;
    // A few hand-checked points: clear colour outside, strip corner, quad on top.
    EXPECT_EQ(rd32(0x80000000u + kColour + 4 * (1 * kW + 1)), 0xFF203040u);
    EXPECT_GT((rd32(0x80000000u + kColour + 4 * (5 * kW + 4)) >> 16) & 0xFF, 0xE0u) << "red corner of the strip";
    EXPECT_EQ(rd32(0x80000000u + kColour + 4 * (13 * kW + 17)) & 0xFF000000u, 0xC0000000u) << "quad over the strip";
    EXPECT_GT(s_3d.triangles_out, 0u);
}

INSTANTIATE_TEST_SUITE_P(Modes, Picture, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Sync" : "Ring"; });
INSTANTIATE_TEST_SUITE_P(Modes, PictureHostChooses, ::testing::Values(true),
                         [](const ::testing::TestParamInfo<bool>&) { return "Sync"; });

}  // namespace
