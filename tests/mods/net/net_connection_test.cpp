// The connection over the loopback address: hosting, joining, the port in
// use, a host name that is not found, the pump and BYE. Every peer binds
// 127.0.0.1 (MK_NET_BIND) and sends only there; peers run in turn on the
// test's thread, each on a record of its own.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mods/net/net_plug_ins.h"
#include "peer_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

std::vector<std::string>& banners() { return peer_game_log().banners; }
bool resolve_nothing(const char*, int, plat_udp_addr*) { return false; }
std::vector<uint8_t> datagram(uint8_t kind, uint8_t sender, size_t length) { return peer_datagram(kind, sender, length); }

using NetConnection = PeerTest;

TEST_F(NetConnection, HostAndJoinOverLoopback) {
    Peer host, joiner;
    net_state& h = host.use();
    ASSERT_EQ(net_start_host(0, 3), 1);
    EXPECT_EQ(h.s_role, 1);
    EXPECT_EQ(h.s_me, 0);
    EXPECT_EQ(h.s_np, 3);
    EXPECT_EQ(h.s_welcomed, 1);
    EXPECT_EQ(h.mk_net_seed_v, h.s_seed);
    ASSERT_GT(host.port(), 0);

    net_state& j = joiner.use();
    ASSERT_EQ(net_start_join("127.0.0.1", host.port()), 1);
    EXPECT_EQ(j.s_role, 2);
    EXPECT_EQ(j.s_welcomed, 0);
    EXPECT_EQ(j.s_have_peer[0], 1);
    plat_udp_addr kept{};
    std::memcpy(kept.data, j.s_peer[0], sizeof(kept.data));
    kept.len = j.s_peer_len[0];
    EXPECT_TRUE(plat_udp_addr_same(kept, host.addr()));

    // The joiner's HELLO gets slot 1 and the host's WELCOME.
    const net_packet hello = net_build_hello(j, 0);
    net_send_to(0, hello.bytes, hello.length);
    ASSERT_TRUE(pump_until(host, [&] { return host.n->s_have_peer[1] != 0; }));
    EXPECT_EQ(host.refused(), 0u);
    EXPECT_TRUE(plat_udp_addr_same(
        [&] {
            plat_udp_addr a{};
            std::memcpy(a.data, h.s_peer[1], sizeof(a.data));
            a.len = h.s_peer_len[1];
            return a;
        }(),
        joiner.addr()));
    ASSERT_TRUE(pump_until(joiner, [&] { return j.s_welcomed != 0; }));
    EXPECT_EQ(j.s_me, 1);
    EXPECT_EQ(j.s_np, 3);
    EXPECT_EQ(j.mk_net_seed_v, h.s_seed);
    EXPECT_EQ(joiner.refused(), 0u);
    ASSERT_EQ(banners().size(), 2u);
    EXPECT_EQ(banners()[0], "ONLINE: player 2 joined|");
    EXPECT_EQ(banners()[1], "ONLINE: connected -- you are player 2 of 3|");
}

TEST_F(NetConnection, APumpOnAnEmptySocketReturnsAndAnEmptyDatagramDoesNotStopIt) {
    Peer host;
    host.use();
    ASSERT_EQ(net_start_host(0, 2), 1);
    net_pump();  // nothing waiting: back at once
    EXPECT_EQ(host.refused(), 0u);

    Stranger s;
    s.send(host, {});
    std::vector<uint8_t> bad = datagram(1, 0, 16);
    bad[0] = 0;
    s.send(host, bad);
    // Both are read by one pump call once both have arrived (loopback
    // delivers at once; the short wait leaves room for a slower system).
    hs_sleep(20, false);
    host.use();
    net_pump();
    EXPECT_EQ(net_refused(*host.n, net_refusal::too_short), 1u);
    EXPECT_EQ(net_refused(*host.n, net_refusal::magic), 1u) << "the pump went on after the empty datagram";
}

