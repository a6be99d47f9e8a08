// Per-draw costs of the card roads. On a device that maps host memory and
// ignores every other call: the raw road's draw when it joins the open batch
// and when it opens one (after the previous batch's flush), and the
// shadow-volume detection of a draw. On the host's real device (Windows,
// with a display; skipped elsewhere): draws per second through the processor
// transform road, with the built-in texts the installed compiler refuses
// replaced by plain substitutes (named in the label).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/null_d3d_device.h"
#include "gpu/d3d_device.h"
#include "gpu/draw_roads.h"
#include "gpu/gpu_states.h"
#include "gpu/gpu_surfaces.h"
#include "gpu/hlsl_builtin.h"
#include "gpu/hwvp.h"
#include "gpu/nv2a_state.h"
#include "gpu/raw_batch.h"
#include "gpu/raw_batch_buffers.h"
#include "gpu/raw_format.h"
#include "gpu/shader_cache.h"
#include "gpu/shadow_repair.h"
#include "gpu/sw3d.h"
#include "platform/d3d11_host.h"
#include "platform/memory.h"
#include "runtime/address_space.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"

namespace {

constexpr uint32_t kSurface = 0x00200000u, kVerts = 0x00100000u;

// Buffers keep host memory that map_buffer hands out.
struct HostBuffer final : plat_d3d_buffer {
    std::vector<uint8_t> bytes;
    void release() override { delete this; }
};
struct MappingDevice : bench_d3d::NullDevice {
    uint32_t create_buffer(const plat_d3d_buffer_desc& d, const void* initial, plat_d3d_buffer** out) override {
        auto* b = new HostBuffer;
        b->bytes.resize(d.size);
        if (initial) memcpy(b->bytes.data(), initial, d.size);
        *out = b;
        return 0;
    }
    void* map_buffer(plat_d3d_buffer* b, uint32_t) override { return static_cast<HostBuffer*>(b)->bytes.data(); }
    uint32_t format_support(uint32_t) override {
        return PLAT_D3D_FORMAT_SUPPORT_TEXTURE2D | PLAT_D3D_FORMAT_SUPPORT_IA_VERTEX_BUFFER;
    }
};

MappingDevice s_device;

bool guest_memory() {
    static bool done = false;
    if (done) return true;
    uint8_t* span = plat_span_reserve(uint64_t{8} << 30);
    if (!span || !plat_commit_fixed(span, 64u << 20)) return false;
    g_xbox_mem_offset = reinterpret_cast<uintptr_t>(span);
    g_memory_base = span;
    g_memory_size = 64u << 20;
    return done = true;
}

// A colour target, and 64 vertices of a float position and colour bytes.
void scene() {
    s_gpu.color_offset = kSurface;
    s_gpu.color_pitch = 640 * 4;
    s_gpu.clip_x = s_gpu.clip_y = 0;
    s_gpu.clip_w = 640;
    s_gpu.clip_h = 480;
    s_gpu.surface_format = 0x121;
    s_3d.color_mask = 0x01010101u;
    s_gpu.attr[0] = {kVerts, 2, 3, 16};
    s_gpu.attr[3] = {kVerts + 12, 0, 4, 16};
    for (uint32_t i = 0; i < 64; i++) {
        const float p[3] = {static_cast<float>(i % 8) * 40, static_cast<float>(i / 8) * 40, 0};
        memcpy(vavodo_host(kVerts + 16 * i), p, 12);
        const uint32_t c = 0xFF000000u | i * 0x030201u;
        memcpy(vavodo_host(kVerts + 16 * i + 12), &c, 4);
    }
    s_gpu.prim = 5;
    s_gpu.index_count = 6;
    const uint32_t ix[6] = {0, 1, 8, 8, 1, 9};
    memcpy(s_gpu.index, ix, sizeof ix);
}

std::unique_ptr<hwvp_entry> raw_program() {
    std::unique_ptr<hwvp_entry> e(new hwvp_entry());
    e->state.store(HWVP_COMPILED);
    e->n_inputs = 2;
    e->inputs[0] = 0;
    e->inputs[1] = 3;
    e->n_consts = 4;
    e->bytecode.assign(64, 1);
    e->ring_bytecode.assign(64, 2);
    s_device.create_vertex_shader(nullptr, 0, &e->vs);
    s_device.create_vertex_shader(nullptr, 0, &e->ring_vs);
    return e;
}

bool device_scene() {
    if (!guest_memory()) return false;
    if (g_dev && g_dev != &s_device) gpu_device_reset_for_tests();  // objects of another device
    mk_setenv("VAVODO_HW_PS", "0");
    g_dev = g_ctx = &s_device;
    if (!g_cb_vs) {
        g_cb_vs = gpu_cbuf(16);
        g_cb_ps = gpu_cbuf(GPU_PSC_BYTES);
        g_cb_cl = gpu_cbuf(16);
    }
    scene();
    g_raw_bgra = true;
    return gpu_bind_targets(0) && gpu_set_raster();
}

void RawDrawJoin(benchmark::State& state) {
    if (!device_scene()) return state.SkipWithError("no guest memory");
    auto e = raw_program();
    s_last_chg = 0;
    const uint32_t joined = g_mb_joined;
    for (auto _ : state) benchmark::DoNotOptimize(gpu_batch_raw(e.get()));
    state.counters["joined"] = static_cast<double>(g_mb_joined - joined) / static_cast<double>(state.iterations());
    gpu_mb_flush();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.SetLabel("draws joined into the open batch (a wrap now and then)");
}
BENCHMARK(RawDrawJoin);

void RawDrawOpen(benchmark::State& state) {
    if (!device_scene()) return state.SkipWithError("no guest memory");
    auto e = raw_program();
    s_last_chg = 0;
    for (auto _ : state) {
        gpu_mb_flush();
        benchmark::DoNotOptimize(gpu_batch_raw(e.get()));
    }
    gpu_mb_flush();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.SetLabel("each draw opens a batch (with the flush of the one before)");
}
BENCHMARK(RawDrawOpen);

// 0: stencil off; 1: a volume pass; 2: a shading pass with nothing armed.
void ShadowDetection(benchmark::State& state) {
    s_3d.stencil_test = state.range(0) != 0;
    s_3d.color_mask = state.range(0) == 1 ? 0x01000000u : 0x01010101u;
    s_3d.stencil_zpass = state.range(0) == 1 ? 0x8507 : 0x1E00;
    s_3d.stencil_func = 0x0205;
    for (auto _ : state) {
        g_sh_pending = 0;
        benchmark::DoNotOptimize(shadow_hook());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(ShadowDetection)->Arg(0)->Arg(1)->Arg(2);

// The host's device: a fixed-function quad of 4 vertices per draw through
// the processor transform and the transformed submission.
void ProcessorRoadOnTheDevice(benchmark::State& state) {
#ifndef _WIN32
    return state.SkipWithError("no Direct3D 11 on this system");
#else
    if (!guest_memory()) return state.SkipWithError("no guest memory");
    static int mode = -1;
    static std::string substituted;
    if (mode < 0) {
        gpu_device_reset_for_tests();  // nothing of the do-nothing device may reach the real one
        mk_setenv("VAVODO_SHADER_CACHE", "0");
        mk_setenv("VAVODO_RENDERER", nullptr);
        mk_env_reset_for_tests();
        // Plain texts for the entry points a weak compiler refuses.
        if (d3dcompiler_load())
            for (const hlsl_entry& h : hlsl_entries()) {
                if (!h.mandatory || !gpu_compile(h.name, h.target).empty()) continue;
                if (!strcmp(h.name, "ps_main")) {
                    gpu_builtin_text_override_for_tests(
                        "ps_main",
                        "float4 ps_main(float4 pos : SV_Position, float4 diffuse : COLOR0) : SV_Target { return diffuse; }");
                } else if (!strcmp(h.name, "ps_present")) {
                    gpu_builtin_text_override_for_tests(
                        "ps_present",
                        "Texture2D tx0 : register(t0);\nSamplerState sm0 : register(s0);\n"
                        "float4 ps_present(float4 pos : SV_Position, float2 uv : TEXCOORD0) : SV_Target "
                        "{ return tx0.Sample(sm0, uv); }");
                } else {
                    continue;
                }
                substituted += std::string(substituted.empty() ? "" : ", ") + h.name;
            }
        mode = gpu_on();
    }
    if (mode != 1) return state.SkipWithError("no graphics device (no display?)");
    scene();
    s_3d.exec_mode = 0;
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    memcpy(s_3d.composite, m, sizeof m);
    s_gpu.prim = 8;
    s_gpu.index_count = 4;
    const uint32_t ix[4] = {0, 1, 9, 8};
    memcpy(s_gpu.index, ix, sizeof ix);
    for (auto _ : state) {
        s_last_chg = 0;
        gpu_draw_on_card();
    }
    g_ctx->flush();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.SetLabel(substituted.empty() ? "the product's shaders" : "substituted: " + substituted);
#endif
}
BENCHMARK(ProcessorRoadOnTheDevice)->Unit(benchmark::kMicrosecond);

}  // namespace
