// Facing tests and the plain blast reaction: the heading between two
// points, whether a point lies within a limit of a heading, and the push a
// blast gives a character with the inputs it sends.
#include "guest/characters/character.h"
#include "guest/characters/player_state.h"
#include "runtime/vavodo.h"

namespace {
constexpr uint32_t kHalfTurn = 0x0017412C;       // f32 P
constexpr uint32_t kZero = 0x0018AC58;           // f32
constexpr uint32_t kLowerBound = 0x001705F0;     // f64: magnitudes at or below keep the unit push
constexpr uint32_t kMostPush = 0x0018AC54;       // f32
constexpr uint32_t kPendingBlast = 0x001B0C40;   // f32, the player's
constexpr uint32_t kPendingLimit = 0x0018AC38;   // f32
constexpr uint32_t kFacingShare = 0x0018AC34;    // f32, of P
constexpr uint32_t kIgnoresBlasts = 0x1;         // actorFlags
constexpr uint32_t kInputFlinch = 4, kInputPushed = 5, kInputTurn = 19;

double f(uint32_t a) { return static_cast<double>(rdf(a)); }
uint32_t f32_bits(double x) { return vavodo_bits(vavodo_f32(x)); }

// The game's heading of the direction from b to a.
double heading_between(uint32_t a, uint32_t b, uint32_t ra) {
    vavodo_call_cdecl(sub_000189F0, ra, {f32_bits(-(f(a) - f(b))), f32_bits(f(a + 4) - f(b + 4))});
    return vavodo_fpop();
}

// Whether the direction from `from` to `to` lies within the limit of the
// heading (at most; NaN is not).
bool faces(uint32_t from, uint32_t to, double heading, double limit, uint32_t ra) {
    double a = heading_between(to, from, ra) - heading;
    const double p = f(kHalfTurn);
    if (a > p) a -= 2.0 * p;
    if (a < -p) a += 2.0 * p;
    if (a < f(kZero)) a = -a;
    return a <= limit;
}

void input(uint32_t c, uint32_t id, uint32_t ra) {
    g_ecx = c + character::kInput;
    vavodo_call_args(sub_00053090, ra, {id});
}
}  // namespace

// eax point a, ecx point b: x87 the heading from b towards a; pops 0.
void sub_000826D0() {
    const uint32_t a = g_eax, b = g_ecx;
    vavodo_fpush(heading_between(a, b, 0x000826D1));
    vavodo_ret();
}

// eax from, ecx to; (f32 heading, f32 limit): eax 1 when the direction
// lies within the limit of the heading; the caller pops.
void sub_00082700() {
    const uint32_t from = g_eax, to = g_ecx;
    g_eax = faces(from, to, vavodo_argf(0), vavodo_argf(1), 0x00082701) ? 1 : 0;
    vavodo_ret();
}

// ecx character; (i32 amount, f32 magnitude, push, 0): the plain blast
// reaction: inputs by who is pushed, a turn when the push leads out of
// view, the hit record taken; pops 16.
void sub_000832F0_gen() {
    const uint32_t c = g_ecx, push = vavodo_arg(2);
    const int32_t amount = static_cast<int32_t>(vavodo_arg(0));
    const double magnitude = vavodo_argf(1);
    if (rd32(c + character::kActorFlags) & kIgnoresBlasts) {
        vavodo_ret(16);
        return;
    }
    const uint32_t mark = g_esp;
    const uint32_t v = vavodo_locals(32, 4), target = v + 16;
    wr32(v, rd32(push));
    wr32(v + 4, rd32(push + 4));
    wr32(v + 8, 0);
    wr32(v + 12, rd32(push + 12));
    vavodo_call_args(sub_000FF0C2, 0x000832F1, {v, v});
    if (magnitude > rdd(kLowerBound)) {
        const double most = f(kMostPush), by = magnitude < most ? magnitude : most;
        for (uint32_t i = 0; i < 16; i += 4) wr32(v + i, f32_bits(f(v + i) * by));
    }
    if (c == rd32(player_state::kPlayer)) {
        if (f(kPendingBlast) > f(kPendingLimit)) {
            input(c, kInputFlinch, 0x000832F2);
            input(c, kInputPushed, 0x000832F3);
            wr32(kPendingBlast, 0);
        }
    } else {
        input(c, kInputPushed, 0x000832F3);
    }
    const uint32_t p = c + character::kPosition;
    for (uint32_t i = 0; i < 16; i += 4) wr32(target + i, f32_bits(f(p + i) + f(v + i)));
    if (!faces(p, target, f(c + character::kHeading), f(kHalfTurn) * f(kFacingShare), 0x000832F4))
        input(c, kInputTurn, 0x000832F5);
    wrf(c + character::kHitDamage, vavodo_f32(static_cast<double>(amount)));
    wr32(c + character::kHitAttacker, 0);
    wr32(c + character::kLinkedCharacter, 0);
    wr32(c + character::kHitSource, 0);
    vavodo_locals_release(mark);
    vavodo_ret(16);
}
