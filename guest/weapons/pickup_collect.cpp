// Collecting pickups: a character's touch offered to every pickup, the
// touch test that posts the collect message, the collect with the kind's
// gain and sound; and the pickup's own methods: the per-frame expiry and
// area visibility, drawing, the placement initialiser and the sweep box.
#include "guest/weapons/entity.h"
#include "guest/weapons/pickup.h"

#include <cmath>

#include "runtime/vavodo.h"

using namespace pickup;

namespace {
const uint32_t kPlayer = 0x0043B15C;
const uint32_t kGainTable = 0x0008FB3C;      // one code address per kind 0..8
const uint32_t kHealFraction = 0x00170580;   // f32
const uint32_t kGainKinds = 9;
const uint32_t kMessageTouched = 13;
const uint32_t kOneBits = 0x3F800000;        // 1.0f

// Gain amounts among the words copied at set-up.
const uint32_t kFixedHeal = 0x41C;
const uint32_t kAmmoA = 0x424;
const uint32_t kAmmoB = 0x428;
const uint32_t kExperience = 0x42C;

const uint32_t kSoundHeal = 2501;
const uint32_t kSoundFullHeal = 2502;
const uint32_t kSoundExperience = 2509;
const uint32_t kSoundAmmo = 2513;

uint32_t player_slot(uint32_t player, uint32_t slot, uint32_t ra) {
    vavodo_vcall(player, slot, ra);
    return g_eax;
}

// The touch test on one pickup; al its answer.
uint8_t touch(uint32_t p, uint32_t character, uint32_t point, uint32_t ra) {
    g_ecx = p;
    vavodo_call_args(sub_0008FCE0, ra, {character, point});
    return static_cast<uint8_t>(g_eax);
}
}  // namespace

// (character, point): the touch offered to the pickups of bucket 14, then
// to the live pooled ones until one takes it; al 1 when one did; the
// caller pops.
void sub_0008F0A0() {
    const uint32_t character = vavodo_arg(0), point = vavodo_arg(1);
    const uint32_t mark = g_esp;
    const uint32_t it = vavodo_locals(16, 4);
    const uint32_t db = rd32(kObjectDatabasePointer);
    wr32(it, db);
    wr32(it + 4, rd32(db + kDatabaseBucketHead));
    wr32(it + 8, kKindCode);
    wr32(it + 12, kBucketMask);
    uint32_t o = rd32(it + 4);
    if (o == 0) {
        g_ecx = db;
        vavodo_call_args(sub_000196D0, 0x0008F0A1, {0, kBucketMask, it + 8});
        o = g_eax;
    }
    while (o != 0) {
        touch(o, character, point, 0x0008F0A2);
        g_ecx = db;
        vavodo_call_args(sub_000196D0, 0x0008F0A3, {o, kBucketMask, it + 8});
        o = g_eax;
        wr32(it + 4, o);
    }
    vavodo_locals_release(mark);
    uint8_t taken = 0;
    for (uint32_t n = rd32(kLive + kListHead); n != 0 && taken == 0; n = rd32(n + node::kNext)) {
        const uint32_t p = rd32(n + node::kPickup);
        if (p != 0) taken = touch(p, character, point, 0x0008F0A4);
    }
    g_eax = taken;
    vavodo_ret();
}

// ecx pickup; (character, point): message 13 posted to the pickup when the
// current player reaches it and wants it; al 1 when posted; pops 8.
void sub_0008FCE0() {
    const uint32_t p = g_ecx, character = vavodo_arg(0), point = vavodo_arg(1);
    g_eax = 0;
    if ((rd32(p + kFlags) & (flag::kShown | flag::kTaken)) != flag::kShown) {
        vavodo_ret(8);
        return;
    }
    g_ecx = p;
    vavodo_call(sub_0008FB60, 0x0008FCE1);
    const uint32_t player = rd32(kPlayer);
    if (static_cast<uint8_t>(g_eax) == 0 || character != player) {
        g_eax = 0;
        vavodo_ret(8);
        return;
    }
    vavodo_call_cdecl(sub_0007F9E0, 0x0008FCE2, {point, p + game_object::kPosition});
    const double distance = std::sqrt(vavodo_fpop());
    const double dz = static_cast<double>(rdf(point + 8)) - static_cast<double>(rdf(p + game_object::kPosition + 8));
    g_eax = 0;
    if (!(distance < static_cast<double>(rdf(p + kReachRadius)))) {
        vavodo_ret(8);
        return;
    }
    vavodo_call_cdecl(sub_0003C3E0, 0x0008FCE3, {vavodo_bits(vavodo_f32(dz))});
    const double height = vavodo_fpop();
    if (height > 2.0 * static_cast<double>(rdf(p + kReachHeight))) {
        g_eax = 0;
        vavodo_ret(8);
        return;
    }
    g_ecx = entity::kMessageQueue;
    vavodo_call_args(sub_000C7030, 0x0008FCE4, {kMessageTouched, p, player, 0});
    g_eax = 1;
    vavodo_ret(8);
}

