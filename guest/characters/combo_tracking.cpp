// Combo tracking: the two attack reports that advance, break or complete
// the eight trackers, the resets, the move-31 check, a landed blow, the
// speed-attack report and the combo hints posted to the player's input
// each frame by the trackers and the hero's special-move upgrades.
#include "guest/characters/character.h"
#include "guest/characters/combo_state.h"
#include "guest/characters/player_state.h"
#include "runtime/vavodo.h"

using namespace combo;

namespace {
constexpr uint32_t kPlayerBrain = 0x0043B160;  // the player character's brain
constexpr uint32_t kBrainTarget = 0x98;
constexpr uint32_t kTargetBrain = 0x494;
constexpr uint32_t kCharacterBit = 0x200;
constexpr uint32_t kMode4 = 4;
constexpr uint32_t kSpeedQueued = 12, kMove31Queued = 13;

// A completed sequence: the move scored over the hit list, then every
// tracker broken.
void complete(uint32_t move, uint32_t ra) {
    vavodo_call_cdecl(sub_00099C60, ra, {move});
    reset_all();
}

void step_or_break(uint32_t t, bool steps) { set_tracker(t, steps ? tracker(t) + 1 : kBroken); }

bool owns(uint32_t upgrade, uint32_t ra) {
    vavodo_call_cdecl(sub_00099A90, ra, {upgrade});
    return (g_eax & 0xFF) != 0;
}

void post(uint32_t input, uint32_t ra) {
    g_ecx = rd32(player_state::kPlayer) + character::kInput;
    vavodo_call_args(sub_00053090, ra, {input});
}

void finish(uint32_t result) {
    g_eax = result;
    vavodo_ret();
}
}  // namespace

// (): attack report A over trackers 0..7 (moves 2 and 30 complete); eax 0;
// pops 0.
void sub_00099EF0() {
    wr32(kAttackMode, kMode4);
    const int32_t t0 = tracker(0);
    if (t0 == 2) {
        complete(2, 0x00099EF1);
        return finish(0);
    }
    step_or_break(0, t0 == 0 || t0 == 1);
    set_tracker(1, kBroken);
    step_or_break(2, tracker(2) < 2);
    step_or_break(3, tracker(3) == 1 || tracker(3) == 2);
    set_tracker(4, tracker(4) == 0 ? 1 : kBroken);
    const int32_t t5 = tracker(5);
    if (t5 == 3) {
        complete(30, 0x00099EF3);
        return finish(0);
    }
    step_or_break(5, t5 == 0 || t5 == 2);
    set_tracker(6, tracker(6) == 0 ? 1 : kBroken);
    set_tracker(7, kBroken);
    wr8(kComboFlag, 0);
    finish(0);
}

// (): attack report B over trackers 1..7 (move 3 completes and the report
// goes on; moves 27, 28, 29 and 32 end it); eax 0; pops 0.
void sub_00099FE0() {
    wr32(kAttackMode, kMode4);
    set_tracker(0, kBroken);
    const int32_t t1 = tracker(1);
    if (t1 == 1) {
        vavodo_call_cdecl(sub_00099C60, 0x00099FE1, {3});
        set_tracker(1, kBroken);
    } else {
        set_tracker(1, t1 == 0 ? 1 : kBroken);
    }
    if (tracker(2) == 2) {
        complete(27, 0x00099FE3);
        return finish(0);
    }
    set_tracker(2, kBroken);
    const int32_t t3 = tracker(3);
    if (t3 == 3) {
        complete(28, 0x00099FE5);
        return finish(0);
    }
    set_tracker(3, t3 == 0 ? 1 : kBroken);
    if (tracker(4) == 2) {
        complete(29, 0x00099FE7);
        return finish(0);
    }
    set_tracker(4, kBroken);
    set_tracker(5, tracker(5) == 1 ? 2 : kBroken);
    set_tracker(6, kBroken);
    const int32_t t7 = tracker(7);
    if (t7 == 3) {
        complete(32, 0x00099FE9);
        wr8(kComboFlag, 0);
        return finish(0);
    }
    set_tracker(7, t7 == 1 ? 2 : t7 == 0 ? 1 : kBroken);
    wr8(kComboFlag, 0);
    finish(0);
}

