// End to end: streak weather set up, ten frames of the storm and the world
// pass, then the weather's render pass through the library and the front
// end, in synchronous and in ring mode. Only the world's weather queries,
// the game pool, the random numbers and the screen flash are faked. The
// streaks draw with vertex shader 39 of the game image, planted in kind.
// The front end must receive the streaks as one line list of the builder's
// vertices, and the software renderer draw them where they project.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "guest/d3d/frontend_walk.h"
#include "guest/d3d/surface_fixture.h"
#include "guest/render/projecting_shader.h"
#include "guest/render/render_state.h"
#include "guest/scene/render_view.h"
#include "gpu/nv2a_state.h"
#include "gpu/sw3d.h"
#include "weather_fixture.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using scene::RenderView;
using scene::StormState;
using scene::WeatherState;

constexpr uint32_t kW = 128, kH = 96;
constexpr uint32_t kClearColour = 0xFF000000;
constexpr float kDt = 1.0f / 30;
constexpr float kCameraHeight = 10.0f;

// World to pixels, row vectors, from the camera at (0, 0, 10) looking along
// y: 40 pixels per unit at depth 1 about the centre (64, 48), z up; depth
// 0.5 everywhere.
constexpr float kWorldToScreen[16] = {40, 0, 0, 0, 64, 48, 0.5f, 1, 0, -40, 0, 0, 0, 40 * kCameraHeight, 0, 0};

struct Pixel {
    double x, y;
};
Pixel projected(float x, float y, float z) {
    const double v[4] = {x, y, z, 1.0};
    double out[4] = {0, 0, 0, 0};
    for (uint32_t j = 0; j < 4; j++)
        for (uint32_t i = 0; i < 4; i++) out[j] += v[i] * kWorldToScreen[4 * i + j];
    return {out[0] / out[3], out[1] / out[3]};
}