// ecx pickup: the kind's gain given to the player with its sound, then
// taken and finished; a heal is refused (the pickup stays) while the
// player's health is not positive; pops 0.
void sub_0008F960() {
    const uint32_t p = g_ecx, kind = rd32(p + kKind);
    uint32_t sound = 0;
    if (kind < kGainKinds) {
        const uint32_t word = rd32(kGainTable + 4 * kind);
        const uint32_t player = rd32(kPlayer);
        const bool heal = word == 0x0008F985 || word == 0x0008F9CE || word == 0x0008FA32 || word == 0x0008FA04;
        if (heal && static_cast<int32_t>(player_slot(player, game_object::slot::kHealth, 0x0008F961)) <= 0) {
            vavodo_ret();
            return;
        }
        switch (word) {
        case 0x0008F985: {
            const int32_t max = static_cast<int32_t>(player_slot(player, game_object::slot::kMaxHealth, 0x0008F962));
            vavodo_fpush(static_cast<double>(max) * static_cast<double>(rdf(kHealFraction)));
            vavodo_call(sub_000FF7BC, 0x0008F963);
            vavodo_call_args(sub_0009D400, 0x0008F964, {g_eax});
            sound = kSoundHeal;
            break;
        }
        case 0x0008F9CE:
        case 0x0008FA32: {
            const uint32_t max = player_slot(player, game_object::slot::kMaxHealth, 0x0008F965);
            vavodo_call_args(sub_0009D400, 0x0008F966, {max});
            sound = kSoundFullHeal;
            break;
        }
        case 0x0008FA04:
            vavodo_call_args(sub_0009D400, 0x0008F967, {rd32(p + kFixedHeal)});
            sound = kSoundHeal;
            break;
        case 0x0008FA65:
        case 0x0008FA7A:
            vavodo_call_args(sub_0009D460, 0x0008F968, {rd32(p + (word == 0x0008FA65 ? kAmmoA : kAmmoB))});
            sound = kSoundAmmo;
            break;
        case 0x0008FA8F: {
            const uint32_t amount = rd32(p + kExperience);
            vavodo_call(sub_00098EE0, 0x0008F969);
            g_ecx = g_eax;
            vavodo_call_args(sub_0009D3E0, 0x0008F96A, {amount});
            vavodo_call(sub_000D2310, 0x0008F96B);
            const float gain = vavodo_f32(static_cast<double>(static_cast<int32_t>(amount)));
            vavodo_call_cdecl(sub_000D25D0, 0x0008F96C, {g_eax, vavodo_bits(gain)});
            sound = kSoundExperience;
            break;
        }
        case 0x0008FAC4:
            break;
        default:
            g_ecx = p;
            vavodo_ijump(word);
            return;
        }
    }
    wr32(p + kFlags, rd32(p + kFlags) | flag::kTaken);
    if (sound != 0) vavodo_call_cdecl(sub_000C3640, 0x0008F96D, {sound, kOneBits, 0, 0, kOneBits, 0});
    finish(p, 0x0008F96E);
    vavodo_ret();
}

