// The drawn button prompts, which the render thread draws when the game
// uploads one of their textures: the whole keyboard-and-mouse controls
// picture over the 512 x 512 loading picture, with the W/A/S/D bindings,
// and every pad button of each family on a 64 x 64 prompt texture; and the
// look every decoded texture of a loading picture's size gets, whether it is
// one of the game's recognised pictures.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "input/bindings.h"
#include "mods/hud/controls_picture.h"
#include "mods/hud/pad_pictures.h"
#include "mods/hud/prompt_family.h"
#include "mods/hud/prompt_pictures.h"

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

// A 512 x 256 texture that is none of the recognised pictures, against the
// two measured rows of that size: the cells of one row of cells are read
// before each row gives up (the usual case); with the argument 1 the texture
// is loadl2 itself and all its cells are read.
void BM_PrWhich512x256(benchmark::State& state) {
    std::vector<uint32_t> pixels(512u * 256u);
    for (size_t i = 0; i < pixels.size(); i++) pixels[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
    const bool match = state.range(0) != 0;
    for (int row : {0, 2}) {
        pr_sig_row& r = s_pr_sig[row];
        r.measured = 1;
        for (int c = 0; c < 256 * 4; c++)
            r.cells[c] = uint8_t(match && row == 0 ? pixels[0] >> (24 - 8 * (c % 4)) : 7 * c);
    }
    if (match) std::fill(pixels.begin(), pixels.end(), pixels[0]);
    int found = -2;
    for (auto _ : state) {
        const int n = pr_which(pixels.data(), 512, 256);
        benchmark::DoNotOptimize(n);
        found = n;
    }
    if (found != (match ? 0 : -1)) state.SkipWithError("the wrong picture recognised");
    prompt_pictures_reset_for_tests();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PrWhich512x256)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
