// Memory units arriving, closing down and going away: the class driver's
// add-device binds a slot position to the mass-storage interface, the
// close-down closes the unit's endpoints one request at a time, the release
// waits for it and frees the unit record, and the game's unmount entry
// dismounts a unit's drive before releasing it.
#include "guest/usb/usb_calls.h"
#include "guest/usb/usb_layout.h"
#include "runtime/vavodo.h"

using namespace usb;

namespace {

const uint32_t kSlotBlock = 0x008D69B4, kFreeUnits = 0x008D39A8;
const uint32_t kMountedMask = 0x008D39A0, kAliasedLetter = 0x008D399C, kUnitLock = 0x0016875C;
const uint32_t kDriveNameFormat = 0x00184D34;
const uint32_t kSlotRtlEnterCriticalSection = 0x0016FFA4, kSlotRtlLeaveCriticalSection = 0x0016FFA0;
const uint32_t kSlotRtlInitAnsiString = 0x0016FFF0, kSlotNtCreateFile = 0x00170050;
const uint32_t kSlotNtFsControlFile = 0x00170048, kSlotNtClose = 0x0016FFDC;
const uint32_t kSlotIoDeleteSymbolicLink = 0x00170094, kSlotRtlNtStatusToDosError = 0x0016FFD4;

const uint32_t kNothingToBind = 0x80000400, kBulkPacket = 64, kPorts = 4;
const uint32_t kReleaserWaits = 0x1, kRemovalDue = 0x2, kGone = 0x4;
const uint32_t kDefaultOpen = 0x10000, kInOpen = 0x20000, kOutOpen = 0x40000, kCloseStarted = 0x80000;
const uint32_t kNotMounted = 15, kDismountVolume = 0x00090020;

// The position record of port p, slot s.
uint32_t position(uint32_t port, uint32_t slot) { return rd32(kSlotBlock) + 24 * port + 12 * slot; }

void close_step(uint32_t unit, uint32_t return_address) {
    vavodo_call_args(sub_00169A4E, return_address, {0, unit});
}

}  // namespace

// (node): the mass-storage interface needs a bulk IN and a bulk OUT
// endpoint of 64 bytes; its position record is bound to the node.
void sub_001699B8() {
    const uint32_t node = vavodo_arg(0);
    const uint32_t code = rd32(node + 20);
    const uint32_t port = code & 15, slot = code >= 16 ? 1 : 0;
    uint32_t status = kNothingToBind;
    if (code >= 32 || port >= kPorts) {
        // The slot block holds four ports of two slots.
        VAVODO_LOG_ONCE("[USB] a memory unit on port code %u has no slot position; refused\n", code);
    } else {
        const uint32_t s = position(port, slot);
        vavodo_call_args(sub_0016AC44, 0x001699B9, {2, 1, 0});
        const uint32_t in = g_eax;
        if (in != 0) {
            wr8(s + 5, rd8(in + 2));
            if (rd16(in + 4) == kBulkPacket) {
                vavodo_call_args(sub_0016AC44, 0x001699BA, {2, 0, 0});
                const uint32_t out = g_eax;
                if (out != 0) {
                    wr8(s + 6, rd8(out + 2));
                    if (rd16(out + 4) == kBulkPacket) {
                        wr32(node + 28, s);
                        wr32(s + 0, node);
                        wr8(s + 4, rd8(node + 2));
                        wr8(node + 7, 0);
                        status = 0;
                    }
                }
            }
        }
    }
    g_ecx = node;
    vavodo_call_args(sub_0016C39F, 0x001699BB, {status});
    vavodo_ret(4);
}

// ecx unit: the close-down started once.
void sub_00169B20() {
    const uint32_t unit = g_ecx;
    if ((rd32(unit + 12) & kCloseStarted) == 0) {
        wr32(unit + 12, rd32(unit + 12) | kCloseStarted);
        close_step(unit, 0x00169B21);
    }
    vavodo_ret();
}

// (request, unit): the next open endpoint closed (OUT, IN, then the
// default); with none left the unit lets its position go, wakes a waiting
// releaser and reports a removal that was due.
void sub_00169A4E() {
    const uint32_t unit = vavodo_arg(1);
    const uint32_t s = rd32(unit + 8);
    uint32_t flags = rd32(unit + 12);
    const uint32_t request = unit + 272;
    wr8(request + 0, 28);
    wr32(request + 8, 0x00169A4E);
    wr32(request + 12, unit);
    uint8_t function = 0;
    if (flags & kOutOpen) {
        function = 0x43;
        wr32(request + kRqEndpoint, rd32(unit + 36));
        wr32(unit + 36, 0);
        flags &= ~kOutOpen;
    } else if (flags & kInOpen) {
        function = 0x43;
        wr32(request + kRqEndpoint, rd32(unit + 32));
        wr32(unit + 32, 0);
        flags &= ~(kOutOpen | kInOpen);
    } else if (flags & kDefaultOpen) {
        function = 0xC3;
        flags &= ~(kOutOpen | kInOpen | kDefaultOpen);
    }
    if (function != 0) {
        wr8(request + kRqFunction, function);
        wr32(unit + 12, flags);
        g_ecx = rd32(s + 0);
        vavodo_call_args(sub_0016AEFA, 0x00169A4F, {request});
        vavodo_ret(8);
        return;
    }
    wr32(unit + 12, flags & ~0x000F0000u);
    wr32(unit + 8, 0);
    if (flags & kReleaserWaits) {
        wr32(s + 8, 0);
        vavodo_kernel_call(kSlotKeSetEvent, 0x00169A50, {unit + 300, 0, 0});
        wr32(unit + 12, rd32(unit + 12) & ~kReleaserWaits);
    }
    if (rd32(unit + 12) & kRemovalDue) {
        g_ecx = rd32(s + 0);
        vavodo_call(sub_0016BFD3, 0x00169A51);
        wr32(s + 0, 0);
        wr32(unit + 12, (rd32(unit + 12) & ~(kRemovalDue | kGone)) | kGone);
    }
    vavodo_ret(8);
}

