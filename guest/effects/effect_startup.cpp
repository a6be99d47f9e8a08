// The effect globals' start-up (the colour and depth surfaces), the switch
// that turns effects off, and the three statistics counters.
#include "guest/effects/effect_globals.h"
#include "runtime/vavodo.h"

using namespace fx;

namespace {

constexpr uint32_t kSurfaceSide = 256;
constexpr uint32_t kColourFormat = 0x12, kDepthFormat = 0x2E;
constexpr uint32_t kSurfaceBytes = 0x40000, kSurfaceAlignment = 0x4000;

void count(uint32_t word) { wr32(stat_word(word), rd32(stat_word(word)) + 1); }

// Header, memory, registration: one surface; eax = the memory.
void make_surface(uint32_t header, uint32_t format, uint32_t ra) {
    vavodo_call_args(sub_001277E6, ra, {kSurfaceSide, kSurfaceSide, format, header, 0, 0});
    vavodo_call_args(sub_00119200, ra + 1, {kSurfaceBytes, kSurfaceAlignment});
    const uint32_t memory = g_eax;
    vavodo_call_args(sub_00119110, ra + 2, {header, memory});
    g_eax = memory;
}

}  // namespace

// No arguments: effects off.
void sub_00036510() {
    wr8(g_fx_enabled, 0);
    vavodo_ret();
}

// No arguments: the colour surface, then the depth surface (its memory kept
// in g_fx_depth_data), then both tiled. The allocations are not tested.
void sub_00036520() {
    make_surface(g_fx_target_surface, kColourFormat, 0x00036521);
    make_surface(g_fx_depth_surface, kDepthFormat, 0x00036524);
    wr32(g_fx_depth_data, g_eax);
    vavodo_call_cdecl(sub_000E05F0, 0x00036527, {g_fx_target_surface});
    vavodo_call_cdecl(sub_000E0650, 0x00036528, {g_fx_depth_surface});
    vavodo_ret();
}

void sub_00037150() {
    count(stats::kGroupSteps);
    vavodo_ret();
}

void sub_00037160() {
    count(stats::kGroupUpdates);
    vavodo_ret();
}

void sub_00037170() {
    count(stats::kEmitterSteps);
    vavodo_ret();
}
