// The utility drive: a cache partition assigned to the title through the
// table on the disk (most recently used first), formatted with the FATX
// layout when it is new to the title or the title asks, checked and linked.
#include "guest/xapi/xapi_calls.h"

namespace {

constexpr uint32_t kOpenFile = 0x00170054, kReadFile = 0x00170030, kWriteFile = 0x00170034,
                   kDeviceControl = 0x0017004C, kFsControl = 0x00170048, kClose = 0x0016FFDC,
                   kQuerySystemTime = 0x0016FFC4, kInitAnsiString = 0x0016FFF0, kCreateSymbolicLink = 0x00170090,
                   kCachePartitionCount = 0x0017008C;

// Image data: the table's device (counted), the device path format of a
// partition number and the drive's link name (counted); the image header's
// initialisation flags and certificate.
constexpr uint32_t kTableDevice = 0x00184CEC, kPartitionFormat = 0x00184CCC, kDriveLink = 0x00184CC4,
                   kInitFlags = 0x00010124, kCertificate = 0x00010118;

// The assignment record.
constexpr uint32_t kRecordOffset = 2048, kRecordBytes = 512, kMagic = 0x97315286u, kVersion = 2,
                   kSignature = 0xAA550000u, kSignatureAt = 504, kEntries = 41, kEntryBytes = 12;
constexpr uint32_t kFirstCachePartition = 3;

constexpr uint32_t kDriveGeometry = 0x70000, kPartitionInfo = 0x74004, kDismountVolume = 0x90020;
constexpr uint32_t kFatxMagic = 0x58544146u;  // "FATX"

uint32_t entry(uint32_t record, uint32_t i) {
    return record + 8 + kEntryBytes * i;
}

void attributes_for(uint32_t attributes, uint32_t name) {
    wr32(attributes, 0);
    wr32(attributes + 4, name);
    wr32(attributes + 8, 0x40);
}

void close_handle(uint32_t handle, uint32_t return_address) {
    vavodo_kernel_call(kClose, return_address, {handle});
}

// The guest C runtime's unsigned 64-bit division, the quotient.
uint64_t divide64(uint64_t a, uint64_t b, uint32_t return_address) {
    vavodo_call_args(sub_00101510, return_address,
                     {static_cast<uint32_t>(a), static_cast<uint32_t>(a >> 32), static_cast<uint32_t>(b),
                      static_cast<uint32_t>(b >> 32)});
    return uint64_t{g_edx} << 32 | g_eax;
}

// The number a title without a usable entry gets: the highest index among
// 0..n-1 no valid entry holds, else the least recently used entry's.
uint32_t free_number(uint32_t record, uint32_t n) {
    for (uint32_t j = n; j-- > 0;) {
        bool held = false;
        for (uint32_t i = 0; i < n && !held; i++)
            held = rd32(entry(record, i) + 8) != 0 && rd32(entry(record, i) + 4) == j;
        if (!held) return kFirstCachePartition + j;
    }
    return kFirstCachePartition + rd32(entry(record, n - 1) + 4);
}

}  // namespace

// Assigns the title a cache partition: (format request, number out, force-
// format flag out): a status; pops 12. The record is read from and written
// back to the table's device.
void sub_000FA197() {
    const uint32_t format = vavodo_arg(0), number_out = vavodo_arg(1), force_out = vavodo_arg(2);
    const uint32_t mark = g_esp, handle = vavodo_locals(32 + kRecordBytes, 8);
    const uint32_t io = handle + 4, offset = handle + 16, attributes = handle + 20, record = handle + 32;
    attributes_for(attributes, kTableDevice);
    uint32_t status = vavodo_kernel_call(kOpenFile, 0x000FA1DA, {handle, 0xC0100000, attributes, io, 3, 0x10});
    if (xapi_failed(status)) {
        g_eax = status;
        vavodo_locals_release(mark);
        vavodo_ret(12);
        return;
    }
    const uint32_t device = rd32(handle);
    wr64(offset, kRecordOffset);
    status = vavodo_kernel_call(kReadFile, 0x000FA20F, {device, 0, 0, 0, io, record, kRecordBytes, offset});
    if (!xapi_failed(status)) {
        if (rd32(record) != kMagic || rd32(record + 4) != kVersion || rd32(record + kSignatureAt) != kSignature) {
            vavodo_fill(record, 0, kRecordBytes);
            wr32(record, kMagic);
            wr32(record + 4, kVersion);
            wr32(record + kSignatureAt, kSignature);
        }
        wr32(force_out, 1);
        const uint32_t count = rd32(rd32(kCachePartitionCount));
        const uint32_t n = count < kEntries ? count : kEntries;
        if (n == 0) {
            // No cache partition: nothing to assign (and no entry n - 1).
            status = 0xC0000001u;
        } else {
            const uint32_t title = rd32(rd32(kCertificate) + 8);
            uint32_t found = kEntries, number = 0;
            for (uint32_t i = 0; i < n; i++) {
                if (rd32(entry(record, i)) == title && rd32(entry(record, i) + 8) != 0) {
                    found = i;
                    break;
                }
            }
            // The least recently used position; past the table when the
            // kernel counts more partitions than it holds.
            uint32_t source = count > kEntries ? n - 1 : count - 1;
            bool choose = true;
            if (found < kEntries) {
                wr32(force_out, 0);
                source = found;
                const uint32_t index = rd32(entry(record, found) + 4);
                if (index != 0xFFFFFFFDu) {
                    number = index + kFirstCachePartition;
                    choose = false;
                }
            }
            if (choose) number = free_number(record, n);
            if (number > n + 2) number = n + 2;
            wr32(number_out, number);

            const uint32_t target = format ? n - 1 : 0;
            if (target < source) {
                vavodo_call_cdecl(sub_00100F50, 0x000FA36A,
                                  {entry(record, target + 1), entry(record, target), (source - target) * kEntryBytes});
            } else if (target > source) {
                vavodo_call_cdecl(sub_00100F50, 0x000FA36A,
                                  {entry(record, source), entry(record, source + 1), (target - source) * kEntryBytes});
            }
            wr32(entry(record, target), title);
            wr32(entry(record, target) + 4, number - kFirstCachePartition);
            wr32(entry(record, target) + 8, format ? 0 : 1);
            status = vavodo_kernel_call(kWriteFile, 0x000FA3AF, {device, 0, 0, 0, io, record, kRecordBytes, offset});
        }
    }
    close_handle(device, 0x000FA3BA);
    g_eax = status;
    vavodo_locals_release(mark);
    vavodo_ret(12);
}

