// The contact test through the landed body (its first callee faked to see
// the context the body runs in), the sweep query with a target through the
// landed body (its mode query and object-list pass faked) and the
// weapon-test list commands.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "guest/script_commands/command_bench.h"
#include "mods/coop/coop_context.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/coop_combat/contact_tests.h"
#include "mods/fixes/hero_hook_test.h"
#include "mods/versus/vs_sylvar.h"
#include "runtime/guest_context.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/log_lines.h"
#include "support/page_zero.h"
#include "coop_combat_test.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

constexpr uint32_t kContactTest = 0x000BE0D0, kSweep = 0x0006A160, kObbOn = 0x000AFE10, kObbOff = 0x000AFEA0;
constexpr uint32_t kBodyEntry = 0x000E6080;  // the contact test's first callee
constexpr uint32_t kQueryMode = 0x00042AE0, kObjectPass = 0x00069B10;
// The weapon-test list, nine words long; one entry that is not zero puts it in use.
constexpr uint32_t kList = 0x0043B0E8;
constexpr uint32_t kAttackFlag = 0x466;

class ContactTests : public CoopCombatTest {
protected:
    // Plants player 1 and the twin, empties the list so that each test decides whether it is in
    // use, and fakes the first function the game's body calls. What the co-op code sets around the
    // body is put back before the call returns, so only a fake inside the body can see it.
    void SetUp() override {
        CoopCombatTest::SetUp();
        p2_ = plant_clone_pair(4);
        p1_ = coop_first_char;
        for (uint32_t i = 0; i < 9; i++) wr32(kList + 4 * i, 0);
        box_ = guest_ram(0x60);
        seen_ = std::make_unique<FakeFn>(kBodyEntry, 0);
        seen_->body([this](const FakeCall&) {
            // One entry for each call of the body: whose context it runs in, the twin's attack
            // flag and the side under test. A test that gives seen_ another body gets no entries
            // here.
            in_body_.push_back({rd32(kPlayer), rd8(p2_ + kAttackFlag), coop_bt_who});
        });
    }
    void TearDown() override {
        CoopCombatTest::TearDown();
    }
    // Runs the game's contact test through its override for a box whose attacker, at +8, is the
    // given object. The box goes in as the one stack argument, which the callee pops.
    void test_box(uint32_t attacker) {
        wr32(box_ + 8, attacker);
        GuestCall(kContactTest).ecx(box_).args({box_}).pops(4).run();
    }
    struct body_seen {
        uint32_t player;
        uint8_t attack_flag;
        int32_t who;
    };
    uint32_t p1_ = 0, p2_ = 0, box_ = 0;
    std::unique_ptr<FakeFn> seen_;
    std::vector<body_seen> in_body_;
};

