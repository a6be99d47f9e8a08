// Counted strings of the runtime library: initialisation, copies, appends,
// case mapping, comparison and freeing, on guest memory; and the host forms
// the host service table holds.
#pragma once
#include <cstdint>

// Host form of a counted string: the guest's two lengths and a host pointer.
struct xbox_ansi_string {
    uint16_t Length;
    uint16_t MaximumLength;
    char* Buffer;
};
struct xbox_unicode_string {
    uint16_t Length;
    uint16_t MaximumLength;
    char16_t* Buffer;
};

// Longest string a counted string can describe with room for a terminator.
enum : uint32_t {
    RTL_ANSI_MAX_LENGTH = 0xFFFE,
    RTL_UNICODE_MAX_LENGTH = 0xFFFC,  // its MaximumLength (+2) still fits 16 bits
};

void xbox_RtlInitAnsiString(xbox_ansi_string* string, const char* text);
void xbox_RtlInitUnicodeString(xbox_unicode_string* string, const char16_t* text);
// 1 when the Lengths match and the first Length bytes compare equal (the
// comparison stops at a zero byte), case-insensitive when asked; 0 otherwise.
int xbox_RtlEqualString(const xbox_ansi_string* a, const xbox_ansi_string* b, int case_insensitive);

void bridge_RtlInitAnsiString();
void bridge_RtlInitUnicodeString();
void bridge_RtlAppendStringToString();
void bridge_RtlAppendUnicodeStringToString();
void bridge_RtlAppendUnicodeToString();
void bridge_RtlCopyString();
void bridge_RtlCopyUnicodeString();
void bridge_RtlUpperString();
void bridge_RtlCreateUnicodeString();
void bridge_RtlDowncaseUnicodeString();
void bridge_RtlUpcaseUnicodeString();
void bridge_RtlFreeAnsiString();
void bridge_RtlFreeUnicodeString();
void bridge_RtlCompareString();
void bridge_RtlCompareUnicodeString();
void bridge_RtlEqualString();
void bridge_RtlEqualUnicodeString();
void bridge_RtlLowerChar();
void bridge_RtlUpperChar();
void bridge_RtlDowncaseUnicodeChar();
void bridge_RtlUpcaseUnicodeChar();
