// The character update: the area flag and the early ends, world placement,
// the finishing-window timers at the zero constant, the type effect's
// strict interval, the target record, inputs, state machine and brain, the
// blast reactions (the two listed return sites, the targeted entry), burn
// damage, the render and sweep records; and the root-motion step (the least
// step, the heading, the held motion of a hidden character).
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "../objects/cutscene_builder.h"
#include "guest/actors/actor_layout.h"
#include "guest/characters/character.h"
#include "runtime/vavodo.h"
#include "support/entry_probe.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Guest memory that the update reads outside the character itself. The tests write a character
// pointer to kPlayer, a float to kClock and a single byte to kSwitch, so the width of the write
// matters.
constexpr uint32_t kPlayer = 0x0043B15C;
constexpr uint32_t kClock = 0x004B8B9C;
constexpr uint32_t kSwitch = 0x004382E8;
constexpr uint32_t kCounter = 0x00410540;
// Compared with ecx of the target record search, so it is the object that search runs on, not a
// value a test plants.
constexpr uint32_t kTable = 0x0041F428;
// Planted in the image where the update loads its zero for comparisons. Being different from 0.0,
// it shows that the code compares with the image constant: a timer at 0.0625 counts as expired
// here, though it is still positive. As a power of two it also lets sums such as 0.375 - 0.25 hit
// it exactly.
constexpr float kZero = 0.125f;
// Both bits are needed for the acting part of the update. 0x1000 alone leaves only the placement,
// and 0x4000 alone does not even give that.
constexpr uint32_t kActs = 0x1000 | 0x4000;

