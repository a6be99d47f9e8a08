// Turning a prepared voice into a sounding one: voice-on at the right place
// of the processor's voice lists, a buffer's base, loop and end offsets, the
// play request that chooses among the paths (with the silent pre-roll of a
// play from a saved position), and mapping a buffer's sample memory into the
// processor's scatter-gather space and out again.
#include <atomic>

#include "guest/dsound/apu_waits.h"
#include "guest/dsound/buffer_fields.h"
#include "guest/dsound/dsound_globals.h"
#include "guest/dsound/irql_guard.h"
#include "guest/dsound/voice_words.h"
#include "guest/dsound/voice_writes.h"
#include "runtime/vavodo.h"

using namespace dsound;

namespace {

const uint32_t kFullQueue = 0x80;  // raw free space of an empty method queue
const uint32_t kAntecedent = 0x120, kVoiceOn = 0x124, kPauseMethod = 0x140, kPausedBit = 0x40000;
const uint32_t kVolumeMethods = 0x360, kBaseMethod = 0x3A0, kLoopMethod = 0x3A4, kOffsetMethod = 0x3D8,
               kEndMethod = 0x3DC;
const uint32_t kPlayLoop = 1, kPlayFromStart = 2, kPlayGrouped = 4;
const uint16_t kFlagsNoSavedPosition = 0x0446;
const uint32_t kPreRollEnd = 32, kSilent = 0xFFFFFFFF;
const uint32_t kBlock11Address = 0x001348E0, kBlock11First = 11, kBlock11Page = 0x7FF000;
const uint32_t kSgeEntryFirst = 0x08;

uint32_t device(uint32_t voice) { return rd32(voice + kVoiceManager); }
bool started(uint32_t voice) { return (voice_flags(voice) & (kFlagHeld | kFlagStarted)) == (kFlagHeld | kFlagStarted); }

// Samples in `bytes` of the voice's format, through the library's routine.
uint32_t samples(uint32_t voice, uint32_t bytes, uint32_t return_address) {
    g_ecx = voice;
    vavodo_call_args(sub_0012ECCD, return_address, {bytes});
    return g_eax;
}

void add_busy(uint32_t voice, int32_t delta) {
    const uint32_t at = device(voice) + kDeviceBusy;
    wr32(at, rd32(at) + static_cast<uint32_t>(delta));
}

// The submix voice the settings route this voice into, or 0.
uint32_t destination(uint32_t voice) {
    const uint32_t output = rd32(rd32(voice + kVoiceSettings) + kSettingsOutput);
    return output ? rd32(output + kOutputTarget) : 0;
}

// Where the device puts the voice: list index and the voice it follows (0 for
// the top of the list).
struct Insertion {
    uint32_t list, after;
};
Insertion insertion_point(uint32_t voice) {
    const uint32_t mark = g_esp, out = vavodo_locals(8, 4);
    g_ecx = voice;
    vavodo_call_args(sub_0012D7CD, 0x0012EAF5, {out, out + 4});
    const Insertion at{rd8(out), rd32(out + 4)};
    vavodo_locals_release(mark);
    return at;
}

// Hardware voice number K's last, or the top of list L with its list bits.
uint32_t antecedent(const Insertion& at) {
    if (at.after != 0) return hardware_voice(at.after, hardware_voice_count(at.after) - 1);
    return (((at.list + 1) << 16) & 0x30000) | 0xFFFF;
}

// The voice's processing-order node after K's, or first in list L.
void link_in_order(uint32_t voice, const Insertion& at) {
    const uint32_t prev = at.after ? at.after + kOrderNode : device(voice) + kDeviceLists + 8 * at.list;
    const uint32_t node = voice + kOrderNode, next = rd32(prev);
    wr32(node, next);
    wr32(node + 4, prev);
    wr32(next + 4, node);
    wr32(prev, node);
    wr8(voice + kListIndex, static_cast<uint8_t>(at.list));
}

// Voice-on for every hardware voice, from the last down, each inserted after
// the same antecedent so that the processor holds them in order 0, 1, 2.
void send_voice_on(uint32_t voice, uint32_t after) {
    const uint32_t bits = rd32(voice + kVoiceBits) & 0xFFFF0000;
    wait_free_space(7 * hardware_voice_count(voice), true);
    for (uint32_t i = hardware_voice_count(voice); i-- > 0;) {
        const uint32_t h = hardware_voice(voice, i);
        voice_method(kSelectVoice, h);
        voice_method(kVoiceLock, 1);
        voice_method(kFormatMethod, format_for_hardware_voice(voice, i));
        voice_method(kAntecedent, after);
        voice_method(kVoiceOn, h | bits);
        voice_method(kPauseMethod, h | ((voice_flags(voice) & kFlagsPaused) ? kPausedBit : 0));
        voice_method(kVoiceLock, 0);
    }
}

void play(uint32_t buffer, uint32_t flags, uint32_t return_address) {
    g_ecx = buffer;
    vavodo_call_args(sub_0012F553, return_address, {flags});
}

}  // namespace

