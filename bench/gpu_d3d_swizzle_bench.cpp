// The helper library's texture swizzle through the guest call protocol:
// whole images of 256 x 256 four-byte and 512 x 512 one-byte texels (the
// tile routines), and the same through a pitch (the general path), in
// MB/s of image swizzled.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench/guest_program.h"
#include "runtime/address_space.h"
#include "runtime/program/program_table.h"

namespace {

constexpr uint32_t kStackTop = 0x00FE0000u, kSource = 0x00400000u, kDestination = 0x00600000u;

void swizzle(benchmark::State& state, uint32_t w, uint32_t h, uint32_t bpt, bool general) {
    if (!bench_guest::map_guest_program()) return state.SkipWithError("guest memory");
    const uint32_t bytes = w * h * bpt;
    for (uint32_t i = 0; i < bytes; i += 4) wr32(kSource + i, i * 2654435761u);
    g_esp = kStackTop - 16;
    for (auto _ : state) {
        for (uint32_t a : {bpt, 0u, h, w, kDestination, 0u, general ? w * bpt : 0u, kSource}) vavodo_push32(a);
        vavodo_call_guest(0x00128159, 0x00012345);
        benchmark::DoNotOptimize(rd32(kDestination));
    }
    if (g_esp != kStackTop - 16) state.SkipWithError("guest stack out of balance");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
}

void BM_Swizzle256x256x4(benchmark::State& state) { swizzle(state, 256, 256, 4, false); }
BENCHMARK(BM_Swizzle256x256x4);
void BM_Swizzle512x512x1(benchmark::State& state) { swizzle(state, 512, 512, 1, false); }
BENCHMARK(BM_Swizzle512x512x1);
void BM_Swizzle256x256x4Pitch(benchmark::State& state) { swizzle(state, 256, 256, 4, true); }
BENCHMARK(BM_Swizzle256x256x4Pitch);
void BM_Swizzle512x512x1Pitch(benchmark::State& state) { swizzle(state, 512, 512, 1, true); }
BENCHMARK(BM_Swizzle512x512x1Pitch);

}  // namespace
