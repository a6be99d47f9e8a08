// The memory unit as a block device: each IRP becomes one SCSI command on
// the bulk-only transport (READ(10), WRITE(10), VERIFY(10) or READ
// CAPACITY(10)); the geometry and partition queries are answered from the
// capacity, and every page a read delivers is checked for the lost-data
// marker. Writes that leave a page partly uncovered go on to the partial
// writes.
#include "guest/usb/unit_layout.h"
#include "runtime/vavodo.h"

using namespace usb;

namespace {

// Turns each request the kernel hands over into block commands or an immediate answer. The
// start-I/O routine records the IRP in the unit, then sends reads and writes one way and control
// requests another. A command is set up entirely in the unit's fields, completion address
// included, and the transport later calls that address with the unit and a status. The completion
// routine finds its IRP, data address and length in those same fields, so they must stay untouched
// until the IRP ends and the next packet starts.
const uint32_t kSlotHalIsResetOrShutdownPending = 0x001700FC, kSlotIoMarkIrpMustComplete = 0x001700F8;
const uint32_t kSlotMmQueryAddressProtect = 0x0016FFC0, kSlotMmSetAddressProtect = 0x0016FFB8;
// Address of the 32 marker bytes, the same ones sub_0016B286 stamps on a page whose old contents
// could not be read before a partial write.
const uint32_t kLostDataMarker = 0x0016FF68, kFailText = 0x4C494146;  // "FAIL"

const uint32_t kPending = 259, kInvalidParameter = 0xC000000D, kInvalidDeviceRequest = 0xC0000010;
const uint32_t kNoResources = 0xC000009A, kUnrecognizedVolume = 0xC000014F, kDataError = 0xC000003E;
const uint32_t kAborted = 0xC0000240;
const uint32_t kGeometry = 0x00070000, kPartition = 0x00074004, kVerify = 0x00070014;
const uint64_t kMostCapacity = 0x100000000ull;

// The answer to a geometry or partition query from the unit's capacity;
// the status.
uint32_t answer_query(uint32_t unit, uint32_t irp) {
    // Only the geometry code is tested, so callers must pass an IRP holding one of the two query
    // codes, with the unit's capacity already stored.
    const uint32_t code = rd32(location_of(irp) + kIoCode), buffer = rd32(irp + kIrpUserBuffer);
    if (code == kGeometry) {
        for (uint32_t k = 0; k < 24; k += 4) wr32(buffer + k, rd32(unit + kUnitGeometry + k));
        wr32(irp + kIrpInformation, 24);
        return 0;
    }
    // The zero fill also supplies the starting offset, so the one partition begins at byte 0 and
    // spans the whole capacity.
    vavodo_fill(buffer, 0, 32);
    wr32(buffer + 8, rd32(unit + kUnitCapacity));
    wr32(buffer + 12, rd32(unit + kUnitCapacity + 4));
    wr8(buffer + 26, 1);
    wr32(irp + kIrpInformation, 32);
    return 0;
}

// The result comes back in g_eax, not as a return value.
void read_capacity(uint32_t unit, uint32_t return_address) {
    g_ecx = unit;
    vavodo_call(sub_0016B973, return_address);
}

// Clearing the lowest set bit leaves nothing for a power of two: 512 & 511 is 0. Zero would pass
// that test too, hence the separate check.
bool power_of_two(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

uint32_t log2_of(uint32_t v) {
    uint32_t n = 0;
    while (v > 1) v >>= 1, n++;
    return n;
}

}  // namespace

// (device object, IRP): the kernel's start-I/O routine.
void sub_0016BCCD() {
    const uint32_t device = vavodo_arg(0), irp = vavodo_arg(1);
    const uint32_t unit = rd32(device + 24), location = location_of(irp);
    if (vavodo_kernel_call(kSlotHalIsResetOrShutdownPending, 0x0016BCCE, {}) & 0xFF) {
        wr32(irp + kIrpStatus, kAborted);
        complete_irp(irp, 0x0016BCCF);
        vavodo_kernel_call(kSlotIoStartNextPacket, 0x0016BCD0, {device});
        vavodo_ret(8);
        return;
    }
    // The partial-write queue links only IRPs, and sub_0016B26A gets back to the unit through this
    // device field.
    wr32(location + kIoDevice, device);
    wr32(unit + kUnitIrp, irp);
    switch (rd8(location + kIoMajor)) {
    case 3:
        vavodo_kernel_call(kSlotIoMarkIrpMustComplete, 0x0016BCD1, {irp});
        [[fallthrough]];
    case 2:
        g_ecx = unit;
        g_edx = irp;
        vavodo_call(sub_0016BB3D, 0x0016BCD2);
        break;
    case 0x0A:
        vavodo_call_args(sub_0016BA6D, 0x0016BCD3, {unit, irp});
        break;
    default:
        break;
    }
    vavodo_ret(8);
}

// ecx unit, edx IRP: a read, or the whole pages of a write (its partial
// first and last pages go on to the partial writes), checked against the
// page alignment and the capacity first.
void sub_0016BB3D() {
    const uint32_t unit = g_ecx, irp = g_edx;
    const uint32_t location = location_of(irp);
    uint32_t length = rd32(location + kIoLength);
    uint64_t offset = rd64(location + kIoOffset);
    uint32_t status = 0;
    // While no capacity is stored it is 0, so a transfer of any nonzero length fails here. The 4
    // KB alignment also guarantees whole blocks, since accepted block sizes are powers of two up
    // to 4096.
    if ((offset & 0xFFF) != 0 || (length & 0xFFF) != 0 || offset + length > rd64(unit + kUnitCapacity))
        status = kInvalidParameter;
    if (status != 0 || length == 0) {
        end_irp(unit, irp, status, 0, 0x0016BB3E, 0x0016BB3F);
        vavodo_ret();
        return;
    }
    uint32_t data = rd32(location + kIoBuffer);
    // With flag 0x80 clear the location holds an offset into the user buffer. The sum is written
    // back because the partial writes later take the full address from the location.
    if ((rd8(location + kIoFlags) & 0x80) == 0) data += rd32(irp + kIrpUserBuffer);
    wr32(location + kIoBuffer, data);
    clear_command(unit);

    // Direction 1 is in and 2 is out. The wrapper shifts it left by 7 into one byte, giving 0x80
    // for a read and 0 for a write.
    uint8_t operation = kScsiRead, direction = 1;
    uint32_t completion = 0x0016B544;
    if (rd8(location + kIoMajor) == 3) {
        // This byte is the top of the flags dword and its high four bits hold the partial-write
        // phase, so only the three part bits are cleared.
        uint8_t parts = rd8(unit + kUnitPhaseByte) & ~(kFirstPagePartial | kLastPagePartial | kWithinOnePage);
        const uint32_t page = rd32(unit + kUnitPageSize);
        // With 16384-byte pages, a write of 32768 bytes at 20480 has head 4096 and first part
        // 12288. The whole pages then start at 32768, and the remaining 20480 bytes split into one
        // whole page and a tail of 4096.
        const uint32_t head = page ? static_cast<uint32_t>(offset % page) : 0;
        bool pages_left = true;
        if (head != 0) {
            const uint32_t first = page - head;
            wr32(unit + kUnitFirstPart, first);
            if (length < first) {
                parts |= kWithinOnePage;
                // Here the field holds the uncovered bytes after the write, whereas for a last
                // partial page it holds the covered bytes. For 8192 bytes at 20480 in a 16384-byte
                // page, it is 12288 - 8192 = 4096.
                wr32(unit + kUnitLastPart, first - length);
                pages_left = false;
            } else {
                offset += first;
                data += first;
                parts |= kFirstPagePartial;
                length -= first;
            }
        }
        if (pages_left) {
            const uint32_t tail = page ? length % page : 0;
            if (tail != 0) {
                parts |= kLastPagePartial;
                wr32(unit + kUnitLastPart, tail);
            }
            length -= tail;
            pages_left = length != 0;
        }
        wr8(unit + kUnitPhaseByte, parts);
        if (!pages_left) {
            // With no whole page to send, the partial writes are entered directly with status 0,
            // as if a whole-page write had just succeeded.
            vavodo_call_args(sub_0016B9CB, 0x0016BB40, {unit, 0});
            vavodo_ret();
            return;
        }
        // Partial pages wait until the whole pages are written; without any, sub_0016B22A ends the
        // IRP at once.
        completion = (parts & (kFirstPagePartial | kLastPagePartial | kWithinOnePage)) ? 0x0016B9CB : 0x0016B22A;
        operation = kScsiWrite;
        direction = 2;
    }
    wr32(unit + kUnitCompletion, completion);
    wr32(unit + kUnitData, data);
    // Must be set before start_block_command, which derives the block count from it.
    wr32(unit + kUnitLength, length);
    // The transport counts this in units of 10 ms, so 8 allows 80 ms for the status. Two retries
    // mean up to three attempts.
    wr16(unit + kUnitStatusTimeout, 8);
    wr8(unit + kUnitRetries, 2);
    wr8(unit + kUnitDirection, direction);
    start_block_command(unit, operation, offset, 0x0016BB41);
    vavodo_ret();
}

// (unit, IRP): the geometry, partition and verify requests; eax 259 while
// the capacity is read first.
void sub_0016BA6D() {
    const uint32_t unit = vavodo_arg(0), irp = vavodo_arg(1);
    const uint32_t code = rd32(location_of(irp) + kIoCode);
    uint32_t status;
    if (code == kGeometry || code == kPartition) {
        if (rd64(unit + kUnitCapacity) == 0) {
            read_capacity(unit, 0x0016BA6E);
            status = g_eax;
            // The completion routine sub_0016B2DD now owns the IRP and may already have completed
            // it, so it must not be touched here. Only a failed allocation falls through to the
            // common ending.
            if (status == kPending) {
                g_eax = kPending;
                vavodo_ret(8);
                return;
            }
        } else {
            status = answer_query(unit, irp);
        }
    } else if (code == kVerify) {
        g_ecx = unit;
        g_edx = irp;
        vavodo_call(sub_0016B4C3, 0x0016BA6F);
        g_eax = kPending;
        vavodo_ret(8);
        return;
    } else {
        wr32(irp + kIrpInformation, 0);
        status = kInvalidDeviceRequest;
    }
    wr32(irp + kIrpStatus, status);
    complete_irp(irp, 0x0016BA70);
    start_next_packet(unit, 0x0016BA71);
    g_eax = status;
    vavodo_ret(8);
}

// ecx unit, edx IRP: VERIFY(10) of the byte range in the input buffer.
void sub_0016B4C3() {
    const uint32_t unit = g_ecx, irp = g_edx;
    const uint32_t input = rd32(location_of(irp) + kIoBuffer);
    // A zero data address makes the transport skip the data phase and go straight to the status.
    wr32(unit + kUnitData, 0);
    wr32(unit + kUnitLength, 0);
    wr32(unit + kUnitCompletion, 0x0016B22A);
    wr16(unit + kUnitStatusTimeout, static_cast<uint16_t>(rd16(input + 10) * 100));
    wr8(unit + kUnitRetries, 2);
    wr8(unit + kUnitDirection, 0);
    clear_command(unit);
    const uint32_t shift = rd32(unit + kUnitBlockShift) & 63;
    const uint32_t blocks = rd32(input + 8) >> (shift & 31);
    wr8(unit + kUnitCommand, 0x2F);
    // The command is filled in by hand because start_block_command would take its count from the
    // unit's length, which is 0 here.
    put_be32(unit + kUnitCommand + 2, static_cast<uint32_t>(rd64(input) >> shift));
    wr8(unit + kUnitCommand + 7, static_cast<uint8_t>(blocks >> 8));
    wr8(unit + kUnitCommand + 8, static_cast<uint8_t>(blocks));
    g_ecx = unit;
    vavodo_call(sub_0016D1C1, 0x0016B4C4);
    vavodo_ret();
}

// ecx unit: READ CAPACITY(10) into 8 bytes of pool; eax 259, or no
// resources when the pool has none.
void sub_0016B973() {
    const uint32_t unit = g_ecx;
    const uint32_t buffer = vavodo_kernel_call(kSlotExAllocatePool, 0x0016B974, {8});
    if (buffer == 0) {
        wr32(rd32(unit + kUnitIrp) + kIrpInformation, 0);
        g_eax = kNoResources;
        vavodo_ret();
        return;
    }
    // The buffer now belongs to the command; sub_0016B2DD frees it on success and failure alike.
    wr32(unit + kUnitData, buffer);
    wr32(unit + kUnitLength, 8);
    wr32(unit + kUnitCompletion, 0x0016B2DD);
    wr16(unit + kUnitStatusTimeout, 10);
    wr8(unit + kUnitRetries, 2);
    wr8(unit + kUnitDirection, 1);
    clear_command(unit);
    wr8(unit + kUnitCommand, 0x25);
    g_ecx = unit;
    vavodo_call(sub_0016D1C1, 0x0016B975);
    g_eax = kPending;
    vavodo_ret();
}

// (unit, status): the capacity judged and stored with the geometry, and
// the waiting query answered.
void sub_0016B2DD() {
    const uint32_t unit = vavodo_arg(0);
    uint32_t status = vavodo_arg(1);
    const uint32_t irp = rd32(unit + kUnitIrp), buffer = rd32(unit + kUnitData);
    if (status >= 0xC0000000) {
        wr32(irp + kIrpInformation, 0);
    } else {
        const uint32_t last = uint32_t{rd8(buffer)} << 24 | uint32_t{rd8(buffer + 1)} << 16 |
                              uint32_t{rd8(buffer + 2)} << 8 | rd8(buffer + 3);
        // The block length field is read as two halves, the lower being the block size and the
        // upper the blocks per page. Bytes 00 00 3F FF 00 20 02 00 give 16384 blocks of 512, a
        // page of 32 * 512 = 16384 and a capacity of 8388608.
        const uint32_t upper = uint32_t{rd8(buffer + 4)} << 8 | rd8(buffer + 5);
        const uint32_t block = uint32_t{rd8(buffer + 6)} << 8 | rd8(buffer + 7);
        uint32_t page = block * upper;
        if (page == 0) page = 8192;
        // A last block of 0xFFFFFFFF wraps to 0, which the test below rejects.
        const uint32_t blocks = last + 1;
        const uint64_t capacity = uint64_t{blocks} * block;
        const bool accepted = block > 1 && power_of_two(block) && block <= 4096 && page <= 16384 &&
                              page % 4096 == 0 && blocks != 0 && capacity >= page && capacity <= kMostCapacity;
        if (accepted) {
            // Stored only for an accepted unit. After a rejection a capacity of 0 stays 0, so the
            // next query reads it again.
            wr32(unit + kUnitCapacity, static_cast<uint32_t>(capacity));
            wr32(unit + kUnitCapacity + 4, static_cast<uint32_t>(capacity >> 32));
            wr32(unit + kUnitPageSize, page);
            wr32(unit + kUnitBlockShift, log2_of(block));
            // Each page is one cylinder of one track, cut into 4096-byte sectors: the 8388608-byte
            // example gives 512 cylinders of 4 sectors.
            const uint64_t cylinders = capacity / page;
            wr32(unit + kUnitGeometry + 0, static_cast<uint32_t>(cylinders));
            wr32(unit + kUnitGeometry + 4, static_cast<uint32_t>(cylinders >> 32));
            wr32(unit + kUnitGeometry + 8, 12);
            wr32(unit + kUnitGeometry + 12, 1);
            wr32(unit + kUnitGeometry + 16, page / 4096);
            wr32(unit + kUnitGeometry + 20, 4096);
            status = answer_query(unit, irp);
        } else {
            wr32(irp + kIrpInformation, 0);
            status = kUnrecognizedVolume;
        }
    }
    wr32(irp + kIrpStatus, status);
    vavodo_kernel_call(kSlotExFreePool, 0x0016B2DE, {buffer});
    complete_irp(irp, 0x0016B2DF);
    // Comes last, since the next IRP may start inside this call and overwrite the unit's fields.
    start_next_packet(unit, 0x0016B2E0);
    vavodo_ret(8);
}

// (unit, status): a read ended; a page that begins with the lost-data
// marker fails the read and carries "FAIL" over the marker in the caller's
// buffer (its protection lifted for the write and put back).
void sub_0016B544() {
    const uint32_t unit = vavodo_arg(0);
    uint32_t status = vavodo_arg(1);
    const uint32_t buffer = rd32(unit + kUnitData), end = buffer + rd32(unit + kUnitLength);
    for (uint32_t page = buffer; page < end; page += 4096) {
        bool marked = true;
        for (uint32_t k = 0; k < 32 && marked; k += 4) marked = rd32(page + k) == rd32(kLostDataMarker + k);
        if (!marked) continue;
        // An earlier failure keeps its own status, and the scan goes on so that later marked pages
        // are overwritten too.
        if (static_cast<int32_t>(status) >= 0) status = kDataError;
        const uint32_t protection = vavodo_kernel_call(kSlotMmQueryAddressProtect, 0x0016B545, {page});
        // Bit 2 is read-only and bit 4 read-write. Only a read-only page is switched, keeping its
        // other bits, so 0x402 would become 0x404.
        const bool lifted = (protection & 6) == 2;
        if (lifted) vavodo_kernel_call(kSlotMmSetAddressProtect, 0x0016B546, {page, 32, (protection & ~6u) | 4});
        for (uint32_t k = 0; k < 32; k += 4) wr32(page + k, kFailText);
        if (lifted) vavodo_kernel_call(kSlotMmSetAddressProtect, 0x0016B547, {page, 32, protection});
        if (page > 0xFFFFFFFFu - 4096) break;
    }
    // Passing the changed status on makes a marked read end with a byte count of 0.
    vavodo_call_args(sub_0016B22A, 0x0016B548, {unit, status});
    vavodo_ret(8);
}
