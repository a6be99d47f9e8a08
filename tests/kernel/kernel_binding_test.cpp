// Binding the executable's thunk table: data imports, synthetic addresses,
// the kernel data area, the clamp, skipped words and the imports found just
// below the table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kernel/kernel_binding.h"
#include "kernel/kernel_data.h"
#include "runtime/env.h"
#include "runtime/guest_heap.h"
#include "support/guest_fixture.h"
#include "support/guest_layout.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Checks how binding rewrites the import words of a guest image's thunk table: a data import
// becomes the address of its kernel data item, a function import becomes 0xFE000000 + 4 * slot. A
// test lays out an image in guest memory with GuestLayout, runs bind(), then reads the table back
// with rd32 or calls a synthetic address through vavodo_icall. The slot tables, table address and
// count are global, so the fixture runs the reset before and after each test. The lookup test and
// two of the count tests need no image.
const uint32_t kTable = 0x00171000;  // inside .rdata, with .rdata words below it

// Binds the image's table and returns what the binding printed.
std::string bind() {
    // gtest allows one stderr capture at a time, so a test must not hold its own capture open
    // while it calls bind().
    testing::internal::CaptureStderr();
    xbox_kernel_bridge_init();
    return testing::internal::GetCapturedStderr();
}

// Puts a table at kTable in the typical image. Each ordinal is stored as an import word with the
// top bit set, so ordinal 1 becomes 0x80000001, and its index in the vector is its slot.
XbeBuilder image_with(const std::vector<uint32_t>& ordinals) {
    return XbeBuilder::typical().kernel_thunks(kTable, ordinals);
}

class Binding : public ::testing::Test {
protected:
    void SetUp() override { xbox_kernel_reset_for_tests(); }
    void TearDown() override { xbox_kernel_reset_for_tests(); }
};

TEST_F(Binding, DataImportReadsBackAsItsKernelDataAddress) {
    GuestLayout layout(XbeBuilder::typical());  // ordinals 1, 2, 156, 367 at 0x170000
    ASSERT_EQ(layout.result(), 1);
    // The slot is the position in the table, and a data import uses one up too: 156 sits in slot
    // 2, so 367 in slot 3 gets 0xFE00000C, not 0xFE000008. The data import also counts among the 3
    // bridged; only 367 is a stub.
    std::string log = bind();
    EXPECT_EQ(rd32(0x170008), 0x00960020u);
    EXPECT_NE(rd32(0x960020), 0u);  // the tick count at binding
    EXPECT_EQ(rd32(0x170000), 0xFE000000u);
    EXPECT_EQ(rd32(0x170004), 0xFE000004u);
    EXPECT_EQ(rd32(0x17000C), 0xFE00000Cu);
    EXPECT_EQ(rd32(0x170010), 0u);  // the end word
    EXPECT_NE(log.find("  Kernel thunk bridge: resolving 4 entries at 0x00170000\n"), std::string::npos) << log;
    EXPECT_NE(log.find("  Kernel thunk bridge: 4/4 resolved (3 bridged, 1 stub)\n"), std::string::npos) << log;
    EXPECT_NE(log.find("  [KERNEL] unbridged function thunk: ordinal 367 (slot 3, VA 0xFE00000C)\n"),
              std::string::npos);
    EXPECT_NE(log.find("  Synthetic VA range: 0xFE000000-0xFE00000C\n"), std::string::npos);
}

TEST_F(Binding, EveryDataOrdinalGetsItsAddress) {
    struct Case {
        uint32_t ordinal, address;
    };
    const Case cases[] = {
        {322, 0x960000}, {324, 0x960010}, {156, 0x960020}, {164, 0x960030}, {259, 0x960040}, {16, 0x960050},
        {326, 0x960060}, {64, 0x960070},  {70, 0x960080},  {22, 0x960090},  {30, 0x9600A0},  {31, 0x9600B0},
        {71, 0x9600C0},  {157, 0x9600D0}, {356, 0x9600E0}, {323, 0x960100}, {325, 0x960110}, {353, 0x960120},
        {354, 0x960130}, {355, 0x960300}, {41, 0x960420},  {42, 0x960460},  {40, 0x9604A0},  {357, 0x960500},
    };
    std::vector<uint32_t> ordinals;
    // Keeps the order of cases, so slot i in the loop below belongs to cases[i].
    for (const Case& c : cases) ordinals.push_back(c.ordinal);
    GuestLayout layout(image_with(ordinals));
    bind();
    for (size_t i = 0; i < ordinals.size(); i++) {
        EXPECT_EQ(rd32(kTable + 4u * static_cast<uint32_t>(i)), cases[i].address) << "ordinal " << cases[i].ordinal;
        EXPECT_EQ(kernel_data_address(cases[i].ordinal), cases[i].address);
        // A data import has an address to read but no function to call, so its slot holds no
        // bridge.
        EXPECT_EQ(g_slot_bridges[i], nullptr);
    }
    // Ordinal 1 is a function, and 0 is the answer for an ordinal without kernel data.
    EXPECT_EQ(kernel_data_address(1), 0u);
}

