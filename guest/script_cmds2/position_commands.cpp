// The position, distance and heading commands: a unit vector from three
// numbers, the distance and heading between two named objects, the
// farthest of four and the nearest of eight objects from a reference, the
// player moved onto an object, and a pooled object started at a point.
// The distances and the nearest push their defaults also when a check
// fails. A name that names no object skips the body with one line, unless
// the command tests its objects itself.
#include "guest/script_commands/command_frame.h"

using namespace script;
using namespace script_commands;

namespace {

const uint32_t kHeadingUnit = 0x0043B97C;
const uint32_t kOne = 0x3F800000;
const uint32_t kVector = 16;
const float kNearestStart = 100000.0f;

uint32_t position(uint32_t o) { return o + 0xF0; }

}  // namespace

// (state) 1-3: numbers: (x, y, z) made unit length unless all three equal
// the no-number value; x, y, z pushed.
void sub_000AF500() {
    CommandFrame f(0x000AF500);
    if (f.checks(3, {kTagNumber, kTagNumber, kTagNumber})) {
        const float z = f.arg_float(3), y = f.arg_float(2), x = f.arg_float(1);
        const uint32_t mark = g_esp;
        const uint32_t v = vavodo_locals(kVector, 16);
        wr32(v, vavodo_bits(x));
        wr32(v + 4, vavodo_bits(y));
        wr32(v + 8, vavodo_bits(z));
        wr32(v + 12, kOne);
        const double k = static_cast<double>(rdf(kFlagFalse));
        if (!(x == k && y == k && z == k)) vavodo_call_args(sub_000FF0C2, f.next_ra(), {v, v});
        const float ux = rdf(v), uy = rdf(v + 4), uz = rdf(v + 8);
        vavodo_locals_release(mark);
        f.push_number(ux);
        f.push_number(uy);
        f.push_number(uz);
        f.done(3);
        return;
    }
    f.done(0);
}

// (state) 1, 2: objects: the distance between their positions; 0.0 when a
// check fails or a name names nothing.
void sub_000B0010() {
    CommandFrame f(0x000B0010);
    RowArgs a;
    float d = 0.0f;
    if (f.row("oo", a) && f.found("oo", a)) {
        vavodo_call_cdecl(sub_00061FB0, f.next_ra(), {position(a[1]), position(a[2])});
        d = vavodo_f32(vavodo_fpop());
    }
    f.push_number(d);
    f.done(1);
}

// (state) 1, 2: objects: the length of object 2's position minus object
// 1's; -1.0 when a check fails or a name names nothing.
void sub_000B0560() {
    CommandFrame f(0x000B0560);
    RowArgs a;
    float d = -1.0f;
    if (f.row("oo", a) && f.found("oo", a)) {
        const uint32_t mark = g_esp;
        const uint32_t v = vavodo_locals(kVector, 16);
        f.method(sub_0001BC10, position(a[2]), f.next_ra(), {v, position(a[1])});
        g_ecx = v;
        vavodo_call(sub_0001CC10, f.next_ra());
        d = vavodo_f32(vavodo_fpop());
        vavodo_locals_release(mark);
    }
    f.push_number(d);
    f.done(1);
}

// (state) 1, 2: objects: the heading from object 1 to object 2 in the
// heading unit.
void sub_000B07E0() {
    CommandFrame f(0x000B07E0);
    RowArgs a;
    if (f.row("oo", a) && f.found("oo", a)) {
        const float dx = rdf(a[2] + 0xF0) - rdf(a[1] + 0xF0);
        const float dy = rdf(a[2] + 0xF4) - rdf(a[1] + 0xF4);
        vavodo_call_cdecl(sub_000189F0, f.next_ra(), {vavodo_bits(-dx), vavodo_bits(dy)});
        const double angle = vavodo_fpop();
        f.push_number(vavodo_f32(angle * static_cast<double>(rdf(kHeadingUnit))));
        f.done(1);
        return;
    }
    f.done(0);
}

