// The netplay record: its start values, the accessors as plain reads of the
// record, the record bound to a thread (two peers in one process), the real
// port to the game and the test helper.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>

#include "clock_fixture.h"
#include "guest/core/controller_ports.h"
#include "mods/versus/vs_modes.h"
#include "mods/versus/vs_state.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

class NetState : public ClockTest {
protected:
    void TearDown() override {
        net_bind_thread(nullptr);
        ClockTest::TearDown();
    }
};

TEST_F(NetState, StartValues) {
    auto n = std::make_unique<net_state>();
    EXPECT_EQ(n->s_sock, -1);
    EXPECT_EQ(n->s_role, 0);
    EXPECT_EQ(n->s_lobby, 0);
    EXPECT_EQ(n->s_me, 0);
    EXPECT_EQ(n->s_np, 2);
    EXPECT_EQ(n->s_delay, 3);
    EXPECT_EQ(n->s_port, 27960);
    EXPECT_STREQ(n->s_host_addr, "127.0.0.1");
    EXPECT_EQ(n->s_step_dt, 16.666666f);
    EXPECT_EQ(n->mk_net_seed_v, 0x5EED1234u);
    EXPECT_STREQ(n->s_p1key, "caldrin");
    EXPECT_EQ(n->s_entry, 0u);
    EXPECT_EQ(n->s_active, 0);
    EXPECT_EQ(n->s_have_step[255][3], 0u);
    EXPECT_EQ(n->s_chat_log[2][0], 0);
    EXPECT_EQ(n->s_settings.b[1], 0);
}

TEST_F(NetState, AccessorsReadTheRecord) {
    struct Case {
        int role;
        uint8_t lobby;
        int online;
    } cases[] = {{0, 0, 0}, {1, 0, 1}, {2, 0, 1}, {1, 1, 0}, {2, 1, 0}, {0, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role * 10 + c.lobby);
        net_live().s_role = c.role;
        net_live().s_lobby = c.lobby;
        EXPECT_EQ(mk_net_on(), c.online);
    }
    net_state& n = net_live();
    n.s_me = 3;
    n.s_np = 4;
    n.s_active = 1;
    n.s_entry = 0x01020304;
    n.s_step_dt = 41.5f;
    n.s_chat_open = 1;
    n.s_menu_open = 1;
    EXPECT_EQ(mk_net_me(), 3);
    EXPECT_EQ(mk_net_players(), 4);
    EXPECT_EQ(mk_net_active(), 1);
    EXPECT_EQ(mk_net_entry(), 0x01020304u);
    EXPECT_EQ(mk_net_step_dt(), 41.5f);
    EXPECT_EQ(mk_net_chat_open(), 1);
    EXPECT_EQ(mk_net_menu_is_open(), 1);
    n.s_chat_open = 0;
    n.s_menu_open = 0;
    n.s_active = 0;
    EXPECT_EQ(mk_net_chat_open(), 0);
    EXPECT_EQ(mk_net_menu_is_open(), 0);
    EXPECT_EQ(mk_net_active(), 0);
}

TEST_F(NetState, TheTestHelperSetsTheOnlineState) {
    net_set_for_tests({.role = 2, .lobby = 0, .me = 2, .players = 3, .meeting = 9, .step_running = 1, .step_ms = 12.5f});
    const net_state& n = net_live();
    EXPECT_EQ(n.s_role, 2);
    EXPECT_EQ(n.s_me, 2);
    EXPECT_EQ(n.s_np, 3);
    EXPECT_EQ(n.s_entry, 9u);
    EXPECT_EQ(n.s_active, 1);
    EXPECT_EQ(n.s_step_dt, 12.5f);
    net_reset_for_tests();
    EXPECT_EQ(n.s_role, 0);
    EXPECT_EQ(n.s_np, 2);
    EXPECT_EQ(n.s_step_dt, 16.666666f);
}

