// Control of a stream: its six event slots (schedule, cancel, dispatch),
// stop (now, at a due time, once drained), flush, pause and resume, a format
// change and giving the hardware voices back. Completions reach the game
// only at IRQL 0: a flush entered higher leaves them to events 1 and 2.
#include "guest/dsound/dsound_globals.h"
#include "guest/dsound/irql_guard.h"
#include "guest/dsound/stream_fields.h"
#include "guest/dsound/voice_writes.h"
#include "runtime/vavodo.h"

using namespace dsound;

namespace {

const uint32_t kStopRelease = 0x2;
const uint32_t kEventImmediate = 1;

bool failed(uint32_t status) { return static_cast<int32_t>(status) < 0; }

void cancel_all(uint32_t stream, uint32_t return_address) {
    for (uint32_t kind = 0; kind < kStreamEventKinds; kind++) stream_cancel(stream, kind, return_address);
}

// The stop routine of the voice: `wait` 0 schedules the stopping poll, 1
// waits for the stop.
void voices_off(uint32_t stream, uint32_t wait, uint32_t return_address) {
    stream_call(sub_0012E7DC, stream, return_address, {wait});
}

uint32_t apply_pause(uint32_t stream, uint32_t bits, uint32_t return_address) {
    return stream_call(sub_0012DB5A, stream, return_address, {bits});
}

// The container bits of the control word for a format, or -1 to keep them.
int container_bits(uint32_t tag, uint32_t bits) {
    if (tag == kBlockFormatTag) return 2;
    if (tag != 1) return -1;
    switch (bits) {
    case 8: return 0;
    case 16: return 1;
    case 32: return 3;
    default: return -1;
    }
}

}  // namespace

// Schedule event `kind`; ecx stream, (kind, time low, time high, parameter).
// eax = 1 when queued.
void sub_0012FF24() {
    const uint32_t stream = g_ecx, slot = stream_event(stream, vavodo_arg(0));
    wr32(slot + kEventSlotDue, vavodo_arg(1));
    wr32(slot + kEventSlotDue + 4, vavodo_arg(2));
    wr32(slot + kEventSlotParameter, vavodo_arg(3));
    g_ecx = rd32(stream + kVoiceManager);
    vavodo_call_args(sub_0012CDFE, 0x0012FF25, {slot});
    vavodo_ret(16);
}

// Cancel event `kind`; ecx stream, (kind).
void sub_0012FF53() {
    const uint32_t stream = g_ecx;
    g_ecx = rd32(stream + kVoiceManager);
    vavodo_call_args(sub_0012CC21, 0x0012FF54, {stream_event(stream, vavodo_arg(0))});
    vavodo_ret(4);
}

// Event dispatcher; ecx stream, (kind, parameter). eax = the work's result.
void sub_001306EF() {
    const uint32_t stream = g_ecx, kind = vavodo_arg(0), parameter = vavodo_arg(1);
    const struct {
        vavodo_fn routine;
        bool with_parameter;
    } actions[] = {
        {sub_0012DB00, false}, {sub_0012FEE4, false}, {sub_00130133, false},
        {sub_00130322, false}, {sub_0012FB7E, true},  {sub_00130661, true},
    };
    if (kind < kStreamEventKinds) {
        if (actions[kind].with_parameter)
            stream_call(actions[kind].routine, stream, 0x001306F0, {parameter});
        else
            stream_call(actions[kind].routine, stream, 0x001306F1);
    }
    vavodo_ret(8);
}

// Stop now; ecx stream, (stop flags: 0x2 envelope release). The flush
// follows as event 3 once the voice has stopped. eax = 0.
void sub_0012FB7E() {
    const uint32_t stream = g_ecx, stop = vavodo_arg(0);
    const IrqlGuard g = raise_irql(0x0012FB7F);
    if (stream_running(stream)) {
        cancel_all(stream, 0x0012FB80);
        if (stop & kStopRelease)
            stream_call(sub_0012DA7C, stream, 0x0012FB81);
        else
            voices_off(stream, 0, 0x0012FB82);
        stream_schedule(stream, 3, 0, 0, 0, 0x0012FB83);
    }
    lower_irql(g, 0x0012FB84);
    g_eax = 0;
    vavodo_ret(4);
}

