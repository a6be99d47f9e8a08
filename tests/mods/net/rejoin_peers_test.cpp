// Lost players between peers on threads of their own over loopback, their
// frames paced at 16 ms of the test clock, which the test's thread moves on.
// A joiner silent for 9 s in the middle of a game, then back: his line cut
// both ways, or his game frozen (the host's datagrams wait in his socket
// meanwhile). The host loses him after 8 s (his hero stands on neutral
// records), he says HELLO again once he hears nothing new, the host takes
// him back and sends him its steps from his own on, and he applies the
// host's records (the neutral ones too) for the steps he missed; frozen for
// 13 s he is too far behind to catch up, lost again at once, and the host
// plays on. A joiner gone at a meeting: lost after 8 s, the others play on.
// Every peer plays the same records of every step; the model worlds' frame
// hashes, filed and compared by the step's own desync check, stay equal.
#include <gtest/gtest.h>

#include <algorithm>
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
constexpr uint64_t kFrameMs = 16;
constexpr int kDelay = 3;
constexpr int kMostFrames = 20000;

// The quiet window on the test clock, from `from` to `until`: the silent
// joiner's (his line cut both ways, or no frame of his); the clock runs
// fast in it.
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
    int got = PLAT_UDP_NOTHING;
    for (int i = 0; i < 4096; i++) {
        got = plat_udp_recv(socket, buffer, capacity, from);
        if (got == PLAT_UDP_NOTHING || !cut_now()) return got;
    }
    return PLAT_UDP_NOTHING;  // all thrown away while cut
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
    std::vector<net_input_record> applied;  // every player's record of each step
    std::vector<uint32_t> hashes;           // the model world's hash after each step
    uint32_t world = kFnvBasis;
    int me = -1, desync_reports = 0;
    bool cut_at = false;  // falls silent once it has played step kCutAt
    bool frozen = false;  // silent as a frozen game (else its line is cut)
    uint64_t silent_ms = 0;
    std::vector<uint64_t> played_at;  // the clock when each step was played
};
thread_local PeerRun* t_run = nullptr;

// Peers whose frames the test paces on its clock; each runs on a thread of
// its own until every one of them has played its steps.
class PacedPeers : public LockstepTest {
protected:
    std::vector<PeerRun*> playing_;
    std::atomic<int> reached_{0}, finished_{0};
    std::atomic<bool> stop_{false};  // a minute of the clock passed: the game did not go on

    void SetUp() override {
        LockstepTest::SetUp();
        s_cut_from.store(~0ull);
        s_cut_until.store(0);
    }
    // `run` as the host of `players` (host null) or a joiner of `host`.
    void open(PeerRun& run, PeerRun* host, int players) {
        net_state& n = run.peer.use();
        n.hash.sink = {[] { t_run->desync_reports++; }, [](const char*) {}, [] {}};
        if (!host) {
            ASSERT_EQ(net_start_host(0, players), 1);
            n.s_delay = kDelay;
        } else {
            if (run.cut_at && !run.frozen) {
                n.transport.send = cut_send;
                n.transport.recv = cut_recv;
            }
            ASSERT_EQ(net_start_join("127.0.0.1", host->peer.port()), 1);
        }
        net_bind_thread(nullptr);
    }
    // A host of two and a joiner silent for `ms` once he has played step
    // kCutAt (his game `frozen`, else his line cut), both to play.
    void host_and_silent_joiner(PeerRun& host, PeerRun& joiner, bool frozen, uint64_t ms) {
        joiner.cut_at = true;
        joiner.frozen = frozen;
        joiner.silent_ms = ms;
        open(host, nullptr, 2);
        open(joiner, &host, 2);
        playing_ = {&host, &joiner};
    }
    bool all_reached() const { return reached_.load() >= static_cast<int>(playing_.size()); }

