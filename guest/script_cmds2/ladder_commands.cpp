// The ladder commands: a character handed to the climbing behaviour with
// its placement and motion values, released plainly, or released toward a
// second object with a message and a reaction. The brain, the actor flags,
// the stance and the combat links switch together in a fixed order. Every
// one answers eax 0; a name that names no object, or a character without a
// brain, skips the body with one line.
#include "guest/actors/actor_layout.h"
#include "guest/script_cmds2/actor_hold.h"

using namespace script;
using namespace script_commands;

namespace {

const uint32_t kLadderBit = 47;
const uint32_t kOne = 0x3F800000, kTwo = 0x40000000;
const uint32_t kMoveParameter = 10;
const uint32_t kReactSlot = 0xA8, kReactTime = 10000, kReactKind = 6;

// A and its brain, or the frame's line and false.
bool character_found(CommandFrame& f, uint32_t a, uint32_t text) {
    if (a == 0) {
        f.no_object(text);
        return false;
    }
    if (rd32(a + kBrain) == 0) {
        f.no_brain(text);
        return false;
    }
    return true;
}

// The placement handed to the climbing behaviour: (x, y, 0, 1) in the
// caller's frame.
void place_on_ladder(CommandFrame& f, uint32_t a, uint32_t x, uint32_t y) {
    const uint32_t mark = g_esp;
    const uint32_t v = vavodo_locals(16, 16);
    wr32(v, x);
    wr32(v + 4, y);
    wr32(v + 8, 0);
    wr32(v + 12, kOne);
    f.method(sub_00086610, a, f.next_ra(), {v});
    vavodo_locals_release(mark);
}

// The release's first four steps: the placement cleared, the brain bits
// cleared, the flags set, the control byte 0.
void let_go(CommandFrame& f, uint32_t a) {
    place_on_ladder(f, a, 0, 0);
    switch_brain_bits(a, kBrainHeld, false);
    switch_brain_bits(a, kBrainOnLadder, false);
    switch_actor_flags(f, a, 1);
    wr8(a + kScriptHeld, 0);
}

void stance_free(CommandFrame& f, uint32_t a) { f.method(sub_00086660, a, f.next_ra(), {1}); }
void turn_released(CommandFrame& f, uint32_t a) {
    f.method(sub_000BF8F0, a + actors::actor::kCombatTracker, f.next_ra(), {});
}

}  // namespace

// (state) 1: character, 2-4: angles, 5-8: numbers: the character on the
// ladder: mask bit 47, both brain bits, the flags cleared, the stance 2,
// placed by angles 2 and 3, turned to angle 4 by brain and tracker, and
// moved by numbers 5 to 8.
void sub_000ADC30_gen() {
    CommandFrame f(0x000ADC30);
    RowArgs n;
    if (f.row("oaaaxxxx", n) && character_found(f, n[1], n.text[1])) {
        const uint32_t a = n[1];
        f.helper(sub_000C6150, {a, kLadderBit});
        switch_brain_bits(a, kBrainHeld, true);
        switch_brain_bits(a, kBrainOnLadder, true);
        const uint32_t brain = rd32(a + kBrain);
        f.method(sub_00053BC0, brain, f.next_ra(), {});
        switch_actor_flags(f, a, 0);
        hold_character(f, a, true);
        place_on_ladder(f, a, n[2], n[3]);
        f.method(sub_00053E00, brain, f.next_ra(), {n[4]});
        f.method(sub_000C28B0, a + actors::actor::kCombatTracker, f.next_ra(), {n[4]});
        f.helper(sub_000C5EC0, {a, n[5], n[6], n[7], n[8], 0, kMoveParameter});
    }
    f.done(0);
}

// (state) 1: character: off the ladder, the stance 6, the turn released.
void sub_000ADFC0_gen() {
    CommandFrame f(0x000ADFC0);
    RowArgs n;
    if (f.row("o", n) && character_found(f, n[1], n.text[1])) {
        let_go(f, n[1]);
        stance_free(f, n[1]);
        turn_released(f, n[1]);
    }
    f.done(0);
}

// (state) 1: character A, 2: object B: A's action kept alive, message 51
// from B with 2.0, off the ladder, the turn released, the stance 6, then
// A's reaction.
void sub_000ADE70() {
    CommandFrame f(0x000ADE70);
    RowArgs n;
    if (f.row("oo", n) && character_found(f, n[1], n.text[1])) {
        if (n[2] == 0) {
            f.no_object(n.text[2]);
            f.done(0);
            return;
        }
        const uint32_t a = n[1];
        f.method(sub_000C26D0, a + actors::actor::kCombatTracker, f.next_ra(), {});
        f.helper(sub_000C5F20, {a, n[2], kTwo});
        let_go(f, a);
        turn_released(f, a);
        stance_free(f, a);
        vavodo_vcall_args(a, kReactSlot, f.next_ra(), {kReactTime, kReactKind});
    }
    f.done(0);
}
