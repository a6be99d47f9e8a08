// Hits on characters through the real hit handler body: the four drop rules
// leave the victim untouched, answer 0 and pop the message; the extra
// player's hit runs in his context with his ring and last-damage records;
// the captain stays player 1's; a live context is used as it is; the hit
// line of players 3 and 4 and its budget; who hit whom in a four-player
// versus; hit words outside guest RAM never read through.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "coop_combat_test.h"
#include "mods/coop/coop_context.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/character_hits.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/coop_combat/projectile_hits.h"
#include "mods/versus/vs_state.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

constexpr uint32_t kHitOverride = 0x000849F0;
constexpr uint32_t kRa = 0x00085E21;
// The handler's fields the tests watch and set: the hit vector it copies
// from the message first, the time since the last hit, the body block with
// its ignores-hits byte, and the repeat interval it compares with.
constexpr uint32_t kHitVector = 0x470, kTimeSinceHit = 0x534, kBody = 0x3D0, kIgnoresHits = 0x178;
constexpr uint32_t kRepeatInterval = 0x0017413C;
constexpr uint32_t kSpecialModeQuery = 0x00098970;
constexpr uint32_t kVectorMark = 0x13572468;
constexpr uint32_t kHealth = 0x2FC, kLastAttacker = 0x4BC, kOwner = 0x11C;

class CharacterHits : public CoopCombatTest {
protected:
    void SetUp() override {
        CoopCombatTest::SetUp();
        wrf(kRepeatInterval, 0.25f);  // not the image's own value
        set_coop_mode(3);
        set_players(2);
        p1 = victim_at(0, 0, 1);
        p2 = victim_at(5, 0, 1);
        enemy = victim_at(2, 0, 3);
        coop_first_char = p1;
        wr32(kPlayer, p1);
        take_by_hand(0, p2);
    }
    // A character the handler takes a hit on and leaves at once (its body
    // ignores hits), after copying the message's hit vector.
    uint32_t victim_at(float x, float y, uint32_t role) {
        const uint32_t c = plant_character(x, y, role);
        const uint32_t body = guest_ram(0x200);
        wr8(body + kIgnoresHits, 1);
        wr32(c + kBody, body);
        wrf(c + kTimeSinceHit, 1000.0f);
        return c;
    }
    uint32_t named(uint32_t object, const char* name) {
        const uint32_t text = guest_ram(64);
        for (size_t i = 0; i <= std::strlen(name); i++) wr8(text + static_cast<uint32_t>(i), static_cast<uint8_t>(name[i]));
        wr32(object + 0x18, text);
        return object;
    }
    uint32_t weapon_of(uint32_t owner) {
        const uint32_t w = guest_ram(0x200);
        wr32(w, kWeaponClass);
        wr32(w + kOwner, owner);
        return w;
    }
    // A hit message of type 0x103 from `source`; `attacker` is the word the
    // handler compares with the player.
    uint32_t message(uint32_t source, uint32_t attacker = 0, uint32_t type = 0x103) {
        const uint32_t m = guest_ram(0x80);
        wr32(m, type);
        wr32(m + 4, source);
        wr32(m + 0x14, 30);
        wr32(m + 0x1C, attacker);
        wr32(m + 0x30, kVectorMark);
        return m;
    }
    static GuestCallResult hit(uint32_t victim, uint32_t m) {
        return GuestCall(kHitOverride).ecx(victim).args({m}).ra(kRa).pops(4).result(Result::None).run();
    }
    static bool handled(uint32_t victim) { return rd32(victim + kHitVector) == kVectorMark; }
    static void versus(int tdm) {
        set_versus_on(1);
        set_vs_team(tdm);
    }

public:
    uint32_t p1 = 0, p2 = 0, enemy = 0;
};

