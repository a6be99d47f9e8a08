// The lock routine as the screen tick: its call-site filter and the tick's
// own steps (versus record, gains, HUD hiding, controller port).
#include <string>

#include "audio/apu.h"
#include "guest/core/controller_ports.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_upgrades.h"
#include "screen_tick_fixture.h"
#include "mods/versus/vs_state.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

class ScreenTick : public ScreenTickTest {};

// Any other caller's lock call only pops its return address.
TEST_F(ScreenTick, ALockFromAnotherCallSiteOnlyPops) {
    set_switch("MK_SCREENLOG", "1");
    vs_xrec = fixes::hero_record(1);
    vs_x6c = 77;
    wr32(fixes::kGameApp, 10);
    coop_p2upg_on = 1;
    LogLines log;
    GuestCall(0x000E6080).ra(0x000D19A3).args({5, 6}).pops(0).result(Result::None).run();
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(vs_xrec, fixes::hero_record(1));
    EXPECT_EQ(coop_p2upg_seen, 0) << "the upgrade screen's check did not run";
}

TEST_F(ScreenTick, VersusPutsPlayerOnesRecordBackOutsidePlay) {
    const uint32_t record = fixes::hero_record(2);
    vs_xrec = record;
    vs_x6c = 1234;
    vs_x78 = 7;
    vs_x90 = 2.75f;
    wr32(fixes::kGameApp, 6);
    tick();
    EXPECT_EQ(vs_xrec, record) << "kept while playing";
    EXPECT_EQ(rd32(record + fixes::kRecExperience), 0u);
    wr32(fixes::kGameApp, 9);
    LogLines log;
    tick();
    EXPECT_EQ(vs_xrec, 0u);
    EXPECT_EQ(rd32(record + fixes::kRecExperience), 1234u);
    EXPECT_EQ(rd32(record + fixes::kRecLevel), 7u);
    EXPECT_EQ(rdf(record + fixes::kRecLevelValue), 2.75f);
    char line[96];
    std::snprintf(line, sizeof line, "[VS] player 1's record %08X put back (experience 1234, level 7)\n", record);
    EXPECT_TRUE(log.has(line)) << log.text();
}

TEST_F(ScreenTick, GainsAreNeutralOutsideVersus) {
    for (int versus : {0, 1}) {
        SCOPED_TRACE(versus);
        set_versus_on(versus);
        xbox_apu_stream_gain = 0.25f;
        xbox_apu_3d_gain = 0.5f;
        tick();
        EXPECT_EQ(xbox_apu_stream_gain, versus ? 0.25f : 1.0f);
        EXPECT_EQ(xbox_apu_3d_gain, versus ? 0.5f : 1.0f);
    }
    xbox_apu_stream_gain = xbox_apu_3d_gain = 1.0f;
}

// While the window hides the HUD its flag is held at 0; it is set once after.
TEST_F(ScreenTick, HiddenHudHoldsItsFlagAtZeroAndSetsItOnceAfter) {
    wr8(fixes::kHudFlag, 1);
    xbox_hud_hidden = 1;
    tick();
    EXPECT_EQ(rd8(fixes::kHudFlag), 0u);
    wr8(fixes::kHudFlag, 1);  // the game sets it again
    tick();
    EXPECT_EQ(rd8(fixes::kHudFlag), 0u);
    xbox_hud_hidden = 0;
    tick();
    EXPECT_EQ(rd8(fixes::kHudFlag), 1u);
    wr8(fixes::kHudFlag, 0);
    tick();
    EXPECT_EQ(rd8(fixes::kHudFlag), 0u) << "written once only";
}

TEST_F(ScreenTick, TheUpgradeScreenCheckSeesTheScreen) {
    coop_p2upg_on = 1;
    coop_p2upg_t = coop_now();
    wr32(fixes::kGameApp, 9);
    tick();
    EXPECT_EQ(coop_p2upg_seen, 0);
    wr32(fixes::kGameApp, 10);
    tick();
    EXPECT_EQ(coop_p2upg_seen, 1);
}

// With tweaks in use a game without a primary controller gets one.
TEST_F(ScreenTick, ThePrimaryControllerPort) {
    struct Case {
        const char* name;
        bool tweaks;
        const char* test_port;
        uint8_t depth;
        uint32_t before;
        int active;  // the first active port, -1 none
        uint32_t after;
        const char* line;
    } cases[] = {
        {"no tweaks", false, "2", 0, 4, 1, 4, nullptr},
        {"test port 2", true, "2", 0, 4, 1, 2, "  [DEBUG] test: player 1's controller port -> 2\n"},
        {"test port 0", true, "0", 0, 4, -1, 0, "  [DEBUG] test: player 1's controller port -> 0\n"},
        {"test port 3, the last", true, "3", 0, 7, -1, 3, "  [DEBUG] test: player 1's controller port -> 3\n"},
        {"test port 4 is none", true, "4", 0, 4, -1, 4, "[DEBUG] MK_COOP_P1PORT 4 is not a port\n"},
        {"beyond 32 bits", true, "99999999999", 0, 4, 2, 2, "[DEBUG] MK_COOP_P1PORT 99999999999 is not a port\n"},
        {"not a number", true, "-1", 0, 4, 3, 3, "  [DEBUG] primary controller -> port 3\n"},
        {"an extra player's context", true, "2", 1, 4, 1, 1, "  [DEBUG] primary controller -> port 1\n"},
        {"depth bit 1 alone", true, "2", 2, 4, 1, 2, "  [DEBUG] test: player 1's controller port -> 2\n"},
        {"first active port", true, nullptr, 0, 4, 0, 0, "  [DEBUG] primary controller -> port 0\n"},
        {"none active", true, nullptr, 0, 5, -1, 5, nullptr},
        {"a port already", true, "2", 0, 3, 1, 3, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        if (c.tweaks) set_switch("MK_TWEAKS", "LEVEL=1");
        if (c.test_port) set_switch("MK_COOP_P1PORT", c.test_port);
        coop_depth = c.depth;
        wr32(fixes::kPrimaryPort, c.before);
        for (int p = 0; p < 4; p++) wr32(fixes::port_active(static_cast<uint32_t>(p)), c.active >= 0 && p >= c.active);
        LogLines log;
        tick();
        EXPECT_EQ(rd32(fixes::kPrimaryPort), c.after);
        // A port given comes with its stick range complete; otherwise the byte is left.
        EXPECT_EQ(rd8(fixes::kStickRangeComplete), c.after != c.before ? 1u : 0u);
        if (c.line) {
            EXPECT_TRUE(log.has(c.line)) << log.text();
        } else {
            EXPECT_EQ(log.text().find("[DEBUG]"), std::string::npos) << log.text();
        }
    }
}

// The game's presence check keeps the port the tick gave: before, it found
// the range not learnt, dropped the port and cleared the range every frame.
TEST_F(ScreenTick, AGivenPortPassesTheGamesPresenceCheck) {
    set_switch("MK_TWEAKS", "LEVEL=1");
    wr32(fixes::kPrimaryPort, 0xFFFFFFFF);
    wr32(fixes::port_active(1), 1);
    wr32(pad::record(1) + pad::kHandle, 0x1234);
    tick();
    ASSERT_EQ(rd32(fixes::kPrimaryPort), 1u);
    for (int frame = 0; frame < 3; frame++) {
        const GuestCallResult r = GuestCall(0x000E8740).args({0}).pops(0).result(Result::Eax).run();
        EXPECT_NE(r.eax, 0u) << "frame " << frame;
        EXPECT_EQ(rd32(fixes::kPrimaryPort), 1u);
    }
}

}  // namespace
