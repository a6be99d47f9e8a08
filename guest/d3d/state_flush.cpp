// The deferred state flush run before every draw: one handler per group of
// raised dirty bits, in a fixed order; and the handlers small enough to
// live here (point parameters, the texture-shader program word).
#include <array>

#include "guest/d3d/push_words.h"

using namespace d3d;

namespace {

constexpr uint32_t kC34 = 0x0018AC34, kPointUnits = 0x001711FC, kPointSizeLimit = 0x00124094;
constexpr uint32_t kTwoTo32 = 0x00170628;
constexpr uint32_t kTextureDescriptions = 0xC, kPixelShaderMapping = 0x378;

float state_float(uint32_t n) { return rdf(state_slot(n)); }

// The 5-bit texture-shader code of a stage from its texture description.
uint32_t texture_kind(uint32_t t) {
    if (t & 4) return 3;
    if (t >= 0x40000000 || (t & 0xF0) == 0x30) return 2;  // depth format, volume
    return 1;
}

}  // namespace

// The flush: F = DirtyWord once, the handlers in order, F & 0xC0000070
// stored back. ebx and esi kept; pops nothing.
void sub_001202F0() {
    const uint32_t ebx = g_ebx, esi = g_esi;
    uint32_t f = rd32(kDirtyWord);
    const uint32_t d = device();
    if (f & 0x100) vavodo_call_args(sub_0011EF70, 0x001202F1, {d});
    if (f & 0x800) {
        vavodo_call_args(sub_00122790, 0x001202F2, {d, f});
        f = g_eax;
    }
    if (f & 0x4000) vavodo_call_args(sub_0011F0E0, 0x001202F3, {d});
    if (f & 0xF) vavodo_call_args(sub_0011F240, 0x001202F4, {d, f});
    if (f & 0x2000) vavodo_call_args(sub_0011F430, 0x001202F5, {d});
    if (f & 0x400) vavodo_call_args(sub_0011F610, 0x001202F6, {d});
    if (f & 0x1000) vavodo_call_args(sub_0011FDB0, 0x001202F7, {d});
    if (f & 0x200) vavodo_call_args(sub_001200F0, 0x001202F8, {d, f});
    wr32(kDirtyWord, f & 0xC0000070);
    g_ebx = ebx;
    g_esi = esi;
    vavodo_ret();
}

// (device): point parameters and the point size in NV2A units; eax = the
// size word written; pops 4.
void sub_0011EF70() {
    const uint32_t d = vavodo_arg(0);
    const float a = state_float(117), b = state_float(116), far_distance = state_float(123);
    const uint32_t scaled = state(119);
    PushWords w = PushWords::checked(0x0011EF71);
    double p;
    if (scaled != 0) {
        const float delta = vavodo_f32(static_cast<double>(far_distance) - a);
        const uint32_t height = rd32(d + kViewport + 12);
        double h = static_cast<double>(static_cast<int32_t>(height));
        if (static_cast<int32_t>(height) < 0) h += rdf(kTwoTo32);
        const double q = delta / (h * b), k = q * q;
        w(0x00200A30).f(vavodo_f32(state_float(120) * k)).f(vavodo_f32(state_float(121) * k));
        w.f(vavodo_f32(state_float(122) * k)).f(delta).f(delta).f(delta);
        w.f(vavodo_f32(-static_cast<double>(a) / delta))(state(117));
        p = b;
    } else {
        // An unordered comparison (NaN) leaves P as it is.
        p = static_cast<double>(rdf(d + kSizeScale)) * b;
        if (p < a) p = a;
        if (p > far_distance) p = far_distance;
        const double limit = rdf(kPointSizeLimit);
        if (p > limit) p = limit;
    }
    w(0x00080318)(scaled)(state(118));
    const float x = vavodo_f32(static_cast<double>(rdf(kC34)) + static_cast<double>(rdf(kPointUnits)) * p);
    vavodo_call_args(sub_0011BA40, 0x0011EF72, {vavodo_bits(x)});
    const uint32_t size = g_eax < 511 ? g_eax : 511;
    w(0x0004043C)(size).store();
    g_eax = size;
    vavodo_ret(4);
}

