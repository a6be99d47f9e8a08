// The movie device's upload conversions on a 1024 x 1024 level: the
// two-mask unswizzle of 32-bit texels, 4:2:2 to BGRA, palette indices to
// BGRA.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "movie/d3d8_formats.h"

namespace {

// Both level dimensions; every buffer below is sized from it, widened to size_t before
// multiplying.
constexpr uint32_t k_side = 1024;

// Repeatable bytes: i * 131 alone would repeat every 256 bytes, so i >> 11 shifts the sequence by
// one every 2048 bytes. Byte 0 is 0 and byte 2048 is 1.
std::vector<uint8_t> pattern(size_t bytes) {
    std::vector<uint8_t> v(bytes);
    for (size_t i = 0; i < bytes; ++i) v[i] = static_cast<uint8_t>(i * 131 + (i >> 11));
    return v;
}

void BM_UnswizzleLevel32(benchmark::State& state) {
    const auto source = pattern(size_t{k_side} * k_side * 4);
    std::vector<uint8_t> out(source.size());
    for (auto _ : state) {
        d3d8_unswizzle_level(out.data(), source.data(), k_side, k_side, 4);
        benchmark::DoNotOptimize(out.data());
    }
    // Counts source bytes, 4 MiB per pass; the output is the same size.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}
BENCHMARK(BM_UnswizzleLevel32);

void convert_level(benchmark::State& state, uint32_t code) {
    // Source and output are sized separately because a format's stored and uploaded bits per pixel
    // can differ.
    const auto source = pattern(size_t{k_side} * k_side * d3d8_format_bpp(code) / 8);
    std::vector<uint8_t> out(size_t{k_side} * k_side * d3d8_upload_bpp(code) / 8);
    for (auto _ : state) {
        d3d8_convert_linear_pixels(code, k_side, k_side, source.data(), out.data(), 0);
        benchmark::DoNotOptimize(out.data());
    }
    // Counts pixels rather than bytes, so formats of different source sizes compare directly.
    state.SetItemsProcessed(int64_t(state.iterations()) * k_side * k_side);
}

void BM_ConvertFourTwoTwo(benchmark::State& state) { convert_level(state, 36); }
BENCHMARK(BM_ConvertFourTwoTwo);

void BM_ConvertPalette(benchmark::State& state) { convert_level(state, 11); }
BENCHMARK(BM_ConvertPalette);

}  // namespace