// Runs the real update and root-motion step on one character built in guest heap, with their
// callees replaced by recording fakes. The fakes answer from members of the fixture, read at the
// time of the call, so a test changes an answer by assigning the member before the next update.
// Call records pile up across updates unless a test clears them, which is why many expected counts
// are running totals.
class CharacterUpdate : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        // Each constant gets a value that leaves a visible trace in a result: the lift turns z 6
        // into 6.75, the w term turns 1 into 1.25, and the turn offset turns heading 1.25 into
        // 1.75. The values are exact in binary, so the tests can compare floats for equality.
        ImagePlanter()
            .f32(0x0018AC58, kZero)
            .f32(0x00174130, 0.75f)   // probe lift
            .f32(0x0018AC38, 0.25f)   // probe w
            .f32(0x00172554, 60.5f)   // animation units per second
            .f32(0x001742BC, 0.5f)    // turn offset
            .f32(0x001743B0, 5.0f);   // least step
        // The number after the address is the count of bytes the callee pops, four for each stack
        // argument. Where it is 0 the caller cleans the stack, and args() states how many
        // arguments to record; a wrong figure would upset the guest stack or the recorded
        // arguments.
        area_.emplace(0x000434B0, 0);
        area_->args(1).body([this](const FakeCall&) { g_eax = area_answer_; });
        place_.emplace(0x00042F40, 0);
        // The second argument points to a byte that the update later hands to the notice
        // operation. Clearing it here shows that the byte travels through the placement, and the
        // odd return value can be recognised when it lands in the world record field.
        place_->args(3).body([this](const FakeCall& call) {
            if (clear_inside_) wr8(call.arg(1), 0);
            g_eax = 0x7777;
        });
        turning_.emplace(0x00082790, 4);
        type_.emplace(0x0006CAB0, 0);
        type_->args(1).body([this](const FakeCall&) { g_eax = type_record_; });
        has_key_.emplace(0x000277E0, 4);
        has_key_->body([this](const FakeCall&) { g_eax = has_key_answer_; });
        effect_.emplace(0x0008E470, 0);
        // The orientation is copied out during the call, because the pointer is only known to be
        // good while the update is running; the test looks at the four words after it has
        // returned.
        effect_->args(4).body([this](const FakeCall& call) {
            for (uint32_t i = 0; i < 4; i++) orientation_[i] = rd32(call.arg(2) + 4 * i);
            g_eax = effect_id_;
        });
        effect_object_.emplace(0x0008E190, 0);
        effect_object_->args(1).body([this](const FakeCall&) { g_eax = effect_object_answer_; });
        identity_.emplace(0x0001FED0, 0);
        counter_.emplace(0x0004FCB0, 0);
        lookup_.emplace(0x0005CC70, 4);
        // Finds what record() registered, with the index taken as signed, so 0xFFFFFFFF is looked
        // up as -1. An index without a record gives a null pointer.
        lookup_->body([this](const FakeCall& call) {
            auto it = records_.find(static_cast<int32_t>(call.arg(0)));
            g_eax = it == records_.end() ? 0 : it->second;
        });
        best_.emplace(0x0005D630, 8);
        best_->body([this](const FakeCall&) { g_eax = best_answer_; });
        within_.emplace(0x0005ADB0, 4);
        within_->body([this](const FakeCall&) { g_eax = within_answer_; });
        search_.emplace(0x0005CBD0, 4);
        search_->body([this](const FakeCall&) { g_eax = search_answer_; });
        refresh_.emplace(0x0005C160, 4);
        tracker_.emplace(0x000C2640, 0);
        input_.emplace(0x00053090, 4);
        machine_.emplace(0x00053170, 4);
        brain_step_.emplace(0x00054450, 4);
        pass_.emplace(0x0008F0A0, 0);
        pass_->args(2);
        render_.emplace(0x00023260, 0);
        render_->args(5);
        root_.emplace(0x00025A80, 12);
        // A step reads the root before and after the animation advances. The current call is
        // already counted when the body runs, so odd calls get the old root and even calls the new
        // one. An odd number of reads in one step would swap the two for the steps that follow.
        root_->body([this](const FakeCall& call) {
            const float* r = root_.value().count() % 2 == 1 ? old_root_ : new_root_;
            for (uint32_t i = 0; i < 3; i++) wrf(call.arg(i), r[i]);
        });
        advance_.emplace(0x00026AE0, 4);
        body_turn_.emplace(0x00025E50, 4);
        plain_.emplace(0x000832F0, 16);
        targeted_.emplace(0x000834B0, 20);
        notice_.emplace(0x00160010, 4);
        allowed_.emplace(0x00160020, 0);
        allowed_->body([this](const FakeCall&) { g_eax = allowed_answer_; });
        attach_.emplace(0x00160030, 8);
        refresh_a_.emplace(0x00160040, 0);
        refresh_b_.emplace(0x00160050, 0);
        refresh_op_.emplace(0x00160060, 0);
        damage_.emplace(0x00160070, 8);
        set_position_.emplace(0x00160080, 12);
        held_.emplace(0x00160090, 16);
        // Fills the three outputs with different values, so that the test can tell which one
        // reaches which setter: the vector starts at 10, and the two floats are 2.5 and 3.5. The
        // third argument is left unwritten and followed by its pointer only.
        held_->body([](const FakeCall& call) {
            EXPECT_EQ(rd32(call.arg(1)), 0u) << "f1 cleared before the call";
            for (uint32_t i = 0; i < 4; i++) wrf(call.arg(0) + 4 * i, 10.0f + static_cast<float>(i));
            wrf(call.arg(1), 2.5f);
            wrf(call.arg(3), 3.5f);
        });
        set_vector_.emplace(0x001600A0, 4);
        // Reads the second component during the call, while the caller's vector still exists; with
        // the values from held_ it is 11.
        set_vector_->body([this](const FakeCall& call) { held_p_ = rdf(call.arg(0) + 4); });
        set_full_.emplace(0x001600B0, 12);
        // Built at the address that is written below as the character's vtable pointer, so the
        // virtual calls of the update land in these fakes. A virtual call through a slot not
        // listed here has no fake behind it.
        table_.emplace(character::vtable::kCharacter);
        table_->slot(0x34, *notice_).slot(0xA0, *allowed_).slot(0xC4, *attach_).slot(0x6C, *refresh_a_)
            .slot(0xB4, *refresh_b_).slot(0x58, *refresh_op_).slot(0xA8, *damage_).slot(0x28, *set_position_)
            .slot(0xC0, *held_).slot(0x44, *set_vector_).slot(0x48, *set_full_);
        // The starting character is acting, has role three and no brain, holder, target or render
        // record, and both window timers are idle. Its position is (4, 5, 6, 1), so a swapped
        // component shows up in any comparison.
        c_ = heap(character::kSubclassBytes);
        wr32(c_, character::vtable::kCharacter);
        wr32(c_ + game_object::kKindCode, character::role::kThree);
        wr32(c_ + game_object::kFlags, kActs);
        wr32(c_ + character::kBody, heap(0x180));
        // An index of -1 means no record. Left at zero, these fields would name record 0 and make
        // the update use it.
        wr32(c_ + character::kTargetRecordIndex, 0xFFFFFFFF);
        wr32(c_ + character::kRenderRecordIndex, 0xFFFFFFFF);
        wrf(c_ + character::kWindowOpenTimer, -1.0f);
        wrf(c_ + character::kWindowCloseTimer, -1.0f);
        wrf(c_ + character::kMotionScale, 1.0f);
        wrf(c_ + game_object::kHeading, 1.25f);
        for (uint32_t i = 0; i < 4; i++)
            wrf(c_ + game_object::kPosition + 4 * i, i == 3 ? 1.0f : 4.0f + static_cast<float>(i));
        // By default the search finds nothing, so tests that are not about the target record see
        // no refresh call.
        search_answer_ = 0xFFFFFFFF;
    }
    // The character goes in ecx and the time step as raw float bits on the stack; the callee pops
    // those four bytes.
    void update(float dt) { GuestCall(0x000843F0).ecx(c_).args({vavodo_bits(dt)}).pops(4).run(); }
    void step(float dt) { GuestCall(0x00086680).ecx(c_).args({vavodo_bits(dt)}).pops(4).run(); }
    uint32_t flags() const { return rd32(c_ + game_object::kFlags); }
    uint32_t char_flags() const { return rd32(c_ + character::kCharFlags); }
    // Only the input numbers, in the order they were posted, so a test can compare a whole
    // sequence at once.
    std::vector<uint32_t> inputs() const {
        std::vector<uint32_t> out;
        for (const FakeCall& call : input_->calls) out.push_back(call.arg(0));
        return out;
    }
    // Makes an empty guest record and registers it for lookup_. The address is returned so that a
    // test can recognise it as ecx in later calls.
    uint32_t record(int32_t index) {
        const uint32_t r = heap(0x40);
        records_[index] = r;
        return r;
    }

    // Optional because the fakes are made in SetUp, after the base class has done its own, and not
    // when the fixture object is constructed.
    std::optional<FakeFn> area_, place_, turning_, type_, has_key_, effect_, effect_object_, identity_, counter_,
        lookup_, best_, within_, search_, refresh_, tracker_, input_, machine_, brain_step_, pass_, render_, root_,
        advance_, body_turn_, plain_, targeted_;
    std::optional<FakeFn> notice_, allowed_, attach_, refresh_a_, refresh_b_, refresh_op_, damage_, set_position_,
        held_, set_vector_, set_full_;
    std::optional<FakeVtable> table_;
    std::map<int32_t, uint32_t> records_;
    uint32_t area_answer_ = 1, type_record_ = 0, has_key_answer_ = 1, effect_id_ = 0, effect_object_answer_ = 0;
    uint32_t allowed_answer_ = 1, best_answer_ = 0, within_answer_ = 1, search_answer_ = 0;
    uint32_t orientation_[4] = {};
    bool clear_inside_ = false;
    float old_root_[3] = {1.0f, 2.0f, 3.0f}, new_root_[3] = {1.0f, 2.0f, 3.0f};
    float held_p_ = 0.0f;
    uint32_t c_ = 0;
};

