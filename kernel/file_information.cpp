// File information classes, the volume size, attributes by name, flushes and
// deletes. Records are written in the console's layout, never past the
// length the caller gave.
#include <cstdio>
#include <cstring>

#include "kernel/bridge.h"
#include "kernel/bridges.h"
#include "kernel/file_objects.h"
#include "kernel/file_services.h"
#include "kernel/handles.h"
#include "kernel/path_mapping.h"
#include "platform/host_files.h"

namespace {

// Goes into the log as the error number when a negative offset or size is refused before any host
// call could supply one.
const uint32_t kErrorNegativeSeek = 131;

// Writes the low byte first, one byte at a time, so the result does not depend on the host's byte
// order and `p` needs no alignment: 0x11223344 is stored as 44 33 22 11.
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void put64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t get32(const uint8_t* p) {
    // The top byte is widened before its shift because 0xFF << 24 does not fit a signed int; the
    // lower three bytes do fit after theirs.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint64_t get64(const uint8_t* p) {
    uint64_t v = 0;
    // Starts at the highest byte, so each later byte pushes the earlier ones up and p[0] ends
    // lowest.
    for (int i = 7; i >= 0; i--) v = (v << 8) | p[i];
    return v;
}

uint64_t allocation_of(uint64_t size) {
    // Rounds up to a multiple of 4096: 0 stays 0, 1 becomes 4096, 4096 stays and 4097 becomes
    // 8192. Sizes within 4095 of the 64-bit maximum are returned unchanged, because the addition
    // would wrap to a tiny value.
    return size > ~uint64_t{0} - 4095 ? size : (size + 4095) & ~uint64_t{4095};
}

// Fills 52 bytes, so the caller must have checked for at least that many. The last write time goes
// in twice, since it also serves as the change time.
void network_open_record(uint8_t* r, const plat_file_info& info) {
    put64(r + 0, info.creation);
    put64(r + 8, info.last_access);
    put64(r + 16, info.last_write);
    put64(r + 24, info.last_write);
    put64(r + 32, allocation_of(info.size));
    put64(r + 40, info.size);
    put32(r + 48, info.attributes);
}

// `io` must not be null; the services that use this refuse a null block first.
uint32_t fail(xbox_io_status* io, uint32_t status) {
    io->status = status;
    io->information = 0;
    return status;
}

}  // namespace

uint32_t xbox_NtQueryInformationFile(host_handle handle, xbox_io_status* io, void* buffer, uint32_t length,
                                     uint32_t info_class) {
    if (!io || !buffer) return XSTATUS_INVALID_PARAMETER;
    // A buffer is accepted once it holds the filled bytes, while the status block reports the full
    // record with its tail padding. Class 4 fills four times and the attributes, 4 * 8 + 4 = 36,
    // and reports 40. The padding is not written, so a 36-byte buffer is not overrun.
    uint32_t written, record;  // bytes the record fills, and its size
    switch (info_class) {
    case 4:
        written = 36, record = 40;
        break;
    case 5:
        written = 22, record = 24;
        break;
    case 14:
        written = 8, record = 8;
        break;
    case 34:
        written = 52, record = 56;
        break;
    default:
        xbox_log(XBOX_LOG_WARN, "FILE", "NtQueryInformationFile: unhandled class %d", static_cast<int>(info_class));
        return XSTATUS_NOT_IMPLEMENTED;
    }
    // The length is tested before the handle, so a short buffer with a bad handle reports the
    // buffer.
    if (length < written) return fail(io, XSTATUS_BUFFER_TOO_SMALL);
    kfile_ref ref(handle);
    kfile* f = ref.get();
    if (!f) return fail(io, XSTATUS_INVALID_HANDLE);
    uint8_t* r = static_cast<uint8_t*>(buffer);
    // The position lives in the kfile and not in the host file, so this class needs no host query.
    // The lock is the one reads and writes hold while they move the position.
    if (info_class == 14) {
        std::lock_guard<std::mutex> lock(f->lock);
        put64(r, f->position);
    } else {
        plat_file_info info;
        uint32_t error;
        if (!plat_file_query(f->file, &info, &error)) return fail(io, XSTATUS_UNSUCCESSFUL);
        if (info_class == 4) {
            put64(r + 0, info.creation);
            put64(r + 8, info.last_access);
            put64(r + 16, info.last_write);
            put64(r + 24, info.last_write);
            put32(r + 32, info.attributes);
        } else if (info_class == 5) {
            put64(r + 0, allocation_of(info.size));
            put64(r + 8, info.size);
            put32(r + 16, info.links);
            r[20] = 0;
            // This is the last byte written, the 22nd; the two that complete the 24-byte record
            // are left alone.
            r[21] = (info.attributes & PLAT_ATTR_DIRECTORY) ? 1 : 0;
        } else {
            network_open_record(r, info);
        }
    }
    io->status = XSTATUS_SUCCESS;
    io->information = record;
    return XSTATUS_SUCCESS;
}

