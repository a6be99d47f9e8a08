// The reflection map and the screen as render targets, the reflection map's
// clear, and the one-line accessors of the water switches and counters.
// All cdecl.
#include "guest/scene/water.h"
#include "guest/scene/water_draw.h"
#include "runtime/vavodo.h"

using namespace scene;
using namespace scene::water_draw;

namespace {

// The targets' shared body: a 24-byte block (colour, depth, rectangle) on
// the guest stack serves as the target call's arguments, then as the clip
// call's (count pushed, exclusive 0, the rectangle's address); the view
// takes the size and is rebuilt.
void select_target(uint32_t colour, uint32_t depth, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                   uint32_t width, uint32_t height, uint32_t start) {
    g_esp -= 24;
    const uint32_t block = g_esp;
    wr32(block, colour);
    wr32(block + 4, depth);
    wr32(block + 8, static_cast<uint32_t>(x1));
    wr32(block + 12, static_cast<uint32_t>(y1));
    wr32(block + 16, static_cast<uint32_t>(x2));
    wr32(block + 20, static_cast<uint32_t>(y2));
    vavodo_call(sub_000E0490, start + 1);
    wr32(block, 0);
    wr32(block + 4, block + 8);
    vavodo_push32(1);
    vavodo_call(sub_00117F20, start + 2);
    size_view(width, height, start + 3);
    g_esp += 16;
    vavodo_ret();
}

}  // namespace

// The reflection map, clipped to 1..255.
void sub_00049250() {
    select_target(WaterMaps::kReflection, WaterMaps::kReflectionDepth, 1, 1, 255, 255, kReflectionSideBits,
                  kReflectionSideBits, 0x00049250);
}

// The default target, the whole 640 x 480 screen.
void sub_000492C0() {
    select_target(0, 0, 0, 0, 640, 480, kScreenWidthBits, kScreenHeightBits, 0x000492C0);
}

// One argument, popped; nothing else.
void sub_000491B8() { vavodo_ret(4); }

// Clears the reflection map with the game's quad while the water is on.
void sub_000491C0() {
    if (rd8(Water::kOn) == 0) {
        vavodo_ret();
        return;
    }
    constexpr uint32_t s = 0x000491C0;
    reset(s + 1);
    target(WaterMaps::kReflection, WaterMaps::kReflectionDepth, s + 2);
    no_culling(s + 3);
    depth_function(kDepthAlways, s + 4);
    vertex_program(render::kVsScreen, s + 5);
    pixel_program(0, s + 6);
    vavodo_call_args(sub_001181A0, s + 7, {kStrip, 4, Water::kClearQuad, 20});
    target(0, 0, s + 8);
    vavodo_ret();
}

// (count): the backdrop byte = count > 0; eax = count with that in its low byte.
void sub_00049330() {
    const uint32_t count = vavodo_arg(0);
    const uint8_t positive = static_cast<int32_t>(count) > 0 ? 1 : 0;
    wr8(Water::kBackdropCount, positive);
    g_eax = (count & 0xFFFFFF00u) | positive;
    vavodo_ret();
}

void sub_00049340() {
    wr32(Water::kReflectCount, rd32(Water::kReflectCount) + 1);
    vavodo_ret();
}

// al = water_on.
void sub_00049350() {
    vavodo_set_al(rd8(Water::kOn));
    vavodo_ret();
}

// (flag byte): water_on = al = the flag.
void sub_00049360() {
    const uint8_t flag = static_cast<uint8_t>(vavodo_arg(0));
    wr8(Water::kOn, flag);
    vavodo_set_al(flag);
    vavodo_ret();
}
