// The guest address map around the image: RAM and mirrors, the contiguous
// window and its tiled alias, the apertures and their switches, the queries,
// and the layout's lifecycle.
#include <gtest/gtest.h>

#include <string>

#include "runtime/address_space.h"
#include "runtime/dispatch.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"
#include "runtime/protection_shadow.h"
#include "support/guest_layout.h"

using vavodo_test::GuestLayout;
using vavodo_test::LayoutOptions;
using vavodo_test::XbeBuilder;

namespace VAVODO_TEST_FILE {

const uint64_t kMB = 1u << 20;

// Sets an environment switch for one scope.
class EnvSwitch {
public:
    // Resets the environment state right after setting the variable, so that code reading it next
    // sees the new value. Tests declare the switch ahead of the GuestLayout it is meant for.
    // Locals are destroyed in reverse order, so that layout is shut down before the switch goes
    // away.
    EnvSwitch(const char* name, const char* value) : name_(name) {
        mk_setenv(name, value);
        mk_env_reset_for_tests();
    }
    // Passes null as the value and does not put back what the variable held before, so a setting
    // inherited from the caller's shell is not restored after the test.
    ~EnvSwitch() {
        mk_setenv(name_, nullptr);
        mk_env_reset_for_tests();
    }

private:
    // Borrowed, not copied: the string must outlive this object. The uses here pass literals.
    const char* name_;
};

// The expected heap and mirror figures follow from 64 MB of RAM. The heap runs from 0x011A0000 to
// 0x04000000, which is 46.375 MB and prints as 46. The mirror total counts RAM itself as well as
// the 28 views: (28 + 1) * 64 = 1856 MB. Two entries stop short of their line end because a host
// address follows.
TEST(AddressMap, TypicalLayoutLogsEveryRegionInOrder) {
    GuestLayout layout;
    ASSERT_EQ(layout.result(), 1);
    const char* lines[] = {
        "xbox_MemoryLayoutInit: mapped 65536 KB at 0x",
        "  Contiguous window: 64 MB at Xbox VA 0x80000000\n",
        "  Memory above the window: 64 MB at Xbox VA 0x84000000\n",
        "  NV2A register aperture: 16 MB at Xbox VA 0xFD000000 (zeroed, no register semantics)\n",
        "  MCPX device aperture: 8 MB at Xbox VA 0xFE800000 (APU/AC97/USB/NIC, zeroed)\n",
        "  Flash ROM aperture: 1 MB at Xbox VA 0xFF000000 (zeroed, not a real BIOS image)\n",
        "  Kernel: fake PE header at Xbox VA 0x80010000 (native ",
        "  Heap: 46 MB at Xbox VA 0x011A0000-0x04000000\n",
        "  RAM mirror: 28/28 views mapped (covers 1856 MB)\n",
        "  Tiled aperture alias verified (tiled 0xF0001000 == contiguous 0x80001000)\n",
        "  Tiled aperture: 64 MB at Xbox VA 0xF0000000 (aliases the contiguous window)\n",
        "  NV2A busy-bit ack: 6 register(s) acknowledged\n",
        "xbox_MemoryLayoutInit: complete\n",
    };
    // Each search starts where the previous line was found, so a line that is present but logged
    // too early fails just like a missing one.
    size_t at = 0;
    for (const char* line : lines) {
        size_t found = layout.log().find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << layout.log();
        at = found;
    }
    EXPECT_EQ(g_xbox_mem_offset, g_memory_offset);
    EXPECT_EQ(xbox_GetMemoryOffset(), g_memory_offset);
    EXPECT_EQ(xbox_GetMemoryBase(), reinterpret_cast<uintptr_t>(g_memory_base));
    EXPECT_EQ(xbox_GetMemorySize(), 64 * kMB);
    EXPECT_EQ(xbox_GetMappedSize(), 64 * kMB);
    EXPECT_NE(xbox_GetMappingHandle(), nullptr);
    // Offset 0x3C of a DOS header holds the offset of the PE header, so code that walks the fake
    // kernel image from 0x80010000 goes on to 0x80010080.
    EXPECT_EQ(rd32(0x8001003C), 0x80u);
    EXPECT_EQ(g_kernel_memory, vavodo_host(0x80010000));
}

// Mirror i begins at guest address i * 64 MB and its view is stored at index i - 1. The last one,
// i = 28, covers 0x70000000 to 0x73FFFFFF. One write to RAM is read through all the views, then a
// write through the last view is read back from RAM, which shows that the pages are shared in both
// directions.
TEST(AddressMap, EveryMirrorShowsRam) {
    GuestLayout layout;
    const uint32_t s = 64u << 20;
    wr32(0x00123450, 0xC0FFEE01);
    for (uint32_t i = 1; i <= 28; i++) {
        ASSERT_NE(g_mirror_views[i - 1], nullptr) << i;
        EXPECT_EQ(rd32(0x00123450 + i * s), 0xC0FFEE01u) << i;
    }
    wr32(0x00200000 + 28 * s, 0x600DF00D);
    EXPECT_EQ(rd32(0x00200000), 0x600DF00Du);
}

// The skip lists hold mirror numbers counted from 1, as the log prints them, not indexes into
// g_mirror_views. They are kept apart because the tiled aperture has its own fixed message, while
// the others are matched only up to "skipped, ".
struct MirrorCase {
    uint64_t map_size;
    const char* summary;
    std::vector<int> tiled_skips;
    std::vector<int> taken_skips;
};

// A mirror's address is its number times the mapped size, so larger mappings push mirrors into
// other regions. At 128 MB, mirror 16 would start at 0x80000000, on the contiguous window. At 144
// MB, mirrors 14 and 15 would span 0x7E000000 to 0x90000000, 26 and 27 would meet the tiled
// aperture, and 28 would start at 0xFC000000 and run over the NV2A registers.
TEST(AddressMap, LargerRamSkipsMirrorsThatWouldCoverOtherRegions) {
    const MirrorCase cases[] = {
        {128 * kMB, "  RAM mirror: 27/28 views mapped (covers 3584 MB)\n", {}, {16}},
        {144 * kMB, "  RAM mirror: 23/28 views mapped (covers 3456 MB)\n", {26, 27}, {14, 15, 28}},
    };
    for (const MirrorCase& c : cases) {
        GuestLayout layout(XbeBuilder::typical(), LayoutOptions{64 * kMB, c.map_size});
        ASSERT_EQ(layout.result(), 1);
        EXPECT_TRUE(layout.logged(c.summary)) << layout.log();
        for (int i : c.tiled_skips)
            EXPECT_TRUE(layout.logged("  Mirror " + std::to_string(i) +
                                      ": skipped, overlaps the tiled aperture at 0xF0000000\n"))
                << i;
        for (int i : c.taken_skips) {
            EXPECT_TRUE(layout.logged("  Mirror " + std::to_string(i) + ": skipped, ")) << i;
            EXPECT_EQ(g_mirror_views[i - 1], nullptr) << i;
        }
        // The regions the skipped mirrors would have covered are intact.
        EXPECT_TRUE(layout.logged("  Tiled aperture alias verified"));
        // At 128 MB a mirror placed at 0x80000000 would carry this write to RAM address 0x2000.
        // That is why 0x2000 is expected to read zero below, while the tiled alias must show the
        // value.
        wr32(0x80002000, 0x12345678);
        EXPECT_EQ(rd32(0xF0002000), 0x12345678u);
        EXPECT_EQ(rd32(0x84000000), 0u);
        EXPECT_EQ(rd32(0x00002000), 0u);
        // The heap's end follows the mapped size and not the 64 MB RAM size. For 128 MB the
        // division gives 110, for 144 MB it gives 126, both rounded down.
        EXPECT_TRUE(layout.logged("  Heap: " + std::to_string((c.map_size - 0x011A0000) / kMB) + " MB"));
    }
}

// Writes go through the alias first and the window second, so sharing is shown both ways. The
// second address is the last word of the 64 MB window, which proves that the alias reaches its
// very end.
TEST(AddressMap, TiledApertureAliasesTheContiguousWindow) {
    GuestLayout layout;
    EXPECT_EQ(rd32(0x80001000), 0u);  // the check restored what it found
    wr32(0xF0001000, 0xAABBCCDD);
    EXPECT_EQ(rd32(0x80001000), 0xAABBCCDDu);
    wr32(0x83FFFFFC, 0x01020304);
    EXPECT_EQ(rd32(0xF3FFFFFC), 0x01020304u);
    EXPECT_NE(g_tiled_view, nullptr);
}

// Accepts just the range from 0x10000 up to the end of RAM, exclusive. Mirrors and the contiguous
// window answer 0 although they are mapped, so this query can't stand in for a test of whether an
// address is readable.
TEST(AddressMap, IsXboxAddress) {
    GuestLayout layout;
    const uint32_t s = 64u << 20;
    const struct {
        uint32_t address;
        int expected;
    } cases[] = {{0xFFFF, 0},      {0x10000, 1},     {s - 1, 1},       {s, 0},
                 {s + 0x10000, 0}, {0x80000000u, 0}, {0xFFFFFFFFu, 0}, {0, 0}};
    for (const auto& c : cases) EXPECT_EQ(xbox_IsXboxAddress(c.address), c.expected) << std::hex << c.address;
}

// All four bytes must lie inside one of the accepted regions, so 64 MB - 4 passes and 64 MB - 2
// fails. At 0xFFFFFFFE the word's end would wrap past zero in 32 bits, and it must still be
// refused. Mirrors, the tiled alias and addresses below 0x10000 also answer 0, even though the
// layout maps memory there.
TEST(AddressMap, MappedWordTest) {
    GuestLayout layout;
    const uint32_t s = 64u << 20;
    const struct {
        uint32_t address;
        int expected;
    } cases[] = {
        {0xFFFC, 0},      {0x10000, 1},     {s - 4, 1},       {s - 2, 0},       {s, 0},           {0x80000000u, 1},
        {0x83FFFFFCu, 1}, {0x84000000u, 1}, {0x87FFFFFCu, 1}, {0x87FFFFFDu, 0}, {0x90000000u, 0}, {0xF0000000u, 0},
        {0xFD000000u, 1}, {0xFDFFFFFCu, 1}, {0xFE000000u, 0}, {0xFE800000u, 1}, {0xFEFFFFFCu, 1}, {0xFF000000u, 1},
        {0xFF0FFFFCu, 1}, {0xFF100000u, 0}, {0xFFFFFFFEu, 0}, {s + 0x100, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(xbox_IsMappedWord(c.address), c.expected) << std::hex << c.address;
}

// The reserve is the part of the mapping behind RAM, so a mapping no larger than RAM leaves
// nothing to give and the answer is 0.
TEST(AddressMap, ReserveAllocNeedsAMappingLargerThanRam) {
    {
        GuestLayout layout;
        for (uint32_t size : {1u, 4096u, 0x100000u}) EXPECT_EQ(xbox_ReserveAlloc(size, 0), 0u) << size;
    }
    {
        // With 64 MB of RAM and 128 MB mapped, the reserve spans 0x04000000 to 0x08000000. Sizes
        // are rounded up to pages: the 0x10-byte request at 0x04010000 moves the cursor to
        // 0x04011000, where the next one lands. After that 0x08000000 - 0x04012000 = 0x03FEE000
        // bytes remain.
        GuestLayout layout(XbeBuilder::typical(), LayoutOptions{64 * kMB, 128 * kMB});
        EXPECT_EQ(xbox_ReserveAlloc(0, 0), 0u);
        EXPECT_EQ(xbox_ReserveAlloc(0x1000, 0), 0x04000000u);
        EXPECT_EQ(xbox_ReserveAlloc(0x10, 0x10000), 0x04010000u);
        EXPECT_EQ(xbox_ReserveAlloc(0x100, 0), 0x04011000u);
        EXPECT_EQ(xbox_ReserveAlloc(0x08000000, 0), 0u);           // too large; the cursor stays
        EXPECT_EQ(xbox_ReserveAlloc(0x03FEE000, 0), 0x04012000u);  // exactly what is left
        EXPECT_EQ(xbox_ReserveAlloc(1, 1), 0u);
        wr32(0x04012000, 7);
        EXPECT_EQ(rd32(0x04012000), 7u);
    }
    GuestLayout again(XbeBuilder::typical(), LayoutOptions{64 * kMB, 128 * kMB});
    EXPECT_EQ(xbox_ReserveAlloc(0x1000, 0), 0x04000000u);  // a new layout starts afresh
}

// Host pointers are formed by adding a guest address to the span base, and callers may add a
// 32-bit length on top. The worst case, 0xFFFFFFFF + 0xFFFFFFFF, must still end within the span,
// so the span has to be close to 8 GB although the guest sees only 4 GB.
TEST(AddressMap, GuardBehindTheWindowCatchesAddressPlusLength) {
    GuestLayout layout;
    const uint8_t* span_end = g_span_base + g_span_size;
    EXPECT_EQ(vavodo_host(0), g_span_base);
    EXPECT_LE(vavodo_host(0xFFFFFFFF) + 0xFFFFFFFFu, span_end);
    // Running over the top of guest memory moves on into the guard and does not wrap around to
    // guest address 0, as 32-bit arithmetic would.
    EXPECT_GE(vavodo_host(0xFFFFF000) + 0x2000, vavodo_host(0) + (uint64_t{1} << 32));
    // 0xFF100000 + 0x00F00000 is exactly 4 GB, so the end of this range doesn't fit in 32 bits.
    EXPECT_TRUE(xbox_range_unmapped(0xFF100000, 0x00F00000));  // nothing between flash and the end
}

TEST(Switches, NoHighMemLeavesTheAreaAboveTheWindowUnmapped) {
    EnvSwitch off("VAVODO_NOHIGHMEM", "1");
    GuestLayout layout;
    ASSERT_EQ(layout.result(), 1);
    EXPECT_EQ(g_contig_high, nullptr);
    EXPECT_EQ(xbox_IsMappedWord(0x84000000), 0);
    EXPECT_EQ(xbox_query_protect(0x84000000), XBOX_PROT_UNMAPPED);
    EXPECT_FALSE(layout.logged("Memory above the window"));
    // The last word of the window itself must stay mapped: the switch removes only what starts at
    // 0x84000000.
    EXPECT_EQ(xbox_IsMappedWord(0x83FFFFFC), 1);
}

TEST(Switches, WithoutAc97ReadyTheAudioRegistersArePlainMemory) {
    GuestLayout layout;
    EXPECT_EQ(g_apu_mmio_trapped, 0);
    EXPECT_EQ(g_ac97_veh, 0);
    EXPECT_EQ(rd32(0xFEC00130), 0u);
    EXPECT_EQ(xbox_query_protect(0xFE800000), PLAT_PROT_RW);
    EXPECT_EQ(xbox_query_protect(0xFEC00000), PLAT_PROT_RW);
    wr32(0xFE800010, 5);
    EXPECT_EQ(rd32(0xFE800010), 5u);
    EXPECT_FALSE(layout.logged("APU:"));
    EXPECT_FALSE(layout.logged("AC97:"));
}

// The trapped APU range is 512 KB, so its last page is 0xFE87F000 and 0xFE880000 is already plain
// memory. The AC97 page is treated differently: it is left readable, so status reads work directly
// and only writes fault.
TEST(Switches, Ac97ReadyTrapsTheAudioRegisters) {
    EnvSwitch on("VAVODO_AC97_READY", "1");
    GuestLayout layout;
    ASSERT_EQ(layout.result(), 1);
    EXPECT_EQ(rd32(0xFEC00130) & 0x100, 0x100u);
    EXPECT_EQ(g_apu_mmio_trapped, 1);
    EXPECT_EQ(g_ac97_veh, 1);
    EXPECT_EQ(g_ac97_page, 0xFEC00000u);
    EXPECT_EQ(xbox_query_protect(0xFE800000), PLAT_PROT_NONE);
    EXPECT_EQ(xbox_query_protect(0xFE87F000), PLAT_PROT_NONE);
    EXPECT_EQ(xbox_query_protect(0xFE880000), PLAT_PROT_RW);
    EXPECT_EQ(xbox_query_protect(0xFEC00000), PLAT_PROT_READ);
    EXPECT_EQ(xbox_query_protect(0xFEC01000), PLAT_PROT_RW);
    EXPECT_EQ(xbox_IsMappedWord(0xFE800000), 0);  // a read there would fault
    EXPECT_EQ(xbox_IsMappedWord(0xFEC00130), 1);
    // The lines are matched as one string, which requires them to be adjacent: the traps are set
    // up and logged before the MCPX aperture line.
    EXPECT_TRUE(
        layout.logged("  APU: 0xFE800000..0xFE880000 trapped for MMIO\n"
                      "  AC97: bus-master writes trapped at 0xFEC00000 (channel reset completes on write)\n"
                      "  AC97: codec reported ready at 0xFEC00130 (DirectSound will initialise)\n"
                      "  MCPX device aperture: 8 MB at Xbox VA 0xFE800000"))
        << layout.log();
}

// Protection works on whole pages, so 0xFFF is covered together with 0. The thread block at 0x4000
// must stay usable, which the read of its self-pointer at offset 0x18 confirms.
TEST(Switches, TrapNullMakesPageZeroInaccessible) {
    EnvSwitch on("VAVODO_TRAP_NULL", "1");
    GuestLayout layout;
    ASSERT_EQ(layout.result(), 1);
    EXPECT_EQ(xbox_query_protect(0), PLAT_PROT_NONE);
    EXPECT_EQ(xbox_query_protect(0xFFF), PLAT_PROT_NONE);
    EXPECT_EQ(xbox_query_protect(0x4000), PLAT_PROT_RW);
    EXPECT_EQ(rd32(0x4018), 0x4000u);
    EXPECT_TRUE(layout.logged("  guest page 0 is PAGE_NOACCESS (null dereferences fault)\n"));
}

TEST(Switches, Nv2aTraceFollowsAnyOfItsThreeSwitches) {
    // Each pass has exactly one of the names set, because the previous pass's switch is cleared at
    // the end of its scope. The layout after the loop shows that the flag drops back to 0 and does
    // not stick.
    for (const char* name : {"VAVODO_NV2A_TRACE", "VAVODO_PB_SCAN", "VAVODO_PB_EXEC"}) {
        EnvSwitch on(name, "1");
        GuestLayout layout;
        EXPECT_EQ(s_nv2a_trace, 1) << name;
    }
    GuestLayout layout;
    EXPECT_EQ(s_nv2a_trace, 0);
}

TEST(Switches, DspAckAndPokeLists) {
    // Entries may be hex or decimal and may follow a space; the empty one and "junk" are dropped
    // without using up a slot. That leaves nine numbers for eight places, so the final 6 is lost
    // and slot 7 holds 5.
    EnvSwitch ack("VAVODO_DSP_ACK", "0x80001000, 20,0x10,,junk,1,2,3,4,5,6");
    // An entry is address:value, and a missing value counts as 0, as for 0x4AD050.
    EnvSwitch poke("VAVODO_POKE", "0x1E7820:5,0x4AD050,0x10:0x20");
    {
        GuestLayout layout;
        ASSERT_EQ(g_dsp_ack_count, 8);
        EXPECT_EQ(g_dsp_ack[0], 0x80001000u);
        EXPECT_EQ(g_dsp_ack[1], 20u);
        EXPECT_EQ(g_dsp_ack[2], 0x10u);
        EXPECT_EQ(g_dsp_ack[3], 1u);
        EXPECT_EQ(g_dsp_ack[7], 5u);
        ASSERT_EQ(g_poke_count, 3);
        EXPECT_EQ(g_poke[0].address, 0x1E7820u);
        EXPECT_EQ(g_poke[0].value, 5u);
        EXPECT_EQ(g_poke[1].address, 0x4AD050u);
        EXPECT_EQ(g_poke[1].value, 0u);
        EXPECT_EQ(g_poke[2].value, 0x20u);
        EXPECT_TRUE(layout.logged("  DSP ack: 8 command word(s) will be completed immediately\n"));
        EXPECT_TRUE(layout.logged("  POKE: holding 3 guest global(s) -- bring-up probe, not a fix\n"));
    }
    // Both switches are still set here, so the zero counts come from the layout's shutdown and not
    // from a change in the environment.
    EXPECT_EQ(g_dsp_ack_count, 0);
    EXPECT_EQ(g_poke_count, 0);
}

// A refused call must leave the live layout alone. The unchanged offset matters because guest
// addresses are translated through it.
TEST(Lifecycle, SecondInitIsRefused) {
    GuestLayout layout;
    std::vector<uint8_t> image = XbeBuilder::typical().build();
    uintptr_t offset = g_xbox_mem_offset;
    testing::internal::CaptureStderr();
    EXPECT_EQ(xbox_MemoryLayoutInit(image.data(), image.size()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "xbox_MemoryLayoutInit: already initialized\n");
    EXPECT_EQ(g_xbox_mem_offset, offset);
}

TEST(Lifecycle, ShutdownReleasesEverythingAndInitWorksAgain) {
    {
        GuestLayout layout;
        // Leaves marks in RAM and in the contiguous window, so that the zero reads after the next
        // init prove fresh memory and not merely untouched memory.
        wr32(0x00300000, 0xDEADBEEF);
        wr32(0x80100000, 0xDEADBEEF);
        testing::internal::CaptureStderr();
        xbox_MemoryLayoutShutdown();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "xbox_MemoryLayoutShutdown: released\n");
        EXPECT_EQ(g_memory_base, nullptr);
        EXPECT_EQ(g_memory_size, 0u);
        EXPECT_EQ(g_xbox_mem_offset, 0u);
        EXPECT_EQ(g_span_base, nullptr);
        EXPECT_EQ(g_contig_memory, nullptr);
        EXPECT_EQ(g_tiled_view, nullptr);
        EXPECT_EQ(g_contig_high, nullptr);
        EXPECT_EQ(g_nv2a_memory, nullptr);
        EXPECT_EQ(g_mcpx_memory, nullptr);
        EXPECT_EQ(g_flash_memory, nullptr);
        EXPECT_EQ(g_kernel_memory, nullptr);
        for (uint8_t* view : g_mirror_views) EXPECT_EQ(view, nullptr);
        EXPECT_EQ(g_xbox_code_hi, 0u);
        EXPECT_EQ(g_xbox_image_hi, 0u);
        EXPECT_EQ(g_tls_template_va, 0);
        // With no layout, the queries must answer from the cleared state: no address counts as
        // guest memory, and protection reads as unmapped.
        EXPECT_EQ(xbox_IsXboxAddress(0x10000), 0);
        EXPECT_EQ(xbox_IsMappedWord(0x80000000), 0);
        EXPECT_EQ(xbox_query_protect(0x10000), XBOX_PROT_UNMAPPED);
        // The fixture's own shutdown then finds nothing left to release.
    }
    GuestLayout again;
    ASSERT_EQ(again.result(), 1);
    EXPECT_EQ(rd32(0x00300000), 0u);
    EXPECT_EQ(rd32(0x80100000), 0u);
    EXPECT_EQ(g_xbox_code_hi, 0x170000u);
}

// 16 MB ends at 0x01000000, below the heap's start at 0x011A0000. 2049 MB would run past
// 0x80000000 into the contiguous window. 5 GB cut to 32 bits would look like an ordinary 1 GB, so
// the size has to be checked in 64 bits.
TEST(Lifecycle, UnusableRamSizesFailCleanly) {
    for (uint64_t ram : {16 * kMB, 2049 * kMB, uint64_t{5} << 30}) {
        {
            GuestLayout layout(XbeBuilder::typical(), LayoutOptions{ram, 0});
            EXPECT_EQ(layout.result(), 0) << ram;
            EXPECT_TRUE(layout.logged("is unusable")) << layout.log();
            EXPECT_EQ(g_memory_base, nullptr);
            EXPECT_EQ(g_xbox_mem_offset, 0u);
        }
        // A normal layout right after the failure shows that the failed attempt left nothing
        // behind to block the next init.
        GuestLayout good;
        EXPECT_EQ(good.result(), 1) << ram;
    }
}

// Only the views change, not the RAM pages behind them: 0x03FFF000 is the last page of RAM and
// stays writable, while 0x04000000 and 0x73FFF000 are the first and last mirror pages. A write to
// RAM still shows through a read-only view.
TEST(Lifecycle, MirrorsCanBeMadeReadOnly) {
    GuestLayout layout;
    testing::internal::CaptureStderr();
    xbox_ProtectMirrorsForDebug();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "  Mirrors: 28/28 made read-only (debug)\n");
    EXPECT_EQ(xbox_query_protect(0x04000000), PLAT_PROT_READ);
    EXPECT_EQ(xbox_query_protect(0x73FFF000), PLAT_PROT_READ);
    EXPECT_EQ(xbox_query_protect(0x03FFF000), PLAT_PROT_RW);
    wr32(0x00500000, 99);
    EXPECT_EQ(rd32(0x04500000), 99u);
}

}  // namespace
