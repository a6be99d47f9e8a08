// Facing tests and the blast reactions: the heading between two points,
// whether a point lies within a limit of a heading, the push a blast gives
// a character with the inputs it sends, and the targeted reaction that
// throws the character or launches it towards the camera.
#include "guest/actors/actor_layout.h"
#include "guest/characters/character.h"
#include "guest/characters/guest_words.h"
#include "guest/characters/player_state.h"
#include "guest/weapons/entity.h"
#include "runtime/vavodo.h"

using namespace guest_words;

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
    if (rd32(c + game_object::kFlags) & kIgnoresBlasts) {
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
    const uint32_t p = c + game_object::kPosition;
    for (uint32_t i = 0; i < 16; i += 4) wr32(target + i, f32_bits(f(p + i) + f(v + i)));
    if (!faces(p, target, f(c + game_object::kHeading), f(kHalfTurn) * f(kFacingShare), 0x000832F4))
        input(c, kInputTurn, 0x000832F5);
    wrf(c + character::kHitDamage, vavodo_f32(static_cast<double>(amount)));
    wr32(c + character::kHitAttacker, 0);
    wr32(c + character::kLinkedCharacter, 0);
    wr32(c + character::kHitSource, 0);
    vavodo_locals_release(mark);
    vavodo_ret(16);
}

namespace {
constexpr uint32_t kTuningSpeed = 0x00438394;    // f32
constexpr uint32_t kTuningTime = 0x00438398;     // f32 T
constexpr uint32_t kTuningLaunch = 0x0043839C;   // 4 f32
constexpr uint32_t kNearEye = 0x001742A8, kNearOrigin = 0x001742A4;  // f32 squared distances
constexpr uint32_t kConeShare = 0x00170580, kQuarterTurn = 0x00174128;
constexpr uint32_t kFirstSide = 0x001712FC, kSecondSide = 0x001742A0;
constexpr uint32_t kSpreadScale = 0x001711FC, kSpreadShift = 0x00170444;
constexpr uint32_t kRandomShare = 0x0018AC68;
constexpr uint32_t kEye = 0x50;                  // of the camera view
constexpr uint32_t kInputLaunched = 43, kInputThrown = 47;
constexpr uint32_t kMessageHit = 22;
constexpr uint32_t kBlastHandled = 0x4EE;
constexpr uint32_t kHitDamageBits = 0x44FA0000;  // 2000.0f
constexpr uint32_t kOneBits = 0x3F800000;

double planar_distance(uint32_t a, uint32_t b, uint32_t ra) {
    vavodo_call_cdecl(sub_0007F9E0, ra, {a, b});
    return vavodo_fpop();
}

void scale(uint32_t v, double by, uint32_t ra) {
    g_ecx = v;
    vavodo_call_args(sub_0001D740, ra, {f32_bits(by)});
}

// The unit direction from `from` to `to` (planar and height).
void direction(uint32_t out, uint32_t to, uint32_t from, uint32_t ra) {
    for (uint32_t i = 0; i < 16; i += 4) wr32(out + i, f32_bits(f(to + i) - f(from + i)));
    vavodo_call_args(sub_000FF0C2, ra, {out, out});
}
}  // namespace

