// The attack-box post's override through the real post body (the message
// allocation faked): the twin's weapon in place of a ranged or another's
// weapon, player 1's boxes untouched, versus enemies before and during a
// round, the heroes' versus mask with bit 24 kept, and the slot given back.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "coop_combat_test.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/attack_boxes.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/coop_combat/extra_weapons.h"
#include "mods/versus/vs_state.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/log_lines.h"
#include "support/test_files.h"
#include "runtime/env.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

// The guest allocation that each test fakes, so that the body fills a message the test owns, and
// the guest word that, when not zero, gives the body its mask without a call into the attacker.
constexpr uint32_t kAlloc = 0x000C7950, kDebugSwitch = 0x0043BAC0;
// The override chooses by model word: the first two count as ranged. kSword and kSword + 1 serve
// as two melee models that are neither.
constexpr uint32_t kBow = 0xE7EEC090u, kCrossbow = 0x36AC3F58u, kSword = 0x00005A0Du;
// Byte offsets into the message the body fills, read back from box_ after a post.
constexpr uint32_t kMask = 0x4C, kWeaponField = 0x14;

class AttackBoxes : public CoopCombatTest {
protected:
    // The base set-up comes first because everything below plants into guest memory. The twin
    // becomes the player of slot 0, and each test starts with three weapons in his list and the
    // post's own counters cleared.
    void SetUp() override {
        CoopCombatTest::SetUp();
        attack_boxes_reset_for_tests();
        set_coop_mode(3);
        box_ = guest_ram(0x100);
        wr32(kDebugSwitch, 1);  // the body's mask without asking the attacker
        p1_ = plant_character(0, 0, 1);
        twin_ = plant_character(5, 0, 1);
        coop_first_char = p1_;
        coop_slot_set(0);
        take_by_hand(0, twin_);
        own0_ = weapon(kSword, twin_);
        own1_ = weapon(kSword + 1, twin_);
        bow_ = weapon(kBow, twin_);
        // The bow goes first and shares slot 0 with own0_. A search by slot alone would stop at
        // the bow, so an expected own0_ also shows that ranged entries are passed over.
        add_his(bow_, 0);
        add_his(own1_, 1);
        add_his(own0_, 0);
    }
    void TearDown() override {
        attack_boxes_reset_for_tests();
        CoopCombatTest::TearDown();
    }
    uint32_t weapon(uint32_t model, uint32_t owner) {
        return plant_weapon_object({model, 0, owner});
    }
    // The two arrays are parallel and share coop_np2w as their length, so the index moves on only
    // after both entries are written.
    static void add_his(uint32_t w, int32_t slot) {
        coop_p2w[coop_np2w] = w;
        coop_p2w_slot[coop_np2w++] = slot;
    }
    // The post of a box by `attacker` with `w`: the weapon the body stored.
    uint32_t post(uint32_t attacker, uint32_t w) {
        // The same buffer is handed out for every post, so a test must read the fields it wants
        // before it posts again.
        FakeFn alloc(kAlloc, 0);
        alloc.returns_eax(box_);
        // Nine stack words go in and the callee pops them, hence 36 bytes. The marker values
        // differ so that a test can tell where each one ends up: 0xB2 and 0xD4 return in the
        // versus records, and 0xA1 in the log line.
        const uint32_t made = GuestCall(0x000BA020)
                                  .ecx(guest_ram(0x40))
                                  .args({attacker, w, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0})
                                  .pops(36)
                                  .result(Result::Eax)
                                  .run()
                                  .eax;
        EXPECT_EQ(made, box_);
        return rd32(box_ + kWeaponField);
    }
    uint32_t p1_ = 0, twin_ = 0, own0_ = 0, own1_ = 0, bow_ = 0;
    uint32_t box_ = 0;
};

// A ranged weapon that is not the twin's gives way to his slot-1 melee weapon, while his own bow
// or another's sword gives way to the slot-0 one.
TEST_F(AttackBoxes, TwinBlowsUseHisOwnMeleeWeapon) {
    coop_p2_bow_attached(bow_);
    const uint32_t p1_sword = weapon(kSword, p1_), p1_crossbow = weapon(kCrossbow, p1_);
    // This sword belongs to the twin but is not in his list, so the last row shows that his own
    // melee weapon need not be listed to be kept.
    const uint32_t his_sword = weapon(kSword, twin_);
    const struct {
        const char* what;
        uint32_t given, expected;
    } cases[] = {
        {"another ranged weapon drawn: his slot-1 melee", p1_crossbow, own1_},
        {"his bow in hand: his slot-0 melee", bow_, own0_},
        {"player 1's sword: his own", p1_sword, own0_},
        {"his own sword kept", his_sword, his_sword},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(post(twin_, c.given), c.expected);
    }
}

