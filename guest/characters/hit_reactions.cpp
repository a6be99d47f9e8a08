// Forces and reactions of a hit character: the kind-32 impact message at a
// clamped impact point, the motion record from the side and forward axes,
// one controller rumble, two pushes away from a source through the combat
// tracker, and the launch velocity between two points in a given time.
#include <cmath>

#include "guest/actors/actor_layout.h"
#include "guest/characters/character.h"
#include "runtime/guest_math.h"
#include "runtime/vavodo.h"

namespace {
constexpr uint32_t kPlayer = 0x0043B15C;
constexpr uint32_t kClampRadius = 0x00170448;  // f32 R
constexpr uint32_t kPushRadius = 0x00170994;   // f32
constexpr uint32_t kTypeFourRadius = 0x00171080;
constexpr uint32_t kLargeRadius = 0x001712F8;  // types 5, 29 and 43
constexpr uint32_t kPushGain = 0x00170584;
constexpr uint32_t kLaunchEpsilon = 0x00170788;  // f64
constexpr uint32_t kK34 = 0x0018AC34, kC38 = 0x0018AC38;
constexpr uint32_t kUp = 0x00438310;             // static 3 x f32 (0, 0, 1), made on first use
constexpr uint32_t kUpMade = 0x0043831C;         // bit 0
constexpr uint32_t kAnimatedModel = 0x04;        // of the body
constexpr uint32_t kBrainMovePoint = 0x10;
constexpr uint32_t kImpactHeight = 0x488;
constexpr uint32_t kOneBits = 0x3F800000;

double f(uint32_t a) { return static_cast<double>(rdf(a)); }
uint32_t f32_bits(double x) { return vavodo_bits(vavodo_f32(x)); }

void put4(uint32_t at, double x, double y, double z, double w) {
    wr32(at, f32_bits(x));
    wr32(at + 4, f32_bits(y));
    wr32(at + 8, f32_bits(z));
    wr32(at + 12, f32_bits(w));
}

// d = (own - q) in the plane, w too, z 0, with q the source's position or
// the brain's move point; normalised in place. The plane length before it.
double away_from(uint32_t c, uint32_t source, uint32_t d, uint32_t ra) {
    const uint32_t q = source != 0 ? source + game_object::kPosition : rd32(c + character::kBrain) + kBrainMovePoint;
    const uint32_t p = c + game_object::kPosition;
    const double dx = f(p) - f(q), dy = f(p + 4) - f(q + 4);
    put4(d, dx, dy, 0.0, f(p + 12) - f(q + 12));
    const double t = std::sqrt(f(d) * f(d) + f(d + 4) * f(d + 4));
    vavodo_call_args(sub_000FF0C2, ra, {d, d});
    return t;
}

void scale4(uint32_t d, double by) {
    for (uint32_t i = 0; i < 16; i += 4) wr32(d + i, f32_bits(f(d + i) * by));
}

double squared_distance(uint32_t a, uint32_t b, uint32_t ra) {
    vavodo_call_cdecl(sub_0001BC50, ra, {a, b});
    return vavodo_fpop();
}
}  // namespace

// ecx character; (a1 object, a2..a5, a6 object or 0): the kind-32 impact
// message at the hit origin's direction clamped to R, from a1 (or, for the
// player, a6 when it lies farther from the hit origin); pops 24.
void sub_00080690() {
    const uint32_t c = g_ecx, a1 = vavodo_arg(0), a6 = vavodo_arg(5);
    const uint32_t p = c + game_object::kPosition, origin = c + character::kHitOrigin;
    double dx = f(origin) - f(p), dy = f(origin + 4) - f(p + 4);
    const double len = std::sqrt(dx * dx + dy * dy), r = f(kClampRadius);
    if (len > r) {
        dx *= r / len;
        dy *= r / len;
    }
    const uint32_t x = f32_bits(f(p) + static_cast<double>(vavodo_f32(dx)));
    const uint32_t y = f32_bits(f(p + 4) + static_cast<double>(vavodo_f32(dy)));
    uint32_t source = a1;
    if (c == rd32(kPlayer) && a6 != 0) {
        const double to_a6 = squared_distance(origin, a6 + game_object::kPosition, 0x00080691);
        const double to_a1 = squared_distance(origin, a1 + game_object::kPosition, 0x00080692);
        if (to_a6 > to_a1) source = a6;
    }
    vavodo_call_args(sub_000C67E0, 0x00080693,
                     {c, source, x, y, rd32(c + kImpactHeight), kOneBits, vavodo_arg(1), vavodo_arg(2), vavodo_arg(3),
                      vavodo_arg(4)});
    vavodo_ret(24);
}

