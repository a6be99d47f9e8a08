// Stop, pause and the requests at a due time of a buffer, its six event
// slots (schedule, cancel, dispatch), giving hardware voices back when a
// buffer no longer needs them, a format change, and the notifier that
// reports a voice's end.
#include "guest/dsound/buffer_fields.h"
#include "guest/dsound/dsound_globals.h"
#include "guest/dsound/irql_guard.h"
#include "guest/dsound/voice_writes.h"
#include "runtime/vavodo.h"

using namespace dsound;

namespace {

// Event slots: 32 bytes each from +0x90; flags, parameter, due time.
const uint32_t kEvents = 0x90, kEventBytes = 32, kEventKinds = 6, kEventFlags = 0x08, kEventParameter = 0x14,
               kEventDue = 0x18;
const uint32_t kEventImmediate = 1;

const uint32_t kStopRelease = 1, kStopLeaveLoop = 2;
const uint16_t kFlagPaused = 0x0004, kLoopedPlaying = 0x0203;
const uint32_t kNotifierEnd = 3;
const uint8_t kNotifierDone = 1, kNotifierArmed = 0x80;

uint32_t event(uint32_t buffer, uint32_t kind) { return buffer + kEvents + kEventBytes * kind; }
bool started(uint32_t buffer) { return (voice_flags(buffer) & (kFlagHeld | kFlagStarted)) == (kFlagHeld | kFlagStarted); }
bool failed(uint32_t status) { return static_cast<int32_t>(status) < 0; }

void wait_stopped(uint32_t buffer, uint32_t return_address) {
    g_ecx = buffer;
    vavodo_call(sub_0012E6F0, return_address);
}

// A request at a due time: queued as event `kind` unless the time is 0 or
// already past, in which case `now` runs at once.
void timed(uint32_t kind, vavodo_fn now, uint32_t return_address) {
    const uint32_t buffer = g_ecx, low = vavodo_arg(0), high = vavodo_arg(1), parameter = vavodo_arg(2);
    if (low != 0 || high != 0) {
        for (uint32_t word : {parameter, high, low, kind}) vavodo_push32(word);
        vavodo_vcall(buffer, kSlotScheduleEvent, return_address);
        if (g_eax != 0) {
            g_eax = 0;
            return vavodo_ret(12);
        }
    }
    g_ecx = buffer;
    vavodo_call_args(now, return_address + 1, {parameter});
    vavodo_ret(12);
}

}  // namespace

// Stop; ecx buffer, (stop flags). eax = 0, or the failure of the one-shot
// replay that lets a looping buffer run to its end.
void sub_0012F66C() {
    const uint32_t buffer = g_ecx, stop = vavodo_arg(0);
    g_eax = 0;
    if (!started(buffer)) return vavodo_ret(4);
    if (stop & kStopRelease) {
        if ((stop & kStopLeaveLoop) && (voice_flags(buffer) & kLoopedPlaying) == kLoopedPlaying) {
            g_ecx = buffer;
            vavodo_call_args(sub_0012F553, 0x0012F66D, {0});
            if (failed(g_eax)) return vavodo_ret(4);
        }
        g_ecx = buffer;
        vavodo_call(sub_0012DA7C, 0x0012F66E);
    } else {
        const uint32_t settings = buffer_settings(buffer);
        if (!(rd32(settings + kSettingsKind) & kKindSubmix)) {
            g_ecx = buffer;
            vavodo_call_args(sub_0012F14C, 0x0012F66F, {buffer + kSavedPosition, 0});
        }
        g_ecx = buffer;
        vavodo_call_args(sub_0012E7DC, 0x0012F670, {0});
        g_ecx = buffer;
        vavodo_call(sub_0012F466, 0x0012F671);
        if (rd32(settings + kSettingsKind) & kKindGiveBack) schedule_event(buffer, 1, 0x0012F672);
    }
    g_eax = 0;
    vavodo_ret(4);
}

// Pause; ecx buffer, (mode 0 resume, 1 pause, 2 hold for a grouped start).
// eax = the device's answer, 0x80004005 for another mode, or the mode itself
// for a buffer not started.
void sub_0012F05E() {
    const uint32_t buffer = g_ecx, mode = vavodo_arg(0);
    const IrqlGuard g = raise_irql(0x0012F05F);
    uint32_t result = mode;
    if (started(buffer)) {
        const uint16_t kept = voice_flags(buffer) & ~(kFlagPaused | kFlagGroupPause);
        const uint16_t wanted[] = {kept, static_cast<uint16_t>(kept | kFlagPaused),
                                   static_cast<uint16_t>(kept | kFlagGroupPause)};
        if (mode < 3) {
            g_ecx = buffer;
            vavodo_call_args(sub_0012DB5A, 0x0012F060, {wanted[mode]});
            result = g_eax;
        } else {
            result = kStatusFail;
        }
    }
    lower_irql(g, 0x0012F061);
    g_eax = result;
    vavodo_ret(4);
}

