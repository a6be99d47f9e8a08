// Indirect-call dispatch: a flat-table lookup (hit and miss) against a plain
// array load, and a whole indirect call of a trivial guest function. The
// paired benchmarks give the two ratios in one run: the lookup hit against
// the array load, the guest indirect call against a C++ call through an
// array of function pointers.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/barrier.h"
#include "bench/paired.h"
#include "platform/memory.h"
#include "runtime/abi_table.h"
#include "runtime/checked_calls.h"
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
        bench_barrier::keep(vavodo_lookup(hits[i++ & 3]));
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
        bench_barrier::keep(vavodo_lookup(a[i++ & 1023]));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FlatLookupMiss);

// An indexed load from an array of function pointers.
inline void load_element(const std::vector<vavodo_fn>& array, const std::vector<uint32_t>& indices, size_t i) {
    bench_barrier::keep(array[indices[i & 1023]]);
}

// The floor: an indexed load from an array of function pointers.
void BM_PlainArrayLoad(benchmark::State& state) {
    std::vector<vavodo_fn> array(1024, fn_trivial);
    std::vector<uint32_t> a = addresses(0, 1);
    size_t i = 0;
    for (auto _ : state) load_element(array, a, i++);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainArrayLoad);

// The floor of a whole call: a C++ call through an array of function pointers.
__attribute__((noinline)) void plain_trivial() {
    g_eax = 1;
    benchmark::ClobberMemory();
}

void BM_PlainIndirectCall(benchmark::State& state) {
    std::vector<void (*)()> array(1024, plain_trivial);
    std::vector<uint32_t> a = addresses(0, 1);
    size_t i = 0;
    for (auto _ : state) {
        size_t index = a[i++ & 1023];
        benchmark::DoNotOptimize(index);
        array[index]();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainIndirectCall)->ThreadRange(1, 8);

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

// Guest memory, a stack for each thread and the flat table, made by the
// first thread before the threads start (the loop's start waits for all).
struct SharedGuest {
    GuestStack stack;
    FlatTable table;
    static uint32_t stack_of(int thread) {
        return GuestStack::kStackTop - 16 - 0x10000u * static_cast<uint32_t>(thread);
    }
};
SharedGuest* s_shared_guest;

// Every thread calls at once: the per-call cost should not grow with threads.
void BM_IcallThreads(benchmark::State& state) {
    if (state.thread_index() == 0) s_shared_guest = new SharedGuest;
    uint32_t top = SharedGuest::stack_of(state.thread_index());
    g_esp = top;
    for (auto _ : state) {
        vavodo_icall(0x000FB71D, 0x00020000);
    }
    if (g_esp != top) state.SkipWithError("guest stack out of balance");
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        delete s_shared_guest;
        s_shared_guest = nullptr;
    }
}
BENCHMARK(BM_IcallThreads)->ThreadRange(1, 8);

// A direct call of a trivial guest function with checked calls off (the
// game) and on (every test program: row lookup, override, pops check).
void direct_calls(benchmark::State& state, int checked) {
    GuestStack stack;
    const vavodo_abi_row rows[] = {
        {0x000FB71D, fn_trivial, "fn_trivial", "bench", VAVODO_KIND_ROUTINE, VAVODO_RESULT_EAX, 0, 0, 1, 0}};
    vavodo_abi_bind(rows, 1);
    g_vavodo_checked = checked;
    for (auto _ : state) {
        vavodo_call(fn_trivial, 0x00020000);
        benchmark::ClobberMemory();
    }
    g_vavodo_checked = 0;
    vavodo_abi_bind(nullptr, 0);
    if (g_esp != GuestStack::kStackTop - 16) state.SkipWithError("guest stack out of balance");
    state.SetItemsProcessed(state.iterations());
}

void BM_DirectCallCheckedOff(benchmark::State& state) {
    direct_calls(state, 0);
}
BENCHMARK(BM_DirectCallCheckedOff);

void BM_DirectCallCheckedOn(benchmark::State& state) {
    direct_calls(state, 1);
}
BENCHMARK(BM_DirectCallCheckedOn);

// An indirect call through the flat table, checked calls off.
void BM_IcallFlatTable(benchmark::State& state) {
    GuestStack stack;
    FlatTable table;
    size_t i = 0;
    const uint32_t targets[4] = {0x00012000, 0x0004F000, 0x000FB71D, 0x008F0E91};
    for (auto _ : state) {
        vavodo_icall(targets[i++ & 3], 0x00020000);
    }
    if (g_esp != GuestStack::kStackTop - 16) state.SkipWithError("guest stack out of balance");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IcallFlatTable);

// Each side of a pair does one lookup or call; the pair runs them in batches.
void BM_PairedLookupAgainstLoad(benchmark::State& state) {
    FlatTable table;
    const uint32_t hits[4] = {0x00012000, 0x0004F000, 0x000FB71D, 0x008F0E91};
    std::vector<vavodo_fn> array(1024, fn_trivial);
    std::vector<uint32_t> a = addresses(0, 1);
    size_t i = 0, j = 0;
    bench_paired::run(
        state, "lookup", [&] { bench_barrier::keep(vavodo_lookup(hits[i++ & 3])); }, "load",
        [&] { load_element(array, a, j++); });
}
BENCHMARK(BM_PairedLookupAgainstLoad);

void BM_PairedIcallAgainstCall(benchmark::State& state) {
    GuestStack stack;
    FlatTable table;
    const uint32_t targets[4] = {0x00012000, 0x0004F000, 0x000FB71D, 0x008F0E91};
    std::vector<void (*)()> array(1024, plain_trivial);
    std::vector<uint32_t> a = addresses(0, 1);
    size_t i = 0, j = 0;
    bench_paired::run(
        state, "guest_call", [&] { vavodo_icall(targets[i++ & 3], 0x00020000); }, "cpp_call",
        [&] {
            size_t index = a[j++ & 1023];
            benchmark::DoNotOptimize(index);
            array[index]();
        });
    if (g_esp != GuestStack::kStackTop - 16) state.SkipWithError("guest stack out of balance");
}
BENCHMARK(BM_PairedIcallAgainstCall);

}  // namespace
