// The player's combo block: the pending action queue and its pop, the
// attack reports and combo breaks the animation scripts send for the
// player, the per-frame action starter, the delayed effect placed from the
// player, and the two flag toggles.
#include "guest/characters/character.h"
#include "guest/characters/combo_state.h"
#include "guest/characters/player_state.h"
#include "runtime/vavodo.h"

using namespace combo;
using namespace player_state;

namespace {
constexpr uint32_t kPlayerBrain = 0x0043B160;
constexpr uint32_t kDoubling = 0x0043B214, kFlagB = 0x0043B215;
constexpr uint32_t kDelayedId = 0x0043B284;
constexpr uint32_t kDelayedPlace = 0x0043B388;  // 4 f32
constexpr uint32_t kDelay = 0x001B107C;       // f32
constexpr uint32_t kZero = 0x0018AC58;        // f32
constexpr uint32_t kMotionScale = 0x444;      // f32 of the player
constexpr uint32_t kBrainTarget = 0x98;
constexpr uint32_t kOneBits = 0x3F800000, kMinusOneBits = 0xBF800000;

// Sequences 4 and 6 from their first step to the second, 7 from its second
// to the third; every other sequence broken.
void attack_step() {
    set_tracker(4, tracker(4) == 1 ? 2 : kBroken);
    set_tracker(6, tracker(6) == 1 ? 2 : kBroken);
    set_tracker(7, tracker(7) == 2 ? 3 : kBroken);
    for (uint32_t t : {0u, 1u, 2u, 3u, 5u}) set_tracker(t, kBroken);
}

uint8_t flip(uint32_t at) {
    const uint8_t v = rd8(at) == 0 ? 1 : 0;
    wr8(at, v);
    return v;
}
}  // namespace

// (): the queue's front popped; eax the new front; pops 0.
void sub_00098990() {
    g_eax = pop_front();
    vavodo_ret();
}

// (): the forced-attack report; pops 0.
void sub_000989C0() {
    wr32(kAttackMode, 1);
    if (tracker(1) != 0 && tracker(3) != 0 && tracker(7) != 0) {
        if (rd32(kQueue) == 48) pop_front();
    } else {
        clear_queue();
    }
    wr8(kComboFlag, 1);
    vavodo_ret();
}

// (): attack report C; eax 100; pops 0.
void sub_00098A20() {
    attack_step();
    g_eax = static_cast<uint32_t>(kBroken);
    vavodo_ret();
}

// (): attack report D, stopping the effect of weapon slot 0; pops 0.
void sub_00098A90() {
    wr32(kAttackMode, 4);
    wr32(kEffectObjects, 0);
    const uint32_t effect = rd32(kEffectIds);
    if (effect != 0) {
        vavodo_call_cdecl(sub_0008E1B0, 0x00098A91, {effect, 0});
        wr32(kEffectIds, 0);
    }
    wr32(rd32(kPlayer) + kMotionScale, kOneBits);
    wr8(kComboFlag, 0);
    attack_step();
    vavodo_ret();
}

// (): the combo break: every tracker ready, hit list and queue cleared;
// eax 0; pops 0.
void sub_00098AF0() {
    wr32(kAttackMode, 4);
    set_all_trackers(0);
    clear_hit_list();
    clear_queue();
    g_eax = 0;
    vavodo_ret();
}

// (): every tracker broken and the hit list cleared; eax 0; pops 0.
void sub_00098B70() {
    set_all_trackers(kBroken);
    clear_hit_list();
    g_eax = 0;
    vavodo_ret();
}

// (): the action at the queue's front started unless the input holds it
// already; the queue is not popped; pops 0.
void sub_00098BE0() {
    const uint32_t a = rd32(kQueue), p = rd32(kPlayer);
    if (a != 12 && a != 13 && a != 15 && a != 48) {
        vavodo_ret();
        return;
    }
    g_ecx = p + character::kInput;
    vavodo_call_args(sub_00053130, 0x00098BE1, {a});
    if (static_cast<uint8_t>(g_eax) != 0) {
        vavodo_ret();
        return;
    }
    if (a != 48) {
        g_ecx = p;
        vavodo_call_args(sub_00080410, 0x00098BE2, {a == 12 ? 0u : (a == 13 ? 3u : 2u)});
        vavodo_ret();
        return;
    }
    g_ecx = p + character::kInput;
    vavodo_call_args(sub_00053090, 0x00098BE3, {48});
    const uint32_t target = rd32(rd32(kPlayerBrain) + kBrainTarget);
    if (target != 0 && (rd32(target + game_object::kClassFlags) & game_object::class_flag::kCharacter)) {
        const uint32_t brain = rd32(target + character::kBrain);
        if (brain != 0) {
            g_ecx = brain;
            vavodo_call_args(sub_00053F20, 0x00098BE4, {p});
            g_ecx = brain;
            vavodo_call_args(sub_00054100, 0x00098BE5, {p});
        }
    }
    vavodo_ret();
}

// (id, offset, f32 delay): the delayed effect armed; the caller pops.
void sub_00098D10() {
    const uint32_t offset = vavodo_arg(1);
    wr32(kDelayedId, vavodo_arg(0));
    for (uint32_t i = 0; i < 16; i += 4) wr32(kDelayedPlace + i, rd32(offset + i));
    wr32(kDelay, vavodo_arg(2));
    vavodo_ret();
}

// (f32 frame time): the delay counted down; when it runs out the effect
// starts at the offset turned by the player's heading from the player;
// the caller pops.
void sub_00098D50() {
    const double dt = vavodo_argf(0), zero = rdf(kZero);
    if (!(static_cast<double>(rdf(kDelay)) > zero)) {
        vavodo_ret();
        return;
    }
    wrf(kDelay, vavodo_f32(static_cast<double>(rdf(kDelay)) - dt));
    if (static_cast<double>(rdf(kDelay)) > zero) {
        vavodo_ret();
        return;
    }
    const uint32_t p = rd32(kPlayer);
    const uint32_t mark = g_esp;
    const uint32_t matrix = vavodo_locals(64 + 32, 4), local = matrix + 64, turned = local + 16;
    g_ecx = matrix;
    vavodo_call(sub_0001FED0, 0x00098D51);
    g_ecx = matrix;
    vavodo_call_args(sub_00025800, 0x00098D52, {0, 0, rd32(p + game_object::kAngles + 8)});
    for (uint32_t i = 0; i < 12; i += 4) wr32(local + i, rd32(kDelayedPlace + i));
    wr32(local + 12, kOneBits);
    g_ecx = matrix;
    vavodo_call_args(sub_0002F710, 0x00098D53, {turned, local});
    for (uint32_t i = 0; i < 16; i += 4)
        wrf(kDelayedPlace + i, vavodo_f32(static_cast<double>(rdf(turned + i)) +
                                          static_cast<double>(rdf(p + game_object::kPosition + i))));
    vavodo_call_cdecl(sub_0008E470, 0x00098D54,
                      {rd32(kDelayedId), kDelayedPlace, p + game_object::kAngles, kMinusOneBits});
    vavodo_locals_release(mark);
    vavodo_ret();
}

// (): the doubling toggle flipped; al the new value; pops 0.
void sub_00098F10() {
    vavodo_set_al(flip(kDoubling));
    vavodo_ret();
}

// (): flag B flipped; al the new value; pops 0.
void sub_00098F20() {
    vavodo_set_al(flip(kFlagB));
    vavodo_ret();
}
