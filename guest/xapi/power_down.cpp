// The idle power-down timer: six hours after its last arming, with bit 0 of
// console setting 17 set, the console shuts down.
#include "guest/xapi/xapi_calls.h"

namespace {

enum : uint32_t {
    kDpc = 0x008D9180,
    kTimer = 0x008D91A0,
    kSwitch = 0x008D91C8,
    kQueryFailed = 0x008D91CC,
};

}  // namespace

// Set up: the DPC and timer, the switch from setting 17 (not read with
// hardware flag bit 3), then the first arming; its result.
void sub_000FEEFC() {
    vavodo_frame f = {{VAVODO_SAVE_END}, 12, 0, 0, 0, 0};
    vavodo_frame_enter(&f);
    const uint32_t type = f.local(0), value = f.local(4), size = f.local(8);
    vavodo_kernel_call(0x001700CC, 0x000FEF14, {kDpc, 0x000FEEEA, 0});
    vavodo_kernel_call(0x001700C8, 0x000FEF21, {kTimer, 0});
    wr32(kSwitch, 0);
    wr32(kQueryFailed, 0);
    if (!(rd32(rd32(0x001700E0)) & 8)) {
        vavodo_call_args(sub_000FA65E, 0x000FEF4E, {17, type, value, 4, size});
        if (g_eax != 0)
            wr32(kQueryFailed, 1);
        else
            wr32(kSwitch, rd32(value) & 1);
    }
    vavodo_call(sub_000FEECF, 0x000FEF6E);
    vavodo_frame_leave(&f, 0);
}

// (Re)arms the timer: due in six hours (0xFFFFFFCDB5659000 units, relative);
// the kernel's result.
void sub_000FEECF() {
    vavodo_kernel_call(0x001700D8, 0x000FEEE9, {kTimer, 0xB5659000u, 0xFFFFFFCDu, kDpc});
    vavodo_ret();
}

// The DPC routine: (DPC, context, two system arguments); pops 16. Shuts the
// console down only with the switch on.
void sub_000FEEEA() {
    if (rd32(kSwitch) != 0) vavodo_kernel_call(0x00170104, 0x000FEEF9, {});
    vavodo_ret(16);
}
