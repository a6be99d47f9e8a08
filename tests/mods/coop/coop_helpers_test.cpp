// The co-op helpers: boss kinds by label, every sector drawn through a table
// of co-op's own, the twin dump's comparisons, the experience watch and the
// dumps' lines.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "coop_test.h"
#include "mods/coop/coop_context.h"
#include "mods/coop/coop_helpers.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/combat_state.h"
#include "support/log_lines.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Plants words in guest memory and in the co-op globals, calls a helper, then reads back the
// memory it changed or the log text it wrote. The fixture supplies characters with a label and a
// level with a sector table, while the tests set the globals that say who player 1 and the twin
// are. The watch compares with what it saw last, so its tests call coop_watch50 once for a
// baseline before they change a word.
constexpr uint32_t kWorldWord = 0x003C35A0, kTable = 0x003C35CC, kFlag = 0x003C35C8;

class CoopHelpers : public CoopTest {
protected:
    // Overwrites the planted class word and points +0x18 at the label text. The loop does not copy
    // the terminating zero, so the text relies on guest_ram handing out zeroed bytes, and a name
    // must stay shorter than 64 characters.
    uint32_t named(const char* name, uint32_t klass = kHeroClass) {
        const uint32_t c = plant_character(1.0f, 2.0f, 3);
        wr32(c, klass);
        const uint32_t text = guest_ram(64);
        for (uint32_t i = 0; name[i]; i++) wr8(text + i, static_cast<uint8_t>(name[i]));
        wr32(c + 0x18, text);
        return c;
    }
    // A world of n sectors, and the game's own table of n bytes (3 of them 0).
    void world(uint32_t n) {
        const uint32_t w = guest_ram(0x100);
        wr32(w + 0x10, n);
        wr32(w + 0x14, 0x00ABCDEF);
        wr32(kWorldWord, w);
        // The table is 8192 bytes whatever n is, so the marks below fit even a level of 0 sectors.
        // Index 4095 is the last sector of 4096: a count that stops one short finds 2 hidden, not
        // 3.
        game_table_ = guest_ram(8192);
        vavodo_fill(game_table_, 1, 8192);
        for (uint32_t i : {0u, 7u, 4095u}) wr8(game_table_ + i, 0);
        wr32(kTable, game_table_);
        wr32(kFlag, 0);
    }
    uint32_t game_table_ = 0;
};

// The label has to begin with the kind's name: TrollBoss2 matches, while TrollBos, one letter
// short, and trollboss, in the wrong case, give 0.
TEST_F(CoopHelpers, BossKindsGoByTheLabelsBeginningWithCase) {
    struct Case {
        const char* label;
        int kind;
    } cases[] = {{"Tentacle", 1},   {"DeepcoilObj_3", 2}, {"TrollBoss2", 3}, {"TrollChain", 4},
                 {"trollboss", 0},  {"TrollBos", 0},      {"orc", 0}};
    for (const Case& c : cases) EXPECT_EQ(coop_boss_kind(named(c.label)), c.kind) << c.label;
    EXPECT_EQ(coop_boss_kind(named("TrollBoss", kWeaponClass)), 0);
    const uint32_t p1 = named("TrollBoss");
    coop_first_char = p1;  // labelled "P1"
    EXPECT_EQ(coop_boss_kind(p1), 0);
    EXPECT_EQ(coop_boss_kind(0), 0);
    EXPECT_EQ(coop_boss_kind(0xFFFF), 0);
}

TEST_F(CoopHelpers, EverySectorIsDrawnUpToTheTablesSize) {
    world(4096);
    LogLines log;
    const uint32_t block = coop_all_sectors();
    ASSERT_NE(block, 0u);
    EXPECT_NE(block, game_table_);
    EXPECT_EQ(rd32(kTable), block);
    EXPECT_EQ(rd32(kFlag), 1u);
    for (uint32_t i = 0; i < 4096; i++) ASSERT_EQ(rd8(block + i), 1) << i;
    // Again in the same level: the same block, one line only.
    wr8(block + 5, 0);
    // The zero written at sector 5 survives because the block is filled once per value of
    // coop_level_n, not on each call.
    EXPECT_EQ(coop_all_sectors(), block);
    EXPECT_EQ(rd8(block + 5), 0);  // the game's own marks on its table stand
    EXPECT_EQ(count_of(log.text(), "[COOPSEC] "), 1u);
    EXPECT_TRUE(log.has("[COOPSEC] sectors: 4096 in the level (portals 00ABCDEF, flag 0, array " +
                        [&] {
                            char hex[16];
                            std::snprintf(hex, sizeof hex, "%08X", game_table_);
                            return std::string(hex);
                        }() +
                        " with 3 hidden): all drawn\n"));
    // A new level fills it again and logs again.
    coop_level_n++;
    EXPECT_EQ(coop_all_sectors(), block);
    EXPECT_EQ(rd8(block + 5), 1);
}

