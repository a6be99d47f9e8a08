// The action commands of a character: a move towards a direction (snapped
// to one of four when asked), the attack and action command with the grab
// of the player, the grab itself, the two action messages of the brain, the
// thrown mark and input 17. Each turns the request into inputs of the
// character's input component, brain settings or messages.
#include <cmath>

#include "guest/characters/character.h"
#include "guest/characters/guest_words.h"
#include "guest/characters/player_state.h"
#include "guest/weapons/entity.h"
#include "runtime/vavodo.h"

using guest_words::f;

namespace {
constexpr uint32_t kBound = 0x0017412C;        // f32 K
constexpr uint32_t kWrapStep = 0x004382EC;     // f32
constexpr uint32_t kSnapA = 0x00170580, kSnapB = 0x00171338, kSnapC = 0x001711A0, kSnapD = 0x00174140;
constexpr uint32_t kSnapE = 0x0018AC34, kSnapF = 0x00170620, kZero = 0x0018AC58;
constexpr uint32_t kTurnLimit = 0x0017058C;    // of K
constexpr uint32_t kGrabTime = 0x0043B1B0;     // f32
constexpr uint32_t kKind4Handler = 0x0049E888, kKind5Handler = 0x0049E88C;
constexpr uint32_t kHeld = 0x8000, kBrainMoveTarget = 0x10, kBrainMask = 0x20, kBrainTarget = 0x98;
constexpr uint32_t kBrainDelay = 0x128;
constexpr uint32_t kCategory = 0x20, kGrabThreshold = 0x138;  // of the type record
constexpr uint32_t kGrabsAlways = 94, kGrabsWhenShown = 4;
constexpr uint32_t kShowsSlot = 0xA0;
constexpr uint32_t kProgressStance = 0x80;
constexpr uint32_t kThrown = 0x2000;
constexpr uint32_t kCharacterTarget = 0x200;
constexpr uint32_t kGrabbableFlag = 47;
constexpr uint32_t kMessageThrown = 22, kThrownMove = 6;
constexpr float kMoveDistance = 100.0f;

void post_to(uint32_t c, uint32_t input, uint32_t ra) {
    g_ecx = c + character::kInput;
    vavodo_call_args(sub_00053090, ra, {input});
}

// An angle brought into [-K, K] by one wrap step each way.
float wrapped(double a) {
    const double k = f(kBound);
    if (a < -k) a += f(kWrapStep);
    if (a > k) a -= f(kWrapStep);
    return vavodo_f32(a);
}

// Both characters hold each other, the holder's brain aims at the held one
// for `delay`; inputs 41 and 42.
void hold(uint32_t c, uint32_t target, float delay, uint32_t ra) {
    const uint32_t brain = rd32(c + character::kBrain);
    wr32(c + character::kGrabPartner, target);
    g_ecx = brain;
    vavodo_call_args(sub_00053AE0, ra, {target});
    wrf(brain + kBrainDelay, delay);
    wr32(target + character::kGrabPartner, c);
    post_to(c, 41, ra + 1);
    post_to(target, 42, ra + 2);
    wr32(target + character::kLinkedCharacter, c);
    wr32(target + character::kHitSource, 0);
}

bool pairs_with(uint32_t c, uint32_t target, uint32_t ra) {
    g_ecx = rd32(c + character::kBody);
    vavodo_call_args(sub_00026D20, ra, {target});
    return (g_eax & 0xFF) != 0;
}

uint32_t type_record(uint32_t c, uint32_t ra) {
    vavodo_call_cdecl(sub_0006CAB0, ra, {rd32(c + character::kTypeId)});
    return g_eax;
}

// Whether the record's category lets this character try to grab the player.
bool may_grab(uint32_t record, uint32_t player) {
    const uint32_t category = rd32(record + kCategory);
    if (category == kGrabsAlways) return true;
    if (category == kGrabsWhenShown) {
        vavodo_vcall(player, kShowsSlot, 0x00080415);
        if ((g_eax & 0xFF) == 0) return false;
        vavodo_call(sub_00098EE0, 0x00080416);
        return rd32(g_eax + kProgressStance) == 0;
    }
    return !(f(record + kGrabThreshold) > f(kGrabTime));
}

// Actions 0 and 1: the grab of the player when this is a role-3 character
// that targets him and its type lets it, else inputs 12 and 14.
void strike(uint32_t c, uint32_t action, uint32_t target) {
    const uint32_t player = rd32(player_state::kPlayer);
    uint32_t record = 0;
    if (rd32(c + game_object::kKindCode) == character::role::kThree && target != 0 && target == player) {
        record = type_record(c, 0x00080414);
        if (record == 0) {
            VAVODO_LOG_ONCE("[CHARACTER] no record for type %d\n", static_cast<int32_t>(rd32(c + character::kTypeId)));
        } else if (may_grab(record, player) && pairs_with(c, target, 0x00080417)) {
            hold(c, target, 1.0f, 0x00080418);
            return;
        }
    }
    if (record != 0 && rd32(record + kCategory) == kGrabsAlways) {
        g_ecx = rd32(c + character::kBrain) + kBrainMask;
        vavodo_call_args(sub_00055C70, 0x0008041B, {kGrabbableFlag});
    }
    post_to(c, action == 1 ? 14 : 12, 0x0008041C);
}
}  // namespace

