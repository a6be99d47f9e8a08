// End to end: the mark-point pass over the real graphics library, walked and
// executed by the real front end and drawn by the software renderer, in
// synchronous and in ring mode, for a few frames. The front end completes
// the pass's pixel-count reports: a point whose test square lies wholly in
// front gets its sprite (opacity 255) in the frame that reads its report,
// and a point behind a nearer surface never does.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

#include "guest/d3d/fixed_function_setup.h"
#include "guest/d3d/frontend_walk.h"
#include "guest/d3d/surface_fixture.h"
#include "guest/render/render_records.h"
#include "guest/render/render_state.h"
#include "kernel/upper_hooks.h"
#include "runtime/contiguous_memory.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using render::MarkPoint;
using render::MarkPointTable;

constexpr uint32_t kW = 64, kH = 48;
constexpr uint32_t kClearColour = 0xFF000000;
constexpr uint32_t kScreenTexturedFormat = 0x144;  // position with 1/w, diffuse, one set of coordinates
constexpr uint32_t kIssueSlot = 0x0018D284;
constexpr uint32_t kOne = 0x0018AC38, kZero = 0x0018AC58, kHalf = 0x0018AC34;
// The points: screen x, y and depth (the view's transform is the identity;
// One is planted as their w, so that 1 / w is 1).
constexpr float kVisibleX = 16, kHiddenX = 48, kPointY = 24, kPointDepth = 100, kPointW = 1.25f;
// The nearer surface over the hidden point's square (depth test "greater
// or equal": nearer is larger).
constexpr float kNearLeft = 36, kNearRight = 64, kNearDepth = 1000;
constexpr uint32_t kNearColour = 0xFF0000FF;
constexpr uint32_t kReportBlocks = 0x039C;  // the device's pointers to blocks of 256 report slots

class MarkPointEndToEnd : public FrontEndWalk<D3DSurfaceTest, 0x3A2C0000u> {
protected:
    void SetUp() override {
        D3DSurfaceTest::SetUp();
        g_upper_hook_calls = {};
        // With the method histogram on, the inline vertex words reach the
        // probe one by one.
        executor_on({{"VAVODO_METHOD_HIST", "1"}});
    }
    void TearDown() override {
        executor_off({"VAVODO_METHOD_HIST"});
        if (slots_) xbox_ContiguousFree(slots_);
        D3DSurfaceTest::TearDown();
        g_upper_hook_calls = {};
    }

    // The target bound and cleared (depth 0, the farthest), the screen
    // vertex shader's handle its format, and the pass's image constants.
    uint32_t prepare() {
        create_for_walk();
        const uint32_t target = bound_target(kW, kH).colour;
        // The block of report slots 0 to 255: the library asks for it below
        // 16 MB (a report's offset has 24 bits), a bound the allocator does
        // not keep; placed there, so that what earlier tests took does not
        // matter.
        slots_ = xbox_ContiguousAlloc(0x1000, 0x1000);
        if (slots_ >= 0x80FFF000u) {
            xbox_ContiguousFree(slots_);
            slots_ = 0;
            for (uint32_t va = 0x80FFF000u; va >= 0x80100000u && !slots_; va -= 0x1000)
                if (xbox_ContiguousReserveRange(va, 0x1000)) slots_ = va;
        }
        EXPECT_NE(slots_, 0u) << "no free page below 16 MB";
        vavodo_fill(slots_, 0, 0x1000);
        wr32(d3d::kDevice + kReportBlocks, slots_);
        GuestCall(0x00118A90).args({0, 0, 0xF3, kClearColour, vavodo_bits(0.0f), 0}).pops(24).run();
        wr32(render::kVsHandles + 4 * render::kVsScreenTextured, kScreenTexturedFormat);
        wr32(render::kVsCurrent, 0);
        // The game's stage 0 before the pass: its texture times the diffuse colour.
        fixed_function::set_modulate_stages(fixed_function::kLinearFilter);
        ImagePlanter().f32(kOne, kPointW).f32(kZero, 0.125f).f32(kHalf, 0.625f);
        // Reports issued in a frame are read in the next.
        wr32(kIssueSlot, 0);
        wr32(MarkPointTable::kReadSlot, 4);
        for (uint32_t i = 0; i < 50; i++) wr8(MarkPointTable::kPending + i, 0);
        for (uint32_t k = 0; k < MarkPointTable::kCapacity; k++) wr8(MarkPointTable::kVisible + k, 0);
        return target;
    }

    // The nearer surface in the game's default render state: a screen quad
    // that writes its depth.
    void nearer_surface() {
        GuestCall(0x000E1DE0).pops(0).result(Result::None).run();
        GuestCall(0x000E2000).args({render::kVsScreenTextured}).pops(0).result(Result::None).run();
        const uint32_t v = heap(4 * 28, 16);
        const float corners[4][2] = {{kNearLeft, 0}, {kNearLeft, kH}, {kNearRight, 0}, {kNearRight, kH}};
        for (uint32_t i = 0; i < 4; i++) {
            const uint32_t at = v + 28 * i;
            wrf(at, corners[i][0]);
            wrf(at + 4, corners[i][1]);
            wrf(at + 8, kNearDepth);
            wrf(at + 12, 1.0f);
            wr32(at + 16, kNearColour);
            wrf(at + 20, 0.0f);
            wrf(at + 24, 0.0f);
        }
        GuestCall(0x001181A0).args({6, 4, v, 28}).pops(16).result(Result::None).run();
    }

