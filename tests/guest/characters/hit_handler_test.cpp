// The hit handler: the repeat guard at the interval, the special mode's
// facing and reach, bodies that ignore hits, the type-11 attacker on a
// guarding character, the inputs of every hit kind, the lethal hit in and
// outside the window, the kind-10 weights and knock-back, the two branches'
// rumbles, scores and brain pass, the player's progress counts; the entries
// at the facing test and at the last instructions.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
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

// Global slot that holds a pointer to the player's character, not the character itself. SetUp
// stores player_ here, and the tests for "the player's blow" depend on attacker or victim matching
// that pointer.
constexpr uint32_t kPlayer = 0x0043B15C;
// Mode word read by the handler. Only 2 brings in the facing and reach test on the player's blows;
// the tests also run with 0 and 1, where that test is skipped.
constexpr uint32_t kMode = 0x001B1078;
constexpr float kFar = 2.0f;  // an angle off the heading by more than the limit 0.75

// Runs the real handler at 0x000849F0 with its outward calls replaced by fakes, so a test sets up
// two characters and a message, calls hit(), then reads the victim's fields and the calls each
// fake recorded. Helpers that are not faked run for real, which is why the rumble and impact calls
// seen here carry values that HitReactions checks on its own. Members such as angles_,
// distance_answer_ and type_record_ are read when a fake is called, so a test may change them
// between hits.
class HitHandler : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        // The planted constants are exact binary fractions, so limits can be tested at equality
        // and results compared with EXPECT_EQ. The facing limit is 3.0 x 0.25 = 0.75, and the
        // reach is compared with a squared distance, so 36 stands for 6 units.
        ImagePlanter()
            .f32(0x0017413C, 0.5f)    // repeat interval
            .f32(0x0017412C, 3.0f)    // half turn
            .f32(0x0018AC34, 0.25f)   // facing fraction: limit 0.75
            .f32(0x00174A48, 36.0f)   // reach (squared)
            .f32(0x00170580, 0.5f)
            .f32(0x001742B4, 1.5f)
            .f32(0x0018AC68, 0.25f)
            .f32(0x0017429C, 0.125f)
            .f32(0x0018AC58, 0.0625f);
        // The second number is four bytes for each stack argument, as with 40 for the ten of the
        // impact call. Fakes given 0 state through args() how many arguments to record.
        input_.emplace(0x00053090, 4);
        type_.emplace(0x0006CAB0, 0);
        type_->args(1).body([this](const FakeCall&) { g_eax = type_record_; });
        angle_.emplace(0x000189F0, 0);
        // Answers come from the queue in call order, and kFar once it is empty. In mode 2 the
        // first answer goes to the player's facing test and the next to the victim's facing input,
        // so a test that queues one angle leaves the victim looking away and input 19 is not
        // posted.
        angle_->args(2).body([this](const FakeCall&) {
            float a = kFar;
            if (!angles_.empty()) {
                a = angles_.front();
                angles_.pop_front();
            }
            // The guest returns floating-point results on the FPU stack, so the fake pushes its
            // answer instead of setting eax.
            vavodo_fpush(a);
        });
        distance_.emplace(0x0001BC50, 0);
        distance_->args(2).body([this](const FakeCall&) { vavodo_fpush(distance_answer_); });
        model_check_.emplace(0x00029BE0, 0);
        // Zero is the refusal covered by HitReactions.TheMotionRecord, so no motion record is
        // written while these tests run.
        model_check_->returns_eax(0);
        impact_.emplace(0x000C67E0, 40);
        feedback_.emplace(0x0001F6C0, 0);
        feedback_->args(4);
        move_score_.emplace(0x00099AB0, 0);
        move_score_->args(2);
        record_hit_.emplace(0x00099E00, 0);
        record_hit_->args(2);
        window_combo_.emplace(0x0009A5A0, 0);
        hero_.emplace(0x00098EE0, 0);
        // progress_ is allocated further down in SetUp; the lambda captures this and reads the
        // member at call time, so the later assignment is seen.
        hero_->body([this](const FakeCall&) { g_eax = progress_; });
        brain_pass_.emplace(0x000C6150, 8);
        sound_.emplace(0x000C3B90, 0);
        sound_->args(10);
        random_.emplace(0x000F8980, 0);
        // A fixed random number makes the lethal hit's sound arguments predictable.
        random_->body([](const FakeCall&) { vavodo_fpush(0.5); });
        links_.emplace(0x000C2700, 0);
        subtract_.emplace(0x0001BC10, 8);
        // Ignores its operands and writes (0.25, 0.5, 0.75, 1.0), four different values that can
        // be recognised in the launch vector. Which operands were passed is checked from the
        // recorded call instead.
        subtract_->body([](const FakeCall& call) {
            for (uint32_t i = 0; i < 4; i++) wrf(call.arg(0) + 4 * i, 0.25f * static_cast<float>(i + 1));
            g_eax = call.arg(0);
        });
        normalise_.emplace(0x000FF0C2, 8);
        scale_.emplace(0x0001D770, 8);
        // A real multiplication, since the knock-back test checks the scaled numbers. At entry esp
        // points at the return address, so esp + 8 is the second argument, here read as a float.
        scale_->body([](const FakeCall& call) {
            for (uint32_t i = 0; i < 4; i++) wrf(call.arg(0) + 4 * i, rdf(call.ecx + 4 * i) * rdf(call.esp + 8));
            g_eax = call.arg(0);
        });
        launch_.emplace(0x000C29E0, 20);
        // Both vectors are passed by address, so their contents are copied while the call runs;
        // afterwards the recorded pointers may refer to memory that has been reused.
        launch_->body([this](const FakeCall& call) {
            for (uint32_t i = 0; i < 4; i++) launch_v_[i] = rdf(call.arg(0) + 4 * i);
            for (uint32_t i = 0; i < 4; i++) down_v_[i] = rdf(call.arg(1) + 4 * i);
        });
        machine_.emplace(0x00053170, 4);
        keys_.emplace(0x00025450, 8);
        health_.emplace(0x00160100, 0);
        // The lethal hit's damage follows from this value: 40 + 1000 = 1040.
        health_->returns_eax(40);
        damage_.emplace(0x00160110, 8);
        burn_.emplace(0x00160120, 8);
        // Health and damage are reached through the character's vtable, so their fakes must be
        // placed in its slots as well as created.
        FakeVtable(character::vtable::kCharacter).slot(0x98, *health_).slot(0xA8, *damage_);
        c_ = character(5);
        player_ = character(1);
        wr32(kPlayer, player_);
        progress_ = heap(840);
        source_ = heap(0x540);
    }
    // Builds the least a character needs to get through the handler: vtable, class flag, type,
    // role three, and a body with a model. The time since the last hit starts at 9.0, far past the
    // 0.5 interval, so a first hit is not taken for a repeat.
    uint32_t character(uint32_t type) {
        const uint32_t c = heap(character::kBytes);
        wr32(c, character::vtable::kCharacter);
        wr32(c + game_object::kClassFlags, game_object::class_flag::kCharacter);
        wr32(c + character::kTypeId, type);
        wr32(c + game_object::kKindCode, character::role::kThree);
        const uint32_t body = heap(0x180), model = heap(0x60);
        wr32(model + 0x58, heap(0x40));
        wr32(body + character::body::kModel, model);
        wr32(c + character::kBody, body);
        wrf(c + character::kTimeSinceHit, 9.0f);
        wrf(c + game_object::kPosition + 12, 1.0f);
        return c;
    }
    // The origin (1, 2, 3, 4) and the hit vector (5, 6, 7, 8) differ in every component, so a
    // swapped or shifted copy shows up. source_ is read here, which means a test must change it
    // before building the message.
    uint32_t message(uint32_t kind, uint32_t attacker, int32_t amount = 7) {
        const uint32_t m = heap(0x48);
        wr8(m, 3);
        wr32(m + 0x04, source_);
        wr32(m + 0x14, static_cast<uint32_t>(amount));
        wr32(m + 0x18, kind);
        wr32(m + 0x1C, attacker);
        for (uint32_t i = 0; i < 4; i++) {
            wrf(m + 0x20 + 4 * i, 1.0f + static_cast<float>(i));
            wrf(m + 0x30 + 4 * i, 5.0f + static_cast<float>(i));
        }
        wr32(m + 0x40, 0xABCD);
        wr8(m + 0x44, 0x5A);
        return m;
    }
    // The character goes in ecx and the message on the stack, and the handler itself removes those
    // 4 bytes.
    void hit(uint32_t c, uint32_t m) { GuestCall(0x000849F0).ecx(c).args({m}).pops(4).run(); }
    // Lists the input numbers in the order they were posted; the tests compare the order too, as
    // with the guard's 18 ahead of the reaction.
    std::vector<uint32_t> inputs() const {
        std::vector<uint32_t> out;
        for (const FakeCall& call : input_->calls) out.push_back(call.arg(0));
        return out;
    }
    // Empties only the listed records. Calls to the type, angle, distance, damage, window combo
    // and vector fakes keep adding up, so tests look at their last call, a saved count or a
    // running total. Character state is untouched as well, including the time since the last hit.
    void clear() {
        for (auto* f : {&input_, &impact_, &feedback_, &move_score_, &record_hit_, &brain_pass_, &sound_, &machine_,
                        &launch_, &links_, &hero_})
            (*f)->calls.clear();
    }

    std::optional<FakeFn> input_, type_, angle_, distance_, model_check_, impact_, feedback_, move_score_, record_hit_,
        window_combo_, hero_, brain_pass_, sound_, random_, links_, subtract_, normalise_, scale_, launch_, machine_,
        keys_, health_, damage_, burn_;
    std::deque<float> angles_;
    double distance_answer_ = 1.0;
    float launch_v_[4] = {}, down_v_[4] = {};
    uint32_t type_record_ = 0, progress_ = 0, source_ = 0, c_ = 0, player_ = 0;
};