// (state) 1: reference object, 2-5: candidate names (any tag): the
// position of the candidate farthest from the reference, the reference's
// own when none is farther; zeros without a reference. Missing candidates
// take no part.
void sub_000AF6C0() {
    CommandFrame f(0x000AF6C0);
    if (f.checks(5, {kTagString})) {
        const uint32_t r = f.lookup(f.arg_text(1), f.next_ra());
        if (r == 0) {
            f.push_number(0.0f);
            f.push_number(0.0f);
            f.push_number(0.0f);
            f.done(3);
            return;
        }
        float best_x = rdf(r + 0xF0), best_y = rdf(r + 0xF4), best_z = rdf(r + 0xF8);
        double best = 0.0;
        for (uint32_t k = 2; k <= 5; k++) {
            const uint32_t text = f.arg_text(k);
            if (text == 0) continue;
            const uint32_t o = f.lookup(text, f.next_ra());
            if (o == 0) continue;
            vavodo_call_cdecl(sub_0001BC50, f.next_ra(), {position(o), position(r)});
            const double d = vavodo_fpop();
            if (d > best) {
                best = d;
                best_x = rdf(o + 0xF0);
                best_y = rdf(o + 0xF4);
                best_z = rdf(o + 0xF8);
            }
        }
        f.push_number(best_x);
        f.push_number(best_y);
        f.push_number(best_z);
        f.done(3);
        return;
    }
    f.done(0);
}

// (state) 1: reference object, 2-9: candidate objects: the number of the
// nearest candidate within 100000 and its position; -1.0 and zeros when
// none is nearer, a check fails or the reference names nothing. A missing
// candidate takes no part (one line).
void sub_000B00A0() {
    CommandFrame f(0x000B00A0);
    float best_x = 0.0f, best_y = 0.0f, best_z = 0.0f;
    int32_t best_index = -1;
    const std::initializer_list<int32_t> names = {kTagString, kTagString, kTagString, kTagString, kTagString,
                                                  kTagString, kTagString, kTagString, kTagString};
    if (f.checks(9, names)) {
        const uint32_t text = f.arg_text(1);
        const uint32_t r = f.lookup(text, f.next_ra());
        if (r == 0) {
            f.no_object(text);
        } else {
            const uint32_t mark = g_esp;
            const uint32_t mine = vavodo_locals(2 * kVector, 16), theirs = mine + kVector;
            for (uint32_t w = 0; w < kVector; w += 4) wr32(mine + w, rd32(position(r) + w));
            double best = static_cast<double>(kNearestStart);
            for (uint32_t k = 2; k <= 9; k++) {
                const uint32_t name = f.arg_text(k);
                const uint32_t o = f.lookup(name, f.next_ra());
                if (o == 0) {
                    f.no_object(name);
                    continue;
                }
                for (uint32_t w = 0; w < kVector; w += 4) wr32(theirs + w, rd32(position(o) + w));
                vavodo_call_cdecl(sub_00061FB0, f.next_ra(), {mine, theirs});
                const double d = vavodo_fpop();
                if (d < best) {
                    best = d;
                    best_index = static_cast<int32_t>(k);
                    best_x = rdf(theirs);
                    best_y = rdf(theirs + 4);
                    best_z = rdf(theirs + 8);
                }
            }
            vavodo_locals_release(mark);
        }
    }
    f.push_integer(best_index);
    f.push_number(best_x);
    f.push_number(best_y);
    f.push_number(best_z);
    f.done(4);
}

// (state) 1: object: the player set onto its position, told the position
// and turned to its heading, in that order.
void sub_000AF840() {
    CommandFrame f(0x000AF840);
    RowArgs a;
    if (f.row("o", a) && f.found("o", a)) {
        const uint32_t o = a[1], player = rd32(g_player_character);
        vavodo_vcall_args(player, 0x28, f.next_ra(), {rd32(o + 0xF0), rd32(o + 0xF4), rd32(o + 0xF8)});
        vavodo_vcall_args(player, 0x64, f.next_ra(), {position(o)});
        vavodo_vcall_args(player, 0xD4, f.next_ra(), {rd32(o + 0xE8)});
    }
    f.done(0);
}

// (state) 1-3: numbers: one pooled object started at (x, y, z).
void sub_000AFC80() {
    CommandFrame f(0x000AFC80);
    RowArgs a;
    if (f.row("xxx", a)) {
        const uint32_t mark = g_esp;
        const uint32_t v = vavodo_locals(kVector, 16);
        wr32(v, a[1]);
        wr32(v + 4, a[2]);
        wr32(v + 8, a[3]);
        wr32(v + 12, kOne);
        vavodo_call_cdecl(sub_0008D600, f.next_ra(), {v});
        vavodo_locals_release(mark);
    }
    f.done(0);
}
