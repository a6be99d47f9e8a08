// The lockstep through the landed game: the test's thread is the host and
// runs real frames (the game's frame step, the override, the game's body),
// one joiner peer runs on a thread of its own on a fake port, over loopback.
// Each frame the world gets player 1's step length (whole milliseconds with
// the carry), the lockstep clock moves by it, the game reads the joiner's
// record of the step on port 1 and no pad on port 3, and the joiner plays the
// host's records.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "clock_fixture.h"
#include "input/pad_state.h"
#include "lockstep_fixture.h"
#include "runtime/hook_word.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Three threads take part: the test's thread runs the host's guest frames, a second steps the
// joiner, and a third moves the shared millisecond clock so that waits on either side can end.
// Both peers store the records they played step by step, and the two lists are compared once the
// threads have joined. The host's frames need the joiner's records, so the joiner has to keep
// stepping until the last frame is done. The first kDelay steps carry neutral records, as no pad
// was read for them.
constexpr int kFrames = 200, kDelay = 3;

// Atomic because the clock thread adds to it while both peers read it. Being a function, it can be
// used in a lambda without captures, as the override takes.
std::atomic<uint64_t>& game_clock() {
    static std::atomic<uint64_t> ms{700000};  // not per player
    return ms;
}
// Counts microseconds, matching the frequency of 1000000 given in SetUp, and moves only in
// game_frame().
std::atomic<uint64_t>& host_perf_us() {
    static std::atomic<uint64_t> us{5000000};  // not per player
    return us;
}

struct Applied {
    net_input_record r[kNetPlayers];
};

// The pad depends on the step alone, so the host's side can work out what the joiner must have
// sent. Over the steps compared, 0 to 196, the A byte holds the step without wrapping, and a
// record one step off shows.
xbox_pad_state joiner_pad(uint32_t step) {
    xbox_pad_state s{};
    s.buttons = static_cast<uint16_t>(0x21 | (step % 2 ? 0x02 : 0));  // a joiner's Start opens his menu
    s.analog[XPAD_A] = static_cast<uint8_t>(step);
    s.lx = static_cast<int16_t>(step);
    s.ry = -77;
    return s;
}

class LockstepGame : public ClockTest {
protected:
    void SetUp() override {
        ClockTest::SetUp();
        mk_setenv("MK_NET_BIND", "127.0.0.1");
        // Reset after the variable is set, so that the switch is read anew and the socket binds to
        // loopback.
        net_switches_reset_for_tests();
        mk_clock_override_for_tests([] { return game_clock().load(); });
        mk_clock_overrides_for_tests({nullptr, [] { return host_perf_us().load(); }, [] { return uint64_t{1000000}; }});
        before_ = xbox_pad_net;
        // Sends the game's pad reads through the lockstep; the earlier hook is kept so that
        // TearDown can put it back.
        vavodo_hook_set(xbox_pad_net, net_pad_hook);
        wr32(0x4AD050, 6);
        wr32(0x4AD020, 1);
    }
    void TearDown() override {
        vavodo_hook_set(xbox_pad_net, before_);
        mk_clock_overrides_for_tests({nullptr, nullptr, nullptr});
        if (net_live().s_sock != kPlatUdpClosed) plat_udp_close(net_live().s_sock);
        // Marked closed so that nothing closes the same socket a second time.
        net_live().s_sock = kPlatUdpClosed;
        mk_setenv("MK_NET_BIND", nullptr);
        net_switches_reset_for_tests();
        ClockTest::TearDown();
    }
    void game_frame() {
        // Both counters move by the same 16.667 ms, about 60 frames a second. The length is not a
        // whole number of milliseconds, which puts the carry to work.
        host_perf_us().fetch_add(16667);
        counter_ += 16667;
        GuestCall(0x000E3540).pops(0).result(Result::None).run();
    }
    int (*before_)(uint32_t, xbox_pad_state*) = nullptr;
};

