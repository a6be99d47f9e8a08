// The water's render set-up: the reflection map and its depth surface, the
// three ripple maps and the brush stamped with two discs, the switches and
// their debug values; the ripple reset and the ripple drop list. All cdecl,
// pops 0.
#include "guest/scene/water.h"
#include "runtime/vavodo.h"

using namespace scene;

namespace {

using C = WaterConstants;
using M = WaterMaps;

constexpr uint32_t kColourFormat = 6, kDepthFormat = 0x2E;
constexpr uint32_t kReflectionSide = 256, kReflectionBytes = 0x40000, kReflectionAlign = 0x4000;
constexpr uint32_t kRippleBytes = 0x10000, kBrushBytes = 0x400, kMapAlign = 0x80;
constexpr uint32_t kCornerStrengthBits = 0x3E851EB8;  // 0.26f
constexpr uint32_t kThirtyTwoBits = 0x42000000;       // 32.0f
constexpr uint32_t kDropRefused = 128;

// Contiguous memory, or 0 with the set-up's one report.
uint32_t allocate(uint32_t bytes, uint32_t align, uint32_t ra) {
    vavodo_call_args(sub_00119200, ra, {bytes, align});
    if (g_eax == 0) VAVODO_LOG_ONCE("[WATER] render set-up: allocation of %u bytes failed\n", bytes);
    return g_eax;
}

// A surface header of a size and format over new memory kept in `memory`;
// false when the memory could not be had. Three calls from `ra`.
bool surface(uint32_t header, uint32_t side, uint32_t format, uint32_t bytes, uint32_t align, uint32_t memory,
             uint32_t ra) {
    vavodo_call_args(sub_001277E6, ra, {side, side, format, header, 0, 0});
    const uint32_t at = allocate(bytes, align, ra + 1);
    if (at == 0) return false;
    wr32(memory, at);
    vavodo_call_args(sub_00119110, ra + 2, {header, at});
    return true;
}

// A one-level texture header over `data`; two calls from `ra`. Returns the
// bytes per texel.
uint32_t texture(uint32_t header, uint32_t side, uint32_t data, uint32_t ra) {
    vavodo_call_args(sub_00127CE2, ra, {kColourFormat});
    const uint32_t bpp = g_eax;
    vavodo_call_args(sub_00127827, ra + 1, {side, side, 1, 0, kColourFormat, 0, header, data, bpp * side});
    return bpp;
}

// One disc of the brush added to byte 2 of the linear image's texels.
void add_disc(uint32_t image, uint32_t limit, uint32_t falloff, uint32_t ra) {
    for (uint32_t y = 0; y < M::kBrushSide; y++) {
        for (uint32_t x = 0; x < M::kBrushSide; x++) {
            const double c = rdf(C::kDiscCentre);
            const double dy = y - c, dx = x - c;
            const double d = dy * dy + dx * dx;
            if (!(d < rdf(limit))) continue;
            vavodo_fpush(rdf(C::kDiscStrength) * (rdf(C::kPeriod) - d * rdf(falloff)));
            vavodo_call(sub_000FF7BC, ra);
            const uint32_t at = image + 4 * (M::kBrushSide * y + x) + 2;
            wr8(at, static_cast<uint8_t>(rd8(at) + static_cast<uint8_t>(g_eax)));
        }
    }
}

}  // namespace

// Once at game start. Any allocation answering 0 stops it with the water
// switched off. The debug values' arguments (and the depth tile's) stay on
// the stack until the end.
void sub_0004B6E0() {
    constexpr uint32_t s = 0x0004B6E0;
    const uint32_t mark = g_esp;
    const bool made =
        surface(M::kReflection, kReflectionSide, kColourFormat, kReflectionBytes, kReflectionAlign,
                M::kReflectionMemory, s + 1) &&
        surface(M::kReflectionDepth, kReflectionSide, kDepthFormat, kReflectionBytes, kReflectionAlign,
                M::kDepthMemory, s + 4);
    if (!made) {
        vavodo_ret();
        return;
    }
    vavodo_push32(M::kReflectionDepth);
    vavodo_call(sub_000E0650, s + 7);
    vavodo_call(sub_0004B370, s + 8);
    if (g_eax == 0) {
        g_esp = mark;
        vavodo_ret();
        return;
    }
    wr8(Water::kBackdropCount, 0);
    wr8(Water::kRipplesOn, 1);
    wr8(Water::kOn, 1);
    wr8(Water::kReflectOn, 1);
    wr8(Water::kSkyPass, 0);
    const uint32_t flags[3][2] = {{0x0017124C, Water::kOn}, {0x00171234, Water::kReflectOn},
                                  {0x0017121C, Water::kLayer2On}};
    for (uint32_t i = 0; i < 3; i++) {
        vavodo_push32(flags[i][1]);
        vavodo_push32(flags[i][0]);
        vavodo_call(sub_000E4E00, s + 9 + i);
    }
    for (uint32_t w : {0x3D088888u, 0x40000000u, 0u, Water::kRippleScale, 0x00171200u}) vavodo_push32(w);
    vavodo_call(sub_000E4DC0, s + 12);
    g_esp = mark;  // the 0x30 bytes of arguments
    vavodo_ret();
}

