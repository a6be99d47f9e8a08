// The lockstep step's cost per frame: the host's mk_net_step against one
// joiner, or three, each on a thread of his own over loopback, at delays 3
// and 6, as fast as the others let each step (a late joiner makes the host
// wait) and at a frame's pace as users play (counters: the mean, median and 99th
// percentile of the step per frame, about the other peers' lag; the host's
// socket calls of a step, counted and timed; a joiner's calls per step of
// the host, counted); the path without a wait (every record already in the
// ring: microseconds), with the desktop's keys (the chat line's scan asks
// which window is in front) and with the keys faked; the wait's round as a
// sleep and on the socket; the front-window question alone; and net_pump of
// 256 queued datagrams. Peers run on fake game ports, without the guest;
// their key scans ask the real desktop unless said otherwise.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "input/input_host.h"
#include "kernel/time_services.h"
#include "mods/net/lockstep.h"
#include "mods/net/net_connection.h"
#include "mods/net/net_packets.h"
#include "mods/net/net_state.h"
#include "platform/hostsync.h"
#include "platform/udp.h"
#include "runtime/env.h"

namespace {

uint32_t in_play() { return 6; }
uint32_t loaded() { return 1; }
int still_pad(xbox_pad_state* state) {
    *state = xbox_pad_state{};
    state->lx = 1234;
    return 1;
}
void no_banner(const char*, const char*) {}
void no_clocks(uint32_t*, int, int) {}
int not_paused() { return 0; }
void no_resume() {}
int no_key(key_scan&, uint32_t) { return 0; }

double now_us() {
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The socket's calls of the host's steps, counted and timed (on Wine each
// is a round trip to the window server).
struct SocketCalls {
    long sends = 0, recvs = 0, waits = 0;
    double send_us = 0, recv_us = 0, wait_us = 0;
};
thread_local SocketCalls t_calls;
int timed_send(plat_udp socket, const void* bytes, int length, const plat_udp_addr& to) {
    const double t0 = now_us();
    const int r = plat_udp_send(socket, bytes, length, to);
    t_calls.send_us += now_us() - t0;
    t_calls.sends++;
    return r;
}
int timed_recv(plat_udp socket, void* buffer, int capacity, plat_udp_addr* from) {
    const double t0 = now_us();
    const int r = plat_udp_recv(socket, buffer, capacity, from);
    t_calls.recv_us += now_us() - t0;
    t_calls.recvs++;
    return r;
}
int timed_wait(plat_udp socket, uint32_t us) {
    const double t0 = now_us();
    const int r = plat_udp_wait(socket, us);
    t_calls.wait_us += now_us() - t0;
    t_calls.waits++;
    return r;
}

std::unique_ptr<net_state> peer_record() {
    auto n = std::make_unique<net_state>();
    n->game.screen = in_play;
    n->game.level_loaded = loaded;
    n->game.local_pad = still_pad;
    n->game.banner = no_banner;
    n->game.clocks = no_clocks;
    n->game.paused = not_paused;
    n->game.resume = no_resume;
    return n;
}

// A frame's time: sleeps until `*next` moves on by `pace_us` (0: no wait,
// each peer steps as fast as the others let him). Late, the pace starts
// again from now rather than catch up with steps at once.
void sleep_until(double when_us) {
    while (when_us - now_us() >= 1000.0) hs_sleep(1, false);
    while (now_us() < when_us) hs_yield();
}
void pace(double* next, double pace_us) {
    if (pace_us <= 0) return;
    *next += pace_us;
    const double now = now_us();
    if (now >= *next) {
        *next = now;
        return;
    }
    sleep_until(*next);
}

// Host on the benchmark's thread, each joiner on his own, all over 127.0.0.1,
// at a frame's pace of range(1) microseconds (0: as fast as they can).
void step_peers(benchmark::State& state, int players) {
    mk_setenv("MK_NET_BIND", "127.0.0.1");
    net_switches_reset_for_tests();
    auto host = peer_record();
    std::vector<std::unique_ptr<net_state>> joiners;
    for (int k = 1; k < players; k++) joiners.push_back(peer_record());
    net_bind_thread(host.get());
    if (!net_start_host(0, players)) {
        state.SkipWithError("no loopback socket");
        return;
    }
    host->s_delay = static_cast<int>(state.range(0));
    const int port = plat_udp_local_port(host->s_sock);
    for (auto& joiner : joiners) {
        net_bind_thread(joiner.get());
        net_start_join("127.0.0.1", port);
    }
    net_bind_thread(host.get());
    const double pace_us = static_cast<double>(state.range(1));
    std::atomic<bool> stop{false};
    std::vector<std::thread> others;
    std::vector<SocketCalls> joiner_calls(joiners.size());
    for (size_t k = 0; k < joiners.size(); k++)
        others.emplace_back([&stop, pace_us, n = joiners[k].get(), calls = &joiner_calls[k]] {
            net_bind_thread(n);
            n->transport.send = timed_send;
            n->transport.recv = timed_recv;
            n->transport.wait = timed_wait;
            // Half a frame after the host: on their own machines the
            // joiners' calls would not queue with his at Wine's server.
            double next = now_us() + pace_us / 2;
            sleep_until(next);
            while (!stop.load()) {
                mk_net_step();
                pace(&next, pace_us);
            }
            *calls = t_calls;
            net_bind_thread(nullptr);
        });
    mk_net_step();  // the meeting
    host->transport.send = timed_send;
    host->transport.recv = timed_recv;
    host->transport.wait = timed_wait;
    t_calls = SocketCalls{};
    std::vector<double> us;
    double next = now_us();
    for (auto _ : state) {
        const double t0 = now_us();
        mk_net_step();
        us.push_back(now_us() - t0);
        pace(&next, pace_us);
    }
    const SocketCalls calls = t_calls;
    // The joiners stop waiting once the host said goodbye.
    stop.store(true);
    for (int i = 0; i < 50; i++) {
        mk_net_bye();
        hs_sleep(2, false);
    }
    for (std::thread& t : others) t.join();
    plat_udp_close(host->s_sock);
    for (auto& joiner : joiners) plat_udp_close(joiner->s_sock);
    net_bind_thread(nullptr);
    mk_setenv("MK_NET_BIND", nullptr);
    if (us.empty()) return;
    double sum = 0;
    for (double u : us) sum += u;
    std::sort(us.begin(), us.end());
    state.counters["mean_us"] = sum / static_cast<double>(us.size());
    state.counters["p50_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
    // The socket's share of a step: calls and their time per step.
    const double steps = static_cast<double>(us.size());
    state.counters["sends"] = static_cast<double>(calls.sends) / steps;
    state.counters["send_us"] = calls.send_us / steps;
    state.counters["recvs"] = static_cast<double>(calls.recvs) / steps;
    state.counters["recv_us"] = calls.recv_us / steps;
    state.counters["waits"] = static_cast<double>(calls.waits) / steps;
    state.counters["wait_us"] = calls.wait_us / steps;
    // A joiner's calls per step of the host (his meeting and goodbye
    // included): they share Wine's server with the host's.
    SocketCalls theirs;
    for (const SocketCalls& c : joiner_calls) {
        theirs.sends += c.sends;
        theirs.recvs += c.recvs;
        theirs.waits += c.waits;
    }
    const double joiner_steps = steps * static_cast<double>(joiner_calls.size());
    state.counters["j_sends"] = static_cast<double>(theirs.sends) / joiner_steps;
    state.counters["j_recvs"] = static_cast<double>(theirs.recvs) / joiner_steps;
    state.counters["j_waits"] = static_cast<double>(theirs.waits) / joiner_steps;
}
void BM_StepTwoPeers(benchmark::State& state) { step_peers(state, 2); }
void BM_StepFourPeers(benchmark::State& state) { step_peers(state, 4); }
BENCHMARK(BM_StepTwoPeers)->Args({3, 0})->Args({6, 0})->Iterations(3000)->UseRealTime();
BENCHMARK(BM_StepFourPeers)->Args({3, 0})->Args({6, 0})->Iterations(3000)->UseRealTime();
// As users play: each peer steps once a frame (4 ms here, a quarter of the
// game's, to keep the run short), so a record waits for its step.
BENCHMARK(BM_StepFourPeers)->Args({3, 4000})->Args({6, 4000})->Iterations(1000)->UseRealTime();

// Every record already in the ring: the step's own work (sampling, the
// record, the chat line's key scan, the apply), the socket closed; with the
// desktop's keys (0) or faked ones (1).
void BM_StepNoWait(benchmark::State& state) {
    auto host = peer_record();
    net_state& n = *host;
    if (state.range(0)) n.game.key_down = no_key;
    net_bind_thread(host.get());
    n.s_role = 1;
    n.s_np = 2;
    n.s_delay = 3;
    n.s_entry = 1;
    n.s_active = 1;
    for (int t = 0; t < kNetSteps; t++)
        for (int p = 0; p < kNetPlayers; p++) n.s_in[t][p] = neutral_record();
    for (auto _ : state) {
        const uint32_t next = n.s_step + 1, e = next & (kNetSteps - 1);
        for (int p = 0; p < 2; p++) n.s_have_step[e][p] = next + 1;
        mk_net_step();
        benchmark::DoNotOptimize(n.s_cur);
    }
    net_bind_thread(nullptr);
}
BENCHMARK(BM_StepNoWait)->Arg(0)->Arg(1);

// A 250 us sleep, the step's wait between two looks at the socket without one.
void BM_WaitSleep(benchmark::State& state) {
    for (auto _ : state) xbox_hr_sleep_100ns(2500, 0);
}
BENCHMARK(BM_WaitSleep)->UseRealTime();

// The same wait on the socket with nothing coming (a datagram ends it at once).
void BM_WaitSocket(benchmark::State& state) {
    const plat_udp s = plat_udp_open("127.0.0.1", 0);
    for (auto _ : state) plat_udp_wait(s, 250);
    plat_udp_close(s);
}
BENCHMARK(BM_WaitSocket)->UseRealTime();

// Which window is in front, as the input layer asks it once a key scan.
void BM_FrontWindow(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(input_front_window());
}
BENCHMARK(BM_FrontWindow);

// 256 datagrams waiting (a joiner's FRAMES_ONE of 12 records each), read and
// filed by one pump.
void BM_Pump256(benchmark::State& state) {
    mk_setenv("MK_NET_BIND", "127.0.0.1");
    net_switches_reset_for_tests();
    auto host = peer_record();
    net_state& n = *host;
    net_bind_thread(host.get());
    if (!net_start_host(0, 2)) {
        state.SkipWithError("no loopback socket");
        return;
    }
    const plat_udp joiner = plat_udp_open("127.0.0.1", 0);
    const plat_udp_addr at = plat_udp_addr_make(0x7F000001u, static_cast<uint16_t>(plat_udp_local_port(joiner)));
    std::memcpy(n.s_peer[1], at.data, sizeof(n.s_peer[1]));
    n.s_peer_len[1] = at.len;
    net_present_set(n, 1, 1);
    n.s_entry = 1;
    const plat_udp_addr to = plat_udp_addr_make(0x7F000001u, static_cast<uint16_t>(plat_udp_local_port(n.s_sock)));
    uint8_t d[28 + 12 * 20] = {0x31, 0x4E, 0x4B, 0x4D, 1, static_cast<uint8_t>(net_kind::FRAMES_ONE), 1, 0, 1, 0, 0, 0};
    d[16] = 12;
    for (int r = 0; r < 12; r++) d[28 + 20 * r + 19] = 1;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 256; i++) {
            d[12] = static_cast<uint8_t>(i % 100);
            plat_udp_send(joiner, d, sizeof(d), to);
        }
        hs_sleep(1, false);
        state.ResumeTiming();
        net_pump();
    }
    plat_udp_close(joiner);
    plat_udp_close(n.s_sock);
    net_bind_thread(nullptr);
    mk_setenv("MK_NET_BIND", nullptr);
}
BENCHMARK(BM_Pump256)->Iterations(200);

}  // namespace
