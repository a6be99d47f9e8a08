// The beam rebuild of draw kind 3: at the record's interval every beam's
// segments are laid out again on the line from the head to its last segment,
// each but the last with a fresh offset drawn in the jitter box, so that the
// beam flickers; every frame the bounds grow around the head and its
// segments by the head's size and the jitter box.
#include "guest/effect_handlers/transform_helpers.h"

namespace {

using namespace effect_handlers;

constexpr uint32_t kBeamKind = 3;
constexpr uint32_t kJitterMin = HandlerRecord::kParams;         // x, y, z
constexpr uint32_t kJitterMax = HandlerRecord::kParams + 0x0C;  // x, y, z
constexpr uint32_t kInterval = HandlerRecord::kParams + 0x18;   // seconds

// The segments on the line from the head H to its end E, from `first` on,
// `chain_count` of them. A chain shorter than its count (a head another
// spawner made, with stale chain words) ends the layout at its 0 link.
void rebuild(uint32_t head, uint32_t first, uint32_t end, uint32_t record) {
    const int32_t n = static_cast<int32_t>(rd32(head + Particle::kChainCount));
    if (n < 1) return;
    float h[4], d[4];
    for (uint32_t i = 0; i < 4; i++) {
        h[i] = rdf(head + Particle::kPosition + 4 * i);
        d[i] = vavodo_f32(static_cast<double>(rdf(end + Particle::kPosition + 4 * i)) - h[i]);
    }
    const double count = vavodo_f32(static_cast<double>(n));
    uint32_t c = first;
    for (int32_t v = 1; v <= n; v++, c = rd32(c + Particle::kChainNext)) {
        if (c == 0) {
            VAVODO_LOG_ONCE("[FX] beam chain shorter than its count\n");
            return;
        }
        const double t = v / count;
        for (uint32_t i = 0; i < 4; i++) wrf(c + 4 * i, vavodo_f32(h[i] + d[i] * t));
        if (t == rdf(kOne)) continue;  // the last segment, on E: no offset, no draw
        const auto range = [record](uint32_t k) {
            return static_cast<double>(rdf(record + kJitterMax + 4 * k)) - rdf(record + kJitterMin + 4 * k);
        };
        const double dz = random_fraction(0x000338C1) * range(2);
        const double dy = random_fraction(0x000338C2) * range(1);
        const double dx = random_fraction(0x000338C3) * range(0);
        wrf(c + 0, vavodo_f32(rdf(c + 0) + dx + rdf(record + kJitterMin)));
        wrf(c + 4, vavodo_f32(rdf(c + 4) + dy + rdf(record + kJitterMin + 4)));
        wrf(c + 8, vavodo_f32(rdf(c + 8) + dz + rdf(record + kJitterMin + 8)));
        wrf(c + 12, vavodo_f32(static_cast<double>(rdf(c + 12)) + rdf(kOne) + rdf(kOne)));
    }
}

// Candidates W - r + jitter minimum and W + r + jitter maximum.
void grow_beam_bounds(uint32_t emitter, const float w[3], double r, uint32_t record) {
    double low[3], high[3];
    for (uint32_t c = 0; c < 3; c++) {
        low[c] = (w[c] - r) + rdf(record + kJitterMin + 4 * c);
        high[c] = (w[c] + r) + rdf(record + kJitterMax + 4 * c);
    }
    Bounds b = read_bounds(emitter);
    b.grow(low, high);
    write_bounds(emitter, b);
}

}  // namespace

// (emitter, record, dt): the beams of a draw-kind-3 emitter.
void sub_000338C0() {
    const uint32_t e = vavodo_arg(0), record = vavodo_arg(1);
    const float dt = vavodo_argf(2);
    const uint32_t flags = emitter_flags(e);
    if ((flags & kDrawKindMask) != kBeamKind) {
        vavodo_ret();
        return;
    }
    const WorldTransform world = open_world_transform(e, (flags & EmitterParams::kLocalSpace) != 0);
    for (uint32_t h = rd32(e + Emitter::kFirstParticle); h != 0; h = rd32(h + Particle::kLink)) {
        const uint32_t end = rd32(h + Particle::kChainLast), first = rd32(h + Particle::kChainNext);
        if (end != 0 && first != 0) {
            const float timer = vavodo_f32(static_cast<double>(rdf(h + Particle::kRebuildTimer)) + dt);
            wrf(h + Particle::kRebuildTimer, timer);
            if (timer >= rdf(record + kInterval)) {  // a NaN interval never rebuilds
                wr32(h + Particle::kRebuildTimer, 0);
                rebuild(h, first, end, record);
            }
        }

        const float r = rdf(h + Particle::kSize);  // for the head and all its segments
        float w[3];
        if (world.local) {
            g_ecx = world.matrix;
            vavodo_call_args(sub_0002F710, 0x000338C4, {world.out, h + Particle::kPosition});
            for (uint32_t c = 0; c < 3; c++) w[c] = rdf(world.out + 4 * c);
        } else {
            for (uint32_t c = 0; c < 3; c++) w[c] = rdf(h + Particle::kPosition + 4 * c);
        }
        grow_beam_bounds(e, w, r, record);
        for (uint32_t s = rd32(h + Particle::kChainNext); s != 0; s = rd32(s + Particle::kChainNext)) {
            world_position(world, s + Particle::kPosition, 0x000338C5, w);
            grow_beam_bounds(e, w, r, record);
        }
    }
    close_world_transform(world);
    vavodo_ret();
}
