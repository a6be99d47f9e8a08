// End to end: two trail ribbons, a blade's and a projectile's, fed by the
// real feeders over three frames and drawn each frame by the real pass
// through the library, the front end and the software renderer, in
// synchronous and in ring mode. The pass binds vertex shader 39, a program
// of the game image: planted in kind (the position through the four
// constants the pass sets, divided by its w; the colour passed through) and
// created as the game's shader creation does. The last frame's picture must
// show each ribbon where its edge points project through the view (the
// strip's vertices are the fed points scaled by One, the interpolation
// weights summing to One), and dimmer where its points are older.
#include <cmath>

#include "guest/d3d/frontend_walk.h"
#include "guest/d3d/surface_fixture.h"
#include "guest/render/projecting_shader.h"
#include "guest/render/render_state.h"
#include "guest/render/trail_fixtures.h"
#include "guest/render/trails.h"
#include "guest/scene/render_view.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

constexpr uint32_t kW = 128, kH = 96;
constexpr uint32_t kClearColour = 0xFF080C10;
constexpr uint32_t kFrameSeconds = 0x004B8BA0;

constexpr float kOne = 1.25f, kZero = 0.125f;  // roles()
constexpr float kFrame = 0.125f, kPeriod = 0.1f, kFadeOffset = 0.0625f, kLifetime = 1.0f;

// World to pixels, row vectors: x right, y forward (the depth, the camera
// at y = 4, close enough for One's scaling to move the ribbons by pixels),
// z up; 40 pixels per unit at depth 1 about the centre (64, 48); depth 0.5
// everywhere.
constexpr float kWorldToScreen[16] = {40, 0, 0, 0, 64, 48, 0.5f, 1, 0, -40, 0, 0, -256, -192, -2, -4};

// The ribbons' colours as the game packs them (R in the low byte), chosen
// so that One times a channel and One times alpha times the fade stay below
// 256.
constexpr uint32_t kBladeColour = 0x901830C0, kProjectileColour = 0x8020A040;
// The blade: held upright at depth 8, base at Zero and tip at 3 on its y
// axis (world z), moving right; the projectile: its edges 3 along x from it
// at heights 0.5 and 2.5, at depth 12 below the horizon, moving left.
constexpr float kBladeDepth = 8, kBladeHeight = 1, kBladeLength = 3;
constexpr float kProjectileDepth = 12, kProjectileHeight = -4, kProjectileBase = 0.5f, kProjectileTip = 2.5f;
float blade_x(uint32_t frame) { return -6.0f + 4.0f * frame; }
float projectile_x(uint32_t frame) { return 4.0f - 5.0f * frame; }

struct Point {
    double x, y, z;
};
// One edge pair as the feeders compute it from the entity.
struct EdgePair {
    Point base, tip;
};
EdgePair blade_edges(uint32_t frame) {
    return {{blade_x(frame), kBladeDepth, kBladeHeight + kZero},
            {blade_x(frame), kBladeDepth, kBladeHeight + kBladeLength}};
}
EdgePair projectile_edges(uint32_t frame) {
    const double x = projectile_x(frame) + 3.0;
    return {{x, kProjectileDepth, kProjectileHeight + kProjectileBase},
            {x, kProjectileDepth, kProjectileHeight + kProjectileTip}};
}
Point mix(const Point& a, const Point& b, double s) {
    return {a.x + (b.x - a.x) * s, a.y + (b.y - a.y) * s, a.z + (b.z - a.z) * s};
}

// Where the strip puts a fed point: scaled by One, through the view.
struct Pixel {
    double x, y;
};
Pixel drawn_at(const Point& p) {
    const double v[4] = {kOne * p.x, kOne * p.y, kOne * p.z, 1.0};
    double out[4] = {0, 0, 0, 0};
    for (uint32_t j = 0; j < 4; j++)
        for (uint32_t i = 0; i < 4; i++) out[j] += v[i] * kWorldToScreen[4 * i + j];
    return {out[0] / out[3], out[1] / out[3]};
}

