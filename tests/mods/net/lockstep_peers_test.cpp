// The lockstep between two to four peers in one process, each on a thread of
// its own bound to its record, over loopback sockets (through the lossy shim,
// or with MK_NET_DROP): the meeting, 1000 steps played alike on every peer,
// the input delay, player 1's step lengths and the network pad source as the
// game reads it (player 1's Start on port 0 alone, in the same steps on every
// peer), and a game paused at the meeting resumed on every peer that was
// paused, before the host took the clock words. The peers share only the test clock, the log and their
// sockets; the test's thread moves the clock on.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "lockstep_fixture.h"
#include "mods/net/net_plug_ins.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kSteps = 1000;
constexpr int kDelay = 3;
constexpr int kMostFrames = 20000;

// The peer's performance counter in microseconds: player 1 runs at 60 frames a second.
thread_local uint64_t t_perf_us = 1000000;

int lossy_recv(plat_udp socket, void* buffer, int capacity, plat_udp_addr* from) {
    lossy().release();
    return plat_udp_recv(socket, buffer, capacity, from);
}

// What player `me` holds on his pad when step `step` samples it: player 1
// Start on every third step (it stays in his record while his Start pauses
// the game; the other players' Start opens their online menu), the step in
// the left stick, the player in the right.
xbox_pad_state scripted_pad(int me, uint32_t step) {
    xbox_pad_state s{};
    s.packet = step;
    const bool start = me == 0 && step % 3 == 0;
    s.buttons = static_cast<uint16_t>(((step * 13u + static_cast<uint32_t>(me) * 5u) & 0xEFu) | (start ? 0x10 : 0));
    for (int k = 0; k < 8; k++) s.analog[k] = static_cast<uint8_t>(step + static_cast<uint32_t>(me) * 31u + 7u * k);
    s.lx = static_cast<int16_t>(step);
    s.ly = static_cast<int16_t>(-static_cast<int>(step));
    s.rx = static_cast<int16_t>(1000 * me);
    s.ry = static_cast<int16_t>(step * 3u);
    return s;
}

// The record a player's sample of `step` becomes (byte 1 aside).
net_input_record record_of(int me, uint32_t step) {
    const xbox_pad_state s = scripted_pad(me, step);
    net_input_record r{};
    r.buttons = static_cast<uint8_t>(s.buttons);
    std::memcpy(r.analog, s.analog, sizeof(r.analog));
    r.stick[0] = s.lx;
    r.stick[1] = s.ly;
    r.stick[2] = s.rx;
    r.stick[3] = s.ry;
    r.present = 1;
    return r;
}

struct Applied {
    net_input_record r[kNetPlayers];
    float dt;
};

struct PeerRun {
    Peer peer;
    FakeGame game;
    LossyShim shim;
    std::vector<Applied> applied;  // steps 0 to kSteps - 1 as played
    int me = -1;
    uint32_t pad_faults = 0, incomplete = 0, out_of_order = 0, relaunches_early = 0;
    std::vector<uint32_t> start_steps;  // the steps port 0 gave the game Start in
    std::vector<uint32_t> brought, voted;  // the steps the bring and a vote came in
    int vote = 0;
    uint32_t bring_cleared = 0;  // player 1: the step that cleared his bring flag
};

struct PeersCase {
    const char* name;
    int players;
    bool lossy;
    int drop_percent;
    uint32_t paused_mask;  // the peers whose game is paused at the meeting (bit 0 the host)
};

class LockstepPeers : public LockstepTest, public testing::WithParamInterface<PeersCase> {
protected:
    std::vector<std::unique_ptr<PeerRun>> runs_;
    std::atomic<int> reached_{0}, finished_{0};

    void SetUp() override {
        LockstepTest::SetUp();
        mk_clock_overrides_for_tests({nullptr, [] { return t_perf_us; }, [] { return uint64_t{1000000}; }});
    }

    void open_peers(int players, bool shim, uint32_t paused_mask) {
        for (int i = 0; i < players; i++) runs_.push_back(std::make_unique<PeerRun>());
        for (int i = 0; i < players; i++) {
            PeerRun& run = *runs_[i];
            for (int w = 0; w < kNetClockWords; w++) run.game.clocks[w] = 0x1000u * (i + 1) + static_cast<uint32_t>(w);
            if (paused_mask & (1u << i)) {
                run.game.paused = 1;
                run.game.clocks[kClockFreezeWord] = 1;  // the game's pause raised it
            }
            net_state& n = run.peer.use();
            if (shim) {
                run.shim.reset(0x1234u + 77u * static_cast<uint32_t>(i), 20, 10, 4, 30);
                n.transport.send = lossy_send;
                n.transport.recv = lossy_recv;
            }
            if (i == 0) {
                ASSERT_EQ(net_start_host(0, players), 1);
                n.s_delay = kDelay;
            } else {
                ASSERT_EQ(net_start_join("127.0.0.1", runs_[0]->peer.port()), 1);
            }
        }
        net_bind_thread(nullptr);
    }

