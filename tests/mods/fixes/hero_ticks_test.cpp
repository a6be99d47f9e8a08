// The per-frame hero ticks: the slam sound when its due time comes (on the
// offline and the lockstep clock) with its line budgets, the health scaling
// by player and co-op mode with the game writing its own value back and a
// percentage too large for 32 bits, and the text and memory diagnostics.
#include <filesystem>
#include <string>

#include "hero_hook_test.h"
#include "mods/fixes/game_words.h"
#include "mods/fixes/hero_ticks.h"
#include "mods/fixes/sound_rules.h"
#include "mods/versus/vs_sound_seam.h"
#include "support/test_files.h"
#include "window/present_request.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Runs the per-frame hero ticks by hand on clocks the tests set, and judges them by guest memory,
// the log and the recorded sound calls. HeroTicks plants due times for mk_troll_slam_tick;
// HeroHealth and HeroScans both call mk_hero_hp_tick, the first for the health scaling, the second
// for the text, name and memory diagnostics that run from the same tick. These ticks remember what
// they have scaled or logged, so many tests call them twice to show that nothing is repeated.
// count_of also counts overlapping matches.
size_t count_of(const std::string& text, const std::string& piece) {
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) n++;
    return n;
}

class HeroTicks : public HeroHookTest {
protected:
    // Records the sound requests in place of playing them; `answer` sets what a request returns,
    // which decides the line that is logged.
    VsSoundSeam seam;
};

// Index 0 is P1 and index 1 is P2. At 50300 only P2's 50101 has passed, while P1's is 1 ms away;
// at 50301 a due time equal to the clock counts as reached. A handled entry goes back to 0, so
// each slam sounds once.
TEST_F(HeroTicks, TheSlamWhenItsTimeComes) {
    troll_slam_due[0] = 50301;
    troll_slam_due[1] = 50101;
    seam.answer[VS_SOUND_HERO] = 1;
    LogLines log;
    now() = 50300;
    mk_troll_slam_tick();
    EXPECT_EQ(troll_slam_due[0], 50301u);
    EXPECT_EQ(troll_slam_due[1], 0u);
    now() = 50301;
    mk_troll_slam_tick();
    EXPECT_EQ(troll_slam_due[0], 0u);
    ASSERT_EQ(seam.count(VS_SOUND_HERO), 2);
    EXPECT_EQ(seam.calls.back().skin, "troll");
    EXPECT_EQ(seam.calls.back().id, 930u);
    EXPECT_EQ(seam.calls.back().volume, 1.0f);
    EXPECT_EQ(log.text(), "[TROLL] P2's club strikes the ground (930)\n[TROLL] P1's club strikes the ground (930)\n");
}

// The due time is 501 ms past 1000000: it stands while the lockstep clock is at 400 and is reached
// at 501. The offline clock, at 2000000, is past it from the start and would have fired on the
// first tick.
TEST_F(HeroTicks, UnderLockstepTheLockstepClockDecides) {
    set_switch("MK_LOCKSTEP", "1");
    mk_net_ms_set_for_tests(400);
    troll_slam_due[0] = 1000501;
    now() = 2000000;  // the host clock is not the base
    mk_troll_slam_tick();
    EXPECT_EQ(troll_slam_due[0], 1000501u);
    mk_net_ms_set_for_tests(501);
    mk_troll_slam_tick();
    EXPECT_EQ(troll_slam_due[0], 0u);
}

// A due time of 1 is long past at 50000, so each of the 16 ticks handles a slam. The unanswered
// and the answered line are each cut off after six, and using up the first leaves the second its
// full six.
TEST_F(HeroTicks, TheSlamLinesHaveSixEach) {
    LogLines log;
    for (int k = 0; k < 8; k++) {
        troll_slam_due[0] = 1;
        mk_troll_slam_tick();
    }
    seam.answer[VS_SOUND_HERO] = 1;
    for (int k = 0; k < 8; k++) {
        troll_slam_due[1] = 1;
        mk_troll_slam_tick();
    }
    EXPECT_EQ(count_of(log.text(), "[TROLL] P1's slam: no sound 926 to play\n"), 6u);
    EXPECT_EQ(count_of(log.text(), "[TROLL] P2's club strikes the ground (930)\n"), 6u);
}

class HeroHealth : public HeroHookTest {
protected:
    void SetUp() override {
        HeroHookTest::SetUp();
        hero = guest_ram(0x400);
        // The tick finds player 1 through this word, so the block must be planted here before it
        // runs.
        wr32(fixes::kPlayer, hero);
        health(hero, 100, 80);
    }
    // The full health lies at +0x300 and the current health just before it, at +0x2FC.
    static void health(uint32_t c, uint32_t full, uint32_t now) {
        wr32(c + 0x300, full);
        wr32(c + 0x2FC, now);
    }
    static uint32_t full(uint32_t c) { return rd32(c + 0x300); }
    static uint32_t current(uint32_t c) { return rd32(c + 0x2FC); }
    uint32_t hero = 0;
};