TEST_F(HitHandler, TheRepeatGuard) {
    source_ = heap(0x540);
    wr32(c_ + character::kLinkedCharacter, player_);
    // 0.25 is inside the 0.5 interval and the linked character is the same attacker, so the blow
    // counts as a repeat. The 99 below is a marker that survives only if the hit is dropped.
    wrf(c_ + character::kTimeSinceHit, 0.25f);
    wr32(c_ + character::kHitKind, 99);
    const uint32_t m = message(2, player_);
    hit(c_, m);
    // Vector, origin and the word at 0x40 are stored before the guard decides, so even a dropped
    // hit changes them. Kind, clock and inputs stay as they were.
    EXPECT_EQ(rdf(c_ + character::kHitVector), 5.0f) << "copied for every hit";
    EXPECT_EQ(rdf(c_ + character::kHitOrigin + 12), 4.0f);
    EXPECT_EQ(rd32(c_ + character::kField4AC), 0xABCDu);
    EXPECT_EQ(rd32(c_ + character::kHitKind), 99u);
    EXPECT_EQ(rdf(c_ + character::kTimeSinceHit), 0.25f);
    EXPECT_TRUE(inputs().empty());
    // Another attacker within the interval is accepted.
    const uint32_t other = character(5);
    hit(c_, message(2, other));
    EXPECT_EQ(rd32(c_ + character::kHitKind), 2u);
    EXPECT_EQ(rd32(c_ + character::kLinkedCharacter), other);
    EXPECT_EQ(rdf(c_ + character::kTimeSinceHit), 0.0f);
    // The player again, at exactly the interval: accepted.
    wr32(c_ + character::kLinkedCharacter, player_);
    // The clock went back to 0 when the previous hit was accepted, so it is set again. At 0.5 the
    // time is no longer below the interval, and equality lets the hit through.
    wrf(c_ + character::kTimeSinceHit, 0.5f);
    wr32(c_ + character::kHitKind, 99);
    hit(c_, message(8, player_));
    EXPECT_EQ(rd32(c_ + character::kHitKind), 8u);
    EXPECT_EQ(rd8(c_ + character::kField4EF), 0x5Au);
    EXPECT_EQ(rd32(c_ + character::kHitSource), source_);
}

