// The effect commands: stopping an effect by its handle, the player's seven
// weapon-effect slots, the effect started at a point, the hero point
// record, one global flag, and effects or objects attached to a character
// at a numbered point and stopped again. Every one takes the state and
// answers in eax the number of values pushed. Handles go to scripts as the
// unsigned value's number.
#include "guest/script_commands/frame_words.h"
#include "guest/spawning/game_object.h"

using namespace script;
using namespace script_commands;

namespace {

const uint32_t kModelNode = 0x3D0, kAttachmentCount = 0x174;
const uint32_t kEffectMatrix = 0x2C0, kEffectType = 0x304, kEntryEffect = 0x0C;
const uint32_t kAttachSlot = 0xC4;
const uint32_t g_angle_scale = 0x0043B9E8;
const uint32_t g_effect_hold_flag = 0x004382E8;
// Added to a negative 32-bit integer to read it as unsigned.
const uint32_t kTwoTo32 = 0x00170628;

bool has(uint32_t o, uint32_t bit) { return (rd32(o + game_object::kClassFlags) & bit) != 0; }

// A handle pushed as the number of its unsigned value.
void push_handle(CommandFrame& f, uint32_t handle) {
    double v = static_cast<double>(static_cast<int32_t>(handle));
    if (static_cast<int32_t>(handle) < 0) v += static_cast<double>(rdf(kTwoTo32));
    f.push_number(vavodo_f32(v));
}

uint32_t player() { return rd32(g_player_character); }

// An identity matrix made in the frame and copied to the effect's, then
// `thing` attached at `point` (-1: the character's own attachment call).
void attach(CommandFrame& f, uint32_t character, uint32_t thing, int32_t point) {
    const uint32_t mark = g_esp;
    const uint32_t matrix = vavodo_locals(64, 16);
    g_ecx = matrix;
    vavodo_call(sub_0001FED0, f.next_ra());
    for (uint32_t k = 0; k < 64; k += 4) wr32(thing + kEffectMatrix + k, rd32(matrix + k));
    vavodo_locals_release(mark);
    if (point == -1) f.method(sub_00086030, character, f.next_ra(), {thing, 0});
    else vavodo_vcall_args(character, kAttachSlot, f.next_ra(), {thing, static_cast<uint32_t>(point)});
}

}  // namespace

// (state) 1: handle, 2: flag (equal form): the effect with that handle
// stopped, let finish when the flag is set.
void sub_000B28B0() {
    CommandFrame f(0x000B28B0);
    RowArgs a;
    if (f.row("ie", a)) vavodo_call_cdecl(sub_0008E1B0, f.next_ra(), {a[1], a[2]});
    f.done(0);
}

// (state) 1: object, 2: slot, 3: effect type, 4: attachment: the effect
// started in the player's slot; any other object starts nothing.
void sub_000B2930_gen() {
    CommandFrame f(0x000B2930);
    RowArgs a;
    if (f.row("oiii", a) && a[1] == player() && a[1] != 0)
        vavodo_call_cdecl(sub_0009BEA0, f.next_ra(), {a[2], a[3], a[4]});
    f.done(0);
}

// (state) 1: object, 2: slot, 3: optional flag (equal form, 1 when absent
// or no number): the player's slot emptied. Fewer than two arguments return
// at once without a report.
void sub_000B29F0() {
    CommandFrame f(0x000B29F0);
    const uint32_t n = f.height();
    if (n >= 2) {
        const uint32_t o = f.lookup(f.arg_text(1), f.next_ra());
        if (o != 0 && o == player()) {
            uint32_t flag = 1;
            if (n >= 3 && f.type_ok(kTagNumber, 3)) flag = f.arg_flag_equal(3);
            const int32_t slot = f.arg_int(2);
            vavodo_call_cdecl(sub_000987F0, f.next_ra(), {static_cast<uint32_t>(slot), flag});
        }
    }
    f.done(0);
}

// (state) 1: object, 2: slot: the player's handle in that slot pushed (0
// for any other object, a failed check or more than two arguments); fewer
// than two arguments push nothing and report nothing.
void sub_000B2AD0() {
    CommandFrame f(0x000B2AD0);
    const uint32_t n = f.height();
    if (n < 2) {
        f.done(0);
        return;
    }
    uint32_t value = 0;
    if (n == 2 && f.type_ok(kTagString, 1) && f.type_ok(kTagNumber, 2)) {
        const uint32_t o = f.lookup(f.arg_text(1), f.next_ra());
        if (o != 0 && o == player()) {
            const int32_t slot = f.arg_int(2);
            vavodo_call_cdecl(sub_00098840, f.next_ra(), {static_cast<uint32_t>(slot)});
            value = g_eax;
        }
    }
    push_handle(f, value);
    f.done(1);
}

// (state) 1: flag (equal form): the effect hold byte = the flag.
void sub_000B2B80() {
    CommandFrame f(0x000B2B80);
    RowArgs a;
    if (f.row("e", a)) wr8(g_effect_hold_flag, static_cast<uint8_t>(a[1]));
    f.done(0);
}

