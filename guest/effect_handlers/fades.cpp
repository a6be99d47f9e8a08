// The size and alpha fades: every live particle's size, alpha or both set
// from its base value and its age fraction, rising over the fade-in span,
// falling after the fade-out start. The routines keep the last particle's
// age fraction and the fade-in end in their first two argument words, as
// the game's code leaves them there.
#include "guest/effect_handlers/transform_helpers.h"

namespace {

using namespace effect_handlers;


struct Faded {
    uint32_t value, base;  // particle fields
    uint32_t span;         // the record's (fade-in end, fade-out start)
};
constexpr Faded kSize = {Particle::kSize, Particle::kBaseSize, HandlerRecord::kParams};
constexpr Faded kAlpha = {Particle::kAlpha, Particle::kBaseAlpha, HandlerRecord::kParams};
constexpr Faded kSecondSize = {Particle::kSize, Particle::kBaseSize, HandlerRecord::kParams + 8};

// (emitter, record, dt): the fades in order, both with the same t.
void run_fades(const Faded* fades, uint32_t n) {
    const uint32_t e = vavodo_arg(0), record = vavodo_arg(1);
    FadeSpan spans[2];
    for (uint32_t k = 0; k < n; k++) spans[k] = fade_span(record, fades[k].span);
    vavodo_set_arg(1, vavodo_bits(spans[0].a));
    for (uint32_t p = rd32(e + Emitter::kFirstParticle); p != 0; p = rd32(p + Particle::kLink)) {
        const float t = vavodo_f32(static_cast<double>(rdf(p + Particle::kAge)) / rdf(p + Particle::kLifespan));
        vavodo_set_arg(0, vavodo_bits(t));
        for (uint32_t k = 0; k < n; k++) {
            const FadeSpan& s = spans[k];
            wrf(p + fades[k].value, fade(rdf(p + fades[k].base), t, t, s.a, s.b, s.d));
        }
    }
    vavodo_ret();
}

}  // namespace

// (emitter, record, dt): the size over A +0x08, B +0x0C.
void sub_00032F90() { run_fades(&kSize, 1); }

// (emitter, record, dt): the alpha over A +0x08, B +0x0C.
void sub_00033040() { run_fades(&kAlpha, 1); }

// (emitter, record, dt): the alpha over +0x08, +0x0C, then the size over +0x10, +0x14.
void sub_000330F0() {
    static constexpr Faded kBoth[] = {kAlpha, kSecondSize};
    run_fades(kBoth, 2);
}
