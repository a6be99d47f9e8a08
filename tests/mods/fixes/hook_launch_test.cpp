// The launch hooks over a planted launch: the stack the game's launch sees
// (launcher, locked word, direction, type, shooter), a planted projectile
// table, and between the two phases the game's part played by hand (the
// projectile takes the type and its record from the table).
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "launch_bench.h"
#include "mods/fixes/combat_log.h"
#include "mods/fixes/hook_launch.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

using LaunchHooks = LaunchBench;

// start() gives the type during the launch and finish() the type after it. Type 15 flies as 10;
// with the deepcoil flag set it is turned back to 15 in the second phase. Type 7 passes through
// both phases untouched, and MK_PELLINAXE leaves 15 alone from the start.
TEST_F(LaunchHooks, PellinThrowsAStoneStruckBackAtTheDeepcoil) {
    s_skins[kSkin].key = "pellin";
    g_hero_neighbours.answer[HERO_CALL_SHOT_RES_IS] = 0;
    struct Case {
        uint32_t type;
        int deepcoil;
        uint32_t flies, after;
    } cases[] = {{15, 0, 10, 10}, {15, 1, 10, 15}, {7, 0, 7, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type * 10 + static_cast<uint32_t>(c.deepcoil));
        s_at_deepcoil = static_cast<uint8_t>(c.deepcoil);
        EXPECT_EQ(start(c.type), c.flies);
        EXPECT_EQ(finish(), c.after);
        EXPECT_EQ(s_pellin_pid, 0u);
    }
    set_switch("MK_PELLINAXE", "1");
    EXPECT_EQ(start(15), 15u);
    finish();
}

// A rock thrower: the point moved 3.5 along the horizontal direction for
// the launch and put back after; a fire rock on the page, every third throw
// a pot (type 4 after the launch); the rock slots filled in turn.
TEST_F(LaunchHooks, RocksFireRocksAndEveryThirdAPot) {
    s_skins[kSkin].key = "grak";
    std::vector<uint32_t> after;
    for (int n = 1; n <= 6; n++) {
        SCOPED_TRACE(n);
        EXPECT_EQ(start(15), 10u);
        // The direction (0.6, 0.8) has length 1, so the point moves from (1, 2) to (3.1, 4.8)
        // while its height stays at 3.
        EXPECT_FLOAT_EQ(rdf(launcher_), 1.0f + 3.5f * 0.6f);
        EXPECT_FLOAT_EQ(rdf(launcher_ + 4), 2.0f + 3.5f * 0.8f);
        EXPECT_EQ(rdf(launcher_ + 8), 3.0f);
        ASSERT_NE(s_fire_page, 0u);
        // During the launch the rock's own record is remembered; the projectile is given its
        // record on the fire page in the second phase, at +988.
        EXPECT_EQ(s_rock_rec, record(10));
        after.push_back(finish());
        EXPECT_EQ(rdf(launcher_), 1.0f);
        EXPECT_EQ(rdf(launcher_ + 4), 2.0f);
        // The page holds two records, the fire rock at +0 and the pot at +256. Throws 3 and 6 take
        // the second one.
        EXPECT_EQ(rd32(projectile_ + 988), s_fire_page + (n % 3 == 0 ? 256 : 0));
        EXPECT_EQ(s_rock_obj[(n - 1) % 8], projectile_);
        EXPECT_EQ(s_rock_pid[(n - 1) % 8], -2);
        EXPECT_EQ(s_rock_has_trail[(n - 1) % 8], 1);
    }
    EXPECT_EQ(after, (std::vector<uint32_t>{10, 10, 4, 10, 10, 4}));
    EXPECT_EQ(hk_nx, 6u);
    // The fire rock: the rock's record with the fire words, the pot's trail first.
    EXPECT_EQ(rd32(s_fire_page + 24), rd32(record(10) + 24));
    EXPECT_EQ(rd32(s_fire_page + 44), 0x33u);
    EXPECT_EQ(rd32(s_fire_page + 48), 7u);
    EXPECT_EQ(rd32(s_fire_page + 52), 53u);
    EXPECT_EQ(rd32(s_fire_page + 56), 864u);
    // The pot: the rock's words to +32, the pot's from +36, the trail at +44.
    EXPECT_EQ(rd32(s_fire_page + 256 + 32), rd32(record(10) + 32));
    EXPECT_EQ(rd32(s_fire_page + 256 + 36), rd32(record(4) + 36));
    EXPECT_EQ(rd32(s_fire_page + 256 + 56), rd32(record(4) + 56));
    EXPECT_EQ(rd32(s_fire_page + 256 + 44), 0x33u);
}

