// The tumble body's step: four points joined by six edges of fixed length,
// pushed by the level's push sources, moved, bounced off the world at the
// lowest point, pulled back to shape, accelerated by gravity; the carried
// weapon's matrix follows the body's tilt. The body expires when its age
// passes its life.
#include "guest/render/collidable.h"
#include "guest/render/collision_methods.h"
#include "runtime/vavodo.h"

using namespace render::collide;
namespace tumble = render::collidable::tumble;
namespace q = render::collidable::query;

namespace {

constexpr uint32_t kZero = 0x0018AC58, kHalf = 0x0018AC34, kNudge = 0x001702FC;
constexpr uint32_t kRestLength = 0x0017BD98, kBounce = 0x0017BD9C, kFall = 0x0017BDA0, kLowBound = 0x0017BDA4;
constexpr uint32_t kPushOut = 0x0017429C;
constexpr uint32_t kRestCopy = 0x004ACFC4, kRestCopied = 0x004ACFC8, kTiltBase = 0x004ACFE0;

void step_call(void (*routine)(), uint32_t body, uint32_t dt, uint32_t ra) {
    g_ecx = body;
    vavodo_call_args(routine, ra, {dt});
}

}  // namespace

// ecx body; (dt): one step of an active body; nothing at all for an
// inactive one (al = 0). Pops 4.
void sub_000DD1C0() {
    const uint32_t body = g_ecx, dt_bits = vavodo_arg(0);
    const float dt = vavodo_argf(0);
    if (rd8(body + tumble::kActive) == 0) {
        vavodo_set_al(0);
        vavodo_ret(4);
        return;
    }
    const uint32_t mark = g_esp;
    const uint32_t push = vavodo_locals(32, 16), scalar = push + 16, word = push + 20;
    set_vec4(push, 0.0f, 0.0f, 0.0f, 1.0f);
    for (uint32_t k = 0; k < tumble::kPoints; k++) {
        vavodo_call_cdecl(sub_00087B80, 0x000DD1C1, {0, body + tumble::position(k), scalar, push, word, 0, 0});
        const uint32_t v = body + tumble::velocity(k);
        for (uint32_t i = 0; i < 16; i += 4) wrf(v + i, vavodo_f32(double(rdf(v + i)) + rdf(push + i)));
    }
    vavodo_locals_release(mark);
    for (uint32_t k = 0; k < tumble::kPoints; k++) {
        const uint32_t p = body + tumble::position(k), v = body + tumble::velocity(k);
        for (uint32_t i = 0; i < 16; i += 4) wrf(p + i, vavodo_f32(rdf(p + i) + double(rdf(v + i)) * dt));
    }
    step_call(sub_000DC570, body, dt_bits, 0x000DD1C2);
    step_call(sub_000DC390, body, dt_bits, 0x000DD1C3);
    step_call(sub_000DC390, body, dt_bits, 0x000DD1C4);
    for (uint32_t i = 0; i < 4 * 16; i += 4) wr32(body + tumble::kPrevious + i, rd32(body + tumble::kPositions + i));
    for (uint32_t k = 0; k < tumble::kPoints; k++) {
        const uint32_t v = body + tumble::velocity(k);
        wrf(v, vavodo_f32(rdf(v) + double(dt) * rdf(kZero)));
        wrf(v + 4, vavodo_f32(rdf(v + 4) + double(dt) * rdf(kZero)));
        wrf(v + 8, vavodo_f32(rdf(v + 8) + double(dt) * rdf(kFall)));
        wrf(v + 12, vavodo_f32(double(rdf(v + 12)) + dt));
    }
    step_call(sub_000DC010, body, dt_bits, 0x000DD1C5);
    const float age = vavodo_f32(double(rdf(body + tumble::kAge)) + dt);
    wrf(body + tumble::kAge, age);
    wr32(body + tumble::kSteps, rd32(body + tumble::kSteps) + 1);
    if (age > rdf(body + tumble::kLife)) wr8(body + tumble::kExpired, 1);
    vavodo_ret(4);
}

