// The actor control commands: a character's input and virtual methods, the
// script's hold over a character (taken with a timed move toward another
// object, given back), the turn message's rates, an area's activation, the
// kill award and the turn toward the brain's target. Every one answers eax
// 0. A name that names no object, or an actor without the brain the command
// works on, skips the body with one line, unless the command tests its
// object itself.
#include "guest/actors/brain_layout.h"
#include "guest/actors/message_pool.h"
#include "guest/script_cmds2/actor_hold.h"
#include "guest/spawning/game_object.h"

using namespace script;
using namespace script_commands;

namespace {

const uint32_t kInput = 0x3D8, kTurnLink = 0x164;
const uint32_t kTurnKind = 22, kTurnRate = 0x38, kTurnAcceleration = 0x34;
const uint32_t kReactSlot = 0xA8, kReactTime = 10000, kReactKind = 6;
// Brain mask bits: the two holds, the one both set, the one let go sets.
const uint32_t kHoldBit = 46, kLadderHoldBit = 48, kHeldBit = 47, kFreeBit = 36;
const uint32_t kWrap = 0x0043B984, kHeadingScale = 0x0043B97C;

bool is(uint32_t o, uint32_t bits) { return (rd32(o + game_object::kClassFlags) & bits) != 0; }

// The row's object, or the frame's line and false.
bool object_found(CommandFrame& f, const RowArgs& a, uint32_t k) {
    if (a[k] != 0) return true;
    f.no_object(a.text[k]);
    return false;
}

// A's brain, or the frame's line and 0.
uint32_t brain_found(CommandFrame& f, uint32_t a, uint32_t text) {
    const uint32_t b = rd32(a + kBrain);
    if (b == 0) f.no_brain(text);
    return b;
}

// The character reacts to a script: the virtual method with (10000, 6).
void react(CommandFrame& f, uint32_t a) {
    vavodo_vcall_args(a, kReactSlot, f.next_ra(), {kReactTime, kReactKind});
}

// (state) 1: name, 2: character, 3: target, 4-6: numbers, 7: int: the
// character held by the script with brain mask bit `hold` and 47, its
// flags cleared, its stance 2, and sent to the target over number 5's time
// with notify parameter int 7.
void take_control(uint32_t handler, uint32_t hold) {
    CommandFrame f(handler);
    RowArgs a;
    if (f.row("oooxxxi", a) && object_found(f, a, 2) && object_found(f, a, 3)) {
        const uint32_t actor = a[2];
        const uint32_t brain = brain_found(f, actor, a.text[2]);
        if (brain != 0) {
            f.helper(sub_000C6150, {actor, hold});
            f.helper(sub_000C6150, {actor, kHeldBit});
            switch_brain_bits(actor, kBrainHeld, true);
            f.method(sub_00053BC0, brain, f.next_ra(), {});
            switch_actor_flags(f, actor, 0);
            hold_character(f, actor, true);
            f.helper(sub_000C5E90, {actor, a[3], a[5], 0, a[7]});
        }
    }
    f.done(0);
}

}  // namespace

// (state) 1: object: an entity that is a character gets input 1; every
// entity reacts through its virtual method.
void sub_000AED80() {
    CommandFrame f(0x000AED80);
    RowArgs a;
    if (f.row("o", a) && object_found(f, a, 1) && is(a[1], game_object::class_flag::kEntity)) {
        if (is(a[1], game_object::class_flag::kCharacter)) f.method(sub_00053090, a[1] + kInput, f.next_ra(), {1});
        react(f, a[1]);
    }
    f.done(0);
}

// (state) 1: object: a character's method with 1; nothing for no object.
void sub_000AEFF0() {
    CommandFrame f(0x000AEFF0);
    RowArgs a;
    if (f.row("o", a) && a[1] != 0 && is(a[1], game_object::class_flag::kCharacter))
        f.method(sub_000816A0, a[1], f.next_ra(), {1});
    f.done(0);
}