// Stop at a due time; ecx stream, (time low, time high, stop flags). eax = 1
// when queued; no time, or one already past, stops now (eax = 0).
void sub_00130018() {
    const uint32_t stream = g_ecx, low = vavodo_arg(0), high = vavodo_arg(1), stop = vavodo_arg(2);
    if (low != 0 || high != 0) {
        const uint32_t queued = stream_schedule(stream, 4, low, high, stop, 0x00130019);
        if (queued != 0) {
            g_eax = queued;
            return vavodo_ret(12);
        }
    }
    stream_call(sub_0012FB7E, stream, 0x0013001A, {stop});
    vavodo_ret(12);
}

// Stop once the queued data has played; ecx stream. Nothing queued stops
// now. eax = 0.
void sub_0013015B() {
    const uint32_t stream = g_ecx;
    if (!list_empty(stream + kStreamPending) || rd32(stream + kStreamInFlight) != 0) {
        set_voice_flags(stream, voice_flags(stream) | kFlagStopWhenDrained);
        g_eax = 0;
        return vavodo_ret();
    }
    stream_call(sub_00130018, stream, 0x0013015C, {0, 0, 1});
    vavodo_ret();
}

// Stop a drained stream; ecx stream.
void sub_0012FC31() {
    const uint32_t stream = g_ecx;
    voices_off(stream, 0, 0x0012FC32);
    wr32(stream + kStreamCurrent, 0);
    if (rd32(stream_settings(stream) + kSettingsKind) & kKindGiveBack) stream_schedule(stream, 1, 0, 0, 0, 0x0012FC33);
    vavodo_ret();
}

// Flush; ecx stream: both lists retired and every pending packet completed
// as flushed, the voices turned off. Entered at IRQL 0 the completions are
// delivered (and the voices given back when the settings say so) at once,
// else through events 2 (and 1). eax = 0.
void sub_0013024F() {
    const uint32_t stream = g_ecx;
    const uint8_t entry_irql = rd8(g_fs_base + 0x24);
    if (!holds_hardware_voices(stream)) {
        g_eax = 0;
        return vavodo_ret();
    }
    const IrqlGuard g = raise_irql(0x00130250);
    cancel_all(stream, 0x00130251);
    stream_call(sub_0013018A, stream, 0x00130252, {0, kPacketFlushed});
    stream_call(sub_0013018A, stream, 0x00130253, {1, kPacketFlushed});
    wr32(stream + kStreamCurrent, 0);
    voices_off(stream, 0, 0x00130254);
    lower_irql(g, 0x00130255);
    while ((voice_flags(stream) & (kFlagHeld | kFlagStopping)) == (kFlagHeld | kFlagStopping))
        stream_call(sub_0012DB00, stream, 0x00130256);
    stream_call(sub_001300BD, stream, 0x00130257, {stream + kStreamPending, kPacketFlushed});
    const bool passive = entry_irql == 0;
    if (rd32(stream_settings(stream) + kSettingsKind) & kKindGiveBack) {
        if (passive) {
            stream_call(sub_0012FEE4, stream, 0x00130258);
            stream_call(sub_00130133, stream, 0x00130259);
            g_eax = 0;
            return vavodo_ret();
        }
        stream_schedule(stream, 1, 0, 0, 0, 0x0013025A);
    }
    if (passive)
        stream_call(sub_00130133, stream, 0x0013025B);
    else
        stream_schedule(stream, 2, 0, 0, 0, 0x0013025C);
    g_eax = 0;
    vavodo_ret();
}

