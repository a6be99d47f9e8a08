// The extra players' virtual pads: the port update's handles, the poll
// through the game's own port update (player 2's host pad, no device, his
// down, player 1's down and game over), the pad script, the unstick of
// player 3, the idle test pad and the versus menu trim.
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>

#include "coop_test.h"
#include "guest/core/controller_bench.h"
#include "input/pad_state.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_words.h"
#include "mods/coop/pad_poll.h"
#include "mods/menus/front_end.h"
#include "mods/versus/vs_state.h"
#include "runtime/controller_overrides.h"
#include "runtime/pool_overrides.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/log_lines.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

namespace cb = controller_bench;

constexpr uint32_t kPlayer1Handle = 0x00F0CA00;  // the direct reader's fixed handle
constexpr uint32_t kOut = 0x00360000;            // a pad state the test polls into

uint32_t handle_word(uint32_t port) { return pad::record(port) + pad::kHandle; }

// The host pads: a report per port, none (not connected) unless given.
struct HostPads {
    bool connected[4] = {};
    xbox_pad_state pad[4] = {};
    int reads[4] = {};
};
HostPads g_host;
uint32_t host_read(uint32_t port, xbox_pad_state* state) {
    if (port > 3) return 1167;
    g_host.reads[port]++;
    if (!g_host.connected[port]) return 1167;
    *state = g_host.pad[port];
    return 0;
}

class CoopPads : public CoopTest {
protected:
    void SetUp() override {
        CoopTest::SetUp();
        g_host = HostPads{};
        g_pad_state_for_tests = host_read;
        bench_.plant();
        set_switch("MK_COOP", "clone");
        set_players(2);
        p1_ = plant_character(1.5f, 2.5f, 1);
        p2_ = plant_character(11.5f, 2.5f, 1);
        coop_first_char = p1_;
        wr32(kPlayer, p1_);
        take_by_hand(0, p2_);
        coop_p2_t0 = 1000;
        // The library's other entries the port update may call.
        changes_.body([](const FakeCall& c) {
            wr32(c.arg(1), 0);
            wr32(c.arg(2), 0);
        });
        changes_.returns_eax(0);
        rumble_.returns_eax(0);
        devices_.returns_eax(0);
    }
    void TearDown() override {
        g_pad_state_for_tests = nullptr;
        CoopTest::TearDown();
    }
    static void port_update() { GuestCall(0x000E7DB0).pops(0).result(Result::None).run(); }
    // One poll of `handle` into kOut, checked as the game's callee-pops call.
    static uint32_t poll(uint32_t handle) {
        return GuestCall(0x001697D9).args({handle, kOut}).pops(8).result(Result::Eax).run().eax;
    }
    static void press(uint32_t port, uint16_t buttons, uint8_t a = 0, int16_t lx = 0) {
        g_host.connected[port] = true;
        g_host.pad[port] = {};
        g_host.pad[port].buttons = buttons;
        g_host.pad[port].analog[0] = a;
        for (int i = 1; i < 8; i++) g_host.pad[port].analog[i] = static_cast<uint8_t>(40 + i);
        g_host.pad[port].lx = lx;
        g_host.pad[port].ly = -lx;
        g_host.pad[port].rx = 300;
        g_host.pad[port].ry = -300;
    }
    // Player 2 a bot in play whose one test driver sweeps for a prop to
    // shoot: left trigger held, nothing else pressed.
    void bot_sweeps() {
        set_switch("MK_COOP_P2BOT", "1");
        set_switch("MK_COOP_P2SHOOTPROP", "1");
        wr32(0x004AD050, 6);
        set_in_scene(false);
    }
    // The 18 bytes after the packet number.
    static std::string pad_bytes(uint32_t at) {
        std::string s;
        for (uint32_t i = 0; i < 18; i++) s += static_cast<char>(rd8(at + 4 + i));
        return s;
    }

    // Player 3 in clone mode with the unstick on, taken over (slot 0 live);
    // a person, never the bot, though he has no device.
    uint32_t player3() {
        set_players(3);
        set_switch("MK_COOP_PXUNSTICK", "1");
        set_switch("MK_COOP_P3BOTSET", "0");
        const uint32_t p3 = plant_character(21.5f, 2.5f, 1);
        take_by_hand(1, p3);
        coop_slot_set(1);
        coop_p2_t0 = 1000;
        coop_slot_set(0);
        return p3;
    }
    // Player 3's pad polled at those ms from now, no scene running.
    void polls_of_player3(std::initializer_list<uint32_t> after) {
        const uint64_t t0 = now();
        for (uint32_t at : after) {
            now() = t0 + at;
            set_in_scene(false);
            poll(0xFEED0002);
        }
    }

