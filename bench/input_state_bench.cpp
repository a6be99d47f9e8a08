// The game's pad read (xbox_InputGetState) with four reader threads, one per
// player, while four fake device threads keep rewriting the controllers'
// mirrored states, as the XInput and SDL threads do. The read path takes no
// lock of the input layer and never waits on a device; the counters give the
// mean and the worst single read in microseconds.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "input/bindings.h"
#include "input/input_host.h"
#include "input/pad_state.h"
#include "runtime/env.h"

namespace {

// The device layer's mirrors: one short lock per controller, as the real
// device layer keeps them.
struct mirror {
    std::mutex lock;
    host_pad_state state{};
};
mirror s_mirrors[4];
std::atomic<bool> s_writing;
std::vector<std::thread> s_writers;

uint32_t fake_read(uint32_t device, host_pad_state* out) {
    if (device >= 4) return XPAD_NOT_CONNECTED;
    std::lock_guard<std::mutex> hold(s_mirrors[device].lock);
    *out = s_mirrors[device].state;
    return 0;
}

void writer(uint32_t device) {
    uint32_t n = 0;
    while (s_writing.load(std::memory_order_relaxed)) {
        {
            std::lock_guard<std::mutex> hold(s_mirrors[device].lock);
            host_pad_state& s = s_mirrors[device].state;
            s.buttons = static_cast<uint16_t>(n & 1 ? HPAD_A | HPAD_START : HPAD_B);
            s.lx = static_cast<int16_t>((n * 977) & 0x7FFF);
            s.ly = static_cast<int16_t>(-static_cast<int32_t>((n * 613) & 0x7FFF));
            s.lt = static_cast<uint8_t>(n);
            s.packet = ++n;
        }
        std::this_thread::yield();
    }
}

void start(bool keyboard) {
    mk_setenv("VAVODO_KEYBOARD", keyboard ? "1" : nullptr);
    mk_env_reset_for_tests();
    g_input_host.pad_for = [](uint32_t port) { return port < 4 ? port : PAD_NONE; };
    g_input_host.pad_read = fake_read;
    xbox_BindDefaults(0);
    s_writing = true;
    for (uint32_t d = 0; d < 4; d++) s_writers.emplace_back(writer, d);
}

void stop() {
    s_writing = false;
    for (auto& t : s_writers) t.join();
    s_writers.clear();
}

void read_loop(benchmark::State& state) {
    uint32_t port = static_cast<uint32_t>(state.thread_index()) & 3;
    xbox_pad_state s;
    double worst = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(xbox_InputGetState(port, &s));
        double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
        if (us > worst) worst = us;
        benchmark::ClobberMemory();
    }
    state.counters["worst_us"] = benchmark::Counter(worst, benchmark::Counter::kAvgThreads);
}

void BM_InputGetState_PadOnly(benchmark::State& state) {
    if (state.thread_index() == 0) start(false);
    read_loop(state);
    if (state.thread_index() == 0) stop();
}
BENCHMARK(BM_InputGetState_PadOnly)->Threads(4)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Player 1 is also the keyboard player: every read merges the keyboard.
void BM_InputGetState_WithKeyboard(benchmark::State& state) {
    if (state.thread_index() == 0) start(true);
    read_loop(state);
    if (state.thread_index() == 0) stop();
}
BENCHMARK(BM_InputGetState_WithKeyboard)->Threads(4)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