TEST_F(NetConnection, APortInUseAndHostingTwice) {
    Peer first, second;
    first.use();
    ASSERT_EQ(net_start_host(0, 2), 1);
    const int port = first.port();
    // Hosting again closes the first socket and binds the same port.
    ASSERT_EQ(net_start_host(port, 2), 1);
    EXPECT_EQ(first.port(), port);

    net_state& s = second.use();
    EXPECT_EQ(net_start_host(port, 2), 0);
    EXPECT_EQ(s.s_role, 0);
    EXPECT_EQ(s.s_sock, kPlatUdpClosed);
    ASSERT_EQ(banners().size(), 1u);
    EXPECT_EQ(banners()[0], "ONLINE: that port is in use|");
    EXPECT_NE(s.s_ban_until, 0u);
}

TEST_F(NetConnection, AHostThatIsNotFound) {
    Peer joiner;
    net_state& j = joiner.use();
    j.transport.resolve = resolve_nothing;
    EXPECT_EQ(net_start_join("no-such-host.invalid", 27960), 0);
    EXPECT_EQ(j.s_role, 0);
    EXPECT_EQ(j.s_sock, kPlatUdpClosed);
    EXPECT_EQ(j.s_have_peer[0], 0);
    ASSERT_EQ(banners().size(), 1u);
    EXPECT_EQ(banners()[0], "ONLINE: can't find that address|no-such-host.invalid");
}

TEST_F(NetConnection, ByeGoesToEveryPresentJoinerAndToTheHost) {
    Peer host, a, b;
    host.use();
    ASSERT_EQ(net_start_host(0, 4), 1);
    for (Peer* p : {&a, &b}) {
        p->use();
        ASSERT_EQ(net_start_join("127.0.0.1", host.port()), 1);
    }
    // The host knows both joiners (as its slot assignment would record them).
    net_state& h = host.use();
    int slot = 1;
    for (Peer* p : {&a, &b}) {
        const plat_udp_addr at = p->addr();
        std::memcpy(h.s_peer[slot], at.data, sizeof(at.data));
        h.s_peer_len[slot] = at.len;
        h.s_have_peer[slot++] = 1;
    }
    mk_net_bye();
    for (Peer* p : {&a, &b}) {
        uint8_t got[64] = {};
        int length = PLAT_UDP_NOTHING;
        plat_udp_addr from{};
        for (int i = 0; i < 200 && length == PLAT_UDP_NOTHING; i++) {
            length = plat_udp_recv(p->n->s_sock, got, sizeof(got), &from);
            if (length == PLAT_UDP_NOTHING) hs_sleep(5, false);
        }
        ASSERT_EQ(length, 12);
        EXPECT_EQ(got[5], static_cast<uint8_t>(net_kind::BYE));
        EXPECT_TRUE(plat_udp_addr_same(from, host.addr()));
    }
    // A joiner's BYE reaches the host and is taken from slot 1's address.
    a.use();
    a.n->s_me = 1;
    mk_net_bye();
    EXPECT_FALSE(pump_until(host, [&] { return host.refused() > 0; }));
    EXPECT_NE(host.n->s_peer_seen[1], 0u) << "the BYE stamped slot 1";

    // Without a role or a socket nothing is sent.
    Peer idle;
    idle.use();
    mk_net_bye();
}

TEST_F(NetConnection, TheDropTestDropsTheSameDatagramsForTheSameArrivals) {
    mk_setenv("MK_NET_DROP", "50");
    mk_env_reset_for_tests();
    net_switches_reset_for_tests();
    // The datagrams a generator from 12345 keeps, of 40.
    uint32_t r = 12345, kept = 0;
    for (int i = 0; i < 40; i++) {
        r = r * 1103515245u + 12345u;
        if ((r >> 16) % 100u >= 50u) kept++;
    }
    ASSERT_GT(kept, 0u);
    ASSERT_LT(kept, 40u);
    Stranger s;
    std::vector<uint8_t> bad = datagram(1, 0, 16);
    bad[4] = 2;  // every one refused for its version once past the drop test
    for (int round = 0; round < 2; round++) {
        Peer host;
        host.use();
        ASSERT_EQ(net_start_host(0, 2), 1);
        for (int i = 0; i < 40; i++) s.send(host, bad);
        uint32_t seen = 0;
        for (int i = 0; i < 100 && seen < kept; i++) {
            host.use();
            net_pump();
            seen = net_refused(*host.n, net_refusal::version);
            if (seen < kept) hs_sleep(5, false);
        }
        EXPECT_EQ(seen, kept) << "round " << round;
    }
}

}  // namespace
