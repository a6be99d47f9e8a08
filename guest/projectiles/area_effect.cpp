// The blast's area effect: every character and prop of the level scene
// strictly within the radius of the projectile that answers its blast query
// gets the blast reaction.
#include <cmath>

#include "guest/projectiles/projectile_layout.h"
#include "runtime/vavodo.h"

using namespace projectile;

namespace {

constexpr uint32_t kAffectedKinds = 0x800008;
constexpr uint32_t kBlastQuerySlot = 0xA0;
constexpr uint32_t kItDatabase = 0, kItCurrent = 4, kItIndex = 8, kItMask = 12;

}  // namespace

// ecx projectile; (radius).
void sub_000D9DC0() {
    const uint32_t p = g_ecx;
    const float radius = vavodo_argf(0);
    const uint32_t mark = g_esp;
    const uint32_t it = vavodo_locals(16, 4);
    wr32(it + kItDatabase, rd32(kDatabase));
    g_ecx = it;
    vavodo_call_args(sub_00019970, 0x000D9DC1, {kAffectedKinds});
    for (uint32_t o = rd32(it + kItCurrent); o != 0;) {
        double sum = 0;
        for (uint32_t c = 0; c < 12; c += 4) {
            const double d =
                vavodo_f32(static_cast<double>(rdf(o + game_object::kPosition + c)) - rdf(p + kCurrent + c));
            sum += d * d;
        }
        if (std::sqrt(sum) < radius) {
            vavodo_vcall(o, kBlastQuerySlot, 0x000D9DC2);
            if ((g_eax & 0xFF) != 0) {
                g_ecx = o;
                vavodo_call_args(sub_000840C0, 0x000D9DC3, {vavodo_bits(10.0f), 3});
            }
        }
        g_ecx = rd32(it + kItDatabase);
        vavodo_call_args(sub_000196D0, 0x000D9DC4, {o, rd32(it + kItMask), it + kItIndex});
        o = g_eax;
        wr32(it + kItCurrent, o);
    }
    vavodo_locals_release(mark);
    vavodo_ret(4);
}
