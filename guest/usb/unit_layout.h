// The memory-unit block driver's record fields, the kernel's request fields
// it reads, and the steps its routines share: IRPs completed and the next
// started, SCSI command blocks written and started on the transport.
#pragma once
#include <cstdint>

#include "guest/usb/usb_calls.h"
#include "guest/usb/usb_layout.h"
#include "runtime/vavodo.h"

namespace usb {

// MassStorageUnitRecord fields of the block driver.
inline constexpr uint32_t kUnitDevice = 0, kUnitFlags = 12, kUnitPhaseByte = 15, kUnitIrp = 16;
inline constexpr uint32_t kUnitFirstPart = 24, kUnitLastPart = 28, kUnitData = 40, kUnitLength = 44;
inline constexpr uint32_t kUnitCompletion = 48, kUnitStatusTimeout = 52, kUnitRetries = 54, kUnitDirection = 55;
inline constexpr uint32_t kUnitSplitStart = 56, kUnitSplitEnd = 60, kUnitCommand = 79, kUnitGeometry = 320;
inline constexpr uint32_t kUnitBlockShift = 344, kUnitCapacity = 352, kUnitPageSize = 360;

// Bits of the phase byte (+15).
inline constexpr uint8_t kFirstPagePartial = 0x02, kLastPagePartial = 0x04, kWithinOnePage = 0x08;

// IRP and stack location fields.
inline constexpr uint32_t kIrpStatus = 16, kIrpInformation = 20, kIrpUserBuffer = 48, kIrpListEntry = 84;
inline constexpr uint32_t kIrpLocation = 92;
inline constexpr uint32_t kIoMajor = 0, kIoFlags = 2, kIoLength = 4, kIoBuffer = 8, kIoOffset = 12, kIoCode = 16;
inline constexpr uint32_t kIoDevice = 20;

inline constexpr uint32_t kSlotIofCompleteRequest = 0x001700F0, kSlotIoStartNextPacket = 0x001700F4;
inline constexpr uint32_t kPartialWriteQueue = 0x008D39AC;
inline constexpr uint32_t kUnitPageBuffer = 0x008D39B4;
inline constexpr uint8_t kScsiRead = 0x28, kScsiWrite = 0x2A;

inline uint32_t location_of(uint32_t irp) { return rd32(irp + kIrpLocation); }

// IofCompleteRequest is a fastcall service: ecx the IRP, dl the boost (0).
inline void complete_irp(uint32_t irp, uint32_t return_address) {
    g_ecx = irp;
    g_edx = 0;
    vavodo_kernel_call(kSlotIofCompleteRequest, return_address, {});
}

inline void start_next_packet(uint32_t unit, uint32_t return_address) {
    vavodo_kernel_call(kSlotIoStartNextPacket, return_address, {rd32(unit + kUnitDevice)});
}

// The IRP ends with a status and byte count, and the device's next one starts.
inline void end_irp(uint32_t unit, uint32_t irp, uint32_t status, uint32_t information, uint32_t complete_ra,
                    uint32_t next_ra) {
    wr32(irp + kIrpInformation, information);
    wr32(irp + kIrpStatus, status);
    complete_irp(irp, complete_ra);
    start_next_packet(unit, next_ra);
}

inline void clear_command(uint32_t unit) { vavodo_fill(unit + kUnitCommand, 0, 16); }

inline void put_be32(uint32_t address, uint32_t v) {
    wr8(address + 0, static_cast<uint8_t>(v >> 24));
    wr8(address + 1, static_cast<uint8_t>(v >> 16));
    wr8(address + 2, static_cast<uint8_t>(v >> 8));
    wr8(address + 3, static_cast<uint8_t>(v));
}

// Operation, block address and block count (of +44 bytes from byte `start`)
// in the command block, then the command started on the transport.
inline void start_block_command(uint32_t unit, uint8_t operation, uint64_t start, uint32_t return_address) {
    const uint32_t shift = rd32(unit + kUnitBlockShift) & 63;
    const uint32_t blocks = rd32(unit + kUnitLength) >> (shift & 31);
    wr8(unit + kUnitCommand, operation);
    put_be32(unit + kUnitCommand + 2, static_cast<uint32_t>(start >> shift));
    wr8(unit + kUnitCommand + 7, static_cast<uint8_t>(blocks >> 8));
    wr8(unit + kUnitCommand + 8, static_cast<uint8_t>(blocks));
    g_ecx = unit;
    vavodo_call(sub_0016D1C1, return_address);
}

}  // namespace usb
