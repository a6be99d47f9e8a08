// The spectral transforms of the translated game, each a whole guest call
// with checks off: the real DFT backward (the film's sound blocks, 512 to
// 2048 floats for one channel and 4096 for two interleaved at 44.1 kHz) and
// the DCT forward (512 to 2048), on tables the first call built. Each
// iteration copies the same input in and transforms it, so the values never
// grow; the figure is transforms per second.
//
// Beside them, as a reference the product never uses, FFTW's single-precision
// library on the same sizes and the same copy-in (its complex-to-real inverse,
// the fastest real transform it has, and its DCT-III, planned with
// FFTW_MEASURE): the figures are read against it, nothing here checks them.
// The paired benchmarks run both on each size in turn and report the ratio
// of their CPU times from the same repetitions.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/guest_window.h"
#include "bench/paired.h"
#include "guest/spectral/packed_lanes.h"
#include "guest/spectral/spectral_areas.h"
#include "runtime/vavodo.h"

#ifdef VAVODO_BENCH_FFTW
#include <fftw3.h>
#endif

namespace {

using namespace spectral;

// Guest memory from 0x10000 up to 0x01400000: the image's constants, the
// transforms' index and table areas and the data, the stack.
struct GuestWindow : bench_guest::RecordWindow<> {
    static constexpr uint32_t kIndex = kRecords, kTables = kRecords + 0x1000, kData = kRecords + 0x10000;
    GuestWindow() {
        // The constants at their roles: the transforms compute their sums.
        wrf(SpecHalfF, 0.5f);
        wrf(SpecOneF, 1.0f);
        wrd(SpecHalfD, 0.5);
        wrd(SpecAtanArg, 1.0);
        wrf(SpecTripleF, 3.0f);
        wrf(SpecSixF, 6.0f);
        wr32(kIndex + kTwiddleCount, 0);
        wr32(kIndex + kCosineCount, 0);
    }
};

// A block of samples that keeps every bin busy.
std::vector<float> input(uint32_t n) {
    std::vector<float> v(n);
    for (uint32_t i = 0; i < n; i++)
        v[i] = static_cast<float>(std::sin(0.011 * i * i + 0.3) + 0.5 * std::cos(0.7 * i));
    return v;
}

void real_dft_backward(uint32_t n) {
    for (uint32_t a : {GuestWindow::kIndex, GuestWindow::kData, 0xFFFFFFFFu, n}) vavodo_push32(a);
    g_eax = GuestWindow::kTables;
    vavodo_call(sub_000121D0, 0x00012345);
}

void dct_forward(uint32_t n) {
    for (uint32_t a : {GuestWindow::kTables, GuestWindow::kIndex, GuestWindow::kData, 1u, n}) vavodo_push32(a);
    vavodo_call(sub_00012310, 0x00012345);
}

template <void (*Transform)(uint32_t)>
void BM_Translated(benchmark::State& state) {
    GuestWindow w;
    const uint32_t n = static_cast<uint32_t>(state.range(0));
    const std::vector<float> x = input(n);
    // The first call builds the tables; the measured ones find them long enough.
    vavodo_copy_in(GuestWindow::kData, x.data(), 4 * n);
    Transform(n);
    for (auto _ : state) {
        vavodo_copy_in(GuestWindow::kData, x.data(), 4 * n);
        Transform(n);
    }
    if (g_esp != GuestWindow::kStackTop - 16) state.SkipWithError("guest stack out of balance");
    if (!std::isfinite(rdf(GuestWindow::kData))) state.SkipWithError("the transform's result is not finite");
    state.counters["transforms/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void sizes(benchmark::internal::Benchmark* b, int64_t largest) {
    for (int64_t n = 512; n <= largest; n *= 2) b->Arg(n);
}

BENCHMARK(BM_Translated<real_dft_backward>)->Name("BM_RealDftBackward")->Apply([](auto* b) { sizes(b, 4096); });
BENCHMARK(BM_Translated<dct_forward>)->Name("BM_DctForward")->Apply([](auto* b) { sizes(b, 2048); });

// The packed kernels against their scalar loop on one block of n floats:
// the widest path this processor runs, then the scalar one, each on the same
// input copied in, over tables of values in (−1, 1). The ratio is packed
// over scalar.
void kernel_call(int kernel, uint32_t a, uint32_t n, uint32_t table) {
    switch (kernel) {
        case 0:  // the real pre-pass
            g_eax = table;
            g_esi = a;
            vavodo_call_cdecl(sub_00017200, 0x00012345, {n, n / 4});
            break;
        case 1:  // the backward first stage
            g_eax = a;
            g_ecx = n;
            vavodo_call_cdecl(sub_000143A0, 0x00012345, {table});
            break;
        case 2:  // the first kind of middle stage
            g_eax = a;
            vavodo_call_cdecl(sub_00015600, 0x00012345, {n, table});
            break;
        default:  // the second kind
            g_eax = a;
            vavodo_call_cdecl(sub_000159D0, 0x00012345, {n, table});
            break;
    }
}

void BM_KernelLanes(benchmark::State& state) {
    GuestWindow w;
    const int kernel = static_cast<int>(state.range(0));
    const uint32_t n = static_cast<uint32_t>(state.range(1));
    const std::vector<float> x = input(n);
    for (uint32_t i = 0; i <= n; i++)
        wrf(GuestWindow::kTables + 4 * i, static_cast<float>(std::sin(0.37 * i + 0.1)));
    auto run = [&](Lanes path) {
        use_lanes(path);
        vavodo_copy_in(GuestWindow::kData, x.data(), 4 * n);
        kernel_call(kernel, GuestWindow::kData, n, GuestWindow::kTables);
    };
    bench_paired::run(state, "packed", [&] { run(widest_lanes()); }, "scalar", [&] { run(Lanes::Scalar); });
    use_lanes(widest_lanes());
    if (g_esp != GuestWindow::kStackTop - 16) state.SkipWithError("guest stack out of balance");
}

BENCHMARK(BM_KernelLanes)->ArgsProduct({{0, 1, 2, 3}, {64, 1024}});

#ifdef VAVODO_BENCH_FFTW

// FFTW's transforms, planned once per size (FFTW keeps what it measured for
// the next plan); run() copies the same input in and transforms it.
struct ReferenceRealDftBackward {
    explicit ReferenceRealDftBackward(uint32_t n)
        : n(n),
          // The n/2 + 1 bins of a real signal, as many floats as the input and two more.
          x(input(n + 2)),
          bins(static_cast<float*>(fftwf_malloc(4 * (n + 2)))),
          out(static_cast<float*>(fftwf_malloc(4 * n))),
          plan(fftwf_plan_dft_c2r_1d(static_cast<int>(n), reinterpret_cast<fftwf_complex*>(bins), out, FFTW_MEASURE)) {}
    ~ReferenceRealDftBackward() {
        fftwf_destroy_plan(plan);
        fftwf_free(out);
        fftwf_free(bins);
    }
    void run() {
        std::memcpy(bins, x.data(), 4 * (n + 2));
        fftwf_execute(plan);
        benchmark::DoNotOptimize(out[0]);
    }
    uint32_t n;
    std::vector<float> x;
    float* bins;
    float* out;
    fftwf_plan plan;
};

struct ReferenceDctForward {
    explicit ReferenceDctForward(uint32_t n)
        : n(n),
          x(input(n)),
          buffer(static_cast<float*>(fftwf_malloc(4 * n))),
          plan(fftwf_plan_r2r_1d(static_cast<int>(n), buffer, buffer, FFTW_REDFT01, FFTW_MEASURE)) {}
    ~ReferenceDctForward() {
        fftwf_destroy_plan(plan);
        fftwf_free(buffer);
    }
    void run() {
        std::memcpy(buffer, x.data(), 4 * n);
        fftwf_execute(plan);
        benchmark::DoNotOptimize(buffer[0]);
    }
    uint32_t n;
    std::vector<float> x;
    float* buffer;
    fftwf_plan plan;
};

template <class Reference>
void BM_Reference(benchmark::State& state) {
    Reference reference(static_cast<uint32_t>(state.range(0)));
    for (auto _ : state) reference.run();
    state.counters["transforms/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_Reference<ReferenceRealDftBackward>)->Name("BM_ReferenceRealDftBackward")->Apply([](auto* b) { sizes(b, 4096); });
BENCHMARK(BM_Reference<ReferenceDctForward>)->Name("BM_ReferenceDctForward")->Apply([](auto* b) { sizes(b, 2048); });

// The translated transform against its reference on one size, in batches
// of each in turn.
template <void (*Transform)(uint32_t), class Reference>
void BM_Paired(benchmark::State& state) {
    GuestWindow w;
    const uint32_t n = static_cast<uint32_t>(state.range(0));
    const std::vector<float> x = input(n);
    vavodo_copy_in(GuestWindow::kData, x.data(), 4 * n);
    Transform(n);
    Reference reference(n);
    bench_paired::run(
        state, "translated",
        [&] {
            vavodo_copy_in(GuestWindow::kData, x.data(), 4 * n);
            Transform(n);
        },
        "reference", [&] { reference.run(); });
    if (g_esp != GuestWindow::kStackTop - 16) state.SkipWithError("guest stack out of balance");
}

BENCHMARK(BM_Paired<real_dft_backward, ReferenceRealDftBackward>)->Name("BM_RealDftBackwardPaired")->Apply([](auto* b) {
    sizes(b, 4096);
});
BENCHMARK(BM_Paired<dct_forward, ReferenceDctForward>)->Name("BM_DctForwardPaired")->Apply([](auto* b) {
    sizes(b, 2048);
});

#else

// Said once at start-up, so a run without the reference is not read as one with it.
[[maybe_unused]] const bool kNoReference = [] {
    fprintf(stderr, "spectral_bench: FFTW's single-precision library is not built here; "
                    "the reference transforms are left out\n");
    return true;
}();

#endif

}  // namespace