// Declining means returning 0 and touching neither the table word nor the flag, so the game keeps
// its own table. 4097 is the first count beyond the limit.
TEST_F(CoopHelpers, ALevelWithTooManyOrNoSectorsIsLeftAlone) {
    for (uint32_t n : {4097u, 5000u, 0u}) {
        world(n);
        EXPECT_EQ(coop_all_sectors(), 0u) << n;
        EXPECT_EQ(rd32(kTable), game_table_);
        EXPECT_EQ(rd32(kFlag), 0u);
    }
    wr32(kWorldWord, 0);
    EXPECT_EQ(coop_all_sectors(), 0u);
}

TEST_F(CoopHelpers, TheTwinDumpCountsSharedPointersAndSkipsSelfPointers) {
    const uint32_t p1 = plant_character(1.0f, 2.0f, 1);
    const uint32_t twin = plant_character(3.0f, 2.0f, 1);
    coop_first_char = p1;
    coop_twin = twin;
    coop_chars[0] = p1;
    coop_chars[1] = twin;
    coop_nchars = 2;
    // Make the two alike but for the planted words.
    for (uint32_t off = 0; off < 0x540; off += 4) wr32(twin + off, rd32(p1 + off));
    const uint32_t ob = rd32(p1 + 0x494), tb = guest_ram(0x400);
    wr32(twin + 0x494, tb);
    wr32(p1 + 0x100, 0x88001000);
    wr32(twin + 0x100, 0x88001000);  // shared
    wr32(p1 + 0x104, p1 + 0x20);
    // The raw words differ, but each equals its own character's address plus 0x20, so the pair
    // counts as alike. At +0x108 the distances are 0x20 and 0x24, which is a difference.
    wr32(twin + 0x104, twin + 0x20);  // each points into itself at the same place
    wr32(p1 + 0x108, p1 + 0x20);
    wr32(twin + 0x108, twin + 0x24);  // not the same place: differs
    wr32(ob + 0x10, 0x80000010);
    wr32(tb + 0x10, 0x00001234);  // a pointer in one only
    LogLines log;
    coop_twin_dump(twin);
    const std::string& t = log.text();
    EXPECT_NE(t.find("  <- twin\n"), std::string::npos);
    EXPECT_NE(t.find("  <- player 1\n"), std::string::npos);
    EXPECT_NE(t.find("[COOPDIFF] +100 88001000 88001000  SHARED pointer\n"), std::string::npos);
    EXPECT_EQ(t.find("[COOPDIFF] +104 "), std::string::npos);
    EXPECT_NE(t.find("[COOPDIFF] +108 "), std::string::npos);
    // Differing: +0x108 and +0x494 (the bodies).
    EXPECT_NE(t.find("[COOPDIFF] 1 shared pointers, 2 differing words (self-pointers at the same offset not counted)\n"),
              std::string::npos)
        << t;
    EXPECT_NE(t.find("[COOPDIFF] c+010 80000010 00001234  (pointer in one only)\n"), std::string::npos);
}

TEST_F(CoopHelpers, TheExperienceWatchLogsChangesAfterItsFirstPass) {
    // Records are 840 bytes apart, so hero 3's word is at 0x004AB598 + 2520 + 0x90 = 0x004AC000.
    const uint32_t record3 = 0x004AB598 + 840 * 3 + 0x90;
    wr32(record3, 100);
    LogLines log;
    coop_watch50("first");
    wr32(record3, 150);
    coop_watch50("9C380");
    EXPECT_EQ(count_of(log.text(), "[COOPEXP] "), 1u);
    EXPECT_TRUE(log.has("[COOPEXP] hero 3 experience 100 -> 150 seen in 9C380 | player "));
    // Another word with the switch (hexadecimal), against the last seen.
    set_switch("MK_COOP_WATCHOFF", "6C");
    LogLines other;
    wr32(record3 - 0x90 + 0x6C, 7);
    coop_watch50("x");
    EXPECT_TRUE(other.has("[COOPEXP] hero 3 experience 150 -> 7 seen in x"));
}

