// The connection's start-up on a record: the settings applied, the start
// request opened once, the online game's pad source and menu lock, the exit
// notice that says BYE, and the packet log. Peers bind 127.0.0.1 only.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "input/pad_state.h"
#include "mods/net/net_plug_ins.h"
#include "peer_fixture.h"
#include "support/log_lines.h"
#include "runtime/exit_notices.h"
#include "runtime/hook_word.h"
#include "window/overlay_menu.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// A port nothing holds at the moment (the system's choice, given back).
bool resolve_nothing(const char*, int, plat_udp_addr*) { return false; }

// Runs mk_net_init on fresh Peer records under a chosen environment and checks the role, socket,
// banners, log and online starts that follow. The variables have to be in place before
// mk_net_init, which reads them, and the record has to be in use before any call that works on it.
// Where datagrams matter, the peers exchange real ones over the loopback address and pump_until
// waits for their effect. The exit notices outlive a single record, so the fixture resets them
// before and after each test.
class NetInit : public PeerTest {
protected:
    void SetUp() override {
        PeerTest::SetUp();
        mk_exit_notices_reset_for_tests();
    }
    void TearDown() override {
        mk_exit_notices_reset_for_tests();
        PeerTest::TearDown();
    }
    // Adds to what is already set and removes nothing: the exit notice test changes MK_NET for its
    // joiners and keeps MK_NET_PLAYERS. The reset has to follow the last mk_setenv so that the new
    // values are the ones read.
    static void env(std::initializer_list<std::pair<const char*, const char*>> vars) {
        for (const auto& [name, value] : vars) mk_setenv(name, value);
        mk_env_reset_for_tests();
    }
};

