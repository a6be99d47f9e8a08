// Two pieces of the drive set-up: the check that a volume uses clusters of
// the expected size, and a file filled once from an image section.
#include "guest/xapi/xapi_calls.h"

namespace {

constexpr uint32_t kInitAnsiString = 0x0016FFF0, kOpenFile = 0x00170054, kQueryVolume = 0x00170040,
                   kClose = 0x0016FFDC, kCreateFile = 0x00170050, kQueryFile = 0x0017003C,
                   kWriteFile = 0x00170034;

constexpr uint32_t kNameCollision = 0xC0000035u;

// Object attributes with no root, the counted name and case-insensitive
// lookup.
void attributes_for(uint32_t attributes, uint32_t name) {
    wr32(attributes, 0);
    wr32(attributes + 4, name);
    wr32(attributes + 8, 0x40);
}

}  // namespace

// (counted path, bytes per cluster): a status; pops 8. A volume whose
// clusters differ from the expected size answers 0xC000014F.
void sub_000FDE21() {
    const uint32_t path = vavodo_arg(0), expected = vavodo_arg(1);
    const uint32_t mark = g_esp, handle = vavodo_locals(48, 4);
    const uint32_t io = handle + 4, attributes = handle + 12, sizes = handle + 24;
    attributes_for(attributes, path);
    uint32_t status = vavodo_kernel_call(kOpenFile, 0x000FDE22, {handle, 0x00100001, attributes, io, 3, 0x00800021});
    if (!xapi_failed(status)) {
        const uint32_t opened = rd32(handle);
        status = vavodo_kernel_call(kQueryVolume, 0x000FDE23, {opened, io, sizes, 24, 3});
        vavodo_kernel_call(kClose, 0x000FDE24, {opened});
        // Sectors per unit times bytes per sector, as the guest's 32-bit
        // multiply gives it.
        if (!xapi_failed(status) && rd32(sizes + 16) * rd32(sizes + 20) != expected) status = 0xC000014Fu;
    }
    g_eax = status;
    vavodo_locals_release(mark);
    vavodo_ret(8);
}

// (section handle, path buffer, buffer bytes, file name): a status; pops 16.
// The name is appended to the path for the open and cut off again; an empty
// file gets the section's bytes, one with content is left alone.
void sub_000FDE99() {
    const uint32_t section = vavodo_arg(0), path = vavodo_arg(1), size = vavodo_arg(2), name = vavodo_arg(3);
    const uint32_t length = vavodo_guest_strlen(path, 0xFFFFFFFFu);
    vavodo_call_args(sub_000FA74C, 0x000FDE9A, {path + length, name, size - length});
    const uint32_t mark = g_esp, handle = vavodo_locals(96, 4);
    const uint32_t io = handle + 4, counted = handle + 12, attributes = handle + 20, record = handle + 32;
    vavodo_kernel_call(kInitAnsiString, 0x000FDE9B, {counted, path});
    attributes_for(attributes, counted);
    uint32_t status =
        vavodo_kernel_call(kCreateFile, 0x000FDE9C, {handle, 0x40100000, attributes, io, 0, 4, 1, 3, 0x22});
    wr8(path + length, 0);
    if (xapi_failed(status)) {
        g_eax = status == kNameCollision ? 0 : status;
        vavodo_locals_release(mark);
        vavodo_ret(16);
        return;
    }
    const uint32_t opened = rd32(handle);
    status = vavodo_kernel_call(kQueryFile, 0x000FDE9D, {opened, io, record, 56, 34});
    if (!xapi_failed(status) && rd32(record + 40) == 0 && rd32(record + 44) == 0) {
        vavodo_call_args(sub_000F9CA2, 0x000FDE9E, {section});
        const uint32_t address = g_eax;
        if (address) {
            vavodo_call_args(sub_000F9D17, 0x000FDE9F, {section});
            const uint32_t bytes = g_eax;
            status = vavodo_kernel_call(kWriteFile, 0x000FDEA0, {opened, 0, 0, 0, io, address, bytes, 0});
            vavodo_call_args(sub_000F9CC3, 0x000FDEA1, {section});
        }
    }
    vavodo_kernel_call(kClose, 0x000FDEA2, {opened});
    g_eax = status;
    vavodo_locals_release(mark);
    vavodo_ret(16);
}