// Mounts the utility drive: (format request): 1, or 0 with the last error
// set; pops 4.
void sub_000FA3C2() {
    const uint32_t format = vavodo_arg(0);
    const uint32_t mark = g_esp, number = vavodo_locals(8 + 16 + 260, 4);
    const uint32_t force = number + 4, first = number + 8, second = number + 16, path = number + 24;
    uint32_t status;
    vavodo_call_args(sub_000FA197, 0x000FA3DE, {format, number, force});
    status = g_eax;
    if (!xapi_failed(status)) {
        const bool format_now = format != 0 || rd32(force) != 0;
        const uint32_t cluster = 0x4000u << (rd32(kInitFlags) >> 30);
        vavodo_call_cdecl(sub_0010128D, 0x000FA425, {path, 260, kPartitionFormat, rd32(number)});
        vavodo_kernel_call(kInitAnsiString, 0x000FA43B, {first, path});
        vavodo_kernel_call(kInitAnsiString, 0x000FA448, {second, path});
        wr16(second, static_cast<uint16_t>(rd16(second) - 1));  // no trailing separator
        if (format_now) {
            vavodo_call_args(sub_000FE616, 0x000FA45B, {second, cluster});
            if (g_eax == 0) {
                vavodo_locals_release(mark);
                vavodo_ret(4);
                return;
            }
        }
        vavodo_call_args(sub_000FDE21, 0x000FA46B, {first, cluster});
        status = g_eax;
        if (xapi_failed(status) && !format_now) {
            vavodo_call_args(sub_000FE616, 0x000FA481, {second, cluster});
            if (g_eax != 0) {
                vavodo_call_args(sub_000FDE21, 0x000FA48F, {first, cluster});
                status = g_eax;
            }
        }
        if (!xapi_failed(status)) status = vavodo_kernel_call(kCreateSymbolicLink, 0x000FA4A4, {kDriveLink, second});
    }
    if (xapi_failed(status)) {
        xapi_last_error_from_status(status, 0x000FA4BE);
        g_eax = 0;
    } else {
        g_eax = 1;
    }
    vavodo_locals_release(mark);
    vavodo_ret(4);
}

namespace {

// Writes `total` bytes from `offset` on, `sector` bytes of `buffer` at a
// time; `between` runs after every write. The last write's status.
template <typename Between>
uint32_t write_area(uint32_t device, uint32_t io, uint32_t at, uint32_t buffer, uint32_t sector, uint64_t offset,
                    uint64_t total, uint32_t return_address, Between between) {
    uint32_t status = 0;
    for (uint64_t done = 0; done < total; done += sector) {
        wr64(at, offset + done);
        status = vavodo_kernel_call(kWriteFile, return_address, {device, 0, 0, 0, io, buffer, sector, at});
        if (xapi_failed(status)) break;
        between();
    }
    return status;
}

}  // namespace

