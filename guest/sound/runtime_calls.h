// What the audio runtime's routines share: the allocation class words and
// the kernel slots of its critical sections.
#pragma once
#include <cstdint>

#include "runtime/vavodo.h"

namespace audio_runtime {

// A class word selects the process heap when its top two bits are 01, physical
// contiguous memory otherwise; its low byte numbers the kind of object.
inline bool heap_class(uint32_t class_word) { return (class_word & 0xC0000000u) == 0x40000000u; }
// Heap memory of a kind below this comes zero-filled.
const uint32_t kFirstUnzeroedKind = 15;

const uint32_t kSlotEnterCs = 0x0016FFA4, kSlotLeaveCs = 0x0016FFA0;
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

}  // namespace audio_runtime