TEST_F(HitHandler, TheSpecialModesFacingAndReach) {
    wr32(kMode, 2);
    wrf(player_ + game_object::kHeading, 0.5f);
    struct Case {
        const char* what;
        float angle;
        double distance;
        bool counts;
    };
    // The angle is measured against the player's heading of 0.5. 2.5 is 2.0 away and fails, while
    // 1.25 is exactly 0.75 away and passes; a distance of 36.0 passes and 36.001 does not. Both
    // limits are inclusive.
    for (const Case& k : {Case{"behind", 0.5f + kFar, 1.0, false}, Case{"facing, near", 0.5f, 1.0, true},
                          Case{"at the reach", 0.5f, 36.0, true}, Case{"beyond", 0.5f, 36.001, false},
                          Case{"at the limit", 1.25f, 1.0, true}}) {
        wr32(c_ + character::kHitKind, 99);
        // Each accepted hit zeroes the clock and links the player, so without this line the next
        // case would be dropped by the repeat guard instead of being judged on facing and reach.
        wrf(c_ + character::kTimeSinceHit, 9.0f);
        angles_ = {k.angle};
        distance_answer_ = k.distance;
        distance_->calls.clear();
        hit(c_, message(8, player_));
        EXPECT_EQ(rd32(c_ + character::kHitKind), k.counts ? 8u : 99u) << k.what;
        // Distance calls are checked only for hits that count; for a hit refused on its angle the
        // test leaves open whether the distance was asked.
        if (k.counts) {
            ASSERT_EQ(distance_->count(), 1u);
            EXPECT_EQ(distance_->calls[0].arg(0), player_ + game_object::kPosition);
            EXPECT_EQ(distance_->calls[0].arg(1), c_ + game_object::kPosition);
        }
    }
    wrf(c_ + character::kTimeSinceHit, 9.0f);
    // Mode 1, or another attacker: no test.
    const size_t asked = angle_->count();
    wr32(kMode, 1);
    angles_.clear();
    wr32(c_ + character::kHitKind, 99);
    hit(c_, message(8, player_));
    EXPECT_EQ(rd32(c_ + character::kHitKind), 8u);
    EXPECT_EQ(angle_->count(), asked + 1) << "only the facing input's test";
}

