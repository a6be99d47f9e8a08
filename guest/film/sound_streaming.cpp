// The film's sound streaming into its looping buffer: the ready check with
// its underrun recovery, lock and commit, the start of playback, pause and
// resume, switching a track on and off, the silence fill and the stable
// cursor read.
#include "guest/film/sound_track_layout.h"
#include "runtime/vavodo.h"

using namespace film;
using namespace film::sound_track;

namespace {

constexpr uint32_t kCursorDrift = 1023, kHeadroom = 1024, kRestartMs = 50;
// The library and the hardware end the waits of a start and of a stop; a
// wait that outlasts this is given up (logged) as if it had ended.
constexpr uint32_t kWaitBoundMs = 1000;

uint32_t now_ms(uint32_t ra) {
    vavodo_call(sub_001482B0, ra);
    return g_eax;
}

uint32_t field(uint32_t t, uint32_t offset) { return rd32(t + offset); }

// a - b modulo the buffer size, by one addition when it borrows.
uint32_t ahead(uint32_t a, uint32_t b, uint32_t size) { return a >= b ? a - b : a - b + size; }

void start_playback(uint32_t t, uint32_t ra) { on_buffer(sub_00148850, t, ra, {}); }

// The buffer's cursors read stably into the two words at `play`, `write`.
void stable_cursors(uint32_t t, uint32_t play, uint32_t write, uint32_t ra) {
    const uint32_t saved = g_esi;
    g_esi = field(t, kBuffer);
    vavodo_call_cdecl(sub_001485C0, ra, {play, write});
    g_esi = saved;
}

// Two chunks of silence from the last write cursor; writing resumes after them.
void underrun_recovery(uint32_t t, uint32_t ra) {
    const uint32_t two = 2 * field(t, kChunk), from = field(t, kWriteCursor), size = field(t, kSize);
    on_buffer(sub_00148510, t, ra, {from, two});
    wr32(t + kRefill, 1);
    uint32_t position = from + two;
    if (position >= size) position -= size;
    wr32(t + kWritePos, position);
}

}  // namespace

// esi sound buffer; (play cursor out, write cursor out): a pair read twice
// in a row that moved less than 1024 bytes; the caller pops.
void sub_001485C0() {
    const uint32_t buffer = g_esi, play_out = vavodo_arg(0), write_out = vavodo_arg(1);
    const uint32_t mark = g_esp;
    const uint32_t pairs = vavodo_locals(16, 4);
    for (;;) {
        vavodo_call_args(sub_0012A095, 0x001485C1, {buffer, pairs, pairs + 4});
        vavodo_call_args(sub_0012A095, 0x001485C2, {buffer, pairs + 8, pairs + 12});
        vavodo_call_args(sub_0012A095, 0x001485C3, {buffer, pairs + 8, pairs + 12});
        if (rd32(pairs + 8) - rd32(pairs) <= kCursorDrift && rd32(pairs + 12) - rd32(pairs + 4) <= kCursorDrift)
            break;
    }
    wr32(play_out, rd32(pairs + 8));
    wr32(write_out, rd32(pairs + 12));
    vavodo_locals_release(mark);
    vavodo_ret();
}

// esi track + 120; (offset, bytes): silence over that region of the
// buffer; the caller pops.
void sub_00148510() {
    const uint32_t t = g_esi - kFromBuffer, offset = vavodo_arg(0), bytes = vavodo_arg(1);
    vavodo_call_args(sub_0012A0D1, 0x00148511,
                     {field(t, kBuffer), offset, bytes, t + kFirstAddress, t + kFirstSize, t + kSecondAddress,
                      t + kSecondSize, 0});
    const uint8_t silence = field(t, kBits) == 16 ? 0 : 0x80;
    vavodo_fill(field(t, kFirstAddress), silence, field(t, kFirstSize));
    if (field(t, kSecondAddress) != 0) vavodo_fill(field(t, kSecondAddress), silence, field(t, kSecondSize));
    vavodo_call_args(sub_00128C8D, 0x00148512,
                     {field(t, kBuffer), field(t, kFirstAddress), field(t, kFirstSize), field(t, kSecondAddress),
                      field(t, kSecondSize)});
    vavodo_ret();
}

