// BC7 encoder and decoder throughput, and the encoder's quality, on a
// synthetic 1024x1024 picture (opaque and with alpha).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <thread>

#include "ultra_build/bc7.h"
#include "ultra_build/dds_writer.h"

namespace {

ultra_build::Img make_picture(bool alpha) {
    ultra_build::Img img;
    img.width = img.height = 1024;
    img.rgba.resize(1024u * 1024u * 4u);
    uint32_t noise = 12345;
    for (uint32_t y = 0; y < 1024; y++)
        for (uint32_t x = 0; x < 1024; x++) {
            noise = noise * 1664525u + 1013904223u;
            uint8_t* p = &img.rgba[(y * 1024u + x) * 4u];
            p[0] = static_cast<uint8_t>(128 + 100 * std::sin(0.02 * x) * std::cos(0.03 * y) + (noise >> 29));
            p[1] = ((x / 16) ^ (y / 16)) & 1 ? 220 : 30;
            p[2] = static_cast<uint8_t>(x ^ y);
            p[3] = alpha ? static_cast<uint8_t>(128 + 127 * std::sin(0.05 * x + 0.01 * y)) : 255;
        }
    return img;
}

void BM_Bc7Write(benchmark::State& state) {
    ultra_build::Img img = make_picture(state.range(0) != 0);
    int threads = state.range(1) ? static_cast<int>(std::thread::hardware_concurrency()) : 1;
    std::filesystem::path out = std::filesystem::temp_directory_path() / "bc7_bench.dds";
    for (auto _ : state) benchmark::DoNotOptimize(ultra_build::bc7_write(out, img, threads, nullptr));
    std::filesystem::remove(out);
    // The mip chain adds a third to the top level's pixels.
    state.counters["Mpixel/s"] = benchmark::Counter(1024.0 * 1024.0 * 4.0 / 3.0 / 1e6 * state.iterations(),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Bc7Write)->ArgNames({"alpha", "all_threads"})->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

void BM_Bc7Decode(benchmark::State& state) {
    ultra_build::Img img = make_picture(true);
    uint8_t block[16], out[64], in[64];
    for (int i = 0; i < 16; i++) std::memcpy(in + 4 * i, &img.rgba[((i / 4) * 1024 + i % 4) * 4], 4);
    ultra_build::bc7_encode_block(in, block);
    for (auto _ : state) {
        ultra_build::bc7_decode_block(block, out);
        benchmark::DoNotOptimize(out);
    }
    state.counters["Mpixel/s"] = benchmark::Counter(16.0 / 1e6 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Bc7Decode);

// Quality of the encoder on the same pictures, as PSNR over RGB.
void BM_Bc7Psnr(benchmark::State& state) {
    ultra_build::Img img = make_picture(state.range(0) != 0);
    double psnr = 0;
    for (auto _ : state) {
        double sq = 0;
        for (uint32_t by = 0; by < 1024; by += 4)
            for (uint32_t bx = 0; bx < 1024; bx += 4) {
                uint8_t in[64], block[16], out[64];
                for (int i = 0; i < 16; i++)
                    std::memcpy(in + 4 * i, &img.rgba[((by + i / 4) * 1024 + bx + i % 4) * 4], 4);
                ultra_build::bc7_encode_block(in, block);
                ultra_build::bc7_decode_block(block, out);
                for (int i = 0; i < 64; i++)
                    if (i % 4 != 3) sq += (in[i] - out[i]) * (in[i] - out[i]);
            }
        psnr = 10 * std::log10(255.0 * 255.0 / (sq / (1024.0 * 1024.0 * 3.0)));
    }
    state.counters["PSNR"] = psnr;
}
BENCHMARK(BM_Bc7Psnr)->ArgName("alpha")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
