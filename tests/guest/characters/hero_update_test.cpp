// The hero update: the frame time and the counters, the down-counter's
// crossing, the expiry, the per-frame hero steps and the current input
// list, the sticks read into the look inputs, the input over the threshold,
// the camera-only frame, the image's frame handlers (planted out of order,
// mode 1 stopped once a handler steered), the stick's rest timers and the
// centred stick, the look baseline, the progress and upgrade steps (the
// listed return address, and once through the real progress queries), the
// first-update record, the movement sound and the position kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "player_bench.h"
#include "support/guest_call.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// With the planted zero at 0.0625, a comparison against that image word can be told apart from one
// against a literal 0.0. A counter holding 0.0 is therefore below zero in these tests, and one
// holding 0.0625 is exactly at it.
constexpr float kZero = 0.0625f;  // the image's zero, planted odd
// The table holds 19 entries of 12 bytes. plant_handler writes the function address at +4 and the
// mode at +8.
constexpr uint32_t kHandlers = 0x001B0F68;

// Runs one whole hero update with its callees replaced by recording fakes. The tests read the
// result from guest memory, from the order numbers of the recorded calls (seq) and from their
// return addresses (ra), which tell apart call sites that a test does not name by function.
class HeroUpdate : public PlayerBench {
protected:
    void SetUp() override {
        PlayerBench::SetUp();
        // The planted limits are short binary fractions, so sums such as 2.375 + 0.125 are exact
        // and EXPECT_EQ can compare floats without a tolerance. Each boundary case relies on this
        // to land on its limit and not beside it.
        ImagePlanter()
            .f32(0x001702F8, 0.0078125f)  // lowest frame time
            .f32(0x001705F8, 2.5f)        // counters' ceiling
            .f32(0x00170334, -0.5f)       // the down-counter's floor
            .f32(0x0018AC58, kZero)
            .f32(0x00170580, 0.1875f)     // at rest
            .f64(0x00172308, 0.21875)     // previous at rest
            .f32(0x00174D54, 0.125f)      // baseline tolerances
            .f32(0x00174D58, 0.25f)
            .f32(0x001702FC, 0.5f);       // moving, squared
        // This bit makes the frame a full one. Without it the update drives only the camera, as
        // ACameraOnlyFrameKeepsThePosition shows.
        wr32(brain_, 0x8000);
        owner_ = heap(0x400);
        wr32(brain_ + 4, owner_);
        // The threshold for the input at owner_ + 0x33C or + 0x340; the input must be strictly
        // above 5.0 to post 59.
        wrf(0x001B0C38, 5.0f);
        wr32(0x0043B0E0, 3);
        // The span by which the stick angle wraps. At 6.0 the results stay exact: -1.0 becomes 5.0
        // and 6.5 becomes 0.5.
        wrf(0x0043B288, 6.0f);
        // Start the kept position equal to the character's own, so the first frame sees no
        // displacement unless a test moves the character.
        for (uint32_t k = 0; k < 16; k += 4) wr32(0x001B1080 + k, rd32(c_ + game_object::kPosition + k));
        // Mode 2 entries are not run, so by default no handler is called. The addresses have no
        // fakes behind them; a test that selects mode 0 or 1 must install one first.
        for (uint32_t k = 0; k < 19; k++) plant_handler(k, 0x00160000 + 0x10 * k, 2);

        // These steps are told apart later by return address, so they share one list and get no
        // names. The second group takes one argument, which has to be declared before a test can
        // read it with arg(0).
        for (const uint32_t a : {0x0009BFD0u, 0x0009A1F0u, 0x00098BE0u, 0x0009A640u, 0x000C3FA0u, 0x000C3720u})
            calls_.emplace_back(std::make_unique<FakeFn>(a, 0));
        for (const uint32_t a : {0x00098D50u, 0x00097E60u, 0x000984A0u, 0x000D3DD0u}) {
            calls_.emplace_back(std::make_unique<FakeFn>(a, 0));
            calls_.back()->args(1);
        }
        expiry_.emplace(0x000C6C50, 0);
        progress_byte_.emplace(0x000D2350, 0);
        // Only the low byte is the answer. The upper bytes are set so that a caller using the
        // whole of eax would pick a wrong input list.
        progress_byte_->returns_eax(0xFFFFFF00u);
        hero_.emplace(0x000D2310, 0);
        hero_->returns_eax(3);
        progress_.emplace(0x000D26F0, 0);
        // The two record pointers differ, so the ecx of each step shows which query it was fed
        // from.
        progress_->args(1).returns_eax(0x02F00000);
        upgrades_.emplace(0x000D2710, 0);
        upgrades_->args(1).returns_eax(0x02F10000);
        progress_step_.emplace(0x0009E080, 4);
        upgrade_step_.emplace(0x0009D3B0, 4);
        camera_step_.emplace(0x00068DC0, 4);
        // Left x, left y, right x, right y. The left pair gives a deflection of 0.5 + 0.25 = 0.75,
        // the sum of the absolute values, which the baseline test also counts on.
        const float values[4] = {0.5f, -0.25f, 0.75f, -1.0f};
        for (uint32_t i = 0; i < 4; i++) {
            controls_.emplace_back(std::make_unique<FakeFn>(0x000D3F60 + 0x10 * i, 0));
            const double v = values[i];
            // The default v is captured by value because the values array is gone when the fake
            // runs. stick_ is read through this at call time, so a test may change it between
            // frames. The answer is returned on the floating-point stack.
            controls_.back()->args(1).body([this, i, v](const FakeCall&) { vavodo_fpush(stick_[i] ? *stick_[i] : v); });
        }
        heading_answer_ = 2.0;
    }
    // Rewrites all three words of entry k, so a test can replace an entry that SetUp planted. The
    // first word gets a filler that no test here checks.
    void plant_handler(uint32_t k, uint32_t address, uint32_t mode) {
        wr32(kHandlers + 12 * k, 0x77);
        wr32(kHandlers + 12 * k + 4, address);
        wr32(kHandlers + 12 * k + 8, mode);
    }
    // Passes the frame time as raw float bits; the caller removes the argument. The default of
    // 0.125 is above the lowest frame time of 0.0078125, so it is stored unchanged.
    void frame(float dt = 0.125f) { GuestCall(0x0009C380).args({vavodo_bits(dt)}).pops(0).result(Result::None).run(); }
    uint32_t owner_ = 0;
    std::vector<std::unique_ptr<FakeFn>> calls_, controls_;
    // An empty slot means the default value from SetUp. The index follows the order of controls_.
    std::optional<float> stick_[4];
    // Held as optionals so they can be built after the base SetUp, and so a test can reset one and
    // let the real guest function run in its place.
    std::optional<FakeFn> expiry_, progress_byte_, hero_, progress_, upgrades_, progress_step_, upgrade_step_,
        camera_step_;
};

