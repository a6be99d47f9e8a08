// Texture cache throughput: decodes of a 256 x 256 swizzled 32-bit texture
// and of a 256 x 256 DXT1 texture (the revision is raised before each, so
// every call decodes), and a validated hit (a new check epoch, the
// fingerprint compared, nothing decoded). Texels per second.
// BM_LiveTextures: the cost per texture when the game draws N different
// 16 x 16 textures each frame; beyond the cache's 2048 entries every texture
// is evicted before it comes back, so each one is a re-decode.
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
constexpr uint32_t kSmall = 16, kSmallBytes = kSmall * kSmall * 4, kMaxLive = 4096;
constexpr uint32_t kSmallAt(uint32_t i) { return 0x01000000u + i * kSmallBytes; }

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
    for (uint32_t i = 0; i < kSmallBytes * kMaxLive; i += 4) wr32(kSmallAt(0) + i, rng());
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

// One "frame": a new check epoch, then every live texture once.
void BM_LiveTextures(benchmark::State& state) {
    if (!map_guest()) {
        state.SkipWithError("guest memory");
        return;
    }
    texc_reset_for_tests();
    const uint32_t live = static_cast<uint32_t>(state.range(0));
    for (auto _ : state) {
        g_pb_runs.fetch_add(1, std::memory_order_relaxed);
        for (uint32_t i = 0; i < live; i++)
            benchmark::DoNotOptimize(texc_get(tex_record{kSmallAt(i), kSmall, kSmall, 0, 0x06, 0, 0, 1}));
    }
    state.counters["per_texture"] = benchmark::Counter(double(live) * state.iterations(),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_LiveTextures)->Arg(512)->Arg(2048)->Arg(2560)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeSwizzled32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeDxt1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ValidatedHit)->Unit(benchmark::kNanosecond);