// ecx body; (dt, not read): sweeps the lowest point's last move through the
// world; on a hit the point is put back on the far side of the surface
// along the reflected path and every velocity is turned into the
// reflection. Skipped on a body's first step. Pops 4.
void sub_000DC570() {
    const uint32_t body = g_ecx;
    if (rd8(body + tumble::kActive) == 0 || rd32(body + tumble::kSteps) == 0) return vavodo_ret(4);
    float lowest = rdf(kLowBound);
    uint32_t chosen = 0;
    for (uint32_t k = 0; k < tumble::kPoints; k++) {
        const float z = rdf(body + tumble::position(k) + 8);
        if (z < lowest) {
            lowest = z;
            chosen = k;
        }
    }
    const uint32_t previous = body + tumble::previous(chosen), current = body + tumble::position(chosen);
    const uint32_t mark = g_esp;
    // The record is cleared first: the guest fills only the fields below
    // and leaves the rest as whatever the stack held.
    const uint32_t query = vavodo_locals(0xA0 + 5 * 16, 16);
    const uint32_t back = query + 0xA0, reflected = back + 0x10, hit = back + 0x20, to_hit = back + 0x30;
    const uint32_t correction = back + 0x40;
    for (uint32_t i = 0; i < q::kBytes; i += 4) wr32(query + i, 0);
    copy_vec4(query + q::kStart, previous);
    copy_vec4(query + q::kPosition, current);
    for (uint32_t i = 0; i < 16; i += 4)
        wrf(query + q::kMotion + i, vavodo_f32(double(rdf(current + i)) - rdf(previous + i)));
    wr32(query + q::kGroupMask, 0xFFFFFFFF);
    vavodo_call_cdecl(sub_000699C0, 0x000DC571, {query});
    if ((rd8(query + q::kFlags) & q::kFlagHit) == 0) {
        vavodo_locals_release(mark);
        return vavodo_ret(4);
    }
    const uint32_t d = query + q::kMotion, n = query + q::kNormal;
    const double t = rdf(query + q::kFraction);
    for (uint32_t i = 0; i < 16; i += 4) wrf(back + i, -rdf(d + i));
    normalise_in_place(back, 0x000DC572);
    const double twice = 2.0 * (double(rdf(n)) * rdf(back) + double(rdf(n + 4)) * rdf(back + 4) +
                                double(rdf(n + 8)) * rdf(back + 8));
    const double push_out = rdf(kPushOut);
    for (uint32_t i = 0; i < 16; i += 4) {
        wrf(reflected + i, vavodo_f32(twice * rdf(n + i) - rdf(back + i)));
        wrf(hit + i, vavodo_f32(rdf(previous + i) + t * rdf(d + i) + push_out * rdf(n + i)));
        wrf(to_hit + i, vavodo_f32(double(rdf(previous + i)) - rdf(hit + i)));
    }
    const double length = vector_length(to_hit, 0x000DC573);
    for (uint32_t i = 0; i < 16; i += 4) {
        const float end = vavodo_f32(rdf(hit + i) + length * rdf(reflected + i));
        wrf(correction + i, vavodo_f32(double(rdf(current + i)) - end));
    }
    const double bounce = rdf(kBounce), half = rdf(kHalf);
    for (uint32_t k = 0; k < tumble::kPoints; k++) {
        const uint32_t v = body + tumble::velocity(k), p = body + tumble::position(k);
        const double s = bounce * vector_length(v, 0x000DC574);
        for (uint32_t i = 0; i < 16; i += 4) {
            const double turned = s * rdf(reflected + i);
            wrf(v + i, k == chosen ? vavodo_f32(turned) : vavodo_f32(half * (rdf(v + i) + turned)));
            wrf(p + i, vavodo_f32(double(rdf(p + i)) - rdf(correction + i)));
        }
    }
    vavodo_locals_release(mark);
    vavodo_ret(4);
}

