// The world's view test on the versus arenas: at the four call sites that
// decide what the world draws, an answer of outside becomes in view, so the
// arenas are drawn whole (every player's camera sees the whole arena). A log
// mode counts the answers per call site instead.
#include <cstdint>
#include <cstdio>
#include <string>

#include "mods/fixes/versus_cull.h"

#include "mods/fixes/game_progress.h"
#include "mods/net/frame_clock.h"
#include "mods/versus/vs_modes.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"

namespace {

constexpr uint32_t kChildLoop = 0x00042D05;  // the draw-tree walk's children: 2 skips their tests
constexpr uint32_t kSites[4] = {0x00042C09, 0x00042C4E, kChildLoop, 0x000485FA};
constexpr uint32_t kPlainsLevel = 6;
constexpr uint64_t kLogMs = 3001;
constexpr size_t kLogChars = 600;

// The log mode's call sites (0 free) and their answers of 0 and of in view.
struct CullLog {
    uint32_t sites[16];
    uint32_t outside[16], inside[16];
    uint64_t last;
};
CullLog s_cull;

bool cull_site(uint32_t ra) {
    for (uint32_t site : kSites)
        if (site == ra) return true;
    return false;
}

void count(uint32_t ra, uint32_t answer) {
    for (uint32_t k = 0; k < 16; k++) {
        if (s_cull.sites[k] != ra && s_cull.sites[k] != 0) continue;
        s_cull.sites[k] = ra;
        (answer == 0 ? s_cull.outside : s_cull.inside)[k]++;
        break;
    }
    const uint64_t now = mk_sim_tick();
    if (now - s_cull.last < kLogMs) return;
    s_cull.last = now;
    std::string text;
    char one[40];
    for (uint32_t k = 0; k < 16 && s_cull.sites[k]; k++) {
        std::snprintf(one, sizeof one, " %06X:%u/%u", s_cull.sites[k], s_cull.outside[k], s_cull.inside[k]);
        if (text.size() + std::string(one).size() > kLogChars) break;
        text += one;
    }
    mk_dbg("[F79] out/in by caller:%s\n", text.c_str());
    for (uint32_t k = 0; k < 16; k++) s_cull.outside[k] = s_cull.inside[k] = 0;
}

}  // namespace

void versus_cull_reset() { s_cull = {}; }

// The view test of a world node or object (ecx the view; pops 12): eax 0
// outside, 1 partly inside, 2 wholly inside.
void sub_000F79C0() {
    const uint32_t ra = vavodo_caller_ra();
    if (mk_getenv("MK_F79LOG")) {
        sub_000F79C0_gen();
        count(ra, g_eax);
        return;
    }
    const bool rule = cull_site(ra) && mk_vs_on() && !mk_getenv("MK_VS_CULL") &&
                      (rd32(fixes::kLevelNumber) != kPlainsLevel || mk_getenv("MK_VS_PLAINSALLIN"));
    sub_000F79C0_gen();
    if (rule && g_eax == 0) g_eax = ra == kChildLoop && !mk_getenv("MK_VS_CULLIN") ? 2 : 1;
}