// (): mode 4 and every tracker broken, the hit list cleared; eax 0; pops 0.
void sub_0009A120() {
    wr32(kAttackMode, kMode4);
    reset_all();
    finish(0);
}

// (): every tracker broken, the hit list cleared; eax 0; pops 0.
void sub_0009A130() {
    reset_all();
    finish(0);
}

// (): move 31's name shown when its tracker waits, a queued move-31 action
// dropped, then the reset; eax 0; pops 0.
void sub_0009A5F0() {
    if (tracker(6) == 2) vavodo_call_cdecl(sub_000CCB30, 0x0009A5F1, {31});
    if (rd32(kQueue) == kMove31Queued) pop_front();
    reset_all();
    finish(0);
}

// (): a landed blow: trackers 0..5 broken; a waiting tracker 6 completes
// move 31 (eax 0), else 6 and 7 broken (eax 100); pops 0.
void sub_0009A5A0() {
    for (uint32_t t = 0; t <= 5; t++) set_tracker(t, kBroken);
    if (tracker(6) == 2) {
        set_tracker(6, 3);
        complete(31, 0x0009A5A1);
        return finish(0);
    }
    set_tracker(6, kBroken);
    set_tracker(7, kBroken);
    finish(static_cast<uint32_t>(kBroken));
}

// (): the speed-attack report: mode 0, the brain's character target marked
// at the first step of sequence 0, the queue cleared while a sequence waits
// to start (else a queued speed action run), the combo flag set; pops 0.
void sub_0009A140() {
    wr32(kAttackMode, 0);
    if (tracker(0) == 1) {
        const uint32_t target = rd32(rd32(kPlayerBrain) + kBrainTarget);
        if (target != 0 && (rd32(target + game_object::kClassFlags) & kCharacterBit) != 0) {
            g_ecx = rd32(target + kTargetBrain);
            vavodo_call_args(sub_000540F0, 0x0009A141, {rd32(player_state::kPlayer)});
        }
    }
    bool waiting = false;
    for (uint32_t t : {0u, 2u, 4u, 5u, 6u}) waiting = waiting || tracker(t) == 0;
    if (waiting) {
        clear_queue();
    } else if (rd32(kQueue) == kSpeedQueued) {
        vavodo_call(sub_00098990, 0x0009A143);
    }
    wr8(kComboFlag, 1);
    vavodo_ret();
}

// (): the open combo continuations posted to the player's input by the
// trackers, the mode and the upgrades owned (each tested afresh, 32 once
// for its three rows); pops 0.
void sub_0009A1F0() {
    const uint32_t mode = rd32(kAttackMode);
    auto at = [&](uint32_t t, int32_t v, uint32_t m) { return tracker(t) == v && mode == m; };
    if (at(4, 0, 0) && (owns(11, 0x0009A1F1) || owns(12, 0x0009A1F3))) post(54, 0x0009A1F5);
    if (at(2, 1, 0) && owns(27, 0x0009A1F7)) post(39, 0x0009A1F9);
    if (at(3, 0, 1) && owns(28, 0x0009A1FB)) post(24, 0x0009A1FD);
    if (at(3, 2, 0) && owns(28, 0x0009A1FF)) post(39, 0x0009A201);
    if (at(4, 0, 0) && owns(29, 0x0009A203)) post(54, 0x0009A205);
    if (at(4, 1, 2) && owns(29, 0x0009A207)) post(39, 0x0009A209);
    if (at(5, 0, 0) && owns(30, 0x0009A20B)) post(39, 0x0009A20D);
    if (at(5, 1, 1) && owns(30, 0x0009A20F)) post(24, 0x0009A211);
    if (at(5, 2, 0) && owns(30, 0x0009A213)) post(24, 0x0009A215);
    if (at(6, 0, 0) && owns(31, 0x0009A217)) post(54, 0x0009A219);
    if (at(4, 1, 2) && owns(31, 0x0009A21B)) post(56, 0x0009A21D);
    if (owns(32, 0x0009A21F)) {
        if (at(7, 0, 1)) post(39, 0x0009A221);
        if (at(7, 1, 1)) post(54, 0x0009A223);
        if (at(7, 2, 2)) post(39, 0x0009A225);
    }
    if (owns(36, 0x0009A227)) post(60, 0x0009A229);
    vavodo_ret();
}
