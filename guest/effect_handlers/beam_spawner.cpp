// The beam spawner: each head starts in a box around the spawn base, ends
// in a second box one path step behind, and carries a chain of segments laid
// along the line between, each but the one at K1 moved by an offset drawn in
// a third box; the head also carries the draw routine's jitter box and step
// count and the rebuild timer. No matrix: positions are never turned.
#include "guest/effect_handlers/handler_contract.h"

namespace {

using namespace effect_handlers;

constexpr uint32_t kStartMin = HandlerRecord::kParams, kStartMax = HandlerRecord::kParams + 0x0C;
constexpr uint32_t kEndMin = 0x20, kEndMax = 0x2C, kOffsetMin = 0x38, kOffsetMax = 0x44;
constexpr uint32_t kPoints = 0x50;                           // i32: the head and N - 1 segments
constexpr uint32_t kJitterMin = 0x54, kJitterMax = 0x60, kSteps = 0x6C;
constexpr uint32_t kHeadJitterMin = 0x58, kHeadJitterMax = 0x68, kHeadSteps = 0x7C;
constexpr uint32_t kPointW = 0x0018AC9C;                     // KW: added to the points' w
constexpr int kStartRanges = 0, kEndRanges = 3, kOffsetRanges = 6;

void prepare(SpawnCall& call) {
    box_ranges(call, kStartMin, kStartMax, kStartRanges);
    box_ranges(call, kEndMin, kEndMax, kEndRanges);
    box_ranges(call, kOffsetMin, kOffsetMax, kOffsetRanges);
}

// base + minimum + draw in the box, z and y drawn first, then x; w = base w + KW.
void point_in_box(SpawnCall& call, uint32_t minimum, int ranges, uint32_t site, float out[4]) {
    const double dz = random_fraction(call.ra(site)) * call.ranges[ranges + 2];
    const double dy = random_fraction(call.ra(site + 1)) * call.ranges[ranges + 1];
    const double x = rdf(call.record + minimum) + random_fraction(call.ra(site + 2)) * call.ranges[ranges];
    out[0] = vavodo_f32(call.base[0] + x);
    out[1] = vavodo_f32(call.base[1] + static_cast<double>(rdf(call.record + minimum + 4)) + dy);
    out[2] = vavodo_f32(call.base[2] + static_cast<double>(rdf(call.record + minimum + 8)) + dz);
    out[3] = vavodo_f32(static_cast<double>(call.base[3]) + rdf(kPointW));
}

uint32_t start_point(SpawnCall& call, uint32_t head) {
    wr32(head + Particle::kRebuildTimer, 0);
    float h[4];
    point_in_box(call, kStartMin, kStartRanges, kFirstOwnSite, h);
    for (uint32_t i = 0; i < 4; i++) wrf(head + Particle::kPosition + 4 * i, h[i]);
    wr32(head + Particle::kChainNext, 0);
    wr32(head + Particle::kChainLast, 0);
    return head + Particle::kPosition;
}

// After the base's step back: the end point, the draw data and the chain.
uint32_t end_and_chain(SpawnCall& call, uint32_t head) {
    float t[4];
    point_in_box(call, kEndMin, kEndRanges, kFirstOwnSite + 3, t);
    for (uint32_t i = 0; i < 3; i++) {
        wr32(head + kHeadJitterMin + 4 * i, rd32(call.record + kJitterMin + 4 * i));
        wr32(head + kHeadJitterMax + 4 * i, rd32(call.record + kJitterMax + 4 * i));
    }
    wr32(head + kHeadJitterMin + 12, kLiteralOne);
    wr32(head + kHeadJitterMax + 12, kLiteralOne);
    wr32(head + kHeadSteps, rd32(call.record + kSteps));

    float a[4];
    for (uint32_t i = 0; i < 4; i++) a[i] = rdf(head + Particle::kPosition + 4 * i);
    const int32_t segments = static_cast<int32_t>(rd32(call.record + kPoints)) - 1;
    int32_t made = 0;
    uint32_t previous = 0;
    for (int32_t k = 1; k <= segments; k++) {
        vavodo_call(sub_00036CE0, call.ra(kFirstOwnSite + 6));
        const uint32_t v = g_eax;
        if (v == 0) break;
        wr32((previous ? previous : head) + Particle::kChainNext, v);
        const double f = static_cast<double>(k) / segments;
        for (uint32_t i = 0; i < 4; i++) wrf(v + 4 * i, vavodo_f32(a[i] + (static_cast<double>(t[i]) - a[i]) * f));
        if (f != rdf(kOne)) {
            const double oz = random_fraction(call.ra(kFirstOwnSite + 7)) * call.ranges[kOffsetRanges + 2];
            const double oy = random_fraction(call.ra(kFirstOwnSite + 8)) * call.ranges[kOffsetRanges + 1];
            const double ox = rdf(call.record + kOffsetMin) +
                              random_fraction(call.ra(kFirstOwnSite + 9)) * call.ranges[kOffsetRanges];
            wrf(v + 0, vavodo_f32(rdf(v + 0) + ox));
            wrf(v + 4, vavodo_f32(rdf(v + 4) + (rdf(call.record + kOffsetMin + 4) + oy)));
            wrf(v + 8, vavodo_f32(rdf(v + 8) + (rdf(call.record + kOffsetMin + 8) + oz)));
            wrf(v + 12, vavodo_f32(static_cast<double>(rdf(v + 12)) + rdf(kOne) + rdf(kOne)));
        }
        wr32(v + Particle::kLink, 0);
        wr32(v + Particle::kChainNext, 0);
        wr32(v + Particle::kChainPrevious, previous);
        previous = v;
        made++;
    }
    wr32(head + Particle::kChainCount, static_cast<uint32_t>(made));
    wr32(head + Particle::kChainLast, previous);
    return head + Particle::kVelocity;  // the head's velocity is not written
}

}  // namespace

// (emitter, record, dt): beam heads with their chains; an empty pool ends the call.
void sub_00031D90() {
    SpawnerShape shape{0x00031D90};
    shape.allocate = sub_0003B410;
    shape.empty_pool_ends = true;
    shape.uses_matrix = false;
    shape.prepare = prepare;
    shape.start_point = start_point;
    shape.velocity = end_and_chain;
    run_spawner(shape);
}
