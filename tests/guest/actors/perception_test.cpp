// The brain's perception step: the move message check (also while
// holding), the state events, the player noticed, the order target's
// reach byte, the scheduled event's timer and its record in the
// nearest-four table, the delay weight, the re-evaluation delay, the
// preference and alert timers; and the nearest-four insertion. The flag
// mask's raise and step and the entry reset are faked.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "game_bodies.h"
#include "guest/actors/kind_messages.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace actors;

// Each test plants fields in one brain and its subject, runs the perception step with a chosen dt
// and compares the raised events as an exact list, so an unexpected event fails as surely as a
// lacking one. Timers, request bytes and the scheduled event live in the brain and carry over from
// one step to the next, which is why several tests run the step repeatedly without planting again.
// The last test calls the table insertion directly; the step reaches that same routine when a
// scheduled event with an object expires. The planted constants are exact in binary, so results
// can be compared for equality.
constexpr float kRadius = 6.5f, kScale = 0.75f, kWeight = 0.3125f;
const float kNan = std::numeric_limits<float>::quiet_NaN();

class Perception : public ActorBodiesBench {
protected:
    void SetUp() override {
        ActorBodiesBench::SetUp();
        c_ = character();
        player_ = character();
        ImagePlanter().f32(0x00170590, kScale).f32(brain::kDefaultDelayWeight, kWeight);
        wrf(0x0043B1C4, kRadius);
        wr32(kPlayerCharacter, player_.actor);
        // The player starts far outside the 6.5 radius, so tests about other events do not also
        // see event 57.
        place(player_.actor, 100.0f, 0.0f, 0.0f);
        place(c_.actor, 0.0f, 0.0f, 0.0f);
        raise_ = std::make_unique<FakeFn>(0x00055C70, 4);
        step_ = std::make_unique<FakeFn>(0x00055D20, 4);
        reset_ = std::make_unique<FakeFn>(0x000560B0, 0);
        insert_ = nullptr;
    }
    static void place(uint32_t a, float x, float y, float z) {
        wrf(a + game_object::kPosition, x);
        wrf(a + game_object::kPosition + 4, y);
        wrf(a + game_object::kPosition + 8, z);
    }
    void run(float dt) {
        // The fakes' records are emptied before each step, so counts and events() cover the latest
        // step only, while the brain keeps its state.
        raise_->calls.clear();
        step_->calls.clear();
        reset_->calls.clear();
        GuestCall(0x00054450).ecx(c_.brain).args({vavodo_bits(dt)}).pops(4).result(Result::None).run();
    }
    std::vector<uint32_t> events() const { return raised_events(*raise_, c_.flags); }
    void insert(uint32_t id, float d, uint32_t v) {
        GuestCall(0x00054160).ecx(c_.brain).args({id, vavodo_bits(d), v}).pops(12).result(Result::None).run();
    }
    // Fills the three parallel arrays from slot 0. An entry's value is its id plus one, so a test
    // can tell whether the value moved together with its id.
    void table(std::initializer_list<std::pair<uint32_t, float>> entries) {
        uint32_t k = 0;
        for (const auto& [id, d] : entries) {
            wr32(c_.brain + brain::kNearestIds + 4 * k, id);
            wrf(c_.brain + brain::kNearestDistances + 4 * k, d);
            wr32(c_.brain + brain::kNearestValues + 4 * k, id ? id + 1 : 0);
            k++;
        }
    }
    std::vector<std::pair<uint32_t, float>> table() const {
        std::vector<std::pair<uint32_t, float>> t;
        for (uint32_t k = 0; k < 4; k++)
            t.emplace_back(rd32(c_.brain + brain::kNearestIds + 4 * k),
                           rdf(c_.brain + brain::kNearestDistances + 4 * k));
        return t;
    }
    Character c_{}, player_{};
    std::unique_ptr<FakeFn> raise_, step_, reset_, insert_;
};