// Each drop: the handler never runs, eax 0, the argument popped (GuestCall
// checks the stack), the victim's words as they were; each drop's switch
// lets the hit through.
TEST_F(CharacterHits, TheFourDropRulesLeaveTheVictimUntouched) {
    struct Case {
        const char* name;
        const char* sw;  // a switch set for the case, null none
        const char* value;
        bool projectile;  // the source is a "dynamicProjectile" of the attacker
        bool dropped;
        int rule;  // 0 copy on a villager, 1 own weapon, 2 teammate, 3 blow arc, 4 teammate in free-for-all
    };
    const Case kCases[] = {
        {"copy on a villager", nullptr, nullptr, false, true, 0},
        {"MK_COOP_COPYHURTSVILLAGERS", "MK_COOP_COPYHURTSVILLAGERS", "1", false, false, 0},
        {"own weapon", nullptr, nullptr, false, true, 1},
        {"MK_SELFHIT", "MK_SELFHIT", "1", false, false, 1},
        {"versus teammate", nullptr, nullptr, false, true, 2},
        {"MK_VS_FRIENDLYFIRE", "MK_VS_FRIENDLYFIRE", "1", false, false, 2},
        {"no teams in free-for-all", nullptr, nullptr, false, false, 4},
        {"blow 120 degrees off", nullptr, nullptr, false, true, 3},
        {"no arc with 0", "MK_VS_HITARC", "0", false, false, 3},
        {"an arc of 121 degrees", "MK_VS_HITARC", "121", false, false, 3},
        {"an arc of 119 degrees", "MK_VS_HITARC", "119", false, true, 3},
        {"a projectile never judged", nullptr, nullptr, true, false, 3},
    };
    for (const Case& k : kCases) {
        SCOPED_TRACE(k.name);
        if (k.sw) set_switch(k.sw, k.value);
        uint32_t victim = 0, source = 0;
        switch (k.rule) {
        case 0: {
            victim = victim_at(1, 1, 23);
            const uint32_t original = victim_at(9, 9, 3), copy = victim_at(8, 8, 3);
            coop_oc[0] = {original, copy, 0, 0, 0, 0, 0, 0, {0, 0}};
            coop_noc = 1;
            source = weapon_of(copy);
            break;
        }
        case 1:
            victim = p1;
            source = weapon_of(p1);
            break;
        case 2:
        case 4: {
            set_players(4);
            versus(1);
            set_vs_ffa(k.rule == 4);
            const uint32_t p3 = victim_at(0, 3, 1);
            take_by_hand(1, p3);
            victim = p3;
            source = weapon_of(p1);  // player 1 on player 3: one team
            break;
        }
        case 3:
            versus(0);
            wrf(p1 + 0x70, 1.0f);  // player 1 faces +x; player 2 stands 120 degrees off it
            wrf(p2 + 0xF0, -1.0f);
            wrf(p2 + 0xF4, 1.7320508f);
            victim = p2;
            source = k.projectile ? named(weapon_of(p1), "DynamicProjectile01") : p1;
            break;
        }
        const int32_t health = static_cast<int32_t>(rd32(victim + kHealth));
        const uint32_t m = message(source);
        wr32(victim + kHitVector, 0);  // an earlier case's handled hit left its mark
        g_eax = 0x5A5A5A5A;
        hit(victim, m);
        EXPECT_EQ(handled(victim), !k.dropped);
        if (k.dropped) { EXPECT_EQ(g_eax, 0u); }
        EXPECT_EQ(static_cast<int32_t>(rd32(victim + kHealth)), health);
        EXPECT_EQ(coop_depth & 1, 0);
        // Back to the start for the next case.
        coop_noc = 0;
        coop_oc[0] = {};
        set_versus_on(0);
        set_vs_team(0);
        set_vs_ffa(0);
        if (k.sw) set_switch(k.sw, nullptr);
        set_players(2);
    }
}

// Player 2's hit on an enemy: the handler runs in his context (the game's
// player word is his twin during it), his ring record and the enemy's
// last-damage record name him, and everything is back afterwards.
TEST_F(CharacterHits, PlayerTwosHitRunsInHisContextWithHisRecords) {
    SpecialModeWatch special(enemy);
    now() = 5000;
    const int sp = coop_slot_sp;
    hit(enemy, message(weapon_of(p2), p2));
    EXPECT_EQ(special.count(), 1u);
    EXPECT_EQ(special.player_seen, p2);
    EXPECT_TRUE(handled(enemy));
    EXPECT_EQ(rd32(kPlayer), p1);
    EXPECT_EQ(coop_depth & 1, 0);
    EXPECT_EQ(coop_slot_sp, sp);
    EXPECT_EQ(coop_p2hit_i, 1u);
    EXPECT_EQ(coop_p2hits[0].victim, enemy);
    EXPECT_EQ(coop_p2hits[0].time, coop_now() | 1);
    EXPECT_EQ(coop_lastdmg[0].character, enemy);
    EXPECT_EQ(coop_lastdmg[0].player, 2);
    EXPECT_EQ(coop_lastdmg[0].t, coop_now());
    EXPECT_EQ(coop_lastdmg_i, 1);

    // A second hit on the same enemy updates its record in place.
    hit(enemy, message(weapon_of(p2), p2));
    EXPECT_EQ(coop_lastdmg_i, 1);
    EXPECT_EQ(coop_p2hit_i, 2u);
}