TEST_F(CharacterUpdate, AnInactiveAreaEndsAfterTheFlags) {
    struct Case {
        uint32_t answer;
        uint8_t hidden;
        bool active;
    };
    // Only bit 0 of the answer counts: 0xFE is nonzero yet inactive, while 0x01 and 0xFF are
    // active. The last case answers 0 but is hidden, and a hidden character is active without the
    // area being asked.
    for (const Case& k : {Case{0xFE, 0, false}, Case{0x01, 0, true}, Case{0xFF, 0, true}, Case{0x00, 1, true}}) {
        area_->calls.clear();
        turning_->calls.clear();
        place_->calls.clear();
        area_answer_ = k.answer;
        wr8(c_ + 0x11A, 9);
        wr8(c_ + character::kLockFlags, k.hidden);
        // Bit 0x2000 starts in the opposite state to the expected one, so the cases prove that the
        // update both sets and clears it.
        wr32(c_ + game_object::kFlags, kActs | 0x8000 | (k.active ? 0 : 0x2000));
        wr32(c_ + character::kCharFlags, 0);
        update(0.25f);
        EXPECT_EQ((flags() & 0x2000) != 0, k.active) << k.answer;
        EXPECT_EQ(char_flags() & 0x100, 0x100u) << "0x8000 copied first";
        if (k.hidden) {
            EXPECT_EQ(area_->count(), 0u);
        } else {
            ASSERT_EQ(area_->count(), 1u);
            EXPECT_EQ(area_->calls[0].arg(0), 9u);
        }
        // The turning step and the placement stand for the rest of the update: an inactive area
        // ends it before either of them.
        EXPECT_EQ(turning_->count(), k.active ? 1u : 0u);
        EXPECT_EQ(place_->count(), k.active ? 1u : 0u);
    }
    // The copy clears too.
    wr8(c_ + character::kLockFlags, 0);
    // Bit 0x100 is still set from the last case, so its absence after this update proves a real
    // clear and not just a bit that was never set.
    wr32(c_ + game_object::kFlags, 0);
    area_answer_ = 0;
    update(0.25f);
    EXPECT_EQ(char_flags() & 0x100, 0u);
    EXPECT_EQ(flags(), 0u);
}

TEST_F(CharacterUpdate, WithoutActingOnlyThePlacementRuns) {
    wr32(c_ + game_object::kFlags, 0x1000);
    // Stays on for the whole test. The byte therefore reaches the notice as 0 when the placement
    // ran and as 1 when it was skipped.
    clear_inside_ = true;
    update(0.25f);
    ASSERT_EQ(place_->count(), 1u);
    EXPECT_EQ(place_->calls[0].arg(0), c_);
    EXPECT_EQ(place_->calls[0].arg(2), 0u);
    EXPECT_EQ(rd32(c_ + game_object::kWorldRecord), 0x7777u);
    ASSERT_EQ(notice_->count(), 1u);
    EXPECT_EQ(notice_->calls[0].arg(0), 0u) << "the byte the placement cleared";
    // A sum of zero means that none of the four acting steps was called.
    EXPECT_EQ(turning_->count() + counter_->count() + tracker_->count() + refresh_op_->count(), 0u);
    // 0x4000 alone: no placement either.
    wr32(c_ + game_object::kFlags, 0x4000);
    update(0.25f);
    EXPECT_EQ(place_->count(), 1u);
    EXPECT_EQ(notice_->count(), 1u);
    // Held by a character: the operation still runs, with the byte at 1.
    const uint32_t parent = heap(0x200);
    wr32(parent + game_object::kClassFlags, 0x200);
    // The class flag 0x200 in the holder is what marks it as a character. A character that is held
    // this way gets no placement of its own, and the placement count stays at 1.
    wr32(c_ + game_object::kHolder, parent);
    wr32(c_ + game_object::kFlags, 0x1000);
    update(0.25f);
    EXPECT_EQ(place_->count(), 1u);
    ASSERT_EQ(notice_->count(), 2u);
    EXPECT_EQ(notice_->calls[1].arg(0), 1u);
    // A parent that is no character (class flag 0x100 alone) is placed.
    wr32(parent + game_object::kClassFlags, 0x100);
    update(0.25f);
    EXPECT_EQ(place_->count(), 2u);
}

