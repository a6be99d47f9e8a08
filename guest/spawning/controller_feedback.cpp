// The controller feedback request: one of six strengths played on the
// player's controller once per request, and again each time the repeat
// time passes while the request stays.
#include "guest/characters/guest_words.h"
#include "runtime/vavodo.h"

using guest_words::f;

namespace {
constexpr uint32_t kRequest = 0x001B0C5C;     // i32, -1 none
constexpr uint32_t kLastPlayed = 0x001B10A4;
constexpr uint32_t kClock = 0x001B10A8;       // f32
constexpr uint32_t kSuspended = 0x0043B1C0;   // u8
constexpr uint32_t kRepeat = 0x00170580;      // f32
constexpr uint32_t kLengthFactor = 0x00171338;  // f32
constexpr uint32_t kStrengths = 0x00098580;   // six case addresses
constexpr uint32_t kLastRequest = 5;
constexpr float kCleared = 100.0f;
}  // namespace

// (dt): pops 0.
void sub_000984A0() {
    const float c = vavodo_f32(f(kClock) + vavodo_argf(0));
    wrf(kClock, c);
    const uint32_t k = rd32(kRequest);
    if (k == 0xFFFFFFFFu) {
        wrf(kClock, kCleared);
        vavodo_ret();
        return;
    }
    if ((!(c > f(kRepeat)) && k == rd32(kLastPlayed)) || rd8(kSuspended) != 0) {
        vavodo_ret();
        return;
    }
    if (k <= kLastRequest) {
        const uint32_t target = rd32(kStrengths + 4 * k);
        float s = 0.0f;
        bool known = true;
        switch (target) {
        case 0x000984F7: s = 0.15f; break;
        case 0x0009850E: s = 0.35f; break;
        case 0x00098525: s = 0.25f; break;
        case 0x0009853C: s = 0.3f; break;
        default:
            known = false;
            vavodo_icall(target, 0x000984A1);
            break;
        }
        if (known) {
            vavodo_call_cdecl(sub_0001F6C0, 0x000984A2,
                              {0, 0, vavodo_bits(s), guest_words::f32_bits(f(kRepeat) * f(kLengthFactor))});
        }
    }
    wrf(kClock, 0.0f);
    wr32(kLastPlayed, rd32(kRequest));
    vavodo_ret();
}
