// Operations on a tumble body outside its step: its centre, the push away
// from another body, and attaching it to the weapon it carries.
#include "guest/render/collidable.h"
#include "guest/render/collision_methods.h"
#include "runtime/vavodo.h"

using namespace render::collide;
namespace tumble = render::collidable::tumble;

namespace {

constexpr uint32_t kHalf = 0x0018AC34, kOne = 0x0018AC38, kQuarter = 0x00170580;
constexpr uint32_t kBounce = 0x0017BD9C, kAttachTilt = 0x0017BD90;
// The carried weapon's attach-point set, whose count bounds its matrices.
constexpr uint32_t kAttachSet = 0x5D4;

// Turns each point about the centre by the matrix (points as row vectors,
// w = 1 while turned).
void turn_points(uint32_t body, uint32_t matrix, uint32_t ra) {
    const uint32_t centre = body + tumble::kCentre;
    const uint32_t mark = g_esp;
    const uint32_t v = vavodo_locals(32, 16), out = v + 16;
    for (uint32_t k = 0; k < tumble::kPoints; k++) {
        const uint32_t p = body + tumble::position(k);
        for (uint32_t i = 0; i < 12; i += 4) wrf(v + i, vavodo_f32(double(rdf(p + i)) - rdf(centre + i)));
        wrf(v + 12, 1.0f);
        vavodo_call_args(sub_000FF200, ra, {out, v, matrix});
        for (uint32_t i = 0; i < 16; i += 4) wrf(p + i, vavodo_f32(double(rdf(out + i)) + rdf(centre + i)));
    }
    vavodo_locals_release(mark);
}

void identity(uint32_t m) {
    for (uint32_t i = 0; i < 16; i++) wrf(m + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
}

}  // namespace

// ecx body: centre = the mean of the four points (w biased by J once).
// eax = the centre's w bits, edx its z bits.
void sub_000DCE40() {
    const uint32_t body = g_ecx;
    const double quarter = rdf(kQuarter);
    uint32_t bits[4];
    for (uint32_t i = 0; i < 16; i += 4) {
        double sum = rdf(body + tumble::position(0) + i);
        if (i == 12) sum += rdf(kOne);
        for (uint32_t k = 1; k < tumble::kPoints; k++) sum += rdf(body + tumble::position(k) + i);
        const float mean = vavodo_f32(sum * quarter);
        wrf(body + tumble::kCentre + i, mean);
        bits[i / 4] = rd32(body + tumble::kCentre + i);
    }
    g_eax = bits[3];
    g_edx = bits[2];
    vavodo_ret();
}

// ecx body; (contact, depth): every point moved by depth away from the
// contact, every velocity mirrored about the contact direction, scaled by
// the bounce factor and blended. Pops 8.
void sub_000DCB90() {
    const uint32_t body = g_ecx, contact = vavodo_arg(0);
    const double depth = vavodo_argf(1);
    const uint32_t mark = g_esp;
    const uint32_t n = vavodo_locals(32, 16), u = n + 16;
    for (uint32_t i = 0; i < 16; i += 4)
        wrf(n + i, vavodo_f32(double(rdf(body + tumble::kCentre + i)) - rdf(contact + i)));
    normalise_in_place(n, 0x000DCB91);
    const double bounce = rdf(kBounce), half = rdf(kHalf);
    for (uint32_t k = 0; k < tumble::kPoints; k++) {
        const uint32_t v = body + tumble::velocity(k), p = body + tumble::position(k);
        copy_vec4(u, v);
        const double speed = vector_length(u, 0x000DCB92);
        normalise_in_place(u, 0x000DCB93);
        for (uint32_t i = 0; i < 16; i += 4) wrf(u + i, -rdf(u + i));
        const double q = 2.0 * (double(rdf(n)) * rdf(u) + double(rdf(n + 4)) * rdf(u + 4) +
                                double(rdf(n + 8)) * rdf(u + 8));
        for (uint32_t i = 0; i < 16; i += 4) {
            const float r = vavodo_f32(q * rdf(n + i) - rdf(u + i));
            const float bounced = vavodo_f32(rdf(v + i) + bounce * speed * r);
            wrf(v + i, vavodo_f32(bounced * half));
            wrf(p + i, vavodo_f32(rdf(p + i) + depth * rdf(n + i)));
        }
    }
    vavodo_locals_release(mark);
    vavodo_ret(8);
}

// ecx body; (object, matrix number): carries the weapon object: tilts the
// body, turns it into the object's matrix and starts its life. Nothing for
// no object, or for a number the object has no matrix for (it would leave
// the body turned by a matrix never set). Pops 8.
void sub_000DCF10() {
    const uint32_t body = g_ecx, object = vavodo_arg(0), index = vavodo_arg(1);
    if (object == 0) return vavodo_ret(8);
    const uint32_t set = rd32(object + kAttachSet);
    uint32_t count = 0;
    if (set != 0) {
        g_ecx = set;
        vavodo_call(sub_0003D9B0, 0x000DCF11);
        count = g_eax;
    }
    if (index >= count) {
        VAVODO_LOG_ONCE("[TUMBLE] attach matrix %d of %d\n", static_cast<int32_t>(index), static_cast<int32_t>(count));
        return vavodo_ret(8);
    }
    wr32(body + tumble::kCarried, object);
    wr32(body + tumble::kMatrixIndex, index);
    const uint32_t mark = g_esp;
    const uint32_t m = vavodo_locals(128, 16), carried = m + 64;
    identity(m);
    g_ecx = m;
    vavodo_call_args(sub_000278F0, 0x000DCF12,
                     {vavodo_bits(vavodo_f32(double(rdf(kAttachTilt)) * rdf(kHalf))), vavodo_bits(0.0f),
                      vavodo_bits(0.0f)});
    turn_points(body, m, 0x000DCF13);
    g_ecx = object;
    vavodo_call_args(sub_00090DE0, 0x000DCF14, {index, carried});
    turn_points(body, carried, 0x000DCF15);
    wr8(body + tumble::kActive, 1);
    wr32(body + tumble::kLife, rd32(object + tumble::kCarriedLife));
    vavodo_locals_release(mark);
    vavodo_ret(8);
}
