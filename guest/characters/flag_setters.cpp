// Single flags and values of a character that script commands, the actor
// helpers and the message handler change: the 0x200 actor bit, the combined
// presence test, charFlags bits 0x20 and 0x40 (the latter now or after a
// delay), the script point, taking a holder and the brain's state.
#include "guest/actors/actor_layout.h"
#include "guest/characters/character.h"
#include "runtime/vavodo.h"

namespace {
constexpr uint32_t kActorBit200 = 0x200;
constexpr uint32_t kReady = 0x800 | game_object::flag::kActiveAndTriggerable;
constexpr uint32_t kCharBit20 = 0x20;
constexpr uint32_t kWindow = character::char_flag::kHitReactions;  // 0x40
constexpr uint32_t kZero = 0x0018AC58;  // f32 Z
constexpr uint32_t kBrainMaskRecord = 0x20;
constexpr uint32_t kBrainSetMask = 0x30;  // and the three dwords after it
constexpr uint32_t kOneBits = 0x3F800000;

void change_char_flags(uint32_t c, uint32_t clear, uint32_t set) {
    wr32(c + character::kCharFlags, (rd32(c + character::kCharFlags) & ~clear) | set);
}

// The bit now when the delay is at most Z; else the delay into the timer.
void window_after(uint32_t c, bool open) {
    const double delay = vavodo_argf(0);
    if (delay <= static_cast<double>(rdf(kZero))) {
        change_char_flags(c, open ? 0 : kWindow, open ? kWindow : 0);
    } else {
        wr32(c + (open ? character::kWindowOpenTimer : character::kWindowCloseTimer), vavodo_arg(0));
    }
    vavodo_ret(4);
}
}  // namespace

// ecx character; (u8 value): bit 0x200 of actorFlags = bit 0 of the value;
// eax 0x200 when it changed, else 0; pops 4.
void sub_0007FA50() {
    const uint32_t c = g_ecx, flags = rd32(c + game_object::kFlags);
    const uint32_t want = (vavodo_arg(0) & 1) ? kActorBit200 : 0;
    wr32(c + game_object::kFlags, (flags & ~kActorBit200) | want);
    g_eax = (flags & kActorBit200) ^ want;
    vavodo_ret(4);
}

// ecx character: al 1 when actorFlags has 0x800, 0x1000 and 0x4000, the
// upper bytes of eax those of actorFlags; pops 0.
void sub_0007FA70() {
    const uint32_t flags = rd32(g_ecx + game_object::kFlags);
    g_eax = (flags & 0xFFFFFF00u) | ((flags & kReady) == kReady ? 1u : 0u);
    vavodo_ret();
}

// ecx character: bit 0x20 of charFlags set; pops 0.
void sub_00080610() {
    change_char_flags(g_ecx, 0, kCharBit20);
    vavodo_ret();
}

// ecx character: bit 0x20 of charFlags cleared; pops 0.
void sub_00080620() {
    change_char_flags(g_ecx, kCharBit20, 0);
    vavodo_ret();
}

// ecx character; (f32 delay): bit 0x40 of charFlags set now, or after the
// delay (a NaN delay arms the countdown); pops 4.
void sub_00080630() { window_after(g_ecx, true); }

// ecx character; (f32 delay): bit 0x40 cleared now, or after the delay;
// pops 4.
void sub_00080660() { window_after(g_ecx, false); }

// ecx character; (x, y, z): the script point (x, y, z, 1.0); pops 12.
void sub_000813C0() {
    const uint32_t p = g_ecx + character::kScriptPoint;
    wr32(p, vavodo_arg(0));
    wr32(p + 4, vavodo_arg(1));
    wr32(p + 8, vavodo_arg(2));
    wr32(p + 12, kOneBits);
    vavodo_ret(12);
}

// ecx character; (holder or 0): the holder taken, then the combat links
// brought up to date; pops 4.
void sub_00081C60_gen() {
    const uint32_t c = g_ecx;
    vavodo_call_args(sub_00097A10, 0x00081C61, {vavodo_arg(0)});
    g_ecx = c + actors::actor::kCombatTracker;
    vavodo_call(sub_000C2700, 0x00081C62);
    vavodo_ret(4);
}

// ecx character; (state record, state number): the brain's mask record
// set to the state and its set masks cleared; eax the mask record, 0
// without a brain; pops 8.
void sub_0007FE80() {
    const uint32_t brain = rd32(g_ecx + character::kBrain);
    if (brain == 0) {
        g_eax = 0;
        vavodo_ret(8);
        return;
    }
    g_ecx = brain + kBrainMaskRecord;
    vavodo_call_args(sub_00055F00, 0x0007FE81, {vavodo_arg(0), vavodo_arg(1)});
    for (uint32_t i = 0; i < 16; i += 4) wr32(brain + kBrainSetMask + i, 0);
    g_eax = brain + kBrainMaskRecord;
    vavodo_ret(8);
}
