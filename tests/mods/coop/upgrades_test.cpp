// Upgrades and moves per player: the current-hero query's swap over the call
// sites, the test grants, the upgrade test per player and in versus, the
// health bonus, the menu items, the upgrade screen's opening and closing,
// the level-end keeps and the online apply.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "coop_test.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_upgrades.h"
#include "mods/heroes/hero_records.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/log_lines.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// These tests plant hero bytes, records and upgrade tables in guest memory, call the game's
// routines through GuestCall with a chosen return address, and read back results, memory and log
// text. The hero byte selects player 1's hero, while coop_depth and the live slot's pick decide
// whether an extra player's hero answers instead. Slot 0 belongs to player 2 and slot 1 to player
// 3, so a test must select a slot before it touches that player's pick, image or screen state, and
// then select the old one again.
constexpr uint32_t kHeroByte = 0x004AB69D;
constexpr uint32_t kHeroIds = 0x000D233C;  // the image's hero id per hero byte
constexpr uint32_t kTables = 0x004AC5B0;
constexpr uint32_t kRecords = 0x004AB598;
constexpr uint32_t kScreen = 0x004AD050;
constexpr uint32_t kMenuList = 0x004B5710, kMenuCount = 0x004B5808;

// Heroes count from 1, and their tables follow the last record directly: record(4) ends at
// 0x004AC600, which is table(1). So table(0) is the last 80 bytes of record(4), and record(5) has
// the same address as table(1).
uint32_t table(uint32_t hero) { return kTables + 80 * hero; }
// Not for hero 0: those 840 bytes from kRecords contain kHeroByte at offset 0x105, so filling them
// would change the current hero.
uint32_t record(uint32_t hero) { return kRecords + 840 * hero; }


// Starts with player 1 on hero 1 and the extra player on hero 3, with no extra player's context
// entered. A test sets coop_depth to 1 to ask as the extra player.
class CoopUpgrades : public CoopTest {
protected:
    void SetUp() override {
        CoopTest::SetUp();
        set_switch("MK_HEROES", "1");  // the extra heroes' shop takes skins 0 to 6
        set_coop_mode(3);
        // Hero byte b's id is 5 - b, not the natural b.
        for (uint32_t b = 1; b <= 4; b++) wr32(kHeroIds + 4 * (b - 1), 5 - b);
        wr8(kHeroByte, 1);
        mk_coop_p2_char_now = "borrik";  // hero 3
    }
    // The current-hero query from call site r.
    static uint32_t current_hero(uint32_t r) {
        // The return address stands for the call site, which is what the query's swap goes by. The
        // routine takes no stack arguments, hence pops(0).
        return GuestCall(0x000D2310).ra(r).pops(0).result(Result::Eax).run().eax;
    }
    // The upgrade test of `t`'s upgrade n from call site 0x00099A93.
    static uint32_t owns(uint32_t t, uint32_t n) {
        // The table's address goes in ecx and the upgrade number on the stack, which the routine
        // pops. Only the low byte is the answer, so the rest of eax is masked off.
        return GuestCall(0x0009CAB0).ecx(t).args({n}).ra(0x00099A93).pops(4).result(Result::Al).run().eax & 0xFF;
    }
};

// --- the current hero per query ---------------------------------------------------------