// (x): x87 the direction snapped to Z, K x E, K or K x F; boundaries give
// Z; the caller pops.
void sub_0007FA90() {
    const double x = vavodo_argf(0);
    const double k = f(kBound), z = f(kZero);
    const double size = x < z ? -x : x;
    double r = z;
    if (size < k * f(kSnapA)) r = z;
    else if (k * f(kSnapA) < x && x < k * f(kSnapB)) r = k * f(kSnapE);
    else if (size > k * f(kSnapB)) r = k;
    else if (k * f(kSnapD) < x && x < k * f(kSnapC)) r = k * f(kSnapF);
    vavodo_fpush(r);
    vavodo_ret();
}

// ecx character; (angle, snap): the brain's move point 100 ahead along the
// angle; input 25 within the turn limit of the heading, else 9; pops 8.
void sub_000802C0() {
    const uint32_t c = g_ecx;
    float a = wrapped(vavodo_argf(0));
    if ((vavodo_arg(1) & 0xFF) != 0) {
        vavodo_call_cdecl(sub_0007FA90, 0x000802C1, {vavodo_bits(a)});
        a = vavodo_f32(vavodo_fpop());
    }
    const uint32_t esi = g_esi, edi = g_edi;
    g_esi = rd32(c + character::kBrain) + kBrainMoveTarget;
    g_edi = c + game_object::kPosition;
    vavodo_call_cdecl(sub_000B6090, 0x000802C2, {vavodo_bits(kMoveDistance), vavodo_bits(a)});
    g_esi = esi;
    g_edi = edi;
    const float heading = wrapped(f(c + game_object::kHeading));
    const float d = wrapped(static_cast<double>(a) - heading);
    post_to(c, std::fabs(static_cast<double>(d)) < f(kBound) * f(kTurnLimit) ? 25 : 9, 0x000802C3);
    vavodo_ret(8);
}

// ecx character; (action 0..5): eax the target brain's distance and facing
// test when the target is a character with a brain; pops 4.
void sub_00080410() {
    const uint32_t c = g_ecx, action = vavodo_arg(0);
    const uint32_t brain = rd32(c + character::kBrain);
    const uint32_t target = rd32(brain + kBrainTarget);
    if (!(rd32(brain) & kHeld) && target == 0) {
        vavodo_ret(4);
        return;
    }
    if (target != 0 && target == rd32(player_state::kPlayer)) vavodo_call_cdecl(sub_000986B0, 0x00080411, {c});
    switch (action) {
    case 4: post_to(c, 48, 0x00080412); break;
    case 5: post_to(c, 38, 0x00080412); break;
    case 3:
        post_to(c, 13, 0x00080412);
        post_to(c, 57, 0x00080413);
        break;
    case 2: post_to(c, 15, 0x00080412); break;
    case 0:
    case 1: strike(c, action, target); break;
    default: break;
    }
    const uint32_t now = rd32(brain + kBrainTarget);
    if (now != 0 && (rd32(now + game_object::kClassFlags) & kCharacterTarget)) {
        if (const uint32_t tb = rd32(now + character::kBrain); tb != 0) {
            g_ecx = tb;
            vavodo_call_args(sub_00053F20, 0x0008041D, {c});
        }
    }
    vavodo_ret(4);
}

// ecx character; (target): al 1 when the body pairs with the target and the
// two hold each other, else the body's 0; pops 4.
void sub_00081330() {
    const uint32_t c = g_ecx, target = vavodo_arg(0);
    type_record(c, 0x00081331);
    if (pairs_with(c, target, 0x00081332)) {
        hold(c, target, 3.0f, 0x00081333);
        vavodo_set_al(1);
    }
    vavodo_ret(4);
}

// ecx character: eax the brain's kind-4 action message, kept; pops 0.
void sub_000810E0() {
    const uint32_t c = g_ecx;
    g_ecx = rd32(kKind4Handler);
    vavodo_call_args(sub_000B6010, 0x000810E1, {rd32(c + character::kBrain)});
    wr32(c + character::kKind4Message, g_eax);
    vavodo_ret();
}
void sub_000810DD() { vavodo_jump(sub_000810E0); }  // filler bytes fall into the routine

// ecx character: eax the brain's kind-5 action message, kept; pops 0.
void sub_00081100() {
    const uint32_t c = g_ecx;
    g_ecx = rd32(kKind5Handler);
    vavodo_call_args(sub_000B6060, 0x00081101, {rd32(c + character::kBrain)});
    wr32(c + character::kKind5Message, g_eax);
    vavodo_ret();
}

// ecx character: marked thrown once (scored for the player who held it),
// message 22 and input 46; pops 0.
void sub_00081BF0() {
    const uint32_t c = g_ecx;
    if (rd32(c + character::kCharFlags) & kThrown) {
        vavodo_ret();
        return;
    }
    const uint32_t player = rd32(player_state::kPlayer);
    if (player != 0 && rd32(c + character::kLinkedCharacter) == player) {
        vavodo_call_cdecl(sub_00099AB0, 0x00081BF1, {kThrownMove, c});
        wr8(c + character::kKilledByPlayer, 1);
    }
    g_ecx = entity::kMessageQueue;
    vavodo_call_args(sub_000C7030, 0x00081BF2, {kMessageThrown, c, 0, 0});
    wr32(c + character::kCharFlags, rd32(c + character::kCharFlags) | kThrown);
    post_to(c, 46, 0x00081BF3);
    vavodo_ret();
}

// ecx character: input 17; pops 0.
void sub_00081C50() {
    post_to(g_ecx, 17, 0x00081C51);
    vavodo_ret();
}

// ecx character: on to the empty routine with the input component.
void sub_0007FB80() {
    g_ecx += character::kInput;
    vavodo_jump(sub_000E47D0);
}
