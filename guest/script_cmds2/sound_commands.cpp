// The sound, music and stream commands: a sound stopped or tested by its
// handle, the engine settings, music by name (with a message to an object),
// the five-argument sound, the positional sound in its three forms and the
// named stream. Handles go to scripts and back as raw float bits. Every
// one takes the state and answers in eax the number of values pushed.
#include <cstring>

#include "guest/script/report_texts.h"
#include "guest/script_commands/frame_words.h"

using namespace script;
using namespace script_commands;

namespace {

const uint32_t kMusicCountFormat = 0x0017AAF0;
const uint32_t kNoStreamFormat = 0x0017ABA4, kStreamStatusFormat = 0x0017AB90;
const uint32_t kMessageBytes = 128;
const uint32_t kMusicMessage = 40;
const uint32_t kStreamBusy = 0x006B73E8, kStreamHeld = 0x006B2D40;
const int32_t kOwnSound = 2386;  // played through its own variant

}  // namespace

// (state) 1: handle: the sound stopped.
void sub_000B3200() {
    CommandFrame f(0x000B3200);
    RowArgs a;
    if (f.row("x", a)) vavodo_call_cdecl(sub_000C36E0, f.next_ra(), {a[1]});
    f.done(0);
}

// (state) 1: handle: 1 while that sound is live, else 0, pushed (0 after a
// failed check).
void sub_000B3250() {
    CommandFrame f(0x000B3250);
    RowArgs a;
    uint32_t live = 0;
    if (f.row("x", a)) {
        vavodo_call_cdecl(sub_000C36F0, f.next_ra(), {a[1]});
        live = g_eax & 0xFF;
    }
    f.push_integer(static_cast<int32_t>(live));
    f.done(1);
}

// (state) 1: int, 2: number: handed to the sound engine.
void sub_000B33D0() {
    CommandFrame f(0x000B33D0);
    RowArgs a;
    if (f.row("ix", a)) vavodo_call_cdecl(sub_000C3580, f.next_ra(), {a[1], a[2]});
    f.done(0);
}

// (state) 1, 2: numbers: the engine setting of the pair.
void sub_000B3450() {
    CommandFrame f(0x000B3450);
    RowArgs a;
    if (f.row("xx", a)) vavodo_call_cdecl(sub_000EA550, f.next_ra(), {a[1], a[2]});
    f.done(0);
}

// (state) 1: number: the engine's play parameter.
void sub_000B34C0() {
    CommandFrame f(0x000B34C0);
    RowArgs a;
    if (f.row("x", a)) vavodo_call_cdecl(sub_000EA5C0, f.next_ra(), {a[1]});
    f.done(0);
}

// (state) 1: name, 2: a, 3: b, 4: c, optional 5: object: the music started
// (mode 1 for a = 0, else 2; flag b != 0); a named object first gets
// message 40. Other counts report with the music format.
void sub_000B3510() {
    CommandFrame f(0x000B3510);
    const uint32_t n = f.height();
    if (n != 4 && n != 5) {
        // Formatted bounded, as a failed check's message is.
        const uint32_t format_ra = f.next_ra(), report_ra = f.next_ra();
        report_check(kMusicCountFormat, "i", {n}, 0, format_ra, report_ra);
        f.done(0);
        return;
    }
    const uint32_t other = n == 5 && f.tag(5) == kTagString ? f.arg_text(5) : 0;
    if (f.type_ok(kTagString, 1) && f.type_ok(kTagNumber, 2) && f.type_ok(kTagNumber, 3) && f.type_ok(kTagNumber, 4)) {
        RowArgs a;
        f.read_row("tiii", a);
        const uint32_t o = other != 0 ? f.lookup(other, f.next_ra()) : 0;
        if (o != 0) f.method(sub_000C7100, g_message_queue, f.next_ra(), {o, kMusicMessage});
        vavodo_call_cdecl(sub_000C31C0, f.next_ra(), {a[1], a[2] == 0 ? 1u : 2u, a[3] != 0 ? 1u : 0u, a[4]});
    }
    f.done(0);
}

// (state) 1, 2: ints, 3, 4: numbers, 5: flag: the five-argument sound.
void sub_000B3660() {
    CommandFrame f(0x000B3660);
    RowArgs a;
    if (f.row("iixxf", a)) vavodo_call_cdecl(sub_000C3930, f.next_ra(), {a[1], a[2], a[3], a[4], a[5]});
    f.done(0);
}