    // One peer's frames, each at least 16 ms of the test clock after the
    // previous one, until every peer has played its steps.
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
        for (int frame = 0; frame < kMostFrames && !all_reached() && !stop_.load() && run.game.relaunches.empty();
             frame++) {
            if (run.frozen && peer_clock().load() < s_cut_until.load()) next = s_cut_until.load();
            for (int i = 0; i < 100000 && peer_clock().load() < next && !all_reached() && !stop_.load(); i++)
                hs_sleep(1, false);
            next = peer_clock().load() + kFrameMs;
            mk_net_step();
            const size_t played = run.applied.size() / kNetPlayers;
            if (!n.s_cur_ok || played >= kSteps || n.s_step != played) continue;
            run.me = n.s_me;
            for (int p = 0; p < kNetPlayers; p++) {
                run.applied.push_back(p < n.s_np ? n.s_cur[p] : net_input_record{});
                run.world = fnv_word(run.world, static_cast<uint32_t>(n.s_cur[p].stick[0] + 7 * n.s_cur[p].stick[3]));
                run.world = fnv_word(run.world, n.s_cur[p].buttons | n.s_cur[p].analog[XPAD_A] << 8);
            }
            mk_net_hash(run.world);
            run.hashes.push_back(run.world);
            run.played_at.push_back(peer_clock().load());
            if (run.cut_at && n.s_step == kCutAt) {
                const uint64_t now = peer_clock().load();
                s_cut_until.store(now + run.silent_ms);
                s_cut_from.store(now);
            }
            if (played + 1 == kSteps && !counted) {
                counted = true;
                reached_.fetch_add(1);
            }
        }
        if (!counted) reached_.fetch_add(1);  // out of frames or relaunched: the checks tell
        net_bind_thread(nullptr);
        finished_.fetch_add(1);
    }

    // The peers of `playing_` on their threads and the clock: two
    // milliseconds a millisecond; eight while one is silent (nobody is timed
    // then but by the rules); one in the two seconds after, while he is
    // taken back within his host's 10 s; once all have played their steps
    // (or a minute has passed), fast, so that a peer still waiting gives up
    // by the step's own rules.
    void run_all() {
        std::vector<std::thread> threads;
        for (PeerRun* run : playing_) threads.emplace_back([this, run] { play(*run); });
        const uint64_t t0 = peer_clock().load();
        for (int i = 0; i < 400000 && finished_.load() < static_cast<int>(playing_.size()); i++) {
            hs_sleep(1, false);
            const uint64_t now = peer_clock().load();
            if (now - t0 > 60000) stop_.store(true);
            uint64_t ms = 2;
            if (all_reached() || stop_.load()) {
                ms = 100;
            } else if (now >= s_cut_from.load() && now < s_cut_until.load()) {
                ms = 8;
            } else if (now >= s_cut_until.load() && now < s_cut_until.load() + 2000) {
                ms = 1;
            }
            advance(ms);
        }
        for (std::thread& t : threads) t.join();
    }
    // Every peer of `playing_` played the same records of every step of
    // `players`, and the same worlds.
    void same_steps(int players) const {
        const PeerRun& first = *playing_[0];
        for (const PeerRun* run : playing_) {
            ASSERT_EQ(run->applied.size(), static_cast<size_t>(kNetPlayers) * kSteps) << "peer " << run->me;
            EXPECT_EQ(run->desync_reports, 0) << "peer " << run->me;
            EXPECT_TRUE(run->game.relaunches.empty()) << "peer " << run->me;
            for (uint32_t s = 0; s < kSteps; s++) {
                ASSERT_EQ(std::memcmp(&first.applied[kNetPlayers * s], &run->applied[kNetPlayers * s],
                                      static_cast<size_t>(players) * sizeof(net_input_record)),
                          0)
                    << "peer " << run->me << " step " << s;
                ASSERT_EQ(first.hashes[s], run->hashes[s]) << "peer " << run->me << " step " << s;
            }
        }
    }
    // Player `p`'s records as the host played them: steps from kDelay on
    // that are neutral, the first of them and how many.
    static void neutral_run(const PeerRun& host, int p, uint32_t* first, uint32_t* steps) {
        const net_input_record neutral = neutral_record();
        *first = 0;
        *steps = 0;
        for (uint32_t s = kDelay; s < kSteps; s++) {
            const bool is_neutral = std::memcmp(&host.applied[kNetPlayers * s + p], &neutral, sizeof(neutral)) == 0;
            if (is_neutral && !*steps) *first = s;
            *steps += is_neutral ? 1 : 0;
        }
    }
};

struct Silence {
    const char* name;
    bool frozen;
    uint64_t ms;
};

class RejoinPeers : public PacedPeers, public testing::WithParamInterface<Silence> {
protected:
    PeerRun host_, joiner_;

    void SetUp() override {
        PacedPeers::SetUp();
        host_and_silent_joiner(host_, joiner_, GetParam().frozen, GetParam().ms);
    }
};

TEST_P(RejoinPeers, AJoinerSilentForNineSecondsIsTakenBackAndPlaysTheHostsRecords) {
    LogLines log;
    run_all();
    EXPECT_EQ(host_.me, 0);
    EXPECT_EQ(joiner_.me, 1);
    const std::string text = log.text();
    EXPECT_NE(text.find("[NET] player 2 lost: his hero stands from now on\n"), std::string::npos);
    EXPECT_NE(text.find("[NET] player 2 back\n"), std::string::npos);
    // Both played the host's records of every step: the same worlds, and
    // neither the host gone nor the host out of play for the joiner.
    same_steps(2);
    if (HasFatalFailure()) return;

    // Player 2's records: his own until the cut, the host's neutral ones
    // while he was lost (a run of them), his own again after.
    uint32_t first_neutral = 0, neutral_steps = 0;
    neutral_run(host_, 1, &first_neutral, &neutral_steps);
    EXPECT_GT(first_neutral, kCutAt);
    EXPECT_LE(first_neutral, kCutAt + kDelay + 1);
    EXPECT_GE(neutral_steps, 20u) << "the host stepped on while he was lost";
    const net_input_record neutral = neutral_record();
    for (uint32_t s = first_neutral; s < first_neutral + neutral_steps; s++)
        ASSERT_EQ(std::memcmp(&host_.applied[kNetPlayers * s + 1], &neutral, sizeof(neutral)), 0) << "one run, " << s;
    const xbox_pad_state last = scripted_pad(1, kSteps - 1 - kDelay);
    EXPECT_EQ(host_.applied[kNetPlayers * (kSteps - 1) + 1].stick[0], last.lx) << "his own records are played again";
}

