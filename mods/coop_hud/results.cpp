// The versus and troll-battle results screen.
#include "mods/coop_hud/results.h"

#include <algorithm>

uint32_t vs_res_px[kVsResPxW * kVsResPxH];
std::atomic<uint32_t> vs_res_ver;

void coop_hud_results_reset_for_tests() {
    std::fill_n(vs_res_px, kVsResPxW * kVsResPxH, 0u);
    vs_res_ver.store(0, std::memory_order_relaxed);
}
