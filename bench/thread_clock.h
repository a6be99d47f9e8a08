// The thread's CPU clock (hs_thread_cpu_ns) as the benchmarks read it around
// their own batches of work. A read costs some 0.4 µs on Linux and 20 to
// 30 µs under Wine (which asks its server and reads the kernel's figures),
// and up to one read's cost lands in the span it closes: each span is made
// a batch of runs long enough that the reads are under 1 % of it. The cost is
// measured once, at the first use; batches are sized from it by trial runs.
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "platform/hostsync.h"

namespace bench_clock {

using wall = std::chrono::steady_clock;

inline double wall_ns_since(wall::time_point start) {
    return std::chrono::duration<double, std::nano>(wall::now() - start).count();
}

// One read of the thread's CPU clock, in ns: the least wall time of a read
// over a few short runs of reads (a run the scheduler interrupted reads
// longer and is left out).
inline double thread_read_ns() {
    static const double s_ns = [] {
        constexpr int kRuns = 8, kReads = 32;
        double least = 0;
        for (int run = 0; run < kRuns; run++) {
            const wall::time_point start = wall::now();
            for (int k = 0; k < kReads; k++) benchmark::DoNotOptimize(hs_thread_cpu_ns());
            const double each = wall_ns_since(start) / kReads;
            least = run == 0 ? each : std::min(least, each);
        }
        return least;
    }();
    return s_ns;
}

// A batch lasts at least this many reads of the thread's clock: the read
// that closes it stays under 1 % of it while a read costs up to twice the
// least seen.
constexpr double kReadsPerBatch = 200;

// How many runs of `work` in a row make a batch: doubled from 1 until a trial
// batch lasts kReadsPerBatch reads of the clock in wall time (a trial the
// scheduler interrupted ends them early, with a shorter batch: the callers
// report the share the clock had). The trials run the work as the batches
// will, so they warm it as well.
template <class Work>
uint64_t batch_runs(Work& work) {
    const double wanted_ns = kReadsPerBatch * thread_read_ns();
    uint64_t runs = 1;
    for (;; runs *= 2) {
        const wall::time_point start = wall::now();
        for (uint64_t k = 0; k < runs; k++) work();
        if (wall_ns_since(start) >= wanted_ns || runs >= (uint64_t{1} << 40)) return runs;
    }
}

// The clock's share of a span of `span_ns` closed by one read, in percent.
inline double read_share_pct(double span_ns) {
    return span_ns > 0 ? 100.0 * thread_read_ns() / span_ns : 0.0;
}

}  // namespace bench_clock