// Play, stop and pause at a due time; ecx buffer, (time low, time high,
// flags or mode). eax = 0 when queued, else the request's own result.
void sub_0012F8D5() { timed(3, sub_0012F553, 0x0012F8D6); }
void sub_0012F90E() { timed(4, sub_0012F66C, 0x0012F90F); }
void sub_0012F0D1() { timed(5, sub_0012F05E, 0x0012F0D2); }

// Schedule event `kind`; ecx buffer, (kind, time low, time high, parameter).
// eax = 1 when queued.
void sub_0012F307() {
    const uint32_t buffer = g_ecx, slot = event(buffer, vavodo_arg(0));
    wr32(slot + kEventDue, vavodo_arg(1));
    wr32(slot + kEventDue + 4, vavodo_arg(2));
    wr32(slot + kEventParameter, vavodo_arg(3));
    g_ecx = rd32(buffer + kVoiceManager);
    vavodo_call_args(sub_0012CDFE, 0x0012F308, {slot});
    vavodo_ret(16);
}

// Cancel event `kind`; ecx buffer, (kind).
void sub_0012F336() {
    const uint32_t buffer = g_ecx;
    g_ecx = rd32(buffer + kVoiceManager);
    vavodo_call_args(sub_0012CC21, 0x0012F337, {event(buffer, vavodo_arg(0))});
    vavodo_ret(4);
}

// Event dispatcher; ecx buffer, (kind, parameter).
void sub_0012F9D0() {
    const uint32_t buffer = g_ecx, kind = vavodo_arg(0), parameter = vavodo_arg(1);
    const struct {
        vavodo_fn routine;
        bool with_parameter;
    } actions[] = {
        {sub_0012DB00, false}, {sub_0012F947, false}, {sub_0012F466, false},
        {sub_0012F553, true},  {sub_0012F66C, true},  {sub_0012F05E, true},
    };
    if (kind < kEventKinds) {
        g_ecx = buffer;
        if (actions[kind].with_parameter)
            vavodo_call_args(actions[kind].routine, 0x0012F9D1, {parameter});
        else
            vavodo_call(actions[kind].routine, 0x0012F9D2);
    }
    vavodo_ret(8);
}

// Event kind 1; ecx buffer: the hardware voices go back once the buffer is
// neither started nor stopping.
void sub_0012F947() {
    const uint32_t buffer = g_ecx;
    if (!holds_hardware_voices(buffer)) {
        cancel_event(buffer, 1, 0x0012F948);
    } else if (!(voice_flags(buffer) & (kFlagStopping | kFlagStarted))) {
        g_ecx = buffer;
        vavodo_call(sub_0012F830, 0x0012F949);
    }
    vavodo_ret();
}

// Give back hardware voices and memory; ecx buffer.
void sub_0012F830() {
    const uint32_t buffer = g_ecx;
    g_ecx = buffer;
    vavodo_call_args(sub_0012F66C, 0x0012F831, {0});
    wait_stopped(buffer, 0x0012F832);
    for (uint32_t kind = 0; kind < kEventKinds; kind++)
        if (rd32(event(buffer, kind) + kEventFlags) & kEventImmediate) cancel_event(buffer, kind, 0x0012F833);
    g_ecx = buffer;
    vavodo_call(sub_0012ED58, 0x0012F834);
    set_voice_flags(buffer, voice_flags(buffer) & 0x0111);
    g_ecx = buffer;
    vavodo_call(sub_0012D3CC, 0x0012F835);
    vavodo_ret();
}

// A changed format; ecx buffer. eax = 0 or the failure of a step.
void sub_0012F87D() {
    const uint32_t buffer = g_ecx;
    const bool held = holds_hardware_voices(buffer);
    if (held) {
        g_ecx = buffer;
        vavodo_call_args(sub_0012F66C, 0x0012F87E, {0});
        if (failed(g_eax)) return vavodo_ret();
        wait_stopped(buffer, 0x0012F87F);
        const uint32_t channels = rd8(buffer_settings(buffer) + 0x0E);
        if (((channels - 1) >> 1) + 1 != hardware_voice_count(buffer)) {
            g_ecx = buffer;
            vavodo_call(sub_0012F830, 0x0012F880);
        }
    }
    g_ecx = buffer;
    vavodo_call(sub_0012D2B9, 0x0012F881);
    if (failed(g_eax) || !held) return vavodo_ret();
    g_ecx = buffer;
    vavodo_call(sub_0012F505, 0x0012F882);
    vavodo_ret();
}

// Notifier 3 of the voice's range; ecx buffer: a voice that has ended is
// stopped (and gives its voices back when its settings say so).
void sub_0012F225() {
    const uint32_t buffer = g_ecx;
    const uint32_t status = rd32(buffer + kVoiceNotifiers) + 16 * kNotifierEnd + 15;
    if (rd8(status) == kNotifierDone) {
        wr8(status, kNotifierArmed);
        g_ecx = buffer;
        vavodo_call_args(sub_0012E7DC, 0x0012F226, {1});
        if (rd32(buffer_settings(buffer) + kSettingsKind) & kKindGiveBack) schedule_event(buffer, 1, 0x0012F227);
    }
    vavodo_ret();
}
