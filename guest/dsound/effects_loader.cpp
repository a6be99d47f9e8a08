// The effects-image loader: an image from a section of the game image or
// from a file, brought into memory through the system library, handed to
// the device's download, and released again, all under the library lock.
#include "guest/dsound/dsound_globals.h"
#include "guest/dsound/dsound_lock.h"
#include "runtime/vavodo.h"

using namespace dsound;

namespace {

const uint32_t kStatusInvalid = 0x88780032, kNoHandle = 0xFFFFFFFF;
const uint32_t kReadAccess = 0x80000000, kShareRead = 1, kOpenExisting = 3;

bool negative(uint32_t status) { return static_cast<int32_t>(status) < 0; }

// The calling thread's last error as a status: 0 or negative as it is,
// otherwise in the 0x80070000 family.
uint32_t last_error_status(uint32_t return_address) {
    vavodo_call(sub_000F9FD1, return_address);
    const uint32_t v = g_eax;
    return static_cast<int32_t>(v) <= 0 ? v : 0x80070000u | (v & 0xFFFF);
}

}  // namespace

// Load an effects image (name, location or 0, flags: bit 0 a section of the
// game image, else a file; descriptor out). eax = 0 or the download's
// status, 0x88780032 without a device, a last-error status, or 0x8007000E.
void sub_0012A16F() {
    const uint32_t name = vavodo_arg(0), location = vavodo_arg(1), flags = vavodo_arg(2), out = vavodo_arg(3);
    const bool section = (flags & 1) != 0;
    const uint8_t entered = lock_enter(0x0012A170);
    uint32_t handle = 0, image = 0, size = 0, status = 0;
    auto failed = [&](uint32_t return_address) {
        status = last_error_status(return_address);
        return negative(status);
    };
    [&] {
        if (rd32(kDevicePointer) == 0) {
            status = kStatusInvalid;
            return;
        }
        if (section) {
            vavodo_call_args(sub_000F9C3B, 0x0012A171, {name});
            handle = g_eax;
            if (handle == kNoHandle && failed(0x0012A172)) return;
            vavodo_call_args(sub_000F9D17, 0x0012A173, {handle});
            size = g_eax;
            if (size == 0 && failed(0x0012A174)) return;
            vavodo_call_args(sub_000F9CA2, 0x0012A175, {handle});
            image = g_eax;
            if (image == 0 && failed(0x0012A176)) return;
        } else {
            vavodo_call_args(sub_000F9A92, 0x0012A177, {name, kReadAccess, kShareRead, 0, kOpenExisting, 0, 0});
            handle = g_eax;
            if (handle == kNoHandle && failed(0x0012A178)) return;
            vavodo_call_args(sub_000F9A57, 0x0012A179, {handle, 0});
            size = g_eax;
            if (size == 0 && failed(0x0012A17A)) return;
            vavodo_call_args(sub_0012BB42, 0x0012A17B, {kTagData, size, 0});
            image = g_eax;
            if (image == 0) {
                status = kStatusNoMemory;
                return;
            }
            // The bytes read replace the size.
            const uint32_t mark = g_esp, count = vavodo_locals(4, 4);
            wr32(count, size);
            vavodo_call_args(sub_000F95E9, 0x0012A17C, {handle, image, size, count, 0});
            const uint32_t read = g_eax;
            size = rd32(count);
            vavodo_locals_release(mark);
            if (read == 0 && failed(0x0012A17D)) return;
        }
        if (!negative(status)) {
            vavodo_call_args(sub_00128D76, 0x0012A17E, {rd32(kDevicePointer), image, size, location, out});
            status = g_eax;
        }
    }();
    if (section) {
        if (handle != 0 && handle != kNoHandle) vavodo_call_args(sub_000F9CC3, 0x0012A17F, {handle});
    } else {
        if (image != 0) vavodo_call_args(sub_0012BBAA, 0x0012A180, {image});
        if (handle != 0 && handle != kNoHandle) vavodo_call_args(sub_000F9C1D, 0x0012A181, {handle});
    }
    lock_leave(entered, 0x0012A182);
    g_eax = status;
    vavodo_ret(16);
}