// (port, slot): the unit at the position closed down (waiting for the
// chain) and its record back on the free list.
void sub_00169B6F() {
    const uint32_t s = position(vavodo_arg(0), vavodo_arg(1));
    const uint32_t unit = rd32(s + 8);
    if (unit == 0) {
        VAVODO_LOG_ONCE("[USB] a memory unit position without a unit is released; nothing to do\n");
        vavodo_ret(8);
        return;
    }
    const uint8_t irql = raise_irql(0x00169B70);
    if (rd32(unit + 8) != 0) {
        wr32(unit + 12, rd32(unit + 12) | kReleaserWaits);
        if ((rd32(unit + 12) & kCloseStarted) == 0) {
            wr32(unit + 12, rd32(unit + 12) | kCloseStarted);
            close_step(unit, 0x00169B71);
        }
        lower_irql(irql, 0x00169B72);
        vavodo_kernel_call(kSlotKeWaitForSingleObject, 0x00169B73, {unit + 300, 0, 0, 0, 0});
    } else {
        lower_irql(irql, 0x00169B74);
    }
    vavodo_fill(unit + 16, 0, 88);
    wr32(unit + 12, kGone);
    wr32(unit + 8, rd32(kFreeUnits));
    wr32(kFreeUnits, unit);
    vavodo_ret(8);
}

// (port, slot): eax a Win32 error: the unit's drive dismounted, its link
// deleted and the unit released; 15 when it is not mounted.
void sub_00169C14() {
    const uint8_t port = static_cast<uint8_t>(vavodo_arg(0)), slot = static_cast<uint8_t>(vavodo_arg(1));
    vavodo_kernel_call(kSlotRtlEnterCriticalSection, 0x00169C15, {kUnitLock});
    const uint8_t letter = static_cast<uint8_t>('F' + 2 * port + slot);
    const uint32_t n = static_cast<uint8_t>(letter - 'F');
    if (n >= 32 || (rd32(kMountedMask) & (1u << n)) == 0) {
        vavodo_kernel_call(kSlotRtlLeaveCriticalSection, 0x00169C16, {kUnitLock});
        g_eax = kNotMounted;
        vavodo_ret(8);
        return;
    }
    if (letter == rd8(kAliasedLetter)) vavodo_call_args(sub_000FA4C7, 0x00169C17, {'X'});

    // name[96], its string, the object attributes, the I/O status, the handle
    const uint32_t frame = g_esp - 128;
    g_esp = frame;
    const uint32_t name = frame, string = frame + 96, attributes = frame + 104, io = frame + 116,
                   handle = frame + 124;
    vavodo_call_cdecl(sub_000FF763, 0x00169C18, {name, kDriveNameFormat, letter});
    vavodo_kernel_call(kSlotRtlInitAnsiString, 0x00169C19, {string, name});
    wr32(attributes + 0, 0);
    wr32(attributes + 4, string);
    wr32(attributes + 8, 0x40);
    wr32(handle, 0);
    uint32_t status =
        vavodo_kernel_call(kSlotNtCreateFile, 0x00169C1A, {handle, 0x100000, attributes, io, 0, 0x80, 0, 1, 0x20});
    if (static_cast<int32_t>(status) >= 0) {
        status = vavodo_kernel_call(kSlotNtFsControlFile, 0x00169C1B,
                                    {rd32(handle), 0, 0, 0, io, kDismountVolume, 0, 0, 0, 0});
        vavodo_kernel_call(kSlotNtClose, 0x00169C1C, {rd32(handle)});
        if (static_cast<int32_t>(status) >= 0) {
            status = vavodo_kernel_call(kSlotIoDeleteSymbolicLink, 0x00169C1D, {string});
            vavodo_call_args(sub_00169B6F, 0x00169C1E, {port, slot});
            wr32(kMountedMask, rd32(kMountedMask) & ~(1u << n));
        }
    }
    g_esp = frame + 128;
    vavodo_kernel_call(kSlotRtlLeaveCriticalSection, 0x00169C1F, {kUnitLock});
    g_eax = vavodo_kernel_call(kSlotRtlNtStatusToDosError, 0x00169C20, {status});
    vavodo_ret(8);
}