// A joiner welcomed and then gone without a BYE holds nobody up for ever:
// the host's meeting loses him after 8 s, and the host and the other joiner
// play on, his hero standing on neutral records.
class VanishedPeers : public PacedPeers {
protected:
    PeerRun host_, vanished_, stays_;

    void SetUp() override {
        PacedPeers::SetUp();
        open(host_, nullptr, 3);
        open(vanished_, &host_, 3);
        open(stays_, &host_, 3);
        vanished_.peer.use();
        const net_packet hello = net_build_hello(*vanished_.peer.n, 0);
        net_send_to(0, hello.bytes, hello.length);
        ASSERT_TRUE(pump_until(host_.peer, [&] { return net_present(*host_.peer.n, 1) != 0; }));
        ASSERT_TRUE(pump_until(vanished_.peer, [&] { return vanished_.peer.n->s_welcomed != 0; }));
        net_bind_thread(nullptr);
        // The meeting's 8 s on the fast clock.
        const uint64_t now = peer_clock().load();
        s_cut_until.store(now + 8500);
        s_cut_from.store(now);
        playing_ = {&host_, &stays_};
    }
};

TEST_F(VanishedPeers, AJoinerGoneAtTheMeetingIsLostAndTheOthersPlay) {
    LogLines log;
    run_all();
    EXPECT_NE(log.text().find("[NET] player 2 lost: his hero stands from now on\n"), std::string::npos);
    EXPECT_EQ(stays_.me, 2);
    same_steps(3);
    if (HasFatalFailure()) return;
    uint32_t first_neutral = 0, neutral_steps = 0;
    neutral_run(host_, 1, &first_neutral, &neutral_steps);
    EXPECT_EQ(first_neutral, static_cast<uint32_t>(kDelay));
    EXPECT_EQ(neutral_steps, kSteps - kDelay) << "his hero stands";
    EXPECT_EQ(host_.applied[kNetPlayers * (kSteps - 1) + 2].stick[0], scripted_pad(2, kSteps - 1 - kDelay).lx);
}

INSTANTIATE_TEST_SUITE_P(Loopback, RejoinPeers,
                         testing::Values(Silence{"LineCut", false, 9000}, Silence{"GameFrozen", true, 9000}),
                         [](const testing::TestParamInfo<Silence>& i) { return std::string(i.param.name); });

// A joiner frozen for 13 s is lost, and the host plays 5 s without him: more
// than the 127 steps a joiner may lag. Taken back by his HELLO, his first
// frame packet shows him out of reach: he is lost again at once, not taken
// back in this meeting, and goes to the Online menu once his host has been
// silent for 10 s. The host never waits for him again.
class OutOfReachPeers : public PacedPeers {
protected:
    PeerRun host_, joiner_;

    void SetUp() override {
        PacedPeers::SetUp();
        host_and_silent_joiner(host_, joiner_, true, 13000);
    }
};

TEST_F(OutOfReachPeers, AJoinerTooFarBehindIsLostAgainAndTheHostPlaysOn) {
    LogLines log;
    run_all();
    const std::string text = log.text();
    EXPECT_EQ(count_of(text, "[NET] player 2 lost: his hero stands from now on\n"), 2u) << text;
    EXPECT_EQ(count_of(text, "[NET] player 2 back\n"), 1u);
    EXPECT_EQ(joiner_.game.relaunches, std::vector<int>{3}) << "the host is gone for him";
    ASSERT_EQ(host_.applied.size(), static_cast<size_t>(kNetPlayers) * kSteps);
    // After the first loss (8 s into the silence) the host steps on at its pace.
    uint64_t longest = 0;
    for (size_t s = kCutAt + 10; s + 1 < host_.played_at.size(); s++)
        if (host_.played_at[s] - s_cut_from.load() > 8500)
            longest = std::max(longest, host_.played_at[s + 1] - host_.played_at[s]);
    EXPECT_LT(longest, 1000u) << "the host waited for him again";
    EXPECT_EQ(host_.desync_reports, 0);
}

}  // namespace VAVODO_TEST_FILE
