// The one-shot and repeating timers and the shake over the pool's real frame
// step and message test: both time sources, the notices and their
// parameters, the hold, the firing bound and the once byte, and the shake's
// matrix, its decay and the ends that hand the saved matrix back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "combat_bench.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace combat;

constexpr uint32_t kStep = combat_test::CombatBench::kPool + actors::pool::kTimeStep;
constexpr uint32_t kGameFrameTime = 0x004B8BB0;
// The two steps differ so that the time left after an update shows which source was subtracted.
constexpr float kPoolStep = 0.05f, kGameStep = 0.25f;
constexpr float kZeroC = combat_test::CombatBench::kZero, kDecay = combat_test::CombatBench::kMinusOne;

// Fixture shared by the timers and, through Shake, by the shake. It plants both time sources and
// replaces the notice routine with a fake, so a test sees who would be told and with which
// parameter.
class TimerUpdates : public combat_test::CombatBench {
protected:
    void SetUp() override {
        CombatBench::SetUp();
        wrf(kStep, kPoolStep);
        wrf(kGameFrameTime, kGameStep);
        notice = std::make_unique<FakeFn>(0x000C7100, 8);
        notice->args(2);
    }
    uint32_t message_of(uint32_t kind, uint32_t sub_kind, uint32_t from) {
        const uint32_t m = heap(0xA0);
        wr32(m + message::kFlags, message::kLive | sub_kind << 9 | kind);
        wr32(m + message::kSender, from);
        return m;
    }
    // Runs one frame of a kind: the handler goes in ecx, the message on the stack, and the routine
    // pops that one word itself.
    void update(uint32_t routine, uint32_t kind, uint32_t m) {
        GuestCall(routine).ecx(handler(kind)).args({m}).pops(4).run();
    }
    std::unique_ptr<FakeFn> notice;  // made after the bench's set-up
};

// A choice of 0 takes the game's frame time and any other value the pool's step. Every ending case
// still has about 0.05 left (0.3 - 0.25 or 0.1 - 0.05), so the bound for ending lies above zero.
// This kind sends its notice even when the parameter is 0.
TEST_F(TimerUpdates, Kind1TimeSourcesAndNotice) {
    const struct {
        const char* name;
        uint32_t choice;
        float lifetime;
        uint32_t notify;
        bool ended;
    } cases[] = {
        {"pool step: 0.3 - 0.05 stays", 1, 0.3f, 7, false},
        {"game frame time: 0.3 - 0.25 ends", 0, 0.3f, 7, true},
        {"parameter 0 still noticed", 0, 0.3f, 0, true},
        {"pool step ends a short one", 2, 0.1f, 0xFFFFFFFF, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        notice->calls.clear();
        const uint32_t s = sender(), m = message_of(1, 1, s);
        wr32(m + kind1::kTimeStepChoice, c.choice);
        wrf(m + message::kLifetime, c.lifetime);
        wr32(m + message::kNotify, c.notify);
        update(0x000C2E20, 1, m);
        const float step = c.choice != 0 ? kPoolStep : kGameStep;
        // The subtraction is done in double and rounded once when stored. The new lifetime is
        // written back whether or not the timer ended.
        EXPECT_EQ(rdf(m + message::kLifetime), static_cast<float>(static_cast<double>(c.lifetime) - step));
        ASSERT_EQ(notice->count(), c.ended ? 1u : 0u);
        if (c.ended) {
            EXPECT_EQ(notice->calls[0].ecx, kMessageQueue);
            EXPECT_EQ(notice->calls[0].args, (std::vector<uint32_t>{s, c.notify}));
        }
    }
}

// The timer fires when the countdown, less the game's frame time, is at or below the bound c0.
// Firing always reloads and sets the fired byte; the notice is skipped only when the once byte and
// the fired byte were both already set. A NaN countdown compares false against the bound, so it
// neither fires nor reloads.
TEST_F(TimerUpdates, Kind37HoldBoundAndOnce) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        uint8_t hold, once, fired;
        float countdown;
        bool fires, noticed;
    } cases[] = {
        {"held: nothing", 1, 0, 0, 0.3125f, false, false},
        {"exactly c0 after the step fires", 0, 0, 0, kZeroC + kGameStep, true, true},
        {"just above c0 waits", 0, 0, 0, 0.3126f, false, false},
        {"once, not yet fired: notices", 0, 1, 0, 0.1f, true, true},
        {"once and fired: reloads silently", 0, 1, 1, 0.1f, true, false},
        {"fired without once: notices again", 0, 0, 1, 0.1f, true, true},
        {"NaN never fires", 0, 0, 0, nan, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        notice->calls.clear();
        // Sender and target are different objects, so the argument check below proves that the
        // notice goes to the target word and not to the sender.
        const uint32_t s = sender(), target = sender(), m = message_of(37, 2, s);
        wrf(m + kind37::kCountdown, c.countdown);
        wrf(m + kind37::kReload, 2.5f);
        wr8(m + kind37::kByteA, c.once);
        wr8(m + kind37::kByteB, c.fired);
        wr8(m + kind37::kHold, c.hold);
        wr32(m + kind37::kWord, target);
        wr32(m + message::kNotify, 0x55);
        update(0x000C2E70, 37, m);
        ASSERT_EQ(notice->count(), c.noticed ? 1u : 0u);
        if (c.noticed) {
            EXPECT_EQ(notice->calls[0].ecx, kMessageQueue);
            EXPECT_EQ(notice->calls[0].args, (std::vector<uint32_t>{target, 0x55}));
        }
        // A hold skips the subtraction as well as the firing, so the countdown must come back
        // unchanged.
        const float left = c.hold ? c.countdown : static_cast<float>(static_cast<double>(c.countdown) - kGameStep);
        if (c.fires) {
            // The reload value replaces the countdown and the overshoot is dropped: 0.1 - 0.25
            // leaves -0.15, yet the next period starts at a full 2.5.
            EXPECT_EQ(rdf(m + kind37::kCountdown), 2.5f);
            EXPECT_EQ(rd8(m + kind37::kByteB), 1u);
        } else if (std::isnan(left)) {
            // NaN is unequal even to itself, so this case needs its own check in place of
            // EXPECT_EQ.
            EXPECT_TRUE(std::isnan(rdf(m + kind37::kCountdown)));
        } else {
            EXPECT_EQ(rdf(m + kind37::kCountdown), left);
            EXPECT_EQ(rd8(m + kind37::kByteB), c.fired);
        }
        // The timer repeats, so firing must not cancel its message.
        EXPECT_EQ(rd32(m + message::kFlags) & message::kCancelled, 0u);
    }
}

