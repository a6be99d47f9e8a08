// A host and up to four other machines over the loopback address, driven in
// turn on the test's thread: the handshake of three joiners, the fifth peer
// refused, a second HELLO, a relaunched joiner taking its slot back, BYE, and
// hostile datagrams from a stranger's socket and from a joiner's own.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "peer_fixture.h"
#include "support/log_lines.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Runs the host and its joiners as separate net records on real loopback sockets, one bound at a
// time. A test opens the host first, because joiners need its port, then opens the joiners and
// exchanges packets by sending as one peer and pumping the other. Slots count from 0 with the host
// at 0, so slot 1 is shown to people as player 2. Waits go through pump_until with a condition.
// Where nothing is expected to change, pump_a_while runs instead and the sockets are drained to
// see what was sent.
class NetPeers : public PeerTest {
protected:
    // The joiner's HELLO (asking `slot`) reaches the host, the host answers,
    // and the joiner takes the WELCOME.
    void hello(Peer& joiner, int slot_asked = 0) {
        // The send below takes no peer argument, so the joiner's record must be bound first. This
        // helper does not pump: the caller runs the host and then the joiner.
        net_state& j = joiner.use();
        j.s_want_slot = slot_asked;
        const net_packet h = net_build_hello(j, 0);
        net_send_to(0, h.bytes, h.length);
    }
    void handshake(Peer& joiner, int expected_slot) {
        hello(joiner);
        // The host goes first, since the WELCOME exists only once it has taken the HELLO. Both
        // waits pass at once if the flags are already set, so use this for a peer's first HELLO. A
        // failed ASSERT leaves this helper but not the calling test.
        ASSERT_TRUE(pump_until(host_, [&] { return host_.n->s_have_peer[expected_slot] != 0; }));
        ASSERT_TRUE(pump_until(joiner, [&] { return joiner.n->s_welcomed != 0; }));
        EXPECT_EQ(joiner.n->s_me, expected_slot);
    }
    void open_host(int players) {
        host_.use();
        ASSERT_EQ(net_start_host(0, players), 1);
    }
    void open_joiner(Peer& joiner) {
        joiner.use();
        ASSERT_EQ(net_start_join("127.0.0.1", host_.port()), 1);
    }

    Peer host_;
};

TEST_F(NetPeers, ThreeJoinersAreWelcomedInOrderAndAFifthIsRefused) {
    open_host(4);
    Peer j[4];
    for (Peer& p : j) open_joiner(p);
    LogLines capture1;
    // Each handshake completes before the next begins, which fixes the slots: j[0] gets slot 1 and
    // is announced as player 2.
    for (int i = 0; i < 3; i++) handshake(j[i], i + 1);
    const std::string log = capture1.text();
    // Host and joiner write to one banner list. The host's line precedes its joiner's because the
    // slot is filled before the WELCOME is taken.
    EXPECT_EQ(peer_game_log().banners,
              (std::vector<std::string>{"ONLINE: player 2 joined|", "ONLINE: connected -- you are player 2 of 4|",
                                        "ONLINE: player 3 joined|", "ONLINE: connected -- you are player 3 of 4|",
                                        "ONLINE: player 4 joined|", "ONLINE: connected -- you are player 4 of 4|"}));
    for (int slot = 1; slot <= 3; slot++) {
        EXPECT_EQ(count_of(log, "[NET] player " + std::to_string(slot + 1) + " joined\n"), 1u) << log;
        EXPECT_EQ(count_of(log, "[NET] in the host's game: player " + std::to_string(slot + 1) + " of 4, 3 steps of delay\n"),
                  1u)
            << log;
        EXPECT_TRUE(plat_udp_addr_same(host_.slot_addr(slot), j[slot - 1].addr()));
        // The joiner's seed must have come from the host, or the machines would not start from the
        // same number.
        EXPECT_EQ(j[slot - 1].n->mk_net_seed_v, host_.n->s_seed);
    }

    // The fifth machine: no free slot, no WELCOME, at most five log lines.
    LogLines capture2;
    // Seven tries exceed the five-line cap, so a log line for each refusal would fail the count
    // below.
    for (int i = 0; i < 7; i++) {
        hello(j[3]);
        pump_a_while(host_);
    }
    const std::string refusals = capture2.text();
    EXPECT_LE(count_of(refusals, "[NET] a HELLO not taken"), 5u) << refusals;
    EXPECT_EQ(j[3].n->s_welcomed, 0);
    // j[3] is never pumped here, so an answer would still be waiting at its socket; an empty drain
    // shows that none was sent.
    EXPECT_TRUE(drain(j[3]).empty());
    for (int slot = 1; slot <= 3; slot++) EXPECT_TRUE(plat_udp_addr_same(host_.slot_addr(slot), j[slot - 1].addr()));
}

