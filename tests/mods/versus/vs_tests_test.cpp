// The versus frame's test and diagnostic switches: the forced events at
// their times after "FIGHT!", the enemy tests, the log lines in their
// formats, and nothing at all while no switch is set.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "arena_bench.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/pathmap_planter.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/versus/vs_enemies.h"
#include "mods/versus/vs_state.h"
#include "mods/versus/vs_tests.h"
#include "runtime/guest_memory.h"
#include "runtime/placeholders.h"
#include "support/fake_fn.h"
#include "support/log_lines.h"
#include "window/present_request.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

constexpr uint32_t kDieRoutine = 0x000838E0, kSetPosition = 0x000865D0;
const int kSteps[] = {8, 11, 17, 19, 22};

class TestSwitches : public ArenaBench {
protected:
    void SetUp() override {
        ArenaBench::SetUp();
        set_versus();
        place(p1_, 1.0f, 2.0f, 3.0f);
        place(p2_, 5.0f, 2.0f, 3.0f);
        wr32(p1_ + 0x408, 10);
        wr32(p2_ + 0x408, 11);
        wr32(p1_ + 0x2EC, 9);
        wr32(p2_ + 0x2EC, 9);
        coop_nchars = 0;
        vs_have = 1;
        vs_state = 0;
        vs_round = 1;
        fight_ago(0);
    }
    void TearDown() override {
        for (int i = 0; i < coop_nchars; i++) coop_chars[i] = 0;
        coop_nchars = 0;
        ArenaBench::TearDown();
    }
    void fight_ago(uint32_t ms) { vs_round_t0 = static_cast<uint32_t>(now()) - ms; }
    static void all_steps() {
        for (int s : kSteps) vs_test_switches(s);
    }
    uint32_t enemy(float x, float y, int32_t health) {
        const uint32_t e = fighter(x, y, 0.0f);
        wr32(e + 0x114, 3);
        wr32(e + 0x2FC, static_cast<uint32_t>(health));
        coop_chars[coop_nchars++] = e;
        return e;
    }
    static int32_t health(uint32_t c) { return static_cast<int32_t>(rd32(c + 0x2FC)); }
    static std::vector<std::string> ach() {
        std::vector<std::string> out;
        for (int i = 0; i < g_ach_neighbours.n && i < 64; i++) out.push_back(g_ach_neighbours.calls[i]);
        return out;
    }
};

TEST_F(TestSwitches, NoSwitchSetChangesNothingAndLogsNothing) {
    const uint32_t e = enemy(3.0f, 2.0f, 40);
    LogLines log;
    for (int t = 0; t < 400; t++) {
        all_steps();
        if (t == 200) wr32(e + 0x2FC, 20);
        now() += 25;
    }
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(vs_state, 0);
    EXPECT_EQ(mk_vs_restart_req, 0);
    EXPECT_EQ(health(p1_), 100);
    EXPECT_EQ(health(p2_), 100);
    EXPECT_EQ(health(e), 20);
    EXPECT_TRUE(ach().empty());
}