// (state) 1: object: a character's method.
void sub_000AF4B0() {
    CommandFrame f(0x000AF4B0);
    RowArgs a;
    if (f.row("o", a) && object_found(f, a, 1) && is(a[1], game_object::class_flag::kCharacter))
        f.method(sub_00082180, a[1], f.next_ra(), {});
    f.done(0);
}

void sub_000AF050() { take_control(0x000AF050, kHoldBit); }
void sub_000AF220() { take_control(0x000AF220, kLadderHoldBit); }

// (state) 1: character: the hold given back: mask bit 46 cleared, 36 set,
// the flags set again, the stance 6. Bits 47 and 48 and the tracker's
// messages stay.
void sub_000AF3F0() {
    CommandFrame f(0x000AF3F0);
    RowArgs a;
    if (f.row("o", a) && object_found(f, a, 1) && brain_found(f, a[1], a.text[1]) != 0) {
        f.helper(sub_000C6170, {a[1], kHoldBit});
        f.helper(sub_000C6150, {a[1], kFreeBit});
        switch_brain_bits(a[1], kBrainHeld, false);
        switch_actor_flags(f, a[1], 1);
        hold_character(f, a[1], false);
    }
    f.done(0);
}

// (state) 1: actor, 2: rate, 3: acceleration: the turn message in the
// actor's turn link takes both; nothing for another kind or none.
void sub_000B0310_gen() {
    CommandFrame f(0x000B0310);
    RowArgs a;
    if (f.row("oxx", a) && object_found(f, a, 1) && is(a[1], game_object::class_flag::kActor)) {
        const uint32_t m = rd32(a[1] + kTurnLink);
        if (m != 0 && (rd32(m + actors::record::kFlags) & actors::record::kKindMask) == kTurnKind) {
            wr32(m + kTurnRate, a[2]);
            wr32(m + kTurnAcceleration, a[3]);
        }
    }
    f.done(0);
}

// (state) 1: area, 2: flag (read before the lookup): handed to the
// characters inside an area.
void sub_000B0410_gen() {
    CommandFrame f(0x000B0410);
    RowArgs a;
    if (f.row("of", a) && object_found(f, a, 1) && is(a[1], game_object::class_flag::kShape))
        f.method(sub_00097260, a[1], f.next_ra(), {a[2]});
    f.done(0);
}

// (state) 1: character: its kill credit and experience awarded.
void sub_000B0610() {
    CommandFrame f(0x000B0610);
    RowArgs a;
    if (f.row("o", a) && object_found(f, a, 1) && is(a[1], game_object::class_flag::kCharacter))
        vavodo_call_cdecl(sub_00099D40, f.next_ra(), {a[1]});
    f.done(0);
}

// (state) 1: actor, 2: heading offset (read only when the brain has an
// order target): the brain turned to the heading toward the target plus
// the offset, then the tracker's turn engaged.
void sub_000B0700() {
    CommandFrame f(0x000B0700);
    if (f.checks(2, {kTagString, kTagNumber})) {
        const uint32_t name = f.arg_text(1);
        const uint32_t actor = f.lookup(name, f.next_ra());
        const uint32_t brain = actor != 0 ? brain_found(f, actor, name) : 0;
        if (actor == 0) f.no_object(name);
        const uint32_t target = brain != 0 ? rd32(brain + actors::brain::kTarget) : 0;
        if (target != 0) {
            g_eax = target + 0xF0;
            g_ecx = actor + 0xF0;
            vavodo_call(sub_000826D0, f.next_ra());
            double angle = vavodo_fpop();
            const double wrap = static_cast<double>(rdf(kWrap));
            if (angle > wrap) angle -= wrap;
            if (angle < static_cast<double>(rdf(kFlagFalse))) angle += wrap;
            const float heading = vavodo_f32(angle * static_cast<double>(rdf(kHeadingScale)));
            const float turn = vavodo_f32(static_cast<double>(heading) + static_cast<double>(f.arg_float(2)));
            f.helper(sub_000C6260, {actor, vavodo_bits(turn)});
            f.helper(sub_000C62A0, {actor});
        }
    }
    f.done(0);
}
