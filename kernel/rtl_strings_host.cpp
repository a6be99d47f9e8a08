// Host forms of the string services, for the host service table.
#include <cstdlib>

#include "kernel/bridge.h"
#include "kernel/rtl_codepage.h"
#include "kernel/rtl_guest.h"
#include "kernel/text_tables.h"

// The record points at the caller's text without copying it, so the text must outlive the record.
// A null text gives zero lengths and a null Buffer.
void xbox_RtlInitAnsiString(xbox_ansi_string* string, const char* text) {
    if (!string) return;
    // n stops at 0xFFFE at most, so n + 1 still fits the 16-bit MaximumLength.
    uint32_t n = 0;
    if (text)
        while (n < RTL_ANSI_MAX_LENGTH && text[n]) n++;
    string->Length = static_cast<uint16_t>(n);
    string->MaximumLength = static_cast<uint16_t>(text ? n + 1 : 0);
    string->Buffer = const_cast<char*>(text);
}

void xbox_RtlInitUnicodeString(xbox_unicode_string* string, const char16_t* text) {
    if (!string) return;
    uint32_t n = 0;
    // Stops at 0x7FFE units, which gives Length 0xFFFC and MaximumLength 0xFFFE; longer text is
    // cut there.
    if (text)
        while (2 * n < RTL_UNICODE_MAX_LENGTH && text[n]) n++;
    string->Length = static_cast<uint16_t>(2 * n);
    string->MaximumLength = static_cast<uint16_t>(text ? 2 * n + 2 : 0);
    string->Buffer = const_cast<char16_t*>(text);
}

uint32_t xbox_RtlAnsiStringToUnicodeString(xbox_unicode_string* destination, const xbox_ansi_string* source,
                                           int allocate) {
    if (!destination || !source || !source->Buffer) return XSTATUS_INVALID_PARAMETER;
    uint32_t needed = 2u * source->Length + 2u;
    // The result must fit 16-bit lengths: 32766 source bytes need 65534 and pass, 32767 need 65536
    // and are refused.
    if (needed > RTL_ANSI_MAX_LENGTH) return XSTATUS_INVALID_PARAMETER;
    if (allocate) {
        // The block comes from malloc, not the guest heap, so it has to be released with free.
        char16_t* block = static_cast<char16_t*>(std::malloc(needed));
        if (!block) return XSTATUS_NO_MEMORY;
        destination->Buffer = block;
        destination->MaximumLength = static_cast<uint16_t>(needed);
    } else {
        // Room for the terminator is mandatory here, so 5 characters need a MaximumLength of 12.
        if (destination->MaximumLength < needed) return RTL_STATUS_NO_RESOURCES;
        if (!destination->Buffer) return XSTATUS_INVALID_PARAMETER;
    }
    uint32_t n = source->Length;
    // Each source byte becomes exactly one UTF-16 unit, which is why `needed` can be computed up
    // front.
    for (uint32_t i = 0; i < n; i++) destination->Buffer[i] = text_ansi_to_wide(static_cast<uint8_t>(source->Buffer[i]));
    if (!n) return XSTATUS_UNSUCCESSFUL;
    destination->Buffer[n] = 0;
    destination->Length = static_cast<uint16_t>(2 * n);
    return XSTATUS_SUCCESS;
}

uint32_t xbox_RtlUnicodeStringToAnsiString(xbox_ansi_string* destination, const xbox_unicode_string* source,
                                           int allocate) {
    if (!destination || !source || !source->Buffer) return XSTATUS_INVALID_PARAMETER;
    // An odd last byte in the source is ignored. At most 32767 units result, so units + 1 fits 16
    // bits.
    uint32_t units = source->Length / 2u;
    if (allocate) {
        char* block = static_cast<char*>(std::malloc(units + 1));
        if (!block) return XSTATUS_NO_MEMORY;
        destination->Buffer = block;
        destination->MaximumLength = static_cast<uint16_t>(units + 1);
    } else {
        // Equality fails too, since the terminator needs one more byte: 5 units do not fit a
        // MaximumLength of 5.
        if (units >= destination->MaximumLength) return RTL_STATUS_NO_RESOURCES;
        if (!destination->Buffer) return XSTATUS_INVALID_PARAMETER;
    }
    for (uint32_t i = 0; i < units; i++) destination->Buffer[i] = static_cast<char>(text_wide_to_ansi(source->Buffer[i]));
    if (!units) return XSTATUS_UNSUCCESSFUL;
    if (units < destination->MaximumLength) destination->Buffer[units] = 0;
    destination->Length = static_cast<uint16_t>(units);
    return XSTATUS_SUCCESS;
}