TEST_F(HitHandler, TheSpecialModesEntryMatchesTheRunFromTheStart) {
    wr32(kMode, 2);
    wrf(player_ + game_object::kHeading, 0.5f);
    const uint32_t m = message(2, player_);
    // Recognisable register values, so that the saved copies can be found in the stack frame and
    // their return to the registers checked at the end.
    g_ebx = 0x0B0B0B0B;
    g_esi = 0x05050505;
    g_edi = 0x0D0D0D0D;
    // Runs the handler from its start to record the state at 0x00084AAC, then enters there
    // directly and compares the listed ranges of the character: 0x14 bytes from the hit kind and 8
    // from the damage.
    expect_entry_matches(
        0x00084AAC, 0xA0,
        [&] {
            angles_ = {0.5f};
            g_ecx = c_;
            enter_from_start(sub_000849F0, {m});
        },
        sub_00084AAC, {{c_ + character::kHitKind, 0x14}, {c_ + character::kHitDamage, 8}},
        [&](const EntryProbe& probe, const EntryOutcome&) {
            // What the entry depends on: the character in esi, the message in edi, the attacker in
            // ebx, and above the two saved registers a frame of 0x80 bytes of locals, followed by
            // the caller's ebx, the return address and the argument.
            EXPECT_EQ(probe.snapshot().gprs.esi, c_);
            EXPECT_EQ(probe.snapshot().gprs.edi, m);
            EXPECT_EQ(probe.snapshot().gprs.ebx, player_);
            EXPECT_EQ(probe.stack(0), 0x0D0D0D0Du);  // saved edi
            EXPECT_EQ(probe.stack(1), 0x05050505u);  // saved esi
            EXPECT_EQ(probe.stack(2 + 0x80 / 4 + 1), 0x0B0B0B0Bu);  // the caller's ebx
            EXPECT_EQ(probe.stack(2 + 0x80 / 4 + 2), kEntryCaller);
            EXPECT_EQ(probe.stack(2 + 0x80 / 4 + 3), m);
            // The first run has already set the kind, used up the queued angle and posted its
            // input. All three are reset, so the checks below speak for the second run alone.
            wr32(c_ + character::kHitKind, 0);
            angles_ = {0.5f};
            input_->calls.clear();
        });
    EXPECT_EQ(rd32(c_ + character::kHitKind), 2u);
    EXPECT_EQ(inputs(), std::vector<uint32_t>{2});
    EXPECT_EQ(g_ebx, 0x0B0B0B0Bu);
    EXPECT_EQ(g_esp, kEntryStackTop);
}

TEST_F(HitHandler, TheLastInstructionsRestoreEbx) {
    g_ebx = 0x0B0B0B0B;
    // Only three words remain on the stack here: saved ebx, return address and message, 12 bytes
    // in all. Removing them must bring esp back to the top.
    expect_entry_matches(
        0x00085336, 12,
        [&] {
            g_ecx = c_;
            enter_from_start(sub_000849F0, {message(2, 0)});
        },
        sub_00085336, {{c_ + character::kHitKind, 4}},
        [&](const EntryProbe& probe, const EntryOutcome&) {
            EXPECT_EQ(probe.stack(0), 0x0B0B0B0Bu);
            EXPECT_EQ(probe.stack(1), kEntryCaller);
            EXPECT_EQ(probe.esp() + 12, kEntryStackTop);
            // Overwrites ebx before the direct entry, so the final check passes only if the value
            // is really taken from the stack.
            g_ebx = 0x77;
        });
    EXPECT_EQ(g_ebx, 0x0B0B0B0Bu);
}

TEST_F(HitHandler, BodiesThatIgnoreHits) {
    const uint32_t attacker = character(5);
    wr32(c_ + character::kHitKind, 99);
    wr32(c_ + character::kLinkedCharacter, 0x1234);
    wr32(c_ + character::kHitSource, 0x5678);
    // The byte at body + 0x178 drops the hit whether it is set on the victim or on the attacker.
    // It is cleared at the end of each pass so that the two are tried separately.
    for (uint32_t who : {c_, attacker}) {
        wr8(rd32(who + character::kBody) + 0x178, 1);
        hit(c_, message(2, attacker));
        EXPECT_EQ(rd32(c_ + character::kHitKind), 99u);
        EXPECT_EQ(rd32(c_ + character::kLinkedCharacter), 0x1234u);
        EXPECT_EQ(rd32(c_ + character::kHitSource), 0x5678u);
        EXPECT_EQ(rdf(c_ + character::kTimeSinceHit), 9.0f);
        // The hit vector is still copied, as for a repeat, although link, source, kind and clock
        // keep their old values.
        EXPECT_EQ(rdf(c_ + character::kHitVector), 5.0f);
        EXPECT_TRUE(inputs().empty());
        wr8(rd32(who + character::kBody) + 0x178, 0);
    }
}

