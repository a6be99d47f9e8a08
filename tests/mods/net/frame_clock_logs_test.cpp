// The frame step's developer logs and dumps, one family a test, on planted
// guest memory and a temporary folder: the frame-time report, the level
// reset line, memory dumps, the position, actor and state logs, the god
// switch, frame dumps and the memory log with its wild pointers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "clock_fixture.h"
#include "gpu/nv2a_exec.h"
#include "runtime/address_space.h"
#include "runtime/protection_shadow.h"
#include "support/test_files.h"
#include "window/present_request.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kPlayerWord = 0x43B15C;

class FrameLogs : public ClockTest {
protected:
    // Takes a dump request that is still pending, so that its name does not show up in the next
    // test.
    void TearDown() override {
        char name[300];
        present_dump_take(name, sizeof name);
        ClockTest::TearDown();
    }
    // A player character in the heap at (x, y, z).
    uint32_t player_at(float x, float y, float z) {
        // The block is large enough for the fields other tests write behind the position: health
        // at +0x2FC, its maximum at +0x300 and the state at +0x408.
        const uint32_t player = guest_ram(0x600);
        wrf(player + 0xF0, x);
        wrf(player + 0xF4, y);
        wrf(player + 0xF8, z);
        wr32(kPlayerWord, player);
        return player;
    }
    static std::string pending_dump() { return present_dump_pending_for_tests(); }
};

TEST_F(FrameLogs, TheFrameTimeReportAfterTenSecondsOfRealTime) {
    g_nv2a_flips = 40;
    LogLines log;
    // Exactly 10000 ms, which is not yet enough: the report needs more than ten seconds.
    for (int k = 0; k < 800; k++) frame(12.5);
    EXPECT_EQ(count_of(log.text(), "[FRAMETIME]"), 0u);
    LogLines first;
    frame(12.5);  // 10012.5 ms: 401 frames of 12 and 400 of 13 reached the world
    // The world got 401 * 12 + 400 * 13 = 10012 ms of 10012.5, which rounds to 100.0%. Without the
    // carry it would be 801 * 12 = 9612 ms, or 96.0%.
    EXPECT_EQ(first.text(),
              "  [FRAMETIME] 80 fps (801 steps, 40 frames shown): the world moved 100.0% of real time (96.0% without the "
              "carry)\n");
    // The report counts flips since the previous one: 65 - 40 = 25.
    g_nv2a_flips = 65;
    LogLines second;
    for (int k = 0; k < 801; k++) frame(12.5);
    EXPECT_EQ(count_of(second.text(), "[FRAMETIME] 80 fps (801 steps, 25 frames shown)"), 1u);
    // The flip counter is a global, so it is put back for the tests that follow.
    g_nv2a_flips = 0;
}

TEST_F(FrameLogs, TheLevelResetLine) {
    for (bool on : {false, true}) {
        SCOPED_TRACE(on);
        // Both passes need clocks that start at 0, since each expects 26 ms.
        reset_hero_hooks();
        set_switch("MK_LVLLOG", on ? "1" : nullptr);
        frame(12.5);
        // With the 0.5 carried over this frame gives 14, so both clocks stand at 12 + 14 = 26.
        frame(13.5);
        LogLines log;
        frame(150);
        // The line names the level clock's value from before the reset. The reset itself happens
        // with the switch off as well, as the next check shows.
        EXPECT_EQ(log.text(), on ? "  [LVLRESET] at game 26 ms, level clock was 26 (frame 150 ms)\n" : "");
        EXPECT_EQ(mk_lvl_ms, 0u);
    }
}