uint32_t channel(uint32_t pixel, uint32_t shift) { return (pixel >> shift) & 0xFF; }

class TrailPictureEndToEnd : public CreatedDeviceWalk<D3DSurfaceTest, 0x5E7A0000u> {
protected:
    void SetUp() override {
        CreatedDeviceWalk::SetUp();
        ImagePlanter()
            .roles()
            .f32(render::kTrailPeriod, kPeriod)
            .f32(render::kTrailFadeOffset, kFadeOffset)
            .f32(render::kTrailLifetimeCap, 4.0f);
        // Lagrange's rules at their own nodes: the strip then runs through
        // the fed points (scaled by One) and the picture can be foretold.
        plant_trail_rules({{0.0f, 1.0f}, {0.0f, 0.5f, 1.0f}, {0.0f, 1.0f / 3, 2.0f / 3, 1.0f}}, 1.0);
        wrf(kFrameSeconds, kFrame);
        wr8(render::kTrailFeedEnabled, 1);
        wr8(render::kTrailsEnabled, 1);
        blade_ = entity(0x0B1ADE);
        projectile_ = entity(0x0A220);
        view_ = heap(scene::RenderView::kBytes, 16);
        for (uint32_t e = 0; e < 16; e++) wrf(view_ + scene::RenderView::kWorldToScreen + 4 * e, kWorldToScreen[e]);
    }

    // The device, the target bound and shader 39 created; the cache holds
    // another shader.
    void prepare() {
        create_for_walk();
        target_ = bound_target(kW, kH).colour;
        plant_projecting_shader([this](uint32_t n) { return heap(n); });
        wr32(render::kVsCurrent, 0);
    }

    uint32_t entity(uint32_t id) {
        const uint32_t e = heap(0x300);
        plant_trail_owner(e, heap(0x200), id, 5);  // not a type the reserved records serve
        return e;
    }

    // A frame: the target cleared (depth to 0: the game's depth test is
    // "greater or equal"), both ribbons fed, the pass run.
    void frame(uint32_t f) {
        GuestCall(0x00118A90).args({0, 0, 0xF3, kClearColour, vavodo_bits(0.0f), 0}).pops(24).run();
        place_trail_owner(blade_, blade_x(f), kBladeDepth, kBladeHeight);
        place_trail_owner(projectile_, projectile_x(f), kProjectileDepth, kProjectileHeight);
        GuestCall(0x00024500)
            .args({blade_, kBladeColour, vavodo_bits(kLifetime), vavodo_bits(kBladeLength)})
            .pops(0)
            .result(Result::None)
            .run();
        GuestCall(0x000247F0)
            .args({projectile_, kProjectileColour, vavodo_bits(kLifetime), vavodo_bits(kProjectileBase),
                   vavodo_bits(kProjectileTip), 0})
            .pops(0)
            .result(Result::None)
            .run();
        GuestCall(0x00024C80).args({view_, 0}).pops(0).result(Result::None).run();
    }

    uint32_t at(const Pixel& p, double dx = 0, double dy = 0) const {
        const auto round = [](double v) { return static_cast<uint32_t>(std::lround(v)); };
        return pixel(target_, round(p.x + dx), round(p.y + dy));
    }

    // A ribbon's outline on the screen: lit just inside its newest edge
    // pair and along its top and bottom edges between the newest two
    // pairs, the clear colour just outside them. `away` is the screen
    // direction from the ribbon across its newest edge.
    void expect_outline(const char* name, const EdgePair& newest, const EdgePair& previous, double away) {
        SCOPED_TRACE(name);
        const Pixel edge = drawn_at(mix(newest.base, newest.tip, 0.5));
        EXPECT_NE(at(edge, -2.5 * away), kClearColour) << "inside the newest edge at " << edge.x;
        EXPECT_EQ(at(edge, 2.5 * away), kClearColour) << "beyond the newest edge at " << edge.x;
        const Pixel tip = drawn_at(mix(newest.tip, previous.tip, 0.5));
        const Pixel base = drawn_at(mix(newest.base, previous.base, 0.5));
        EXPECT_NE(at(tip, 0, 2.5), kClearColour) << "below the tip edge at " << tip.y;
        EXPECT_EQ(at(tip, 0, -2.5), kClearColour) << "above the tip edge at " << tip.y;
        EXPECT_NE(at(base, 0, -2.5), kClearColour) << "above the base edge at " << base.y;
        EXPECT_EQ(at(base, 0, 2.5), kClearColour) << "below the base edge at " << base.y;
    }

