// Track voices: one DirectSound buffer or stream with a reference count and a
// lock; their creation, the operations forwarded to the buffer or the stream,
// the reset before reuse, the release back to the pool and destruction.
#include "guest/sound/runtime_calls.h"
#include "guest/sound/runtime_layout.h"

using namespace audio_runtime;
namespace tv = track_voice;

namespace {

const uint32_t kSlotInitCs = 0x0016FFA8;
const uint32_t kSection = 48, kChannelPairs = 36;
const uint32_t kFixedRouting = 0x001338D4;
const uint32_t kDescriptionBytes = 24, kFormatRecordBytes = 20;
const uint32_t kStreamStatus = 12, kStreamRelease = 4;
const uint32_t kBufferPlaying = 1, kStreamPlaying = 0x10000;

// The voice's own lock around a body; eax the body's result.
template <class Body>
uint32_t under_voice_lock(uint32_t voice, uint32_t enter_site, uint32_t leave_site, Body body) {
    return under_lock_holder(voice + kSection, enter_site, leave_site, body);
}

// A forwarded operation: the buffer's routine with the buffer first, else the
// stream's with the stream; eax the library's result (0 with neither).
uint32_t forward(uint32_t voice, uint32_t site, vavodo_fn on_buffer, std::initializer_list<uint32_t> buffer_rest,
                 vavodo_fn on_stream, std::initializer_list<uint32_t> stream_rest) {
    return under_voice_lock(voice, site, site + 1, [&] {
        uint32_t args[4] = {};
        const uint32_t buffer = rd32(voice + tv::kBuffer), stream = rd32(voice + tv::kStream);
        if (buffer == 0 && stream == 0) return 0u;
        const auto& rest = buffer != 0 ? buffer_rest : stream_rest;
        args[0] = buffer != 0 ? buffer : stream;
        uint32_t n = 1;
        for (uint32_t a : rest) args[n++] = a;
        for (uint32_t i = n; i-- > 0;) vavodo_push32(args[i]);
        vavodo_call(buffer != 0 ? on_buffer : on_stream, site + 2);
        return g_eax;
    });
}

void leave_section(uint32_t voice, uint32_t site) { vavodo_kernel_call(kSlotLeaveCs, site, {voice + kSection}); }

}  // namespace

// Construct: ecx 76 bytes; eax the voice, one reference, in no list.
void sub_00136C64() {
    const uint32_t self = g_ecx;
    vavodo_kernel_call(kSlotInitCs, 0x00136C65, {self + kSection});
    list_init(self + tv::kTargets);
    list_init(self + tv::kIdleLink);
    wr32(self + tv::kReferences, 1);
    g_eax = self;
    vavodo_ret();
}

// Add a reference: stack (voice); eax the new count.
void sub_00136C89() {
    const uint32_t voice = vavodo_arg(0);
    under_voice_lock(voice, 0x00136C8A, 0x00136C8B, [&] {
        const uint32_t count = rd32(voice + tv::kReferences) + 1;
        wr32(voice + tv::kReferences, count);
        return count;
    });
    vavodo_ret(4);
}

// Chain a voice to this target: ecx the target, stack (voice).
void sub_00136D8D() {
    const uint32_t target = g_ecx, voice = vavodo_arg(0);
    wr32(voice + tv::kChainedTo, target);
    vavodo_call_args(sub_00136C89, 0x00136D8E, {target});
    list_append(target + tv::kTargets, voice + tv::kIdleLink);
    vavodo_ret(4);
}

// Status: ecx the voice; eax non-zero while it plays (a stream's bit 16).
void sub_00136DB5() {
    const uint32_t self = g_ecx;
    under_voice_lock(self, 0x00136DB6, 0x00136DB7, [&] {
        const uint32_t mark = g_esp, status = vavodo_locals(4, 4);
        wr32(status, 0);
        uint32_t playing = 0;
        if (const uint32_t buffer = rd32(self + tv::kBuffer)) {
            vavodo_call_args(sub_0012A079, 0x00136DB8, {buffer, status});
            playing = rd32(status) & kBufferPlaying;
        } else if (const uint32_t stream = rd32(self + tv::kStream)) {
            const uint32_t before = g_esp;
            vavodo_vcall_args(stream, kStreamStatus, 0x00136DB9, {stream, status});
            g_esp = before;
            playing = rd32(status) & kStreamPlaying;
        }
        vavodo_locals_release(mark);
        return playing;
    });
    vavodo_ret();
}