uint32_t xbox_NtSetInformationFile(host_handle handle, xbox_io_status* io, const void* buffer, uint32_t length,
                                   uint32_t info_class) {
    if (!io || !buffer) return XSTATUS_INVALID_PARAMETER;
    // Covers only what every call of the class reads. Class 4 needs its first three times, 24
    // bytes; the attributes at offset 32 are looked at only when the length reaches 36.
    uint32_t needed;  // bytes of the record that are read
    switch (info_class) {
    case 4:
        needed = 24;
        break;
    case 13:
        needed = 1;
        break;
    case 14:
    case 19:
    case 20:
        needed = 8;
        break;
    default:
        fprintf(stderr, "  [FILE] NtSetInformationFile: unhandled class %d\n", static_cast<int>(info_class));
        fflush(stderr);
        return XSTATUS_NOT_IMPLEMENTED;
    }
    if (length < needed) return fail(io, XSTATUS_BUFFER_TOO_SMALL);
    kfile_ref ref(handle);
    kfile* f = ref.get();
    if (!f) return fail(io, XSTATUS_INVALID_HANDLE);
    const uint8_t* r = static_cast<const uint8_t*>(buffer);
    uint32_t error = 0;
    switch (info_class) {
    case 4:
        plat_file_set_times(f->file, get64(r), get64(r + 8), get64(r + 16), &error);
        // Attributes 0 leave them as they are; others replace them (the
        // library makes a read-only file writable so before deleting it).
        if (length >= 36 && get32(r + 32) != 0) plat_file_set_attributes(f->file, get32(r + 32), &error);
        break;
    case 13:
        // A zero byte is passed on as well, as a request to turn deletion on close off again.
        if (!plat_file_set_delete_on_close(f->file, r[0] != 0, &error)) {
            xbox_log(XBOX_LOG_WARN, "FILE", "SetFileDispositionInfo failed: err=%u", error);
            return fail(io, error == PLAT_ERR_ACCESS_DENIED ? XSTATUS_ACCESS_DENIED : XSTATUS_UNSUCCESSFUL);
        }
        break;
    case 14: {
        // Read as signed so that eight bytes of FF mean -1 and are refused, instead of becoming a
        // huge position. There is no upper check against the file size, so a position past the end
        // is accepted.
        int64_t offset = static_cast<int64_t>(get64(r));
        if (offset < 0) {
            xbox_log(XBOX_LOG_WARN, "FILE", "SetFilePosition failed: offset=%lld err=%u",
                     static_cast<long long>(offset), kErrorNegativeSeek);
            return fail(io, XSTATUS_UNSUCCESSFUL);
        }
        std::lock_guard<std::mutex> lock(f->lock);
        f->position = static_cast<uint64_t>(offset);
        break;
    }
    case 19:
        // Only a reservation: the size of the file never changes here.
        plat_file_preallocate(f->file, get64(r), &error);
        break;
    case 20: {
        int64_t size = static_cast<int64_t>(get64(r));
        // Held over both the resize and the position change, so no read or write can move the
        // position between them.
        std::lock_guard<std::mutex> lock(f->lock);
        // A negative size stops here without reaching the host call, which takes an unsigned
        // value.
        if (size < 0 || !plat_file_set_size(f->file, static_cast<uint64_t>(size), &error)) {
            xbox_log(XBOX_LOG_WARN, "FILE", "SetEndOfFile failed: size=%lld err=%u", static_cast<long long>(size),
                     size < 0 ? kErrorNegativeSeek : error);
            return fail(io, XSTATUS_UNSUCCESSFUL);
        }
        // Shrinking pulls the position back to the new end: position 100 with size 40 becomes 40.
        // Growing the file leaves it where it was.
        if (f->position > static_cast<uint64_t>(size)) f->position = static_cast<uint64_t>(size);
        break;
    }
    }
    io->status = XSTATUS_SUCCESS;
    io->information = 0;
    return XSTATUS_SUCCESS;
}

