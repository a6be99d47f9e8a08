// Physically contiguous memory and the memory status, over the kernel's
// contiguous-memory services.
#include "guest/xapi/xapi_calls.h"

// XPhysicalAlloc's translated body: (size, address or 0xFFFFFFFF, alignment,
// protection): the block, or 0 with last error 8; pops 16. A fixed address
// asks for exactly [address, address + size - 1] and replaces the alignment
// argument by 0 in its slot.
void sub_000F89F0_gen() {
    const uint32_t size = vavodo_arg(0), address = vavodo_arg(1), protection = vavodo_arg(3);
    uint32_t lowest = 0, highest = 0xFFFFFFFFu;
    if (address != 0xFFFFFFFFu) {
        lowest = address;
        highest = address + size - 1;
        vavodo_set_arg(2, 0);
    }
    const uint32_t block =
        vavodo_kernel_call(0x0016FFB0, 0x000F89F1, {size, lowest, highest, vavodo_arg(2), protection});
    if (block == 0) xapi_store_last_error(8);
    g_eax = block;
    vavodo_ret(16);
}

// XPhysicalProtect: (address, size, protection); pops 12. Nothing for size 0;
// otherwise the kernel's service takes the call as it stands.
void sub_000F8A33() {
    if (vavodo_arg(1) == 0) {
        vavodo_ret(12);
        return;
    }
    vavodo_ijump(rd32(0x0016FFB8));
}

// XPhysicalFree: (address); pops 4: the kernel's service takes the call.
void sub_000F8A43() {
    vavodo_ijump(rd32(0x0016FFBC));
}

// GlobalMemoryStatus: (MEMORYSTATUS); pops 4. The statistics record is
// cleared first, so a failed query answers zeros rather than stack leftovers
// (peers of a networked game compute the same).
void sub_000F959A() {
    const uint32_t status = vavodo_arg(0), mark = g_esp;
    const uint32_t stats = vavodo_locals(36, 4);
    vavodo_fill(stats, 0, 36);
    wr32(stats, 36);
    vavodo_kernel_call(0x00170028, 0x000F959B, {stats});
    wr32(status + 0, 32);
    wr32(status + 4, 0);
    wr32(status + 8, rd32(stats + 4) * 4096);
    wr32(status + 12, rd32(stats + 8) * 4096);
    wr32(status + 16, 0);
    wr32(status + 20, 0);
    wr32(status + 24, 0x7FFE0000u);
    wr32(status + 28, 0x7FFE0000u - rd32(stats + 16));
    vavodo_locals_release(mark);
    vavodo_ret(4);
}
