// The brain-bound kinds' updates: the turn toward the brain's target (its
// threshold distance, the full-turn normalisation, the double wraps, a zero
// gap), the target watch's event 63, the hold's release of the owner's
// combat message with the notify posts into the real queue, and the
// repeated input. The end test, the input raise, the brain's stop and the
// flag mask are faked; the subtraction runs for real.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include "game_bodies.h"
#include "guest/actors/heading.h"
#include "guest/actors/kind_messages.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace actors;

constexpr float kHalf = 3.0f, kFullTurn = 5.5f, kThreshold = 2.5f;

// Fixture with a subject a_, a target x_ and one message record m_ that links them: the record
// names the subject as sender and carries its brain, and the brain names the target. The fakes
// answer from members, which a test sets before run().
class BrainBound : public ActorBodiesBench {
protected:
    void SetUp() override {
        ActorBodiesBench::SetUp();
        ImagePlanter().f32(kHalfTurn, kHalf).f32(0x0018AC68, kThreshold);
        wrf(0x0043BA5C, kFullTurn);
        a_ = character();
        x_ = character();
        h_ = kind_handler(0x000B5FA0);
        m_ = heap(pool::kRecordBytes);
        // The low bits hold the kind number, here 3. The live bit is set along with it whenever a
        // test rewrites the flags.
        wr32(m_ + record::kFlags, record::kLive | 3);
        wr32(m_ + record::kSender, a_.actor);
        wr32(m_ + kind_message::kBrain, a_.brain);
        wr32(a_.brain + brain::kTarget, x_.actor);
        end_test_ = std::make_unique<FakeFn>(0x000C78B0, 4);
        // The end test answers from ends_, so a test chooses whether this frame is the message's
        // last.
        end_test_->body([this](const FakeCall&) { g_eax = ends_ ? 1 : 0; });
        raise_ = std::make_unique<FakeFn>(0x00053090, 4);
        stop_ = std::make_unique<FakeFn>(0x00053BC0, 0);
        event_ = std::make_unique<FakeFn>(0x00055C70, 4);
        heading_ = std::make_unique<FakeFn>(0x000189F0, 0);
        // The heading is returned on the x87 stack, so the fake pushes it there instead of setting
        // eax.
        heading_->args(2).body([this](const FakeCall&) { vavodo_fpush(heading_answer_); });
        valid_ = std::make_unique<FakeFn>(0, 0);
        valid_->body([this](const FakeCall&) { g_eax = valid_answer_; });
        // The validity test is reached through the actor's vtable, so the fake is put in slot 0xA0
        // and not at a fixed address.
        FakeVtable(kActorVtable).slot(0xA0, *valid_);
    }
    void run(uint32_t routine) { GuestCall(routine).ecx(h_).args({m_}).pops(4).result(Result::None).run(); }
    // Lists the input ids raised since the last clear and checks that each went to the subject's
    // input object.
    std::vector<uint32_t> raised() const {
        std::vector<uint32_t> ids;
        for (const auto& c : raise_->calls) {
            EXPECT_EQ(c.ecx, a_.input);
            ids.push_back(c.arg(0));
        }
        return ids;
    }
    void place(float dx, float dy) {
        // The subject stands at (1, 2) and not at the origin, so a routine that forgot to subtract
        // its position would get a wrong distance and direction.
        wrf(a_.actor + game_object::kPosition, 1.0f);
        wrf(a_.actor + game_object::kPosition + 4, 2.0f);
        wrf(x_.actor + game_object::kPosition, 1.0f + dx);
        wrf(x_.actor + game_object::kPosition + 4, 2.0f + dy);
    }
    Character a_{}, x_{};
    uint32_t h_ = 0, m_ = 0, valid_answer_ = 1;
    bool ends_ = false;
    double heading_answer_ = 0.0;
    std::unique_ptr<FakeFn> end_test_, raise_, stop_, event_, heading_, valid_;
};

