// The target lock: on with the lock action past the first two levels and
// with ammunition (the input, the record's bits, the target change only
// when newly locked, the brain's locked bit from the old lock), off
// otherwise; the record bits of the script command; the heads-up display's
// two target queries.
#include <gtest/gtest.h>

#include "../characters/player_bench.h"
#include "support/guest_call.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Runs the guest's lock step on planted memory, with the level, button and target-change calls
// replaced by fakes that record how they were called. The fixture sets up a state in which the
// lock goes on, and the tests then vary the old lock, the inputs or the record index and read the
// results back from guest memory. The last two tests call the script command and the display
// queries directly, using the same brain and its current record.
constexpr uint32_t kLock = 0x0043B158, kLockUpdated = 0x0043B159;

class TargetLock : public PlayerBench {
protected:
    void SetUp() override {
        PlayerBench::SetUp();
        // An odd value in place of zero shows that the step loads its answer from the image.
        ImagePlanter().f32(0x0018AC58, 0.625f);  // the zero the step answers
        wr32(0x0043B0E0, 2);
        level_.emplace(0x000D1BF0, 0);
        // 2 is the lowest level that lets the lock go on; 1 still refuses it.
        level_->returns_eax(2);
        pressed_.emplace(0x000D3ED0, 0);
        // Only the low byte of the answer counts, so the upper bytes are filled. The not-pressed
        // case uses 0xFFFFFF00, which a test of the whole word would take for pressed.
        pressed_->args(2).returns_eax(0xFFFFFF01u);
        change_.emplace(0x00053AE0, 4);
        wr16(c_ + character::kAmmo, 1);
        wr8(brain_ + 0x238, 1);
        // Matches the index 1 written just above: records are 0x78 bytes apart from brain_ +
        // 0x150, so a test that changes the index must compute its own address.
        rec_ = brain_ + 0x150 + 0x78;
    }
    double step() { return GuestCall(0x000982F0).pops(0).result(Result::X87).run().st0; }
    uint32_t rec_ = 0;
    std::optional<FakeFn> level_, pressed_, change_;
};

TEST_F(TargetLock, TheLockGoesOnWithItsAction) {
    for (const uint8_t old : {0, 1}) {
        SCOPED_TRACE(old);
        post_->calls.clear();
        change_->calls.clear();
        wr8(kLock, old);
        wr8(kLockUpdated, 0);
        // The bit 0x00100000 starts opposite to the value expected, so the step has to write it in
        // both rounds. It takes the lock as it was before the step, and so trails kLock by one
        // step.
        wr32(brain_, old ? 0x00000001u : 0x00100001u);
        // From 5 the step sets 0x80 and clears 0x4, giving 0x81; bit 0 shows that unrelated bits
        // survive.
        wr32(rec_, 0x00000005);
        EXPECT_EQ(step(), 0.625);
        EXPECT_EQ(pressed_->calls.back().arg(0), 2u);
        EXPECT_EQ(pressed_->calls.back().arg(1), 6u);
        // The message goes out in both rounds, while the target change needs an old lock of 0.
        EXPECT_EQ(posted(), (std::vector<uint32_t>{50}));
        EXPECT_EQ(post_->calls[0].ecx, c_ + character::kInput);
        EXPECT_EQ(rd32(rec_), 0x00000081u) << "marked, the unmarked bit cleared";
        EXPECT_EQ(rd32(brain_), old ? 0x00100001u : 0x00000001u) << "the locked bit from the old lock";
        EXPECT_EQ(change_->calls.size(), old ? 0u : 1u);
        if (!old) {
            EXPECT_EQ(change_->calls[0].ecx, brain_);
            EXPECT_EQ(change_->calls[0].arg(0), 0u);
        }
        EXPECT_EQ(rd8(kLock), 1);
        EXPECT_EQ(rd8(kLockUpdated), 1);
    }
}

