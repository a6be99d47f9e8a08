// Pushbuffer walk + method execution throughput on a synthetic frame-like
// stream (state writes, constant uploads, index and inline blocks, draws),
// in synchronous mode and through the render ring. "methods_per_60hz_frame"
// is how many methods fit in one 16.7 ms frame at the measured rate.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/guest_span.h"
#include "gpu/nv2a_exec.h"
#include "gpu/nv2a_state.h"
#include "gpu/pb_front.h"
#include "platform/hostsync.h"
#include "platform/memory.h"
#include "runtime/address_space.h"
#include "runtime/clock.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"

namespace {

constexpr uint32_t kStartA = 0x80100000u, kStartB = 0x80900000u;

// The renderer's progress lines (one per 2000 batches) would bury the
// table: off unless VAVODO_BENCH_LOG is set.
void quiet_renderer_log() {
    static const bool quiet = [] {
        if (mk_getenv("VAVODO_BENCH_LOG")) return false;
#ifdef _WIN32
        return freopen("NUL", "w", stderr) != nullptr;
#else
        return freopen("/dev/null", "w", stderr) != nullptr;
#endif
    }();
    (void)quiet;
}

bool map_guest() {
    quiet_renderer_log();
    return bench_guest::map_guest_memory(true);
}

uint32_t header(uint32_t sub, uint32_t method, uint32_t count, bool ni = false) {
    return (ni ? 0x40000000u : 0u) | (count << 18) | (sub << 13) | method;
}

// Guest memory of the real vertex arrays: 96 vertices of position (three
// floats), diffuse colour (four bytes) and one texture coordinate (two
// floats), 24 bytes each.
constexpr uint32_t kVertexArray = 0x00600000u, kVertexStride = 24;

// The vertices of every batch of the real-format stream: 32 small triangles
// (area 8 pixels each) on a grid, so that every triangle's area is summed
// (a batch stays under the raster workers' minimum) and every attribute is
// fetched and converted.
void write_vertex_array() {
    for (uint32_t i = 0; i < 96; i++) {
        const uint32_t t = i / 3, corner = i % 3;
        const float x = static_cast<float>((t % 8) * 8 + (corner == 1 ? 4 : 0));
        const float y = static_cast<float>((t / 8) * 8 + (corner == 2 ? 4 : 0));
        const uint32_t at = kVertexArray + i * kVertexStride;
        wrf(at, x), wrf(at + 4, y), wrf(at + 8, 0.25f + 0.002f * static_cast<float>(i));
        wr32(at + 12, 0x80402010u + i * 0x01010101u);
        wrf(at + 16, 0.01f * static_cast<float>(i)), wrf(at + 20, 1.0f - 0.01f * static_cast<float>(i));
    }
}

// Writes `batches` draw batches; returns the end address and the method count.
// With `real_formats` the batches draw the vertex array above through an
// identity composite matrix (position, colour and texture coordinate set
// up); without, every attribute is left off and each vertex is the origin.
uint32_t build_stream(uint32_t start, uint32_t batches, uint64_t* methods, bool real_formats = false) {
    uint32_t at = start;
    auto w = [&at](uint32_t v) { wr32(at, v), at += 4; };
    *methods = 0;
    if (real_formats) {
        w(header(0, 0x0680, 16));  // the composite matrix: identity
        for (uint32_t i = 0; i < 16; i++) w(i % 5 == 0 ? 0x3F800000u : 0);
        w(header(0, 0x1760, 16));  // formats: position, diffuse, texture 0; the rest off
        for (uint32_t i = 0; i < 16; i++)
            w(i == 0 ? 0x32 | kVertexStride << 8 : i == 3 ? 0x40 | kVertexStride << 8
                                                  : i == 9 ? 0x22 | kVertexStride << 8 : 0x02);
        w(header(0, 0x1720, 16));  // offsets: texture 0 here, the first four again in every batch
        for (uint32_t i = 0; i < 16; i++) w(kVertexArray + (i == 9 ? 16 : 0));
        *methods += 48;
    }
    for (uint32_t b = 0; b < batches; b++) {
        w(header(0, 0x0300, 4)), w(b & 1), w(1), w(b & 2), w(1);  // render states
        w(header(0, 0x1EA4, 1)), w(0);
        w(header(0, 0x0B80, 32, true));
        for (uint32_t i = 0; i < 32; i++) w(0x3F800000u + b + i);
        w(header(0, 0x1720, 4));
        if (real_formats)
            for (uint32_t i = 0; i < 4; i++) w(kVertexArray + (i == 3 ? 12 : 0));
        else
            for (uint32_t i = 0; i < 4; i++) w(0x1000 * i);
        w(header(0, 0x17FC, 1)), w(5);
        w(header(0, 0x1800, 48, true));
        for (uint32_t i = 0; i < 48; i++) w((2 * i) | ((2 * i + 1) << 16));
        w(header(0, 0x17FC, 1)), w(0);
        *methods += 4 + 1 + 32 + 4 + 1 + 48 + 1;
    }
    return at;
}

void run(benchmark::State& state, bool sync, bool real_formats = false) {
    if (!map_guest()) {
        state.SkipWithError("guest memory");
        return;
    }
    mk_setenv("VAVODO_PB_EXEC", "1");
    mk_setenv("VAVODO_NO_FPS_LOG", "1");
    mk_setenv("VAVODO_GPU_SYNC", sync ? "1" : nullptr);
    mk_env_reset_for_tests();
    pb_front_reset_for_tests();
    nv2a_state_reset_for_tests();
    // Two copies of the frame, each ending in a jump to the other: every
    // iteration walks one whole frame.
    uint64_t methods = 0;
    if (real_formats) write_vertex_array();
    uint32_t end_a = build_stream(kStartA, static_cast<uint32_t>(state.range(0)), &methods, real_formats);
    uint32_t end_b = build_stream(kStartB, static_cast<uint32_t>(state.range(0)), &methods, real_formats);
    wr32(end_a, (kStartB & 0x0FFFFFFC) | 1);
    wr32(end_b, (kStartA & 0x0FFFFFFC) | 1);
    bool odd = false;
    for (auto _ : state) {
        {
            std::lock_guard<std::mutex> lock(g_pb_cs);
            nv2a_pb_run((odd ? end_b : end_a) & 0x0FFFFFFF, kStartA & 0x0FFFFFFF);
        }
        odd = !odd;
        while (!xbox_PbRingEmpty()) hs_yield();
    }
    state.counters["methods_per_s"] = benchmark::Counter(static_cast<double>(methods) * state.iterations(),
                                                         benchmark::Counter::kIsRate);
    // Methods one 60 Hz frame (16.7 ms) could carry at this rate.
    state.counters["methods_per_60hz_frame"] = benchmark::Counter(
        static_cast<double>(methods) * state.iterations() / 60.0, benchmark::Counter::kIsRate);
    state.SetItemsProcessed(static_cast<int64_t>(methods) * state.iterations());
    pb_front_reset_for_tests();
}

// A frame handed over in `range(1)` kicks, as a game kicks after every few draws,
// through the render ring; the frame waits for the ring once, at its end.
// What each kick costs beyond its methods is the hand-off to the render thread.
// With `range(2)` microseconds of other work on the walking thread after each
// kick (the game's own), the render thread drains the ring between kicks, and
// the hand-off is waking it.
void BM_WalkExecuteRingKicks(benchmark::State& state) {
    if (!map_guest()) {
        state.SkipWithError("guest memory");
        return;
    }
    mk_setenv("VAVODO_PB_EXEC", "1");
    mk_setenv("VAVODO_NO_FPS_LOG", "1");
    mk_setenv("VAVODO_GPU_SYNC", nullptr);
    mk_env_reset_for_tests();
    pb_front_reset_for_tests();
    nv2a_state_reset_for_tests();
    const uint32_t batches = static_cast<uint32_t>(state.range(0)), kicks = static_cast<uint32_t>(state.range(1));
    uint64_t methods = 0;
    const uint32_t end_a = build_stream(kStartA, batches, &methods);
    const uint32_t end_b = build_stream(kStartB, batches, &methods);
    wr32(end_a, (kStartB & 0x0FFFFFFC) | 1);
    wr32(end_b, (kStartA & 0x0FFFFFFC) | 1);
    const uint32_t batch_bytes = (end_a - kStartA) / batches, step = batch_bytes * (batches / kicks);
    const uint64_t work_ticks = mk_perf_frequency() * static_cast<uint64_t>(state.range(2)) / 1000000;
    bool odd = false;
    for (auto _ : state) {
        const uint32_t start = odd ? kStartB : kStartA, end = odd ? end_b : end_a;
        for (uint32_t k = 1; k <= kicks; k++) {
            {
                std::lock_guard<std::mutex> lock(g_pb_cs);
                nv2a_pb_run((k == kicks ? end : start + k * step) & 0x0FFFFFFF, kStartA & 0x0FFFFFFF);
            }
            for (const uint64_t until = mk_perf_counter() + work_ticks; mk_perf_counter() < until;) hs_cpu_pause();
        }
        odd = !odd;
        while (!xbox_PbRingEmpty()) hs_yield();
    }
    state.counters["methods_per_s"] = benchmark::Counter(static_cast<double>(methods) * state.iterations(),
                                                         benchmark::Counter::kIsRate);
    state.counters["kicks_per_s"] =
        benchmark::Counter(static_cast<double>(kicks) * state.iterations(), benchmark::Counter::kIsRate);
    pb_front_reset_for_tests();
}
BENCHMARK(BM_WalkExecuteRingKicks)->ArgNames({"batches", "kicks", "work_us"})->Args({256, 1, 0})->Args({256, 64, 0})
    ->Args({256, 256, 0})->Args({256, 64, 100})->UseRealTime();

void BM_WalkExecuteSync(benchmark::State& state) { run(state, true); }
void BM_WalkExecuteRing(benchmark::State& state) { run(state, false); }
// Real vertex formats: the attribute fetch, the transform of real values and
// the triangles' area sums are in the cost.
void BM_WalkExecuteSyncFormats(benchmark::State& state) { run(state, true, true); }

BENCHMARK(BM_WalkExecuteSync)->Arg(64)->Arg(1024)->UseRealTime();
BENCHMARK(BM_WalkExecuteSyncFormats)->Arg(64)->Arg(1024)->UseRealTime();
BENCHMARK(BM_WalkExecuteRing)->Arg(64)->Arg(1024)->UseRealTime();

}  // namespace
