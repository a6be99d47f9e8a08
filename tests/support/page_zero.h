// Guest page 0 (0..0xFFF) has no access while a GuestCodeTest runs: a routine
// that lost a null check faults there instead of reading zeros.
#pragma once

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

}  // namespace vavodo_test
