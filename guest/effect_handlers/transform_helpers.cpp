// The transformers' shared steps: the local-to-world matrix, world
// positions, the bounds rule, integration, the fade and the turbulent push.
#include "guest/effect_handlers/transform_helpers.h"

namespace effect_handlers {

// The emitter holds the address of its parameters, not the flags, so this takes two guest reads
// and that address must already be set.
uint32_t emitter_flags(uint32_t emitter) {
    return rd32(rd32(emitter + Emitter::kParams) + EmitterParams::kFlags);
}

WorldTransform open_world_transform(uint32_t emitter, bool local) {
    WorldTransform t;
    // The stack mark is taken before the three blocks, so the single release in
    // close_world_transform gives all of them back.
    t.mark = g_esp;
    t.local = local;
    t.matrix = vavodo_locals(64, 16);
    t.vector = vavodo_locals(16, 16);
    t.out = vavodo_locals(16, 16);
    if (local) {
        // Twelve words fill three rows of four; the position and 1.0 complete the fourth. Without
        // `local` the matrix stays unfilled, and world_position never reads it.
        for (uint32_t i = 0; i < 12; i++) wr32(t.matrix + 4 * i, rd32(emitter + Emitter::kMatrix + 4 * i));
        for (uint32_t i = 0; i < 3; i++) wr32(t.matrix + 48 + 4 * i, rd32(emitter + Emitter::kPosition + 4 * i));
        wr32(t.matrix + 60, kLiteralOne);
    }
    return t;
}

void close_world_transform(const WorldTransform& t) { vavodo_locals_release(t.mark); }

void world_position(const WorldTransform& t, uint32_t point, uint32_t return_address, float w[3]) {
    if (!t.local) {
        for (uint32_t i = 0; i < 3; i++) w[i] = rdf(point + 4 * i);
        return;
    }
    for (uint32_t i = 0; i < 3; i++) wr32(t.vector + 4 * i, rd32(point + 4 * i));
    // The fourth component is set here rather than copied from the particle, because movers change
    // that word; 1.0 makes the emitter's position count exactly once.
    wr32(t.vector + 12, kLiteralOne);
    vavodo_call_args(sub_000FF200, return_address, {t.out, t.vector, t.matrix});
    for (uint32_t i = 0; i < 3; i++) w[i] = rdf(t.out + 4 * i);
}

void Bounds::grow(const double low[3], const double high[3]) {
    // The candidate is compared as an unrounded double and rounded only when stored. A NaN bound
    // is replaced by the next candidate, but a NaN candidate also replaces a good bound.
    for (int c = 0; c < 3; c++)
        if (!(min[c] < low[c])) min[c] = vavodo_f32(low[c]);
    for (int c = 0; c < 3; c++)
        if (!(max[c] > high[c])) max[c] = vavodo_f32(high[c]);
}

Bounds read_bounds(uint32_t emitter) {
    Bounds b;
    for (uint32_t c = 0; c < 3; c++) {
        b.min[c] = rdf(emitter + Emitter::kBoundsMin + 4 * c);
        b.max[c] = rdf(emitter + Emitter::kBoundsMax + 4 * c);
    }
    return b;
}

void write_bounds(uint32_t emitter, const Bounds& b) {
    for (uint32_t c = 0; c < 3; c++) {
        wrf(emitter + Emitter::kBoundsMin + 4 * c, b.min[c]);
        wrf(emitter + Emitter::kBoundsMax + 4 * c, b.max[c]);
    }
}

void Bounds::grow_around(const float w[3], double r) {
    double low[3], high[3];
    for (int c = 0; c < 3; c++) {
        low[c] = static_cast<double>(w[c]) - r;
        high[c] = static_cast<double>(w[c]) + r;
    }
    grow(low, high);
}

void grow_bounds(uint32_t emitter, const float w[3], double r) {
    Bounds b = read_bounds(emitter);
    b.grow_around(w, r);
    write_bounds(emitter, b);
}

void grow_bounds_exact(uint32_t emitter, const float w[3]) {
    const double at[3] = {w[0], w[1], w[2]};
    Bounds b = read_bounds(emitter);
    b.grow(at, at);
    write_bounds(emitter, b);
}

void add_products(uint32_t to, uint32_t from, double dt, uint32_t n, uint32_t rounded) {
    for (uint32_t i = 0; i < n; i++) {
        double product = static_cast<double>(rdf(from + 4 * i)) * dt;
        // For example, kRoundY | kRoundZ is 6, so components 1 and 2 round twice and the others
        // only at the sum.
        if (rounded & (1u << i)) product = vavodo_f32(product);
        wrf(to + 4 * i, vavodo_f32(static_cast<double>(rdf(to + 4 * i)) + product));
    }
}

float fade(float base, double t_first, float t, float a, float b, float d) {
    double v = base;
    // With base 10 and a = 0.25, t = 0.125 gives 5. When a is 0, an age of 0 or more skips this
    // division.
    if (t_first < a) v = base * (static_cast<double>(t) / a);
    if (t > b) {
        // With K1 = 1, base 10, b = 0.75 and d = 0.25, t = 0.875 gives f = 0.5 and a value of 5. A
        // zero span counts as fully faded. The fall starts from base, so it replaces the rise
        // where both apply.
        const double f = d == rdf(kZero) ? static_cast<double>(rdf(kOne)) : (static_cast<double>(t) - b) / d;
        v = base * (rdf(kOne) - f);
    }
    return vavodo_f32(v);
}

FadeSpan fade_span(uint32_t record, uint32_t offset) {
    FadeSpan s;
    s.a = rdf(record + offset);
    s.b = rdf(record + offset + 4);
    s.d = vavodo_f32(static_cast<double>(rdf(kOne)) - s.b);
    return s;
}

Turbulence turbulence(uint32_t record, uint32_t first, float dt, uint32_t scene_buffer, uint32_t return_address) {
    Turbulence t;
    // This call must come before the loop, which reads four floats from scene_buffer.
    vavodo_call_cdecl(sub_0004DDC0, return_address, {scene_buffer});
    const double s = rdf(record + first + 0x1C);
    // dt is already multiplied in here and in the gain, so turbulent_velocity must be given the
    // same dt and adds the push unscaled.
    for (uint32_t i = 0; i < 4; i++)
        t.push[i] = vavodo_f32(static_cast<double>(rdf(kSceneScale)) * rdf(scene_buffer + 4 * i) * s * dt);
    t.gain = vavodo_f32(static_cast<double>(dt) * rdf(record + first + 0x18));
    for (uint32_t c = 0; c < 3; c++) {
        t.minimum[c] = rdf(record + first + 4 * c);
        t.range[c] = vavodo_f32(static_cast<double>(rdf(record + first + 0x0C + 4 * c)) - t.minimum[c]);
    }
    return t;
}

void turbulent_velocity(uint32_t particle, const Turbulence& t, float dt, uint32_t first_draw) {
    const uint32_t v = particle + Particle::kVelocity;
    for (uint32_t i = 0; i < 4; i++) {
        const double old = rdf(v + 4 * i);
        // A negative gain acts as drag: k = -2 with dt = 0.1 leaves 0.8 of each component, w
        // included.
        wrf(v + 4 * i, vavodo_f32(old + old * t.gain));
    }
    // The draws are separate statements to fix their order; swapping them would hand the same
    // random numbers to different axes.
    const double dz = random_fraction(first_draw) * t.range[2];
    const double dy = random_fraction(first_draw + 1) * t.range[1];
    // Only the x push is rounded before the addition; y and z round once, at the sum.
    const float push_x = vavodo_f32(dt * (t.minimum[0] + random_fraction(first_draw + 2) * t.range[0]));
    wrf(v + 0, vavodo_f32(static_cast<double>(rdf(v + 0)) + push_x));
    wrf(v + 4, vavodo_f32(rdf(v + 4) + dt * (dy + t.minimum[1])));
    wrf(v + 8, vavodo_f32(rdf(v + 8) + dt * (t.minimum[2] + dz)));
    wrf(v + 12, vavodo_f32(rdf(v + 12) + 2.0 * dt));
    for (uint32_t i = 0; i < 4; i++) wrf(v + 4 * i, vavodo_f32(static_cast<double>(rdf(v + 4 * i)) + t.push[i]));
}

}  // namespace effect_handlers
