// The cloud layer pass: nothing without a set; the render states and the
// unbind with no layers; up to three layers drawn in order (a fourth leaves
// the globals after the slots alone); the grid placed on the camera; the
// scroll offsets over frame times with their fold.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "draw_fakes.h"
#include "guest/text/sky.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;
using text::CloudLayer;
using text::CloudLayerSet;
using text::Sky;
using text::SkyConstants;

namespace VAVODO_TEST_FILE {
using namespace text_test;

// Each test runs the real guest pass at 0x0003CDA0 against a planted view and layer set, with the
// library's draw entries replaced by recording fakes. SetUp plants the constants and an identity
// view-projection matrix, so the positions read back from the shader registers are plain world
// coordinates. A test fills the set, calls the pass, then reads the recorded calls and the guest's
// own words. The scroll offsets live in guest globals and carry from one pass to the next, so a
// scroll test writes its starting value first.
constexpr uint32_t kFrameTime = 0x004B8BA0;

class CloudPassTest : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter().roles();  // A = 1.25, B = 0.125
        ImagePlanter().f32(SkyConstants::kE, 3.0f).f32(SkyConstants::kF, 0.5f).f32(SkyConstants::kG, 2.0f);
        fakes_ = std::make_unique<DrawFakes>();
        view_ = heap(0x800);
        wrf(view_ + 4, 2.5f);  // ratio = 1.25 / 2.5 = 0.5
        write_matrix(view_ + 0x570, kIdentity);
        write_matrix(view_ + 0x6B0, translation(10, 20, 30));
        // Both getters are faked to return an address inside the view itself, where SetUp has
        // written the matrices: the camera's at 0x6B0 with its position in the last row, the
        // view-projection at 0x570.
        camera_ = std::make_unique<FakeFn>(0x0004EB10, 0);
        camera_->body([](const FakeCall& c) { g_eax = c.ecx + 0x6B0; });
        vpm_ = std::make_unique<FakeFn>(0x0004EB20, 0);
        vpm_->body([](const FakeCall& c) { g_eax = c.ecx + 0x570; });
        wr32(Sky::kGridVertices, 0x00E40000);
        wr32(Sky::kGridIndices, 0x00E50000);
        ImagePlanter().f32(kFrameTime, 0.0f);
    }
    // Four layers are allocated and filled whatever the count, so a pass that went beyond the
    // count or the cap would find usable data and show up as an extra draw. Direction and speed
    // are not written here; the scrolling tests set them.
    uint32_t set(uint32_t count) {
        const uint32_t s = heap(4 + 32 * 4);
        wr32(s, count);
        for (uint32_t k = 0; k < 4; k++) {
            const uint32_t l = CloudLayerSet::layer(s, k);
            wrf(l + CloudLayer::kSize, 1.0f + k);
            wrf(l + CloudLayer::kHeight, 5.0f);
            wr32(l + CloudLayer::kImage, 0x00E00000 + 0x1000 * k);
        }
        wr32(Sky::kLayerSet, s);
        return s;
    }
    void pass() { GuestCall(0x0003CDA0).args({view_}).run(); }
    std::unique_ptr<DrawFakes> fakes_;
    std::unique_ptr<FakeFn> camera_, vpm_;
    uint32_t view_ = 0;
};

TEST_F(CloudPassTest, NoSetTouchesNothing) {
    wr32(Sky::kLayerSet, 0);
    pass();
    EXPECT_EQ(fakes_->reset.calls.size() + fakes_->states.size() + fakes_->texture.calls.size(), 0u);
}

TEST_F(CloudPassTest, NoLayersStillSetsTheStatesAndUnbinds) {
    set(0);
    pass();
    EXPECT_EQ(fakes_->reset.calls.size(), 1u);
    EXPECT_EQ(fakes_->vertex.calls.at(0).arg(0), 54u);
    // Compared as a whole list, so an added, dropped or reordered state fails.
    const std::vector<std::pair<uint32_t, uint32_t>> states = {{0x40304, 1}, {0x40300, 1}, {0x4033C, 0x204},
                                                               {0x40340, 0}, {0x4035C, 0}, {0x40354, 0x207}};
    EXPECT_EQ(fakes_->states, states);
    EXPECT_EQ(rd32(0x0012447C), 1u);
    EXPECT_EQ(rd32(0x00124480), 1u);
    EXPECT_EQ(rd32(0x00124478), 0x204u);
    EXPECT_EQ(rd32(0x00124474), 0x207u);
    EXPECT_EQ(fakes_->cull_mode, 0u);
    EXPECT_EQ(fakes_->draws.size(), 0u);
    ASSERT_EQ(fakes_->texture.calls.size(), 1u);
    // Stage 0 with a null texture: the unbind comes even when nothing was drawn.
    EXPECT_EQ(fakes_->texture.calls[0].args, (std::vector<uint32_t>{0, 0}));
}

