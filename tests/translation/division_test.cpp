// Guest division never traps: a zero divisor or a quotient that does not fit
// answers 0 and 0 and is reported once per division site.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "runtime/vavodo.h"

namespace VAVODO_TEST_FILE {

// Feeds the division helpers ordinary, zero-divisor and overflowing operands, and compares both
// the answers and the exact text written to stderr. The last argument of each call is the guest
// address that names the division in that text, so the faulting calls use separate addresses
// except where a repeat is meant to stay silent. The wide forms divide 64 bits by 32 and return
// quotient and remainder together. The once-only logging macro is checked at the end.
TEST(GuestDivision, FaultsAnswerZero) {
    EXPECT_EQ(vavodo_div32u(7, 2, 0x00012000), 3u);
    EXPECT_EQ(vavodo_rem32u(7, 2, 0x00012000), 1u);
    // Signed division truncates toward zero, and the remainder takes the dividend's sign: -7 = 2 *
    // -3 - 1.
    EXPECT_EQ(vavodo_div32s(-7, 2, 0x00012000), -3);
    EXPECT_EQ(vavodo_rem32s(-7, 2, 0x00012000), -1);

    testing::internal::CaptureStderr();
    EXPECT_EQ(vavodo_div32u(7, 0, 0x00012010), 0u);
    EXPECT_EQ(vavodo_rem32u(7, 0, 0x00012010), 0u);  // the same site: no second line
    // The true quotient is 2^31, one more than INT32_MAX.
    EXPECT_EQ(vavodo_div32s(INT32_MIN, -1, 0x00012020), 0);
    EXPECT_EQ(vavodo_rem32s(INT32_MIN, -1, 0x00012030), 0);
    EXPECT_EQ(vavodo_div32s(5, 0, 0x00012040), 0);
    vavodo_divmod q = vavodo_div64u(0x0000000500000000ull, 5, 0x00012050);  // quotient 2^32 does not fit
    EXPECT_EQ(q.quotient, 0u);
    EXPECT_EQ(q.remainder, 0u);
    // The divisor is read as signed, so 0xFFFFFFFF is -1.
    q = vavodo_div64s(static_cast<uint64_t>(INT64_MIN), 0xFFFFFFFF, 0x00012060);
    EXPECT_EQ(q.quotient, 0u);
    q = vavodo_div64s(0x12345678, 0, 0x00012070);
    EXPECT_EQ(q.remainder, 0u);
    std::string log = testing::internal::GetCapturedStderr();
    // Eight faulting calls give seven lines, in call order.
    EXPECT_EQ(log,
              "[DIV] guest division by zero at 0x00012010\n"
              "[DIV] guest division overflow at 0x00012020\n"
              "[DIV] guest division overflow at 0x00012030\n"
              "[DIV] guest division by zero at 0x00012040\n"
              "[DIV] guest division overflow at 0x00012050\n"
              "[DIV] guest division overflow at 0x00012060\n"
              "[DIV] guest division by zero at 0x00012070\n");
}

TEST(GuestDivision, WideFormsGiveQuotientAndRemainder) {
    // The largest quotient that fits: 5 * 0xFFFFFFFF + 4 is 0x4FFFFFFFF.
    vavodo_divmod q = vavodo_div64u(0x00000004FFFFFFFFull, 5, 0x00012100);
    EXPECT_EQ(q.quotient, 0xFFFFFFFFu);
    EXPECT_EQ(q.remainder, 4u);
    q = vavodo_div64s(static_cast<uint64_t>(-7), static_cast<uint32_t>(2), 0x00012100);
    EXPECT_EQ(q.quotient, static_cast<uint32_t>(-3));
    EXPECT_EQ(q.remainder, static_cast<uint32_t>(-1));
    // The lowest signed quotient, -2^31, still fits.
    q = vavodo_div64s(static_cast<uint64_t>(int64_t{INT32_MIN}), 1, 0x00012100);
    EXPECT_EQ(q.quotient, 0x80000000u);
}

// Each place the macro is written counts as its own site, so only the pass with i = 0 prints.
TEST(LogOnce, OneLinePerSite) {
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; i++) VAVODO_LOG_ONCE("[TEST] first site %d\n", i);
    for (int i = 0; i < 2; i++) VAVODO_LOG_ONCE("[TEST] second site %d\n", i);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[TEST] first site 0\n[TEST] second site 0\n");
}

}  // namespace
