// Kill credit: whose record the game's award lands on, the popup, and the
// level experience history and checkpoint note.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "coop_test.h"
#include "mods/coop/coop_context.h"
#include "mods/coop/coop_experience.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/log_lines.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// The award tests run the game's award at 0x00099D40 with faked callees, so that a kill is worth
// 25, and then look where the 25 landed: on player 1's record in guest memory or in the saved
// image of an extra player's slot. The last-damage note, its age and the enemy's attacker words
// steer that choice. The record query gives this one address whoever plays, so an award reaches a
// slot's image just because the context swaps his record in for the call. The second fixture calls
// the history and checkpoint functions directly.
constexpr uint32_t kRecord = 0x004AB598;  // hero 0's progress record
// Offset of a float, valid both in the guest record and, counted from kCoopRecordAt, in a slot's
// saved image.
constexpr uint32_t kLevelExperience = 0x90;
// The first word names who dealt damage that is still waiting, and it can outweigh an older note.
// The second names who struck last, and it decides when there is no note.
constexpr uint32_t kAttacker = 0x3F4, kLastAttacker = 0x4BC;
// Return address of the call that the override treats as a kill; from another one, the award stays
// on the current record.
constexpr uint32_t kGameSite = 0x00085711;
constexpr uint32_t kLevelNumber = 0x001BB2A4;
constexpr float kWorth = 25.0f;  // what the faked kill amount gives

float image_float(const unsigned char* image, uint32_t at) {
    float f;
    std::memcpy(&f, image + at, 4);
    return f;
}
// The image is a plain byte array, so the float is copied in bytewise instead of written through a
// cast pointer.
void put_image_float(unsigned char* image, uint32_t at, float f) { std::memcpy(image + at, &f, 4); }

// Fixture with players 1 to 3 and one enemy. The three experience values start at 100, 10 and 20,
// so a wrong target shows at once.
class CoopAward : public CoopTest {
protected:
    void SetUp() override {
        CoopTest::SetUp();
        set_coop_mode(3);
        set_players(3);
        // The game's award runs for real; the hero query, the rating word,
        // the kill amount and the points are faked, the experience lands
        // on the record the award was given (its ecx).
        hero_id_ = std::make_unique<FakeFn>(0x000D2310, 0);
        hero_id_->returns_eax(0);
        record_of_ = std::make_unique<FakeFn>(0x000D26F0, 0);
        record_of_->returns_eax(kRecord);
        rating_ = std::make_unique<FakeFn>(0x000CB9D0, 0);
        amount_ = std::make_unique<FakeFn>(0x00099CA0, 0);
        // The amount comes back as an integer in eax, while the add call below receives it as a
        // float.
        amount_->returns_eax(static_cast<uint32_t>(kWorth));
        points_ = std::make_unique<FakeFn>(0x0009D3E0, 4);
        kind_ = std::make_unique<FakeFn>(0x0006CAB0, 0);
        kind_->returns_eax(0);
        add_ = std::make_unique<FakeFn>(0x0009DD90, 4);
        add_->body([this](const FakeCall& c) {
            float gain;
            const uint32_t bits = c.arg(0);
            // The argument arrives as a raw 32-bit word holding a float, so its bits are copied,
            // not converted.
            std::memcpy(&gain, &bits, 4);
            wrf(c.ecx + kLevelExperience, rdf(c.ecx + kLevelExperience) + gain);
            // Context and slot are noted during the add, because both are back to normal once the
            // award returns.
            in_context_ = coop_depth & 1;
            slot_at_award_ = coop_slot_cur;
        });
        p1_ = plant_character(0, 0, 1);
        p2_ = plant_character(2, 0, 1);
        p3_ = plant_character(4, 0, 1);
        enemy_ = plant_character(6, 0, 3);
        coop_first_char = p1_;
        wr32(kPlayer, p1_);
        take_by_hand(0, p2_);
        take_by_hand(1, p3_);
        coop_rec_addr = kRecord;
        wrf(kRecord + kLevelExperience, 100.0f);
        for (int slot = 0; slot < 2; slot++) {
            // coop_s2 is the live slot's image, so the slot has to be made live before its value
            // is written.
            coop_slot_set(slot);
            put_image_float(coop_s2, kCoopRecordAt + kLevelExperience, 10.0f * (slot + 1));
        }
        coop_slot_set(0);
    }
    void note(int player, uint32_t age) {
        // The same entry is written each time, so a later note replaces the earlier one; the age
        // is taken off the current time to get its stamp.
        coop_lastdmg[7] = {enemy_, static_cast<uint32_t>(now()) - age, player};
    }
    void award(uint32_t ra = kGameSite) { GuestCall(0x00099D40).args({enemy_}).ra(ra).pops(0).run(); }
    float p1_exp() const { return rdf(kRecord + kLevelExperience); }
    float slot_exp(int slot) const {
        float f;
        // The address is given in the live image, and the peek reads the same place in the slot
        // asked for.
        coop_slot_peek(slot, coop_s2 + kCoopRecordAt + kLevelExperience, &f, 4);
        return f;
    }