// Play: ecx the voice; the buffer with its play flags, or the stream resumed.
void sub_00136F3A() {
    const uint32_t self = g_ecx;
    forward(self, 0x00136F3B, sub_00129FB1, {0, 0, rd32(self + tv::kPlayFlags)}, sub_0012A129, {0});
    vavodo_ret();
}

// Pause: ecx the voice.
void sub_00136E55() {
    forward(g_ecx, 0x00136E56, sub_00129FF9, {}, sub_0012A129, {1});
    vavodo_ret();
}

// Stop: ecx the voice, stack (now): at once, or as the buffer's or stream's
// own end says.
void sub_00136E93() {
    const uint32_t now = vavodo_arg(0);
    forward(g_ecx, 0x00136E94, sub_0012A011, {0, 0, now != 0 ? 3u : 0u}, sub_0012A12E, {0, 0, now != 0 ? 3u : 1u});
    vavodo_ret(4);
}

// Volume: ecx the voice, stack (hundredths of a decibel).
void sub_00136EF4() {
    const uint32_t volume = vavodo_arg(0);
    forward(g_ecx, 0x00136EF5, sub_00129ED1, {volume}, sub_0012A101, {volume});
    vavodo_ret(4);
}

// Output routing: stack (voice, routing record).
void sub_00136F84() {
    const uint32_t voice = vavodo_arg(0), record = vavodo_arg(1);
    forward(voice, 0x00136F85, sub_00129F79, {record}, sub_0012A11F, {record});
    vavodo_ret(8);
}

// Output levels: stack (voice, level record).
void sub_00136FCA() {
    const uint32_t voice = vavodo_arg(0), record = vavodo_arg(1);
    forward(voice, 0x00136FCB, sub_00129F95, {record}, sub_0012A124, {record});
    vavodo_ret(8);
}

// Output voice: ecx the voice, stack (target voice or 0): into the target's
// buffer, or into no mix target.
void sub_00136E08() {
    const uint32_t target = vavodo_arg(0);
    const uint32_t into = target != 0 ? rd32(target + tv::kBuffer) : 0;
    forward(g_ecx, 0x00136E09, sub_0012ADE2, {into}, sub_0012AF70, {into});
    vavodo_ret(4);
}

// Create the DirectSound object: ecx the voice, stack (channel pairs); eax the
// creation's result. A 16-bit 48 kHz format of two channels a pair, none for a
// fixed-routing voice.
void sub_00136CB8() {
    const uint32_t self = g_ecx, pairs = vavodo_arg(0), flags = rd32(self + tv::kFlags);
    const uint32_t mark = g_esp;
    const uint32_t buffer_desc = vavodo_locals(kDescriptionBytes, 4), stream_desc = vavodo_locals(kDescriptionBytes, 4),
                   format = vavodo_locals(kFormatRecordBytes, 4);
    for (uint32_t i = 0; i < kDescriptionBytes; i += 4) {
        wr32(buffer_desc + i, 0);
        wr32(stream_desc + i, 0);
    }
    wr32(buffer_desc, kDescriptionBytes);
    wr32(stream_desc + 4, 5);
    wr32(self + kChannelPairs, pairs);
    if (flags & tv::kNotPooled) {
        wr32(buffer_desc + 4, rd32(buffer_desc + 4) | 0x2000);
        wr32(buffer_desc + 16, kFixedRouting);
    } else {
        vavodo_call_args(sub_00128CF3, 0x00136CB9, {2 * pairs, 48000, 16, format});
        wr32(buffer_desc + 12, format);
        wr32(stream_desc + 8, format);
    }
    if (flags & tv::kMixTarget) wr32(buffer_desc + 4, rd32(buffer_desc + 4) | 0x10);
    const uint32_t device = rd32(rd32(kInstance) + runtime::kDevice);
    if (flags & tv::kStreamVoice) {
        wr32(stream_desc, rd32(stream_desc) | 0x20000000);
        vavodo_call_args(sub_0012B749, 0x00136CBA, {device, stream_desc, self + tv::kStream, 0});
    } else {
        vavodo_call_args(sub_0012B824, 0x00136CBB, {device, buffer_desc, self + tv::kBuffer, 0});
    }
    vavodo_locals_release(mark);
    vavodo_ret(4);
}

