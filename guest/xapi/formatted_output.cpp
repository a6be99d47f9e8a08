// wsprintfA and wvsprintfA over the guest C runtime's vsprintf (0x00100E08):
// no length limit, so the caller's buffer must hold the text.
#include "guest/xapi/xapi_calls.h"

// wvsprintfA: (buffer, format, argument list): the characters written; pops 12.
void sub_000F8A49() {
    const uint32_t buffer = vavodo_arg(0), format = vavodo_arg(1), list = vavodo_arg(2);
    vavodo_push32(list);
    vavodo_push32(format);
    vavodo_push32(buffer);
    if (vavodo_call_guest(0x00100E08, 0x000F8A4A)) {
        g_esp += 12;  // vsprintf leaves its arguments
    } else {
        g_esp += 12;
        VAVODO_LOG_ONCE("[XAPI] vsprintf 0x00100E08 is missing; wvsprintfA writes nothing\n");
        g_eax = 0;
    }
    vavodo_ret(12);
}

// wsprintfA: (buffer, format, values...): the characters written; pops 0
// (the caller removes the values). The first value lies at entry esp + 12.
void sub_000F8A60() {
    vavodo_call_args(sub_000F8A49, 0x000F8A61, {vavodo_arg(0), vavodo_arg(1), g_esp + 12});
    vavodo_ret();
}