TEST_F(AttackBoxes, ReplacementFallsBackAndKeepsTheGameWeaponWithoutOne) {
    const uint32_t p1_crossbow = weapon(kCrossbow, p1_);
    // Entry 1 is own1_, since the list runs bow, own1_, own0_. With its slot changed to 5 nothing
    // matches slot 1 any more.
    coop_p2w_slot[1] = 5;  // no slot-1 melee: his slot-0 one
    EXPECT_EQ(post(twin_, p1_crossbow), own0_);
    coop_np2w = 1;  // only his bow: nothing suitable
    EXPECT_EQ(post(twin_, p1_crossbow), p1_crossbow);
    set_switch("MK_COOP_NOP2BLADE", "1");
    // With the full list back own0_ could be chosen again, so the unchanged crossbow is the
    // switch's doing and not that of a short list.
    coop_np2w = 3;
    EXPECT_EQ(post(twin_, p1_crossbow), p1_crossbow);
}

TEST_F(AttackBoxes, PlayerOnesBoxesAndOtherSwitchesKeepTheWeapon) {
    const uint32_t p1_sword = weapon(kSword, p1_), p1_crossbow = weapon(kCrossbow, p1_);
    EXPECT_EQ(post(p1_, p1_crossbow), p1_crossbow);
    EXPECT_EQ(post(p1_, p1_sword), p1_sword);
    // The box is recorded by player, index 0 for player 1 and 1 for the twin. The twin's is
    // recorded below even though the switch leaves his weapon alone.
    EXPECT_EQ(coop_box[0], box_);
    set_switch("MK_COOP_NOP2BOXOWN", "1");
    EXPECT_EQ(post(twin_, p1_sword), p1_sword);
    EXPECT_EQ(coop_box[1], box_);
}

TEST_F(AttackBoxes, VersusEnemiesAreHarmlessBeforeTheRoundAndHandedOnDuringIt) {
    set_versus_on(1);
    const uint32_t foe = plant_character(9, 9, 3);
    const uint32_t club = weapon(kSword, foe);
    // The first two rows stop the box with a zero mask, one for each condition that is not met.
    // The last row fails both conditions and gets through by the switch alone.
    const struct {
        uint32_t have, state;
        const char* preround;
        uint32_t mask;
        int handed;
    } cases[] = {
        {0, 0, nullptr, 0, 0},          {1, 1, nullptr, 0, 0}, {1, 0, nullptr, 0x0080008Eu, 1},
        {0, 1, "1", 0x0080008Eu, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "have " << c.have << " state " << c.state);
        // The extra bit keeps the word from being zero in every row, so only a test of bit 0 tells
        // the rows apart.
        vs_have = c.have | 0x10;
        vs_state = c.state;
        // The switch stays set for the rest of the loop, so the row that uses it has to be the
        // last.
        if (c.preround) set_switch("MK_VS_FOEPREROUND", c.preround);
        // Cleared for each row, so that a box handed over by an earlier row cannot pass for this
        // one's.
        vs_foe_be[0] = vs_foe_bt[0] = 0;
        post(foe, club);
        EXPECT_EQ(rd32(box_ + kMask), c.mask);
        EXPECT_EQ(vs_foe_be[0], c.handed ? foe : 0u) << "the enemies' box table";
        // The stamp has its low bit set, so it is never zero even at clock 0, and zero can stand
        // for no box.
        EXPECT_EQ(vs_foe_bt[0], c.handed ? coop_now() | 1 : 0u);
    }
}