// (device): the texture-shader program word, one 5-bit code per stage;
// pops 4.
void sub_0011F0E0() {
    const uint32_t d = vavodo_arg(0);
    const uint32_t program = rd32(d + kShaderStageProgram);
    uint32_t word = 0;
    if (rd32(d + kPixelShader) == 0) {
        for (uint32_t s = 0; s < 4; s++) {
            const uint32_t t = rd32(d + kTextureDescriptions + 4 * s);
            uint32_t code;
            const uint32_t previous_op = s > 0 ? rd32(stage_slot(s - 1, 12)) : 0;
            if (static_cast<int32_t>(t) < 0)
                code = 0;
            else if (s > 0 && previous_op == 25)
                code = 6;
            else if (s > 0 && previous_op == 26)
                code = 7;
            else
                code = texture_kind(t);
            word |= code << (5 * s);
        }
    } else if (rd32(d + kPixelShaderMapping) == 0) {
        word = program;
    } else {
        for (uint32_t s = 0; s < 4; s++) {
            const uint32_t t = rd32(d + kTextureDescriptions + 4 * s);
            uint32_t code = (program >> (5 * s)) & 0x1F;
            if (static_cast<int32_t>(t) < 0) {
                if (((0x20430u >> code) & 1) == 0) code = 0;
            } else if (code >= 1 && code <= 3) {
                code = texture_kind(t);
            } else if (code == 13 || code == 14) {
                code = (t & 4) ? 14 : 13;
            }
            word |= code << (5 * s);
        }
    }
    PushWords w = PushWords::checked(0x0011F0E1);
    w(0x00041E70)(word).store();
    vavodo_ret(4);
}

// Four bytes ahead of the texture-shader program routine that run into it.
void sub_0011F0DC() { vavodo_jump(sub_0011F0E0); }

namespace {

constexpr uint32_t kC38 = 0x0018AC38, kLodScale = 0x001850E8;
constexpr uint32_t kFogEqualScale = 0x00124098, kFogExp = 0x001850EC, kFogExp2 = 0x001850F0;
constexpr uint32_t kWrapSlots = 0x00124518;  // render states 98 to 101
constexpr uint32_t kMinFilterCodes = 0x00123424;
constexpr uint32_t kStageTextures = 0xB38, kStageControlCopies = 0x360, kOwnFinalCombiner = 0x374;

struct Filters {
    uint32_t mag, min, kernel, control_bits;
};

// The filter kernel rules: both at most linear kept; both at most
// anisotropic become the anisotropy setting; anything else the Gaussian
// or quincunx kernels.
Filters filters(uint32_t mag, uint32_t min, uint32_t anisotropy) {
    Filters f{mag, min, 0x2000, 0};
    if (min <= 2 && mag <= 2) return f;
    if (min <= 3 && mag <= 3) {
        if (anisotropy == 0) {
            f.min = f.mag = 1;
        } else {
            f.control_bits = (anisotropy << 4) - 16;
            f.min = f.mag = 2;
        }
        return f;
    }
    f.kernel = (min == 5 || mag == 5) ? 0x4000 : 0x2000;
    f.kernel |= 0x70000;
    f.mag = 4;
    f.min = 2;
    return f;
}

}  // namespace

// (device, F): the address, control and filter words of each stage whose
// bit is set in F; eax = 0; pops 8.
void sub_0011F240() {
    const uint32_t d = vavodo_arg(0), dirty = vavodo_arg(1);
    for (uint32_t s = 0; s < 4; s++) {
        if (((dirty >> s) & 1) == 0) continue;
        const auto x = [s](uint32_t i) { return rd32(stage_slot(s, i)); };
        const uint32_t address =
            (x(2) << 16) | (x(1) << 8) | x(0) | rd32(kWrapSlots + 4 * (x(28) & 0xFFFF));
        uint32_t control = (x(7) << 26) | x(11) | x(9) | 0x3FFC0;
        if (rd32(d + kStageTextures + 4 * s) != 0) control |= 0x40000000;
        const Filters f = filters(x(3), x(4), x(8));
        control |= f.control_bits;
        wr32(d + kStageControlCopies + 4 * s, control | 0x40000000);
        const double bias = static_cast<double>(rdf(d + 0x524)) + rdf(stage_slot(s, 6));
        const float lod_x = vavodo_f32(static_cast<double>(rdf(0x0018AC34)) + rdf(kLodScale) * bias);
        vavodo_call_args(sub_0011BA40, 0x0011F241, {vavodo_bits(lod_x)});
        int32_t lod = static_cast<int32_t>(g_eax);
        if (lod > 4095) lod = 4095;
        if (lod < -4096) lod = -4096;
        const uint32_t sign = x(12) > 24 ? 0xC0000000 : x(10);
        const uint32_t filter = (f.mag << 24) | (static_cast<uint32_t>(lod) & 0x1FFF) | sign |
                                rd32(kMinFilterCodes + 4 * (3 * f.min + x(5))) | f.kernel;
        PushWords w = PushWords::checked(0x0011F242);
        w(0x00081B08 + 0x40 * s)(address)(control)(0x00041B14 + 0x40 * s)(filter).store();
    }
    g_eax = 0;
    vavodo_ret(8);
}