// Without MK_HPPCT the factor is 125 percent: 100 becomes 125 and 80 becomes 100. A second scaling
// would show as 156.
TEST_F(HeroHealth, SoloScalingByTheDefaultQuarter) {
    set_switch("MK_HPSOLO", "1");
    LogLines log;
    mk_hero_hp_tick();
    EXPECT_EQ(full(hero), 125u);
    EXPECT_EQ(current(hero), 100u);
    mk_hero_hp_tick();
    EXPECT_EQ(full(hero), 125u) << "scaled once";
    // The game writes its own value back: ours again, no new line.
    health(hero, 100, 100);
    mk_hero_hp_tick();
    EXPECT_EQ(full(hero), 125u);
    // Only the full health is put back; the current 100 is not scaled a second time to 125.
    EXPECT_EQ(current(hero), 100u);
    // The line names the character by its guest address, which depends on the allocation and so is
    // formatted here.
    EXPECT_EQ(log.text(), "[HP] P1 " + std::string([&] {
                  char t[16];
                  std::snprintf(t, sizeof t, "%08X", hero);
                  return std::string(t);
              }()) + ": full health 100 -> 125\n");
}

TEST_F(HeroHealth, WhenNothingIsScaled) {
    const struct {
        const char* name;
        const char* pct;
        const char* solo;
        int versus;
    } cases[] = {{"100 percent", "100", "1", 0}, {"no solo switch", nullptr, nullptr, 0}, {"versus", nullptr, "1", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set_switch("MK_HPPCT", c.pct);
        set_switch("MK_HPSOLO", c.solo);
        set_versus_on(c.versus);
        mk_hero_hp_tick();
        EXPECT_EQ(full(hero), 100u);
        EXPECT_EQ(current(hero), 80u);
    }
}

TEST_F(HeroHealth, TheFullHealthsBounds) {
    set_switch("MK_HPSOLO", "1");
    set_switch("MK_HPPCT", "200");
    const struct {
        uint32_t full, after;
    } cases[] = {{0, 0}, {1, 2}, {100000, 100000}, {100001, 100001}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.full);
        // Makes the tick forget the block it scaled in the case before, so each value is met as a
        // new character's.
        hero_ticks_reset();
        health(hero, c.full, 0);
        mk_hero_hp_tick();
        EXPECT_EQ(full(hero), c.after);
    }
}

// 100 times 2000000000 is 200000000000 before the division by 100, too large for 32 bits; both
// values must end at the limit of 100000. At -50 percent the results would be -50 and -40, and
// both are raised to 1.
TEST_F(HeroHealth, ALargePercentageStaysAPositiveHealth) {
    set_switch("MK_HPSOLO", "1");
    set_switch("MK_HPPCT", "2000000000");
    mk_hero_hp_tick();
    EXPECT_EQ(full(hero), 100000u);
    EXPECT_EQ(current(hero), 100000u);
    hero_ticks_reset();
    health(hero, 100, 80);
    set_switch("MK_HPPCT", "-50");
    mk_hero_hp_tick();
    EXPECT_EQ(full(hero), 1u);
    EXPECT_EQ(current(hero), 1u);
}

// With both switches set, 40 becomes 50 and 200 becomes 250. The block at fixes::kPlayer keeps its
// 100, because coop_first_char stands for player 1 here.
TEST_F(HeroHealth, CloneCoopScalesBothPlayers) {
    const uint32_t second = guest_ram(0x400), first = guest_ram(0x400);
    health(second, 200, 200);
    health(first, 40, 40);
    coop_p2 = second;
    coop_first_char = first;
    set_coop_mode(3);
    set_switch("MK_HPSOLO", "1");
    mk_hero_hp_tick();
    EXPECT_EQ(full(first), 40u) << "clone co-op needs its own switch";
    set_switch("MK_COOP_HPBOTH", "1");
    mk_hero_hp_tick();
    EXPECT_EQ(full(first), 50u);
    EXPECT_EQ(full(second), 250u);
    EXPECT_EQ(full(hero), 100u) << "player 1 is the first character";
}

class HeroScans : public HeroHookTest {};

