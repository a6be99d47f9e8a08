// The drawn button prompts, which the render thread draws when the game
// uploads one of their textures: the whole keyboard-and-mouse controls
// picture over the 512 x 512 loading picture, with the W/A/S/D bindings,
// and every pad button of each family on a 64 x 64 prompt texture.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "input/bindings.h"
#include "mods/hud/controls_picture.h"
#include "mods/hud/pad_pictures.h"
#include "mods/hud/prompt_family.h"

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

// All 16 buttons of one family (the argument: 0 Xbox, 1 PlayStation, 3 Xbox One).
void BM_PadButtons64(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    std::vector<uint32_t> pixels(64u * 64u);
    for (auto _ : state) {
        for (int button = kPadA; button <= kPadRs; button++) pr_pad_src(pixels.data(), 64, 64, button, kind);
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 16);
}
BENCHMARK(BM_PadButtons64)->Arg(kPromptXbox)->Arg(kPromptPlayStation)->Arg(kPromptXboxOne)->Unit(benchmark::kMicrosecond);

}  // namespace
