// The frame driver's status report and its switches: the report's lines
// every second without any switch, the fight lines only with a camera, the
// every-fifth counters, the one-shot tests at their times and never again,
// the repeating tests round the players, and the scans that stop at the end
// of the contiguous window and read only mapped words.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "coop_test.h"
#include "mods/coop/coop_context.h"
#include "mods/coop/coop_frame_driver.h"
#include "mods/coop/coop_level.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/coop_combat/pickups.h"
#include "mods/coop/status_report.h"
#include "runtime/address_space.h"
#include "runtime/contiguous_memory.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {

using namespace vavodo_test;

// The addresses are guest addresses. A hero's record starts at kRecords + kRecordBytes times his
// number, so record 2 is at 0x004AB598 + 1680 = 0x004ABC28.
constexpr uint32_t kCamera = 0x0043B164, kControlsOff = 0x0043B1C0;
constexpr uint32_t kPort1 = 0x006B2758 + 332;
constexpr uint32_t kRecords = 0x004AB598, kRecordBytes = 840;
constexpr uint32_t kPickupClass = 0x001748B0;

// Guest calls pass floats as raw 32-bit words. The copy keeps the bits as they are, where a cast
// would convert the integer's value: 0xBF800000 must become -1.0.
float f32(uint32_t v) {
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}
// A line counts only if the tag stands at its very start, since rfind from position 0 can match
// nowhere else. The lines keep the log's order, so an index into the result is the number of the
// report.
std::vector<std::string> lines_with(const std::string& text, const std::string& tag) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(tag, 0) == 0) out.push_back(line);
    return out;
}

// Two planted characters in coop mode 3, the second taken over as player 2 in slot 0, with a clock
// the test sets. The game's position setter and its current-hero query are faked, so each test can
// see the calls the status code makes and what they change in guest memory.
class CoopStatusReport : public CoopTest {
protected:
    void SetUp() override {
        CoopTest::SetUp();
        set_coop_mode(3);
        p1_ = plant_character(10.0f, 20.0f, 1);
        p2_ = plant_character(12.5f, 20.0f, 1);
        coop_first_char = p1_;
        take_by_hand(0, p2_);
        // One clock value goes into both the take-over time and the base that frame() adds to. A
        // frame's `ms` is therefore the time since the take-over, and the limits in the tests can
        // be read directly.
        coop_p2_t0 = t0_ = static_cast<uint32_t>(now());
        // No camera by default, which keeps the fight lines out of the log. A test that needs them
        // plants a block of guest memory here.
        wr32(kCamera, 0);
        // The recording position setter: the character moves where he was put.
        setter_ = std::make_unique<FakeFn>(0x000865D0, 12);
        // The character comes in ecx and x, y, z as three stack arguments, which go to +0xF0,
        // +0xF4 and +0xF8. The tests read a position back from there after a move.
        setter_->body([](const FakeCall& c) {
            for (int i = 0; i < 3; i++) wr32(c.ecx + 0xF0 + 4 * i, c.arg(i));
        });
        hero_ = std::make_unique<FakeFn>(0x000D2310, 0);
        // The hero number 2 makes the third record at kRecords player 1's current one. Tests that
        // plant or check his experience or rating must use that index.
        hero_->returns_eax(2);
    }
    void TearDown() override {
        setter_.reset();
        hero_.reset();
        // The threat counters are plain globals that one test fills by hand. They are zeroed here
        // so that its numbers do not appear in the aggro line of a later test.
        coop_zero(coop_thr_switch);
        coop_thr_set = 0;
        CoopTest::TearDown();
    }
    // The driver's pieces at clock t0 + `ms`: its every-frame tests, then the
    // once-a-second report.
    void frame(uint32_t ms) {
        // The clock is set, not advanced. Calls with the same `ms` are allowed, and a test can
        // start over by giving t0_ a new value.
        now() = t0_ + ms;
        coop_ctl_test();
        coop_test_atbomb();
        coop_test_p1tele();
        coop_test_move_name();
        coop_test_kills();
        // The report has no time check of its own: two calls at the same clock value each write
        // their lines, and several tests below count on it. The once-a-second limit is in the
        // driver, and the last test of this fixture covers it.
        coop_status_report();
    }
    // Slots count the extra players from 0, so slot 0 is player 2 and slot 1 is player 3. The
    // player count is raised first, before the new slot is taken.
    void third_player() {
        set_players(3);
        p3_ = plant_character(14.0f, 20.0f, 1);
        take_by_hand(1, p3_);
    }
    // Gives an object a name as the game stores it: a pointer at +0x18 to zero-terminated text.
    // The text block has 0x40 bytes, so a name can have at most 63 characters.
    uint32_t named(uint32_t object, const char* name) {
        const uint32_t text = guest_ram(0x40);
        vavodo_copy_in(text, name, static_cast<uint32_t>(std::strlen(name) + 1));
        wr32(object + 0x18, text);
        return object;
    }
    std::unique_ptr<FakeFn> setter_, hero_;
    uint32_t p1_ = 0, p2_ = 0, p3_ = 0, t0_ = 0;
};

// --- the report's always-on lines ------------------------------------------------------