TEST_F(Binding, KernelDataAreaContents) {
    // The only import is a function, so this also shows that the data area is filled when the
    // image imports none of it.
    GuestLayout layout(image_with({1}));
    bind();
    struct Word {
        uint32_t at, value;
    };
    // The string entries are two words. The first packs the length in its low half and the length
    // with terminator in its high half, the second points to the text: 0x001B001A is 26 and 27 for
    // the 26 characters at 0x9604B0. Several other words hold their own address, so moving the
    // area would change their values as well.
    const Word words[] = {
        {0x960000, 0},          {0x960004, 0xB1A1},     {0x960010, 0x00000001}, {0x960014, 0x000016D9},
        {0x960040, 0x960040},   {0x960050, 0x960050},   {0x960060, 0x001B001A}, {0x960064, 0x9604B0},
        {0x960070, 0},          {0x960080, 0},          {0x960090, 0x960090},   {0x9600A0, 0x9600A0},
        {0x9600B0, 0x9600B0},   {0x9600C0, 0x9600C0},   {0x9600D0, 10000},      {0x9600E0, 0},
        {0x960420, 0x00140013}, {0x960424, 0x960430},   {0x960460, 0x000D000C}, {0x960464, 0x960470},
        {0x9604A0, 3},          {0x960528, 0x960528},   {0x96052C, 0x960528},
    };
    for (const Word& w : words) EXPECT_EQ(rd32(w.at), w.value) << std::hex << w.at;
    EXPECT_STREQ(reinterpret_cast<const char*>(vavodo_host(0x9604B0)), "\\Device\\CdRom0\\default.xbe");
    EXPECT_STREQ(reinterpret_cast<const char*>(vavodo_host(0x960430)), "KELVANE VIRTUAL HDD");
    EXPECT_STREQ(reinterpret_cast<const char*>(vavodo_host(0x960470)), "KL0000000000");
    // These 16 bytes belong to ordinal 323 and end where the item of ordinal 325 starts, at
    // 0x960110.
    for (uint32_t a = 0x960100; a < 0x960100 + 16; a++) EXPECT_EQ(rd8(a), 0);
    EXPECT_EQ(rd32(KERNEL_LAUNCH_DATA_PTR_VA), 0u);
}

TEST_F(Binding, LaunchDataFromTheCommandLine) {
    // The variable has to be set, and the environment state reset, before bind(), because the
    // launch block is built during binding.
    mk_setenv("VAVODO_CMDLINE", "-level 3");
    mk_env_reset_for_tests();
    GuestLayout layout(image_with({1}));
    std::string log = bind();
    // Cleared before the first assertion on the block: a failing ASSERT leaves the test at once
    // and would otherwise pass the command line on to later tests.
    mk_setenv("VAVODO_CMDLINE", nullptr);
    mk_env_reset_for_tests();
    uint32_t block = rd32(KERNEL_LAUNCH_DATA_PTR_VA);
    ASSERT_NE(block, 0u);
    EXPECT_EQ(block % 4096, 0u);
    EXPECT_EQ(rd32(block), 3u);
    // The command line text starts 0x400 bytes into the page-aligned block, whose first word is
    // the type.
    EXPECT_STREQ(reinterpret_cast<const char*>(vavodo_host(block + 0x400)), "-level 3");
    char line[96];
    snprintf(line, sizeof line, "  Launch data: type 3 at 0x%08X, command line -level 3\n", block);
    EXPECT_NE(log.find(line), std::string::npos) << log;
}

TEST_F(Binding, PositionFiveCallsSlotFivesBridge) {
    // 89: the debugger-not-present flag, whose bridge answers 1.
    GuestLayout layout(image_with({156, 1, 2, 3, 4, 89}));
    bind();
    // Byte offset 20 is slot 5, and 0xFE000000 + 4 * 5 is 0xFE000014. The data import in slot 0
    // does not shift the numbering.
    EXPECT_EQ(rd32(kTable + 20), 0xFE000014u);
    EXPECT_EQ(g_slot_ordinals[5], 89u);
    // Cleared first so that the 1 checked below can only come from this call.
    g_eax = 0;
    uint32_t esp = g_esp;
    vavodo_icall(0xFE000014, 0x00012345);
    EXPECT_EQ(g_eax, 1u);
    // The call passes no arguments, so the guest stack pointer must come back unchanged.
    EXPECT_EQ(g_esp, esp);
}

