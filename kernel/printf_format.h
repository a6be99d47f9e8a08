// The kernel's printf-style formatters: format text and arguments both live
// in guest memory, so the directives are walked here (the walker shared with
// the guest C runtime, runtime/guest_printf.h) with each argument read from
// the guest argument area.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>

// Formats `format` with the arguments starting at guest address `arguments`
// into `destination` of `size` bytes (terminator included). Returns the
// characters written, at most size - 1. `destination` and `format` are host
// pointers (into guest memory for the bridges).
int bridge_format_printf(char* destination, uint32_t size, const char* format, uint32_t arguments);

// Host forms for the host service table: the host formatter on host
// arguments, cut to the size (0x10000 for the unbounded ones); they answer
// the characters written, like the bridges.
int xbox_RtlSprintf(char* buffer, const char* format, ...) __attribute__((format(printf, 2, 3)));
int xbox_RtlSnprintf(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
int xbox_RtlVsprintf(char* buffer, const char* format, va_list arguments) __attribute__((format(printf, 2, 0)));
int xbox_RtlVsnprintf(char* buffer, size_t size, const char* format, va_list arguments)
    __attribute__((format(printf, 3, 0)));

void bridge_RtlSprintf();
void bridge_RtlSnprintf();
void bridge_RtlVsprintf();
void bridge_RtlVsnprintf();
void bridge_DbgPrint();