TEST_F(CoopUpgrades, TheMoveAndHudSitesAskTheExtraPlayersOwnHero) {
    struct Case {
        uint32_t site;
        bool his;
    };
    // Each site that swaps is listed with an address one byte beside it that must not, so a match
    // by range or by a rounded address fails here. The last row is far from them all.
    const Case cases[] = {
        {0x00099B32, false}, {0x00099B33, true},  {0x00099B34, false}, {0x0009C8AE, false}, {0x0009C8AF, true},
        {0x0009C8B0, false}, {0x00099A8F, false}, {0x00099A90, true},  {0x00099AAA, true},  {0x00099AAB, false},
        {0x0009A1EF, false}, {0x0009A1F0, true},  {0x0009A593, true},  {0x0009A594, false}, {0x0009AA8F, false},
        {0x0009AA90, true},  {0x0009B16F, true},  {0x0009B170, false}, {0x0009B4CF, false}, {0x0009B4D0, true},
        {0x0009BE95, true},  {0x0009BE96, false}, {0x0009BFCF, false}, {0x0009BFD0, true},  {0x0009C37D, true},
        {0x0009C37E, false}, {0x000CCA4F, false}, {0x000CCA50, true},  {0x000CCAF7, true},  {0x000CCAF8, false},
        {0x000A0000, false},
    };
    coop_depth = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.site);
        // The ids planted in SetUp tell the heroes apart from their bytes: hero 3 gives 5 - 3 = 2
        // and hero 1 gives 5 - 1 = 4. A query that returned the hero byte itself would give 3 or
        // 1.
        EXPECT_EQ(current_hero(c.site), c.his ? 2u : 4u) << "his hero 3 has id 2, player 1's hero 1 id 4";
        EXPECT_EQ(rd8(kHeroByte), 1u) << "the byte is put back";
    }
}

