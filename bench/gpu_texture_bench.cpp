// Texture cache throughput: decodes of a 256 x 256 swizzled 32-bit texture
// and of a 256 x 256 DXT1 texture (the revision is raised before each, so
// every call decodes), and a validated hit (a new check epoch, the
// fingerprint compared, nothing decoded). Texels per second.
#include <benchmark/benchmark.h>

#include <random>

#include "gpu/pb_front.h"
#include "gpu/texture_cache.h"
#include "gpu/ultra_link.h"
#include "platform/memory.h"
#include "runtime/address_space.h"
#include "runtime/guest_memory.h"

namespace {

constexpr uint64_t kSpan = uint64_t{8} << 30;
constexpr uint32_t kTex = 0x00400000u, kSide = 256;

bool map_guest() {
    static bool done = false;
    if (done) return true;
    uint8_t* span = plat_span_reserve(kSpan);
    if (!span || !plat_commit_fixed(span, 64u << 20)) return false;
    g_xbox_mem_offset = reinterpret_cast<uintptr_t>(span);
    g_memory_base = span;
    g_memory_size = 64u << 20;
    std::mt19937 rng(7);
    for (uint32_t i = 0; i < kSide * kSide * 4; i += 4) wr32(kTex + i, rng());
    return done = true;
}

tex_record stage(uint32_t format) {
    return tex_record{kTex, kSide, kSide, 0, format, 0, 0, 1};
}

void decode(benchmark::State& state, uint32_t format) {
    if (!map_guest()) {
        state.SkipWithError("guest memory");
        return;
    }
    texc_reset_for_tests();
    const tex_record t = stage(format);
    for (auto _ : state) {
        xbox_tex_rev++;
        benchmark::DoNotOptimize(texc_get(t));
    }
    state.counters["Mtexels_per_s"] =
        benchmark::Counter(double(kSide) * kSide * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

void BM_DecodeSwizzled32(benchmark::State& state) { decode(state, 0x06); }
void BM_DecodeDxt1(benchmark::State& state) { decode(state, 0x0C); }

void BM_ValidatedHit(benchmark::State& state) {
    if (!map_guest()) {
        state.SkipWithError("guest memory");
        return;
    }
    texc_reset_for_tests();
    const tex_record t = stage(0x06);
    texc_get(t);
    for (auto _ : state) {
        g_pb_runs.fetch_add(1, std::memory_order_relaxed);
        benchmark::DoNotOptimize(texc_get(t));
    }
    state.counters["hits_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_DecodeSwizzled32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeDxt1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ValidatedHit)->Unit(benchmark::kNanosecond);