TEST_F(HeroUpdate, TheFrameTimeAndTheCounters) {
    // A frame time at or below 0.0078125 is stored as 0x3C888889, the float nearest 1/60; the next
    // case, slightly above the limit, is stored as given. The counters still advance by the raw
    // value, so a dt of 0.0 stores 1/60 but leaves them at 1.0.
    struct Case {
        float dt;
        uint32_t stored;
    } cases[] = {{0.0078125f, 0x3C888889}, {0.0078125f * 1.0078125f, vavodo_bits(0.0078125f * 1.0078125f)},
                 {0.0f, 0x3C888889}, {0.25f, vavodo_bits(0.25f)}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.dt);
        wrf(0x001B0C40, 1.0f);
        wrf(0x0043B168, 1.0f);
        wrf(0x001B0C44, 1.0f);
        frame(k.dt);
        EXPECT_EQ(rd32(0x001B0C54), k.stored);
        EXPECT_EQ(rdf(0x001B0C40), 1.0f + k.dt) << "the raw dt";
        EXPECT_EQ(rdf(0x0043B168), 1.0f + k.dt);
        EXPECT_EQ(rdf(0x001B0C44), 1.0f + k.dt);
    }
    // Each limit is tested before the step is applied, so a counter may end on or past it. The
    // up-counter at 2.375 reaches 2.5 and then stops. The down-counter exactly at its floor of
    // -0.5 still drops to -0.625, while one at -0.75 stays. The parked counter runs from the
    // planted zero up to, but not including, the ceiling.
    struct Counter {
        const char* name;
        uint32_t at;
        float before, after;
        uint8_t gate;
    } counters[] = {
        {"up-counter below the ceiling", 0x001B0C44, 2.375f, 2.5f, 0},
        {"up-counter at the ceiling", 0x001B0C44, 2.5f, 2.5f, 0},
        {"parked counter at zero", 0x0043B1B8, kZero, kZero + 0.125f, 0},
        {"parked counter below zero", 0x0043B1B8, 0.0f, 0.0f, 0},
        {"parked counter at the ceiling", 0x0043B1B8, 2.5f, 2.5f, 0},
        {"gated time, gate off", 0x0043B1B0, 1.0f, 1.0f, 0},
        {"gated time, gate on", 0x0043B1B0, 1.0f, 1.125f, 1},
        {"down-counter at its floor", 0x001B0C48, -0.5f, -0.625f, 0},
        {"down-counter below its floor", 0x001B0C48, -0.75f, -0.75f, 0},
    };
    for (const Counter& k : counters) {
        SCOPED_TRACE(k.name);
        // Written for every case, so that the one row with the gate on does not leak into the rows
        // after it.
        wr8(0x0043B1B4, k.gate);
        wrf(k.at, k.before);
        frame(0.125f);
        EXPECT_EQ(rdf(k.at), k.after);
    }
}

