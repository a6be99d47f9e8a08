// What the behaviour handlers share: their six arguments, the steps they
// call (the clamped blend, the point along a heading, the heading of a
// direction, a distance) and the player's head point.
#pragma once
#include <cstdint>

#include "guest/cameras/camera.h"
#include "guest/cameras/camera_steps.h"
#include "runtime/vavodo.h"

namespace cameras {

// The head offset added to a character's position.
constexpr uint32_t kHeadOffset = 0x0019D1F4;

struct Handler {
    uint32_t eye, target, out_eye, out_target;
    float dt;
    uint32_t camera;

    static Handler at_entry() {
        return {vavodo_arg(HandlerArgs::kEye), vavodo_arg(HandlerArgs::kTarget), vavodo_arg(HandlerArgs::kOutEye),
                vavodo_arg(HandlerArgs::kOutTarget), vavodo_argf(HandlerArgs::kTimeStep), vavodo_arg(HandlerArgs::kCamera)};
    }
    float param(uint32_t offset) const { return rdf(camera + offset); }
};

// Leaves a handler: al the answer, the upper bytes of eax kept; caller pops.
inline void handler_return(bool wrote) {
    vavodo_set_al(wrote ? 1 : 0);
    vavodo_ret();
}

// out = a + (b - a) t over x, y, z, t capped at 1, w 1.0.
inline void blend(uint32_t a, uint32_t b, float t, uint32_t out, uint32_t ra) {
    vavodo_call_cdecl(sub_00062C30, ra, {a, b, vavodo_bits(t), out});
}

// out = `from` moved by d along heading h in the ground plane, its height
// kept, w 1.0. The step takes its points in esi and edi, which the handler
// keeps for its caller.
inline void along_heading(uint32_t out, uint32_t from, float d, float h, uint32_t ra) {
    const uint32_t esi = g_esi, edi = g_edi;
    g_esi = out;
    g_edi = from;
    vavodo_call_cdecl(sub_000B6090, ra, {vavodo_bits(d), vavodo_bits(h)});
    g_esi = esi;
    g_edi = edi;
}

// The heading facing (-a, b): for the direction from E to T pass
// (E.x - T.x, T.y - E.y).
inline double heading_of(float a, float b, uint32_t ra) {
    vavodo_call_cdecl(sub_000189F0, ra, {vavodo_bits(a), vavodo_bits(b)});
    return vavodo_fpop();
}

// |b - a| over x, y and z.
inline double distance(uint32_t a, uint32_t b, uint32_t ra) {
    vavodo_call_cdecl(sub_00061FB0, ra, {a, b});
    return vavodo_fpop();
}

// out = normalise(in) over x, y, z; out.w = in.w.
inline void unit_vector(uint32_t out, uint32_t in, uint32_t ra) {
    if (out != in) copy_vec(out, in);
    vavodo_call_args(sub_000FF0C2, ra, {out, out});
}

// out = a + b, a - b, four components, each rounded to f32.
inline void add_vec(uint32_t out, uint32_t a, uint32_t b) {
    for (uint32_t w = 0; w < 16; w += 4) wrf(out + w, vavodo_f32(double(rdf(a + w)) + rdf(b + w)));
}
inline void sub_vec(uint32_t out, uint32_t a, uint32_t b) {
    for (uint32_t w = 0; w < 16; w += 4) wrf(out + w, vavodo_f32(double(rdf(a + w)) - rdf(b + w)));
}

// out = a character's position + the head offset.
inline void head_point(uint32_t out, uint32_t character) { add_vec(out, character + 0xF0, kHeadOffset); }

inline uint32_t player() { return rd32(kPlayerWord); }
inline uint32_t active_view() { return rd32(kViewWord); }

// at = (x, y, z, w).
inline void set_vec(uint32_t at, float x, float y, float z, float w) {
    wrf(at, x);
    wrf(at + 4, y);
    wrf(at + 8, z);
    wrf(at + 12, w);
}

// Both outputs = the inputs.
inline void pass_pair(const Handler& h) {
    copy_vec(h.out_eye, h.eye);
    copy_vec(h.out_target, h.target);
}

// An identity matrix.
inline void identity(uint32_t m) {
    for (uint32_t i = 0; i < 16; i++) wrf(m + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
}

}  // namespace cameras