TEST_F(LaunchHooks, TheFirePageIsAllocatedOnce) {
    s_skins[kSkin].key = "sylvar";
    start(15);
    finish();
    const uint32_t page = s_fire_page;
    ASSERT_NE(page, 0u);
    EXPECT_EQ(page % 4096, 0u);
    // A mark well beyond the two records: it would be lost if a later throw allocated or cleared
    // the page again.
    wr32(page + 4000, 0x5A5A);
    for (int n = 0; n < 3; n++) {
        start(15);
        finish();
        EXPECT_EQ(s_fire_page, page);
    }
    EXPECT_EQ(rd32(page + 4000), 0x5A5Au) << "the same page, kept";
}

TEST_F(LaunchHooks, PotSwitches) {
    s_skins[kSkin].key = "orc";
    struct Case {
        const char* every;
        const char* no_pot;
        std::vector<uint32_t> after;
    } cases[] = {{"0", nullptr, {10, 10, 10, 10}},
                 {"-2", nullptr, {10, 10, 10, 10}},
                 {"1", nullptr, {4, 4, 4, 4}},
                 {"2", nullptr, {10, 4, 10, 4}},
                 {nullptr, "1", {10, 10, 10, 10}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.every ? c.every : "no pot");
        // Starts the count of throws again for each case, since the pot is chosen by that count;
        // carried over, the case of every second throw could begin with a pot. A value of 0 or
        // below gives no pots.
        hook_launch_reset();
        set_switch("MK_POTEVERY", c.every);
        set_switch("MK_NOROCKPOT", c.no_pot);
        std::vector<uint32_t> after;
        for (int n = 0; n < 4; n++) {
            start(15);
            after.push_back(finish());
        }
        EXPECT_EQ(after, c.after);
    }
}

// The horizontal length of the direction must lie within 0.01 and 1000.
TEST_F(LaunchHooks, TheLaunchPointMovesOnlyForAPlausibleDirection) {
    s_skins[kSkin].key = "brannoc";
    // The lengths follow from 6, 8, 10 triangles: (0.006, 0.008) is 0.01 long and (600, 800) is
    // 1000, both still accepted. (0.0059, 0.0079) is about 0.00986 and (600.1, 800.1) about
    // 1000.14, both just outside.
    struct Case {
        float dx, dy;
        bool moved;
    } cases[] = {{0.006f, 0.008f, true}, {0.0059f, 0.0079f, false}, {600.0f, 800.0f, true},
                 {600.1f, 800.1f, false}, {0.0f, 0.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dx);
        aim(c.dx, c.dy);
        start(15);
        EXPECT_EQ(rdf(launcher_) != 1.0f, c.moved);
        // s_rock_start is set just when the point was moved, so it tells whether there is
        // something for the second phase to put back.
        EXPECT_EQ(s_rock_start != 0, c.moved);
        finish();
        EXPECT_EQ(rdf(launcher_), 1.0f);
    }
    set_switch("MK_ROCKFROMHAND", "1");
    aim(0.6f, 0.8f);
    start(15);
    EXPECT_EQ(rdf(launcher_), 1.0f);
    finish();
}