TEST_F(HeroUpdate, TheDownCounterPostsOnItsCrossing) {
    // The post needs the new value below K0 (0.0625) and the new value plus dt at or above it.
    // From 0.09375 the counter falls to -0.03125, and adding 0.125 gives 0.09375, so it posts. In
    // the last row -0.75 + 0.75 is 0.0, still under 0.0625, so it does not.
    struct Case {
        float before, dt;
        bool posts;
    } cases[] = {
        {0.1875f, 0.125f, false},  // left at K0: not below it
        {0.09375f, 0.125f, true},  // left at -0.03125; + dt reaches K0
        {-0.0625f, 0.0625f, false},
        {-0.75f, 0.8125f, true},   // below the floor: not decreased, still tested
        {-0.75f, 0.75f, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.before);
        // The fakes keep recording across frames, so each case starts from an empty list.
        post_->calls.clear();
        wrf(0x001B0C48, k.before);
        frame(k.dt);
        const auto p = posted();
        // Counts only message 18, since the same frame may post others for reasons this test does
        // not set up.
        EXPECT_EQ(std::count(p.begin(), p.end(), 18u), k.posts ? 1 : 0);
    }
}

TEST_F(HeroUpdate, TheExpiryRunsOnce) {
    // The timer counts only while it is above the planted zero, and it expires on reaching or
    // passing it: 0.1875 - 0.125 = 0.0625 already runs the expiry. It is then stored as a plain
    // 0.0, which is below the planted zero, so the next frame leaves it alone. A timer that starts
    // at 0.0625 is neither changed nor expired.
    struct Case {
        float before, after;
        bool runs;
    } cases[] = {{0.25f, 0.125f, false}, {0.1875f, 0.0f, true}, {0.125f, 0.0f, true}, {kZero, kZero, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.before);
        expiry_->calls.clear();
        wrf(0x0043B194, k.before);
        frame(0.125f);
        EXPECT_EQ(rdf(0x0043B194), k.after);
        EXPECT_EQ(expiry_->calls.size(), k.runs ? 1u : 0u);
        if (k.runs) {
            EXPECT_EQ(expiry_->calls[0].ecx, 0x0043C5E8u);
        }
    }
}

