// The shadow volume call of an object's model: the shadow part named by the
// image's last part entry, the light brought into the object's own space.
#include "guest/spawning/game_object.h"
#include "guest/text/model_draw.h"
#include "guest/text/model_image.h"
#include "runtime/vavodo.h"

using namespace text;

namespace {

constexpr uint32_t kLightOffsetX = 0x00170448, kLightOffsetZ = 0x00170994;  // image constants C1, C2
constexpr uint32_t kObjectLight = 0x0021162C;  // (x, y, z, 1.0) for the shadow volume code
constexpr uint32_t kOneBits = 0x3F800000;

// Locals.
constexpr uint32_t kM = 0, kN = 0x40, kI = 0x80, kD = 0xC0, kP = 0xD0, kQ = 0xE0, kL = 0xF0, kLocalBytes = 0x100;

}  // namespace

// ecx instance; (pass value, object).
void sub_0003E9E0() {
    const uint32_t instance = g_ecx, pass = vavodo_arg(0), object = vavodo_arg(1);
    const uint32_t image = rd32(instance + ModelInstance::kImage);
    if (rd32(image + ModelImage::kPartCount) == ModelImage::kMaxParts || rd32(image + ModelImage::kShadowPart) == 0) {
        vavodo_ret(8);
        return;
    }
    const uint32_t shadow = image + rd32(image + ModelImage::kShadowPart);
    const uint32_t mark = g_esp;
    const uint32_t f = vavodo_locals(kLocalBytes, 16);
    for (uint32_t w = 0; w < 64; w += 4) wr32(f + kM + w, rd32(object + game_object::kMatrix + w));
    vavodo_call(sub_000D27E0, 0x0003E9E1);
    double add[3];
    if ((g_eax & 0xFF) == 0) {
        vavodo_call_cdecl(sub_00043330, 0x0003E9E2, {f + kD});
        for (uint32_t w = 0; w < 3; w++) add[w] = rdf(f + kD + 4 * w);
    } else {
        const double c1 = rdf(kLightOffsetX), c2 = rdf(kLightOffsetZ);
        add[0] = c1;
        add[1] = -c1;
        add[2] = c2;
    }
    for (uint32_t w = 0; w < 3; w++)
        wrf(f + kP + 4 * w, vavodo_f32(rdf(object + game_object::kPosition + 4 * w) + add[w]));
    wr32(f + kP + 12, kOneBits);
    for (uint32_t w = 0; w < 64; w += 4) wr32(f + kN + w, rd32(f + kM + w));
    g_ecx = f + kN;
    vavodo_call(sub_00027A30, 0x0003E9E3);
    vavodo_call_args(sub_000FF13D, 0x0003E9E4, {f + kQ, f + kP, f + kN});
    for (uint32_t w = 0; w < 3; w++) wr32(f + kL + 4 * w, rd32(f + kQ + 4 * w));
    wr32(f + kL + 12, kOneBits);
    for (uint32_t w = 0; w < 16; w += 4) wr32(kObjectLight + w, rd32(f + kL + w));
    write_identity(f + kI);
    g_ecx = f + kI;
    vavodo_call_cdecl(sub_00030360, 0x0003E9E5, {shadow, 1, f + kI, pass, f + kM, f + kL});
    vavodo_locals_release(mark);
    vavodo_ret(8);
}

// One byte before the routine: falls into it.
void sub_0003E9DF() { vavodo_jump(sub_0003E9E0); }
