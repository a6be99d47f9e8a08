// What the collision methods of collidable objects share: the profiling
// markers and exception record around each call, the stack room for the
// vectors whose addresses go to the vector routines, the object's collision
// volume through its virtual slot, and the debug lines of the cylinder
// shape. Return addresses are the calling method's placeholders, passed in.
#pragma once
#include <cstdint>

#include "guest/render/collidable.h"
#include "runtime/vavodo.h"

namespace render::collide {

// Links the method's exception record and calls the opening markers; the
// returned record address is what `profiled_leave` takes.
inline uint32_t profiled_enter(uint32_t enter_ra, uint32_t marker_ra) {
    const uint32_t record = vavodo_seh_link(0, 0xFFFFFFFF);
    vavodo_icall(0x000E6080, enter_ra);
    vavodo_push32(8);  // the marker number, left for the method's own cleanup
    vavodo_icall(0x000E60B0, marker_ra);
    return record;
}

// Calls the closing marker, unlinks the record and drops everything the
// method pushed after it; the caller then sets its result and returns.
inline void profiled_leave(uint32_t record, uint32_t ra) {
    vavodo_icall(0x000E6AC0, ra);
    vavodo_seh_unlink(record);
    g_esp = record + 12;
}

// Return-address placeholders of one method: its start + 1 + k for its
// k-th call.
struct CallSites {
    uint32_t next;
    uint32_t operator()() { return next++; }
};

// Length over x, y, z (single-precision root) and normalising in place,
// through the game's vector routines.
inline float vector_length(uint32_t v, uint32_t ra) {
    g_ecx = v;
    vavodo_call(sub_0001CC10, ra);
    return vavodo_f32(vavodo_fpop());
}

inline void normalise_in_place(uint32_t v, uint32_t ra) {
    vavodo_call_args(sub_000FF0C2, ra, {v, v});
}

inline void copy_vec4(uint32_t to, uint32_t from) {
    for (uint32_t i = 0; i < 16; i += 4) wr32(to + i, rd32(from + i));
}

inline void set_vec4(uint32_t to, float x, float y, float z, float w) {
    wrf(to, x);
    wrf(to + 4, y);
    wrf(to + 8, z);
    wrf(to + 12, w);
}

// The object's collision volume (virtual slot +0x84).
inline uint32_t collision_volume(uint32_t object, uint32_t ra) {
    vavodo_vcall(object, collidable::kSlotVolume, ra);
    return g_eax;
}

// The recording rule of the nearest-hit methods: a fraction above J (or
// undefined) is no candidate; with a contact recorded, only a strictly
// earlier one is better; the first sets bit 0 of the query's flags by
// adding 1.
inline bool better_contact(uint32_t query, float t, float j) {
    if (!(t <= j)) return false;
    const uint32_t flags = rd32(query + collidable::query::kFlags);
    if (flags & collidable::query::kFlagHit) return t < rdf(query + collidable::query::kFraction);
    wr32(query + collidable::query::kFlags, flags + 1);
    return true;
}

// Records the contact: fraction, normal (copied from `normal`), object and
// its byte. Returns the byte.
inline uint8_t record_contact(uint32_t query, uint32_t object, float t, uint32_t normal) {
    namespace q = collidable::query;
    wrf(query + q::kFraction, t);
    copy_vec4(query + q::kNormal, normal);
    wr32(query + q::kObject, object);
    const uint8_t byte = rd8(object + game_object::kArea);
    wr32(query + q::kContactByte, byte);
    return byte;
}

// The object's upright cylinder as the sweeps take it, read from its volume
// (top from the first call, bottom from the second, the centre's x, y and w
// from the third): the limits record {bottom, top, radius +0x2AC, 1.0} at
// `limits` and the axis point (x, y, bottom, w) at `axis`. While the debug
// lines are on (byte 0x4ACFEC) its outline and the query's path are drawn.
void stage_cylinder(uint32_t object, uint32_t query, uint32_t limits, uint32_t axis, CallSites& site);

// The debug contact line from the query's point at t along `direction`.
bool collision_lines_on();
void draw_contact_line(uint32_t query, float t, uint32_t direction, uint32_t ra);

}  // namespace render::collide