    // One peer's frames: the step, then the pads of ports 0 to 3 read as the
    // game reads them, until every peer has played its steps.
    void play(PeerRun& run, bool shim) {
        net_state& n = run.peer.use();
        use_fake_game(n, run.game);
        n.game.local_pad = [](xbox_pad_state* s) {
            const net_state& live = net_live();
            *s = scripted_pad(live.s_me, live.s_step);
            return 1;
        };
        t_lossy = shim ? &run.shim : nullptr;
        bool counted = false;
        for (int frame = 0; frame < kMostFrames && reached_.load() < static_cast<int>(runs_.size()); frame++) {
            t_perf_us += 16667;
            mk_net_step();
            if (!n.s_cur_ok || run.applied.size() >= kSteps) continue;
            run.me = n.s_me;
            if (n.s_step != run.applied.size()) run.out_of_order++;
            if (!step_complete(n, n.s_step)) run.incomplete++;
            if (!run.game.relaunches.empty()) run.relaunches_early++;
            Applied a{};
            std::memcpy(a.r, n.s_cur, sizeof(a.r));
            a.dt = n.s_step_dt;
            run.applied.push_back(a);
            for (uint32_t port = 0; port < kNetPlayers; port++) {
                xbox_pad_state st{};
                const int got = net_pad_hook(port, &st);
                const bool in_game = port < static_cast<uint32_t>(n.s_np);
                const uint16_t start = port == 0 ? (n.s_cur[0].buttons & XPAD_START) : 0;
                if (got != (in_game ? 1 : 0) || (st.buttons & XPAD_START) != start ||
                    (in_game && st.packet != n.s_step + 1))
                    run.pad_faults++;
                if (port == 0 && (st.buttons & XPAD_START)) run.start_steps.push_back(n.s_step);
            }
            // Player 1 brings the others after step 100; every player votes
            // to restart the level after step 300 + his slot.
            if (n.mk_net_bring_mask == 7) {
                run.brought.push_back(n.s_step);
                n.mk_net_bring_mask = 0;
            }
            if (n.mk_net_vote_pending) {
                run.voted.push_back(n.s_step);
                run.vote = n.mk_net_vote_pending;
                n.mk_net_vote_pending = 0;
            }
            if (n.s_me == 0 && n.s_step == 100) n.s_myflags |= kNetBring;
            if (n.s_me == 0 && n.s_step > 100 && !(n.s_myflags & kNetBring) && !run.bring_cleared)
                run.bring_cleared = n.s_step;
            if (n.s_step == 300u + static_cast<uint32_t>(n.s_me)) n.s_myflags |= kNetVoteRestart;
            if (run.applied.size() == kSteps && !counted) {
                counted = true;
                reached_.fetch_add(1);
            }
        }
        if (!counted) reached_.fetch_add(1);  // out of frames: the check below fails
        t_lossy = nullptr;
        net_bind_thread(nullptr);
        finished_.fetch_add(1);
    }
};