TEST_F(CloudPassTest, LayersInOrderAtMostThree) {
    for (uint32_t count : {1u, 3u, 4u}) {
        SCOPED_TRACE(count);
        // New fakes for each count, since the draws and calls checked below would otherwise pile
        // up from the previous round.
        fakes_ = std::make_unique<DrawFakes>();
        const uint32_t s = set(count);
        // A bit planted beforehand: the later check for 0x11 needs bit 0 added with 0x10 still in
        // place.
        wr32(0x0012418C, 0x10);
        pass();
        EXPECT_EQ(rd32(Sky::kLayerSet), s);
        ASSERT_EQ(fakes_->draws.size(), std::min(count, 3u));
        for (uint32_t k = 0; k < fakes_->draws.size(); k++) {
            const Draw& d = fakes_->draws[k];
            EXPECT_EQ(d.count, 574u);
            EXPECT_EQ(d.stages.at(0), 0x00E00000 + 0x1000 * k + 0x2C);
            // Size s: scale 1.25 + 0.5 s across, (3 + s) x 0.5 up; on the camera, raised by 5.
            const float across = 1.25f + 0.5f * (1.0f + k), up = (3.0f + 1.0f + k) * 0.5f;
            EXPECT_EQ(through(d.regs, 96, {0, 0, 0, 1}), (Vec4{10, 20, 35, 1}));
            EXPECT_EQ(through(d.regs, 96, {1, 1, 1, 1}), (Vec4{10 + across, 20 + across, 35 + up, 1}));
            EXPECT_EQ(through(d.regs, 104, {1, 1, 1, 1}), (Vec4{10 + across, 20 + across, 35 + up, 1}));
        }
        EXPECT_EQ(rd32(0x0012418C) & 0x11, 0x11u);
        EXPECT_EQ(rd32(0x0012419C), 2u);
        EXPECT_EQ(fakes_->stream.calls.at(0).args, (std::vector<uint32_t>{0, 0x00E40000, 28}));
        EXPECT_EQ(fakes_->indices.calls.at(0).args, (std::vector<uint32_t>{0x00E50000, 0}));
        // One load of 32 floats fills registers 100 to 107: the texture matrix at 100 and a second
        // position matrix at 104, which must agree with the one at 96.
        EXPECT_EQ(fakes_->vsn.calls.at(0).ecx, 100u);
        EXPECT_EQ(fakes_->vsn.calls.at(0).arg(0), 32u);
    }
}

TEST_F(CloudPassTest, TextureMatrixAndScroll) {
    const uint32_t s = set(1);
    const uint32_t l = CloudLayerSet::layer(s, 0);
    wrf(Sky::kUScale, 3.0f);
    wrf(Sky::kVScale, 5.0f);
    // Direction 0: sin 0, cos 1: only v moves, by frame time x speed.
    wrf(l + CloudLayer::kDirection, 0.0f);
    wrf(l + CloudLayer::kSpeed, 0.25f);
    // v goes from 0.5 to 0.5 - 0.5 x 0.25 = 0.375, and the draw's registers already hold it, so
    // the scroll is advanced before the matrix is loaded.
    ImagePlanter().f32(kFrameTime, 0.5f);
    wrf(Sky::kUScroll, 0.5f);
    wrf(Sky::kVScroll, 0.5f);
    pass();
    EXPECT_EQ(rdf(Sky::kUScroll), 0.5f);
    EXPECT_EQ(rdf(Sky::kVScroll), 0.375f);
    const Draw& d = fakes_->draws.at(0);
    // T transposed: register 100 is T's first column (3, 0, u, 0), 101 (0, 5, v, 0).
    EXPECT_EQ(d.regs.at(100), (Vec4{3, 0, 0.5f, 0}));
    EXPECT_EQ(d.regs.at(101), (Vec4{0, 5, 0.375f, 0}));
}

// Beyond 1 in size the offset loses its whole part and keeps its sign, in one go however many
// wholes there are: 3.5 becomes 0.5. Exactly 1 or -1 is left. The step is subtracted, so a
// negative frame time raises the offset: 0.75 + 1 x 0.25 = 1.0.
TEST_F(CloudPassTest, FoldOverFrameTimes) {
    ImagePlanter::natural().roles();  // A = 1, B = 0 as the fold's worked numbers
    struct Case {
        const char* name;
        float start, dt, after;
    } cases[] = {
        {"reaches -1.7: folds to -0.7", -1.2f, 2.0f, -0.7f},
        {"reaches 1.0 exactly: not folded", 0.75f, -1.0f, 1.0f},
        {"reaches 2.25: folds to 0.25", 1.75f, -2.0f, 0.25f},
        {"frame time 0: unchanged", 0.5f, 0.0f, 0.5f},
        {"frame time 0 still folds a stored 3.5", 3.5f, 0.0f, 0.5f},
        {"a stored -1.0 exactly stays", -1.0f, 0.0f, -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t s = set(1);
        const uint32_t l = CloudLayerSet::layer(s, 0);
        wrf(l + CloudLayer::kDirection, 0.0f);
        wrf(l + CloudLayer::kSpeed, 0.25f);
        ImagePlanter().f32(kFrameTime, c.dt);
        wrf(Sky::kVScroll, c.start);
        pass();
        // Near, not equal: -1.2 and -0.7 have no exact float form.
        EXPECT_NEAR(rdf(Sky::kVScroll), c.after, 1e-6);
    }
}

}  // namespace