    // The view: the identity as its world-to-screen transform, size factors 1.
    uint32_t view() {
        const uint32_t v = heap(0x6F0, 16);
        for (uint32_t e = 0; e < 16; e += 5) wrf(v + 0x570 + 4 * e, 1.0f);
        wrf(v + 0x530, 1.0f);
        wrf(v + 0x5B0, 1.0f);
        return v;
    }

    // A quad the front end drew: its left and right edge and its colour.
    struct Quad {
        float left, right;
        uint32_t colour;
    };

    // Posts the two points (entry 0 visible, entry 1 hidden), runs the pass
    // and executes what it wrote; the quads of its draws are kept in quads_
    // (from the inline vertices: x, y, z, 1/w, colour, u, v).
    void frame(uint32_t v, uint32_t record) {
        gpu_test::executed().clear();
        const float xs[2] = {kVisibleX, kHiddenX};
        for (uint32_t k = 0; k < 2; k++) {
            const uint32_t e = MarkPointTable::entry(k);
            wr32(e + MarkPoint::kTexture, record);
            const float p[4] = {xs[k], kPointY, kPointDepth, kPointW};
            for (uint32_t c = 0; c < 4; c++) wrf(e + MarkPoint::kPoint + 4 * c, p[c]);
            wrf(e + MarkPoint::kSize, 8.0f);
            wr8(e + MarkPoint::kFlag, 0);
        }
        wr32(MarkPointTable::kCount, 2);
        GuestCall(0x00023AD0).args({v}).pops(0).result(Result::None).run();
        ASSERT_NO_FATAL_FAILURE(execute());
        quads_.clear();
        std::vector<uint32_t> words;
        for (const auto& call : gpu_test::executed()) {
            const uint32_t method = std::get<1>(call), value = std::get<2>(call);
            if (method == 0x1818) words.push_back(value);
            if (method != 0x17FC || value != 0) continue;
            ASSERT_EQ(words.size(), 28u) << "a quad of four 28-byte vertices";
            Quad q{std::bit_cast<float>(words[0]), std::bit_cast<float>(words[0]), words[4]};
            for (uint32_t i = 1; i < 4; i++) {
                q.left = std::min(q.left, std::bit_cast<float>(words[7 * i]));
                q.right = std::max(q.right, std::bit_cast<float>(words[7 * i]));
                EXPECT_EQ(words[7 * i + 4], q.colour);
            }
            quads_.push_back(q);
            words.clear();
        }
    }
    // The sprites among the quads (the tests' squares are black).
    std::vector<Quad> sprites() const {
        std::vector<Quad> out;
        for (const Quad& q : quads_)
            if ((q.colour & 0xFFFFFF) == 0xFFFFFF) out.push_back(q);
        return out;
    }

    static uint8_t visible(uint32_t k) { return rd8(MarkPointTable::kVisible + k); }

    std::vector<Quad> quads_;
    uint32_t slots_ = 0;
};

TEST_P(MarkPointEndToEnd, VisiblePointShowsItsSpriteAFrameLaterAndAHiddenOneNever) {
    const uint32_t target = prepare();
    nearer_surface();
    ASSERT_NO_FATAL_FAILURE(execute());
    const uint32_t near_pixel = pixel(target, static_cast<uint32_t>(kHiddenX), static_cast<uint32_t>(kPointY));
    ASSERT_NE(near_pixel, kClearColour) << "the nearer surface was drawn";

    // The sprite's texture record: a white texture.
    const uint32_t texels = texture(8, 8, 1, kSwizzledA8R8G8B8);
    ASSERT_NE(texels, 0u);
    for (uint32_t i = 0; i < 64; i++) wr32(cpu(texels) + 4 * i, 0xFFFFFFFFu);
    const uint32_t record = heap(0x40, 4);
    wr32(record + 0x2C, texels);
    const uint32_t v = view();

    // Frame 1 issues both tests (two black squares); nothing is read yet.
    ASSERT_NO_FATAL_FAILURE(frame(v, record));
    EXPECT_EQ(quads_.size(), 2u);
    EXPECT_TRUE(sprites().empty());
    EXPECT_EQ(visible(0), 0u);
    EXPECT_EQ(visible(1), 0u);

    // Frames 2 and 3 read the reports of the frame before: all 256 pixels
    // of entry 0's square, none of entry 1's. Entry 0's sprite, 10 pixels
    // wide (0.625 x size 8 either side), at full opacity; none for entry 1.
    for (int f = 2; f <= 3; f++) {
        SCOPED_TRACE(f);
        ASSERT_NO_FATAL_FAILURE(frame(v, record));
        EXPECT_EQ(visible(0), 1u) << "the visible point's sprite";
        EXPECT_EQ(visible(1), 0u) << "the hidden point's sprite";
        const std::vector<Quad> drawn = sprites();
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_EQ(drawn[0].colour, 0xFFFFFFFFu) << std::hex << drawn[0].colour;
        EXPECT_EQ(drawn[0].left, kVisibleX - 5);
        EXPECT_EQ(drawn[0].right, kVisibleX + 5);
        EXPECT_EQ(quads_.size(), 3u) << "two tests and one sprite";
        EXPECT_EQ(pixel(target, static_cast<uint32_t>(kHiddenX), static_cast<uint32_t>(kPointY)), near_pixel);
    }
}

INSTANTIATE_TEST_SUITE_P(WalkModes, MarkPointEndToEnd, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Sync" : "Ring"; });

}  // namespace
}  // namespace vavodo_test
