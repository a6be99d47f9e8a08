// The guest's printf exports and the debug print.
#include <cstdio>

#include "kernel/bridge.h"
#include "kernel/kernel_binding.h"
#include "kernel/printf_format.h"
#include "kernel/rtl_guest.h"

namespace {

const uint32_t kUnboundedSize = 0x10000;
const uint32_t kDebugPrintMax = 512;

// The destination's size, cut so that it ends inside the guest window.
uint32_t fit_window(uint32_t buffer, uint32_t size) {
    uint64_t room = 0x100000000ull - buffer;
    return size > room ? static_cast<uint32_t>(room) : size;
}

void format_into(uint32_t buffer, uint32_t size, uint32_t format, uint32_t arguments) {
    g_eax = 0;
    if (!buffer || !format) return;
    g_eax = static_cast<uint32_t>(bridge_format_printf(reinterpret_cast<char*>(vavodo_host(buffer)),
                                                       fit_window(buffer, size),
                                                       reinterpret_cast<const char*>(vavodo_host(format)), arguments));
}

}  // namespace

// (buffer, format, ...): the arguments follow on the stack.
void bridge_RtlSprintf() {
    format_into(bridge_arg(0), kUnboundedSize, bridge_arg(1), g_esp + 8);
}

// (buffer, size, format, ...)
void bridge_RtlSnprintf() {
    format_into(bridge_arg(0), bridge_arg(1), bridge_arg(2), g_esp + 12);
}

// (buffer, format, argument list)
void bridge_RtlVsprintf() {
    g_eax = 0;
    if (bridge_arg(2)) format_into(bridge_arg(0), kUnboundedSize, bridge_arg(1), bridge_arg(2));
}

// (buffer, size, format, argument list)
void bridge_RtlVsnprintf() {
    g_eax = 0;
    if (bridge_arg(3)) format_into(bridge_arg(0), bridge_arg(1), bridge_arg(2), bridge_arg(3));
}

// (format, ...): the format text itself, unformatted, within the log budget.
void bridge_DbgPrint() {
    uint32_t format = bridge_arg(0);
    g_eax = 0;
    if (!format || !kernel_log_within_budget()) return;
    char text[kDebugPrintMax + 1];
    uint32_t n = rtl_cstr_length(format, kDebugPrintMax);
    vavodo_copy_out(text, format, n);
    text[n] = 0;
    fprintf(stderr, "%s\n", text);
    fflush(stderr);
}
