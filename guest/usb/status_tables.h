// A request's status as the Win32 error the controller entries answer, and
// as an NTSTATUS (the table the open, output and finish paths share).
#pragma once
#include <cstdint>

namespace usb {

inline uint32_t status_to_win32(uint32_t status) {
    if (status >= 0xC0000000 && status <= 0xC0000010) return status == 0xC000000F ? 1223 : 1117;
    switch (status) {
    case 0x00000000: return 0;
    case 0x40000000: return 997;
    case 0x80000000: return 1117;
    case 0x80000100: return 14;
    case 0x80000800: return 1450;
    default: return 31;
    }
}

inline uint32_t status_to_ntstatus(uint32_t status) {
    if (status >= 0xC0000000 && status <= 0xC0000010) return status == 0xC000000F ? 0xC0000120 : 0xC0000185;
    switch (status) {
    case 0x00000000: return 0x00000000;
    case 0x40000000: return 0x00000103;
    case 0x80000000: return 0xC0000185;
    case 0x80000100:
    case 0x80000800: return 0xC000009A;
    default: return 0xC0000001;
    }
}

}  // namespace usb
