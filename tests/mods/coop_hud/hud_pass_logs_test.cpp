// The co-op HUD pass's diagnostics: the HUD list dump, the sword, strip and
// piece logs, the gauge probe, and every log reading through bad HUD words
// without leaving guest memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "coop_hud_test.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_hud/coop_hud.h"
#include "mods/coop_hud/hud_model.h"
#include "mods/coop_hud/hud_pass.h"
#include "support/fake_fn.h"
#include "support/image_planter.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;
using E = app::MenuElement;

// The line of `text` that begins with `head`, without its line end ("" none).
std::string line_of(const std::string& text, const std::string& head) {
    // The first occurrence wins, so a head has to carry whatever tells its line from earlier ones,
    // such as the time or the item number.
    const size_t at = text.find(head);
    if (at == std::string::npos) return "";
    // If no line end follows, the length works out larger than what is left, and substr then stops
    // at the end of the text.
    return text.substr(at, text.find('\n', at) - at);
}

// The size check must come first: with a text shorter than the ending, the unsigned subtraction
// would wrap to a huge position and compare would throw.
bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Runs the two halves of the HUD pass as one frame and reads what they log. The logs are gated by
// time, by a change or by a list of moments, so the tests move the clock by exact amounts and open
// a new LogLines wherever they want to count from zero.
class HudPassLogs : public CoopHudTest {
protected:
    // Needed by the strip and piece logs, whose tests all call it; the list dump, the sword log
    // and the gauge probe are tested without it.
    void start_coop() {
        set_coop_mode(3);
        character_plan plan;
        plan.health = 50;
        plan.maximum = 100;
        take_by_hand(0, plant_character(plan));
    }
    // The pre pass has to run first, because the post pass gives back the tables that were moved
    // for the draw.
    static void frame() {
        mk_coop_hud_pre();
        mk_coop_hud_post();
    }
    // Player 2 started `ms` ago.
    static void started_ago(uint32_t ms) { coop_p2_t0 = static_cast<uint32_t>(now()) - ms; }
};

TEST_F(HudPassLogs, TheListDumpFiresEachTimeOnceAfterPlayerTwoStarted) {
    // Each entry is a time in milliseconds since player 2 started and fires once, on the first
    // frame at or after it.
    set_switch("MK_COOP_HUDLISTDUMP", "100,250");
    {
        LogLines log;
        frame();  // not started: no dump
        started_ago(99);
        frame();
        EXPECT_EQ(count_of(log.text(), "[COOPHUDL]"), 0u);
    }
    {
        LogLines log;
        // Brings the time since the start from 99 to exactly 100, the first moment at which the
        // first entry is due.
        advance_ms(1);
        frame();
        EXPECT_TRUE(log.has("[COOPHUDL] dump 0 at t 100 (player 1's rating +4 -1.00)\n"));
        // One line for each list, 0 to 20, whether it is on or off.
        EXPECT_EQ(count_of(log.text(), "[COOPHUDL]  list "), 21u);
        EXPECT_TRUE(log.has("[COOPHUDL]  list 20 table 004A84B8 n 9 on 0\n"));
        EXPECT_TRUE(log.has("[COOPHUDL]  list 0 table 004A0398 n 27 on 1\n"));
    }
    LogLines log;
    // At 249 ms nothing is due, at 250 the second entry fires, and at 5250 both entries are used
    // up, so this log holds one dump.
    advance_ms(149);
    frame();
    advance_ms(1);
    frame();
    advance_ms(5000);
    frame();
    EXPECT_EQ(count_of(log.text(), "[COOPHUDL] dump"), 1u);
    EXPECT_TRUE(log.has("[COOPHUDL] dump 1 at t 250 "));
}

TEST_F(HudPassLogs, TheListDumpTakesAtMostSixteenTimes) {
    std::string times = "0";
    // Seventeen entries that are all due at once. The clock stands still between the two frames,
    // so one frame can take several dumps, numbered 0 to 15, and the seventeenth entry is dropped
    // rather than taken later.
    for (int i = 0; i < 16; i++) times += ",0";  // seventeen
    set_switch("MK_COOP_HUDLISTDUMP", times.c_str());
    started_ago(5);
    LogLines log;
    frame();
    frame();
    EXPECT_EQ(count_of(log.text(), "[COOPHUDL] dump"), 16u);
    EXPECT_TRUE(log.has("[COOPHUDL] dump 15 at t 5 "));
    EXPECT_FALSE(log.has("[COOPHUDL] dump 16"));
}

