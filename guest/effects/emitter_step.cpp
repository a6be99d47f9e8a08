// The emitter step: clock and duration, the spawn and update handlers, one
// particle-handler call per particle with the rejected ones given back, the
// frame animation of the survivors, the fade of a stopping emitter, the end
// of a stopped emitter and the box grown by the handlers' margin.
#include <bit>
#include <cmath>
#include <cstdint>

#include "guest/effects/effect_draws.h"
#include "guest/effects/effect_records.h"
#include "guest/effects/emitter_bounds.h"
#include "runtime/vavodo.h"

using namespace fx;
using E = fx::EffectEmitter;
using P = fx::EffectParticle;

namespace {

constexpr uint32_t kRa = 0x0003ACD0;            // call sites: kRa + 1 + k
constexpr uint32_t kFrameBlendScale = 0x170458;  // (f - i) -> blend byte
constexpr uint32_t kFadeSpeed = 0x170580;        // alpha per second on stop
constexpr uint32_t kFadeFloor = 0x18AC58;        // at or below it a fading particle goes

// One handler slot: cdecl (emitter, record, third) through the record's
// routine; the step removes the arguments.
void call_handler(uint32_t emitter, uint32_t record, uint32_t third, uint32_t ra) {
    vavodo_icall_args(rd32(record + EffectHandlerRecord::kRoutine), ra, {emitter, record, third});
}

// Frame j of n under the frame flags' end rule.
uint32_t frame_for(uint32_t j, uint32_t n, uint32_t frame_flags) {
    if (j < n) return j;
    return (frame_flags & EmitterParams::kStopAtLastFrame) ? n - 1 : j % n;
}

// The animation fields of a surviving particle. A frame value that is not
// finite (a period of 0 or not a number), or one whose frame index comes out
// negative, shows frame 0 unblended instead of indexing outside the table.
void animate(uint32_t q, uint32_t d, uint32_t n, uint32_t frame_flags) {
    const float f = vavodo_f32(static_cast<double>(rdf(q + P::kAge)) / rdf(d + EmitterParams::kPeriod) * n);
    uint32_t k = 0;
    uint8_t blend = 0;
    bool usable = std::isfinite(f);
    if (usable) {
        const uint32_t i = truncate_to_int(f, kRa + 6);
        blend = static_cast<uint8_t>(
            truncate_to_int((static_cast<double>(f) - static_cast<int32_t>(i)) * rdf(kFrameBlendScale), kRa + 7));
        uint32_t j = i;
        if (frame_flags & EmitterParams::kRandomStartFrame) j += rd8(q + P::kStartFrame);
        usable = static_cast<int32_t>(j) >= 0;
        if (usable) k = frame_for(j, n, frame_flags);
    }
    if (!usable) {
        VAVODO_LOG_ONCE("[FX] emitter params %08X give no usable frame; frame 0 shown\n", d);
        blend = 0;
    }
    wr8(q + P::kFrameBlend, blend);
    wr8(q + P::kFrameTexture, rd8(EmitterParams::frame(d, k)));
    wr8(q + P::kNextFrameTexture, rd8(EmitterParams::frame(d, frame_for(k + 1, n, frame_flags))));
}

// Unlinks q (after p, or at the head) and gives it back.
void remove_particle(uint32_t e, uint32_t d, uint32_t p, uint32_t q, uint32_t ra) {
    wr16(e + E::kParticleCount, static_cast<uint16_t>(rd16(e + E::kParticleCount) - 1));
    wr32(p ? p + P::kLink : e + E::kFirstParticle, rd32(q + P::kLink));
    vavodo_call_cdecl(sub_00036D00, ra, {q, EmitterParams::draw_kind(rd32(d + EmitterParams::kFlags))});
}

void step(uint32_t e, uint32_t dt_bits) {
    const float dt = std::bit_cast<float>(dt_bits);
    const uint32_t d = rd32(e + E::kParams), pr = rd32(e + E::kParticleRecord);
    vavodo_call(sub_00037170, kRa + 1);
    reset_emitter_bounds(e);
    wr32(e + E::kBoundsMargin, 0);
    const float time = vavodo_f32(static_cast<double>(rdf(e + E::kTime)) + dt);
    wr32(e + E::kTime, vavodo_bits(time));

    if (rd8(e + E::kState) == E::kSpawning &&
        EmitterParams::stop_mode(rd32(d + EmitterParams::kFlags)) == EmitterParams::kStopAfterDuration &&
        rdf(d + EmitterParams::kStopParam) <= time) {
        wr8(e + E::kSpawningOff, 1);
        wr8(e + E::kState, E::kStopping);
    }

    call_handler(e, rd32(e + E::kSpawnRecord), dt_bits, kRa + 2);
    if (const uint32_t r = rd32(e + E::kUpdate1Record)) call_handler(e, r, dt_bits, kRa + 3);
    if (const uint32_t r = rd32(e + E::kUpdate2Record)) call_handler(e, r, dt_bits, kRa + 4);

    const uint32_t frame_flags = rd32(d + EmitterParams::kFrameFlags);
    const uint32_t n = EmitterParams::frame_count(frame_flags);
    const bool animates = n >= 2 && (frame_flags & EmitterParams::kNoAnimation) == 0;

    // The particle handlers see the particle in esi and the frame count in ebx.
    uint32_t p = 0;
    for (uint32_t q = rd32(e + E::kFirstParticle); q != 0;) {
        wr32(q + P::kAge, vavodo_bits(vavodo_f32(static_cast<double>(rdf(q + P::kAge)) + dt)));
        g_esi = q;
        g_ebx = n;
        call_handler(e, pr, q, kRa + 5);
        if ((g_eax & 0xFF) != 0) {
            const uint32_t next = rd32(q + P::kLink);
            remove_particle(e, d, p, q, kRa + 8);
            q = next;
            continue;
        }
        if (animates) animate(q, d, n, frame_flags);
        p = q;
        q = rd32(q + P::kLink);
    }

    if (rd8(e + E::kState) == E::kStopping && (rd32(d + EmitterParams::kFlags) & EmitterParams::kFadeOnStop)) {
        const double fade = static_cast<double>(dt) * rdf(kFadeSpeed);
        p = 0;
        for (uint32_t q = rd32(e + E::kFirstParticle); q != 0;) {
            const float alpha = vavodo_f32(static_cast<double>(rdf(q + P::kAlpha)) - fade);
            wr32(q + P::kAlpha, vavodo_bits(alpha));
            if (alpha <= rdf(kFadeFloor)) {
                const uint32_t next = rd32(q + P::kLink);
                remove_particle(e, d, p, q, kRa + 9);
                q = next;
                continue;
            }
            p = q;
            q = rd32(q + P::kLink);
        }
    }

    if (rd8(e + E::kState) == E::kStopping && rd16(e + E::kParticleCount) == 0) wr8(e + E::kState, E::kFinished);

    const double margin = rdf(e + E::kBoundsMargin);
    for (uint32_t c = 0; c < 3; c++) {
        const uint32_t lo = e + E::kBoundsMin + 4 * c, hi = e + E::kBoundsMax + 4 * c;
        wr32(lo, vavodo_bits(vavodo_f32(rdf(lo) - margin)));
        wr32(hi, vavodo_bits(vavodo_f32(rdf(hi) + margin)));
    }
}

}  // namespace

// ecx emitter; (dt): pops 4; eax undefined; ebx, esi, edi, ebp kept.
void sub_0003ACD0() {
    const uint32_t ebx = g_ebx, esi = g_esi;
    step(g_ecx, vavodo_arg(0));
    g_ebx = ebx;
    g_esi = esi;
    vavodo_ret(4);
}
