// The versus camera and its probes over the planted arena, through the co-op
// camera update override.
#include <gtest/gtest.h>

#include <cstdint>

#include "arena_bench.h"
#include "runtime/guest_memory.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;
}  // namespace VAVODO_TEST_FILE

namespace vavodo_test {

using VsCameraTest = ArenaBench;

TEST_F(VsCameraTest, TheLineOfSightFakeAnswersFromItsWalls) {
    wall(-5, 10, 5, 10, 0, 20);
    const float a[3] = {0, 0, 5}, over[3] = {0, 20, 5}, beside[3] = {8, 0, 5}, high[3] = {0, 20, 45};
    EXPECT_TRUE(blocked(a, over));
    EXPECT_FALSE(blocked(a, beside));
    EXPECT_FALSE(blocked(a, high));
    floor_at(-1, -1, 1, 1, 0);
    const float up[3] = {0, 0, 3}, down[3] = {0, 0, -11};
    EXPECT_TRUE(blocked(up, down));
}

}  // namespace vavodo_test
