// A guest register step: g_eax++ through the thread-local register set,
// against the same loop on a plain local and on a plain global.
#include <benchmark/benchmark.h>

#include "runtime/guest_context.h"

namespace {

constexpr int kSteps = 1000;
uint32_t s_plain_global;

// The empty asm with a memory clobber keeps every step a real load and store,
// as between two translated instructions that call out; the thread-local's
// address computation is part of what is measured.
[[gnu::noinline]] void guest_register_steps(int n) {
    for (int i = 0; i < n; i++) {
        g_eax++;
        asm volatile("" ::: "memory");
    }
}

[[gnu::noinline]] uint32_t local_steps(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; i++) {
        v++;
        asm volatile("" : "+r"(v));
    }
    return v;
}

[[gnu::noinline]] void global_steps(int n) {
    for (int i = 0; i < n; i++) {
        s_plain_global++;
        asm volatile("" ::: "memory");
    }
}

void BM_GuestRegisterIncrement(benchmark::State& state) {
    for (auto _ : state) guest_register_steps(kSteps);
    benchmark::DoNotOptimize(g_eax);
    state.SetItemsProcessed(state.iterations() * kSteps);
}
BENCHMARK(BM_GuestRegisterIncrement);

void BM_LocalIncrement(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(local_steps(kSteps));
    state.SetItemsProcessed(state.iterations() * kSteps);
}
BENCHMARK(BM_LocalIncrement);

void BM_GlobalIncrement(benchmark::State& state) {
    for (auto _ : state) global_steps(kSteps);
    benchmark::DoNotOptimize(s_plain_global);
    state.SetItemsProcessed(state.iterations() * kSteps);
}
BENCHMARK(BM_GlobalIncrement);

}  // namespace