TEST_F(CharacterUpdate, TheActingStepsInOrder) {
    wrf(c_ + character::kTimeSinceHit, 1.0f);
    update(0.25f);
    EXPECT_EQ(rdf(c_ + character::kTimeSinceHit), 1.25f);
    ASSERT_EQ(turning_->count(), 1u);
    EXPECT_EQ(turning_->calls[0].ecx, c_ + character::kMotionRecord);
    EXPECT_EQ(turning_->calls[0].arg(0), vavodo_bits(0.25f));
    EXPECT_EQ(counter_->count(), 1u);
    ASSERT_EQ(tracker_->count(), 1u);
    EXPECT_EQ(tracker_->calls[0].ecx, c_ + actors::actor::kCombatTracker);
    ASSERT_EQ(machine_->count(), 1u);
    EXPECT_EQ(machine_->calls[0].ecx, c_ + character::kInput);
    EXPECT_EQ(machine_->calls[0].arg(0), vavodo_bits(0.25f));
    EXPECT_EQ(brain_step_->count(), 0u) << "no brain";
    EXPECT_TRUE(flags() & 0x10);
    EXPECT_EQ(refresh_a_->count(), 1u);
    EXPECT_EQ(refresh_b_->count(), 1u);
    EXPECT_EQ(refresh_op_->count(), 1u);
    ASSERT_EQ(pass_->count(), 1u);
    EXPECT_EQ(pass_->calls[0].arg(0), c_);
    EXPECT_EQ(pass_->calls[0].arg(1), c_ + game_object::kPosition);
    EXPECT_EQ(render_->count(), 0u);
    EXPECT_EQ(flags() & 0x8, 0u);
    // Merges the recorded calls of the listed fakes by their sequence. Only fakes in this list can
    // appear, so a step that is to be checked for order must be added both here and to the
    // expected addresses.
    const auto order = calls_in_order({&*turning_, &*counter_, &*tracker_, &*machine_, &*refresh_a_, &*refresh_b_,
                                       &*advance_, &*refresh_op_, &*pass_});
    std::vector<uint32_t> seen;
    for (const OrderedCall& o : order) seen.push_back(o.address);
    EXPECT_EQ(seen, (std::vector<uint32_t>{0x00082790, 0x0004FCB0, 0x000C2640, 0x00053170, 0x00160040, 0x00160050,
                                           0x00026AE0, 0x00160060, 0x0008F0A0}));
    // The render record takes the position; a hidden character skips the
    // object pass and the state machine.
    wr32(c_ + character::kRenderRecordIndex, 3);
    // The render record is still updated for a hidden character. The counts of 1 for the object
    // pass and the state machine come from the first update and show that the second added none.
    wr8(c_ + character::kLockFlags, 1);
    update(0.25f);
    ASSERT_EQ(render_->count(), 1u);
    EXPECT_EQ(render_->calls[0].args, (std::vector<uint32_t>{3, vavodo_bits(4.0f), vavodo_bits(5.0f),
                                                             vavodo_bits(6.0f), vavodo_bits(1.0f)}));
    EXPECT_EQ(pass_->count(), 1u);
    EXPECT_EQ(machine_->count(), 1u);
}

TEST_F(CharacterUpdate, TheStateMachineAndBrain) {
    const uint32_t brain = heap(0x200);
    struct Case {
        uint8_t lock465, brain_bits;
        bool with_brain, steps;
    };
    // The state machine steps only while the lock byte is zero and bit 0 of the brain's byte at +2
    // is clear; 0xFE has that bit clear and so does not block. The brain itself is stepped
    // whenever there is one, even if the state machine is held. Without a brain only the lock byte
    // decides.
    for (const Case& k : {Case{0, 0, true, true}, Case{1, 0, true, false}, Case{0, 0x1, true, false},
                          Case{0, 0xFE, true, true}, Case{0, 0, false, true}}) {
        machine_->calls.clear();
        brain_step_->calls.clear();
        wr8(c_ + character::kStateLock, k.lock465);
        wr8(brain + 2, k.brain_bits);
        wr32(c_ + character::kBrain, k.with_brain ? brain : 0);
        update(0.5f);
        EXPECT_EQ(machine_->count(), k.steps ? 1u : 0u) << int(k.lock465) << " " << int(k.brain_bits);
        ASSERT_EQ(brain_step_->count(), k.with_brain ? 1u : 0u);
        if (k.with_brain) {
            EXPECT_EQ(brain_step_->calls[0].ecx, brain);
            EXPECT_EQ(brain_step_->calls[0].arg(0), vavodo_bits(0.5f));
        }
    }
}

TEST_F(CharacterUpdate, InputsByAmmoAndFlag) {
    struct Case {
        uint16_t ammo;
        uint32_t char_flags;
        std::vector<uint32_t> posted;
    };
    // The ammo is a signed 16-bit value and must be above zero to post input 37: 0x7FFF posts it,
    // while 0x8000 and 0xFFFF are negative and do not. Input 58 depends on flag 0x800 alone and
    // comes after 37 when both apply. The flags 0x400 and 0x1000 check that the neighbouring bits
    // have no part in it.
    const Case cases[] = {{1, 0, {37}}, {0, 0, {}}, {0xFFFF, 0, {}}, {0x7FFF, 0, {37}}, {0x8000, 0, {}},
                          {0, 0x800, {58}}, {2, 0x800, {37, 58}}, {0, 0x400, {}}, {0, 0x1000, {}}};
    for (const Case& k : cases) {
        input_->calls.clear();
        wr16(c_ + 0x304, k.ammo);
        wr32(c_ + character::kCharFlags, k.char_flags);
        update(0.25f);
        EXPECT_EQ(inputs(), k.posted) << k.ammo << " " << k.char_flags;
        for (const FakeCall& call : input_->calls) EXPECT_EQ(call.ecx, c_ + character::kInput);
    }
}

TEST_F(CharacterUpdate, TheWindowTimersAtTheZeroConstant) {
    // 0.375 - 0.25 reaches the zero constant exactly: not expired yet.
    wrf(c_ + character::kWindowOpenTimer, 0.375f);
    update(0.25f);
    EXPECT_EQ(rdf(c_ + character::kWindowOpenTimer), kZero);
    EXPECT_EQ(char_flags() & 0x40, 0u);
    // At the zero constant it still counts down, and expires below it.
    update(0.25f);
    EXPECT_EQ(rdf(c_ + character::kWindowOpenTimer), -1.0f);
    EXPECT_EQ(char_flags() & 0x40, 0x40u);
    // Idle (-1): nothing.
    update(0.25f);
    EXPECT_EQ(rdf(c_ + character::kWindowOpenTimer), -1.0f);
    // The close timer clears the bit at its expiry.
    wrf(c_ + character::kWindowCloseTimer, 0.25f);
    update(0.0625f);
    EXPECT_EQ(rdf(c_ + character::kWindowCloseTimer), 0.1875f);
    EXPECT_EQ(char_flags() & 0x40, 0x40u);
    // 0.1875 - 0.125 leaves 0.0625. That is still above a true zero but below the planted
    // constant, so the timer expires.
    update(0.125f);
    EXPECT_EQ(rdf(c_ + character::kWindowCloseTimer), -1.0f);
    EXPECT_EQ(char_flags() & 0x40, 0u);
    // Just below the zero constant: a resting timer is left alone.
    wrf(c_ + character::kWindowOpenTimer, 0.12499f);
    update(0.25f);
    EXPECT_EQ(rdf(c_ + character::kWindowOpenTimer), 0.12499f);
}

