// The action commands: the direction snap at and between its bounds, the
// move command's wrap, snap, move point and turn input; the attack and
// action command by action, its held brain, the player's attacker report,
// the grab of the player by category and the target test; the grab; the two
// action messages; the thrown mark once; input 17; the forward of the input
// component; the unreached clean-up entry.
#include <gtest/gtest.h>

#include <vector>

#include "player_bench.h"
#include "support/guest_call.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Checks how a character's commands turn into numbered inputs, by running guest routines with
// their callees replaced by recording fakes. A command is run on me_, whose brain holds the target
// at +0x98, and posted_to then lists the inputs that reached a given character. The first fixture
// plants the angle constants and serves the snap, move, message and thrown tests. The second adds
// fakes for the record, pairing, aim and target-test calls that the attack and grab paths go
// through. Recorded calls pile up until a test clears them, so counts depend on where the clearing
// is done. K is a power of two, which keeps the products below exact in floating point.
constexpr float K = 2.0f;
// The snap's factors: A 0.25, B 0.75, C -0.25, D -0.75, E 0.4375, F -0.625; Z 0.03125.
class ActionCommands : public PlayerBench {
protected:
    void SetUp() override {
        PlayerBench::SetUp();
        ImagePlanter()
            .f32(0x0017412C, K)
            .f32(0x00170580, 0.25f)   // A
            .f32(0x00171338, 0.75f)   // B
            .f32(0x001711A0, -0.25f)  // C
            .f32(0x00174140, -0.75f)  // D
            .f32(0x0018AC34, 0.4375f) // E
            .f32(0x00170620, -0.625f) // F
            .f32(0x0018AC58, 0.03125f)  // Z
            .f32(0x0017058C, 0.125f);   // turn limit of K
        // This is the full turn used for wrapping: with K = 2 it is 4, so an angle of 3.0 becomes
        // 3.0 - 4 = -1.0.
        wrf(0x004382EC, 2 * K);
        me_ = heap(character::kBytes);
        my_brain_ = heap(0x140);
        wr32(me_ + character::kBrain, my_brain_);
        put(me_ + game_object::kPosition, 1.0f, 2.0f, 3.0f, 1.0f);
        body_ = heap(0x180);
        wr32(me_ + character::kBody, body_);
    }
    // The result is read from the x87 stack as a double, so the cases can compare exactly and no
    // rounding to float hides a difference.
    double snap(float x) {
        return GuestCall(0x0007FA90).args({vavodo_bits(x)}).pops(0).result(Result::X87).run().st0;
    }
    // Calls are matched by the address of the character's input component in ecx, and their order
    // is kept. That lets one shared fake serve both sides of a grab.
    std::vector<uint32_t> posted_to(uint32_t c) const {
        std::vector<uint32_t> v;
        for (const FakeCall& k : post_->calls)
            if (k.ecx == c + character::kInput) v.push_back(k.arg(0));
        return v;
    }
    uint32_t me_ = 0, my_brain_ = 0, body_ = 0;
};

// With K = 2 the bounds are 0.5 and 1.5, and a value exactly on a bound gives Z. Just past them,
// 0.5078125 gives 2 * 0.4375 = 0.875 and 1.5078125 gives K. The negative side is not a mirror
// image: -0.5078125 gives 2 * -0.625 = -1.25, yet -1.5078125 gives positive K.
TEST_F(ActionCommands, TheDirectionSnap) {
    const double z = 0.03125;
    struct Case {
        float x;
        double snapped;
    } cases[] = {
        {0.0f, z},         {0.4375f, z},      {-0.4375f, z},       {0.5f, z},  // |x| < K A; K A itself
        {0.5078125f, K * 0.4375},  {1.4921875f, K * 0.4375}, {1.5f, z},  // between K A and K B; K B itself
        {1.5078125f, K},   {-1.5078125f, K},  {3.0f, K},
        {-0.5f, z},        {-0.5078125f, K * -0.625}, {-1.4921875f, K * -0.625}, {-1.5f, z},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.x);
        EXPECT_EQ(snap(k.x), k.snapped);
    }
}

