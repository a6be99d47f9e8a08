// The model's world box (unset box: the default standing on the offset
// point; offset 0: at the node position, w included) and its radius (the
// diagonal alone; the default for an unset box; a NaN minimum measured).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include "guest/anim/model_layout.h"
#include "model_builder.h"
#include "runtime/vavodo.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;
namespace m = anim::model;

namespace VAVODO_TEST_FILE {

constexpr float kK = 1.5f, kUnset = 1234.0f;  // planted

class ModelBounds : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter().roles().f32(0x170764, kK).f32(0x170768, kUnset);
        bench_ = std::make_unique<ModelBench>(heap(0x2000), 0x2000);
        model_ = bench_->bare_model();
        node_ = bench_->bare_node(model_);
        put_anim_vec4(node_ + anim::node::kPosition, {10, 20, 30, 2});
        lo_ = heap(16);
        hi_ = heap(16);
        offset_ = heap(16);
        put_anim_vec4(offset_, {-1, -2, -3, 0.5f});
    }
    void box(AnimVec4 lo, AnimVec4 hi) {
        put_anim_vec4(model_ + m::kBoundsMin, lo);
        put_anim_vec4(model_ + m::kBoundsMax, hi);
    }
    void expect4(uint32_t p, AnimVec4 v) {
        EXPECT_EQ(rdf(p), v.x);
        EXPECT_EQ(rdf(p + 4), v.y);
        EXPECT_EQ(rdf(p + 8), v.z);
        EXPECT_EQ(rdf(p + 12), v.w);
    }
    GuestCallResult world_box(uint32_t offset) {
        return GuestCall(0x000262B0).ecx(node_).args({lo_, hi_, offset}).pops(12).result(Result::EaxEdx).run();
    }
    double radius() { return GuestCall(0x000263F0).ecx(node_).pops(0).result(Result::X87).run().st0; }

    std::unique_ptr<ModelBench> bench_;
    uint32_t model_ = 0, node_ = 0, lo_ = 0, hi_ = 0, offset_ = 0;
};

TEST_F(ModelBounds, WorldBox) {
    box({-1, -1, 0, 1}, {1, 2, 3, 1});
    GuestCallResult r = world_box(0);
    EXPECT_EQ(r.eax, lo_);
    EXPECT_EQ(r.edx, hi_);
    expect4(lo_, {9, 19, 30, 3});  // at the node position, its w added too
    expect4(hi_, {11, 22, 33, 3});
    world_box(offset_);
    expect4(lo_, {-2, -3, -3, 1.5f});
    expect4(hi_, {0, 0, 0, 1.5f});
    // Unset (the minimum's x 0x7F7FFFFF): the default box standing on the offset point.
    wr32(model_ + m::kBoundsMin, m::kFltMax);
    world_box(offset_);
    expect4(lo_, {-kK - 1, -kK - 2, -3, 1.5f});
    expect4(hi_, {kK - 1, kK - 2, kK + kK - 3, 1.5f});
    // The largest float below it is an ordinary box.
    wr32(model_ + m::kBoundsMin, m::kFltMax - 1);
    world_box(0);
    EXPECT_EQ(rdf(lo_ + 8), 30.0f);
    EXPECT_EQ(rdf(lo_ + 4), 19.0f);
}

TEST_F(ModelBounds, Radius) {
    box({1, 2, 3, 100}, {4, 6, 15, -7});  // diagonal (3, 4, 12): 13; w ignored
    EXPECT_EQ(radius(), 0.625 * 13.0);     // 0x18AC34 through roles()
    box({kUnset, 0, 0, 0}, {5, 5, 5, 5});
    EXPECT_EQ(radius(), double(kK));
    box({std::nextafter(kUnset, 0.0f), 0, 0, 0}, {kUnset, 0, 0, 0});
    EXPECT_GT(radius(), 0.0);
    box({std::numeric_limits<float>::quiet_NaN(), 0, 0, 0}, {0, 0, 0, 0});
    EXPECT_TRUE(std::isnan(radius()));
}

}  // namespace