// esi track + 120: plays the buffer looping and waits until its play cursor
// lies in the first chunk, playing it again when it has not moved in 50 ms.
void sub_00148850() {
    const uint32_t t = g_esi - kFromBuffer, buffer = field(t, kBuffer);
    const uint32_t mark = g_esp;
    const uint32_t reference = vavodo_locals(8, 4);
    vavodo_call_args(sub_00129FB1, 0x00148851, {buffer, 0, 0, 1});
    wr32(t + kPlaying, 1);
    wr32(t + kPaused, 0);
    const uint32_t begun = now_ms(0x00148852);
    uint32_t t0 = begun;
    stable_cursors(t, reference, reference + 4, 0x00148853);
    bool moved = false;
    for (;;) {
        stable_cursors(t, t + kPlayCursor, t + kWriteCursor, 0x00148854);
        if (field(t, kPlayCursor) != rd32(reference)) moved = true;
        if (field(t, kPlayCursor) <= field(t, kChunk)) break;
        const uint32_t now = now_ms(0x00148855);
        if (now - begun > kWaitBoundMs) {
            VAVODO_LOG_ONCE("[FILM] sound track %08X: playback start waited past 1000 ms\n", t);
            break;
        }
        if (!moved && now - t0 > kRestartMs) {
            vavodo_call_args(sub_00129FB1, 0x00148856, {buffer, 0, 0, 1});
            wr32(t + kPaused, 0);
            t0 = now_ms(0x00148857);
            stable_cursors(t, reference, reference + 4, 0x00148858);
        }
    }
    wr32(t + kCheckTime, now_ms(0x00148859));
    vavodo_locals_release(mark);
    vavodo_ret();
}

// Slot 0 (track): eax 1 when the player may lock and write +168 bytes;
// pops 4.
void sub_00148630() {
    const uint32_t t = vavodo_arg(0);
    if (field(t, kPaused) != 0 || field(t, kOn) == 0) {
        g_eax = 0;
        vavodo_ret(4);
        return;
    }
    if (field(t, kPlaying) == 0) {  // the pre-fill
        g_eax = 1;
        vavodo_ret(4);
        return;
    }
    const uint32_t mark = g_esp;
    const uint32_t cursors = vavodo_locals(8, 4);
    stable_cursors(t, cursors, cursors + 4, 0x00148631);
    const uint32_t p = rd32(cursors), w = rd32(cursors + 4);
    vavodo_locals_release(mark);
    const uint32_t size = field(t, kSize);
    const uint32_t aw = ahead(w, field(t, kWriteCursor), size), ap = ahead(p, field(t, kPlayCursor), size);
    const uint32_t gap = ap - aw, distance = static_cast<int32_t>(gap) < 0 ? 0u - gap : gap;
    if (distance > size / 2) {  // cursors read while they jumped
        g_eax = 0;
        vavodo_ret(4);
        return;
    }
    wr32(t + kWriteCursor, w);
    wr32(t + kPlayCursor, p);
    const uint32_t now = now_ms(0x00148632);
    const uint32_t since = now - field(t, kCheckTime);
    wr32(t + kCheckTime, now);
    if (since >= field(t, kGapLimit)) underrun_recovery(t, 0x00148633);
    // One recovery for a full buffer: the cursors are not read again, so a
    // second would find the same free space.
    for (bool recovered = false;;) {
        const uint32_t free = ahead(p, field(t, kWritePos), size);
        const uint32_t usable = free < kHeadroom ? 0 : (free & ~3u) - kHeadroom;
        if (!(usable >= field(t, kChunk) || (field(t, kOffered) != 0 && usable != 0))) break;
        if (usable < field(t, kThreshold)) {
            wr32(t + kOffered, usable);
            g_eax = 1;
            vavodo_ret(4);
            return;
        }
        if (recovered) {
            VAVODO_LOG_ONCE("[FILM] sound track %08X: still underrun after a recovery\n", t);
            break;
        }
        underrun_recovery(t, 0x00148634);
        recovered = true;
    }
    g_eax = 0;
    vavodo_ret(4);
}