// The ripple maps, their reset, the brush. eax 1 when made, 0 when an
// allocation failed (the set-up then leaves the water off).
void sub_0004B370() {
    constexpr uint32_t s = 0x0004B370;
    for (uint32_t k = 0; k < 3; k++) {
        const uint32_t header = M::ripple_surface(k);
        if (!surface(header, M::kRippleSide, kColourFormat, kRippleBytes, kMapAlign, M::kRippleMemory + 4 * k,
                     s + 1 + 5 * k)) {
            g_eax = 0;
            vavodo_ret();
            return;
        }
        texture(M::ripple_texture(k), M::kRippleSide, rd32(header + 4), s + 4 + 5 * k);
    }
    vavodo_call(sub_0004B1B0, s + 16);
    if (!surface(M::kBrushSurface, M::kBrushSide, kColourFormat, kBrushBytes, kMapAlign, M::kBrushMemory,
                 s + 17)) {
        g_eax = 0;
        vavodo_ret();
        return;
    }
    const uint32_t brush = rd32(M::kBrushMemory);
    const uint32_t bpp = texture(M::kBrush, M::kBrushSide, brush, s + 20);
    const uint32_t image = allocate(kBrushBytes, kMapAlign, s + 22);
    if (image == 0) {
        g_eax = 0;
        vavodo_ret();
        return;
    }
    for (uint32_t o = 0; o < kBrushBytes; o += 4) wr32(image + o, 0);
    add_disc(image, C::kDiscLimit, C::kDiscFalloff, s + 23);
    add_disc(image, C::kDropSize, C::kDropTexels, s + 24);
    vavodo_call_args(sub_00128159, s + 25, {image, 0, 0, brush, M::kBrushSide, M::kBrushSide, 0, bpp});
    g_eax = 1;
    vavodo_ret();
}

// Every made map at rest, no drops, four corner drops, a clear pending.
void sub_0004B1B0() {
    for (uint32_t k = 0; k < 3; k++) {
        const uint32_t memory = rd32(M::kRippleMemory + 4 * k);
        if (memory == 0) continue;
        for (uint32_t o = 0; o < 4 * M::kRippleSide * M::kRippleSide; o += 4) wr32(memory + o, M::kRest);
    }
    wr32(M::kRippleCurrent, 0);
    wr32(M::kDropCount, 0);
    const uint32_t corners[4][2] = {{0, 0}, {kThirtyTwoBits, 0}, {0, kThirtyTwoBits}, {kThirtyTwoBits, kThirtyTwoBits}};
    for (uint32_t i = 0; i < 4; i++)
        vavodo_call_cdecl(sub_0004A470, 0x0004B1B1 + i, {corners[i][0], corners[i][1], kCornerStrengthBits});
    wr8(M::kClearPending, 1);
    vavodo_ret();
}

// (x f32, z f32, strength): a drop at the world position's place in the
// maps' span, wrapped into [0, span); eax the new count. Ripples off: al 0.
void sub_0004A470() {
    if (rd8(Water::kRipplesOn) == 0) {
        vavodo_set_al(0);
        vavodo_ret();
        return;
    }
    const uint32_t n = rd32(M::kDropCount);
    if (n >= M::kDropCapacity) {
        VAVODO_LOG_ONCE("[WATER] ripple drop list full\n");
        g_eax = kDropRefused;
        vavodo_ret();
        return;
    }
    const float x = vavodo_f32(static_cast<double>(vavodo_argf(0)) * rdf(C::kWorldToRipple));
    const float z = vavodo_f32(static_cast<double>(vavodo_argf(1)) * rdf(C::kWorldToRipple));
    vavodo_set_arg(0, vavodo_bits(x));
    vavodo_set_arg(1, vavodo_bits(z));
    const uint32_t strength = vavodo_arg(2);
    const uint32_t control = g_fp_control_word;
    g_fp_control_word = control | 0x0C00;  // chop, for the conversions only
    const double fx = x - static_cast<double>(vavodo_fist32(x));
    const double fz = z - static_cast<double>(vavodo_fist32(z));
    g_fp_control_word = control;
    const auto wrapped = [](double f) {
        double u = f * rdf(C::kRippleSpan);
        if (u < rdf(C::kZero)) u = u + rdf(C::kRippleSpan);
        return vavodo_f32(u);
    };
    const uint32_t drop = M::kDrops + M::kDropBytes * n;
    wrf(drop, wrapped(fx));
    wrf(drop + 4, wrapped(fz));
    wr32(drop + 8, strength);
    wr32(M::kDropCount, n + 1);
    g_eax = n + 1;
    vavodo_ret();
}