TEST_F(TimerUpdates, Kind37OnceOverSeveralExpiries) {
    for (const uint8_t once : {uint8_t{0}, uint8_t{1}}) {
        SCOPED_TRACE(static_cast<int>(once));
        notice->calls.clear();
        const uint32_t m = message_of(37, 2, sender());
        wrf(m + kind37::kCountdown, 0.1f);
        wrf(m + kind37::kReload, 0.2f);
        wr8(m + kind37::kByteA, once);
        wr32(m + kind37::kWord, 0x1234);
        // Each frame takes 0.25, more than either the initial 0.1 or the reload of 0.2, so all
        // three frames expire. With once set only the first expiry sends a notice, but the
        // countdown is still reloaded every time.
        for (int frame = 0; frame < 3; frame++) update(0x000C2E70, 37, m);
        EXPECT_EQ(notice->count(), once ? 1u : 3u);
        EXPECT_EQ(rdf(m + kind37::kCountdown), 0.2f);
    }
}

// Adds a kind-18 message to the timer fixture. Each shake() takes a new sender and keeps it in s,
// which the matrix checks then read, so s belongs to the latest shake only.
class Shake : public TimerUpdates {
protected:
    // A shake of `duration` on a fresh sender, its saved matrix distinct from the sender's.
    uint32_t shake(uint32_t sub_kind, float duration, uint32_t notify) {
        s = sender();
        const uint32_t m = message_of(18, sub_kind, s);
        wrf(m + message::kLifetime, duration);
        wr32(m + message::kNotify, notify);
        // The amplitudes differ in sign and size so that swapped axes would show, and as powers of
        // two they stay exact when multiplied by the decay.
        wrf(m + kind18::kAmplitudes, 2.0f);
        wrf(m + kind18::kAmplitudes + 4, -4.0f);
        wrf(m + kind18::kAmplitudes + 8, 8.0f);
        wrf(m + kind18::kScale, 0.5f);
        for (uint32_t k = 0; k < 16; k++) wrf(m + kind18::kMatrix + 4 * k, 300.0f + static_cast<float>(k));
        return m;
    }
    // Compares words, not floats, since a restore is a plain copy of the 300 to 315 pattern
    // planted by shake().
    void expect_restored(uint32_t m) {
        for (uint32_t k = 0; k < 16; k++)
            EXPECT_EQ(rd32(s + game_object::kAuxMatrix + 4 * k), rd32(m + kind18::kMatrix + 4 * k));
    }
    uint32_t s = 0;
};