TEST_F(ActionCommands, TheMoveCommand) {
    FakeFn snapper(0x0007FA90, 0);
    // The fixed answer 1.75 differs from the angle passed in, so the sent angle shows whether the
    // snap's result was used.
    snapper.args(1).body([](const FakeCall&) { vavodo_fpush(1.75); });
    struct Case {
        const char* name;
        float angle;
        uint8_t snap;
        float heading;
        float sent;
        // The turn limit is 0.125 * K = 0.25. From heading 0.5, angle 0.75 differs by exactly 0.25
        // and posts 9, while 0.7421875 stays below it and posts 25. Heading 3.0 has to wrap to
        // -1.0 before the comparison, otherwise the angle -1.0 would look like a large turn.
        uint32_t input;
    } cases[] = {
        {"straight", 0.5f, 0, 0.5f, 0.5f, 25},
        {"at the turn limit", 0.75f, 0, 0.5f, 0.75f, 9},
        {"inside the turn limit", 0.7421875f, 0, 0.5f, 0.7421875f, 25},
        {"1.5 K wraps to -0.5 K", 3.0f, 0, -1.0f, -1.0f, 25},
        {"below -K wraps up", -2.5f, 0, 1.5f, 1.5f, 25},
        {"a heading past K is wrapped too", -1.0f, 0, 3.0f, -1.0f, 25},
        {"snapped", 0.25f, 1, 1.75f, 1.75f, 25},
        {"snap byte only", 0.25f, 0, 0.25f, 0.25f, 25},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        post_->calls.clear();
        ahead_->calls.clear();
        snapper.calls.clear();
        wrf(me_ + game_object::kHeading, k.heading);
        // The upper three bytes are filled on purpose: a test of the whole word would take
        // 0xFFFFFF00 for true, so this pins the flag to its low byte.
        const uint32_t snap_word = k.snap ? 0xFFFFFF01u : 0xFFFFFF00u;
        GuestCall(0x000802C0).ecx(me_).args({vavodo_bits(k.angle), snap_word}).pops(8).result(Result::None).run();
        EXPECT_EQ(snapper.calls.size(), k.snap ? 1u : 0u);
        if (k.snap) {
            EXPECT_EQ(as_f32(snapper.calls[0].arg(0)), k.angle);
        }
        ASSERT_EQ(ahead_->calls.size(), 1u);
        // The move point is computed from the character's position with esi pointing into the
        // brain at +0x10, using the angle as it stands after snapping and wrapping.
        EXPECT_EQ(ahead_->calls[0].esi, my_brain_ + 0x10);
        EXPECT_EQ(ahead_->calls[0].edi, me_ + game_object::kPosition);
        EXPECT_EQ(as_f32(ahead_->calls[0].arg(0)), 100.0f);
        EXPECT_EQ(as_f32(ahead_->calls[0].arg(1)), k.sent);
        EXPECT_EQ(posted_to(me_), (std::vector<uint32_t>{k.input}));
    }
}

// Adds the fakes that the attack and action command meets after choosing its input. By default the
// pairing refuses and the target test answers 0x5150, so a test has to switch the pairing on to
// see a grab succeed.
class ActionCommand : public ActionCommands {
protected:
    void SetUp() override {
        ActionCommands::SetUp();
        tracking_.emplace(0x000986B0, 0);
        tracking_->args(1);
        test_.emplace(0x00053F20, 4);
        test_->returns_eax(0x5150);
        record_.emplace(0x0006CAB0, 0);
        // The answer is read when the call happens, not when the fake is set up, so a test can
        // still set record_answer_ to 0 afterwards.
        record_->args(1).body([this](const FakeCall&) { g_eax = record_answer_; });
        pair_.emplace(0x00026D20, 4);
        // Only the low byte is zero here, which makes this a refusal for code that reads al and an
        // acceptance for code that reads all of eax.
        pair_->returns_eax(0xFFFFFF00u);
        aim_.emplace(0x00053AE0, 4);
        // The fake stores its argument as the brain's target, so the field holds the grabbed
        // character once the aim call has been made.
        aim_->body([this](const FakeCall& k) { wr32(my_brain_ + 0x98, k.arg(0)); });
        mask_.emplace(0x00055C70, 4);
        record_answer_ = heap(0x178);
        tb_ = heap(0x140);
        wr32(c_ + 0x124, 0x200);
        wr32(c_ + character::kBrain, tb_);
    }
    uint32_t act(uint32_t action) {
        return GuestCall(0x00080410).ecx(me_).args({action}).pops(4).result(Result::Eax).run().eax;
    }
    uint32_t record_answer_ = 0, tb_ = 0;
    // Being optional, the fakes can be built in SetUp after the base benches are ready, and they
    // go away with the fixture.
    std::optional<FakeFn> tracking_, test_, record_, pair_, aim_, mask_;
};