TEST_F(CoopStatusReport, PlayerTwoLineEverySecondWithoutAnySwitch) {
    wr32(p1_ + 0x2FC, 77);
    wr32(p2_ + 0x49C, 0x00A0B0C0);
    wr32(kPort1 + 0x144, 0x00001234);
    wrf(kPort1 + 0x14, 0.25f);
    wrf(kPort1 + 0x18, -0.5f);
    wr32(kPort1 + 0x34, 0x00000440);
    LogLines log;
    // The extra 7 ms show that the printed time is the time since the take-over in milliseconds
    // and not a rounded second. The second report must read 2007.
    for (uint32_t s = 1; s <= 3; s++) frame(1000 * s + 7);
    const auto lines = lines_with(log.text(), "[COOP2] t ");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1],
              "[COOP2] t   2007  P1 10.00 20.00 0.00 hp 77 | P2 12.50 20.00 0.00 hp 100 +49C 00A0B0C0 | port1 h "
              "00001234 stick 0.25 -0.50 held 00000440");
    EXPECT_EQ(count_of(log.text(), "[COOP2]          steps "), 3u);
    // The line with all players belongs to games of three or four. With two players it must be
    // absent.
    EXPECT_EQ(count_of(log.text(), "[COOP4]"), 0u);
}

TEST_F(CoopStatusReport, ThreeOrFourPlayersAddTheirLineWithExperienceAndTheEnemiesOnEach) {
    third_player();
    wrf(kRecords + kRecordBytes * 2 + 0x90, 1234.0f);  // player 1's record: the current hero's (2)
    // coop_s2 belongs to the live slot. Slot 1 has to be made live for the write to reach player
    // 3's saved record, and slot 0 is put back because the report runs from there.
    coop_slot_set(1);
    const float xp = 56.0f;
    std::memcpy(coop_s2 + kCoopRecordAt + 0x90, &xp, 4);
    coop_slot_set(0);
    // Two enemies on player 3, one on player 1, one dead one on player 1.
    const uint32_t targets[] = {p3_, p3_, p1_, p1_};
    for (int i = 0; i < 4; i++) {
        const uint32_t e = plant_character(30.0f + i, 5.0f, 3);
        // An enemy's target is not in the character itself but at +0x98 of the block that +0x494
        // points to. Player 1 is the target of enemies 2 and 3, and enemy 3 has no health left.
        wr32(rd32(e + 0x494) + 0x98, targets[i]);
        if (i == 3) wr32(e + 0x2FC, 0);
        coop_chars[coop_nchars++] = e;
    }
    LogLines log;
    frame(1000);
    const auto lines = lines_with(log.text(), "[COOP4]");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(" P1 xp 1234 10.0 20.0 0.0 hp 100 | P2 "), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(" | P3 " + hex_word(p3_) + " 14.0 20.0 0.0 hp 100 st 0 xp 56"), std::string::npos);
    // The four counts are for players 1 to 4. Enemies 0 and 1 give player 3 his 2, enemy 2 gives
    // player 1 his 1, and the dead enemy 3 adds nothing. Enemy 2 was planted at x = 30 + 2, hence
    // the 32.00 of the example on player 1.
    const std::string enemies = " | enemies on each 1 0 2 0 | one on P1 " + hex_word(coop_chars[2]) + " at 32.00 5.00 st 0";
    EXPECT_NE(lines[0].find(enemies), std::string::npos) << lines[0];
}

TEST_F(CoopStatusReport, FourPlayersLineNamesEveryExtraPlayer) {
    third_player();
    set_players(4);
    const uint32_t p4 = plant_character(16.0f, 20.0f, 1);
    take_by_hand(2, p4);
    LogLines log;
    frame(1000);
    const auto lines = lines_with(log.text(), "[COOP4]");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(" | P2 " + hex_word(p2_) + " 12.5 "), std::string::npos);
    EXPECT_NE(lines[0].find(" | P3 " + hex_word(p3_) + " 14.0 "), std::string::npos);
    EXPECT_NE(lines[0].find(" | P4 " + hex_word(p4) + " 16.0 "), std::string::npos);
    EXPECT_NE(lines[0].find(" | enemies on each 0 0 0 0"), std::string::npos);
    // With no enemy on player 1 the example is left out altogether, not written with an empty
    // address.
    EXPECT_EQ(lines[0].find("one on P1"), std::string::npos);
}

