// The two status tables as routines.
#include "guest/usb/status_tables.h"
#include "runtime/vavodo.h"

// (status): eax the Win32 error.
void sub_0016AB64() {
    g_eax = usb::status_to_win32(vavodo_arg(0));
    vavodo_ret(4);
}

// (status): eax the NTSTATUS.
void sub_0016ABD2() {
    g_eax = usb::status_to_ntstatus(vavodo_arg(0));
    vavodo_ret(4);
}
