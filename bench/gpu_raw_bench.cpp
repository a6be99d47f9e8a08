// The raw road's copy of guest vertex data into mapped buffer memory
// (here a host buffer): bytes per second for draw-sized and large copies,
// with a destination 16-byte aligned and one 4 bytes past it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "gpu/raw_batch.h"

namespace {

void RtCopyWc(benchmark::State& state) {
    const uint32_t bytes = static_cast<uint32_t>(state.range(0));
    const uint32_t skew = static_cast<uint32_t>(state.range(1));
    std::vector<uint8_t> src(bytes, 0x5A), dst(size_t{bytes} + 64);
    uint8_t* to = dst.data() + ((16 - reinterpret_cast<uintptr_t>(dst.data()) % 16) % 16) + skew;
    for (auto _ : state) {
        rt_copy_wc(to, src.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
}
BENCHMARK(RtCopyWc)->Args({4096, 0})->Args({4096, 4})->Args({1 << 20, 0})->Args({16 << 20, 0});

}  // namespace