TEST_F(CharacterUpdate, TheTypeEffectOnlyPastItsInterval) {
    const uint32_t rec = heap(376), object = heap(0x40), instance = heap(0x400);
    // The type record supplies the effect number at +0x148 and the interval in seconds at +0x14C.
    wr32(rec + 0x148, 321);
    wrf(rec + 0x14C, 0.5f);
    type_record_ = rec;
    wr32(object + 0x0C, instance);
    effect_object_answer_ = object;
    effect_id_ = 0x99;
    wr8(kSwitch, 1);
    wr32(c_ + game_object::kFlags, kActs | 0x8000);
    // 0.25 + 0.25 equals the interval of 0.5 and gives nothing; the next update reaches 0.75,
    // which passes it, starts the effect and puts the timer back to 0.
    wrf(c_ + character::kTypeEffectTimer, 0.25f);
    update(0.25f);
    EXPECT_EQ(rdf(c_ + character::kTypeEffectTimer), 0.5f) << "equal to the interval: no effect";
    EXPECT_EQ(effect_->count(), 0u);
    update(0.25f);
    EXPECT_EQ(rdf(c_ + character::kTypeEffectTimer), 0.0f);
    ASSERT_EQ(effect_->count(), 1u);
    EXPECT_EQ(effect_->calls[0].arg(0), 321u);
    EXPECT_EQ(effect_->calls[0].arg(1), c_ + game_object::kPosition);
    EXPECT_EQ(effect_->calls[0].arg(3), vavodo_bits(-1.0f));
    // The effect starts with the orientation (0, 0, 0, 1), the identity quaternion.
    EXPECT_EQ(orientation_[3], vavodo_bits(1.0f));
    EXPECT_EQ(orientation_[0] | orientation_[1] | orientation_[2], 0u);
    // Two updates ran but the key was asked for once, so the question comes only after the
    // interval has passed.
    ASSERT_EQ(has_key_->count(), 1u);
    EXPECT_EQ(has_key_->calls[0].ecx, rd32(c_ + character::kBody));
    EXPECT_EQ(has_key_->calls[0].arg(0), 8u);
    // The id that the effect call returned leads to an object, and the pointer at +0x0C of that
    // object is the instance. The instance is what gets its matrix reset and is attached at key 8.
    EXPECT_EQ(effect_object_->calls[0].arg(0), 0x99u);
    ASSERT_EQ(identity_->count(), 1u);
    EXPECT_EQ(identity_->calls[0].ecx, instance + 0x2C0);
    ASSERT_EQ(attach_->count(), 1u);
    EXPECT_EQ(attach_->calls[0].args, (std::vector<uint32_t>{instance, 8}));
    // Each condition alone holds the effect back (the timer then restarts
    // only where the record was found and the interval passed).
    struct Case {
        const char* what;
        uint32_t flags;
        uint8_t hidden, on;
        uint32_t allowed, key, record;
        float timer_after;
    };
    // All cases start at 0.75, already past the interval. In the first five the timer keeps 0.75
    // and does not reach 1.0, so those conditions also stop the counting. A missing key is noticed
    // only after the restart, which leaves 0. The answers 0x100 and 0x200 are nonzero with an
    // empty low byte, because only that byte is tested.
    const Case cases[] = {
        {"no 0x8000", kActs, 0, 1, 1, 1, rec, 0.75f},
        {"hidden", kActs | 0x8000, 1, 1, 1, 1, rec, 0.75f},
        {"switch off", kActs | 0x8000, 0, 0, 1, 1, rec, 0.75f},
        {"not allowed (al 0)", kActs | 0x8000, 0, 1, 0x100, 1, rec, 0.75f},
        {"no record", kActs | 0x8000, 0, 1, 1, 1, 0, 0.75f},
        {"no key 8", kActs | 0x8000, 0, 1, 1, 0x200, rec, 0.0f},
    };
    for (const Case& k : cases) {
        effect_->calls.clear();
        wr32(c_ + game_object::kFlags, k.flags);
        wr8(c_ + character::kLockFlags, k.hidden);
        wr8(kSwitch, k.on);
        allowed_answer_ = k.allowed;
        has_key_answer_ = k.key;
        type_record_ = k.record;
        wrf(c_ + character::kTypeEffectTimer, 0.75f);
        update(0.25f);
        EXPECT_EQ(effect_->count(), 0u) << k.what;
        EXPECT_EQ(rdf(c_ + character::kTypeEffectTimer), k.timer_after) << k.what;
    }
    // No effect id, or no instance: nothing is attached.
    wr8(c_ + character::kLockFlags, 0);
    wr8(kSwitch, 1);
    allowed_answer_ = 1;
    has_key_answer_ = 1;
    type_record_ = rec;
    wr32(c_ + game_object::kFlags, kActs | 0x8000);
    for (uint32_t id : {0u, 0x99u}) {
        effect_id_ = id;
        wr32(object + 0x0C, 0);
        attach_->calls.clear();
        wrf(c_ + character::kTypeEffectTimer, 0.75f);
        update(0.25f);
        EXPECT_EQ(attach_->count(), 0u);
    }
}