TEST_F(HitHandler, TheInputsOfEveryKind) {
    struct Case {
        uint32_t kind, actor_flags, char_flags;
        std::vector<uint32_t> posted;
    };
    // Expected inputs in posting order for unguarded hits without an attacker, which keeps the
    // facing input out. Actor flag 0x4 removes 57 from kind 9 and 2 from kind 12, while 0x2 and
    // 0x8 change nothing in the cases given. Kinds not listed in detail elsewhere, such as 16 and
    // 0xFFFFFFFF, post 5. Kinds 6 and 10 have tests of their own.
    const Case cases[] = {
        {0, 0, 0, {5}},         {1, 0, 0, {3}},          {2, 0, 0, {2}},         {3, 0, 0, {4, 5}},
        {4, 0, 0, {4, 2}},      {5, 0, 0, {49, 5}},      {7, 0, 0, {2, 5}},      {8, 0, 0, {2}},
        {9, 0, 0, {57, 2}},     {9, 0x4, 0, {2}},        {9, 0x2, 0, {57, 2}},   {11, 0, 0, {3}},
        {12, 0, 0, {2, 5}},     {12, 0x4, 0, {5}},       {7, 0x8, 0, {2, 5}},    {13, 0, 0, {3, 4}},
        {14, 0, 0, {5}},        {15, 0, 0, {3}},         {16, 0, 0, {5}},        {0xFFFFFFFF, 0, 0, {5}},
        {15, 0, 0x10, {3}},
    };
    // Replaces the burn helper for this test only, so its duration and second argument can be
    // read.
    FakeFn burn(0x000840C0, 8);
    for (const Case& k : cases) {
        clear();
        burn.calls.clear();
        wr32(c_ + game_object::kFlags, k.actor_flags);
        wr32(c_ + character::kCharFlags, k.char_flags);
        hit(c_, message(k.kind, 0));
        EXPECT_EQ(inputs(), k.posted) << "kind " << static_cast<int32_t>(k.kind) << " flags " << k.actor_flags;
        EXPECT_EQ(machine_->count(), 1u) << k.kind;
        EXPECT_EQ(machine_->calls[0].arg(0), 0u) << "a time of zero";
        // Kinds 7 and 12 burn unless actor flag 0x4 is set. The second argument tells them apart,
        // 3 for kind 7 and 325 for kind 12, and without a type record the duration falls back to
        // 20.0.
        const bool fire = (k.kind == 7 || k.kind == 12) && (k.actor_flags & 0x4) == 0;
        ASSERT_EQ(burn.count(), fire ? 1u : 0u) << k.kind;
        if (fire) {
            EXPECT_EQ(burn.calls[0].arg(0), vavodo_bits(20.0f)) << "no type record";
            EXPECT_EQ(burn.calls[0].arg(1), k.kind == 12 ? 325u : 3u);
        }
        EXPECT_EQ(sound_->count(), k.kind == 11 ? 1u : 0u);
    }
    // Kind 11's sound.
    clear();
    // A non-zero x shows that the sound is placed at the character: it turns up as the fourth
    // argument.
    wrf(c_ + game_object::kPosition, 3.0f);
    hit(c_, message(11, 0));
    ASSERT_EQ(sound_->count(), 1u);
    EXPECT_EQ(sound_->calls[0].args, (std::vector<uint32_t>{1938, vavodo_bits(1.0f), 0, vavodo_bits(3.0f), 0, 0,
                                                            vavodo_bits(1.0f), vavodo_bits(-1.0f), 0, 0}));
    // Kind 15 with bit 0x20: the guard branch posts 18 only.
    clear();
    // Bit 0x20 is the guarding flag. Unlike kind 2, which posts 18 and then its reaction, kind 15
    // loses its input 3 here.
    wr32(c_ + character::kCharFlags, 0x20);
    hit(c_, message(15, 0));
    EXPECT_EQ(inputs(), std::vector<uint32_t>{18});
    // A fire record's duration.
    const uint32_t rec = heap(376);
    // The duration is read from offset 0x174 of the type record, so 3.5 replaces the default 20.0.
    wrf(rec + 0x174, 3.5f);
    type_record_ = rec;
    wr32(c_ + character::kCharFlags, 0);
    hit(c_, message(7, 0));
    EXPECT_EQ(burn.calls.back().arg(0), vavodo_bits(3.5f));
    EXPECT_EQ(burn.calls.back().ecx, c_);
}

TEST_F(HitHandler, TheDamageKeptForTheReaction) {
    const uint32_t big = character(11), other = character(12);
    // With the guard up, a type-11 attacker's 9 becomes 0.0, while type 12 keeps its 9.0. Only the
    // stored damage changes; the inputs are posted either way.
    wr32(c_ + character::kCharFlags, 0x20);
    hit(c_, message(2, big, 9));
    EXPECT_EQ(rdf(c_ + character::kHitDamage), 0.0f) << "a type-11 attacker on a guarding character";
    EXPECT_EQ(inputs(), (std::vector<uint32_t>{18, 2})) << "the reaction still plays";
    EXPECT_EQ(rd32(c_ + character::kHitAttacker), big);
    clear();
    hit(c_, message(2, other, 9));
    EXPECT_EQ(rdf(c_ + character::kHitDamage), 9.0f);
    wr32(c_ + character::kCharFlags, 0);
    // The amount is a signed integer converted to float, so -3 arrives as -3.0 rather than as a
    // huge positive number.
    hit(c_, message(2, big, -3));
    EXPECT_EQ(rdf(c_ + character::kHitDamage), -3.0f) << "not guarding";
    // A type-94 character whose brain is in state 10 takes the guard branch.
    const uint32_t huge = character(94), brain = heap(0x200);
    wr32(huge + character::kBrain, brain);
    wr32(brain + 0x58, 10);
    clear();
    hit(huge, message(2, 0));
    EXPECT_EQ(inputs(), (std::vector<uint32_t>{18, 2}));
    wr32(brain + 0x58, 9);
    clear();
    hit(huge, message(2, 0));
    EXPECT_EQ(inputs(), std::vector<uint32_t>{2});
}

