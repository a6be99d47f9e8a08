// A projectile's own update once a frame: its clocks, the retirement when its
// lifetime runs out or it has lain still too long (fading out first), the
// handlers of its state, and the game object and trail effect moved to its
// new position.
#include "guest/projectiles/projectile_layout.h"
#include "guest/projectiles/vector_calls.h"
#include "guest/script/case_rank.h"
#include "guest/spawning/game_object.h"
#include "runtime/vavodo.h"

using namespace projectile;

namespace {

// These constants are guest addresses, not values: rdf and rd32 read them at each use. Only
// kTrailPhase is also written here.
constexpr uint32_t kPlayer = 0x0043B15C, kTrailPhase = 0x004ACF90;
constexpr uint32_t kStillRadius = 0x0018AC50, kStillLimit = 0x0018AC38, kFadeTime = 0x0017BC84, kZero = 0x0018AC58;
constexpr uint32_t kPhaseRate = 0x00171080, kPi = 0x0017BC7C, kCatchLead = 0x0017BD80, kHalf = 0x0018AC34;
constexpr uint32_t kTrailWidth = 0x0017BD84, kTrailLength = 0x00170B50, kTrailFade = 0x0018AC68;
constexpr uint32_t kSpinThreshold = 0x001702F8, kSpinOffset = 0x00170620;
constexpr uint32_t kStateCases = 0x000DB818, kStateCount = 4;
constexpr uint32_t kCodeBegin = 0x000DB150, kCodeEnd = 0x000DB830;
// Bit n stands for type n, so types 0 to 3, 5, 6, 12 to 15 and 19 to 23 can spin. A type added
// above 23 needs kLastSpinningType raised as well as its bit set.
constexpr uint32_t kSpinningTypes = 0xF8F06F, kLastSpinningType = 23;
constexpr uint32_t kObjectTranslation = 0x90, kBlockBits = 0x49C, kBlocking = 0x20;
constexpr uint32_t kInput = 0x3D8;
constexpr uint32_t kInputCatch = 49, kInputMissedCatch = 23, kSharpUpgrade = 39, kSharpHero = 2;
constexpr uint32_t kSharpColour = 0x2000FFFF, kTrailColour = 0x20FFFFFF;

// ra is the return address handed to the guest call, so each call site passes its own.
void input(uint32_t actor, uint32_t id, uint32_t ra) {
    g_ecx = actor + kInput;
    vavodo_call_args(sub_00053090, ra, {id});
}

void set_position(uint32_t p, uint32_t at, uint32_t ra) {
    g_ecx = p;
    vavodo_call_args(sub_000181C0, ra, {at});
}

// Equality counts as spent here, while clocks marks a projectile dead only strictly past its
// lifetime. One exactly at its lifetime therefore still reaches its state's case alive, and states
// 1 to 3 act on it there.
bool life_spent(uint32_t p) {
    return rdf(p + kLifeClock) >= rdf(p + kLifetime);
}

// The player's trail: its phase runs on, and with the sharp-shot upgrade it
// is drawn (in the second hero's colour for that hero).
void player_trail(uint32_t p, double dt) {
    const double period = 2.0 * rdf(kPi);
    float phase = vavodo_f32(rdf(kTrailPhase) + rdf(kPhaseRate) * dt);
    // One subtraction is enough as long as a frame's step is shorter than a period: with a period
    // of 6.283, a phase of 6.4 becomes 0.117. The phase is a single global word, stored before the
    // upgrade test, so it runs on even when nothing is drawn.
    if (phase > period) phase = vavodo_f32(phase - period);
    wrf(kTrailPhase, phase);
    vavodo_call_cdecl(sub_00099A90, 0x000DB156, {kSharpUpgrade});
    if ((g_eax & 0xFF) == 0) return;
    vavodo_call(sub_000D2310, 0x000DB157);
    const uint32_t colour = g_eax == kSharpHero ? kSharpColour : kTrailColour;
    vavodo_call_cdecl(sub_000247F0, 0x000DB158,
                      {p, colour, rd32(kTrailWidth), rd32(kTrailLength), rd32(kTrailFade), rd32(kTrailPhase)});
}

// A catcher that blocks and whose catch window has come is told to catch,
// and told it missed when it does not face the projectile.
void catcher(uint32_t p) {
    const double flight = rdf(p + kFlightTime), age = rdf(p + kAge);
    const uint32_t c = rd32(p + kCatcher);
    // Written as a negated comparison so that a NaN clock also leaves early.
    if (!(age < flight) || c == 0) return;
    const double remaining = flight - age;
    vavodo_call_cdecl(sub_00086BE0, 0x000DB15A, {c});
    if ((g_eax & 0xFF) == 0) return;
    bool blocking = (rd8(c + kBlockBits) & kBlocking) != 0;
    if (!blocking) {
        g_ecx = c;
        vavodo_call(sub_00086CA0, 0x000DB15B);
        blocking = g_eax != 0;
    }
    // The window opens when less than kCatchLead of the flight is left: with a lead of 0.3, a
    // flight of 2.0 at age 1.8 qualifies and one at age 1.6 does not. The catch input is then
    // given again each frame the tests hold.
    if (!blocking || !(remaining < rdf(kCatchLead))) return;
    input(c, kInputCatch, 0x000DB15C);
    // The cone test takes its two points in registers, the projectile in ecx and the catcher in
    // eax, so both are set after the input call, which overwrites ecx.
    g_ecx = p + kCurrent;
    g_eax = c + game_object::kPosition;
    vavodo_call_cdecl(
        sub_000D62F0, 0x000DB15D,
        {rd32(c + game_object::kHeading), vavodo_bits(vavodo_f32(static_cast<double>(rdf(kPi)) * rdf(kHalf)))});
    if (g_eax == 0) input(c, kInputMissedCatch, 0x000DB15E);
}

bool spins(uint32_t p) {
    const uint32_t type = rd32(p + kType);
    // The bound comes before the shift because shifting a 32-bit value by 32 or more is undefined.
    // A negative type reads as a large unsigned number and stops here too. Type 5 finds its bit
    // set, type 4 does not.
    return type <= kLastSpinningType && ((kSpinningTypes >> type) & 1) != 0 &&
           rdf(p + kSpinRate) > rdf(kSpinThreshold) && rd8(p + kSpent) != 0;
}

// The trail effect's object follows the projectile: the object matrix when
// attached, else the flight matrix, spinning about an offset pivot after a
// deflection; translated by the current position.
void trail_transform(uint32_t p, uint32_t m) {
    vavodo_call_cdecl(sub_0008E190, 0x000DB161, {rd32(p + kTrail)});
    if (g_eax == 0) return;
    const uint32_t group = rd32(g_eax + 0xC);
    if (group == 0) return;
    const uint32_t from = rd32(p + kState) == 3 ? p + game_object::kMatrix : p + kFlightMatrix;
    // The work is done on a copy, so the spin and translation below leave the projectile's own
    // matrix alone.
    for (uint32_t c = 0; c < 64; c += 4) wr32(m + c, rd32(from + c));
    if (from == p + kFlightMatrix && spins(p)) {
        g_ecx = m;
        vavodo_call(sub_0001FED0, 0x000DB162);
        g_ecx = m;
        vavodo_call_args(sub_0001FF40, 0x000DB163,
                         {vavodo_bits(vavodo_f32(static_cast<double>(rdf(p + kLength)) * rdf(kSpinOffset))), 0, 0});
        g_ecx = m;
        // The angle is the life clock times the spin rate, not a running sum: 0.5 seconds at rate
        // 4 gives 2. A jump of the life clock therefore jumps the angle too.
        vavodo_call_args(sub_0002B590, 0x000DB164,
                         {vavodo_bits(vavodo_f32(static_cast<double>(rdf(p + kLifeClock)) * rdf(p + kSpinRate)))});
        g_ecx = m;
        vavodo_call_args(sub_0008D7C0, 0x000DB165, {p + kFlightMatrix});
    }
    g_ecx = m;
    vavodo_call_args(sub_0002B840, 0x000DB166, {p + kCurrent});
    g_ecx = group;
    vavodo_call_args(sub_00097980, 0x000DB167, {m});
}

// Clocks, stillness and fade; false when the projectile is dead after them.
bool clocks(uint32_t p, double dt, uint32_t scratch) {
    wrf(p + kAge, vavodo_f32(rdf(p + kAge) + dt));
    wrf(p + kLifeClock, vavodo_f32(rdf(p + kLifeClock) + dt));
    if (rdf(p + kLifeClock) > rdf(p + kLifetime)) wr8(p + kDead, 1);
    for (uint32_t c = 0; c < 16; c += 4)
        wrf(scratch + c, vavodo_f32(static_cast<double>(rdf(p + kStillMark + c)) - rdf(p + kCurrent + c)));
    // The mark moves only when the projectile is farther from it than the radius, so slow drift
    // adds up over frames and still counts as movement in the end.
    if (length_of(scratch, 0x000DB151) > rdf(kStillRadius)) {
        for (uint32_t c = 0; c < 16; c += 4) wr32(p + kStillMark + c, rd32(p + kCurrent + c));
        wrf(p + kStillTime, 0.0f);
    }
    wrf(p + kStillTime, vavodo_f32(rdf(p + kStillTime) + dt));
    const double fade = rdf(kFadeTime), lifetime = rdf(p + kLifetime);
    // Too long still, the life clock skips forward to the start of the fade, never back: with
    // lifetime 10 and fade 2, a clock of 4 becomes 8. State 3 is exempt.
    if (rdf(p + kStillTime) > rdf(kStillLimit) && rd32(p + kState) <= 2 && lifetime - fade > rdf(p + kLifeClock))
        wrf(p + kLifeClock, vavodo_f32(lifetime - fade));
    if (static_cast<int32_t>(rd32(p + kType)) != kTypeReturning && rdf(p + kLifeClock) >= lifetime - fade) {
        double r = lifetime - rdf(p + kLifeClock);
        // A projectile just marked dead still gets this call, with its clock past the lifetime, so
        // the negative remainder is raised to the floor. With lifetime 10 and fade 2, a clock of 9
        // passes 0.5.
        if (r < rdf(kZero)) r = rdf(kZero);
        vavodo_vcall_args(p, 0x14, 0x000DB152, {vavodo_bits(vavodo_f32(r / fade))});
    }
    return rd8(p + kDead) == 0;
}

}  // namespace