// A message is kept only when both its brain and its sender match. This check also runs while the
// brain is suspended, but the rest of the step does not.
TEST_F(Perception, MoveMessageCheckAndHold) {
    const Character other = character();
    const struct {
        const char* what;
        uint32_t brain, sender, flags;
        bool kept, stepped;
    } cases[] = {
        {"own message", 0, 0, 0, true, true},
        {"another brain's", 1, 0, 0, false, true},
        {"another subject", 0, 1, 0, false, true},
        {"holding, another brain's", 1, 0, brain::kSuspended, false, false},
        {"holding, own", 0, 0, brain::kSuspended, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t m = heap(pool::kRecordBytes);
        wr32(m + kind_message::kBrain, c.brain ? other.brain : c_.brain);
        wr32(m + record::kSender, c.sender ? other.actor : c_.actor);
        wr32(c_.brain + brain::kMoveMessage, m);
        wr32(c_.brain + brain::kFlags, c.flags);
        // A positive alert timer would raise an event and count down in a full step, so finding it
        // still at 1.0 shows that a suspended step stopped early.
        wrf(c_.brain + brain::kAlertTimer, 1.0f);
        run(0.25f);
        EXPECT_EQ(rd32(c_.brain + brain::kMoveMessage), c.kept ? m : 0u);
        EXPECT_EQ(step_->calls.size(), c.stepped ? 1u : 0u);
        if (!c.stepped) {
            EXPECT_TRUE(raise_->calls.empty());
            EXPECT_EQ(rdf(c_.brain + brain::kAlertTimer), 1.0f);
        }
    }
}

// Event 57 needs the player strictly within 6.5, without flag 0x2, and neither the target nor the
// order target. A current target with class flag 0x20 also holds it back, while having no target
// does not.
TEST_F(Perception, StateEventsAndThePlayerNoticed) {
    const Character t = character();
    const struct {
        const char* what;
        uint32_t target_flags, owner_flags, target_kind, player_flags;
        float player_x;
        bool target_is_player, order_is_player, no_target;
        std::vector<uint32_t> want;
    } cases[] = {
        {"nothing", 0, 0, game_object::class_flag::kCharacter, 0, 100.0f, false, false, false, {}},
        {"target 0x20", 0x20, 0, game_object::class_flag::kCharacter, 0, 100.0f, false, false, false, {34}},
        {"target 0x40", 0x40, 0, game_object::class_flag::kCharacter, 0, 100.0f, false, false, false, {35}},
        {"target not brain-bearing", 0x60, 0, game_object::class_flag::kActor, 0, 100.0f, false, false, false, {}},
        {"owner 0x20", 0, 0x20, game_object::class_flag::kCharacter, 0, 100.0f, false, false, false, {38}},
        {"owner 0x40", 0, 0x40, game_object::class_flag::kCharacter, 0, 100.0f, false, false, false, {}},
        {"player within the radius", 0, 0, game_object::class_flag::kCharacter, 0, 6.0f, false, false, false, {57}},
        {"player at the radius", 0, 0, game_object::class_flag::kCharacter, 0, 6.5f, false, false, false, {}},
        {"player hidden", 0, 0, game_object::class_flag::kCharacter, 0x2, 6.0f, false, false, false, {}},
        {"player flag 0x1", 0, 0, game_object::class_flag::kCharacter, 0x1, 6.0f, false, false, false, {57}},
        {"target unseen (0x20)", 0, 0, game_object::class_flag::kCharacter | 0x20, 0, 6.0f, false, false, false, {}},
        {"no target", 0, 0, game_object::class_flag::kCharacter, 0, 6.0f, false, false, true, {57}},
        {"the player is the target", 0, 0, game_object::class_flag::kCharacter, 0, 6.0f, true, false, false, {}},
        {"the player is the order target", 0, 0, game_object::class_flag::kCharacter, 0, 6.0f, false, true, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        wr32(t.actor + 0x49C, c.target_flags);
        // The class flags are replaced as a whole. Without the character bit, target flags 0x60
        // raise neither 34 nor 35.
        wr32(t.actor + game_object::kClassFlags, game_object::class_flag::kActor | c.target_kind);
        wr32(c_.actor + 0x49C, c.owner_flags);
        wr32(player_.actor + game_object::kFlags, c.player_flags);
        // Cleared so that the case with the player as target cannot raise 34 or 35 from the
        // player's own flags.
        wr32(player_.actor + 0x49C, 0);
        place(player_.actor, c.player_x, 0.0f, 0.0f);
        wr32(c_.brain + brain::kTarget, c.no_target ? 0u : c.target_is_player ? player_.actor : t.actor);
        wr32(c_.brain + brain::kOrderTarget, c.order_is_player ? player_.actor : 0u);
        run(0.25f);
        EXPECT_EQ(events(), c.want);
        // The subject stands at the origin, so player_x is the distance. It is stored in every
        // case, also when the player is beyond the radius or hidden.
        EXPECT_EQ(rdf(c_.brain + 0xA8), c.player_x);
        ASSERT_EQ(step_->calls.size(), 1u);
        EXPECT_EQ(step_->calls[0].ecx, c_.flags);
        EXPECT_EQ(step_->calls[0].arg(0), vavodo_bits(0.25f));
    }
}

TEST_F(Perception, OrderTargetReach) {
    const uint32_t o = actor();
    wrf(c_.actor + 0x348, 5.0f);
    const struct {
        const char* what;
        bool order;
        float z;
        uint8_t want;
    } cases[] = {
        {"none", false, 9.0f, 0}, {"beyond", true, 5.5f, 1}, {"at the band", true, 5.0f, 0}, {"nan", true, kNan, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        place(o, 0.0f, 0.0f, c.z);
        wr32(c_.brain + brain::kOrderTarget, c.order ? o : 0u);
        // Planting 7 shows that the step writes the byte each time, also when there is no order
        // target. Only a distance strictly above 5.0 gives 1; NaN fails the comparison and gives
        // 0.
        wr8(c_.brain + brain::kOutOfReach, 7);
        run(0.25f);
        EXPECT_EQ(rd8(c_.brain + brain::kOutOfReach), c.want);
    }
}

// The timer must fall below zero: 0.4 - 0.5 = -0.1 raises event 44 in the first step, while 0.5 -
// 0.5 = 0 waits for the second. Once fired, the event is raised again only if a request was
// renewed, and otherwise it ends. An already negative timer that never fired raises nothing, and
// NaN acts like a timer that has run out.
TEST_F(Perception, ScheduledEventTimer) {
    const struct {
        const char* what;
        float timer;
        uint8_t fired, requested;
        std::vector<std::vector<uint32_t>> steps;  // events per step
    } cases[] = {
        {"0.4: first step", 0.4f, 0, 0, {{44}, {}}},
        {"0.5: second step", 0.5f, 0, 0, {{}, {44}, {}}},
        {"run out, fired, renewed", -1.0f, 1, 1, {{44}, {}}},
        {"run out, not fired", -1.0f, 0, 1, {{}, {}}},
        {"not a number, fired, renewed", kNan, 1, 1, {{44}, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        wr32(c_.brain + brain::kScheduledEvent, 44);
        wr32(c_.brain + brain::kEventParameter, 0);
        wrf(c_.brain + brain::kEventTimer, c.timer);
        wr8(c_.brain + brain::kEventFired, c.fired);
        wr8(c_.brain + brain::kEventRequested, c.requested);
        for (size_t s = 0; s < c.steps.size(); s++) {
            SCOPED_TRACE(s);
            run(0.5f);
            EXPECT_EQ(events(), c.steps[s]);
            // A request lasts for one step, so whoever wants the event repeated has to set the
            // byte again before the next step.
            EXPECT_EQ(rd8(c_.brain + brain::kEventRequested), 0u);
        }
        // A fired event without a renewed request has ended; one never
        // fired stays scheduled.
        const bool never_fired = c.timer < 0.0f && !c.fired;
        // Only the fourth case meets never_fired.
        EXPECT_EQ(rd32(c_.brain + brain::kScheduledEvent), never_fired ? 44u : 0u);
        EXPECT_EQ(rd8(c_.brain + brain::kEventFired), 0u);
    }
    EXPECT_EQ(rdf(c_.brain + brain::kNearestDistances), 10000.0f);  // parameter 0: the table untouched
}

TEST_F(Perception, AnExpiredEventRecordsItsObject) {
    const uint32_t seen = actor();
    place(seen, 0.0f, 4.0f, 0.0f);
    // The insertion is faked in this test alone, so that its arguments can be read.
    FakeFn insert(0x00054160, 12);
    wr32(c_.brain + brain::kScheduledEvent, 9);
    wr32(c_.brain + brain::kEventParameter, seen);
    wrf(c_.brain + brain::kEventTimer, 0.25f);
    run(0.5f);
    EXPECT_EQ(events(), std::vector<uint32_t>{9});
    ASSERT_EQ(insert.calls.size(), 1u);
    EXPECT_EQ(insert.calls[0].ecx, c_.brain);
    // The recorded distance is scaled: 4.0 * 0.75 = 3.0.
    EXPECT_EQ(insert.calls[0].args, (std::vector<uint32_t>{seen, vavodo_bits(4.0f * kScale), 1}));
}

// Request A takes precedence over B when both bytes are set, and the default weight applies when
// neither is. A positive delay counts down by dt, 1.0 - 0.25 = 0.75, as long as the acknowledged
// target has both flags 0x1000 and 0x4000 and the reach of 4.0 does not exceed the order range. If
// one of these fails, the delay turns to -1.25 in a single step. A delay of zero or below stays as
// it is.
TEST_F(Perception, DelayWeightAndTimers) {
    const uint32_t ack = actor();
    wrf(c_.actor + 0x330, 4.0f);
    const struct {
        const char* what;
        uint8_t a, b;
        float weight;
        float delay;
        uint32_t ack_flags;
        bool no_ack;
        float order_range, want_delay;
    } cases[] = {
        {"request A", 1, 1, 0.0f, 1.0f, 0x5000, false, 4.0f, 0.75f},
        {"request B", 0, 1, 0.01f, 0.0f, 0x5000, false, 4.0f, 0.0f},
        {"default", 0, 0, kWeight, -0.5f, 0x5000, false, 4.0f, -0.5f},
        {"no acknowledged target", 0, 0, kWeight, 1.0f, 0x5000, true, 4.0f, -1.25f},
        {"target without 0x1000", 0, 0, kWeight, 1.0f, 0x4000, false, 4.0f, -1.25f},
        {"target without 0x4000", 0, 0, kWeight, 1.0f, 0x1000, false, 4.0f, -1.25f},
        {"reach beyond the order range", 0, 0, kWeight, 1.0f, 0x5000, false, 3.5f, -1.25f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        wr8(c_.brain + brain::kDelayA, c.a);
        wr8(c_.brain + brain::kDelayB, c.b);
        wrf(c_.brain + brain::kDelay, c.delay);
        wr32(ack + game_object::kFlags, c.ack_flags);
        wr32(c_.brain + brain::kAckTarget, c.no_ack ? 0u : ack);
        wrf(c_.brain + brain::kOrderRange, c.order_range);
        run(0.25f);
        EXPECT_EQ(rdf(c_.brain + brain::kDelayWeight), c.weight);
        EXPECT_EQ(rdf(c_.brain + brain::kDelay), c.want_delay);
    }
    // Preference timer: counts down, resets the entry while negative.
    wrf(c_.brain + brain::kPreferenceTimer, 0.375f);
    // The timer goes 0.375, 0.125, -0.125, so the reset first comes in the second step.
    run(0.25f);
    EXPECT_TRUE(reset_->calls.empty());
    run(0.25f);
    ASSERT_EQ(reset_->calls.size(), 1u);
    EXPECT_EQ(reset_->calls[0].ecx, c_.brain + brain::kPreference);
    run(0.25f);
    EXPECT_EQ(reset_->calls.size(), 1u);
    // A negative timer no longer counts down, yet the reset is called again in each further step.
    EXPECT_EQ(rdf(c_.brain + brain::kPreferenceTimer), -0.125f);
    // Alert timer: event 51 while positive.
    wrf(c_.brain + brain::kAlertTimer, 0.375f);
    run(0.25f);
    EXPECT_EQ(events(), std::vector<uint32_t>{51});
    run(0.25f);
    // The timer is tested before it is reduced: this step begins at 0.125 and still raises the
    // event, although it ends at -0.125.
    EXPECT_EQ(events(), std::vector<uint32_t>{51});
    run(0.25f);
    EXPECT_TRUE(events().empty());
}

TEST_F(Perception, NearestFourInsertion) {
    const uint32_t a = 0xA, b = 0xB, c = 0xC;
    table({{a, 5.0f}, {b, 7.0f}, {0, 10000.0f}, {0, 10000.0f}});
    // The new entry goes before the first larger distance, the later ones move down one slot and
    // the fourth falls out.
    insert(c, 6.0f, 0x33);
    EXPECT_EQ(table(), (std::vector<std::pair<uint32_t, float>>{{a, 5.0f}, {c, 6.0f}, {b, 7.0f}, {0, 10000.0f}}));
    EXPECT_EQ(rd32(c_.brain + brain::kNearestValues + 4), 0x33u);
    EXPECT_EQ(rd32(c_.brain + brain::kNearestValues + 8), b + 1);
    // The scan stops at the first slot that settles the matter: 1.0 is less than a's 5.0, so b
    // enters at slot 0 and its older entry at 7.0 is never reached. Both remain in the table.
    insert(b, 1.0f, 0x44);
    EXPECT_EQ(table(), (std::vector<std::pair<uint32_t, float>>{{b, 1.0f}, {a, 5.0f}, {c, 6.0f}, {b, 7.0f}}));
    table({{a, 5.0f}, {b, 7.0f}, {0, 10000.0f}, {0, 10000.0f}});
    // Here slot 0 already holds the same id, which ends the scan before distances count, so the
    // nearer 3.0 does not replace 5.0.
    insert(a, 3.0f, 0x55);
    EXPECT_EQ(table(), (std::vector<std::pair<uint32_t, float>>{{a, 5.0f}, {b, 7.0f}, {0, 10000.0f}, {0, 10000.0f}}));
    // An empty slot holds 10000.0 and the comparison is strict, so neither NaN nor 10000.0 gets
    // in, while 9999.0 takes the first empty slot.
    insert(c, kNan, 0x66);
    insert(c, 10000.0f, 0x66);
    EXPECT_EQ(table(), (std::vector<std::pair<uint32_t, float>>{{a, 5.0f}, {b, 7.0f}, {0, 10000.0f}, {0, 10000.0f}}));
    insert(c, 9999.0f, 0x66);
    EXPECT_EQ(table()[2], (std::pair<uint32_t, float>{c, 9999.0f}));
}

}  // namespace