    std::unique_ptr<FakeFn> hero_id_, record_of_, rating_, amount_, points_, kind_, add_;
    uint32_t p1_ = 0, p2_ = 0, p3_ = 0, enemy_ = 0;
    // -1 means that no award has run yet, which keeps "not awarded" apart from "awarded outside a
    // context", 0.
    int in_context_ = -1, slot_at_award_ = -1;
};

TEST_F(CoopAward, PlayerTwosFreshNoteGivesHimTheAwardInHisContext) {
    note(2, 0);
    LogLines log;
    award();
    EXPECT_EQ(in_context_, 1);
    EXPECT_EQ(slot_at_award_, 0);
    EXPECT_EQ(p1_exp(), 100.0f);
    EXPECT_EQ(slot_exp(0), 10.0f + kWorth);
    // The popup for the extra player runs for 2600 ms from the award.
    EXPECT_EQ(coop_p2pop_until, static_cast<uint32_t>(now()) + 2600);
    EXPECT_EQ(coop_depth & 1, 0);
    // The award pushed a slot marker on the way in; an empty stack shows that it was popped again.
    EXPECT_EQ(coop_slot_sp, 0);
    // His image began at 10, so a gain of 25 gives the 35 in the line.
    EXPECT_TRUE(log.has("[COOPEXP] kill by player 2 (enemy " + hex_word(enemy_) +
                        ", the game's award in his context): +25 (now 35)\n"))
        << log.text();
    EXPECT_TRUE(log.has("[COOPAWARD] level 0 (mode 3) xp_mult:")) << log.text();
}

TEST_F(CoopAward, PlayerThreesStaleNoteAndPlayerOnesArrowGiveItToPlayerOne) {
    // The note is 2 s old and would still count by age, but damage of player 1 is waiting on the
    // enemy, and that decides.
    note(3, 2000);
    wr32(enemy_ + kAttacker, p1_);
    LogLines log;
    award();
    EXPECT_EQ(in_context_, 0);
    EXPECT_EQ(p1_exp(), 100.0f + kWorth);
    EXPECT_EQ(slot_exp(0), 10.0f);
    EXPECT_EQ(slot_exp(1), 20.0f);
    EXPECT_EQ(coop_slot_cur, 0);  // back to the slot live before
    // The popup belongs to the extra players' gains, so an award to player 1 leaves it at 0.
    EXPECT_EQ(coop_p2pop_until, 0u);
    EXPECT_TRUE(log.has("the damage taken was waiting, player 1's (the last noted player 3's)\n")) << log.text();
}

TEST_F(CoopAward, PlayerThreesFreshNoteGivesHimTheAwardInHisSlot) {
    note(3, 0);
    award();
    // The award must switch to slot 1 for player 3 although slot 0 is live, and slot 0 must be
    // live again afterwards.
    EXPECT_EQ(slot_at_award_, 1);
    EXPECT_EQ(in_context_, 1);
    EXPECT_EQ(p1_exp(), 100.0f);
    EXPECT_EQ(slot_exp(1), 20.0f + kWorth);
    EXPECT_EQ(coop_slot_cur, 0);
}

