// Indirect-call dispatch: a flat-table lookup (hit and miss) against a plain
// array load, and a whole indirect call of a trivial guest function.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/memory.h"
#include "runtime/dispatch.h"

namespace {

void fn_trivial() {
    g_eax = 1;
    vavodo_ret();
}

const vavodo_entry kTable[] = {
    {0x00012000, 0, fn_trivial},
    {0x0004F000, 0, fn_trivial},
    {0x000FB71D, 0, fn_trivial},
    {0x008F0E91, 0, fn_trivial},
};

// Guest addresses the lookups cycle through, so the loop is not one address.
std::vector<uint32_t> addresses(uint32_t first, uint32_t step) {
    std::vector<uint32_t> v(1024);
    for (uint32_t i = 0; i < v.size(); i++) v[i] = first + i * step;
    return v;
}

struct FlatTable {
    FlatTable() {
        vavodo_set_table(kTable, sizeof kTable / sizeof kTable[0]);
        if (!vavodo_dispatch_init()) {
            fprintf(stderr, "flat table allocation failed\n");
            abort();
        }
    }
    ~FlatTable() { vavodo_set_table(nullptr, 0); }
};

void BM_FlatLookupHit(benchmark::State& state) {
    FlatTable table;
    const uint32_t hits[4] = {0x00012000, 0x0004F000, 0x000FB71D, 0x008F0E91};
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(vavodo_lookup(hits[i++ & 3]));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FlatLookupHit);

void BM_FlatLookupMiss(benchmark::State& state) {
    FlatTable table;
    // Inside the flat range (a table slot read) and outside it (range check only).
    std::vector<uint32_t> a = addresses(0x00020004, 0x1F3);
    a[7] = 0xFE000014u;
    a[13] = 0x00000010u;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(vavodo_lookup(a[i++ & 1023]));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FlatLookupMiss);

// The floor: an indexed load from an array of function pointers.
void BM_PlainArrayLoad(benchmark::State& state) {
    std::vector<vavodo_fn> array(1024, fn_trivial);
    std::vector<uint32_t> a = addresses(0, 1);
    size_t i = 0;
    for (auto _ : state) {
        uint32_t index = a[i++ & 1023];
        benchmark::DoNotOptimize(index);
        benchmark::DoNotOptimize(array[index]);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainArrayLoad);

// A guest window with a committed stack, enough for the call's return address.
struct GuestStack {
    static constexpr uint64_t kSpan = uint64_t{8} << 30;
    static constexpr uint32_t kStackTop = 0x01200000;
    static constexpr uint32_t kStackBytes = 1u << 20;
    uint8_t* span = nullptr;
    GuestStack() {
        span = plat_span_reserve(kSpan);
        if (!span || !plat_commit_fixed(span + kStackTop - kStackBytes, kStackBytes)) {
            fprintf(stderr, "guest stack: error %lu\n", plat_last_error());
            abort();
        }
        g_xbox_mem_offset = reinterpret_cast<uintptr_t>(span);
        g_esp = kStackTop - 16;
    }
    ~GuestStack() {
        plat_unmap_fixed(span + kStackTop - kStackBytes, kStackBytes);
        plat_span_release(span, kSpan);
        g_xbox_mem_offset = 0;
    }
};

void BM_IcallTrivial(benchmark::State& state) {
    GuestStack stack;
    FlatTable table;
    for (auto _ : state) {
        vavodo_icall(0x000FB71D, 0x00020000);
    }
    if (g_esp != GuestStack::kStackTop - 16) state.SkipWithError("guest stack out of balance");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IcallTrivial);

}  // namespace