TEST_F(Binding, LookupCoversExactlyTheSlotRange) {
    EXPECT_EQ(vavodo_lookup_kernel(0xFE000000), kernel_thunk_dispatch);
    // The lookup returns the same dispatcher for every slot and tells it which one is meant
    // through this global, so a lookup and its dispatch belong together.
    EXPECT_EQ(g_kernel_dispatch_slot, 0u);
    // 0x5E4 is 1508, or 4 * 377, the last of 378 slots. The next word, 0x5E8, is already outside
    // the range.
    EXPECT_EQ(vavodo_lookup_kernel(0xFE0005E4), kernel_thunk_dispatch);
    EXPECT_EQ(g_kernel_dispatch_slot, 377u);
    EXPECT_EQ(vavodo_lookup_kernel(0xFE0005E8), nullptr);
    EXPECT_EQ(vavodo_lookup_kernel(0xFDFFFFFC), nullptr);
}

TEST_F(Binding, CountAbove378IsClampedAndZeroKeepsTheCount) {
    testing::internal::CaptureStderr();
    xbox_kernel_set_thunk_address(0x171000, 400);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "  Kernel thunk bridge: XBE declares 400 thunk slots, clamping to 378\n");
    uint32_t base = 0, count = 0;
    xbox_kernel_get_thunk_address(&base, &count);
    EXPECT_EQ(base, 0x171000u);
    EXPECT_EQ(count, 378u);
    // A count of 0 replaces the address only; the clamped 378 stays.
    xbox_kernel_set_thunk_address(0x172000, 0);
    // Either output pointer may be null when just one value is wanted.
    xbox_kernel_get_thunk_address(&base, nullptr);
    xbox_kernel_get_thunk_address(nullptr, &count);
    EXPECT_EQ(base, 0x172000u);
    EXPECT_EQ(count, 378u);
    // An address of 0 makes the whole call a no-op: the count stays 378 rather than becoming 5.
    xbox_kernel_set_thunk_address(0, 5);
    xbox_kernel_get_thunk_address(&base, &count);
    EXPECT_EQ(base, 0x172000u);
    EXPECT_EQ(count, 378u);
}

// Pins the boundary: 378 is accepted silently, and 379 is the first count that is cut and logged.
TEST_F(Binding, DeclaredCountsAroundTheLimit) {
    const struct {
        uint32_t declared, stored;
        const char* log;
    } rows[] = {
        {1, 1, ""},
        {377, 377, ""},
        {378, 378, ""},
        {379, 378, "  Kernel thunk bridge: XBE declares 379 thunk slots, clamping to 378\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.declared);
        testing::internal::CaptureStderr();
        xbox_kernel_set_thunk_address(0x171000, row.declared);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), row.log);
        uint32_t count = 0;
        xbox_kernel_get_thunk_address(nullptr, &count);
        EXPECT_EQ(count, row.stored);
    }
}

TEST_F(Binding, ATableOfExactlyTheLargestCountBindsEveryEntry) {
    std::vector<uint32_t> ordinals;
    // Ordinal is slot + 1 here, so the last slot, 377, holds ordinal 378.
    for (uint32_t i = 0; i < 378; i++) ordinals.push_back(1 + i);
    GuestLayout layout(image_with(ordinals));
    xbox_kernel_set_thunk_address(kTable, 378);
    std::string log = bind();
    EXPECT_NE(log.find("resolving 378 entries"), std::string::npos) << log;
    EXPECT_EQ(log.find("clamping"), std::string::npos) << log;
    EXPECT_EQ(rd32(kTable + 4 * 377), 0xFE000000u + 4 * 377);
    EXPECT_EQ(g_slot_ordinals[377], 378u);
}

TEST_F(Binding, FourHundredEntriesBind378) {
    std::vector<uint32_t> ordinals;
    // The ordinals wrap after 378 so that each stays valid: entry 377 is ordinal 378 and entry 378
    // is ordinal 1 again, which is why the untouched word below is 0x80000001.
    for (uint32_t i = 0; i < 400; i++) ordinals.push_back(1 + i % 378);
    GuestLayout layout(image_with(ordinals));
    xbox_kernel_set_thunk_address(kTable, 400);
    std::string log = bind();
    EXPECT_NE(log.find("resolving 378 entries"), std::string::npos);
    EXPECT_EQ(rd32(kTable + 4 * 377), 0xFE000000u + 4 * 377);
    EXPECT_EQ(rd32(kTable + 4 * 378), 0x80000000u | 1u);  // past the clamp: left as imported
}

