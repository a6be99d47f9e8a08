// The effect placement and geometric query commands: an effect started at
// a script's point (with a marker record first, or an object of kind 5
// moved there instead), a target point in the arena rectangle from two
// points, and the direction from one object to another against the first
// one's heading with a point short of the second.
#include <cmath>

#include "guest/script_commands/command_frame.h"
#include "guest/spawning/game_object.h"
#include "runtime/guest_math.h"

using namespace script;
using namespace script_commands;

namespace {

const uint32_t kOne = 0x3F800000, kThree = 0x40400000;
const uint32_t kVector = 16;
const uint32_t kState = 0x2F0;
const uint32_t kMovableKind = 5, kFacingState = 0x25;
const uint32_t kObjectCount = 0x80, kBucketHeads = 0x00;
const uint32_t kHalfTurn = 0x0017A9A4, kFacingLimit = 0x0017AACC;
const uint32_t g_facing_found = 0x0043B96C;
// The arena rectangle another command stores: low corner, extents, the
// divisor and the height.
const uint32_t kArenaLowX = 0x0043B94C, kArenaLowY = 0x0043B950, kArenaWidth = 0x0043B95C;
const uint32_t kArenaDepth = 0x0043B960, kArenaDivisor = 0x0043B964, kArenaHeight = 0x0043B968;
const uint32_t kHalf = 0x0018AC34, kUnit = 0x0018AC38, kZero = 0x0018AC58, kSideTurn = 0x00170580;

void put_vector(uint32_t at, uint32_t x, uint32_t y, uint32_t z, uint32_t w) {
    wr32(at, x);
    wr32(at + 4, y);
    wr32(at + 8, z);
    wr32(at + 12, w);
}

// heading(X to Y): the angle routine's angle of the horizontal Y - X.
double heading(CommandFrame& f, uint32_t x, uint32_t y) {
    g_eax = y;
    g_ecx = x;
    vavodo_call(sub_000826D0, f.next_ra());
    return vavodo_fpop();
}

// hsq(X, Y): the horizontal squared distance.
double horizontal_square(CommandFrame& f, uint32_t x, uint32_t y) {
    vavodo_call_cdecl(sub_0007F9E0, f.next_ra(), {x, y});
    return vavodo_fpop();
}

// An angle past the whole turn brought back by one.
double within_turn(double a, double half) { return a > 2.0 * half ? a - 2.0 * half : a; }

void start_effect(CommandFrame& f, uint32_t id, uint32_t v, uint32_t w) {
    vavodo_call_cdecl(sub_0008E470, f.next_ra(), {id, v, w, kThree});
}

// An object of kind 5 moved to V: out of its bucket and the id table,
// moved with its shape points, its geometry entry rebuilt, then linked at
// the head of bucket 5 again by hand.
void relocate(CommandFrame& f, uint32_t obj, uint32_t v) {
    const uint32_t db = rd32(g_object_database);
    f.method(sub_000198D0, db, f.next_ra(), {obj, kMovableKind});
    f.method(sub_00096530, obj, f.next_ra(), {rd32(v), rd32(v + 4), rd32(v + 8), rd32(v + 12)});
    f.method(sub_00096180, obj, f.next_ra(), {});
    const uint32_t head_at = db + kBucketHeads + 4 * kMovableKind;
    const uint32_t head = rd32(head_at);
    f.method(sub_00097AD0, obj, f.next_ra(), {head != 0 ? head + game_object::kRegistryLink : 0});
    wr16(db + kObjectCount, static_cast<uint16_t>(rd16(db + kObjectCount) + 1));
    wr32(head_at, obj);
    f.method(sub_00019770, db, f.next_ra(), {obj});
}

}  // namespace

