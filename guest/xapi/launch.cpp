// XLaunchNewImage: the launch data page written for the next image, and the
// return to the firmware, which in this system ends the process.
#include "guest/xapi/xapi_calls.h"

namespace {

constexpr uint32_t kAllocateContiguous = 0x0016FFCC, kPersistContiguous = 0x0016FFC8,
                   kLaunchDataPage = 0x0016FFD0, kStatusToDosError = 0x0016FFD4, kReturnToFirmware = 0x0016FFD8,
                   kClose = 0x0016FFDC, kQuerySymbolicLink = 0x0016FFE0, kOpenSymbolicLink = 0x0016FFE4;

// Game data: the launch hook, drive D's link name (counted) and the device
// path used when the link cannot be read.
constexpr uint32_t kLaunchHook = 0x0018D1BC, kDriveDLink = 0x00184BB0, kDefaultDevicePath = 0x00184BB8;

constexpr uint32_t kPageBytes = 4096, kPathOffset = 8, kPathBytes = 520, kDataOffset = 1024, kDataBytes = 3072;
constexpr uint32_t kDevicePathBytes = 360;
constexpr uint32_t kNoData = 0xFFFFFFFFu;

// The running title's id: the word at +8 of the certificate the image
// header names.
uint32_t title_id() {
    return rd32(rd32(0x00010118) + 8);
}

void copy_bounded(uint32_t to, uint32_t from, uint32_t count, uint32_t return_address) {
    vavodo_call_args(sub_000FA74C, return_address, {to, from, count});
}

}  // namespace

// Writes the launch data page: (launch path or 0, device path or 0, prefix
// flag, type, title id, data): 0, or 0xC0000017 without a page; pops 24.
void sub_000F8A73() {
    const uint32_t path = vavodo_arg(0), device = vavodo_arg(1), prefix = vavodo_arg(2);
    const uint32_t type = vavodo_arg(3), title = vavodo_arg(4), data = vavodo_arg(5);
    const uint32_t variable = rd32(kLaunchDataPage);
    uint32_t page = rd32(variable);
    if (!page) {
        page = vavodo_kernel_call(kAllocateContiguous, 0x000F8A74, {kPageBytes});
        wr32(variable, page);
    }
    if (!page) {
        g_eax = 0xC0000017u;
        vavodo_ret(24);
        return;
    }
    // The page must outlive the reboot that follows.
    vavodo_kernel_call(kPersistContiguous, 0x000F8A75, {page, kPageBytes, 1});
    vavodo_fill(page, 0, kPageBytes);
    wr32(page, type);
    wr32(page + 4, title);
    if (type != kNoData) xapi_move_bytes(data, page + kDataOffset, kDataBytes);
    if (path) {
        if (prefix) {
            // "device path;path below D".
            copy_bounded(page + kPathOffset, device ? device : kDefaultDevicePath, kPathBytes - 1, 0x000F8A76);
            const uint32_t length = vavodo_guest_strlen(page + kPathOffset, kPathBytes);
            wr8(page + kPathOffset + length, ';');
            copy_bounded(page + kPathOffset + length + 1, path, kPathBytes - (length + 1), 0x000F8A77);
        } else {
            copy_bounded(page + kPathOffset, path, kPathBytes, 0x000F8A78);
        }
    }
    g_eax = 0;
    vavodo_ret(24);
}

// Writes the page, then asks the firmware for a quick reboot: (launch path,
// device path, type, title id, data): a Win32 error code (only when that
// fails); pops 20.
void sub_000F8B54() {
    const uint32_t path = vavodo_arg(0), device = vavodo_arg(1), type = vavodo_arg(2);
    const uint32_t title = vavodo_arg(3), data = vavodo_arg(4);
    vavodo_call_args(sub_000F8A73, 0x000F8B55, {path, device, 1, type, title, data});
    uint32_t status = g_eax;
    if (!xapi_failed(status)) {
        // A debug monitor is told first; there is none here unless the
        // processor block names one.
        const uint32_t monitor = rd32(rd32(g_fs_base + 0x20) + 0x250);
        if (monitor) {
            vavodo_icall_args(rd32(monitor + 20), 0x000F8B56, {2, 0});
        }
        status = vavodo_kernel_call(kReturnToFirmware, 0x000F8B57, {2});
    }
    g_eax = vavodo_kernel_call(kStatusToDosError, 0x000F8B58, {status});
    vavodo_ret(20);
}

// XLaunchNewImage: (path or 0, launch data or 0): a Win32 error code; on
// success the process ends instead; pops 8. A launch hook takes the call
// over. The path argument's stack slot holds the link handle.
void sub_000F8B9B() {
    const uint32_t path = vavodo_arg(0), data = vavodo_arg(1);
    const uint32_t hook = rd32(kLaunchHook);
    if (hook) {
        const uint32_t after = g_esp;  // the hook pops both arguments
        vavodo_push32(data);
        vavodo_push32(path);
        vavodo_icall(hook, 0x000F8B9C);
        g_esp = after;
        vavodo_ret(8);
        return;
    }
    if (!path) {
        vavodo_call_args(sub_000F8B54, 0x000F8B9D, {0, 0, data ? 1u : kNoData, title_id(), data});
        vavodo_ret(8);
        return;
    }
    if ((rd8(path) | 0x20) != 'd' || rd8(path + 1) != ':' || rd8(path + 2) != '\\') {
        g_eax = 87;
        vavodo_ret(8);
        return;
    }
    const uint32_t handle = g_esp + 4;
    const uint32_t mark = g_esp, attributes = vavodo_locals(12 + 8 + kPathBytes + kDevicePathBytes, 4);
    const uint32_t target = attributes + 12, target_text = target + 8, device = target_text + kPathBytes;
    wr32(attributes, 0);
    wr32(attributes + 4, kDriveDLink);
    wr32(attributes + 8, 0x40);
    uint32_t status = vavodo_kernel_call(kOpenSymbolicLink, 0x000F8B9E, {handle, attributes});
    if (!xapi_failed(status)) {
        wr16(target, 0);
        wr16(target + 2, kPathBytes);
        wr32(target + 4, target_text);
        status = vavodo_kernel_call(kQuerySymbolicLink, 0x000F8B9F, {rd32(handle), target, 0});
        vavodo_kernel_call(kClose, 0x000F8BA0, {rd32(handle)});
        if (!xapi_failed(status)) {
            const uint32_t count = rd16(target) + 1u;
            copy_bounded(device, target_text, count < kDevicePathBytes ? count : kDevicePathBytes, 0x000F8BA1);
        }
    }
    if (xapi_failed(status))
        xapi_move_bytes(kDefaultDevicePath, device, vavodo_guest_strlen(kDefaultDevicePath, 0xFFFFFFFFu) + 1);
    vavodo_call_args(sub_000F8B54, 0x000F8BA2, {path + 3, device, data ? 0u : kNoData, title_id(), data});
    vavodo_locals_release(mark);
    vavodo_ret(8);
}
