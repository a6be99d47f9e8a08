// The path box spawners: the box spawner's particles (offset in a box,
// velocity in a box, spread along the emitter's path), each also given an
// orientation drawn in a box and turned into the emitter's frame, and a
// spin drawn in a box. The two differ in the allocation, the record word
// copied and where orientation and spin are stored.
#include "guest/effect_handlers/handler_contract.h"

namespace {

using namespace effect_handlers;

constexpr uint32_t kOrientationMin = 0x38, kOrientationMax = 0x44, kSpinMin = 0x50, kSpinMax = 0x5C;
constexpr uint32_t kCopiedWord = 0x68;  // record to particle, the first member only
constexpr uint32_t kToRadians = 0x002A9678, kFromRadians = 0x002A9664;  // game globals A, B
constexpr int kOrientationRanges = 6, kSpinRanges = 9;

}  // namespace

void effect_handlers::path_box_ranges(SpawnCall& call) {
    box_ranges(call, HandlerRecord::kParams, HandlerRecord::kParams + 0x0C, 0);  // velocity
    box_ranges(call, 0x20, 0x2C, 3);                                             // box offset
    box_ranges(call, kOrientationMin, kOrientationMax, kOrientationRanges);
    box_ranges(call, kSpinMin, kSpinMax, kSpinRanges);
}

// Orientation: a drawn z, y, x; R of (a A) turned by M; its angles x B, w 1.0.
// Spin: drawn z, y, x, w = 1 + K1.
void effect_handlers::orient_and_spin(SpawnCall& call, uint32_t p, bool rotate_identity, uint32_t orientation,
                                      uint32_t spin) {
    float a[3];
    uint32_t site = kFirstOwnSite + 6;
    for (int c = 2; c >= 0; c--)
        a[c] = vavodo_f32(rdf(call.record + kOrientationMin + 4 * c) +
                          random_fraction(call.ra(site++)) * call.ranges[kOrientationRanges + c]);
    const uint32_t r = call.local;
    uint32_t angles[3];
    for (int c = 0; c < 3; c++) angles[c] = vavodo_bits(vavodo_f32(static_cast<double>(a[c]) * rdf(kToRadians)));
    g_ecx = r;
    if (rotate_identity) {
        for (uint32_t i = 0; i < 16; i++) wr32(r + 4 * i, i % 5 == 0 ? kLiteralOne : 0);
        vavodo_call_args(sub_00025800, call.ra(site++), {angles[0], angles[1], angles[2]});
    } else {
        vavodo_call_args(sub_00030540, call.ra(site++), {angles[0], angles[1], angles[2]});
    }
    vavodo_call_args(sub_000FF246, call.ra(site++), {r, r, call.matrix});
    g_ecx = r;
    vavodo_call_args(sub_00034CE0, call.ra(site++), {call.vector});
    for (uint32_t c = 0; c < 3; c++)
        wrf(p + orientation + 4 * c, vavodo_f32(static_cast<double>(rdf(call.vector + 4 * c)) * rdf(kFromRadians)));
    wr32(p + orientation + 12, kLiteralOne);
    draw_box(call, p + spin, kSpinMin, kSpinRanges, site);
    wrf(p + spin + 12, vavodo_f32(1.0 + rdf(kOne)));
}

namespace {

void framed_particle(SpawnCall& call, uint32_t p) {
    wr32(p + kCopiedWord, rd32(call.record + kCopiedWord));
    orient_and_spin(call, p, true, 0x48, 0x58);
}
void sprite_particle(SpawnCall& call, uint32_t p) { orient_and_spin(call, p, false, 0x50, 0x60); }

SpawnerShape path_box_shape(uint32_t start, void (*allocate)(), void (*after)(SpawnCall&, uint32_t)) {
    SpawnerShape shape = box_spawner_shape(start);
    shape.allocate = allocate;
    shape.prepare = path_box_ranges;
    shape.after_particle = after;
    return shape;
}

}  // namespace

// (emitter, record, dt): particles from the plain allocation, orientation
// +0x48 and spin +0x58, the record's word +0x68 copied.
void sub_00034D70() { run_spawner(path_box_shape(0x00034D70, sub_0003B140, framed_particle)); }

// (emitter, record, dt): particles from the spawn allocation, orientation
// +0x50 and spin +0x60.
void sub_000353F0() { run_spawner(path_box_shape(0x000353F0, sub_0003B330, sprite_particle)); }