// The captain: player 2's hit runs in player 1's context, makes no ring
// record, and the game is left with player 1 as the captain's attacker.
TEST_F(CharacterHits, TheCaptainIsHitAsPlayerOnes) {
    named(enemy, "Grosk");
    uint32_t player_seen = 0;
    FakeFn special(kSpecialModeQuery, 0);
    special.body([&](const FakeCall&) {
        player_seen = rd32(kPlayer);
        wr32(enemy + kLastAttacker, p2);
        g_eax = 0;
    });
    LogLines log;
    hit(enemy, message(p2, p1));
    EXPECT_EQ(player_seen, p1);
    EXPECT_EQ(rd32(enemy + kLastAttacker), p1);
    EXPECT_EQ(coop_p2hit_i, 0u);
    EXPECT_EQ(coop_grosk_p2_hits, 1u);
    EXPECT_EQ(coop_grosk_hit, 0u);
    EXPECT_TRUE(log.has("[COOPGROSK] player 2's hit on Grosk: handled as player 1's\n"));
}

// A hit while a player context is live is applied in it: nothing entered,
// nothing pushed.
TEST_F(CharacterHits, AHitWhileAContextIsLiveUsesIt) {
    ASSERT_EQ(coop_enter_ctx_in(), 1);
    const uint32_t entries = coop_n_enter;
    const int sp = coop_slot_sp;
    hit(enemy, message(p2));
    EXPECT_TRUE(handled(enemy));
    EXPECT_EQ(coop_n_enter, entries);
    EXPECT_EQ(coop_slot_sp, sp);
    EXPECT_EQ(coop_depth & 1, 1);
    coop_leave_in();
}

// Every hit on player 3 writes the hit line until 30 have been written (400
// with the switch).
TEST_F(CharacterHits, HitsOnPlayerThreeAreLoggedThirtyTimes) {
    set_players(3);
    const uint32_t p3 = victim_at(0, 4, 1);
    take_by_hand(1, p3);
    for (const bool all : {false, true}) {
        SCOPED_TRACE(all ? "MK_COOP_HIT4ALL" : "default");
        if (all) set_switch("MK_COOP_HIT4ALL", "1");
        const uint32_t limit = all ? 400u : 30u;
        LogLines log;
        for (uint32_t i = 0; i < limit + 1 - (all ? 30u : 0u); i++) hit(p3, message(enemy));
        const std::string text = log.text();
        EXPECT_EQ(count_of(text, "[COOP4HIT] hit on P3 from " + hex_word(enemy)), all ? 370u : 30u);
        EXPECT_TRUE(handled(p3));
    }
}

// Four-player versus: player 2's hit on player 3 (other team) is taken and
// noted as player 3's last hitter with the co-op clock | 1.
TEST_F(CharacterHits, FourPlayerVersusNotesWhoHitWhom) {
    set_players(4);
    versus(1);
    const uint32_t p3 = victim_at(0, 4, 1), p4 = victim_at(0, 6, 1);
    take_by_hand(1, p3);
    take_by_hand(2, p4);
    now() = 7000;
    vs_k2p[1] = 6;  // player 2's kill move: the stab guard holds it off
    const uint32_t m = message(weapon_of(p2));
    hit(p3, m);
    EXPECT_TRUE(handled(p3));
    EXPECT_EQ(vs4_hit_by[2], 2);
    EXPECT_EQ(vs4_hit_t[2], coop_now() | 1);
    EXPECT_EQ(rd32(m + 0x14), 0u);
    EXPECT_EQ(vs_stab_n[2], 1);
}

// Source and last-attacker words outside guest RAM are never read through:
// the hit is handled in player 1's context with no record.
TEST_F(CharacterHits, HitWordsOutsideGuestRamAreNotFollowed) {
    for (const uint32_t word : {0u, 0xFFFFu, 0x88000000u, 0xFFFFFFF0u}) {
        SCOPED_TRACE(testing::Message() << std::hex << word);
        const uint32_t victim = victim_at(1, 2, 3);
        wr32(victim + kLastAttacker, word);
        hit(victim, message(word));
        EXPECT_TRUE(handled(victim));
        EXPECT_EQ(coop_p2hit_i, 0u);
        EXPECT_EQ(coop_depth & 1, 0);
    }
}

