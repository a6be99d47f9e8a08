// Two pieces of work measured against each other in one benchmark: each
// iteration runs a batch of the one and then a batch of the other, each batch
// timed in CPU time of the thread, so that both see the machine alike (a
// loaded machine's other processes count in neither) and their ratio comes
// from the same repetitions. `first` and `second` each do one unit of work;
// the batches are sized at the start (bench/thread_clock.h) so that the
// clock's reads are under 1 % of each. Counters: NAME_ns for each piece a
// unit, "ratio", first over second, and "clock_%", the clock's share of the
// shorter batch as measured. The Windows thread clock counts in scheduler
// ticks (10 to 16 ms; under Wine the kernel's 10 ms): there a steady ratio
// takes a long run (--benchmark_min_time of seconds).
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "bench/thread_clock.h"
#include "platform/hostsync.h"

namespace bench_paired {

template <class First, class Second>
void run(benchmark::State& state, const char* first_name, First first, const char* second_name, Second second) {
    const uint64_t first_runs = bench_clock::batch_runs(first), second_runs = bench_clock::batch_runs(second);
    uint64_t first_ns = 0, second_ns = 0;
    for (auto _ : state) {
        const uint64_t t0 = hs_thread_cpu_ns();
        for (uint64_t k = 0; k < first_runs; k++) first();
        const uint64_t t1 = hs_thread_cpu_ns();
        for (uint64_t k = 0; k < second_runs; k++) second();
        second_ns += hs_thread_cpu_ns() - t1;
        first_ns += t1 - t0;
    }
    const double iterations = static_cast<double>(state.iterations());
    const double first_unit = static_cast<double>(first_ns) / (iterations * static_cast<double>(first_runs));
    const double second_unit = static_cast<double>(second_ns) / (iterations * static_cast<double>(second_runs));
    state.counters[std::string(first_name) + "_ns"] = first_unit;
    state.counters[std::string(second_name) + "_ns"] = second_unit;
    state.counters["ratio"] = second_unit > 0 ? first_unit / second_unit : 0.0;
    const double shorter = static_cast<double>(std::min(first_ns, second_ns)) / iterations;
    state.counters["clock_%"] = bench_clock::read_share_pct(shorter);
}

}  // namespace bench_paired
