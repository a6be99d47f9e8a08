// Four machines over the loopback address with the lossy shim on every send
// (30 % loss, 20 % duplication, reordering within 4, 0 to 50 ms of delay):
// the handshake completes, and every chat line reaches every other machine
// exactly once, in order, under its author's slot and never back to him.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mods/net/chat.h"
#include "peer_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

class NetLossy : public PeerTest {
protected:
    void SetUp() override {
        PeerTest::SetUp();
        lossy().reset(20261231u, 30, 20, 4, 50);
    }
    void TearDown() override {
        lossy().reset(1, 0, 0, 1, 0);
        PeerTest::TearDown();
    }
    void open(Peer& p, bool host, int host_port = 0) {
        net_state& n = p.use();
        n.transport.send = lossy_send;
        ASSERT_EQ(host ? net_start_host(0, 4) : net_start_join("127.0.0.1", host_port), 1);
    }
    // HELLO from every joiner not yet welcomed, a round of the shim and the
    // pumps, until all are welcomed (a bounded number of rounds).
    bool handshake(Peer& host, std::vector<Peer*> joiners) {
        for (int round = 0; round < 200; round++) {
            bool all = true;
            for (Peer* j : joiners) {
                if (j->n->s_welcomed) continue;
                all = false;
                j->use();
                const net_packet h = net_build_hello(*j->n, 0);
                net_send_to(0, h.bytes, h.length);
            }
            if (all) return true;
            lossy().release();
            host.pump();
            for (Peer* j : joiners) j->pump();
            advance(10);
        }
        return false;
    }
    // The three newest lines a machine shows, newest first, from what it should have shown.
    static void expect_log(const Peer& p, const std::vector<std::string>& shown, const char* who) {
        for (int line = 0; line < kNetChatLines; line++) {
            const int from_end = static_cast<int>(shown.size()) - 1 - line;
            EXPECT_EQ(std::string(p.n->s_chat_log[line]), from_end >= 0 ? shown[static_cast<size_t>(from_end)] : "")
                << who << ", line " << line;
        }
    }
};

TEST_F(NetLossy, TheHandshakeCompletesAndEveryLineArrivesOnceInOrder) {
    Peer host, j1, j2, j3;
    open(host, true);
    for (Peer* j : {&j1, &j2, &j3}) open(*j, false, host.port());
    Peer* all[4] = {&host, &j1, &j2, &j3};
    ASSERT_TRUE(handshake(host, {&j1, &j2, &j3}));
    settle({&host, &j1, &j2, &j3});
    int slots = 0;
    for (Peer* j : {&j1, &j2, &j3}) slots |= 1 << j->n->s_me;
    EXPECT_EQ(slots, 0b1110) << "three different slots";
    EXPECT_GT(lossy().dropped, 0u);
    EXPECT_GT(lossy().doubled, 0u);

    // From here on the draws follow only the lines sent. Each line crosses
    // each hop three times, so at 30 % loss a line may still lose every copy
    // (the game then shows it nowhere); this seed loses copies, and doubles
    // and delays others, but never all three of one hop.
    lossy().r = 83u;
    std::vector<std::string> shown[4];
    auto say = [&](Peer& author, const std::string& text) {
        net_state& n = author.use();
        const int me = n.s_me;
        chat_send_line(me, chat_next_id(me), text.c_str(), me != 0);
        settle({&host, &j1, &j2, &j3});
        const std::string line = "P" + std::to_string(me + 1) + ": " + text.substr(0, 60);
        for (Peer* p : all)
            if (p != &author) shown[p->n->s_me].push_back(line);
    };
    for (int round = 0; round < 3; round++) {
        for (Peer* j : {&j1, &j2, &j3}) say(*j, "line " + std::to_string(round) + " of " + std::to_string(j->n->s_me));
        say(host, "host line " + std::to_string(round));
        for (Peer* p : all) expect_log(*p, shown[p->n->s_me], ("player " + std::to_string(p->n->s_me + 1)).c_str());
    }
    // A line of 70 characters goes out as its first 60.
    const std::string longer(70, 'x');
    say(j2, longer);
    for (Peer* p : all) expect_log(*p, shown[p->n->s_me], "the long line");
    EXPECT_EQ(std::string(host.n->s_chat_log[0]).size(), 4u + 60u);
    EXPECT_TRUE(lossy().held.empty());
    EXPECT_GT(lossy().dropped, 0u);
    uint32_t repeats = 0;
    for (Peer* p : all) repeats += p->refused(net_refusal::repeated_id);
    EXPECT_GT(repeats, 0u) << "copies arrived and were dropped as repeats";
}

TEST_F(NetLossy, AHostWithoutJoinersSendsNothing) {
    Peer host;
    open(host, true);
    host.use();
    chat_send_line(0, chat_next_id(0), "anyone?", 0);
    EXPECT_EQ(lossy().offered, 0u);
}

TEST_F(NetLossy, AnOlderLineArrivingAfterANewerOneIsDropped) {
    Peer host, j1, j2;
    lossy().reset(5u, 0, 0, 1, 0);
    open(host, true);
    open(j1, false, host.port());
    open(j2, false, host.port());
    ASSERT_TRUE(handshake(host, {&j1, &j2}));
    settle({&host, &j1, &j2});
    const int me = j1.n->s_me;
    const net_packet older = net_build_chat(*j1.n, me, 0x1000, "first");
    const net_packet newer = net_build_chat(*j1.n, me, 0x1001, "second");
    // Straight onto the wire, the newer first.
    plat_udp_send(j1.n->s_sock, newer.bytes, newer.length, host.addr());
    plat_udp_send(j1.n->s_sock, older.bytes, older.length, host.addr());
    ASSERT_TRUE(pump_until(host, [&] { return host.refused(net_refusal::repeated_id) == 1; }));
    settle({&host, &j1, &j2});
    const std::string line = "P" + std::to_string(me + 1) + ": second";
    EXPECT_EQ(std::string(host.n->s_chat_log[0]), line);
    EXPECT_EQ(std::string(host.n->s_chat_log[1]), "");
    EXPECT_EQ(std::string(j2.n->s_chat_log[0]), line);
    EXPECT_EQ(std::string(j2.n->s_chat_log[1]), "");
    EXPECT_EQ(std::string(j1.n->s_chat_log[0]), "") << "never back to its author";
}

}  // namespace
