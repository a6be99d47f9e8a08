// The colour of the world surface at a point of a hit triangle, from the
// surface colour record the triangle names: a planar texture projection,
// a projection through the world texture matrix, or the triangle's vertex
// colours blended at the point. A texture index from the level data that
// names no texture record counts as none.

#include "guest/crt/crt_fmod.h"
#include "guest/world/collision_vector.h"
#include "runtime/vavodo.h"

using namespace world;

namespace {

const uint32_t kL = 0x0018AC58, kH = 0x0018AC38, kPeriod = 0x0018AC48, kByteScale = 0x00170A60,
               kFloor = 0x001706A4;
const uint32_t kTextureRecordBytes = 128;

// Record fields.
const uint32_t kOrigin = 0x00, kPlanar = 0x0C, kU = 0x10, kKU = 0x1C, kV = 0x20, kKV = 0x2C, kMU1 = 0x30,
               kMV1 = 0x34, kAU1 = 0x38, kAV1 = 0x3C, kMU2 = 0x40, kMV2 = 0x44, kAU2 = 0x48, kAV2 = 0x4C,
               kMatrix = 0x50;
const int32_t kNone = -1;

struct Out {
    uint32_t texture, colour, uv, mode;
};

// Samples texture record `tex` at (u, v) into the colour output.
void sample(uint32_t tex, float u, float v, const Out& out, uint32_t ra) {
    const uint32_t mark = g_esp, buffer = vavodo_locals(16, 16);
    g_ecx = tex;
    vavodo_call_args(sub_000E25B0, ra, {buffer, vavodo_bits(u), vavodo_bits(v)});
    for (uint32_t o = 0; o < 16; o += 4) wr32(out.colour + o, rd32(buffer + o));
    vavodo_locals_release(mark);
}

void planar(uint32_t r, uint32_t p_at, uint32_t tex, const Out& out) {
    const Vec4 d = sub4(load4(p_at), load4(r + kOrigin));
    const Vec4 u_axis = load4(r + kU), v_axis = load4(r + kV);
    float a = dot3(d, u_axis) * rdf(r + kKU) * rdf(r + kKU);
    float b = dot3(d, v_axis) * rdf(r + kKV) * rdf(r + kKV);
    if (a < rdf(kL)) a = 0.0f;
    else if (a > rdf(kH)) a = 1.0f;
    if (b < rdf(kL)) b = rdf(kL);
    else if (b > rdf(kH)) b = rdf(kH);
    const float u = rdf(r + kAU2) + rdf(r + kMU2) * (rdf(r + kAU1) + a * rdf(r + kMU1));
    const float v = rdf(r + kAV2) + rdf(r + kMV2) * (rdf(r + kAV1) + rdf(r + kMV1) * b);
    wrf(out.uv, u), wrf(out.uv + 4, v);
    sample(tex, u, v, out, 0x00041DC3);
    wr32(out.texture, tex);
    wr8(out.mode, 0);
}

// Below L: up by the integer part less one; then above H: the remainder modulo R.
float wrap(float x, uint32_t ra) {
    if (x < rdf(kL)) {
        vavodo_call_cdecl(sub_0001FD70, ra, {vavodo_bits(x)});
        x = x - static_cast<float>(static_cast<int32_t>(g_eax) - 1);
    }
    if (x > rdf(kH)) {
        x = static_cast<float>(crt::fmod_call(static_cast<double>(x), rdd(kPeriod), ra + 1));
    }
    return x;
}

void matrix(uint32_t p_at, uint32_t tex, const Out& out) {
    const uint32_t mark = g_esp, m = vavodo_locals(64, 16);
    vavodo_call_cdecl(sub_000445E0, 0x00041DC4, {m});
    const Vec4 p = {rdf(p_at), rdf(p_at + 4), 1.0f, 0.0f};
    float u = dot3(p, {rdf(m), rdf(m + 16), rdf(m + 48), 0.0f});
    float v = dot3(p, {rdf(m + 4), rdf(m + 20), rdf(m + 52), 0.0f});
    vavodo_locals_release(mark);
    u = wrap(u, 0x00041DC5);
    v = wrap(v, 0x00041DC7);
    wrf(out.uv, u), wrf(out.uv + 4, v);
    wr8(out.mode, 1);
    sample(tex, u, rdf(kH) - v, out, 0x00041DC9);
    wr32(out.texture, tex);
}

void vertex_colours(uint32_t tri, uint32_t p_at, const Out& out) {
    const uint32_t mark = g_esp, l = vavodo_locals(16 * 9 + 16, 16);
    const uint32_t s_at = l, t_at = l + 4, ca = l + 16, cb = l + 32, cc = l + 48, x1 = l + 64, x2 = l + 80,
                   x = l + 96, y = l + 112, col = l + 128;
    g_ecx = tri;
    vavodo_call_args(sub_00040CF0, 0x00041DCA, {p_at, s_at, t_at});
    for (uint32_t k = 0; k < 3; k++) {
        const uint32_t word = tri + CollisionTriangle::kColours + 4 * k, c = k == 0 ? ca : k == 1 ? cb : cc;
        store4(c, {static_cast<float>(rd8(word)), static_cast<float>(rd8(word + 1)), static_cast<float>(rd8(word + 2)),
                   1.0f});
    }
    const float h = rdf(kH), s = rdf(s_at), t = rdf(t_at);
    vavodo_call_cdecl(sub_0001CBD0, 0x00041DCB, {x1, vavodo_bits(h - t), ca});
    vavodo_call_cdecl(sub_0001CBD0, 0x00041DCC, {x2, vavodo_bits(t), cc});
    g_ecx = x1;
    vavodo_call_args(sub_0001CB90, 0x00041DCD, {x, x2});
    vavodo_call_cdecl(sub_0001CBD0, 0x00041DCE, {x1, vavodo_bits(h - s), x});
    vavodo_call_cdecl(sub_0001CBD0, 0x00041DCF, {y, vavodo_bits(s), cb});
    g_ecx = x1;
    vavodo_call_args(sub_0001CB90, 0x00041DD0, {col, y});
    store4(out.colour, scale4(load4(col), rdf(kByteScale)));
    vavodo_locals_release(mark);
    wr32(out.texture, 0);
    wr8(out.mode, 0);
}

}  // namespace

