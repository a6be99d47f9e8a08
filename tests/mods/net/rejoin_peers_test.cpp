// A joiner silent for 9 s in the middle of a game, then back, between two
// peers on threads of their own over loopback: his line cut both ways, or
// his game frozen (the host's datagrams wait in his socket meanwhile). The
// host loses him after 8 s (his hero stands on neutral records), he says
// HELLO again once he hears nothing new, the host takes him back, sends him
// its steps from his own on, and he applies the host's records (the
// neutral ones too) for the steps he missed. Both play the same records of every step; the model
// worlds' frame hashes, filed and compared by the step's own desync check,
// stay equal. The peers pace their frames at 16 ms of the test clock, which
// the test's thread moves on.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "lockstep_fixture.h"
#include "mods/net/frame_hash.h"
#include "mods/net/net_plug_ins.h"
#include "support/log_lines.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kSteps = 360, kCutAt = 100;
constexpr uint64_t kCutMs = 9000, kFrameMs = 16;
constexpr int kDelay = 3;
constexpr int kMostFrames = 20000;

// The joiner's silence, from `from` to `until` on the test clock: his line cut
// both ways, or no frame of his.
std::atomic<uint64_t> s_cut_from{~0ull}, s_cut_until{0};  // not per player
bool cut_now() {
    const uint64_t now = peer_clock().load();
    return now >= s_cut_from.load() && now < s_cut_until.load();
}
int cut_send(plat_udp socket, const void* bytes, int length, const plat_udp_addr& to) {
    if (cut_now()) return length;
    return plat_udp_send(socket, bytes, length, to);
}
int cut_recv(plat_udp socket, void* buffer, int capacity, plat_udp_addr* from) {
    for (;;) {
        const int got = plat_udp_recv(socket, buffer, capacity, from);
        if (got == PLAT_UDP_NOTHING || !cut_now()) return got;
    }
}

xbox_pad_state scripted_pad(int me, uint32_t step) {
    xbox_pad_state s{};
    s.packet = step;
    s.buttons = static_cast<uint16_t>((step * 5u + static_cast<uint32_t>(me)) & 0xEFu);
    s.analog[XPAD_A] = static_cast<uint8_t>(step + 50u * static_cast<uint32_t>(me));
    s.lx = static_cast<int16_t>(100 + step);
    s.ry = static_cast<int16_t>(me * 1000 - static_cast<int>(step));
    return s;
}

struct PeerRun {
    Peer peer;
    FakeGame game;
    std::vector<net_input_record> applied;  // players 1 and 2 of each step
    std::vector<uint32_t> hashes;           // the model world's hash after each step
    uint32_t world = kFnvBasis;
    int me = -1, desync_reports = 0;
};
thread_local PeerRun* t_run = nullptr;

enum class Silence { cut_line, frozen };

class RejoinPeers : public LockstepTest, public testing::WithParamInterface<Silence> {
protected:
    PeerRun host_, joiner_;
    std::atomic<int> reached_{0}, finished_{0};
    std::atomic<bool> stop_{false};  // a minute of the clock passed: the game did not go on

    void SetUp() override {
        LockstepTest::SetUp();
        s_cut_from.store(~0ull);
        s_cut_until.store(0);
        for (PeerRun* run : {&host_, &joiner_}) {
            net_state& n = run->peer.use();
            n.hash.sink = {[] { t_run->desync_reports++; }, [](const char*) {}, [] {}};
            if (run == &host_) {
                ASSERT_EQ(net_start_host(0, 2), 1);
                n.s_delay = kDelay;
            } else {
                if (GetParam() == Silence::cut_line) {
                    n.transport.send = cut_send;
                    n.transport.recv = cut_recv;
                }
                ASSERT_EQ(net_start_join("127.0.0.1", host_.peer.port()), 1);
            }
        }
        net_bind_thread(nullptr);
    }

    // One peer's frames, each at least 16 ms of the test clock after the
    // previous one, until both have played their steps. The joiner falls
    // silent once he has played step kCutAt: his line cut, or no frame.
    void play(PeerRun& run) {
        t_run = &run;
        net_state& n = run.peer.use();
        use_fake_game(n, run.game);
        n.game.local_pad = [](xbox_pad_state* s) {
            const net_state& live = net_live();
            *s = scripted_pad(live.s_me, live.s_step);
            return 1;
        };
        bool counted = false;
        uint64_t next = peer_clock().load();
        for (int frame = 0; frame < kMostFrames && reached_.load() < 2 && !stop_.load(); frame++) {
            if (&run == &joiner_ && GetParam() == Silence::frozen && peer_clock().load() < s_cut_until.load())
                next = s_cut_until.load();
            for (int i = 0; i < 100000 && peer_clock().load() < next && reached_.load() < 2 && !stop_.load(); i++)
                hs_sleep(1, false);
            next = peer_clock().load() + kFrameMs;
            mk_net_step();
            if (!n.s_cur_ok || run.applied.size() >= 2 * kSteps || n.s_step != run.applied.size() / 2) continue;
            run.me = n.s_me;
            run.applied.push_back(n.s_cur[0]);
            run.applied.push_back(n.s_cur[1]);
            for (int p = 0; p < 2; p++) {
                run.world = fnv_word(run.world, static_cast<uint32_t>(n.s_cur[p].stick[0] + 7 * n.s_cur[p].stick[3]));
                run.world = fnv_word(run.world, n.s_cur[p].buttons | n.s_cur[p].analog[XPAD_A] << 8);
            }
            mk_net_hash(run.world);
            run.hashes.push_back(run.world);
            if (&run == &joiner_ && n.s_step == kCutAt) {
                const uint64_t now = peer_clock().load();
                s_cut_until.store(now + kCutMs);
                s_cut_from.store(now);
            }
            if (run.applied.size() == 2 * kSteps && !counted) {
                counted = true;
                reached_.fetch_add(1);
            }
        }
        if (!counted) reached_.fetch_add(1);  // out of frames: the checks below fail
        net_bind_thread(nullptr);
        finished_.fetch_add(1);
    }
};