TEST_F(AttackBoxes, VersusHeroesMaskKeepsBitTwentyFourAndRecordsTheSwing) {
    set_versus_on(1);
    vs_sw[0] = vs_sw[1] = {};
    // With the switch off the body calls the attacker through its vtable, which is why each hero
    // gets a planted one below. Slot 8 lies at byte 0x20, four bytes to a slot.
    wr32(kDebugSwitch, 0);
    FakeFn own_side(0, 0);  // the attacker's slot 8: not his own side
    own_side.returns_eax(0);
    const uint32_t table = guest_ram(0x40);
    FakeVtable(table).slot(0x20, own_side);
    for (uint32_t hero : {p1_, twin_}) {
        SCOPED_TRACE(hero == p1_ ? "player 1" : "twin");
        wr32(hero, table);
        post(hero, weapon(kSword, hero));
        // The versus mask 0x0080008E is joined with bit 24 (0x01000000) of the body's own mask,
        // which gives 0x0180008E.
        EXPECT_EQ(rd32(box_ + kMask), 0x0180008Eu);  // 0x01000088 from the body
        const int k = hero == p1_ ? 0 : 1;
        EXPECT_EQ(vs_box_k2[k], 0xB2);
        EXPECT_EQ(vs_box_k4[k], 0xD4);
        // Player 1 has entry 0 and a twin the entry after his slot number, so the twin of slot 0
        // lands in entry 1.
        EXPECT_EQ(vs_k2p[hero == p1_ ? 0 : coop_slot_cur + 1], 0xB2);
        EXPECT_EQ(vs_sw[k].last, coop_now()) << "the swing judged";
        EXPECT_EQ(vs_sw[k].due, 0u) << "5 units away: out of reach";
    }
    // With the switch set the body's mask comes through as it was, without the versus bits.
    set_switch("MK_VS_NOPVP", "1");
    post(p1_, weapon(kSword, p1_));
    EXPECT_EQ(rd32(box_ + kMask), 0x01000088u);
}

TEST_F(AttackBoxes, TheSlotLiveBeforeThePostIsLiveAfterIt) {
    set_players(3);
    const uint32_t third = plant_character(7, 7, 1);
    take_by_hand(1, third);
    for (int live : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "live slot " << live);
        coop_slot_set(live);
        // The attacker is chosen from the slot that is not live, so the post has to change slots
        // and then change back.
        const uint32_t attacker = live == 0 ? third : twin_;
        int during = -1;
        FakeFn alloc(kAlloc, 0);
        // The allocation runs inside the body, which makes it the place to see which slot is live
        // during the post. A custom body has to set g_eax itself.
        alloc.body([&](const FakeCall&) {
            during = coop_slot_cur;
            g_eax = box_;
        });
        // Called directly because post() would put its own allocation fake over the one that looks
        // at the slot.
        GuestCall(0x000BA020).ecx(guest_ram(0x40)).args({attacker, own0_, 1, 2, 3, 4, 5, 6, 0}).pops(36).result(Result::Eax).run();
        EXPECT_EQ(during, 1 - live);
        EXPECT_EQ(coop_slot_cur, live);
    }
}

// Attacker and weapon words outside guest RAM are never read through by the
// override, in clone mode and in versus, with every line switched on: a bad
// attacker makes no box (the body reads it otherwise), a bad weapon is
// passed through unchanged.
TEST_F(AttackBoxes, WordsOutsideGuestRamAreNotFollowed) {
    for (const char* name : {"MK_COOP_BOXSTAT", "MK_COOP_BOXLOG", "MK_VS_SWINGLOG"}) set_switch(name, "1");
    for (const int versus : {0, 1}) {
        set_versus_on(versus);
        // Null, a low address and two high ones. The last also wraps when an offset is added:
        // 0xFFFFFFF0 + 0x14 is 4, so a check made after the addition would see a small number.
        for (const uint32_t word : {0u, 0xFFFFu, 0x88000000u, 0xFFFFFFF0u}) {
            SCOPED_TRACE(testing::Message() << std::hex << word << (versus ? " in versus" : " in clone mode"));
            FakeFn none(kAlloc, 0);
            none.returns_eax(0);
            EXPECT_EQ(GuestCall(0x000BA020).ecx(guest_ram(0x40)).args({word, own0_, 1, 2, 3, 4, 5, 6, 0}).pops(36)
                          .result(Result::Eax).run().eax, 0u);
            EXPECT_EQ(post(twin_, word), word);
        }
    }
}