TEST_F(CharacterUpdate, TheTargetRecord) {
    // Flag 0x800 is added to the acting bits because a search needs all three.
    wr32(c_ + game_object::kFlags, kActs | 0x800);
    // No record: one is searched.
    search_answer_ = 4;
    const uint32_t four = record(4);
    update(0.25f);
    EXPECT_EQ(rd32(c_ + character::kTargetRecordIndex), 4u);
    ASSERT_EQ(search_->count(), 1u);
    EXPECT_EQ(search_->calls[0].ecx, kTable);
    EXPECT_EQ(search_->calls[0].arg(0), c_ + game_object::kPosition);
    ASSERT_EQ(refresh_->count(), 1u);
    EXPECT_EQ(refresh_->calls[0].ecx, four);
    EXPECT_EQ(refresh_->calls[0].arg(0), c_);
    EXPECT_EQ(rd32(c_ + 0x120), 1u) << "changed from -1";
    // A record: the best entry, inside its range.
    wr32(c_ + 0x120, 0);
    best_answer_ = 6;
    // The lookup must know record 6 before the update, since the best entry is turned into a
    // record and then tested for range.
    const uint32_t six = record(6);
    update(0.25f);
    EXPECT_EQ(rd32(c_ + character::kTargetRecordIndex), 6u);
    EXPECT_EQ(best_->calls[0].ecx, four);
    EXPECT_EQ(best_->calls[0].arg(0), c_ + 0x140);
    EXPECT_EQ(best_->calls[0].arg(1), c_ + game_object::kPosition);
    EXPECT_EQ(within_->calls[0].ecx, six);
    // The total is still 1 from the first update: a best entry within range makes a search
    // needless.
    EXPECT_EQ(search_->count(), 1u);
    EXPECT_EQ(refresh_->calls.back().ecx, six);
    EXPECT_EQ(rd32(c_ + 0x120), 1u);
    // Unchanged: bit 0x1 not set.
    wr32(c_ + 0x120, 0);
    update(0.25f);
    EXPECT_EQ(rd32(c_ + 0x120), 0u);
    // Outside its range: a new search only with 0x800, 0x1000 and 0x4000.
    within_answer_ = 0x100;
    search_answer_ = 4;
    update(0.25f);
    EXPECT_EQ(search_->count(), 2u);
    EXPECT_EQ(rd32(c_ + character::kTargetRecordIndex), 4u);
    wr32(c_ + game_object::kFlags, kActs);
    // The index was 4 after the search. The best entry 6 replaces it even though it is out of
    // range, because no search is allowed to override it.
    update(0.25f);
    EXPECT_EQ(search_->count(), 2u) << "without 0x800 it keeps the best entry";
    EXPECT_EQ(rd32(c_ + character::kTargetRecordIndex), 6u);
    // A negative index found: no refresh.
    records_.erase(6);
    best_answer_ = 0xFFFFFFFF;
    within_answer_ = 1;
    // Index -1 maps to a null record. The range check is called with that null in ecx, which the
    // replaced body below confirms, and the negative index then keeps the refresh from being
    // called on it.
    records_[0xFFFFFFFF] = 0;
    const size_t refreshed = refresh_->count();
    wr32(c_ + character::kTargetRecordIndex, 4);
    within_->body([](const FakeCall& call) {
        EXPECT_EQ(call.ecx, 0u);
        g_eax = 1;
    });
    update(0.25f);
    EXPECT_EQ(refresh_->count(), refreshed);
}

// Adds a fake for the blast probe, whose outputs decide whether the update reacts and in which
// way. The reactions themselves are the plain_ and targeted_ fakes of the base fixture.
class BlastReactionsOfTheUpdate : public CharacterUpdate {
protected:
    void SetUp() override {
        CharacterUpdate::SetUp();
        probe_.emplace(0x00087B80, 0);
        // The point and the list of kinds are inputs and are copied during the call. The outputs
        // have separate ranges, 20 to 23 and 30 to 33 for the two vectors, so each reaction
        // argument can be traced back to the output it came from.
        probe_->args(7).body([this](const FakeCall& call) {
            for (uint32_t i = 0; i < 4; i++) point_[i] = rdf(call.arg(1) + 4 * i);
            for (uint32_t i = 0; i < 3; i++) kinds_[i] = rd32(call.arg(6) + 4 * i);
            wrf(call.arg(2), 2.75f);
            for (uint32_t i = 0; i < 4; i++) wrf(call.arg(3) + 4 * i, 20.0f + static_cast<float>(i));
            wrf(call.arg(4), damage_);
            for (uint32_t i = 0; i < 4; i++) wrf(call.arg(5) + 4 * i, 30.0f + static_cast<float>(i));
            g_eax = listed_;
        });
    }
    std::optional<FakeFn> probe_;
    // This damage_ hides the base fixture's fake of the same name. In these tests the name means
    // the amount the probe reports, not the damage operation.
    float damage_ = 0.9f, point_[4] = {};
    uint32_t kinds_[3] = {}, listed_ = 1;
};

