// The float magnitude against the image's zero: the value pushed, the
// comparison left in the x87 state and the status word in ax.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "runtime/vavodo.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

class FloatMagnitude : public GuestCodeTest {};

TEST_F(FloatMagnitude, PushesTheMagnitudeAgainstTheZero) {
    ImagePlanter().roles();  // the zero at 0.125
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float x;
        double pushed;
        int32_t cmp;
        uint32_t cc;
    };
    const std::vector<Case> cases = {
        {2.5f, 2.5, 1, 0},             // above
        {-3.0f, 3.0, -1, 0x100},       // below
        {0.1f, -0.1f, -1, 0x100},      // positive yet below the planted zero
        {0.125f, 0.125, 0, 0x4000},    // equal: kept
        {-0.0f, 0.0, -1, 0x100},       // below: the sign flips
        {nan, -static_cast<double>(nan), 2, 0x4500},  // unordered: negated
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "x " << c.x);
        const uint32_t top_before = g_fp_top;
        GuestCallResult r =
            GuestCall(0x0003C3E0).eax(0x12340000).args({vavodo_bits(c.x)}).pops(0).result(Result::X87).run();
        EXPECT_EQ(std::bit_cast<uint64_t>(r.st0), std::bit_cast<uint64_t>(c.pushed));
        EXPECT_EQ(g_fp_cmp, c.cmp);
        EXPECT_EQ(g_fp_cc, c.cc);
        const uint32_t new_top = (top_before - 1) & 7;
        EXPECT_EQ(r.eax, 0x12340000u | (new_top << 11) | c.cc);
    }
}

TEST_F(FloatMagnitude, TwoCallsPushTwoValues) {
    ImagePlanter().roles();
    const uint32_t top = g_fp_top, esp = g_esp;
    vavodo_push32(vavodo_bits(-1.5f));
    vavodo_call(sub_0003C3E0, 0x00012345);
    wr32(g_esp, vavodo_bits(4.0f));
    vavodo_call(sub_0003C3E0, 0x00012346);
    EXPECT_EQ(g_esp, esp - 4);
    EXPECT_EQ(g_fp_top, (top - 2) & 7);
    EXPECT_EQ(vavodo_fpop(), 4.0);
    EXPECT_EQ(vavodo_fpop(), 1.5);
    g_esp = esp;
}

}  // namespace