// The enemy attack update: an enemy whose brain hunts the twin tests its
// boxes in the extra player's context; any other target, or the switch,
// leaves player 1's.
TEST_F(CharacterHits, TheEnemyAttackUpdateRunsInTheTwinsContextWhenHeIsHunted) {
    struct Case {
        const char* name;
        bool hunts_twin, no_swap;
        bool in_his_context;
    };
    const Case kCases[] = {
        {"hunts the twin", true, false, true},
        {"hunts player 1", false, false, false},
        {"hunts the twin, switch set", true, true, false},
    };
    for (const Case& k : kCases) {
        SCOPED_TRACE(k.name);
        set_switch("MK_COOP_NOENEMYBOXSWAP", k.no_swap ? "1" : nullptr);
        character_hits_reset_for_tests();  // the switch is read once per slot
        // The update's callees: its frame and the target table, no area asked.
        uint32_t player_seen = 0;
        FakeFn enter(0x000E6080, 0), frame(0x000E60B0, 0), start(0x000C78B0, 4), table(0x0005CC70, 4);
        FakeFn area(0x0005C940, 0), bit(0x00055C70, 4), leave(0x000E6AC0, 0);
        enter.body([&](const FakeCall&) { player_seen = rd32(kPlayer); });
        table.returns_eax(guest_ram(0x40));
        area.returns_eax(0);
        const uint32_t brain = rd32(enemy + 0x494);
        wr32(brain + 0x98, k.hunts_twin ? p2 : p1);
        const uint32_t record = guest_ram(0x40);
        wr32(record + 8, enemy);
        const int sp = coop_slot_sp;
        GuestCall(0x000BAD10).ecx(0x0043C5E8).args({record}).ra(kRa).pops(4).result(Result::None).run();
        EXPECT_EQ(enter.count(), 1u);
        EXPECT_EQ(player_seen, k.in_his_context ? p2 : p1);
        EXPECT_EQ(rd32(kPlayer), p1);
        EXPECT_EQ(coop_depth & 1, 0);
        EXPECT_EQ(coop_slot_sp, sp);
    }
}

// The drop lines keep their budgets: the copy's line for the first ten and
// every fiftieth; the own-weapon line ten times.
TEST_F(CharacterHits, DropLinesKeepTheirBudgets) {
    const uint32_t villager = victim_at(1, 1, 23), copy = victim_at(8, 8, 3);
    coop_oc[0] = {enemy, copy, 0, 0, 0, 0, 0, 0, {0, 0}};
    coop_noc = 1;
    LogLines log;
    for (int i = 0; i < 50; i++) hit(villager, message(copy));
    for (int i = 0; i < 11; i++) hit(p1, message(weapon_of(p1)));
    const std::string text = log.text();
    EXPECT_EQ(count_of(text, "[COOPCLONE] copy's hit on "), 11u);
    EXPECT_NE(text.find("dropped (50 so far)"), std::string::npos);
    EXPECT_EQ(text.find("dropped (11 so far)"), std::string::npos);
    EXPECT_EQ(count_of(text, "[VS] P1's own weapon "), 10u);
    EXPECT_FALSE(handled(villager));
    EXPECT_FALSE(handled(p1));
}

// His hits in his context are counted; the line comes at the first and
// every 64th.
TEST_F(CharacterHits, HisContextLineComesEverySixtyFourthHit) {
    LogLines log;
    for (int i = 0; i < 65; i++) hit(enemy, message(p2));
    const std::string text = log.text();
    EXPECT_EQ(count_of(text, "[COOPEXP] hits by player 2 handled in his context: "), 2u);
    EXPECT_NE(text.find("[COOPEXP] hits by player 2 handled in his context: 65 (victim " + hex_word(enemy)),
              std::string::npos);
}

