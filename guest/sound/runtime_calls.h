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

// The current IRQL: the byte at +0x24 of the processor block.
inline uint8_t current_irql() { return rd8(g_fs_base + 0x24); }

}  // namespace audio_runtime
