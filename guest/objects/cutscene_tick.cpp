// The cutscene tick and its drivers: every world step the playing players'
// elapsed time grows and the tick walks each scene's event list from its
// current event (waits consume time, cues start sounds, an audio flush waits
// for the sound system, other types go to the image's handlers, the end
// record ends the scene), stepping the scene by the time that passed.
#include "guest/objects/cutscene_layout.h"
#include "runtime/vavodo.h"

using namespace cutscene;

namespace {

const uint32_t kJumpTable = 0x0001B710;     // nine case addresses, types 0x100..0x108
const uint32_t kHandlerTable = 0x001701A8;  // 41 x {type, handler}
const uint32_t kHandlers = 41;
const uint32_t kCueFormat = 0x001702F4;
const uint32_t kZero = 0x0018AC58;
const uint32_t kAudioFlush = 0x006B2D40;    // u8
const uint32_t kCueBytes = 128;

// The five case addresses the jump table holds.
const uint32_t kCaseWait = 0x0001B5BC;
const uint32_t kCaseNamedCue = 0x0001B627;
const uint32_t kCaseAudioFlush = 0x0001B657;
const uint32_t kCaseHandler = 0x0001B66F;
const uint32_t kCaseEnd = 0x0001B6A6;

void advance(uint32_t o) {
    const uint32_t rec = rd32(o + kCurrentEvent);
    wr32(o + kCurrentEvent, rec + rd16(rec + kEventSize));
}

}  // namespace

// (dt): adds dt to every playing player's elapsed time and ticks it; pops 0.
void sub_0001BBD0() {
    const uint32_t dt = vavodo_arg(0);
    for (uint32_t k = 0; k < kPlayers; k++) {
        const uint32_t o = object(k);
        if (rd32(o + kState) != kPlaying) continue;
        wrf(o + kElapsed, rdf(o + kElapsed) + vavodo_argf(0));
        g_ecx = o;
        vavodo_call_args(sub_0001B580, 0x0001BBD1, {dt});
    }
    vavodo_ret();
}

// ecx the cinematic object; (dt): walks the event list; pops 4. The frame:
// 0x8C bytes of locals (the 128-byte cue text at +0x14 after the two saves),
// then esi and ebx; bl holds the audio-flush flag, and the wait records
// overwrite the dt argument with their overshoot.
void sub_0001B580_gen() {
    const uint32_t o = g_ecx;
    if (rd32(o + kCurrentEvent) == 0) {
        g_eax = 0;
        vavodo_ret(4);
        return;
    }
    const uint32_t dt_slot = g_esp + 4;
    const uint32_t mark = g_esp;
    g_esp -= 0x8C;
    vavodo_push32(g_esi);
    vavodo_push32(g_ebx);
    const uint32_t buffer = g_esp + 0x14;
    bool step = true;
    g_ebx &= ~0xFFu;  // the audio-flush flag

    for (;;) {
        const uint32_t rec = rd32(o + kCurrentEvent);
        if (rd16(rec + kEventSize) == 0) {
            // A record of size 0 would keep the walk on it for ever: it ends
            // the list like the end record.
            mk_dbg("[CINE] event of size 0 at %08X\n", rec);
            g_ecx = o;
            vavodo_call(sub_000199C0, 0x0001B585);
            step = false;
            break;
        }
        const uint32_t type = rd16(rec + kEventType);
        const uint32_t target = type - 0x100 <= 8 ? rd32(kJumpTable + 4 * (type - 0x100)) : kCaseHandler;
        if (target == kCaseWait) {
            const float wait = rdf(rec + kEventPayload), clock = rdf(o + kWaitClock);
            const float d = wait - clock;
            const double s = static_cast<double>(clock) + static_cast<double>(rdf(dt_slot));
            wrf(o + kWaitClock, vavodo_f32(s));
            if (s < static_cast<double>(wait)) break;
            const double over = s - static_cast<double>(wait);
            wrf(o + kWaitClock, 0.0f);
            if (over != static_cast<double>(rdf(kZero))) {
                g_ecx = o;
                vavodo_call_args(sub_00019FF0, 0x0001B581, {vavodo_bits(d)});
                wrf(dt_slot, vavodo_f32(over));
            }
            advance(o);
        } else if (target == kCaseNamedCue) {
            // The cue text is level data as long as its record: formatted
            // bounded, so a long one is cut instead of running over the frame.
            vavodo_call_cdecl(sub_0010128D, 0x0001B582, {buffer, kCueBytes, kCueFormat, rec + kEventPayload});
            wr8(buffer + kCueBytes - 1, 0);
            vavodo_call_cdecl(sub_000C3B60, 0x0001B583, {buffer});
            advance(o);
        } else if (target == kCaseAudioFlush) {
            g_ebx = (g_ebx & ~0xFFu) | 1;
            wr8(kAudioFlush, 1);
            advance(o);
        } else if (target == kCaseHandler) {
            for (uint32_t i = 0; i < kHandlers; i++) {
                if (rd32(kHandlerTable + 8 * i) != type) continue;
                const uint32_t after = g_esp;
                vavodo_push32(rec);
                g_ecx = o;
                vavodo_icall(rd32(kHandlerTable + 8 * i + 4), 0x0001B584);
                g_esp = after;
                break;
            }
            advance(o);
        } else if (target == kCaseEnd) {
            g_ecx = o;
            vavodo_call(sub_000199C0, 0x0001B585);
            step = false;
            break;
        } else {
            // Another address in the image's table: the walk goes on there.
            vavodo_ijump(target);
            return;
        }
    }

    const bool flush = (g_ebx & 0xFF) != 0;
    g_ebx = vavodo_pop32();
    if (flush) {
        vavodo_call(sub_000E9100, 0x0001B586);
        if ((g_eax & 0xFF) == 0) {
            vavodo_call(sub_000E34F0, 0x0001B587);
            for (;;) {
                vavodo_call(sub_000E9100, 0x0001B588);
                if (g_eax & 0xFF) {
                    vavodo_call(sub_000E35F0, 0x0001B589);
                    break;
                }
                vavodo_call(sub_000E47D0, 0x0001B58A);
                vavodo_call(sub_000C4090, 0x0001B58B);
            }
        }
        vavodo_call(sub_000C3560, 0x0001B58C);
    }
    if (step) {
        g_ecx = o;
        vavodo_call_args(sub_00019FF0, 0x0001B58D, {rd32(dt_slot)});
    }
    g_esi = vavodo_pop32();
    g_esp = mark;
    vavodo_ret(4);
}

// (asset): ends the first playing player showing the asset, continuing in
// the end routine (which returns to this routine's caller) with eax the
// player's state word's address and edx the asset; else eax 0x1E5D90, ecx 4.
void sub_0001B540() {
    const uint32_t asset = vavodo_arg(0);
    for (uint32_t k = 0; k < kPlayers; k++) {
        const uint32_t o = object(k);
        if (rd32(o + kAsset) == asset && rd32(o + kState) == kPlaying) {
            g_eax = o + kState;
            g_edx = asset;
            g_ecx = o;
            vavodo_jump(sub_000199C0);
            return;
        }
    }
    g_eax = kObjectsEnd + kState;
    g_ecx = kPlayers;
    g_edx = asset;
    vavodo_ret();
}
