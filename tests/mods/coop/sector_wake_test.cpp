// The sector wake around a frozen player, the all-sectors switch, the boss
// health share and the mirrors that keep the twin active and drawn.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "coop_test.h"
#include "mods/coop/coop_place.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "support/fake_fn.h"
#include "support/log_lines.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// kWorld and kSectorTable hold guest addresses, and kSectorFlag is a byte beside the table word. A
// wake swaps the table for the co-op's own array, sets the flag to 1 and later puts both back.
constexpr uint32_t kWorld = 0x003C35A0, kSectorTable = 0x003C35CC, kSectorFlag = 0x003C35C8;
constexpr uint32_t kFlags = 0x110, kHealth = 0x2FC, kName = 0x18;
// Bit 0x1000 is active and 0x8000 is seen by the drawing. A character with the first and without
// the second counts as frozen.
constexpr uint32_t kAwake = 0x9000;   // active and seen by the drawing
constexpr uint32_t kFrozen = 0x1000;  // active alone
constexpr uint32_t kStepMs = 10;

// Plants a world of 12 sectors, a game table and two players 25 apart, of whom player 2 is frozen,
// so that the first call of the wake starts one. Whether a wake is on is read from the table word.
class CoopWake : public CoopTest {
protected:
    void SetUp() override {
        CoopTest::SetUp();
        set_coop_mode(3);
        world_ = guest_ram(0x200);
        wr32(world_ + 0x10, 12);  // sectors
        wr32(world_ + 0x14, 0x80001234);
        wr32(kWorld, world_);
        game_table_ = guest_ram(0x40);
        wr32(kSectorTable, game_table_);
        // A value other than the 1 that the wake writes, so that putting the flag back can be told
        // from leaving it alone.
        wr8(kSectorFlag, 2);
        p1_ = plant_character(0, 0, 1);
        p2_ = plant_character(25, 0, 1);
        coop_first_char = p1_;
        wr32(kPlayer, p1_);
        take_by_hand(0, p2_);
        wr32(p1_ + kFlags, kAwake);
        wr32(p2_ + kFlags, kFrozen);
    }
    // Calls of the wake every kStepMs for `ms`; the ms at which the sector
    // table first became the co-op's (-1 never) and the last one it was.
    struct Seen {
        int64_t first_ours = -1, last_ours = -1;
    };
    // The clock moves after each call, so run(1500) makes its last call at 1490 and leaves the
    // clock at 1500. The tests below depend on this when they check both sides of a limit.
    Seen run(uint32_t ms, uint32_t from = 0) {
        Seen s;
        for (uint32_t t = 0; t < ms; t += kStepMs) {
            coop_sector_wake();
            if (rd32(kSectorTable) != game_table_) {
                if (s.first_ours < 0) s.first_ours = from + t;
                s.last_ours = from + t;
            }
            now() += kStepMs;
        }
        return s;
    }
    // Any address but the game's counts as the co-op's, so a test that changes the table word
    // itself must compare directly.
    bool ours() const { return rd32(kSectorTable) != game_table_; }
    uint32_t world_ = 0, game_table_ = 0, p1_ = 0, p2_ = 0;
};

// The first wake runs from 0 to 1500 and the second starts at 4500. Its end would be due at 6000,
// just after the last call at 5990, so the log holds two starts but one end.
TEST_F(CoopWake, AFrozenPlayerNearWakesEverySectorForOneAndAHalfSecondsThenWaitsThree) {
    LogLines log;
    const Seen s = run(6000);
    // The wake at 0 ends at 1500 with the game's table back; the next starts
    // 3 s after that end.
    EXPECT_EQ(s.first_ours, 0);
    EXPECT_EQ(s.last_ours, 5990);
    const std::string& text = log.text();
    const std::string start = "[COOPWAKE] player 2 frozen 25.0 from the other: every sector for a moment (+110 "
                              "00001000, array " + hex_word(game_table_) + " flag 2)\n";
    // The array and flag printed are the game's, taken before the swap. Both starts must show the
    // same pair, which proves that the first end put them back.
    EXPECT_EQ(count_of(text, start), 2u) << text;
    EXPECT_EQ(count_of(text, "[COOPWAKE] sectors back after 1500 ms: player 2 +110 00001000, player 1 00009000\n"), 1u)
        << text;
    EXPECT_EQ(count_of(text, "[COOPWAKE]"), 3u);
}

