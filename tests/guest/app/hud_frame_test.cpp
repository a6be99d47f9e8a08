// The play HUD frame: every update in its order by show flag, the refresh
// with the caller's ecx, the cutscene gate of component 1, a new tracked
// entry's sound and alert, the list-changed byte handed on as `quiet`, the
// blink clock's restart, the letterbox's end states and the fade's step.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "guest/app/hud.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;
using app::Hud;
using app::LevelStatus;

namespace VAVODO_TEST_FILE {

// Runs the whole frame routine with its component updates replaced by fakes, so that what is
// checked is the frame's own work: which updates it calls, in what order and with which arguments,
// and the clocks and states it steps itself. Show flags and timers are written to guest memory,
// one frame is run, and the fakes' call lists and the memory are read back. The constants are
// binary fractions, so steps such as 0.1875 - 0.125 come out exact and the cases at the limit can
// be compared for equality.
constexpr float kZero = 0.0625f, kPeriod = 0.6875f, kAlert = 1.5625f, kDt = 0.125f;

class HudFrame : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter().f32(Hud::kZero, kZero).f32(Hud::kBlinkPeriod, kPeriod).f32(Hud::kAlertTime, kAlert);
        wrf(Hud::kFrameTime, kDt);
        wrf(Hud::kBlinkClock, 0.5f);
        // The refresh has to stay first in this list, because the order test reads its ecx through
        // plain_[0].
        for (uint32_t a : {0x000D3530u, 0x000CF9A0u, 0x000CCF30u, 0x000CE110u, 0x000CE330u, 0x000CE470u,
                           0x000CE770u, 0x000CED00u, 0x000CEE90u, 0x000CE810u, 0x000CE9C0u, 0x000CF1B0u,
                           0x000CF020u, 0x000CEB50u})
            plain_.push_back(std::make_unique<FakeFn>(a, 0));
        cutscene_ = std::make_unique<FakeFn>(0x000175B0, 0);
        // Only the low byte is 1; the high bits are set to show that the gate ignores them.
        cutscene_->returns_eax(0xFFFFFF01);
        in_use_ = std::make_unique<FakeFn>(0x000D3440, 0);
        // Answers by entry number, 0 to 7, from a table each test fills; with the table at zero no
        // entry is in use.
        in_use_->args(1).body([this](const FakeCall& c) { g_eax = in_use_of_[c.arg(0)]; });
        sound_ = std::make_unique<FakeFn>(0x000C3640, 0);
        sound_->args(6);
        panel_ = std::make_unique<FakeFn>(0x000CD650, 0);
        panel_->args(2);
        fade_ = std::make_unique<FakeFn>(0x0003EC40, 4);
        fade_->args(1);
    }
    // Merges the calls of the separate fakes into one sequence. The sound and the in-use question
    // are left out, so they never appear in an expected order.
    std::vector<uint32_t> order() const {
        std::vector<MarkedFake> all;
        for (const auto& f : plain_) all.push_back(f.get());
        for (const FakeFn* f : {cutscene_.get(), panel_.get(), fade_.get()}) all.push_back(f);
        return call_order(all);
    }
    static void run(uint32_t ecx = 0x7777) { GuestCall(0x000CFC50).ecx(ecx).pops(0).result(Result::None).run(); }
    std::vector<std::unique_ptr<FakeFn>> plain_;
    std::unique_ptr<FakeFn> cutscene_, in_use_, sound_, panel_, fade_;
    uint32_t in_use_of_[8] = {};
};