TEST_F(BlastReactionsOfTheUpdate, TheProbeAndTheTwoReactions) {
    update(0.25f);
    ASSERT_EQ(probe_->count(), 1u);
    EXPECT_EQ(probe_->calls[0].arg(0), c_);
    EXPECT_EQ(point_[0], 4.0f);
    EXPECT_EQ(point_[1], 5.0f);
    // The point is the character's position with z raised from 6 to 6.75 by the lift and w raised
    // from 1 to 1.25.
    EXPECT_EQ(point_[2], 6.75f);
    EXPECT_EQ(point_[3], 1.25f);
    EXPECT_EQ(kinds_[0], 9u);
    EXPECT_EQ(kinds_[1], 10u);
    // The list of kinds ends with -1.
    EXPECT_EQ(kinds_[2], 0xFFFFFFFFu);
    // 0.9 truncates to 0 and still reacts: the targeted reaction.
    ASSERT_EQ(targeted_->count(), 1u);
    const FakeCall& t = targeted_->calls[0];
    // The return address pins down which call in the update was made. The plain reaction is
    // expected from a different site below.
    EXPECT_EQ(t.ra, 0x000848EEu);
    EXPECT_EQ(t.ecx, c_);
    EXPECT_EQ(t.arg(0), 0u);
    EXPECT_EQ(t.arg(1), vavodo_bits(2.75f));
    EXPECT_EQ(rdf(t.arg(2)), 20.0f);
    EXPECT_EQ(rdf(t.arg(3) + 12), 33.0f);
    EXPECT_EQ(t.arg(4), 0u);
    EXPECT_EQ(plain_->count(), 0u);
    EXPECT_LT(t.seq, refresh_op_->calls[0].seq);
    // Each condition of the targeted reaction alone gives the plain one.
    const uint32_t player = c_;
    struct Case {
        const char* what;
        uint32_t listed, role, flags;
        bool player;
    };
    // The targeted reaction needs a listed kind, role 3, a character other than the player and
    // flag 0x4 clear. Each case breaks one of these and keeps the others; the answer 0x100 has an
    // empty low byte and so counts as no listed kind.
    for (const Case& k : {Case{"no listed kind", 0x100, 3, kActs, false}, Case{"role 2", 1, 2, kActs, false},
                          Case{"the player", 1, 3, kActs, true}, Case{"flag 0x4", 1, 3, kActs | 0x4, false}}) {
        plain_->calls.clear();
        listed_ = k.listed;
        // 7.75 is cut to 7, not rounded to 8, when it is passed to the reaction.
        damage_ = 7.75f;
        wr32(c_ + game_object::kKindCode, k.role);
        wr32(c_ + game_object::kFlags, k.flags);
        wr32(kPlayer, k.player ? player : 0);
        update(0.25f);
        ASSERT_EQ(plain_->count(), 1u) << k.what;
        const FakeCall& p = plain_->calls[0];
        EXPECT_EQ(p.ra, 0x0008490Du);
        EXPECT_EQ(p.ecx, c_);
        EXPECT_EQ(p.arg(0), 7u);
        EXPECT_EQ(p.arg(1), vavodo_bits(2.75f));
        EXPECT_EQ(rdf(p.arg(2) + 4), 21.0f);
        EXPECT_EQ(p.arg(3), 0u);
    }
    // Still the single call from the first update, so none of the four cases took the targeted
    // path.
    EXPECT_EQ(targeted_->count(), 1u);
    // A damage equal to the zero constant: no reaction.
    wr32(kPlayer, 0);
    damage_ = kZero;
    plain_->calls.clear();
    update(0.25f);
    // The 1 is that earlier targeted call; the plain calls were cleared just above.
    EXPECT_EQ(plain_->count() + targeted_->count(), 1u);
    // No probe while byte +0x3B9 or +0x464 is set.
    damage_ = 5.0f;
    // Either byte is enough to skip the probe. Each is put back to 0 so that the next pass tests
    // the other one alone.
    for (uint32_t at : {0x3B9u, 0x464u}) {
        wr8(c_ + at, 1);
        const size_t probes = probe_->count();
        update(0.25f);
        EXPECT_EQ(probe_->count(), probes) << at;
        wr8(c_ + at, 0);
    }
    EXPECT_EQ(plain_->count() + targeted_->count(), 1u);
}

// The targeted path can also be entered in the middle of the update. This test compares such an
// entry with a run from the start that reaches the same address, so the registers and the stack
// frame must be what the first half would have left.
TEST_F(BlastReactionsOfTheUpdate, TheTargetedEntryMatchesTheRunFromTheStart) {
    damage_ = 3.5f;
    // Recognisable values for the registers the update saves, so that they can be found again on
    // its stack and checked after the return.
    g_ebx = 0x0B0B0B0B;
    g_esi = 0x05050505;
    g_edi = 0x0D0D0D0D;
    expect_entry_matches(
        0x000848DB, 0x70,
        [&] {
            g_ecx = c_;
            enter_from_start(sub_000843F0, {vavodo_bits(0.25f)});
        },
        sub_000848DB, {{c_ + game_object::kFlags, 4}},
        [&](const EntryProbe& probe, const EntryOutcome&) {
            EXPECT_EQ(probe.snapshot().gprs.esi, c_);
            // The damage of 3.5 has already been cut to 3 and sits in edi at this address.
            EXPECT_EQ(probe.snapshot().gprs.edi, 3u);
            EXPECT_EQ(probe.stack(0), 0x0D0D0D0Du);  // saved edi
            EXPECT_EQ(probe.stack(1), 0x05050505u);  // saved esi
            EXPECT_EQ(probe.stack(2), 0x0B0B0B0Bu);  // saved ebx
            // From esp upward come three saved registers, 0x58 bytes of locals and the saved ebp.
            // The return address follows one word after that and the time step two words after.
            // The ebp check below rests on the same sum: 12 + 0x58.
            EXPECT_EQ(probe.stack(3 + 0x58 / 4 + 1), kEntryCaller);
            EXPECT_EQ(probe.stack(3 + 0x58 / 4 + 2), vavodo_bits(0.25f));
            EXPECT_EQ(probe.snapshot().ebp, probe.esp() + 12 + 0x58);
            // Calls made up to this point are dropped, so the counts of 1 below belong to what
            // runs afterwards.
            targeted_->calls.clear();
            refresh_op_->calls.clear();
        });
    ASSERT_EQ(targeted_->count(), 1u);
    EXPECT_EQ(targeted_->calls[0].arg(0), 3u);
    EXPECT_EQ(rdf(targeted_->calls[0].arg(3)), 30.0f);
    EXPECT_EQ(refresh_op_->count(), 1u) << "the rest of the update ran";
    EXPECT_EQ(g_ebx, 0x0B0B0B0Bu);
    EXPECT_EQ(g_esp, kEntryStackTop);
}