// The count line: boxes per player number, at most one line in 5000 ms.
TEST_F(AttackBoxes, CountLineComesAfterMoreThanFiveSeconds) {
    set_switch("MK_COOP_BOXSTAT", "1");
    // Far enough from zero that the first post is already past the 5000 ms gap.
    now() = 100000;
    const uint32_t p1_sword = weapon(kSword, p1_);
    // Gives the log text of one post. The tee pointer is cleared after the close, so later log
    // calls do not write to a closed file.
    const auto lines_of_post = [&](uint32_t attacker, uint32_t w) {
        mk_dbg_tee = tmpfile();
        post(attacker, w);
        const std::string text = read_from_start(mk_dbg_tee);
        fclose(mk_dbg_tee);
        mk_dbg_tee = nullptr;
        return text;
    };
    EXPECT_NE(lines_of_post(p1_, p1_sword).find("[BOXSTAT] made P1 1 P2 0 P3 0 P4 0 (last: P1"), std::string::npos);
    advance_ms(5000);
    // Exactly 5000 ms is still too soon. The box is counted all the same, so the next line shows 2
    // for P2.
    EXPECT_EQ(lines_of_post(twin_, own0_).find("[BOXSTAT]"), std::string::npos);
    advance_ms(1);
    EXPECT_NE(lines_of_post(twin_, own0_).find("[BOXSTAT] made P1 1 P2 2 P3 0 P4 0 (last: P2"), std::string::npos);
}

// The box lines in clone mode share one counter per player: another
// attacker's box is written while it is below 6, player 1's or the twin's
// while it is below 30. A box is counted in its attacker's slot.
TEST_F(AttackBoxes, BoxLinesShareOneCounterPerPlayer) {
    const uint32_t foe = plant_character(9, 9, 3), club = weapon(kSword, foe), p1_sword = weapon(kSword, p1_);
    {
        LogLines log;
        // Seven posts against a limit of 6. The counter stands at 6 afterwards and player 1's
        // posts go on from there.
        for (int i = 0; i < 7; i++) post(foe, club);
        EXPECT_EQ(count_of(log.text(), "[COOPBOX] attack box "), 6u);
        EXPECT_TRUE(log.has(" for " + hex_word(foe) + ": args " + hex_word(club) + " 000000A1"));
    }
    {
        LogLines log;
        for (int i = 0; i < 30; i++) post(p1_, p1_sword);
        EXPECT_EQ(count_of(log.text(), " (P1): args "), 24u) << "6 of the 30 already written";
    }
    {
        LogLines log;
        // The counter has reached 30, which is past both limits, so neither attacker gets a line.
        post(twin_, own0_);
        post(foe, club);
        EXPECT_FALSE(log.has("[COOPBOX]"));
    }
    set_players(3);
    take_by_hand(1, plant_character(7, 7, 1));
    // With slot 1 live, player 1's box is counted by that slot's unused counter and is written.
    // The twin's is counted in slot 0, where the counter is spent, so one line comes out of two
    // posts.
    coop_slot_set(1);
    {
        LogLines log;
        post(p1_, p1_sword);
        post(twin_, own0_);
        EXPECT_EQ(count_of(log.text(), "[COOPBOX] attack box "), 1u) << "player 3's own counter; the twin's in his";
        EXPECT_TRUE(log.has(" (P1): args "));
    }
    coop_slot_set(0);
}

// The mask line with its switch: 40 in all for the players' boxes.
TEST_F(AttackBoxes, MaskLinesWithTheirSwitchStopAtForty) {
    set_switch("MK_COOP_BOXLOG", "1");
    const uint32_t p1_sword = weapon(kSword, p1_);
    LogLines log;
    // 21 rounds of two posts make 42 boxes, two more than the limit, which player 1 and the twin
    // share.
    for (int i = 0; i < 21; i++) {
        post(p1_, p1_sword);
        post(twin_, own0_);
    }
    EXPECT_EQ(count_of(log.text(), "[COOPBOX] box "), 40u);
    EXPECT_TRUE(log.has("[COOPBOX] box " + hex_word(box_) + " by P2 (" + hex_word(twin_) + ") weapon " +
                        hex_word(own0_) + ": mask "));
}

TEST_F(AttackBoxes, RangedCopyQueriesStayInsideTheList) {
    coop_rng_n = 2;
    coop_rng_copy[0] = 0x11111111u;
    coop_rng_copy[1] = 0x22222222u;
    // Planted just past the count, so a query that ignored coop_rng_n would return it instead of
    // 0.
    coop_rng_copy[2] = 0x33333333u;
    EXPECT_EQ(coop_rng_n_x(), 2u);
    EXPECT_EQ(coop_rng_copy_x(1), 0x22222222u);
    EXPECT_EQ(coop_rng_copy_x(2), 0u);
    EXPECT_EQ(coop_rng_copy_x(-1), 0u);
    // A negative count reads as an empty list and not as a huge unsigned number.
    coop_rng_n = -3;
    EXPECT_EQ(coop_rng_n_x(), 0u);
}

}  // namespace VAVODO_TEST_FILE