TEST_F(HitHandler, TheLethalHit) {
    // Outside the window the damage of 40 + 1000 is only stored: nothing is posted and the damage
    // method is not called.
    hit(c_, message(6, 0));
    EXPECT_EQ(rdf(c_ + character::kHitDamage), 1040.0f);
    EXPECT_TRUE(inputs().empty());
    EXPECT_EQ(damage_->count(), 0u);
    // Inside the finishing window, by the player.
    wr32(c_ + character::kCharFlags, 0x40);
    wrf(c_ + game_object::kPosition + 4, 2.0f);
    hit(c_, message(6, player_));
    EXPECT_EQ(inputs(), std::vector<uint32_t>{45});
    ASSERT_EQ(damage_->count(), 1u);
    EXPECT_EQ(damage_->calls[0].args, (std::vector<uint32_t>{1040, 6}));
    EXPECT_EQ(window_combo_->count(), 1u);
    ASSERT_EQ(sound_->count(), 1u);
    EXPECT_EQ(sound_->calls[0].args, (std::vector<uint32_t>{2999, vavodo_bits(0.75f), vavodo_bits(0.0f), 0,
                                                            vavodo_bits(2.0f), 0, vavodo_bits(1.0f),
                                                            vavodo_bits(-1.0f), 0, 0}))
        << "0.5 x 0.25 - 0.125";
    ASSERT_EQ(record_hit_->count(), 1u);
    EXPECT_EQ(record_hit_->calls[0].args, (std::vector<uint32_t>{c_, 4}));
    // Another attacker: no window combo.
    hit(c_, message(6, character(5)));
    EXPECT_EQ(window_combo_->count(), 1u);
}

TEST_F(HitHandler, KindTenByWeight) {
    const uint32_t rec = heap(376);
    type_record_ = rec;
    struct Case {
        int32_t weight;
        bool player_or_role2;
        std::vector<uint32_t> posted;
        bool launched;
    };
    // The weight is signed: -1, 0 and 1 all launch a role-three character with input 47. 2 posts
    // 5, and 3 posts 3 and 4. A role-two character differs only at the light end, where 0 gives 3
    // and 4 with no launch.
    for (const Case& k : {Case{0, false, {47}, true}, Case{1, false, {47}, true}, Case{2, false, {5}, false},
                          Case{3, false, {3, 4}, false}, Case{-1, false, {47}, true}, Case{0, true, {3, 4}, false},
                          Case{2, true, {5}, false}, Case{3, true, {3, 4}, false}}) {
        clear();
        wr32(rec + 0x164, static_cast<uint32_t>(k.weight));
        wr32(c_ + game_object::kKindCode, k.player_or_role2 ? 2u : 3u);
        hit(c_, message(10, 0));
        EXPECT_EQ(inputs(), k.posted) << k.weight;
        EXPECT_EQ(launch_->count(), k.launched ? 1u : 0u) << k.weight;
        EXPECT_EQ(links_->count(), k.launched ? 1u : 0u);
    }
    // The player is never launched.
    clear();
    wr32(rec + 0x164, 0);
    // player_ was built with role three, so it is being the player, not the role, that prevents
    // the launch at weight 0.
    hit(player_, message(10, 0));
    EXPECT_EQ(inputs(), (std::vector<uint32_t>{3, 4}));
    // No type record: dropped after the lookup.
    clear();
    type_record_ = 0;
    wr32(c_ + game_object::kKindCode, 3);
    hit(c_, message(10, 0));
    EXPECT_TRUE(inputs().empty());
    EXPECT_EQ(machine_->count(), 0u);
}

TEST_F(HitHandler, TheKnockBackVector) {
    const uint32_t rec = heap(376);
    type_record_ = rec;
    // Along the hit vector (5, 6, 7, 8) x 15.
    hit(c_, message(10, 0));
    // 5 x 15 = 75, 6 x 15 = 90 and 8 x 15 = 120. The third component is not 7 x 15 = 105: it is
    // replaced by a fixed 5.0.
    EXPECT_EQ(launch_v_[0], 75.0f);
    EXPECT_EQ(launch_v_[1], 90.0f);
    EXPECT_EQ(launch_v_[2], 5.0f);
    EXPECT_EQ(launch_v_[3], 120.0f);
    EXPECT_EQ(down_v_[2], -2.0f);
    EXPECT_EQ(down_v_[3], 1.0f);
    EXPECT_EQ(launch_->calls[0].ecx, c_ + actors::actor::kCombatTracker);
    EXPECT_EQ(launch_->calls[0].arg(4), vavodo_bits(1.0f));
    // A still hit vector: toward the attacker, or straight up.
    auto still = [&](uint32_t attacker) {
        const uint32_t m = message(10, attacker);
        for (uint32_t i = 0; i < 4; i++) wrf(m + 0x30 + 4 * i, i == 3 ? 1.0f : 0.0f);
        hit(c_, m);
    };
    const uint32_t attacker = character(5);
    still(attacker);
    // Attacker minus character, hence a direction toward the attacker.
    EXPECT_EQ(subtract_->calls.back().ecx, attacker + game_object::kPosition);
    EXPECT_EQ(subtract_->calls.back().arg(1), c_ + game_object::kPosition);
    EXPECT_EQ(normalise_->count(), 1u);
    // The fake subtraction's values come through without the factor 15, and its third component,
    // 0.75, is replaced by 0.5. The normalise fake changes nothing, so the numbers stay
    // recognisable.
    EXPECT_EQ(launch_v_[0], 0.25f);
    EXPECT_EQ(launch_v_[1], 0.5f);
    EXPECT_EQ(launch_v_[2], 0.5f);
    EXPECT_EQ(launch_v_[3], 1.0f);
    still(0);
    EXPECT_EQ(launch_v_[0], 0.0f);
    EXPECT_EQ(launch_v_[2], 5.0f);
    EXPECT_EQ(launch_v_[3], 1.0f);
}

