// BC7 encoder and decoder throughput, and the encoder's quality, on a
// synthetic 1024x1024 picture (opaque and with alpha); and the encoder on the
// comparison corpus of five 512x512 pictures, when VAVODO_BC7_CORPUS names
// its folder (time per picture on one thread, and RGBA PSNR).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/system.h"
#include "runtime/env.h"
#include "ultra_build/bc7.h"
#include "ultra_build/dds_writer.h"
#include "ultra_build/png_decode.h"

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
// Real time: with all threads the caller's own CPU time says little.
BENCHMARK(BM_Bc7Write)->ArgNames({"alpha", "all_threads"})->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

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

// The corpus pictures, in the order of the comparison.
const char* const kCorpus[] = {"gradient", "smooth", "blobs", "alpha_edges", "noise"};

// Encodes every block of a picture whose sides are multiples of 4.
void encode_picture(const ultra_build::Img& img, std::vector<uint8_t>& blocks) {
    const uint32_t bw = img.width / 4, bh = img.height / 4;
    blocks.resize(size_t{bw} * bh * 16);
    for (uint32_t by = 0; by < bh; by++)
        for (uint32_t bx = 0; bx < bw; bx++) {
            uint8_t in[64];
            for (int i = 0; i < 16; i++)
                std::memcpy(in + 4 * i, &img.rgba[((4 * by + i / 4) * size_t{img.width} + 4 * bx + i % 4) * 4], 4);
            ultra_build::bc7_encode_block(in, &blocks[(size_t{by} * bw + bx) * 16]);
        }
}

// The squared error of the encoded picture over all four channels.
double squared_error(const ultra_build::Img& img, const std::vector<uint8_t>& blocks) {
    const uint32_t bw = img.width / 4, bh = img.height / 4;
    double sq = 0;
    for (uint32_t by = 0; by < bh; by++)
        for (uint32_t bx = 0; bx < bw; bx++) {
            uint8_t out[64];
            ultra_build::bc7_decode_block(&blocks[(size_t{by} * bw + bx) * 16], out);
            for (int i = 0; i < 64; i++) {
                const int d = img.rgba[((4 * by + i / 16) * size_t{img.width} + 4 * bx + i / 4 % 4) * 4 + i % 4] - out[i];
                sq += d * d;
            }
        }
    return sq;
}

void BM_Bc7Corpus(benchmark::State& state) {
    const char* folder = mk_getenv("VAVODO_BC7_CORPUS");
    if (!folder || !*folder) {
        state.SkipWithError("VAVODO_BC7_CORPUS does not name the corpus folder");
        return;
    }
    const char* kind = kCorpus[state.range(0)];
    std::ifstream f(std::filesystem::path(folder) / (std::string(kind) + ".png"), std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ultra_build::Img img;
    if (!ultra_build::decode_png_rgba(file, img) || img.width % 4 || img.height % 4) {
        state.SkipWithError("corpus picture missing or unreadable");
        return;
    }
    std::vector<uint8_t> blocks;
    for (auto _ : state) encode_picture(img, blocks);
    state.SetLabel(kind);
    const double mse = squared_error(img, blocks) / (double(img.width) * img.height * 4.0);
    state.counters["RGBA_PSNR"] = mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99.0;
}
// Without the corpus the comparison is left out with its reason, rather
// than run to an error line per picture.
[[maybe_unused]] const bool s_corpus_registered = [] {
    // Read before main, so not through the environment cache.
    char* folder = plat_env_get("VAVODO_BC7_CORPUS");
    const bool named = folder && *folder;
    free(folder);
    if (!named) {
        fprintf(stderr, "BM_Bc7Corpus skipped: VAVODO_BC7_CORPUS does not name the corpus folder\n");
        return false;
    }
    benchmark::RegisterBenchmark("BM_Bc7Corpus", BM_Bc7Corpus)
        ->ArgName("picture")
        ->DenseRange(0, 4)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    return true;
}();

}  // namespace