// Flush unless the voice is started or stopping (event 3); ecx stream.
void sub_00130322() {
    const uint32_t stream = g_ecx;
    if (!(voice_flags(stream) & (kFlagStarted | kFlagStopping))) stream_call(sub_0013024F, stream, 0x00130323);
    vavodo_ret();
}

// Pause; ecx stream, (mode: 0 resume, 1 pause, 2 counted pause, 3 hold the
// packets while not running). eax = the pause bits' status, 0x80004005 for
// another mode.
void sub_00130661() {
    const uint32_t stream = g_ecx, mode = vavodo_arg(0);
    const uint16_t f = voice_flags(stream);
    uint32_t result = 0;
    switch (mode) {
    case 0:
        if (f & kFlagServiceHeld) {
            set_voice_flags(stream, voice_flags(stream) & ~kFlagServiceHeld);
            stream_call(sub_00130330, stream, 0x00130662);
        }
        result = apply_pause(stream, voice_flags(stream) & ~0x0044u, 0x00130663);
        break;
    case 1: result = apply_pause(stream, (f & 0xFFBB) | 0x0004, 0x00130664); break;
    case 2: result = apply_pause(stream, (f & 0xFFBB) | kFlagGroupPause, 0x00130665); break;
    case 3:
        if (!stream_running(stream)) {
            set_voice_flags(stream, f | kFlagServiceHeld);
            result = 0;
        } else {
            result = apply_pause(stream, f & 0xFFBB, 0x00130666);
        }
        break;
    default: result = kStatusFail; break;
    }
    g_eax = result;
    vavodo_ret(4);
}

// A changed format; ecx stream: a stream holding voices is flushed, gives
// them back when it needs another count, and is programmed again. The
// control word takes the container, the channel count and the stereo bit.
// eax = 0 or the failure of a step.
void sub_001304A5() {
    const uint32_t stream = g_ecx, settings = stream_settings(stream);
    bool again = false;
    if (holds_hardware_voices(stream)) {
        stream_call(sub_0013024F, stream, 0x001304A6);
        const uint32_t channels = rd8(settings + kSettingsChannels);
        if (((channels - 1) >> 1) + 1 != hardware_voice_count(stream)) stream_call(sub_0012FEE4, stream, 0x001304A7);
        again = true;
    }
    const uint32_t hr = stream_call(sub_0012D2B9, stream, 0x001304A8);
    if (failed(hr)) return vavodo_ret();
    const uint32_t channels = rd8(settings + kSettingsChannels);
    uint32_t control = rd32(stream + kStreamControl);
    const int container = container_bits(rd16(settings + kSettingsTag), rd8(settings + kSettingsBits));
    if (container >= 0) control = (control & ~0x30000u) | (static_cast<uint32_t>(container) << 16);
    control = (control & ~(0x1Fu << 18)) | (((channels - 1) & 0x1F) << 18);
    control = (control & ~(1u << 23)) | (channels > 1 ? 1u << 23 : 0);
    wr32(stream + kStreamControl, control);
    if (again) {
        stream_call(sub_0012E389, stream, 0x001304A9);
        return vavodo_ret();
    }
    g_eax = hr;
    vavodo_ret();
}

// Give the hardware voices back; ecx stream: turned off (waiting for the
// stop), the immediate events cancelled, the voices freed.
void sub_0012FEE4() {
    const uint32_t stream = g_ecx;
    voices_off(stream, 1, 0x0012FEE5);
    for (uint32_t kind = 0; kind < kStreamEventKinds; kind++)
        if (rd32(stream_event(stream, kind) + kEventSlotFlags) & kEventImmediate) stream_cancel(stream, kind, 0x0012FEE6);
    set_voice_flags(stream, voice_flags(stream) & 0x0111);
    stream_call(sub_0012D3CC, stream, 0x0012FEE7);
    vavodo_ret();
}
