// The scripted shot: a script makes a character fire one projectile from a
// point it names, along the character's shot offset turned by its heading,
// at the speed of its role, hero or shot kind; aimed at the brain's target
// when the character faces it, straight ahead without a target.
#include "guest/characters/character.h"
#include "guest/characters/guest_words.h"
#include "guest/characters/player_state.h"
#include "guest/weapons/entity.h"
#include "runtime/vavodo.h"

using namespace guest_words;

namespace {
constexpr uint32_t kHalfTurn = 0x0017412C;       // f32 P
constexpr uint32_t kFacingShare = 0x0018AC34;    // f32, of P
constexpr uint32_t kQuarterTurn = 0x00174128;    // f32, added for a turned brain owner
constexpr uint32_t kSpeed = 0x001707F0, kFighterSpeed = 0x001707EC, kHeroSpeed = 0x001707A8;  // f32
constexpr uint32_t kRapidShare = 0x00170590;     // f32
constexpr uint32_t kRapidShots = 0x0043B1D0;     // u8, role 1 shoots faster while set
constexpr uint32_t kFreeShots = 0x0043B215;      // u8, the player's shots cost no ammo while set
constexpr uint32_t kBrainOwner = 0x04, kBrainTarget = 0x98, kOwnerTurned = 0x355;
constexpr uint32_t kFastHero = 3;
constexpr uint32_t kMessageShot = 29;

struct KindSpeed {
    uint32_t kind, speed;
};
constexpr KindSpeed kKindSpeeds[] = {{8, 0x001742AC}, {24, 0x001742B0}, {10, 0x00170A8C}};

double shot_speed(uint32_t c, uint32_t kind, uint32_t ra) {
    for (const KindSpeed& k : kKindSpeeds)
        if (kind == k.kind) return f(k.speed);
    const int32_t role = static_cast<int32_t>(rd32(c + game_object::kKindCode));
    double speed = f(kSpeed);
    if (role == 1 || role == 2) speed = f(kFighterSpeed);
    if (c == rd32(player_state::kPlayer)) {
        vavodo_call(sub_000D2310, ra);
        if (g_eax == kFastHero) speed = f(kHeroSpeed);
    }
    if (role == 1 && rd8(kRapidShots) != 0) speed *= f(kRapidShare);
    return speed;
}
}  // namespace

// ecx character; (point, kind): one shot from the point; the player's kind
// is its hero's weapon grade; nothing without ammo; pops 8.
void sub_00083A10() {
    const uint32_t c = g_ecx, point = vavodo_arg(0);
    uint32_t kind = vavodo_arg(1);
    const bool player = c == rd32(player_state::kPlayer);
    if (player) {
        vavodo_call(sub_0009BD60, 0x00083A11);
        kind = g_eax;
    }
    if (static_cast<int16_t>(rd16(c + character::kAmmo)) <= 0) {
        vavodo_ret(8);
        return;
    }
    const uint32_t brain = rd32(c + character::kBrain);
    double heading = f(c + game_object::kHeading);
    if (brain != 0) {
        const uint32_t owner = rd32(brain + kBrainOwner);
        if (owner != 0 && rd8(owner + kOwnerTurned) != 0) heading += f(kQuarterTurn);
    }
    const uint32_t mark = g_esp;
    const uint32_t m = vavodo_locals(64 + 16, 16), v = m + 64;
    g_ecx = m;
    vavodo_call_args(sub_000278F0, 0x00083A12, {0, 0, f32_bits(heading)});
    g_ecx = m;
    vavodo_call_args(sub_000257B0, 0x00083A13, {v, c + character::kScriptPoint});
    g_ecx = v;
    vavodo_call_args(sub_0001D740, 0x00083A15, {f32_bits(shot_speed(c, kind, 0x00083A14))});
    const uint32_t target = brain != 0 ? rd32(brain + kBrainTarget) : 0;
    bool shot = false;
    if (target == 0) {
        vavodo_call_cdecl(sub_000D4460, 0x00083A16, {c, point, v, kind});
        shot = (g_eax & 0xFF) != 0;
    } else {
        const uint32_t aim = target + game_object::kPosition;
        g_eax = c + game_object::kPosition;
        g_ecx = aim;
        vavodo_call_cdecl(sub_00082700, 0x00083A17,
                          {rd32(c + game_object::kHeading), f32_bits(f(kHalfTurn) * f(kFacingShare))});
        if (g_eax != 0) {
            vavodo_call_cdecl(sub_000D4500, 0x00083A18, {c, point, aim, v, kind, 0, 0});
            shot = (g_eax & 0xFF) != 0;
            g_ecx = entity::kMessageQueue;
            vavodo_call_args(sub_000C7030, 0x00083A19, {kMessageShot, brain, c, 0});
        }
    }
    if (shot && !(player && rd8(kFreeShots) != 0))
        wr16(c + character::kAmmo, static_cast<uint16_t>(rd16(c + character::kAmmo) - 1));
    vavodo_locals_release(mark);
    vavodo_ret(8);
}
