// What the transformers share: the local-to-world matrix of an emitter in
// local space and a particle's world position through it, the rule by which
// they grow the emitter's bounds, the integration of a particle's vectors,
// the fade of a value over a particle's life and the drag-and-push velocity
// change of the turbulent movers.
#pragma once
#include <cstdint>

#include "guest/effect_handlers/handler_contract.h"

namespace effect_handlers {

constexpr uint32_t kZero = 0x0018AC58;        // K0: the degenerate-span test, the trail mover's dt floor
constexpr uint32_t kSceneScale = 0x001709B0;  // scale of the push along the scene vector
constexpr uint32_t kDrawKindMask = 0xF;       // of the EmitterParams flags

// The guest locals of a transformer: L (built only in local space) and the
// vector and result handed to the matrix-vector routines.
struct WorldTransform {
    uint32_t mark = 0;
    bool local = false;
    uint32_t matrix = 0;  // L: the emitter matrix, its fourth row (position x, y, z, 1.0)
    uint32_t vector = 0, out = 0;
};

// The EmitterParams flags of the emitter.
uint32_t emitter_flags(uint32_t emitter);

// Takes the locals; with `local` builds L from the emitter's matrix and position.
WorldTransform open_world_transform(uint32_t emitter, bool local);
// Gives the locals back (before the routine returns).
void close_world_transform(const WorldTransform& t);

// The world position of the point (x, y, z) at `point`: in local space
// (x, y, z, 1.0) x L through sub_000FF200 (x, y, z of the result), else the
// point itself.
void world_position(const WorldTransform& t, uint32_t point, uint32_t return_address, float w[3]);

// The emitter's bounds as the rule changes them: a stored value stays only
// when strictly smaller (minimum) or strictly larger (maximum) than the
// candidate; otherwise, also when unordered, the candidate is stored.
struct Bounds {
    float min[3], max[3];
    void grow(const double low[3], const double high[3]);
    // Candidates W - r and W + r.
    void grow_around(const float w[3], double r);
};
Bounds read_bounds(uint32_t emitter);
void write_bounds(uint32_t emitter, const Bounds& b);
// Candidates W - r and W + r, in the order min x, y, z, max x, y, z.
void grow_bounds(uint32_t emitter, const float w[3], double r);
// The candidates W themselves (no margin).
void grow_bounds_exact(uint32_t emitter, const float w[3]);

// Component i of the four at `to` += component i at `from` x dt, for i below
// `n`; bit i of `rounded`: that product stored as f32 before it is added.
void add_products(uint32_t to, uint32_t from, double dt, uint32_t n, uint32_t rounded);
constexpr uint32_t kRoundY = 2, kRoundZ = 4, kRoundW = 8;

// The fade of a value with base `base` over the age fraction t: a rise over
// [0, a), a fall after b over d = K1 - b. `t_first` is what the fade-in's
// comparison reads (the unrounded quotient where the routine compares it).
float fade(float base, double t_first, float t, float a, float b, float d);
// The fade-in end, fade-out start and span of a record's pair at `offset`.
struct FadeSpan {
    float a, b, d;
};
FadeSpan fade_span(uint32_t record, uint32_t offset);

// The drag-and-push velocity change of the turbulent movers: the record's
// push minimum (x, y, z), maximum (x, y, z), gain k and scene-vector scale s
// from `first`; per call the scene vector S through sub_0004DDC0.
struct Turbulence {
    float minimum[3], range[3];
    float gain;      // dt x k
    float push[4];   // (K x S[i] x s) x dt
};
Turbulence turbulence(uint32_t record, uint32_t first, float dt, uint32_t scene_buffer, uint32_t return_address);
// Gain, three draws (z, y, then x), w += 2 dt, the push; the draws' return
// addresses from `first_draw` on.
void turbulent_velocity(uint32_t particle, const Turbulence& turbulence, float dt, uint32_t first_draw);

}  // namespace effect_handlers