// Formats a partition with the FATX layout: (counted device name, cluster
// size): 1, or 0 with the last error set; pops 8. Header, table and root
// directory are written; the rest of the partition is left alone.
void sub_000FE616() {
    const uint32_t name = vavodo_arg(0);
    uint32_t cluster = vavodo_arg(1);
    const uint32_t mark = g_esp, handle = vavodo_locals(128, 8);
    const uint32_t io = handle + 4, attributes = handle + 12, offset = handle + 24, time = handle + 32,
                   geometry = handle + 40, information = handle + 64;
    attributes_for(attributes, name);
    uint32_t status = vavodo_kernel_call(kOpenFile, 0x000FE649, {handle, 0x100003, attributes, io, 0, 0x18});
    auto fail = [&](uint32_t code_status, uint32_t return_address) {
        xapi_last_error_from_status(code_status, return_address);
        g_eax = 0;
        vavodo_locals_release(mark);
        vavodo_ret(8);
    };
    if (xapi_failed(status)) return fail(status, 0x000FE617);
    const uint32_t device = rd32(handle);
    status = vavodo_kernel_call(kDeviceControl, 0x000FE67B, {device, 0, 0, 0, io, kDriveGeometry, 0, 0, geometry, 24});
    if (xapi_failed(status)) {
        close_handle(device, 0x000FE68A);
        return fail(status, 0x000FE618);
    }
    const uint32_t sector_bytes = rd32(geometry + 20);
    g_ecx = sector_bytes;
    vavodo_call(sub_000FEF70, 0x000FE698);
    const uint32_t shift = g_eax;
    status =
        vavodo_kernel_call(kDeviceControl, 0x000FE6B7, {device, 0, 0, 0, io, kPartitionInfo, 0, 0, information, 32});
    if (xapi_failed(status)) {
        close_handle(device, 0x000FE6C6);
        return fail(status, 0x000FE619);
    }
    const uint64_t length = rd64(information + 8);
    const uint32_t sector = (sector_bytes + 4095) & ~4095u;
    if (sector == 0) {
        // A device that reports no sector size (or one past 4 GB) cannot be
        // written sector by sector.
        close_handle(device, 0x000FE61A);
        return fail(0xC000000Du, 0x000FE61B);
    }
    if (cluster < sector) cluster = sector;
    const uint32_t header = sector > 4096 ? sector : 4096;
    const uint32_t clusters = static_cast<uint32_t>(divide64(length, cluster, 0x000FE710));
    const uint32_t width = clusters + 1 < 0xFFF0 ? 2 : 4;
    const uint64_t table = (uint64_t{clusters + 1} * width + sector - 1) / sector * sector;
    if (length <= header || length - header < table || length - header - table < cluster) {
        close_handle(device, 0x000FE761);
        vavodo_call_args(sub_000F9FF9, 0x000FE768, {112});
        g_eax = 0;
        vavodo_locals_release(mark);
        vavodo_ret(8);
        return;
    }
    vavodo_call_args(sub_000FDDE6, 0x000FE774, {0, sector});
    const uint32_t buffer = g_eax;
    if (!buffer) {
        close_handle(device, 0x000FE783);
        return fail(0xC000009Au, 0x000FE923);
    }

    // Header: the superblock, the rest of its sector 0xFF, further header
    // sectors zero.
    vavodo_fill(buffer, 0xFF, sector);
    wr32(buffer, kFatxMagic);
    vavodo_kernel_call(kQuerySystemTime, 0x000FE7CD, {time});
    wr32(buffer + 4, rd32(time));
    wr32(buffer + 8, (cluster >> shift) & 0xFF);
    wr32(buffer + 12, 1);
    wr16(buffer + 16, 0);
    status = write_area(device, io, offset, buffer, sector, 0, header, 0x000FE7F5,
                        [&] { vavodo_fill(buffer, 0, sector); });
    uint32_t free_site = 0x000FE826;
    if (!xapi_failed(status)) {
        free_site = 0x000FE8ED;
        // The table: media marker, end of chain, then free clusters.
        vavodo_fill(buffer, 0, sector);
        if (width == 2) {
            wr16(buffer, 0xFFF8);
            wr16(buffer + 2, 0xFFFF);
        } else {
            wr32(buffer, 0xFFFFFFF8u);
            wr32(buffer + 4, 0xFFFFFFFFu);
        }
        status = write_area(device, io, offset, buffer, sector, header, table, 0x000FE885,
                            [&] { vavodo_fill(buffer, 0, 8); });
        if (!xapi_failed(status)) {
            // The root directory: one cluster of unused entries.
            vavodo_fill(buffer, 0xFF, sector);
            status = write_area(device, io, offset, buffer, sector, header + table, cluster, 0x000FE8D3, [] {});
        }
    }
    vavodo_call_args(sub_000FDE03, free_site, {buffer});
    vavodo_kernel_call(kFsControl, 0x000FE908, {device, 0, 0, 0, io, kDismountVolume, 0, 0, 0, 0});
    close_handle(device, 0x000FE911);
    if (xapi_failed(status)) return fail(status, 0x000FE61C);
    g_eax = 1;
    vavodo_locals_release(mark);
    vavodo_ret(8);
}
