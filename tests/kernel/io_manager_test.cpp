// The I/O manager's fixed answers, device records and request packets, the
// symbolic-link objects, sections, and the device controls.
#include "file_fixture.h"
#include "runtime/guest_heap.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Checks device controls, symbolic-link objects, section counts, device records and request
// packets through their bridges. A test prepares guest memory, calls a bridge, then compares the
// returned status with what was written back. Output is often filled with a marker first, so that
// zeros or untouched bytes prove something. Set-up resets the guest heap after the base fixture
// has run, which keeps earlier allocations out of the block-size checks, and ioctl gathers the
// three results of a device control into one Control.
class IoManager : public FileFixture {
protected:
    void SetUp() override {
        FileFixture::SetUp();
        xbox_HeapReset();
    }

    // status is what the call returned; the other two are the words at +0 and +4 of the I/O status
    // block, which the bridge fills in separately.
    struct Control {
        uint32_t status, io_status, information;
    };

    Control ioctl(uint32_t handle, uint32_t code, uint32_t output, uint32_t output_length) {
        uint32_t io = alloc(8);
        // Only the status word is marked, so a bridge that never writes it is caught by the
        // io_status checks.
        wr32(io, 0xCCCCCCCC);
        uint32_t status =
            call(bridge_NtDeviceIoControlFile, {handle, 0, 0, 0, io, code, 0, 0, output, output_length});
        return {status, rd32(io), rd32(io + 4)};
    }
};

TEST_F(IoManager, DvdDeviceControlsZeroTheOutput) {
    uint32_t out = alloc(32);
    vavodo_fill(out, 0xAA, 32);
    // The buffer has 32 bytes but the call declares 20, so bytes 20 to 31 must keep the 0xAA
    // filler.
    Control c = ioctl(GUEST_HANDLE_DVD_DEVICE, 0x24000, out, 20);
    EXPECT_EQ(c.status, XSTATUS_SUCCESS);
    EXPECT_EQ(c.io_status, 0u);
    EXPECT_EQ(c.information, 20u);
    for (uint32_t i = 0; i < 20; i++) EXPECT_EQ(rd8(out + i), 0u);
    for (uint32_t i = 20; i < 32; i++) EXPECT_EQ(rd8(out + i), 0xAA);
    // A null output address with a nonzero length is reported as an access violation.
    EXPECT_EQ(ioctl(GUEST_HANDLE_DVD_DEVICE, 0x24000, 0, 20).status, XSTATUS_ACCESS_VIOLATION);
}

