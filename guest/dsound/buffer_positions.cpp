// Where a buffer plays and where it may be written, moving its play
// position, and the position notifications signalled as the play cursor
// passes the offsets the caller registered (kept in ascending unsigned order,
// the stop entries 0xFFFFFFFF last).
#include "guest/dsound/apu_waits.h"
#include "guest/dsound/buffer_fields.h"
#include "guest/dsound/dsound_globals.h"
#include "guest/dsound/irql_guard.h"
#include "guest/dsound/voice_writes.h"
#include "runtime/vavodo.h"

using namespace dsound;

namespace {

const uint32_t kSlotSetEvent = 0x0016FFF4;
const uint32_t kStopEntry = 0xFFFFFFFF, kEntryBytes = 8;
const uint32_t kOffsetMethod = 0x3D8, kCursorSamples = 32, kCursorWait = 12;

bool started(uint32_t buffer) { return (voice_flags(buffer) & (kFlagHeld | kFlagStarted)) == (kFlagHeld | kFlagStarted); }
bool failed(uint32_t status) { return static_cast<int32_t>(status) < 0; }

// Bytes of `samples` in the voice's format, through the library's routine.
uint32_t bytes_of(uint32_t voice, uint32_t samples, uint32_t return_address) {
    g_ecx = voice;
    vavodo_call_args(sub_0012D198, return_address, {samples});
    return g_eax;
}

uint32_t entry(uint32_t settings, uint32_t i) { return rd32(settings + kNotifications) + kEntryBytes * i; }

void signal(uint32_t handle, uint32_t return_address) {
    vavodo_kernel_call(kSlotSetEvent, return_address, {handle, 0});
}

void notify_below(uint32_t buffer, uint32_t position, uint32_t signalled, uint32_t return_address) {
    g_ecx = buffer;
    vavodo_call_args(sub_0012F26C, return_address, {position, signalled});
}

}  // namespace

// Play cursor in bytes from the processor; ecx voice. eax = the bytes, or 0
// while the voice holds no hardware voices or the processor has not taken it
// up.
void sub_0012E25A() {
    const uint32_t voice = g_ecx;
    const IrqlGuard g = raise_irql(0x0012E25B);
    uint32_t bytes = 0;
    const uint32_t count = hardware_voice_count(voice);
    if (holds_hardware_voices(voice) && count > 0 &&
        !(processor_state(hardware_voice(voice, count - 1)) & kStateNotTaken)) {
        wait_free_space(kCursorWait, false);
        const uint32_t first = hardware_voice(voice, 0);
        voice_method(kSelectVoice, first);
        voice_method(kVoiceLock, 1);
        const uint32_t at = rd32(kVoiceRecords) + kVoiceRecordBytes * first + kRecordOffset;
        const uint32_t samples = __atomic_load_n(gptr<uint32_t>(at), __ATOMIC_RELAXED) & 0xFFFFFF;
        voice_method(kVoiceLock, 0);
        const uint32_t settings = rd32(voice + kVoiceSettings), block = rd32(settings + kSettingsBlock);
        bytes = rd16(settings + kSettingsTag) == kBlockFormatTag ? (samples >> 6) * block : samples * block;
    }
    lower_irql(g, 0x0012E25C);
    g_eax = bytes;
    vavodo_ret();
}

// Play and write positions; ecx buffer, (play out or 0, write out or 0).
// eax = 0.
void sub_0012F14C() {
    const uint32_t buffer = g_ecx, play_out = vavodo_arg(0), write_out = vavodo_arg(1);
    const IrqlGuard g = raise_irql(0x0012F14D);
    if (!started(buffer)) {
        const uint32_t saved = rd32(buffer + kSavedPosition);
        if (play_out) wr32(play_out, saved);
        if (write_out) wr32(write_out, saved);
    } else {
        g_ecx = buffer;
        vavodo_call(sub_0012E25A, 0x0012F14E);
        const uint32_t play = g_eax;
        if (play_out) wr32(play_out, play);
        if (write_out) {
            const uint32_t settings = buffer_settings(buffer), block = rd32(settings + kSettingsBlock);
            const uint32_t ahead = bytes_of(buffer, kCursorSamples, 0x0012F14F);
            uint32_t write = play + (ahead > block ? ahead : block);
            const uint32_t loop_start = rd32(settings + kLoopStart), loop_length = rd32(settings + kLoopLength);
            const uint32_t size = rd32(settings + kSettingsSize);
            if ((voice_flags(buffer) & kFlagLooped) && play >= loop_start && play - loop_start < loop_length)
                write = write % loop_length + loop_start;
            else if (size != 0)
                write %= size;
            wr32(write_out, write);
        }
    }
    lower_irql(g, 0x0012F150);
    g_eax = 0;
    vavodo_ret(8);
}