TEST_F(CoopStatusReport, WithoutACameraOnlyTheStepsBesideTheFight) {
    const char* const fight[] = {"[COOPNEAR]", "[COOPEAGGRO]", "[COOPBT]", "[COOPMGR]", "[COOPFLAGS]",
                                 "[COOPTGT]", "[COOPFIGHT]", "[COOPCAM2]"};
    for (const bool camera : {false, true}) {
        // 0x0000FFFF is not zero, yet it must not pass for a camera. A test for zero alone would
        // read through a bad address here.
        wr32(kCamera, camera ? guest_ram(0x100) : 0x0000FFFFu);
        LogLines log;
        frame(1000);
        EXPECT_EQ(count_of(log.text(), "[COOP2] t "), 1u);
        EXPECT_EQ(count_of(log.text(), "[COOP2]          steps "), 1u);
        // One comparison checks both directions: each fight tag must be missing without a camera
        // and present with one.
        for (const char* tag : fight) EXPECT_EQ(count_of(log.text(), tag) != 0, camera) << tag;
        if (!camera) continue;
        // In their order, the nearest enemy 1e9 away with none.
        const std::string& t = log.text();
        EXPECT_TRUE(log.has("[COOPNEAR] nearest enemy: from P1 1000000000.0, from P2 1000000000.0\n"));
        // Each tag's first place in the text is compared with that of the tag before it, so the
        // whole list of tags has to stay in the order in which the report writes them.
        for (size_t i = 1; i < std::size(fight); i++) EXPECT_LT(t.find(fight[i - 1]), t.find(fight[i])) << fight[i];
        EXPECT_LT(t.find("[COOP2] t "), t.find("[COOPNEAR]"));
        EXPECT_LT(t.find("[COOPCAM2]"), t.find("[COOP2]          steps "));
    }
}

TEST_F(CoopStatusReport, ContactManagerOnTheFirstTwoReportsAndLeashOnlyWhenItChanged) {
    wr32(kCamera, guest_ram(0x100));
    LogLines log;
    // The first report writes the count 4, the second finds 4 again and stays silent, and the
    // third writes 5. That makes two lines from three reports.
    coop_leash_stops = 4;
    frame(1000);
    frame(2000);
    coop_leash_stops = 5;
    frame(3000);
    EXPECT_EQ(count_of(log.text(), "[COOPMGR]"), 2u);
    EXPECT_EQ(count_of(log.text(), "[COOPLEASH]"), 2u);
    EXPECT_TRUE(log.has("[COOPLEASH] stopped at the leash on 5 steps so far\n"));
}

TEST_F(CoopStatusReport, WeaponMethodsAndMessageTypesOnEveryFifthReportThenCleared) {
    std::vector<int> with_lines;
    for (int r = 1; r <= 10; r++) {
        // The counters are planted again before each report, because a report may clear them.
        // Without that, a missing line could mean an empty counter and not the wrong turn.
        coop_wm[0] = {0x00090000u + static_cast<uint32_t>(r), {1, 2}};
        coop_nwm = 1;
        coop_bm[1][9] = 3;
        coop_mv[0] = {0x000865D0, 4, 0.5f};
        coop_mvn = 1;
        LogLines one;
        frame(1000u * static_cast<uint32_t>(r));
        if (count_of(one.text(), "[COOPWM]")) with_lines.push_back(r);
        EXPECT_EQ(count_of(one.text(), "[COOPWM]"), count_of(one.text(), "[COOPBMSG] type  9"));
        EXPECT_EQ(count_of(one.text(), "[COOP2]          P2 moved by 000865D0: 4 calls, sum of squared steps 0.5000"),
                  1u);
        // Two rhythms meet here. The list of moves is written and emptied by every report, while
        // the weapon methods and message types keep their counts until the fifth report writes
        // them.
        EXPECT_EQ(coop_mvn, 0);
        EXPECT_EQ(coop_nwm, r % 5 ? 1 : 0);
        EXPECT_EQ(coop_bm[1][9], r % 5 ? 3u : 0u);
    }
    EXPECT_EQ(with_lines, (std::vector<int>{5, 10}));
}

TEST_F(CoopStatusReport, PlayerTwosSavedStateWordsBesidePlayerOnesLiveOnes) {
    // Player 1's live words are five floats in a row from this address. Only the first is set, so
    // the line must end in 1.500 and four zeros.
    wrf(0x0043B168, 1.5f);
    LogLines log;
    frame(1000);
    EXPECT_NE(log.text().find(" | P1 1.500 0.000 0.000 0.000 0.000\n"), std::string::npos) << log.text();
}

// --- one-shot tests ------------------------------------------------------------------------