TEST_F(LockstepGame, TheHostsFramesPlayTheStepsWithTheJoiner) {
    net_state& host = net_live();
    // Port 0 lets the system choose a free port, which is why the joiner asks the host's socket
    // for its number.
    ASSERT_EQ(net_start_host(0, 2), 1);
    host.s_delay = kDelay;
    host.game.banner = [](const char*, const char*) {};
    host.game.local_pad = [](xbox_pad_state* s) {
        *s = xbox_pad_state{};
        return 1;
    };
    Peer joiner;
    FakeGame joiner_game;
    joiner.use();
    ASSERT_EQ(net_start_join("127.0.0.1", plat_udp_local_port(host.s_sock)), 1);
    // Gives this thread its own record back. Still bound to the joiner, the frames below would
    // step the wrong peer.
    net_bind_thread(nullptr);
    std::atomic<bool> stop{false};
    std::atomic<size_t> joiner_count{0};
    std::vector<Applied> joiner_applied;
    std::thread other([&] {
        // The binding belongs to a thread, so the joiner's thread has to make its own.
        net_state& n = joiner.use();
        use_fake_game(n, joiner_game);
        n.game.local_pad = [](xbox_pad_state* s) {
            *s = joiner_pad(net_live().s_step);
            return 1;
        };
        while (!stop.load()) {
            mk_net_step();
            // A step is stored only when its number equals the count so far, so each is kept once
            // and its index is its step.
            if (n.s_cur_ok && n.s_step == joiner_applied.size() && joiner_applied.size() < kFrames) {
                Applied a{};
                std::memcpy(a.r, n.s_cur, sizeof(a.r));
                joiner_applied.push_back(a);
                joiner_count.store(joiner_applied.size());
            }
        }
        net_bind_thread(nullptr);
    });
    std::atomic<bool> clock_stop{false};
    std::thread clock([&] {
        while (!clock_stop.load()) {
            hs_sleep(1, false);
            game_clock().fetch_add(1);
        }
    });

    std::vector<Applied> host_applied;
    double world_sum = 0, step_sum = 0;
    int wrong_world = 0, wrong_clock = 0, wrong_pad = 0;
    for (int f = 0; f < kFrames; f++) {
        const uint32_t lockstep_before = mk_net_ms();
        game_frame();
        ASSERT_EQ(host.s_active, 1);
        // Frame f plays step f: the first frame already plays step 0, and none is skipped or
        // repeated.
        ASSERT_EQ(host.s_step, static_cast<uint32_t>(f));
        Applied a{};
        std::memcpy(a.r, host.s_cur, sizeof(a.r));
        host_applied.push_back(a);
        const float dt = host.s_step_dt, world = world_ms();
        if (world != std::floor(dt) && world != std::ceil(dt)) wrong_world++;
        world_sum += world;
        step_sum += dt;
        if (mk_net_ms() - lockstep_before != static_cast<uint32_t>(world)) wrong_clock++;
        xbox_pad_state st{};
        const uint32_t got = xbox_InputGetState(1, &st);
        // At frame 10 the game must read the pad the joiner had at step 7.
        xbox_pad_state want = f < kDelay ? xbox_pad_state{} : joiner_pad(static_cast<uint32_t>(f - kDelay));
        want.buttons &= static_cast<uint16_t>(~XPAD_START);
        // The packet number is the step plus one, so it changes with every frame.
        want.packet = static_cast<uint32_t>(f) + 1;
        if (got != 0 || std::memcmp(&st, &want, sizeof(st)) != 0) wrong_pad++;
        if (xbox_InputIsConnected(3) != 0) wrong_pad++;
    }
    stop.store(true);
    for (int i = 0; i < 100 && joiner_count.load() < kFrames - kDelay; i++) hs_sleep(2, false);
    // The goodbye is sent many times because a UDP datagram can be lost, and a joiner waiting for
    // more records should learn that the host has gone.
    for (int i = 0; i < 50; i++) {
        mk_net_bye();
        hs_sleep(2, false);
    }
    other.join();
    // The clock stops only after the joiner has ended, since its waits need the time to move.
    clock_stop.store(true);
    clock.join();

    EXPECT_EQ(wrong_world, 0) << "the world gets player 1's step length in whole ms";
    // Dropping the fraction would lose about 0.667 ms a frame, some 133 ms over 200 frames, far
    // beyond this tolerance.
    EXPECT_NEAR(world_sum, step_sum, 1.0) << "with the fraction carried";
    EXPECT_EQ(wrong_clock, 0) << "the lockstep clock moves by the world's time";
    EXPECT_EQ(wrong_pad, 0) << "port 1 is the joiner's record of the step, Start removed; port 3 absent";
    // Step kDelay is the first to carry a record the host made itself and not a neutral one.
    EXPECT_EQ(host_applied[kDelay].r[0].step_or_high, 66);
    // The joiner may trail the host when it is stopped, so 194 of the 200 steps are enough.
    ASSERT_GE(joiner_applied.size(), static_cast<size_t>(kFrames - 2 * kDelay));
    // Only the records of the two players in the game are compared.
    for (size_t s = 0; s < joiner_applied.size(); s++)
        ASSERT_EQ(std::memcmp(joiner_applied[s].r, host_applied[s].r, 2 * sizeof(net_input_record)), 0) << s;
}

}  // namespace VAVODO_TEST_FILE
