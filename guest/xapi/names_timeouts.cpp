// Named-object attributes, millisecond timeouts and debug text.
#include "guest/xapi/xapi_calls.h"

// (attributes, counted string, name): the attributes; pops 12. The counted
// string is set up by the kernel; root 0xFFFFFFFC is the named-object
// directory and flag 0x80 opens an object that exists.
void sub_000FB7C1() {
    const uint32_t attributes = vavodo_arg(0), string = vavodo_arg(1), name = vavodo_arg(2);
    const uint32_t esi = g_esi;
    vavodo_kernel_call(0x0016FFF0, 0x000FB7D1, {string, name});
    g_esi = esi;
    wr32(attributes, 0xFFFFFFFCu);
    wr32(attributes + 4, string);
    wr32(attributes + 8, 0x80);
    g_eax = attributes;
    vavodo_ret(12);
}

// (64-bit timeout, ms): the timeout holding -(ms x 10000), or 0 for
// 0xFFFFFFFF (no timeout); pops 8. Zero milliseconds is a zero timeout: poll.
void sub_000FB7E9() {
    const uint32_t timeout = vavodo_arg(0), ms = vavodo_arg(1);
    if (ms == 0xFFFFFFFFu) {
        g_eax = 0;
        vavodo_ret(8);
        return;
    }
    const uint64_t units = uint64_t{ms} * 10000u;  // unsigned 32 x 32 -> 64
    wr64(timeout, 0 - units);
    g_eax = timeout;
    vavodo_ret(8);
}

// OutputDebugStringA: (text); pops 4. A counted string on the stack, then
// the debug print service with eax 1 and ecx the string.
void sub_000FB78F() {
    const uint32_t text = vavodo_arg(0);
    const uint32_t length = vavodo_guest_strlen(text, 0xFFFEu);
    const uint32_t mark = g_esp;
    const uint32_t string = vavodo_locals(8, 4);
    wr16(string, static_cast<uint16_t>(length));
    wr16(string + 2, static_cast<uint16_t>(length + 1));
    wr32(string + 4, text);
    g_eax = 1;
    g_ecx = string;
    vavodo_debug_service(1, string);
    vavodo_locals_release(mark);
    vavodo_ret(4);
}
