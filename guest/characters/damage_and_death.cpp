// The damage operation (difficulty, fire, the entity's damage and the kill
// reactions), the die operation that cuts every link to a dead character,
// and the maximum health with the hero's health upgrades.
#include "guest/actors/actor_layout.h"
#include "guest/characters/character.h"
#include "guest/characters/player_state.h"
#include "runtime/vavodo.h"

namespace {
constexpr uint32_t kPlayer = player_state::kPlayer;
constexpr uint32_t kCameraView = player_state::kCameraView;
constexpr uint32_t kNoDamage = 0x0043B1C0;       // u8: the player takes no damage
constexpr uint32_t kTracked = 0x0043B1CC;        // the tracked character
constexpr uint32_t kTrackingTimer = 0x001B0C50;  // f32
constexpr uint32_t kBurnCounter = 0x00438320;    // i32: player's fire blows before a reaction
constexpr uint32_t kMessagePool = 0x0046C870;
constexpr uint32_t kRefused = 1000;
constexpr uint32_t kOnlyKind = 6;
constexpr uint32_t kFire = 7;
constexpr uint32_t kFireEffect = 3;
constexpr uint32_t kBurnDuration = 0x174;        // f32 of a type record
constexpr float kDefaultBurn = 15.0f;
constexpr uint32_t kBurnEvery = 10;
constexpr uint32_t kInputHurt = 5;
constexpr float kDamageCameraTime = 1.5f;
constexpr uint32_t kHudFlags = 21;
constexpr uint32_t kBrainFlags = 0x20;
constexpr uint32_t kBrainBitTarget = 46;
constexpr uint32_t kHealthPerUpgrade = 200;

// The player's camera record, 0 when its allocation failed at level start:
// then the camera's reactions (shake, damage and death cameras) are skipped.
uint32_t camera_record() {
    const uint32_t view = rd32(kCameraView);
    if (view == 0) VAVODO_LOG_ONCE("[CHARACTER] no camera record: damage and death skip the camera\n");
    return view;
}
}  // namespace

// ecx character; (amount, kind): the blow scaled by the difficulty (at
// least 1 for a positive amount), fire's burning, the entity's damage, and
// at 0 health the player's kill credit or the damage camera. eax the health
// after the blow, 1000 when it is refused. pops 8.
void sub_00084220_gen() {
    const uint32_t c = g_ecx;
    const int32_t amount = static_cast<int32_t>(vavodo_arg(0));
    const uint32_t kind = vavodo_arg(1);
    const uint32_t player = rd32(kPlayer);
    if (((rd32(c + game_object::kFlags) & 0x1) != 0 && kind != kOnlyKind) || (c == player && rd8(kNoDamage) != 0)) {
        g_eax = kRefused;
        vavodo_ret(8);
        return;
    }
    const uint32_t role = rd32(c + game_object::kKindCode);
    vavodo_call(role == character::role::kThree ? sub_000D23B0 : sub_000D23A0, 0x00084221);
    const double factor = vavodo_fpop();
    const uint32_t saved = g_fp_control_word;
    g_fp_control_word = saved | 0xC00;
    int32_t scaled = vavodo_fist32(factor * static_cast<double>(amount));
    g_fp_control_word = saved;
    if (amount > 0 && scaled < 1) scaled = 1;
    if ((amount > 0 || scaled > 0) && c == player) {
        if (const uint32_t view = camera_record(); view != 0) {
            g_ecx = view;
            vavodo_call(sub_000685E0, 0x00084222);
        }
    }
    if (kind == kFire) {
        vavodo_call_cdecl(sub_0006CAB0, 0x00084223, {rd32(c + character::kTypeId)});
        const float duration = g_eax != 0 ? rdf(g_eax + kBurnDuration) : kDefaultBurn;
        g_ecx = c;
        vavodo_call_args(sub_000840C0, 0x00084224, {vavodo_bits(duration), kFireEffect});
        bool hurt = true;
        if (c == player) {
            const int32_t left = static_cast<int32_t>(rd32(kBurnCounter)) - 1;
            wr32(kBurnCounter, static_cast<uint32_t>(left));
            hurt = left <= 0;
        }
        if (hurt) {
            g_ecx = c + character::kInput;
            vavodo_call_args(sub_00053090, 0x00084225, {kInputHurt});
            if (c == player) wr32(kBurnCounter, kBurnEvery);
        }
    }
    g_ecx = c;
    vavodo_call_args(sub_0008C6B0, 0x00084226, {static_cast<uint32_t>(scaled), kind});
    const uint32_t health = g_eax;
    if (static_cast<int32_t>(health) < 1) {
        if (role == character::role::kThree && rd32(c + character::kLinkedCharacter) == rd32(kPlayer)) {
            wr8(c + character::kKilledByPlayer, 1);
        } else if (role == character::role::kTwo) {
            if (const uint32_t view = camera_record(); view != 0) {
                g_ecx = view;
                vavodo_call_args(sub_000695F0, 0x00084227,
                                 {c, 0, vavodo_bits(kDamageCameraTime), c + character::kHitOrigin});
            }
        }
    }
    g_eax = health;
    vavodo_ret(8);
}

