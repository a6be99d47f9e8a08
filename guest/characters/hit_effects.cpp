// The presentation of a hit on a character: the spark and ringing sound of
// a deflected blow, and the flesh-hit effects, one of which rides on the
// attacker's weapon. Neither changes health.
#include "guest/characters/character.h"
#include "guest/characters/guest_words.h"
#include "guest/spawning/game_object.h"
#include "guest/weapons/effect_object.h"
#include "guest/weapons/entity.h"
#include "runtime/vavodo.h"

using namespace guest_words;

namespace {
constexpr uint32_t kPlayer = 0x0043B15C;
constexpr uint32_t kBodyHidden = 0x178;       // u8 of a body: no hit effects
constexpr uint32_t kSoundScale = 0x0018AC68;  // f32
constexpr uint32_t kSoundShift = 0x0017429C;  // f32
constexpr uint32_t kHeightShare = 0x00172484; // f32
constexpr uint32_t kRideOffset = 0x0018AC9C;  // f32
constexpr uint32_t kReachScale = 0x0017057C;  // f32
constexpr uint32_t kReachBase = 0x0018AC54;   // f32
constexpr uint32_t kWeaponReach = 0x48;       // f32 of a weapon-id entry
constexpr uint32_t kReportRecord = 0x84;      // table slot: a record whose +0xE8 is a height
constexpr uint32_t kRecordHeight = 0xE8;

constexpr uint32_t kSparkEffect = 351;
constexpr uint32_t kFleshEffect = 361;
constexpr uint32_t kSprayEffect = 367;
constexpr uint32_t kSoundRoleThree = 221;
constexpr uint32_t kSoundOthers = 225;
constexpr uint32_t kKindGuarded = 6;          // needs charFlags bit 0x40 to show anything
constexpr uint32_t kWeaponHand = 0;           // the attach point asked for when the weapon hangs nowhere
constexpr int32_t kNoKey = -1;
constexpr int32_t kNoWeapon = -1;

constexpr uint32_t kOneBits = 0x3F800000;
constexpr uint32_t kMinusOneBits = 0xBF800000;
constexpr uint32_t kThreeQuartersBits = 0x3F400000;


bool body_hidden(uint32_t object) {
    const uint32_t body = rd32(object + character::kBody);
    return body != 0 && rd8(body + kBodyHidden) != 0;
}

// A character that struck has a body of its own to test.
bool striker_hidden(uint32_t striker) {
    return striker != 0 && (rd32(striker + game_object::kClassFlags) & game_object::class_flag::kCharacterBase) != 0 &&
           body_hidden(striker);
}

bool guarded_miss(uint32_t c, uint32_t kind) {
    return kind == kKindGuarded && (rd32(c + character::kCharFlags) & character::char_flag::kHitReactions) == 0;
}

double heading_of(uint32_t direction, uint32_t ra) {
    vavodo_call_cdecl(sub_000189F0, ra, {f32_bits(-static_cast<double>(rdf(direction))), rd32(direction + 4)});
    return vavodo_fpop();
}

// Starts `effect` at `point` turned by `heading`; the handle.
uint32_t start_effect(uint32_t effect, uint32_t point, double heading, uint32_t ra) {
    const uint32_t mark = g_esp;
    const uint32_t angles = vavodo_locals(16, 4);
    put4(angles, 0, 0, f32_bits(heading), kOneBits);
    vavodo_call_cdecl(sub_0008E470, ra, {effect, point, angles, kMinusOneBits});
    vavodo_locals_release(mark);
    return g_eax;
}

// The key under which `weapon` hangs on the striker's body, else the key the
// body gives for the weapon hand.
int32_t weapon_key(uint32_t striker, uint32_t weapon, uint32_t ra) {
    const uint32_t body = rd32(striker + character::kBody);
    for (uint32_t i = 0; weapon != 0 && i < character::live_attachments(body); i++) {
        const uint32_t e = character::attachment_entry(body, i);
        if (rd32(e) == weapon) return static_cast<int32_t>(rd32(e + 4));
    }
    g_ecx = body;
    vavodo_call_args(sub_00026290, ra, {kWeaponHand});
    return static_cast<int32_t>(g_eax);
}
}  // namespace