TEST_F(CoopStatusReport, EachOneShotTestFiresOnceAtItsTimeAndNeverAgainAcrossLevels) {
    std::unique_ptr<FakeFn> bars;
    struct row {
        const char* name;
        const char* value;
        uint32_t at;      // fires once more than this long after the take-over
        const char* tag;  // its log line
        std::function<void()> check;  // what it changed
    };
    // Some switches carry their own time: 3000 for the controls test, 2500 for player 1 going
    // down, the fourth number for moving player 1. The rows for the bomb, player 2's place and the
    // prop scan have times that do not appear in their values.
    const row rows[] = {
        {"MK_COOP_CTLTEST", "3000", 3000, "[COOPCTL] test: ",
         [&] {
             EXPECT_EQ(rd8(kControlsOff), 1u);
             ASSERT_EQ(bars->calls.size(), 1u);
             EXPECT_EQ(bars->calls[0].arg(0), 0xBF800000u);  // -1.0
             EXPECT_EQ(bars->calls[0].ecx, 0u);
         }},
        {"MK_COOP_ATBOMB", "1", 12000, "[TEST] player 1 put beside bomb 1 ",
         [&] {
             ASSERT_EQ(setter_->calls.size(), 1u);
             EXPECT_EQ(setter_->calls[0].ecx, p1_);
             // Bombs are counted from 0, by names that contain the word in either case. The crate
             // is skipped, so bomb 1 is the third object, at x = 40 + 20 and y = 41 + 20, and the
             // player lands 3 beside it in x.
             EXPECT_EQ(f32(setter_->calls[0].arg(0)), 63.0f);
             EXPECT_EQ(f32(setter_->calls[0].arg(1)), 61.0f);
             EXPECT_EQ(f32(setter_->calls[0].arg(2)), 1.0f);
             EXPECT_EQ(setter_->calls[0].ra, 0x000D19A2u);
         }},
        {"MK_P1TELE", "1.5,2.5,3.5,4000", 4000, "[TEST] player 1 put at 1.5 2.5 3.5\n",
         [&] {
             ASSERT_EQ(setter_->calls.size(), 1u);
             EXPECT_EQ(setter_->calls[0].ecx, p1_);
             EXPECT_EQ(rdf(p1_ + 0xF0), 1.5f);
             // The faked setter writes only the words from +0xF0 on. The second copy of the
             // position at +0x90 must therefore come from the moving test itself.
             EXPECT_EQ(rdf(p1_ + 0x90), 1.5f);
             EXPECT_EQ(rdf(p1_ + 0x94), 2.5f);
             EXPECT_EQ(rdf(p1_ + 0x98), 3.5f);
         }},
        {"MK_COOP_P2AT", "7,8,9", 10000, "[COOP2] test: player 2 put at 7.0 8.0 9.0\n",
         [&] {
             ASSERT_EQ(setter_->calls.size(), 1u);
             EXPECT_EQ(setter_->calls[0].ecx, p2_);
             EXPECT_EQ(rdf(p2_ + 0xF8), 9.0f);
         }},
        {"MK_COOP_P1DOWNAT", "2500", 2500, "[COOPPICK] test: player 1 goes down", [] {}},
        {"MK_COOP_PROPSCAN", "1", 8000, "[PROP] 0 props found below 84000000\n", [] {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // The fixture is rebuilt by hand for each row. Otherwise the call lists, world objects and
        // done marks of one row would reach the next.
        TearDown();
        SetUp();
        bars = std::make_unique<FakeFn>(0x000CC3A0, 0);
        bars->args(1);
        // Bombs among the world objects: the second one is taken with 1.
        const char* const names[] = {"ent_Bomb_03", "crate_02", "big_bomb"};
        for (int k = 0; k < 3; k++) {
            const uint32_t o = named(plant_character(40.0f + 10 * k, 41.0f + 10 * k, 7), names[k]);
            wr32(o, kWeaponClass);
            coop_wobjs[coop_nwobjs++] = o;
        }
        coop_wobjs[coop_nwobjs++] = 0x05000000u;  // nothing mapped there
        set_switch(r.name, r.value);
        {
            LogLines log;
            // The limit itself is still too early: the tests fire only when more than the time has
            // passed.
            frame(r.at);
            EXPECT_EQ(count_of(log.text(), r.tag), 0u);
            EXPECT_EQ(setter_->calls.size() + bars->calls.size(), 0u);
        }
        {
            // The guest calls keep the registers of the frame around them.
            g_eax = 0xA1, g_ecx = 0xC1, g_edx = 0xD1, g_ebx = 0xB1, g_esi = 0x51, g_edi = 0xD2;
            const uint32_t esp = g_esp;
            LogLines log;
            frame(r.at + 1);
            EXPECT_EQ(count_of(log.text(), r.tag), 1u) << log.text();
            // The six registers hold different values, so a lost register shows and so does a
            // swapped pair. The stack pointer must also be back where it was, with the call's
            // arguments gone.
            EXPECT_EQ(std::vector<uint32_t>({g_eax, g_ecx, g_edx, g_ebx, g_esi, g_edi, g_esp}),
                      std::vector<uint32_t>({0xA1, 0xC1, 0xD1, 0xB1, 0x51, 0xD2, esp}));
        }
        // This has to run before the later frames, while the one expected call is the only thing
        // that has happened.
        r.check();
        LogLines log;
        frame(r.at + 1000);
        frame(r.at + 5000);
        // A new level and a new take-over: the test stays done.
        coop_level_reset();
        coop_first_char = p1_;
        take_by_hand(0, p2_);
        // The clock's base moves with the new take-over time, so the next two frames pass the
        // row's limit once more, counted from the second take-over.
        coop_p2_t0 = t0_ = static_cast<uint32_t>(now());
        frame(r.at + 1);
        frame(r.at + 20000);
        EXPECT_EQ(count_of(log.text(), r.tag), 0u);
        // At most one and not exactly one, because the rows for player 1 going down and for the
        // prop scan make neither of the two faked calls.
        EXPECT_LE(setter_->calls.size() + bars->calls.size(), 1u);
    }
}

TEST_F(CoopStatusReport, DifferenceOfPlayersTwoAndThreeOnceWithBothCharacters) {
    set_switch("MK_COOP_DIFF23", "2000");
    LogLines log;
    // The time of 2000 has passed, but there is nobody to compare with. The test must keep its one
    // shot until player 3 exists, and the frame at 2600 then uses it up.
    frame(2500);  // no third player yet: waits
    third_player();
    wr32(p3_ + 0x100, 0x11);
    frame(2600);
    frame(3600);
    EXPECT_EQ(count_of(log.text(), "[DIFF23] P2 " + hex_word(p2_) + " and P3 " + hex_word(p3_) + ": "), 1u);
    EXPECT_TRUE(log.has("[DIFF23] +100 P2 00000000 P3 00000011\n"));
    // Their first 1536 bytes only: the x word (+0xF0) and the body word differ too.
    EXPECT_EQ(count_of(log.text(), "[DIFF23] +"), 3u);
}

// --- repeating tests ------------------------------------------------------------------------

TEST_F(CoopStatusReport, MoveNameTestGoesRoundThePlayersEachInHisContext) {
    third_player();
    set_switch("MK_COOP_TESTMOVENAME", "1");
    struct seen {
        uint32_t id, player;
        int slot, depth;
    };
    std::vector<seen> calls;
    FakeFn popup(0x000CCB30, 0);
    // The slot, the player word and the context depth are noted during the call. After it the
    // context is closed and the values would say nothing about whose popup it was.
    popup.args(1).body([&](const FakeCall& c) {
        calls.push_back({c.arg(0), rd32(kPlayer), coop_slot_cur, coop_in_p2_ctx()});
    });
    LogLines log;
    for (uint32_t ms = 15000; ms <= 15000 + 4000 * 14; ms += 500) frame(ms);
    ASSERT_EQ(calls.size(), 14u);  // from 15 s on, every 4 s
    for (size_t i = 0; i < calls.size(); i++) {
        SCOPED_TRACE(i);
        const int slot = static_cast<int>(i % 2);
        EXPECT_EQ(calls[i].slot, slot);
        EXPECT_NE(calls[i].depth, 0);
        EXPECT_EQ(calls[i].player, slot ? p3_ : p2_);
        // Both players get an id before the next one comes. Calls 0 and 1 show 27, calls 10 and 11
        // show 32, and calls 12 and 13 begin again at 27.
        EXPECT_EQ(calls[i].id, 27u + static_cast<uint32_t>((i / 2) % 6));
    }
    // Each context must be closed again after its popup: slot 0 live, depth 0 and the player word
    // back at the 0 it has in this test.
    EXPECT_EQ(coop_slot_cur, 0);
    EXPECT_EQ(coop_in_p2_ctx(), 0);
    EXPECT_EQ(rd32(kPlayer), 0u);
    // The popup (faked) showed nothing: the HUD test gave each player the
    // name once, which stays his to show, so it is not set again.
    EXPECT_EQ(count_of(log.text(), "[COOPHUD] test: player "), 2u) << log.text();
    // The log writes the id in hex, so 1B is the 27 of the first round.
    EXPECT_TRUE(log.has("[COOPHUD] test: player 2 (?) move 1B: ''\n")) << log.text();
    EXPECT_TRUE(log.has("[COOPHUD] test: player 3 (?) move 1B: ''\n")) << log.text();
    coop_slot_set(1);
    EXPECT_EQ(coop_p2name_on, 1u);
    EXPECT_EQ(coop_p2name_id, 27u);
    coop_slot_set(0);
    EXPECT_EQ(coop_p2name_on, 1u);
    EXPECT_EQ(coop_p2name_id, 27u);
}

TEST_F(CoopStatusReport, KillTestCreditsThePlayersInTurnEveryFiveSeconds) {
    third_player();
    set_switch("MK_COOP_TESTKILLS", "1");
    const uint32_t dead = plant_character(1, 1, 3), enemy = plant_character(2, 2, 3);
    wr32(dead + 0x2FC, 0);
    // The list begins with a player and a dead enemy, so taking simply the first entry would fail.
    // Each of the four awards must be for the living enemy at the end.
    coop_chars[coop_nchars++] = p1_;
    coop_chars[coop_nchars++] = dead;
    coop_chars[coop_nchars++] = enemy;
    std::vector<uint32_t> awarded;
    FakeFn award(0x00099D40, 0);
    award.args(1).body([&](const FakeCall& c) { awarded.push_back(c.arg(0)); });
    LogLines log;
    frame(20000);  // not yet
    // Sixteen frames a second apart run from 20001 to 35001. Kills fall due at 20001, 25001, 30001
    // and 35001 and go to players 1, 2, 3 and 1 again.
    for (uint32_t ms = 20001; ms <= 20001 + 5000 * 3; ms += 1000) frame(ms);
    ASSERT_EQ(awarded.size(), 4u);
    for (uint32_t e : awarded) EXPECT_EQ(e, enemy);
    EXPECT_EQ(count_of(log.text(), "credited as player 1's kill"), 2u);
    EXPECT_EQ(count_of(log.text(), "credited as player 2's kill"), 1u);
    EXPECT_EQ(count_of(log.text(), "credited as player 3's kill"), 1u);
    // Player 1 was credited twice and player 3 once, yet both ratings are 60. This value does not
    // grow with the number of kills.
    EXPECT_EQ(rdf(kRecords + kRecordBytes * 2 + 4), 60.0f);  // player 1's current record
    float rating = 0;
    // Player 3's rating is read out of slot 1 while slot 0 stays live, so the check itself leaves
    // the current slot alone.
    coop_slot_peek(1, coop_s2 + kCoopRecordAt + 4, &rating, 4);
    EXPECT_EQ(rating, 60.0f);
    EXPECT_EQ(coop_lastdmg[0].character, enemy);  // one note, updated
    // The fourth and last credit went to player 1 again, and the single note names whoever was
    // credited last.
    EXPECT_EQ(coop_lastdmg[0].player, 1);
    EXPECT_EQ(coop_lastdmg_i, 1);
    EXPECT_EQ(coop_slot_cur, 0);
}

TEST_F(CoopStatusReport, EnemyBelowOneHealthForMoreThanSixSecondsIsRevived) {
    set_switch("MK_FOEREVIVE", "1");
    const uint32_t e = plant_character(1, 1, 3);
    // The word at +0x300 is what the health at +0x2FC is set back to. The odd value 250 tells it
    // from the 100 of the other characters.
    wr32(e + 0x300, 250);
    wr32(e + 0x2FC, 0);
    coop_chars[coop_nchars++] = e;
    frame(1000);  // first seen dead
    frame(7001);  // 6 s exactly
    EXPECT_EQ(static_cast<int32_t>(rd32(e + 0x2FC)), 0);
    frame(7002);
    EXPECT_EQ(rd32(e + 0x2FC), 250u);
}

TEST_F(CoopStatusReport, PickTestPutsThePlayerPastAUsablePickupOnEvenSeconds) {
    set_switch("MK_COOP_PICKTEST", "1");
    const uint32_t unflagged = guest_ram(0x400), flagged = guest_ram(0x400);
    for (uint32_t p : {unflagged, flagged}) {
        wr32(p, kPickupClass);
        wrf(p + 0xF0, 20.0f);
        wrf(p + 0xF4, 20.0f);
        wrf(p + 0xF8, 2.0f);
    }
    // Having all other bits set shows that the code tests the one bit 0x4 and not merely whether
    // the word is nonzero.
    wr32(unflagged + 0x3F8, ~0x4u);  // every bit but the flag
    wr32(flagged + 0x3F8, 0x4);
    // The upper half of the word is filled because only the lower 16 bits may change: 0xFFFF0050
    // has to become 0xFFFF0003.
    wr32(p2_ + 0x304, 0xFFFF0050);
    LogLines log;
    frame(12000);  // not yet
    frame(13001);  // an odd second
    EXPECT_EQ(setter_->calls.size(), 0u);
    frame(14001);
    ASSERT_EQ(setter_->calls.size(), 1u);
    EXPECT_EQ(setter_->calls[0].ecx, p2_);
    // The player is put 0.2 past the pickup in x, at the pickup's own y and z.
    EXPECT_FLOAT_EQ(f32(setter_->calls[0].arg(0)), 20.2f);
    EXPECT_EQ(f32(setter_->calls[0].arg(1)), 20.0f);
    EXPECT_EQ(f32(setter_->calls[0].arg(2)), 2.0f);
    EXPECT_EQ(rd32(p2_ + 0x2FC), 300u);
    EXPECT_EQ(rd32(p2_ + 0x304), 0xFFFF0003u);
    EXPECT_TRUE(log.has("[COOPPICK] test: 2 pickups found\n"));
    // Not the one used last: the only flagged one waits.
    frame(16001);
    EXPECT_EQ(setter_->calls.size(), 1u);
    EXPECT_EQ(count_of(log.text(), "pickups found"), 1u);  // one scan
}

TEST_F(CoopStatusReport, PickTestTakesAnUnflaggedPickupOnlyWhenAPlayerTouchedIt) {
    set_switch("MK_COOP_PICKTEST", "1");
    const uint32_t placed = guest_ram(0x400), touched = guest_ram(0x400);
    const float x[2] = {20.0f, 30.0f};
    int k = 0;
    for (uint32_t p : {placed, touched}) {
        wr32(p, kPickupClass);
        wrf(p + 0xF0, x[k++]);
        wrf(p + 0xF4, 20.0f);
        wrf(p + 0xF8, 2.0f);
        wr32(p + 0x3F8, 0);  // neither flagged
    }
    vs_pk[vs_npk++] = placed;  // a placed pickup nobody touched
    // This entry in the list of touched pickups is the only thing that makes the second one
    // usable, as neither has the flag. Their different x values, 20 and 30, tell which one was
    // chosen.
    coop_pick[coop_npick++] = {touched, 1000, 1};
    frame(14001);
    ASSERT_EQ(setter_->calls.size(), 1u);
    EXPECT_FLOAT_EQ(f32(setter_->calls[0].arg(0)), 30.2f) << "the touched pickup";
    frame(16001);
    EXPECT_EQ(setter_->calls.size(), 1u) << "the placed one is not usable";
}

// --- reading game data safely --------------------------------------------------------------

TEST_F(CoopStatusReport, PropScanStopsAtTheWindowsEndAndReadsNamesOnlyWhenMapped) {
    set_switch("MK_COOP_PROPSCAN", "1");
    set_switch("MK_COOP_WPNDIST", "1");
    set_switch("MK_COOP_WPNVIS", "1");
    const uint32_t prop = named(guest_ram(0x200), "PROPOBJ_barrel");
    wr32(prop, 0x00174000);
    wrf(prop + 0xF0, 4.0f);
    const uint32_t lost = guest_ram(0x200);
    // This object's class word lies close to that of the real prop, but its name pointer leads
    // nowhere. The scan has to check the address before it reads the text.
    wr32(lost, 0x00175000);
    wr32(lost + 0x18, 0x7FFF0000u);  // a name word into nothing mapped
    const uint32_t not_prop = named(guest_ram(0x200), "weaponObj_axe");
    // The class is the prop's, only the name is wrong. The total of 1 shows that the name decides
    // too.
    wr32(not_prop, 0x00174000);
    const uint32_t held = named(guest_ram(0x200), "sword");
    // The owner of a weapon is at +0x11C. The word at +0x110 decides how it is reported: 0x20000
    // as drawn, 0x10000 as hidden.
    wr32(held + 0x11C, p1_);
    wr32(held + 0x110, 0x20000);
    coop_wobjs[coop_nwobjs++] = 0x05000000u;
    coop_wobjs[coop_nwobjs++] = held;
    {
        LogLines log;
        frame(8001);
        EXPECT_EQ(count_of(log.text(), "[PROP] "), 5u + 2u) << log.text();
        EXPECT_TRUE(log.has("[PROP] " + hex_word(prop) + " class 00174000 'PROPOBJ_barrel' at 4.0 0.0 0.0\n"));
        EXPECT_TRUE(log.has("[PROP] 1 props found below 84000000\n"));
        // The weapon lies at the origin and player 1 at 10, 20, so the distance is the root of 100
        // + 400, which is 22.36. The unmapped entry before it in the list must not end the loop.
        EXPECT_TRUE(log.has("[WPNDIST] " + hex_word(held) + " sword of P1 at 22.36\n"));
        EXPECT_TRUE(log.has("[WPNVIS] " + hex_word(held) + " sword of P1: DRAWN (+110 00020000)\n"));
    }
    {
        wr32(held + 0x110, 0x10000);
        LogLines log;
        frame(9001);
        EXPECT_TRUE(log.has("[WPNVIS] " + hex_word(held) + " sword of P1: hidden (+110 00010000)\n"));
    }
    // Without an owner there is nobody to measure from. The loss is reported and the distance line
    // stops.
    wr32(held + 0x11C, 0);
    LogLines log;
    frame(10001);
    EXPECT_TRUE(log.has("[WPNVIS] " + hex_word(held) + " lost its player owner\n"));
    EXPECT_EQ(count_of(log.text(), "[WPNDIST]"), 0u);
}

TEST_F(CoopStatusReport, NearTestBringsPlayerTwoWithinReachOfHisNearestEnemy) {
    set_switch("MK_COOP_TESTNEAR", "1");
    wr32(kCamera, guest_ram(0x100));
    const struct {
        float enemy_x;
        bool moved;
    } cases[] = {{14.5f, false}, {14.75f, true}, {40.0f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.enemy_x);
        setter_->calls.clear();
        // The faked setter really moves player 2, so his x is put back for each case. From 12.5 an
        // enemy at 14.5 is 2.0 away in x and near enough, while one at 14.75 is 2.25 away and
        // makes him move.
        wrf(p2_ + 0xF0, 12.5f);
        character_plan plan;
        plan.x = c.enemy_x;
        plan.y = 20.0f;
        plan.z = 3.0f;
        coop_nchars = 0;
        coop_chars[coop_nchars++] = plant_character(plan);
        coop_chars[coop_nchars++] = plant_character(60.0f, 20.0f, 3);  // farther
        frame(1000);
        ASSERT_EQ(setter_->calls.size(), c.moved ? 1u : 0u);
        if (!c.moved) continue;
        EXPECT_EQ(setter_->calls[0].ecx, p2_);
        // He is placed 1.6 short of the enemy in x: for the enemy at 14.75 that is 13.15.
        EXPECT_FLOAT_EQ(f32(setter_->calls[0].arg(0)), c.enemy_x - 1.6f);
        EXPECT_EQ(f32(setter_->calls[0].arg(1)), 20.0f);
        EXPECT_EQ(f32(setter_->calls[0].arg(2)), 3.0f);
    }
}

TEST_F(CoopStatusReport, MessageQueueListsCountedItemisedPastFiveAndCutAtTheLinkLimit) {
    set_switch("MK_MSGQSTAT", "1");
    // The queue has 66 list heads of 4 bytes each. They take up 0x108 bytes, so the head of the
    // pending list follows directly, at 0x3000C + 0x108 = 0x30114.
    constexpr uint32_t kQueue = 0x0043C628, kHeads = 0x3000C, kPending = 0x30114;
    // Builds a list from its end. The first message made gets link 0 at +0x10 and closes the list,
    // each later one points to the one before, and the last made is the head.
    const auto chain = [this](uint32_t n, uint8_t type) {
        uint32_t head = 0;
        for (uint32_t i = 0; i < n; i++) {
            const uint32_t m = guest_ram(0x80);
            wr8(m, type);
            wr32(m + 0x10, head);
            head = m;
        }
        return head;
    };
    for (uint32_t t = 0; t < 66; t++) wr32(kQueue + kHeads + 4 * t, 0);
    wr32(kQueue + kHeads + 4 * 3, chain(5, 3));
    // Type 65 uses the last of the heads, so a loop that ends one too early would miss it. Its 6
    // messages are also the smallest number that is listed one by one, while the 5 of type 3 are
    // only counted.
    wr32(kQueue + kHeads + 4 * 65, chain(6, 65));
    const uint32_t loop = guest_ram(0x80);
    // The message links to itself. Without a limit the count would never return, and with it the
    // report gives 4999 and goes on to type 65.
    wr32(loop + 0x10, loop);  // a list that never ends
    wr32(kQueue + kHeads + 4 * 9, loop);
    wr32(kQueue + kPending, chain(2, 12));
    LogLines log;
    frame(1000);
    EXPECT_TRUE(log.has("[MSGQSTAT] type lists: 3:5 9:4999 65:6\n")) << log.text();
    EXPECT_EQ(count_of(log.text(), "[MSGQSTAT]  type 65, 6 messages:"), 1u);
    EXPECT_EQ(count_of(log.text(), "[MSGQSTAT]  type 9, 4999 messages:"), 1u);
    EXPECT_EQ(count_of(log.text(), "[MSGQSTAT]  type 3,"), 0u);
    EXPECT_TRUE(log.has("[MSGQSTAT] pending 2: type 12 x2\n"));
}

TEST_F(CoopStatusReport, EachLogSwitchWritesItsLinesOnceASecondAndNothingUnset) {
    // A dead enemy, two fire-area nodes, HUD list 3 shown with two elements.
    const uint32_t dead = plant_character(1, 1, 3);
    wr32(dead + 0x2FC, 0);
    coop_chars[coop_nchars++] = dead;
    const uint32_t second = guest_ram(0x40), first = guest_ram(0x40);
    // The first node points to the second, whose link is 0 and ends the chain.
    wr32(first, second);
    wr32(0x004383D0, first);
    const uint32_t items = guest_ram(220 * 2);
    // The table of lists has 12 bytes per entry, with the address of the elements first and their
    // number at +4. Two elements of 220 bytes fill the block planted for list 3.
    wr32(0x001BAAE4 + 12 * 3, items);
    wr32(0x001BAAE4 + 12 * 3 + 4, 2);
    for (int list = 0; list <= 20; list++) wr8(0x004A559C + list, list == 3);
    wr16(p1_ + 0x304, 7);
    wr16(p2_ + 0x304, 9);
    const struct {
        const char* name;
        const char* tag;
        size_t lines;
    } rows[] = {
        {"MK_COOP_PADRECLOG", "[PADREC] port ", 4}, {"MK_COOP_STDUMP", "[STDUMP] P", 2},
        {"MK_FOEDEATHLOG", "[FOEDEATH] " , 1},   {"MK_FIREAREAS", "[FIREAREA] ", 3},
        {"MK_COOP_HUDLISTS", "[HUDLIST] ", 3},   {"MK_COOP_AMMOLOG", "[COOPAMMO] P1 7 P2 9\n", 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        {
            LogLines log;
            frame(500);  // the HUD lists: within the first second of ten
            EXPECT_EQ(count_of(log.text(), r.tag), 0u);
        }
        set_switch(r.name, "1");
        LogLines log;
        frame(500);  // the HUD lists: within the first second of ten
        EXPECT_EQ(count_of(log.text(), r.tag), r.lines) << log.text();
        // The switch is taken away again, so that the next row's frame without its switch is quiet
        // and its lines are its own.
        set_switch(r.name, nullptr);
    }
    // The boss-bar test names no boss in a list of two elements.
    set_switch("MK_COOP_HUDLISTS", "1");
    LogLines log;
    frame(500);
    EXPECT_NE(log.text().find("[HUDLIST] list 3 table " + hex_word(items) + " n 2\n"), std::string::npos) << log.text();
}

TEST_F(CoopStatusReport, TheThreatCountsAppearInTheAggroLine) {
    wr32(kCamera, guest_ram(0x100));
    coop_thr_switch[0] = 3;
    coop_thr_switch[1] = 4;
    coop_thr_set = 9;
    LogLines log;
    frame(1000);
    EXPECT_NE(log.text().find("switches to P1 3 to P2 4 sets 9\n"), std::string::npos);
}

TEST_F(CoopStatusReport, ReportRunsOnceASecondThroughTheDriver) {
    LogLines log;
    // Thirteen frames cover three seconds. Four reports come out of them: one at the start and one
    // for each full second after it.
    for (uint32_t ms = 0; ms <= 3000; ms += 250) {
        now() = t0_ + ms;
        mk_coop_frame();
    }
    EXPECT_EQ(count_of(log.text(), "[COOP2] t "), 4u);
}

}  // namespace VAVODO_TEST_FILE
