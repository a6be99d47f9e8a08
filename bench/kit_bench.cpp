// The translation kit's helpers against their plain host forms: a virtual
// call of a trivial routine, a 1 MB sum and fill through rd32/wr32, rep movs
// of 4 KB against memcpy, and a frame's prologue and epilogue.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/barrier.h"
#include "bench/guest_window.h"
#include "runtime/vavodo.h"

namespace {

void fn_trivial() {
    g_eax = 1;
    vavodo_ret();
}

const vavodo_entry kTable[] = {{0x000FB71D, 0, fn_trivial}};

// 4 MB of committed guest memory from 0x01000000: data, copies, a vtable and
// the stack.
struct GuestWindow {
    static constexpr uint32_t kBase = 0x01000000, kBytes = 4u << 20;
    static constexpr uint32_t kData = 0x01000000, kCopySrc = 0x01100000, kCopyDst = 0x01101000;
    static constexpr uint32_t kObject = 0x01180000, kVtable = 0x01180100, kStackTop = 0x01300000;
    bench_guest::GuestWindowMemory memory{kBase, kBytes};
    GuestWindow() {
        g_esp = kStackTop - 16;
        vavodo_set_table(kTable, 1);
        if (!vavodo_dispatch_init()) abort();
        wr32(kObject, kVtable);
        wr32(kVtable + 8, 0x000FB71D);
    }
    ~GuestWindow() {
        vavodo_set_table(nullptr, 0);
    }
};

void BM_VcallTrivial(benchmark::State& state) {
    GuestWindow w;
    for (auto _ : state) vavodo_vcall(GuestWindow::kObject, 8, 0x00020000);
    if (g_esp != GuestWindow::kStackTop - 16) state.SkipWithError("guest stack out of balance");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VcallTrivial);

struct HostBase {
    virtual ~HostBase() = default;
    virtual int trivial() = 0;
};
struct HostDerived : HostBase {
    int trivial() override { return 1; }
};
// A second class: with one, the call has one possible target (the classes
// are this file's own) and GCC resolves it and inlines the body.
struct HostOther : HostBase {
    int trivial() override { return 2; }
};

// The floor: a host virtual call that the compiler cannot resolve.
void BM_HostVirtualCall(benchmark::State& state) {
    HostDerived d;
    HostOther other;
    HostBase* p = &other;
    bench_barrier::keep(p);  // an object of each class is in reach: two targets
    p = &d;
    for (auto _ : state) {
        bench_barrier::forget(p);
        bench_barrier::keep(p->trivial());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HostVirtualCall);

const uint32_t kMegabyte = 1u << 20;

void BM_GuestSum1MB(benchmark::State& state) {
    GuestWindow w;
    for (auto _ : state) {
        uint32_t sum = 0;
        for (uint32_t a = GuestWindow::kData; a < GuestWindow::kData + kMegabyte; a += 4) sum += rd32(a);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kMegabyte);
}
BENCHMARK(BM_GuestSum1MB);

void BM_HostSum1MB(benchmark::State& state) {
    std::vector<uint32_t> data(kMegabyte / 4);
    for (auto _ : state) {
        benchmark::DoNotOptimize(data.data());
        uint32_t sum = 0;
        for (uint32_t v : data) sum += v;
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kMegabyte);
}
BENCHMARK(BM_HostSum1MB);

void BM_GuestFill1MB(benchmark::State& state) {
    GuestWindow w;
    uint32_t v = 0;
    for (auto _ : state) {
        for (uint32_t a = GuestWindow::kData; a < GuestWindow::kData + kMegabyte; a += 4) wr32(a, v);
        v++;
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kMegabyte);
}
BENCHMARK(BM_GuestFill1MB);

void BM_HostFill1MB(benchmark::State& state) {
    std::vector<uint32_t> data(kMegabyte / 4);
    uint32_t v = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(data.data());
        for (uint32_t& x : data) x = v;
        v++;
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kMegabyte);
}
BENCHMARK(BM_HostFill1MB);

void BM_RepMovs4KB(benchmark::State& state) {
    GuestWindow w;
    for (auto _ : state) {
        g_esi = GuestWindow::kCopySrc;
        g_edi = GuestWindow::kCopyDst;
        g_ecx = 1024;
        vavodo_rep_movs(4);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 4096);
}
BENCHMARK(BM_RepMovs4KB);

void BM_Memcpy4KB(benchmark::State& state) {
    std::vector<uint8_t> src(4096), dst(4096);
    for (auto _ : state) {
        benchmark::DoNotOptimize(src.data());
        std::memcpy(dst.data(), src.data(), 4096);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 4096);
}
BENCHMARK(BM_Memcpy4KB);

void BM_FrameEnterLeave(benchmark::State& state) {
    GuestWindow w;
    vavodo_frame f;
    f.saves[0] = VAVODO_SAVE_ESI;
    f.saves[1] = VAVODO_SAVE_EDI;
    f.saves[2] = VAVODO_SAVE_END;
    f.local_bytes = 0x48;
    f.align16 = 1;
    for (auto _ : state) {
        vavodo_push32(0x00020000);  // the return address the leave removes
        vavodo_frame_enter(&f);
        benchmark::DoNotOptimize(f.locals);
        vavodo_frame_leave(&f, 0);
    }
    if (g_esp != GuestWindow::kStackTop - 16) state.SkipWithError("guest stack out of balance");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FrameEnterLeave);

}  // namespace
