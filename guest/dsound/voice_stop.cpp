// Stopping a voice: voice-off to its hardware voices, the stop time, and the
// ways the stopping state ends (the processor's voice-end notice, or a
// forced stop half a second after the stop time).
#include "guest/dsound/apu_access.h"
#include "guest/dsound/apu_waits.h"
#include "guest/dsound/dsound_globals.h"
#include "guest/dsound/irql_guard.h"
#include "guest/dsound/voice_writes.h"
#include "runtime/vavodo.h"

using namespace dsound;

namespace {

// Voice fields.
const uint32_t kManager = 0x08, kFlags = 0x12, kFormat = 0x14, kSources = 0x44, kSourceLink = 0x5C,
               kListIndex = 0x65, kSettings = 0x78, kStopTime = 0x80;
const uint32_t kBusy = 0x324, kEngine = 8;  // manager fields: busy count, the embedded engine
const uint32_t kSubmixTarget = 0xB0, kTargetVoice = 32;
const uint32_t kSlotSystemTime = 0x0016FFC4, kForcedStops = 0x001346F8;
const uint32_t kVoiceOff = 0x128;
const uint32_t kKeepAlive = 1u << 23, kLoop = 1u << 25;
const uint64_t kForcedStopDelay = 5000000;  // 100-ns units: half a second
const uint16_t kHeld = 0x0001, kPlaying = 0x0003, kKept = 0x0111, kStopping = 0x8000, kGroupPause = 0x0040;
// Virtual slots: service, schedule an event, cancel an event.
const uint32_t kSlotService = 0x14, kSlotSchedule = 0x18, kSlotCancel = 0x1C;

uint16_t flags(uint32_t voice) { return rd16(voice + kFlags); }
bool stopping(uint32_t voice) { return (flags(voice) & (kStopping | kHeld)) == (kStopping | kHeld); }

// Slot +0x1C cancels an event of the given kind and pops it: kind 0, the
// status poll.
void cancel_status_poll(uint32_t voice, uint32_t return_address) {
    vavodo_push32(0);
    vavodo_vcall(voice, kSlotCancel, return_address);
}

// Whether any voice routed into `target` (its +0x44 list) is playing.
bool feeds_playing(uint32_t target) {
    const uint32_t head = target + kSources;
    for (uint32_t e = rd32(head); e != head; e = rd32(e))
        if ((flags(e - kSourceLink) & kPlaying) == kPlaying) return true;
    return false;
}

}  // namespace

// Forced stop; ecx voice.
void sub_0012DA17() {
    const uint32_t voice = g_ecx;
    const IrqlGuard g = raise_irql(0x0012DA18);
    wr32(kForcedStops, rd32(kForcedStops) + 1);
    const uint32_t engine = rd32(voice + kManager) + kEngine;
    g_ecx = engine;
    vavodo_call_args(sub_0013264A, 0x0012DA19, {1});
    const uint32_t synced = g_eax;
    if (stopping(voice)) {
        g_ecx = voice;
        vavodo_call_args(sub_0012D830, 0x0012DA1A, {0});
    }
    if (synced != 0) {
        g_ecx = engine;
        vavodo_call_args(sub_0013264A, 0x0012DA1B, {0});
    }
    vavodo_vcall(voice, kSlotService, 0x0012DA1C);
    lower_irql(g, 0x0012DA1D);
    vavodo_ret();
}

// Status refresh; ecx voice. A voice not stopping cancels its status poll
// (eax = that answer); a stopping one is forced to stop half a second after
// its stop time.
void sub_0012DB00() {
    const uint32_t voice = g_ecx;
    const uint32_t mark = g_esp, now = vavodo_locals(8, 4);
    vavodo_kernel_call(kSlotSystemTime, 0x0012DB01, {now});
    const uint64_t time = rd32(now) | uint64_t{rd32(now + 4)} << 32;
    vavodo_locals_release(mark);
    if (!stopping(voice)) {
        cancel_status_poll(voice, 0x0012DB02);
        vavodo_ret();
        return;
    }
    const uint64_t stop_time = rd32(voice + kStopTime) | uint64_t{rd32(voice + kStopTime + 4)} << 32;
    if (time >= stop_time + kForcedStopDelay) {
        g_ecx = voice;
        vavodo_call(sub_0012DA17, 0x0012DB03);
    }
    vavodo_ret();
}

// Stop; ecx voice, (wait).
void sub_0012E7DC() {
    const uint32_t voice = g_ecx, wait = vavodo_arg(0);
    g_ecx = voice;
    vavodo_call_args(sub_0012DB5A, 0x0012E7DD, {static_cast<uint32_t>(flags(voice) & ~kGroupPause)});
    if ((flags(voice) & kPlaying) == kPlaying) {
        const IrqlGuard g = raise_irql(0x0012E7DE);
        const uint32_t manager = rd32(voice + kManager);
        wr32(manager + kBusy, rd32(manager + kBusy) + 1);
        wr16(voice + kFlags, flags(voice) & kKept);
        const uint32_t format = rd32(voice + kFormat) & ~(kKeepAlive | kLoop);
        wr32(voice + kFormat, format);
        if (rd8(voice + kListIndex) < 3) {
            wr16(voice + kFlags, flags(voice) | kStopping);
            wait_free_space(3 * hardware_voice_count(voice), true);
            write_hardware_voices(voice, VoiceLock::none, [&](uint32_t i) {
                voice_method(kFormatMethod, format_for_hardware_voice(voice, i));
                voice_method(kVoiceOff, hardware_voice(voice, i));
            });
        }
        wr32(manager + kBusy, rd32(manager + kBusy) - 1);
        vavodo_kernel_call(kSlotSystemTime, 0x0012E7DF, {voice + kStopTime});
        if (wait == 0) {
            for (int k = 0; k < 4; k++) vavodo_push32(0);
            vavodo_vcall(voice, kSlotSchedule, 0x0012E7E0);
        }
        const uint32_t output = rd32(rd32(voice + kSettings) + kSubmixTarget);
        const uint32_t target = output ? rd32(output + kTargetVoice) : 0;
        if (target && !feeds_playing(target)) {
            g_ecx = target;
            vavodo_call_args(sub_0012F66C, 0x0012E7E1, {0});
        }
        lower_irql(g, 0x0012E7E2);
    } else if (!(flags(voice) & kStopping)) {
        cancel_status_poll(voice, 0x0012E7E3);
    }
    if (wait != 0) {
        while (stopping(voice)) {
            g_ecx = voice;
            vavodo_call(sub_0012DB00, 0x0012E7E4);
        }
    }
    vavodo_ret(4);
}