// The gap is the normalised heading towards the target minus the subject's own heading. A positive
// gap raises 21, a negative one 22, and zero or not-a-number raises nothing.
TEST_F(BrainBound, TurnPostsTheSideOfTheWrappedGap) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The threshold includes its own value: (1.5, 2.0) is exactly 2.5 away and turns, while (1.5,
    // 1.9) is about 2.42 away and does not. With an answer of 3.5 and a heading of 1 the gap is -2
    // - 1 = -3, which equals -H and must not wrap; adding 6 would make it 3 and swap the side. For
    // a gap of 10.5 one wrap leaves 4.5, still above 3, and the second gives -1.5.
    const struct {
        const char* what;
        float dx, dy;
        double answer;
        float heading;
        int input;  // 0 none
    } cases[] = {
        {"left", 0.0f, 3.0f, 1.0, 0.5f, 21},
        {"right", 0.0f, 3.0f, 0.5, 1.0f, 22},
        {"zero gap", 0.0f, 3.0f, 1.0, 1.0f, 0},
        {"not a number", 0.0f, 3.0f, nan, 1.0f, 0},
        {"at the threshold", 1.5f, 2.0f, 1.0, 0.5f, 21},  // r = 2.5
        {"closer", 1.5f, 1.9f, 1.0, 0.5f, 0},
        {"below -H: plus the full turn", 0.0f, 3.0f, -3.5, 1.0f, 21},  // 2.0 - 1.0
        {"above H: minus the full turn", 0.0f, 3.0f, 3.5, 1.0f, 22},   // -2.0 - 1.0, not below -H
        {"gap above H wraps once", 0.0f, 3.0f, 2.5, -1.0f, 22},        // 3.5 - 6
        {"gap above 3H wraps twice", 0.0f, 3.0f, 2.5, -8.0f, 22},      // 10.5 - 12
        {"gap below -3H wraps twice", 0.0f, 3.0f, -2.5, 8.0f, 21},     // -10.5 + 12
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The fakes keep their calls across cases, so both lists are emptied before each run.
        raise_->calls.clear();
        heading_->calls.clear();
        place(c.dx, c.dy);
        heading_answer_ = c.answer;
        wrf(a_.actor + game_object::kHeading, c.heading);
        run(0x000B6F00);
        const auto ids = raised();
        if (c.input) {
            EXPECT_EQ(ids, std::vector<uint32_t>{static_cast<uint32_t>(c.input)});
        } else {
            EXPECT_TRUE(ids.empty());
        }
        // Picks out the cases that reach the threshold; the only one left out is "closer", with a
        // dy of 1.9.
        if (c.dy >= 2.0f) {
            ASSERT_EQ(heading_->calls.size(), 1u);
            // The heading routine gets the offset as (-dx, dy). The floats are compared by their
            // bits, so a dx of 0 must arrive as negative zero, 0x80000000.
            EXPECT_EQ(heading_->calls[0].args, (std::vector<uint32_t>{vavodo_bits(-c.dx), vavodo_bits(c.dy)}));
        }
    }
}

