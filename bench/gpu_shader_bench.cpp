// Shader translation and lookup costs of the Direct3D 11 back end: vertex
// program translation by length, the specialised combiner text by stage
// count, the shader cache key over the built-in text, and the per-draw
// lookups (memo / previous entry against a search of the cache).
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "gpu/d3d_device.h"
#include "gpu/hlsl_builtin.h"
#include "gpu/hwps.h"
#include "gpu/hwvp.h"
#include "gpu/nv2a_state.h"
#include "gpu/shader_cache.h"
#include "bench/null_d3d_device.h"
#include "platform/d3d11_host.h"
#include "runtime/env.h"

namespace {

// A compiler that accepts everything at once (the device: bench/null_d3d_device.h).
struct NullCompiler : plat_hlsl_compiler {
    plat_hlsl_library load(const char*) override { return {true, true, false}; }
    uint32_t compile(const char*, size_t, const char*, const char*, const char*, uint32_t, std::vector<uint8_t>* code,
                     std::string* errors) override {
        errors->clear();
        code->assign(40, 1);
        return 0;
    }
};
using bench_d3d::NullDevice;

NullCompiler s_compiler;
NullDevice s_device;

void setup_back_end() {
    static bool done = false;
    if (done) return;
    done = true;
    mk_setenv("VAVODO_HW_VP_SYNC", "1");
    mk_setenv("VAVODO_HW_PS_SYNC", "1");
    mk_env_reset_for_tests();
    gpu_set_hlsl_for_tests(&s_compiler);
    d3dcompiler_load();
    g_dev = &s_device;
    s_3d.exec_mode = 2;
}

// A random translatable program of `n` instructions, decoded into s_vpd.
void random_program(uint32_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    for (uint32_t i = 0; i < n; i++) {
        uint32_t w[4] = {0, static_cast<uint32_t>(rng()), static_cast<uint32_t>(rng()), static_cast<uint32_t>(rng())};
        w[3] = (w[3] | 0x800u) & ~1u;  // output registers only, not final
        if (i + 1 == n) w[3] |= 1;
        memcpy(s_3d.program[i], w, 16);
    }
    s_3d.program_start = 0;
    vpd_refresh();
}

void BM_TranslateVertexProgram(benchmark::State& state) {
    random_program(static_cast<uint32_t>(state.range(0)), 1);
    for (auto _ : state) {
        hwvp_entry e{};
        hwvp_translate(s_vpd, s_vpd_len, &e);
        benchmark::DoNotOptimize(e.text.data());
        benchmark::DoNotOptimize(e.ring_text.data());
    }
}
BENCHMARK(BM_TranslateVertexProgram)->Arg(10)->Arg(50)->Arg(136);

ps_key combiner_key(int stages) {
    ps_key k{};
    k.misc[0] = stages;
    k.misc[3] = stages > 0;
    for (int n = 0; n < stages; n++) {
        for (int c = 0; c < 4; c++) {
            k.st[n][0][c] = (4 + c) | (c << 8);
            k.st[n][1][c] = (8 + c) | 16;
        }
        k.st[n][2][1] = 4;
        k.st[n][3][2] = 12;
        k.st[n][4][2] = 12;
    }
    k.fin1[3] = 1;
    k.sflags[0] = PSF_BOUND | PSF_USED | PSF_NORMALISED;
    k.smode[0] = 2;
    return k;
}

void BM_SpecialisedCombinerText(benchmark::State& state) {
    const ps_key k = combiner_key(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(ps_spec(k).data());
}
BENCHMARK(BM_SpecialisedCombinerText)->Arg(0)->Arg(2)->Arg(8);

void BM_CacheKeyOfTheBuiltInText(benchmark::State& state) {
    std::string all(hlsl_decls());
    for (const char* e : {"ps_main", "vs_quad", "ps_present", "ps_zres", "ps_sh_one"})
        all += hlsl_text_of(e).substr(hlsl_decls().size());
    for (auto _ : state)
        benchmark::DoNotOptimize(shader_cache_key("d3dcompiler_47.dll", all.data(), all.size(), "ps_main", "ps_5_0", 0x8000));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * all.size()));
}
BENCHMARK(BM_CacheKeyOfTheBuiltInText);

void BM_VertexProgramLookupMemo(benchmark::State& state) {
    setup_back_end();
    random_program(50, 2);
    hwvp_lookup();
    for (auto _ : state) benchmark::DoNotOptimize(hwvp_lookup());
}
BENCHMARK(BM_VertexProgramLookupMemo);

// A new decode of a known program: hashed and found in a cache of 64.
void BM_VertexProgramLookupCacheHit(benchmark::State& state) {
    setup_back_end();
    for (uint32_t p = 0; p < 64; p++) {
        random_program(50, 100 + p);
        hwvp_lookup();
    }
    for (auto _ : state) {
        s_vpd_rev++;
        benchmark::DoNotOptimize(hwvp_lookup());
    }
}
BENCHMARK(BM_VertexProgramLookupCacheHit);

void BM_CombinerLookupPrevious(benchmark::State& state) {
    setup_back_end();
    g_pskey = combiner_key(2);
    hwps_lookup();
    for (auto _ : state) benchmark::DoNotOptimize(hwps_lookup());
}
BENCHMARK(BM_CombinerLookupPrevious);

// Two states drawn in turn: every lookup hashes and searches.
void BM_CombinerLookupHashed(benchmark::State& state) {
    setup_back_end();
    const ps_key a = combiner_key(2), b = combiner_key(3);
    g_pskey = a;
    hwps_lookup();
    g_pskey = b;
    hwps_lookup();
    bool flip = false;
    for (auto _ : state) {
        g_pskey = (flip = !flip) ? a : b;
        benchmark::DoNotOptimize(hwps_lookup());
    }
}
BENCHMARK(BM_CombinerLookupHashed);

}  // namespace