// (state) 1: effect type, 2-4: position, 5-7: angles (times the angle
// scale): the effect started there; its handle pushed, 0 after a failed
// check or a refused start.
void sub_000B2BE0() {
    CommandFrame f(0x000B2BE0);
    RowArgs a;
    uint32_t handle = 0;
    if (f.checks(7, {kTagNumber, kTagNumber, kTagNumber, kTagNumber, kTagNumber, kTagNumber, kTagNumber})) {
        f.read_row("ixxx", a);
        const double scale = static_cast<double>(rdf(g_angle_scale));
        uint32_t angle[3];
        for (uint32_t k = 0; k < 3; k++) angle[k] = vavodo_bits(vavodo_f32(static_cast<double>(f.arg_float(5 + k)) * scale));
        const FrameVec4 position(a[2], a[3], a[4], vavodo_bits(1.0f));
        const FrameVec4 angles(angle[0], angle[1], angle[2], vavodo_bits(1.0f));
        vavodo_call_cdecl(sub_0008E470, f.next_ra(), {a[1], position.at, angles.at, vavodo_bits(-1.0f)});
        handle = g_eax;
    }
    push_handle(f, handle);
    f.done(1);
}

// (state) 1: int, 2-4: position, 5: number: the hero point record written.
void sub_000B2D80() {
    CommandFrame f(0x000B2D80);
    RowArgs a;
    if (f.row("ixxxx", a)) {
        const FrameVec4 point(a[2], a[3], a[4], vavodo_bits(1.0f));
        vavodo_call_cdecl(sub_00098D10, f.next_ra(), {a[1], point.at, a[5]});
    }
    f.done(0);
}

// (state) three arguments: 1: character, 2: point, 3: effect type: a new
// effect at the character attached there; four or more: 1: character, 2:
// point, 3: number (unused), 4: object: the object moved to the character
// and attached there. Point -1 is the character's own attachment. A
// character without the attachable bit or an object that is no effect
// object is left alone; fewer than three arguments do nothing quietly.
void sub_000B2E70() {
    CommandFrame f(0x000B2E70);
    const uint32_t n = f.height();
    if (n >= 4) {
        if (!(f.type_ok(kTagString, 1) && f.type_ok(kTagNumber, 2) && f.type_ok(kTagNumber, 3) && f.type_ok(kTagString, 4))) {
            f.done(0);
            return;
        }
        const int32_t point = f.arg_int(2);
        const uint32_t name = f.arg_text(1);
        const uint32_t character = f.lookup(name, f.next_ra());
        if (character == 0) {
            f.no_object(name);
        } else if (has(character, game_object::class_flag::kCharacterBase)) {
            const uint32_t thing_name = f.arg_text(4);
            const uint32_t thing = f.lookup(thing_name, f.next_ra());
            if (thing == 0) {
                f.no_object(thing_name);
            } else if (has(thing, game_object::class_flag::kEffectObject)) {
                f.method(sub_000181C0, thing, f.next_ra(), {character + game_object::kPosition});
                attach(f, character, thing, point);
            }
        }
    } else if (n == 3) {
        RowArgs a;
        if (f.row("oii", a)) {
            if (a[1] == 0) {
                f.no_object(a.text[1]);
            } else if (has(a[1], game_object::class_flag::kCharacterBase)) {
                const FrameVec4 still(0, 0, 0, vavodo_bits(1.0f));
                vavodo_call_cdecl(sub_0008E470, f.next_ra(),
                                  {a[3], a[1] + game_object::kPosition, still.at, vavodo_bits(-1.0f)});
                const uint32_t handle = g_eax;
                uint32_t entry = 0;
                if (handle != 0) {
                    vavodo_call_cdecl(sub_0008E190, f.next_ra(), {handle});
                    entry = g_eax;
                }
                const uint32_t thing = entry != 0 ? rd32(entry + kEntryEffect) : 0;
                if (thing != 0) attach(f, a[1], thing, static_cast<int32_t>(a[2]));
            }
        }
    }
    f.done(0);
}

// (state) 1: character, 2: effect type, 3: flag (equal form): the first
// attached effect object of that type stopped, let finish when the flag is
// set.
void sub_000B30F0() {
    CommandFrame f(0x000B30F0);
    RowArgs a;
    if (f.row("oie", a) && f.found("o", a) && has(a[1], game_object::class_flag::kCharacterBase)) {
        const uint32_t node = rd32(a[1] + kModelNode);
        const int32_t count = static_cast<int32_t>(rd32(node + kAttachmentCount));
        for (int32_t i = 0; i < count; i++) {
            const uint32_t pair = f.method(sub_000261B0, node, f.next_ra(), {static_cast<uint32_t>(i)});
            const uint32_t thing = rd32(pair);
            if (!has(thing, game_object::class_flag::kEffectObject) || rd32(thing + kEffectType) != a[2]) continue;
            vavodo_call_cdecl(sub_0008E210, f.next_ra(), {thing, a[3]});
            break;
        }
    }
    f.done(0);
}