TEST_F(IoManager, PartitionInformationAndGeometry) {
    Opened part = open("\\Device\\Harddisk0\\Partition2");
    ASSERT_EQ(part.status, XSTATUS_SUCCESS);
    uint32_t out = alloc(64);
    // The record takes exactly 32 bytes: two 64-bit values, two words, four single bytes and a
    // last word. A length of 31 is therefore refused below.
    Control info = ioctl(part.handle, 0x74004, out, 32);
    EXPECT_EQ(info.status, XSTATUS_SUCCESS);
    EXPECT_EQ(info.information, 32u);
    EXPECT_EQ(rd64(out), 0u);
    // 500 x 1024 x 1024 bytes, the length reported for this open partition.
    EXPECT_EQ(rd64(out + 8), 524288000ull);
    EXPECT_EQ(rd32(out + 16), 0u);
    EXPECT_EQ(rd32(out + 20), 1u);
    EXPECT_EQ(rd8(out + 24), 6u);
    EXPECT_EQ(rd8(out + 25), 1u);
    EXPECT_EQ(rd8(out + 26), 1u);
    EXPECT_EQ(rd8(out + 27), 0u);
    EXPECT_EQ(rd32(out + 28), 0u);
    Control small = ioctl(part.handle, 0x74004, out, 31);
    EXPECT_EQ(small.status, XSTATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ(small.io_status, XSTATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ(small.information, 0u);
    EXPECT_EQ(ioctl(0x48000999, 0x74004, out, 32).status, XSTATUS_SUCCESS);  // no file: length 0
    EXPECT_EQ(rd64(out + 8), 0u);

    // 24 bytes hold one 64-bit value and four words, so 23 is one byte short.
    Control geometry = ioctl(part.handle, 0x70000, out, 24);
    EXPECT_EQ(geometry.status, XSTATUS_SUCCESS);
    EXPECT_EQ(geometry.information, 24u);
    EXPECT_EQ(rd64(out), 1216u);
    EXPECT_EQ(rd32(out + 8), 11u);
    EXPECT_EQ(rd32(out + 12), 255u);
    EXPECT_EQ(rd32(out + 16), 63u);
    EXPECT_EQ(rd32(out + 20), 512u);
    EXPECT_EQ(ioctl(part.handle, 0x70000, out, 23).status, XSTATUS_BUFFER_TOO_SMALL);
    // The length is checked before the address: a null output of length 0 is too small, not an
    // access violation.
    EXPECT_EQ(ioctl(part.handle, 0x70000, 0, 0).status, XSTATUS_BUFFER_TOO_SMALL);

    // A control code with no handler gives the same error in the returned status and in the status
    // block.
    Control other = ioctl(part.handle, 0x2D1400, out, 8);
    EXPECT_EQ(other.status, XSTATUS_NOT_SUPPORTED);
    EXPECT_EQ(other.io_status, XSTATUS_NOT_SUPPORTED);
    uint32_t io = alloc(8);
    EXPECT_EQ(call(bridge_NtFsControlFile, {part.handle, 0, 0, 0, io, 0x90018, 0, 0, 0, 0}), XSTATUS_NOT_SUPPORTED);
    EXPECT_EQ(rd32(io), XSTATUS_NOT_SUPPORTED);
}

TEST_F(IoManager, SymbolicLinkObjectsReadAsTheDvdDevice) {
    uint32_t handle = alloc(4);
    EXPECT_EQ(call(bridge_NtOpenSymbolicLinkObject, {handle, put_oa("\\??\\D:")}), XSTATUS_SUCCESS);
    // The caller gets a fixed handle value, which the query below uses.
    EXPECT_EQ(rd32(handle), GUEST_HANDLE_SYMLINK);
    EXPECT_EQ(call(bridge_NtCreateDirectoryObject, {handle, put_oa("\\Dir")}), XSTATUS_SUCCESS);
    EXPECT_EQ(rd32(handle), GUEST_HANDLE_DIRECTORY);

    uint32_t target = alloc(8), text = alloc(32), returned = alloc(4);
    vavodo_fill(text, 0xAA, 32);
    // The target is a counted string: length at +0, maximum length at +2, buffer address at +4.
    wr16(target, 0);
    // The link text has 14 characters, but the terminator needs room too, so 14 is refused and 15
    // accepted. The needed length is reported even on failure, and the buffer stays untouched.
    wr16(target + 2, 14);
    wr32(target + 4, text);
    EXPECT_EQ(call(bridge_NtQuerySymbolicLinkObject, {GUEST_HANDLE_SYMLINK, target, returned}),
              XSTATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ(rd32(returned), 14u);
    EXPECT_EQ(rd8(text), 0xAA);
    wr16(target + 2, 15);
    // Cleared so that the 14 from the failed query cannot pass for this one's answer.
    wr32(returned, 0);
    EXPECT_EQ(call(bridge_NtQuerySymbolicLinkObject, {GUEST_HANDLE_SYMLINK, target, returned}), XSTATUS_SUCCESS);
    EXPECT_EQ(rd32(returned), 14u);
    EXPECT_EQ(rd16(target), 14u);
    EXPECT_EQ(rd16(target + 2), 15u);
    // The explicit count of 15 keeps the terminating zero in the comparison; without it the string
    // would end before that zero.
    EXPECT_EQ(guest_bytes(text, 15), std::string("\\Device\\CdRom0\0", 15));
    EXPECT_EQ(call(bridge_NtQuerySymbolicLinkObject, {GUEST_HANDLE_SYMLINK, 0, returned}), XSTATUS_BUFFER_TOO_SMALL);
}

TEST_F(IoManager, SectionReferenceCounts) {
    uint32_t header = alloc(32);
    EXPECT_EQ(call(bridge_XeLoadSection, {header}), XSTATUS_SUCCESS);
    // The reference count is the word at +24 of the section header.
    EXPECT_EQ(rd32(header + 24), 1u);
    EXPECT_EQ(call(bridge_XeUnloadSection, {header}), XSTATUS_SUCCESS);
    EXPECT_EQ(rd32(header + 24), 0u);
    // One unload too many still answers success, and the count does not wrap to 0xFFFFFFFF.
    EXPECT_EQ(call(bridge_XeUnloadSection, {header}), XSTATUS_SUCCESS);
    EXPECT_EQ(rd32(header + 24), 0u);  // stays at 0
    EXPECT_EQ(call(bridge_XeLoadSection, {0}), XSTATUS_INVALID_PARAMETER);
    EXPECT_EQ(call(bridge_XeUnloadSection, {0}), XSTATUS_INVALID_PARAMETER);
}

TEST_F(IoManager, DeviceRecords) {
    uint32_t out = alloc(4);
    // The second argument is the extension size. With 0 the extension pointer at +24 stays null.
    ASSERT_EQ(call(bridge_IoCreateDevice, {0x00123450, 0, 0, 7, 0, out}), XSTATUS_SUCCESS);
    uint32_t plain = rd32(out);
    EXPECT_EQ(plain % 16, 0u);
    EXPECT_EQ(rd16(plain + 2), 56u);
    EXPECT_EQ(rd32(plain + 4), 1u);
    EXPECT_EQ(rd32(plain + 8), 0x00123450u);
    EXPECT_EQ(rd32(plain + 24), 0u);
    EXPECT_EQ(rd8(plain + 28), 7u);
    EXPECT_EQ(rd8(plain + 29), 1u);
    ASSERT_EQ(call(bridge_IoCreateDevice, {0x00123450, 8, 0, 7, 0, out}), XSTATUS_SUCCESS);
    uint32_t extended = rd32(out);
    // The extension starts right behind the 56-byte record, so 8 extra bytes need a block of at
    // least 64.
    EXPECT_EQ(rd32(extended + 24), extended + 56);
    EXPECT_GE(xbox_HeapBlockSize(extended), 64u);
    EXPECT_EQ(call(bridge_IoCreateDevice, {0, 0, 0, 7, 0, 0}), XSTATUS_INVALID_PARAMETER);
    // 0xFFFFFFF0 + 56 wraps to 40 in 32 bits, so the size must be refused rather than allocated as
    // a tiny block.
    EXPECT_EQ(call(bridge_IoCreateDevice, {0, 0xFFFFFFF0u, 0, 7, 0, out}), XSTATUS_INSUFFICIENT_RESOURCES);
    EXPECT_EQ(call(bridge_IoDeleteDevice, {extended}), XSTATUS_SUCCESS);
    // A block size of 0 shows that the heap no longer holds the record.
    EXPECT_EQ(xbox_HeapBlockSize(extended), 0u);
}

TEST_F(IoManager, RequestPackets) {
    // Leaves a freed block full of 0xAA for the heap to hand out again, so the zero check on the
    // packet does not depend on fresh memory.
    uint32_t dirty = xbox_HeapAlloc(104, 16);
    vavodo_fill(dirty, 0xAA, 104);
    xbox_HeapFree(dirty);
    uint32_t packet = call(bridge_IoAllocateIrp, {2, 0});
    ASSERT_NE(packet, 0u);
    EXPECT_EQ(packet % 16, 0u);
    EXPECT_GE(xbox_HeapBlockSize(packet), 104u);
    for (uint32_t i = 0; i < 104; i++) EXPECT_EQ(rd8(packet + i), 0u) << i;
    vavodo_fill(packet, 0xAA, 104);
    // The size passed is 0x10048. Taken whole it would clear 65608 bytes, far beyond the packet;
    // cut to 16 bits it clears 72, and byte 72 keeps its filler.
    EXPECT_EQ(call(bridge_IoInitializeIrp, {packet, 0x10000 | 72, 1}), 0u);  // the low 16 bits count
    for (uint32_t i = 0; i < 72; i++) EXPECT_EQ(rd8(packet + i), 0u) << i;
    EXPECT_EQ(rd8(packet + 72), 0xAA);
    EXPECT_EQ(call(bridge_IoFreeIrp, {packet}), 0u);
    EXPECT_EQ(xbox_HeapBlockSize(packet), 0u);
    testing::internal::CaptureStderr();
    // A stack count this large must fail with 0 and a message naming the call, not with a block of
    // the wrong size.
    EXPECT_EQ(call(bridge_IoAllocateIrp, {0x7FFFFFFF, 0}), 0u);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("IoAllocateIrp"), std::string::npos);
}

TEST_F(IoManager, FixedAnswers) {
    uint32_t io = alloc(8);
    wr32(io, 0xCCCCCCCC);
    wr32(io + 4, 0xCCCCCCCC);
    EXPECT_EQ(call(bridge_IoBuildSynchronousFsdRequest, {3, 0, 0, 512, 0, 0, io}), 0u);
    EXPECT_EQ(rd64(io), 0u);
    // The second word is still 0 from the previous call, so only the first needs a new marker.
    wr32(io, 0xCCCCCCCC);
    EXPECT_EQ(call(bridge_IoBuildDeviceIoControlRequest, {0x74004, 0, 0, 0, 0, 0, 0, 0, io}), 0u);
    EXPECT_EQ(rd64(io), 0u);
    uint32_t returned = alloc(4);
    wr32(returned, 99);
    EXPECT_EQ(call(bridge_IoSynchronousDeviceIoControlRequest, {0x74004, 0, 0, 0, 0, 0, returned, 0}), 0u);
    EXPECT_EQ(rd32(returned), 0u);
    EXPECT_EQ(call(bridge_IoInvalidDeviceRequest, {0, 0}), XSTATUS_INVALID_DEVICE_REQUEST);
    EXPECT_EQ(call(bridge_IoQueryFileInformation, {0, 0, 0, 0, 0}), XSTATUS_INVALID_PARAMETER);
    EXPECT_EQ(call(bridge_IoQueryVolumeInformation, {0, 0, 0, 0, 0}), XSTATUS_INVALID_PARAMETER);
    EXPECT_EQ(call(bridge_IoCheckShareAccess, {0, 0, 0, 0, 0}), 0u);
    // The marker coming back shows that the bridge leaves the result register alone.
    EXPECT_EQ(call(bridge_IoSetShareAccess, {0, 0, 0, 0}), 0x77777777u);  // no result
    EXPECT_EQ(call(bridge_IoBuildAsynchronousFsdRequest, {0, 0, 0, 0, 0, 0}), 0u);
    // IofCallDriver takes its arguments in ecx and edx, hence the empty argument list.
    g_ecx = 0x1000;
    g_edx = 0x2000;
    EXPECT_EQ(call(bridge_IofCallDriver, {}), 0u);
    EXPECT_EQ(call(bridge_FscGetCacheSize, {}), 16u);
    EXPECT_EQ(call(bridge_FscSetCacheSize, {64}), 0u);
    EXPECT_EQ(call(bridge_FscGetCacheSize, {}), 64u);
    // Puts the size back to the 16 read at the start, so that later tests do not see 64.
    EXPECT_EQ(call(bridge_FscSetCacheSize, {16}), 0u);
}

}  // namespace
