// The movie decoder's conversions of a 1280 x 720 picture into the BGRA
// frame buffer: NV12 (what FFmpeg hands out and Media Foundation often
// settles on) and YUY2.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "movie/video_decoder.h"

namespace {

constexpr uint32_t k_width = 1280, k_height = 720;

std::vector<uint8_t> pattern(size_t bytes) {
    std::vector<uint8_t> v(bytes);
    for (size_t i = 0; i < bytes; ++i) v[i] = static_cast<uint8_t>(i * 131 + (i >> 11));
    return v;
}

void convert(benchmark::State& state, uint32_t format) {
    const auto source = pattern(video_source_bytes(format, k_width, k_height));
    std::vector<uint8_t> out(size_t{k_width} * k_height * 4);
    for (auto _ : state) {
        if (format == VIDEO_OUT_NV12) {
            video_convert_nv12(source.data(), k_width, k_height, out.data());
        } else {
            video_convert_yuy2(source.data(), k_width, k_height, out.data());
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * k_width * k_height);
}

void BM_VideoConvertNv12(benchmark::State& state) { convert(state, VIDEO_OUT_NV12); }
void BM_VideoConvertYuy2(benchmark::State& state) { convert(state, VIDEO_OUT_YUY2); }
BENCHMARK(BM_VideoConvertNv12);
BENCHMARK(BM_VideoConvertYuy2);

}  // namespace
