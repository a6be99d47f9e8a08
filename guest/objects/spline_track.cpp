// Clearing and starting the keyed tracks the cutscene players own, the rebase
// of a record's offset field and the set-up of a cast member's walk
// controller. None of them writes the track's value except the clear to an
// orientation: owners set the start value themselves.
#include "guest/objects/spline_track.h"
#include "runtime/vavodo.h"

using namespace spline_track;

namespace {

// Zeroes +0x00..+0x2B; the value's fourth word stays.
void clear_head(uint32_t track) {
    vavodo_fill(track, 0, 0x2C);
}

// remaining = count - 1, from 0, to the first key, reported 0, time 0.
void start(uint32_t track, uint32_t table, uint32_t keys) {
    wr16(track + kRemaining, static_cast<uint16_t>(rd16(table + kTableCount) - 1));
    wr32(track + kFrom, 0);
    wr32(track + kTo, keys);
    wr32(track + kReported, 0);
    wr32(track + kTime, 0);
}

}  // namespace

// Clear. ecx track; eax = ecx = 0.
void sub_0001CA50() {
    clear_head(g_ecx);
    g_eax = 0;
    g_ecx = 0;
    vavodo_ret();
}

// Filler bytes before the clear fall into it.
void sub_0001CA4E() {
    vavodo_jump(sub_0001CA50);
}

// Clear to the game's initial orientation, which sub_000F8380 writes into
// a 16-byte local below the saved esi and edi.
void sub_0001CCC0() {
    const uint32_t track = g_ecx, mark = g_esp;
    clear_head(track);
    g_esp -= 16;
    const uint32_t local = g_esp;
    vavodo_push32(g_esi);
    vavodo_push32(g_edi);
    g_ecx = local;
    vavodo_call(sub_000F8380, 0x0001CCDB);
    g_edi = vavodo_pop32();
    g_esi = vavodo_pop32();
    for (uint32_t i = 0; i < 16; i += 4) wr32(track + kValue + i, rd32(local + i));
    g_esp = mark;
    vavodo_ret();
}

// Start without a kind. ecx track; (table, keys); eax 0; pops 8.
void sub_0001CA60() {
    start(g_ecx, vavodo_arg(0), vavodo_arg(1));
    g_eax = 0;
    vavodo_ret(8);
}

// Start with a kind. ecx track; (kind, table, keys); eax 0; pops 12.
void sub_0001CB20() {
    const uint32_t track = g_ecx;
    wr16(track + kKind, static_cast<uint16_t>(vavodo_arg(0)));
    start(track, vavodo_arg(1), vavodo_arg(2));
    g_eax = 0;
    vavodo_ret(12);
}

// Start a spline track. ecx track; (kind, table, keys); pops 12. Sums the
// key durations (32-byte stride whatever the kind) and, for kind 5, builds
// the arc-length table, or falls back to kind 3 when the track has none.
void sub_0001CA90() {
    const uint32_t track = g_ecx, table = vavodo_arg(1), keys = vavodo_arg(2);
    const uint16_t kind = static_cast<uint16_t>(vavodo_arg(0));
    const uint16_t count = rd16(table + kTableCount);
    const int16_t remaining = static_cast<int16_t>(count - 1);
    wr16(track + kKind, kind);
    wr16(track + kRemaining, static_cast<uint16_t>(remaining));
    wr32(track + kFrom, 0);
    wr32(track + kTo, keys);
    wr32(track + kReported, 0);
    wr32(track + kTime, 0);
    wr32(track + kTotal, 0);
    if (count != 0) {
        for (int32_t i = 0; i <= remaining; i++) {
            const float duration = rdf(keys + kPathKeyStride * static_cast<uint32_t>(i) + kKeyDuration);
            wrf(track + kTotal, rdf(track + kTotal) + duration);
        }
    }
    if (kind == 5) {
        const uint32_t arc = rd32(track + kArcTable);
        if (arc == 0) {
            wr16(track + kKind, 3);
        } else {
            g_ecx = arc;
            vavodo_call(sub_0001BCD0, 0x0001CA91);
            g_ecx = arc;
            vavodo_call_args(sub_0001BD00, 0x0001CA92,
                             {static_cast<uint32_t>(static_cast<int32_t>(remaining)), keys, 100});
        }
    }
    vavodo_ret(12);
}

// Rebase: the word at +0x0C gains the record's own address. ecx = the new
// word; eax kept.
void sub_0001C420() {
    const uint32_t word = rd32(g_ecx + 0x0C) + g_ecx;
    wr32(g_ecx + 0x0C, word);
    g_ecx = word;
    vavodo_ret();
}

// Walk controller set-up. ecx controller; (object); eax = object; pops 4.
void sub_0001C490() {
    const uint32_t controller = g_ecx, object = vavodo_arg(0);
    wr32(controller + 0x00, 0);      // target heading
    wr32(controller + 0x04, 0);      // current heading
    wr8(controller + 0x08, 0);       // turning
    wrf(controller + 0x0C, 270.0f);  // turn rate
    wr32(controller + 0x30, object);
    wr8(controller + 0x34, 0);       // walking
    g_eax = object;
    vavodo_ret(4);
}

// The filler byte before the set-up falls into it.
void sub_0001C48F() {
    vavodo_jump(sub_0001C490);
}
