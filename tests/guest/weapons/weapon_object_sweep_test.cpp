// The weapon object's hit sweep: the mesh set's corners at and off the
// unit scale, one and two shapes, the model's reach box with its cap, the
// model's point block, and the modes that only keep the result word.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "guest/weapons/weapon_object.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_snapshot.h"
#include "support/image_planter.h"
#include "weapon_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace weapon_object;

// The guest stack's range. A guest call writes there as it runs, so the snapshot comparisons leave
// it out.
const uint32_t kStack[2] = {0x0119F000, 0x011A0000};
// The word a rebuild copies to kSceneExtent. object() plants 0x5EED here and 0x0111 there, so the
// copy shows.
const uint32_t kResult = kSweep + 0x12C;

// Puts fakes in place of the sweep's callees. shape_ and segment_ both append the points they are
// handed to arrays_, so arrays_[0] and arrays_[1] are the two corner sets in call order, whichever
// of the two took the second.
class WeaponSweep : public WeaponBench {
protected:
    void SetUp() override {
        WeaponBench::SetUp();
        corners_ = std::make_unique<FakeFn>(0x0003DA30, 4);
        // Component k of corner i is i + k, with w at 1: corner 7 is (7, 8, 9, 1), stored at a
        // 16-byte stride.
        corners_->body([](const FakeCall& c) {
            for (uint32_t i = 0; i < 8; i++)
                for (uint32_t k = 0; k < 4; k++) wrf(c.arg(0) + 16 * i + 4 * k, k == 3 ? 1.0f : float(i + k));
        });
        scale_ = std::make_unique<FakeFn>(0x0003D980, 0);
        scale_->body([this](const FakeCall&) { vavodo_fpush(scale_value_); });
        // M x v as the test's own matrix: v + (100, 200, 300, 0).
        transform_ = std::make_unique<FakeFn>(0x000FF200, 12);
        transform_->body([](const FakeCall& c) {
            const float add[4] = {100, 200, 300, 0};
            for (uint32_t k = 0; k < 4; k++) wrf(c.arg(0) + 4 * k, rdf(c.arg(1) + 4 * k) + add[k]);
            g_eax = c.arg(0);
        });
        shape_ = std::make_unique<FakeFn>(0x0006B020, 4);
        // The floats are copied while the call runs, so later writes to that guest memory can't
        // change what the test compares.
        shape_->body([this](const FakeCall& c) { arrays_.push_back(read(c.arg(0))); });
        segment_ = std::make_unique<FakeFn>(0x0006A3F0, 4);
        segment_->body([this](const FakeCall& c) { arrays_.push_back(read(c.arg(0))); });
        box_ = std::make_unique<FakeFn>(0x0006A1F0, 24);
        box_->args(6);
        reach_ = std::make_unique<FakeFn>(0x000263F0, 0);
        reach_->body([this](const FakeCall&) { vavodo_fpush(reach_value_); });
        // The scale is compared with the first value, which makes 1.25 the unit scale here; the
        // second is the cap on the model's reach.
        ImagePlanter().f32(kFadeStart, 1.25f).f32(0x00170444, 3.5f);
    }
    void TearDown() override {
        // The fakes go before the base fixture is torn down, in the reverse order of SetUp.
        for (auto* f : {&corners_, &scale_, &transform_, &shape_, &segment_, &box_, &reach_}) f->reset();
        WeaponBench::TearDown();
    }
    // Reads eight points of four floats; component k of point i is at index 4 * i + k.
    static std::vector<float> read(uint32_t points) {
        std::vector<float> v;
        for (uint32_t i = 0; i < 32; i++) v.push_back(rdf(points + 4 * i));
        return v;
    }
    uint32_t object(uint32_t mode, uint32_t kind) {
        const uint32_t w = weapon();
        // The draw mode sits from bit 9 up, so mode 3 is 0x600. The old mode is cleared first, and
        // the other flags stay as weapon() left them.
        wr32(w + kFlags, (rd32(w + kFlags) & ~flag::kDrawMode) | (mode << 9));
        wr32(w + kSweepKind, kind);
        wr32(w + kResult, 0x5EED);
        wr32(w + kSceneExtent, 0x0111);
        return w;
    }
    void rebuild(uint32_t w) { GuestCall(0x00091200).ecx(w).pops(0).result(Result::None).run(); }
    std::unique_ptr<FakeFn> corners_, scale_, transform_, shape_, segment_, box_, reach_;
    std::vector<std::vector<float>> arrays_;
    double scale_value_ = 1.25, reach_value_ = 1.0;
};