// Start the hardware voices; ecx voice. Nothing for a voice already started.
void sub_0012EAF0() {
    const uint32_t voice = g_ecx;
    if (voice_flags(voice) & kFlagStarted) return vavodo_ret();
    while ((voice_flags(voice) & (kFlagStopping | kFlagHeld)) == (kFlagStopping | kFlagHeld)) {
        g_ecx = voice;
        vavodo_call(sub_0012DB00, 0x0012EAF1);
    }
    set_voice_flags(voice, voice_flags(voice) | kFlagStarted);
    if (rd32(rd32(voice + kVoiceSettings) + kSettingsKind) & kKind3d) {
        g_ecx = voice;
        vavodo_call(sub_0012E90C, 0x0012EAF2);
    }
    // The submix voice this one feeds must run first; its answer does not matter.
    if (const uint32_t target = destination(voice)) play(target, 0, 0x0012EAF3);
    const IrqlGuard g = raise_irql(0x0012EAF4);
    wait_free_space(kFullQueue, false);
    add_busy(voice, 1);
    g_ecx = voice + kVoiceNotifiers;
    vavodo_call(sub_0012D17C, 0x0012EAF6);
    const uint32_t persist = (voice_flags(voice) & kFlagPersist) ? kFormatPersist : 0;
    wr32(voice + kVoiceFormat, (rd32(voice + kVoiceFormat) & ~kFormatPersist) | persist);
    const Insertion at = insertion_point(voice);
    send_voice_on(voice, antecedent(at));
    link_in_order(voice, at);
    wait_free_space(kFullQueue, false);
    add_busy(voice, -1);
    lower_irql(g, 0x0012EAF7);
    vavodo_ret();
}

// Play request; ecx buffer, (play flags). eax = 0 or the failure of the
// preparation or of the grouped-start reservation.
void sub_0012F553() {
    const uint32_t buffer = g_ecx, settings = buffer_settings(buffer);
    uint32_t flags = vavodo_arg(0);
    if (rd32(settings + kSettingsKind) & kKindSubmix) flags = kPlayLoop;
    g_ecx = buffer;
    vavodo_call(sub_0012F505, 0x0012F554);
    uint32_t result = g_eax;
    if (static_cast<int32_t>(result) < 0) {
        g_eax = result;
        return vavodo_ret(4);
    }
    if ((flags & kPlayGrouped) && !(voice_flags(buffer) & (kFlagStarted | kFlagGroupPause))) {
        g_ecx = buffer;
        vavodo_call_args(sub_0012DB5A, 0x0012F555, {kFlagGroupPause});
        result = g_eax;
        if (static_cast<int32_t>(result) < 0) return vavodo_ret(4);
    }
    if (rd32(settings + kSettingsKind) & kKindStartOnly) {
        g_ecx = buffer;
        vavodo_call(sub_0012EAF0, 0x0012F556);
        g_eax = result;
        return vavodo_ret(4);
    }
    uint32_t saved = rd32(buffer + kSavedPosition);
    if ((flags & kPlayFromStart) || (voice_flags(buffer) & kFlagsNoSavedPosition)) saved = 0;
    wr32(buffer + kSavedPosition, 0);
    g_ecx = buffer;
    if (saved == 0)
        vavodo_call_args(sub_0012ED9E, 0x0012F557, {flags});
    else
        vavodo_call_args(sub_0012EEDF, 0x0012F558, {saved, flags});
    if (rd32(settings + kNotificationCount) != 0) schedule_event(buffer, 2, 0x0012F559);
    g_eax = result;
    vavodo_ret(4);
}

// Prepare for play; ecx buffer. eax = 0, or the failure to take hardware
// voices or to map the sample memory.
void sub_0012F505() {
    const uint32_t buffer = g_ecx, settings = buffer_settings(buffer);
    g_ecx = buffer;
    vavodo_call(sub_0012E389, 0x0012F506);
    const uint32_t result = g_eax;
    if (static_cast<int32_t>(result) < 0 || (rd32(settings + kSettingsKind) & kKindStartOnly)) {
        g_eax = result;
        return vavodo_ret();
    }
    if (rd32(settings + kSettingsKind) & kKindBlock11) {
        g_ecx = buffer;
        vavodo_call(sub_0012F414, 0x0012F507);
    } else if (rd32(settings + kSettingsAddress) != 0 && rd32(settings + kSettingsSize) != 0) {
        g_ecx = buffer;
        vavodo_call(sub_0012F3AC, 0x0012F508);
        return vavodo_ret();
    }
    g_eax = result;
    vavodo_ret();
}

