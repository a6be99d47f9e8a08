// Per-draw costs of the Direct3D 11 back end on a device that does nothing:
// the state-cache search (last hit, memo, scan), the binders' key building,
// the surface memory check of 640 x 480 and 1707 x 960 surfaces, and the
// stage binding with nothing changed and with one stage changed.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "gpu/d3d_device.h"
#include "gpu/gpu_stages.h"
#include "gpu/gpu_states.h"
#include "gpu/gpu_surfaces.h"
#include "gpu/nv2a_state.h"
#include "gpu/pb_front.h"
#include "gpu/pixel_pipeline.h"
#include "gpu/sw3d.h"
#include "gpu/texture_cache.h"
#include "bench/null_back_end.h"
#include "bench/null_d3d_device.h"
#include "platform/d3d11_host.h"
#include "platform/memory.h"
#include "runtime/address_space.h"
#include "runtime/guest_memory.h"

namespace {

using bench_d3d::NullDevice;

NullDevice s_device;
constexpr uint32_t kSurface = 0x00200000u, kTexture = 0x00800000u;

bool set_up() {
    static bool done = false;
    if (done) return true;
    if (!bench_d3d::start_null_back_end(s_device, kSurface, 16u << 20)) return false;
    return done = true;
}

// Caches of 100 states: a key searched again is the last hit, two keys in
// turn hit the memo, and a cache registered after eight others is scanned.
gstate_cache s_memo_cache, s_scan_cache, s_others[3];
std::vector<std::array<uint64_t, 3>> s_keys;

void fill_caches() {
    if (!s_keys.empty()) return;
    const uint64_t none[3] = {~0ull, ~0ull, ~0ull};
    // The back end's own four first, then the benchmark's: the ninth gets no memo.
    for (gstate_cache* c : {&g_smp_c, &g_ds_c, &g_rs_c, &g_blend_c, &s_memo_cache, &s_others[0], &s_others[1],
                            &s_others[2], &s_scan_cache})
        gstate_find(c, none);
    for (uint64_t k = 0; k < 100; k++) {
        s_keys.push_back({k << 16 | 0x302, k, 0});
        for (gstate_cache* c : {&s_memo_cache, &s_scan_cache}) {
            plat_d3d_blend_state* st = nullptr;
            s_device.create_blend_state({}, &st);
            gstate_store(c, s_keys.back().data(), st);
        }
    }
}

void StateFind(benchmark::State& state) {
    if (!set_up()) return state.SkipWithError("no guest memory");
    fill_caches();
    const int road = static_cast<int>(state.range(0));
    gstate_cache* cache = road == 2 ? &s_scan_cache : &s_memo_cache;
    size_t i = 0;
    for (auto _ : state) {
        const uint64_t* key = s_keys[road == 1 && (i++ & 1) ? 90 : 99].data();
        benchmark::DoNotOptimize(gstate_find(cache, key));
    }
    state.SetLabel(road == 0 ? "last hit" : road == 1 ? "memo" : "scan to entry 100");
}
BENCHMARK(StateFind)->Arg(0)->Arg(1)->Arg(2);

void BinderKeys(benchmark::State& state) {
    s_gpu.blend_enable = 1;
    s_gpu.blend_src = 0x302;
    s_gpu.blend_dst = 0x303;
    s_3d.color_mask = 0x01010101u;
    s_3d.depth_test = s_3d.stencil_test = 1;
    s_3d.cull_enable = 1;
    s_3d.cull_face = 0x405;
    uint64_t k[3];
    for (auto _ : state) {
        gpu_blend_key(0, k);
        benchmark::DoNotOptimize(k);
        gpu_depth_key(1, k);
        benchmark::DoNotOptimize(k);
        gpu_raster_key(k);
        benchmark::DoNotOptimize(k);
    }
}
BENCHMARK(BinderKeys);

// The memory check of a surface whose memory did not change (the common case).
void SurfaceSync(benchmark::State& state) {
    if (!set_up()) return state.SkipWithError("no guest memory");
    const float factor = state.range(0) ? 2.6666667f : 1.0f;
    gsurf_free_all();
    g_rsx = factor;
    g_rsy = factor > 1 ? 2.0f : 1.0f;
    gsurf* s = gsurf_get(kSurface, 640, 480, 0);
    if (!s) return state.SkipWithError("no surface");
    s->up_pitch = 2560;
    uint32_t run = 1;
    for (auto _ : state) {
        g_pb_runs.store(++run);
        g_present_n++;
        gsurf_sync_from_mem(s);
    }
    state.SetLabel(std::to_string(s->tw) + " x " + std::to_string(s->th));
    g_rsx = g_rsy = 1;
}
BENCHMARK(SurfaceSync)->Arg(0)->Arg(1);

void BindStages(benchmark::State& state) {
    if (!set_up()) return state.SkipWithError("no guest memory");
    for (int k = 0; k < 4; k++) {
        sw_stage& s = s_stage[k];
        s.tex = {kTexture + 0x10000u * k, 64, 64, 0, 0x06, 1, 1, 1};
        s.enabled = 1;
        s.normalised = 1;
        s.bilinear = 1;
        s.mode = 1;
        s_tex_used[k] = 1;
    }
    gpu_bind_stages();
    const bool change = state.range(0) != 0;
    uint32_t n = 0;
    for (auto _ : state) {
        if (change) s_stage[2].tex.address = kTexture + 0x100000u * (++n & 1);
        gpu_bind_stages();
    }
    state.SetLabel(change ? "one stage changed" : "nothing changed");
}
BENCHMARK(BindStages)->Arg(0)->Arg(1);

}  // namespace