// A target is set because without one, and without the held flag, nothing is posted. Action 3
// posts two inputs in the order 13, 57, and values from 6 up to 0xFFFFFFFF fall through without
// posting.
TEST_F(ActionCommand, EachActionsInputs) {
    const uint32_t other = heap(character::kBytes);
    wr32(my_brain_ + 0x98, other);
    struct Case {
        uint32_t action;
        std::vector<uint32_t> inputs;
    } cases[] = {{0, {12}}, {1, {14}}, {2, {15}}, {3, {13, 57}}, {4, {48}}, {5, {38}}, {6, {}}, {0xFFFFFFFF, {}}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.action);
        post_->calls.clear();
        act(k.action);
        EXPECT_EQ(posted_to(me_), k.inputs);
    }
    EXPECT_EQ(tracking_->calls.size() + record_->calls.size() + test_->calls.size(), 0u)
        << "a target that is no character: no test";
}

// The target's brain is asked about me_, and its answer becomes the command's return value. Once
// that brain is null the test is skipped, so the recorded count stays at 1 although action 2 still
// runs.
TEST_F(ActionCommand, TheTargetTestAndTheAttackerReport) {
    wr32(my_brain_ + 0x98, c_);
    EXPECT_EQ(act(6), 0x5150u) << "action 6 sends nothing but still tests";
    EXPECT_TRUE(posted_to(me_).empty());
    ASSERT_EQ(test_->calls.size(), 1u);
    EXPECT_EQ(test_->calls[0].ecx, tb_);
    EXPECT_EQ(test_->calls[0].arg(0), me_);
    ASSERT_EQ(tracking_->calls.size(), 1u);
    EXPECT_EQ(tracking_->calls[0].arg(0), me_);
    wr32(c_ + character::kBrain, 0);
    act(2);
    EXPECT_EQ(test_->calls.size(), 1u) << "no brain: no test";
}

TEST_F(ActionCommand, TheHeldBrainActsWithoutATarget) {
    // The second value has every bit but 0x8000 set, so the pair proves that this one bit alone
    // lets a brain act with no target.
    for (const uint32_t flags : {0x8000u, ~0x8000u}) {
        SCOPED_TRACE(flags);
        post_->calls.clear();
        wr32(my_brain_, flags);
        act(2);
        EXPECT_EQ(posted_to(me_), flags == 0x8000u ? std::vector<uint32_t>{15} : std::vector<uint32_t>{});
    }
    EXPECT_EQ(test_->calls.size(), 0u);
}