TEST_F(HitHandler, TheBranchesReactionsForThePlayer) {
    // Direct branch, the player's blow: rumble 0.05, the recorded value.
    struct Case {
        uint32_t kind, mode, source_flags;
        uint8_t strong;
        int32_t value;
        bool rumble;
    };
    // Value recorded for the player's blow: kind 1 gives 10 and kind 2 gives -1, or 11 in mode 2.
    // A source with class flag 0x80 gives 16, or 17 if its byte at 0x539 is set, and brings no
    // rumble. With flag 0x100 that byte is ignored and the value is -1 again.
    for (const Case& k : {Case{1, 0, 0, 0, 10, true}, Case{2, 0, 0, 0, -1, true}, Case{2, 2, 0, 0, 11, true},
                          Case{2, 0, 0x80, 0, 16, false}, Case{2, 0, 0x80, 1, 17, false},
                          Case{2, 0, 0x100, 1, -1, true}}) {
        clear();
        source_ = heap(0x540);
        wr32(source_ + game_object::kClassFlags, k.source_flags);
        wr8(source_ + 0x539, k.strong);
        wr32(kMode, k.mode);
        // Matches the player's heading, so the mode 2 case gets past the facing test.
        angles_ = {0.0f};
        distance_answer_ = 1.0;
        // A fresh victim for each case has no linked attacker and a clock at 9.0, so the player's
        // repeated blows are not dropped by the guard.
        const uint32_t c = character(5);
        hit(c, message(k.kind, player_));
        ASSERT_EQ(record_hit_->count(), 1u) << k.value;
        EXPECT_EQ(record_hit_->calls[0].args, (std::vector<uint32_t>{c, static_cast<uint32_t>(k.value)}));
        ASSERT_EQ(feedback_->count(), k.rumble ? 1u : 0u) << k.value;
        if (k.rumble) {
            EXPECT_EQ(feedback_->calls[0].args,
                      (std::vector<uint32_t>{0, 1, vavodo_bits(1.0f), vavodo_bits(0.05f)}));
        }
    }
    wr32(kMode, 0);
    // The attacker's brain targets the character: the brain pass.
    source_ = heap(0x540);
    const uint32_t attacker = character(5), brain = heap(0x200);
    wr32(attacker + character::kBrain, brain);
    // The brain pass depends on the attacker's target, held at brain + 0x98, being the character
    // that was hit. Once the target is the player, the same blow leaves the count at 1.
    wr32(brain + 0x98, c_);
    clear();
    hit(c_, message(2, attacker));
    ASSERT_EQ(brain_pass_->count(), 1u);
    EXPECT_EQ(brain_pass_->calls[0].ecx, 0x0043C5E8u);
    EXPECT_EQ(brain_pass_->calls[0].args, (std::vector<uint32_t>{attacker, 56}));
    EXPECT_EQ(record_hit_->count(), 0u) << "not the player's blow";
    wr32(brain + 0x98, player_);
    hit(c_, message(2, attacker));
    EXPECT_EQ(brain_pass_->count(), 1u);
    // The facing input: the character faces its attacker.
    clear();
    wrf(c_ + game_object::kHeading, 0.25f);
    // The angle equals the character's own heading, a difference of 0 within the 0.75 limit, so 19
    // is posted ahead of the reaction. This is the attacker's third hit with no clock reset, and
    // it is still accepted.
    angles_ = {0.25f};
    hit(c_, message(2, attacker));
    EXPECT_EQ(inputs(), (std::vector<uint32_t>{19, 2}));
}

TEST_F(HitHandler, TheGuardBranchOnThePlayer) {
    wr32(player_ + character::kCharFlags, 0x20);
    const uint32_t attacker = character(5);
    // A guarding player gets 18 and then the normal reaction, along with an impact message, a move
    // score and one rumble of 0.075, the strength checked in HitReactions.TheRumble.
    hit(player_, message(2, attacker));
    EXPECT_EQ(inputs(), (std::vector<uint32_t>{18, 2}));
    ASSERT_EQ(impact_->count(), 1u);
    EXPECT_EQ(impact_->calls[0].arg(6), 90u);
    EXPECT_EQ(impact_->calls[0].arg(9), 173u);
    ASSERT_EQ(move_score_->count(), 1u);
    EXPECT_EQ(move_score_->calls[0].args, (std::vector<uint32_t>{5, 0}));
    ASSERT_EQ(feedback_->count(), 1u) << "the short rumble only";
    EXPECT_EQ(feedback_->calls[0].arg(3), vavodo_bits(0.075f));
    // A type-97 attacker starts no impact message.
    clear();
    hit(player_, message(2, character(97)));
    EXPECT_EQ(impact_->count(), 0u);
    EXPECT_EQ(move_score_->count(), 1u);
    // Kinds 3, 4, 10 and 13 take the direct branch.
    clear();
    // The player is still guarding, yet 18 is missing. Kind 3 is the one tried here.
    hit(player_, message(3, attacker));
    EXPECT_EQ(inputs(), (std::vector<uint32_t>{4, 5}));
    // Type 4 with kinds 8 and 9: direct; another kind: 18.
    const uint32_t four = character(4);
    wr32(four + character::kCharFlags, 0x20);
    for (uint32_t kind : {8u, 9u}) {
        clear();
        hit(four, message(kind, 0));
        EXPECT_EQ(inputs().front(), kind == 8 ? 2u : 57u);
    }
    clear();
    hit(four, message(1, 0));
    EXPECT_EQ(inputs(), (std::vector<uint32_t>{18, 3}));
    // The guarding character hit by the player: the 0.12 rumble.
    clear();
    wr32(c_ + character::kCharFlags, 0x20);
    // Guarding changes what the player's blow brings: a rumble of 0.12 instead of 0.05, and no
    // recorded hit.
    hit(c_, message(2, player_));
    ASSERT_EQ(feedback_->count(), 1u);
    EXPECT_EQ(feedback_->calls[0].arg(3), vavodo_bits(0.12f));
    EXPECT_EQ(record_hit_->count(), 0u);
}