TEST_F(CoopHelpers, TheDumpsPrintTheirCountsAndClearThem) {
    // The first index picks the player and the second the column: 5 lands in the first column of
    // P1's line, 6 in the last of the twin's. Message types without a count get no line, which
    // leaves 3 and 63.
    coop_bt[0][0] = 5;
    coop_bt[1][5] = 6;
    coop_bm[0][3] = 2;
    coop_bm[1][63] = 9;
    coop_nwm = 1;
    coop_wm[0] = {0x000905D0, {4, 7}};
    coop_rng_n = 1;
    coop_rng_orig[0] = 0x80001000;
    coop_rng_copy[0] = 0x80002000;
    coop_ispw_all = 11;
    coop_ispw_p2 = 12;
    LogLines log;
    mk_coop_bt_dump();
    mk_coop_brainmsg_dump();
    mk_coop_weapon_methods_dump();
    EXPECT_EQ(log.text(),
              "[COOPBT] P1 boxes tested 5, attacker +49C&100 0, +466 0, queries 0, query hits 0, box +28 set after 0\n"
              "[COOPBT] twin boxes tested 0, attacker +49C&100 0, +466 0, queries 0, query hits 0, box +28 set after 6\n"
              "[COOPBMSG] type  3: from player 1's context 2, from player 2's 0\n"
              "[COOPBMSG] type 63: from player 1's context 0, from player 2's 9\n"
              "[COOPWM] 000905D0  on player 1's weapons 4, on player 2's copies 7\n");
    EXPECT_EQ(coop_bt[0][0] + coop_bt[1][5] + coop_bm[0][3] + coop_bm[1][63], 0u);
    EXPECT_EQ(coop_nwm, 0);
    // The clearing stops at the dumped counts: the pairs and the ispw counts are still there. Side
    // 0 gives the original and side 1 the copy.
    EXPECT_EQ(coop_rng_pair(0), 0x80001000u);
    EXPECT_EQ(coop_rng_pair(1), 0x80002000u);
    EXPECT_EQ(coop_ispw_count(0), 11u);
    EXPECT_EQ(coop_ispw_count(2), 12u);
    // With no pair recorded the answer is 0, although the arrays still hold the old addresses.
    coop_rng_n = 0;
    EXPECT_EQ(coop_rng_pair(0), 0u);
}

}  // namespace VAVODO_TEST_FILE

namespace VAVODO_TEST_FILE {

TEST_F(CoopHelpers, TheWatchesLogChangesOfTheBoxTargetBodyAndKnives) {
    set_switch("MK_COOP_KNIFEWATCH", "1");
    const uint32_t p1 = plant_character(1.0f, 2.0f, 1);
    const uint32_t twin = plant_character(3.0f, 2.0f, 1);
    coop_first_char = p1;
    coop_twin = twin;
    const uint32_t box = guest_ram(0x100);
    coop_box[0] = box;
    const uint32_t knife = guest_ram(0x200), other = guest_ram(0x200);
    wr32(knife + 0x11C, p1);
    wr32(other + 0x11C, twin);
    // The twin's object comes first in the list, so the watch has to pick player 1's by the owner
    // at +0x11C and not by position.
    coop_wobjs[0] = other;
    coop_wobjs[1] = knife;
    coop_nwobjs = 2;
    const uint32_t vt = guest_ram(0x10);
    wr32(vt, 0x00123456);
    coop_watch50("first");  // the first pass only remembers
    wr32(box + 0x28, 0x11);
    wr32(rd32(p1 + 0x494) + 0x98, 0x22);
    wr32(rd32(twin + 0x494) + 0x50, vt);
    wr32(knife + 0x48, 0x44);
    wr32(other + 0x48, 0x55);  // not player 1's
    LogLines log;
    coop_watch50("B4690 pre");
    const std::string& t = log.text();
    EXPECT_NE(t.find("[COOPW28] P1's box "), std::string::npos) << t;
    EXPECT_NE(t.find("+28 00000000 -> 00000011 (+C 00000000 +10 00000000) seen in B4690 pre | stack "), std::string::npos);
    EXPECT_NE(t.find("[COOPW98] P1 target 00000000 -> 00000022 seen in B4690 pre | stack "), std::string::npos);
    char w50[96];
    std::snprintf(w50, sizeof w50, "[COOPW50] twin +50 00000000 -> %08X (vt 00123456) seen in B4690 pre; stack code ", vt);
    EXPECT_NE(t.find(w50), std::string::npos);
    EXPECT_EQ(count_of(t, "[KNIFE] "), 1u);
    EXPECT_NE(t.find(" +48 00000000 -> 00000044 seen in B4690 pre (twin event -1, P2 context 0) | stack "),
              std::string::npos);
    // A new box is only remembered.
    LogLines quiet;
    // The two boxes differ at +0x28, 0x11 against 0x99, but they are different objects, so a new
    // address resets the baseline instead of logging a change.
    coop_box[0] = guest_ram(0x100);
    wr32(coop_box[0] + 0x28, 0x99);
    coop_watch50("x");
    EXPECT_EQ(quiet.text().find("[COOPW28]"), std::string::npos);
}

TEST_F(CoopHelpers, TheBoxDumpShowsBothLastBoxes) {
    const uint32_t box = guest_ram(0x100);
    // Each word carries its own offset, so a value printed under the wrong name shows at once.
    for (uint32_t off = 0; off <= 0x58; off += 4) wr32(box + off, 0xB0000000 + off);
    coop_box[1] = box;
    LogLines log;
    mk_coop_box_dump();
    char want[400];
    std::snprintf(want, sizeof want,
                  "[COOPBOXF] twin's last box %08X: +0 B0000000 +8 B0000008 +C B000000C +10 B0000010 +14 B0000014 +18 "
                  "B0000018 +1C B000001C +20 B0000020 +24 B0000024 +28 B0000028 +4C B000004C +50 B0000050 +54 B0000054 "
                  "+58 B0000058\n",
                  box);
    EXPECT_EQ(log.text(), want);
}

}  // namespace VAVODO_TEST_FILE