// ecx projectile; (dt): pops 4; al the dead byte on the early exits.
void sub_000DB150_gen() {
    const uint32_t p = g_ecx, dt_bits = vavodo_arg(0);
    const double dt = vavodo_argf(0);
    if (const uint8_t dead = rd8(p + kDead)) {
        vavodo_set_al(dead);
        return vavodo_ret(4);
    }
    const uint32_t mark = g_esp;
    // The 96 bytes hold two 16-byte vectors and then the 64-byte matrix. Each exit from here on
    // must release them before vavodo_ret.
    const uint32_t previous = vavodo_locals(96, 16), scratch = previous + 16, m = previous + 32;
    auto leave = [mark]() {
        vavodo_locals_release(mark);
        vavodo_ret(4);
    };
    if (!clocks(p, dt, scratch)) {
        vavodo_locals_release(mark);
        vavodo_set_al(rd8(p + kDead));
        return vavodo_ret(4);
    }
    // This runs before the handlers move the projectile. The local previous keeps the position
    // from one frame further back, which the end of the flight needs after kPrevious is
    // overwritten.
    for (uint32_t c = 0; c < 16; c += 4) {
        wr32(previous + c, rd32(p + kPrevious + c));
        wr32(p + kPrevious + c, rd32(p + kCurrent + c));
        wr32(p + kPrevDisplay + c, rd32(p + kDisplay + c));
    }
    // The state is read once, so a handler that changes it does not start a second case this
    // frame. A state of 4 or more skips the cases but still moves the object and trail.
    const uint32_t state = rd32(p + kState);
    if (state < kStateCount) {
        const uint32_t word = rd32(kStateCases + 4 * state);
        switch (script::case_rank(kStateCases, kStateCount, word, kCodeBegin, kCodeEnd, kStateCount)) {
        case 0:
            g_ecx = p;
            vavodo_call_args(sub_000D6530, 0x000DB153, {dt_bits});
            g_ecx = p;
            vavodo_call_args(sub_000DAD20, 0x000DB154, {dt_bits});
            if (rdf(p + kAge) >= rdf(p + kFlightTime)) {
                g_ecx = p;
                vavodo_call_args(sub_000D5820, 0x000DB155, {dt_bits, previous});
                // A result of 0 ends the frame before the object and trail are moved.
                if (g_eax == 0) return leave();
            }
            // The object stands at the display position only while player_trail runs, and is then
            // put at the current position.
            set_position(p, p + kDisplay, 0x000DB159);
            if (rd32(p + game_object::kHolder) == rd32(kPlayer)) player_trail(p, dt);
            set_position(p, p + kCurrent, 0x000DB15F);
            catcher(p);
            break;
        case 1:
            g_ecx = p;
            vavodo_call_args(sub_000D5060, 0x000DB168, {dt_bits});
            if (life_spent(p)) {
                wr8(p + kDead, 1);
                return leave();
            }
            break;
        case 2:
            g_ecx = p;
            vavodo_call_args(sub_000D50D0, 0x000DB169, {dt_bits});
            g_ecx = p;
            vavodo_call_args(sub_000D6B40, 0x000DB16A, {dt_bits});
            if (rd8(p + kDead) != 0 || life_spent(p)) {
                g_ecx = p;
                vavodo_call_args(sub_000D5960, 0x000DB16B, {dt_bits});
                if (g_eax == 0) return leave();
            }
            break;
        case 3:
            // Here the position flows the other way: the object leads and the projectile copies
            // its translation, with w set to 1.
            for (uint32_t c = 0; c < 12; c += 4) wr32(p + kCurrent + c, rd32(p + kObjectTranslation + c));
            wrf(p + kCurrent + 12, 1.0f);
            if (life_spent(p)) {
                g_ecx = p;
                vavodo_call_args(sub_000D59E0, 0x000DB16C, {dt_bits});
                return leave();
            }
            break;
        default:
            // A table word that matches no case is jumped to directly, with the locals released
            // first so the stack is as it was on entry.
            vavodo_locals_release(mark);
            return vavodo_ijump(word);
        }
    }
    vavodo_vcall_args(p, 0x28, 0x000DB16D, {rd32(p + kCurrent), rd32(p + kCurrent + 4), rd32(p + kCurrent + 8)});
    trail_transform(p, m);
    leave();
}