// ecx character; (i32 amount, f32 magnitude, push, origin, 0): the targeted
// blast reaction: thrown along the push, or, close to a blast seen from the
// camera, launched towards the camera; once until the handled byte is
// cleared; pops 20.
void sub_000834B0_gen() {
    const uint32_t c = g_ecx, push = vavodo_arg(2), origin = vavodo_arg(3);
    if ((rd32(c + game_object::kFlags) & kIgnoresBlasts) || rd8(c + kBlastHandled) != 0 ||
        (rd32(c + character::kCharFlags) & character::char_flag::kHitReactions)) {
        vavodo_ret(20);
        return;
    }
    // Without a camera record (its allocation failed at level start) there
    // is no eye to launch towards: the character is thrown along the push.
    const uint32_t view = rd32(player_state::kCameraView);
    if (view == 0) VAVODO_LOG_ONCE("[CHARACTER] no camera record: blast reactions throw along the push\n");
    const uint32_t p = c + game_object::kPosition, eye = view + kEye;
    const double to_eye = view != 0 ? planar_distance(p, eye, 0x000834B1) : 0.0;
    const double to_origin = planar_distance(p, origin, 0x000834B2);
    const double eye_origin = view != 0 ? planar_distance(eye, origin, 0x000834B3) : 0.0;
    const uint32_t mark = g_esp;
    const uint32_t l = vavodo_locals(7 * 16, 16), g = l + 16, h = g + 16, unit = h + 16, a = unit + 16,
                   b = a + 16, aim = b + 16;
    for (uint32_t i = 0; i < 16; i += 4) wr32(l + i, rd32(push + i));
    scale(l, 1.5, 0x000834B4);
    put4(g, 0, 0, vavodo_bits(-2.0f), kOneBits);
    put4(h, 0, 0, 0, kOneBits);
    uint32_t reaction = kInputThrown;
    const double t = f(kTuningTime);
    bool launch = view != 0 && !(t < 0.0) && to_origin < f(kNearEye) && t > 0.0 && to_eye < eye_origin &&
                  to_origin < f(kNearOrigin);
    if (launch) {
        direction(a, eye, origin, 0x000834B5);
        direction(b, p, origin, 0x000834B6);
        vavodo_call_cdecl(sub_0001C550, 0x000834B7, {a, b});
        vavodo_call(sub_000FF834, 0x000834B8);
        launch = vavodo_fpop() < f(kConeShare) * f(kQuarterTurn);
    }
    if (launch) {
        const double r1 = random_fraction(0x000834B9), r2 = random_fraction(0x000834B9);
        const double r3 = random_fraction(0x000834B9), r4 = random_fraction(0x000834B9);
        if (r1 < f(kFirstSide)) put4(unit, vavodo_bits(6.0f), 0, 0, 0);
        else if (r1 < f(kSecondSide)) put4(unit, 0, vavodo_bits(6.0f), 0, 0);
        else put4(unit, 0, 0, vavodo_bits(3.0f), 0);
        put4(g, 0, 0, f32_bits(2.0 * r2), kOneBits);
        put4(h, f32_bits(f(kTuningLaunch) + r3 * f(kSpreadScale) - f(kSpreadShift)), rd32(kTuningLaunch + 4),
             rd32(kTuningLaunch + 8), rd32(kTuningLaunch + 12));
        g_ecx = eye;
        vavodo_call_args(sub_0001CB90, 0x000834BA, {aim, unit});
        const uint32_t saved_esi = g_esi, saved_edi = g_edi;
        g_ecx = l;
        g_edx = g;
        g_esi = aim;
        g_edi = p;
        vavodo_call_args(sub_000808D0, 0x000834BB, {f32_bits(t * f(kConeShare))});
        g_esi = saved_esi;
        g_edi = saved_edi;
        vavodo_call_args(sub_000FF0C2, 0x000834BC, {l, l});
        scale(l, f(kTuningSpeed), 0x000834BD);
        scale(l, f(kPendingLimit) - f(kRandomShare) * r4, 0x000834BD);
        reaction = kInputLaunched;
    }
    g_ecx = c + actors::actor::kCombatTracker;
    vavodo_call(sub_000C2700, 0x000834BE);
    put4(unit, 0, 0, 0, kOneBits);
    g_ecx = c + actors::actor::kCombatTracker;
    vavodo_call_args(sub_000C29E0, 0x000834BF, {l, g, h, unit, f32_bits(t)});
    g_ecx = p;
    vavodo_call_args(sub_0001CB90, 0x000834C0, {aim, l});
    if (!faces(p, aim, f(c + game_object::kHeading), f(kHalfTurn) * f(kMostPush), 0x000834C1))
        input(c, kInputTurn, 0x000834C2);
    wr32(c + character::kLinkedCharacter, 0);
    wr32(c + character::kHitSource, 0);
    wr8(c + kBlastHandled, 1);
    input(c, reaction, 0x000834C2);
    g_ecx = entity::kMessageQueue;
    vavodo_call_args(sub_000C7030, 0x000834C3, {kMessageHit, c, 0, 0});
    wr32(c + character::kHitDamage, kHitDamageBits);
    wr32(c + character::kHitAttacker, 0);
    vavodo_locals_release(mark);
    vavodo_ret(20);
}