// Both routines share these early exits: an ended or paused message, a missing target or subject,
// and a subject that is not a character.
TEST_F(BrainBound, TurnAndWatchStopEarly) {
    const struct {
        const char* what;
        bool ends, paused, no_target, no_subject, subject_plain, target_plain;
    } cases[] = {
        {"ended", true, false, false, false, false, false},
        {"paused", false, true, false, false, false, false},
        {"no target", false, false, true, false, false, false},
        {"no subject", false, false, false, true, false, false},
        {"subject without bit 0x200", false, false, false, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The target is 3 away, beyond the threshold of 2.5, so a turn that stays silent has not
        // done so because of the distance.
        place(0.0f, 3.0f);
        heading_answer_ = 1.0;
        // The target would be reported as invalid, so a watch that got past its early exits would
        // show up as a call or an event.
        valid_answer_ = 0;
        ends_ = c.ends;
        // All the fields a case may spoil are written anew in every pass, so no case inherits the
        // missing target or paused flag of the one before.
        wr32(m_ + record::kFlags, record::kLive | 3 | (c.paused ? record::kPaused : 0u));
        wr32(a_.brain + brain::kTarget, c.no_target ? 0u : x_.actor);
        wr32(m_ + record::kSender, c.no_subject ? 0u : a_.actor);
        wr32(a_.actor + game_object::kClassFlags,
             c.subject_plain ? game_object::class_flag::kActor
                             : game_object::class_flag::kActor | game_object::class_flag::kCharacter);
        run(0x000B6F00);
        run(0x000B7090);
        EXPECT_TRUE(raise_->calls.empty());
        EXPECT_TRUE(event_->calls.empty());
        EXPECT_TRUE(valid_->calls.empty());
    }
}

TEST_F(BrainBound, WatchRaisesEvent63OnAnInvalidTarget) {
    // The validity answer is a byte: 0xFFFFFF00 counts as invalid although the whole register is
    // not zero. A subject without a brain still has its target tested but gets no event, and a
    // target without the character bit is not tested at all.
    const struct {
        const char* what;
        uint32_t valid, target_kind;
        bool subject_brain;
        size_t tests, events;
    } cases[] = {
        {"valid", 0xFFFFFF01, game_object::class_flag::kCharacter, true, 1, 0},
        {"invalid (only the low byte counts)", 0xFFFFFF00, game_object::class_flag::kCharacter, true, 1, 1},
        {"invalid, subject without a brain", 0, game_object::class_flag::kCharacter, false, 1, 0},
        {"target without bit 0x200", 0, game_object::class_flag::kCharacterBase, true, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        valid_->calls.clear();
        event_->calls.clear();
        valid_answer_ = c.valid;
        wr32(x_.actor + game_object::kClassFlags, game_object::class_flag::kActor | c.target_kind);
        wr32(a_.actor + brain::kInActor, c.subject_brain ? a_.brain : 0u);
        run(0x000B7090);
        ASSERT_EQ(valid_->calls.size(), c.tests);
        if (c.tests) {
            EXPECT_EQ(valid_->calls[0].ecx, x_.actor);
        }
        ASSERT_EQ(event_->calls.size(), c.events);
        if (c.events) {
            // The event goes to the subject's flags object, although it was the target that failed
            // the test.
            EXPECT_EQ(event_->calls[0].ecx, a_.flags);
            EXPECT_EQ(event_->calls[0].arg(0), 63u);
        }
    }
}

TEST_F(BrainBound, HoldReleasesTheCombatStateOnItsEnd) {
    // The player's word is global to the guest image, so it is kept here and put back at the end
    // of the test.
    const uint32_t player_word = rd32(kPlayerCharacter);
    const uint32_t player = actor();
    wr32(kPlayerCharacter, player);
    // A sender of 0 in this table stands for the player. The sign of the notify value selects the
    // message: 5 posts type 0, 0xFFFFFFFB (-5) posts type 30, and 0 posts nothing. In the last
    // case bits 6 and 7 are set beside 22 and the message is still released, so they are not part
    // of the kind.
    const struct {
        const char* what;
        uint32_t combat_flags, sender, notify;
        bool cleared, player_cleared;
        int posted;  // -1 none
    } cases[] = {
        {"kind 22 from another", record::kLive | 22, 0x1234, 5, true, false, 0},
        {"kind 22 from the player", record::kLive | 22, 0, 0xFFFFFFFB, true, true, 30},
        {"another kind", record::kLive | 21, 0, 0, false, false, -1},
        {"no notify", record::kLive | 0xC0 | 22, 0x1234, 0, true, false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GuestCall(0x000C6EB0).ecx(kQueue).pops(0).result(Result::None).run();
        stop_->calls.clear();
        const uint32_t combat = heap(pool::kRecordBytes);
        wr32(combat + record::kFlags, c.combat_flags);
        wr32(combat + record::kSender, c.sender ? c.sender : player);
        // Each field starts with a non-zero mark. Byte 0x29 is there to show that clearing 0x28 is
        // a byte write and does not spill into its neighbour.
        wr8(combat + 0x28, 0xAA);
        wr8(combat + 0x29, 0xAB);
        wr8(combat + 0x3C, 0xAC);
        wrf(combat + 0x40, 4.0f);
        wrf(combat + 0x44, 5.0f);
        wr32(a_.actor + 0x164, combat);
        // All bits are set, so the expected 0xFFFEFFFF proves that bit 16 is cleared and the other
        // bits are kept.
        wr32(a_.brain + brain::kFlags, 0xFFFFFFFFu);
        wr32(m_ + record::kNotify, c.notify);
        ends_ = true;
        run(0x000B6E40);
        // The brain is stopped and its flag cleared in every case, even when the combat message is
        // of another kind and stays untouched.
        ASSERT_EQ(stop_->calls.size(), 1u);
        EXPECT_EQ(stop_->calls[0].ecx, a_.brain);
        EXPECT_EQ(rd32(a_.brain + brain::kFlags), 0xFFFEFFFFu);
        EXPECT_EQ(rd8(combat + 0x28), c.cleared ? 0u : 0xAAu);
        EXPECT_EQ(rd8(combat + 0x29), 0xABu);
        EXPECT_EQ(rd8(combat + 0x3C), c.cleared ? 0u : 0xACu);
        EXPECT_EQ(rdf(combat + 0x44), c.cleared ? 0.0f : 5.0f);
        // The float at 0x40 is zeroed just when a kind 22 message came from the player, while 0x44
        // is zeroed for any sender of that kind.
        EXPECT_EQ(rdf(combat + 0x40), c.player_cleared ? 0.0f : 4.0f);
        // Both message types are counted in each case, so a post of the wrong type fails as surely
        // as a missing one.
        EXPECT_EQ(queued(0).size(), c.posted == 0 ? 1u : 0u);
        EXPECT_EQ(queued(30).size(), c.posted == 30 ? 1u : 0u);
    }
    wr32(kPlayerCharacter, player_word);
}

TEST_F(BrainBound, HoldWithoutCombatMessageAndStopRequest) {
    // With no combat message on the actor, the end must skip the release and still stop the brain.
    wr32(a_.actor + 0x164, 0);
    wr32(m_ + record::kNotify, 0);
    ends_ = true;
    run(0x000B6E40);
    EXPECT_EQ(stop_->calls.size(), 1u);
    ends_ = false;
    // While the end test says no, plain flags come back unchanged and a stop request is traded for
    // the ended bit. The brain is not stopped in that frame, so the stop count stays at 1.
    for (uint32_t flags : {record::kLive | 3u, record::kLive | record::kStopRequest | 3u}) {
        SCOPED_TRACE(flags);
        wr32(m_ + record::kFlags, flags);
        run(0x000B6E40);
        const uint32_t want = flags & record::kStopRequest ? record::kLive | record::kEnded | 3u : flags;
        EXPECT_EQ(rd32(m_ + record::kFlags), want);
    }
    EXPECT_EQ(stop_->calls.size(), 1u);
}

TEST_F(BrainBound, RepeatedInputPostsEveryFrameAndInItsLast) {
    // The id to raise is read from the message itself, at 0x1C, and passed on unchanged.
    wr32(m_ + 0x1C, 0x2D);
    for (bool ends : {false, true}) {
        SCOPED_TRACE(ends);
        raise_->calls.clear();
        ends_ = ends;
        // Rewritten in each pass, so an ended bit found afterwards was set by that run.
        wr32(m_ + record::kFlags, record::kLive | 3);
        run(0x000B6EC0);
        // The input is raised in the closing frame too, so the end test must not return early
        // before the raise.
        EXPECT_EQ(raised(), std::vector<uint32_t>{0x2Du});
        EXPECT_EQ(rd32(m_ + record::kFlags) & record::kEnded, ends ? record::kEnded : 0u);
    }
}

}  // namespace