TEST_F(HudPassLogs, TheListDumpShowsTheItemsTheQuiversWordsAndTheRating) {
    set_switch("MK_COOP_HUDLISTDUMP", "0");
    started_ago(7);
    coop_rec_addr = heap(0x400);
    wrf(coop_rec_addr + 4, 2.5f);
    const uint32_t ammo = HudModel::strip_item(26), flash = HudModel::strip_item(25), quiver = HudModel::strip_item(24);
    ImagePlanter().wstr(ammo + E::kTextBuf, u"AMMO 12");
    // Each word gets a value holding its own offset, so a column printed from the wrong place
    // would show. Offset 04 is left alone and prints as zero.
    for (uint32_t offset : {0x00u, 0x18u, 0x1Cu, 0x28u, 0x30u}) wr32(ammo + offset, 0xA00u + offset);
    const uint32_t long_text = heap(0x100);
    // Twenty-six letters behind a pointer, of which the dump shows the first twenty, up to 't'.
    // The ammo item above keeps its text in the item itself, so both sources of text are covered.
    ImagePlanter().wstr(long_text, u"abcdefghijklmnopqrstuvwxyz");
    wr32(flash + E::kText, long_text);
    const uint32_t words = heap(0x100);
    // Sixteen different values, so that the line for the pointed-to words proves both their number
    // and their order.
    for (uint32_t i = 0; i < 16; i++) wr32(words + 4 * i, 0x100 + i);
    wr32(quiver + 0x40, words);
    hud_list_set_on(1, 0);  // no item lines for an off list
    LogLines log;
    frame();
    EXPECT_TRUE(log.has("[COOPHUDL] dump 0 at t 7 (player 1's rating +4 2.50)\n"));
    EXPECT_TRUE(log.has("[COOPHUDL]   0.26 ON  60,90 40x16 col FFFFFF1A font 3 | 00 00000A00 04 00000000 18 00000A18 "
                        "1C 00000A1C 28 00000A28 30 00000A30 | 'AMMO 12'\n"));
    EXPECT_TRUE(log.has("[COOPHUDL]   0.25 ON  120,90 32x32 col FFFFFF19 font 0 | 00 00000000 04 00000002 18 00000000 "
                        "1C 00000000 28 00000000 30 00000000 | 'abcdefghijklmnopqrst'\n"));
    EXPECT_TRUE(log.has("[COOPHUDL]   0.7 ON  80,44 171x8 col FF0000A0 "));
    // Item lines have three spaces after the tag and the whole-item line has two, so this counts
    // the 27 items of list 0 and nothing else.
    EXPECT_EQ(count_of(log.text(), "[COOPHUDL]   0."), 27u);
    EXPECT_EQ(count_of(log.text(), "[COOPHUDL]   1."), 0u);
    const std::string whole = line_of(log.text(), "[COOPHUDL]  0.24 whole:");
    EXPECT_EQ(whole.rfind("[COOPHUDL]  0.24 whole: 0:00000000 4:00000002 8:00000074 C:0000005A 10:00000020", 0), 0u);
    EXPECT_NE(whole.find(" 40:" + hex_word(words) + " "), std::string::npos);
    // One colon belongs to the head and 55 to the words: an item is 220 bytes, which makes 55
    // words, the last at offset D8.
    EXPECT_EQ(count_of(whole, ":"), 56u);
    EXPECT_TRUE(ends_with(whole, " D8:00000000")) << whole;
    std::string pointed = "[COOPHUDL]  +40 -> " + hex_word(words) + ":";
    for (uint32_t i = 0; i < 16; i++) pointed += " " + hex_word(0x100 + i);
    EXPECT_TRUE(log.has(pointed + "\n"));
}