TEST_F(CharacterUpdate, BurnDamage) {
    const uint32_t rec = heap(376);
    // The type record gives the burn damage at +0x16C and the seconds between ticks at +0x170.
    wr32(rec + 0x16C, 12);
    wrf(rec + 0x170, 0.5f);
    wrf(kClock, 10.0f);
    wr8(c_ + character::kBurning, 1);
    wrf(c_ + character::kBurnTickTime, 9.5f);
    update(0.25f);
    EXPECT_EQ(damage_->count(), 0u) << "no type record";
    type_record_ = rec;
    update(0.25f);
    EXPECT_EQ(damage_->count(), 0u) << "9.5 + 0.5 is not below 10";
    // 9.25 + 0.5 is 9.75, below the clock at 10, so the tick is due. The tick time then takes the
    // clock's value, not 9.75.
    wrf(c_ + character::kBurnTickTime, 9.25f);
    update(0.25f);
    ASSERT_EQ(damage_->count(), 1u);
    EXPECT_EQ(damage_->calls[0].args, (std::vector<uint32_t>{12, 0}));
    EXPECT_EQ(rdf(c_ + character::kBurnTickTime), 10.0f);
    // A tick time of 0 is long overdue, so only the burning byte, and after it the hidden byte,
    // can be what holds the damage back.
    wrf(c_ + character::kBurnTickTime, 0.0f);
    wr8(c_ + character::kBurning, 0);
    update(0.25f);
    EXPECT_EQ(damage_->count(), 1u) << "not burning";
    wr8(c_ + character::kBurning, 1);
    wr8(c_ + character::kLockFlags, 1);
    update(0.25f);
    EXPECT_EQ(damage_->count(), 1u) << "hidden";
}

TEST_F(CharacterUpdate, AHoldingCharactersSweepRecordIsCopied) {
    const uint32_t parent = heap(0x540), sweep = heap(0x130);
    FakeFn answer(0x001600C0, 0);
    answer.returns_eax(sweep);
    const uint32_t parent_table = heap(0x100);
    FakeVtable(parent_table).slot(0x88, answer);
    wr32(parent, parent_table);
    wr32(c_ + game_object::kHolder, parent);
    // Each word holds its own offset plus 0x1000. Checking the first word and the one at 0x12C
    // therefore shows that the copy keeps its alignment and reaches the end of the 0x130 bytes.
    for (uint32_t i = 0; i < 0x130; i += 4) wr32(sweep + i, 0x1000 + i);
    wr32(parent + game_object::kClassFlags, 0x100);
    update(0.25f);
    EXPECT_EQ(answer.count(), 0u) << "not a character";
    // The holder's operation is called only if class flag 0x200 marks it as a character; the same
    // object with 0x100 was passed over.
    wr32(parent + game_object::kClassFlags, 0x200);
    update(0.25f);
    ASSERT_EQ(answer.count(), 1u);
    EXPECT_EQ(answer.calls[0].ecx, parent);
    EXPECT_EQ(rd32(c_ + character::kSweep), 0x1000u);
    EXPECT_EQ(rd32(c_ + character::kSweep + 0x12C), 0x1000u + 0x12C);
}

TEST_F(CharacterUpdate, TheRootMotionStep) {
    // Calls the step directly, so the counts below come from the step alone and not from a whole
    // update.
    wrf(c_ + character::kMotionTime, 1.0f);
    wrf(c_ + character::kMotionScale, 0.5f);
    // (6, 8, 0) x 0.5 = (3, 4, 0): length 5, the least step: no move.
    new_root_[0] = 7.0f;
    new_root_[1] = 10.0f;
    step(0.25f);
    EXPECT_EQ(rdf(c_ + character::kMotionTime), 1.25f);
    ASSERT_EQ(advance_->count(), 1u);
    EXPECT_EQ(advance_->calls[0].arg(0), 15u) << "0.25 x 60.5 truncated";
    EXPECT_EQ(advance_->calls[0].ecx, rd32(c_ + character::kBody));
    EXPECT_EQ(set_position_->count(), 0u);
    ASSERT_EQ(body_turn_->count(), 1u) << "the heading applies without a move";
    // Heading 1.25 plus the turn offset 0.5.
    EXPECT_EQ(body_turn_->calls[0].arg(0), vavodo_bits(1.75f));
    // Slightly longer: moved to old root + step.
    new_root_[2] = 3.5f;
    step(0.25f);
    ASSERT_EQ(set_position_->count(), 1u);
    EXPECT_EQ(set_position_->calls[0].args,
              (std::vector<uint32_t>{vavodo_bits(4.0f), vavodo_bits(6.0f), vavodo_bits(3.25f)}));
    // Not acting: nothing but the cleared bit 0x8.
    wr32(c_ + game_object::kFlags, 0x1000 | 0x8);
    step(0.25f);
    EXPECT_EQ(advance_->count(), 2u);
    EXPECT_EQ(flags(), 0x1000u);
    // Hidden and acting: no turn, then the held motion.
    wr32(c_ + game_object::kFlags, kActs | 0x8);
    wr8(c_ + character::kLockFlags, 1);
    step(0.25f);
    // The total of 2 comes from the two visible steps. The hidden step adds no turn and goes on to
    // the held motion.
    EXPECT_EQ(body_turn_->count(), 2u);
    ASSERT_EQ(held_->count(), 1u);
    ASSERT_EQ(set_vector_->count(), 1u);
    // The vector and the third output are passed on by pointer, so the setters must get the very
    // addresses that the held motion was given, while the two floats are passed by value.
    EXPECT_EQ(set_vector_->calls[0].arg(0), held_->calls[0].arg(0));
    EXPECT_EQ(held_p_, 11.0f);
    ASSERT_EQ(set_full_->count(), 1u);
    EXPECT_EQ(set_full_->calls[0].arg(0), vavodo_bits(2.5f));
    EXPECT_EQ(set_full_->calls[0].arg(1), held_->calls[0].arg(2));
    EXPECT_EQ(set_full_->calls[0].arg(2), vavodo_bits(3.5f));
    EXPECT_EQ(flags(), kActs);
}

}  // namespace
