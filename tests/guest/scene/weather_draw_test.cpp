// The weather's vertex builders and its render pass.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

#include "../core/core_recorders.h"
#include "guest/render/render_state.h"
#include "guest/scene/render_view.h"
#include "support/guest_call.h"
#include "weather_fixture.h"

using namespace vavodo_test;
using render::stage_word;
using scene::RenderView;

namespace VAVODO_TEST_FILE {
using namespace weather_test;

// Checks the weather's drawing at two levels. The vertex tests run the real builders over
// particles planted in the lists and read the vertices back from the guest buffers or from
// DrawRecorder. The render tests fake those builders and the library entries, run the whole pass
// and compare the order of calls, the shaders and the render state words. Both start from empty
// lists and planted image floats, so the expected numbers follow from the fixture's values.
class WeatherVertices : public WeatherTest {
protected:
    void SetUp() override {
        WeatherTest::SetUp();
        streak_weather();
        // The sizes are the builders' limits: 1536 streaks of two 16-byte vertices make 0xC000,
        // 1024 splash points of 20 bytes make 0x5000 and 128 sprites of 20 bytes make 0xA00. The
        // 16 bytes more leave room for a guard word past the end.
        wr32(WeatherState::kStreakBuffer, heap(0xC000 + 16));
        wr32(WeatherState::kSplashBuffer, heap(0x5000 + 16));
        wr32(WeatherState::kSpriteBuffer, heap(0xA00 + 16));
        // Red 1.0, green 0.25, blue 0: 200, 50, 0 at the planted scale.
        wrf(WeatherState::kRed, 1.0f);
        wrf(WeatherState::kGreen, 0.25f);
        wrf(WeatherState::kBlue, 0.0f);
    }

    static void build(uint32_t address) {
        GuestCall(address).args({0x0DEAD000}).pops(0).result(Result::None).run();  // the view is not read
    }

