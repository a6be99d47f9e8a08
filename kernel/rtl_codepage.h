// Conversions between ANSI (code page 1252) and UTF-16 counted strings and
// buffers, on guest memory; and the host forms.
#pragma once
#include <cstdint>

#include "kernel/rtl_strings.h"

// Host forms: with `allocate` the buffer comes from the host heap (std::malloc;
// the caller frees it with std::free). Status codes as the bridges answer.
uint32_t xbox_RtlAnsiStringToUnicodeString(xbox_unicode_string* destination, const xbox_ansi_string* source,
                                           int allocate);
uint32_t xbox_RtlUnicodeStringToAnsiString(xbox_ansi_string* destination, const xbox_unicode_string* source,
                                           int allocate);

void bridge_RtlAnsiStringToUnicodeString();
void bridge_RtlUnicodeStringToAnsiString();
void bridge_RtlMultiByteToUnicodeN();
void bridge_RtlUnicodeToMultiByteN();
void bridge_RtlUpcaseUnicodeToMultiByteN();
void bridge_RtlMultiByteToUnicodeSize();
void bridge_RtlUnicodeToMultiByteSize();
