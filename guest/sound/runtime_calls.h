// What the audio runtime's routines share: the allocation class words and
// the kernel slots of its critical sections.
#pragma once
#include <cstdint>

#include "guest/sound/runtime_layout.h"
#include "runtime/address_space.h"
#include "runtime/vavodo.h"

namespace audio_runtime {

// A class word selects the process heap when its top two bits are 01, physical
// contiguous memory otherwise; its low byte numbers the kind of object.
inline bool heap_class(uint32_t class_word) { return (class_word & 0xC0000000u) == 0x40000000u; }
// Heap memory of a kind below this comes zero-filled.
const uint32_t kFirstUnzeroedKind = 15;

const uint32_t kSlotEnterCs = 0x0016FFA4, kSlotLeaveCs = 0x0016FFA0;
// The system time into an i64; the floating-point state saved and restored.
const uint32_t kSlotQuerySystemTime = 0x0016FFC4, kSlotFpSave = 0x00170150, kSlotFpRestore = 0x00170154;
// Fastcall IRQL services: the level in cl, the previous one back in al.
const uint32_t kSlotRaiseIrql = 0x0017010C, kSlotLowerIrql = 0x00170084;

// The stream lock: one recursive critical section for every entry and for
// what the timer DPC reaches.
const uint32_t kStreamLock = 0x00139F58;

// The 8-byte IRQL guard, a local of its user.
namespace irql_guard {
const uint32_t kFound = 0, kRaised = 4, kBytes = 8;
}

// The current IRQL: the byte at +0x24 of the processor block.
inline uint8_t current_irql() { return rd8(g_fs_base + 0x24); }

// Whether `bytes` (at most a page) at `at` can be read. A bank's own offsets
// place its records, track tables and events, and a damaged bank can point
// them past guest memory. Only the memory layout can tell: in a bare window
// without one every address counts as readable.
inline bool readable_word(uint32_t at) { return xbox_GetMemorySize() == 0 || xbox_IsMappedWord(at) != 0; }
inline bool readable_range(uint32_t at, uint32_t bytes) {
    const uint64_t last = uint64_t{at} + (bytes < 4 ? 4 : bytes) - 4;
    return last <= 0xFFFFFFFCu && readable_word(at) && readable_word(static_cast<uint32_t>(last));
}
// How many of the `most` bytes from `at` can be read, page by page (a name
// the bank places may run off guest memory).
inline uint32_t readable_bytes(uint32_t at, uint32_t most) {
    uint64_t n = 0;
    while (n < most && uint64_t{at} + n <= 0xFFFFFFFCu && readable_word(static_cast<uint32_t>(at + n) & ~3u))
        n += 0x1000 - ((at + n) & 0xFFF);
    return n < most ? static_cast<uint32_t>(n) : most;
}

}  // namespace audio_runtime

namespace audio_runtime {

// Allocation and free by class word (`sub_00137197`, `sub_001371E1`).
inline uint32_t alloc_by_class(uint32_t class_word, uint32_t bytes, uint32_t return_address) {
    vavodo_call_args(sub_00137197, return_address, {class_word, bytes});
    return g_eax;
}
inline void free_by_class(uint32_t class_word, uint32_t memory, uint32_t return_address) {
    vavodo_call_args(sub_001371E1, return_address, {class_word, memory});
}

// A stretch at DISPATCH_LEVEL: the 8-byte guard lives on the guest stack, as
// in the guest's frame.
class IrqlGuard {
public:
    explicit IrqlGuard(uint32_t return_address) : mark_(g_esp), record_(vavodo_locals(irql_guard::kBytes, 4)) {
        g_ecx = record_;
        vavodo_call(sub_00134C8B, return_address);
    }
    void lower(uint32_t return_address) {
        g_ecx = record_;
        vavodo_call(sub_00134CBE, return_address);
        vavodo_locals_release(mark_);
    }

private:
    uint32_t mark_, record_;
};

}  // namespace audio_runtime

namespace audio_runtime {

// The stream lock taken around a body: entered through the lock routine
// (recursive; not at all at a raised IRQL after its time-out) and left only
// when entered. eax after is the body's result.
template <class Body>
uint32_t under_stream_lock(uint32_t enter_site, uint32_t leave_site, Body body) {
    vavodo_call(sub_00134940, enter_site);
    const bool entered = (g_eax & 0xFF) != 0;
    const uint32_t result = body();
    if (entered) vavodo_kernel_call(kSlotLeaveCs, leave_site, {kStreamLock});
    g_eax = result;
    return result;
}

}  // namespace audio_runtime

namespace audio_runtime {

// One reference of a counted object given back (+0), its deleting destructor
// run with flags 1 on the last; the count left.
inline uint32_t release_counted(uint32_t object, vavodo_fn deleting, uint32_t return_address) {
    const uint32_t count = rd32(object) - 1;
    wr32(object, count);
    if (count == 0) {
        g_ecx = object;
        vavodo_call_args(deleting, return_address, {1});
    }
    return count;
}
inline uint32_t release_bank(uint32_t bank, uint32_t return_address) {
    return release_counted(bank, sub_00136353, return_address);
}

// The DirectSound buffer entry when the track voice has a buffer, else the
// stream entry, with the voice's buffer or stream and one value.
inline void to_voice(uint32_t voice, vavodo_fn buffer_entry, uint32_t buffer_ra, vavodo_fn stream_entry,
                     uint32_t stream_ra, uint32_t value) {
    const uint32_t buffer = rd32(voice + track_voice::kBuffer);
    if (buffer != 0) {
        vavodo_call_args(buffer_entry, buffer_ra, {buffer, value});
    } else {
        vavodo_call_args(stream_entry, stream_ra, {rd32(voice + track_voice::kStream), value});
    }
}

// An object's own critical section around a body, through the lock holder
// (nothing is entered at a raised IRQL, and nothing left then); eax the
// body's result.
template <class Body>
uint32_t under_lock_holder(uint32_t section, uint32_t enter_site, uint32_t leave_site, Body body) {
    const uint32_t mark = g_esp, holder = vavodo_locals(4, 4);
    g_ecx = holder;
    vavodo_call_args(sub_00136813, enter_site, {section});
    const uint32_t result = body();
    if (const uint32_t entered = rd32(holder)) vavodo_kernel_call(kSlotLeaveCs, leave_site, {entered});
    vavodo_locals_release(mark);
    g_eax = result;
    return result;
}

}  // namespace audio_runtime