TEST_F(FrameLogs, MemoryDumpsOfTwoTimesCrossedInOneFrame) {
    TempDir dir;
    const std::string prefix = (dir.path() / "dump_").string();
    // The times are on the level clock. The third, 30, must stay unreached in this test.
    set_switch("MK_MEMDUMP_AT", "5,12,30");
    set_switch("MK_MEMDUMP_GAME", prefix.c_str());
    wr32(0x00020000, 0xA1B2C3D4u);
    wr32(0x80000100u, 0x5566AA77u);
    LogLines log;
    frame(12.5);  // the level clock from 0 to 12: 5 and 12 crossed
    EXPECT_EQ(log.text(), "  [MEMDUMP] " + prefix + "00c.bin at 12 ms of game time (frame 12 ms)\n" +
                              "  [MEMDUMP] " + prefix + "01c.bin at 12 ms of game time (frame 12 ms)\n");
    for (const char* index : {"00", "01"}) {
        SCOPED_TRACE(index);
        const std::string ram = read_all(prefix + index + ".bin"), heap = read_all(prefix + index + "c.bin");
        ASSERT_EQ(ram.size(), 0x3FF0000u);
        ASSERT_EQ(heap.size(), 0x4000000u);
        // The first file starts at guest address 0x10000, so the word at 0x20000 lies at offset
        // 0x10000. The "c" file starts at 0x80000000. Both hold the words in little-endian order.
        EXPECT_EQ(ram.substr(0x10000, 4), std::string("\xD4\xC3\xB2\xA1"));
        EXPECT_EQ(heap.substr(0x100, 4), std::string("\x77\xAA\x66\x55"));
        std::filesystem::remove(prefix + index + ".bin");
        std::filesystem::remove(prefix + index + "c.bin");
    }
    LogLines later;
    // The clock starts this frame at 12, and the time 12 does not fire again: a crossing includes
    // the frame's end but not its start.
    frame(12.5);  // 12 to 25: nothing
    EXPECT_EQ(later.text(), "");
    EXPECT_FALSE(std::filesystem::exists(prefix + "02.bin"));
}

TEST_F(FrameLogs, TheDumpPrefixKeeps280Characters) {
    // In a folder that does not exist: the files are skipped, the line still
    // names them.
    const std::string kept = "no_such_folder/" + std::string(280 - 15, 'p');
    // The folder part is 15 characters, so kept is exactly 280 long and the "Z" is the 281st. It
    // has to be missing from the logged name.
    set_switch("MK_MEMDUMP_AT", "1");
    set_switch("MK_MEMDUMP_GAME", (kept + "Z").c_str());
    LogLines log;
    frame(12.5);
    EXPECT_EQ(log.text(), "  [MEMDUMP] " + kept + "00c.bin at 12 ms of game time (frame 12 ms)\n");
    EXPECT_FALSE(std::filesystem::exists(kept + "00.bin"));
}

TEST_F(FrameLogs, PositionsAtEachCrossingOfThePeriod) {
    set_switch("MK_POSLOG", "10");
    const uint32_t player = player_at(1.25f, -2.5f, 3.75f);
    LogLines log;
    frame(9.5);   // 0 to 9
    // The 0.5 left by the frame before makes this one 2 ms. The line carries the clock after the
    // frame, 11, not the boundary 10.
    frame(1.5);   // 9 to 11: 10 crossed
    frame(8.5);   // 11 to 19
    wrf(player + 0xF0, 6.5f);
    frame(1.0);   // 19 to 20
    wr32(kPlayerWord, 0);
    frame(10.5);  // 20 to 30: no player
    // The object starts inside RAM, but +0xF0 is at 0x4000070, so checking the pointer alone would
    // not be enough.
    wr32(kPlayerWord, 0x4000000 - 0x80);
    frame(10.0);  // to 40: a player whose position lies past the end of RAM
    wr32(kPlayerWord, 0x50000000u);
    frame(10.0);  // to 50: a player where nothing is mapped
    EXPECT_EQ(log.text(), "[POS] 11 1.250 -2.500 3.750\n[POS] 20 6.500 -2.500 3.750\n");
}