// The handle plays no part, not even as a check: the answer is the same for every file. Class 3 is
// the only one served.
uint32_t xbox_NtQueryVolumeInformationFile(host_handle /*handle*/, xbox_io_status* io, void* buffer,
                                           uint32_t length, uint32_t info_class) {
    if (!io || !buffer) return XSTATUS_INVALID_PARAMETER;
    if (info_class != 3) {
        xbox_log(XBOX_LOG_WARN, "FILE", "NtQueryVolumeInformationFile: unhandled class %d",
                 static_cast<int>(info_class));
        return XSTATUS_NOT_IMPLEMENTED;
    }
    if (length < 24) return fail(io, XSTATUS_BUFFER_TOO_SMALL);
    // The saves live on the save folder's volume, whatever the current folder is.
    uint64_t total_units = 0x100000, available_units = 0x80000;
    uint64_t total, available;
    uint32_t error;
    // If the host cannot tell, the defaults stand: 0x100000 units of 16384 bytes are 16 GiB in
    // total, and half of that is available.
    if (plat_volume_space(xbox_save_root().c_str(), &total, &available, &error)) {
        // One unit is 32 sectors of 512 bytes, 16384 in all, and must agree with the two values
        // written at offsets 16 and 20. A remainder smaller than a unit is dropped: 40000 bytes
        // count as 2 units.
        total_units = total / 16384;
        available_units = available / 16384;
    }
    uint8_t* r = static_cast<uint8_t*>(buffer);
    put64(r + 0, total_units);
    put64(r + 8, available_units);
    put32(r + 16, 32);
    put32(r + 20, 512);
    io->status = XSTATUS_SUCCESS;
    io->information = 24;
    return XSTATUS_SUCCESS;
}

// Works by name, without opening a handle. No length is passed, so `record` must have room for the
// 52 bytes network_open_record writes.
uint32_t xbox_NtQueryFullAttributesFile(const xbox_object_attributes* attributes, void* record) {
    if (!attributes || !attributes->name.Buffer) return XSTATUS_PATH_NOT_FOUND;
    if (!record) return XSTATUS_INVALID_PARAMETER;
    std::u16string path;
    // A path that cannot be translated returns the translator's own status, and the host is not
    // asked.
    uint32_t status = translate_obj_path(attributes, &path);
    if (status != XSTATUS_SUCCESS) return status;
    plat_file_info info;
    uint32_t error;
    if (!plat_path_query(path.c_str(), &info, &error))
        return error == PLAT_ERR_FILE_NOT_FOUND || error == PLAT_ERR_PATH_NOT_FOUND ? XSTATUS_NAME_NOT_FOUND
                                                                                  : XSTATUS_UNSUCCESSFUL;
    network_open_record(static_cast<uint8_t*>(record), info);
    return XSTATUS_SUCCESS;
}

// The status block is optional here, unlike in the query and set services.
uint32_t xbox_NtFlushBuffersFile(host_handle handle, xbox_io_status* io) {
    kfile_ref ref(handle);
    kfile* f = ref.get();
    if (!f) {
        if (io) *io = {XSTATUS_INVALID_HANDLE, 0};
        return XSTATUS_INVALID_HANDLE;
    }
    uint32_t error;
    plat_file_flush(f->file, &error);
    if (io) *io = {XSTATUS_SUCCESS, 0};
    return XSTATUS_SUCCESS;
}