// Program base, loop and end of every hardware voice, then start; ecx
// buffer, (play flags).
void sub_0012ED9E() {
    const uint32_t buffer = g_ecx, flags = vavodo_arg(0), settings = buffer_settings(buffer);
    const IrqlGuard g = raise_irql(0x0012ED9F);
    uint32_t loop_begin = 0, end;
    if (flags & kPlayLoop) {
        wr32(buffer + kVoiceFormat, rd32(buffer + kVoiceFormat) | kFormatLoop);
        set_voice_flags(buffer, voice_flags(buffer) | kFlagLooped);
        loop_begin = samples(buffer, rd32(settings + kLoopStart), 0x0012EDA0);
        end = samples(buffer, rd32(settings + kLoopStart) + rd32(settings + kLoopLength), 0x0012EDA1);
    } else {
        wr32(buffer + kVoiceFormat, rd32(buffer + kVoiceFormat) & ~kFormatLoop);
        set_voice_flags(buffer, voice_flags(buffer) & ~kFlagLooped);
        end = samples(buffer, rd32(settings + kPlayLength), 0x0012EDA2);
    }
    // The processor reads the channels of a buffer in interleaved pairs.
    const uint32_t step = 2 * rd8(settings + kSettingsBits) / 8, base = rd32(buffer + kBufferBase);
    wait_free_space(8 * hardware_voice_count(buffer), true);
    write_hardware_voices(buffer, VoiceLock::bracket, [&](uint32_t i) {
        voice_method(kFormatMethod, format_for_hardware_voice(buffer, i));
        voice_method(kBaseMethod, base + i * step);
        voice_method(kEndMethod, end - 1);
        voice_method(kLoopMethod, loop_begin);
        if (flags & kPlayFromStart) voice_method(kOffsetMethod, 0);
    });
    lower_irql(g, 0x0012EDA3);
    g_ecx = buffer;
    vavodo_call(sub_0012EAF0, 0x0012EDA4);
    cancel_event(buffer, 1, 0x0012EDA5);
    vavodo_ret(4);
}

// Play from a byte position; ecx buffer, (position, play flags). The voices
// first loop silently over their first 33 samples, so that the processor
// has taken them up before the real offsets and the position go out.
void sub_0012EEDF() {
    const uint32_t buffer = g_ecx, position = vavodo_arg(0), flags = vavodo_arg(1);
    const uint32_t count = hardware_voice_count(buffer);
    {
        const IrqlGuard g = raise_irql(0x0012EEE0);
        wr32(buffer + kVoiceFormat, rd32(buffer + kVoiceFormat) | kFormatLoop);
        const uint32_t base = rd32(buffer + kBufferBase);
        wait_free_space(10 * count, true);
        write_hardware_voices(buffer, VoiceLock::bracket, [&](uint32_t i) {
            voice_method(kFormatMethod, format_for_hardware_voice(buffer, i));
            for (uint32_t k = 0; k < 3; k++) voice_method(kVolumeMethods + 4 * k, kSilent);
            voice_method(kBaseMethod, base);
            voice_method(kEndMethod, kPreRollEnd);
            voice_method(kLoopMethod, 0);
        });
        lower_irql(g, 0x0012EEE1);
    }
    g_ecx = buffer;
    vavodo_call(sub_0012EAF0, 0x0012EEE2);
    wait_taken_up(hardware_voice(buffer, count - 1));
    g_ecx = buffer;
    vavodo_call_args(sub_0012ED9E, 0x0012EEE3, {flags});
    const IrqlGuard g = raise_irql(0x0012EEE4);
    {
        Words w;
        w.volumes(buffer, 0x0012EEE5);
        const uint32_t offset = samples(buffer, position, 0x0012EEE6);
        wait_free_space(7 * count, true);
        write_hardware_voices(buffer, VoiceLock::bracket, [&](uint32_t i) {
            w.send_volumes(i);
            voice_method(kOffsetMethod, offset);
        });
    }
    lower_irql(g, 0x0012EEE7);
    vavodo_ret(8);
}

// Restart a started buffer with its current looping; ecx buffer. eax = the
// play request's answer, or 0 for a buffer not started.
void sub_0012F64E() {
    const uint32_t buffer = g_ecx;
    if (!started(buffer)) {
        g_eax = 0;
        return vavodo_ret();
    }
    play(buffer, (voice_flags(buffer) & kFlagLooped) ? kPlayLoop : 0, 0x0012F64F);
    vavodo_ret();
}