// (state) eight: 1: id, 2-4: position, 5: a, 6: c, 7, 8: the range b is
// drawn from; six: the same without the range (b 0.0); three: 1: object,
// 2: id, 3: a, at the object's position (b 0.0, c -1.0). The sound's
// handle pushed as its bits; nil for another count, a failed check or a
// name that names nothing (nothing played).
void sub_000B3760() {
    CommandFrame f(0x000B3760);
    const uint32_t n = f.height();
    uint32_t id = 0, a = 0, b = vavodo_bits(0.0f), c = vavodo_bits(-1.0f);
    uint32_t p[4] = {0, 0, 0, vavodo_bits(1.0f)};
    bool play = false;
    if (n == 8 || n == 6) {
        play = true;
        for (uint32_t k = 1; k <= n && play; k++) play = f.type_ok(kTagNumber, k);
        if (play) {
            RowArgs r;
            f.read_row(n == 8 ? "ixxxxxxx" : "ixxxxx", r);
            id = r[1];
            for (uint32_t k = 0; k < 3; k++) p[k] = r[2 + k];
            a = r[5];
            c = r[6];
            if (n == 8) {
                vavodo_call(sub_000F8980, f.next_ra());
                const double t = vavodo_fpop();
                float lo, hi;
                std::memcpy(&lo, &r.word[7], 4);
                std::memcpy(&hi, &r.word[8], 4);
                b = vavodo_bits(vavodo_f32(static_cast<double>(lo) + (static_cast<double>(hi) - static_cast<double>(lo)) * t));
            }
        }
    } else if (n == 3) {
        RowArgs r;
        if (f.row("oix", r)) {
            if (r[1] == 0) {
                f.no_object(r.text[1]);
            } else {
                play = true;
                id = r[2];
                a = r[3];
                for (uint32_t k = 0; k < 4; k++) p[k] = rd32(r[1] + 0xF0 + 4 * k);
            }
        }
    }
    if (!play) {
        f.push_nil();
        f.done(1);
        return;
    }
    if (static_cast<int32_t>(id) == kOwnSound)
        vavodo_call_cdecl(sub_000C3BF0, f.next_ra(), {id, a, b, p[0], p[1], p[2], p[3], c, 0});
    else
        vavodo_call_cdecl(sub_000C3B90, f.next_ra(), {id, a, b, p[0], p[1], p[2], p[3], c, 0, 0});
    push_bits(f, g_eax);
    f.done(1);
}

// (state) 1: name, 2-4: position, 5: number, 6, 7: flags, 8: target name
// (any value), 9: int: the named stream played at the position; without a
// stream player two debug lines say why; nothing while the stream bytes
// hold it back. Flag 7 also notes the name for the projectiles.
void sub_000B3F30() {
    CommandFrame f(0x000B3F30);
    bool ok = f.count_ok(9) && f.type_ok(kTagString, 1);
    for (uint32_t k = 2; k <= 7 && ok; k++) ok = f.type_ok(kTagNumber, k);
    if (!ok || !f.type_ok(kTagNumber, 9)) {
        f.done(0);
        return;
    }
    const uint32_t name = f.arg_text(1);
    vavodo_call_cdecl(sub_000C3A70, f.next_ra(), {});
    if ((g_eax & 0xFF) == 0) {
        const uint32_t mark = g_esp;
        const uint32_t buffer = vavodo_locals(kMessageBytes, 4);
        wr8(buffer, 0);
        vavodo_call_cdecl(sub_000C3A80, f.next_ra(), {buffer});
        report_print(kNoStreamFormat, "s", {name}, f.next_ra());
        report_print(kStreamStatusFormat, "s", {buffer}, f.next_ra());
        vavodo_locals_release(mark);
        f.done(0);
        return;
    }
    if (rd8(kStreamBusy) != 0 || rd8(kStreamHeld) != 0) {
        f.done(0);
        return;
    }
    RowArgs r;
    f.read_row("txxxxff", r);
    {
        const FrameVec4 position(r[2], r[3], r[4], vavodo_bits(1.0f));
        const uint32_t target_name = f.arg_text(8);
        const uint32_t target = target_name != 0 ? f.lookup(target_name, f.next_ra()) : 0;
        const uint32_t last = static_cast<uint32_t>(f.arg_int(9));
        vavodo_call_cdecl(sub_000C3AC0, f.next_ra(), {name, position.at, r[5], r[6], r[7], target, last});
    }
    if (r[7] != 0) vavodo_call_cdecl(sub_000DBB50, f.next_ra(), {name});
    f.done(0);
}