// ecx character; (source point, f32 side scale, f32 forward scale): the
// motion record (0, side share, forward share) of the direction to the
// point, when the body's model allows; pops 12.
void sub_000809F0() {
    const uint32_t c = g_ecx, point = vavodo_arg(0);
    const double side_scale = vavodo_argf(1), forward_scale = vavodo_argf(2);
    g_ecx = rd32(rd32(c + character::kBody) + kAnimatedModel);
    vavodo_call(sub_00029BE0, 0x000809F1);
    if (static_cast<uint8_t>(g_eax) == 0) {
        vavodo_ret(12);
        return;
    }
    const uint32_t mark = g_esp;
    const uint32_t d = vavodo_locals(16, 4);
    const uint32_t p = c + game_object::kPosition;
    put4(d, f(point) - f(p), f(point + 4) - f(p + 4), 0.0, f(point + 12) - f(p + 12));
    vavodo_call_args(sub_000FF0C2, 0x000809F2, {d, d});
    if ((rd8(kUpMade) & 1) == 0) {
        wr8(kUpMade, rd8(kUpMade) | 1);
        wr32(kUp, 0);
        wr32(kUp + 4, 0);
        wr32(kUp + 8, kOneBits);
    }
    const double heading = f(c + game_object::kHeading);
    const double cs = vavodo_f32(rc_cos(heading)), sn = vavodo_f32(rc_sin(heading));
    const double side = f(d) * cs + f(d + 4) * sn;
    const double forward = f(d) * -sn + f(d + 4) * cs;
    wr32(c + character::kMotionRecord, 0);
    wr32(c + character::kMotionRecord + 4, f32_bits(side * side_scale));
    wr32(c + character::kMotionRecord + 8, f32_bits(forward * forward_scale));
    vavodo_locals_release(mark);
    vavodo_ret(12);
}

// (): one rumble of the current controller; pops 0.
void sub_00080BE0() {
    vavodo_call_cdecl(sub_0001F6C0, 0x00080BE1, {0, 0, kOneBits, vavodo_bits(0.075f)});
    vavodo_ret();
}

// ecx character; (source or 0): pushed away from the source with the
// character's push strength; pops 4.
void sub_00080C00() {
    const uint32_t c = g_ecx, source = vavodo_arg(0);
    const uint32_t mark = g_esp;
    const uint32_t d = vavodo_locals(16, 4);
    away_from(c, source, d, 0x00080C01);
    scale4(d, f(c + character::kPushStrength));
    g_ecx = c + actors::actor::kCombatTracker;
    vavodo_call_args(sub_000C2A40, 0x00080C02, {d, kOneBits});
    vavodo_locals_release(mark);
    vavodo_ret(4);
}

// ecx character; (source or 0, value): pushed out of the source's radius
// (by the source's type), harder the deeper inside; nothing at or beyond
// it; pops 8.
void sub_00080CE0() {
    const uint32_t c = g_ecx, source = vavodo_arg(0), value = vavodo_arg(1);
    const uint32_t mark = g_esp;
    const uint32_t d = vavodo_locals(16, 4);
    const double t = away_from(c, source, d, 0x00080CE1);
    uint32_t radius = kPushRadius;
    if (source != 0 && (rd32(source + game_object::kClassFlags) & game_object::class_flag::kCharacter)) {
        const int32_t type = static_cast<int32_t>(rd32(source + character::kTypeId));
        if (type == 4) radius = kTypeFourRadius;
        if (type == 5 || type == 29 || type == 43) radius = kLargeRadius;
    }
    const double r = f(radius);
    if (t < r) {
        scale4(d, f(kPushGain) * (r - t));
        g_ecx = c + actors::actor::kCombatTracker;
        vavodo_call_args(sub_000C2A40, 0x00080CE2, {d, value});
    }
    vavodo_locals_release(mark);
    vavodo_ret(8);
}

// ecx out, edx acceleration, esi target, edi start; (f32 time): the launch
// velocity k (target - start) - K34 (acceleration x time), k = C38 / time;
// a time within the epsilon of 0 gives (0, 0, 0) and leaves w; pops 4.
void sub_000808D0() {
    const uint32_t out = g_ecx, g = g_edx, a = g_esi, b = g_edi;
    const double t = vavodo_argf(0);
    if (std::fabs(t) < rdd(kLaunchEpsilon)) {
        wr32(out, 0);
        wr32(out + 4, 0);
        wr32(out + 8, 0);
        vavodo_ret(4);
        return;
    }
    const double k = f(kC38) / t, k34 = f(kK34);
    for (uint32_t i = 0; i < 16; i += 4) wr32(out + i, f32_bits(k * (f(a + i) - f(b + i)) - k34 * (f(g + i) * t)));
    vavodo_ret(4);
}