// Cases in which the override leaves the award alone: the note is too old, belongs to player 1, a
// switch is set or the caller is another one. At exactly 5000 ms the note no longer counts; at
// 4999 it does.
TEST_F(CoopAward, WhenTheGameAwardsTheCurrentRecord) {
    struct Case {
        const char* what;
        int player;
        uint32_t age, ra;
        const char* sw;
    } cases[] = {
        {"the note 5 s old", 2, 5000, kGameSite, nullptr},
        {"no player 2's experience", 2, 0, kGameSite, "MK_COOP_NOP2EXP"},
        {"the old kill path", 2, 0, kGameSite, "MK_COOP_OLDKILL"},
        {"another caller", 2, 0, 0x00012345, nullptr},
        {"player 1's note", 1, 0, kGameSite, nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Put back to 100 for each row, since an award adds 25 here each time; slot 0 is not
        // reset, as it must stay at 10 throughout.
        wrf(kRecord + kLevelExperience, 100.0f);
        if (k.sw) set_switch(k.sw, "1");
        note(k.player, k.age);
        // Cleared so that the 0 expected below proves that the award ran in this row, outside a
        // context.
        in_context_ = -1;
        award(k.ra);
        EXPECT_EQ(in_context_, 0);
        EXPECT_EQ(p1_exp(), 100.0f + kWorth);
        EXPECT_EQ(slot_exp(0), 10.0f);
        if (k.sw) set_switch(k.sw, nullptr);
    }
    // Just inside five seconds, the note still counts.
    note(2, 4999);
    wr32(enemy_ + kLastAttacker, p2_);
    award();
    EXPECT_EQ(in_context_, 1);
}

TEST_F(CoopAward, NoNoteTheLastAttackerDecides) {
    // With no note planted, the last attacker alone sends the award to player 2.
    wr32(enemy_ + kLastAttacker, p2_);
    award();
    EXPECT_EQ(in_context_, 1);
    EXPECT_EQ(slot_exp(0), 10.0f + kWorth);
}

TEST_F(CoopAward, GrosksAwardIsSharedWithTheExtraPlayerWhoFoughtHim) {
    const uint32_t name = guest_ram(16);
    // Six bytes, so that the closing zero goes along with the five letters; the enemy holds a
    // pointer to its name at +0x18.
    vavodo_copy_in(name, "Grosk", 6);
    wr32(enemy_ + 0x18, name);
    coop_grosk_p2_hits = 7;
    // The note gives the kill to player 1; player 2's share comes from his seven counted hits
    // alone.
    note(1, 0);
    LogLines log;
    award();
    EXPECT_EQ(p1_exp(), 100.0f + kWorth);
    EXPECT_EQ(slot_exp(0), 10.0f + kWorth);
    // The hits are used up by the share, so a second award would not pay him again.
    EXPECT_EQ(coop_grosk_p2_hits, 0u);
    EXPECT_EQ(coop_p2pop_until, static_cast<uint32_t>(now()) + 2600);
    EXPECT_EQ(coop_depth & 1, 0);
    EXPECT_EQ(coop_slot_sp, 0);
    EXPECT_TRUE(log.has("[COOPEXP] Grosk's award for player 2 too (7 hits of his): +25\n")) << log.text();
    // Without his hits, or with the share switched off, player 1's alone.
    struct Off {
        uint32_t hits;
        const char* sw;
    } offs[] = {{0, nullptr}, {3, "MK_COOP_GROSKOWN"}, {3, "MK_COOP_NOGROSKSHARE"}};
    for (const Off& o : offs) {
        SCOPED_TRACE(o.sw ? o.sw : "no hits");
        coop_grosk_p2_hits = o.hits;
        if (o.sw) set_switch(o.sw, "1");
        award();
        // He stays at 35 from the first award: no hits, or either of the two switches, is enough
        // to stop the share.
        EXPECT_EQ(slot_exp(0), 10.0f + kWorth);
        if (o.sw) set_switch(o.sw, nullptr);
    }
}

TEST_F(CoopAward, TheOldKillPathAwardsInHisContextOnlyWhenSwitchedOn) {
    // Without the switch this call gives nobody anything, so a kill is not paid twice, once here
    // and once by the award override.
    coop_kill_by(2, enemy_);
    EXPECT_EQ(p1_exp(), 100.0f);
    EXPECT_EQ(slot_exp(0), 10.0f);
    set_switch("MK_COOP_OLDKILL", "1");
    // Even with the switch on, a kill by player 1 gives nothing to the extra player.
    coop_kill_by(1, enemy_);
    EXPECT_EQ(slot_exp(0), 10.0f);
    // The award is called from co-op code here, so the stack pointer and ecx have to survive it.
    const uint32_t esp = g_esp, ecx = g_ecx;
    LogLines log;
    coop_kill_by(2, enemy_);
    EXPECT_EQ(in_context_, 1);
    EXPECT_EQ(p1_exp(), 100.0f);
    EXPECT_EQ(slot_exp(0), 10.0f + kWorth);
    EXPECT_EQ(g_esp, esp);
    EXPECT_EQ(g_ecx, ecx);
    EXPECT_EQ(coop_depth & 1, 0);
    EXPECT_EQ(coop_slot_sp, 0);
    EXPECT_TRUE(log.has("[COOPEXP] kill by player 2 (enemy " + hex_word(enemy_) +
                        "): the game's award on his record, +25 (now 35)\n"))
        << log.text();
    ASSERT_FALSE(kind_->calls.empty());
}

TEST_F(CoopAward, AFullSlotStackIsLeftAsItWas) {
    // Eight markers that would switch to slot 1 if popped.
    for (int i = 0; i < 8; i++) coop_slot_push(1);
    note(2, 0);
    award();
    // With no room for a marker, the award still runs in his context; it just must not pop one of
    // the eight that were there before.
    EXPECT_EQ(in_context_, 1);
    EXPECT_EQ(slot_exp(0), 10.0f + kWorth);
    EXPECT_EQ(coop_slot_sp, 8);
    EXPECT_EQ(coop_slot_cur, 0);
    // Emptied by hand, since nothing in this test pops the eight markers.
    coop_slot_sp = 0;
}

TEST_F(CoopAward, TheMultiplierLineOncePerLevelAndTheAwardLine) {
    // Fifteen multipliers, 1.25 up to 15.25, indexed by the level number: level 14 reads the last
    // one, 15.25.
    for (uint32_t i = 0; i < 15; i++) wrf(0x001B1128 + 4 * i, 1.25f + static_cast<float>(i));
    wr32(kLevelNumber, 14);
    note(1, 0);
    {
        LogLines log;
        award();
        award();
        const std::string text = log.text();
        const std::string line = "[COOPAWARD] level 14 (mode 3) xp_mult: 1.25 2.25";
        ASSERT_NE(text.find(line), std::string::npos) << text;
        // Two awards on the same level, but no second copy of the table line.
        EXPECT_EQ(text.find(line, text.find(line) + 1), std::string::npos);
        EXPECT_NE(text.find(" 15.25\n"), std::string::npos);
        // The second award prints this: 100 and twice 25 make 150. The enemy has no name planted,
        // so it shows as '?'.
        EXPECT_NE(text.find("[COOPAWARD] mode 3 player 1's kill of " + hex_word(enemy_) + " '?': now 150 (meter 0.00, "
                            "Perfect left 0.00, xp_mult 15.25)\n"),
                  std::string::npos)
            << text;
    }
    wr32(kLevelNumber, 15);
    LogLines log;
    award();
    EXPECT_TRUE(log.has("[COOPAWARD] level 15 (mode 3) xp_mult:")) << log.text();
    // Level 15 lies past the fifteen entries, so the multiplier is given as 0.00 rather than read
    // from beyond the table.
    EXPECT_TRUE(log.has("xp_mult 0.00)\n")) << log.text();
    // Another caller's award writes neither line.
    LogLines other;
    award(0x00012345);
    EXPECT_FALSE(other.has("[COOPAWARD]")) << other.text();
}

// --- the history and the checkpoint note ---

class CoopExperienceNotes : public CoopTest {
protected:
    void SetUp() override {
        CoopTest::SetUp();
        p2_ = plant_character(2, 0, 1);
        take_by_hand(0, p2_);
        coop_rec_addr = kRecord;
        wr32(kLevelNumber, 5);
    }
    void set_pair(float p1, float px) {
        // Player 1's value goes to the guest record and the extra player's to the live slot's
        // image, the two places the notes read from.
        wrf(kRecord + kLevelExperience, p1);
        put_image_float(coop_s2, kCoopRecordAt + kLevelExperience, px);
    }
    uint32_t p2_ = 0;
};

TEST_F(CoopExperienceNotes, TheHistoryKeeps256PairsEachOnce) {
    set_pair(1, 2);
    coop_xph_note();
    coop_xph_note();
    // The second call saw the same pair, so it added nothing.
    EXPECT_EQ(coop_xph_n, 1);
    // 255 new pairs on top of the first one fill the history to exactly 256.
    for (int i = 1; i < 256; i++) {
        set_pair(static_cast<float>(i + 1), 2);
        coop_xph_note();
    }
    EXPECT_EQ(coop_xph_n, 256);
    EXPECT_EQ(coop_xph[0].p1, 1.0f);
    set_pair(1000, 3);
    coop_xph_note();
    EXPECT_EQ(coop_xph_n, 256);
    // With the history full, the oldest pair (1, 2) drops out, the rest move down by one and the
    // new pair goes in last.
    EXPECT_EQ(coop_xph[0].p1, 2.0f);
    EXPECT_EQ(coop_xph[255].p1, 1000.0f);
    EXPECT_EQ(coop_xph[255].px, 3.0f);
    // A new level starts again at entry 1.
    wr32(kLevelNumber, 6);
    // The pair is the same as the last one noted, yet it is stored, because the change of level
    // empties the history first.
    coop_xph_note();
    EXPECT_EQ(coop_xph_n, 1);
    EXPECT_EQ(coop_xph_level, 6u);
    EXPECT_EQ(coop_xph[0].p1, 1000.0f);
}

TEST_F(CoopExperienceNotes, NothingWithoutHimOrInsideAContext) {
    set_pair(1, 2);
    // Three blockers, one after the other: inside a context, no extra player, no record address.
    // The first two are undone before the next, so each call is stopped by one of them.
    coop_depth = 1;
    coop_xph_note();
    coop_depth = 0;
    const uint32_t p2 = coop_p2;
    coop_p2 = 0;
    coop_xph_note();
    coop_p2 = p2;
    coop_rec_addr = 0;
    coop_xph_note();
    EXPECT_EQ(coop_xph_n, 0);
}

TEST_F(CoopExperienceNotes, TheCheckpointNoteKeepsBothLevelExperiences) {
    set_pair(120, 33);
    // The 32 bytes after his level experience get the values 1 to 32, so the first and last byte
    // of the kept block show that it was copied whole.
    for (uint32_t i = 0; i < 32; i++) coop_s2[kCoopRecordAt + 0x94 + i] = static_cast<unsigned char>(i + 1);
    coop_ckpt_note();
    EXPECT_EQ(coop_ck_valid, 0);  // not before his take-over
    // A nonzero take-over time is what lets the note be made; the same call a moment earlier kept
    // nothing.
    coop_p2_t0 = 1001;
    LogLines log;
    coop_ckpt_note();
    EXPECT_EQ(coop_ck_valid, 1);
    EXPECT_EQ(coop_ck_level, 5);
    EXPECT_EQ(coop_ck_p1, 120.0f);
    EXPECT_EQ(coop_ck_p2, 33.0f);
    EXPECT_EQ(coop_ck_p2blk[0], 1);
    EXPECT_EQ(coop_ck_p2blk[31], 32);
    EXPECT_TRUE(log.has("[CHECKPT] checkpoint: level experience player 1 120, player 2 33 kept for a reload\n"));
}

}  // namespace VAVODO_TEST_FILE