TEST_F(NetState, PeersBoundInTurnOnOneThreadAndOnTheirOwn) {
    auto host = std::make_unique<net_state>(), joiner = std::make_unique<net_state>();
    host->s_role = 1;
    joiner->s_role = 2;
    joiner->s_me = 1;
    net_bind_thread(host.get());
    EXPECT_EQ(&net_live(), host.get());
    EXPECT_EQ(mk_net_me(), 0);
    EXPECT_EQ(mk_net_on(), 1);
    net_bind_thread(joiner.get());
    EXPECT_EQ(mk_net_me(), 1);
    // Another thread without a binding of its own sees the product's record.
    int other_me = -1, other_on = -1;
    const net_state* other = nullptr;
    std::thread([&] {
        other = &net_live();
        other_me = mk_net_me();
        other_on = mk_net_on();
    }).join();
    EXPECT_EQ(other, &g_net);
    EXPECT_EQ(other_me, 0);
    EXPECT_EQ(other_on, 0);
    // A peer on a thread of its own.
    std::thread([&] {
        net_bind_thread(host.get());
        other_on = mk_net_on();
    }).join();
    EXPECT_EQ(other_on, 1);
    net_bind_thread(nullptr);
    EXPECT_EQ(&net_live(), &g_net);
    EXPECT_EQ(g_net.s_role, 0);
}

TEST_F(NetState, TheRealPortReadsTheGame) {
    const net_game game;
    wr32(0x4AD050, 6);
    wr32(0x4AD020, 0x40);
    wr32(0x1BB2A4, 0x00ABCDEFu);
    EXPECT_EQ(game.screen(), 6u);
    EXPECT_EQ(game.level_loaded(), 0x40u);
    EXPECT_EQ(game.level_now(), 0x00ABCDEFu);
    EXPECT_EQ(game.movie_playing(), 0);
    EXPECT_EQ(game.scene_cam(), 0);
    // The first cutscene player runs a scene with a live camera.
    const uint32_t camera = guest_ram(0x40);
    wr8(camera + 0x18, 1);
    wr8(camera + 0x19, 1);
    wr32(0x1D9900 + 0x84, camera);
    wr32(0x1D9900 + 0x90, 3);
    EXPECT_EQ(game.scene_cam(), 1);
}

// Every control let go, on every port: the state the poll read and derived
// (buttons, analog bytes, sticks raw and processed, held, released,
// consumed, repeat and poll bits) is zero; the rest of each record (the
// byte between the raw sticks and the processed, the repeat timers, the
// device words) and the words around the records stay.
TEST_F(NetState, TheRealPortLetsGoOfEveryControl) {
    const uint32_t first = pad::record(0), end = pad::record(pad::kPorts);
    for (uint32_t a = first - 4; a < end + 4; a++) wr8(a, static_cast<uint8_t>(0x5A ^ a));
    for (int p = 0; p < 4; p++) {
        vs_atk_t[p] = 1000001u + static_cast<uint32_t>(p);
        mk_vs_lt[p] = 200;
        mk_vs_stick[p] = {-32768, 32767};
    }
    const net_game game;
    game.controls_release();
    for (uint32_t a = first - 4; a < end + 4; a++) {
        const uint32_t at = a < first || a >= end ? ~0u : (a - first) % pad::kRecordBytes;
        const bool state = at < pad::kStickRaw + 8 || (at >= pad::kStick && at < pad::kRepeatTimer);
        EXPECT_EQ(rd8(a), state ? 0 : static_cast<uint8_t>(0x5A ^ a)) << std::hex << "at 0x" << a;
    }
    for (int p = 0; p < 4; p++) {
        EXPECT_EQ(vs_atk_t[p], 0u) << p;
        EXPECT_EQ(mk_vs_lt[p], 0) << p;
        EXPECT_EQ(mk_vs_stick[p].x, 0) << p;
        EXPECT_EQ(mk_vs_stick[p].y, 0) << p;
    }
}

TEST_F(NetState, AFakePortStandsForTheGame) {
    auto peer = std::make_unique<net_state>();
    peer->game.screen = [] { return 6u; };
    peer->game.level_loaded = [] { return 1u; };
    peer->game.level_now = [] { return 0x5150u; };
    wr32(0x4AD050, 2);
    net_bind_thread(peer.get());
    EXPECT_EQ(mk_net_screen(), 6u);
    EXPECT_EQ(mk_net_level_loaded(), 1);
    EXPECT_EQ(mk_net_level_now(), 0x5150u);
    net_bind_thread(nullptr);
    EXPECT_EQ(mk_net_screen(), 2u);
}

}  // namespace