// Set the play position; ecx buffer, (byte position). eax = 0, or the
// failure of the one-shot replay a position beyond the loop asks for.
void sub_0012F6FC() {
    const uint32_t buffer = g_ecx, position = vavodo_arg(0);
    uint32_t result = 0;
    if (!started(buffer)) {
        wr32(buffer + kSavedPosition, position);
    } else {
        const uint32_t count = hardware_voice_count(buffer);
        wait_taken_up(hardware_voice(buffer, count - 1));
        const uint32_t settings = buffer_settings(buffer);
        bool write = true;
        if ((voice_flags(buffer) & (kFlagLooped | kFlagHeld | kFlagStarted)) == (kFlagLooped | kFlagHeld | kFlagStarted) &&
            position >= rd32(settings + kLoopStart) + rd32(settings + kLoopLength)) {
            g_ecx = buffer;
            vavodo_call_args(sub_0012F553, 0x0012F6FD, {0});
            if (failed(g_eax)) {
                result = g_eax;
                write = false;
            }
        }
        if (write) {
            const IrqlGuard g = raise_irql(0x0012F6FE);
            g_ecx = buffer;
            vavodo_call_args(sub_0012ECCD, 0x0012F6FF, {position});
            const uint32_t offset = g_eax;
            wait_free_space(4 * count, true);
            write_hardware_voices(buffer, VoiceLock::bracket, [&](uint32_t) { voice_method(kOffsetMethod, offset); });
            lower_irql(g, 0x0012F700);
        }
    }
    g_ecx = buffer;
    vavodo_call(sub_0012F466, 0x0012F701);
    g_eax = result;
    vavodo_ret(4);
}

// Notifications below a position; ecx buffer, (position, signal or 0 to
// skip silently). The walk ends at a stop entry.
void sub_0012F26C() {
    const uint32_t buffer = g_ecx, position = vavodo_arg(0), signalled = vavodo_arg(1);
    const uint32_t settings = buffer_settings(buffer), count = rd32(settings + kNotificationCount);
    for (uint32_t i; (i = rd32(buffer + kNextNotification)) < count;) {
        const uint32_t offset = rd32(entry(settings, i));
        if (offset == kStopEntry || offset >= position) break;
        if (signalled) signal(rd32(entry(settings, i) + 4), 0x0012F26D);
        wr32(buffer + kNextNotification, i + 1);
    }
    wr32(buffer + kNotifiedUpTo, position);
    vavodo_ret(8);
}

// The stop notifications, from the last entry back; ecx buffer.
void sub_0012F2CD() {
    const uint32_t settings = buffer_settings(g_ecx);
    for (uint32_t i = rd32(settings + kNotificationCount); i-- > 0;) {
        if (rd32(entry(settings, i)) != kStopEntry) break;
        signal(rd32(entry(settings, i) + 4), 0x0012F2CE);
    }
    vavodo_ret();
}

// Notifications against the play cursor; ecx buffer. A cursor behind the
// last handled position has wrapped: the rest up to the end is signalled,
// the entries before the start are skipped. A buffer that has stopped then
// signals its stop entries.
void sub_0012F466() {
    const uint32_t buffer = g_ecx, settings = buffer_settings(buffer);
    if (rd32(settings + kNotificationCount) == 0) return vavodo_ret();
    const uint32_t mark = g_esp, play_at = vavodo_locals(4, 4);
    g_ecx = buffer;
    vavodo_call_args(sub_0012F14C, 0x0012F467, {play_at, 0});
    const uint32_t play = rd32(play_at);
    vavodo_locals_release(mark);
    const bool looped = (rd32(buffer + kVoiceFormat) & kFormatLoop) != 0;
    const uint32_t start = looped ? rd32(settings + kLoopStart) : 0;
    const uint32_t end = looped ? rd32(settings + kLoopStart) + rd32(settings + kLoopLength) : rd32(settings + kPlayLength);
    const uint32_t last = rd32(buffer + kNotifiedUpTo);
    bool moved = true;
    if (last >= play && last <= end) {
        if (play == last) {
            moved = false;
        } else {
            notify_below(buffer, end, 1, 0x0012F468);
            wr32(buffer + kNextNotification, 0);
            notify_below(buffer, start, 0, 0x0012F469);
        }
    }
    if (moved) notify_below(buffer, play, 1, 0x0012F46A);
    if (!(voice_flags(buffer) & (kFlagStarted | kFlagStopping))) {
        cancel_event(buffer, 2, 0x0012F46B);
        g_ecx = buffer;
        vavodo_call(sub_0012F2CD, 0x0012F46C);
    }
    vavodo_ret();
}

// Mark a packet pending (packet): its completed size 0 and its status
// 0x8000000A, each through a pointer that may be 0.
void sub_0012FA3A() {
    const uint32_t packet = vavodo_arg(0);
    if (const uint32_t size = rd32(packet + 0x08)) wr32(size, 0);
    if (const uint32_t status = rd32(packet + 0x0C)) wr32(status, 0x8000000A);
    vavodo_ret(4);
}
