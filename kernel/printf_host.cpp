// Host forms of the printers: the host formatter on host arguments.
#include <cstdio>

#include "kernel/printf_format.h"

namespace {

// Stands for the size that the sprintf forms are not given: at most 65535 characters and the
// terminator.
const size_t kUnboundedSize = 0x10000;

// vsnprintf answers the length of the uncut text, which is turned into the characters stored: 12
// produced for a size of 8 gives 7, while 5 gives 5. A failure counts as 0.
int written(int produced, size_t size) {
    if (produced < 0 || size == 0) return 0;
    return static_cast<size_t>(produced) < size ? produced : static_cast<int>(size - 1);
}

}  // namespace

int xbox_RtlVsnprintf(char* buffer, size_t size, const char* format, va_list arguments) {
    // These cases return before the buffer is touched, so not even a terminator is written.
    if (!buffer || !format || size == 0) return 0;
    return written(vsnprintf(buffer, size, format, arguments), size);
}

int xbox_RtlVsprintf(char* buffer, const char* format, va_list arguments) {
    return xbox_RtlVsnprintf(buffer, kUnboundedSize, format, arguments);
}

int xbox_RtlSnprintf(char* buffer, size_t size, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    int n = xbox_RtlVsnprintf(buffer, size, format, arguments);
    va_end(arguments);
    return n;
}

int xbox_RtlSprintf(char* buffer, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    int n = xbox_RtlVsnprintf(buffer, kUnboundedSize, format, arguments);
    va_end(arguments);
    return n;
}
