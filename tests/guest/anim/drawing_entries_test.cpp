// The entries inside the drawing, shadow, pairing, bounds and lighting
// routines that nothing reaches.
#include <gtest/gtest.h>

#include "support/guest_code_test.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

class AnimationDrawingEntriesDeathTest : public GuestCodeTest {};

TEST_F(AnimationDrawingEntriesDeathTest, InnerEntriesAreUnreached) {
    expect_unreached({0x0002D75E, 0x0002F1E6, 0x0002F23F, 0x0002F28D,  // skinned drawing
                      0x0002F9BA, 0x00030000, 0x00030182,              // stencil stages
                      0x0002FB00, 0x0002FC87, 0x0002FEF0, 0x0002FF56,  // shadow volumes
                      0x00026DB2, 0x00026F75, 0x00028D76, 0x00028DB2, 0x00028DB3,  // paired alignment
                      0x0002673E,                                      // reachability
                      0x000262F1, 0x000262FA,                          // bounds
                      0x0002DBAD});                                    // lighting
}

}  // namespace