// Walks both limits: still awake at 1490, back at 1500, still waiting at 4490 and awake again at
// 4500.
TEST_F(CoopWake, TheGameTableAndFlagComeBackAtTheEnd) {
    run(1500);
    EXPECT_TRUE(ours());
    EXPECT_EQ(rd8(kSectorFlag), 1u);
    run(10);
    EXPECT_EQ(rd32(kSectorTable), game_table_);
    EXPECT_EQ(rd8(kSectorFlag), 2u);
    // Nothing during the three seconds after, a wake again at their end.
    run(2990);
    EXPECT_FALSE(ours());
    run(10);
    EXPECT_TRUE(ours());
}

// If the time of the last wake were an unset zero compared as signed, a clock past 2^31 would give
// a negative gap and hold the first wake back.
TEST_F(CoopWake, TheFirstWakeWhateverTheClockReads) {
    // A clock past 2^31 ms: the first wake is not held back by an unset gap.
    now() = 0x90000000u;
    run(10);
    EXPECT_TRUE(ours());
    run(1500);
    EXPECT_FALSE(ours());
    run(2990);
    EXPECT_FALSE(ours());
    run(10);
    EXPECT_TRUE(ours());
}

TEST_F(CoopWake, TheWakeEndsWhenNobodyIsFrozenOrACutsceneBegins) {
    struct Case {
        const char* what;
        bool scene;
        const char* line;
    } cases[] = {
        {"player 2 awake", false, "[COOPWAKE] sectors back after 500 ms: player 2 +110 00009000, player 1 00009000\n"},
        {"a cutscene", true, "[COOPWAKE] sectors back after 500 ms: player 2 +110 00001000, player 1 00009000\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        wr32(kSectorTable, game_table_);
        wr32(p2_ + kFlags, kFrozen);
        // Clears what the slot remembers of the previous case's wake, so the three-second wait
        // does not carry over. The slot loses its player as well, who is therefore taken over
        // again.
        coop_slot_fresh(0);
        take_by_hand(0, p2_);
        set_in_scene(false);
        run(500);
        ASSERT_TRUE(ours());
        if (k.scene)
            set_in_scene(true);
        else
            wr32(p2_ + kFlags, kAwake);
        LogLines log;
        // The calls ran from 0 to 490 and the clock stands at 500, so this call ends the wake a
        // full second early and logs 500 ms.
        coop_sector_wake();
        EXPECT_EQ(rd32(kSectorTable), game_table_);
        EXPECT_TRUE(log.has(k.line)) << log.text();
        now() += 5000;
    }
}

// Exactly one of the two players must be frozen, and they must be less than 30 apart. The flags
// pass when the bits 0x1000, 0x2000 and 0x8000 together read 0x1000: 0x5000 and 0x1800 do, 0x3000
// and 0x9000 do not.
TEST_F(CoopWake, WhoIsFrozenTheReachAndWhatStopsAStart) {
    struct Case {
        const char* what;
        float x;  // player 2's
        uint32_t p1_flags, p2_flags;
        int down1, down2;
        bool scene;
        const char* off;
        bool wakes;
    } cases[] = {
        {"player 2 frozen at 25", 25, kAwake, kFrozen, 0, 0, false, nullptr, true},
        {"player 1 frozen", 25, kFrozen, kAwake, 0, 0, false, nullptr, true},
        {"at 29.9", 29.9f, kAwake, kFrozen, 0, 0, false, nullptr, true},
        {"at 30", 30, kAwake, kFrozen, 0, 0, false, nullptr, false},
        {"at 31", 31, kAwake, kFrozen, 0, 0, false, nullptr, false},
        {"both frozen", 25, kFrozen, kFrozen, 0, 0, false, nullptr, false},
        {"neither", 25, kAwake, kAwake, 0, 0, false, nullptr, false},
        // Each bit of the frozen test alone beside the active bit.
        {"0x2000 with active", 25, kAwake, 0x3000, 0, 0, false, nullptr, false},
        {"0x8000 with active", 25, kAwake, 0x9000, 0, 0, false, nullptr, false},
        {"not active", 25, kAwake, 0x0000, 0, 0, false, nullptr, false},
        {"0x4000 with active is still frozen", 25, kAwake, 0x5000, 0, 0, false, nullptr, true},
        {"0x800 with active is still frozen", 25, kAwake, 0x1800, 0, 0, false, nullptr, true},
        {"player 1 down", 25, kAwake, kFrozen, 1, 0, false, nullptr, false},
        {"player 2 down", 25, kAwake, kFrozen, 0, 1, false, nullptr, false},
        {"a cutscene", 25, kAwake, kFrozen, 0, 0, true, nullptr, false},
        {"MK_COOP_NOWAKE", 25, kAwake, kFrozen, 0, 0, false, "MK_COOP_NOWAKE", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Every case needs a slot without a past, since a wake in one case would otherwise make
        // the next one wait and look like a refusal.
        coop_slot_fresh(0);
        take_by_hand(0, p2_);
        wr32(kSectorTable, game_table_);
        // The x position, the one coordinate in which the two players differ; player 1 stands at
        // 0, so it is also the distance.
        wrf(p2_ + 0xF0, k.x);
        wr32(p1_ + kFlags, k.p1_flags);
        wr32(p2_ + kFlags, k.p2_flags);
        coop_down[0] = k.down1;
        coop_down[1] = k.down2;
        set_in_scene(k.scene);
        if (k.off) set_switch(k.off, "1");
        coop_sector_wake();
        EXPECT_EQ(ours(), k.wakes);
        if (k.off) set_switch(k.off, nullptr);
        coop_down[0] = coop_down[1] = 0;
    }
}

TEST_F(CoopWake, OnlyInCloneModeOutsideVersusWithBothPlayers) {
    struct Case {
        const char* what;
        int mode;
        int versus;
        bool p1, p2;
    } cases[] = {
        {"clone", 3, 0, true, true},      {"mode 1", 1, 0, true, true},       {"ally", 2, 0, true, true},
        {"versus", 3, 1, true, true},     {"no player 1", 3, 0, false, true}, {"no player 2", 3, 0, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        set_coop_mode(k.mode);
        set_versus_on(k.versus);
        coop_slot_fresh(0);
        if (k.p2) take_by_hand(0, p2_);
        wr32(kPlayer, k.p1 ? p1_ : 0);
        wr32(kSectorTable, game_table_);
        coop_sector_wake();
        // The expected result is worked out from the conditions themselves, so a new row needs no
        // column for it.
        EXPECT_EQ(ours(), k.mode == 3 && !k.versus && k.p1 && k.p2);
    }
}

// Slot 0 is player 2 and slot 1 is player 3, both frozen and within 30 of player 1. If the second
// wake took the first one's array for the game's table, its end would leave that array in the word
// for good.
TEST_F(CoopWake, TwoExtraPlayersWakingTogetherLeaveTheGameTableInTheEnd) {
    set_players(3);
    const uint32_t p3 = plant_character(-20, 0, 1);
    wr32(p3 + kFlags, kFrozen);
    take_by_hand(1, p3);
    for (uint32_t t = 0; t < 1600; t += kStepMs) {
        for (int slot : {0, 1}) {
            // Selects the slot whose player the next call works for; the loop goes back to slot 0
            // so that the rest of the test sees player 2.
            coop_slot_set(slot);
            coop_sector_wake();
        }
        coop_slot_set(0);
        // Both wake at the same frame and end at the same frame: the second
        // must not keep the first one's array as the game's.
        now() += kStepMs;
    }
    EXPECT_EQ(rd32(kSectorTable), game_table_);
    EXPECT_EQ(rd8(kSectorFlag), 2u);
}

// A wake remembers the table it replaced, which belongs to its own level. Writing it back after a
// level change would put the old level's array into the new world, so the wake is dropped without
// a log line.
TEST_F(CoopWake, AWakeTheLevelEndedIsForgottenNotWrittenBack) {
    run(500);
    ASSERT_TRUE(ours());
    // A new level with its own table; player 2 awake there.
    coop_level_n += 1;
    const uint32_t new_table = guest_ram(0x40);
    wr32(kSectorTable, new_table);
    wr32(p2_ + kFlags, kAwake);
    LogLines log;
    coop_sector_wake();
    EXPECT_EQ(rd32(kSectorTable), new_table);
    EXPECT_EQ(count_of(log.text(), "[COOPWAKE]"), 0u) << log.text();
}

// The switch puts the co-op's array in without anyone being frozen and without player 1, but it
// needs a world whose word at +0x14 is not zero.
TEST_F(CoopWake, EverySectorSwitchNeedsTheWorldsPortals) {
    wr32(p2_ + kFlags, kAwake);  // no wake
    struct Case {
        const char* what;
        bool world;
        uint32_t portals;
        bool player1;
        bool all;
    } cases[] = {
        {"portals", true, 0x80001234, true, true},
        {"without player 1", true, 0x80001234, false, true},
        {"no portals", true, 0, true, false},
        {"no world", false, 0x80001234, true, false},
    };
    set_switch("MK_COOP_ALLSECTORS", "1");
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        wr32(kWorld, k.world ? world_ : 0);
        wr32(world_ + 0x14, k.portals);
        wr32(kPlayer, k.player1 ? p1_ : 0);
        wr32(kSectorTable, game_table_);
        coop_sector_wake();
        EXPECT_EQ(ours(), k.all);
    }
    // Not without the switch.
    set_switch("MK_COOP_ALLSECTORS", nullptr);
    wr32(kWorld, world_);
    wr32(world_ + 0x14, 0x80001234);
    coop_sector_wake();
    EXPECT_FALSE(ours());
}

// --- the boss health share ---

class CoopBossShare : public CoopTest {
protected:
    // Difficulty 2 and a second player are what the share needs to act; each test plants its own
    // bosses.
    void SetUp() override {
        CoopTest::SetUp();
        set_coop_mode(3);
        set_switch("MK_COOP_DIFFICULTY", "2");
        take_by_hand(0, plant_character(5, 0, 1));
    }
    // A hero-class character named `name` in the co-op character list.
    uint32_t boss(const char* name, int32_t health = 100) {
        character_plan plan;
        plan.health = plan.maximum = health;
        const uint32_t b = plant_character(plan);
        const uint32_t text = guest_ram(0x40);
        // The closing zero is not copied: the name ends at the first untouched byte of the block,
        // so it has to be shorter than 0x40.
        for (uint32_t i = 0; name[i]; i++) wr8(text + i, static_cast<uint8_t>(name[i]));
        wr32(b + kName, text);
        // Appends without checking for room, so the list must hold fewer than kCoopChars entries
        // at the call.
        coop_chars[coop_nchars++] = b;
        return b;
    }
    // Read as signed, because a killing blow can take the health below zero.
    static int32_t health(uint32_t b) { return static_cast<int32_t>(rd32(b + kHealth)); }
    static void hit(uint32_t b, int32_t blow) { wr32(b + kHealth, static_cast<uint32_t>(health(b) - blow)); }
};

TEST_F(CoopBossShare, AQuarterOfEveryBlowBackWithTheRemainderCarried) {
    const uint32_t b = boss("DeepcoilObj");
    // The first call only notes the health. A blow is the drop between two calls, so one struck
    // before this call would go unnoticed.
    coop_boss_share();  // seen
    LogLines log;
    hit(b, 10);
    coop_boss_share();
    EXPECT_EQ(health(b), 92) << "10 + 0: 2 back, 2 carried";
    hit(b, 10);
    coop_boss_share();
    EXPECT_EQ(health(b), 85) << "10 + 2: 3 back, 0 carried";
    // The health noted is the one after the giving back; otherwise this call would take the 3
    // points returned for a change of its own.
    coop_boss_share();
    EXPECT_EQ(health(b), 85) << "no blow, nothing back";
    EXPECT_TRUE(log.has("[COOPBOSS] DeepcoilObj: blow 10, 2 given back (health 92)\n")) << log.text();
    EXPECT_TRUE(log.has("[COOPBOSS] DeepcoilObj: blow 10, 3 given back (health 85)\n")) << log.text();
}

// The share acts from difficulty 2 up, in clone mode, outside versus. 92 is 100 - 10 + 2, and 90
// is the whole blow kept.
TEST_F(CoopBossShare, DifficultyAndSwitches) {
    struct Case {
        const char* what;
        const char* difficulty;
        int mode;
        int versus;
        const char* off;
        int32_t after;  // health after a blow of 10 from 100
    } cases[] = {
        {"difficulty 1", "1", 3, 0, nullptr, 90},
        {"difficulty 2", "2", 3, 0, nullptr, 92},
        {"difficulty 3", "3", 3, 0, nullptr, 92},
        {"difficulty 0", "0", 3, 0, nullptr, 90},
        {"mode 1", "2", 1, 0, nullptr, 90},
        {"versus", "2", 3, 1, nullptr, 90},
        {"MK_COOP_NOBOSSHP", "2", 3, 0, "MK_COOP_NOBOSSHP", 90},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Also empties the character list and the table of bosses, so each case works with one new
        // boss and nothing carried.
        coop_reset_for_tests();
        set_coop_mode(k.mode);
        set_switch("MK_COOP_DIFFICULTY", k.difficulty);
        set_versus_on(k.versus);
        if (k.off) set_switch(k.off, "1");
        take_by_hand(0, plant_character(5, 0, 1));
        const uint32_t b = boss("DeepcoilObj");
        coop_boss_share();
        hit(b, 10);
        coop_boss_share();
        EXPECT_EQ(health(b), k.after);
        if (k.off) set_switch(k.off, nullptr);
    }
}

// Health at or below zero gets nothing back, or a boss could return from the dead: a quarter of
// 100 would lift him from 0 to 25.
TEST_F(CoopBossShare, AKillingBlowIsNotSoftened) {
    struct Case {
        int32_t blow;
        int32_t after;
    } cases[] = {{100, 0}, {105, -5}, {99, 25}};  // 99 leaves 1: 24 back
    for (const Case& k : cases) {
        SCOPED_TRACE(k.blow);
        coop_reset_for_tests();
        take_by_hand(0, plant_character(5, 0, 1));
        const uint32_t b = boss("DeepcoilObj");
        coop_boss_share();
        hit(b, k.blow);
        coop_boss_share();
        EXPECT_EQ(health(b), k.after);
    }
}

// The name is matched in part, so BigGroskKing counts, and MK_COOP_GROSKOWN takes out the Grosk
// names but not DeepcoilObj. A matching name on a character that is not of the hero class does not
// share.
TEST_F(CoopBossShare, WhichCharactersAreBosses) {
    struct Case {
        const char* name;
        const char* own;  // MK_COOP_GROSKOWN
        uint32_t cls;
        bool shares;
    } cases[] = {
        {"DeepcoilObj", nullptr, kHeroClass, true},
        {"DeepcoilObj", "1", kHeroClass, true},
        {"Grosk01", nullptr, kHeroClass, true},
        {"BigGroskKing", nullptr, kHeroClass, true},
        {"Grosk01", "1", kHeroClass, false},
        {"TrollBoss", nullptr, kHeroClass, false},
        {"Tentacle", nullptr, kHeroClass, false},
        {"Goblin", nullptr, kHeroClass, false},
        {"Grosk01", nullptr, kWeaponClass, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.name) + (k.own ? " owned" : ""));
        coop_reset_for_tests();
        set_coop_mode(3);
        set_switch("MK_COOP_DIFFICULTY", "2");
        if (k.own) set_switch("MK_COOP_GROSKOWN", k.own);
        take_by_hand(0, plant_character(5, 0, 1));
        const uint32_t b = boss(k.name);
        // The class is the first word of the character, so overwriting it after planting turns the
        // hero into a weapon that still has a boss's name.
        wr32(b, k.cls);
        coop_boss_share();
        hit(b, 10);
        coop_boss_share();
        EXPECT_EQ(health(b), k.shares ? 92 : 90);
        if (k.own) set_switch("MK_COOP_GROSKOWN", nullptr);
    }
}

// The table has room for four bosses. One that finds no row is left alone instead of pushing
// another out, which would lose that one's noted health and remainder.
TEST_F(CoopBossShare, FourRowsAndTheFifthBossKeepsEveryBlow) {
    uint32_t b[5];
    for (uint32_t& x : b) x = boss("DeepcoilObj");
    coop_boss_share();
    for (uint32_t x : b) hit(x, 10);
    coop_boss_share();
    for (int i = 0; i < 4; i++) EXPECT_EQ(health(b[i]), 92) << i;
    EXPECT_EQ(health(b[4]), 90);
}

TEST_F(CoopBossShare, TheCharacterListBound) {
    // The list's last entry is walked; a count past the list is held to it.
    for (int i = 0; i < kCoopChars - 1; i++) coop_chars[i] = 0;
    // Leaves exactly one place, so boss() puts the new character into the last entry of the list.
    // The zero entries before it must be stepped over.
    coop_nchars = kCoopChars - 1;
    const uint32_t b = boss("DeepcoilObj");
    ASSERT_EQ(coop_nchars, kCoopChars);
    // A count past the end must neither read beyond the list nor stop the last entry from being
    // handled.
    coop_nchars = kCoopChars + 40;
    coop_boss_share();
    hit(b, 10);
    coop_boss_share();
    EXPECT_EQ(health(b), 92);
}

// A row that outlived the level would still carry 2, and the next blow of 10 would give (10 + 2) /
// 4 = 3 back and end at 93 instead of 92.
TEST_F(CoopBossShare, ANewLevelStartsTheTableAgain) {
    const uint32_t b = boss("DeepcoilObj");
    coop_boss_share();
    hit(b, 10);
    coop_boss_share();  // 92, 2 carried
    coop_level_n += 1;
    wr32(b + kHealth, 100);  // the same record, the new level's boss
    coop_boss_share();
    EXPECT_EQ(health(b), 100);
    hit(b, 10);
    coop_boss_share();
    EXPECT_EQ(health(b), 92) << "nothing carried from the last level";
}

// The share runs once per slot in a frame. If each slot noted the health for itself, the second
// would see a drop from 100 to 92 and give 2 more back, ending at 94.
TEST_F(CoopBossShare, AnotherExtraPlayerFindsTheBlowAlreadyShared) {
    set_players(3);
    take_by_hand(1, plant_character(7, 0, 1));
    const uint32_t b = boss("DeepcoilObj");
    auto both = [] {
        for (int slot : {0, 1}) {
            coop_slot_set(slot);
            coop_boss_share();
        }
        coop_slot_set(0);
    };
    both();
    hit(b, 10);
    both();
    EXPECT_EQ(health(b), 92);
}

// A blow of 4 gives exactly 1 back with no remainder, so all 45 blows are shared and would be
// logged. The health of 1000 keeps the boss alive throughout.
TEST_F(CoopBossShare, FortyLinesPerSlot) {
    const uint32_t b = boss("DeepcoilObj", 1000);
    coop_boss_share();
    LogLines log;
    for (int i = 0; i < 45; i++) {
        hit(b, 4);
        coop_boss_share();
    }
    EXPECT_EQ(count_of(log.text(), "[COOPBOSS]"), 40u);
}

TEST_F(CoopBossShare, TheTestBlowEveryTwoSecondsAfterTheTakeOver) {
    set_switch("MK_COOP_TESTBOSSHIT", "1");
    // The first test blow is timed from the take-over, so that stamp is set to the start of the
    // loop.
    coop_p2_t0 = static_cast<uint32_t>(now());
    const uint32_t b = boss("DeepcoilObj", 100);
    std::vector<std::pair<uint32_t, int32_t>> seen;  // ms, health after
    for (uint32_t t = 0; t <= 6000; t += 100) {
        // The blow and the giving back happen within one call, so the change seen is already the
        // sum of both: 100 - 35 + 8 = 73, then 73 - 35 + 9 = 47.
        const int32_t before = health(b);
        coop_boss_share();
        if (health(b) != before) seen.push_back({t, health(b)});
        now() += 100;
    }
    // 35 off at 2100 (8 back, 3 carried), at 4200 (35 + 3: 9 back, 2
    // carried), and no more below 36.
    const std::vector<std::pair<uint32_t, int32_t>> expected = {{2100, 73}, {4200, 47}};
    EXPECT_EQ(seen, expected);
}

TEST_F(CoopBossShare, TheTestBlowNeedsThirtySixAndATakeOver) {
    set_switch("MK_COOP_TESTBOSSHIT", "1");
    struct Case {
        int32_t health;
        bool take_over;
        int32_t after;
    } cases[] = {{36, true, 9}, {35, true, 35}, {100, false, 100}};  // 36: 1 left, 8 back
    for (const Case& k : cases) {
        SCOPED_TRACE(k.health);
        coop_reset_for_tests();
        set_coop_mode(3);
        set_switch("MK_COOP_DIFFICULTY", "2");
        take_by_hand(0, plant_character(5, 0, 1));
        // 2001 ms ago is just past the two seconds that a blow waits for, and a stamp of zero
        // stands for no take-over.
        coop_p2_t0 = k.take_over ? static_cast<uint32_t>(now()) - 2001 : 0;
        const uint32_t b = boss("DeepcoilObj", k.health);
        coop_boss_share();
        // The clock stands still between the two calls, so at most one blow falls, whichever of
        // them deals it.
        coop_boss_share();
        EXPECT_EQ(health(b), k.after);
    }
}

// --- the mirrors ---

class CoopMirrors : public CoopTest {
protected:
    // Player 1 is active (0x1000) and drawn (0x20000) while the twin is neither, so both mirrors
    // have work to do. The twin's 0x400 is an unrelated bit that must survive.
    void SetUp() override {
        CoopTest::SetUp();
        set_coop_mode(3);
        activate_ = std::make_unique<FakeFn>(0, 4);
        // Stands in for the game's own activation: it sets the active bit on the character passed
        // in ecx, so the code under test sees its call take effect.
        activate_->body([](const FakeCall& c) { wr32(c.ecx + kFlags, rd32(c.ecx + kFlags) | 0x1000); });
        FakeVtable(kHeroClass).slot(0x30, *activate_);
        p1_ = plant_character(0, 0, 1);
        twin_ = plant_character(3, 0, 1);
        coop_first_char = p1_;
        wr32(kPlayer, p1_);
        take_by_hand(0, twin_);
        wr32(p1_ + kFlags, 0x21000);
        wr32(twin_ + kFlags, 0x400);
        hand_ = guest_ram(0x200);
        wr32(hand_, kWeaponClass);
    }
    // His weapon in hand 0 (active, not drawn) is drawn with him.
    void arm() {
        // Also clears the drawn bit that an earlier case may have left on the weapon.
        wr32(hand_ + kFlags, 0x1000);
        coop_np2w = 1;
        coop_p2w[0] = hand_;
        coop_p2w_slot[0] = 0;
    }
    bool hand_drawn() const { return (rd32(hand_ + kFlags) & 0x20000) != 0; }
    uint32_t hand_ = 0;
    std::unique_ptr<FakeFn> activate_;
    uint32_t p1_ = 0, twin_ = 0;
};

TEST_F(CoopMirrors, TheTwinIsActivatedAndDrawnLikePlayerOne) {
    arm();
    LogLines log;
    coop_mirrors();
    ASSERT_EQ(activate_->calls.size(), 1u);
    EXPECT_EQ(activate_->calls[0].ecx, twin_);
    EXPECT_EQ(activate_->calls[0].arg(0), 1u);
    // The return address that the called function sees is part of what is checked, along with the
    // object and the argument.
    EXPECT_EQ(activate_->calls[0].ra, 0x000D19A2u);
    // 0x400 was there before, the activation adds 0x1000 and the drawing adds 0x20000.
    EXPECT_EQ(rd32(twin_ + kFlags), 0x21400u);
    EXPECT_TRUE(hand_drawn());
    // The flags are logged between the two steps, so the line shows 00001400, without the drawn
    // bit.
    EXPECT_TRUE(log.has("[COOP2] player 2 was deactivated while player 1 is active: activated (+110 now 00001400)\n"))
        << log.text();
    EXPECT_TRUE(log.has("[COOP2] player 2 not drawn while player 1 is (outside a cutscene): drawn again\n"));
}

// Each mirror copies its own bit from player 1. A cutscene stops the drawing alone, as does
// MK_COOP_NODRAWMIRROR, while MK_COOP_NOACTIVEMIRROR stops both.
TEST_F(CoopMirrors, WhenEachMirrorActs) {
    struct Case {
        const char* what;
        uint32_t p1_flags, twin_flags;
        bool not_twin, other_p1, versus, scene, down, prop, mode1;
        const char* off;
        size_t activated;
        int drawn;
    } cases[] = {
        {"both", 0x21000, 0, false, false, false, false, false, false, false, nullptr, 1, 1},
        {"player 1 active only", 0x01000, 0, false, false, false, false, false, false, false, nullptr, 1, 0},
        {"player 1 drawn only", 0x20000, 0, false, false, false, false, false, false, false, nullptr, 0, 1},
        {"the twin active and drawn", 0x21000, 0x21000, false, false, false, false, false, false, false, nullptr, 0, 0},
        {"mode 1 with a twin", 0x21000, 0, false, false, false, false, false, false, true, nullptr, 1, 1},
        {"not his twin", 0x21000, 0, true, false, false, false, false, false, false, nullptr, 0, 0},
        {"the player word not player 1's", 0x21000, 0, false, true, false, false, false, false, false, nullptr, 0, 0},
        {"versus", 0x21000, 0, false, false, true, false, false, false, false, nullptr, 0, 0},
        {"a cutscene", 0x21000, 0, false, false, false, true, false, false, false, nullptr, 1, 0},
        {"down", 0x21000, 0, false, false, false, false, true, false, false, nullptr, 0, 0},
        {"not a hero character", 0x21000, 0, false, false, false, false, false, true, false, nullptr, 0, 0},
        {"MK_COOP_NOACTIVEMIRROR", 0x21000, 0, false, false, false, false, false, false, false,
         "MK_COOP_NOACTIVEMIRROR", 0, 0},
        {"MK_COOP_NODRAWMIRROR", 0x21000, 0, false, false, false, false, false, false, false, "MK_COOP_NODRAWMIRROR",
         1, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        coop_slot_fresh(0);
        take_by_hand(0, twin_);
        arm();
        activate_->calls.clear();
        set_coop_mode(k.mode1 ? 1 : 3);
        wr32(p1_ + kFlags, k.p1_flags);
        wr32(twin_ + kFlags, k.twin_flags);
        wr32(twin_, k.prop ? kWeaponClass : kHeroClass);
        if (k.not_twin) {
            coop_twin = plant_character(9, 9, 1);
        }
        // A different first character while the player word still holds p1_ makes the two
        // disagree, and then neither mirror acts.
        coop_first_char = k.other_p1 ? plant_character(8, 8, 1) : p1_;
        set_versus_on(k.versus);
        set_in_scene(k.scene);
        coop_down[1] = k.down;
        if (k.off) set_switch(k.off, "1");
        coop_mirrors();
        EXPECT_EQ(activate_->calls.size(), k.activated);
        EXPECT_EQ(hand_drawn(), k.drawn != 0);
        // The twin is drawn either because the mirror did it or because he already was, and in the
        // second case the weapon is left as it is.
        EXPECT_EQ((rd32(twin_ + kFlags) & 0x20000) != 0, k.drawn || (k.twin_flags & 0x20000));
        if (k.off) set_switch(k.off, nullptr);
        coop_down[1] = 0;
        coop_first_char = p1_;
    }
}

TEST_F(CoopMirrors, EachLogAtMostEveryTwoSeconds) {
    LogLines log;
    for (uint32_t t = 0; t <= 4100; t += 100) {
        // Undoes both mirrors before each call, so each of the 42 calls has to act again. The
        // limit holds back the log lines and not the work itself.
        wr32(twin_ + kFlags, 0);
        coop_mirrors();
        now() += 100;
    }
    // At 0, at 2100 (2000 is not more than 2 s) and at 4200 would be next.
    EXPECT_EQ(count_of(log.text(), "[COOP2] player 2 was deactivated"), 2u);
    EXPECT_EQ(count_of(log.text(), "[COOP2] player 2 not drawn"), 2u);
    EXPECT_EQ(activate_->calls.size(), 42u);
}

TEST_F(CoopMirrors, NothingWithoutBothCharacters) {
    wr32(kPlayer, 0);
    // With both words zero they agree with each other, so the comparison of the two would let this
    // through; the zero itself has to be refused.
    coop_first_char = 0;
    coop_mirrors();
    EXPECT_EQ(activate_->calls.size(), 0u);
    coop_first_char = p1_;
    wr32(kPlayer, p1_);
    // Likewise player 2 and his twin are equal here, at zero.
    coop_p2 = coop_twin = 0;
    coop_mirrors();
    EXPECT_EQ(activate_->calls.size(), 0u);
}

}  // namespace VAVODO_TEST_FILE