TEST_F(Binding, WordWithoutTopBitIsLeftAlone) {
    // Overwrites the word of slot 1. The binding must neither stop there nor close the gap: the
    // next word still gets slot 2 and 0xFE000008.
    GuestLayout layout(image_with({1, 2, 3}).poke32(kTable + 4, 0x00000089));
    bind();
    EXPECT_EQ(rd32(kTable), 0xFE000000u);
    EXPECT_EQ(rd32(kTable + 4), 0x00000089u);
    EXPECT_EQ(g_slot_ordinals[1], 0u);
    EXPECT_EQ(g_slot_bridges[1], nullptr);
    EXPECT_EQ(rd32(kTable + 8), 0xFE000008u);
    EXPECT_EQ(g_slot_ordinals[2], 3u);
}

TEST_F(Binding, ImportJustBelowTheTableGetsSlotCountPlusOne) {
    // The two table entries use slots 0 and 1, and slot 2 is left out, so the extra import lands
    // in slot 3.
    GuestLayout layout(image_with({1, 2}).poke32(kTable - 4, 0x80000000u | 89));
    std::string log = bind();
    EXPECT_EQ(rd32(kTable - 4), 0xFE00000Cu);  // slot 2 + 1
    EXPECT_EQ(g_slot_ordinals[3], 89u);
    EXPECT_NE(log.find("  [KERNEL] extra thunk at 0x00170FFC: ordinal 89 (slot 3)\n"), std::string::npos) << log;
    // Calling the address shows that the extra slot has a working bridge, not just a rewritten
    // word.
    vavodo_icall(0xFE00000C, 0x00012345);
    EXPECT_EQ(g_eax, 1u);
}

TEST_F(Binding, ConstantsBelowTheTableAreNotImports) {
    // -1.0f, a top-bit pointer-like word and an ordinal past the table: all data.
    GuestLayout layout(image_with({1, 2})
                           .poke32(kTable - 4, 0xBF800000)
                           .poke32(kTable - 8, 0x80000000)
                           .poke32(kTable - 12, 0x80000000u | 379)
                           .poke32(kTable - 16, 0x80000000u | 156));
    std::string log = bind();
    // The top bit alone does not make an import here. Without it these three words are 0x3F800000,
    // 0 and 379, none of them within 1 to 378, so they must survive unchanged.
    EXPECT_EQ(rd32(kTable - 4), 0xBF800000u);
    EXPECT_EQ(rd32(kTable - 8), 0x80000000u);
    EXPECT_EQ(rd32(kTable - 12), 0x80000000u | 379);
    // A known data ordinal there still reads as its data.
    EXPECT_EQ(rd32(kTable - 16), 0x00960020u);
    EXPECT_EQ(log.find("extra thunk at 0x00170FFC"), std::string::npos) << log;
}

TEST_F(Binding, UnbridgedOrdinalAnswersZeroAndWarnsOnce) {
    GuestLayout layout(XbeBuilder::typical());  // position 3 imports 367
    bind();
    uint32_t esp = g_esp;
    // Any nonzero value will do: it shows that the 0 checked below was written by the call.
    g_eax = 55;
    testing::internal::CaptureStderr();
    vavodo_icall(0xFE00000C, 0x00012345);
    vavodo_icall(0xFE00000C, 0x00012345);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_eax, 0u);
    EXPECT_EQ(g_esp, esp);
    const std::string warn = "  [KERNEL] WARNING: no bridge for ordinal 367 (slot 3), returning 0\n";
    size_t at = log.find(warn);
    ASSERT_NE(at, std::string::npos) << log;
    // Searching from one past the first hit finds no second warning, although the slot was called
    // twice.
    EXPECT_EQ(log.find(warn, at + 1), std::string::npos);
    // With no known argument size the dispatcher pops nothing, as the unchanged esp shows, so the
    // log has to say that the caller's stack may be off.
    EXPECT_NE(log.find("  [KERNEL]   ordinal 367 has no entry in stdcall_args_for_ordinal(). If it takes arguments, "
                       "this call is corrupting the caller's stack -- add its argument size there before anything "
                       "else.\n"),
              std::string::npos);
}

}  // namespace
