// Colours read out of loaded "xb" textures on the processor (the world code
// tints objects by the ground under them): a dispatcher by the file's kind
// and samplers for one byte per texel and for 4 x 4 colour blocks of 8 bytes
// (the published BC1 layout). Each is a method on the file (ecx) taking
// (out: 4 floats, u, v), pops 12. u and v come from world code over
// textures from disc: the texel is clamped to the texture, and a texture of
// no texels answers mid grey.
#include "guest/render/xb_texture.h"
#include "runtime/vavodo.h"

using namespace render;

namespace {

constexpr uint32_t kHalfBits = 0x3F000000, kOneBits = 0x3F800000;  // immediates of the code
constexpr uint32_t kLockReadOnly = 0xE0, kLockBlocks = 0xA0;

// Image constants, read where used.
constexpr uint32_t kByteScale = 0x00170A60;
constexpr uint32_t kFiveBitScale = 0x0017C040, kSixBitScale = 0x00171194, kThird = 0x0017231C;
constexpr uint32_t kHalf = 0x0018AC34, kOne = 0x0018AC38;
constexpr uint32_t kUnsignedCorrection = 0x00170628;

void mid_grey(uint32_t out) {
    for (uint32_t k = 0; k < 12; k += 4) wr32(out + k, kHalfBits);
    wr32(out + 12, kOneBits);
}

double unsigned_value(uint32_t v) {
    const double signed_value = static_cast<int32_t>(v);
    return static_cast<int32_t>(v) < 0 ? signed_value + rdf(kUnsignedCorrection) : signed_value;
}

// trunc(coordinate x size) by the runtime's conversion, clamped to the
// texture's 0 .. size - 1 (size is not 0).
uint32_t texel_index(float coordinate, uint32_t size, uint32_t ra) {
    vavodo_fpush(static_cast<double>(coordinate) * unsigned_value(size));
    vavodo_call(sub_000FF7BC, ra);
    const int64_t index = static_cast<int64_t>(static_cast<uint64_t>(g_edx) << 32 | g_eax);
    if (index < 0) return 0;
    if (index >= static_cast<int64_t>(size)) return size - 1;
    return static_cast<uint32_t>(index);
}

// Level 0 locked through the library: the texel data's address.
uint32_t lock(uint32_t file, uint32_t flags, uint32_t ra) {
    const uint32_t mark = g_esp;
    const uint32_t locked = vavodo_locals(8, 4);  // pitch, data
    vavodo_call_args(sub_001189A0, ra, {file + xb::kResource, 0, locked, 0, flags});
    const uint32_t data = rd32(locked + 4);
    vavodo_locals_release(mark);
    return data;
}

struct Rgba {
    float r, g, b, a;
};

// A 5:6:5 colour word scaled to floats, alpha K_one.
Rgba colour_565(uint16_t c) {
    const double s5 = rdf(kFiveBitScale), s6 = rdf(kSixBitScale);
    return {vavodo_f32((c >> 11) * s5), vavodo_f32(((c >> 5) & 0x3F) * s6), vavodo_f32((c & 0x1F) * s5), rdf(kOne)};
}

// A sampler's `this` and arguments with the texture's size.
struct Request {
    uint32_t file, out;
    float u, v;
    uint32_t width, height;
};
Request request() {
    const uint32_t file = g_ecx;
    return {file, vavodo_arg(0), vavodo_argf(1), vavodo_argf(2), rd32(file + xb::kWidth), rd32(file + xb::kHeight)};
}

// A texture of no texels has nothing to clamp to: mid grey, nothing locked.
bool answered_empty(const Request& r) {
    if (r.width != 0 && r.height != 0) return false;
    VAVODO_LOG_ONCE("[XB] texture of %u x %u texels sampled: mid grey\n", r.width, r.height);
    mid_grey(r.out);
    return true;
}

void store(uint32_t out, const Rgba& c) {
    wrf(out, c.r);
    wrf(out + 4, c.g);
    wrf(out + 8, c.b);
    wrf(out + 12, c.a);
}

}  // namespace

// By kind: 13 one byte per texel, 17 colour blocks, anything else mid grey
// without locking.
void sub_000E25B0() {
    const uint32_t file = g_ecx, out = vavodo_arg(0), u = vavodo_arg(1), v = vavodo_arg(2);
    switch (rd32(file + xb::kKind)) {
    case xb::kKindBytePerTexel:
        g_ecx = file;
        vavodo_call_args(sub_000E20B0, 0x000E25B1, {out, u, v});
        break;
    case xb::kKindBlocks:
        g_ecx = file;
        vavodo_call_args(sub_000E21A0, 0x000E25B2, {out, u, v});
        break;
    default: mid_grey(out); break;
    }
    vavodo_ret(12);
}

// One byte per texel, rows width bytes apart (the locked pitch is not
// used); the texture stays locked.
void sub_000E20B0() {
    const Request r = request();
    if (answered_empty(r)) {
        vavodo_ret(12);
        return;
    }
    const uint32_t data = lock(r.file, kLockReadOnly, 0x000E20B1);
    const uint32_t row = texel_index(r.v, r.height, 0x000E20B2);
    const uint32_t column = texel_index(r.u, r.width, 0x000E20B3);
    const float s = vavodo_f32(rd8(data + row * r.width + column) * static_cast<double>(rdf(kByteScale)));
    for (uint32_t k = 0; k < 12; k += 4) wrf(r.out + k, s);
    wr32(r.out + 12, kOneBits);
    vavodo_ret(12);
}

// 4 x 4 blocks of two 5:6:5 colours and sixteen 2-bit indices; c1 < c0
// selects the four-colour mode, otherwise the third colour is the mean and
// the fourth transparent black. The texture stays locked.
void sub_000E21A0() {
    const Request r = request();
    if (answered_empty(r)) {
        vavodo_ret(12);
        return;
    }
    const uint32_t column = texel_index(r.u, r.width, 0x000E21A1);
    const uint32_t row = texel_index(r.v, r.height, 0x000E21A2);
    const uint32_t data = lock(r.file, kLockBlocks, 0x000E21A3);
    const uint32_t block = data + ((r.width / 4) * (row / 4) + column / 4) * 8;
    const uint16_t c0 = rd16(block), c1 = rd16(block + 2);
    const uint32_t indices = rd32(block + 4);

    Rgba colours[4];
    colours[0] = colour_565(c0);
    colours[1] = colour_565(c1);
    const Rgba& a = colours[0];
    const Rgba& b = colours[1];
    const float one = rdf(kOne);
    if (c1 < c0) {
        const double t = rdf(kThird);
        colours[2] = {vavodo_f32((2.0 * a.r + b.r) * t), vavodo_f32((2.0 * a.g + b.g) * t),
                      vavodo_f32((2.0 * a.b + b.b) * t), one};
        colours[3] = {vavodo_f32((a.r + 2.0 * b.r) * t), vavodo_f32((a.g + 2.0 * b.g) * t),
                      vavodo_f32((a.b + 2.0 * b.b) * t), one};
    } else {
        const double half = rdf(kHalf);
        colours[2] = {vavodo_f32((static_cast<double>(a.r) + b.r) * half),
                      vavodo_f32((static_cast<double>(a.g) + b.g) * half),
                      vavodo_f32((static_cast<double>(a.b) + b.b) * half), one};
        colours[3] = {0.0f, 0.0f, 0.0f, 0.0f};
    }
    const uint32_t k = (indices >> (((row & 3) * 4 + (column & 3)) * 2)) & 3;
    store(r.out, colours[k]);
    vavodo_ret(12);
}