// ecx body; (dt, not read): pulls the ends of each of the six edges towards
// the rest length, each edge seeing the moves of those before it. The rest
// length is copied from the image on the first call ever. Pops 4.
void sub_000DC390() {
    const uint32_t body = g_ecx;
    if ((rd32(kRestCopied) & 1) == 0) {
        wr32(kRestCopied, rd32(kRestCopied) | 1);
        wr32(kRestCopy, rd32(kRestLength));
    }
    const double rest = rdf(kRestCopy), half = rdf(kHalf);
    const uint32_t mark = g_esp;
    const uint32_t d = vavodo_locals(16, 16);
    for (uint32_t e = 0; e < tumble::kEdges; e++) {
        const uint32_t i = rd32(body + tumble::kEdgeTable + 8 * e), j = rd32(body + tumble::kEdgeTable + 8 * e + 4);
        if (i >= tumble::kPoints || j >= tumble::kPoints) {
            VAVODO_LOG_ONCE("[TUMBLE] edge %u joins points %u and %u of 4\n", e, i, j);
            continue;
        }
        const uint32_t pi = body + tumble::position(i), pj = body + tumble::position(j);
        for (uint32_t c = 0; c < 16; c += 4) wrf(d + c, vavodo_f32(double(rdf(pi + c)) - rdf(pj + c)));
        const double len = vector_length(d, 0x000DC391);
        const double pull = half * ((len - rest) / len);
        for (uint32_t c = 0; c < 16; c += 4) {
            const double move = pull * rdf(d + c);
            wrf(pi + c, vavodo_f32(rdf(pi + c) - move));
            wrf(pj + c, vavodo_f32(rdf(pj + c) + move));
        }
    }
    vavodo_locals_release(mark);
    vavodo_ret(4);
}

// ecx body; (dt, not read): the carried object's matrix from the body's
// tilt (the angle between the face normal of points 0, 1, 2 and the y
// axis) and its centre. Nothing without a carried object. Pops 4.
void sub_000DC010() {
    const uint32_t body = g_ecx, carried = rd32(body + tumble::kCarried);
    if (carried == 0) return vavodo_ret(4);
    const uint32_t mark = g_esp;
    const uint32_t m = vavodo_locals(64 + 5 * 16, 16);
    const uint32_t a = m + 0x40, b = m + 0x50, c = m + 0x60, y = m + 0x70, e = m + 0x80;
    const uint32_t p0 = body + tumble::position(0), p1 = body + tumble::position(1), p2 = body + tumble::position(2);
    for (uint32_t i = 0; i < 12; i += 4) {
        wrf(a + i, vavodo_f32(double(rdf(p2 + i)) - rdf(p0 + i)));
        wrf(b + i, vavodo_f32(double(rdf(p1 + i)) - rdf(p0 + i)));
    }
    vavodo_call_cdecl(sub_0001D840, 0x000DC011, {c, b, a});
    normalise_in_place(c, 0x000DC012);
    set_vec4(y, 0.0f, 1.0f, 0.0f, 1.0f);
    vavodo_call_cdecl(sub_0001D800, 0x000DC013, {c, y});
    double cosine = vavodo_fpop();
    if (cosine == rdf(kZero)) {
        for (uint32_t i = 0; i < 12; i += 4) wrf(y + i, vavodo_f32(double(rdf(y + i)) + rdf(kNudge)));
        vavodo_call_cdecl(sub_0001D800, 0x000DC014, {c, y});
        cosine = vavodo_fpop();
    }
    vavodo_call_cdecl(sub_0001D840, 0x000DC015, {e, c, y});
    normalise_in_place(e, 0x000DC016);
    for (uint32_t i = 0; i < 16; i++) wrf(m + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
    vavodo_fpush(cosine);
    vavodo_call(sub_000FF834, 0x000DC017);
    const float angle = vavodo_f32(rdf(kTiltBase) - vavodo_fpop());
    g_ecx = m;
    vavodo_call_args(sub_00088330, 0x000DC018, {e, vavodo_bits(angle)});
    for (uint32_t i = 0; i < 12; i += 4)
        wrf(m + 0x30 + i, vavodo_f32(double(rdf(body + tumble::kCentre + i)) - rdf(carried + 0xF0 + i)));
    g_ecx = carried;
    vavodo_call_args(sub_00090E20, 0x000DC019, {rd32(body + tumble::kMatrixIndex), m});
    vavodo_locals_release(mark);
    vavodo_ret(4);
}