TEST_F(HeroUpdate, TheSticksBecomeTheLookInputs) {
    frame();
    for (uint32_t i = 0; i < 4; i++) {
        ASSERT_EQ(controls_[i]->calls.size(), 1u);
        EXPECT_EQ(controls_[i]->calls[0].arg(0), 3u) << "the player's controller";
    }
    // Within each stick x is read before y. No order between the two sticks is checked.
    EXPECT_LT(controls_[0]->calls[0].seq, controls_[1]->calls[0].seq);
    EXPECT_LT(controls_[2]->calls[0].seq, controls_[3]->calls[0].seq);
    EXPECT_EQ(rdf(kLeftX), 0.5f);
    EXPECT_EQ(rdf(kLeftY), -0.25f);
    EXPECT_EQ(rdf(kRightX), 0.75f);
    EXPECT_EQ(rdf(kRightY), -1.0f);
    // The right stick is stored twice, in the look inputs and in this second pair.
    EXPECT_EQ(rdf(0x0043B180), 0.75f);
    EXPECT_EQ(rdf(0x0043B184), -1.0f);
    EXPECT_EQ(rdf(kDeflection), 0.75f);
    const FakeCall& h = heading_->calls.at(0);
    // The heading is asked with x negated and y unchanged: 0.5 goes in as -0.5.
    EXPECT_EQ(as_f32(h.arg(0)), -0.5f);
    EXPECT_EQ(as_f32(h.arg(1)), -0.25f);
    EXPECT_EQ(rdf(kStickAngle), 2.0f);
    EXPECT_EQ(rdf(view_ + 0x1C), 0.5f);
    EXPECT_EQ(rdf(view_ + 0x20), -0.25f);
    // An angle below the planted zero gains 6.0 and one above 6.0 loses it, while both ends are
    // kept. So 0.0 becomes 6.0, but 0.0625 and 6.0 stay as they are.
    struct Wrap {
        double a;
        float stored;
    } wraps[] = {{0.0, 6.0f}, {kZero, kZero}, {-1.0, 5.0f}, {6.5, 0.5f}, {6.0, 6.0f}};
    for (const Wrap& w : wraps) {
        SCOPED_TRACE(w.a);
        heading_answer_ = w.a;
        frame();
        EXPECT_EQ(rdf(kStickAngle), w.stored);
    }
}

TEST_F(HeroUpdate, InTheFreeLookThePadIsNotRead) {
    wr8(view_ + 0x8E, 1);
    // A value no pad fake returns, so finding it again proves the look input was not written.
    wrf(kLeftX, 9.0f);
    frame();
    for (auto& c : controls_) EXPECT_EQ(c->calls.size(), 0u);
    EXPECT_EQ(rdf(kLeftX), 9.0f);
    EXPECT_EQ(rdf(view_ + 0x1C), 0.0f) << "the control section is skipped";
    EXPECT_EQ(camera_step_->calls.size(), 1u);
    EXPECT_EQ(progress_step_->calls.size(), 1u);
}

// A level whose camera record could not be allocated: page zero traps, so
// any read through the word would stop the test.
TEST_F(HeroUpdate, WithoutACameraRecordTheControlsAndTheCameraAreSkipped) {
    // A mode 0 entry runs on an ordinary full frame, so its silence here shows that the control
    // section was skipped.
    plant_handler(0, 0x00160000, 0);
    FakeFn handler(0x00160000, 0);
    handler.args(1);
    wr32(kViewWord, 0);
    wrf(kLeftX, 9.0f);
    // Above the 5.0 threshold, so message 59 is due even though there is no camera record.
    wrf(owner_ + 0x33C, 6.0f);
    put(c_ + game_object::kPosition, 12.0f, 20.0f, 3.0f, 1.0f);
    testing::internal::CaptureStderr();
    frame();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[PLAYER] no camera record"), std::string::npos);
    for (auto& c : controls_) EXPECT_EQ(c->calls.size(), 0u);
    EXPECT_EQ(rdf(kLeftX), 9.0f);
    EXPECT_EQ(handler.calls.size(), 0u);
    EXPECT_EQ(mode_->calls.size(), 0u);
    EXPECT_EQ(camera_step_->calls.size(), 0u);
    const auto p = posted();
    EXPECT_EQ(std::count(p.begin(), p.end(), 59u), 1) << "the threshold reads no camera";
    EXPECT_EQ(progress_step_->calls.size(), 1u);
    EXPECT_EQ(upgrade_step_->calls.size(), 1u);
    // The step after the camera is recognised by the address it returns to, whichever of the fakes
    // in calls_ it is.
    bool after = false;
    for (auto& c : calls_)
        for (const FakeCall& k : c->calls) after = after || k.ra == 0x0009C39Du;
    EXPECT_TRUE(after) << "the step after the camera still runs";
    EXPECT_EQ(rdf(0x001B1080), 12.0f) << "the position kept";
    // Putting the record back is enough to resume: the skipped frame leaves nothing behind that
    // would keep the camera or the handlers off.
    wr32(kViewWord, view_);
    frame();
    EXPECT_EQ(camera_step_->calls.size(), 1u) << "a record again: the camera is driven";
    EXPECT_EQ(handler.calls.size(), 1u);
}

