// The I/O manager, object namespace, file-system cache and section exports:
// small fixed answers (files are served without a driver stack), plus the
// symbolic links that name the game's drive letters.
#include <cstdio>
#include <string>

#include "kernel/bridge.h"
#include "kernel/bridges.h"
#include "kernel/file_services.h"
#include "kernel/handles.h"
#include "kernel/kernel_binding.h"
#include "kernel/path_mapping.h"
#include "runtime/guest_heap.h"

uint32_t g_fscache_pages = 16;

namespace {

const uint32_t kDeviceRecord = 56;
const char kLinkTarget[] = "\\Device\\CdRom0";
const uint32_t kLinkTargetLength = 14;

int s_short_link_reports;

void* host_address(uint32_t guest) {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(guest));
}

// A guest counted string copied to the host; false for a null or unusable one.
bool read_counted(uint32_t guest, std::string* text, xbox_ansi_string* out) {
    if (!guest || !guest_span_ok(guest, 8)) return false;
    uint16_t length = rd16(guest);
    uint32_t buffer = rd32(guest + 4);
    text->clear();
    if (buffer && guest_span_ok(buffer, length)) text->assign(reinterpret_cast<const char*>(vavodo_host(buffer)), length);
    out->Length = static_cast<uint16_t>(text->size());
    out->MaximumLength = static_cast<uint16_t>(text->size());
    out->Buffer = text->data();
    return true;
}

void zero_io(uint32_t guest_io) {
    if (guest_io && guest_span_ok(guest_io, 8)) vavodo_fill(guest_io, 0, 8);
}

// Load (+1) or unload (-1, not below 0) of the section whose header is the
// first argument: its reference count is the word at +24.
void section_reference(int change) {
    uint32_t header = bridge_arg(0);
    if (!header || !guest_span_ok(header + 24, 4)) {
        g_eax = XSTATUS_INVALID_PARAMETER;
        return;
    }
    uint32_t count = rd32(header + 24);
    if (change > 0)
        count++;
    else if (count > 0)
        count--;
    wr32(header + 24, count);
    if (kernel_log_within_budget()) {
        fprintf(stderr, "  [XBE] Xe%sSection(0x%08X) refcount=%u\n", change > 0 ? "Load" : "Unload", header, count);
        fflush(stderr);
    }
    g_eax = XSTATUS_SUCCESS;
}

}  // namespace

// IoCreateSymbolicLink(link name, device name)
void bridge_IoCreateSymbolicLink() {
    std::string link_text, target_text;
    xbox_ansi_string link, target;
    if (!read_counted(bridge_arg(0), &link_text, &link)) {
        g_eax = XSTATUS_INVALID_PARAMETER;
        return;
    }
    bool have_target = read_counted(bridge_arg(1), &target_text, &target);
    g_eax = xbox_IoCreateSymbolicLink(&link, have_target ? &target : nullptr);
}

// IoDeleteSymbolicLink(link name)
void bridge_IoDeleteSymbolicLink() {
    std::string link_text;
    xbox_ansi_string link;
    if (!read_counted(bridge_arg(0), &link_text, &link)) {
        g_eax = XSTATUS_INVALID_PARAMETER;
        return;
    }
    g_eax = xbox_IoDeleteSymbolicLink(&link);
}

// NtCreateDirectoryObject(handle out, attributes)
void bridge_NtCreateDirectoryObject() {
    uint32_t out = bridge_arg(0);
    if (out && guest_span_ok(out, 4)) wr32(out, GUEST_HANDLE_DIRECTORY);
    g_eax = XSTATUS_SUCCESS;
}

void bridge_NtOpenDirectoryObject() {
    g_eax = XSTATUS_SUCCESS;
}

void bridge_NtQueryDirectoryObject() {
    g_eax = XSTATUS_SUCCESS;
}

// NtOpenSymbolicLinkObject(handle out, attributes)
void bridge_NtOpenSymbolicLinkObject() {
    uint32_t out = bridge_arg(0);
    if (out && guest_span_ok(out, 4)) wr32(out, GUEST_HANDLE_SYMLINK);
    g_eax = XSTATUS_SUCCESS;
}