// Component 1 is updated before component 0, and 10 to 20 follow in rising order however the flags
// were set. The gate wants a low byte of exactly 1: 0x101 passes, while 2 and 0 stop the update of
// component 1 after the question has been asked.
TEST_F(HudFrame, UpdatesInOrderByShowFlag) {
    struct Case {
        std::vector<uint32_t> shown;
        uint32_t cutscene_al;
        std::vector<uint32_t> expected;  // besides the eight panels and the fade
    } cases[] = {
        {{}, 1, {0x000D3530}},
        {{0, 1}, 1, {0x000D3530, 0x000175B0, 0x000CF9A0, 0x000CCF30}},
        {{1}, 0, {0x000D3530, 0x000175B0}},
        {{1}, 0x101, {0x000D3530, 0x000175B0, 0x000CF9A0}},  // al alone
        {{1}, 2, {0x000D3530, 0x000175B0}},
        {{20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10},
         1,
         {0x000D3530, 0x000CE110, 0x000CE330, 0x000CE470, 0x000CE770, 0x000CED00, 0x000CEE90, 0x000CE810,
          0x000CE9C0, 0x000CF1B0, 0x000CF020, 0x000CEB50}},
        {{12, 18}, 1, {0x000D3530, 0x000CE470, 0x000CF1B0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.size());
        for (const auto& f : plain_) f->calls.clear();
        for (FakeFn* f : {cutscene_.get(), panel_.get(), fade_.get()}) f->calls.clear();
        // Flags 2 to 9 belong to the eight tracked panels. They are set so that no entry counts as
        // new and no announcement mixes into these cases.
        for (uint32_t k = 0; k < 21; k++) wr8(Hud::kShowFlags + k, k >= 2 && k <= 9 ? 1 : 0);
        for (uint32_t k : c.shown) wr8(Hud::kShowFlags + k, 1);
        cutscene_->returns_eax(c.cutscene_al);
        run();
        std::vector<uint32_t> got;
        for (uint32_t a : order())
            if (a != 0x000CD650 && a != 0x0003EC40) got.push_back(a);
        EXPECT_EQ(got, c.expected);
        const std::vector<uint32_t> all = order();
        ASSERT_FALSE(all.empty());
        EXPECT_EQ(all.back(), 0x0003EC40u);
        EXPECT_EQ(plain_[0]->calls.at(0).ecx, 0x7777u);  // the refresh gets the caller's ecx
        EXPECT_EQ(fade_->calls.at(0).ecx, Hud::kFade);
        EXPECT_EQ(fade_->calls.at(0).args, std::vector<uint32_t>{vavodo_bits(kDt)});
    }
}

// An entry is announced when it is in use and its panel is not yet shown, so 1 and 7 each give a
// sound and an alert. Entry 3 is in use but already shown, and is not even asked about, hence 7
// questions for 8 entries.
TEST_F(HudFrame, NewTrackedEntriesAnnounced) {
    for (uint32_t k = 0; k < 21; k++) wr8(Hud::kShowFlags + k, 0);
    wr8(Hud::kShowFlags + 2 + 3, 1);  // entry 3's panel already shown
    for (uint32_t i : {1u, 3u, 7u}) in_use_of_[i] = 1;
    in_use_of_[5] = 0x100;  // high bits alone: not in use
    for (uint32_t i = 0; i < 8; i++) wrf(Hud::alert_timer(i), -2.0f);
    run();
    EXPECT_EQ(in_use_->calls.size(), 7u);  // not asked for entry 3
    ASSERT_EQ(sound_->calls.size(), 2u);
    for (const FakeCall& s : sound_->calls)
        EXPECT_EQ(s.args, (std::vector<uint32_t>{2700, vavodo_bits(1.0f), 0, 0, vavodo_bits(1.0f), 0}));
    // The other timers keep -2: the frame starts an alert but does not step the timers itself.
    for (uint32_t i = 0; i < 8; i++) EXPECT_EQ(rdf(Hud::alert_timer(i)), i == 1 || i == 7 ? kAlert : -2.0f) << i;
}

// The byte reaches all eight panels with its value unchanged, 0x80 staying 0x80 rather than
// becoming 1, and is 0 once the frame is over, so a change is handed on by one frame only.
TEST_F(HudFrame, ListChangedHandedOnAsQuiet) {
    for (uint8_t changed : {uint8_t{0}, uint8_t{1}, uint8_t{0x80}}) {
        SCOPED_TRACE(changed);
        panel_->calls.clear();
        wr8(LevelStatus::kListChanged, changed);
        run();
        EXPECT_EQ(rd8(LevelStatus::kListChanged), 0);
        ASSERT_EQ(panel_->calls.size(), 8u);
        for (uint32_t i = 0; i < 8; i++) EXPECT_EQ(panel_->calls[i].args, (std::vector<uint32_t>{i, changed}));
    }
}

TEST_F(HudFrame, BlinkClockAndLetterbox) {
    struct Case {
        float clock, dt, clock_after;
    } cases[] = {
        {0.5f, kDt, 0.375f},
        {kZero + kDt, kDt, kZero},               // at the zero: kept
        {0.1f, kDt, kPeriod - (0.1f - kDt)},     // below: the period minus it
        {0.1f, 3.0f, kPeriod - (0.1f - 3.0f)},   // a long frame: above the period
    };
    // The step comes first and the comparison after it. From 0.1 a step of 0.125 gives -0.025, and
    // the period less that is 0.7125. With a step of 3 the result is -2.9 and the clock restarts
    // at 3.5875, since it is not limited to one period.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clock);
        wrf(Hud::kBlinkClock, c.clock);
        wrf(Hud::kFrameTime, c.dt);
        run();
        EXPECT_EQ(rdf(Hud::kBlinkClock), c.clock_after);
    }
    struct Letterbox {
        uint32_t state;
        float left;
        uint32_t state_after;
        float left_after;
    } boxes[] = {
        {Hud::kComingIn, 1.0f, Hud::kComingIn, 1.0f - kDt}, {Hud::kComingIn, kZero + kDt, Hud::kComingIn, kZero},
        {Hud::kComingIn, 0.1f, Hud::kIn, 0.0f},             {Hud::kGoingOut, 0.1f, Hud::kOff, 0.0f},
        {Hud::kIn, 0.0f, Hud::kIn, 0.0f},                   {Hud::kOff, 0.0f, Hud::kOff, 0.0f},
        {Hud::kGoingOut, 0.5f, Hud::kGoingOut, 0.5f - kDt},
    };
    // The last clock case left a frame time of 3, which would end every moving letterbox below in
    // a single step.
    wrf(Hud::kFrameTime, kDt);
    // Time left that is exactly the zero keeps the box moving; only below it does coming in become
    // in and going out become off, with the time set to 0. The two end states do not step, so
    // their 0 stays 0.
    for (const Letterbox& b : boxes) {
        SCOPED_TRACE(b.state);
        SCOPED_TRACE(b.left);
        wr32(Hud::kLetterboxState, b.state);
        wrf(Hud::kLetterboxLeft, b.left);
        run();
        EXPECT_EQ(rd32(Hud::kLetterboxState), b.state_after);
        EXPECT_EQ(rdf(Hud::kLetterboxLeft), b.left_after);
    }
    // A start of 0 seconds is the end state at once, and the frame keeps it.
    GuestCall(0x000CC3A0).args({0}).pops(0).result(Result::None).run();
    run();
    EXPECT_EQ(rd32(Hud::kLetterboxState), Hud::kIn);
    EXPECT_EQ(rdf(Hud::kLetterboxLeft), 0.0f);
}

}  // namespace