TEST_F(NetPeers, ASecondHelloIsWelcomedAgainForTheSameSlot) {
    open_host(3);
    Peer a;
    open_joiner(a);
    handshake(a, 1);
    // A plain hello, as the flags handshake waits for are already set. Joiner a is left unpumped
    // so that drain can read the raw answer.
    hello(a);
    pump_a_while(host_);
    const auto got = drain(a);
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].size(), 84u);
    EXPECT_EQ(got[0][5], static_cast<uint8_t>(net_kind::WELCOME));
    // Byte 12 of a WELCOME carries the slot given. With three players slot 2 is still free, so a
    // duplicate entry would show up there.
    EXPECT_EQ(got[0][12], 1);
    EXPECT_EQ(host_.n->s_have_peer[2], 0) << "no second slot for the same address";
}

TEST_F(NetPeers, ARelaunchedJoinerOnANewPortTakesItsSlotBackOnceSilent) {
    open_host(3);
    Peer a, b;
    open_joiner(a);
    open_joiner(b);
    // Both joiner slots are filled, so the relaunched program can get in only by taking over slot
    // 2.
    handshake(a, 1);
    handshake(b, 2);
    // Player 3's process ends and starts again: a new port, slot 2 asked.
    b.drop_socket();
    Peer again;
    open_joiner(again);
    // Heard 1000 ms ago: not taken over, and no slot is free.
    advance(1000);
    hello(again, 2);
    pump_a_while(host_);
    EXPECT_EQ(again.n->s_welcomed, 0);
    EXPECT_FALSE(plat_udp_addr_same(host_.slot_addr(2), again.addr()));
    // Silent for more than 1500 ms: the same IPv4 address takes it back.
    advance(501);
    LogLines capture3;
    // 1000 + 501 = 1501 ms of silence, just past the limit. The refused HELLO must not have
    // refreshed the slot's time, or only 501 ms would count.
    hello(again, 2);
    // Waits on the address, because s_have_peer[2] may still be set from the old socket and would
    // prove nothing.
    ASSERT_TRUE(pump_until(host_, [&] { return plat_udp_addr_same(host_.slot_addr(2), again.addr()); }));
    ASSERT_TRUE(pump_until(again, [&] { return again.n->s_welcomed != 0; }));
    const std::string log = capture3.text();
    EXPECT_EQ(again.n->s_me, 2);
    EXPECT_NE(log.find("[NET] player 3 back\n"), std::string::npos) << log;
    // Joiner a has been silent as long and shares the IPv4 address, so this shows that the slot
    // asked for decides which one is taken over.
    EXPECT_TRUE(plat_udp_addr_same(host_.slot_addr(1), a.addr()));
}

TEST_F(NetPeers, ByeMarksTheSlotGoneWithItsBanner) {
    open_host(3);
    Peer a, b;
    open_joiner(a);
    open_joiner(b);
    handshake(a, 1);
    handshake(b, 2);
    // Drops the banners of the two handshakes, leaving the list to hold just what the BYE adds.
    peer_game_log().banners.clear();
    b.use();
    mk_net_bye();
    ASSERT_TRUE(pump_until(host_, [&] { return host_.n->s_have_peer[2] == 0; }));
    // One bit per slot: player 3 is slot 2, so the mask is 4.
    EXPECT_EQ(host_.n->s_gone_mask, 1u << 2);
    EXPECT_EQ(host_.n->s_have_peer[1], 1);
    EXPECT_EQ(peer_game_log().banners, std::vector<std::string>{"ONLINE: player 3 left the game|"});
    // The host's BYE reaches the joiner left.
    host_.use();
    mk_net_bye();
    ASSERT_TRUE(pump_until(a, [&] { return a.n->s_host_gone != 0; }));
}