// NtQuerySymbolicLinkObject(handle, target string, returned length out):
// every link reads as the DVD device.
void bridge_NtQuerySymbolicLinkObject() {
    uint32_t target = bridge_arg(1), returned = bridge_arg(2);
    if (returned && guest_span_ok(returned, 4)) wr32(returned, kLinkTargetLength);
    if (!target || !guest_span_ok(target, 8)) {
        g_eax = XSTATUS_BUFFER_TOO_SMALL;
        return;
    }
    uint16_t maximum = rd16(target + 2);
    uint32_t buffer = rd32(target + 4);
    if (buffer && maximum > kLinkTargetLength && guest_span_ok(buffer, kLinkTargetLength + 1)) {
        vavodo_copy_in(buffer, kLinkTarget, kLinkTargetLength + 1);
        wr16(target, kLinkTargetLength);
        g_eax = XSTATUS_SUCCESS;
        return;
    }
    if (__atomic_fetch_add(&s_short_link_reports, 1, __ATOMIC_RELAXED) < 4) {
        fprintf(stderr,
                "  [KERNEL] NtQuerySymbolicLinkObject: buffer 0x%08X max=%u cannot hold %u bytes; returning "
                "STATUS_BUFFER_TOO_SMALL\n",
                buffer, maximum, kLinkTargetLength + 1);
        fflush(stderr);
    }
    g_eax = XSTATUS_BUFFER_TOO_SMALL;
}

// IoCreateDevice(driver object, extension size, name, type, exclusive, device out)
void bridge_IoCreateDevice() {
    uint32_t driver = bridge_arg(0), extension = bridge_arg(1), type = bridge_arg(3), out = bridge_arg(5);
    if (!out || !guest_span_ok(out, 4)) {
        g_eax = XSTATUS_INVALID_PARAMETER;
        return;
    }
    uint64_t size = uint64_t{kDeviceRecord} + extension;
    uint32_t device = size <= 0xFFFFFFFFu ? xbox_HeapAlloc(static_cast<uint32_t>(size), 16) : 0;
    if (!device) {
        g_eax = XSTATUS_INSUFFICIENT_RESOURCES;
        return;
    }
    vavodo_fill(device, 0, static_cast<uint32_t>(size));
    wr16(device + 2, kDeviceRecord);
    wr32(device + 4, 1);
    wr32(device + 8, driver);
    wr32(device + 24, extension ? device + kDeviceRecord : 0);
    wr8(device + 28, static_cast<uint8_t>(type));
    wr8(device + 29, 1);
    wr32(out, device);
    g_eax = XSTATUS_SUCCESS;
}

// IoDeleteDevice(device)
void bridge_IoDeleteDevice() {
    xbox_HeapFree(bridge_arg(0));
    g_eax = XSTATUS_SUCCESS;
}

// IoAllocateIrp(stack size, charge quota)
void bridge_IoAllocateIrp() {
    uint64_t size = 40 + 32 * uint64_t{bridge_arg(0)};
    uint32_t packet = size <= 0xFFFFFFFFu ? xbox_HeapAlloc(static_cast<uint32_t>(size), 16) : 0;
    if (!packet) {
        fprintf(stderr, "  [KERNEL] IoAllocateIrp: %u bytes REFUSED\n", static_cast<uint32_t>(size));
        fflush(stderr);
        g_eax = 0;
        return;
    }
    vavodo_fill(packet, 0, static_cast<uint32_t>(size));
    g_eax = packet;
}

// IoFreeIrp(packet)
void bridge_IoFreeIrp() {
    xbox_HeapFree(bridge_arg(0));
    g_eax = 0;
}

// IoInitializeIrp(packet, packet size, stack size)
void bridge_IoInitializeIrp() {
    uint32_t packet = bridge_arg(0), size = bridge_arg(1) & 0xFFFFu;
    if (packet && guest_span_ok(packet, size)) vavodo_fill(packet, 0, size);
    g_eax = 0;
}

void bridge_IoBuildAsynchronousFsdRequest() {
    g_eax = 0;
}

// IoBuildSynchronousFsdRequest(major function, device, buffer, length, offset, event, status block)
void bridge_IoBuildSynchronousFsdRequest() {
    zero_io(bridge_arg(6));
    xbox_log(XBOX_LOG_WARN, "IO", "IoBuildSynchronousFsdRequest: major=%u len=%u - no driver stack, returning NULL",
             bridge_arg(0), bridge_arg(3));
    g_eax = 0;
}

