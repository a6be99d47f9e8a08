// The methods of a model instance that the rest of the game calls: the part
// count, a part's transform as a 4x4 matrix, the eight corner points, the
// image's float +0x114, the test for a shadow part, the light list copy and
// the two draw submissions to the scene lists.
#include "guest/text/model_image.h"
#include "runtime/vavodo.h"

using namespace text;

namespace {

constexpr uint32_t kOne = 0x0018AC38;  // image constant 1.0, the submission's threshold
constexpr uint32_t kOneBits = 0x3F800000;  // the 1.0 the matrix and the points carry

uint32_t image_of(uint32_t instance) { return rd32(instance + ModelInstance::kImage); }

}  // namespace

// ecx instance: eax = the image's part count.
void sub_0003D9B0_gen() {
    g_eax = rd32(image_of(g_ecx) + ModelImage::kPartCount);
    vavodo_ret();
}

// ecx instance; (i, out): out = part i's transform as a 4x4 matrix when i is
// below the part count (signed); otherwise out is untouched.
void sub_0003D9C0() {
    const uint32_t instance = g_ecx, out = vavodo_arg(1);
    const int32_t i = static_cast<int32_t>(vavodo_arg(0));
    const uint32_t image = image_of(instance);
    if (i >= static_cast<int32_t>(rd32(image + ModelImage::kPartCount))) {
        vavodo_ret(8);
        return;
    }
    const uint32_t p = rd32(image + ModelImage::part(static_cast<uint32_t>(i)));
    const uint32_t one = kOneBits;
    auto f = [p](uint32_t k) { return rd32(p + ModelPart::kTransform + 4 * k); };
    const uint32_t mark = g_esp;
    const uint32_t scratch = vavodo_locals(64, 16);
    const uint32_t esi = g_esi, edi = g_edi;
    g_ecx = scratch;
    vavodo_call_args(sub_0001FDF0, 0x0003D9C1,
                     {f(0), f(1), f(2), 0, f(3), f(4), f(5), 0, f(6), f(7), f(8), 0, f(9), f(10), f(11), one});
    g_esi = scratch;
    g_edi = out;
    g_ecx = 16;
    vavodo_rep_movs(4);
    g_esi = esi;
    g_edi = edi;
    vavodo_locals_release(mark);
    vavodo_ret(8);
}

// ecx instance; (out): eight points (x, y, z, 1.0) chosen by the image's
// corner index table.
void sub_0003DA30() {
    const uint32_t instance = g_ecx, out = vavodo_arg(0);
    for (uint32_t k = 0; k < 8; k++) {
        const uint32_t j = rd32(kCornerIndexTable + 4 * k);
        const uint32_t v = image_of(instance) + ModelImage::kCorners + 16 * j;
        for (uint32_t w = 0; w < 3; w++) wr32(out + 16 * k + 4 * w, rd32(v + 4 * w));
        wr32(out + 16 * k + 12, kOneBits);
    }
    vavodo_ret(4);
}

// ecx instance: st0 = the image's f32 +0x114, eax = the image.
void sub_0003D980() {
    g_eax = image_of(g_ecx);
    vavodo_fpush(rdf(g_eax + ModelImage::kRadius));
    vavodo_ret();
}

// Filler before the float query falls into it.
void sub_0003D979() { vavodo_jump(sub_0003D980); }

// ecx instance: al = 0 for 32 parts, else whether entry 31 names a shadow
// part; the upper bytes of eax those of the image address.
void sub_0003D990_gen() {
    const uint32_t image = image_of(g_ecx);
    g_eax = image;
    if (rd32(image + ModelImage::kPartCount) == ModelImage::kMaxParts)
        vavodo_set_al(0);
    else
        vavodo_set_al(rd32(image + ModelImage::kShadowPart) != 0 ? 1 : 0);
    vavodo_ret();
}

// ecx instance; (n, source): the light count = n, whatever its sign; the
// words copied only for a positive count.
void sub_0003D950() {
    const uint32_t instance = g_ecx, source = vavodo_arg(1);
    const int32_t n = static_cast<int32_t>(vavodo_arg(0));
    wr32(instance + ModelInstance::kLightCount, static_cast<uint32_t>(n));
    for (int32_t k = 0; k < n; k++)
        wr32(instance + ModelInstance::kLights + 4 * static_cast<uint32_t>(k), rd32(source + 4 * static_cast<uint32_t>(k)));
    vavodo_ret(8);
}

// ecx instance; (a1 .. a15, a5 .. a9 a block whose a9 holds flags): clears
// the light count and queues the instance on the scene lists.
void sub_0003D8A0_gen() {
    const uint32_t instance = g_ecx;
    uint32_t a[15];
    for (uint32_t k = 0; k < 15; k++) a[k] = vavodo_arg(k);
    const uint32_t block = g_esp + 4 + 16;
    const uint32_t flags = vavodo_argf(3) < static_cast<double>(rdf(kOne)) ? 8u : (a[8] | 4u);
    wr32(instance + ModelInstance::kLightCount, 0);
    vavodo_call_cdecl(sub_00042AC0, 0x0003D8A1, {flags, a[13], a[14]});
    const uint32_t scene = g_eax;
    vavodo_call_cdecl(sub_000503D0, 0x0003D8A2,
                      {instance, a[0], a[1], a[2], a[3], block, a[9], a[10], a[11], a[12], scene, flags, a[13], a[14]});
    vavodo_ret(60);
}

// ecx instance; (b1 .. b8, b4 .. b7 a block): clears the light count and
// hands the instance to the second scene list routine.
void sub_0003D920_gen() {
    const uint32_t instance = g_ecx;
    const uint32_t b1 = vavodo_arg(0), b2 = vavodo_arg(1), b3 = vavodo_arg(2), b8 = vavodo_arg(7);
    const uint32_t block = g_esp + 4 + 12;
    wr32(instance + ModelInstance::kLightCount, 0);
    vavodo_call_cdecl(sub_000505F0, 0x0003D921, {instance, b1, b2, b3, block, b8});
    vavodo_ret(32);
}