TEST_F(HudPassLogs, TheListDumpsQuiverLinesNeedTwentyFiveItemsAndAPointerInRange) {
    // Three times for three cases: each case uses up one dump, and the clock moves on 1000 ms at
    // the end of the loop to make the next one due.
    set_switch("MK_COOP_HUDLISTDUMP", "0,1000,2000");
    started_ago(0);
    struct Case {
        uint32_t items, pointer;
        size_t whole, pointed;
    };
    // The whole-item line needs item 24 to exist, so 24 items are too few and 25 are just enough.
    // The pointer is followed from 0x00010000 upwards; one below that the item is still printed
    // but its target is not.
    const Case cases[] = {{24, 0x00010000, 0, 0}, {25, 0x0000FFFF, 1, 0}, {25, 0x00010000, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.items * 0x100000 + c.pointer);
        hud_list_set(0, HudModel::kStrip, c.items);
        wr32(HudModel::strip_item(24) + 0x40, c.pointer);
        LogLines log;
        frame();
        EXPECT_EQ(count_of(log.text(), "[COOPHUDL]  0.24 whole:"), c.whole);
        EXPECT_EQ(count_of(log.text(), "[COOPHUDL]  +40 -> 00010000: 00000000 "), c.pointed);
        advance_ms(1000);
    }
}

// Tables and text words just outside guest memory, or whose span runs past
// its end, are not read, with every log switched on.
TEST_F(HudPassLogs, BadTablesAndTextWordsAreNotFollowed) {
    // With all the logs on, one frame takes every reader of HUD words through the bad values
    // planted below.
    for (const char* name : {"MK_COOP_SWORDLOG", "MK_VS_STRIPLOG", "MK_VS_STRIPALL", "MK_VS_STRIPDUMP", "MK_COOP_SWLOG",
                             "MK_COOP_GAUGEPROBE"})
        set_switch(name, "");
    set_switch("MK_COOP_HUDLISTDUMP", "0,1000");
    FakeFn hero(0x000D2310, 0);
    // The gauge probe finds the record at 0x004AB598 + 840 * index. With this index that is
    // 0xD24AB598, far past the end at 0x88000000, so its two fields are expected as 0.
    hero.returns_eax(0x00400000);  // a record far outside memory
    start_coop();
    started_ago(0);
    // One address just below the lowest accepted, the end of memory itself, and one 16 bytes
    // before the end, where the start is valid but a table or a text would run past it.
    const uint32_t bad[3] = {0x0000FFFF, 0x88000000, 0x87FFFFF0};
    for (int i = 0; i < 3; i++) {
        hud_list_set(3 + i, bad[i], 5);
        hud_list_set_on(3 + i, 1);
    }
    const uint32_t items = heap(3 * HudModel::kItemBytes);
    // Each item has text of its own as well as a bad pointer. The value below 0x10000 isn't taken
    // for a pointer, so 'IN' is printed; the other two are taken for pointers that can't be read,
    // and the text comes out empty.
    for (uint32_t i = 0; i < 3; i++) {
        ImagePlanter().wstr(hud_item(items, i) + E::kTextBuf, u"IN");
        wr32(hud_item(items, i) + E::kText, bad[i]);
    }
    hud_list_set(6, items, 3);
    hud_list_set_on(6, 1);
    // Sixteen words from here would take 64 bytes where 16 are left, so the line for the
    // pointed-to words must not appear.
    wr32(HudModel::strip_item(24) + 0x40, 0x87FFFFF0);
    wr32(HudModel::gauge_item(14) + E::kText, 0x87FFFFF0);
    // The rating lies 4 bytes further on, exactly at the end of memory, so the dump prints -1.00
    // in its place.
    coop_rec_addr = 0x87FFFFFC;
    LogLines log;
    frame();
    EXPECT_TRUE(log.has("[COOPHUDL] dump 0 at t 0 (player 1's rating +4 -1.00)\n"));
    EXPECT_TRUE(log.has("[COOPHUDL]  list 3 table 0000FFFF n 5 on 1\n"));
    EXPECT_TRUE(log.has("[COOPHUDL]  list 4 table 88000000 n 5 on 1\n"));
    EXPECT_TRUE(log.has("[COOPHUDL]  list 5 table 87FFFFF0 n 5 on 1\n"));
    // The lists' own header lines still appear, but no item is read through their tables.
    for (const char* list : {"[COOPHUDL]   3.", "[COOPHUDL]   4.", "[COOPHUDL]   5.", "+40 ->"})
        EXPECT_FALSE(log.has(list)) << list;
    EXPECT_TRUE(ends_with(line_of(log.text(), "[COOPHUDL]   6.0 "), "| 'IN'"));  // below 0x10000: inline
    EXPECT_TRUE(ends_with(line_of(log.text(), "[COOPHUDL]   6.1 "), "| ''"));
    EXPECT_TRUE(ends_with(line_of(log.text(), "[COOPHUDL]   6.2 "), "| ''"));
    EXPECT_TRUE(log.has("| rating '' ptr 87FFFFF0\n"));
    EXPECT_TRUE(log.has(" +6C 0 +78 0 | "));
    // Item 24 itself lies in valid memory, so its words are still dumped even though the pointer
    // in it is bad.
    EXPECT_EQ(count_of(log.text(), "0.24 whole:"), 1u);
    // The strip's own table out of memory too.
    hud_list_set(0, 0x87FFFFF0, 27);
    // Makes the second entry due, now that the strip's own table is bad as well.
    advance_ms(1000);
    LogLines second;
    frame();
    EXPECT_TRUE(second.has("[COOPHUDL]  list 0 table 87FFFFF0 n 27 on 1\n"));
    EXPECT_FALSE(second.has("0.24 whole:"));
    EXPECT_FALSE(second.has("[COOPHUDL]   0."));
}

