// The light set-up of a model draw (scene colours, scene light vector and
// up to two point lights of the instance's list, tinted) and the copy of an
// object's 304-byte draw record.
#include "guest/spawning/game_object.h"
#include "guest/text/model_draw.h"
#include "guest/text/model_image.h"
#include "guest/text/model_lights.h"
#include "runtime/vavodo.h"

using namespace text;

namespace {

constexpr uint32_t kK = 0x00170AA8;  // image constant: the qualifying margin
constexpr double kReference = -100000.0;
constexpr uint32_t kOneBits = 0x3F800000;

// Object fields.
constexpr uint32_t kTakesLights = 0x8C;  // vtable slot: al = accepts point lights

void empty_slot(uint32_t position, uint32_t colour) {
    for (uint32_t a : {position, colour}) {
        wr32(a, 0);
        wr32(a + 4, 0);
        wr32(a + 8, 0);
        wr32(a + 12, kOneBits);
    }
}

void fill_slot(uint32_t position, uint32_t colour, uint32_t light) {
    const float r = rdf(light + LightRecord::kRange);
    for (uint32_t w = 0; w < 3; w++) wr32(position + 4 * w, rd32(light + LightRecord::kPosition + 4 * w));
    wrf(position + 12, vavodo_f32(static_cast<double>(r) * r));
    for (uint32_t w = 0; w < 3; w++) wr32(colour + 4 * w, rd32(light + LightRecord::kColour + 4 * w));
    wr32(colour + 12, kOneBits);
}

void tint(uint32_t colour, const float t[4]) {
    for (uint32_t w = 0; w < 4; w++)
        wrf(colour + 4 * w, vavodo_f32(static_cast<double>(rdf(colour + 4 * w)) * t[w]));
}

}  // namespace

// ecx instance; (object, red, green, blue, alpha, part v, flat byte): the
// light block. eax = 16 x the point light slots filled (0 in flat mode).
void sub_0003DA80() {
    const uint32_t instance = g_ecx, object = vavodo_arg(0);
    const float t[4] = {vavodo_argf(1), vavodo_argf(2), vavodo_argf(3), vavodo_argf(4)};
    const uint32_t v = vavodo_arg(5);
    if ((vavodo_arg(6) & 0xFF) != 0) {
        empty_slot(LightBlock::kSlot0, LightBlock::kSlot0Colour);
        empty_slot(LightBlock::kSlot1, LightBlock::kSlot1Colour);
        for (uint32_t w = 0; w < 4; w++) {
            wrf(LightBlock::kFirstColour + 4 * w, t[w]);
            wrf(LightBlock::kSecondColour + 4 * w, t[w]);
        }
        g_eax = 0;
        vavodo_ret(28);
        return;
    }
    vavodo_call(sub_00022BB0, 0x0003DA81);
    const uint32_t scene0 = g_eax;
    g_ecx = scene0;
    vavodo_call_args(sub_00023750, 0x0003DA82, {LightBlock::kSceneVector});
    g_ecx = scene0;
    vavodo_call_args(sub_00023710, 0x0003DA83, {LightBlock::kFirstColour});
    vavodo_call(sub_00022BC0, 0x0003DA84);
    g_ecx = g_eax;
    vavodo_call_args(sub_00023710, 0x0003DA85, {LightBlock::kSecondColour});
    empty_slot(LightBlock::kSlot0, LightBlock::kSlot0Colour);
    empty_slot(LightBlock::kSlot1, LightBlock::kSlot1Colour);

    float p[4];
    for (uint32_t w = 0; w < 4; w++) p[w] = rdf(object + game_object::kPosition + 4 * w);
    if (rd32(rd32(instance + ModelInstance::kImage) + ModelImage::kAttached) != 0 &&
        (rd32(object + game_object::kClassFlags) & game_object::class_flag::kWeaponObject) != 0) {
        // R starts as the identity: the part query leaves it unwritten for a
        // part index beyond the object's parts.
        const uint32_t mark = g_esp;
        const uint32_t r = vavodo_locals(64 * 2 + 32, 16), product = r + 64, origin = r + 128, out = r + 144;
        write_identity(r);
        for (uint32_t w = 0; w < 4; w++) wr32(origin + 4 * w, 0);
        g_ecx = object;
        vavodo_call_args(sub_00090DE0, 0x0003DA86, {v, r});
        vavodo_call_args(sub_000FF246, 0x0003DA87, {product, r, object + game_object::kMatrix});
        g_ecx = product;
        vavodo_call_args(sub_0002F710, 0x0003DA88, {out, origin});
        for (uint32_t w = 0; w < 4; w++) p[w] = rdf(out + 4 * w);
        vavodo_locals_release(mark);
    }

    uint32_t best0 = 0, best1 = 0;
    const double s0 = kReference, s1 = kReference;
    g_ecx = object;
    vavodo_vcall(object, kTakesLights, 0x0003DA89);
    if ((g_eax & 0xFF) != 0) {
        for (int32_t i = 0; i < static_cast<int32_t>(rd32(instance + ModelInstance::kLightCount)); i++) {
            const uint32_t light = rd32(instance + ModelInstance::kLights + 4 * static_cast<uint32_t>(i));
            const double dx = static_cast<double>(rdf(light + LightRecord::kPosition)) - p[0];
            const double dy = static_cast<double>(rdf(light + LightRecord::kPosition + 4)) - p[1];
            const double dz = static_cast<double>(rdf(light + LightRecord::kPosition + 8)) - p[2];
            const double d2 = dx * dx + dy * dy + dz * dz;
            const double range = rdf(light + LightRecord::kRange);
            const double score = range * range - d2;
            const double k = rdf(kK);
            const bool qualified = score - s0 > k;
            const double x = qualified ? score : k;
            const double over = score - s1;
            if (!qualified && !(over > x)) continue;
            if (over > x)
                best1 = light;
            else
                best0 = light;
        }
    }
    uint32_t filled = 0;
    const uint32_t slots[2][2] = {{LightBlock::kSlot0, LightBlock::kSlot0Colour},
                                  {LightBlock::kSlot1, LightBlock::kSlot1Colour}};
    for (uint32_t light : {best0, best1}) {
        if (light == 0) continue;
        fill_slot(slots[filled][0], slots[filled][1], light);
        filled++;
    }
    tint(LightBlock::kFirstColour, t);
    tint(LightBlock::kSecondColour, t);
    g_eax = 16 * filled;
    vavodo_ret(28);
}

// ecx destination; (source): the 304-byte record, the 24-byte block at
// +0x110 as one string move (the direction flag honoured). eax = destination.
void sub_0003D760() {
    const uint32_t to = g_ecx, from = vavodo_arg(0);
    for (uint32_t w = 0; w < 0x110; w += 4) wr32(to + w, rd32(from + w));
    const uint32_t esi = g_esi, edi = g_edi;
    g_esi = from + 0x110;
    g_edi = to + 0x110;
    g_ecx = 6;
    vavodo_rep_movs(4);
    g_esi = esi;
    g_edi = edi;
    for (uint32_t w = 0x128; w < 0x130; w += 4) wr32(to + w, rd32(from + w));
    g_eax = to;
    vavodo_ret(4);
}