TEST_P(LockstepPeers, EveryPeerPlaysTheSameRecordsOfEveryStep) {
    const PeersCase& c = GetParam();
    if (c.drop_percent) {
        mk_setenv("MK_NET_DROP", std::to_string(c.drop_percent).c_str());
        net_switches_reset_for_tests();
    }
    open_peers(c.players, c.lossy, c.paused_mask);
    std::vector<std::thread> threads;
    for (auto& run : runs_) threads.emplace_back([this, &run, &c] { play(*run, c.lossy); });
    // The clock: two milliseconds a millisecond while they play (a peer held
    // up for four seconds would be lost); once every peer has played its
    // steps, fast, so that a peer still waiting for one that stopped gives up
    // by the step's own rules.
    for (int i = 0; i < 600000 && finished_.load() < c.players; i++) {
        hs_sleep(1, false);
        advance(reached_.load() == c.players ? 100 : 2);
    }
    for (std::thread& t : threads) t.join();

    const PeerRun& host = *runs_[0];
    for (const auto& run : runs_) {
        ASSERT_EQ(run->applied.size(), kSteps) << "peer " << run->me;
        EXPECT_EQ(run->out_of_order, 0u);
        EXPECT_EQ(run->incomplete, 0u) << "a step played before all its records were in";
        EXPECT_EQ(run->pad_faults, 0u) << "ports beyond the players connected, a Start not player 1's, or a wrong packet";
        EXPECT_EQ(run->relaunches_early, 0u);
        EXPECT_EQ(run->peer.n->s_np, c.players);
        EXPECT_EQ(run->peer.n->s_delay, kDelay);
    }
    // Every paused world left its pause at the meeting, the host's before
    // he took the clock words (his freeze word goes out cleared), a joiner's
    // before he took them in.
    for (int i = 0; i < c.players; i++) {
        const bool paused = (c.paused_mask >> i) & 1u;
        EXPECT_EQ(runs_[i]->game.resumes, paused ? 1 : 0) << "peer " << i;
        EXPECT_EQ(runs_[i]->game.paused, 0) << "peer " << i;
        // And every world let go of the controls its own pad held before.
        EXPECT_EQ(runs_[i]->game.releases, 1) << "peer " << i;
    }
    for (const auto& run : runs_)
        for (int w = 0; w < kNetClockWords; w++) {
            const bool cleared = w == kClockFreezeWord && (c.paused_mask & 1u);
            EXPECT_EQ(run->game.clocks[w], cleared ? 0u : 0x1000u + static_cast<uint32_t>(w))
                << "the host's clock words, " << w;
        }
    // Player 1's Start, held every third sample, reaches every game in the
    // same steps: his pause stops every world at once.
    std::vector<uint32_t> start_steps;
    for (uint32_t s = kDelay; s < kSteps; s++)
        if ((s - kDelay) % 3 == 0) start_steps.push_back(s);
    for (const auto& run : runs_) EXPECT_EQ(run->start_steps, start_steps) << "peer " << run->me;
    std::vector<int> seen(kNetPlayers, 0);
    for (const auto& run : runs_) seen[run->me]++;
    for (int p = 0; p < c.players; p++) EXPECT_EQ(seen[p], 1) << "one peer per slot";

    // Every peer played what the host played.
    for (const auto& run : runs_)
        for (uint32_t s = 0; s < kSteps; s++) {
            ASSERT_EQ(std::memcmp(run->applied[s].r, host.applied[s].r, sizeof(net_input_record) * c.players), 0)
                << "peer " << run->me << " step " << s;
            ASSERT_EQ(run->applied[s].dt, host.applied[s].dt) << "peer " << run->me << " step " << s;
        }

    // The bring: sampled at step 101, played at 104 on every peer, once; the
    // host's flag cleared in the 21st step played with it (101 to 121).
    // The vote: the last player's flag sampled at step 300 + players played
    // 3 steps later, in the same step everywhere, once (the records already
    // entered carry it 3 steps more).
    const uint32_t vote_step = 300u + static_cast<uint32_t>(c.players) + kDelay;
    for (const auto& run : runs_) {
        EXPECT_EQ(run->brought, std::vector<uint32_t>{104u}) << "peer " << run->me;
        EXPECT_EQ(run->voted, std::vector<uint32_t>{vote_step}) << "peer " << run->me;
        EXPECT_EQ(run->vote, 1);
        for (uint32_t s = vote_step + kDelay + 1; s < kSteps; s++)
            for (int p = 0; p < c.players; p++)
                ASSERT_EQ(run->applied[s].r[p].flags & kNetVoteRestart, 0) << "the vote bits clear, step " << s;
    }
    EXPECT_EQ(host.bring_cleared, 121u) << "cleared in the 21st step he played with it";

    // The delay: steps 0 to 2 neutral and 16.666666 ms long; the sample of
    // step s - 3 played at step s.
    const net_input_record neutral = neutral_record();
    for (uint32_t s = 0; s < kSteps; s++)
        for (int p = 0; p < c.players; p++) {
            net_input_record want = s < kDelay ? neutral : record_of(p, s - kDelay);
            if (p == 0 && s >= kDelay) want.step_or_high = host.applied[s].r[0].step_or_high;
            if (s >= kDelay) want.flags = host.applied[s].r[p].flags;  // the bring and the votes, checked above
            ASSERT_EQ(std::memcmp(&host.applied[s].r[p], &want, sizeof(want)), 0) << "player " << p << " step " << s;
        }
    for (uint32_t s = 0; s < kDelay; s++) EXPECT_FLOAT_EQ(host.applied[s].dt, 16.666666f);

    // Player 1 at 60 frames a second: 66 for his first sample, then 33 or 34
    // with the fraction carried; 600 steps take his real 600 frames.
    EXPECT_EQ(host.applied[kDelay].r[0].step_or_high, 66);
    double sum = 0;
    for (uint32_t s = kDelay + 1; s < kDelay + 1 + 600; s++) {
        const uint8_t b = host.applied[s].r[0].step_or_high;
        EXPECT_TRUE(b == 33 || b == 34) << s << ": " << int(b);
        EXPECT_FLOAT_EQ(host.applied[s].dt, b * 0.5f);
        sum += host.applied[s].dt;
    }
    EXPECT_NEAR(sum, 600 * 16.667, 1.0);
}

const PeersCase kPeersCases[] = {
    {"TwoThroughTheShim", 2, true, 0, 0},
    {"ThreeThroughTheShim", 3, true, 0, 0},
    {"FourThroughTheShim", 4, true, 0, 0},
    {"TwoWithDrop", 2, false, 20, 0},
    {"ThreeWithDrop", 3, false, 20, 0},
    {"FourWithDrop", 4, false, 20, 0},
    {"TwoTheHostPausedAtTheMeeting", 2, true, 0, 0b01},
    {"TwoTheJoinerPausedAtTheMeeting", 2, true, 0, 0b10},
    {"FourTwoPausedAtTheMeetingWithDrop", 4, false, 20, 0b1001},
    {"ThreeAllPausedAtTheMeeting", 3, true, 0, 0b111},
};
INSTANTIATE_TEST_SUITE_P(Loopback, LockstepPeers, testing::ValuesIn(kPeersCases),
                         [](const testing::TestParamInfo<PeersCase>& i) { return std::string(i.param.name); });

}  // namespace VAVODO_TEST_FILE