// ecx character: the tracking forgets it, its messages and those of its
// attachments are cancelled, the brain's order and combat links are
// cleared, the entity dies (a role-3 character leaves its rewards, the
// player gets the death camera and a cleared HUD) and its effects stop.
void sub_000838E0_gen() {
    const uint32_t c = g_ecx;
    if (c == rd32(kTracked)) {
        wrf(kTrackingTimer, 100.0f);
        vavodo_call_cdecl(sub_00098710, 0x000838E1, {0});
    }
    g_ecx = kMessagePool;
    vavodo_call_args(sub_000C8060, 0x000838E2, {c});
    g_ecx = rd32(c + character::kBrain);
    vavodo_call_args(sub_00054410, 0x000838E3, {0, 0, 0, 0});
    const uint32_t body = rd32(c + character::kBody);
    for (uint32_t i = 0; i < character::live_attachments(body); ++i) {
        g_ecx = body;
        vavodo_call_args(sub_000261B0, 0x000838E4, {i});
        const uint32_t object = rd32(g_eax);
        g_ecx = kMessagePool;
        vavodo_call_args(sub_000C8060, 0x000838E5, {object});
    }
    g_ecx = c + actors::actor::kCombatTracker;
    vavodo_call(sub_000C2700, 0x000838E6);
    g_ecx = rd32(c + character::kBrain) + kBrainFlags;
    vavodo_call_args(sub_00055CB0, 0x000838E7, {kBrainBitTarget});
    g_ecx = c;
    vavodo_call(sub_0008C5A0, 0x000838E8);
    if (rd32(c + game_object::kKindCode) == character::role::kThree) {
        g_ecx = c;
        vavodo_call(sub_0008CAD0, 0x000838E9);
    } else if (c == rd32(kPlayer)) {
        const uint32_t mark = g_esp;
        const uint32_t where = vavodo_locals(16, 4);
        for (uint32_t k = 0; k < 16; k += 4) wr32(where + k, rd32(c + game_object::kPosition + k));
        if (const uint32_t view = camera_record(); view != 0) {
            g_ecx = view;
            vavodo_call_args(sub_00069130, 0x000838EA, {0, 0, where});
        }
        vavodo_locals_release(mark);
        for (uint32_t n = 0; n < kHudFlags; ++n) vavodo_call_cdecl(sub_000CC820, 0x000838EB, {n});
        vavodo_call(sub_000D34D0, 0x000838EC);
    }
    g_ecx = c;
    vavodo_call(sub_00081790, 0x000838ED);
    g_ecx = c;
    vavodo_call_args(sub_000816A0, 0x000838EE, {1});
    g_ecx = c;
    vavodo_call(sub_00082180, 0x000838EF);
    vavodo_ret();
}

// ecx character: eax its maximum health, the player's raised by 200 for
// each health-upgrade level of the current hero.
void sub_00082670_gen() {
    const uint32_t c = g_ecx;
    uint32_t health = rd32(c + character::kMaxHealth);
    if (c == rd32(kPlayer)) {
        vavodo_call(sub_000CCA50, 0x00082671);
        health += kHealthPerUpgrade * g_eax;
    }
    g_eax = health;
    vavodo_ret();
}
