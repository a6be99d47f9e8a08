// BYE from another thread while the game thread pumps: an orderly end of the
// program (the window's thread running the exit notices) sends through the
// record's socket while the host takes its joiners' HELLOs. Every joiner gets
// its BYE, and under the thread sanitizer the socket handle and the present
// flags cross cleanly.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "peer_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

class NetByeThread : public PeerTest {};

TEST_F(NetByeThread, ByeFromTheEndingThreadWhileTheGameThreadPumps) {
    Peer host, j[3];
    host.use();
    ASSERT_EQ(net_start_host(0, 4), 1);
    for (int i = 0; i < 3; i++) {
        net_state& n = j[i].use();
        ASSERT_EQ(net_start_join("127.0.0.1", host.port()), 1);
        const net_packet h = net_build_hello(n, 0);
        net_send_to(0, h.bytes, h.length);
        const int slot = i + 1;
        ASSERT_TRUE(pump_until(host, [&] { return host.n->s_have_peer[slot] != 0; }));
        ASSERT_TRUE(pump_until(j[i], [&] { return j[i].n->s_welcomed != 0; }));
    }

    std::atomic<bool> done{false};
    net_state* record = host.n.get();
    std::thread ending([&] {
        net_bind_thread(record);
        for (int i = 0; i < 20; i++) mk_net_bye();
        net_bind_thread(nullptr);
        done.store(true);
    });
    // The game thread: HELLOs again from the welcomed joiners (each keeps
    // its slot), pumped by the host and answered, until the ending thread is
    // through.
    for (int round = 0; round < 2000 && !done.load(); round++) {
        Peer& from = j[round % 3];
        from.use();
        const net_packet h = net_build_hello(*from.n, 0);
        net_send_to(0, h.bytes, h.length);
        host.pump();
        from.pump();  // its WELCOMEs do not pile up ahead of the BYE
    }
    ending.join();
    for (Peer& p : j) ASSERT_TRUE(pump_until(p, [&] { return p.n->s_host_gone != 0; }));
    for (int slot = 1; slot <= 3; slot++) EXPECT_TRUE(plat_udp_addr_same(host.slot_addr(slot), j[slot - 1].addr()));
}

}  // namespace