namespace VAVODO_TEST_FILE {

// The note and the attacker word disagree about player 2: the line says
// whose damage it was, who struck last and who got the award.
TEST_F(CoopAward, TheNoteAndTheAttackerDisagreeingIsLogged) {
    // A second enemy, so that the last attacker can also be somebody who is no player.
    const uint32_t other = plant_character(8, 0, 3);
    struct Case {
        const char* what;
        int player;  // the note's, 0 none
        uint32_t attacker;
        const char* line;  // after "the last damage ", null none
    } cases[] = {
        {"his note, player 1 struck last", 2, 0, "player 2's, its last attacker P1 -- the award to player 2\n"},
        {"his note, another struck last", 2, 1, "player 2's, its last attacker other -- the award to player 2\n"},
        {"player 1's note, he struck last", 1, 2, "player 1's, its last attacker P2 -- the award to player 1\n"},
        {"both his", 2, 2, nullptr},
        {"both player 1's", 1, 0, nullptr},
        {"no note", 0, 2, nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The entry is wiped for each row, otherwise the "no note" row would still find the note
        // of the row before.
        coop_lastdmg[7] = {};
        if (k.player) note(k.player, 0);
        // The row's number picks the attacker: 0 is player 1, 1 the other enemy, 2 player 2. In
        // the logged rows the award follows the note, not this word.
        const uint32_t attackers[3] = {p1_, other, p2_};
        wr32(enemy_ + kLastAttacker, attackers[k.attacker]);
        LogLines log;
        award();
        if (k.line)
            EXPECT_TRUE(log.has("[COOPEXP] kill of " + hex_word(enemy_) + " '?': the last damage " + k.line))
                << log.text();
        else
            EXPECT_FALSE(log.has("its last attacker")) << log.text();
    }
}

TEST_F(CoopAward, TheDisagreementIsLoggedTwentyTimes) {
    note(2, 0);
    wr32(enemy_ + kLastAttacker, p1_);
    LogLines log;
    // The clock does not move in the loop, so the one note stays fresh for all 21 awards and the
    // limit of 20 lines is what stops the last.
    for (int i = 0; i < 21; i++) award();
    EXPECT_EQ(count_of(log.text(), "its last attacker P1"), 20u);
}

// MK_COOP_KILLLOG: his meter as the award begins in his context, and a line
// per award with the attacker, player 2's kill words and the gain.
TEST_F(CoopAward, TheKillLogLines) {
    // The meters are written to player 2's image, and the line has to show them as they stand when
    // the award begins in his context.
    put_image_float(coop_s2, kCoopRecordAt + 0x04, 7.5f);
    put_image_float(coop_s2, kCoopRecordAt + 0x5C, 1.25f);
    wr16(p2_ + 0x526, 3);
    wrf(p2_ + 0x538, 0.5f);
    note(2, 0);
    wr32(enemy_ + kLastAttacker, p2_);
    {
        LogLines quiet;
        award();
        EXPECT_FALSE(quiet.has("[KILLLOG]")) << "not without the switch";
    }
    set_switch("MK_COOP_KILLLOG", "1");
    {
        LogLines log;
        award();
        // This line comes from inside his context; the next one is the general award line, with
        // the caller, the attacker and the gain.
        EXPECT_TRUE(log.has("[KILLLOG] player 2's kill: his rating meter +4 7.50 (+5C 1.25)\n")) << log.text();
        EXPECT_TRUE(log.has("[KILLLOG] award for " + hex_word(enemy_) + " from 085711 | last attacker " + hex_word(p2_) +
                            " (P2) | player " + hex_word(p2_) + " | +526 3 +538 0.50 | +25\n"))
            << log.text();
    }
    // Player 1's kill: the award line alone, his gain on his record.
    note(1, 0);
    wr32(enemy_ + kLastAttacker, p1_);
    LogLines p1;
    // The caller is not the usual one, and the award line is written all the same. It still shows
    // player 2's character and his kill words, although the kill is player 1's.
    award(0x00012345);
    EXPECT_FALSE(p1.has("[KILLLOG] player 2's kill")) << p1.text();
    EXPECT_TRUE(p1.has("[KILLLOG] award for " + hex_word(enemy_) + " from 012345 | last attacker " + hex_word(p1_) +
                       " (P1) | player " + hex_word(p2_) + " | +526 3 +538 0.50 | +25\n"))
        << p1.text();
    // At most 200 award lines (the three above among them).
    LogLines many;
    for (int i = 0; i < 199; i++) award();
    // Two award lines were written above with the switch on, so 199 more awards yield 198: 2 and
    // 198 reach the limit of 200.
    EXPECT_EQ(count_of(many.text(), "[KILLLOG] award for "), 198u);
}

TEST_F(CoopAward, NoKillLogAwardLineWithoutAnExtraPlayer) {
    set_switch("MK_COOP_KILLLOG", "1");
    // The award line prints words of player 2's character, so without him it is left out even with
    // the switch on.
    coop_p2 = 0;
    LogLines log;
    award();
    EXPECT_FALSE(log.has("[KILLLOG]")) << log.text();
}

}  // namespace VAVODO_TEST_FILE