TEST_F(WeaponSweep, MeshCornersAtTheUnitScaleGiveTwoEqualArrays) {
    const uint32_t w = object(0, 1);
    wr32(w + kMeshSet, heap(0x200));
    rebuild(w);
    ASSERT_EQ(arrays_.size(), 2u);
    EXPECT_EQ(arrays_[0], arrays_[1]);
    EXPECT_EQ(arrays_[0][0], 100.0f);
    EXPECT_EQ(arrays_[0][4 * 7 + 2], 7.0f + 2 + 300);
    EXPECT_EQ(shape_->calls.size(), 1u);
    EXPECT_EQ(segment_->calls.size(), 1u) << "the single sweep's second test";
    EXPECT_EQ(shape_->calls[0].ecx, w + kSweep);
    // One call per corner, not sixteen: at the unit scale the second array comes from the first
    // without a second transform.
    EXPECT_EQ(transform_->calls.size(), 8u);
    EXPECT_EQ(rd32(w + kSceneExtent), 0x5EEDu);
}

TEST_F(WeaponSweep, ScaledCornersAndTwoShapes) {
    // Only a scale equal to 1.25 skips the scaling. The next float above it must scale, and so
    // must NaN, which compares equal to nothing.
    for (double s : {2.0, static_cast<double>(std::nextafter(1.25f, 2.0f)), double(NAN)}) {
        arrays_.clear();
        shape_->calls.clear();
        segment_->calls.clear();
        scale_value_ = s;
        const uint32_t w = object(0, 3);
        wr32(w + kMeshSet, heap(0x200));
        rebuild(w);
        ASSERT_EQ(arrays_.size(), 2u);
        EXPECT_EQ(shape_->calls.size(), 2u) << "kind 3: the shape test twice";
        EXPECT_EQ(segment_->calls.size(), 0u);
        EXPECT_EQ(arrays_[0][4 * 3 + 1], 3.0f + 1 + 200);
        if (std::isnan(s)) {
            EXPECT_TRUE(std::isnan(arrays_[1][4 * 3 + 1]));
        } else {
            // Scaling comes before the transform: corner 3's y is 4, so a scale of 2 gives 4 * 2 +
            // 200 = 208, not 408.
            EXPECT_EQ(arrays_[1][4 * 3 + 1], vavodo_f32(4.0 * s) + 200) << s;
            EXPECT_EQ(arrays_[1][3], vavodo_f32(1.0 * s)) << "w scaled too";
        }
    }
}

TEST_F(WeaponSweep, ModelReachBoxCapped) {
    // Pairs of the reach returned and the radius expected: 3.5 sits on the cap and passes, 9 is
    // cut down to it.
    for (auto [reach, r] : {std::pair<double, float>{1.0, 1.0f}, {3.5, 3.5f}, {9.0, 3.5f}}) {
        box_->calls.clear();
        reach_value_ = reach;
        const uint32_t w = object(1, 1), node = heap(0x1B0);
        wr32(w + kModelNode, node);
        wrf(w + game_object::kPosition, 10.0f);
        wrf(w + game_object::kPosition + 4, 20.0f);
        wrf(w + game_object::kPosition + 8, 30.0f);
        rebuild(w);
        ASSERT_EQ(box_->calls.size(), 2u);
        EXPECT_EQ(box_->calls[0].ecx, w + kSweep);
        EXPECT_EQ(box_->calls[1].ecx, w + 0x170);
        // The box is centred on the position in x and y but starts at its z: radius 3.5 gives 6.5
        // to 13.5, 16.5 to 23.5 and 30 to 37.
        const float want[6] = {10 - r, 10 + r, 20 - r, 20 + r, 30, 30 + 2 * r};
        for (uint32_t c = 0; c < 2; c++)
            for (uint32_t k = 0; k < 6; k++) EXPECT_EQ(box_->calls[c].arg(k), float_bits(want[k])) << reach << k;
        EXPECT_EQ(reach_->calls.back().ecx, node);
        EXPECT_EQ(rd32(w + kSceneExtent), 0x5EEDu);
    }
}

