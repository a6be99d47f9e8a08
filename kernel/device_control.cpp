// Device and file-system controls: the synthetic DVD device, partition
// information and drive geometry; everything else is not supported.
#include <cstdio>

#include "kernel/bridge.h"
#include "kernel/bridges.h"
#include "kernel/file_objects.h"
#include "kernel/file_services.h"
#include "kernel/handles.h"
#include "platform/host_files.h"

namespace {

const uint32_t kPartitionInfo = 0x74004;
const uint32_t kDriveGeometry = 0x70000;

}  // namespace

// Ignores the handle. bridge_NtFsControlFile gives its own answer and does not come through here,
// so the status differs: not implemented here, not supported there.
uint32_t xbox_NtFsControlFile(host_handle, xbox_io_status* io, uint32_t code) {
    xbox_log(XBOX_LOG_WARN, "FILE", "NtFsControlFile(0x%X) - stub", code);
    if (io) *io = {XSTATUS_NOT_IMPLEMENTED, 0};
    return XSTATUS_NOT_IMPLEMENTED;
}

uint32_t xbox_NtDeviceIoControlFile(host_handle, xbox_io_status* io, uint32_t code) {
    xbox_log(XBOX_LOG_WARN, "FILE", "NtDeviceIoControlFile(0x%X) - stub", code);
    if (io) *io = {XSTATUS_NOT_IMPLEMENTED, 0};
    return XSTATUS_NOT_IMPLEMENTED;
}

// NtFsControlFile(handle, event, completion routine, its context, status
// block, control code, ...)
void bridge_NtFsControlFile() {
    uint32_t code = bridge_arg(5);
    fprintf(stderr, "  [FILE] NtFsControlFile(0x%X) - stub\n", code);
    fflush(stderr);
    bridge_write_io(bridge_arg(4), XSTATUS_NOT_SUPPORTED, 0);
    g_eax = XSTATUS_NOT_SUPPORTED;
}

// NtDeviceIoControlFile(handle, event, completion routine, its context,
// status block, control code, input, input length, output, output length)
void bridge_NtDeviceIoControlFile() {
    uint32_t handle = bridge_arg(0), guest_io = bridge_arg(4), code = bridge_arg(5);
    uint32_t input_length = bridge_arg(7), output = bridge_arg(8), output_length = bridge_arg(9);
    // Checked before the control code is looked at, because the branches below that succeed write
    // to output.
    if (!bridge_buf_ok(output, output_length, "NtDeviceIoControlFile")) {
        bridge_write_io(guest_io, XSTATUS_ACCESS_VIOLATION, 0);
        g_eax = XSTATUS_ACCESS_VIOLATION;
        return;
    }
    // Comes before the test of the code, so the DVD handle gets success for any code, with the
    // whole output zeroed and its length reported. The partition and geometry codes are no
    // exception.
    if (handle == GUEST_HANDLE_DVD_DEVICE) {
        fprintf(stderr, "  [FILE] DVD device IOCTL 0x%X (in=%u out=%u) -> STATUS_SUCCESS\n", code, input_length,
                output_length);
        fflush(stderr);
        if (output_length) vavodo_fill(output, 0, output_length);
        bridge_write_io(guest_io, XSTATUS_SUCCESS, output_length);
        g_eax = XSTATUS_SUCCESS;
        return;
    }
    if (code == kPartitionInfo || code == kDriveGeometry) {
        uint32_t needed = code == kPartitionInfo ? 32 : 24;
        // A bigger buffer is fine: only the first 32 or 24 bytes are written, and needed is what
        // the guest is told. The address is tested too, since the writes below need one.
        if (!output || output_length < needed) {
            bridge_write_io(guest_io, XSTATUS_BUFFER_TOO_SMALL, 0);
            g_eax = XSTATUS_BUFFER_TOO_SMALL;
            return;
        }
        if (code == kPartitionInfo) {
            // Stays 0 if the handle names no open file or the query fails; the request succeeds
            // all the same.
            uint64_t size = 0;
            kfile_ref ref(handle);
            plat_file_info info;
            uint32_t error;
            if (ref.get() && plat_file_query(ref.get()->file, &info, &error)) size = info.size;
            // The writes cover bytes 0 to 31 without a gap, so nothing old is left in the answer.
            // Only the size at offset 8 depends on the handle.
            wr64(output + 0, 0);
            wr64(output + 8, size);
            wr32(output + 16, 0);
            wr32(output + 20, 1);
            wr8(output + 24, 6);
            wr8(output + 25, 1);
            wr8(output + 26, 1);
            wr8(output + 27, 0);
            wr32(output + 28, 0);
        } else {
            // Fixed values that do not depend on the handle: 1216 * 255 * 63 * 512 makes
            // 10,001,940,480 bytes.
            wr64(output + 0, 1216);
            wr32(output + 8, 11);
            wr32(output + 12, 255);
            wr32(output + 16, 63);
            wr32(output + 20, 512);
        }
        bridge_write_io(guest_io, XSTATUS_SUCCESS, needed);
        g_eax = XSTATUS_SUCCESS;
        return;
    }
    fprintf(stderr, "  [FILE] NtDeviceIoControlFile(0x%X) - unhandled\n", code);
    fflush(stderr);
    // An unknown code leaves output as it was.
    bridge_write_io(guest_io, XSTATUS_NOT_SUPPORTED, 0);
    g_eax = XSTATUS_NOT_SUPPORTED;
}
