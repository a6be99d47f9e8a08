// The export table as a whole, and the stack convention of a sample of rows
// called through bound synthetic addresses.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "kernel/bridge_table.h"
#include "kernel/kernel_binding.h"
#include "kernel/kernel_data.h"
#include "support/guest_fixture.h"
#include "support/guest_layout.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Checks the kernel export table against fixed expectations, then calls a sample of its rows as
// guest code would. The first tests compare each row's flags, bridge pointer and argument size
// with what the lookup functions return for the same ordinal. The last builds an image whose thunk
// table lists chosen ordinals, lets the kernel bind them to synthetic addresses and calls those
// through the dispatcher. It then compares the stack pointer and result registers with the
// expected ones.
TEST(ExportTable, OneRowPerOrdinalInOrder) {
    std::set<std::string> names;
    for (uint32_t i = 0; i < KERNEL_EXPORT_COUNT; i++) {
        const kernel_export& e = g_kernel_exports[i];
        EXPECT_EQ(e.ordinal, i + 1);
        EXPECT_EQ(kernel_export_for(i + 1), &e);
        if (!(e.flags & KX_NONE)) {
            EXPECT_TRUE(names.insert(e.name).second) << e.name;
        }
    }
    EXPECT_EQ(kernel_export_for(0), nullptr);
    EXPECT_EQ(kernel_export_for(379), nullptr);
    EXPECT_EQ(bridge_for_ordinal(0), nullptr);
    EXPECT_EQ(bridge_for_ordinal(379), nullptr);
    EXPECT_EQ(stdcall_args_for_ordinal(0), -1);
    EXPECT_EQ(stdcall_args_for_ordinal(379), -1);
}

TEST(ExportTable, DataRowsHaveNoBridgeAndAnAddress) {
    int data = 0;
    for (const kernel_export& e : g_kernel_exports) {
        bool is_data = e.flags & KX_DATA;
        // Holds in both directions: a data row must have an address, and a row of another kind
        // must have none.
        EXPECT_EQ(is_data, kernel_data_address(e.ordinal) != 0) << e.ordinal;
        if (!is_data) continue;
        data++;
        EXPECT_EQ(e.bridge, nullptr) << e.ordinal;
        EXPECT_EQ(bridge_for_ordinal(e.ordinal), nullptr) << e.ordinal;
        EXPECT_EQ(stdcall_args_for_ordinal(e.ordinal), -1) << e.ordinal;
    }
    EXPECT_EQ(data, 24);
}

TEST(ExportTable, UnnamedOrdinalsHaveNeitherBridgeNorSize) {
    for (uint32_t o = 367; o <= 373; o++) {
        const kernel_export* e = kernel_export_for(o);
        EXPECT_TRUE(e->flags & KX_NONE) << o;
        EXPECT_EQ(bridge_for_ordinal(o), nullptr) << o;
        EXPECT_EQ(stdcall_args_for_ordinal(o), -1) << o;
    }
}

TEST(ExportTable, FunctionRowsHaveABridgeAndWholeWords) {
    for (const kernel_export& e : g_kernel_exports) {
        if (e.flags & (KX_DATA | KX_NONE)) continue;
        EXPECT_GE(e.arg_bytes, 0) << e.name;
        // Arguments are pushed as 32-bit words, so a size that is not a multiple of 4 would leave
        // the guest stack misaligned after the call. The upper bound of 40 bytes is ten words.
        EXPECT_EQ(e.arg_bytes % 4, 0) << e.name;
        EXPECT_LE(e.arg_bytes, 40) << e.name;
        EXPECT_NE(bridge_for_ordinal(e.ordinal), nullptr) << e.name;
        EXPECT_NE(e.bridge, nullptr) << e.name;
        EXPECT_EQ(bridge_for_ordinal(e.ordinal), e.bridge) << e.name;
        // With register arguments or a caller that cleans up, the callee removes nothing, so a
        // nonzero size here would pop words belonging to the caller.
        if (e.flags & (KX_REG | KX_CDECL)) {
            EXPECT_EQ(e.arg_bytes, 0) << e.name;
        }
    }
}

TEST(ExportTable, BuiltInImportListIsTheMarkedRows) {
    const uint32_t kList[] = {
        1,   2,   3,   4,   8,   15,  16,  17,  23,  24,  40,  41,  42,  44,  46,  47,  49,  62,  65,  67,  69,
        71,  74,  81,  83,  84,  85,  86,  87,  95,  97,  98,  99,  100, 107, 109, 113, 119, 124, 126, 127, 128,
        129, 137, 139, 142, 143, 145, 149, 150, 151, 153, 156, 158, 159, 160, 161, 164, 165, 166, 168, 169, 170,
        171, 173, 175, 176, 178, 179, 180, 181, 182, 184, 187, 189, 190, 193, 195, 196, 197, 198, 199, 200, 202,
        203, 207, 210, 211, 215, 217, 218, 219, 222, 225, 226, 228, 233, 234, 236, 238, 246, 247, 250, 252, 253,
        255, 256, 258, 259, 260, 269, 277, 279, 289, 291, 294, 301, 302, 304, 305, 308, 312, 322, 323, 324, 325,
        326, 327, 328, 335, 336, 337, 338, 339, 340, 344, 345, 346, 347, 349, 353, 354, 355, 356, 357, 358, 359,
    };
    std::set<uint32_t> marked;
    for (const kernel_export& e : g_kernel_exports)
        if (e.flags & KX_G) marked.insert(e.ordinal);
    EXPECT_EQ(marked, std::set<uint32_t>(std::begin(kList), std::end(kList)));
    // The comparison of sets ignores order and repeats. The fixed count also catches a change made
    // to the table and the list alike.
    EXPECT_EQ(marked.size(), 147u);
}