TEST_F(ContactTests, TheTwinsBoxRunsInHisContextOnlyWhileTheListIsInUse) {
    const uint32_t object = plant_character(9, 9, 3);
    struct Case {
        const char* name;
        uint32_t listed;  // put in the ninth word the co-op code looks at
        const char* boxswap;
        const char* noobbswap;
        // A yes or no, not a player number: 1 expects the twin in the player word, 0 expects
        // player 1.
        uint32_t player_in_body;
        bool line;
    } cases[] = {
        {"empty list", 0, nullptr, nullptr, 0, false},
        {"an object listed", object, nullptr, nullptr, 1, true},
        {"listed, swap refused", object, nullptr, "1", 0, false},
        {"empty list, always swapped", 0, "1", nullptr, 1, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        contact_tests_reset_for_tests();
        // Offset 32 is word 8, the last of the nine, so a scan that stopped one word early would
        // take the list for empty.
        wr32(kList + 32, k.listed);
        set_switch("MK_COOP_BOXSWAP", k.boxswap);
        set_switch("MK_COOP_NOOBBSWAP", k.noobbswap);
        in_body_.clear();
        LogLines log;
        test_box(p2_);
        ASSERT_EQ(in_body_.size(), 1u);
        EXPECT_EQ(in_body_[0].player, k.player_in_body ? p2_ : p1_);
        // The box counts as the twin's in every case, also when his context is refused: the side
        // comes from the attacker, not from the swap.
        EXPECT_EQ(in_body_[0].who, 1);
        // Compared with the expected answer, so the line must also be missing where the list is
        // empty or the swap is refused. The forced swap of the last case writes none.
        EXPECT_EQ(log.has("[COOPOBB] player 2's attack box " + hex_word(box_) + " tested in his context: " +
                          hex_word(object)),
                  k.line);
        // Nothing of the swap may outlast the call: the player word, the slot stack, the context
        // bit of the depth and the side under test are all back.
        EXPECT_EQ(rd32(kPlayer), p1_);
        EXPECT_EQ(coop_slot_sp, 0);
        EXPECT_EQ(coop_depth & 1, 0);
        EXPECT_EQ(coop_bt_who, -1);
    }
}

TEST_F(ContactTests, PlayerOnesBoxIsCountedAndNeverSwapped) {
    // The list is in use, which is enough to swap the twin's box, so player 1 in the body shows
    // that the attacker decides as well.
    wr32(kList, p2_);
    test_box(p1_);
    ASSERT_EQ(in_body_.size(), 1u);
    EXPECT_EQ(in_body_[0].player, p1_);
    EXPECT_EQ(in_body_[0].who, 0);
    // The first index is the side, 0 for player 1 and 1 for the twin; the second picks the
    // counter, 0 being the boxes tested.
    EXPECT_EQ(coop_bt[0][0], 1u);
    EXPECT_EQ(coop_bt[1][0], 0u);
    EXPECT_EQ(coop_bt_who, -1);
}

// The flag is raised only for the length of the body and only where it was zero. A byte that is
// already 2 stays 2 inside and after, so the override must neither write 1 over it nor clear it at
// the end.
TEST_F(ContactTests, TheTwinsAttackFlagIsSetForTheTestAndClearedAfter) {
    struct Case {
        const char* name;
        const char* hero;
        const char* guest_only;
        const char* no_flag;
        uint8_t before;
        uint8_t in_body;
        int versus = 0;
    } cases[] = {
        {"his hero", "borrik", nullptr, nullptr, 0, 1},
        {"no hero name", "", nullptr, nullptr, 0, 0},
        {"a base hero, extra heroes only", "HALVARD", "1", nullptr, 0, 0},
        {"an extra hero, extra heroes only", "sylvar", "1", nullptr, 0, 1},
        {"switched off", "borrik", nullptr, "1", 0, 0},
        {"already set", "borrik", nullptr, nullptr, 2, 2},
        {"in versus", "borrik", nullptr, nullptr, 0, 0, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A bare pointer that outlives the test, so it is set back to null after the loop.
        mk_coop_p2_char_now = k.hero;
        set_switch("MK_COOP_P2ATKFLAGGUEST", k.guest_only);
        set_switch("MK_COOP_NOP2ATKFLAG", k.no_flag);
        set_versus_on(k.versus);
        wr8(p2_ + kAttackFlag, k.before);
        in_body_.clear();
        test_box(p2_);
        ASSERT_EQ(in_body_.size(), 1u);
        EXPECT_EQ(in_body_[0].attack_flag, k.in_body);
        // Checked against the value from before the test, not against zero, which covers the case
        // that starts at 2.
        EXPECT_EQ(rd8(p2_ + kAttackFlag), k.before);
    }
    mk_coop_p2_char_now = nullptr;
}

TEST_F(ContactTests, ContactsAreCountedAndLogged) {
    set_switch("MK_COOP_BOXSTAT", "1");
    set_switch("MK_COOP_CONTACTLOG", "1");
    // Replaces the recording body: the word at +0x28, zero beforehand, is filled while the test
    // runs, and that is what makes the box count as a contact.
    seen_->body([this](const FakeCall&) { wr32(box_ + 0x28, 0x77); });  // the test made a contact
    wr32(box_ + 0x20, 0x00C0FFEE);
    wr32(p2_ + 0x49C, 0x00010000);  // not the counted bit 0x100, so the body does not sweep
    advance_ms(6000);
    LogLines log;
    test_box(p2_);
    EXPECT_EQ(coop_bt[1][0], 1u);
    EXPECT_EQ(coop_bt[1][1], 0u);
    // Counter 5 holds the contacts, which the line below prints as the third number of P2.
    EXPECT_EQ(coop_bt[1][5], 1u);
    EXPECT_TRUE(log.has("[BOXSTAT] boxes/his/contact/target P1 0 0 0 0 | P2 1 1 1 0 | P3 0 0 0 0 | P4 0 0 0 0 | "
                        "slot 0\n"));
    EXPECT_TRUE(log.has("[CONTACT] P2 box " + hex_word(box_) + " | +20 00C0FFEE +24 00000000 +28 00000077"));
}

// Seven boxes with the list in use give six lines, so a long fight cannot flood the log. The entry
// sits in the second word here, neither the first nor the last.
TEST_F(ContactTests, TheListLineIsWrittenSixTimes) {
    wr32(kList + 4, p1_);
    LogLines log;
    for (int i = 0; i < 7; i++) test_box(p2_);
    EXPECT_EQ(count_of(log.text(), "[COOPOBB] player 2's attack box"), 6u);
}

// While the twin's box is tested in versus, his other weapon is moved 2000 down in both poses, 40
// - 2000 = -1960, so that it cannot touch anything, and is lifted again afterwards.
TEST_F(ContactTests, TheVersusHideLowersTheSylvarsOtherHandsForThePassAndPutsThemBack) {
    set_versus_on(1);
    mk_coop_p2_char_now = "sylvar";
    const uint32_t box_weapon = plant_weapon_object({0, 0, p2_}), hand = plant_weapon_object({0, 0, p2_});
    for (uint32_t w : {box_weapon, hand}) {
        wrf(w + 0xF8, 40.0f);
        wrf(w + 0x98, 40.0f);
        // Both weapons are entered in the list of registered weapon objects, so the one thing that
        // sets them apart is that the box names the first at +0x14.
        coop_wobjs[coop_nwobjs++] = w;
    }
    std::vector<float> heights;
    // Reads the heights inside the body, the only time they are lowered. It holds references to
    // this test's locals, so it must not be called after the test ends.
    seen_->body([&](const FakeCall&) { heights = {rdf(hand + 0xF8), rdf(hand + 0x98), rdf(box_weapon + 0xF8)}; });
    wr32(box_ + 0x14, box_weapon);
    test_box(p2_);
    EXPECT_EQ(heights, (std::vector<float>{-1960.0f, -1960.0f, 40.0f})) << "the box's own weapon stays";
    EXPECT_EQ(rdf(hand + 0xF8), 40.0f);
    EXPECT_EQ(rdf(hand + 0x98), 40.0f);
    // No weapon may stay noted as hidden, or a later pass could lift it a second time.
    EXPECT_EQ(vs_sylvar_nhid, 0);
}

TEST_F(ContactTests, AttackersThatPointAtNothingAreNobodys) {
    PageZeroMapped page_zero;
    set_switch("MK_COOP_BOXSTAT", "1");
    set_switch("MK_COOP_CONTACTLOG", "1");
    // With the list in use, an attacker wrongly taken for the twin would be swapped in and seen as
    // another player in the body.
    wr32(kList, p2_);
    for (const uint32_t w : {0u, 0xFFFFu, 0x88000000u, 0xFFFFFFF0u}) {
        SCOPED_TRACE(hex_word(w));
        if (w == 0x88000000u) continue;  // the game's body reads through it
        in_body_.clear();
        test_box(w);
        ASSERT_EQ(in_body_.size(), 1u);
        // An attacker that is neither player has side -1, which must not be used as an index into
        // the counters; both box counts stay at zero.
        EXPECT_EQ(in_body_[0].who, -1);
        EXPECT_EQ(in_body_[0].player, p1_);
        EXPECT_EQ(coop_bt[0][0] + coop_bt[1][0], 0u);
        EXPECT_EQ(coop_slot_sp, 0);
    }
}

// Adds the sweep query to the fixture: the mode query is faked to answer 1 and the object pass to
// note the sweep it is handed, after the co-op code has had its chance to change it.
class Sweeps : public ContactTests {
protected:
    void SetUp() override {
        ContactTests::SetUp();
        mode_ = std::make_unique<FakeFn>(kQueryMode, 0);
        mode_->returns_eax(1);
        pass_ = std::make_unique<FakeFn>(kObjectPass, 0);
        pass_->body([this](const FakeCall&) {
            // The record and the result are read when the pass is called, not when the fake is set
            // up, so record_ may be allocated further down and a test may change result_ between
            // two sweeps.
            const uint32_t q = record_;
            sweeps_.push_back({rdf(q), rdf(q + 4), rdf(q + 8), rdf(q + 0x10), rdf(q + 0x14), rdf(q + 0x20),
                               rdf(q + 0x24), rdf(q + 0x28)});
            g_eax = result_;
        });
        record_ = guest_ram(0xC0);
    }
    // The attacker is at +0x38 of the sweep record, not at +8 as in a box. The caller removes the
    // argument here, hence no bytes popped.
    void sweep(uint32_t attacker) {
        wr32(record_ + 0x38, attacker);
        GuestCall(kSweep).args({record_}).pops(0).run();
    }
    // The sweep's start, its end and the vector from start to end; the end's height is not kept.
    struct seen {
        float sx, sy, sz, ex, ey, dx, dy, dz;
    };
    std::unique_ptr<FakeFn> mode_, pass_;
    std::vector<seen> sweeps_;
    uint32_t record_ = 0, result_ = 0;
};

TEST_F(Sweeps, ASweepOutsideABoxTestCountsNothing) {
    coop_bt_who = -1;
    // The pass reports a hit, so a zero in the hit counters comes from there being no box under
    // test.
    result_ = 1;
    sweep(p1_);
    ASSERT_EQ(sweeps_.size(), 1u);
    for (int who = 0; who < 2; who++)
        for (int i = 0; i < 6; i++) EXPECT_EQ(coop_bt[who][i], 0u);
}

TEST_F(Sweeps, SweepsDuringATestAreCountedWithTheirHits) {
    coop_bt_who = 1;
    // 0x100 has a low byte of zero and counts as a sweep without a hit; 0x01 counts as both. That
    // makes two sweeps in counter 3 and one hit in counter 4.
    result_ = 0x100;  // only the low byte tells a hit
    sweep(p2_);
    result_ = 0x01;
    sweep(p2_);
    EXPECT_EQ(coop_bt[1][3], 2u);
    EXPECT_EQ(coop_bt[1][4], 1u);
    EXPECT_EQ(coop_bt[0][3], 0u);
}

// The target stands at x = 10 and the sweep ends at x = 8, so the closest end is 2.00 away while
// the body is 10.00 away. The twin has not swept and shows the starting values: a huge minimum and
// a cosine of -2, below any real one, so that a first measurement replaces them.
TEST_F(Sweeps, TheStatisticsLineMeasuresTheSweepAgainstTheTarget) {
    const uint32_t target = plant_character(10, 0, 3);
    // The target is reached through the object at +0x494 of the player's character, in its word at
    // +0x98.
    wr32(rd32(p1_ + 0x494) + 0x98, target);
    wrf(record_ + 0x10, 8.0f);
    coop_bt_who = 0;
    advance_ms(4000);
    LogLines log;
    sweep(p1_);
    EXPECT_TRUE(log.has("[COOPGEO] sweeps with a target: P1 1 (closest end to target 2.00, best facing cos 1.00, body "
                        "to target 10.00-10.00) | P2 0 (1000000000.00, -2.00, 1000000000.00-0.00)\n"))
        << log.text();
}

// The sweeps come at 1000, 1060 and 1061 ms after the start. The second is exactly 60 ms after the
// first and keeps its direction; the third, at 61 ms, is the first to run the other way.
TEST_F(Sweeps, TheTreeHerdersBarFlipsAfter60Milliseconds) {
    set_versus_on(1);
    set_switch("MK_VS_SYLVARSWEEP", "1");
    mk_coop_p2_char_now = "Sylvar";
    wrf(p2_ + 0x70, 0.0f);
    wrf(p2_ + 0x74, 0.0f);  // no facing: along +y
    // The bar's height follows his own: 1.0 here gives the 4.5 expected below, 3.5 above him.
    wrf(p2_ + 0xF8, 1.0f);
    coop_bt_who = -1;
    advance_ms(1000);
    sweep(p2_);
    advance_ms(60);
    sweep(p2_);
    advance_ms(1);
    sweep(p2_);
    mk_coop_p2_char_now = nullptr;
    ASSERT_EQ(sweeps_.size(), 3u);
    // Centre (4, 2.1), half-width (3.5, 0), at height 4.5.
    EXPECT_EQ(sweeps_[0].sx, 7.5f);
    // The bar runs across his front, from 4 + 3.5 = 7.5 to 4 - 3.5 = 0.5, so the vector is 0.5 -
    // 7.5 = -7.
    EXPECT_EQ(sweeps_[0].ex, 0.5f);
    EXPECT_FLOAT_EQ(sweeps_[0].sy, 2.1f);
    EXPECT_FLOAT_EQ(sweeps_[0].ey, 2.1f);
    EXPECT_EQ(sweeps_[0].sz, 4.5f);
    EXPECT_EQ(sweeps_[0].dx, -7.0f);
    EXPECT_EQ(sweeps_[0].dz, 0.0f);
    EXPECT_EQ(sweeps_[1].sx, sweeps_[0].sx) << "within 60 ms the same way";
    EXPECT_EQ(sweeps_[2].sx, sweeps_[0].ex) << "then the other way";
    EXPECT_EQ(sweeps_[2].dx, 7.0f);
}

TEST_F(Sweeps, OtherHeroesAndPlayerOnesHeroByteKeepTheSweep) {
    set_versus_on(1);
    set_switch("MK_VS_SYLVARSWEEP", "1");
    // Marks the record: the fake must see this same start for both players, with the versus sweep
    // switched on.
    wrf(record_, 5.0f);
    mk_coop_p2_char_now = "borrik";
    sweep(p2_);
    wr8(0x004AB69D, 2);
    sweep(p1_);
    mk_coop_p2_char_now = nullptr;
    ASSERT_EQ(sweeps_.size(), 2u);
    EXPECT_EQ(sweeps_[0].sx, 5.0f);
    EXPECT_EQ(sweeps_[1].sx, 5.0f);
}

// The result line is written 6 times per side and the query line while
// fewer than 4 queries of the side were counted, each player with his own.
TEST_F(Sweeps, TheResultAndQueryLinesKeepTheirBudgetsPerSide) {
    // The result line needs a result word in the record, so this pass writes one besides answering
    // with a hit.
    pass_->body([this](const FakeCall&) {
        wr32(record_ + 0x40, 0x77);  // a result word
        g_eax = 1;
    });
    for (const int who : {0, 1}) {
        const char* side = who == 0 ? "P1" : "twin";
        SCOPED_TRACE(side);
        coop_bt_who = who;
        LogLines log;
        // Seven sweeps go past both budgets, leaving six result lines and four query lines for
        // each side.
        for (int i = 0; i < 7; i++) sweep(who == 0 ? p1_ : p2_);
        EXPECT_EQ(count_of(log.text(), std::string("[COOPQR] ") + side + " query result: +40 00000077 "), 6u);
        EXPECT_EQ(count_of(log.text(), std::string("[COOPQ] ") + side + " box query " + hex_word(record_) +
                                           " -> 00000001 | "),
                  4u);
    }
    // Slot 1 is made live for a third player and side 0 sweeps again. Its budgets were used up in
    // slot 0, and coop_bt is one copy for all players, so a new line of each kind shows that the
    // budgets follow the slot.
    set_players(3);
    take_by_hand(1, plant_character(8, 0, 1));
    coop_slot_set(1);
    coop_bt_who = 0;
    LogLines log;
    sweep(p1_);
    EXPECT_EQ(count_of(log.text(), "[COOPQR] P1 "), 1u) << "player 3's own budgets";
    EXPECT_EQ(count_of(log.text(), "[COOPQ] P1 "), 1u);
    // Back to slot 0 and no box under test, as the test found them.
    coop_slot_set(0);
    coop_bt_who = -1;
}

// The game's body writes through the record: only the words it survives.
TEST_F(Sweeps, RecordsThatPointAtNothingOnlyAdvanceTheCount) {
    PageZeroMapped page_zero;
    coop_bt_who = 0;
    set_switch("MK_VS_SYLVARSWEEP", "1");
    set_versus_on(1);
    // The usual fake would note the fixture's own record, which is not the one swept here; this
    // one only answers that nothing was hit.
    pass_->body([](const FakeCall&) { g_eax = 0; });
    for (const uint32_t w : {0u, 0xFFFFu}) {
        SCOPED_TRACE(hex_word(w));
        LogLines log;
        // Called directly, because sweep() would write the attacker into record_ and pass that
        // record.
        GuestCall(kSweep).args({w}).pops(0).run();
        EXPECT_FALSE(log.has("[COOPQ]"));
    }
    // Both sweeps are counted although neither record could be described in the log.
    EXPECT_EQ(coop_bt[0][3], 2u);
}

// The ObbTest commands through their landed bodies: the object search the
// lookup runs stands in for the lookup's own note of the object it found
// while the command runs.
class ObbCommands : public CoopCloneBenchOn<CommandBench> {
protected:
    // Builds the pair by hand from the command bench's objects, with the twin as the sword's
    // owner, which is why the log line ends in P2.
    void SetUp() override {
        CoopCloneBenchOn<CommandBench>::SetUp();
        p1_ = object("p1");
        p2_ = object("p2");
        coop_first_char = p1_;
        coop_p2 = p2_;
        wr32(kPlayer, p1_);
        sword_ = object("sword");
        wr32(sword_ + 0x124, 0x4);  // a scene object
        wr32(sword_ + 0x11C, p2_);
        for (uint32_t k = 0; k < 9; k++) wr32(kList + 4 * k, 0);
        // Answers the sword for its name's hash and 0 for any other. It notes the object only
        // while coop_in_obb is set, so the tests also prove that the command raises that mark
        // before its lookup runs.
        search_->body([this](const FakeCall& c) {
            g_eax = c.arg(0) == test_name_hash("sword") ? sword_ : 0;
            if (coop_in_obb) coop_obb_obj = g_eax;
        });
    }
    static constexpr uint32_t kPlayer = 0x0043B15C;
    uint32_t p1_ = 0, p2_ = 0, sword_ = 0;
};

TEST_F(ObbCommands, TheCommandsNoteTheObjectTheirLookupFound) {
    struct Case {
        uint32_t address;
        const char* label;
        // A yes or no: whether the sword is in the list's first word after the command. The order
        // of the cases matters, since the second takes out the entry the first put in.
        uint32_t first_slot;
    } cases[] = {{kObbOn, "[COOPOBB] ObbTestOn  weapon ", 1}, {kObbOff, "[COOPOBB] ObbTestOff weapon ", 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        // A stale value, so the check below passes only if this very command noted its object.
        coop_obb_obj = 0x1234;
        LogLines log;
        call(k.address, {str("sword")});
        EXPECT_EQ(coop_in_obb, 0);
        EXPECT_EQ(coop_obb_obj, sword_);
        EXPECT_EQ(rd32(kList), k.first_slot ? sword_ : 0u);
        // The list word is printed after the command has done its work: the sword for On, zero for
        // Off.
        EXPECT_TRUE(log.has(k.label + hex_word(sword_) + " (owner " + hex_word(p2_) + " = P2) | player " +
                            hex_word(p1_) + " | list " + hex_word(rd32(kList))));
    }
}

TEST_F(ObbCommands, OutsideCoopNoLineIsWritten) {
    // Leaving co-op silences the line only: the command still marks its lookup, so the object is
    // noted as before.
    set_switch("MK_COOP", nullptr);
    LogLines log;
    call(kObbOn, {str("sword")});
    EXPECT_EQ(coop_obb_obj, sword_);
    EXPECT_FALSE(log.has("[COOPOBB]"));
}

}  // namespace VAVODO_TEST_FILE
