// Guest page 0 (0..0xFFF) has no access while a GuestCodeTest runs: a routine
// that lost a null check faults there instead of reading zeros.
#pragma once
#include <gtest/gtest.h>

#include "runtime/diagnostics.h"

namespace vavodo_test {

// For its lifetime, guest page 0 is read/write: for a test whose routine
// really reads or writes there.
class PageZeroMapped {
public:
    PageZeroMapped();
    ~PageZeroMapped();
    PageZeroMapped(const PageZeroMapped&) = delete;
    PageZeroMapped& operator=(const PageZeroMapped&) = delete;
};

// Guest page 0 of the window in force without access (`trap`) or read/write.
// False, with a line on standard error, where the host page is larger than
// the guest's: trapping it would trap more than page 0.
bool trap_page_zero(bool trap);

// The runtime's crash report put first in this process's fault handlers, as
// the game's start-up does: an access violation prints its report, whose
// line "  Xbox VA of fault: 0x%08X" names the guest address, and the process
// ends with code 3. For death tests: a test program does not install it.
// Inline, so that programs which only map or trap page 0 do not link the
// report and the device emulation it asks.
inline void report_guest_faults() {
    mk_diagnostics_install();
}

// The report's line for an address in guest page 0 (0x00000000 to
// 0x00000FFF): plain text, read alike by the regular expressions of
// GoogleTest on Linux and on Windows.
inline constexpr char kPageZeroFault[] = "Xbox VA of fault: 0x00000";

}  // namespace vavodo_test

// Expects the statement to end the test's child by touching guest page 0
// (a null guest pointer read or written through), not by any other crash.
#define EXPECT_PAGE_ZERO_TRAP(...)              \
    EXPECT_DEATH(                               \
        {                                       \
            vavodo_test::report_guest_faults(); \
            __VA_ARGS__;                        \
        },                                      \
        vavodo_test::kPageZeroFault)