TEST_F(NetInit, HostingFromTheStartRequestOncePerRecord) {
    const std::string request = "host:" + std::to_string(free_port());
    env({{"MK_NET", request.c_str()}, {"MK_NET_PLAYERS", "3"}, {"MK_NET_DELAY", "4"}});
    Peer host;
    net_state& h = host.use();
    EXPECT_EQ(mk_net_on(), 0) << "nothing before the first frame step";
    // The capture has to start before mk_net_init, which writes the lines checked below.
    LogLines capture1;
    mk_net_init();
    const std::string log = capture1.text();
    EXPECT_EQ(mk_net_on(), 1);
    EXPECT_EQ(h.s_role, 1);
    EXPECT_EQ(h.s_np, 3);
    EXPECT_EQ(h.s_delay, 4);
    // "host:" is five characters long, so substr(5) is the port's digits.
    EXPECT_EQ(h.s_port, std::stoi(request.substr(5)));
    EXPECT_EQ(host.port(), h.s_port);
    EXPECT_NE(log.find("[NET] hosting on port " + request.substr(5) + " for 3 players (4 steps of delay)\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("steps of delay (about"), std::string::npos) << "an explicit delay is not worked out";
    // The host counts as a player, so three players leave two to wait for.
    EXPECT_EQ(peer_game_log().banners, std::vector<std::string>{"ONLINE: waiting for the other 2 players|"});
    EXPECT_EQ(peer_game_log().online_starts, 1);

    // Later calls do nothing: the same socket, no second banner.
    const plat_udp socket = h.s_sock;
    // An unchanged socket handle shows that the request was not opened a second time.
    mk_net_init();
    EXPECT_EQ(h.s_sock, socket);
    EXPECT_EQ(peer_game_log().banners.size(), 1u);
    EXPECT_EQ(peer_game_log().online_starts, 1);
}

// The settings the environment gives, and what each request opens.
TEST_F(NetInit, TheSettingsAndEachRequestApplied) {
    const std::string port = std::to_string(free_port());
    const std::string host_request = "host:" + port, join_request = "join:127.0.0.1:" + port;
    struct Row {
        const char* what;
        std::vector<std::pair<const char*, std::string>> vars;
        bool fail_resolve;
        int role, lobby, online_starts, net_on;
        std::vector<std::string> banners;
    };
    const Row rows[] = {
        {"host", {{"MK_NET", host_request}, {"MK_NET_PLAYERS", "2"}}, false, 1, 0, 1, 1,
         {"ONLINE: waiting for the other 1 player|"}},
        {"host in the lobby", {{"MK_NET", "off"}, {"MK_NET_LOBBY", host_request}, {"MK_NET_PLAYERS", "4"}}, false, 1, 1,
         0, 0, {}},
        {"join", {{"MK_NET", join_request}}, false, 2, 0, 1, 1, {}},
        {"join in the lobby", {{"MK_NET_LOBBY", join_request}}, false, 2, 1, 0, 0, {}},
        {"a name that is not found", {{"MK_NET", "join:nowhere.invalid"}}, true, 0, 0, 0, 0,
         {"ONLINE: can't find that address|nowhere.invalid"}},
        {"off", {{"MK_NET", "off"}}, false, 0, 0, 0, 0, {}},
        {"no request", {}, false, 0, 0, 0, 0, {}},
        {"the note", {{"MK_NET_NOTE", "The host left"}}, false, 0, 0, 0, 0, {"The host left|"}},
    };
    // Both host rows bind the same port, so a row's Peer lives inside the loop and its socket has
    // to be gone before the next row starts.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Clearing comes first, or a row would inherit the variables of the one before it. "no
        // request" depends on this.
        for (const char* name : kClearedVariables) mk_setenv(name, nullptr);
        for (const auto& [name, value] : row.vars) mk_setenv(name, value.c_str());
        mk_env_reset_for_tests();
        peer_game_log() = PeerGameLog{};
        Peer p;
        net_state& n = p.use();
        // The resolver has to be replaced before mk_net_init, which looks the name up while it
        // opens the request.
        if (row.fail_resolve) n.transport.resolve = resolve_nothing;
        mk_net_init();
        EXPECT_EQ(n.s_role, row.role);
        EXPECT_EQ(n.s_lobby, row.lobby);
        EXPECT_EQ(n.s_lobby_page, row.lobby);
        // In the lobby the role and the socket are there, yet the game does not count as online
        // and no online start is recorded.
        EXPECT_EQ(mk_net_on(), row.net_on);
        EXPECT_EQ(peer_game_log().online_starts, row.online_starts);
        EXPECT_EQ(peer_game_log().banners, row.banners);
        EXPECT_EQ(n.s_sock != kPlatUdpClosed, row.role != 0);
        if (row.role == 2) {
            EXPECT_STREQ(n.s_host_addr, "127.0.0.1");
            EXPECT_EQ(n.s_port, std::stoi(port));
        }
        // Building a std::string makes this compare the text and not two pointers.
        if (row.what == std::string("the note")) {
            // The note's banner is timed: it ends 8000 ms after the test's clock, which stands
            // still during the row.
            EXPECT_EQ(n.s_ban_until, peer_clock().load() + 8000);
        }
    }
}

TEST_F(NetInit, TheEnvironmentsSlotHeroSettingsAndDelay) {
    env({{"MK_NET_ME", "2"}, {"MK_NET_HERO", "3"}, {"MK_NET_SETTINGS", "0a0b0"}, {"MK_NET_POSTWAIT", "1"},
         {"MK_FPS", "60"}});
    Peer p;
    net_state& n = p.use();
    // A mark in the third byte. "0a0b0" fills two bytes and leaves an odd digit over, so the mark
    // must survive.
    n.s_settings.b[2] = 0x77;
    LogLines capture2;
    mk_net_init();
    const std::string log = capture2.text();
    EXPECT_EQ(n.s_want_slot, 2);
    EXPECT_EQ(n.s_my_hero, 3);
    EXPECT_EQ(n.s_settings.b[0], 0x0A);
    EXPECT_EQ(n.s_settings.b[1], 0x0B);
    EXPECT_EQ(n.s_settings.b[2], 0x77) << "only the bytes given";
    EXPECT_EQ(n.s_post_wait, 1);
    EXPECT_EQ(n.s_delay, 6);
    // Here the delay is worked out from MK_FPS, so the log adds the time and the rate that an
    // explicit delay leaves out.
    EXPECT_NE(log.find("[NET] 6 steps of delay (about 90 ms at 60 fps)\n"), std::string::npos) << log;
    EXPECT_EQ(n.s_role, 0);
}

TEST_F(NetInit, APortInUseLeavesNoOnlineGame) {
    // Port 0 lets the system choose. The socket stays open until mk_net_init has tried the same
    // port, which is what makes the bind fail.
    const plat_udp holder = plat_udp_open("127.0.0.1", 0);
    const std::string request = "host:" + std::to_string(plat_udp_local_port(holder));
    env({{"MK_NET", request.c_str()}});
    Peer p;
    net_state& n = p.use();
    mk_net_init();
    plat_udp_close(holder);
    EXPECT_EQ(n.s_role, 0);
    EXPECT_EQ(mk_net_on(), 0);
    EXPECT_EQ(peer_game_log().online_starts, 0);
    EXPECT_EQ(peer_game_log().banners, std::vector<std::string>{"ONLINE: that port is in use|"});
}

TEST_F(NetInit, TheRealOnlineGameInstallsThePadSourceAndShutsTheMenu) {
    // The pad source and the menu lock belong to the whole process, so both are kept here and put
    // back at the end for the tests that follow.
    int (*const before)(uint32_t, xbox_pad_state*) = xbox_pad_net;
    const int locked = xbox_gfxmenu_locked.load();
    net_game_online();
    EXPECT_EQ(xbox_pad_net, &net_pad_hook);
    EXPECT_EQ(xbox_gfxmenu_locked.load(), 1);
    xbox_pad_state state{};
    EXPECT_EQ(net_pad_hook(0, &state), -1) << "no online game: the local pad answers";
    vavodo_hook_set(xbox_pad_net, before);
    xbox_gfxmenu_locked = locked;
}

// The exit notice mk_net_init adds: BYE to every present joiner (or to the
// host) at an orderly end, once.
TEST_F(NetInit, TheExitNoticeSaysByeOnce) {
    const std::string port = std::to_string(free_port());
    const std::string request = "host:" + port, join = "join:127.0.0.1:" + port;
    env({{"MK_NET", request.c_str()}, {"MK_NET_PLAYERS", "3"}});
    Peer host, a, b;
    host.use();
    mk_net_init();
    ASSERT_EQ(host.n->s_role, 1);
    // The host has already read its settings, so changing MK_NET now affects only the joiners.
    env({{"MK_NET", join.c_str()}});
    // Each joiner is welcomed before the next one says HELLO, so a gets slot 1 and b slot 2. The
    // checks at the end rely on that.
    int slot = 1;
    for (Peer* p : {&a, &b}) {
        p->use();
        mk_net_init();
        ASSERT_EQ(p->n->s_role, 2);
        const net_packet hello = net_build_hello(*p->n, 0);
        net_send_to(0, hello.bytes, hello.length);
        ASSERT_TRUE(pump_until(host, [&] { return host.n->s_have_peer[slot] != 0; }));
        slot++;
        ASSERT_TRUE(pump_until(*p, [&] { return p->n->s_welcomed != 0; }));
    }
    // Empties what is still waiting, so that the later drains show only what the exit notices
    // sent.
    drain(a);
    drain(b);

    // The notice speaks for the record in use, and pump_until has just been pumping b, so the host
    // is chosen again.
    host.use();
    mk_exit_notices_run();
    for (Peer* p : {&a, &b}) ASSERT_TRUE(pump_until(*p, [&] { return p->n->s_host_gone != 0; }));
    host.use();
    mk_exit_notices_run();
    EXPECT_TRUE(drain(a).empty()) << "the notices run once";
    EXPECT_TRUE(drain(b).empty());

    // A joiner's own end tells its host.
    mk_exit_notices_reset_for_tests();
    a.use();
    // The reset dropped the notice that mk_net_init had added, so it is added by hand for the
    // joiner's turn.
    mk_exit_notice_add(mk_net_bye);
    mk_exit_notices_run();
    ASSERT_TRUE(pump_until(host, [&] { return host.n->s_have_peer[1] == 0; }));
    // Bit 1 stands for slot 1. The host clears that slot alone, and b in slot 2 stays present.
    EXPECT_EQ(host.n->s_gone_mask, 1u << 1);
    EXPECT_EQ(host.n->s_have_peer[2], 1);
}

TEST_F(NetInit, ThePacketLogCountsByKindEvery3001Ms) {
    env({{"MK_NET_PKTLOG", "1"}});
    Peer host;
    host.use();
    ASSERT_EQ(net_start_host(0, 2), 1);
    Stranger s;
    LogLines capture3;
    s.send(host, peer_datagram(3, 1, 12));
    // These datagrams are all refused, and the refusal count tells the test that they have
    // arrived: 1, then six more for 7, then 8 and 9. The packet log counts them all the same.
    ASSERT_TRUE(pump_until(host, [&] { return host.refused() == 1; }));
    for (uint8_t kind : {3, 9, 9, 15, 16}) s.send(host, peer_datagram(kind, 1, 12));
    s.send(host, std::vector<uint8_t>(5, 0x31));  // too short to have a kind
    ASSERT_TRUE(pump_until(host, [&] { return host.refused() == 7; }));
    // At exactly 3000 ms no line is due yet. One more millisecond and the next datagram bring the
    // second line, with that datagram included.
    advance(3000);
    s.send(host, peer_datagram(3, 1, 12));
    ASSERT_TRUE(pump_until(host, [&] { return host.refused() == 8; }));
    advance(1);
    s.send(host, peer_datagram(7, 1, 12));
    ASSERT_TRUE(pump_until(host, [&] { return host.refused() == 9; }));
    const std::string log = capture3.text();
    std::vector<std::string> lines;
    // Picks out the packet log's lines, newline included, and passes over other log text.
    for (size_t at = log.find("[NETPKT]"); at != std::string::npos; at = log.find("[NETPKT]", at + 1))
        lines.push_back(log.substr(at, log.find('\n', at) - at + 1));
    // The counts run on from line to line: the three of kind 3 are the first datagram, one of the
    // batch and the one at 3000 ms. There are twelve columns, for kinds 0 to 11, so 15, 16 and the
    // short datagram appear in none.
    EXPECT_EQ(lines, (std::vector<std::string>{"[NETPKT] role 1 lobby 0 screen in: 0 0 0 1 0 0 0 0 0 0 0 0\n",
                                               "[NETPKT] role 1 lobby 0 screen in: 0 0 0 3 0 0 0 1 0 2 0 0\n"}))
        << log;
}

}  // namespace