// The troll: type 8 (10 with MK_TROLLROCK), his own rock start and the
// combat log armed with the point it started from.
TEST_F(LaunchHooks, TheTrollsRock) {
    troll_plays();
    EXPECT_EQ(start(15), 8u);
    EXPECT_EQ(g_hero_neighbours.calls[HERO_CALL_TROLL_ROCK_START], 1);
    EXPECT_EQ(g_hero_neighbours.last_a[HERO_CALL_TROLL_ROCK_START], launcher_);
    EXPECT_EQ(rdf(launcher_), 1.0f) << "moved by the troll's own start";
    // A reference to the live state, so the checks after finish() see the change: the launch is no
    // longer armed and its projectile has become the first tracked rock.
    const CombatLogLaunch& armed = combat_log_state().launch;
    EXPECT_TRUE(armed.armed);
    EXPECT_TRUE(armed.locked);
    EXPECT_EQ(armed.hand[0], 1.0f);
    EXPECT_EQ(armed.hand[2], 3.0f);
    EXPECT_EQ(armed.direction[1], 0.8f);
    EXPECT_EQ(s_rock_rec, 0u) << "no fire rock for type 8";
    finish();
    EXPECT_FALSE(combat_log_state().launch.armed);
    EXPECT_EQ(combat_log_state().rocks[0].rock, projectile_);
    set_switch("MK_TROLLROCK", "1");
    EXPECT_EQ(start(15), 10u);
    finish();
}

// Player 2's launch is never the hero's stone or rock: his character's
// projectile, a playable hero keeping the game's.
TEST_F(LaunchHooks, PlayerTwoShootsHisCharactersProjectile) {
    s_skins[kSkin].key = "grak";
    const uint32_t p2 = guest_ram(0x100);
    set_coop_mode(3);
    coop_p2 = p2;
    // An extra skin's own shot, a playable hero's (skin 17) the game's.
    struct Case {
        const char* name;
        uint32_t flies;
    } cases[] = {{"TROLL", 8}, {"mervald", 15}, {"somebody", 13}, {"ithvane", 7}, {nullptr, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "none");
        mk_coop_p2_char_now = c.name;
        EXPECT_EQ(start(7, p2), c.flies);
        EXPECT_EQ(s_launch_p2, 1);
        EXPECT_EQ(s_rock_rec, 0u);
        finish();
    }
    set_switch("MK_COOP_P2PROJMAP", "1");
    mk_coop_p2_char_now = "ithvane";
    EXPECT_EQ(start(7, p2), 19u);
    finish();
    // The name is a global outside the fixture's own fields, so it is taken back before the test
    // ends.
    mk_coop_p2_char_now = nullptr;
}

// An empty or unlisted name answers 13. A name cut short isn't completed: grakcap gives 10, but
// grakc falls through to 13.
TEST_F(LaunchHooks, TheCoopTypeTable) {
    EXPECT_EQ(coop_shot_type("Caldrin"), 13u);
    EXPECT_EQ(coop_shot_type("ELVENWARRIOR"), 19u);
    EXPECT_EQ(coop_shot_type("troll2"), 8u);
    EXPECT_EQ(coop_shot_type("grakcap"), 10u);
    EXPECT_EQ(coop_shot_type("grakc"), 13u);
    EXPECT_EQ(coop_shot_type(""), 13u);
}

TEST_F(LaunchHooks, RockParticlesAndTheShotDump) {
    s_skins[kSkin].key = "nightwarden";
    set_switch("MK_ROCKPARTS", "5,,x");
    set_switch("MK_SHOTDUMP", "1");
    start(15);
    EXPECT_EQ(s_shotdump_left, 16);
    finish();
    EXPECT_EQ(s_rock_pid[0], 5);
    // The throw count goes on, so the second throw takes the second number of the list, 6, and its
    // rock goes to slot 1.
    set_switch("MK_ROCKPARTS", "5,6,7");
    start(15);
    finish();
    EXPECT_EQ(s_rock_pid[1], 6);
    // Clearing the remainder by hand shows whether the next launch arms it again; with 400 dumps
    // counted it must stay at 0 and not return to 16.
    s_shotdump_left = 0;
    s_shotdump_n = 400;
    start(15);
    EXPECT_EQ(s_shotdump_left, 0) << "400 dumps written";
    finish();
}

