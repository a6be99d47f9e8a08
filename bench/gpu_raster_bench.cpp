// Software rasteriser throughput on a fixed scene (640 x 480, 32-bit colour,
// depth tested, 1500 random triangles of mixed sizes): triangles and shaded
// pixels per second with the render thread alone (threads:1), with one raster
// worker (threads:2), with three (threads:4) and with a worker per remaining
// processor (threads:all).
// The play frame's two full-screen quads on the render thread: one of one
// colour blended over the screen, one stencil-tested over a stencil of 0s
// (with the flat colour road on and off).
// Also the processor vertex transform of 60000 vertices by thread count.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <random>
#include <thread>
#include <vector>

#include "gpu/nv2a_exec.h"
#include "gpu/nv2a_state.h"
#include "gpu/sw3d.h"
#include "platform/memory.h"
#include "runtime/address_space.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"

namespace {

constexpr uint64_t kSpan = uint64_t{8} << 30;
constexpr uint32_t kSurface = 0x80200000u, kVerts = 0x80A00000u;
constexpr uint32_t kW = 640, kH = 480;

bool map_guest() {
    static bool done = false;
    if (done) return true;
    uint8_t* span = plat_span_reserve(kSpan);
    if (!span || !plat_commit_fixed(span, 64u << 20) || !plat_commit_fixed(span + XBOX_CONTIG_VA, 64u << 20)) return false;
    g_xbox_mem_offset = reinterpret_cast<uintptr_t>(span);
    g_memory_base = span;
    g_memory_size = 64u << 20;
    g_contig_memory = span + XBOX_CONTIG_VA;
    return done = true;
}

std::vector<std::array<sw_vert, 3>>& scene() {
    static std::vector<std::array<sw_vert, 3>> tris;
    if (!tris.empty()) return tris;
    std::mt19937 rng(2024);
    std::uniform_real_distribution<float> x(0, kW), y(0, kH), z(0, 16000000.0f), c(0, 1), size(0, 1);
    for (int n = 0; n < 1500; n++) {
        std::array<sw_vert, 3> t{};
        const float cx = x(rng), cy = y(rng), s = size(rng) < 0.9f ? 24.0f : 160.0f;  // mostly small, some large
        for (auto& v : t) {
            v.f[0] = cx + s * (c(rng) - 0.5f) * 2;
            v.f[1] = cy + s * (c(rng) - 0.5f) * 2;
            v.f[2] = z(rng);
            v.f[3] = 1.0f;
            for (int k = 4; k < 8; k++) v.f[k] = c(rng);
        }
        tris.push_back(t);
    }
    return tris;
}

void setup_state() {
    nv2a_state_reset_for_tests();
    sw3d_reset_for_tests();
    s_gpu.color_offset = kSurface;
    s_gpu.color_pitch = kW * 4;
    s_gpu.clip_w = kW;
    s_gpu.clip_h = kH;
    s_3d.color_mask = 0x01010101u;
    s_3d.depth_test = 1;
    s_3d.depth_write = 1;
    s_3d.depth_func = 0x203;
    s_cb_scratch[0] = 0xFFFFFF00u;
    for (int i = 0; i < 8; i++) s_attr_need[i] = 1;
    s_surface_ok = surface_begin_batch(g_xbox_mem_offset);
}

int threads_for(int64_t arg) {
    const int all = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    return arg > 0 ? static_cast<int>(arg) : std::min(all, 9);
}

void BM_Raster(benchmark::State& state) {
    if (!map_guest()) {
        state.SkipWithError("guest memory");
        return;
    }
    setup_state();
    const int threads = threads_for(state.range(0));
    sw3d_rt_set_workers_for_tests(threads - 1, 0.0);
    const auto& tris = scene();
    // Shaded pixels of one frame, counted once on the single-band road.
    sw3d_zbuf_clear();
    const uint64_t before = s_st_inside;
    for (const auto& t : tris) sw3d_tri_raster(t[0], t[1], t[2], 1, 0);
    const uint64_t pixels = s_st_inside - before;
    for (auto _ : state) {
        sw3d_zbuf_clear();
        sw3d_jobs_begin();
        for (const auto& t : tris) sw3d_tri(t[0], t[1], t[2]);
        sw3d_jobs_dispatch();
        benchmark::ClobberMemory();
    }
    state.counters["threads"] = threads;
    state.counters["triangles_per_s"] =
        benchmark::Counter(double(tris.size()) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["pixels_per_s"] = benchmark::Counter(double(pixels) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Raster)->Arg(1)->Arg(2)->Arg(4)->Arg(0)->ArgName("threads(0=all)")->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ScreenQuads(benchmark::State& state) {
    if (!map_guest()) {
        state.SkipWithError("guest memory");
        return;
    }
    setup_state();
    sw3d_rt_set_workers_for_tests(0, 0.0);
    sw3d_flat_shading_for_tests(state.range(0) != 0);
    s_3d.depth_func = 0x207;  // always, without writes
    s_3d.depth_write = 0;
    s_gpu.blend_enable = 1;
    s_gpu.blend_dst = 0x303;
    s_3d.blend_eq = 0x8006;
    sw3d_zbuf_clear();
    sw3d_sbuf_clear();
    // Corners (x, y, colour): a transparent black quad, and a quad whose
    // corners differ in colour.
    auto corner = [](float x, float y, float c) {
        sw_vert v{};
        v.f[0] = x, v.f[1] = y, v.f[2] = 1.0f, v.f[3] = 1.0f;
        for (int k = 4; k < 8; k++) v.f[k] = c;
        return v;
    };
    const sw_vert flat[4] = {corner(0, 0, 0), corner(0, kH, 0), corner(kW, 0, 0), corner(kW, kH, 0)};
    const sw_vert shade[4] = {corner(0, 0, 0.125f), corner(0, kH, 0.125f), corner(kW, 0, 0.25f), corner(kW, kH, 0)};
    for (auto _ : state) {
        s_3d.stencil_test = 0;
        s_gpu.blend_src = 0x302;
        sw3d_tri_raster(flat[0], flat[1], flat[2], 1, 0);
        sw3d_tri_raster(flat[2], flat[1], flat[3], 1, 0);
        s_3d.stencil_test = 1;
        s_3d.stencil_func = 0x205;  // not equal to 0: every sample fails, zeroed
        s_3d.stencil_ref = 0;
        s_3d.stencil_func_mask = s_3d.stencil_write_mask = 0xFF;
        s_3d.stencil_fail = s_3d.stencil_zfail = s_3d.stencil_zpass = 0;
        s_gpu.blend_src = 0x305;
        sw3d_tri_raster(shade[0], shade[1], shade[2], 1, 0);
        sw3d_tri_raster(shade[2], shade[1], shade[3], 1, 0);
        benchmark::ClobberMemory();
    }
    sw3d_flat_shading_for_tests(true);
    state.counters["pixels_per_s"] =
        benchmark::Counter(2.0 * kW * kH * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScreenQuads)->Arg(0)->Arg(1)->ArgName("flat")->Unit(benchmark::kMillisecond);

void BM_VertexTransform(benchmark::State& state) {
    if (!map_guest()) {
        state.SkipWithError("guest memory");
        return;
    }
    setup_state();
    const int threads = threads_for(state.range(0));
    gpu_vx_set_workers_for_tests(threads - 1);
    constexpr uint32_t n = 60000;
    for (int i = 0; i < 16; i++) s_3d.composite[i] = (i % 5 == 0) ? 1.5f : 0.25f;
    s_gpu.attr[0] = {kVerts, 2, 3, 16};
    s_gpu.attr[3] = {kVerts + 12, 0, 4, 16};
    for (uint32_t i = 0; i < n; i++) {
        wrf(kVerts + 16 * i, float(i % 640));
        wrf(kVerts + 16 * i + 4, float(i % 480));
        wrf(kVerts + 16 * i + 8, float(i));
        wr32(kVerts + 16 * i + 12, i * 2654435761u);
    }
    for (auto _ : state) {
        gpu_slots_begin_draw();
        uint32_t count = 0;
        for (uint32_t i = 0; i + 2 < n; i += 3) gpu_tri(i, i + 1, i + 2, &count);
        gpu_transform_all(count);
        benchmark::DoNotOptimize(g_verts[0]);
    }
    state.counters["threads"] = threads;
    state.counters["vertices_per_s"] = benchmark::Counter(double(n) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VertexTransform)->Arg(1)->Arg(2)->Arg(0)->ArgName("threads(0=all)")->UseRealTime()->Unit(benchmark::kMillisecond);

// The transform alone (the draw's slot table built once), by draw size and
// thread count: where sharing a draw with the vertex workers starts to gain.
void BM_VertexTransformSweep(benchmark::State& state) {
    if (!map_guest()) {
        state.SkipWithError("guest memory");
        return;
    }
    setup_state();
    const uint32_t n = static_cast<uint32_t>(state.range(0));
    const int threads = static_cast<int>(state.range(1));
    gpu_vx_set_workers_for_tests(threads - 1);
    for (int i = 0; i < 16; i++) s_3d.composite[i] = (i % 5 == 0) ? 1.5f : 0.25f;
    s_gpu.attr[0] = {kVerts, 2, 3, 16};
    s_gpu.attr[3] = {kVerts + 12, 0, 4, 16};
    for (uint32_t i = 0; i < n; i++) {
        wrf(kVerts + 16 * i, float(i % 640));
        wrf(kVerts + 16 * i + 4, float(i % 480));
        wrf(kVerts + 16 * i + 8, float(i));
        wr32(kVerts + 16 * i + 12, i * 2654435761u);
    }
    gpu_slots_begin_draw();
    uint32_t count = 0;
    for (uint32_t i = 0; i + 2 < n; i += 3) gpu_tri(i, i + 1, i + 2, &count);
    for (auto _ : state) {
        gpu_transform_all(count);
        benchmark::DoNotOptimize(g_verts[0]);
    }
    state.counters["shared"] = g_vx_last_shared != 0;
    state.counters["vertices_per_s"] =
        benchmark::Counter(double(count) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VertexTransformSweep)
    ->ArgNames({"vertices", "threads"})
    ->ArgsProduct({{96, 192, 384, 768, 1536, 6144, 60000}, {1, 2, 4}})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
