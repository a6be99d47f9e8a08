// The drawn button prompts, which the render thread draws when the game
// uploads one of their textures: the whole keyboard-and-mouse controls
// picture over the 512 x 512 loading picture, with the W/A/S/D bindings.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "input/bindings.h"
#include "mods/hud/controls_picture.h"

namespace {

void BM_KbPicture512(benchmark::State& state) {
    xbox_BindDefaults(0);
    std::vector<uint32_t> pixels(512u * 512u);
    for (auto _ : state) {
        kb_picture(pixels.data(), 512, 512, 1);
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KbPicture512)->Unit(benchmark::kMillisecond);

}  // namespace