TEST_F(HudPassLogs, TheSwordLinesComeEveryFourHundredMillisecondsEvenWithCoopOff) {
    set_switch("MK_COOP_SWORDLOG", "");
    character_plan plan;
    plan.health = 80;
    plan.maximum = 120;
    coop_first_char = plant_character(plan);
    wr32(coop_first_char + 0x2F8, 7);
    // The field is read as a signed 16-bit number, so 0xFFFE shows as -2 in the second line.
    wr16(coop_first_char + 0x304, 0xFFFE);
    wr32(coop_first_char + 0x308, 9);
    LogLines log;
    frame();
    // 399 ms after the first lines the log stays silent, and one millisecond later it writes
    // again.
    advance_ms(399);
    frame();
    advance_ms(1);
    frame();
    // Two lines start alike at each time. The bar straight after the health picks the plain one,
    // while the other goes on with the character's fields.
    const std::string first = line_of(log.text(), "[SWORD] t 50000 P1 hp 80/120 |");
    EXPECT_EQ(first.rfind("[SWORD] t 50000 P1 hp 80/120 | 0:1,20,256x64,FFFFFF00 1:0,90,24x8,FFFFFF01 ", 0), 0u);
    EXPECT_NE(first.find(" 7:1,80,171x8,FF0000A0 "), std::string::npos);
    EXPECT_TRUE(ends_with(first, " 21:0,198,24x8,FFFFFF15 22:0,225,24x8,FFFFFF16")) << first;
    const std::string second = line_of(log.text(), "[SWORD] t 50000 P1 hp 80/120 +2F8 7 +300 120 +304 -2 +308 9 |");
    EXPECT_TRUE(ends_with(second, " 22:0,225,24x8,FFFFFF16")) << second;
    EXPECT_EQ(count_of(log.text(), "[SWORD] t 50400 P1 hp 80/120 |"), 1u);
    EXPECT_EQ(count_of(log.text(), "[SWORD] t 50400 P1 hp 80/120 +2F8"), 1u);
    // Two lines at 50000 and two at 50400, none from the frame in between.
    EXPECT_EQ(count_of(log.text(), "[SWORD] "), 4u);
    // With no character the lines still come, and every value read from it is printed as 0.
    coop_first_char = 0;
    advance_ms(400);
    LogLines none;
    frame();
    EXPECT_TRUE(none.has("[SWORD] t 50800 P1 hp 0/0 |"));
    EXPECT_TRUE(none.has("[SWORD] t 50800 P1 hp 0/0 +2F8 0 +300 0 +304 0 +308 0 |"));
}