TEST_F(HeroScans, AStaleHudTextIsNotFollowed) {
    set_switch("MK_POPLOG", "1");
    const uint32_t items = guest_ram(220 * 3), text = guest_ram(0x100);
    // Entry 5 of a table of 12-byte records: the address of the items, then their count. Each item
    // is 220 bytes long.
    wr32(0x001BAAE4 + 12 * 5, items);
    wr32(0x001BAAE4 + 12 * 5 + 4, 3);
    const char hello[] = "Hi!";
    // Widened to 16-bit characters without the terminator; the zeroed block supplies it.
    for (uint32_t i = 0; i < 3; i++) wr16(text + 2 * i, static_cast<uint8_t>(hello[i]));
    wr32(items + 52, text);                   // item 0: a text elsewhere
    // Guest RAM ends at 0x84000000, so this address must be skipped without being read, and item 1
    // gets no line.
    wr32(items + 220 + 52, 0x88001000);       // item 1: past guest memory
    wr16(items + 440 + 56, 'A');              // item 2: its own text
    wr8(items + 440 + 36, 1);
    wr32(items + 440 + 8, static_cast<uint32_t>(-5));
    wr32(items + 440 + 12, 7);
    mk_game_ms = 1234;
    LogLines log;
    mk_hero_hp_tick();
    // The second tick sees the same texts and must add no line.
    mk_hero_hp_tick();
    EXPECT_EQ(log.text(), "[POPLOG] t 1234 list 5.0 'Hi!' on 0 at 0,0\n[POPLOG] t 1234 list 5.2 'A' on 1 at -5,7\n");
}

// At 150 ms the snapshot for 100 is due and the one for 300 is not. "Go" is found in two ways,
// through a word that points at it and as text lying in place. Each line must appear once although
// the tick runs twice.
TEST_F(HeroScans, NamesTextsAndSnapshots) {
    TempDir folder("hero_ticks");
    set_switch("MK_NMLOG", "1");
    set_switch("MK_POPSCAN", "Go");
    set_switch("MK_DUMP_DIR", folder.path().string().c_str());
    set_switch("MK_MEMSNAPMS", "100,300");
    const uint32_t text = guest_ram(0x10);
    wr16(text, 'G');
    wr16(text + 2, 'o');
    wr32(0x00400100, text);
    wr16(0x00400200, 'G');
    wr16(0x00400202, 'o');
    wr32(0x004A4A98, 0xABC);
    wr8(0x004A4A88, 1);
    mk_game_ms = 150;
    LogLines log;
    mk_hero_hp_tick();
    mk_hero_hp_tick();
    const std::string& s = log.text();
    char line[80];
    std::snprintf(line, sizeof line, "[POPSCAN] t 150 at 00400100 -> %08X\n", text);
    EXPECT_EQ(count_of(s, line), 1u) << s;
    EXPECT_EQ(count_of(s, "[POPSCAN] t 150 text inline at 00400200\n"), 1u) << s;
    EXPECT_EQ(count_of(s, "[NMLOG] t 150 name 00000ABC on 1\n"), 1u) << s;
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "snap_100.mem"));
    EXPECT_EQ(std::filesystem::file_size(folder.path() / "snap_100.mem"), 0xD0000u);
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "snap_300.mem"));
    char name[300];
    ASSERT_TRUE(present_dump_take(name, sizeof name));
    // The snapshot also asks for a picture of the same name beside it; taking the request here
    // shows its path.
    EXPECT_EQ(std::string(name), folder.path().string() + "/snap_100.bmp");
}



TEST_F(HeroScans, TextPlacesInTheHeapAndWordsPointingAtThem) {
    set_switch("MK_POPSCAN2", "Zq");
    const uint32_t text = guest_ram(0x10), holder = guest_ram(0x10);
    wr16(text + 4, 'Z');
    wr16(text + 6, 'q');
    wr32(0x00400300, text + 4);
    // A word counts when it points into the eight bytes from the text's start, here text + 4 to
    // text + 11.
    wr32(holder + 8, text + 11);  // the place's last byte
    wr32(holder + 12, text + 12);  // past its first 8 bytes
    LogLines log;
    mk_game_ms = 20000;
    mk_hero_hp_tick();  // not yet
    mk_game_ms = 20001;
    mk_hero_hp_tick();  // the search
    mk_game_ms = 20301;
    mk_hero_hp_tick();  // within 300 ms
    mk_game_ms = 20302;
    mk_hero_hp_tick();
    char a[80], b[80], c[80];
    std::snprintf(a, sizeof a, "[POPSCAN2] 'Zq' at %08X\n", text + 4);
    std::snprintf(b, sizeof b, "[POPSCAN2] t 20302 at 00400300 -> %08X\n", text + 4);
    std::snprintf(c, sizeof c, "[POPSCAN2] t 20302 at %08X -> %08X\n", holder + 8, text + 11);
    // Compared as a whole, so that a line from the ticks at 20000 or 20301, or one for holder +
    // 12, would fail the test.
    EXPECT_EQ(log.text(), std::string(a) + b + c);
}

}  // namespace