    // pos (1, 2, 3, 1), direction (0.5, 0.25, -1, 0), speed 2, age 1.5.
    static void planted_drop() {
        const uint32_t e = scene::append_element(WeatherState::kDrops);
        const float words[12] = {1, 2, 3, 1, 0.5f, 0.25f, -1, 0, 2, 0, 1.5f, 9};
        for (uint32_t i = 0; i < 12; i++) wrf(e + 4 * i, words[i]);
    }
};

TEST_F(WeatherVertices, StreakHasItsHeadAndTailColours) {
    DrawRecorder draws;
    build(0x0004BC20);
    EXPECT_TRUE(draws.draws.empty());  // an empty list draws nothing

    planted_drop();
    wrf(WeatherState::kDropHeadAlpha, -0.5f);  // -100: the low byte of the negative integer
    wrf(WeatherState::kDropTailAlpha, 1.5f);   // 300: the low byte 0x2C
    build(0x0004BC20);
    ASSERT_EQ(draws.draws.size(), 1u);
    const RecordedDraw& d = draws.draws[0];
    EXPECT_EQ(d.primitive, 2u);
    EXPECT_EQ(d.count, 2u);
    EXPECT_EQ(d.stride, 16u);
    const uint32_t v = rd32(WeatherState::kStreakBuffer);
    // The head is the position plus the direction times speed times age: 1 + 0.5 x 3 = 2.5. The
    // tail lies one whole direction further on, so x is 3.0 and z is -1.0.
    const float head[3] = {2.5f, 2.75f, 0.0f}, tail[3] = {3.0f, 3.0f, -1.0f};  // t = 3
    for (uint32_t i = 0; i < 3; i++) {
        EXPECT_EQ(rdf(v + 4 * i), head[i]);
        EXPECT_EQ(rdf(v + 16 + 4 * i), tail[i]);
    }
    // -100 keeps the low byte 0x9C as its alpha and 300 keeps 0x2C. Neither is clamped, and
    // neither spills into the colour bytes 200, 50 and 0.
    EXPECT_EQ(rd32(v + 12), 0x9CC83200u);
    EXPECT_EQ(rd32(v + 28), 0x2CC83200u);
}

TEST_F(WeatherVertices, SpriteIsOpaqueInTheVertexColour) {
    DrawRecorder draws;
    build(0x0004C0B0);
    EXPECT_TRUE(draws.draws.empty());
    planted_drop();
    wrf(WeatherState::kBlue, 1.28f);  // 255.99
    build(0x0004C0B0);
    ASSERT_EQ(draws.draws.size(), 1u);
    const RecordedDraw& d = draws.draws[0];
    EXPECT_EQ(d.primitive, 1u);
    EXPECT_EQ(d.count, 1u);
    EXPECT_EQ(d.stride, 20u);
    EXPECT_EQ(d.vertices[0].x, 2.5f);
    EXPECT_EQ(d.vertices[0].y, 2.75f);
    EXPECT_EQ(d.vertices[0].z, 0.0f);
    // The recorder's fourth float is named rhw, but in these 20-byte vertices it carries the point
    // size.
    EXPECT_EQ(d.vertices[0].rhw, kSpriteSize);
    // The blue of 255.99 is cut to 0xFF; rounded up to 256 it would not fit the byte. The alpha is
    // 0xFF whatever the drop alphas hold.
    EXPECT_EQ(d.vertices[0].colour, 0xFFC832FFu);
}

TEST_F(WeatherVertices, SplashRingsTurnThreeEighths) {
    DrawRecorder draws;
    build(0x0004BDE0);
    EXPECT_TRUE(draws.draws.empty());
    wrf(WeatherState::kSplashStartAlpha, 0.25f);
    wrf(WeatherState::kSplashAlphaStep, 0.125f);
    // One point: centre (10, 20, 30), age 2, spread 0.5 (radius 1), offset (1, 0, 1).
    push(WeatherState::kSplashes, {vavodo_bits(10), vavodo_bits(20), vavodo_bits(30), vavodo_bits(1), vavodo_bits(2), vavodo_bits(0.5f), 1, vavodo_bits(1), 0,
                                   vavodo_bits(1), vavodo_bits(1)});
    build(0x0004BDE0);
    ASSERT_EQ(draws.draws.size(), 1u);
    // The two sines of the turn have opposite signs. With the offset taken as a row, (1, 0) turns
    // into (-0.7071, -0.7071), which is why x and y both fall below the centre.
    EXPECT_EQ(rd32(WeatherState::kSplashRing + 4), 0xBF350481u);
    EXPECT_EQ(rd32(WeatherState::kSplashRing + 16), 0x3F350481u);
    EXPECT_EQ(rd32(WeatherState::kSplashRingGuard) & 1, 1u);
    const RecordedDraw& d = draws.draws[0];
    EXPECT_EQ(d.primitive, 1u);
    ASSERT_EQ(d.count, 1u);
    const float turn = std::bit_cast<float>(0x3F350481u);  // just short of 1/sqrt(2)
    // The sums with the turn may round in the last bits, so x and y allow for that; z is 30 + 1 x
    // 1 and must be exact.
    EXPECT_FLOAT_EQ(d.vertices[0].x, 10.0f - turn);
    EXPECT_FLOAT_EQ(d.vertices[0].y, 20.0f - turn);
    EXPECT_EQ(d.vertices[0].z, 31.0f);
    EXPECT_EQ(d.vertices[0].rhw, kSplashPointSize);
    // The alpha is the start plus the step times the age, 0.25 + 0.125 x 2 = 0.5, and 0.5 x 200 =
    // 100 is 0x64.
    EXPECT_EQ(d.vertices[0].colour, 0x64C83200u);  // alpha 0.5 x 200

    // 128 splashes of 8 points fill the buffer exactly.
    open_list(WeatherState::kSplashes, 128);
    for (int i = 0; i < 128; i++) push(WeatherState::kSplashes, {0, 0, 0, 0, 0, 0, 8, vavodo_bits(1), 0, vavodo_bits(1)});
    build(0x0004BDE0);
    ASSERT_EQ(draws.draws.size(), 2u);
    EXPECT_EQ(draws.draws[1].count, 1024u);
}

TEST_F(WeatherVertices, BuildersStopAtTheirBuffers) {
    // A used count the set-up never makes: the buffers hold 1536 streaks,
    // 128 sprites and 1024 splash points.
    const struct {
        uint32_t address;
        WeatherList list;
        // Each limit is met exactly and then passed by one. With 9 points a splash, 113 splashes
        // give 1017 points and the next has room for only 7, so the limit counts points and can
        // cut a splash short.
        uint32_t used, points, drawn;
    } cases[] = {
        {0x0004BC20, WeatherState::kDrops, 1536, 0, 2 * 1536}, {0x0004BC20, WeatherState::kDrops, 1537, 0, 2 * 1536},
        {0x0004C0B0, WeatherState::kDrops, 128, 0, 128},       {0x0004C0B0, WeatherState::kDrops, 129, 0, 128},
        {0x0004BDE0, WeatherState::kSplashes, 128, 8, 1024},   {0x0004BDE0, WeatherState::kSplashes, 128, 9, 1024},
        {0x0004BDE0, WeatherState::kSplashes, 129, 8, 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.address << std::dec << " " << c.used << " " << c.points);
        // The list is opened at the count under test, which lets it hold more particles than the
        // buffer has room for.
        open_list(c.list, c.used);
        for (uint32_t i = 0; i < c.used; i++) {
            const uint32_t e = scene::append_element(c.list);
            // Word 0x18 is the point count of a splash but part of the direction in a drop, so it
            // is written only for the splash cases.
            if (c.points) wr32(e + 0x18, c.points);
        }
        const uint32_t guard = rd32(c.address == 0x0004BC20   ? WeatherState::kStreakBuffer
                                    : c.address == 0x0004C0B0 ? WeatherState::kSpriteBuffer
                                                              : WeatherState::kSplashBuffer);
        const uint32_t end = guard + (c.address == 0x0004BC20 ? 0xC000 : c.address == 0x0004C0B0 ? 0xA00 : 0x5000);
        // The word just past the last vertex; one vertex too many would overwrite it.
        wr32(end, 0x5AFE5AFE);
        // A new recorder for each case keeps the draw count at one.
        DrawRecorder draws;
        build(c.address);
        ASSERT_EQ(draws.draws.size(), 1u);
        EXPECT_EQ(draws.draws[0].count, c.drawn);
        EXPECT_EQ(rd32(end), 0x5AFE5AFEu);
    }
}

// The render pass with its builders and library entries faked. The fakes must be in place before
// the pass runs, and their calls are merged into one ordered list, so a test can check the order
// across different entries.
class WeatherRender : public WeatherTest {
protected:
    void SetUp() override {
        WeatherTest::SetUp();
        streak_weather();
        view_ = heap(RenderView::kBytes);
        for (uint32_t i = 0; i < 16; i++) {
            wrf(view_ + RenderView::kWorldToScreen + 4 * i, static_cast<float>(i + 1));
            // Every fifth element is on the diagonal, so projection and screen are plain scales by
            // 2 and 3 and their product is easy to predict. The world matrix above counts from 1
            // to 16 so that a transposition shows.
            wrf(view_ + RenderView::kProjection + 4 * i, i % 5 == 0 ? 2.0f : 0.0f);
            wrf(view_ + RenderView::kScreen + 4 * i, i % 5 == 0 ? 3.0f : 0.0f);
        }
        // All words of stages 0 to 3 start at 0xAB, so a word the pass leaves alone can be told
        // from one it sets.
        for (uint32_t a = stage_word(0, 0); a < stage_word(4, 0); a += 4) wr32(a, 0xAB);
        wr8(scene::kWeatherDrawSwitch, 1);
        fake(0x000E1DE0, 0, 0);
        fake(0x00114AF0, 0, 0);
        fake(0x000E2000, 0, 1);
        fake(0x00116AA0, 0, 0);
        fake(0x00116A40, 0, 0);
        fake(0x00117AD0, 8, 2);
        fake(0x0004BC20, 0, 1);
        // The pointer stays good while the vector grows, because the vector moves only the owning
        // pointers and not the fakes.
        splashes_ = &fake(0x0004BDE0, 0, 1);
        fake(0x0004C0B0, 0, 1);
    }

