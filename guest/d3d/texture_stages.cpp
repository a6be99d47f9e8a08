// The texture-stage state setter and the four stage groups sent at once:
// bump-environment parameters, coordinate index with its generation mode,
// border colour and colour key. The rest are deferred to the flush. The
// game mostly writes the stage slots and dirty bits inline, as these do.
#include "guest/d3d/push_words.h"

using namespace d3d;

namespace {

constexpr uint32_t kStageStateMasks = 0x0018A950;
constexpr uint32_t kCoordinateAttributes = 0x001D8589;  // attribute order byte 9 + s

// The generation word of a coordinate index's high half, and whether the
// mode takes normals (sphere and reflection maps).
struct Generation {
    uint32_t word;
    uint32_t from_normals;
};
Generation generation(uint32_t mode) {
    if (mode == 0x10000) return {0x8511, 1};
    if (mode == 0x30000) return {0x8512, 1};
    return {mode < 0x30000 ? 0x2400u : 0x2401u, 0};
}

}  // namespace

// (s, v): texture-coordinate index; eax = the new dirty word; pops 8.
void sub_001153B0() {
    const uint32_t s = vavodo_arg(0), v = vavodo_arg(1), d = device();
    wr32(stage_slot(s, 28), v);
    PushWords w = PushWords::checked(0x001153B1);
    const uint32_t mode = v & 0xFFFF0000;
    uint32_t source = v & 0xFF, word = 0, from_normals = 0;
    if (mode != 0) {
        w(0x00041964 + 4 * s)(0xFF000000);
        source = s;
        const Generation g = generation(mode);
        word = g.word;
        from_normals = g.from_normals;
    }
    wr8(kCoordinateAttributes + s, static_cast<uint8_t>(source + 9));
    w(0x000C03C0 + 16 * s)(word)(word)(word).store();
    const uint32_t stages = rd32(d + kTexGenStages);
    if (stages == 0 && from_normals == 1) raise_dirty(0x200);
    wr32(d + kTexGenStages, (stages & ~(1u << (s & 31))) | (from_normals << (s & 31)));
    raise_dirty(0x47F);
    g_eax = rd32(kDirtyWord);
    vavodo_ret(8);
}

// (s, i, v): bump-environment states 22 to 27, sent for hardware stages 1
// to 3 (stage s serves hardware stage s + 1 without a pixel shader); pops 12.
void sub_001154C0() {
    const uint32_t s = vavodo_arg(0), i = vavodo_arg(1), v = vavodo_arg(2);
    const uint32_t h = rd32(device() + kPixelShader) == 0 ? s + 1 : s;
    if ((h & 3) != 0) {
        PushWords w = PushWords::checked(0x001154C1);
        w(0x00041AD0 + 0x40 * h + 4 * i)(v).store();
    }
    wr32(stage_slot(s, i), v);
    vavodo_ret(12);
}

// (s, v): border colour; pops 8.
void sub_00115530() {
    const uint32_t s = vavodo_arg(0), v = vavodo_arg(1);
    PushWords w = PushWords::checked(0x00115531);
    w(0x00041B24 + 0x40 * s)(v).store();
    wr32(stage_slot(s, 29), v);
    vavodo_ret(8);
}

// (s, v): colour-key colour; pops 8.
void sub_00115570() {
    const uint32_t s = vavodo_arg(0), v = vavodo_arg(1);
    PushWords w = PushWords::checked(0x00115571);
    w(0x00040AE0 + 4 * s)(v).store();
    wr32(stage_slot(s, 30), v);
    vavodo_ret(8);
}

// (s, i, v): texture-stage state i of stage s; pops 12.
void sub_001155B0() {
    const uint32_t s = vavodo_arg(0), v = vavodo_arg(2);
    const int32_t i = static_cast<int32_t>(vavodo_arg(1));
    if (i < 12) {
        raise_dirty(1u << (s & 31));
    } else if (i == 12) {
        raise_dirty(v < 25 ? 0x800 : 0x480F);
    } else if (i <= 21) {
        raise_dirty(rd32(kStageStateMasks + 4 * static_cast<uint32_t>(i)));
    } else if (i <= 27) {
        vavodo_jump(sub_001154C0);
        return;
    } else {
        if (i == 28) vavodo_call_args(sub_001153B0, 0x001155B1, {s, v});
        if (i == 29) vavodo_call_args(sub_00115530, 0x001155B2, {s, v});
        if (i == 30) vavodo_call_args(sub_00115570, 0x001155B3, {s, v});
        vavodo_ret(12);
        return;
    }
    wr32(stage_slot(s, static_cast<uint32_t>(i)), v);
    vavodo_ret(12);
}

// ecx = device, edx = write address: the bump parameters of hardware
// stages 1 to 3, 21 words; eax = edx + 84. No space check.
void sub_001156A0() {
    const uint32_t d = g_ecx;
    const uint32_t shift = rd32(d + kPixelShader) != 0 ? 0 : 1;
    PushWords w(g_edx);
    for (uint32_t k = 1; k <= 3; k++) {
        w(0x00181B68 + 0x40 * (k - 1));
        for (uint32_t i = 22; i <= 27; i++) w(rd32(stage_slot(k - shift, i)));
    }
    g_eax = w.at();
    vavodo_ret();
}
