// What an impact makes the player feel: the projectile's own camera shake
// (the parameters the script gave it) and a controller rumble that fades
// with the distance from the player.
#include "guest/projectiles/projectile_layout.h"
#include "runtime/vavodo.h"

using namespace projectile;

namespace {

constexpr uint32_t kPlayer = 0x0043B15C;
constexpr uint32_t kRumbleRange = 0x00171080, kRumbleFalloff = 0x0017BC90;  // the second a double
constexpr uint32_t kNearStrength = 0x001706A4, kFarStrength = 0x001742A0, kUnit = 0x0018AC38, kZero = 0x0018AC58;

// The camera shake request the commit copies.
constexpr uint32_t kShakeTarget = 0x00420618, kShakeVector = 0x00420668, kShakeDuration = 0x00420624;
constexpr uint32_t kShakeLimit = 0x004205F8, kShakeKind = 0x00420608, kShakeAngles = 0x00420638, kShakeWord = 0x00420604;

}  // namespace

// ecx projectile: its camera shake when its parameters are valid; al 0
// without.
void sub_000D6260() {
    const uint32_t p = g_ecx;
    if (rd8(p + kCameraValid) == 0) {
        vavodo_set_al(0);
        return vavodo_ret();
    }
    wr32(kShakeTarget, rd32(p + kCameraParams));
    for (uint32_t k = 0; k < 3; k++) wr32(kShakeVector + 4 * k, rd32(p + kCameraParams + 4 + 4 * k));
    wr32(kShakeDuration, rd8(p + kCameraParams + 0x10));
    wr32(kShakeLimit, rd8(p + kCameraParams + 0x11));
    wr32(kShakeKind, rd8(p + kCameraParams + 0x12));
    for (uint32_t k = 0; k < 3; k++) wrf(kShakeAngles + 4 * k, 0.0f);
    wr32(kShakeWord, 0);
    vavodo_call(sub_00061980, 0x000D6261);
    vavodo_ret();
}

// ecx projectile; (a word): the trail's emitters released; a rumble by the
// player's distance when near enough and strong enough.
void sub_000D5780() {
    const uint32_t p = g_ecx;
    vavodo_call_cdecl(sub_0008E190, 0x000D5781, {rd32(p + kTrail)});
    if (g_eax != 0) {
        if (const uint32_t group = rd32(g_eax + 0xC)) {
            g_ecx = group;
            vavodo_call(sub_0008E700, 0x000D5782);
        }
    }
    vavodo_call_cdecl(sub_00061FB0, 0x000D5783, {rd32(kPlayer) + game_object::kPosition, p + game_object::kPosition});
    const double d = vavodo_fpop();
    if (d < rdf(kRumbleRange)) {
        const double t = d * rdd(kRumbleFalloff);
        const double s = rdf(kNearStrength) * t + rdf(kFarStrength) * (rdf(kUnit) - t);
        if (s > rdf(kZero))
            vavodo_call_cdecl(sub_0001F6C0, 0x000D5784, {0, 0, vavodo_bits(vavodo_f32(s)), vavodo_bits(0.4f)});
    }
    vavodo_ret(4);
}
