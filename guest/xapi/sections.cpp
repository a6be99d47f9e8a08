// The executable image's named sections: a header found by name, loaded and
// unloaded by the kernel (which counts the references), and its size.
#include "guest/xapi/xapi_calls.h"

namespace {

constexpr uint32_t kInitAnsiString = 0x0016FFF0, kEqualString = 0x00170058, kLoadSection = 0x0017005C,
                   kUnloadSection = 0x00170060;

// The image header's section count and first section header.
constexpr uint32_t kSectionCount = 0x0001011C, kSectionHeaders = 0x00010120;
constexpr uint32_t kHeaderBytes = 56;

constexpr uint32_t kNoSection = 0xFFFFFFFFu;

}  // namespace

// XGetSectionHandle: (name): the section's header or 0xFFFFFFFF with last
// error 1168; pops 4. Names compare without regard to case.
void sub_000F9C3B() {
    const uint32_t name = vavodo_arg(0);
    const uint32_t mark = g_esp, wanted = vavodo_locals(16, 4), candidate = wanted + 8;
    vavodo_kernel_call(kInitAnsiString, 0x000F9C3C, {wanted, name});
    const uint32_t count = rd32(kSectionCount);
    uint32_t header = rd32(kSectionHeaders), found = kNoSection;
    for (uint32_t i = 0; i < count; i++, header += kHeaderBytes) {
        vavodo_kernel_call(kInitAnsiString, 0x000F9C3D, {candidate, rd32(header + 20)});
        if (vavodo_kernel_call(kEqualString, 0x000F9C3E, {wanted, candidate, 1}) & 0xFF) {
            found = header;
            break;
        }
    }
    if (found == kNoSection) xapi_store_last_error(1168);
    g_eax = found;
    vavodo_locals_release(mark);
    vavodo_ret(4);
}

// XLoadSectionByHandle: (header): the load address, or 0; pops 4.
void sub_000F9CA2() {
    const uint32_t header = vavodo_arg(0);
    const uint32_t status = vavodo_kernel_call(kLoadSection, 0x000F9CA3, {header});
    if (xapi_failed(status)) {
        xapi_last_error_from_status(status, 0x000F9CA4);
        g_eax = 0;
    } else {
        g_eax = rd32(header + 4);
    }
    vavodo_ret(4);
}

// XFreeSectionByHandle: (header): TRUE or FALSE; pops 4.
void sub_000F9CC3() {
    const uint32_t status = vavodo_kernel_call(kUnloadSection, 0x000F9CC4, {vavodo_arg(0)});
    if (xapi_failed(status)) {
        xapi_last_error_from_status(status, 0x000F9CC5);
        g_eax = 0;
    } else {
        g_eax = 1;
    }
    vavodo_ret(4);
}

// XLoadSection: (name): the load address, or 0; pops 4.
void sub_000F9CE1() {
    vavodo_call_args(sub_000F9C3B, 0x000F9CE2, {vavodo_arg(0)});
    if (g_eax == kNoSection) {
        g_eax = 0;  // the lookup's 1168 stays the last error
    } else {
        vavodo_call_args(sub_000F9CA2, 0x000F9CE3, {g_eax});
    }
    vavodo_ret(4);
}

// XFreeSection: (name): TRUE, FALSE, or 0 when no section has the name;
// pops 4.
void sub_000F9CFC() {
    vavodo_call_args(sub_000F9C3B, 0x000F9CFD, {vavodo_arg(0)});
    if (g_eax == kNoSection) {
        g_eax = 0;
    } else {
        vavodo_call_args(sub_000F9CC3, 0x000F9CFE, {g_eax});
    }
    vavodo_ret(4);
}

// XGetSectionSize: (header): its size word, unchecked; pops 4.
void sub_000F9D17() {
    g_eax = rd32(vavodo_arg(0) + 8);
    vavodo_ret(4);
}