// Slot 1 (track, region address out, region size out): eax 1 when the first
// region is not empty; pops 12.
void sub_001487C0() {
    const uint32_t t = vavodo_arg(0), address_out = vavodo_arg(1), size_out = vavodo_arg(2);
    wr32(t + kFirstAddress, 0);
    wr32(t + kFirstSize, 0);
    vavodo_call_args(sub_0012A0D1, 0x001487C1,
                     {field(t, kBuffer), field(t, kWritePos), field(t, kOffered), t + kFirstAddress,
                      t + kFirstSize, t + kSecondAddress, t + kSecondSize, 0});
    wr32(address_out, field(t, kFirstAddress));
    wr32(size_out, field(t, kFirstSize));
    g_eax = field(t, kFirstAddress) != 0 && field(t, kFirstSize) != 0 ? 1 : 0;
    vavodo_ret(12);
}

// Slot 2 (track, bytes written): eax 1; pops 8.
void sub_00148900() {
    const uint32_t t = vavodo_arg(0);
    uint32_t n = vavodo_arg(1);
    if (n > field(t, kOffered)) {  // more than offered would pass the play cursor
        VAVODO_LOG_ONCE("[FILM] sound track %08X: commit of %u bytes cut to the %u offered\n", t, n,
                        field(t, kOffered));
        n = field(t, kOffered);
    }
    uint32_t position = field(t, kWritePos) + n;
    if (position >= field(t, kSize)) position -= field(t, kSize);
    wr32(t + kWritePos, position);
    wr32(t + kOffered, field(t, kOffered) - n);
    vavodo_call_args(sub_00128C8D, 0x00148901,
                     {field(t, kBuffer), field(t, kFirstAddress), field(t, kFirstSize), field(t, kSecondAddress),
                      field(t, kSecondSize)});
    wr32(t + kFirstAddress, 0);
    if (field(t, kPlaying) == 0 && field(t, kOffered) == 0 && field(t, kPaused) == 0)
        start_playback(t, 0x00148902);
    g_eax = 1;
    vavodo_ret(8);
}

// Slot 5 (track, pause flag): eax the new paused flag; pops 8.
void sub_00148B70() {
    const uint32_t t = vavodo_arg(0);
    if (vavodo_arg(1) == 0) {
        if (field(t, kPlaying) != 0 || field(t, kOffered) == 0) start_playback(t, 0x00148B71);
        wr32(t + kPaused, 0);
        g_eax = 0;
    } else {
        if (field(t, kPlaying) != 0) vavodo_call_args(sub_00129FF9, 0x00148B72, {field(t, kBuffer)});
        wr32(t + kPaused, 1);
        g_eax = 1;
    }
    vavodo_ret(8);
}

// Slot 6 (track, on flag): eax the new on flag; pops 8.
void sub_00148AD0() {
    const uint32_t t = vavodo_arg(0);
    if (vavodo_arg(1) != 0) {
        if (field(t, kOn) == 0) {
            wr32(t + kPlaying, 0);
            wr32(t + kOn, 1);
            wr32(t + kWritePos, 0);
            wr32(t + kOffered, field(t, kPrefill));
        }
        g_eax = 1;
        vavodo_ret(8);
        return;
    }
    if (field(t, kOn) != 0) {
        const uint32_t buffer = field(t, kBuffer);
        vavodo_call_args(sub_00129FF9, 0x00148AD1, {buffer});
        const uint32_t mark = g_esp;
        const uint32_t status = vavodo_locals(4, 4);
        const uint32_t begun = now_ms(0x00148AD2);
        for (;;) {
            wr32(status, 0);
            vavodo_call_args(sub_0012A079, 0x00148AD3, {buffer, status});
            if (rd32(status) == 0) break;
            if (now_ms(0x00148AD4) - begun > kWaitBoundMs) {
                VAVODO_LOG_ONCE("[FILM] sound track %08X: stop waited past 1000 ms\n", t);
                break;
            }
        }
        vavodo_locals_release(mark);
        vavodo_call_args(sub_0012A0B5, 0x00148AD5, {buffer, 0});
        on_buffer(sub_00148510, t, 0x00148AD6, {0, field(t, kSize)});
        wr32(t + kOn, 0);
    }
    g_eax = 0;
    vavodo_ret(8);
}