TEST(ExportTable, RegisterAndCallerCleansRows) {
    const uint32_t kRegister[] = {51, 52, 53, 54, 55, 56, 57, 58, 86, 87, 160, 161, 250, 251};
    const uint32_t kCallerCleans[] = {8, 361, 362, 363, 364};
    for (uint32_t o : kRegister) EXPECT_TRUE(kernel_export_for(o)->flags & KX_REG) << o;
    for (uint32_t o : kCallerCleans) EXPECT_TRUE(kernel_export_for(o)->flags & KX_CDECL) << o;
}

// --- the stack convention, through the binding and the dispatcher ----------

struct CallCase {
    const char* what;
    uint32_t ordinal;
    std::vector<uint32_t> args;  // pushed last first, so args[0] is at the lowest address
    uint32_t ecx, edx;
    uint32_t pops;  // argument bytes removed besides the return address
    uint32_t eax, result_edx;
    // Set for the 64-bit result alone, because edx has no defined value after the other calls.
    bool check_edx;
};

class StackConvention : public ::testing::Test {
protected:
    void SetUp() override { xbox_kernel_reset_for_tests(); }
    void TearDown() override { xbox_kernel_reset_for_tests(); }
};

TEST_F(StackConvention, SampleOfRows) {
    const uint32_t kObject = 0x00500000;
    // The 64-bit case multiplies 0x0000000100000002 by 3. The product 0x0000000300000006 comes
    // back as 6 in eax and 3 in edx.
    const CallCase cases[] = {
        {"stdcall, 4 bytes", 187, {0}, 0, 0, 4, 0, 0, false},
        {"stdcall, 12 bytes, output written", 246, {0x48000001, 0, kObject}, 0, 0, 12, 0, 0, false},
        {"register argument in ecx", 251, {0xAAAA5555}, kObject, 0, 0, 0, 0, false},
        {"variadic printer", 8, {0x00500100, 1, 2}, 0, 0, 0, 0, 0, false},
        {"64-bit result", 281, {0x00000002, 0x00000001, 3}, 0, 0, 12, 6, 3, true},
        {"stdcall, 12 bytes, previous state", 145, {0x00500200, 0, 0}, 0, 0, 12, 0, 0, false},
        {"unnamed ordinal", 367, {1, 2}, 0, 0, 0, 0, 0, false},
        {"data bound as a function", 102, {}, 0, 0, 0, 0x960510, 0, false},
        {"debugger not present", 89, {}, 0, 0, 0, 1, 0, false},
    };
    std::vector<uint32_t> ordinals;
    for (const CallCase& c : cases) ordinals.push_back(c.ordinal);
    // The thunk words follow the order of the cases, so case i is found at 0x171000 + 4 * i and is
    // bound to 0xFE000000 + 4 * i.
    GuestLayout layout(XbeBuilder::typical().kernel_thunks(0x171000, ordinals));
    // Keeps the output of the binding and of the printer case out of the test log; it is discarded
    // at the end.
    testing::internal::CaptureStderr();
    xbox_kernel_bridge_init();
    vavodo_copy_in(0x00500100, "hello\n", 7);
    for (size_t i = 0; i < std::size(cases); i++) {
        const CallCase& c = cases[i];
        uint32_t target = rd32(0x171000 + 4u * static_cast<uint32_t>(i));
        ASSERT_EQ(target, 0xFE000000u + 4u * static_cast<uint32_t>(i)) << c.what;
        wr32(kObject, 0xFFFFFFFF);
        // Counts down through index 0 and is skipped for an empty list, which an unsigned index
        // tested with >= 0 could not do.
        for (size_t k = c.args.size(); k-- > 0;) vavodo_push32(c.args[k]);
        // Taken after the arguments are pushed, so the difference after the call is exactly the
        // argument bytes the callee removed.
        uint32_t esp = g_esp;
        g_ecx = c.ecx;
        g_edx = c.edx;
        // A filler that no case expects, so a bridge that leaves eax unwritten fails the
        // comparison.
        g_eax = 0x77777777;
        vavodo_icall(target, 0x00012345);
        EXPECT_EQ(g_esp, esp + c.pops) << c.what;
        EXPECT_EQ(g_eax, c.eax) << c.what;
        if (c.check_edx) {
            EXPECT_EQ(g_edx, c.result_edx) << c.what;
        }
        if (c.ordinal == 246) {
            EXPECT_EQ(rd32(kObject), 0u);
        }
        // Several cases leave their arguments on the stack by design, so the pointer is put back
        // before the next one.
        g_esp = 0x0119FFF0;
    }
    testing::internal::GetCapturedStderr();
}

}  // namespace
