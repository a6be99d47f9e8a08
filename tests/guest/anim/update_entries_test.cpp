// The entries inside the update driver, look-at solver, samplers, sampler
// table, aim angle and palette pass that nothing reaches.
#include <gtest/gtest.h>

#include "support/guest_code_test.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

class AnimationUpdateEntriesDeathTest : public GuestCodeTest {};

TEST_F(AnimationUpdateEntriesDeathTest, InnerEntriesAreUnreached) {
    expect_unreached({0x000283A4, 0x00028510, 0x0002851E,                                      // the animation step
                      0x00029032, 0x00029423, 0x00029547, 0x00029361, 0x000297BD, 0x000299EF,  // look-at solver, limiter
                      0x0002C38C, 0x0002C38F, 0x0002C6B8, 0x0002C6C5, 0x0002C85D, 0x00029C68,  // samplers
                      0x0002AFF5,                                                              // aim angle
                      0x0002E243, 0x0002E31B, 0x0002E3C1, 0x0002E3F4, 0x0002E4FF, 0x0002E81C, 0x0002E84E,
                      0x0002CB90, 0x0002CC8F, 0x0002D0CD, 0x0002D110, 0x0002D134, 0x0002D1D0,
                      0x0002D373});  // palette pass
}

}  // namespace