double distance_to_segment(const Pixel& p, const Pixel& a, const Pixel& b) {
    const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    const double t = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

uint32_t channel(uint32_t pixel, uint32_t shift) { return (pixel >> shift) & 0xFF; }

// What the front end hands the draw entry for inline vertex arrays: each
// draw's primitive and words. Written by the render thread; read after the
// walk has ended.
struct InlineDraw {
    uint32_t prim;
    std::vector<uint32_t> words;
};
std::vector<InlineDraw>& inline_draws() {
    static std::vector<InlineDraw> draws;
    return draws;
}
void record_inline_draw(int kind) {
    if (kind == 1)
        inline_draws().push_back(
            {s_gpu.prim, std::vector<uint32_t>(s_gpu.inline_words, s_gpu.inline_words + s_gpu.inline_count)});
}

class WeatherPictureEndToEnd : public CreatedDeviceWalk<D3DSurfaceTest, 0x5EA70000u> {
protected:
    FakeFn& fake(uint32_t address, uint32_t pops, uint32_t args) {
        fakes_.push_back(std::make_unique<FakeFn>(address, pops));
        return fakes_.back()->args(args);
    }

    // The device, the target bound, shader 39 created (the cache holding
    // another shader), the weather's image values planted after the
    // creation's own, and the world's answers faked.
    void prepare() {
        create_for_walk();
        target_ = bound_target(kW, kH).colour;
        plant_projecting_shader([this](uint32_t n) { return heap(n); });
        wr32(render::kVsCurrent, 0);
        weather_test::plant_weather_image();
        // Spawn area, drop interval and speed; head and tail alpha; a splash
        // interval no frame reaches; red 1, green 0, blue 0.5.
        ImagePlanter()
            .f32(0x00171284, 4.0f).f32(0x00171288, 0.01f).f32(0x0017128C, 9.0f)
            .f32(0x00171290, 0.5f).f32(0x00171294, 0.75f)
            .f32(0x00171298, 1000.0f).f32(0x0017129C, 0.25f).f32(0x001712A0, 1.0f)
            .f32(0x001712A4, 1.0f).f32(0x001712A8, 0.0f).f32(0x001712AC, 0.5f)
            .f32(StormState::kPhaseLimit, 6.0f);

        // A fixed sequence in [0, 1), counted.
        uint32_t x = 4321;
        for (int i = 0; i < 4000; i++) {
            x = x * 1103515245u + 12345u;
            randoms_.push_back((x >> 8) / 16777216.0);
        }
        fake(0x000F8980, 0, 0).body([this](const FakeCall&) {
            vavodo_fpush(randoms_[draws_ % randoms_.size()]);
            draws_++;
        });
        const std::pair<uint32_t, uint32_t> answers[] = {{0x00043C00, 1}, {0x00043C20, 0}, {0x00043C40, 0}};
        for (const auto& [address, eax] : answers) fake(address, 0, 0).returns_eax(eax);
        // The fall direction: down and a little to the right.
        fake(0x00043F40, 0, 1).body([](const FakeCall& c) {
            const float fall[4] = {0.25f, 0.0f, -1.0f, 1.0f};
            for (uint32_t k = 0; k < 4; k++) wrf(c.arg(0) + 4 * k, fall[k]);
            g_eax = c.arg(0);
        });
        fake(0x000E6B50, 0, 1).body([this](const FakeCall& c) { g_eax = heap(c.arg(0)); });
        flash_ = &fake(0x00021B00, 0, 3);
        fake(0x00043D00, 0, 3).body([this](const FakeCall& c) { ground_.answer(c); });
        fake(0x00043C60, 0, 2).body([](const FakeCall&) { vavodo_fpush(0.0); });

        view_ = heap(RenderView::kBytes, 16);
        wrf(view_ + RenderView::kCameraPosition + 8, kCameraHeight);
        wrf(view_ + 0x444, 1.0f);  // looking along y
        wrf(view_ + RenderView::kVolume + scene::ViewVolume::kFov, 0.5f);
        for (uint32_t e = 0; e < 16; e++) wrf(view_ + RenderView::kWorldToScreen + 4 * e, kWorldToScreen[e]);
    }

    void TearDown() override {
        g_draw_entry_probe = nullptr;
        CreatedDeviceWalk::TearDown();
    }

    // The set-up and ten frames; the drop list's count must be the spawns
    // (one ground query each) minus the expired (a short-lived drop spawned
    // in frame f has aged 9 - f frames at the end: those of frames 0 to 6
    // are gone). Returns the count.
    uint32_t ten_frames() {
        GuestCall(0x0004C260).pops(0).result(Result::None).run();
        GuestCall(0x0004D940).pops(0).result(Result::None).run();
        wr8(scene::kWeatherDrawSwitch, 1);
        for (frame_ = 0; frame_ < 10; frame_++) {
            GuestCall(0x0004DD10).args({vavodo_bits(1.0f), 0, 0, vavodo_bits(1.0f)}).pops(0).result(Result::Regs).run();
            GuestCall(0x0004D9F0).args({vavodo_bits(kDt)}).pops(0).result(Result::Eax).run();
            GuestCall(0x0004D270).args({vavodo_bits(kDt), view_}).pops(0).result(Result::None).run();
        }
        EXPECT_EQ(flash_->calls.size(), 0u);
        const uint32_t drops = rd32(WeatherState::kDrops.used);
        const uint32_t spawned = ground_.queries;
        uint32_t expired = 0;
        for (int f : ground_.short_lived) expired += f <= 6 ? 1 : 0;
        EXPECT_GE(spawned, 30u);
        EXPECT_GT(expired, 0u);
        EXPECT_EQ(drops, spawned - expired);
        EXPECT_EQ(draws_, 5 * spawned);
        EXPECT_EQ(rd32(WeatherState::kSplashes.used), 0u);
        return drops;
    }

    // The target cleared (depth to 0: the game's depth test is "greater or
    // equal"), the weather's render pass run and walked.
    void render() {
        inline_draws().clear();
        g_draw_entry_probe = record_inline_draw;
        GuestCall(0x00118A90).args({0, 0, 0xF3, kClearColour, vavodo_bits(0.0f), 0}).pops(24).run();
        GuestCall(0x0004D890).args({view_}).pops(0).result(Result::None).run();
        ASSERT_NO_FATAL_FAILURE(execute());
        EXPECT_EQ(rd32(render::kVsCurrent), kProjectingShader);
    }

    // The drops' streaks as the builder left them in its buffer, on screen.
    std::vector<std::pair<Pixel, Pixel>> streaks(uint32_t drops) const {
        std::vector<std::pair<Pixel, Pixel>> out;
        const uint32_t buffer = rd32(WeatherState::kStreakBuffer);
        for (uint32_t d = 0; d < drops; d++) {
            const uint32_t v = buffer + 32 * d;
            out.push_back({projected(rdf(v), rdf(v + 4), rdf(v + 8)), projected(rdf(v + 16), rdf(v + 20), rdf(v + 24))});
        }
        return out;
    }

    static bool inside(const Pixel& p, double margin) {
        return p.x >= margin && p.y >= margin && p.x < kW - margin && p.y < kH - margin;
    }

    std::vector<std::unique_ptr<FakeFn>> fakes_;
    std::vector<double> randoms_;
    FakeFn* flash_ = nullptr;
    uint32_t target_ = 0, view_ = 0, draws_ = 0;
    int frame_ = 0;
    weather_test::AlternateGround ground_{frame_, kDt};
};

TEST_P(WeatherPictureEndToEnd, StreaksReachTheFrontEndAsOneLineList) {
    prepare();
    const uint32_t drops = ten_frames();
    render();
    // Two vertices of four words per drop, as the builder left them.
    ASSERT_EQ(inline_draws().size(), 1u);
    EXPECT_EQ(inline_draws()[0].prim, 2u);
    const std::vector<uint32_t>& words = inline_draws()[0].words;
    ASSERT_EQ(words.size(), 8 * drops);
    const uint32_t buffer = rd32(WeatherState::kStreakBuffer);
    for (uint32_t w = 0; w < words.size(); w++) EXPECT_EQ(words[w], rd32(buffer + 4 * w)) << w;
    // The colours: red 200 and blue 100 at the planted scale, head alpha
    // 0.5 and tail alpha 0.75 at theirs.
    for (uint32_t v = 0; v < 2 * drops; v++)
        EXPECT_EQ(words[4 * v + 3], v % 2 ? 0x96C80064u : 0x64C80064u) << v;
}

TEST_P(WeatherPictureEndToEnd, StreaksInTheDropsColourWhereTheyProject) {
    prepare();
    const uint32_t drops = ten_frames();
    render();

    // Every streak well inside the picture shows near its middle; every lit
    // pixel lies on a streak and has the drops' colour: red over blue, no
    // green (red 200, blue 100 at the planted scale, over black).
    const auto lines = streaks(drops);
    uint32_t shown = 0;
    for (const auto& [head, tail] : lines) {
        const Pixel middle = {(head.x + tail.x) / 2, (head.y + tail.y) / 2};
        if (!inside(head, 3) || !inside(tail, 3)) continue;
        bool lit = false;
        for (int dy = -1; dy <= 1; dy++)
            for (int dx = -1; dx <= 1; dx++)
                lit |= pixel(target_, static_cast<uint32_t>(std::lround(middle.x) + dx),
                             static_cast<uint32_t>(std::lround(middle.y) + dy)) != kClearColour;
        EXPECT_TRUE(lit) << "streak from " << head.x << ", " << head.y << " to " << tail.x << ", " << tail.y;
        shown++;
    }
    EXPECT_GE(shown, 5u);
    uint32_t lit_pixels = 0;
    for (uint32_t y = 0; y < kH; y++)
        for (uint32_t x = 0; x < kW; x++) {
            const uint32_t p = pixel(target_, x, y);
            if (p == kClearColour) continue;
            lit_pixels++;
            double nearest = 1e9;
            for (const auto& [head, tail] : lines)
                nearest = std::min(nearest, distance_to_segment({double(x), double(y)}, head, tail));
            EXPECT_LT(nearest, 2.0) << "lit pixel " << x << ", " << y << " off every streak";
            EXPECT_EQ(channel(p, 8), 0u) << std::hex << p << " at " << std::dec << x << ", " << y;
            EXPECT_GT(channel(p, 16), channel(p, 0)) << std::hex << p << " at " << std::dec << x << ", " << y;
            EXPECT_GT(channel(p, 0), 0u) << std::hex << p << " at " << std::dec << x << ", " << y;
        }
    EXPECT_GT(lit_pixels, shown);
}

INSTANTIATE_TEST_SUITE_P(WalkModes, WeatherPictureEndToEnd, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Sync" : "Ring"; });

}  // namespace
}  // namespace vavodo_test