// ecx character; (direction, point, striker, weapon, kind, amount): the
// spark at the character's feet level with the point and the ringing sound;
// pops 24.
void sub_00082EB0() {
    const uint32_t c = g_ecx, direction = vavodo_arg(0), point = vavodo_arg(1), striker = vavodo_arg(2);
    const uint32_t kind = vavodo_arg(4);
    if (guarded_miss(c, kind) || body_hidden(c) || striker_hidden(striker)) {
        vavodo_ret(24);
        return;
    }
    const double heading = heading_of(direction, 0x00082EB1);
    const uint32_t mark = g_esp;
    const uint32_t place = vavodo_locals(16, 4);
    put4(place, rd32(c + game_object::kPosition), rd32(c + game_object::kPosition + 4), rd32(point + 8), kOneBits);
    start_effect(kSparkEffect, place, heading, 0x00082EB2);
    vavodo_locals_release(mark);
    const uint32_t sound = rd32(c + game_object::kKindCode) == character::role::kThree ? kSoundRoleThree : kSoundOthers;
    const double r = random_fraction(0x00082EB3) * static_cast<double>(rdf(kSoundScale)) -
                     static_cast<double>(rdf(kSoundShift));
    vavodo_call_cdecl(sub_000C3B90, 0x00082EB4,
                      {sound, kThreeQuartersBits, f32_bits(r), rd32(point), rd32(point + 4), rd32(point + 8),
                       rd32(point + 12), kMinusOneBits, 0, 0});
    vavodo_ret(24);
}

// ecx character; (direction, point, striker, weapon, kind, amount, spray):
// with the spray byte a spray of blood between the striker's two reported
// heights, else a flesh effect at the point that rides on the striker's
// weapon; nothing for the player, a guarded miss, a hidden body or an
// amount below 1; pops 28.
void sub_00083000() {
    const uint32_t c = g_ecx, direction = vavodo_arg(0), point = vavodo_arg(1), striker = vavodo_arg(2);
    const uint32_t weapon = vavodo_arg(3), kind = vavodo_arg(4);
    const int32_t amount = static_cast<int32_t>(vavodo_arg(5));
    const bool spray = (vavodo_arg(6) & 0xFF) != 0;
    if (c == rd32(kPlayer) || guarded_miss(c, kind) || body_hidden(c) || striker_hidden(striker) || amount < 1) {
        vavodo_ret(28);
        return;
    }
    if (spray) {
        if ((rd32(c + character::kCharFlags) & character::char_flag::kHitReactions) == 0 && striker != 0) {
            vavodo_vcall(striker, kReportRecord, 0x00083001);
            const double low = rdf(g_eax + kRecordHeight);
            vavodo_vcall(striker, kReportRecord, 0x00083002);
            const double high = rdf(g_eax + kRecordHeight);
            const double own = rdf(c + game_object::kPosition + 8);
            const double share = static_cast<double>(rdf(kHeightShare)) * (high - low);
            const double heading = heading_of(direction, 0x00083003);
            const uint32_t mark = g_esp;
            const uint32_t place = vavodo_locals(16, 4);
            put4(place, rd32(c + game_object::kPosition), rd32(c + game_object::kPosition + 4),
                 f32_bits(own < share ? own : share), kOneBits);
            start_effect(kSprayEffect, place, heading, 0x00083004);
            vavodo_locals_release(mark);
        }
        vavodo_ret(28);
        return;
    }
    const uint32_t handle = start_effect(kFleshEffect, point, 0.0, 0x00083005);
    if (striker == 0) {
        vavodo_ret(28);
        return;
    }
    const int32_t key = weapon_key(striker, weapon, 0x00083006);
    if (key == kNoKey) {
        vavodo_ret(28);
        return;
    }
    const uint32_t mark = g_esp;
    const uint32_t matrix = vavodo_locals(game_object::kMatrixBytes + 16, 4);
    const uint32_t offset = matrix + game_object::kMatrixBytes;
    g_ecx = matrix;
    vavodo_call(sub_0001FED0, 0x00083007);
    double along = rdf(kRideOffset);
    if (weapon != 0 && static_cast<int32_t>(rd32(weapon + entity::kWeaponId)) != kNoWeapon) {
        vavodo_call_cdecl(sub_0006DD70, 0x00083008, {rd32(weapon + entity::kWeaponId)});
        const uint32_t entry = g_eax;
        if (entry != 0) {
            const double reach = static_cast<double>(rdf(kReachScale)) * static_cast<double>(rdf(entry + kWeaponReach));
            along = reach * (static_cast<double>(rdf(kReachBase)) + random_fraction(0x00083009));
        }
    }
    put4(offset, 0, f32_bits(along), 0, 0);
    g_ecx = matrix;
    vavodo_call_args(sub_0002B840, 0x0008300A, {offset});
    vavodo_call_cdecl(sub_0008E190, 0x0008300B, {handle});
    const uint32_t object = g_eax ? rd32(g_eax + effect_object::node::kObject) : 0;
    if (handle != 0 && object != 0) {
        for (uint32_t i = 0; i < game_object::kMatrixBytes; i += 4)
            wr32(object + effect_object::kOffsetMatrix + i, rd32(matrix + i));
        g_ecx = striker;
        vavodo_call_args(sub_00086030, 0x0008300C, {object, static_cast<uint32_t>(key)});
    }
    vavodo_locals_release(mark);
    vavodo_ret(28);
}
