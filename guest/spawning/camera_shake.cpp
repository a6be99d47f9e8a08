// The random numbers behind the cameras' shake: a pair drawn from the
// game's random source, the amplitude from the second and the offset from
// the first.
#include "guest/characters/guest_words.h"
#include "runtime/vavodo.h"

using guest_words::f;

namespace {
constexpr uint32_t kFirst = 0x0043B224, kSecond = 0x0043B228;  // f32
constexpr uint32_t kScale = 0x0043B3CC;                        // f32, made once
constexpr uint32_t kScaleMade = 0x0043B3D0;                    // bit 0
constexpr uint32_t kHalfScale = 0x00174D48;
constexpr uint32_t kOffsetScale = 0x001705A4, kOffsetCentre = 0x0018AC34;
}  // namespace

// (): two draws of the random source into the pair; pops 0.
void sub_000985A0() {
    wrf(kFirst, vavodo_f32(guest_words::random_fraction(0x000985A1)));
    wrf(kSecond, vavodo_f32(guest_words::random_fraction(0x000985A2)));
    vavodo_ret();
}

// (): x87 the shake scale (made on first use) times the second number; eax
// 1; pops 0.
void sub_00098780() {
    if (!(rd32(kScaleMade) & 1)) {
        wr32(kScaleMade, rd32(kScaleMade) | 1);
        wrf(kScale, vavodo_f32(2.0 * f(kHalfScale)));
    }
    vavodo_fpush(f(kScale) * f(kSecond));
    g_eax = 1;
    vavodo_ret();
}

// (): x87 the first number times K less the centre times K; pops 0.
void sub_000987C0() {
    const double k = f(kOffsetScale);
    vavodo_fpush(f(kFirst) * k - f(kOffsetCentre) * k);
    vavodo_ret();
}