    cb::ControllerBench bench_;
    FakeFn changes_{0x001698C1, 12}, rumble_{0x00169845, 8}, devices_{0x0016989F, 4};
    uint32_t p1_ = 0, p2_ = 0;
};

TEST_F(CoopPads, ThePortUpdateOpensOnlyTheEmptyPortsOfPlayersInTheGame) {
    struct Case {
        const char* name;
        const char* mode;
        int players;
        bool slot2_character;  // players 3 and 4 have characters (player 4 only when set)
        uint32_t port1_before;
        uint32_t want[4];
    } cases[] = {
        {"clone, four, player 4 without a character", "clone", 4, false, 0, {0, 0xFEED0001, 0xFEED0002, 0}},
        {"clone, four, all three", "clone", 4, true, 0, {0, 0xFEED0001, 0xFEED0002, 0xFEED0003}},
        {"a real pad on port 1 kept", "clone", 4, false, 0x00AB0100, {0, 0x00AB0100, 0xFEED0002, 0}},
        {"on, four", "1", 4, true, 0, {0, 0xFEED0001, 0, 0}},
        {"ally, four", "ally", 4, true, 0, {0, 0xFEED0001, 0, 0}},
        {"clone, three", "clone", 3, true, 0, {0, 0xFEED0001, 0xFEED0002, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        coop_reset_for_tests();
        set_switch("MK_COOP", c.mode);
        set_players(c.players);
        take_by_hand(0, p2_);
        take_by_hand(1, plant_character(21.5f, 2.5f, 1));
        if (c.slot2_character) take_by_hand(2, plant_character(31.5f, 2.5f, 1));
        for (uint32_t port = 0; port < 4; port++) wr32(handle_word(port), 0);
        wr32(handle_word(1), c.port1_before);
        LogLines log;
        port_update();
        for (uint32_t port = 0; port < 4; port++) EXPECT_EQ(rd32(handle_word(port)), c.want[port]) << port;
        EXPECT_EQ(log.has("[COOP2] port 1: virtual pad attached\n"), c.port1_before == 0);
        EXPECT_EQ(log.has("[COOP2] port 2: virtual pad attached (player 3)\n"), c.want[2] != 0);
        EXPECT_EQ(coop_slot_cur, 0);
    }
}

TEST_F(CoopPads, ThePortUpdateOpensNothingBeforeTheTakeOverAndPortZeroOnlyForTheTest) {
    coop_p2 = 0;
    port_update();
    for (uint32_t port = 0; port < 4; port++) EXPECT_EQ(rd32(handle_word(port)), 0u);
    set_switch("MK_COOP_P1PORT", "1");
    LogLines log;
    port_update();
    EXPECT_EQ(rd32(handle_word(0)), 0xFEED0000u);
    EXPECT_TRUE(log.has("[COOP2] test: port 0: an idle pad for player 1\n"));
    // Each update runs the main menu's guard: Co-op highlighted sends the
    // main menu to Options.
    wr32(0x004AD050, 4);
    wr32(0x004B08C4, 0);
    wr32(0x004B08C8, 4);
    wr32(0x004B08B8, 0);
    port_update();
    EXPECT_EQ(rd32(0x004B08B8), 5u);
    front_end_reset_for_tests();
}

TEST_F(CoopPads, PlayerTwosHostPadReachesHisPortThroughTheGamesPortUpdate) {
    wr32(handle_word(0), kPlayer1Handle);
    press(1, 0x0010, 200);
    port_update();
    EXPECT_EQ(rd32(handle_word(1)), 0xFEED0001u);
    EXPECT_EQ(rd8(pad::record(1) + pad::kAnalog), 200);
    EXPECT_EQ(rd16(pad::record(1) + pad::kButtons), 0x10);
    EXPECT_EQ(g_host.reads[1], 1);
    // The poll as the game calls it: eax 0, the return and two arguments popped.
    EXPECT_EQ(poll(0xFEED0001), 0u);
    const uint32_t first = rd32(kOut);
    EXPECT_EQ(rd16(kOut + 4), 0x10);
    EXPECT_EQ(rd8(kOut + 6), 200);
    EXPECT_EQ(static_cast<int16_t>(rd16(kOut + 18)), 300);
    poll(0xFEED0001);
    EXPECT_EQ(rd32(kOut), first + 1);
    // Player 2's versus rules ran on his packet (its left trigger noted as his).
    EXPECT_EQ(mk_vs_lt[1], 46);
    EXPECT_EQ(mk_vs_lt[0], 0);
    EXPECT_EQ(coop_slot_cur, 0);
}

TEST_F(CoopPads, NoDeviceGivesAnEmptyPadWhosePacketStillAdvances) {
    for (uint32_t i = 0; i < 22; i++) wr8(kOut + i, 0x77);
    EXPECT_EQ(poll(0xFEED0001), 0u);
    const uint32_t first = rd32(kOut);
    EXPECT_EQ(pad_bytes(kOut), std::string(18, '\0'));
    EXPECT_EQ(poll(0xFEED0001), 0u);
    EXPECT_EQ(rd32(kOut), first + 1);
}

TEST_F(CoopPads, ADownedExtraPlayerReadsNothingEvenFromTheBot) {
    press(1, 0x0010, 200);
    bot_sweeps();
    coop_down[1] = 1;
    poll(0xFEED0001);
    EXPECT_EQ(pad_bytes(kOut), std::string(18, '\0'));
    // Up again: the bot's pad in place of his host pad.
    coop_down[1] = 0;
    poll(0xFEED0001);
    EXPECT_EQ(rd8(kOut + 12), 255);
    EXPECT_EQ(rd8(kOut + 6), 0);
    EXPECT_EQ(rd16(kOut + 4), 0);
}

TEST_F(CoopPads, PlayerOneDownKeepsTheDpadStartBackAndAOnly) {
    press(0, 0x00FF, 200, 12345);
    coop_down[0] = 1;
    EXPECT_EQ(poll(kPlayer1Handle), 0u);
    EXPECT_EQ(rd16(kOut + 4), 0x3F);
    EXPECT_EQ(rd8(kOut + 6), 200);
    for (uint32_t i = 1; i < 8; i++) EXPECT_EQ(rd8(kOut + 6 + i), 0) << i;
    for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(rd16(kOut + 14 + 2 * i), 0) << i;
    EXPECT_EQ(mk_vs_lt[0], 0) << "no versus rules";
    // After game over his pad passes unchanged.
    coop_gameover = 1;
    poll(kPlayer1Handle);
    EXPECT_EQ(rd16(kOut + 4), 0xFF);
    EXPECT_EQ(rd8(kOut + 7), 41);
    EXPECT_EQ(static_cast<int16_t>(rd16(kOut + 14)), 12345);
    // Up: the whole pad and the versus rules.
    coop_gameover = 0;
    coop_down[0] = 0;
    poll(kPlayer1Handle);
    EXPECT_EQ(rd8(kOut + 7), 41);
    EXPECT_EQ(mk_vs_lt[0], 46) << "player 1's versus rules";
    EXPECT_EQ(mk_vs_lt[1], 0);
}

TEST_F(CoopPads, PlayerOneIsMaskedInAVersusRoundThatHasNotBegun) {
    set_versus_on(1);
    wr32(0x004AD050, 6);
    press(0, 0x00FF, 200, 12345);
    struct Case {
        uint32_t state, have;
        uint8_t a;  // A after the mask
    } cases[] = {{3, 1, 0}, {0, 0, 0}, {0, 1, 200}};
    for (const Case& c : cases) {
        vs_state = c.state;
        vs_have = c.have;
        poll(kPlayer1Handle);
        EXPECT_EQ(rd8(kOut + 6), c.a) << c.state << " " << c.have;
    }
    vs_state = 0;
    vs_have = 0;
}

TEST_F(CoopPads, TheHandleLogNamesTheFirstFourHandles) {
    LogLines log;
    for (uint32_t h : {kPlayer1Handle, kPlayer1Handle, 0x11u, 0x12u, 0x13u, 0x14u}) poll(h);
    EXPECT_EQ(count_of(log.text(), "[COOPPADH] XInputGetState handle "), 4u);
    EXPECT_TRUE(log.has("[COOPPADH] XInputGetState handle 00F0CA00 | port records +144: 00000000 00000000"));
}

class CoopPadScript : public CoopPads {
protected:
    void write_script(const std::string& text) {
        path_ = testing::TempDir() + "coop_pad_script.txt";
        FILE* f = std::fopen(path_.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        set_switch("MK_COOP_PAD2SCRIPT", path_.c_str());
    }
    std::string path_;
};

TEST_F(CoopPadScript, TheScriptDrivesThePadFromTheTakeOver) {
    write_script("100 200 LX -32768\n0 5000 START 1\n0 50 X\n");
    press(1, 0x0001, 200);  // never read while a script is named
    coop_p2_t0 = static_cast<uint32_t>(now());
    LogLines log;
    struct Case {
        uint32_t after;
        int16_t lx;
        uint16_t buttons;
    } cases[] = {{0, 0, 0x10}, {99, 0, 0x10}, {100, -32768, 0x10}, {199, -32768, 0x10}, {200, 0, 0x10}, {5000, 0, 0}};
    const uint64_t t0 = now();
    for (const Case& c : cases) {
        now() = t0 + c.after;
        poll(0xFEED0001);
        EXPECT_EQ(static_cast<int16_t>(rd16(kOut + 14)), c.lx) << c.after;
        EXPECT_EQ(rd16(kOut + 4), c.buttons) << c.after;
        EXPECT_EQ(rd8(kOut + 6), 0);
    }
    EXPECT_EQ(coop_psn, 2);  // the entry without a value ended the script
    EXPECT_EQ(count_of(log.text(), "[COOP2] pad 2: " + path_ + " (2 script lines)\n"), 1u);
    EXPECT_EQ(g_host.reads[1], 0);
}

TEST_F(CoopPadScript, BeforeTheTakeOverOrWithoutTheFileThePadIsEmpty) {
    write_script("0 100000 A 255\n");
    bot_sweeps();
    coop_p2_t0 = 0;
    poll(0xFEED0001);
    EXPECT_EQ(pad_bytes(kOut), std::string(18, '\0'));
    coop_psn = -1;
    set_switch("MK_COOP_PAD2SCRIPT", (path_ + ".missing").c_str());
    press(1, 0x0001, 200);
    coop_p2_t0 = 1;
    poll(0xFEED0001);
    EXPECT_EQ(coop_psn, 0);
    EXPECT_EQ(rd8(kOut + 6), 0);
    EXPECT_EQ(rd8(kOut + 12), 255);  // the bot still plays
    EXPECT_EQ(g_host.reads[1], 0);
}

TEST_F(CoopPads, AStalledPlayerThreeHasHisStateInputRaisedFourTimes) {
    const uint32_t p3 = player3();
    wr32(p3 + 0x41C, 13);
    set_in_scene(false);
    FakeFn input(0x00053090, 4);
    LogLines log;
    // Seen first now; raised past 1200 ms, then at least 701 ms apart.
    polls_of_player3({0, 1200, 1201, 1500, 1901, 1902, 2602, 3303, 4004, 9000});
    ASSERT_EQ(input.calls.size(), 4u);
    const uint32_t events[] = {30, 30, 5, 5};
    for (size_t i = 0; i < 4; i++) {
        EXPECT_EQ(input.calls[i].arg(0), events[i]);
        EXPECT_EQ(input.calls[i].ecx, p3 + 0x3D8);
    }
    EXPECT_EQ(count_of(log.text(), "[COOPSTUCK] player 3 "), 4u);
    EXPECT_TRUE(log.has("[COOPSTUCK] player 3 1.2 s in state 13: input 30 raised\n"));
    EXPECT_EQ(coop_slot_cur, 0);
}

TEST_F(CoopPads, ABusyOrUnlistedPlayerThreeIsLeftAlone) {
    const uint32_t p3 = player3();
    FakeFn input(0x00053090, 4);
    struct Case {
        const char* name;
        uint32_t state;
        uint16_t buttons;
        uint8_t b;
    } cases[] = {{"B held at 41", 13, 0, 41}, {"start", 13, 0x10, 0}, {"state 17", 17, 0, 0}, {"state 47", 47, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wr32(p3 + 0x41C, c.state);
        press(2, c.buttons);
        g_host.pad[2].analog[1] = c.b;
        g_host.pad[2].analog[6] = g_host.pad[2].analog[7] = 0;
        polls_of_player3({0, 1300, 2100});
        wr32(p3 + 0x41C, 0);
        poll(0xFEED0002);
    }
    EXPECT_EQ(input.calls.size(), 0u);
    // B at 40 is not busy.
    wr32(p3 + 0x41C, 13);
    press(2, 0);
    g_host.pad[2].analog[1] = 40;
    g_host.pad[2].analog[6] = g_host.pad[2].analog[7] = 0;
    polls_of_player3({0, 1300});
    EXPECT_EQ(input.calls.size(), 1u);
}

TEST_F(CoopPads, TheIdleTestPadAnswersZerosThroughTheFilter) {
    static bool filtered;
    filtered = false;
    auto* previous = xbox_pad_filter;
    xbox_pad_filter = [](uint32_t port, xbox_pad_state* s) {
        filtered = port == 0;
        s->ry = -1234;
        s->analog[6] = 77;
    };
    for (uint32_t i = 0; i < 22; i++) wr8(kOut + i, 0x55);
    EXPECT_EQ(poll(0xFEED0000), 0u);
    xbox_pad_filter = previous;
    EXPECT_TRUE(filtered);
    EXPECT_EQ(rd32(kOut), 1u);
    EXPECT_EQ(rd16(kOut + 4), 0);
    EXPECT_EQ(coop_p1pad_ry, -1234);
    EXPECT_EQ(coop_p1pad_lt, 77);
    EXPECT_EQ(mk_vs_lt[0], 77) << "player 1's versus rules on the filtered packet";
}

TEST_F(CoopPads, EveryPollSyncsTheDevicesAndInVersusTrimsTheMenu) {
    set_versus_on(1);
    vs_have = 1;
    wr32(0x004AD050, 6);
    struct Case {
        uint32_t count, selected, count_after, selected_after;
    } cases[] = {{3, 1, 2, 1}, {3, 2, 2, 0}, {4, 7, 4, 0}, {4, 8, 4, 8}};
    for (const Case& c : cases) {
        wr32(0x004B5808, c.count);
        wr32(0x004B5800, c.selected);
        xbox_input_players = 0;
        poll(0xFEED0001);
        EXPECT_EQ(rd32(0x004B5808), c.count_after);
        EXPECT_EQ(rd32(0x004B5800), c.selected_after);
        EXPECT_EQ(xbox_input_players, 2u) << "the devices synced: a duel's two players";
    }
    set_switch("MK_VS_KEEPUPGRADES", "1");
    wr32(0x004B5808, 3);
    xbox_input_players = 0;
    poll(0xFEED0001);
    EXPECT_EQ(rd32(0x004B5808), 3u);
    EXPECT_EQ(xbox_input_players, 2u);
    vs_have = 0;
}

}  // namespace VAVODO_TEST_FILE

namespace VAVODO_TEST_FILE {

class CoopPoolCare : public CoopPads {
protected:
    void TearDown() override {
        pool_overrides_reset_for_tests();
        CoopPads::TearDown();
    }
};

TEST_F(CoopPoolCare, TheTestDrainClampsTheFreeCountAfterTwentySeconds) {
    set_switch("MK_POOL_TESTDRAIN", "1");
    coop_p2_t0 = static_cast<uint32_t>(now());
    const uint64_t t0 = now();
    LogLines log;
    struct Case {
        uint32_t after, free_before, free_after;
    } cases[] = {{20000, 0x100000, 0x100000}, {20001, 0x100000, 0x4000}, {20002, 0x4001, 0x4000}, {20003, 0x3000, 0x3000}};
    for (const Case& c : cases) {
        now() = t0 + c.after;
        wr32(0x006B1CE4, c.free_before);
        port_update();
        EXPECT_EQ(rd32(0x006B1CE4), c.free_after) << c.after;
    }
    EXPECT_EQ(count_of(log.text(), "[POOL] test: the pool drained to 16 KB\n"), 1u);
    // Before the take-over nothing is drained.
    coop_p2_t0 = 0;
    wr32(0x006B1CE4, 0x100000);
    port_update();
    EXPECT_EQ(rd32(0x006B1CE4), 0x100000u);
}

TEST_F(CoopPoolCare, ThePoolLogGoesDownIn256KBSteps) {
    wr32(0x006B1CF4, 1);  // the pool record is live
    wr32(0x004AD050, 6);
    wr32(0x006B1CFC, 0x00ABC000);
    LogLines log;
    // Logged below the lowest so far minus 256 KB only.
    for (uint32_t free_bytes : {0x1000000u, 0x0FC0000u, 0x0FBFFFFu, 0x0F7FFFFu, 0x0F7FFFEu, 0x2000000u}) {
        wr32(0x006B1CE4, free_bytes);
        port_update();
    }
    EXPECT_TRUE(log.has("[POOL] the game's 32 MB pool: 16384 KB left (screen 6; at 00ABC000)\n"));
    EXPECT_EQ(count_of(log.text(), "[POOL] the game's 32 MB pool: "), 3u);  // 16384, 16127, 15871 KB
    EXPECT_TRUE(log.has(": 16127 KB left"));
    EXPECT_TRUE(log.has(": 15871 KB left"));
}

TEST_F(CoopPoolCare, SpillMemoryIsSetUpEarlyOnceInACrowdedCloneGame) {
    set_switch("MK_POOL_SPILLEARLY", "1");
    set_players(3);
    port_update();
    const uint32_t base = pool_spill_base;
    EXPECT_NE(base, 0u);
    EXPECT_EQ(pool_spill_used.load(), 0u);
    pool_spill_used.store(64);
    port_update();
    EXPECT_EQ(pool_spill_used.load(), 64u);  // once per run
    // Two players: none.
    pool_overrides_reset_for_tests();
    coop_port_update_reset_for_tests();
    set_players(2);
    port_update();
    EXPECT_EQ(pool_spill_base, 0u);
}

}  // namespace VAVODO_TEST_FILE

namespace VAVODO_TEST_FILE {

TEST_F(CoopPads, TheTestSwitchesDriveThePads) {
    // The extra player's seek toward an enemy east of everybody: the near
    // variant for "2" (the bot walker at full speed), else the seeker's push.
    const uint32_t enemy = plant_character(31.5f, 2.5f, 3);
    coop_chars[0] = enemy;
    coop_nchars = 1;
    set_switch("MK_COOP_PAD2SEEK", "2");
    poll(0xFEED0001);
    EXPECT_EQ(static_cast<int16_t>(rd16(kOut + 4 + 10)), 32767);
    set_switch("MK_COOP_PAD2SEEK", "1");
    poll(0xFEED0001);
    EXPECT_EQ(static_cast<int16_t>(rd16(kOut + 4 + 10)), 30000);
    set_switch("MK_COOP_PAD2SEEK", nullptr);

    // The bot's press: analog button n in the first 250 ms of every 900.
    set_switch("MK_COOP_BOTPRESS", "3");
    struct Press {
        uint64_t at;
        uint8_t y;
    } presses[] = {{900 * 60, 255}, {900 * 60 + 249, 255}, {900 * 60 + 250, 0}, {900 * 60 + 899, 0}};
    for (const Press& p : presses) {
        now() = p.at;
        poll(0xFEED0001);
        EXPECT_EQ(rd8(kOut + 6 + 3), p.y) << p.at;
    }
    set_switch("MK_COOP_BOTPRESS", "8");  // no such button
    now() = 900 * 61;
    poll(0xFEED0001);
    EXPECT_EQ(pad_bytes(kOut), std::string(18, '\0'));
    set_switch("MK_COOP_BOTPRESS", nullptr);

    // Player 1 driven by the seeks, with the button of the switch.
    press(0, 0x0001, 200);
    // (No bomb in the level, and the fire walk has no goal: his pad has the button only.)
    struct Seek {
        const char* how;
        int16_t stick_x;
    } seeks[] = {{"bomb", 0}, {"fire", 0}, {"2", 32767}, {"goal", 30000}};
    set_switch("MK_COOP_P1SEEKBTN", "5");
    for (const Seek& s : seeks) {
        SCOPED_TRACE(s.how);
        set_switch("MK_COOP_P1SEEK", s.how);
        EXPECT_EQ(poll(kPlayer1Handle), 0u);
        EXPECT_EQ(rd16(kOut + 4), 0);       // his own pad replaced
        EXPECT_EQ(rd8(kOut + 6 + 5), 255);  // white
        EXPECT_EQ(static_cast<int16_t>(rd16(kOut + 4 + 10)), s.stick_x);
    }
}

// Player 1's bomb walk: the nearest bomb shot at from where he stands; with
// MK_VS_BOMBWALK walked to within that distance first; with MK_VS_BOMBMELEE
// walked up to it and never shot at.
TEST_F(CoopPads, PlayerOnesBombWalkGoesForTheNearestBomb) {
    const uint32_t bomb = plant_character(41.5f, 2.5f, 7);
    wr32(bomb, coop_words::kWeaponClass);
    wr32(bomb + 0x2FC, 10);
    const uint32_t text = guest_ram(0x20);
    vavodo_copy_in(text, "bomb_01", 8);
    wr32(bomb + 0x18, text);
    coop_wobjs[coop_nwobjs++] = bomb;
    set_switch("MK_COOP_P1SEEKBTN", "5");
    set_switch("MK_COOP_P1SEEK", "bomb");
    const auto aimed = [] { return rd8(kOut + 6 + 6) == 255; };  // the left trigger
    const auto walking = [] { return rd16(kOut + 4 + 10) != 0 || rd16(kOut + 4 + 12) != 0; };
    const struct {
        const char* walk;
        const char* melee;
        float x;  // player 1's, the bomb at 41.5
        bool aimed;
    } rows[] = {
        {nullptr, nullptr, 1.5f, true},
        {"5", nullptr, 1.5f, false}, {"5", nullptr, 36.6f, true}, {"5", nullptr, 36.4f, false},
        {nullptr, "1", 1.5f, false}, {nullptr, "1", 37.5f, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << (r.walk ? r.walk : "-") << " " << (r.melee ? "melee" : "-") << " " << r.x);
        set_switch("MK_VS_BOMBWALK", r.walk);
        set_switch("MK_VS_BOMBMELEE", r.melee);
        wrf(p1_ + 0xF0, r.x);
        EXPECT_EQ(poll(kPlayer1Handle), 0u);
        EXPECT_EQ(aimed(), r.aimed);
        if (!r.aimed) { EXPECT_TRUE(walking()); }
        EXPECT_EQ(rd8(kOut + 6 + 5), 255) << "the seek's button";
    }
    // The target logged when it changes: gone once the bomb is spent.
    LogLines log;
    wr32(bomb + 0x2FC, 0);
    poll(kPlayer1Handle);
    poll(kPlayer1Handle);
    EXPECT_EQ(count_of(log.text(), "[BOMBTEST] player 1's target 00000000 - 45.0 away\n"), 1u) << log.text();
}

TEST_F(CoopPads, ThePollLogNamesEachScreenAndHandleOnceASecond) {
    set_switch("MK_COOP_PADPOLLLOG", "1");
    wr32(0x004AD050, 6);
    wr32(0x001CB8B4, 1);
    now() = 100000;
    LogLines log;
    poll(0xFEED0001);
    poll(0xFEED0001);
    now() += 1000;
    poll(0xFEED0001);  // not more than a second
    now() += 1;
    poll(0xFEED0001);
    EXPECT_EQ(count_of(log.text(), "[PADPOLL] screen 6 handle FEED0001 primary port 1\n"), 2u);
    // Eight keys fill the table; a ninth is not logged.
    LogLines more;
    for (uint32_t h = 0; h < 8; h++) poll(0x00010000 + h);
    EXPECT_EQ(count_of(more.text(), "[PADPOLL] screen 6 handle 0001000"), 7u);
    EXPECT_FALSE(more.has("handle 00010007 "));
}

// On the play screen the in-play menu of three items gets player 2's upgrade
// item once.
TEST_F(CoopPads, APollOffersTheExtraPlayersUpgradeItemOncePerMenu) {
    mk_coop_p2_char_now = "borrik";
    wr8(0x004AB69D, 1);
    wr32(0x004AD050, 6);
    wr32(0x004B5808, 3);
    FakeFn append(0x000D0510, 4);
    append.body([](const FakeCall&) { wr32(0x004B5808, rd32(0x004B5808) + 1); });
    poll(0xFEED0001);
    poll(0xFEED0001);
    ASSERT_EQ(append.count(), 1u);
    EXPECT_EQ(append.calls[0].ecx, 0x004B5710u);
    EXPECT_EQ(rd32(0x004B5808), 4u);
}

}  // namespace VAVODO_TEST_FILE