TEST_F(HeroUpdate, TheInputOverTheThreshold) {
    // The locked byte chooses which input is compared, +0x33C when clear and +0x340 when set. The
    // other input lies on the opposite side of 5.0 in each row, so reading the wrong one would
    // flip the result. Exactly 5.0 does not post.
    struct Case {
        uint8_t locked;
        float plain, when_locked;
        bool posts;
    } cases[] = {{0, 5.0f, 9.0f, false}, {0, 5.0078125f, 0.0f, true}, {1, 9.0f, 5.0f, false}, {1, 0.0f, 6.0f, true}};
    for (const Case& k : cases) {
        post_->calls.clear();
        wr8(0x0043B158, k.locked);
        wrf(owner_ + 0x33C, k.plain);
        wrf(owner_ + 0x340, k.when_locked);
        frame();
        const auto p = posted();
        EXPECT_EQ(std::count(p.begin(), p.end(), 59u), k.posts ? 1 : 0);
    }
}

TEST_F(HeroUpdate, ACameraOnlyFrameKeepsThePosition) {
    // A handler that would run on a full frame, to show that a camera-only frame skips the table.
    plant_handler(0, 0x00160000, 0);
    FakeFn handler(0x00160000, 0);
    handler.args(1);
    for (const int why : {0, 1}) {
        SCOPED_TRACE(why);
        camera_step_->calls.clear();
        progress_step_->calls.clear();
        // The two reasons are tried one at a time: first the brain's 0x8000 bit is clear with all
        // other bits set, then the bit is present but the byte at 0x0043B1C0 is set.
        wr32(brain_, why == 0 ? ~0x8000u : 0x8000u);
        wr8(0x0043B1C0, why == 1 ? 1 : 0);
        put(c_ + game_object::kPosition, 12.0f, 20.0f, 3.0f, 1.0f);
        frame();
        // The kept position stays at 10.0 through both passes, so the displacement is 12.0 - 10.0
        // = 2.0 each time and does not shrink on the second.
        EXPECT_EQ(rdf(0x001B1080), 10.0f) << "kept";
        EXPECT_EQ(rdf(0x001B1090), 2.0f) << "the displacement since the last full frame";
        EXPECT_EQ(handler.calls.size(), 0u);
        ASSERT_EQ(camera_step_->calls.size(), 1u);
        EXPECT_EQ(camera_step_->calls[0].ecx, view_);
        EXPECT_EQ(as_f32(camera_step_->calls[0].arg(0)), 0.125f);
        EXPECT_EQ(rdf(view_ + 0x1C), 0.5f);
        EXPECT_EQ(progress_step_->calls.size(), 0u);
    }
    wr32(brain_, 0x8000);
    wr8(0x0043B1C0, 0);
    // The first full frame measures from the old 10.0, giving 3.0, and only then moves the kept
    // position to 13.0.
    put(c_ + game_object::kPosition, 13.0f, 20.0f, 3.0f, 1.0f);
    frame();
    EXPECT_EQ(rdf(0x001B1090), 3.0f) << "the full frame covers the skipped ones";
    EXPECT_EQ(handler.calls.size(), 1u);
    EXPECT_EQ(rdf(0x001B1080), 13.0f);
}

