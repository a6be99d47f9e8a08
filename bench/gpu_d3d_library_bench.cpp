// The graphics library's push-buffer path and the helper library's vector
// routines: the one-pair writer 0x00114AF0 through the guest call protocol
// against a direct call and a plain host writer; make-space with its fence
// and kick per kick-off block, through the real walk in synchronous and ring
// mode; the 3D normalisation, four-vector transform and matrix product; and
// the deferred state flush of a lit, textured fixed-function state (every
// group, and the usual stage words only) with the two-stage combiner
// compile.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <initializer_list>

#include "bench/d3d_flush_tables.h"
#include "bench/guest_program.h"
#include "gpu/nv2a_exec.h"
#include "gpu/nv2a_state.h"
#include "gpu/pb_front.h"
#include "guest/d3d/d3d_device.h"
#include "platform/memory.h"
#include "runtime/address_space.h"
#include "runtime/contiguous_memory.h"
#include "runtime/env.h"
#include "runtime/program/program_table.h"

namespace {

using namespace d3d;

using bench_guest::kNotifier;
using bench_guest::map_guest_program;
using bench_guest::plant_flush_tables;

constexpr uint32_t kStackTop = 0x00FE0000u, kScratch = 0x00300000u;

// A created device with a ring of `size` bytes, DMA object 8 based at the
// completion word; `exec` runs the methods (else the walk only moves get).
void create_device(uint32_t size, uint32_t kick_off, bool exec, bool sync, uint32_t flags = 0) {
    mk_setenv("VAVODO_PB_EXEC", exec ? "1" : nullptr);
    mk_setenv("VAVODO_PB_NO_RAW", nullptr);
    mk_setenv("VAVODO_NO_FPS_LOG", "1");
    mk_setenv("VAVODO_GPU_SYNC", sync ? "1" : nullptr);
    mk_env_reset_for_tests();
    pb_front_reset_for_tests();
    nv2a_state_reset_for_tests();
    xbox_ContiguousSetAllocatedBytes(0x00800000);
    g_esp = kStackTop - 16;
    bench_guest::plant_device_ring(size, kick_off, flags);
    wr32(0xFD002210u, 0);
    wr32(0xFD700000u, 8);
    wr32(0xFD700004u, 0x0100);
    wr32(0xFD701000u, 0);
    wr32(0xFD701008u, kNotifier & 0x0FFFFFFF);
}

void finish(benchmark::State& state) {
    if (g_esp != kStackTop - 16) state.SkipWithError("guest stack out of balance");
    pb_front_reset_for_tests();
}

// The no-GPU mode completes every stamp at the kick: the pair's cost with
// make-space amortised, no walk.
// `call` runs the pair routine on the pair in ecx/edx.
template <class Call>
void time_pairs(benchmark::State& state, Call call) {
    if (!map_guest_program()) return state.SkipWithError("guest memory");
    create_device(0x80000, 0x8000, false, true, kNoGpu);
    uint32_t v = 0;
    for (auto _ : state) {
        g_ecx = 0x00040308;
        g_edx = v++;
        call();
    }
    finish(state);
    state.SetItemsProcessed(state.iterations());
}
void BM_PairThroughGuestCall(benchmark::State& state) {
    time_pairs(state, [] { vavodo_call_guest(0x00114AF0, 0x00012345); });
}
BENCHMARK(BM_PairThroughGuestCall);

void BM_PairDirectCall(benchmark::State& state) {
    time_pairs(state, [] { vavodo_call(sub_00114AF0, 0x00012345); });
}
BENCHMARK(BM_PairDirectCall);

// The same two stores as plain host code (make-space through the guest).
void BM_PairPlainHost(benchmark::State& state) {
    if (!map_guest_program()) return state.SkipWithError("guest memory");
    create_device(0x80000, 0x8000, false, true, kNoGpu);
    uint32_t v = 0;
    for (auto _ : state) {
        uint32_t put = rd32(kDevice + kPut);
        if (put + 8 >= rd32(kDevice + kLimit)) {
            vavodo_call(sub_0011ABA0, 0x00012345);
            put = rd32(kDevice + kPut);
        }
        wr32(put, 0x00040308);
        wr32(put + 4, v++);
        wr32(kDevice + kPut, put + 8);
    }
    finish(state);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PairPlainHost);

// One kick-off block of pairs written by the host, then make-space (fence
// and kick) through the guest protocol, the real walk executing it.
void make_space_per_block(benchmark::State& state, bool sync) {
    if (!map_guest_program()) return state.SkipWithError("guest memory");
    const uint32_t kick_off = static_cast<uint32_t>(state.range(0));
    create_device(0x80000, kick_off, true, sync);
    uint32_t v = 0;
    for (auto _ : state) {
        const uint32_t put = rd32(kDevice + kPut), limit = rd32(kDevice + kLimit);
        uint32_t at = put;
        for (; at + 8 < limit; at += 8) {
            wr32(at, 0x00040308);
            wr32(at + 4, v++);
        }
        wr32(kDevice + kPut, at);
        const uint32_t kick = rd32(kKickOffSize);
        vavodo_push32(kick);
        vavodo_push32(kick >> 1);
        vavodo_call_guest(0x0011AA20, 0x00012345);
    }
    while (!xbox_PbRingEmpty()) xbox_PbWaitProgress(1);
    finish(state);
    state.SetBytesProcessed(state.iterations() * kick_off);
}
void BM_MakeSpaceFenceKickSync(benchmark::State& state) { make_space_per_block(state, true); }
void BM_MakeSpaceFenceKickRing(benchmark::State& state) { make_space_per_block(state, false); }
BENCHMARK(BM_MakeSpaceFenceKickSync)->Arg(0x800)->Arg(0x8000);
BENCHMARK(BM_MakeSpaceFenceKickRing)->Arg(0x800)->Arg(0x8000);

void setup_vectors() {
    wrf(0x001850F4, -1e-5f);
    wrf(0x0017AFE4, 1e-5f);
    wrf(0x001850F8, 1e-12f);
    wrf(0x0018AC38, 1.0f);
    for (uint32_t k = 0; k < 16; k++) {
        wrf(kScratch + 0x100 + 4 * k, 0.25f + 0.125f * static_cast<float>(k));
        wrf(kScratch + 0x200 + 4 * k, 1.5f - 0.0625f * static_cast<float>(k));
    }
    g_esp = kStackTop - 16;
}

// One call of a vector routine on the scratch vectors, `args` pushed in
// order; `before` runs ahead of each call.
template <class Before>
void time_vector_routine(benchmark::State& state, uint32_t routine, std::initializer_list<uint32_t> args,
                         Before before) {
    if (!map_guest_program()) return state.SkipWithError("guest memory");
    setup_vectors();
    for (auto _ : state) {
        before();
        for (uint32_t a : args) vavodo_push32(a);
        vavodo_call_guest(routine, 0x00012345);
    }
    finish(state);
    state.SetItemsProcessed(state.iterations());
}

void BM_Normalise3D(benchmark::State& state) {
    float x = 1.0f;
    time_vector_routine(state, 0x000FF0C2, {kScratch, kScratch + 0x40}, [&x] {
        wrf(kScratch, x), wrf(kScratch + 4, 2.0f), wrf(kScratch + 8, -3.0f);
        x += 0.001f;
    });
}
BENCHMARK(BM_Normalise3D);

void BM_Transform4D(benchmark::State& state) {
    time_vector_routine(state, 0x000FF200, {kScratch + 0x100, kScratch, kScratch + 0x40}, [] {});
}
BENCHMARK(BM_Transform4D);

void BM_MatrixProduct(benchmark::State& state) {
    time_vector_routine(state, 0x000FF246, {kScratch + 0x200, kScratch + 0x100, kScratch + 0x300}, [] {});
}
BENCHMARK(BM_MatrixProduct);

// --- the deferred state flush ---------------------------------------------------------------

constexpr uint32_t kStageSlots = 0x00124190, kStateSlots = 0x00124390, kDirty = 0x0012418C;
constexpr uint32_t kLights = 0x00310000;

void stage_state(uint32_t s, uint32_t i, uint32_t v) { wr32(kStageSlots + 4 * (32 * s + i), v); }
void render_state(uint32_t n, uint32_t v) { wr32(kStateSlots + 4 * n, v); }

// A lit, textured fixed-function state: the vertex format through
// SetVertexShader; lighting with a directional and a point light, fog,
// points; stage 0 texture x diffuse and stage 1 texture x current, both
// with textures; world, view and viewport projection.
void fixed_function_state() {
    create_device(0x80000, 0x8000, false, true, kNoGpu);
    plant_flush_tables();
    for (uint32_t i = 0; i < 4 * 32; i++) wr32(kStageSlots + 4 * i, 0);
    for (uint32_t n = 0; n < 166; n++) wr32(kStateSlots + 4 * n, 0);
    vavodo_push32(0x152);
    vavodo_call_guest(0x00117020, 0x00012345);
    render_state(102, 1);
    render_state(92, 1);
    render_state(93, 3);
    wrf(kStateSlots + 4 * 94, 10.0f);
    wrf(kStateSlots + 4 * 95, 110.0f);
    wrf(kStateSlots + 4 * 116, 4.0f);
    wrf(kStateSlots + 4 * 117, 1.0f);
    wrf(kStateSlots + 4 * 123, 64.0f);
    wrf(kDevice + 0x520, 1.0f);
    for (uint32_t s = 0; s < 2; s++) {
        stage_state(s, 12, 4);  // modulate
        stage_state(s, 14, 2);  // texture
        stage_state(s, 15, s == 0 ? 0 : 1);  // diffuse, then current
        stage_state(s, 16, 4);
        stage_state(s, 18, 2);
        stage_state(s, 19, s == 0 ? 0 : 1);
        stage_state(s, 0, 1);
        stage_state(s, 1, 1);
        stage_state(s, 3, 2);
        stage_state(s, 4, 2);
        stage_state(s, 5, 1);
        wr32(kDevice + 0xB38 + 4 * s, 0x00320000 + 0x100 * s);
        wr32(kDevice + 0x0C + 4 * s, 0x20);
    }
    stage_state(2, 12, 1);  // disable: the chain ends
    for (uint32_t s = 2; s < 4; s++) wr32(kDevice + 0x0C + 4 * s, 0x80000000u);
    for (uint32_t k = 0; k < 17; k++) wrf(kDevice + 0xAB0 + 4 * k, 0.25f + 0.0625f * static_cast<float>(k));
    for (uint32_t k = 0; k < 16; k++) {
        const float diagonal = k % 5 == 0 ? 1.0f : 0.0f;
        wrf(kDevice + 0x810 + 4 * k, k >= 12 && k < 15 ? 2.0f : diagonal);
        wrf(kDevice + 0x990 + 4 * k, diagonal * 1.5f);
        wrf(kDevice + 0x530 + 4 * k, diagonal * 0.5f);
    }
    for (uint32_t i = 0; i < 0x200; i += 4) wr32(kLights + i, 0);
    wr32(kLights, 3);
    wrf(kLights + 0x74, 1.0f);
    wr32(kLights + 0x8C, kLights + 0x100);
    wr32(kLights + 0x100, 1);
    wrf(kLights + 0x100 + 0x4C, 100.0f);
    wrf(kLights + 0x100 + 0x34, 4.0f);
    wr32(kDevice + 0x398, kLights);
}

// One flush of dirty word `dirty` per iteration, as a draw reaches it; the
// push buffer wraps through make-space (no-GPU mode completes its fences).
void time_flush(benchmark::State& state, uint32_t dirty) {
    if (!map_guest_program()) return state.SkipWithError("guest memory");
    fixed_function_state();
    for (auto _ : state) {
        wr32(kDirty, dirty);
        vavodo_call_guest(0x001202F0, 0x00012345);
    }
    if (rd32(kDirty) != (dirty & 0xC0000070)) state.SkipWithError("the flush left dirty bits");
    finish(state);
    state.SetItemsProcessed(state.iterations());
}
void BM_FlushEveryGroup(benchmark::State& state) { time_flush(state, 0x7F7F); }
void BM_FlushStageWords(benchmark::State& state) { time_flush(state, 0x4F); }
BENCHMARK(BM_FlushEveryGroup);
BENCHMARK(BM_FlushStageWords);

// The combiner set-up of the two modulating stages alone.
void BM_CombinerCompileTwoStages(benchmark::State& state) {
    if (!map_guest_program()) return state.SkipWithError("guest memory");
    fixed_function_state();
    for (auto _ : state) {
        vavodo_push32(0x800);
        vavodo_push32(kDevice);
        vavodo_call_guest(0x00122790, 0x00012345);
    }
    // The last program: the combiner count, then 36 words.
    const uint32_t at = rd32(kDevice + kPut) - 4 * 38;
    if (rd32(at) != 0x00041E60 || rd32(at + 4) != 2) state.SkipWithError("not a two-stage program");
    finish(state);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CombinerCompileTwoStages);

}  // namespace
