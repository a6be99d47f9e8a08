// High-resolution pack matching: a texture's signature against 65,536
// records of its shape, with every record compared in full (worst case) and
// with the early give-up on a pack where a few records are close; and the
// signature of a 256 x 256 texture. Records or texels per second.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "gpu/ultra_pack.h"

namespace {

std::vector<ultra_record> records(bool realistic) {
    std::mt19937 rng(7);
    std::vector<ultra_record> r(ULTRA_MAX_RECORDS);
    for (auto& rec : r) {
        rec.name[0] = 'r';
        rec.shape_w = rec.shape_h = 1;
        for (auto& b : rec.sig) b = static_cast<uint8_t>(rng() % 256);
    }
    if (realistic)
        for (int k = 0; k < 16; k++)
            for (auto& b : r[rng() % r.size()].sig) b = 128;
    return r;
}

void BM_MatchAll(benchmark::State& state) {
    const bool early = state.range(0) != 0;
    static const std::vector<ultra_record> recs = records(true);
    float sig[ULTRA_SIG_CELLS * 4];
    for (float& v : sig) v = 128;
    for (auto _ : state) benchmark::DoNotOptimize(ultra_best8(sig, 64, 64, recs.data(), ULTRA_MAX_RECORDS, early));
    state.SetItemsProcessed(state.iterations() * ULTRA_MAX_RECORDS);
}
BENCHMARK(BM_MatchAll)->Arg(0)->Arg(1);

void BM_Sig256(benchmark::State& state) {
    std::vector<uint32_t> texels(256 * 256);
    std::mt19937 rng(3);
    for (auto& t : texels) t = rng();
    float sig[ULTRA_SIG_CELLS * 4];
    for (auto _ : state) {
        ultra_sig(texels.data(), 256, 256, sig);
        benchmark::DoNotOptimize(sig);
    }
    state.SetItemsProcessed(state.iterations() * 256 * 256);
}
BENCHMARK(BM_Sig256);

}  // namespace