TEST_F(Shake, OneFrameShakesAndDecays) {
    const uint32_t m = shake(2, 1.0f, 9);
    update(0x000C0F00, 18, m);
    // This word counts the elapsed time, one pool step after the first frame.
    EXPECT_EQ(rdf(m + kind18::kWord), kPoolStep);
    const double r = static_cast<double>(kPoolStep) / 1.0;
    const float amps[] = {2.0f, -4.0f, 8.0f};
    for (uint32_t k = 0; k < 3; k++) {
        const double a = amps[k];
        SCOPED_TRACE(k);
        EXPECT_EQ(rdf(s + game_object::kAuxMatrix + 48 + 4 * k), static_cast<float>(a * kPoolStep - a * r));
    }
    // Only the translation row at +48 belongs to the shake; the three rows above it must be an
    // identity and the last word stays 1.
    for (uint32_t row = 0; row < 3; row++)
        for (uint32_t col = 0; col < 4; col++)
            EXPECT_EQ(rdf(s + game_object::kAuxMatrix + 16 * row + 4 * col), row == col ? 1.0f : 0.0f);
    EXPECT_EQ(rdf(s + game_object::kAuxMatrix + 60), 1.0f);
    // One frame multiplies the three amplitudes and the scale by the same decay constant, in the
    // message itself, so the next frame would start from the reduced values.
    EXPECT_EQ(rdf(m + kind18::kAmplitudes), 2.0f * kDecay);
    EXPECT_EQ(rdf(m + kind18::kAmplitudes + 4), -4.0f * kDecay);
    EXPECT_EQ(rdf(m + kind18::kAmplitudes + 8), 8.0f * kDecay);
    EXPECT_EQ(rdf(m + kind18::kScale), 0.5f * kDecay);
    EXPECT_EQ(notice->count(), 0u);
    EXPECT_EQ(rd32(m + message::kFlags) & message::kCancelled, 0u);
}

// The limit is two pool steps, 0.1, and the comparison is strict: 0.09 ends at once while exactly
// 0.1 still shakes. An end restores the matrix and cancels the message, but unlike kind 1 it sends
// a notice only if the parameter is not 0.
TEST_F(Shake, EndsHandTheMatrixBack) {
    const struct {
        const char* name;
        uint32_t sub_kind;
        float duration;
        uint32_t notify;
        bool noticed;
    } cases[] = {
        {"shorter than two frames: no shake", 2, 0.09f, 9, true},
        {"exactly two frames still shakes", 2, 0.1f, 9, false},
        {"short, no parameter: no notice", 2, 0.09f, 0, false},
        {"ended by the test", 3, 1.0f, 9, true},
        {"ended by the test, no parameter", 3, 1.0f, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        notice->calls.clear();
        const uint32_t m = shake(c.sub_kind, c.duration, c.notify);
        update(0x000C0F00, 18, m);
        const bool shook = c.sub_kind == 2 && c.duration >= 0.1f;
        if (shook) {
            EXPECT_EQ(rdf(s + game_object::kAuxMatrix), 1.0f);
            EXPECT_EQ(rd32(m + message::kFlags) & message::kCancelled, 0u);
        } else {
            expect_restored(m);
            EXPECT_NE(rd32(m + message::kFlags) & message::kCancelled, 0u);
            EXPECT_EQ(rdf(m + kind18::kAmplitudes), 2.0f);  // no decay on an end
        }
        ASSERT_EQ(notice->count(), c.noticed ? 1u : 0u);
        if (c.noticed) { EXPECT_EQ(notice->calls[0].args, (std::vector<uint32_t>{s, c.notify})); }
    }
}

TEST_F(Shake, HaltLeavesTheLastShakenMatrix) {
    const uint32_t m = shake(2, 1.0f, 9);
    update(0x000C0F00, 18, m);
    std::vector<uint32_t> shaken;
    for (uint32_t k = 0; k < 16; k++) shaken.push_back(rd32(s + game_object::kAuxMatrix + 4 * k));
    // With the halt bit set, the second update turns the halt into a cancel and stops there: the
    // matrix keeps its last shaken state, the elapsed time does not advance and no notice goes
    // out.
    wr32(m + message::kFlags, rd32(m + message::kFlags) | message::kHalt);
    update(0x000C0F00, 18, m);
    for (uint32_t k = 0; k < 16; k++) EXPECT_EQ(rd32(s + game_object::kAuxMatrix + 4 * k), shaken[k]);
    const uint32_t flags = rd32(m + message::kFlags);
    EXPECT_EQ(flags & message::kHalt, 0u);
    EXPECT_NE(flags & message::kCancelled, 0u);
    EXPECT_EQ(rdf(m + kind18::kWord), kPoolStep);
    EXPECT_EQ(notice->count(), 0u);
}

}  // namespace