// Hostile datagrams: each refused for its reason, the first of each reason
// logged once, and nothing but the counters written.
TEST_F(NetPeers, HostileDatagramsAreRefusedByReasonAndWriteNothing) {
    open_host(4);
    Peer j[3];
    for (Peer& p : j) open_joiner(p);
    for (int i = 0; i < 3; i++) handshake(j[i], i + 1);
    net_state& h = *host_.n;
    // Puts host and joiners at meeting 6, so a packet marked 5 is stale while one marked 6 passes
    // that check.
    h.s_entry = 6;
    h.s_step = 40;
    for (Peer& p : j) p.n->s_entry = 6;

    // A line and an upgrades packet of player 2, taken once.
    j[0].use();
    // The packet is kept because the same bytes are sent again below, when id 0x900 must be
    // refused as already taken.
    const net_packet line = net_build_chat(*j[0].n, 1, 0x900, "hi");
    net_send_to(0, line.bytes, line.length);
    std::vector<uint8_t> upgrades = peer_datagram(12, 1, kNetUpgradesBytes, 0x1235);
    upgrades[12] = 2;
    Stranger s;
    ASSERT_TRUE(pump_until(host_, [&] { return h.s_chat_last[1] == 0x900u; }));
    plat_udp_send(j[0].n->s_sock, upgrades.data(), static_cast<int>(upgrades.size()), host_.addr());
    ASSERT_TRUE(pump_until(host_, [&] { return h.s_upg_last_id == 0x1235u; }));
    // Clears whatever the host relayed for the accepted packets, so the empty drains at the end
    // speak for the refused ones alone.
    drain(j[1]);
    drain(j[2]);
    advance(100);  // a refused datagram that stamped its slot would show

    // A byte copy of the whole record, taken after the accepted packets and the clock change, so
    // any later write shows as a difference.
    std::vector<uint8_t> before(sizeof(net_state));
    std::memcpy(before.data(), &h, sizeof(net_state));

    struct Row {
        const char* what;
        int from;  // -1 the stranger, else the joiner's index
        std::vector<uint8_t> d;
        net_refusal reason;
    };
    std::vector<uint8_t> bad_magic = peer_datagram(1, 0, 16);
    bad_magic[1] = 0;
    std::vector<uint8_t> version2 = peer_datagram(1, 0, 16);
    version2[4] = 2;
    std::vector<uint8_t> old_frames = peer_datagram(5, 1, 48, 5);
    // Sent from j[1], which really holds slot 2, so the header matches its socket and the author
    // in byte 12 is what is wrong.
    std::vector<uint8_t> foreign_line = peer_datagram(11, 2, 20);
    foreign_line[12] = 1;
    foreign_line[13] = 2;
    foreign_line[14] = 0x99;
    std::vector<uint8_t> host_line = foreign_line;
    host_line[12] = 0;
    // Each row is meant to reach one particular check. The stranger's FRAMES_ONE, for instance,
    // carries the current meeting 6, so its source is at fault and not its age.
    std::vector<Row> rows = {
        {"oversize", -1, std::vector<uint8_t>(3000, 0x31), net_refusal::too_long},
        {"empty", -1, {}, net_refusal::too_short},
        {"short", -1, peer_datagram(1, 0, 11), net_refusal::too_short},
        {"bad magic", -1, bad_magic, net_refusal::magic},
        {"version 2", -1, version2, net_refusal::version},
        {"FRAMES_ONE as slot 1 from another port", -1, peer_datagram(5, 1, 48, 6), net_refusal::stranger},
        {"WELCOME to the host", 0, peer_datagram(2, 1, 84), net_refusal::kind_for_role},
        {"CHAT as player 2 from player 3", 1, foreign_line, net_refusal::chat_author},
        {"CHAT as the host from player 3", 1, host_line, net_refusal::chat_author},
        {"FRAMES_ONE of the previous meeting", 0, old_frames, net_refusal::meeting},
        {"the taken CHAT again", 0, std::vector<uint8_t>(line.bytes, line.bytes + line.length), net_refusal::repeated_id},
        {"the taken UPGRADES again", 0, upgrades, net_refusal::repeated_id},
    };
    // 0 and 5 lie just outside the range and 255 is the largest byte. The ids become 0x2001,
    // 0x2006 and 0x2100, all unlike the taken 0x1235, so the repeated-id check cannot refuse them
    // first.
    for (uint8_t hero : {0, 5, 255}) {
        std::vector<uint8_t> u = peer_datagram(12, 1, kNetUpgradesBytes, 0x2001u + hero);
        u[12] = hero;
        rows.push_back({"UPGRADES of a hero outside 1 to 4", 0, u, net_refusal::hero_id});
    }

    LogLines capture4;
    uint32_t expected[16] = {};
    for (const Row& row : rows) {
        const plat_udp from = row.from < 0 ? s.s : j[row.from].n->s_sock;
        plat_udp_send(from, row.d.data(), static_cast<int>(row.d.size()), host_.addr());
        const int reason = static_cast<int>(row.reason);
        // A running total, as reasons recur: too_short expects 1 after the empty datagram and 2
        // after the short one.
        expected[reason]++;
        EXPECT_TRUE(pump_until(host_, [&] { return h.s_refused.by_reason[reason] == expected[reason]; })) << row.what;
        // Compares every counter, so a datagram counted under a second reason fails at its own
        // row.
        for (int r = 0; r < 16; r++) EXPECT_EQ(h.s_refused.by_reason[r], expected[r]) << row.what << ", reason " << r;
    }
    const std::string log = capture4.text();
    for (int r = 0; r < static_cast<int>(net_refusal::count); r++) {
        if (!expected[r]) continue;
        const std::string line_text =
            std::string("[NET] refused a datagram: ") + net_refusal_text(static_cast<net_refusal>(r)) + " (";
        // Once per reason however often it occurred: hero_id was refused three times and still has
        // one line.
        EXPECT_EQ(count_of(log, line_text), 1u) << line_text << "\n" << log;
    }

    std::vector<uint8_t> after(sizeof(net_state));
    std::memcpy(after.data(), &h, sizeof(net_state));
    const size_t counters = offsetof(net_state, s_refused);
    // The refusal counters are allowed to differ, so they are blanked in both copies before the
    // comparison.
    std::memset(before.data() + counters, 0, sizeof(net_refusals));
    std::memset(after.data() + counters, 0, sizeof(net_refusals));
    EXPECT_TRUE(before == after) << "a refused datagram wrote to the record";
    for (Peer& p : j) EXPECT_TRUE(drain(p).empty()) << "nothing was relayed";
}

}  // namespace