// The switched lines: each only with its switch, and the hit-log level 1
// only for his hits.
TEST_F(CharacterHits, SwitchedLinesFollowTheirSwitches) {
    struct Case {
        const char* name;
        const char* value;
        bool his;          // the hit is player 2's
        const char* line;  // what it writes, null nothing
    };
    const Case kCases[] = {
        {"MK_COOP_HITSRCLOG", "1", true, "[HITSRC] t "},
        {"MK_COOP_HITSRCLOG", "1", true, "[HITAFT] t "},
        {"MK_COOP_HITLOG", "1", true, "[HITLOG] t "},
        {"MK_COOP_HITLOG", "1", false, nullptr},
        {"MK_COOP_HITLOG", "2", false, "[HITLOG] t "},
        {"MK_COOP_TROLLLOG", "1", false, "[TROLLHIT] state "},
        {"MK_COOP_TROLLDIFF", "1", false, nullptr},
    };
    named(enemy, "trollBoss_a");
    for (const Case& k : kCases) {
        SCOPED_TRACE(testing::Message() << k.name << "=" << k.value << (k.his ? " his" : ""));
        set_switch(k.name, k.value);
        character_hits_reset_for_tests();  // the hit-log level is read once per slot
        LogLines log;
        hit(enemy, message(k.his ? p2 : p1));
        const std::string text = log.text();
        if (k.line) EXPECT_NE(text.find(k.line), std::string::npos) << text;
        else EXPECT_EQ(text.find("[HIT"), std::string::npos) << text;
        set_switch(k.name, nullptr);
    }
}

