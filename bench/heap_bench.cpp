// The process heap's translated routines: small-block allocation and free in
// steady state (16 to 512 bytes), and a best-fit search over a list 0 of
// 1,000 free blocks. The heap lives in caller-given memory with a commit
// routine, so no kernel service is reached, and takes no lock (flag 0x1).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/memory.h"
#include "runtime/program/program_table.h"
#include "runtime/vavodo.h"

namespace {

struct GuestWindow {
    static constexpr uint64_t kSpan = uint64_t{8} << 30;
    static constexpr uint32_t kBytes = 0x03000000;
    static constexpr uint32_t kParameters = 0x00FF0000, kHeap = 0x01000000, kHeapBytes = 0x01800000;
    static constexpr uint32_t kStackTop = 0x00FE0000;
    uint8_t* span = nullptr;
    uint32_t heap = 0;
    GuestWindow() {
        span = plat_span_reserve(kSpan);
        if (!span || !plat_commit_fixed(span, kBytes)) {
            fprintf(stderr, "guest window: error %lu\n", plat_last_error());
            abort();
        }
        g_xbox_mem_offset = reinterpret_cast<uintptr_t>(span);
        g_esp = kStackTop - 16;
        vavodo_bind_program();
        if (!vavodo_dispatch_init()) abort();
        wr32(kParameters, 48);
        wr32(kParameters + 0x1C, kHeapBytes);  // initial commit
        wr32(kParameters + 0x20, kHeapBytes);  // initial reserve
        wr32(kParameters + 0x24, 0x00011000);  // a commit routine, never needed
        vavodo_call_args(sub_000FC8AE, 0x00012345, {0x1, kHeap, 0, 0, 0, kParameters});
        heap = g_eax;
        if (heap != kHeap) abort();
    }
    ~GuestWindow() {
        vavodo_set_table(nullptr, 0);
        plat_unmap_fixed(span, kBytes);
        plat_span_release(span, kSpan);
        g_xbox_mem_offset = 0;
    }
    uint32_t allocate(uint32_t bytes) {
        vavodo_call_args(sub_000FCCD2, 0x00012345, {heap, 0, bytes});
        return g_eax;
    }
    void release(uint32_t p) { vavodo_call_args(sub_000FD489, 0x00012345, {heap, 0, p}); }
};

void BM_SmallAllocateFree(benchmark::State& state) {
    GuestWindow w;
    uint32_t seed = 12345;
    const auto next_size = [&] { return 16 + (seed = seed * 1664525u + 1013904223u) % 497; };
    std::vector<uint32_t> ring(256);
    for (uint32_t& p : ring) p = w.allocate(next_size());
    size_t i = 0;
    for (auto _ : state) {
        w.release(ring[i]);
        ring[i] = w.allocate(next_size());
        i = (i + 1) & 255;
    }
    if (g_esp != GuestWindow::kStackTop - 16) state.SkipWithError("guest stack out of balance");
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_SmallAllocateFree);

void BM_BestFitInListZero(benchmark::State& state) {
    GuestWindow w;
    // 1,000 free blocks of 128 granules and more, each between busy ones.
    std::vector<uint32_t> blocks;
    for (uint32_t k = 0; k < 1000; k++) {
        blocks.push_back(w.allocate((128 + 2 * k) * 16 - 16));
        w.allocate(16);
    }
    for (uint32_t p : blocks) w.release(p);
    for (auto _ : state) {
        const uint32_t p = w.allocate((128 + 1000) * 16 - 16);  // the middle of the list
        w.release(p);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BestFitInListZero);

}  // namespace