// Map the buffer's sample memory and compute its base; ecx buffer. eax = 0,
// or 0x8007000E (the buffer stopped and unmapped) without room.
void sub_0012F3AC() {
    const uint32_t buffer = g_ecx, settings = buffer_settings(buffer);
    g_eax = 0;
    if (voice_flags(buffer) & kFlagMapped) return vavodo_ret();
    set_voice_flags(buffer, voice_flags(buffer) | kFlagMapped);
    g_ecx = device(buffer) + kDeviceSge;
    vavodo_call_args(sub_00130C16, 0x0012F3AD,
                     {rd32(settings + kSettingsAddress), rd32(settings + kSettingsSize)});
    const uint32_t range = g_eax;
    wr32(buffer + kBufferRange, range);
    g_ecx = buffer;
    if (range != 0) {
        vavodo_call_args(sub_0012ECE6, 0x0012F3AE, {rd32(settings + kStartOffset)});
        g_eax = 0;
    } else {
        vavodo_call(sub_0012ED58, 0x0012F3AF);
        g_eax = kStatusNoMemory;
    }
    vavodo_ret();
}

// A buffer over the fixed memory block 11; ecx buffer. Its slot (settings
// +0xD0, counted from 11) holds 32 samples.
void sub_0012F414() {
    const uint32_t buffer = g_ecx, settings = buffer_settings(buffer);
    if (voice_flags(buffer) & kFlagMapped) return vavodo_ret();
    set_voice_flags(buffer, voice_flags(buffer) | kFlagMapped);
    g_ecx = buffer;
    vavodo_call_args(sub_0012D198, 0x0012F415, {32});
    const uint32_t size = g_eax;
    const uint32_t address = rd32(kBlock11Address) + size * (rd32(settings + kBlockIndex) - kBlock11First);
    g_ecx = settings;
    vavodo_call_args(sub_0012B288, 0x0012F416, {address, size});
    g_ecx = buffer;
    vavodo_call_args(sub_0012ECE6, 0x0012F417, {rd32(settings + kStartOffset)});
    vavodo_ret();
}

// The processor buffer base of the buffer's data from a byte offset; ecx
// buffer, (offset). eax = the base, also kept in +0x15C.
void sub_0012ECE6() {
    const uint32_t buffer = g_ecx, offset = vavodo_arg(0), settings = buffer_settings(buffer);
    const IrqlGuard g = raise_irql(0x0012ECE7);
    const uint32_t address = rd32(settings + kSettingsAddress);
    uint32_t base;
    if (rd32(settings + kSettingsKind) & kKindBlock11) {
        base = kBlock11Page | (address & 0xFFF);
    } else {
        const uint32_t t = (address & 0xFFF) + offset;
        const uint32_t first = rd16(rd32(buffer + kBufferRange) + kSgeEntryFirst);
        base = (((first << 12) + t) & 0xFFFFF000) | (t & 0xFFF);
    }
    wr32(buffer + kBufferBase, base);
    lower_irql(g, 0x0012ECE8);
    g_eax = base;
    vavodo_ret(4);
}

// Stop and unmap the sample memory; ecx buffer.
void sub_0012ED58() {
    const uint32_t buffer = g_ecx;
    g_ecx = buffer;
    vavodo_call_args(sub_0012F66C, 0x0012ED59, {0});
    g_ecx = buffer;
    vavodo_call(sub_0012E6F0, 0x0012ED5A);
    if (voice_flags(buffer) & kFlagMapped) {
        set_voice_flags(buffer, voice_flags(buffer) & ~kFlagMapped);
        if (const uint32_t range = rd32(buffer + kBufferRange)) {
            g_ecx = device(buffer) + kDeviceSge;
            vavodo_call_args(sub_00130DB5, 0x0012ED5B, {range});
            wr32(buffer + kBufferRange, 0);
        }
    }
    vavodo_ret();
}

// Bytes to samples; ecx voice, (bytes). eax = samples, edx = the bytes past
// the last whole block. A format without a block size holds no samples.
void sub_0012ECCD() {
    const uint32_t settings = rd32(g_ecx + kVoiceSettings), bytes = vavodo_arg(0);
    const uint32_t block = rd32(settings + kSettingsBlock);
    if (block == 0) {
        static std::atomic<bool> logged{false};
        if (!logged.exchange(true, std::memory_order_relaxed))
            mk_dbg("[DSOUND] a sound format without a block size: its buffers hold no samples\n");
        g_eax = 0;
        g_edx = 0;
        return vavodo_ret(4);
    }
    const uint32_t blocks = bytes / block;
    g_eax = rd16(settings + kSettingsTag) == kBlockFormatTag ? blocks * kSamplesPerBlock : blocks;
    g_edx = bytes % block;
    vavodo_ret(4);
}
