/*
 * Calls each entry through the dispatch table with a marked stack and eax, and checks the single
 * report line, the result and the stack pointer. The report hook is a plain function, so it hands
 * its lines to the running check through a file-wide pointer that is null between calls.
 */
#include "support/unreached_entries.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "runtime/checked_calls.h"
#include "runtime/dispatch.h"

namespace vavodo_test {

namespace {

// The reports of the calls below, whatever hook the test has in force.
std::vector<std::string>* s_lines = nullptr;
void collect(const char* line) {
    s_lines->push_back(line);
}

}  // namespace

void expect_unreached(std::initializer_list<uint32_t> entries) {
    const uint32_t kReturnAddress = 0x00012345;
    for (uint32_t entry : entries) {
        char expected[96];
        snprintf(expected, sizeof expected, "[UNREACHED] guest entry 0x%08X was reached (return address 0x%08X)",
                 entry, kReturnAddress);
        SCOPED_TRACE(expected);
        // An entry missing from the table ends the whole list here, before the hook is swapped.
        ASSERT_NE(vavodo_lookup(entry), nullptr);
        std::vector<std::string> lines;
        s_lines = &lines;
        void (*hook)(const char*) = __atomic_exchange_n(&g_vavodo_abi_report, &collect, __ATOMIC_ACQ_REL);
        const uint32_t esp = g_esp;
        vavodo_push32(0x0BADF00D);  // an argument the refused call leaves
        // Nonzero, so the 0 expected below must come from the call.
        g_eax = 0x5A5A5A5A;
        testing::internal::CaptureStderr();
        vavodo_icall(entry, kReturnAddress);
        const std::string log = testing::internal::GetCapturedStderr();
        __atomic_store_n(&g_vavodo_abi_report, hook, __ATOMIC_RELEASE);
        s_lines = nullptr;
        EXPECT_EQ(lines, std::vector<std::string>{expected}) << log;
        EXPECT_EQ(g_eax, 0u);
        EXPECT_EQ(g_esp, esp - 4);
        g_esp = esp;
    }
}

}  // namespace vavodo_test