TEST_F(LaunchHooks, TheMemoryDumpIsWrittenOnce) {
    s_skins[kSkin].key = "grak";
    const std::string file = testing::TempDir() + "shotmem.bin";
    set_switch("MK_SHOTMEM", file.c_str());
    // A marker at a known place in guest RAM. The file starts at 0x80000000 and runs for 64 MB, so
    // the word must be found at file offset 0x123450.
    wr32(0x80000000u + 0x123450, 0xFEEDF00D);
    start(15);
    LogLines log;
    finish();
    EXPECT_TRUE(log.has("[SHOT] dump: projectile ")) << log.text();
    std::FILE* f = std::fopen(file.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::fseek(f, 0, SEEK_END);
    EXPECT_EQ(std::ftell(f), 64L << 20);
    std::fseek(f, 0x123450, SEEK_SET);
    uint32_t word = 0;
    ASSERT_EQ(std::fread(&word, 4, 1, f), 1u);
    EXPECT_EQ(word, 0xFEEDF00Du);
    std::fclose(f);
    std::remove(file.c_str());
    // The file was removed above, so if this second throw dumped memory again, the file would be
    // back.
    start(15);
    finish();
    EXPECT_EQ(std::fopen(file.c_str(), "rb"), nullptr) << "written once";
}

TEST_F(LaunchHooks, TheHitPassFeedsTheCombatLog) {
    troll_plays();
    start(15);
    finish();
    for (int phase = 0; phase < 2; phase++) {
        HookRegs regs{0, projectile_, 0, stack_};
        mk_hk(kHookProjectileHits, phase, &regs);
        EXPECT_EQ(combat_log_state().rock_cur, projectile_);
    }
    // The hook ran in both phases, yet the rock counts one update: counting in each phase would
    // give 2.
    EXPECT_EQ(combat_log_state().rocks[0].updates, 1);
}

TEST_F(LaunchHooks, TheShotAndProjectileLogs) {
    s_skins[kSkin].key = "grak";
    set_switch("MK_SHOTLOG", "1");
    set_switch("MK_PROJLOG", "1");
    set_switch("MK_PRJSCAN", "1");
    const uint32_t model = guest_ram(64), aniz = guest_ram(64);
    wr32(model, 0x62787270);
    wr32(aniz, 0x7A696E61);
    // The size in the log is read from +12 and printed in hex, so 0x400 appears as "size 400".
    wr32(aniz + 12, 0x400);
    wr32(projectile_ + 0x20, model);
    wr32(launcher_ + 0x10, aniz);
    wr32(launcher_ + 0x14, kBowRes);
    wr32(launcher_ + 1172, kBowRes);
    LogLines log;
    start(15);
    finish();
    HookRegs regs{0, projectile_, 0, stack_};
    mk_hk(kHookProjectileHits, 0, &regs);
    const std::string& t = log.text();
    // The start in the aim line is 3.1 4.8 3.0, the launch point after its move of 3.5 along the
    // direction and not the planted (1, 2, 3).
    for (const char* line : {"[SHOT] grak proj 10 rec ", "[AIM] start 3.1 4.8 3.0 dir 0.60 0.80 0.00 1.00 actor ",
                             "[SHOT] ret 000D9999 shooter ", "[SHOT] rock 1: a fire rock\n", "[SHOT] rock ",
                             "[PRJ] launch obj ", "[PRJ]   +10 -> aniz size 400\n", "[PRJ]   +14 = bow res\n",
                             "[PRJ] obj ", "[PRJ] upd call obj ", "[PRJ] t", "[PRJSCAN] +20 -> "})
        EXPECT_NE(t.find(line), std::string::npos) << line << "\n" << t;
}

}  // namespace