// Whether a grab is attempted depends on the category in the type record. Category 94 tries at
// once, category 4 needs the shown answer and stance 0, and the rest compare the threshold with
// the time, 2.0: equal passes, 2.0078125 does not. The thresholds of the first four cases are
// chosen to contradict the outcome, which shows that those categories ignore them.
TEST_F(ActionCommand, TheGrabOfThePlayer) {
    wr32(me_ + game_object::kKindCode, 3);
    wr32(my_brain_ + 0x98, c_);
    wrf(0x0043B1B0, 2.0f);
    const uint32_t table = heap(0x100), progress = heap(0x100);
    FakeFn shows(0x0016F000, 0), hero(0x00098EE0, 0);
    FakeVtable vt(table);
    vt.slot(0xA0, shows);
    wr32(c_, table);
    hero.returns_eax(progress);
    struct Case {
        const char* name;
        uint32_t category;
        float threshold;
        uint32_t shown, stance;
        bool attempt;
    } cases[] = {
        {"category 94", 94, 9.0f, 0, 1, true},
        {"category 4, shown, stance 0", 4, 9.0f, 1, 0, true},
        {"category 4, not shown", 4, 0.0f, 0, 0, false},
        {"category 4, stance 1", 4, 0.0f, 1, 1, false},
        {"other, threshold at the time", 7, 2.0f, 0, 0, true},
        {"other, threshold above", 7, 2.0078125f, 0, 0, false},
    };
    for (const Case& k : cases) {
        for (const uint32_t action : {0u, 1u}) {
            SCOPED_TRACE(testing::Message() << k.name << " action " << action);
            pair_->calls.clear();
            post_->calls.clear();
            mask_->calls.clear();
            wr32(record_answer_ + 0x20, k.category);
            wrf(record_answer_ + 0x138, k.threshold);
            shows.returns_eax(k.shown ? 0xFFFFFF01u : 0xFFFFFF00u);
            wr32(progress + 0x80, k.stance);
            act(action);
            EXPECT_EQ(record_->calls.back().arg(0), rd32(me_ + character::kTypeId));
            EXPECT_EQ(pair_->calls.size(), k.attempt ? 1u : 0u);
            // A refused pairing falls back to the ordinary input of the action, so the attack is
            // not lost.
            EXPECT_EQ(posted_to(me_), (std::vector<uint32_t>{action == 1 ? 14u : 12u})) << "the body refused";
            EXPECT_EQ(posted_to(c_), std::vector<uint32_t>{});
            EXPECT_EQ(mask_->calls.size(), k.category == 94 ? 1u : 0u);
            if (k.category == 94) {
                EXPECT_EQ(mask_->calls[0].ecx, my_brain_ + 0x20);
            }
        }
    }
    // From here the pairing accepts, and inputs 41 and 42 replace the ordinary 14. Both characters
    // must end up naming each other as partner.
    pair_->returns_eax(1);
    post_->calls.clear();
    wr32(record_answer_ + 0x20, 94);
    act(1);
    EXPECT_EQ(pair_->calls.back().ecx, body_);
    EXPECT_EQ(pair_->calls.back().arg(0), c_);
    EXPECT_EQ(posted_to(me_), (std::vector<uint32_t>{41}));
    EXPECT_EQ(posted_to(c_), (std::vector<uint32_t>{42}));
    EXPECT_EQ(rd32(me_ + character::kGrabPartner), c_);
    EXPECT_EQ(rd32(c_ + character::kGrabPartner), me_);
    EXPECT_EQ(rd32(c_ + character::kLinkedCharacter), me_);
    EXPECT_EQ(rd32(c_ + character::kHitSource), 0u);
    EXPECT_EQ(rdf(my_brain_ + 0x128), 1.0f);
    EXPECT_EQ(aim_->calls.back().arg(0), c_);
    // Six cases with two actions make 12 tests, and the accepted grab adds one more.
    EXPECT_EQ(test_->calls.size(), 12u + 1u) << "the target test after every attempt";
}

// Roles next to 3 and a target other than c_ must be turned away before the type record is even
// asked for, hence the zero sum over the whole loop.
TEST_F(ActionCommand, NoGrabOutsideRoleThreeOrAgainstAnother) {
    const uint32_t other = heap(character::kBytes);
    struct Case {
        uint32_t role, target;
    } cases[] = {{2, c_}, {4, c_}, {3, other}};
    for (const Case& k : cases) {
        post_->calls.clear();
        wr32(me_ + game_object::kKindCode, k.role);
        wr32(my_brain_ + 0x98, k.target);
        act(0);
        EXPECT_EQ(posted_to(me_), (std::vector<uint32_t>{12}));
    }
    EXPECT_EQ(record_->calls.size() + pair_->calls.size() + mask_->calls.size(), 0u);
}

// A null record has to be logged and treated as no grab, so action 1 still posts its 14 and the
// pairing is never tried.
TEST_F(ActionCommand, AMissingTypeRecordIsNoGrab) {
    wr32(me_ + game_object::kKindCode, 3);
    wr32(my_brain_ + 0x98, c_);
    record_answer_ = 0;
    testing::internal::CaptureStderr();
    act(1);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[CHARACTER] no record for type"), std::string::npos) << log;
    EXPECT_EQ(posted_to(me_), (std::vector<uint32_t>{14}));
    EXPECT_EQ(pair_->calls.size() + mask_->calls.size(), 0u);
}

// Calls the grab directly. Unlike the action command it has no fallback: on refusal it returns 0
// in al and posts nothing to either side.
TEST_F(ActionCommand, TheGrab) {
    const uint32_t t = heap(character::kBytes);
    for (const bool pairs : {false, true}) {
        SCOPED_TRACE(pairs);
        post_->calls.clear();
        pair_->returns_eax(pairs ? 0xFFFFFF01u : 0xFFFFFF00u);
        const uint32_t al =
            GuestCall(0x00081330).ecx(me_).args({t}).pops(4).result(Result::Al).run().eax & 0xFF;
        EXPECT_EQ(al, pairs ? 1u : 0u);
        EXPECT_EQ(record_->calls.back().arg(0), rd32(me_ + character::kTypeId));
        EXPECT_EQ(posted_to(me_), pairs ? std::vector<uint32_t>{41} : std::vector<uint32_t>{});
        EXPECT_EQ(posted_to(t), pairs ? std::vector<uint32_t>{42} : std::vector<uint32_t>{});
    }
    EXPECT_EQ(rdf(my_brain_ + 0x128), 3.0f);
    EXPECT_EQ(rd32(my_brain_ + 0x98), t);
    EXPECT_EQ(rd32(t + character::kLinkedCharacter), me_);
}