TEST_F(CoopUpgrades, TheSwapNeedsHisContextHisOwnRetailHeroAndNoSwitch) {
    struct Case {
        const char* name;
        uint8_t depth;
        const char* pick;
        const char* off;
        uint32_t site;
        uint32_t id;
    };
    // The first row swaps, and the following ones each take away one condition. The last two rows
    // show that the HUD's switch stops 0x000CCA50 but not the move site 0x00099B33.
    const Case cases[] = {
        {"his context", 1, "borrik", nullptr, 0x000CCA50, 2},
        {"player 1's context", 0, "borrik", nullptr, 0x00099B33, 4},
        {"no pick", 1, nullptr, nullptr, 0x00099B33, 4},
        {"an extra hero", 1, "seradel", nullptr, 0x00099B33, 4},
        {"player 1's own hero", 1, "caldrin", nullptr, 0x00099B33, 4},
        {"moves off", 1, "borrik", "MK_COOP_NOP2MOVES", 0x00099B33, 4},
        {"the HUD's sites off", 1, "borrik", "MK_COOP_NOP2HPUPG", 0x000CCA50, 4},
        {"moves stay with the HUD's off", 1, "borrik", "MK_COOP_NOP2HPUPG", 0x00099B33, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        coop_depth = c.depth;
        mk_coop_p2_char_now = c.pick;
        if (c.off) set_switch(c.off, "1");
        EXPECT_EQ(current_hero(c.site), c.id);
        EXPECT_EQ(rd8(kHeroByte), 1u);
        // Cleared in the loop, since the next row would otherwise run with this row's switch still
        // on.
        if (c.off) set_switch(c.off, nullptr);
    }
}

TEST_F(CoopUpgrades, TheFirstAndEvery1024thSwapIsLogged) {
    coop_depth = 1;
    LogLines log;
    // With 1025 swaps the logged ones are number 1 and number 1 + 1024, so a second line appears
    // only on the very last call.
    for (int i = 0; i < 1025; i++) current_hero(0x0009C8AF);
    const std::string text = log.text();
    EXPECT_EQ(count_of(text, "[COOPMOVES] player 2's move pick"), 2u);
    EXPECT_NE(text.find("[COOPMOVES] player 2's move pick (from 09C8AF) asks his own hero 3's upgrades, not player 1's "
                        "hero 1 (1 so far)\n"),
              std::string::npos);
    EXPECT_NE(text.find("(1025 so far)\n"), std::string::npos);
}

TEST_F(CoopUpgrades, TheTestGrantsAreReadOnceAndKeepToTheirBounds) {
    // Pairs are hero:upgrade, with heroes 1 to 4 and upgrades 0 to 79 accepted. The two valid
    // corners come first, then hero 0, hero 5, upgrade 80 and a pair that is no number; the valid
    // 2:21 at the end shows that a bad pair does not stop the reading.
    set_switch("MK_COOP_TESTUPG", "1:0,4:79,0:5,5:5,2:80,3:x,2:21");
    // This site does not swap and coop_depth is 0, yet the query still applies the grants: they do
    // not depend on the swap.
    current_hero(0x000A0000);
    EXPECT_EQ(rd8(table(1) + 0), 1u);
    EXPECT_EQ(rd8(table(4) + 79), 1u);
    EXPECT_EQ(rd8(table(2) + 21), 1u) << "after a malformed pair";
    EXPECT_EQ(rd8(table(0) + 5), 0u);
    EXPECT_EQ(rd8(table(5) + 5), 0u);
    // The same byte would also be set if 3:x were read as 3:0, so this check covers both bad
    // pairs.
    EXPECT_EQ(rd8(table(3) + 0), 0u) << "hero 2's upgrade 80 is hero 3's byte 0";
    // Clearing the granted byte by hand makes a second reading visible: it would set the byte to 1
    // again.
    wr8(table(1) + 0, 0);
    current_hero(0x000A0000);
    EXPECT_EQ(rd8(table(1) + 0), 0u) << "read once";
}

// --- the upgrade test ----------------------------------------------------------------------

TEST_F(CoopUpgrades, VersusAnswersEveryHeroTableWithOneUnlessOwnUpgrades) {
    set_versus_on(1);
    struct Case {
        uint32_t t;
        uint32_t want;
    };
    // The first and last table byte of the range, and one each side.
    const Case cases[] = {{kTables - 1, 0}, {kTables, 1}, {0x004AC7FF, 1}, {0x004AC800, 0}};
    // No upgrade is planted, so a 1 comes from the versus rule and not from a table. The rule
    // looks at the table address alone, from kTables up to but not including 0x004AC800.
    for (const Case& c : cases) EXPECT_EQ(owns(c.t, 0), c.want) << std::hex << c.t;
    // With this switch versus reads the real bytes again: upgrade 7 was planted and 8 was not.
    set_switch("MK_VS_OWNUPGRADES", "1");
    wr8(table(2) + 7, 1);
    EXPECT_EQ(owns(table(2), 7), 1u);
    EXPECT_EQ(owns(table(2), 8), 0u);
}

TEST_F(CoopUpgrades, AllMovesForTheTestSwitchOutsideVersus) {
    EXPECT_EQ(owns(table(3), 9), 0u);
    set_switch("MK_COOP_TESTALLMOVES", "1");
    EXPECT_EQ(owns(table(3), 9), 1u);
    // The test switch keeps the same upper end as versus: an address at 0x004AC800 gets the
    // ordinary answer.
    EXPECT_EQ(owns(0x004AC800, 9), 0u);
}

// Inside his context, but with a name that leads to no hero table, the answer must come from the
// table that was asked: upgrade 4 is set there and 5 is not.
TEST_F(CoopUpgrades, AnUnknownExtraHeroLeavesTheGamesAnswer) {
    mk_coop_p2_char_now = "nobody";  // no row of the skin table
    coop_depth = 1;
    wr8(table(1) + 4, 1);
    LogLines log;
    EXPECT_EQ(owns(table(1), 4), 1u);
    EXPECT_EQ(owns(table(1), 5), 0u);
    EXPECT_EQ(log.text().find("[COOPMOVES] player"), std::string::npos);
}

TEST_F(CoopUpgrades, HisHerosOwnRecordsAnswerInsideHisContext) {
    coop_depth = 1;
    wr8(table(1) + 4, 1);
    wr8(table(3) + 5, 1);  // borrik (hero 3) owns upgrade 5, not 4
    LogLines log;
    // Asked of hero 1, who has upgrade 4, but answered from hero 3, who has not. The two answers
    // differ, which makes the first log line.
    EXPECT_EQ(owns(table(1), 4), 0u);
    wr8(table(3) + 4, 1);
    wr8(table(3) + 6, 1);
    EXPECT_EQ(owns(table(1), 5), 1u);
    EXPECT_EQ(owns(table(1), 4), 1u) << "the same answer as the game's is not logged";
    // Hero 3 has upgrade 6 and hero 2 has not, so each call differs and could be logged. The log
    // stops at 20 lines: two from upgrades 4 and 5, then 18 of these 25.
    for (int i = 0; i < 25; i++) owns(table(2), 6);
    // Not for a table outside the four heroes', outside his context, nor with the switch.
    EXPECT_EQ(owns(table(4) + 79, 6), 1u);
    // One byte before table(1), and the next line asks at the first byte past hero 4's table.
    // Together with table(4) + 79 above they fix both ends of the range in which his hero answers.
    EXPECT_EQ(owns(table(0) + 79, 6), 0u);
    EXPECT_EQ(owns(table(5), 6), 0u);
    coop_depth = 0;
    EXPECT_EQ(owns(table(2), 6), 0u);
    coop_depth = 1;
    // With the switch on, the question goes to hero 2's own table even inside his context, and
    // upgrade 6 is not set there.
    set_switch("MK_COOP_P1UPGRADES", "1");
    EXPECT_EQ(owns(table(2), 6), 0u);
    const std::string text = log.text();
    EXPECT_NE(text.find("[COOPMOVES] player 2 (borrik): upgrade 4 is not his, not hero 1's 1\n"), std::string::npos);
    EXPECT_NE(text.find("[COOPMOVES] player 2 (borrik): upgrade 5 is his, not hero 1's 0\n"), std::string::npos);
    EXPECT_EQ(count_of(text, "[COOPMOVES] player 2 (borrik): upgrade"), 20u);
}

TEST_F(CoopUpgrades, TheLogsOfTheUpgradeTestOncePerQuestion) {
    set_switch("MK_COOP_BOWLOG", "1");
    set_switch("MK_COOP_MOVELOG", "1");
    mk_coop_p2_char_now = "nobody";  // the extra heroes know no record of his
    wr8(table(2) + 11, 1);
    LogLines log;
    // The same question is put twice outside his context and twice inside it. A repeat adds
    // nothing, so the first log has one line per context, and the second, which is written only
    // for him, has one line.
    owns(table(2), 11);
    owns(table(2), 11);
    coop_depth = 1;
    owns(table(2), 11);
    owns(table(2), 11);
    const std::string text = log.text();
    EXPECT_EQ(count_of(text, "[BOWUPG] t 50000 hero 2 upgrade 11 = 1 (from 099A93, "), 2u) << text;
    EXPECT_EQ(count_of(text, "[COOPMOVES] player 2 asked: hero 2's upgrade 11 = 1 (from 099A93)\n"), 1u) << text;
}

// --- the health bonus -----------------------------------------------------------------------

TEST_F(CoopUpgrades, TheHighestHealthUpgradeGivesTheBonus) {
    wr8(table(2) + 21, 1);
    wr8(table(2) + 24, 1);
    wr8(kHeroByte, 2);
    // The bonus is 200 for each step above upgrade 20, and only the highest one counts: 21 and 24
    // together give 800, not 200 + 800.
    EXPECT_EQ(coop_hp_upg_extra(0), 800);
    struct Case {
        uint32_t upgrade;
        int bonus;
    };
    for (const Case& c : {Case{20, 0}, Case{21, 200}, Case{22, 400}, Case{23, 600}, Case{24, 800}, Case{25, 1000},
                          Case{26, 1200}, Case{27, 0}}) {
        // The table is emptied for each row, since a higher upgrade left from an earlier row would
        // hide a lower one. Rows 20 and 27 lie just outside the range that counts and give 0.
        vavodo_fill(table(3), 0, 80);
        wr8(table(3) + c.upgrade, 1);
        wr8(kHeroByte, 3);
        EXPECT_EQ(coop_hp_upg_extra(0), c.bonus) << c.upgrade;
    }
}

TEST_F(CoopUpgrades, TheBonusOfTheExtraPlayersOwnHero) {
    wr8(table(1) + 26, 1);  // player 1's hero
    wr8(table(3) + 23, 1);  // his
    // Argument 1 asks for the extra player: his hero 3 has upgrade 23, so 3 × 200 = 600, while
    // player 1's hero 1 with upgrade 26 would give 1200.
    EXPECT_EQ(coop_hp_upg_extra(1), 600);
    mk_coop_p2_char_now = "seradel";
    EXPECT_EQ(coop_hp_upg_extra(1), 0) << "an extra hero";
    mk_coop_p2_char_now = "borrik";
    set_switch("MK_COOP_NOP2HPUPG", "1");
    // With the switch on he gets the bonus of player 1's hero instead of none.
    EXPECT_EQ(coop_hp_upg_extra(1), 1200);
    // Hero bytes 0 and 5 lie just outside heroes 1 to 4 and must give no bonus.
    wr8(kHeroByte, 0);
    EXPECT_EQ(coop_hp_upg_extra(0), 0);
    wr8(kHeroByte, 5);
    EXPECT_EQ(coop_hp_upg_extra(0), 0);
}

// --- the menu items and the upgrade screen --------------------------------------------------

class CoopUpgradeScreen : public CoopUpgrades {
protected:
    void SetUp() override {
        CoopUpgrades::SetUp();
        set_players(3);
        // Screen 6 with three items in the menu is the state in which the extra items are
        // appended. A different screen or count makes coop_p2upg_item do nothing.
        wr32(kScreen, 6);
        wr32(kMenuCount, 3);
        coop_p2 = 0x80010000;
        // Records: every byte 0x10 × hero; player 2's own image 0x77, player 3's 0x55.
        for (uint32_t hero = 1; hero <= 4; hero++) vavodo_fill(record(hero), 0x10 * hero, 840);
        // coop_s2 and the pick are those of the live slot, so this fills player 2's image, and the
        // same expression after coop_slot_set(1) fills player 3's. The different fill bytes show
        // later whose record is in a hero's place.
        std::memset(coop_s2 + kCoopRecordAt, 0x77, kCoopRecordBytes);
        coop_slot_set(1);
        mk_coop_p2_char_now = "halvard";  // player 3: hero 4
        std::memset(coop_s2 + kCoopRecordAt, 0x55, kCoopRecordBytes);
        coop_slot_set(0);
        append_ = std::make_unique<FakeFn>(0x000D0510, 4);
    }
    void TearDown() override {
        // Removed here because the fixture's members are destroyed only after TearDown, when the
        // base's state would already be gone.
        append_.reset();
        CoopUpgrades::TearDown();
    }
    static std::string text16(uint32_t at) {
        std::string s;
        // Each 16-bit unit is narrowed to a char, which is enough for the plain ASCII menu texts.
        // The text must end in a zero unit.
        for (uint16_t c; (c = rd16(at)) != 0; at += 2) s += static_cast<char>(c);
        return s;
    }
    std::unique_ptr<FakeFn> append_;
};

TEST_F(CoopUpgradeScreen, OneItemPerExtraPlayerWhoseHeroIsHisOwn) {
    coop_p2upg_item();
    ASSERT_EQ(append_->count(), 2u);
    EXPECT_EQ(mk_coop_upg_n, 2);
    for (int i = 0; i < 2; i++) {
        const FakeCall& c = append_->calls[static_cast<size_t>(i)];
        EXPECT_EQ(c.ecx, kMenuList);
        EXPECT_EQ(c.ra, 0x000D19A2u);
        EXPECT_EQ(c.arg(0), coop_p2upg_item_state.str[i]);
        EXPECT_EQ(text16(c.arg(0)), "Show Upgrades Player " + std::to_string(i + 2));
        EXPECT_EQ(mk_coop_upg_slot[i], i);
    }
    EXPECT_EQ(coop_slot_cur, 0);
    // The texts are made once.
    const uint32_t first = coop_p2upg_item_state.str[0];
    // The faked append does not raise the menu count, so it is still 3 and a second run appends
    // again. calls[2] is that run's first item, and its text must have the same address as before.
    coop_p2upg_item();
    EXPECT_EQ(append_->calls[2].arg(0), first);
}

TEST_F(CoopUpgradeScreen, NoItemForPlayer1sHeroARefusedExtraHeroOrAnotherScreen) {
    struct Case {
        const char* name;
        const char* pick2;
        uint32_t screen, count;
        const char* off;
        // The slots expected behind the items, in menu order. Player 3's hero 4 stays valid
        // throughout, so when player 2 is refused the first item belongs to slot 1: an item's
        // index is not its slot.
        std::vector<int> slots;
    };
    const Case cases[] = {
        {"player 2 picked player 1's hero", "caldrin", 6, 3, nullptr, {1}},
        {"an extra hero outside the shop", "corvath", 6, 3, nullptr, {1}},
        {"an extra hero in the shop", "seradel", 6, 3, nullptr, {0, 1}},
        {"not the play screen", "borrik", 7, 3, nullptr, {}},
        {"items already appended", "borrik", 6, 4, nullptr, {}},
        {"switched off", "borrik", 6, 3, "MK_COOP_NOP2UPGITEM", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mk_coop_p2_char_now = c.pick2;
        wr32(kScreen, c.screen);
        wr32(kMenuCount, c.count);
        if (c.off) set_switch(c.off, "1");
        // Reset so that a count left by the row before cannot pass for this row's result.
        mk_coop_upg_n = 0;
        append_->calls.clear();
        coop_p2upg_item();
        EXPECT_EQ(append_->count(), c.slots.size());
        ASSERT_EQ(mk_coop_upg_n, static_cast<int>(c.slots.size()));
        for (size_t k = 0; k < c.slots.size(); k++) EXPECT_EQ(mk_coop_upg_slot[k], c.slots[k]);
        if (c.off) set_switch(c.off, nullptr);
    }
}

TEST_F(CoopUpgradeScreen, OpenedFromTheItemAndClosedAfterScreen10WithEverythingRestored) {
    coop_p2upg_item();
    LogLines log;
    // Opening saves hero 4's record, puts player 3's image in its place and sets the hero byte to
    // 4, so that the game's own upgrade screen works on his record. The live slot is the same
    // afterwards.
    mk_coop_px_upg_go(1);  // player 3's item
    EXPECT_EQ(coop_slot_cur, 0);
    EXPECT_EQ(coop_upg_slot, 1);
    EXPECT_EQ(rd8(kHeroByte), 4u);
    std::vector<unsigned char> shop(840);
    vavodo_copy_out(shop.data(), record(4), 840);
    // The open flag and the two hero bytes are kept per slot, so they are read with player 3's
    // slot live.
    coop_slot_set(1);
    EXPECT_EQ(coop_p2upg_on, 1);
    EXPECT_EQ(coop_p2upg_hb1, 1u);
    EXPECT_EQ(coop_p2upg_hb2, 4u);
    EXPECT_EQ(shop, std::vector<unsigned char>(840, 0x55)) << "his own record is in hero 4's place";
    coop_slot_set(0);
    coop_p2upg_tick(10);
    wr8(record(4) + 0x6C, 0x99);  // the shop spends
    // Well past the 2000 ms allowed for the screen to appear. Once screen 10 has been seen that
    // limit no longer closes it; leaving screen 10 does.
    now() += 5000;
    coop_p2upg_tick(10);
    EXPECT_EQ(rd8(kHeroByte), 4u) << "open while screen 10 shows";
    // Closing has to save the shop's record to his image before hero 4's own record returns. In
    // the other order the 0x99 written above would be lost.
    coop_p2upg_tick(6);
    EXPECT_EQ(rd8(kHeroByte), 1u);
    EXPECT_EQ(rd8(record(4)), 0x40u);
    EXPECT_EQ(rd8(record(4) + 0x6C), 0x40u) << "hero 4's own record back";
    EXPECT_EQ(coop_upg_slot, 0);
    EXPECT_EQ(coop_slot_cur, 0);
    coop_slot_set(1);
    EXPECT_EQ(coop_p2upg_on, 0);
    EXPECT_EQ(coop_s2[kCoopRecordAt + 0x6C], 0x99u) << "the shop's result is his";
    coop_slot_set(0);
    EXPECT_NE(log.text().find("[COOPMENU] Show Upgrades Player 2 closed (screen 6, shop seen 1): player 1's hero 1 "
                              "back\n"),
              std::string::npos);
    EXPECT_NE(log.text().find("[COOPMENU] Show Upgrades Player 2: hero 4 (halvard), player 1's 1\n"),
              std::string::npos);
}

TEST_F(CoopUpgradeScreen, AScreenThatNeverCameClosesAfter2000Ms) {
    mk_coop_p2upg_go();
    EXPECT_EQ(rd8(kHeroByte), 3u);
    // At 1999 ms it is still open and at 2000 ms it closes, with screen 10 never seen. Without
    // this limit player 1 would be left with hero byte 3 and another player's record.
    now() += 1999;
    coop_p2upg_tick(6);
    EXPECT_EQ(coop_p2upg_on, 1);
    now() += 1;
    coop_p2upg_tick(6);
    EXPECT_EQ(coop_p2upg_on, 0);
    EXPECT_EQ(rd8(kHeroByte), 1u);
    // The fill of each record is 0x10 times its hero, so this finds a record that was not restored
    // as well as one restored to the wrong hero.
    for (uint32_t hero = 1; hero <= 4; hero++) {
        std::vector<unsigned char> bytes(840);
        vavodo_copy_out(bytes.data(), record(hero), 840);
        EXPECT_EQ(bytes, std::vector<unsigned char>(840, static_cast<unsigned char>(0x10 * hero))) << hero;
    }
}

TEST_F(CoopUpgradeScreen, NoOpeningForPlayer1sHeroAndTheExtraHeroesShop) {
    mk_coop_p2_char_now = "caldrin";
    mk_coop_p2upg_go();
    EXPECT_EQ(coop_p2upg_on, 0);
    mk_coop_p2_char_now = "corvath";
    mk_coop_p2upg_go();
    EXPECT_EQ(coop_p2upg_on, 0);
    mk_coop_p2_char_now = "seradel";
    mk_coop_p2upg_go();
    EXPECT_EQ(coop_p2upg_on, 1);
    // An extra hero has no record among the four, so the shop borrows hero 4's place: player 2's
    // image, filled with 0x77, lies there until the close brings back 0x40.
    EXPECT_EQ(coop_p2upg_hb2, 4u);
    EXPECT_EQ(coop_p2upg_x, 1) << "the extra heroes' shop begun";
    EXPECT_EQ(s_shop_g, 4);
    EXPECT_EQ(rd8(record(4)), 0x77u);
    coop_p2upg_tick(10);
    coop_p2upg_tick(6);
    EXPECT_EQ(s_shop_g, -1) << "and ended";
    EXPECT_EQ(coop_p2upg_x, 0);
    EXPECT_EQ(rd8(record(4)), 0x40u);
}

// --- the level-end keeps and the online apply -------------------------------------------------

TEST_F(CoopUpgrades, KeepsAndPutsBackARecordWithItsWords) {
    vavodo_fill(record(2), 0x22, 840);
    wr32(record(2) + 0x78, 6);
    wr32(0x004AB67C, 1500);
    wr8(0x004AB678, 0x5A);
    wr32(0x004AB270, 0xC0FFEE);
    LogLines log;
    // A positive number keeps that player's state and the same number negated puts it back.
    // Besides the record it covers three places outside it, which are therefore wiped one by one
    // below.
    coop_post_keep(3, 2);
    vavodo_fill(record(2), 0, 840);
    wr32(0x004AB67C, 0);
    wr8(0x004AB678, 0);
    wr32(0x004AB270, 0);
    coop_post_keep(-3, 2);
    EXPECT_EQ(rd8(record(2)), 0x22u);
    EXPECT_EQ(rd32(record(2) + 0x78), 6u);
    EXPECT_EQ(rd32(0x004AB67C), 1500u);
    EXPECT_EQ(rd8(0x004AB678), 0x5Au);
    EXPECT_EQ(rd32(0x004AB270), 0xC0FFEEu);
    EXPECT_NE(log.text().find("[COOPPOST]   player 3's state kept (hero 2: level 6, points to come 1500)\n"),
              std::string::npos);
    EXPECT_NE(log.text().find("[COOPPOST]   player 3's state put back for his shop (hero 2: level 6, points to "
                              "come 1500)\n"),
              std::string::npos);
}

TEST_F(CoopUpgrades, KeepsOutsideTheirBoundsDoNothing) {
    struct Case {
        int p, hero;
    };
    vavodo_fill(record(1), 0x11, 840);
    // Players run from 1 to 4 in either sign and heroes from 1 to 4, and each row breaks one of
    // these bounds.
    for (const Case& c : {Case{0, 1}, Case{5, 1}, Case{-5, 1}, Case{1, 0}, Case{1, 5}}) coop_post_keep(c.p, c.hero);
    for (const coop_post_kept& k : coop_pk) EXPECT_EQ(k.kept, 0);
    // Putting back a state that was never kept must leave the record alone, not overwrite it with
    // an empty one.
    coop_post_keep(-4, 1);  // never kept
    EXPECT_EQ(rd8(record(1)), 0x11u);
    // The highest player and hero are still accepted. Player p's state is in coop_pk[p - 1], so
    // player 4's is at index 3.
    coop_post_keep(4, 4);
    EXPECT_EQ(coop_pk[3].kept, 1);
    set_switch("MK_COOP_NOPOSTKEEP", "1");
    coop_post_keep(1, 1);
    EXPECT_EQ(coop_pk[0].kept, 0);
}

TEST_F(CoopUpgrades, TheOnlinePartnersRecordGoesIntoTheGameAndHisImage) {
    std::vector<unsigned char> rec(840, 0x3C), upg(80, 1);
    const int32_t experience = 4321, level = 7;
    std::memcpy(rec.data() + 0x6C, &experience, 4);
    std::memcpy(rec.data() + 0x78, &level, 4);
    // Player 3's slot is made live on purpose: the apply must write to player 2's image in slot 0
    // and leave slot 1 selected.
    coop_slot_set(1);
    LogLines log;
    mk_net_p2_upg_apply(0, rec.data(), upg.data());
    mk_net_p2_upg_apply(5, rec.data(), upg.data());
    // Hero 5's record would begin at table(1), so a missing bound check would write 0x3C over hero
    // 1's upgrades.
    EXPECT_EQ(rd8(record(5)), 0u);
    mk_net_p2_upg_apply(3, rec.data(), upg.data());
    EXPECT_EQ(coop_slot_cur, 1);
    EXPECT_EQ(rd8(record(3)), 0x3Cu);
    EXPECT_EQ(rd32(record(3) + 0x6C), 4321u);
    EXPECT_EQ(rd8(table(3) + 79), 1u);
    // The first byte after hero 3's 80 upgrades: it would be 1 if the copy ran over.
    EXPECT_EQ(rd8(table(4)), 0u);
    unsigned char image[840];
    // Reads slot 0's copy of the image while slot 1 stays live; reading coop_s2 directly would
    // give player 3's.
    coop_slot_peek(0, coop_s2 + kCoopRecordAt, image, sizeof image);
    EXPECT_EQ(std::vector<unsigned char>(image, image + 840), rec);
    EXPECT_NE(log.text().find("[COOPPOST] online: player 2's upgrades from his machine (hero 3: experience 4321, "
                              "level 7)\n"),
              std::string::npos);
}

}  // namespace VAVODO_TEST_FILE