TEST_F(HitHandler, TypeThirtySevenSkipsInput18InItsState) {
    const uint32_t c = character(37), holder = heap(0x10), state = heap(0x100);
    wr32(c + character::kCharFlags, 0x20);
    wr32(c + 0x418, holder);
    wr32(holder + 4, state);
    struct Case {
        uint32_t at98, atDC, attacker_guard;
        bool by_player, posts18;
    };
    // Input 18 is left out when either state word is 43, the blow is the player's and the player
    // is not guarding. 42 and 44 lie on both sides of the value, and the last two cases each break
    // one of the other conditions.
    for (const Case& k : {Case{43, 0, 0, true, false}, Case{0, 43, 0, true, false}, Case{42, 44, 0, true, true},
                          Case{43, 0, 0x20, true, true}, Case{43, 0, 0, false, true}}) {
        clear();
        wr32(state + 0x98, k.at98);
        wr32(state + 0xDC, k.atDC);
        wr32(player_ + character::kCharFlags, k.attacker_guard);
        // Most cases strike the same character as the player, so the clock is moved past the
        // interval each time; otherwise the later blows would be dropped as repeats.
        wrf(c + character::kTimeSinceHit, 9.0f);
        hit(c, message(2, k.by_player ? player_ : character(5)));
        EXPECT_EQ(inputs(), k.posts18 ? std::vector<uint32_t>({18, 2}) : std::vector<uint32_t>({2}))
            << k.at98 << " " << k.atDC;
    }
}

TEST_F(HitHandler, ThePlayersProgressCounts) {
    const uint32_t rec = heap(376);
    // The record's word at 0x20 is an index into 16-bit counters that start at 0x204, so 7 lands
    // at 0x204 + 14.
    wr32(rec + 0x20, 7);
    type_record_ = rec;
    hit(player_, message(2, 0));
    EXPECT_EQ(hero_->count(), 0u) << "no attacker: nothing counted";
    const uint32_t attacker = character(5);
    hit(player_, message(2, attacker));
    EXPECT_EQ(rd16(progress_ + 0x204 + 14), 1u);
    EXPECT_EQ(type_->calls.back().arg(0), 5u) << "the attacker's type";
    source_ = heap(0x540);
    // Class flag 0x80 on the source adds a second count: its word at 0x3D0 indexes the counters
    // from 0x2E0, so 3 lands at 0x2E0 + 6.
    wr32(source_ + game_object::kClassFlags, 0x80);
    wr32(source_ + 0x3D0, 3);
    hit(player_, message(2, attacker));
    EXPECT_EQ(rd16(progress_ + 0x204 + 14), 2u);
    EXPECT_EQ(rd16(progress_ + 0x2E0 + 6), 1u);
    // The last counters inside the record, and the first outside, refused.
    // (Both last counters are the record's last two bytes.)
    wr32(rec + 0x20, 161);
    wr32(source_ + 0x3D0, 0);
    hit(player_, message(2, attacker));
    EXPECT_EQ(rd16(progress_ + 0x204 + 322), 1u);
    wr32(rec + 0x20, 0);
    wr32(source_ + 0x3D0, 51);
    hit(player_, message(2, attacker));
    EXPECT_EQ(rd16(progress_ + 0x2E0 + 102), 2u);
    // One step further, both indices point at offset 840, just past the record. The snapshot
    // covers 848 bytes, so a write beyond the end would be noticed as well as one inside.
    wr32(rec + 0x20, 162);
    wr32(source_ + 0x3D0, 52);
    const std::vector<uint8_t> before = [&] {
        std::vector<uint8_t> b;
        for (uint32_t i = 0; i < 848; i++) b.push_back(rd8(progress_ + i));
        return b;
    }();
    hit(player_, message(2, attacker));
    for (uint32_t i = 0; i < 848; i++) ASSERT_EQ(rd8(progress_ + i), before[i]) << i;
    // Another character hit: nothing counted.
    hero_->calls.clear();
    hit(c_, message(2, attacker));
    EXPECT_EQ(hero_->count(), 0u);
}

}  // namespace