// (device): fog and the final combiner; pops 4.
void sub_0011F430() {
    const uint32_t d = vavodo_arg(0);
    g_ecx = d;
    vavodo_call(sub_00116F20, 0x0011F431);
    const bool fog = state(92) != 0, specular = state(103) != 0;
    PushWords w = PushWords::checked(0x0011F432);
    if (fog) {
        const uint32_t mode = state(93);
        const float start = rdf(state_slot(94)), end = rdf(state_slot(95)), density = rdf(state_slot(96));
        uint32_t g = state(97) == 0 ? 2 : 1, code;
        float bias, scale;
        if (mode == 3) {
            const float j = end == start ? rdf(kFogEqualScale)
                                         : vavodo_f32(static_cast<double>(rdf(kC38)) / (static_cast<double>(end) - start));
            bias = vavodo_f32(static_cast<double>(rdf(kC38)) + static_cast<double>(end) * j);
            scale = -j;
            code = 0x2601;
        } else if (mode == 0) {
            bias = scale = 1.0f;
            g = 0;
            code = 0x2601;
        } else {
            bias = 1.5f;
            scale = vavodo_f32(static_cast<double>(density) * rdf(mode == 1 ? kFogExp2 : kFogExp));
            code = mode == 1 ? 0x800 : 0x801;
        }
        w(0x000802A0)(g)(1)(0x0004029C)(code)(0x000C09C0).f(bias).f(scale)(0);
    } else {
        w(0x000402A4)(0);
    }
    if (!(rd32(d + kPixelShader) != 0 && rd32(d + kOwnFinalCombiner) != 0)) {
        const uint32_t word = fog ? (specular ? 0x130E0300u : 0x130C0300u) : (specular ? 14u : 12u);
        w(0x00080288)(word)(0x1C80);
    }
    w.store();
    vavodo_ret(4);
}

namespace {

constexpr uint32_t kLayoutBytes = 0x0011F788, kLayoutBlocks = 0x0011F994;
constexpr uint32_t kTextureMatrices = 0x890;
constexpr uint32_t kOne = 0x3F800000;

// The four layouts of two-component and projected coordinate sets below
// 0x320, by the case address the guest's table names.
enum : uint32_t { kRowsZeroOne = 0x0011F717, kRowsThirdOne = 0x0011F752, kRowsZeroThird = 0x0011F793, kRowsAll = 0x0011F7E3 };

}  // namespace

// (device): the texture-coordinate matrix of each stage, laid out for the
// coordinate count and the transform flags; pops 4.
void sub_0011F610() {
    const uint32_t d = vavodo_arg(0);
    if ((rd8(rd32(d + kVertexShader) + 4) & 0x12) != 0 || (rd32(d + 0x20D8) & ~0x10u) == 1) {
        vavodo_ret(4);
        return;
    }
    for (uint32_t s = 0; s < 4; s++) {
        const uint32_t t = rd32(stage_slot(s, 21)), index = rd32(stage_slot(s, 28));
        PushWords w = PushWords::checked(0x0011F611);
        if (t == 0) {
            w(0x00040420 + 4 * s)(0).store();
            continue;
        }
        uint32_t n = 3;
        if ((index & 0xFFFF0000) == 0) n = (rd32(rd32(d + kVertexShader) + 0x10) >> (8 * (index & 3))) & 0xFF;
        if (n == 0) n = 2;
        const uint32_t v = (n << 8) | ((t & 0xFF) << 4) | ((t >> 8) & 1);
        const uint32_t m = d + kTextureMatrices + 0x40 * s;
        const auto e = [m](uint32_t r, uint32_t c) { return rd32(m + 4 * (4 * r + c)); };
        // Output rows: a column of M, a column with its third entry moved
        // to the fourth (two-component sets), all zero, or (0, 0, 0, 1).
        using Row = std::array<uint32_t, 4>;
        const auto column = [&](uint32_t c) { return Row{e(0, c), e(1, c), e(2, c), e(3, c)}; };
        const auto shifted = [&](uint32_t c) { return Row{e(0, c), e(1, c), 0, e(2, c)}; };
        const Row zero{0, 0, 0, 0}, one{0, 0, 0, kOne};
        std::array<Row, 4> rows;
        if (v > 0x320 && v != 0x330 && v != 0x331) {
            rows = {column(0), column(1), column(2), column(3)};
        } else if (v == 0x330) {
            rows = {column(0), column(1), column(2), one};
        } else if (v == 0x331) {
            rows = {column(0), column(1), zero, column(2)};
        } else if (v == 0x320) {
            rows = {column(0), column(1), zero, one};
        } else {
            const uint32_t block = rd32(kLayoutBlocks + 4 * rd8(kLayoutBytes + v));
            switch (block) {
            case kRowsZeroOne: rows = {shifted(0), shifted(1), zero, one}; break;
            case kRowsThirdOne: rows = {shifted(0), shifted(1), shifted(2), one}; break;
            case kRowsZeroThird: rows = {shifted(0), shifted(1), zero, shifted(2)}; break;
            case kRowsAll: rows = {shifted(0), shifted(1), shifted(2), shifted(3)}; break;
            default:
                jump_unlisted(block, 4);
                return;
            }
        }
        w(0x00040420 + 4 * s)(1)(0x004006C0 + 0x40 * s);
        for (const Row& row : rows)
            for (uint32_t word : row) w(word);
        w.store();
    }
    vavodo_ret(4);
}