// Reset for reuse: ecx the voice; eax 0, or out of memory without a
// DirectSound object. No mix target, volume 0, routing and levels cleared.
void sub_0013705F() {
    const uint32_t self = g_ecx;
    const uint32_t buffer = rd32(self + tv::kBuffer), stream = rd32(self + tv::kStream);
    uint32_t result = 0;
    if (rd32(self + kChannelPairs) == 0) {
        result = 0;
    } else if (buffer == 0 && stream == 0) {
        result = kOutOfMemory;
    } else {
        g_ecx = self;
        vavodo_call_args(sub_00136E08, 0x00137060, {0});
        g_ecx = self;
        vavodo_call_args(sub_00136EF4, 0x00137061, {0});
        const uint32_t mark = g_esp, record = vavodo_locals(kDescriptionBytes, 4);
        for (uint32_t i = 0; i < kDescriptionBytes; i += 4) wr32(record + i, 0);
        if (stream != 0) {
            vavodo_call_args(sub_0012A115, 0x00137062, {stream, record});
            vavodo_call_args(sub_0012A129, 0x00137063, {stream, 3});
        } else if (rd32(self + tv::kFlags) & tv::kMixTarget) {
            vavodo_call_args(sub_00129F79, 0x00137064, {buffer, kFixedRouting});
        } else {
            vavodo_call_args(sub_00129F41, 0x00137065, {buffer, record});
        }
        vavodo_locals_release(mark);
    }
    g_eax = result;
    vavodo_ret();
}

// Release the DirectSound object: ecx the voice (its lock held); eax the
// release's result.
void sub_00136D64() {
    const uint32_t self = g_ecx;
    if (const uint32_t buffer = rd32(self + tv::kBuffer)) {
        vavodo_call_args(sub_00128C92, 0x00136D65, {buffer});
        wr32(self + tv::kBuffer, 0);
    } else if (const uint32_t stream = rd32(self + tv::kStream)) {
        const uint32_t before = g_esp;
        vavodo_vcall_args(stream, kStreamRelease, 0x00136D66, {stream});
        g_esp = before;
        wr32(self + tv::kStream, 0);
    }
    wr32(self + kChannelPairs, 0);
    vavodo_ret();
}

// Destructor body: ecx the voice; eax the object release's.
void sub_00137010() {
    const uint32_t self = g_ecx;
    under_voice_lock(self, 0x00137011, 0x00137012, [&] {
        g_ecx = self;
        vavodo_call(sub_00136D64, 0x00137013);
        const uint32_t result = g_eax;
        wr32(self, alloc_class::kTrackVoice);
        return result;
    });
    vavodo_ret();
}

// Deleting destructor: ecx the voice, stack (flags); eax the voice.
void sub_00137042() {
    const uint32_t self = g_ecx, flags = vavodo_arg(0);
    vavodo_call(sub_00137010, 0x00137043);
    if (flags & 1) free_by_class(rd32(self), self, 0x00137044);
    g_eax = self;
    vavodo_ret(4);
}

// Release: stack (voice); eax the count left. At 1 outside any list a pooled
// voice is stopped and handed back to the pool; at 1 on a chain it leaves the
// chain (its target released) and goes to 0; at 0 it is destroyed.
void sub_001370E2() {
    const uint32_t self = vavodo_arg(0);
    vavodo_kernel_call(kSlotEnterCs, 0x001370E3, {self + kSection});
    const bool fixed = (rd32(self + tv::kFlags) & tv::kNotPooled) != 0;
    uint32_t count;
    for (;;) {
        count = rd32(self + tv::kReferences) - 1;
        wr32(self + tv::kReferences, count);
        if (count != 1) break;
        if (rd32(self + tv::kIdleLink) == self) {
            if (!fixed) {
                g_ecx = self;
                vavodo_call_args(sub_00136E93, 0x001370E4, {0});
                leave_section(self, 0x001370E5);
                g_ecx = rd32(kInstance);
                vavodo_call_args(sub_00134FFE, 0x001370E6, {self});
            } else {
                leave_section(self, 0x001370E7);
            }
            g_eax = 1;
            vavodo_ret(4);
            return;
        }
        list_unlink(self + tv::kIdleLink);
        if (const uint32_t target = rd32(self + tv::kChainedTo)) vavodo_call_args(sub_001370E2, 0x001370E8, {target});
        wr32(self + tv::kChainedTo, 0);
        leave_section(self, 0x001370E9);
        vavodo_kernel_call(kSlotEnterCs, 0x001370EA, {self + kSection});
    }
    leave_section(self, 0x001370EB);
    if (count == 0) {
        if (fixed) {
            g_ecx = rd32(kInstance);
            vavodo_call_args(sub_00134FFE, 0x001370EC, {self});
        }
        g_ecx = self;
        vavodo_call_args(sub_00137042, 0x001370ED, {1});
    }
    g_eax = count;
    vavodo_ret(4);
}