uint32_t xbox_NtDeleteFile(const xbox_object_attributes* attributes) {
    if (!attributes || !attributes->name.Buffer) return XSTATUS_PATH_NOT_FOUND;
    std::u16string path;
    uint32_t status = translate_obj_path(attributes, &path);
    if (status != XSTATUS_SUCCESS) return status;
    uint32_t error;
    // The folder removal is tried only when deleting the path as a file fails. Success of either
    // is enough; if both fail the answer is XSTATUS_NAME_NOT_FOUND.
    if (plat_delete_file(path.c_str(), &error) || plat_remove_folder(path.c_str(), &error)) return XSTATUS_SUCCESS;
    return XSTATUS_NAME_NOT_FOUND;
}

namespace {

// The shared frame of the three information bridges: (handle, status block,
// buffer, length, class).
void information_bridge(const char* call,
                        uint32_t (*service)(host_handle, xbox_io_status*, void*, uint32_t, uint32_t)) {
    uint32_t handle = bridge_arg(0), guest_io = bridge_arg(1), buffer = bridge_arg(2), length = bridge_arg(3);
    uint32_t info_class = bridge_arg(4);
    // A zero length passes this check even with a null buffer; the service then gets nullptr and
    // answers XSTATUS_INVALID_PARAMETER. A null buffer with a nonzero length stops here as an
    // access violation.
    if (!bridge_buf_ok(buffer, length, call)) {
        bridge_write_io(guest_io, XSTATUS_ACCESS_VIOLATION, 0);
        g_eax = XSTATUS_ACCESS_VIOLATION;
        return;
    }
    // The service fills this host copy, and the guest's block is written once afterwards. A null
    // guest block is passed on as nullptr, which the services refuse.
    xbox_io_status io = {XSTATUS_SUCCESS, 0};
    uint32_t status = service(handle_to_host(handle), guest_io ? &io : nullptr, buffer ? vavodo_host(buffer) : nullptr,
                              length, info_class);
    if (guest_io) bridge_write_io(guest_io, io.status, io.information);
    g_eax = status;
}

// Exists for its signature: the set service takes a const buffer, so its address does not match
// the function pointer information_bridge expects.
uint32_t set_information(host_handle handle, xbox_io_status* io, void* buffer, uint32_t length, uint32_t info_class) {
    return xbox_NtSetInformationFile(handle, io, buffer, length, info_class);
}

}  // namespace

void bridge_NtQueryInformationFile() {
    information_bridge("NtQueryInformationFile", xbox_NtQueryInformationFile);
}

void bridge_NtSetInformationFile() {
    information_bridge("NtSetInformationFile", set_information);
}

void bridge_NtQueryVolumeInformationFile() {
    information_bridge("NtQueryVolumeInformationFile", xbox_NtQueryVolumeInformationFile);
}

// NtQueryFullAttributesFile(object attributes, record)
void bridge_NtQueryFullAttributesFile() {
    uint32_t record = bridge_arg(1);
    xbox_object_attributes attributes;
    bridge_build_oa(bridge_arg(0), &attributes);
    // Checks the full 56-byte record although 52 bytes are written. A null record skips the check
    // so that the service can answer XSTATUS_INVALID_PARAMETER.
    if (record && !bridge_buf_ok(record, 56, "NtQueryFullAttributesFile")) {
        g_eax = XSTATUS_ACCESS_VIOLATION;
        return;
    }
    g_eax = xbox_NtQueryFullAttributesFile(&attributes, record ? vavodo_host(record) : nullptr);
}

// NtFlushBuffersFile(handle, status block)
void bridge_NtFlushBuffersFile() {
    uint32_t guest_io = bridge_arg(1);
    xbox_io_status io = {XSTATUS_SUCCESS, 0};
    g_eax = xbox_NtFlushBuffersFile(handle_to_host(bridge_arg(0)), &io);
    // May be called with a guest address of 0 or an unmapped one: bridge_write_io then writes
    // nothing, and eax still carries the status.
    bridge_write_io(guest_io, io.status, io.information);
}

// NtDeleteFile(object attributes)
void bridge_NtDeleteFile() {
    xbox_object_attributes attributes;
    bridge_build_oa(bridge_arg(0), &attributes);
    g_eax = xbox_NtDeleteFile(&attributes);
}
