// The water's one entry in a frame: the ripple frame, the passes in their
// fixed order under the switches, the sky reflected when the level has a
// backdrop, the listed heads cleared and the texture stages left at their
// defaults. The ripple frame steps the maps only while water is listed.
// Both cdecl, pops 0.
#include "guest/scene/water.h"
#include "guest/scene/water_draw.h"
#include "runtime/vavodo.h"

using namespace scene;
using namespace scene::water_draw;

namespace {

constexpr uint32_t kHalfBits = 0x3F000000;  // 0.5f

bool listed() { return static_cast<int32_t>(rd32(Water::kListCount)) > 0; }

}  // namespace

void sub_0004B570() {
    constexpr uint32_t s0 = 0x0004B570;
    if (rd8(Water::kOn) == 0) {
        vavodo_set_al(0);
        vavodo_ret();
        return;
    }
    const bool backdrop = rd8(Water::kLevelBackdrop) != 0 && rd8(Water::kBackdropCount) != 0;
    wr8(Water::kSkyPass, backdrop ? 1 : 0);
    vavodo_call(sub_0004B250, s0 + 1);
    if (listed()) {
        const bool reflected = static_cast<int32_t>(rd32(Water::kReflectCount)) > 0;
        if (reflected && rd8(Water::kReflectOn) != 0) vavodo_call(sub_00049640, s0 + 2);
        vavodo_call(sub_00049810, s0 + 3);
        if (rd8(Water::kLayer2On) != 0) vavodo_call(sub_00049D60, s0 + 4);
        if (reflected && rd8(Water::kSkyPass) == 0) vavodo_call_cdecl(sub_00049FD0, s0 + 5, {kHalfBits, 1, 0});
        if (rd8(Water::kLevelBackdrop) != 0 && rd8(Water::kBackdropCount) != 0 && rd8(Water::kReflectOn) != 0) {
            vavodo_call(sub_00049250, s0 + 6);
            clip_from_origin(256, 256, s0 + 7);
            const uint32_t view = rd32(Water::kView);
            vavodo_call_cdecl(sub_0003D000, s0 + 8, {view, rd32(view + 4)});
            vavodo_call_cdecl(sub_0003D020, s0 + 9, {1});
            vavodo_call(sub_000492C0, s0 + 10);
            vavodo_call_cdecl(sub_00049FD0, s0 + 11, {kHalfBits, 0, 1});
        }
        for (uint32_t k = 0; static_cast<int32_t>(k) < static_cast<int32_t>(rd32(Water::kListCount)); k++) {
            if (k >= Water::kKeyCapacity) break;
            const uint32_t key = rd32(Water::kListKeys + 4 * k);
            if (key < Water::kKeyCapacity) wr32(Water::kListHeads + 4 * key, 0);
        }
    }
    for (uint32_t s = 0; s < 4; s++) {
        texture(s, 0, s0 + 12 + s);
        stage_words(s, {0, 1, 2}, kWrap);
        mark_dirty(1u << s);
    }
    wr8(Water::kTimeSet, 0);
    vavodo_ret();
}

// Water listed: the drops and the three steps, then the height maps swap.
// Else the drops are dropped, drawn once when a reset is pending.
void sub_0004B250() {
    constexpr uint32_t s0 = 0x0004B250;
    if (rd8(Water::kRipplesOn) == 0) {
        vavodo_set_al(0);
        vavodo_ret();
        return;
    }
    if (listed()) {
        vavodo_call(sub_0004A570, s0 + 1);
        vavodo_call(sub_0004AC00, s0 + 2);
        vavodo_call(sub_0004AE00, s0 + 3);
        vavodo_call(sub_0004AFC0, s0 + 4);
        wr32(WaterMaps::kRippleCurrent, 1 - rd32(WaterMaps::kRippleCurrent));
    } else {
        if (rd8(WaterMaps::kClearPending) != 0) {
            vavodo_call(sub_0004A570, s0 + 5);
            wr8(WaterMaps::kClearPending, 0);
        }
        wr32(WaterMaps::kDropCount, 0);
    }
    vavodo_ret();
}