TEST_F(TestSwitches, TheForcedEventsActOnceAfterTheirTime) {
    struct Case {
        const char* name;
        const char* sw;
        const char* value;
        const char* second;  // a second switch set to "2", or null
        int round;
        uint32_t after;      // its time after "FIGHT!"
    };
    const Case cases[] = {
        {"the match ends 2 - 0", "MK_VS_TESTEND", "500", nullptr, 1, 500},
        {"Restart Match in round 1", "MK_VS_TESTRESTART", "300", nullptr, 1, 300},
        {"no Restart Match in round 2", "MK_VS_TESTRESTART", "300", nullptr, 2, 300},
        {"player 2 down", "MK_VS_TESTROUND", "700", nullptr, 1, 700},
        {"player 1 down with an even MK_VS_TESTROUNDP", "MK_VS_TESTROUND", "700", "MK_VS_TESTROUNDP", 1, 700},
        {"an achievement unlocked", "MK_ACH_TEST", "vs_shieldbreak", nullptr, 1, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vs_reset_for_tests();
        g_ach_neighbours = {};
        vs_have = 1, vs_state = 0, vs_round = c.round;
        wr32(p1_ + 0x2FC, 100);
        wr32(p2_ + 0x2FC, 100);
        set_switch(c.sw, c.value);
        if (c.second) set_switch(c.second, "2");
        fight_ago(c.after);
        LogLines log;
        all_steps();  // exactly its time: not yet
        EXPECT_EQ(vs_state, 0);
        EXPECT_EQ(mk_vs_restart_req, 0);
        EXPECT_EQ(health(p2_), 100);
        EXPECT_TRUE(ach().empty());
        now() += 1;
        all_steps();
        const std::string name = c.sw;
        if (name == "MK_VS_TESTEND") {
            EXPECT_EQ(vs_state, 2);
            EXPECT_EQ(vs_score[0], 2);
            EXPECT_EQ(vs_score[1], 0);
            EXPECT_STREQ(vs_text, "PLAYER 1 WINS THE MATCH  2 - 0");
            EXPECT_EQ(mk_vs_res_win, 0);
            EXPECT_EQ(mk_vs_res_score[0], 2);
        } else if (name == "MK_VS_TESTRESTART") {
            EXPECT_EQ(mk_vs_restart_req, c.round == 1 ? 1 : 0);
        } else if (name == "MK_VS_TESTROUND") {
            EXPECT_EQ(health(c.second ? p1_ : p2_), 0);
            EXPECT_EQ(health(c.second ? p2_ : p1_), 100);
        } else {
            EXPECT_EQ(ach(), std::vector<std::string>{"mk_ach_unlock(vs_shieldbreak)"});
        }
        // Once: undone, it is not done again.
        mk_vs_restart_req = 0;
        vs_state = 0;
        wr32(p1_ + 0x2FC, 100);
        wr32(p2_ + 0x2FC, 100);
        g_ach_neighbours = {};
        now() += 5000;
        all_steps();
        EXPECT_EQ(vs_state, 0);
        EXPECT_EQ(mk_vs_restart_req, 0);
        EXPECT_EQ(health(p1_) + health(p2_), 200);
        EXPECT_TRUE(ach().empty());
        set_switch(c.sw, nullptr);
        if (c.second) set_switch(c.second, nullptr);
    }
}

TEST_F(TestSwitches, TheTestsWaitForAFoughtRound) {
    set_switch("MK_VS_TESTEND", "0");
    vs_state = 3;
    fight_ago(1000);
    all_steps();
    EXPECT_EQ(vs_state, 3);
    vs_state = 0;
    all_steps();
    EXPECT_EQ(vs_state, 2);
}

TEST_F(TestSwitches, TheEnemyTests) {
    const uint32_t near = enemy(10.0f, 2.0f, 40), far = enemy(60.0f, 2.0f, 40), dead = enemy(2.0f, 2.0f, 0);
    {
        SCOPED_TRACE("MK_VS_FOEHP1: every living enemy at 1 after 2000 ms");
        set_switch("MK_VS_FOEHP1", "1");
        fight_ago(2000);
        vs_test_switches(17);
        EXPECT_EQ(health(near), 40);
        now() += 1;
        vs_test_switches(17);
        EXPECT_EQ(health(near), 1);
        EXPECT_EQ(health(far), 1);
        EXPECT_EQ(health(dead), 0);
        set_switch("MK_VS_FOEHP1", nullptr);
    }
    {
        SCOPED_TRACE("MK_VS_FOEDIETEST=1: enemies within 20 of player 1 felled after 3000 ms");
        set_switch("MK_VS_FOEDIETEST", "1");
        fight_ago(3001);
        LogLines log;
        vs_test_switches(17);
        EXPECT_EQ(health(near), 0);
        EXPECT_EQ(health(far), 1);
        EXPECT_TRUE(log.has("dead: hp 0")) << log.text();
        set_switch("MK_VS_FOEDIETEST", nullptr);
    }
    {
        SCOPED_TRACE("MK_VS_FOEKILL=2: the game's death routine on each living enemy");
        FakeFn die(kDieRoutine, 0);
        set_switch("MK_VS_FOEKILL", "2");
        vs_test_switches(17);
        EXPECT_EQ(health(far), 0);
        ASSERT_EQ(die.count(), 1u);
        EXPECT_EQ(die.recorded()[0].ecx, far);
        set_switch("MK_VS_FOEKILL", nullptr);
    }
}

TEST_F(TestSwitches, TheLogsWriteTheirFirstLines) {
    const uint32_t e = enemy(4.0f, 2.0f, 40);
    wr32(e + 0x408, 7);
    fight_ago(1234);
    struct Case {
        const char* sw;
        std::string line;
    };
    const Case cases[] = {
        {"MK_VS_POSLOG", "[VSPOS] t 1234 P1 1.0 2.0 st 10 | P2 5.0 2.0 st 11\n"},
        {"MK_VS_POSLOG", "[POS] P1 1.0 2.0 3.0 pm 9 head 0.00 | P2 5.0 2.0 3.0 pm 9\n"},
        {"MK_VS_STATELOG", "[VS] (test) round 1 vs_state 0 slot 0: P1 state 10 hp 100 down 0 was 0\n"},
        {"MK_VS_FOELOG", "[VSFOE] t 1234 enemy " + [&] {
             char b[16];
             std::snprintf(b, sizeof b, "%08X", e);
             return std::string(b);
         }() + " hp 40 state 7, 3.0 from P1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sw);
        vs_tests_reset_for_tests();
        set_switch(c.sw, "1");
        LogLines log;
        vs_test_switches(8);
        EXPECT_TRUE(log.has(c.line)) << log.text();
        set_switch(c.sw, nullptr);
    }
    {
        SCOPED_TRACE("MK_VS_FOEHPLOG: each drop once");
        set_switch("MK_VS_FOEHPLOG", "1");
        vs_test_switches(8);
        wr32(e + 0x2FC, 25);
        LogLines log;
        vs_test_switches(8);
        vs_test_switches(8);
        EXPECT_TRUE(log.has(" 40 -> 25 (P1 3.0 away, P2 1.0 away)\n")) << log.text();
        EXPECT_EQ(log.text().find("[VSFOEHP]"), log.text().rfind("[VSFOEHP]"));
    }
    {
        SCOPED_TRACE("MK_VS_POSLOG every 500 ms");
        vs_tests_reset_for_tests();
        set_switch("MK_VS_POSLOG", "1");
        LogLines log;
        for (int i = 0; i < 100; i++, now() += 10) vs_test_switches(8);  // 1000 ms
        const std::string& t = log.text();
        size_t n = 0;
        for (size_t at = t.find("[VSPOS]"); at != std::string::npos; at = t.find("[VSPOS]", at + 1)) n++;
        EXPECT_EQ(n, 2u) << t;
    }
}

TEST_F(TestSwitches, ThePlacements) {
    PathmapPlan plan;  // index 9, from (-21.5, -13.25, -6) over 48 x 40
    pathmap(plan);
    FakeFn set_position(kSetPosition, 12);
    set_position.args(3).body([](const FakeCall& call) {
        for (uint32_t i = 0; i < 3; i++) wr32(call.ecx + 0xF0 + 4 * i, call.arg(i));
    });
    wr32(p1_ + 0x2EC, 0);
    wr32(p2_ + 0x2EC, 0);
    {
        SCOPED_TRACE("MK_VS_TPTO between 2001 and 2599 ms, with its pathmap");
        set_switch("MK_VS_TPTO", "20,10");
        fight_ago(2000);
        vs_test_switches(11);
        EXPECT_EQ(rdf(p1_ + 0xF0), 1.0f);
        now() += 1;
        LogLines log;
        vs_test_switches(11);
        EXPECT_EQ(rdf(p1_ + 0xF0), 20.0f);
        EXPECT_EQ(rdf(p1_ + 0xF4), 10.0f);
        EXPECT_EQ(rdf(p2_ + 0xF0), 23.0f);
        EXPECT_EQ(rdf(p2_ + 0xF4), 10.0f);
        EXPECT_EQ(rd32(p1_ + 0x2EC), 9u);
        EXPECT_EQ(rd32(p2_ + 0x2EC), 9u);
        EXPECT_TRUE(log.has("[VS] tp: pathmap 9\n")) << log.text();
        set_switch("MK_VS_TPTO", nullptr);
    }
    {
        SCOPED_TRACE("MK_VS_TPTO after 2599 ms: nothing");
        vs_reset_for_tests();
        vs_have = 1, vs_state = 0, vs_round = 1;
        set_switch("MK_VS_TPTO", "-5,-5,2");
        fight_ago(2600);
        vs_test_switches(11);
        EXPECT_EQ(rdf(p1_ + 0xF0), 20.0f);
        fight_ago(2599);
        set_switch("MK_VS_TPNOPM", "1");
        LogLines log;
        vs_test_switches(11);
        EXPECT_EQ(rdf(p1_ + 0xF0), -5.0f);
        EXPECT_EQ(rdf(p1_ + 0xF8), 2.0f);
        EXPECT_FALSE(log.has("tp: pathmap")) << log.text();
        set_switch("MK_VS_TPTO", nullptr);
        set_switch("MK_VS_TPNOPM", nullptr);
    }
    {
        SCOPED_TRACE("MK_VS_P2AT after 2000 ms with 3 arrows");
        wr32(p2_ + 0x304, 0x00070009u);
        set_switch("MK_VS_P2AT", "7.5,-8");
        fight_ago(2001);
        vs_test_switches(11);
        EXPECT_EQ(rdf(p2_ + 0xF0), 7.5f);
        EXPECT_EQ(rdf(p2_ + 0xF4), -8.0f);
        EXPECT_EQ(rd32(p2_ + 0x304), 0x00070003u);
        set_switch("MK_VS_P2AT", nullptr);
    }
    {
        SCOPED_TRACE("MK_VS_NOPATHROOM clears bit 0x800 of both heroes");
        wr32(p1_ + 0x110, 0xFFFFFFFFu);
        wr32(p2_ + 0x110, 0x00000820u);
        set_switch("MK_VS_NOPATHROOM", "1");
        vs_test_switches(11);
        EXPECT_EQ(rd32(p1_ + 0x110), 0xFFFFF7FFu);
        EXPECT_EQ(rd32(p2_ + 0x110), 0x00000020u);
    }
}

TEST_F(TestSwitches, ScreenshotsAreRequestedUnderTheFolderNamed) {
    char name[300];
    while (present_dump_take(name, sizeof name)) {
    }
    set_switch("MK_VS_SHOTS", "shots");
    set_switch("MK_VS_SHOTSMS", "500");
    set_switch("MK_VS_SHOTSN", "2");
    fight_ago(1234);
    // Times are kept with bit 0 set: the second shot comes on the first
    // frame 500 ms after the first one's time OR 1.
    std::vector<std::string> taken;
    for (int i = 0; i < 200; i++, now() += 10) {
        vs_test_switches(11);
        if (present_dump_take(name, sizeof name)) taken.push_back(name);
    }
    EXPECT_EQ(taken, (std::vector<std::string>{"shots/play_00_01234.bmp", "shots/play_01_01744.bmp"}));
}

TEST_F(TestSwitches, TheTeamTestsOfFourPlayers) {
    set_switch("MK_VS_TDMTEST", "100");
    fight_ago(101);
    vs_test_switches(22);
    EXPECT_NE(coop_down[1], 0);
    EXPECT_EQ(coop_down[0], 0);
}

TEST_F(TestSwitches, TheStructureLogs) {
    fight_ago(6001);
    struct Case {
        const char* sw;
        std::string line;
    };
    const uint32_t music = guest_ram(0x200);
    wr32(0x0043BCF8, music);
    wr32(music + 0x10, 0xAABBCCDDu);
    const uint32_t sector = guest_ram(0x40);
    vavodo_copy_in(sector, "yard", 5);
    const float box[7] = {-10, -20, -3, 0, 10, 20, 3};
    for (uint32_t k = 0; k < 7; k++) wrf(sector + 0x10 + 4 * k, box[k]);
    wr32(world_ + 0x10, 1);
    wr32(world_ + 0x100, sector);
    wrf(p1_ + 0x74, 0.5f);
    wr32(p2_ + 0x40, 0x1234u);
    wr32(p2_ + 0x200, sector);
    wrf(p1_ + 0x448, 0.25f);
    wrf(camera_ + 0x50, 0.0f);
    wrf(camera_ + 0x54, 0.0f);
    wrf(camera_ + 0x58, 0.0f);
    auto hex = [](uint32_t v) {
        char b[16];
        std::snprintf(b, sizeof b, "%08X", v);
        return std::string(b);
    };
    const Case cases[] = {
        {"MK_VS_HEADLOG",
         "[VSHEAD] t 6001 P1 st 10 fwd 1.00 0.50 pos 1.00 2.00 | P2 st 11 fwd 1.00 0.00 pos 5.00 2.00\n"},
        {"MK_VS_MATLOG", "[VSMAT] P1 +80..FC: 0.00"},
        {"MK_VS_HDIFF", "[VSHDIFF] t 6001 +40 +74 +F0"},
        {"MK_VS_SECBOX", "[SECBOX] 0 'yard' -10..10 -20..20 -3..3\n"},
        {"MK_VS_MUSDUMP", "[MUS] +010 AABBCCDD 00000000 00000000 00000000\n"},
        {"MK_VS_SECLOG", "[SECLOG] P1 inside sector 0 'yard'\n"},
        {"MK_VS_SECLOG", "[SECLOG] P2 +200 = sector 0 (" + hex(sector) + ")\n"},
        {"MK_VS_DISTLOG", "[VSDIST] t 6001 P1 448 0.25 504 0.00 534 0.00 2C8 0.00 eye 2.24 | cam 0.0 0.0 0.0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sw);
        vs_tests_reset_for_tests();
        set_switch(c.sw, "1");
        LogLines log;
        vs_test_switches(8);
        EXPECT_TRUE(log.has(c.line)) << log.text();
        set_switch(c.sw, nullptr);
    }
    wr32(0x0043BCF8, 0);
}

TEST_F(TestSwitches, ThePropsWalkedThroughOncePerLevelInstance) {
    constexpr uint32_t kPropClass = 0x00174980, kOutOfCollision = 0x000C67B0;
    FakeFn out(kOutOfCollision, 4);
    out.args(1);
    FakeFn set_position(kSetPosition, 12);
    set_position.args(3).body([](const FakeCall& call) {
        for (uint32_t i = 0; i < 3; i++) wr32(call.ecx + 0xF0 + 4 * i, call.arg(i));
    });
    auto object = [&](uint32_t cls, uint32_t kind, const char* name, float z) {
        const uint32_t o = guest_ram(0x400), n = guest_ram(0x20);
        wr32(o, cls);
        wr32(o + 0x114, kind);
        wr32(o + 0x110, 0x00000921u);
        wr32(o + 0x18, n);
        vavodo_copy_in(n, name, uint32_t(std::strlen(name) + 1));
        wrf(o + 0xF8, z);
        mk_allobj[mk_nallobj++] = o;
        return o;
    };
    const uint32_t crate = object(kPropClass, 7, "propObj_crate", 2.0f), barrel = object(kPropClass, 0, "barrel", 1.0f),
                   other = object(0x00174830, 0, "camShake", 0.0f);
    set_switch("MK_VS_PROPSOFF", "1");
    set_switch("MK_VS_PROPSINK", "barrel");
    LogLines log;
    vs_test_switches(11);
    vs_test_switches(11);  // once per level instance
    EXPECT_EQ(out.count(), 2u);
    EXPECT_EQ(out.recorded()[0].arg(0), crate);
    EXPECT_EQ(rd32(crate + 0x110), 0x00000801u);
    EXPECT_EQ(rd32(other + 0x110), 0x00000921u);
    EXPECT_FLOAT_EQ(rdf(barrel + 0xF8), -299.0f);
    EXPECT_FLOAT_EQ(rdf(crate + 0xF8), 2.0f);
    EXPECT_TRUE(log.has("[VS] prop barrel sunk: now at -299.0\n")) << log.text();
    EXPECT_TRUE(log.has("[VS] props: 2 of the level's walked through now\n")) << log.text();
    EXPECT_EQ(log.text().find("props: 2"), log.text().rfind("props: 2"));
    // With MK_VS_ALLOBJCOLL every object but the versus props (kind 7), on a new instance.
    coop_level_n++;
    set_switch("MK_VS_ALLOBJCOLL", "1");
    set_switch("MK_VS_PROPSINK", nullptr);
    vs_test_switches(11);
    EXPECT_EQ(out.count(), 4u);
    EXPECT_EQ(rd32(other + 0x110), 0x00000801u);
    for (int i = 0; i < mk_nallobj; i++) mk_allobj[i] = 0;
    mk_nallobj = 0;
}

TEST_F(TestSwitches, TheGameDataDumpsOnceAfterThreeSeconds) {
    set_switch("MK_OBJDUMP", "1");
    set_switch("MK_TOASTDUMP", "toast.bin");
    fight_ago(3000);
    LogLines log;
    vs_test_switches(8);
    now() += 1;
    vs_test_switches(8);
    vs_test_switches(8);
    const std::string& t = log.text();
    EXPECT_EQ(t.find("[OBJNEAR]"), t.rfind("[OBJNEAR]")) << t;
    EXPECT_NE(t.find("[OBJNEAR]"), std::string::npos) << t;
    EXPECT_TRUE(log.has("[VS] toast dump: no toast\n")) << t;
}

TEST_F(TestSwitches, TheCollisionTestWatchesPlayerOne) {
    set_switch("MK_VS_COLLTEST", "100");
    fight_ago(101);
    LogLines log;
    for (int i = 0; i < 500; i++, now() += 10) vs_test_switches(11);
    const std::string& t = log.text();
    EXPECT_EQ(t.find("[VS] collision test: platform"), t.rfind("[VS] collision test: platform")) << t;
    size_t n = 0;
    for (size_t at = t.find("P1 at height 3.00"); at != std::string::npos; at = t.find("P1 at height", at + 1)) n++;
    EXPECT_EQ(n, 10u) << t;  // every 400 ms within the 4 s
}

TEST_F(TestSwitches, ThePickupTestsPutPlayer1OnThePickups) {
    FakeFn set_position(kSetPosition, 12);
    set_position.args(3).body([](const FakeCall& call) {
        for (uint32_t i = 0; i < 3; i++) wr32(call.ecx + 0xF0 + 4 * i, call.arg(i));
    });
    auto pickup = [this](int kind, int main, float x) {
        const uint32_t k = guest_ram(0x440);
        wrf(k + 0xF0, x);
        wrf(k + 0xF4, 1.0f);
        wrf(k + 0xF8, 0.5f);
        vs_pk_out[vs_npk_out] = k;
        vs_pk_kind[vs_npk_out] = kind;
        vs_pk_main[vs_npk_out] = main;
        vs_npk_out++;
    };
    pickup(4, -1, 10.0f);  // ammunition
    pickup(0, -1, 20.0f);  // health
    pickup(0, 1, 20.0f);   // its glow copy
    pickup(4, -1, 30.0f);
    {
        SCOPED_TRACE("MK_VS_PKTEST3: hurt to 100 on the health pickup");
        set_switch("MK_VS_PKTEST3", "500");
        fight_ago(501);
        LogLines log;
        vs_test_switches(19);
        EXPECT_EQ(health(p1_), 100);
        EXPECT_EQ(rdf(p1_ + 0xF0), 20.0f);
        EXPECT_TRUE(log.has("[VSPICK] test: P1 hurt (100) on it\n")) << log.text();
        set_switch("MK_VS_PKTEST3", nullptr);
    }
    {
        SCOPED_TRACE("MK_VS_PICKTEST2: one pickup of its own after another, a second apart");
        set_switch("MK_VS_PICKTEST2", "0");
        wr32(p1_ + 0x304, 0x00010008u);
        LogLines log;
        std::vector<float> at;
        for (int i = 0; i < 400; i++, now() += 10) {
            vs_test_switches(19);
            if (at.empty() || at.back() != rdf(p1_ + 0xF0)) at.push_back(rdf(p1_ + 0xF0));
        }
        EXPECT_EQ(at, (std::vector<float>{10.0f, 20.0f, 30.0f}));
        EXPECT_TRUE(log.has("[VSPICK] before kind 4: P1 health 300 ammo 8\n")) << log.text();
        EXPECT_TRUE(log.has("[VSPICK] before kind 0: P1 health 300 ammo 8\n")) << log.text();
    }
}

TEST_F(TestSwitches, TheSpotTourVisitsTheSpotsWithAScreenshotEach) {
    PathmapPlan plan;
    pathmap(plan);
    FakeFn set_position(kSetPosition, 12);
    set_position.args(3).body([](const FakeCall& call) {
        for (uint32_t i = 0; i < 3; i++) wr32(call.ecx + 0xF0 + 4 * i, call.arg(i));
    });
    set_switch("MK_VS_ANYSPOT", "1");
    set_switch("MK_VS_NOGROUNDPLACE", "1");
    level_record("WaypointObj", 10.0f, 10.0f, 2.0f);
    level_record("WaypointObj", 20.0f, 5.0f, 2.0f);
    char name[300];
    while (present_dump_take(name, sizeof name)) {
    }
    set_switch("MK_VS_SPOTTOUR", "1000");
    std::vector<std::string> taken;
    std::vector<float> p1x, p2x;
    for (int i = 0; i < 150; i++, now() += 10) {
        vs_test_switches(11);
        if (present_dump_take(name, sizeof name)) {
            taken.push_back(name);
            p1x.push_back(rdf(p1_ + 0xF0));
            p2x.push_back(rdf(p2_ + 0xF0));
        }
    }
    EXPECT_EQ(taken, (std::vector<std::string>{"./spot_00.bmp", "./spot_01.bmp"}));
    EXPECT_EQ(p1x, (std::vector<float>{10.0f, 20.0f}));
    EXPECT_EQ(p2x, (std::vector<float>{13.0f, 23.0f}));
    EXPECT_EQ(mk_vs_spot_force, -1) << "the forced pick put back";
}

}  // namespace VAVODO_TEST_FILE