// The prop line: a hit on a weapon object with its health, the message's
// words, the source's label (empty for a word that is no object), the
// return address of the hit call and the game's player word; nothing for a
// character victim or without the switch.
TEST_F(CharacterHits, ThePropLineShowsAHitOnAWeaponObject) {
    const uint32_t prop = named(victim_at(3, 3, 7), "Barrel");
    wr32(prop, kWeaponClass);
    wr32(prop + kHealth, 44);
    const uint32_t bow = named(weapon_of(p2), "Bow");
    const uint32_t m = message(bow), stray = message(0x88000000u);
    for (const uint32_t at : {m, stray}) {
        wr32(at + 0xC, 0x0C0C0C0Cu);
        wr32(at + 0x10, 0x10101010u);
    }
    {
        LogLines log;
        hit(prop, m);
        hit(enemy, m);
        EXPECT_EQ(log.text().find("[PROPHIT]"), std::string::npos) << "no switch, no line";
    }
    set_switch("MK_COOP_PROPHITLOG", "1");
    LogLines log;
    hit(prop, m);
    hit(prop, stray);
    hit(enemy, m);
    const std::string text = log.text();
    const std::string head = "[PROPHIT] on " + hex_word(prop) + " 'Barrel' hp 44: msg ";
    EXPECT_NE(text.find(head + hex_word(m) + " type 00000103 src " + hex_word(bow) +
                        " 'Bow' +C 0C0C0C0C +10 10101010 | ret 085E21 player " + hex_word(p1) + "\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(head + hex_word(stray) + " type 00000103 src 88000000 '' +C 0C0C0C0C +10 10101010 | ret "
                                                   "085E21 player " +
                        hex_word(p1) + "\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(count_of(text, "[PROPHIT]"), 2u) << "a character victim has none";
}

// Each budget: the hit that writes the last line of it, then one that
// writes none. The lines carry the co-op clock, which names the hit.
TEST_F(CharacterHits, TheSourceAfterAndHitLogLinesKeepTheirBudgets) {
    struct Case {
        const char* name;
        const char* value;
        const char* tag;
        uint32_t budget;
    };
    const Case kCases[] = {
        {"MK_COOP_HITSRCLOG", "1", "[HITSRC] t ", 120},
        {"MK_COOP_HITSRCLOG", "1", "[HITAFT] t ", 150},
        {"MK_COOP_HITLOG", "2", "[HITLOG] t ", 400},
    };
    for (const Case& k : kCases) {
        SCOPED_TRACE(k.tag);
        set_switch(k.name, k.value);
        coop_reset_for_tests();  // the per-player line counters back to 0
        reset_combat_for_tests();
        set_coop_mode(3);
        set_players(2);
        coop_first_char = p1;
        wr32(kPlayer, p1);
        take_by_hand(0, p2);
        LogLines log;
        std::string last, next;
        for (uint32_t i = 1; i <= k.budget + 1; i++) {
            now() = 100000 + 10 * i;
            const std::string t = std::to_string(coop_now());
            if (i == k.budget) last = std::string(k.tag) + t + " ";
            if (i == k.budget + 1) next = std::string(k.tag) + t + " ";
            hit(enemy, message(p2));
        }
        const std::string text = log.text();
        EXPECT_EQ(count_of(text, k.tag), k.budget);
        EXPECT_NE(text.find(last), std::string::npos) << "the last line of the budget";
        EXPECT_EQ(text.find(next), std::string::npos) << "the next hit writes none";
        set_switch(k.name, nullptr);
    }
}

// The switch alone: player 2's hit is applied in player 1's context (the
// game's player word is player 1's during the handler), still as his hit
// (his ring record, his last damage). It is read once per slot: unset, it
// holds until the slot reads it again.
TEST_F(CharacterHits, NoHitSwapAppliesHisHitsInPlayerOnesContext) {
    set_switch("MK_COOP_NOHITSWAP", "1");
    // Asked while the message's attacker word is the game's player word, the
    // special-mode query shows that word.
    SpecialModeWatch special(enemy);
    hit(enemy, message(weapon_of(p2), p1));
    EXPECT_EQ(special.count(), 1u);
    EXPECT_EQ(special.player_seen, p1);
    EXPECT_EQ(coop_p2hit_i, 1u);
    EXPECT_EQ(coop_lastdmg[0].character, enemy);
    EXPECT_EQ(coop_lastdmg[0].player, 2);

    set_switch("MK_COOP_NOHITSWAP", nullptr);
    special.player_seen = 0;
    hit(enemy, message(weapon_of(p2), p1));
    EXPECT_EQ(special.count(), 2u) << "the slot's cache holds";
    EXPECT_EQ(special.player_seen, p1);

    character_hits_reset_for_tests();
    special.player_seen = 0;
    hit(enemy, message(weapon_of(p2), p2));
    EXPECT_EQ(special.count(), 3u);
    EXPECT_EQ(special.player_seen, p2) << "read again: his context";
    EXPECT_EQ(rd32(kPlayer), p1);
    EXPECT_EQ(coop_depth & 1, 0);
}

// A troll's hit with both troll switches: the words the handler changed.
TEST_F(CharacterHits, TheTrollDifferenceNamesTheChangedWords) {
    named(enemy, "TROLLBOSS");
    set_switch("MK_COOP_TROLLLOG", "1");
    set_switch("MK_COOP_TROLLDIFF", "1");
    LogLines log;
    hit(enemy, message(p1));
    const std::string text = log.text();
    EXPECT_NE(text.find("[TROLLDIFF] hit from P1 "), std::string::npos) << text;
    EXPECT_NE(text.find(" +470 00000000->13572468"), std::string::npos) << text;
    EXPECT_EQ(count_of(text, "[TROLLHIT] "), 1u);
}

// The stack lines: code words above the hit call (the return address first).
TEST_F(CharacterHits, StackLinesListTheCodeWordsAboveTheCall) {
    set_switch("MK_COOP_PROJSTACK", "1");
    set_switch("MK_VS_FARHITLOG", "1");
    set_versus_on(1);
    const uint32_t arrow = named(weapon_of(p2), "dynamicProjectile7");
    coop_proj_mark = 0x104;
    coop_proj_cur = arrow;
    LogLines log;
    hit(p1, message(arrow));
    const std::string text = log.text();
    EXPECT_NE(text.find("[PROJSTACK] marks 104 (bits: "), std::string::npos) << text;
    EXPECT_NE(text.find("projectile in update " + hex_word(arrow) + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[PROJSTACK] dynamicProjectile7 (vtable 00174980) hits " + hex_word(p1)), std::string::npos);
    EXPECT_NE(text.find(" | stack: +0:085E21"), std::string::npos) << text;
    EXPECT_NE(text.find("[VSFAR] hit on P1, 5.0 apart: msg "), std::string::npos) << text;
    EXPECT_NE(text.find("| stack: 085E21"), std::string::npos) << text;
}

// A shot's hit message fills in the victim's waiting damage check with its
// damage and the health before the handler; other messages leave it waiting.
TEST_F(CharacterHits, AHitMessageFillsInTheWaitingDamageCheck) {
    coop_pdmg[0] = {enemy, p2, 0, -1, 0};
    hit(enemy, message(p1, 0, 0x3));
    EXPECT_EQ(coop_pdmg[0].damage, -1);
    wr32(enemy + kHealth, 77);
    hit(enemy, message(p1));
    EXPECT_EQ(coop_pdmg[0].damage, 30);
    EXPECT_EQ(coop_pdmg[0].health, 77);
    coop_pdmg[0] = {};
}

}  // namespace VAVODO_TEST_FILE