TEST_F(TargetLock, OffWhenNotPressedEarlyOrWithoutAmmunition) {
    // Each case breaks one condition and leaves the other two met. The ammunition of -1 is stored
    // as 0xFFFF and must be read as signed, or it would count as plenty.
    struct Case {
        const char* name;
        uint32_t level, pressed;
        int16_t ammo;
    } cases[] = {
        {"not pressed", 2, 0xFFFFFF00u, 1}, {"level 0", 0, 1, 1},        {"level 1", 1, 1, 1},
        {"no ammunition", 2, 1, 0},         {"negative ammunition", 2, 1, -1},
    };
    for (const Case& k : cases) {
        for (const uint8_t old : {0, 1}) {
            SCOPED_TRACE(testing::Message() << k.name << " lock " << int(old));
            post_->calls.clear();
            level_->returns_eax(k.level);
            pressed_->returns_eax(k.pressed);
            wr16(c_ + character::kAmmo, static_cast<uint16_t>(k.ammo));
            wr8(kLock, old);
            wr8(kLockUpdated, 0);
            wr32(brain_, 0x00100001u);
            wr32(rec_, 0x000000F0);
            EXPECT_EQ(step(), 0.625);
            // Only a lock that was on touches the record: 0xF0 loses 0x80 and gains 0x4, which
            // gives 0x74. With the lock already off the record stays as it was.
            EXPECT_EQ(rd32(rec_), old ? 0x00000074u : 0x000000F0u);
            EXPECT_EQ(rd8(kLock), 0);
            // Here the bit is cleared even when the old lock was 1, unlike the path that locks.
            EXPECT_EQ(rd32(brain_), 0x00000001u);
            EXPECT_EQ(rd8(kLockUpdated), 1);
            EXPECT_EQ(post_->calls.size() + change_->calls.size(), 0u);
        }
    }
    // The loop leaves refusing answers in the fakes, so all three conditions are restored before
    // the upper end of the signed range is tried.
    level_->returns_eax(2);
    pressed_->returns_eax(1);
    wr16(c_ + character::kAmmo, 0x7FFF);
    step();
    EXPECT_EQ(rd8(kLock), 1) << "level 2 and the most ammunition lock";
}

TEST_F(TargetLock, TheCurrentRecordBySignedIndex) {
    for (const int8_t k : {0, 3, -1}) {
        SCOPED_TRACE(k);
        wr8(brain_ + 0x238, static_cast<uint8_t>(k));
        // For -1 the product wraps to minus 0x78 in unsigned arithmetic, giving brain_ + 0xD8, the
        // place before the first record. Reading the byte 0xFF as 255 would miss it.
        const uint32_t rec = brain_ + 0x150 + static_cast<uint32_t>(0x78 * k);
        wr32(rec, 0);
        wr8(kLock, 0);
        step();
        EXPECT_EQ(rd32(rec), 0x80u);
    }
}

TEST_F(TargetLock, TheScriptCommandsRecordBits) {
    // The bit is 1 shifted by n modulo 32, so 32 gives bit 0 and 63 gives bit 31. The second word
    // is filled only when the low byte of n is exactly 31: 0x11F qualifies, 63 does not.
    struct Case {
        uint32_t n, bit;
        bool whole;
    } cases[] = {{0, 1u, false}, {5, 0x20u, false}, {30, 0x40000000u, false}, {31, 0x80000000u, true},
                 {32, 1u, false}, {63, 0x80000000u, false}, {0x11F, 0x80000000u, true}, {0xFFFFFF1F, 0x80000000u, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.n);
        wr32(rec_, 0x00010000);
        wr32(rec_ + 4, 0x12345678);
        const uint32_t eax = GuestCall(0x00097AE0).ecx(brain_).args({k.n}).pops(4).result(Result::Eax).run().eax;
        EXPECT_EQ(eax, k.bit);
        EXPECT_EQ(rd32(rec_), 0x00010000u | k.bit);
        EXPECT_EQ(rd32(rec_ + 4), k.whole ? 0xFFFFFFFFu : 0x12345678u);
    }
}

TEST_F(TargetLock, TheDisplaysTargetQueries) {
    const uint32_t t = heap(character::kBytes), entry = heap(16);
    wr32(t + character::kTypeId, 77);
    wr32(t + 0x41C, 4);
    wr32(entry + 4, 12);
    FakeFn state(0x00052890, 4);
    state.returns_eax(entry);
    // A target counts as a character by the flag 0x200 alone: ~0x200 sets every other bit and
    // still yields -1, as does a null target.
    struct Case {
        bool target;
        uint32_t flags;
        bool character;
    } cases[] = {{false, 0, false}, {true, 0x200, true}, {true, ~0x200u, false}, {true, 0xFFFFFFFF, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.flags);
        wr32(brain_ + 0x98, k.target ? t : 0);
        wr32(t + 0x124, k.flags);
        const GuestCallResult kind = GuestCall(0x00098860).pops(0).result(Result::Eax).run();
        EXPECT_EQ(kind.eax, k.character ? 77u : 0xFFFFFFFFu);
        EXPECT_EQ(kind.ecx, brain_);
        const uint32_t id = GuestCall(0x00098890).pops(0).result(Result::Eax).run().eax;
        EXPECT_EQ(id, k.character ? 12u : 0xFFFFFFFFu);
    }
    // Two of the four cases have a character, and only the second query asks for the state, hence
    // two calls.
    ASSERT_EQ(state.calls.size(), 2u);
    EXPECT_EQ(state.calls[0].ecx, t + 0x3F8);
    EXPECT_EQ(state.calls[0].arg(0), 4u);
}

}  // namespace