TEST_F(FrameLogs, HeroCharactersOfTheHeapNewAndMoved) {
    set_switch("MK_ACTLOG", "10");
    const uint32_t first = guest_ram(0x200), second = guest_ram(0x200);
    const uint32_t a = std::min(first, second), b = std::max(first, second);  // in the scan's order
    for (uint32_t c : {a, b}) {
        // The scan knows a hero character by this first word.
        wr32(c, 0x1741C0);
        wrf(c + 0xF0, 1.5f);
        wrf(c + 0xF4, 2.5f);
    }
    wrf(a + 0xF8, 10.0f);
    wrf(b + 0xF8, 20.0f);
    char line[128];
    std::string want;
    LogLines log;
    frame(12.5);  // 0 to 12
    std::snprintf(line, sizeof line, "[ACT] 12 %08X new 1.50 2.50 10.00\n[ACT] 12 %08X new 1.50 2.50 20.00\n", a, b);
    want += line;
    // Moves are measured against the position logged at 12 ms: 10 to 10.5 is exactly 0.5 and stays
    // silent, 20 to 20.75 is logged, without "new".
    wrf(a + 0xF8, 10.5f);   // not more than 0.5
    wrf(b + 0xF8, 20.75f);  // more
    frame(5.5);             // 12 to 18: no crossing
    frame(3.0);             // 18 to 21
    std::snprintf(line, sizeof line, "[ACT] 21 %08X 1.50 2.50 20.75\n", b);
    want += line;
    EXPECT_EQ(log.text(), want);
}

TEST_F(FrameLogs, AtMost512WatchedCharacters) {
    set_switch("MK_ACTLOG", "10");
    // One block puts the characters at rising addresses 0x100 apart, which still leaves room for
    // each position at +0xF0 to +0xFB. The scan goes upward, so the one left out is the last.
    const uint32_t block = guest_ram(513 * 0x100);
    for (uint32_t k = 0; k < 513; k++) wr32(block + 0x100 * k, 0x1741C0);
    LogLines log;
    frame(12.5);
    EXPECT_EQ(count_of(log.text(), " new "), 512u);
    char last[64];
    std::snprintf(last, sizeof last, "%08X new", block + 0x100 * 511);
    EXPECT_NE(log.text().find(last), std::string::npos);
    std::snprintf(last, sizeof last, "%08X new", block + 0x100 * 512);
    EXPECT_EQ(log.text().find(last), std::string::npos);
}

TEST_F(FrameLogs, AHitAtTheEndOfTheMappedHeapIsSkipped) {
    // The heap ends one page early: a character there would have its position
    // past the end.
    const uint32_t end = 0x84000000u - 0x1000;
    xbox_protect_note(end, 0x1000, XBOX_PROT_UNMAPPED);
    set_switch("MK_ACTLOG", "10");
    const uint32_t inside = guest_ram(0x200);
    ASSERT_LT(inside, end - 0x1000);
    wr32(inside, 0x1741C0);
    // The word itself is still mapped, but the position would start at end - 8 + 0xF0, in the
    // unmapped page.
    wr32(end - 8, 0x1741C0);
    LogLines log;
    frame(12.5);
    char line[64];
    std::snprintf(line, sizeof line, "[ACT] 12 %08X new 0.00 0.00 0.00\n", inside);
    EXPECT_EQ(log.text(), line);
    // The heap's last page is made usable again for the tests that follow.
    xbox_protect_note(end, 0x1000, PLAT_PROT_RW);
}

TEST_F(FrameLogs, StateLinesEverySecondAndOnEachChange) {
    set_switch("MK_STLOG", "1");
    ImagePlanter().f32(0x43B188, 0.5f).f32(0x43B18C, 1.5f).f32(0x43B170, -0.25f).f32(0x43B174, 0.75f);
    ImagePlanter().u32(0x43B0E0, 0xDEADBEEFu).u32(0x1CB8B4, 3).f32(0x6B276C, 0.25f).f32(0x6B2770, -1.0f);
    const uint32_t player = player_at(4.0f, 5.0f, 6.0f);
    wr32(player + 0x408, 7);
    // The timed line and the change line at game time t.
    auto lines = [player](uint32_t t, uint32_t from, uint32_t to, uint32_t after) {
        char text[256];
        std::snprintf(text, sizeof text,
                      "[STLOG] t %u mag 0.500 ang 1.500 x -0.250 y 0.750 | 43B0E0 DEADBEEF port 3 | now %08X\n"
                      "[STLOG] t %u state %u -> %u after %u | stick 0.25 -1.00 | at 4.00 5.00\n",
                      t, player, t, from, to, after);
        return std::string(text);
    };
    LogLines log;
    // The state log stamps its lines with the clock before the frame's own milliseconds are added,
    // so they say 5000 and not 5012.
    mk_game_ms = 5000;
    frame(12.5);
    mk_game_ms = 6000;  // 1000 ms since the line: not more
    frame(12.5);
    wr32(player + 0x408, 8);
    mk_game_ms = 6001;
    frame(12.5);
    // The first change counts from state 0 at time 0, hence "after 5000". The second comes 6001 -
    // 5000 = 1001 ms later, in the same frame as the next timed line.
    const std::string want = lines(5000, 0, 7, 5000) + lines(6001, 7, 8, 1001);
    EXPECT_EQ(log.text(), want);
}

