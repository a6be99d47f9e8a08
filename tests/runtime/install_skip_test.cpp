// The skip for want of an installed package (tests/support/install_skip.h):
// a skip off CI and on tiers the install does not serve, a failure with the
// same message under CI on the tiers it does.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>

#include "runtime/env.h"
#include "support/install_skip.h"

namespace VAVODO_TEST_FILE {

// Runs VAVODO_SKIP_WANTING under different values of CI and different tier masks, and checks
// whether it skips or fails. The macro stands in a void function of its own because gtest's skips
// and fatal failures return from the function they are in, and the test must go on to look at the
// result. Each case sets CI, catches the one result with a fake reporter, and TearDown puts CI
// back.
void wants_a_device(unsigned tiers) { VAVODO_SKIP_WANTING(tiers) << "no device here"; }

struct WantCase {
    const char* ci;  // null: unset
    unsigned tiers;
    bool fails;
};

// saved_ is filled when the fixture is built, before the test body changes CI. An empty CI is
// restored as unset, two states the cases expect to act alike.
class InstallSkip : public ::testing::TestWithParam<WantCase> {
protected:
    void TearDown() override {
        mk_setenv("CI", saved_.empty() ? nullptr : saved_.c_str());
        mk_env_reset_for_tests();
    }
    std::string saved_ = mk_getenv("CI") ? mk_getenv("CI") : "";
};

// The exclusive or takes this tier's bit out of the mask of both and leaves the other's.
const unsigned kOther = vavodo_test::this_tier() ^ vavodo_test::kBothTiers;
const unsigned kThis = vavodo_test::this_tier();

INSTANTIATE_TEST_SUITE_P(Cases, InstallSkip,
                         ::testing::Values(WantCase{nullptr, vavodo_test::kBothTiers, false},
                                           WantCase{"", vavodo_test::kBothTiers, false},
                                           WantCase{"false", vavodo_test::kBothTiers, false},
                                           WantCase{"0", vavodo_test::kBothTiers, false},
                                           WantCase{"true", vavodo_test::kBothTiers, true},
                                           WantCase{"1", kThis, true},
                                           WantCase{"true", kOther, false},
                                           WantCase{"true", 0, false}));

TEST_P(InstallSkip, SkipsOrFailsWithTheSameMessage) {
    mk_setenv("CI", GetParam().ci);
    mk_env_reset_for_tests();
    ::testing::TestPartResultArray results;
    {
        ::testing::ScopedFakeTestPartResultReporter intercept(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        // The inner scope ends the interception before the assertions below; inside it, their
        // failures would land in results as well.
        wants_a_device(GetParam().tiers);
    }
    ASSERT_EQ(results.size(), 1);
    const ::testing::TestPartResult& r = results.GetTestPartResult(0);
    EXPECT_EQ(r.type(), GetParam().fails ? ::testing::TestPartResult::kFatalFailure : ::testing::TestPartResult::kSkip);
    EXPECT_STREQ(r.message(), "no device here");
}

}  // namespace VAVODO_TEST_FILE
