// The chain strips: each head particle and its chained particles, in chain
// order, joined into one view-facing triangle strip two vertices wide, u
// growing in equal steps along it, drawn at once from g_fx_trail_vertices.
#include <cstdint>

#include "guest/effects/effect_globals.h"
#include "guest/effects/effect_records.h"
#include "guest/effects/effect_render.h"
#include "guest/effects/strip_vertices.h"
#include "runtime/vavodo.h"

using namespace fx;

namespace {

constexpr uint32_t kRa = 0x00038591;  // placeholders of sub_00038590
constexpr int32_t kLongestChain = 31;  // 4 + 2 x 31 vertices fill the buffer
// Locals from S.
constexpr uint32_t kLocalFlag = 0x0F, kSide = 0x10, kPrevious = 0x2C, kVz = 0x3C, kVy = 0x44, kCurrent = 0x48,
                   kMatrix = 0x60, kInput = 0xA0, kVx = 0xB0, kOutput = 0xC0, kHeadPoint = 0x130, kFirstPoint = 0x140;
constexpr uint32_t kBelowF = 12 + 328 + 12;

void read_point(float out[3], uint32_t at) {
    for (uint32_t i = 0; i < 3; i++) out[i] = rdf(at + 4 * i);
}
void store_point(uint32_t at, const float p[3]) {
    for (uint32_t i = 0; i < 3; i++) wrf(at + 4 * i, p[i]);
}

// A point of the head segment: through the matrix routine in local space.
void segment_point(float out[3], uint32_t s, uint32_t particle, uint32_t to, bool local, uint32_t ra) {
    if (!local) return read_point(out, particle + EffectParticle::kPosition);
    g_ecx = s + kMatrix;
    vavodo_call_args(sub_0002F710, ra, {s + to, particle + EffectParticle::kPosition});
    read_point(out, s + to);
}

// A chained point: through the library's transform in local space.
void chain_point(float out[3], uint32_t s, uint32_t q, bool local) {
    if (!local) return read_point(out, q + EffectParticle::kPosition);
    for (uint32_t i = 0; i < 12; i += 4) wr32(s + kInput + i, rd32(q + EffectParticle::kPosition + i));
    wr32(s + kInput + 12, kOneBits);
    vavodo_call_args(sub_000FF200, kRa + 9, {s + kOutput, s + kInput, s + kMatrix});
    read_point(out, s + kOutput);
}

// d = a - b, each coordinate rounded as the frame stores it.
void difference(double d[3], const float a[3], const float b[3]) {
    for (uint32_t i = 0; i < 3; i++) d[i] = vavodo_f32(static_cast<double>(a[i]) - b[i]);
}

void draw_chains(uint32_t emitter, uint32_t flag, uint32_t s) {
    float v[3];
    bool local = false;
    const uint32_t first = begin_strips(emitter, flag, s + kMatrix, s + kLocalFlag, v, local, kRa + 1);
    wrf(s + kVx, v[0]);
    wrf(s + kVy, v[1]);
    wrf(s + kVz, v[2]);
    if (first == 0) return;

    for (uint32_t h = first; h != 0; h = rd32(h + EffectParticle::kLink)) {
        const int32_t length = static_cast<int32_t>(rd32(h + EffectParticle::kChainCount));
        const uint32_t c1 = rd32(h + EffectParticle::kChainNext);
        if (length > kLongestChain || c1 == 0) continue;
        float previous[3], next[3];
        segment_point(previous, s, h, kHeadPoint, local, kRa + 3);
        segment_point(next, s, c1, kFirstPoint, local, kRa + 4);
        store_point(s + kPrevious, previous);
        const float step = vavodo_f32(static_cast<double>(rdf(kStripOne)) / length);
        const uint32_t colour = strip_colour(h, flag, kRa + 5);
        const float half_width = rdf(h + EffectParticle::kSize);
        double d[3];
        difference(d, previous, next);
        side_vector(s + kSide, v, d, half_width, kRa + 9);
        write_head_pairs(previous, s + kSide, colour);

        // The links are followed for the head's length at most (at least
        // once, as the loop tests at its end): a chain longer than its count
        // would run past the vertex buffer.
        uint32_t count = 4, at = kStripBody;
        float u = step;
        const int32_t links = length < 1 ? 1 : length;
        int32_t k = 0;
        for (uint32_t q = c1; q != 0 && k < links; q = rd32(q + EffectParticle::kChainNext), k++) {
            float point[3];
            chain_point(point, s, q, local);
            store_point(s + kCurrent, point);
            difference(d, previous, point);
            side_vector(s + kSide, v, d, half_width, kRa + 10);
            write_pair(at, point, s + kSide, colour, u);
            u = vavodo_f32(static_cast<double>(u) + step);
            for (uint32_t i = 0; i < 3; i++) previous[i] = point[i];
            store_point(s + kPrevious, previous);
            count += 2;
            count_quad();
            at += kStripPairBytes;
        }
        count_quad();
        draw_strip(count, kRa + 11);
    }
}

}  // namespace

// (emitter, view (not read), reflection flag): the caller pops 12.
void sub_00038590() {
    const uint32_t emitter = vavodo_arg(0), flag = vavodo_arg(2) & 0xFF;
    const DrawFrame d = open_draw_frame(kChainStripsHandler, kBelowF, kRa);
    if (rd16(emitter + EffectEmitter::kParticleCount) != 0) draw_chains(emitter, flag, d.s);
    close_draw_frame(d, kRa + 12);
}