TEST_F(HeroUpdate, TheFrameHandlersInTableOrder) {
    // Modes out of address order; the first mode-1 handler steers.
    const uint32_t modes[19] = {0, 2, 1, 0, 1, 0, 7, 1, 0, 0, 1, 0, 1, 0, 0, 1, 0, 0xFFFFFFFF, 0};
    // Entry k is planted at the address numbered order[k], so entry 0 sits at 0x00160050. Running
    // the handlers by address would give a different sequence from running them by table index.
    const uint32_t order[19] = {5, 17, 2, 11, 0, 8, 14, 3, 18, 6, 9, 1, 13, 4, 16, 10, 7, 12, 15};
    std::vector<std::unique_ptr<FakeFn>> handlers;
    std::vector<uint32_t> ran;
    for (uint32_t k = 0; k < 19; k++) {
        const uint32_t address = 0x00160000 + 0x10 * order[k];
        plant_handler(k, address, modes[k]);
        handlers.emplace_back(std::make_unique<FakeFn>(address, 0));
        // k is captured by value, so each fake reports its own table index; ran is shared by all
        // of them.
        handlers.back()->args(1).body([&ran, k](const FakeCall& c) {
            EXPECT_EQ(as_f32(c.arg(0)), 0.125f);
            EXPECT_EQ(c.ra, 0x0009C391u);
            ran.push_back(k);
            if (k == 2) wr8(0x0043B159, 1);
            vavodo_fpush(0.0);  // every handler answers 0.0, which the update drops
        });
    }
    // If this stale byte survived, the mode 1 entry 2 would be passed over and would be missing
    // from the list below.
    wr8(0x0043B159, 1);  // cleared before the table runs
    frame();
    // Entry 2 sets the steering byte, so the later mode 1 entries 4, 7, 10, 12 and 15 are dropped
    // while mode 0 entries go on running. Modes 2, 7 and 0xFFFFFFFF do not run at all.
    EXPECT_EQ(ran, (std::vector<uint32_t>{0, 2, 3, 5, 8, 9, 11, 13, 14, 16, 18}));
    ran.clear();
    // Entry 2 still runs but no longer steers. The byte it set in the previous frame has to be
    // cleared by the update, or the mode 1 entries would stay off.
    handlers[2]->body([&ran](const FakeCall&) {
        ran.push_back(2);
        vavodo_fpush(0.0);
    });
    frame();
    EXPECT_EQ(ran, (std::vector<uint32_t>{0, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 18}))
        << "nobody steered: every mode 0 and mode 1 entry";
}

