// Physical memory through scripted contiguous-memory services, the memory
// status, and the formatted output entries over the runtime's vsprintf.
#include <gtest/gtest.h>

#include <string>

#include "runtime/guest_strings.h"
#include "xapi_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Calls the guest's memory and formatting entries and checks what they hand on and what they
// return. Scripted slots stand in for the kernel's contiguous-memory and statistics services, so
// arguments, return addresses and failures can be examined; one status test uses the real kernel.
// The formatting tests go through a fake of vsprintf that records its calls and still produces
// text.
const uint32_t kAllocate = 0x0016FFB0, kProtect = 0x0016FFB8, kFree = 0x0016FFBC, kStatistics = 0x00170028;

class PhysicalMemory : public XapiTest {};

TEST_F(PhysicalMemory, AllocationRanges) {
    // Address 0xFFFFFFFF means anywhere: the full range and the caller's alignment are passed on.
    // A fixed address becomes an exact range with alignment 0: 0x00200000 plus 0x1000 bytes ends
    // at 0x00200FFF. A null block sets error 8, while success leaves the earlier 0xAA alone.
    struct Case {
        uint32_t address, lowest, highest, alignment, block, error;
    } cases[] = {
        {0xFFFFFFFF, 0, 0xFFFFFFFF, 0x1000, 0x80400000, 0xAA},
        {0x00200000, 0x00200000, 0x00200FFF, 0, 0x80200000, 0xAA},
        {0xFFFFFFFF, 0, 0xFFFFFFFF, 0x1000, 0, 8},
    };
    for (const Case& c : cases) {
        SlotFake allocate(kAllocate, 20);
        allocate.returns_eax(c.block);
        set_last_error(0xAA);
        // Reached at its address, the runtime's entry runs this body.
        EXPECT_EQ(GuestCall(0x000F89F0).args({0x1000, c.address, 0x1000, 4}).pops(16).result(Result::Eax).run().eax,
                  c.block);
        const FakeCall& call = allocate.calls.at(0);
        EXPECT_EQ(call.arg(0), 0x1000u);
        EXPECT_EQ(call.arg(1), c.lowest);
        EXPECT_EQ(call.arg(2), c.highest);
        EXPECT_EQ(call.arg(3), c.alignment);
        EXPECT_EQ(call.arg(4), 4u);
        EXPECT_EQ(last_error(), c.error);
    }
}

TEST_F(PhysicalMemory, ProtectAndFreeAreTheKernelsCalls) {
    SlotFake protect(kProtect, 12), release(kFree, 4);
    GuestCall(0x000F8A33).args({0x80400000, 0, 4}).pops(12).run();
    EXPECT_TRUE(protect.calls.empty()) << "size 0: no call";
    // The slot sees the return address of the outer caller, so the entry must jump to the kernel
    // and leave the stack as it found it. A nested call would put its own address there.
    GuestCall(0x000F8A33).args({0x80400000, 0x2000, 4}).ra(0x00054321).pops(12).run();
    ASSERT_EQ(protect.calls.size(), 1u);
    EXPECT_EQ(protect.calls[0].ra, 0x00054321u) << "the caller's own return address";
    EXPECT_EQ(protect.calls[0].arg(1), 0x2000u);
    GuestCall(0x000F8A43).args({0x80400000}).ra(0x00054322).pops(4).run();
    ASSERT_EQ(release.calls.size(), 1u);
    EXPECT_EQ(release.calls[0].ra, 0x00054322u);
    EXPECT_EQ(release.calls[0].arg(0), 0x80400000u);
}

TEST_F(PhysicalMemory, MemoryStatus) {
    struct Case {
        uint32_t status, total, available, reserved;
    } cases[] = {{0, 16384, 8192, 0x01000000}, {0xC0000001, 0, 0, 0}};
    for (const Case& c : cases) {
        SlotFake statistics(kStatistics, 4);
        statistics.returns_eax(c.status).body([&](const FakeCall& call) {
            // The record's size must be filled in before the kernel is called.
            EXPECT_EQ(rd32(call.arg(0)), 36u);
            // A failing service writes nothing, so the zeros expected below must come from the
            // routine itself.
            if (c.status) return;
            wr32(call.arg(0) + 4, c.total);
            wr32(call.arg(0) + 8, c.available);
            wr32(call.arg(0) + 16, c.reserved);
        });
        // Leftovers where the record will lie must not show through a failure.
        for (uint32_t at = g_esp - 0x100; at < g_esp; at += 4) wr32(at, 0x0BAD0BAD);
        const uint32_t status = heap(32);
        GuestCall(0x000F959A).args({status}).pops(4).run();
        // The kernel counts pages and the caller gets bytes: 16384 pages of 4096 make 64 MiB, and
        // 8192 make 32 MiB. Available address space is the total less the reserved part,
        // 0x7FFE0000 - 0x01000000 = 0x7EFE0000; on failure it equals the total.
        const uint32_t want[] = {32, 0, c.total * 4096, c.available * 4096, 0, 0, 0x7FFE0000, 0x7FFE0000 - c.reserved};
        for (uint32_t i = 0; i < 8; i++) EXPECT_EQ(rd32(status + 4 * i), want[i]) << i;
    }
}

TEST_F(PhysicalMemory, StatusOnTheRealKernel) {
    const uint32_t status = heap(32);
    GuestCall(0x000F959A).args({status}).pops(4).run();
    EXPECT_EQ(rd32(status + 8), 64u << 20);
    // Free memory depends on what is already allocated, so only its upper bound is fixed.
    EXPECT_LE(rd32(status + 12), 64u << 20);
    EXPECT_EQ(rd32(status + 24), 0x7FFE0000u);
}

class FormattedOutput : public XapiTest {};

TEST_F(FormattedOutput, VariadicAndListForms) {
    CrtVsprintfFake vsprintf;
    const uint32_t buffer = heap(64), format = heap(16), list = heap(8);
    ImagePlanter().cstr(format, "%d");
    // The variadic form leaves its arguments for the caller to remove, hence pops(0); the list
    // form below removes its own 12 bytes.
    EXPECT_EQ(GuestCall(0x000F8A60).args({buffer, format, 42}).pops(0).result(Result::Eax).run().eax, 2u);
    char text[16];
    vavodo_guest_cstr(text, sizeof text, buffer);
    EXPECT_STREQ(text, "42");
    // 44 bytes up from the stack pointer at vsprintf's entry: two levels of a return address with
    // three arguments, 16 bytes each, then the outer return address, buffer and format.
    EXPECT_EQ(vsprintf.calls.at(0).arg(2), vsprintf.calls[0].esp + 4 + 12 + 4 + 12 + 4 + 8)
        << "the list starts at the first value the caller pushed";

    ImagePlanter().cstr(format, "%u-%x").u32(list, 7).u32(list + 4, 255);
    EXPECT_EQ(GuestCall(0x000F8A49).args({buffer, format, list}).pops(12).result(Result::Eax).run().eax, 4u);
    vavodo_guest_cstr(text, sizeof text, buffer);
    EXPECT_STREQ(text, "7-ff");
    EXPECT_EQ(vsprintf.calls[1].arg(2), list);
}

}  // namespace
