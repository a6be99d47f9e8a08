// Suspend and resume: with and without a brain, the player and others, the
// held mark kept by charFlags' low bits (each alone), the incoming kind-22
// message turned away (the strict wrap, a wrap by S, a step that changes
// nothing) and a message of another kind left alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "guest/actors/actor_layout.h"
#include "guest/characters/character.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Drives the guest's suspend and resume entries on a hand-made character and checks what they call
// and write. Googletest builds a fresh fixture for each test, so the fakes' counts start at zero;
// within a test they add up over successive calls unless cleared. A brain is linked just by the
// tests that call with_brain(), while the body and the faked slot 0xD4 serve the incoming message
// that resume answers.
class SuspendResume : public GuestCodeTest {
protected:
    SuspendResume() : face_away_(0x00160000, 4) {}
    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter().f32(0x00174128, 1.5f).f32(0x00438300, 3.0f);  // K and S, odd
        vt_ = heap(0x100);
        FakeVtable(vt_).slot(0xD4, face_away_);
        c_ = heap(character::kBytes);
        wr32(c_, vt_);
        body_ = heap(0x180);
        wr32(c_ + character::kBody, body_);
        hold_.emplace(0x00053C20, 0);
        release_.emplace(0x00053C40, 0);
        hide_.emplace(0x00086A30, 0);
        show_.emplace(0x00086A90, 0);
        state_.emplace(0x00053000, 4);
        drop_.emplace(0x000BF8F0, 0);
        heading_.emplace(0x00025E50, 4);
    }
    // The flag word starts without bit 0x10000. Suspending turns 0x8001 into 0x18001 and resuming
    // turns it back, the other bits kept.
    uint32_t with_brain() {
        const uint32_t brain = heap(0x100);
        wr32(brain, 0x8001);
        wr32(c_ + character::kBrain, brain);
        return brain;
    }
    void suspend() { GuestCall(0x000813F0).ecx(c_).pops(0).run(); }
    void resume() { GuestCall(0x00081440).ecx(c_).pops(0).run(); }
    FakeFn face_away_;
    std::optional<FakeFn> hold_, release_, hide_, show_, state_, drop_, heading_;
    uint32_t vt_ = 0, c_ = 0, body_ = 0;
};

TEST_F(SuspendResume, Suspending) {
    suspend();  // no brain
    EXPECT_EQ(hide_->count(), 1u);
    EXPECT_EQ(hold_->count() + state_->count(), 0u);
    const uint32_t brain = with_brain();
    wr32(0x0043B15C, c_);
    suspend();
    EXPECT_EQ(hold_->calls.at(0).ecx, brain);
    EXPECT_EQ(rd32(brain), 0x18001u);
    EXPECT_EQ(state_->count(), 0u) << "the player's input state is left alone";
    // A player pointer that differs from c_ makes the character one of the others, whose input
    // state is set to 0 on suspending.
    wr32(0x0043B15C, 0x02F00000);
    suspend();
    ASSERT_EQ(state_->count(), 1u);
    EXPECT_EQ(state_->calls[0].ecx, c_ + character::kInput);
    EXPECT_EQ(state_->calls[0].arg(0), 0u);
    // Index 2 exists because hiding runs in all three suspends, the one without a brain included.
    EXPECT_EQ(hide_->calls[2].ecx, c_);
}

TEST_F(SuspendResume, ResumingTheMarksAndTheInput) {
    const uint32_t brain = with_brain();
    struct Case {
        uint32_t char_flags;
        bool released;
    };
    // Bits 1, 2 and 4 each block the release alone. 0xFFFFFFF8 sets all the higher bits and still
    // releases, since 0xFFFFFFF8 & 7 is 0.
    for (const Case& c : {Case{0, true}, Case{1, false}, Case{2, false}, Case{4, false}, Case{0xFFFFFFF8, true}}) {
        release_->calls.clear();
        wr32(brain, 0x18001);
        wr32(c_ + character::kCharFlags, c.char_flags);
        resume();
        EXPECT_EQ(rd32(brain), 0x8001u);
        EXPECT_EQ(release_->count(), c.released ? 1u : 0u) << c.char_flags;
    }
    EXPECT_EQ(show_->calls.at(0).ecx, c_);
    EXPECT_EQ(drop_->calls.at(0).ecx, c_ + actors::actor::kCombatTracker);
    // The reverse of suspending: resume touches the input state for the player and leaves it alone
    // for others, with or without a brain.
    EXPECT_EQ(state_->count(), 0u) << "not the player";
    wr32(0x0043B15C, c_);
    resume();
    EXPECT_EQ(state_->count(), 1u);
    wr32(c_ + character::kBrain, 0);
    resume();
    EXPECT_EQ(state_->count(), 2u);
}

