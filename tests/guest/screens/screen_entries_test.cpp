// Entries inside the screens' routines that no code reaches: the results
// screen's, the level-select panel draw's, the two save-dialog loops' and
// the save screen's.
#include <gtest/gtest.h>

#include "support/guest_code_test.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

class ScreenEntriesDeathTest : public GuestCodeTest {};

TEST_F(ScreenEntriesDeathTest, UncalledEntriesAreUnreached) {
    expect_unreached({0x000734E5, 0x000763C7, 0x00079A88, 0x00079D71, 0x0007D9FC, 0x0007DC2F});
}

// Tails reached only from entries that nothing reaches: the save screen's
// two tails and the start screen's dialog ending.
TEST_F(ScreenEntriesDeathTest, TailsOfUnreachedEntriesAreUnreached) {
    expect_unreached({0x0007DBDB, 0x0007DFB7, 0x0007ED23});
}

// Tails that only code of their own routine jumps to: the results screen's
// draw tail and the level-select frame's list-up remainders. The routines'
// bodies run those remainders themselves, so nothing reaches the addresses.
TEST_F(ScreenEntriesDeathTest, TailsJumpedToOnlyFromTheirOwnRoutineAreUnreached) {
    expect_unreached({0x0007344B, 0x00077296, 0x0007729E, 0x000772A6});
}

}  // namespace
