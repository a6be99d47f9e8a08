// Entries of the handler routines that nothing reaches: the box spawners'
// inner entries and loop head, the rotation routine's two, the factory's two.
#include "support/guest_code_test.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace {

class EffectHandlerEntriesDeathTest : public GuestCodeTest {};

TEST_F(EffectHandlerEntriesDeathTest, InnerEntriesAreUnreached) {
    expect_unreached({0x00030555, 0x00030631, 0x00030A9E, 0x00030D5E, 0x00030DFC, 0x00030E38, 0x00030EE3,
                      0x00030FA1, 0x000361B9, 0x000361EA});
}

}  // namespace
