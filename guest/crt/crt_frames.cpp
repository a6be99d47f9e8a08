// The exception-frame prologue and epilogue of the runtime's guarded
// routines, and setjmp/longjmp for the case the host keeps no slot for.
//
// The caller pushes its local-area size, then its scope-table address, and
// calls the prologue. Relative to the new ebp the frame holds:
//   ebp+0   the caller's ebp       ebp-12  the frame handler (g:0x105108)
//   ebp-4   the try level (-1)     ebp-16  the previous chain head: the
//   ebp-8   the scope table                registration record, which the
//   ebp-24  the saved esp                  word at g_fs_base points at
// then the locals, and ebx, esi, edi pushed; the prologue returns with esp
// at the saved edi. Filters and handlers read the saved esp and try level.
#include <cstdlib>

#include "guest/crt/crt.h"
#include "runtime/vavodo.h"

namespace {

const uint32_t kFrameHandler = 0x00105108;

}  // namespace

void sub_00100F04() {
    const uint32_t return_address = rd32(g_esp);
    const uint32_t scope_table = rd32(g_esp + 4);
    const uint32_t local_bytes = rd32(g_esp + 8);
    const uint32_t ebp = g_esp + 8;  // the local-size word becomes the saved ebp
    wr32(ebp, g_ebp);
    wr32(ebp - 4, 0xFFFFFFFFu);
    wr32(ebp - 8, scope_table);
    wr32(ebp - 12, kFrameHandler);
    wr32(ebp - 16, rd32(g_fs_base));
    g_esp = ebp - 16 - local_bytes;
    vavodo_push32(g_ebx);
    vavodo_push32(g_esi);
    vavodo_push32(g_edi);
    wr32(ebp - 24, g_esp);
    wr32(g_fs_base, ebp - 16);
    g_ebp = g_seh_ebp = ebp;
    // The guest's own code pushes the return address again and returns.
    wr32(g_esp - 4, return_address);
}

// Unlinks the record, restores edi, esi, ebx and ebp, and returns with esp
// at the guarded routine's own return address (ecx = this return address).
void sub_00100F3F() {
    const uint32_t return_address = rd32(g_esp);
    wr32(g_fs_base, rd32(g_ebp - 16));
    g_esp += 4;
    g_edi = vavodo_pop32();
    g_esi = vavodo_pop32();
    g_ebx = vavodo_pop32();
    g_esp = g_ebp;
    g_ebp = g_seh_ebp = vavodo_pop32();
    g_ecx = return_address;
}

// setjmp (buffer): ebp, ebx, edi, esi, the esp at the call, the return
// address, then the chain head, try level -1, the runtime's mark and no
// unwind routine; eax 0.
void crt_setjmp() {
    const uint32_t buffer = vavodo_arg(0);
    wr32(buffer + 0, g_ebp);
    wr32(buffer + 4, g_ebx);
    wr32(buffer + 8, g_edi);
    wr32(buffer + 12, g_esi);
    wr32(buffer + 16, g_esp);
    wr32(buffer + 20, rd32(g_esp));
    wr32(buffer + 24, rd32(g_fs_base));
    wr32(buffer + 28, 0xFFFFFFFFu);
    wr32(buffer + 32, 0x56433230u);  // "VC20"
    wr32(buffer + 36, 0);
    g_eax = 0;
    vavodo_ret();
}

// longjmp (buffer, value): resumes the host code that set the buffer; with
// no such host slot there is nothing to resume, so it stops.
void crt_longjmp() {
    const uint32_t buffer = vavodo_arg(0), value = vavodo_arg(1);
    vavodo_guest_longjmp(buffer, value);
    mk_dbg("[CRT] longjmp to 0x%08X: no host frame holds that buffer; stopping\n", buffer);
    std::abort();
}