    uint32_t target_ = 0, blade_ = 0, projectile_ = 0, view_ = 0;
};

TEST_P(TrailPictureEndToEnd, RibbonsWhereTheirEdgesProjectFadingWithAge) {
    prepare();
    for (uint32_t f = 0; f < 3; f++) frame(f);
    ASSERT_NO_FATAL_FAILURE(execute());

    // Frame 2 draws each ribbon from its newest edge pair (frame 2's) back
    // to its oldest (frame 0's), the blade's newest end on the right, the
    // projectile's on the left.
    expect_outline("blade", blade_edges(2), blade_edges(1), 1.0);
    expect_outline("projectile", projectile_edges(2), projectile_edges(1), -1.0);
    for (const Pixel& far : {Pixel{2, 2}, Pixel{4, 90}, Pixel{124, 4}, Pixel{124, 90}})
        EXPECT_EQ(at(far), kClearColour) << far.x << ", " << far.y;

    // The fade: a segment's samples take the age of the newer point that
    // starts it (0.125 for the newest point, 0.25 for the one before, after
    // the pass's own update), alpha = One x A x (One - (age + offset) /
    // lifetime); the projectile's colour is the same at every vertex, added
    // at that alpha over the clear colour. The blade's, along its tip, falls
    // the same way.
    auto alpha = [](double a, double age) {
        return std::trunc(a * kOne * (kOne - (age + kFadeOffset) / kLifetime));
    };
    const EdgePair newest = projectile_edges(2), previous = projectile_edges(1), oldest = projectile_edges(0);
    const Point middle[2] = {mix(mix(newest.base, newest.tip, 0.5), mix(previous.base, previous.tip, 0.5), 0.5),
                             mix(mix(previous.base, previous.tip, 0.5), mix(oldest.base, oldest.tip, 0.5), 0.3)};
    const double ages[2] = {kFrame, 2 * kFrame};
    const uint32_t shifts[3] = {16, 8, 0};
    // The packed colour's R, G and B bytes, each taken One times.
    const double colour[3] = {std::trunc(channel(kProjectileColour, 0) * kOne),
                              std::trunc(channel(kProjectileColour, 8) * kOne),
                              std::trunc(channel(kProjectileColour, 16) * kOne)};
    for (uint32_t s = 0; s < 2; s++) {
        const uint32_t got = at(drawn_at(middle[s]));
        for (uint32_t c = 0; c < 3; c++) {
            const double want =
                channel(kClearColour, shifts[c]) + colour[c] * alpha(channel(kProjectileColour, 24), ages[s]) / 255.0;
            EXPECT_NEAR(channel(got, shifts[c]), want, 3.0) << "segment " << s << " channel " << c << std::hex
                                                            << " pixel " << got;
        }
    }
    const EdgePair blade[3] = {blade_edges(2), blade_edges(1), blade_edges(0)};
    const uint32_t blade_newer = at(drawn_at(mix(mix(blade[0].tip, blade[1].tip, 0.5), blade[0].base, 0.1)));
    const uint32_t blade_older = at(drawn_at(mix(mix(blade[1].tip, blade[2].tip, 0.3), blade[1].base, 0.1)));
    EXPECT_GT(channel(blade_newer, 16), channel(blade_older, 16) + 10)
        << std::hex << blade_newer << " newer, " << blade_older << " older";
    EXPECT_GT(channel(blade_older, 16), channel(kClearColour, 16) + 10) << std::hex << blade_older;
}

INSTANTIATE_TEST_SUITE_P(WalkModes, TrailPictureEndToEnd, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Sync" : "Ring"; });

}  // namespace
}  // namespace vavodo_test
