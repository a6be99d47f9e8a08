// Ten frames of streak weather through the real set-up, storm step, world
// pass and render pass, with only the world's weather record, the game pool,
// the screen flash and the library's draw entries faked.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "../core/core_recorders.h"
#include "guest/scene/render_view.h"
#include "support/guest_call.h"
#include "weather_fixture.h"

using namespace vavodo_test;
using scene::RenderView;

namespace VAVODO_TEST_FILE {
using namespace weather_test;

constexpr float kDt = 1.0f / 30;
constexpr float kArea = 4.0f;  // the spawn area

class WeatherFrames : public WeatherTest {
protected:
    void SetUp() override {
        WeatherTest::SetUp();
        ImagePlanter()
            .f32(0x00171284, kArea).f32(0x00171288, 0.01f).f32(0x0017128C, 9.0f)  // area, interval, speed
            .f32(0x00171290, 0.5f).f32(0x00171294, 0.75f)                         // drop alphas
            .f32(0x00171298, 0.05f).f32(0x0017129C, 0.25f).f32(0x001712A0, 1.0f)  // splashes
            .f32(0x001712A4, 0.5f).f32(0x001712A8, 0.75f).f32(0x001712AC, 1.0f)  // colour
            .f32(StormState::kPhaseLimit, 6.0f);
        // A fixed sequence in [0, 1).
        uint32_t x = 12345;
        for (int i = 0; i < 4000; i++) {
            x = x * 1103515245u + 12345u;
            randoms.push_back((x >> 8) / 16777216.0);
        }
        const std::pair<uint32_t, uint32_t> answers[] = {{0x00043C00, 1}, {0x00043C20, 0}, {0x00043C40, 0}};
        for (const auto& [address, eax] : answers) fake(address, 0, 0).returns_eax(eax);
        fake(0x000E6B50, 0, 1).body([this](const FakeCall& c) { g_eax = heap(c.arg(0)); });
        fake(0x00043F40, 0, 1).body([](const FakeCall& c) {
            wr32(c.arg(0) + 8, vavodo_bits(-1.0f));
            wr32(c.arg(0) + 12, vavodo_bits(1.0f));
            g_eax = c.arg(0);
        });
        fake(0x000E4E00, 0, 2);
        fake(0x0002B680, 4, 1);  // the turn: the identity stays
        flash_ = &fake(0x00021B00, 0, 3);
        fake(0x00043D00, 0, 3).body([this](const FakeCall& c) { ground_.answer(c); });
        fake(0x00043C60, 0, 2).body([](const FakeCall&) { vavodo_fpush(0.0); });
        for (uint32_t a : {0x000E1DE0u, 0x00114AF0u, 0x00116AA0u, 0x00116A40u}) fake(a, 0, 0);
        fake(0x000E2000, 0, 1);

        view_ = heap(RenderView::kBytes);
        wrf(view_ + RenderView::kCameraPosition + 8, 10.0f);
        wrf(view_ + 0x444, 1.0f);  // looking along y
        wrf(view_ + RenderView::kVolume + scene::ViewVolume::kFov, 0.5f);
        wr8(scene::kWeatherDrawSwitch, 1);
    }

    FakeFn& fake(uint32_t address, uint32_t pops, uint32_t args) {
        fakes_.push_back(std::make_unique<FakeFn>(address, pops));
        return fakes_.back()->args(args);
    }

    uint32_t view_ = 0;
    int frame_ = 0;
    AlternateGround ground_{frame_, kDt};
    FakeFn* flash_ = nullptr;
    std::vector<std::unique_ptr<FakeFn>> fakes_;
};

TEST_F(WeatherFrames, TenFramesOfStreaks) {
    GuestCall(0x0004C260).pops(0).result(Result::None).run();
    GuestCall(0x0004D940).pops(0).result(Result::None).run();
    for (frame_ = 0; frame_ < 10; frame_++) {
        GuestCall(0x0004DD10).args({vavodo_bits(1.0f), 0, 0, vavodo_bits(1.0f)}).pops(0).result(Result::Regs).run();
        GuestCall(0x0004D9F0).args({vavodo_bits(kDt)}).pops(0).result(Result::Eax).run();
        GuestCall(0x0004D270).args({vavodo_bits(kDt), view_}).pops(0).result(Result::None).run();
    }
    EXPECT_EQ(flash_->calls.size(), 0u);  // a gentle storm
    const uint32_t drops = rd32(WeatherState::kDrops.used), splashes = rd32(WeatherState::kSplashes.used);
    // Every attempt added its particle (a drop takes five random draws and
    // one ground query, a splash seven draws); a short-lived drop spawned in
    // frame f has aged (9 - f) frames by the end, so those of frames 0 to 6
    // are gone and the splashes all stay.
    const uint32_t spawned = ground_.queries;
    EXPECT_GE(spawned, 30u);
    EXPECT_GE(splashes, 6u);
    EXPECT_EQ(draws, static_cast<int>(5 * spawned + 7 * splashes));
    uint32_t expired = 0;
    for (int f : ground_.short_lived) expired += f <= 6 ? 1 : 0;
    EXPECT_GT(expired, 0u);
    EXPECT_EQ(drops, spawned - expired);
    EXPECT_EQ(drops + rd32(WeatherState::kDrops.free), 1536u);
    EXPECT_EQ(rd32(WeatherState::kDrops.end), rd32(WeatherState::kDrops.base) + 48 * drops);
    uint32_t points = 0;
    for (uint32_t i = 0; i < drops; i++) {
        const uint32_t e = element(WeatherState::kDrops, i);
        // Spawned around the centre 6 ahead of the camera, above it: the
        // jitter spans (u - 0.625) x 4 with the planted half.
        EXPECT_GE(rdf(e), -2.5f);
        EXPECT_LT(rdf(e), 1.5f);
        EXPECT_GE(rdf(e + 4), 6.0f - 2.5f);
        EXPECT_LT(rdf(e + 4), 6.0f + 1.5f);
        EXPECT_GT(rdf(e + 8), 10.0f);
        EXPECT_LE(rdf(e + 0x28), rdf(e + 0x2C));
    }
    for (uint32_t i = 0; i < splashes; i++) points += rd32(element(WeatherState::kSplashes, i) + 0x18);

    DrawRecorder recorder;
    GuestCall(0x0004D890).args({view_}).pops(0).result(Result::None).run();
    ASSERT_EQ(recorder.draws.size(), 2u);
    EXPECT_EQ(recorder.draws[0].count, 2 * drops);
    EXPECT_EQ(recorder.draws[1].count, points);
    const uint32_t streaks = rd32(WeatherState::kStreakBuffer);
    for (uint32_t v = 0; v < 2 * drops; v++) {
        // Red 100, green 150, blue 200 at the planted scale; head alpha 100, tail 150.
        EXPECT_EQ(rd32(streaks + 16 * v + 12), v % 2 ? 0x966496C8u : 0x646496C8u) << v;
    }
}

}  // namespace
