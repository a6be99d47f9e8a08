// The burst and the blast at a projectile's impact: effects at the impact
// point, the camera shake, (for the blast) the area effect, the impact
// sound and noise, the knock-back parameters handed to the characters, the
// trail's emitters released and the projectile finished.
#include "guest/projectiles/projectile_layout.h"
#include "runtime/vavodo.h"

using namespace projectile;

namespace {

constexpr uint32_t kKnockBack = 0x00438394;
constexpr uint32_t kImpactSound = 2477;
constexpr uint32_t kFirePotEffect = 132, kBurstEffects[3] = {115, 116, 111}, kBlastEffect = 259;
constexpr uint32_t kBurstNoise = 9, kBlastNoise = 10;
constexpr float kBlastRadius = 15.0f;

void start_effect(uint32_t id, uint32_t at, uint32_t q, uint32_t return_address) {
    vavodo_call_cdecl(sub_0008E470, return_address, {id, at, q, vavodo_bits(-1.0f)});
}

}  // namespace

// The burst's body, the blast's too; ra: the routine's start, for its call
// placeholders.
static void body_000D7530(bool blast, uint32_t ra) {
    const uint32_t p = g_ecx, hit = vavodo_arg(1);
    const uint32_t mark = g_esp;
    const uint32_t point = vavodo_locals(32, 16), q = point + 16;
    for (uint32_t c = 0; c < 16; c += 4) {
        if (hit == 0) {
            wr32(point + c, rd32(p + kCurrent + c));
        } else {
            const double prev = rdf(p + kPrevious + c);
            wrf(point + c, vavodo_f32(prev + (static_cast<double>(rdf(p + kCurrent + c)) - prev) * rdf(hit + sweep::kFraction)));
        }
    }
    wrf(q, 0.0f);
    wrf(q + 4, 0.0f);
    wrf(q + 8, 0.0f);
    wrf(q + 12, 1.0f);
    if (blast) {
        start_effect(kBlastEffect, point, q, ra + 1);
        start_effect(kBlastEffect, point, q, ra + 2);
    } else if (rd8(p + kScriptByte5B0) != 0) {
        vavodo_call_cdecl(sub_000189F0, ra + 1,
                          {vavodo_bits(vavodo_f32(static_cast<double>(rdf(point)) - rdf(p + kStart))),
                           vavodo_bits(vavodo_f32(static_cast<double>(rdf(p + kStart + 4)) - rdf(point + 4)))});
        wrf(q + 8, vavodo_f32(vavodo_fpop()));
        vavodo_call_cdecl(sub_0008E470, 0x000D76AD, {kFirePotEffect, point, q, vavodo_bits(-1.0f)});
    } else {
        for (uint32_t k = 0; k < 3; k++) start_effect(kBurstEffects[k], point, q, ra + 2 + k);
    }
    g_ecx = p;
    vavodo_call(sub_000D6260, ra + 5);
    if (blast) {
        g_ecx = p;
        vavodo_call_args(sub_000D9DC0, ra + 6, {vavodo_bits(kBlastRadius)});
    }
    vavodo_call_cdecl(sub_000C3640, ra + 7,
                      {kImpactSound, vavodo_bits(1.0f), 0, 0, vavodo_bits(1.0f), 0});
    vavodo_call_cdecl(sub_00087CA0, ra + 8, {blast ? kBlastNoise : kBurstNoise, point, rd32(p + game_object::kHolder)});
    vavodo_locals_release(mark);
    for (uint32_t k = 0; k < kBlockWords; k++) wr32(kKnockBack + 4 * k, rd32(p + kBlock + 4 * k));
    vavodo_call_cdecl(sub_0008E190, ra + 9, {rd32(p + kTrail)});
    if (g_eax != 0) {
        if (const uint32_t group = rd32(g_eax + 0xC)) {
            g_ecx = group;
            vavodo_call(sub_0008E700, ra + 10);
        }
    }
    wr8(p + kDead, 1);
    vavodo_ret(8);
}

// ecx projectile; (frame time, sweep or 0).
void sub_000D7530() { body_000D7530(false, 0x000D7530); }
void sub_000D9F10() { body_000D7530(true, 0x000D9F10); }
