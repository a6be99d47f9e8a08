// Entries inside the screens' routines that no code reaches: the results
// screen's, the level-select panel draw's, the two save-dialog loops' and
// the save screen's.
#include <gtest/gtest.h>

#include "support/guest_code_test.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace {

class ScreenEntriesDeathTest : public GuestCodeTest {};

TEST_F(ScreenEntriesDeathTest, UncalledEntriesAreUnreached) {
    expect_unreached({0x000734E5, 0x000763C7, 0x00079A88, 0x00079D71, 0x0007D9FC, 0x0007DC2F});
}

}  // namespace
