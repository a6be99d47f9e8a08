// The graphics library's six hottest routines as natives against their
// translated bodies, and the checked mode that runs both, at the sizes a
// frame uses: a 2040-dword copy, one constant register, the stream flush
// with formats and addresses dirty, 256 vertices from the streams, 3000
// indices from the streams and 500 indexed vertices of 8 dwords from user
// memory. The argument is the mode (MK_D3D_NATIVE): 0 translated, 1 native,
// 2 checked. Bytes processed are the push-buffer bytes one call writes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>

#include "bench/guest_program.h"
#include "runtime/d3d_natives.h"
#include "runtime/env.h"

namespace {

using namespace d3d;

constexpr uint32_t kStackTop = 0x00FE0000u;
constexpr uint32_t kData = 0x00300000u;  // vertex shader, streams, indices, vertices, the copy's source
constexpr uint32_t kShader = kData, kBuffers = kData + 0x400, kIndices = kData + 0x1000,
                   kVertices = kData + 0x4000, kSource = kData + 0x10000, kConstant = kData + 0x800;
constexpr uint32_t kDirty = 0x0012418C, kStreams = 0x00124628, kOrder = 0x001D8580;

void set_mode(int mode) {
    static const char* const kValues[] = {"0", "1", "2"};
    mk_setenv("MK_D3D_NATIVE", kValues[mode]);
    mk_env_reset_for_tests();
    d3d_natives_reset_for_tests();
}

// A device whose ring never needs make-space within one call, a vertex
// shader of eight attributes from four streams, 3000 indices, 500 vertices
// of 8 dwords planned as one copy run.
void plant() {
    g_esp = kStackTop - 16;
    bench_guest::plant_device_ring(0x400000, 0x400000, 0);
    wr32(kShader + 4, 0);
    for (uint32_t k = 0; k < 16; k++) {
        const uint32_t r = kShader + 0x14 + 16 * k;
        wr32(r, k % 4);
        wr32(r + 4, 4 * k);
        wr32(r + 8, k < 8 ? 0x22 : 2);
    }
    for (uint32_t s = 0; s < 4; s++) {
        wr32(kBuffers + 16 * s + 4, 0x00400000 + 0x10000 * s);
        wr32(kStreams + 12 * s, 32);
        wr32(kStreams + 12 * s + 4, 0);
        wr32(kStreams + 12 * s + 8, kBuffers + 16 * s);
    }
    for (uint32_t i = 0; i < 32; i++) wr8(kOrder + i, static_cast<uint8_t>(i % 16));
    wr32(kDevice + 0x380, kShader);
    for (uint32_t i = 0; i < 3000; i++) wr16(kIndices + 2 * i, static_cast<uint16_t>((i * 7) % 500));
    for (uint32_t i = 0; i < 500 * 8; i++) wr32(kVertices + 4 * i, i);
    for (uint32_t i = 0; i < 2040; i++) wr32(kSource + 4 * i, i * 3);
    for (uint32_t k = 0; k < 4; k++) wr32(kConstant + 4 * k, 0x3F800000 + k);
    wr32(kDevice + 0x778, 8);  // dwords per vertex
    wr32(kDevice + 0x77C, 0);
    wr32(kDevice + 0x784, 8);  // one run of 8 dwords, no skip
    wr32(kDevice + 0x788, 0);
    wr32(kDevice + 0x804, 1);
    wr32(kDirty, 0);
}

// Times `call` in the mode of the benchmark's argument, Put back at the
// ring's start before each call.
void time_calls(benchmark::State& state, const std::function<void()>& call) {
    if (!bench_guest::map_guest_program()) return state.SkipWithError("guest memory");
    plant();
    set_mode(static_cast<int>(state.range(0)));
    uint64_t bytes = 0;
    for (auto _ : state) {
        wr32(kDevice + kPut, bench_guest::kRingStart);
        call();
        bytes += rd32(kDevice + kPut) - bench_guest::kRingStart;
    }
    if (g_esp != kStackTop - 16) state.SkipWithError("guest stack out of balance");
    if (d3dn_bad != 0) state.SkipWithError("the checker found a difference");
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    mk_setenv("MK_D3D_NATIVE", nullptr);
    mk_env_reset_for_tests();
    d3d_natives_reset_for_tests();
}

void push_args(std::initializer_list<uint32_t> args) {
    for (auto it = args.end(); it != args.begin();) vavodo_push32(*--it);
}

void BM_DwordCopy2040(benchmark::State& state) {
    time_calls(state, [] {
        const uint32_t put = rd32(kDevice + kPut);
        push_args({put, kSource, 2040});
        vavodo_call_guest(0x00118110, 0x0011AD53);
        wr32(kDevice + kPut, put + 4 * 2040);
    });
}
BENCHMARK(BM_DwordCopy2040)->Arg(0)->Arg(1)->Arg(2);

void BM_OneConstantRegister(benchmark::State& state) {
    time_calls(state, [] {
        g_ecx = 12;
        g_edx = kConstant;
        vavodo_call_guest(0x00116A40, 0x00012345);
    });
}
BENCHMARK(BM_OneConstantRegister)->Arg(0)->Arg(1)->Arg(2);

void BM_StreamFlushDirty50(benchmark::State& state) {
    time_calls(state, [] {
        wr32(kDirty, 0x50);
        g_ecx = kDevice;
        push_args({0});
        vavodo_call_guest(0x00120370, 0x00118452);
    });
}
BENCHMARK(BM_StreamFlushDirty50)->Arg(0)->Arg(1)->Arg(2);

void BM_Draw256VerticesFromStreams(benchmark::State& state) {
    time_calls(state, [] {
        push_args({5, 0, 256});
        vavodo_call_guest(0x00118440, 0x00012345);
    });
}
BENCHMARK(BM_Draw256VerticesFromStreams)->Arg(0)->Arg(1)->Arg(2);

void BM_Draw3000IndicesFromStreams(benchmark::State& state) {
    time_calls(state, [] {
        push_args({5, 3000, kIndices});
        vavodo_call_guest(0x001184E0, 0x00012345);
    });
}
BENCHMARK(BM_Draw3000IndicesFromStreams)->Arg(0)->Arg(1)->Arg(2);

void BM_Draw500IndexedVerticesOf8DwordsFromUserMemory(benchmark::State& state) {
    time_calls(state, [] {
        push_args({5, 500, kIndices, kVertices, 32});
        vavodo_call_guest(0x00118300, 0x00012345);
    });
}
BENCHMARK(BM_Draw500IndexedVerticesOf8DwordsFromUserMemory)->Arg(0)->Arg(1)->Arg(2);

}  // namespace
