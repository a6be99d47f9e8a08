// Two peers over the loopback address whose model worlds part at step 50:
// each files its world's hash per step and sends it in its frame packets
// (the joiner's FRAMES_ONE, the host's FRAMES_ALL); both report the first
// step whose hashes differ, once per meeting, through their report sinks,
// with the snapshot dump and the restart banner.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "mods/net/frame_hash.h"
#include "peer_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kMeeting = 3;
constexpr int kDelay = 3;

// Each record's report: the lines its sink was given, and how often it opened.
struct Captured {
    int opens = 0;
    std::vector<std::string> lines;
};
std::map<const net_state*, Captured>& reports() {
    static std::map<const net_state*, Captured> by_record;  // not per player
    return by_record;
}

class DesyncPeers : public PeerTest {
protected:
    void SetUp() override {
        PeerTest::SetUp();
        reports().clear();
        for (Peer* p : {&host_, &joiner_}) {
            p->n->hash.sink = {[] { reports()[&net_live()].opens++; },
                               [](const char* line) { reports()[&net_live()].lines.push_back(line); }, [] {}};
            // One hero in the ring, so the report carries a dump.
            p->n->hash.play_frames = 1;
            p->n->hash.hrec_step[1] = 1;
            p->n->hash.hrec_addr[1][0][0] = 0x80001000u;
        }
        host_.use();
        ASSERT_EQ(net_start_host(0, 2), 1);
        joiner_.use();
        ASSERT_EQ(net_start_join("127.0.0.1", host_.port()), 1);
        const net_packet hello = net_build_hello(*joiner_.n, 0);
        net_send_to(0, hello.bytes, hello.length);
        ASSERT_TRUE(pump_until(host_, [&] { return host_.n->s_have_peer[1] != 0; }));
        ASSERT_TRUE(pump_until(joiner_, [&] { return joiner_.n->s_welcomed != 0; }));
        for (Peer* p : {&host_, &joiner_}) {
            p->n->s_entry = kMeeting;
            p->n->s_delay = kDelay;
            p->n->s_active = 1;
        }
    }

    // The model world's hash of `step`: one hero whose health falls a point
    // a step; the joiner's from step 50 on a point lower.
    static uint32_t world_hash(uint32_t step, bool parted) {
        const uint32_t health = 1000 - step - (parted && step >= 50 ? 1 : 0);
        return fnv_word(fnv_word(kFnvBasis, health), step);
    }
    // One step on both: records in, the hash filed, the frame packets across.
    void step(uint32_t k) {
        advance(1);
        for (Peer* p : {&host_, &joiner_}) {
            net_state& n = p->use();
            n.s_step = k;
            for (uint32_t t = k; t <= k + kDelay; t++)
                for (int player = 0; player < 2; player++) {
                    n.s_in[t & 255][player] = net_input_record{};
                    n.s_in[t & 255][player].present = 1;
                    n.s_have_step[t & 255][player] = t + 1;
                }
            mk_net_hash(world_hash(k, p == &joiner_));
        }
        joiner_.use();
        const net_packet one = net_build_frames_one(*joiner_.n);
        net_send_to(0, one.bytes, one.length);
        host_.use();
        const net_packet all = net_build_frames_all(*host_.n);
        ASSERT_GT(all.length, 0);
        net_send_to(1, all.bytes, all.length);
        // Each peer hears the other at this step's tick.
        const uint32_t now = static_cast<uint32_t>(peer_clock().load());
        ASSERT_TRUE(pump_until(host_, [&] { return host_.n->s_peer_seen[1] == now; }));
        ASSERT_TRUE(pump_until(joiner_, [&] { return joiner_.n->s_peer_seen[0] == now; }));
    }
    Peer host_, joiner_;
};

TEST_F(DesyncPeers, BothReportTheFirstStepThatDiffersOnceWithTheDumpAndTheBanner) {
    uint32_t reported_at = 0;
    for (uint32_t k = 0; k < 60; k++) {
        SCOPED_TRACE(k);
        step(k);
        if (k == 50) reported_at = static_cast<uint32_t>(peer_clock().load());
        const size_t reported = k < 50 ? 0 : 1;
        ASSERT_EQ(reports()[host_.n.get()].opens, static_cast<int>(reported));
        ASSERT_EQ(reports()[joiner_.n.get()].opens, static_cast<int>(reported));
    }
    char here[16], there[16];
    std::snprintf(here, sizeof here, "%08X", world_hash(50, false));
    std::snprintf(there, sizeof there, "%08X", world_hash(50, true));
    const Captured& host = reports()[host_.n.get()];
    const Captured& joiner = reports()[joiner_.n.get()];
    ASSERT_FALSE(host.lines.empty());
    ASSERT_FALSE(joiner.lines.empty());
    EXPECT_EQ(host.lines[0], std::string("[NET] desync: player 2's world and this one's parted by step 50 of meeting 3 (") +
                                 here + " here, " + there + " there) -- I am player 1\n");
    EXPECT_EQ(joiner.lines[0], std::string("[NET] desync: player 1's world and this one's parted by step 50 of meeting 3 (") +
                                   there + " here, " + here + " there) -- I am player 2\n");
    for (const Captured* c : {&host, &joiner}) {
        EXPECT_EQ(c->lines.size(), 1u + 48 + 25) << "the line, then the hero's and his camera's lines";
        EXPECT_EQ(c->lines[1], "[NETHERO] 1 P1 80001000 +000 00000000 00000000 00000000 00000000 00000000 00000000 "
                               "00000000 00000000\n");
    }
    int drifted = 0;
    for (const std::string& b : peer_game_log().banners)
        drifted += b == "ONLINE: the games have drifted apart|Press Start and vote to restart the level";
    EXPECT_EQ(drifted, 2);
    EXPECT_EQ(host_.n->s_ban_until, reported_at + 15000u) << "the banner for 15000 ms";
    EXPECT_EQ(joiner_.n->s_ban_until, reported_at + 15000u);
}

}  // namespace
