// The particle pool: a record taken for an emitter and drawn from its
// parameters (size, colour, lifespan, then frame and mirrors for the spawn
// form), a bare record, and records given back with their chains.
#include <cstdint>

#include "guest/effects/effect_draws.h"
#include "guest/effects/effect_globals.h"
#include "guest/effects/effect_records.h"
#include "runtime/vavodo.h"

using namespace fx;

namespace {

constexpr uint32_t kColourFactor = 0x170A60;     // byte -> colour channel
constexpr uint32_t kMirrorThreshold = 0x18AC34;  // a draw above it mirrors x, keeps y

void add_to_stat(uint32_t word, uint32_t delta) { wr32(stat_word(word), rd32(stat_word(word)) + delta); }

// lo + (hi - lo) x r, formed in double and stored as f32.
float between(uint32_t lo_word, uint32_t hi_word, double r) {
    const double lo = rdf(lo_word);
    return vavodo_f32(lo + (static_cast<double>(rdf(hi_word)) - lo) * r);
}

// The take for an emitter: the record at the head of its list with size,
// colour, age and lifespan drawn (three draws); 0 when the pool is empty.
uint32_t take_for(uint32_t emitter, uint32_t age_bits, uint32_t ra) {
    vavodo_call(sub_00036CE0, ra);
    const uint32_t q = g_eax;
    if (q == 0) return 0;
    const uint32_t d = rd32(emitter + EffectEmitter::kParams);
    wr32(q + EffectParticle::kLink, rd32(emitter + EffectEmitter::kFirstParticle));
    wr16(emitter + EffectEmitter::kParticleCount, rd16(emitter + EffectEmitter::kParticleCount) + 1);
    wr32(emitter + EffectEmitter::kFirstParticle, q);

    const float size = between(d + EmitterParams::kSizeMin, d + EmitterParams::kSizeMax, draw_random(ra + 1));
    wr32(q + EffectParticle::kBaseSize, vavodo_bits(size));
    wr32(q + EffectParticle::kSize, vavodo_bits(size));

    // One draw for all four channels: the colour lies on the line from A to B.
    const double r2 = draw_random(ra + 2);
    const double factor = rdf(kColourFactor);
    float alpha = 0;
    for (uint32_t c = 0; c < 4; c++) {
        const double a = rd8(d + EmitterParams::kColourA + c) * factor;
        const double b = rd8(d + EmitterParams::kColourB + c) * factor;
        const float v = vavodo_f32(a + (b - a) * r2);
        wr32(q + EffectParticle::kColour + 4 * c, vavodo_bits(v));
        alpha = v;
    }
    wr32(q + EffectParticle::kAge, age_bits);
    wr32(q + EffectParticle::kBaseAlpha, vavodo_bits(alpha));

    const float life = between(d + EmitterParams::kLifeMin, d + EmitterParams::kLifeMax, draw_random(ra + 3));
    wr32(q + EffectParticle::kLifespan, vavodo_bits(life));
    return q;
}

// The take's form called by the two spawn forms: through the guest routine.
uint32_t take_through_routine(uint32_t emitter, uint32_t age_bits, uint32_t ra) {
    g_ecx = emitter;
    vavodo_call_args(sub_0003B140, ra, {age_bits});
    return g_eax;
}

}  // namespace

// No arguments: eax = the free list's head, unlinked and counted (its link
// keeps its value); 0 when the list is empty.
void sub_00036CE0() {
    const uint32_t q = rd32(g_fx_free_particles);
    if (q != 0) {
        wr32(g_fx_free_particles, rd32(q + EffectParticle::kLink));
        add_to_stat(stats::kTaken, 1);
        add_to_stat(stats::kInUse, 1);
    }
    g_eax = q;
    vavodo_ret();
}

// (particle, draw kind): the record on the free list, then the members of a
// chain (kinds 1 and 3) up to its count or its first 0 link.
void sub_00036D00() {
    const uint32_t q = vavodo_arg(0), kind = vavodo_arg(1);
    wr32(q + EffectParticle::kLink, rd32(g_fx_free_particles));
    wr32(g_fx_free_particles, q);
    if (kind == kDrawKindChain || kind == kDrawKindTrail) {
        uint32_t c = rd32(q + EffectParticle::kChainNext);
        const int32_t members = static_cast<int32_t>(rd32(q + EffectParticle::kChainCount));
        for (int32_t m = 0; m < members && c != 0; m++) {
            wr32(c + EffectParticle::kLink, rd32(g_fx_free_particles));
            wr32(g_fx_free_particles, c);
            add_to_stat(stats::kInUse, 0xFFFFFFFFu);
            c = rd32(c + EffectParticle::kChainNext);
        }
    }
    add_to_stat(stats::kInUse, 0xFFFFFFFFu);
    vavodo_ret();
}

// ecx emitter; (initial age): eax the new particle, 0 when the pool is empty.
void sub_0003B140() {
    const uint32_t emitter = g_ecx;
    g_eax = take_for(emitter, vavodo_arg(0), 0x0003B141);
    vavodo_ret(4);
}

// ecx emitter; (initial age): the take, then the start frame and the two
// mirror flags drawn as the params ask.
void sub_0003B330() {
    const uint32_t emitter = g_ecx;
    const uint32_t q = take_through_routine(emitter, vavodo_arg(0), 0x0003B331);
    if (q != 0) {
        const uint32_t d = rd32(emitter + EffectEmitter::kParams);
        wr8(q + EffectParticle::kStartFrame, 0);
        const uint32_t frame_flags = rd32(d + EmitterParams::kFrameFlags);
        const uint32_t n = EmitterParams::frame_count(frame_flags);
        uint32_t frame = 0;
        if (n != 1 && (frame_flags & (EmitterParams::kNoAnimation | EmitterParams::kRandomStartFrame)) != 0) {
            frame = truncate_to_int(draw_random(0x0003B332) * n, 0x0003B333);
            wr8(q + EffectParticle::kStartFrame, static_cast<uint8_t>(frame));
        }
        wr8(q + EffectParticle::kFrameTexture, rd8(EmitterParams::frame(d, frame)));
        const uint32_t flags = rd32(d + EmitterParams::kFlags);
        uint8_t mirror_x = 0, mirror_y = 1;
        if (flags & EmitterParams::kMirrorX) mirror_x = draw_random(0x0003B334) > rdf(kMirrorThreshold) ? 1 : 0;
        if (flags & EmitterParams::kMirrorY) mirror_y = draw_random(0x0003B335) > rdf(kMirrorThreshold) ? 0 : 1;
        wr8(q + EffectParticle::kMirrorX, mirror_x);
        wr8(q + EffectParticle::kMirrorY, mirror_y);
    }
    g_eax = q;
    vavodo_ret(4);
}

// ecx emitter; (initial age): the take, then the first frame word over the
// four bytes from +0x48.
void sub_0003B410() {
    const uint32_t emitter = g_ecx;
    const uint32_t q = take_through_routine(emitter, vavodo_arg(0), 0x0003B411);
    if (q != 0) {
        const uint32_t d = rd32(emitter + EffectEmitter::kParams);
        wr32(q + EffectParticle::kByUse, rd32(EmitterParams::frame(d, 0)));
    }
    g_eax = q;
    vavodo_ret(4);
}
