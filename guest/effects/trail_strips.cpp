// The trail strips: each head and its chained particles are the control
// points of a curve, sampled at n + 1 points, each sample moved by a random
// offset inside the head's jitter box, and built into a view-facing
// triangle strip of 2n + 4 vertices drawn at once from g_fx_trail_vertices.
// Every sample draws three random numbers from the game's one generator.
#include <cstdint>

#include "guest/effects/effect_draws.h"
#include "guest/effects/effect_globals.h"
#include "guest/effects/effect_records.h"
#include "guest/effects/effect_render.h"
#include "guest/effects/strip_vertices.h"
#include "runtime/vavodo.h"

using namespace fx;

namespace {

constexpr uint32_t kRa = 0x00038D01;  // placeholders of sub_00038D00
constexpr uint32_t kStepThreshold = 0x0018AC58;
constexpr int32_t kLongestChain = 31;
constexpr uint32_t kPoints = 16, kPointBytes = 16;  // both arrays of the frame
// Locals from S.
constexpr uint32_t kParameter = 0x18, kLocalFlag = 0x2B, kSide = 0x2C, kSample = 0x44, kPrevious = 0x68,
                   kMatrix = 0x100, kWork = 0x1E0, kControl = 0x2E0;
constexpr uint32_t kBelowF = 0x3F0;

uint32_t point(uint32_t array, uint32_t i) { return array + kPointBytes * i; }

// Slot k from a particle: its four words, or (x, y, z, 1.0) through the
// matrix routine in local space.
void fill_slot(uint32_t s, uint32_t slot, uint32_t particle, bool local, uint32_t ra) {
    if (local) {
        g_ecx = s + kMatrix;
        vavodo_call_args(sub_0002F710, ra, {slot, particle + EffectParticle::kPosition});
        return;
    }
    for (uint32_t i = 0; i < 16; i += 4) wr32(slot + i, rd32(particle + EffectParticle::kPosition + i));
}

// The curve at t: the m control points copied into the work array and
// blended down to point 0 there.
void evaluate(uint32_t s, uint32_t m, float t) {
    for (uint32_t i = 0; i < kPointBytes * m; i += 4) wr32(s + kWork + i, rd32(s + kControl + i));
    for (uint32_t n = m - 1; n >= 1; n--)
        for (uint32_t i = 0; i < n; i++)
            for (uint32_t c = 0; c < 16; c += 4) {
                const uint32_t a = point(s + kWork, i) + c;
                const double here = rdf(a), next = rdf(a + kPointBytes);
                wrf(a, vavodo_f32(here + (next - here) * t));
            }
}

struct Jitter {
    float low[3], range[3];  // x, y, z
};

// P' = the curve's point plus range x r + low, drawn z, y, x.
void jittered(float out[3], uint32_t s, const Jitter& j, uint32_t ra) {
    const double r1 = draw_random(ra), r2 = draw_random(ra + 1), r3 = draw_random(ra + 2);
    const uint32_t p = s + kWork;
    out[2] = vavodo_f32(rdf(p + 8) + j.range[2] * r1 + j.low[2]);
    out[1] = vavodo_f32(rdf(p + 4) + j.range[1] * r2 + j.low[1]);
    out[0] = vavodo_f32(rdf(p) + j.range[0] * r3 + j.low[0]);
    for (uint32_t i = 0; i < 3; i++) wrf(s + kSample + 4 * i, out[i]);
}

void side_from(uint32_t s, const float v[3], const float previous[3], const float p[3], float half_width) {
    const double d[3] = {static_cast<double>(previous[0]) - p[0], static_cast<double>(previous[1]) - p[1],
                         static_cast<double>(previous[2]) - p[2]};
    side_vector(s + kSide, v, d, half_width, kRa + 12);
}

void draw_head(uint32_t h, uint32_t s, const float v[3], bool local, uint32_t flag) {
    const int32_t length = static_cast<int32_t>(rd32(h + EffectParticle::kChainCount));
    const uint32_t c1 = rd32(h + EffectParticle::kChainNext);
    const int32_t n = static_cast<int32_t>(rd32(h + EffectParticle::kTrailSteps));
    // 2n + 4 counted wide, so that no step count wraps past the test.
    if (length > kLongestChain || c1 == 0 || 2 * static_cast<int64_t>(n) + 4 > static_cast<int64_t>(kTrailVertices))
        return;
    const double nf = n;
    const float one = rdf(kStripOne);
    const float step = nf > rdf(kStepThreshold) ? vavodo_f32(one / nf) : 0.0f;
    const uint32_t colour = strip_colour(h, flag, kRa + 3);

    // Control points: the head, then the chain while the head's count and
    // the frame's sixteen slots allow.
    fill_slot(s, point(s + kControl, 0), h, local, kRa + 7);
    float previous[3];
    for (uint32_t i = 0; i < 3; i++) previous[i] = rdf(s + kControl + 4 * i);
    for (uint32_t i = 0; i < 3; i++) wrf(s + kPrevious + 4 * i, previous[i]);
    uint32_t m = 1;
    for (uint32_t c = c1; c != 0 && static_cast<int64_t>(m) < static_cast<int64_t>(length) + 1 && m < kPoints;
         c = rd32(c + EffectParticle::kChainNext))
        fill_slot(s, point(s + kControl, m++), c, local, kRa + 8);

    Jitter j;
    for (uint32_t i = 0; i < 3; i++) {
        j.low[i] = rdf(h + EffectParticle::kTrailJitterMin + 4 * i);
        j.range[i] = vavodo_f32(static_cast<double>(rdf(h + EffectParticle::kTrailJitterMax + 4 * i)) - j.low[i]);
    }
    const float half_width = rdf(h + EffectParticle::kSize);

    // The head pair and its copy, its side from the first sample.
    float p[3];
    const float t0 = vavodo_f32(one / nf);
    wrf(s + kParameter, t0);
    evaluate(s, m, t0);
    jittered(p, s, j, kRa + 9);
    side_from(s, v, previous, p, half_width);
    write_head_pairs(previous, s + kSide, colour);

    uint32_t at = kStripBody;
    float u = step;
    for (int32_t k = 1; k <= n; k++) {
        const float t = vavodo_f32(static_cast<double>(k) / nf);
        wrf(s + kParameter, t);
        evaluate(s, m, t);
        jittered(p, s, j, kRa + 13);
        side_from(s, v, previous, p, half_width);
        write_pair(at, p, s + kSide, colour, u);
        at += kStripPairBytes;
        u = vavodo_f32(static_cast<double>(u) + step);
        for (uint32_t i = 0; i < 3; i++) previous[i] = p[i];
        for (uint32_t i = 0; i < 3; i++) wrf(s + kPrevious + 4 * i, previous[i]);
        count_quad();
    }
    draw_strip(n >= 1 ? 2 * static_cast<uint32_t>(n) + 4 : 4, kRa + 16);
}

void draw_trails(uint32_t emitter, uint32_t flag, uint32_t s) {
    float v[3];
    bool local = false;
    const uint32_t first = begin_strips(emitter, flag, s + kMatrix, s + kLocalFlag, v, local, kRa + 1);
    if (first == 0) return;
    for (uint32_t array : {s + kControl, s + kWork})
        vavodo_call_args(sub_000174A0, kRa + 17, {array, kPointBytes, kPoints, 0x000F08E0});

    for (uint32_t h = first; h != 0; h = rd32(h + EffectParticle::kLink)) draw_head(h, s, v, local, flag);
}

}  // namespace

// (emitter, view (not read), reflection flag): the caller pops 12.
void sub_00038D00() {
    const uint32_t emitter = vavodo_arg(0), flag = vavodo_arg(2) & 0xFF;
    const DrawFrame d = open_draw_frame(kTrailStripsHandler, kBelowF, kRa);
    if (rd16(emitter + EffectEmitter::kParticleCount) != 0) draw_trails(emitter, flag, d.s);
    close_draw_frame(d, kRa + 18);
}
