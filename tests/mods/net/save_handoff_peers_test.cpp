// The save hand-off between a host and two joiners, each on a thread of its
// own bound to its record, over loopback sockets through the lossy shim
// (loss, duplication, reordering and delay): the host's passes run until
// both joiners report the whole save, and end with the pass in which the
// last report came. The peers share only the test clock, which the host's
// sleeps move on, the log and their sockets.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "lockstep_fixture.h"
#include "mods/net/lobby.h"
#include "mods/net/net_plug_ins.h"
#include "mods/net/save_handoff.h"
#include "support/test_files.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

constexpr int kMostJoinerFrames = 400000;

std::vector<uint8_t> host_block() {
    std::vector<uint8_t> b(kNetSaveBytes);
    for (size_t i = 0; i < b.size(); i++) b[i] = static_cast<uint8_t>(i * 13 + i / 97 + 5);
    return b;
}

int lossy_recv(plat_udp socket, void* buffer, int capacity, plat_udp_addr* from) {
    lossy().release();
    return plat_udp_recv(socket, buffer, capacity, from);
}

struct PeerRun {
    Peer peer;
    FakeGame game;
    LossyShim shim;
};

// The host thread's count of its sleeps, and the sleep after which it first
// saw every joiner's report (read and written on the host's thread only).
struct HostWatch {
    int sleeps = 0, all_held_at = 0;
};
thread_local HostWatch* t_watch = nullptr;

class SaveHandoffPeers : public LockstepTest {
protected:
    void SetUp() override {
        LockstepTest::SetUp();
        mk_setenv("MK_NET_ROUTE", "127.0.0.1");
        mk_setenv("MK_NET_4P", "1");
        mk_env_reset_for_tests();
        for (int i = 0; i < 3; i++) runs_.push_back(std::make_unique<PeerRun>());
        for (auto& run : runs_) {
            use_fake_game(run->peer.use(), run->game);
            run->game.screen = 5;
            run->game.loaded = 0;
            run->peer.n->s_lobby = 1;
            run->peer.n->game.sleep = [](uint32_t ms) { advance(ms); };
        }
        net_bind_thread(nullptr);
    }
    void TearDown() override {
        net_bind_thread(nullptr);
        t_fake_game = nullptr;
        mk_setenv("MK_NET_ROUTE", nullptr);
        mk_setenv("MK_NET_4P", nullptr);
        LockstepTest::TearDown();
    }
    // One lobby frame of `run` on the calling thread.
    static void frame(PeerRun& run) {
        run.peer.use();
        t_fake_game = &run.game;
        net_pump();
        mk_net_lobby_tick_();
    }
    // The host of three and two joiners in the lobby, in turn on the test's thread.
    void meet() {
        PeerRun& host = *runs_[0];
        host.peer.use();
        t_fake_game = &host.game;
        host.peer.n->s_port = free_port();
        settings_players() = 3;
        mk_net_lobby_host();
        ASSERT_EQ(mk_net_lobby_state(), 1);
        for (int i = 1; i <= 2; i++) {
            PeerRun& j = *runs_[i];
            j.peer.use();
            t_fake_game = &j.game;
            std::snprintf(j.peer.n->s_host_addr, sizeof(j.peer.n->s_host_addr), "127.0.0.1");
            j.peer.n->s_port = host.peer.n->s_port;
            mk_net_lobby_join();
            for (int r = 0; r < 40 && !j.peer.n->s_welcomed; r++) {
                for (int k = 0; k <= i; k++) frame(*runs_[k]);
                hs_sleep(1, false);
                advance(20);
            }
            ASSERT_EQ(j.peer.n->s_welcomed, 1) << i;
        }
        host.peer.use();
        settings_host_save() = 1;
        net_bind_thread(nullptr);
    }
    std::vector<std::unique_ptr<PeerRun>> runs_;
};

TEST_F(SaveHandoffPeers, BothJoinersHoldTheHostsBlockThroughALossyLink) {
    meet();
    // From here every datagram crosses the shim of its sender's thread.
    for (int i = 0; i < 3; i++) {
        PeerRun& run = *runs_[i];
        run.shim.reset(0x5A7Eu + 131u * static_cast<uint32_t>(i), 30, 20, 4, 30);
        run.peer.n->transport.send = lossy_send;
        run.peer.n->transport.recv = lossy_recv;
    }
    PeerRun& host = *runs_[0];
    host.peer.n->game.progress_get = [](uint8_t* block) {
        const std::vector<uint8_t> b = host_block();
        std::memcpy(block, b.data(), b.size());
    };
    host.peer.n->game.sleep = [](uint32_t ms) {
        advance(ms);
        hs_sleep(1, false);  // the joiners' threads run meanwhile
        HostWatch& w = *t_watch;
        w.sleeps++;
        const net_state& n = net_live();
        bool all = true;
        for (int slot = 1; slot < 3; slot++) all = all && n.s_lb_saveok[slot];
        if (all && !w.all_held_at) w.all_held_at = w.sleeps;
    };

    std::atomic<bool> done{false};
    HostWatch watch;
    int held = 0, passes = 0;
    uint64_t took = 0;
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        host.peer.use();
        t_fake_game = &host.game;
        t_lossy = &host.shim;
        t_watch = &watch;
        const uint64_t from = peer_clock().load();
        net_save_take_from_game();
        held = net_save_send_until_held(&passes);
        took = peer_clock().load() - from;
        done.store(true);
        t_lossy = nullptr;
        t_watch = nullptr;
        net_bind_thread(nullptr);
    });
    for (int i = 1; i <= 2; i++) {
        threads.emplace_back([&, i] {
            PeerRun& run = *runs_[i];
            t_lossy = &run.shim;
            for (int f = 0; f < kMostJoinerFrames && !done.load(); f++) {
                frame(run);
                hs_sleep(1, false);
            }
            t_lossy = nullptr;
            net_bind_thread(nullptr);
        });
    }
    for (std::thread& t : threads) t.join();

    EXPECT_EQ(held, 1);
    EXPECT_LT(took, kNetSaveWaitMs) << "not held up for 120 s";
    ASSERT_GT(watch.all_held_at, 0);
    EXPECT_EQ(passes, (watch.all_held_at - 1) / 20 + 1) << "the pass in which the last report came";
    EXPECT_GT(host.shim.dropped, 0u);
    EXPECT_GT(host.shim.doubled, 0u);
    const std::vector<uint8_t> block = host_block();
    for (int i = 1; i <= 2; i++) {
        SCOPED_TRACE(i);
        const net_state& j = *runs_[i]->peer.n;
        EXPECT_EQ(j.s_save_ok, 1);
        EXPECT_EQ(std::vector<uint8_t>(j.s_save, j.s_save + kNetSaveBytes), block);
    }
    // Each machine's online_save.bin, in a working folder of its own: the 4520 bytes.
    const std::filesystem::path before = std::filesystem::current_path();
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        TempDir own("handoff_peer");
        std::filesystem::current_path(own.path());
        runs_[i]->peer.use();
        EXPECT_EQ(write_save_file(), 1);
        net_bind_thread(nullptr);
        std::filesystem::current_path(before);
        const std::string file = read_all(own.path() / "online_save.bin");
        ASSERT_EQ(file.size(), static_cast<size_t>(kNetSaveBytes));
        EXPECT_EQ(std::memcmp(file.data(), block.data(), kNetSaveBytes), 0);
    }
}

}  // namespace VAVODO_TEST_FILE