TEST_F(FrameLogs, AtMost400StateChangeLines) {
    set_switch("MK_STLOG", "1");
    const uint32_t player = player_at(0, 0, 0);
    LogLines log;
    // Starts at 1 because 0 is the state the log begins with. That way each frame is one change,
    // and the 401st is the one without a line.
    for (uint32_t k = 1; k <= 401; k++) {
        wr32(player + 0x408, k);
        frame(12.5);
    }
    EXPECT_EQ(count_of(log.text(), " state "), 400u);
    EXPECT_NE(log.text().find("state 399 -> 400 "), std::string::npos);
}

TEST_F(FrameLogs, GodKeepsHealthAtItsMostAndTicksEveryFrame) {
    set_switch("MK_GOD", "1");
    const uint32_t player = player_at(0, 0, 0);
    struct Case {
        // A maximum of 0, or one that is negative as a signed number such as 0xFFFFFF00, leaves
        // the health alone.
        uint32_t most, health, after;
    } cases[] = {{250, 10, 250}, {1, 0, 1}, {0, 10, 10}, {0xFFFFFF00u, 10, 10}};
    // Co-op's god tick fills the extra player's health every frame.
    set_coop_mode(1);
    const uint32_t second = guest_ram(0x400);
    wr32(second + 0x300, 70);
    coop_p2 = second;
    // Tells whether the last frame filled the second player's health to its maximum of 70, and
    // lowers it to 5 again so that the next frame has something to fill.
    const auto ticked = [&] {
        const bool filled = rd32(second + 0x2FC) == 70;
        wr32(second + 0x2FC, 5);
        return filled;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.most);
        wr32(player + 0x300, c.most);
        wr32(player + 0x2FC, c.health);
        frame(12.5);
        EXPECT_EQ(rd32(player + 0x2FC), c.after);
        EXPECT_TRUE(ticked());
    }
    for (uint32_t pointer : {0u, 0xFFF0u, 0x50000000u}) {  // none, below the objects, unmapped
        SCOPED_TRACE(pointer);
        wr32(kPlayerWord, pointer);
        // A bad player pointer skips only that player's fill; the co-op tick still runs.
        frame(12.5);
        EXPECT_TRUE(ticked());
    }
    frame(150);  // no per-frame work
    EXPECT_FALSE(ticked());
}

TEST_F(FrameLogs, FrameDumpsAtEachCrossingOfTheGameClock) {
    set_switch("MK_DUMP_GAME_MS", "1000");
    set_switch("MK_DUMP_DIR", "shots");
    mk_game_ms = 2990;
    frame(9.5);  // 2990 to 2999
    EXPECT_EQ(pending_dump(), "");
    // The carried 0.5 makes this 2 ms, from 2999 to 3001. The file is named after the boundary,
    // 3000, not after the clock.
    frame(1.5);  // to 3001
    EXPECT_EQ(pending_dump(), "shots/g_0003000.bmp");
    set_switch("MK_DUMP_DIR", nullptr);
    frame_clock_reset_for_tests();
    mk_game_ms = 999;
    // Reaching 1000 exactly counts as crossing it. With no folder set, the name starts with "./".
    frame(1.0);
    EXPECT_EQ(pending_dump(), "./g_0001000.bmp");
}

