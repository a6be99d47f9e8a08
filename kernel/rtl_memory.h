// Memory compare, fill and move of the runtime library, on guest memory.
#pragma once
#include <cstddef>
#include <cstdint>

// Byte offset of the first 32-bit word of `source` (length rounded down to a
// multiple of 4) that differs from `pattern`, or that rounded length.
size_t xbox_RtlCompareMemoryUlong(const void* source, size_t length, uint32_t pattern);

void bridge_RtlCompareMemory();
void bridge_RtlCompareMemoryUlong();
void bridge_RtlFillMemory();
void bridge_RtlZeroMemory();
void bridge_RtlMoveMemory();
void bridge_RtlFillMemoryUlong();
