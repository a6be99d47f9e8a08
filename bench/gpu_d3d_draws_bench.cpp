// The graphics library's draw entries as translated: ranges and 16-bit
// indices of the bound streams, vertices copied from the game's memory
// (plain, through the block copy, and indexed), and the dword copy alone.
// Per call and in push-buffer bytes written per second; the device runs in
// no-GPU mode, so make-space wraps the ring without a walk.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <initializer_list>

#include "bench/guest_program.h"
#include "gpu/pb_front.h"
#include "guest/d3d/d3d_device.h"
#include "runtime/address_space.h"
#include "runtime/contiguous_memory.h"
#include "runtime/env.h"
#include "runtime/program/program_table.h"

namespace {

using namespace d3d;

using bench_guest::map_guest_program;

constexpr uint32_t kStackTop = 0x00FE0000u, kIndices = 0x00300000u, kVertices = 0x00340000u;
constexpr uint32_t kCopyTarget = 0x00380000u;
constexpr uint32_t kDirtyWord = 0x0012418C;

// A created device in no-GPU mode with a 512 KiB ring, nothing dirty, the
// copy plan of one contiguous run of 8 dwords, and the index and vertex data.
void create_device() {
    mk_setenv("VAVODO_NO_FPS_LOG", "1");
    mk_setenv("VAVODO_GPU_SYNC", "1");
    mk_env_reset_for_tests();
    pb_front_reset_for_tests();
    xbox_ContiguousSetAllocatedBytes(0x00800000);
    g_esp = kStackTop - 16;
    bench_guest::plant_device_ring(0x80000, 0x8000, kNoGpu);
    wr32(kDirtyWord, 0);
    wr32(kDevice + 0x778, 8);
    wr32(kDevice + 0x77C, 0);
    wr32(kDevice + 0x780, static_cast<uint32_t>(-32));
    wr32(kDevice + 0x784, 8);
    wr32(kDevice + 0x804, 1);
    for (uint32_t i = 0; i < 4096; i++) wr16(kIndices + 2 * i, static_cast<uint16_t>((i * 7) % 500));
    for (uint32_t i = 0; i < 8 * 512; i++) wr32(kVertices + 4 * i, i);
}

// One entry per iteration with `args` pushed last first; `bytes` of push
// buffer written per call.
void time_entry(benchmark::State& state, uint32_t entry, std::initializer_list<uint32_t> args, int64_t bytes) {
    if (!map_guest_program()) return state.SkipWithError("guest memory");
    create_device();
    for (auto _ : state) {
        vavodo_push_words(args);
        vavodo_call_guest(entry, 0x00012345);
    }
    if (g_esp != kStackTop - 16) state.SkipWithError("guest stack out of balance");
    pb_front_reset_for_tests();
    state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_DrawStreams256(benchmark::State& state) { time_entry(state, 0x00118440, {5, 0, 256}, 4 * 6); }
BENCHMARK(BM_DrawStreams256);

// 3000 indices: begin, alignment, bulk and tail headers, 1500 index words.
void BM_DrawIndexedStreams3000(benchmark::State& state) {
    time_entry(state, 0x001184E0, {4, 3000, kIndices}, 4 * (1500 + 10));
}
BENCHMARK(BM_DrawIndexedStreams3000);

void BM_DrawUserMemory500x8(benchmark::State& state) {
    time_entry(state, 0x001181A0, {5, 500, kVertices, 32}, 4 * (4000 + 6));
}
BENCHMARK(BM_DrawUserMemory500x8);

void BM_DrawIndexedUserMemory500x8(benchmark::State& state) {
    time_entry(state, 0x00118300, {5, 500, kIndices, kVertices, 32}, 4 * (4000 + 6));
}
BENCHMARK(BM_DrawIndexedUserMemory500x8);

void BM_CopyDwords2040(benchmark::State& state) {
    time_entry(state, 0x00118110, {kCopyTarget + 8, kVertices, 2040}, 4 * 2040);
}
BENCHMARK(BM_CopyDwords2040);

}  // namespace
