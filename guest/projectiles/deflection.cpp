// The deflection off a blocking actor: the projectile is spent (it hurts no
// one after this), turned back along its path with a random tilt, nudged
// off the blocker and set spinning; the blocker plays its block reaction.
#include "guest/projectiles/projectile_layout.h"
#include "runtime/vavodo.h"

using namespace projectile;

namespace {

constexpr uint32_t kPlayer = 0x0043B15C;
constexpr uint32_t kHalf = 0x0018AC34, kUnit = 0x0018AC38, kPi = 0x0017BC7C;
constexpr uint32_t kSpinBase = 0x004ACF70, kSpinScale = 0x001743BC;
// An offset within the blocking actor, not an address.
constexpr uint32_t kBlockPoint = 0x480;
constexpr uint32_t kArmouredSound = 221, kBlockSounds[3] = {171, 172, 173};
constexpr float kDeflectedDivisor = 1.5f, kDeflectedFraction = 0.9f;

void place_at_display(uint32_t p, uint32_t return_address) {
    vavodo_vcall_args(p, 0x28, return_address, {rd32(p + kDisplay), rd32(p + kDisplay + 4), rd32(p + kDisplay + 8)});
}

double draw(uint32_t return_address) {
    vavodo_call(sub_000F8980, return_address);
    return vavodo_fpop();
}

}  // namespace

// ecx projectile; (blocking actor): pops 4.
void sub_000D5D90() {
    const uint32_t p = g_ecx, a = vavodo_arg(0);
    // This case is tested ahead of the spent check, so it clears the flag even on a projectile
    // already spent, and no deflection follows.
    if (rd32(p + game_object::kHolder) == rd32(kPlayer) && rd8(p + kHeavy) != 0 && rd8(p + kNotify) != 0) {
        wr8(p + kSpent, 0);
        return vavodo_ret(4);
    }
    // A later contact only stops the spin; the blocker gets no second reaction or sound.
    if (rd8(p + kSpent) != 0) {
        wrf(p + kSpinRate, 0.0f);
        return vavodo_ret(4);
    }
    wr8(p + kSpent, 1);
    place_at_display(p, 0x000D5D91);
    // Copied before the nudge below, so the blocker keeps the display point as it was at contact.
    for (uint32_t c = 0; c < 16; c += 4) wr32(a + kBlockPoint + c, rd32(p + kDisplay + c));
    vavodo_call_args(sub_000D4FF0, 0x000D5D92, {a});
    const bool armoured = (g_eax & 0xFF) != 0;
    uint32_t sounds[3];
    // An armoured blocker gets 221 in all three places, so the call keeps the same shape either
    // way.
    for (uint32_t k = 0; k < 3; k++) sounds[k] = armoured ? kArmouredSound : kBlockSounds[k];
    g_ecx = a;
    vavodo_call_args(sub_00080690, 0x000D5D93, {0, 90, sounds[0], sounds[1], sounds[2], 0});

    const uint32_t mark = g_esp;
    // Three 16-byte vectors and a 64-byte matrix fill the 112 bytes.
    const uint32_t v = vavodo_locals(16 * 7, 16), n = v + 16, offset = v + 32, m = v + 48;
    g_ecx = p + kVelocity;
    vavodo_call_args(sub_000630F0, 0x000D5D94, {v});
    vavodo_call_args(sub_000FF0C2, 0x000D5D95, {v, v});
    // Each number is drawn once; r1 and r2 serve both the tilt and the nudge, so the two are
    // linked.
    const double r1 = draw(0x000D5D96), r2 = draw(0x000D5D97), r3 = draw(0x000D5D98);
    const double c = rdf(kHalf), pi = rdf(kPi);
    // Indices 0, 5, 10 and 15 are the diagonal, which makes this the identity.
    for (uint32_t k = 0; k < 16; k++) wrf(m + 4 * k, k % 5 == 0 ? 1.0f : 0.0f);
    g_ecx = m;
    vavodo_call_args(sub_00025800, 0x000D5D99,
                     {vavodo_bits(vavodo_f32(pi * (r1 - c))), vavodo_bits(vavodo_f32(pi * (r2 - c))), vavodo_bits(0.0f)});
    g_ecx = m;
    vavodo_call_args(sub_0002F710, 0x000D5D9A, {n, v});
    wr32(p + kState, 2);
    wrf(p + kRebound, kDeflectedDivisor);
    g_ecx = p;
    vavodo_call_args(sub_000D5A40, 0x000D5D9B, {n, vavodo_bits(kDeflectedFraction)});
    // The x part is not centred, unlike y and z: r1 = 0.75 gives 1.5, while r2 equal to c gives 0.
    wrf(offset, vavodo_f32(2.0 * r1));
    wrf(offset + 4, vavodo_f32(2.0 * (r2 - c)));
    wrf(offset + 8, vavodo_f32(2.0 * (r3 - c)));
    wr32(offset + 12, rd32(kUnit));
    g_ecx = p + kCurrent;
    vavodo_call_args(sub_0001D710, 0x000D5D9C, {offset});
    // The position and the display point take the same offset so that they stay together.
    g_ecx = p + kDisplay;
    vavodo_call_args(sub_0001D710, 0x000D5D9D, {offset});
    // The display point has changed since the first placement, so the object has to be placed
    // again.
    place_at_display(p, 0x000D5D9E);
    vavodo_locals_release(mark);
    wrf(p + kSpinRate, vavodo_f32(static_cast<double>(rdf(kSpinBase)) * rdf(kSpinScale)));
    vavodo_ret(4);
}