// (state) 1: int marker kind, 2-4: point, 5: int effect id, 6: int switch,
// 7 (when given; more are ignored): object: the effect started at the
// point, after a marker record when the switch is on; a named object of
// kind 5 with the switch on is moved there instead. Fewer than six
// arguments, or none of seven, do nothing without a report.
void sub_000B10D0() {
    CommandFrame f(0x000B10D0);
    const uint32_t c = f.height();
    bool ok = c >= 6;
    for (uint32_t k = 1; ok && k <= 6; k++) ok = f.type_ok(kTagNumber, k);
    if (ok && c >= 7) ok = f.type_ok(kTagString, 7);
    if (!ok) {
        f.done(0);
        return;
    }
    const uint32_t mark = g_esp;
    const uint32_t v = vavodo_locals(2 * kVector, 16), w = v + kVector;
    const uint32_t x = vavodo_bits(f.arg_float(2)), y = vavodo_bits(f.arg_float(3)), z = vavodo_bits(f.arg_float(4));
    put_vector(v, x, y, z, kOne);
    const uint32_t kind = static_cast<uint32_t>(f.arg_int(1));
    const int32_t marker = f.arg_int(6);
    const uint32_t id = static_cast<uint32_t>(f.arg_int(5));
    put_vector(w, 0, 0, 0, kOne);
    if (c == 6) {
        if (marker != 0) vavodo_call_cdecl(sub_00087CA0, f.next_ra(), {kind, v, 0});
        start_effect(f, id, v, w);
    } else {
        const uint32_t obj = f.lookup(f.arg_text(7), f.next_ra());
        if (marker == 0 || obj == 0) {
            start_effect(f, id, v, w);
        } else if (rd32(obj + game_object::kKindCode) == kMovableKind) {
            relocate(f, obj, v);
        } else {
            vavodo_call_cdecl(sub_00087CA0, f.next_ra(), {kind, v, obj});
            start_effect(f, id, v, w);
        }
    }
    vavodo_locals_release(mark);
    f.done(0);
}

// (state) 1, 2: objects A, B, 3, 4, 6: read and dropped, 5: distance a:
// the code (12 when A, in state 0x25, faces B; 4 when it does not; 0 in
// any other state), the point a before B on the way from A, and B's
// direction against A's heading.
void sub_000B0CF0() {
    CommandFrame f(0x000B0CF0);
    if (!f.checks(6, {kTagString, kTagString, kTagNumber, kTagNumber, kTagNumber, kTagNumber})) {
        f.done(0);
        return;
    }
    const uint32_t ta = f.arg_text(1), tb = f.arg_text(2);
    f.arg_float(3);
    f.arg_float(4);
    const float a = f.arg_float(5);
    f.arg_float(6);
    const uint32_t obj_a = f.lookup(ta, f.next_ra()), obj_b = f.lookup(tb, f.next_ra());
    if (obj_a == 0 || obj_b == 0) {
        f.no_object(obj_a == 0 ? ta : tb);
        f.done(0);
        return;
    }
    const uint32_t mark = g_esp;
    const uint32_t p = vavodo_locals(3 * kVector, 16), q = p + kVector, d = q + kVector;
    for (uint32_t k = 0; k < kVector; k += 4) {
        wr32(p + k, rd32(obj_a + game_object::kPosition + k));
        wr32(q + k, rd32(obj_b + game_object::kPosition + k));
    }
    vavodo_call_cdecl(sub_0007F9E0, f.next_ra(), {p, q});
    vavodo_fpop();
    const double half = static_cast<double>(rdf(kHalfTurn));
    double h = heading(f, p, q);
    if (h > half) h -= 2.0 * half;
    float rel = vavodo_f32(h - static_cast<double>(rdf(obj_a + game_object::kHeading)));
    if (static_cast<double>(rel) >= half) rel = vavodo_f32(static_cast<double>(rel) - 2.0 * half);
    else if (static_cast<double>(rel) <= -half) rel = vavodo_f32(static_cast<double>(rel) + 2.0 * half);
    vavodo_call_cdecl(sub_0003C3E0, f.next_ra(), {vavodo_bits(rel)});
    const bool facing = vavodo_fpop() < static_cast<double>(rdf(kFacingLimit));  // NaN: not facing
    const bool watching = rd32(obj_a + kState) == kFacingState;
    if (watching) wr32(g_facing_found, facing ? obj_b : 0);
    const float code = !watching ? 0.0f : facing ? 12.0f : 4.0f;
    f.method(sub_0001BC10, q, f.next_ra(), {d, p});
    vavodo_call_args(sub_000FF0C2, f.next_ra(), {d, d});
    f.method(sub_0001D740, d, f.next_ra(), {vavodo_bits(-a)});
    f.method(sub_0001D710, d, f.next_ra(), {q});
    const float dx = rdf(d), dy = rdf(d + 4), dz = rdf(d + 8);
    vavodo_locals_release(mark);
    f.push_number(code);
    f.push_number(dx);
    f.push_number(dy);
    f.push_number(dz);
    f.push_number(rel);
    f.done(5);
}

