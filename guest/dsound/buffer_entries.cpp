// The buffer implementations behind the public buffer entries: each a locked
// entry (0x80004005 once the audio processor is shut down) that forwards to
// the buffer's sound voice with thiscall, or changes the buffer's settings.
#include <atomic>
#include <cstdint>

#include "guest/dsound/dsound_globals.h"
#include "guest/dsound/dsound_lock.h"
#include "runtime/vavodo.h"

using namespace dsound;

namespace {

const uint32_t kRefs = 4, kOwnSettings = 28, kOwnVoice = 32;  // DSoundBuffer
const uint32_t kData = 0xB8, kDataBytes = 0xBC, kRegionLength = 0xC4, kLoopStart = 0xC8, kLoopLength = 0xCC;
const uint32_t kStatusOutside = 0x88780032;
const uint32_t kLockFromWritePosition = 1, kLockWholeBuffer = 2;

uint32_t voice_of(uint32_t buffer) { return rd32(buffer + kOwnVoice); }

bool failed(uint32_t status) { return static_cast<int32_t>(status) < 0; }

}  // namespace

// AddRef (buffer). eax = the new count.
void sub_0012919D() {
    const uint32_t buffer = vavodo_arg(0);
    locked_entry(0x0012919E, 0x0012919F, [&]() -> uint32_t {
        const uint32_t count = rd32(buffer + kRefs) + 1;
        wr32(buffer + kRefs, count);
        return count;
    });
    vavodo_ret(4);
}

// Release (buffer). eax = the new count, 0 once destroyed.
void sub_001291E4() {
    const uint32_t buffer = vavodo_arg(0);
    locked_entry(0x001291E5, 0x001291E6, [&]() -> uint32_t {
        vavodo_call_args(sub_00128BE0, 0x001291E7, {buffer});
        return g_eax;
    });
    vavodo_ret(4);
}

// Play (buffer, ignored, ignored, play flags).
void sub_0012922E() { forward_to_voice(kOwnVoice, sub_0012F553, 0x0012922E, {vavodo_arg(3)}, 16); }
// Play at a time (buffer, time low, time high, play flags).
void sub_0012927F() {
    forward_to_voice(kOwnVoice, sub_0012F8D5, 0x0012927F, {vavodo_arg(1), vavodo_arg(2), vavodo_arg(3)}, 16);
}
// Stop (buffer).
void sub_001292D8() { forward_to_voice(kOwnVoice, sub_0012F66C, 0x001292D8, {0}, 4); }
// Stop at a time (buffer, time low, time high, stop flags).
void sub_00129327() {
    forward_to_voice(kOwnVoice, sub_0012F90E, 0x00129327, {vavodo_arg(1), vavodo_arg(2), vavodo_arg(3)}, 16);
}
// Pause at a time (buffer, time low, time high, pause mode).
void sub_00129380() {
    forward_to_voice(kOwnVoice, sub_0012F0D1, 0x00129380, {vavodo_arg(1), vavodo_arg(2), vavodo_arg(3)}, 16);
}
// Status (buffer, status out address).
void sub_001293D9() { forward_to_voice(kOwnVoice, sub_0012F10A, 0x001293D9, {vavodo_arg(1)}, 8); }
// Play and write positions (buffer, play out, write out).
void sub_001294AF() { forward_to_voice(kOwnVoice, sub_0012F14C, 0x001294AF, {vavodo_arg(1), vavodo_arg(2)}, 12); }
// Set the play position (buffer, byte position).
void sub_001295DA() { forward_to_voice(kOwnVoice, sub_0012F6FC, 0x001295DA, {vavodo_arg(1)}, 8); }

// Play region (buffer, start, length) inside the region the buffer plays;
// length 0 runs to its end. A region reaching beyond it is refused, the sum
// taken without wrapping. eax = 0x88780032 or the restart's status.
void sub_0012942A() {
    const uint32_t buffer = vavodo_arg(0), start = vavodo_arg(1);
    uint32_t length = vavodo_arg(2);
    locked_entry(0x0012942B, 0x0012942C, [&]() -> uint32_t {
        const uint32_t settings = rd32(buffer + kOwnSettings), limit = rd32(settings + kRegionLength);
        if (start > limit || uint64_t{start} + length > limit) return kStatusOutside;
        if (length == 0) length = limit - start;
        wr32(settings + kLoopStart, start);
        wr32(settings + kLoopLength, length);
        g_ecx = voice_of(buffer);
        vavodo_call(sub_0012F64E, 0x0012942D);
        return g_eax;
    });
    vavodo_ret(12);
}

// Lock (buffer, offset, bytes, first address out, first length out, second
// address out, second length out, flags): the sample memory in place, in two
// parts where the range wraps to the start. eax = 0, or the failure of the
// write-position query.
void sub_00129504() {
    const uint32_t buffer = vavodo_arg(0), flags = vavodo_arg(7);
    locked_entry(0x00129505, 0x00129506, [&]() -> uint32_t {
        if (flags & kLockFromWritePosition) {
            // The write position replaces this call's offset argument.
            vavodo_call_args(sub_001294AF, 0x00129507, {buffer, 0, g_esp + 8});
            if (failed(g_eax)) return g_eax;
        }
        const uint32_t settings = rd32(buffer + kOwnSettings), data = rd32(settings + kData);
        const uint32_t data_bytes = rd32(settings + kDataBytes), offset = vavodo_arg(1);
        const uint32_t bytes = (flags & kLockWholeBuffer) ? data_bytes : vavodo_arg(2);
        if (offset > data_bytes) {
            static std::atomic<bool> logged{false};
            if (!logged.exchange(true, std::memory_order_relaxed))
                mk_dbg("[DSOUND] buffer lock at offset %u past its %u bytes\n", offset, data_bytes);
        }
        const uint32_t available = data_bytes - offset, first = bytes < available ? bytes : available;
        wr32(vavodo_arg(3), data + offset);
        wr32(vavodo_arg(4), first);
        const uint32_t second_address = vavodo_arg(5), second_length = vavodo_arg(6);
        if (second_address != 0 && second_length != 0) {
            const bool wraps = available < bytes;
            wr32(second_address, wraps ? data : 0);
            wr32(second_length, wraps ? bytes - first : 0);
        }
        return 0;
    });
    vavodo_ret(32);
}
