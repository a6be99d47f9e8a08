// Trails over three frames, the real routines from feeder to strip: a blade
// and a projectile fed once a frame, each normal pass ageing them (a point
// falls due every frame) and drawing both as one strip. The strip runs from
// each ribbon's newest edge pair back to its oldest, the second ribbon
// joined to the first, its alpha falling with the age of the points. The
// library's state calls and the draw are fakes; the image constants are
// planted at natural values (One 1.0, Zero 0.0) so that the strip's
// vertices are the fed positions themselves.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "guest/core/call_order.h"
#include "guest/render/pass_state_fakes.h"
#include "guest/render/trail_fixtures.h"
#include "guest/render/trails.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;
using render::TrailPoint;
using render::TrailRecord;
using render::TrailRecords;
using render::TrailVertex;
using render::TrailVertexBuffer;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kFrameSeconds = 0x004B8BA0;
constexpr float kFrame = 0.125f, kPeriod = 0.1f, kFadeOffset = 0.05f, kLifetime = 1.0f;

struct Vertex {
    float x, y, z;
    uint32_t colour;
};

class TrailFrames : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        // One and Zero at the image's values: the strip's vertices are then
        // the fed points themselves, not scaled by One squared.
        ImagePlanter::natural().roles();
        ImagePlanter()
            .f32(render::kTrailPeriod, kPeriod)
            .f32(render::kTrailFadeOffset, kFadeOffset)
            .f32(render::kTrailLifetimeCap, 4.0f)
            .f32(kFrameSeconds, kFrame);
        plant_trail_rules({{0.0f, 1.0f}, {0.0f, 0.5f, 1.0f}, {0.0f, 1.0f / 3, 2.0f / 3, 1.0f}}, 1.0);
        wr8(render::kTrailFeedEnabled, 1);
        wr8(render::kTrailsEnabled, 1);
        state_ = std::make_unique<PassStateFakes>(calls_);
        calls_.fake(0x00116AA0, 0);
        calls_.fake(0x00114AF0, 0);
        draw_ = &calls_.fake(0x001181A0, 16, 0, [this](const FakeCall& c) {
            strip_.clear();
            for (uint32_t i = 0; i < c.arg(1); i++) {
                const uint32_t v = c.arg(2) + TrailVertex::kBytes * i;
                strip_.push_back({rdf(v), rdf(v + 4), rdf(v + 8), rd32(v + TrailVertex::kColour)});
            }
        });
        blade_ = entity(0x0B1ADE, 17);
        projectile_ = entity(0x0A220, 29);
        view_ = heap(0x6F0, 16);
    }

    uint32_t entity(uint32_t id, int32_t holder_type) {
        const uint32_t e = heap(0x300);
        plant_trail_owner(e, heap(0x200), id, holder_type);
        return e;
    }

    void frame(uint32_t f) {
        place_trail_owner(blade_, 10.0f * f, 5.0f, 0.0f);
        place_trail_owner(projectile_, 0.0f, -4.0f * f, 8.0f);
        GuestCall(0x00024500)
            .args({blade_, 0xFF1020E0, vavodo_bits(kLifetime), vavodo_bits(2.0f)})
            .pops(0)
            .result(Result::None)
            .run();
        GuestCall(0x000247F0)
            .args({projectile_, 0x80FFFFFF, vavodo_bits(kLifetime), vavodo_bits(1.0f), vavodo_bits(3.0f), 0})
            .pops(0)
            .result(Result::None)
            .run();
        GuestCall(0x00024C80).args({view_, 0}).pops(0).result(Result::None).run();
    }

    CallOrder calls_;
    std::unique_ptr<PassStateFakes> state_;
    FakeFn* draw_ = nullptr;
    std::vector<Vertex> strip_;
    uint32_t blade_ = 0, projectile_ = 0, view_ = 0;
};

TEST_F(TrailFrames, TwoRibbonsFedAndDrawnOverThreeFrames) {
    for (uint32_t f = 0; f < 3; f++) frame(f);
    ASSERT_EQ(draw_->calls.size(), 3u);
    // Neither holder is of type 1 or 2: records 3 and 4.
    const uint32_t blade = TrailRecords::record(3), projectile = TrailRecords::record(4);
    ASSERT_EQ(rd32(blade + TrailRecord::kOwner), 0x0B1ADEu);
    ASSERT_EQ(rd32(projectile + TrailRecord::kOwner), 0x0A220u);
    EXPECT_EQ(rd32(blade + TrailRecord::kCount), 4u) << "two points, then one appended in frames 1 and 2";
    EXPECT_EQ(rd32(projectile + TrailRecord::kCount), 4u);
    EXPECT_EQ(rd32(render::kTrailLiveCount), 2u);
    EXPECT_EQ(draw_->calls[0].arg(1), 23u + 1 + 23) << "frame 0: two points each";
    EXPECT_EQ(draw_->calls[1].arg(1), 45u + 1 + 45) << "frame 1: three points each";
    // Four points: 33 samples, 67 vertices each, and the join.
    ASSERT_EQ(strip_.size(), 67u + 1 + 67);

    // The newest sample sits on the newest edge pair (frame 2): the blade's
    // tip (20, 5, 2) and base (20, 5, 0), the projectile's tip (3, -8, 11)
    // and base (3, -8, 9); the last sample on the first pair (frame 0).
    auto near = [](const Vertex& v, float x, float y, float z) {
        EXPECT_NEAR(v.x, x, 1e-4);
        EXPECT_NEAR(v.y, y, 1e-4);
        EXPECT_NEAR(v.z, z, 1e-4);
    };
    near(strip_[0], 20.0f, 5.0f, 2.0f);
    near(strip_[2], 20.0f, 5.0f, 0.0f);
    near(strip_[65], 0.0f, 5.0f, 2.0f);
    near(strip_[66], 0.0f, 5.0f, 0.0f);
    near(strip_[68], 3.0f, -8.0f, 11.0f);
    near(strip_[70], 3.0f, -8.0f, 9.0f);
    near(strip_[133], 3.0f, 0.0f, 11.0f);
    near(strip_[134], 3.0f, 0.0f, 9.0f);
    // Joins: the blade's last vertex repeated, the projectile's first twice.
    for (uint32_t i : {1u, 67u, 69u}) {
        EXPECT_EQ(strip_[i].x, strip_[i - 1].x) << i;
        EXPECT_EQ(strip_[i].z, strip_[i - 1].z) << i;
        EXPECT_EQ(strip_[i].colour, strip_[i - 1].colour) << i;
    }
    // Fade: 255 x (1 - (age + 0.05)) with the ages 0.125, 0.25 and 0.375
    // of points 3, 2 and 1, at the first sample of each segment; never
    // rising along the strip.
    EXPECT_EQ(strip_[0].colour, 0xD2E02010u) << "alpha 210, then R, G, B of the blade";
    EXPECT_EQ(strip_[23].colour >> 24, 178u);
    EXPECT_EQ(strip_[45].colour >> 24, 146u);
    EXPECT_EQ(strip_[2].colour >> 24, 20u) << "edge a: alpha / 10 = 25, faded";
    for (uint32_t i = 3; i + 2 < 67; i += 2) EXPECT_LE(strip_[i + 2].colour >> 24, strip_[i].colour >> 24) << i;
    EXPECT_EQ(strip_[68].colour, 0x69FFFFFFu) << "the projectile: alpha 128 x 0.825";
}

}  // namespace