TEST_F(SuspendResume, TheIncomingMessageIsTurnedAway) {
    const uint32_t m = heap(0x40), point = heap(16);
    wr32(m + 0x24, point);
    wr32(c_ + 0x164, m);
    for (uint32_t i = 0; i < 3; i++) wrf(c_ + game_object::kPosition + 4 * i, 4.0f + static_cast<float>(i));
    struct Case {
        uint32_t kind;
        float heading, a;
    };
    // The angle is heading + K, wrapped by S when it lies strictly outside -K..K. So 1.0 + 1.5 =
    // 2.5 becomes -0.5, and -4.0 + 1.5 = -2.5 becomes 0.5. The extra 0x40 in the first kind must
    // not hide the 22.
    const Case cases[] = {
        {0x40 | 22, 0.0f, 1.5f},    // K itself is not wrapped
        {22, 1.0f, -0.5f},          // 2.5 > K: less S
        {22, -4.0f, 0.5f},          // -2.5 < -K: plus S
        {22, -1.5f, 0.0f},
    };
    for (const Case& c : cases) {
        face_away_.calls.clear();
        heading_->calls.clear();
        wr32(m, c.kind);
        wrf(body_ + 0x50, c.heading);
        // A 9 is planted so that the 1 expected afterwards has to come from resume.
        wrf(point + 12, 9.0f);
        resume();
        EXPECT_EQ(rdf(m + 0x2C), c.a) << c.heading;
        ASSERT_EQ(face_away_.count(), 1u);
        EXPECT_EQ(face_away_.calls[0].arg(0), vavodo_bits(c.a));
        ASSERT_EQ(heading_->count(), 1u);
        EXPECT_EQ(heading_->calls[0].ecx, body_);
        // K is added to the wrapped angle with no second wrap: the first case passes 3.0.
        EXPECT_EQ(heading_->calls[0].arg(0), vavodo_bits(1.5f + c.a));
        EXPECT_EQ(rdf(point), 4.0f);
        EXPECT_EQ(rdf(point + 8), 6.0f);
        EXPECT_EQ(rdf(point + 12), 1.0f);
    }
    // Another kind: untouched.
    wr32(m, 21);
    wrf(m + 0x2C, 7.0f);
    wrf(point, -1.0f);
    face_away_.calls.clear();
    resume();
    EXPECT_EQ(rdf(m + 0x2C), 7.0f);
    EXPECT_EQ(rdf(point), -1.0f);
    EXPECT_EQ(face_away_.count(), 0u);
}

TEST_F(SuspendResume, AWrapStepThatChangesNothingEndsTheWrap) {
    // With S at 0 the angle 10 + 1.5 = 11.5 would stay above K however often the step is taken, so
    // the wrap has to notice that nothing changed, log it and keep 11.5.
    ImagePlanter().f32(0x00438300, 0.0f);
    const uint32_t m = heap(0x40);
    wr32(m, 22);
    wr32(m + 0x24, heap(16));
    wr32(c_ + 0x164, m);
    wrf(body_ + 0x50, 10.0f);
    testing::internal::CaptureStderr();
    resume();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[CHARACTER] heading 11.5 does not wrap by 0"), std::string::npos) << log;
    EXPECT_EQ(rdf(m + 0x2C), 11.5f);
}

TEST_F(SuspendResume, TheByteBeforeResumeRunsIt) {
    resume();
    // The entry one byte below resume must do the same work, hence a second show.
    GuestCall(0x0008143F).ecx(c_).pops(0).run();
    EXPECT_EQ(show_->count(), 2u);
}

}  // namespace