TEST_P(RejoinPeers, AJoinerSilentForNineSecondsIsTakenBackAndPlaysTheHostsRecords) {
    LogLines log;
    std::thread host([this] { play(host_); });
    std::thread joiner([this] { play(joiner_); });
    // The clock: two milliseconds a millisecond; eight while he is silent
    // (nobody is timed then but by the rules); one in the two seconds after,
    // while the joiner is taken back within his host's 10 s; once both have
    // played their steps (or a minute has passed), fast, so that a peer
    // still waiting gives up by the step's own rules.
    const uint64_t t0 = peer_clock().load();
    for (int i = 0; i < 400000 && finished_.load() < 2; i++) {
        hs_sleep(1, false);
        const uint64_t now = peer_clock().load();
        if (now - t0 > 60000) stop_.store(true);
        uint64_t ms = 2;
        if (reached_.load() == 2 || stop_.load()) {
            ms = 100;
        } else if (now >= s_cut_from.load() && now < s_cut_until.load()) {
            ms = 8;
        } else if (now >= s_cut_until.load() && now < s_cut_until.load() + 2000) {
            ms = 1;
        }
        advance(ms);
    }
    host.join();
    joiner.join();

    ASSERT_EQ(host_.applied.size(), 2 * kSteps);
    ASSERT_EQ(joiner_.applied.size(), 2 * kSteps);
    EXPECT_EQ(host_.me, 0);
    EXPECT_EQ(joiner_.me, 1);
    const std::string text = log.text();
    EXPECT_NE(text.find("[NET] player 2 lost: his hero stands from now on\n"), std::string::npos);
    EXPECT_NE(text.find("[NET] player 2 back\n"), std::string::npos);
    EXPECT_TRUE(host_.game.relaunches.empty());
    EXPECT_TRUE(joiner_.game.relaunches.empty()) << "neither the host gone nor the host out of play";

    // Both played the host's records of every step: the same worlds.
    for (uint32_t s = 0; s < kSteps; s++) {
        ASSERT_EQ(std::memcmp(&host_.applied[2 * s], &joiner_.applied[2 * s], 2 * sizeof(net_input_record)), 0)
            << "step " << s;
        ASSERT_EQ(host_.hashes[s], joiner_.hashes[s]) << "step " << s;
    }
    EXPECT_EQ(host_.desync_reports, 0);
    EXPECT_EQ(joiner_.desync_reports, 0);

    // Player 2's records: his own until the cut, the host's neutral ones
    // while he was lost (a run of them), his own again after.
    const net_input_record neutral = neutral_record();
    uint32_t first_neutral = 0, neutral_steps = 0;
    for (uint32_t s = kDelay; s < kSteps; s++) {
        const bool is_neutral = std::memcmp(&host_.applied[2 * s + 1], &neutral, sizeof(neutral)) == 0;
        if (is_neutral && !neutral_steps) first_neutral = s;
        neutral_steps += is_neutral ? 1 : 0;
    }
    EXPECT_GT(first_neutral, kCutAt);
    EXPECT_LE(first_neutral, kCutAt + kDelay + 1);
    EXPECT_GE(neutral_steps, 20u) << "the host stepped on while he was lost";
    for (uint32_t s = first_neutral; s < first_neutral + neutral_steps; s++)
        ASSERT_EQ(std::memcmp(&host_.applied[2 * s + 1], &neutral, sizeof(neutral)), 0) << "one run, step " << s;
    const xbox_pad_state last = scripted_pad(1, kSteps - 1 - kDelay);
    EXPECT_EQ(host_.applied[2 * (kSteps - 1) + 1].stick[0], last.lx) << "his own records are played again";
}

INSTANTIATE_TEST_SUITE_P(Loopback, RejoinPeers, testing::Values(Silence::cut_line, Silence::frozen),
                         [](const testing::TestParamInfo<Silence>& i) {
                             return std::string(i.param == Silence::cut_line ? "LineCut" : "GameFrozen");
                         });

}  // namespace VAVODO_TEST_FILE