TEST_F(WeaponSweep, ModelPointBlockOfOnePart) {
    FakeFn set(0x00026640, 0), block(0x00025540, 4), pose(0x00026650, 4), apply(0x0002F710, 8);
    const uint32_t points = heap(8 * 12), part = heap(128), anim_set = heap(16);
    // Packed points of three floats, so point 2 is (6, 7, 8).
    for (uint32_t i = 0; i < 24; i++) wrf(points + 4 * i, float(i));
    set.returns_eax(anim_set);
    pose.returns_eax(part);
    uint16_t count = 1;
    // The part count goes back through the argument as a 16-bit word and the point block in eax.
    // count is captured by reference, so the loop below can change it.
    block.body([&](const FakeCall& c) {
        wr16(c.arg(0), count);
        g_eax = points;
    });
    apply.body([](const FakeCall& c) {
        for (uint32_t k = 0; k < 4; k++) wrf(c.arg(0) + 4 * k, rdf(c.arg(1) + 4 * k) * 2.0f);
        g_eax = c.arg(0);
    });
    const uint32_t w = object(1, 3), node = heap(0x1B0);
    wr32(w + kModelNode, node);
    rebuild(w);
    EXPECT_EQ(block.calls[0].ecx, anim_set);
    EXPECT_EQ(pose.calls[0].ecx, node);
    EXPECT_EQ(pose.calls[0].arg(0), 0u);
    ASSERT_EQ(apply.calls.size(), 8u);
    EXPECT_EQ(apply.calls[0].ecx, part);
    ASSERT_EQ(arrays_.size(), 2u);
    EXPECT_EQ(arrays_[0], arrays_[1]);
    EXPECT_EQ(arrays_[0][4 * 2 + 0], 12.0f) << "point 2's x, at the 12-byte stride, doubled";
    // The packed points carry no w, so 2 shows that a w of 1 was supplied before the doubling.
    EXPECT_EQ(arrays_[0][4 * 2 + 3], 2.0f);
    EXPECT_EQ(rd32(w + kSceneExtent), 0x5EEDu);
    // Any other part count: the record left, the result kept all the same.
    for (uint16_t n : {uint16_t(0), uint16_t(2)}) {
        count = n;
        arrays_.clear();
        const uint32_t w2 = object(1, 3);
        wr32(w2 + kModelNode, node);
        rebuild(w2);
        EXPECT_TRUE(arrays_.empty()) << n;
        EXPECT_EQ(rd32(w2 + kSceneExtent), 0x5EEDu);
    }
}

TEST_F(WeaponSweep, OtherModesKeepOnlyTheResult) {
    for (uint32_t mode : {1u, 2u, 3u}) {
        const uint32_t w = object(mode, 1);
        wr32(w + kMeshSet, heap(0x200));
        GuestSnapshot before;
        rebuild(w);
        // Outside the stack, the result word's copy is the one change allowed. Mode 1 belongs here
        // because the test plants no model node.
        EXPECT_EQ(before.changes({{kStack[0], kStack[1]}, {w + kSceneExtent, w + kSceneExtent + 4}}, false), "")
            << mode;
        EXPECT_EQ(rd32(w + kSceneExtent), 0x5EEDu);
    }
    // Mode 0 with no mesh set doesn't even copy the result, so kSceneExtent is not excused below.
    const uint32_t w = object(0, 1);
    GuestSnapshot before;
    rebuild(w);
    EXPECT_EQ(before.changes({{kStack[0], kStack[1]}}, false), "") << "mode 0 without a set: nothing";
    EXPECT_TRUE(arrays_.empty());
}

}  // namespace
