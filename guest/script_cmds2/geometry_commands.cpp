// The geometry queries and the arena rectangle: the direction an object
// faces, its position (a character's brain record may stand in), the
// cosine of the angle at one point between two others, and the rectangle
// four corner objects span. The position and cosine queries push their
// values also when a check fails. A name that names no object skips the
// body with one line.
#include "guest/script_commands/command_frame.h"
#include "runtime/guest_math.h"

using namespace script;
using namespace script_commands;

namespace {

const uint32_t kHeadingOffsetA = 0x0018AC34, kHeadingOffsetB = 0x0017A9A4;
const uint32_t kShortest = 0x0017AAC0;  // a double
const uint32_t kMinStart = 0x00170768, kMaxStart = 0x0017AAC8;
const uint32_t kPointConstructor = 0x000F08E0;
const uint32_t kArena = 0x0043B94C;
const uint32_t kOne = 0x3F800000, kFive = 0x40A00000;
const uint32_t kVector = 16;

void push_three(CommandFrame& f, float x, float y, float z) {
    f.push_number(x);
    f.push_number(y);
    f.push_number(z);
    f.done(3);
}

void put_point(uint32_t at, uint32_t x, uint32_t y, uint32_t z) {
    wr32(at, x);
    wr32(at + 4, y);
    wr32(at + 8, z);
    wr32(at + 12, kOne);
}

}  // namespace

// (state) 1: object: cos a, sin a, 0.0 for a = its heading + the image's
// offset.
void sub_000AC9B0() {
    CommandFrame f(0x000AC9B0);
    RowArgs a;
    if (f.row("o", a) && f.found("o", a)) {
        const double angle = static_cast<double>(rdf(a[1] + 0xE8)) +
                             static_cast<double>(rdf(kHeadingOffsetA)) * static_cast<double>(rdf(kHeadingOffsetB));
        push_three(f, vavodo_f32(rc_cos(angle)), vavodo_f32(rc_sin(angle)), 0.0f);
        return;
    }
    f.done(0);
}

// (state) 1: object: its position, or for a character with a brain the
// brain record's +0xE8, +0xEC, +0xF0; three zeros when a check fails.
void sub_000AE4F0() {
    CommandFrame f(0x000AE4F0);
    RowArgs a;
    if (f.row("o", a) && f.found("o", a)) {
        uint32_t p = a[1] + 0xF0;
        const uint32_t brain = rd32(a[1] + 0x494);
        if ((rd32(a[1] + 0x124) & 0x200) != 0 && brain != 0) p = brain + 0xE8;
        push_three(f, rdf(p), rdf(p + 4), rdf(p + 8));
        return;
    }
    push_three(f, 0.0f, 0.0f, 0.0f);
}

// (state) 1-9: points P, Q, R: the cosine of the angle QPR, 1.0 when R is
// too close to P; 0.0 when a check fails.
void sub_000AE280() {
    CommandFrame f(0x000AE280);
    RowArgs a;
    float r = 0.0f;
    if (f.row("xxxxxxxxx", a)) {
        const uint32_t mark = g_esp;
        const uint32_t p = vavodo_locals(5 * kVector, 16);
        const uint32_t q = p + kVector, rr = q + kVector, u = rr + kVector, v = u + kVector;
        put_point(p, a[1], a[2], a[3]);
        put_point(q, a[4], a[5], a[6]);
        put_point(rr, a[7], a[8], a[9]);
        f.method(sub_0001BC10, q, f.next_ra(), {u, p});
        f.method(sub_0001BC10, rr, f.next_ra(), {v, p});
        g_ecx = v;
        vavodo_call(sub_0001CC10, f.next_ra());
        const double length = vavodo_fpop();
        if (length > rdd(kShortest)) {
            vavodo_call_args(sub_000FF0C2, f.next_ra(), {u, u});
            vavodo_call_args(sub_000FF0C2, f.next_ra(), {v, v});
            vavodo_call_cdecl(sub_0001D800, f.next_ra(), {u, v});
            r = vavodo_f32(vavodo_fpop());
        } else {
            r = 1.0f;
        }
        vavodo_locals_release(mark);
    }
    f.push_number(r);
    f.done(1);
}

// (state) 1: any string, 2-5: corner objects: the arena rectangle (bounds
// in x and y from the image's start values, the spans, 5.0 and the first
// corner's height).
void sub_000AE830() {
    CommandFrame f(0x000AE830);
    RowArgs a;
    if (f.row("ttttt", a)) {
        uint32_t corner[4];
        for (uint32_t k = 0; k < 4; k++) {
            corner[k] = f.lookup(a.text[k + 2], f.next_ra());
            if (corner[k] == 0) {
                f.no_object(a.text[k + 2]);
                f.done(0);
                return;
            }
        }
        const uint32_t mark = g_esp;
        const uint32_t points = vavodo_locals(4 * kVector, 16);
        vavodo_call_args(sub_000174A0, f.next_ra(), {points, kVector, 4, kPointConstructor});
        for (uint32_t k = 0; k < 4; k++) {
            for (uint32_t w = 0; w < kVector; w += 4) wr32(points + kVector * k + w, rd32(corner[k] + 0xF0 + w));
        }
        float min_x = rdf(kMinStart), min_y = rdf(kMinStart);
        float max_x = rdf(kMaxStart), max_y = rdf(kMaxStart);
        for (uint32_t k = 0; k < 4; k++) {
            const float x = rdf(points + kVector * k), y = rdf(points + kVector * k + 4);
            if (x < min_x) min_x = x;
            if (x > max_x) max_x = x;
            if (y < min_y) min_y = y;
            if (y > max_y) max_y = y;
        }
        const uint32_t first_z = rd32(points + 8);
        vavodo_locals_release(mark);
        wr32(kArena + 0, vavodo_bits(min_x));
        wr32(kArena + 4, vavodo_bits(min_y));
        wr32(kArena + 8, vavodo_bits(max_x));
        wr32(kArena + 12, vavodo_bits(max_y));
        wr32(kArena + 16, vavodo_bits(vavodo_f32(static_cast<double>(max_x) - static_cast<double>(min_x))));
        wr32(kArena + 20, vavodo_bits(vavodo_f32(static_cast<double>(max_y) - static_cast<double>(min_y))));
        wr32(kArena + 24, kFive);
        wr32(kArena + 28, first_z);
    }
    f.done(0);
}