// (state) 1: never read, 2-4: point B, 5-7: point A, 8: flag: a target
// point P in the arena: on the circle round the arena's centre C toward B
// when B stands outside the inner circle, else beyond B away from A (or,
// with the flag, toward it). Pushes 3.0, P.x, P.x, P.y, P.z and answers 4,
// so the script takes P.x, P.x, P.y, P.z.
void sub_000B08A0() {
    CommandFrame f(0x000B08A0);
    RowArgs n;
    if (!f.checks(8, {kTagString, kTagNumber, kTagNumber, kTagNumber, kTagNumber, kTagNumber, kTagNumber, kTagNumber})) {
        f.done(0);
        return;
    }
    for (uint32_t k = 2; k <= 7; k++) n.word[k] = vavodo_bits(f.arg_float(k));
    const bool flag = f.arg_flag(8) != 0;
    const uint32_t mark = g_esp;
    const uint32_t b = vavodo_locals(5 * kVector, 16), a = b + kVector, c = a + kVector, o = c + kVector, p = o + kVector;
    put_vector(b, n[2], n[3], n[4], kOne);
    put_vector(a, n[5], n[6], n[7], kOne);
    const double half = static_cast<double>(rdf(kHalfTurn)), f34 = static_cast<double>(rdf(kHalf));
    const float width = rdf(kArenaWidth), depth = rdf(kArenaDepth), height = rdf(kArenaHeight);
    put_vector(c, vavodo_bits(vavodo_f32(static_cast<double>(rdf(kArenaLowX)) + f34 * static_cast<double>(width))),
               vavodo_bits(vavodo_f32(static_cast<double>(rdf(kArenaLowY)) + f34 * static_cast<double>(depth))),
               vavodo_bits(height), kOne);
    const double q = half * f34;
    float t[3];
    const uint32_t pairs[3][2] = {{b, a}, {a, c}, {b, c}};
    for (uint32_t k = 0; k < 3; k++) {
        double h = heading(f, pairs[k][0], pairs[k][1]);
        if (h < q) h += 2.0 * half;
        t[k] = vavodo_f32(h - q);
    }
    const double unit = static_cast<double>(rdf(kUnit)), divisor = static_cast<double>(rdf(kArenaDivisor));
    const float ux = vavodo_f32(static_cast<double>(width) * unit / divisor);
    const float uy = vavodo_f32(static_cast<double>(depth) * unit / divisor);
    const float d = vavodo_f32(std::sqrt(horizontal_square(f, c, b)));
    double side = half * static_cast<double>(rdf(kSideTurn));
    double t3 = t[2], t2 = t[1];
    if (std::fabs(t3 - t2) > half) {
        t3 = within_turn(t3 + half, half);
        t2 = within_turn(t2 + half, half);
    }
    const double zero = static_cast<double>(rdf(kZero));
    if (t3 - t2 < zero) side = -side;
    const bool deeper = depth > width;  // unordered: the second form
    const float big = vavodo_f32(f34 * static_cast<double>(deeper ? width : depth));
    const float margin = deeper ? vavodo_f32(2.0 * static_cast<double>(ux)) : uy;
    const float inner = vavodo_f32(static_cast<double>(big) - static_cast<double>(margin));
    double angle = 0.0;
    float radius = 0.0f;
    uint32_t from = b;
    if (!flag && !(d < inner)) {
        angle = static_cast<double>(t[2]) + side;
        radius = d < big ? d : big;
        from = c;
    } else if (!flag) {
        angle = t[0];
        radius = vavodo_f32(static_cast<double>(ux) + std::sqrt(horizontal_square(f, a, b)));
    } else {
        angle = within_turn(static_cast<double>(t[0]) + half, half);
        radius = vavodo_f32(static_cast<double>(ux) + zero);
    }
    put_vector(o, vavodo_bits(vavodo_f32(static_cast<double>(radius) * rc_cos(angle))),
               vavodo_bits(vavodo_f32(static_cast<double>(radius) * rc_sin(angle))), vavodo_bits(height), 0);
    for (uint32_t k = 0; k < kVector; k += 4) wr32(p + k, rd32(from + k));
    f.method(sub_0001D710, p, f.next_ra(), {o});
    const float px = rdf(p), py = rdf(p + 4), pz = rdf(p + 8);
    vavodo_locals_release(mark);
    f.push_number(3.0f);
    f.push_number(px);
    f.push_number(px);
    f.push_number(py);
    f.push_number(pz);
    f.done(4);
}
