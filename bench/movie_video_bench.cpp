// The movie decoder's conversions of a 1280 x 720 picture into the BGRA
// frame buffer: NV12 (what FFmpeg hands out and Media Foundation often
// settles on) and YUY2; and one frame of the player's loop, an update that
// reads, converts and uploads a 640 x 480 NV12 picture and the draw over the
// back buffer, on the recording device (where the test support is built).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "movie/video_decoder.h"
#ifdef VAVODO_BENCH_RECORDING_DEVICE
#include "gpu/shader_cache.h"
#include "movie/d3d8_device.h"
#include "platform/d3d11_movie.h"
#include "support/d3d11_fake.h"
#include "support/d3d11_movie_fake.h"
#include "support/video_source_fake.h"
#endif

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

#ifdef VAVODO_BENCH_RECORDING_DEVICE
// The device of the player (640 x 480 back buffer) on the recording fakes,
// with a compiler that reads and writes no cache folder.
struct RecordingPlayer {
    static RecordingPlayer*& current() {
        static RecordingPlayer* p;
        return p;
    }
    vavodo_test::FakeD3dDevice fake;
    vavodo_test::FakeMovieD3d movie{&fake};
    vavodo_test::FakeHlslCompiler compiler;
    vavodo_test::FakeVideoSource source{640, 480, PLAT_VIDEO_NV12};
    d3d8_device_object* device = nullptr;
    const std::string path = (std::filesystem::temp_directory_path() / "vavodo_bench_movie.wmv").string();

    bool open() {
        current() = this;
        d3d8_device_host h{};
        h.library = [] { return reinterpret_cast<plat_library*>(1); };
        h.open = [](plat_library*, const plat_d3d_movie_swap_desc& d, plat_d3d_device** dev,
                    plat_dxgi_swap_chain** chain, plat_d3d_movie_ops** ops) {
            return current()->movie.open_device(d, dev, chain, ops);
        };
        h.close = [](plat_d3d_device* dev, plat_d3d_movie_ops* ops) { current()->movie.close_device(dev, ops); };
        h.pump = [] { return false; };
        d3d8_set_device_host_for_tests(&h);
        compiler.libraries = {{"d3dcompiler_47.dll", {true, true, false}}};
        shader_cache_reset_for_tests();
        gpu_set_hlsl_for_tests(&compiler);
        d3d8_present_parameters p{};
        p.BackBufferWidth = 640;
        p.BackBufferHeight = 480;
        p.BackBufferFormat = 7;
        p.BackBufferCount = 1;
        p.Windowed = 1;
        if (d3d8_CreateDevice(xbox_Direct3DCreate8(0), 0, 0, 0x1234, 0, &p, &device) != 0) return false;
        video_reset_for_tests();
        video_set_source_for_tests(&source);
        // The decoder checks that the file exists before the source opens it.
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return false;
        std::fclose(f);
        return video_init() == 0 && video_open(path.c_str()) == 0;
    }
    ~RecordingPlayer() {
        video_close();
        video_shutdown();
        video_reset_for_tests();
        video_set_source_for_tests(nullptr);
        if (device) dev_Release(device);
        d3d8_set_device_host_for_tests(nullptr);
        gpu_set_hlsl_for_tests(nullptr);
        shader_cache_reset_for_tests();
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
};

void BM_VideoUpdateAndRender(benchmark::State& state) {
    RecordingPlayer player;
    if (!player.open()) {
        state.SkipWithError("the movie device or the scripted movie did not open");
        return;
    }
    const std::vector<uint8_t> picture = player.source.nv12(180, 90, 200);
    // The first picture, due at once: from here on each interval reads one.
    player.source.push(picture);
    if (video_update(0.0f) != 1) {
        state.SkipWithError("the first picture was not shown");
        return;
    }
    const int first_reads = player.source.reads;
    for (auto _ : state) {
        // The script's next sample and an empty call record are set up
        // outside the timing.
        state.PauseTiming();
        player.source.push(picture);
        player.fake.clear_log();
        state.ResumeTiming();
        if (video_update(g_vp.interval) != 1) {
            state.SkipWithError("an update showed no new picture");
            break;
        }
        video_render();
    }
    state.counters["reads_per_frame"] =
        benchmark::Counter(double(player.source.reads - first_reads) / double(state.iterations()));
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_VideoUpdateAndRender);
#endif

}  // namespace