TEST_F(HudPassLogs, TheStripLinesComeEveryQuarterSecondForSixOrAllSeventeenItems) {
    start_coop();
    set_switch("MK_VS_STRIPLOG", "");
    // A value of its own in this word shows that the line's last column is read from there; item
    // 16 keeps zero.
    wr32(HudModel::strip_item(7) + E::kTexU, 0x123);
    for (bool all : {false, true}) {
        SCOPED_TRACE(all);
        set_switch("MK_VS_STRIPALL", all ? "" : nullptr);
        // The second round starts well past the quarter second since the last lines, so its first
        // frame logs at once.
        advance_ms(1000);
        const std::string t = std::to_string(static_cast<uint32_t>(now()));
        {
            LogLines log;
            frame();
            advance_ms(249);
            frame();
            // The second frame, 249 ms later, adds nothing, so the count is that of a single set.
            EXPECT_EQ(count_of(log.text(), "[STRIP] "), all ? 17u : 6u);
            EXPECT_TRUE(log.has("[STRIP] t " + t + " el 7 on 1 x 80 y 44 w 171 h 8 col FF0000A0 tex 00000123\n"));
            EXPECT_TRUE(log.has("[STRIP] t " + t + " el 16 on 1 x 270 y 30 w 24 h 40 col FFFFFF10 tex 00000000\n"));
            // Item 3 isn't one of the six, so it separates the short set from the full one.
            EXPECT_EQ(log.has("[STRIP] t " + t + " el 3 "), all);
        }
        LogLines log;
        advance_ms(1);
        frame();
        EXPECT_EQ(count_of(log.text(), "[STRIP] "), all ? 17u : 6u);
    }
}

TEST_F(HudPassLogs, TheStripDumpsComeEveryThreeSeconds) {
    start_coop();
    set_switch("MK_VS_STRIPDUMP", "");
    {
        LogLines log;
        frame();
        advance_ms(2999);
        frame();
        // One line each for items 0 and 16 and one for the copy; the frame at 2999 ms adds none.
        EXPECT_EQ(count_of(log.text(), "[STRIPD] "), 3u);
        const std::string item0 = line_of(log.text(), "[STRIPD] el 0:");
        EXPECT_EQ(item0.rfind("[STRIPD] el 0: 0:00000000 4:00000002 8:00000014 C:00000014 10:00000100", 0), 0u);
        EXPECT_EQ(count_of(item0, ":"), 56u);
        EXPECT_TRUE(log.has("[STRIPD] el 16: 0:00000000 4:00000002 8:0000010E "));
        const std::string copy = line_of(log.text(), "[STRIPD] copy 0:");
        EXPECT_EQ(count_of(copy, ":"), 56u);
        // The words after the head may take at most 900 characters. The 55 words need 656: four at
        // 11 characters, with one-digit offsets, and 51 at 12.
        EXPECT_LE(copy.size() - std::string("[STRIPD] copy 0:").size(), 900u);
    }
    LogLines log;
    advance_ms(1);
    frame();
    EXPECT_EQ(count_of(log.text(), "[STRIPD] "), 3u);
}

// A piece's line comes when its x (12 bits), y (12 bits) or shown flag
// changed; the pieces are moved where they come from and where they lie.
TEST_F(HudPassLogs, APiecesLineComesWhenItsSignatureChanges) {
    start_coop();
    set_switch("MK_COOP_SWLOG", "");
    // Logs the starting positions, so that the first case, which moves nothing, finds them
    // unchanged.
    frame();
    // The strip items that pieces 0 to 3 come from.
    const uint32_t sources[4] = {0, 7, 8, 16};
    // Moves the source and the piece together by adding to the word; a negative step works because
    // the unsigned addition wraps. The moves add up from case to case, so each case compares with
    // the state the one before it left.
    const auto move = [&](uint32_t offset, int32_t by) {
        for (int k = 0; k < 4; k++)
            for (uint32_t at : {HudModel::strip_item(sources[k]), coop_el(static_cast<uint32_t>(k))})
                wr32(at + offset, rd32(at + offset) + static_cast<uint32_t>(by));
    };
    struct Case {
        uint32_t offset;
        int32_t by;
        size_t lines;
    };
    // A step of 4096 leaves the low 12 bits as they were, so it goes unseen, while a step of 1
    // logs all four pieces. The width isn't part of the signature.
    const Case cases[] = {{E::kX, 0, 0}, {E::kX, 1, 4}, {E::kX, 4096, 0}, {E::kY, 4096, 0}, {E::kY, 1, 4},
                          {E::kW, 3, 0}, {E::kX, -1, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.offset) + " by " + std::to_string(c.by));
        move(c.offset, c.by);
        LogLines log;
        frame();
        EXPECT_EQ(count_of(log.text(), "[COOPSW] "), c.lines);
        for (uint32_t k = 0; k < 4 && c.lines; k++) {
            // The expected line is built from the piece after the frame has run, so it holds the
            // values the pass left there.
            const uint32_t piece = coop_el(k);
            const std::string line = "[COOPSW] t " + std::to_string(static_cast<uint32_t>(now())) + " piece " +
                                     std::to_string(k) + " shown " + std::to_string(rd8(piece + E::kOn)) + " at " +
                                     std::to_string(item_i32(piece, E::kX)) + "," +
                                     std::to_string(item_i32(piece, E::kY)) + " size " +
                                     std::to_string(item_i32(piece, E::kW)) + "," +
                                     std::to_string(item_i32(piece, E::kH)) + " texture " +
                                     hex_word(rd32(piece + E::kPicture)) + " (slot 2)\n";
            EXPECT_TRUE(log.has(line)) << line;
        }
        // Just 10 ms pass between cases: lines depend on a change here, not on a long wait as in
        // the strip logs.
        advance_ms(10);
    }
}