// ecx pickup; (frame time): enabled with its area; finished when its area
// is off or its lifetime is over, unless kept; pops 4.
void sub_0008F820() {
    const uint32_t p = g_ecx;
    const float dt = vavodo_argf(0);
    const uint32_t flags = rd32(p + kFlags);
    if ((flags & (flag::kTaken | flag::kShown | flag::kFinished)) != flag::kShown) {
        vavodo_ret(4);
        return;
    }
    vavodo_call_cdecl(sub_000434B0, 0x0008F821, {static_cast<uint32_t>(rd8(p + game_object::kArea))});
    const bool on = (g_eax & 1) != 0;
    const uint32_t object_flags = rd32(p + game_object::kFlags) & ~game_object::flag::kAreaAwake;
    wr32(p + game_object::kFlags, object_flags | (on ? game_object::flag::kAreaAwake : 0));
    const bool kept = (flags & flag::kKept) != 0;
    if (on) {
        const double lifetime = rdf(p + kLifetime);
        if (lifetime > static_cast<double>(rdf(kNoExpiryBound)) && static_cast<double>(rdf(p + kAge)) > lifetime &&
            !kept) {
            g_ecx = p;
            vavodo_call(sub_0008F700, 0x0008F822);
        }
        wrf(p + kAge, vavodo_f32(static_cast<double>(rdf(p + kAge)) + static_cast<double>(dt)));
    } else if (!kept) {
        g_ecx = p;
        vavodo_call(sub_0008F700, 0x0008F823);
    }
    vavodo_ret(4);
}

// ecx pickup; (three words, not read): the static model, else the animated
// one, while shown, drawn and not taken; pops 12.
void sub_0008F750() {
    const uint32_t p = g_ecx;
    const uint32_t flags = rd32(p + kFlags);
    const uint32_t object_flags = rd32(p + game_object::kFlags);
    if ((flags & flag::kShown) == 0 || (object_flags & game_object::flag::kDrawn) == 0 || (flags & flag::kTaken) != 0) {
        vavodo_ret(12);
        return;
    }
    const uint32_t model = rd32(p + kStaticModel), node = rd32(p + kAnimatedModel);
    if (model != 0) {
        const uint32_t mark = g_esp;
        const uint32_t matrix = vavodo_locals(game_object::kMatrixBytes, 4);
        for (uint32_t i = 0; i < game_object::kMatrixBytes; i += 4) wr32(matrix + i, rd32(p + game_object::kMatrix + i));
        g_ecx = model;
        vavodo_call_args(sub_0003D8A0, 0x0008F751,
                         {p, 0, matrix, kOneBits, kOneBits, kOneBits, kOneBits, kOneBits, 1, rd32(p + kResourceD), 0,
                          0, 0, 0, 1});
        vavodo_locals_release(mark);
    } else if (node != 0) {
        g_ecx = node;
        vavodo_call_args(sub_00025E10, 0x0008F752, {p + game_object::kMatrix});
        if ((rd32(p + game_object::kFlags) & game_object::flag::kActive) != 0) {
            g_ecx = node;
            vavodo_call_args(sub_00026C20, 0x0008F753, {1, 0});
        }
    }
    vavodo_ret(12);
}

// ecx pickup: the zone of its position, then the base placement
// initialiser; eax its answer; pops 0.
void sub_0008F740() {
    const uint32_t p = g_ecx;
    g_ecx = entity::kZoneTable;
    vavodo_call_args(sub_0005CBD0, 0x0008F741, {p + game_object::kPosition});
    wr32(p + entity::kZoneIndex, g_eax);
    g_ecx = p;
    vavodo_jump(sub_000DD650);
}

// ecx pickup: the sweep box of its reach around its position; pops 0.
void sub_0008F8E0() {
    const uint32_t p = g_ecx;
    const double r = rdf(p + kReachRadius), h = rdf(p + kReachHeight);
    const double x = rdf(p + game_object::kPosition), y = rdf(p + game_object::kPosition + 4);
    const double z = rdf(p + game_object::kPosition + 8);
    g_ecx = p + kSweepRecord;
    vavodo_call_args(sub_0006A1F0, 0x0008F8E1,
                     {vavodo_bits(vavodo_f32(x - r)), vavodo_bits(vavodo_f32(x + r)), vavodo_bits(vavodo_f32(y - r)),
                      vavodo_bits(vavodo_f32(y + r)), vavodo_bits(vavodo_f32(z)), vavodo_bits(vavodo_f32(z + h))});
    wr32(p + kBaseWord2AC, rd32(p + kBaseWord29C));
    vavodo_ret();
}
