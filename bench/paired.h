// Two pieces of work measured against each other in one benchmark: each
// iteration runs the one and then the other, each timed in CPU time of the
// thread, so that both see the machine alike (a loaded machine's other
// processes count in neither) and their ratio comes from the same
// repetitions. Each piece should run long enough (tens of microseconds) that
// the clock's own cost is lost in it. Counters: NAME_ns for each piece a
// unit (the iterations times `units` each run does), and "ratio", first over
// second. The Windows thread clock counts in scheduler ticks (10 to 16 ms):
// there a steady ratio takes a long run (--benchmark_min_time of seconds).
#pragma once
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "platform/hostsync.h"

namespace bench_paired {

template <class First, class Second>
void run(benchmark::State& state, const char* first_name, First first, const char* second_name, Second second,
         uint32_t units = 1) {
    uint64_t first_ns = 0, second_ns = 0;
    for (auto _ : state) {
        const uint64_t t0 = hs_thread_cpu_ns();
        first();
        const uint64_t t1 = hs_thread_cpu_ns();
        second();
        second_ns += hs_thread_cpu_ns() - t1;
        first_ns += t1 - t0;
    }
    const double runs = static_cast<double>(state.iterations()) * units;
    state.counters[std::string(first_name) + "_ns"] = static_cast<double>(first_ns) / runs;
    state.counters[std::string(second_name) + "_ns"] = static_cast<double>(second_ns) / runs;
    state.counters["ratio"] = second_ns ? static_cast<double>(first_ns) / static_cast<double>(second_ns) : 0.0;
}

}  // namespace bench_paired
