// A case that cannot run for want of something the install script provides
// on this tier (a package, a driver, a display, a GStreamer element) skips
// with its reason; under CI, where the script ran, that want is a fault of
// the install and the same message fails the case. Skips that depend only
// on the tier, the processors or the host's page size stay plain skips.
//   if (!device) VAVODO_SKIP_WANTING(vavodo_test::kWindowsTier) << "no Direct3D 11 device here";
#pragma once
#include <gtest/gtest.h>

namespace vavodo_test {

// The tiers on which the install script provides what a case wants.
enum install_tiers : unsigned { kLinuxTier = 1, kWindowsTier = 2, kBothTiers = 3 };

// This tier's bit of install_tiers.
unsigned this_tier();
// True under CI (the variable CI set, and neither "false" nor "0").
bool under_ci();
// The result a want of something provided on `tiers` gives here.
inline ::testing::TestPartResult::Type wanting_result(unsigned tiers) {
    return (tiers & this_tier()) && under_ci() ? ::testing::TestPartResult::kFatalFailure
                                               : ::testing::TestPartResult::kSkip;
}

}  // namespace vavodo_test

// As GTEST_SKIP(), but a failure under CI on the tiers given; a message may follow.
#define VAVODO_SKIP_WANTING(tiers) \
    return GTEST_MESSAGE_AT_(__FILE__, __LINE__, "", ::vavodo_test::wanting_result(tiers))