TEST_F(HudPassLogs, TheGaugeProbeLogsAChangeAtMostEveryTwoHundredMilliseconds) {
    set_switch("MK_COOP_GAUGEPROBE", "");
    FakeFn hero(0x000D2310, 0);
    hero.returns_eax(2);
    // Record 2 lies at 0x004AB598 + 1680 = 0x004ABC28, the address the log line must name.
    const uint32_t record = 0x004AB598 + 840 * 2;
    wr32(record + 0x6C, 7);
    wr32(record + 0x78, 9);
    wr32(app::Hud::kExperienceShown, 300);
    wr32(app::Hud::kExperienceSpan, 1000);
    ImagePlanter().wstr(HudModel::gauge_item(14) + E::kTextBuf, u"GREAT");
    // Switched off so that the list of shown items has to skip it.
    wr8(HudModel::gauge_item(3) + E::kOn, 0);
    started_ago(1234);
    std::string on;
    for (uint32_t k = 0; k < 16; k++)
        if (k != 3)
            on += " " + std::to_string(k) + "(" + std::to_string(30 + 12 * k) + ",400 10x40 " + hex_word(0xFF203040u + k) + ")";
    {
        LogLines log;
        // The post pass writes this log on its own, without a pre pass.
        mk_coop_hud_post();
        EXPECT_TRUE(log.has("[COOPGAUGE] hero 2 record 004ABC28: +6C 7 +78 9 | [COOPGAUGE] t 1234 exp 300/1000 | on:" +
                            on + " | rating 'GREAT' ptr 00000000\n"));
    }
    EXPECT_EQ(hero.calls.size(), 1u);
    struct Case {
        uint32_t at;  // a byte changed by one
        uint32_t after_ms;
        size_t line;
    };
    // The first two rows belong together: a change made 199 ms after the last line is held back,
    // not lost, and comes out 1 ms later with nothing new changed. A full second without a change
    // then brings no line.
    const Case cases[] = {
        {HudModel::gauge_item(5) + E::kH, 199, 0},  // too soon after the last
        {0, 1, 1},                                  // now
        {0, 1000, 0},                               // nothing changed since
        {app::Hud::kExperienceShown, 200, 1},
        {app::Hud::kExperienceSpan, 200, 1},
        {HudModel::gauge_item(15) + E::kColour, 200, 1},
        {HudModel::gauge_item(0) + E::kOn, 200, 1},
        {HudModel::gauge_item(9) + E::kX, 200, 0},  // not in the signature
    };
    // Carries on from the call made for the first line. The game's function is asked once for each
    // line written and not at all on a frame that stays silent.
    size_t asked = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        // A zero address means the row changes nothing; otherwise one byte goes up by one, which
        // is enough to alter the signature if the probe watches that word.
        if (c.at) wr8(c.at, static_cast<uint8_t>(rd8(c.at) + 1));
        advance_ms(c.after_ms);
        LogLines log;
        mk_coop_hud_post();
        EXPECT_EQ(count_of(log.text(), "[COOPGAUGE] hero "), c.line);
        asked += c.line;
        EXPECT_EQ(hero.calls.size(), asked);
    }
}

}  // namespace VAVODO_TEST_FILE