TEST_F(ActionCommands, TheActionMessages) {
    FakeFn four(0x000B6010, 4), five(0x000B6060, 4);
    four.returns_eax(0x02E00004);
    five.returns_eax(0x02E00005);
    wr32(0x0049E888, 0x02D00004);
    wr32(0x0049E88C, 0x02D00005);
    // Two entry addresses must behave alike. The stored message is cleared after each pass so that
    // the second one has to write it again.
    for (const uint32_t entry : {0x000810E0u, 0x000810DDu}) {
        EXPECT_EQ(GuestCall(entry).ecx(me_).pops(0).result(Result::Eax).run().eax, 0x02E00004u);
        EXPECT_EQ(rd32(me_ + character::kKind4Message), 0x02E00004u);
        wr32(me_ + character::kKind4Message, 0);
    }
    EXPECT_EQ(four.calls.at(0).ecx, 0x02D00004u);
    EXPECT_EQ(four.calls.at(0).arg(0), my_brain_);
    EXPECT_EQ(GuestCall(0x00081100).ecx(me_).pops(0).result(Result::Eax).run().eax, 0x02E00005u);
    EXPECT_EQ(rd32(me_ + character::kKind5Message), 0x02E00005u);
    EXPECT_EQ(five.calls.at(0).ecx, 0x02D00005u);
}

// The second call must stay silent. The flags go from 0x4000 to 0x6000, so bit 0x2000 is added and
// the old bit is kept. Score and the killed-by-player byte follow only when the linked character
// is c_.
TEST_F(ActionCommands, ThrownOnce) {
    FakeFn score(0x00099AB0, 0), message(0x000C7030, 16);
    score.args(2);
    for (const bool by_player : {false, true}) {
        SCOPED_TRACE(by_player);
        post_->calls.clear();
        message.calls.clear();
        score.calls.clear();
        wr32(me_ + character::kCharFlags, 0x4000);
        wr8(me_ + character::kKilledByPlayer, 0);
        wr32(me_ + character::kLinkedCharacter, by_player ? c_ : heap(16));
        for (int i = 0; i < 2; i++) GuestCall(0x00081BF0).ecx(me_).pops(0).result(Result::None).run();
        EXPECT_EQ(posted_to(me_), (std::vector<uint32_t>{46}));
        ASSERT_EQ(message.calls.size(), 1u);
        EXPECT_EQ(message.calls[0].ecx, 0x0043C628u);
        EXPECT_EQ(message.calls[0].arg(0), 22u);
        EXPECT_EQ(message.calls[0].arg(1), me_);
        EXPECT_EQ(message.calls[0].arg(2), 0u);
        EXPECT_EQ(message.calls[0].arg(3), 0u);
        EXPECT_EQ(rd32(me_ + character::kCharFlags), 0x6000u);
        EXPECT_EQ(score.calls.size(), by_player ? 1u : 0u);
        if (by_player) {
            EXPECT_EQ(score.calls[0].arg(0), 6u);
            EXPECT_EQ(score.calls[0].arg(1), me_);
        }
        EXPECT_EQ(rd8(me_ + character::kKilledByPlayer), by_player ? 1 : 0);
    }
}

TEST_F(ActionCommands, InputSeventeenAndTheInputForward) {
    GuestCall(0x00081C50).ecx(me_).pops(0).result(Result::None).run();
    EXPECT_EQ(posted_to(me_), (std::vector<uint32_t>{17}));
    FakeFn empty(0x000E47D0, 0);
    GuestCall(0x0007FB80).ecx(me_).pops(0).result(Result::None).run();
    ASSERT_EQ(empty.calls.size(), 1u);
    // The forward moves ecx on to the input component inside the character before calling.
    EXPECT_EQ(empty.calls[0].ecx, me_ + character::kInput);
}

TEST_F(ActionCommands, TheCleanUpEntryIsUnreached) { expect_unreached({0x00081C5D}); }

}  // namespace