// ecx triangle; (P, &texture record, &colour, &uv, &mode byte): the
// surface colour at P; pops 20.
void sub_00041DC0() {
    const uint32_t tri = g_ecx, p_at = vavodo_arg(0);
    const Out out = {vavodo_arg(1), vavodo_arg(2), vavodo_arg(3), vavodo_arg(4)};
    const int32_t n = static_cast<int16_t>(rd16(tri + CollisionTriangle::kColourIndex));
    vavodo_call_cdecl(sub_00043BD0, 0x00041DC1, {static_cast<uint32_t>(n)});
    const uint32_t r = g_eax;
    vavodo_call(sub_00043BC0, 0x00041DC2);
    const uint32_t resources = g_eax;
    if (r == 0) {
        wr32(out.texture, 0);
        store4(out.colour, {1.0f, 1.0f, 1.0f, 1.0f});
        vavodo_ret(20);
        return;
    }
    const uint32_t textures = resources ? rd32(resources + WorldRenderResources::kTextures) : 0;
    const uint32_t count = resources ? rd32(resources + WorldRenderResources::kTextureCount) : 0;
    // A texture index of the level data: -1, or one of the render resources' records.
    auto texture = [&](uint32_t field) {
        const int32_t i = static_cast<int32_t>(rd32(r + field));
        if (i == kNone || (i >= 0 && static_cast<uint32_t>(i) < count)) return i;
        VAVODO_LOG_ONCE("[WORLD] surface colour record names texture %d of %u\n", i, count);
        return kNone;
    };
    const int32_t tp = texture(kPlanar);
    const int32_t tm = tp == kNone ? texture(kMatrix) : kNone;
    if (tp != kNone) planar(r, p_at, textures + kTextureRecordBytes * static_cast<uint32_t>(tp), out);
    else if (tm != kNone) matrix(p_at, textures + kTextureRecordBytes * static_cast<uint32_t>(tm), out);
    else vertex_colours(tri, p_at, out);

    const float floor = rdf(kFloor), h = rdf(kH);
    for (uint32_t k = 0; k < 3; k++) {
        const float c = rdf(out.colour + 4 * k);
        if (c < floor) wrf(out.colour + 4 * k, floor);
        else if (c > h) wrf(out.colour + 4 * k, h);
    }
    vavodo_ret(20);
}