TEST_F(FrameLogs, OnTheLevelClockOnlyTheFirstLevelIsDumped) {
    for (uint32_t highest : {30000u, 30001u}) {
        SCOPED_TRACE(highest);
        reset_hero_hooks();
        char name[300];
        present_dump_take(name, sizeof name);
        set_switch("MK_DUMP_GAME_MS", "1000");
        set_switch("MK_DUMP_DIR", "lvl");
        set_switch("MK_DUMP_LVL", "1");
        mk_game_ms = 500;  // the game clock crosses nothing
        // The frame adds 12, so the level clock ends at exactly 30000 or at 30001. Both cross
        // 30000 and dump, but only the second goes past it.
        mk_lvl_ms = highest - 12;
        frame(12.5);
        EXPECT_EQ(pending_dump(), "lvl/g_0030000.bmp");
        // Taken here so that an empty name at the end means no new request was made.
        present_dump_take(name, sizeof name);
        frame(150);   // the next level: the level clock starts again
        frame(12.5);  // from 0: past 30000 before, the dumps stop
        // Crosses 2000 in the second level, which is dumped only if the first level never went
        // past 30000.
        mk_lvl_ms = 1990;
        frame(12.5);
        EXPECT_EQ(pending_dump(), highest == 30000 ? "lvl/g_0002000.bmp" : "");
    }
}

TEST_F(FrameLogs, MemoryLogLinesWithThePointerSuffixAndTheMatches) {
    set_switch("MK_DUMP_GAME_MS", "1000");
    // The addresses are hexadecimal in either case. The last one is unmapped and must give
    // question marks for its value.
    set_switch("MK_MEMLOG", "4AD100,4ad104,50000000");
    const uint32_t object = heap(0x800), table = 0x00300000;
    wr32(0x4AD100, object);
    wr32(object, table);
    wr32(table + 0x98, 0x11112222u);
    wr32(table + 0xA4, 0x33334444u);
    wr32(object + 0x2FC, static_cast<uint32_t>(-5));
    wr32(object + 0x300, 120);
    // The log lists the offsets in the object whose word equals this one. Of the three planted
    // below, 0x600 is missing from the line, as the search ends before it.
    wr32(0x4ACB50, 0xCAFEF00Du);
    for (uint32_t o : {0x10u, 0x5FCu, 0x600u}) wr32(object + o, 0xCAFEF00Du);
    // A pointer 0x100 bytes below the end of RAM, to an object whose table
    // lies where nothing is mapped.
    const uint32_t near_end = 0x4000000 - 0x100;
    wr32(0x4AD104, near_end);
    wr32(near_end, 0x50000000u);
    // This is the last word of RAM, 0x3FFFFFC. The search has to reach it and stop there, while
    // +2FC and +300 lie past the end and print as question marks.
    wr32(near_end + 0xFC, 0xCAFEF00Du);
    mk_game_ms = 999;
    LogLines log;
    frame(1.0);
    char want[512];
    std::snprintf(want, sizeof want,
                  "[MEMLOG] t 1000 004AD100 = %08X (%d, 0.000) -> vt 00300000 f98 11112222 fA4 33334444 +2FC -5 +300 "
                  "120 [+10] [+5FC]\n"
                  "[MEMLOG] t 1000 004AD104 = 03FFFF00 (67108608, 0.000) -> vt 50000000 f98 ???????? fA4 ???????? "
                  "+2FC ???????? +300 ???????? [+FC]\n"
                  "[MEMLOG] t 1000 50000000 = ????????\n",
                  object, static_cast<int32_t>(object));
    EXPECT_EQ(log.text(), want);
    EXPECT_EQ(pending_dump(), "./g_0001000.bmp");
}

TEST_F(FrameLogs, MemoryLogPointerBoundsAndTheUnsetMatch) {
    set_switch("MK_DUMP_GAME_MS", "1000");
    set_switch("MK_MEMLOG", "4AD100");
    struct Case {
        uint32_t v;
        // A value is followed as a pointer from 0x10000 up to the last word of RAM, 0x3FFFFFC. The
        // cases sit on both sides of each limit.
        bool suffix;
    } cases[] = {{0xFFFF, false}, {0x10000, true}, {0x3FFFFFC, true}, {0x4000000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        wr32(0x4AD100, c.v);
        wr32(0x4ACB50, 0);  // no match word: no offsets listed
        mk_game_ms = 999;
        LogLines log;
        frame(1.0);
        EXPECT_EQ(log.text().find(" -> vt ") != std::string::npos, c.suffix) << log.text();
        EXPECT_EQ(log.text().find(" [+"), std::string::npos);
        frame_clock_reset_for_tests();
    }
}

}  // namespace