TEST_F(HeroUpdate, TheStickAtRestAndCentred) {
    // Two different limits apply: the current magnitude is at rest up to the float 0.1875, the
    // previous one up to the double 0.21875. Moving from 0.25 to 0.1875 therefore counts as coming
    // to rest, while 0.21875 to 0.1875 is rest to rest and resets nothing.
    struct Case {
        const char* name;
        float magnitude, previous;
        bool came_to_rest, left_rest, centred;
    } cases[] = {
        {"at rest, was moving", 0.1875f, 0.25f, true, false, false},
        {"at rest, was at the double's rest", 0.1875f, 0.21875f, false, false, false},
        {"just moving, was at rest", 0.25f, 0.21875f, false, true, false},
        {"moving, was moving", 0.25f, 0.25f, false, false, false},
        {"centred", kZero, 0.0f, false, false, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        post_->calls.clear();
        mode_->calls.clear();
        // With y at 0.0 the deflection equals x, so the case's magnitude reaches the update
        // unchanged.
        stick_[0] = k.magnitude;
        stick_[1] = 0.0f;
        wrf(0x0043B1E4, k.previous);
        wrf(0x0043B1DC, 1.0f);
        wrf(0x0043B1E0, 1.0f);
        wr32(0x0043B0FC, 0x12345678);
        frame();
        // One timer restarts when the stick comes to rest and the other when it leaves rest.
        // Otherwise each gains the frame time, 1.0 + 0.125.
        EXPECT_EQ(rdf(0x0043B1E0), k.came_to_rest ? 0.0f : 1.125f);
        EXPECT_EQ(rdf(0x0043B1DC), k.left_rest ? 0.0f : 1.125f);
        EXPECT_EQ(rdf(0x0043B1E4), k.magnitude);
        const auto p = posted();
        EXPECT_EQ(std::count(p.begin(), p.end(), 9u), k.centred ? 1 : 0);
        EXPECT_EQ(modes(), k.centred ? std::vector<uint32_t>{1} : std::vector<uint32_t>{});
        // A centred stick clears this word as well as posting message 9 and asking for mode 1;
        // otherwise the filler must survive.
        EXPECT_EQ(rd32(0x0043B0FC), k.centred ? 0u : 0x12345678u);
    }
    // The stick overrides still hold the last case, the centred one, so the steering byte set by
    // this handler is what suppresses the stop.
    plant_handler(3, 0x00160030, 0);
    FakeFn steers(0x00160030, 0);
    steers.args(1).body([](const FakeCall&) { wr8(0x0043B159, 1); });
    post_->calls.clear();
    frame();
    EXPECT_EQ(posted(), std::vector<uint32_t>{}) << "a handler steered: no stop";
}

TEST_F(HeroUpdate, TheLookBaselineIsDroppedOnceTheStickLeavesIt) {
    // Both tolerances are inclusive and work in either direction. Against the frame's 0.75 and
    // 2.0, a baseline of 0.875 and 2.25 is off by exactly 0.125 and 0.25 and is kept; 0.8828125 or
    // 2.2578125 goes just over one limit and is dropped.
    struct Case {
        float magnitude, angle;
        bool kept;
    } cases[] = {{0.75f, 2.0f, true}, {0.875f, 2.25f, true}, {0.8828125f, 2.0f, false}, {0.75f, 2.2578125f, false},
                 {0.625f, 1.75f, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.magnitude);
        // A dropped baseline clears this flag, so it is set again for every case.
        wr8(0x0043B110, 1);
        wrf(0x0043B100, k.magnitude);
        wrf(0x0043B108, k.angle);
        frame();  // the stick: magnitude 0.75, angle 2.0
        EXPECT_EQ(rd8(0x0043B110), k.kept ? 1 : 0);
    }
}

TEST_F(HeroUpdate, TheHeroStepsAndTheCamera) {
    progress_byte_->returns_eax(0xFFFFFF01u);
    frame();
    // The hero is asked afresh for the progress step and for the upgrade step.
    ASSERT_EQ(hero_->calls.size(), 2u);
    EXPECT_EQ(hero_->calls[0].ra, 0x0009C8AFu);
    EXPECT_EQ(progress_->calls.at(0).arg(0), 3u);
    EXPECT_EQ(progress_step_->calls.at(0).ecx, 0x02F00000u);
    EXPECT_EQ(as_f32(progress_step_->calls[0].arg(0)), 0.125f);
    EXPECT_EQ(upgrades_->calls.at(0).arg(0), 3u);
    EXPECT_EQ(upgrade_step_->calls.at(0).ecx, 0x02F10000u);
    EXPECT_LT(hero_->calls[1].seq, upgrades_->calls[0].seq);
    ASSERT_EQ(camera_step_->calls.size(), 1u);
    EXPECT_LT(upgrade_step_->calls[0].seq, camera_step_->calls[0].seq);
    FakeFn* lists = nullptr;
    FakeFn* after = nullptr;
    for (auto& c : calls_) {
        if (!c->calls.empty() && c->calls[0].ra == 0x0009C38Fu) lists = c.get();
        if (!c->calls.empty() && c->calls[0].ra == 0x0009C39Du) after = c.get();
    }
    ASSERT_NE(lists, nullptr);
    // Progress byte 1 gives this address and byte 2, in the next test, gives one 0x100 higher.
    EXPECT_EQ(lists->calls[0].arg(0), 0x001B0D68u) << "the second list for progress byte 1";
    ASSERT_NE(after, nullptr);
    EXPECT_LT(camera_step_->calls[0].seq, after->calls[0].seq);
}

// The real progress queries: the flag word's low byte picks the input list,
// the hero byte through the planted table picks hero 2's record.
TEST_F(HeroUpdate, TheRealProgressQueriesPickTheListAndTheRecord) {
    // Removing these three fakes lets the guest's own queries run, while the step and upgrade
    // fakes stay in place to record what they are given.
    progress_byte_.reset();
    hero_.reset();
    progress_.reset();
    ImagePlanter().words(0x000D233C, {3, 4, 2, 1});
    // The hero byte is 3 but the planted words turn it into hero 2, so a query that handed the
    // byte through unchanged would select the wrong record.
    wr8(0x004AB69D, 3);
    // Only the low byte, 2, chooses the list. The filler above it must neither affect the choice
    // nor be altered.
    wr32(0x004AB698, 0xA5A5A502);
    frame();
    FakeFn* lists = nullptr;
    for (auto& c : calls_)
        if (!c->calls.empty() && c->calls[0].ra == 0x0009C38Fu) lists = c.get();
    ASSERT_NE(lists, nullptr);
    EXPECT_EQ(lists->calls[0].arg(0), 0x001B0E68u) << "the third list for flag byte 2";
    ASSERT_EQ(progress_step_->calls.size(), 1u);
    // Records are 840 bytes apart, so hero 2's starts 1680 bytes past the first.
    EXPECT_EQ(progress_step_->calls[0].ecx, 0x004AB598u + 840 * 2);
    EXPECT_EQ(upgrades_->calls.at(0).arg(0), 2u);
    EXPECT_EQ(rd32(0x004AB698), 0xA5A5A502u);
}

TEST_F(HeroUpdate, ThePerFrameStepsInOrder) {
    wr8(0x0043B216, 0);
    frame();
    uint64_t last = 0;
    // Each step is found by its return address, and the rising seq proves the order. 0x0009C386 is
    // left out because that step depends on the byte at 0x0043B216.
    for (const uint32_t ra : {0x0009C383u, 0x0009C384u, 0x0009C385u, 0x0009C387u, 0x0009C388u}) {
        const FakeCall* found = nullptr;
        for (auto& c : calls_)
            for (const FakeCall& k : c->calls)
                if (k.ra == ra) found = &k;
        ASSERT_NE(found, nullptr) << std::hex << ra;
        EXPECT_GT(found->seq, last);
        last = found->seq;
        if (ra == 0x0009C384u || ra == 0x0009C387u || ra == 0x0009C388u) {
            EXPECT_EQ(as_f32(found->arg(0)), 0.125f);
        }
    }
    for (auto& c : calls_)
        for (const FakeCall& k : c->calls) EXPECT_NE(k.ra, 0x0009C386u) << "no combo flag";
    wr8(0x0043B216, 1);
    frame();
    // The first frame recorded no such call, so a match here can only come from the second frame.
    bool combo = false;
    for (auto& c : calls_)
        for (const FakeCall& k : c->calls) combo = combo || k.ra == 0x0009C386u;
    EXPECT_TRUE(combo);
}

TEST_F(HeroUpdate, TheFirstUpdateAndTheMovementSound) {
    put(c_ + game_object::kPosition, 10.5f, 20.5f, 3.0f, 2.0f);
    wr32(c_ + character::kCharFlags, 0x800);
    // All bits but the lowest are set, so the check for 0xFFFFFFFF shows that bit 0 is raised and
    // the others are kept.
    wr32(0x0043B3EC, 0xFFFFFFFE);
    frame();
    EXPECT_EQ(rd32(0x0043B3EC), 0xFFFFFFFFu);
    // What is recorded is the displacement from the kept position, not the position itself: 10.5 -
    // 10.0 = 0.5.
    EXPECT_EQ(rdf(0x0043B3DC), 0.5f);
    EXPECT_EQ(rdf(0x0043B3E0), 0.5f);
    EXPECT_EQ(rdf(0x0043B3E8), 1.0f);
    // The squared length is 0.25 + 0.25 = 0.5, exactly the limit. The fourth component moved by
    // 1.0, so including it would have started the sound.
    EXPECT_EQ(rd8(0x0043B1D8), 0) << "0.5 squared is not above 0.5";
    // The sound needs a squared displacement strictly above 0.5 and character flag 0x800; losing
    // either turns a playing sound off. 0.75 squared is 0.5625 and passes, while 0.70710677
    // squared falls just short.
    struct Case {
        const char* name;
        float dx;
        uint32_t flags;
        uint8_t playing;
        uint8_t after;
    } cases[] = {
        {"moving", 0.75f, 0x800, 0, 1},        {"moving, playing", 0.75f, 0x800, 1, 1},
        {"moving, no sound bit", 0.75f, ~0x800u, 1, 0}, {"at the limit", 0.70710677f, 0x800, 1, 0},
        {"still, not playing", 0.0f, 0x800, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        wr8(0x0043B1D8, k.playing);
        // The first frame already marked the record as taken, so this filler must stay.
        wrf(0x0043B3DC, 9.0f);
        // Moving the kept position back to the origin makes dx the whole displacement for every
        // case.
        put(0x001B1080, 0.0f, 0.0f, 0.0f, 1.0f);
        put(c_ + game_object::kPosition, k.dx, 0.0f, 0.0f, 1.0f);
        wr32(c_ + character::kCharFlags, k.flags);
        frame();
        EXPECT_EQ(rd8(0x0043B1D8), k.after);
        EXPECT_EQ(rdf(0x0043B3DC), 9.0f) << "recorded once";
        EXPECT_EQ(rdf(0x001B1080), k.dx);
    }
}

}  // namespace
