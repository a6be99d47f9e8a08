// The library's debug print: the message formatted into a 260-byte stack
// buffer (cut to 259 characters, always terminated) by the runtime's bounded
// formatter, then handed to the system library's debug-text output, which
// writes it to the log.
#include "guest/crt/crt.h"
#include "runtime/vavodo.h"

namespace {
constexpr uint32_t kTextBytes = 260;
}

// (format, values...; the caller removes them).
void sub_00120FE0() {
    const uint32_t entry_esp = g_esp, format = vavodo_arg(0);
    const uint32_t mark = g_esp;
    const uint32_t text = vavodo_locals(kTextBytes, 4);
    crt_format_into(text, kTextBytes, format, entry_esp + 8);
    vavodo_call_args(sub_000FB78F, 0x00120FE1, {text});
    vavodo_locals_release(mark);
    vavodo_ret();
}
