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
#include "platform/d3d11_host.h"
#include "runtime/env.h"

namespace {

// A compiler and a device that accept everything at once.
struct NullCompiler : plat_hlsl_compiler {
    plat_hlsl_library load(const char*) override { return {true, true, false}; }
    uint32_t compile(const char*, size_t, const char*, const char*, const char*, uint32_t, std::vector<uint8_t>* code,
                     std::string* errors) override {
        errors->clear();
        code->assign(40, 1);
        return 0;
    }
};
template <class Handle>
struct NullObject final : Handle {
    void release() override { delete this; }
};
struct NullDevice : plat_d3d_device {
    uint32_t create_vertex_shader(const void*, size_t, plat_d3d_vertex_shader** out) override {
        *out = new NullObject<plat_d3d_vertex_shader>;
        return 0;
    }
    uint32_t create_pixel_shader(const void*, size_t, plat_d3d_pixel_shader** out) override {
        *out = new NullObject<plat_d3d_pixel_shader>;
        return 0;
    }
    uint32_t create_input_layout(const plat_d3d_input_element*, uint32_t, const void*, size_t,
                                 plat_d3d_input_layout** out) override {
        *out = new NullObject<plat_d3d_input_layout>;
        return 0;
    }
    uint32_t create_buffer(const plat_d3d_buffer_desc&, const void*, plat_d3d_buffer** out) override {
        *out = new NullObject<plat_d3d_buffer>;
        return 0;
    }
    void update_buffer(plat_d3d_buffer*, const void*) override {}
    // Nothing below is reached by these benchmarks.
    uint32_t create_texture(const plat_d3d_texture_desc&, const plat_d3d_subresource*, plat_d3d_texture** out) override {
        return *out = nullptr, PLAT_D3D_E_NOTIMPL;
    }
    uint32_t create_rtv(plat_d3d_texture*, uint32_t, uint32_t, plat_d3d_rtv** out) override {
        return *out = nullptr, PLAT_D3D_E_NOTIMPL;
    }
    uint32_t create_dsv(plat_d3d_texture*, uint32_t, uint32_t, plat_d3d_dsv** out) override {
        return *out = nullptr, PLAT_D3D_E_NOTIMPL;
    }
    uint32_t create_srv(plat_d3d_texture*, uint32_t, uint32_t, uint32_t, plat_d3d_srv** out) override {
        return *out = nullptr, PLAT_D3D_E_NOTIMPL;
    }
    uint32_t create_sampler(const plat_d3d_sampler_desc&, plat_d3d_sampler** out) override {
        return *out = nullptr, PLAT_D3D_E_NOTIMPL;
    }
    uint32_t create_buffer_srv(plat_d3d_buffer*, uint32_t, uint32_t, uint32_t, plat_d3d_srv** out) override {
        return *out = nullptr, PLAT_D3D_E_NOTIMPL;
    }
    uint32_t create_blend_state(const plat_d3d_blend_desc&, plat_d3d_blend_state** out) override {
        return *out = nullptr, PLAT_D3D_E_NOTIMPL;
    }
    uint32_t create_depth_state(const plat_d3d_depth_desc&, plat_d3d_depth_state** out) override {
        return *out = nullptr, PLAT_D3D_E_NOTIMPL;
    }
    uint32_t create_raster_state(const plat_d3d_raster_desc&, plat_d3d_raster_state** out) override {
        return *out = nullptr, PLAT_D3D_E_NOTIMPL;
    }
    uint32_t format_support(uint32_t) override { return 0; }
    uint32_t multisample_quality_levels(uint32_t, uint32_t) override { return 0; }
    uint32_t feature_level() override { return 0xb000; }
    bool adapter(plat_d3d_adapter*) override { return false; }
    uint32_t removed_reason() override { return 0; }
    void set_targets(plat_d3d_rtv*, plat_d3d_dsv*) override {}
    void set_viewport(float, float, float, float, float, float) override {}
    void set_scissor(const plat_d3d_rect&) override {}
    void set_blend_state(plat_d3d_blend_state*, const float*, uint32_t) override {}
    void set_depth_state(plat_d3d_depth_state*, uint32_t) override {}
    void set_raster_state(plat_d3d_raster_state*) override {}
    void set_topology(uint32_t) override {}
    void set_input_layout(plat_d3d_input_layout*) override {}
    void set_vertex_shader(plat_d3d_vertex_shader*) override {}
    void set_pixel_shader(plat_d3d_pixel_shader*) override {}
    void set_vs_constants(uint32_t, plat_d3d_buffer*) override {}
    void set_ps_constants(uint32_t, plat_d3d_buffer*) override {}
    void set_ps_views(uint32_t, uint32_t, plat_d3d_srv* const*) override {}
    void set_ps_samplers(uint32_t, uint32_t, plat_d3d_sampler* const*) override {}
    void update_texture(plat_d3d_texture*, uint32_t, const plat_d3d_rect*, const void*, uint32_t) override {}
    void copy_texture(plat_d3d_texture*, plat_d3d_texture*) override {}
    void copy_region(plat_d3d_texture*, uint32_t, uint32_t, plat_d3d_texture*, const plat_d3d_rect&) override {}
    void resolve(plat_d3d_texture*, plat_d3d_texture*, uint32_t) override {}
    void clear_target(plat_d3d_rtv*, const float*) override {}
    void clear_depth(plat_d3d_dsv*, uint32_t, float, uint8_t) override {}
    void draw(uint32_t, uint32_t) override {}
    void draw_indexed(uint32_t, uint32_t, int32_t) override {}
    void draw_indexed_instanced(uint32_t, uint32_t, uint32_t, int32_t, uint32_t) override {}
    void set_vs_views(uint32_t, uint32_t, plat_d3d_srv* const*) override {}
    void set_vertex_buffers(uint32_t, uint32_t, plat_d3d_buffer* const*, const uint32_t*, const uint32_t*) override {}
    void set_index_buffer(plat_d3d_buffer*, uint32_t, uint32_t) override {}
    void* map_buffer(plat_d3d_buffer*, uint32_t) override { return nullptr; }
    void unmap_buffer(plat_d3d_buffer*) override {}
    bool map_read(plat_d3d_texture*, const uint8_t**, uint32_t*) override { return false; }
    void unmap(plat_d3d_texture*) override {}
    void generate_mips(plat_d3d_srv*) override {}
    void flush() override {}
};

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