// IoBuildDeviceIoControlRequest(code, device, input, input length, output,
// output length, internal, event, status block)
void bridge_IoBuildDeviceIoControlRequest() {
    zero_io(bridge_arg(8));
    g_eax = 0;
}

// IoSynchronousDeviceIoControlRequest(code, device, input, input length,
// output, output length, returned length out, internal)
void bridge_IoSynchronousDeviceIoControlRequest() {
    uint32_t returned = bridge_arg(6);
    if (returned && guest_span_ok(returned, 4)) wr32(returned, 0);
    xbox_log(XBOX_LOG_TRACE, "IO", "IoSynchronousDeviceIoControlRequest: ioctl=0x%08X device=%p (stubbed)",
             bridge_arg(0), host_address(bridge_arg(1)));
    g_eax = 0;
}

// IoSynchronousFsdRequest(major function, device, buffer, length, offset)
void bridge_IoSynchronousFsdRequest() {
    xbox_log(XBOX_LOG_TRACE, "IO", "IoSynchronousFsdRequest: major=%u device=%p (stubbed)", bridge_arg(0),
             host_address(bridge_arg(1)));
    g_eax = 0;
}

// IofCallDriver: device in ecx, packet in edx.
void bridge_IofCallDriver() {
    xbox_log(XBOX_LOG_TRACE, "IO", "IofCallDriver: device=%p irp=%p (stubbed)", host_address(g_ecx),
             host_address(g_edx));
    g_eax = 0;
}

void bridge_IofCompleteRequest() {
    g_eax = 0;
}

void bridge_IoInvalidDeviceRequest() {
    g_eax = XSTATUS_INVALID_DEVICE_REQUEST;
}

// IoSetIoCompletion(completion object, key, context, status, information)
void bridge_IoSetIoCompletion() {
    xbox_log(XBOX_LOG_TRACE, "IO", "IoSetIoCompletion: completion=%p status=0x%08X (stubbed)",
             host_address(bridge_arg(0)), bridge_arg(3));
    g_eax = 0;
}

void bridge_IoStartPacket() {
    g_eax = 0;
}

void bridge_IoStartNextPacket() {
    g_eax = 0;
}

void bridge_IoStartNextPacketByKey() {
    g_eax = 0;
}

void bridge_IoMarkIrpMustComplete() {
    g_eax = 0;
}

void bridge_IoQueueThreadIrp() {
    g_eax = 0;
}

// Access is always granted.
void bridge_IoCheckShareAccess() {
    g_eax = 0;
}

// No result: eax is left as the caller had it.
void bridge_IoSetShareAccess() {}

void bridge_IoRemoveShareAccess() {}

void bridge_IoQueryFileInformation() {
    g_eax = XSTATUS_INVALID_PARAMETER;
}

void bridge_IoQueryVolumeInformation() {
    g_eax = XSTATUS_INVALID_PARAMETER;
}

void bridge_IoDismountVolume() {
    g_eax = 0;
}

void bridge_IoDismountVolumeByName() {
    g_eax = 0;
}

void bridge_NtCreateIoCompletion() {
    g_eax = 0;
}

void bridge_NtQueryIoCompletion() {
    g_eax = 0;
}

void bridge_NtRemoveIoCompletion() {
    g_eax = 0;
}

void bridge_NtSetIoCompletion() {
    g_eax = 0;
}

void bridge_NtReadFileScatter() {
    g_eax = 0;
}

void bridge_NtWriteFileGather() {
    g_eax = 0;
}

void bridge_FscGetCacheSize() {
    g_eax = __atomic_load_n(&g_fscache_pages, __ATOMIC_RELAXED);
}

// FscSetCacheSize(pages)
void bridge_FscSetCacheSize() {
    __atomic_store_n(&g_fscache_pages, bridge_arg(0), __ATOMIC_RELAXED);
    g_eax = 0;
}

void bridge_FscInvalidateIdleBlocks() {
    g_eax = 0;
}

void bridge_XeLoadSection() {
    section_reference(+1);
}

void bridge_XeUnloadSection() {
    section_reference(-1);
}