    FakeFn& fake(uint32_t address, uint32_t pops, uint32_t args) {
        fakes_.push_back(std::make_unique<FakeFn>(address, pops));
        return fakes_.back()->args(args);
    }

    // Every faked call in order, with its registers and arguments.
    std::vector<OrderedCall> calls() const {
        std::vector<MarkedFake> all;
        for (const auto& f : fakes_) all.push_back(MarkedFake(f.get()));
        return calls_in_order(all);
    }
    std::vector<uint32_t> addresses() const {
        std::vector<uint32_t> out;
        for (const OrderedCall& c : calls()) out.push_back(c.address);
        return out;
    }
    void clear() {
        // Forgets the recorded calls but leaves the fakes installed.
        for (auto& f : fakes_) f->calls.clear();
    }

    void pass() { GuestCall(0x0004D890).args({view_}).pops(0).result(Result::None).run(); }

    std::vector<uint32_t> shaders() {
        std::vector<uint32_t> ids;
        for (const OrderedCall& c : calls())
            if (c.address == 0x000E2000) ids.push_back(c.call.arg(0));
        return ids;
    }

    uint32_t view_ = 0;
    std::vector<std::unique_ptr<FakeFn>> fakes_;
    FakeFn* splashes_ = nullptr;
};

TEST_F(WeatherRender, DefaultsBlendingAndMatrixAlways) {
    // Kinds 0 and 1 have the draw switch off, and kind 2 has it on. None of the three may draw.
    const struct {
        uint32_t kind;
        uint8_t draw_switch;
    } cases[] = {{0, 0}, {1, 0}, {2, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        clear();
        wr32(WeatherState::kKind, c.kind);
        wr8(scene::kWeatherDrawSwitch, c.draw_switch);
        // Both lists are filled, so an empty list cannot be the reason that nothing is drawn.
        push(WeatherState::kDrops, {});
        push(WeatherState::kSplashes, {});
        pass();
        // The whole list is compared: any shader or builder call would make it longer.
        EXPECT_EQ(addresses(),
                  (std::vector<uint32_t>{0x000E1DE0, 0x00114AF0, 0x00114AF0, 0x00116AA0}));
        const std::vector<OrderedCall> seen = calls();
        // These entries take their first two arguments in ecx and edx, so the values are found in
        // the registers and not on the stack.
        EXPECT_EQ(seen[1].call.ecx, 0x00040304u);
        EXPECT_EQ(seen[1].call.edx, 1u);
        EXPECT_EQ(seen[2].call.ecx, 0x0004035Cu);
        EXPECT_EQ(seen[2].call.edx, 0u);
        EXPECT_EQ(rd32(render::kBlendEnable), 1u);
        EXPECT_EQ(rd32(render::kDepthWriteEnable), 0u);
        EXPECT_EQ(seen[3].call.ecx, 96u);
        const uint32_t m = seen[3].call.edx;
        EXPECT_EQ(rdf(m + 4), 5.0f);  // transposed: element (0, 1) from (1, 0)
        EXPECT_EQ(rdf(m + 16), 2.0f);
        // Still the planted value: without a draw the stage words are not touched.
        EXPECT_EQ(rd32(stage_word(0, 12)), 0xABu);
    }
}

TEST_F(WeatherRender, StreakWeatherDrawsStreaksThenSplashes) {
    wr32(WeatherState::kKind, 0);
    push(WeatherState::kDrops, {});
    push(WeatherState::kSplashes, {});
    pass();
    EXPECT_EQ(shaders(), (std::vector<uint32_t>{39, 33}));
    const std::vector<uint32_t> a = addresses();
    // The first four calls are the defaults checked in the test above. After them each builder
    // must follow its own shader, and the point scale must be set before the splashes are built.
    EXPECT_EQ(std::vector<uint32_t>(a.begin() + 4, a.end()),
              (std::vector<uint32_t>{0x000E2000, 0x0004BC20, 0x000E2000, 0x00116A40, 0x0004BDE0}));
    EXPECT_EQ(rd32(stage_word(0, 12)), 1u);
    EXPECT_EQ(rd32(stage_word(0, 16)), 1u);
    EXPECT_EQ(rd32(stage_word(1, 12)), 4u);
    EXPECT_EQ(rd32(stage_word(1, 16)), 4u);
    EXPECT_EQ(rd32(render::state_word(118)), 0u);  // point sprites off again
    EXPECT_EQ(rd32(d3d::kDirtyWord), 0x900u);
    // The point scale: element (0, 0) of projection x screen.
    for (const OrderedCall& c : calls()) {
        if (c.address != 0x00116A40) continue;
        EXPECT_EQ(c.call.ecx, 100u);
        // 2 x 3 on the diagonal, and 0 beside it.
        EXPECT_EQ(rdf(c.call.edx), 6.0f);
        EXPECT_EQ(rdf(c.call.edx + 4), 0.0f);
    }
}

TEST_F(WeatherRender, SplashesWithoutDropsLeaveTheStreakWords) {
    wr32(WeatherState::kKind, 0);
    push(WeatherState::kSplashes, {});
    pass();
    EXPECT_EQ(shaders(), (std::vector<uint32_t>{33}));
    // The four words belong to the streak branch, so a pass with splashes alone must leave them at
    // 0xAB.
    for (uint32_t a : {stage_word(0, 12), stage_word(0, 16), stage_word(1, 12), stage_word(1, 16)})
        EXPECT_EQ(rd32(a), 0xABu);
}

TEST_F(WeatherRender, SpriteWeatherSetsStageThree) {
    wr32(WeatherState::kKind, 1);
    wr32(WeatherState::kSpriteEntry, 0x02900000);
    push(WeatherState::kDrops, {});
    push(WeatherState::kSplashes, {});  // not drawn in kind 1
    pass();
    EXPECT_EQ(shaders(), (std::vector<uint32_t>{33}));
    std::vector<std::pair<uint32_t, uint32_t>> textures;
    for (const OrderedCall& c : calls())
        if (c.address == 0x00117AD0) textures.push_back({c.call.arg(0), c.call.arg(1)});
    // The texture is the address 0x2C past the sprite entry. It is set on stage 3 and then taken
    // off with a 0, so it does not stay bound after the pass.
    EXPECT_EQ(textures, (std::vector<std::pair<uint32_t, uint32_t>>{{3, 0x0290002C}, {3, 0}}));
    // Pairs of a word's index in stage 3 and the value it must hold after the pass.
    const uint32_t words[6][2] = {{12, 4}, {16, 4}, {14, 2}, {18, 2}, {15, 0}, {19, 0}};
    for (const auto& w : words) EXPECT_EQ(rd32(stage_word(3, w[0])), w[1]) << w[0];
    EXPECT_EQ(rd32(render::state_word(119)), 0u);
    EXPECT_EQ(rd32(d3d::kDirtyWord), 0x900u);
    EXPECT_EQ(splashes_->calls.size(), 0u);
}

}  // namespace
