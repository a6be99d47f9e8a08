// The entries inside the frame queue and the draw routines that nothing
// reaches: each traps through the dispatch.
#include <gtest/gtest.h>

#include "support/guest_code_test.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

class RenderEntriesDeathTest : public GuestCodeTest {};

TEST_F(RenderEntriesDeathTest, InnerEntriesAreUnreached) {
    expect_unreached({0x00036E03, 0x00036E4B, 0x0003BBFB, 0x0003BC03, 0x0003C0D8, 0x0003C1AE,
                      0x0003A1F4, 0x0003A55D, 0x000378BA, 0x00037BF2,
                      0x0003A000, 0x0003A0DF, 0x00037473, 0x000374F1, 0x00038554,
                      0x00037FB3, 0x00038000, 0x000382D0, 0x00038732, 0x000387FA, 0x000388DC,
                      0x00038AA2, 0x00038C36, 0x00038CB7, 0x00039139,
                      // the loop heads only the entries above would go back to
                      0x00037480, 0x00037B70, 0x0003812D, 0x000387C3, 0x00038A80, 0x00038F90, 0x000390F0,
                      0x00039EED});
}

}  // namespace
