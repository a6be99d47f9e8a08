// The graphics library's push-buffer path and the helper library's vector
// routines: the one-pair writer 0x00114AF0 through the guest call protocol
// against a direct call and a plain host writer; make-space with its fence
// and kick per kick-off block, through the real walk in synchronous and ring
// mode; and the 3D normalisation, four-vector transform and matrix product.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <initializer_list>

#include "bench/guest_span.h"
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

constexpr uint32_t kNotifier = 0x80001000u, kRingStart = 0x80100000u, kFenceRing = 0x00200000u;
constexpr uint32_t kStackTop = 0x00FE0000u, kScratch = 0x00300000u;

bool map_guest() {
    static bool done = false;
    if (done) return true;
    if (!bench_guest::map_guest_memory(true)) return false;
    vavodo_set_table(vavodo_program_table(), vavodo_program_table_count());
    if (!vavodo_dispatch_init()) abort();
    return done = true;
}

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
    for (uint32_t i = 0; i < 0x2C30; i += 4) wr32(kDevice + i, 0);
    wr32(kPushBufferSize, size);
    wr32(kKickOffSize, kick_off);
    wr32(kDevicePointer, kDevice);
    wr32(kDevice + kDoneTimeAddress, kNotifier);
    wr32(kNotifier, 3);
    wr32(kDevice + kGpuRegisters, 0xFD000000);
    wr32(kDevice + kChannelRegisters, 0xFD800000);
    wr32(kDevice + kStateFlags, flags);
    wr32(kDevice + kPushStart, kRingStart);
    wr32(kDevice + kPushEnd, kRingStart + size);
    wr32(kDevice + kPut, kRingStart);
    wr32(kDevice + kLimit, kRingStart + kick_off - 516);
    wr32(kDevice + kNextTime, 5);
    uint32_t records = 2;
    while (records <= (size - 1) / kick_off) records <<= 1;
    wr32(kDevice + kRingMask, records - 1);
    wr32(kDevice + kRing, kFenceRing);
    for (uint32_t i = 0; i < 12 * records; i += 4) wr32(kFenceRing + i, 0);
    wr32(0xFD002210u, 0);
    wr32(0xFD700000u, 8);
    wr32(0xFD700004u, 0x0100);
    wr32(0xFD701000u, 0);
    wr32(0xFD701008u, kNotifier & 0x0FFFFFFF);
    wr32(0xFD800044u, kRingStart & 0x0FFFFFFF);
    wr32(0xFD800040u, kRingStart & 0x0FFFFFFF);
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
    if (!map_guest()) return state.SkipWithError("guest memory");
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
    if (!map_guest()) return state.SkipWithError("guest memory");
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
    if (!map_guest()) return state.SkipWithError("guest memory");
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
    if (!map_guest()) return state.SkipWithError("guest memory");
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

}  // namespace
