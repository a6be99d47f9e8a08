/*
 * Picks the tier at compile time and reads CI at run time, where unset and empty both mean no.
 */
#include "support/install_skip.h"

#include <cstring>

#include "runtime/env.h"

namespace vavodo_test {

unsigned this_tier() {
#ifdef _WIN32
    return kWindowsTier;
#else
    return kLinuxTier;
#endif
}

bool under_ci() {
    const char* ci = mk_getenv("CI");
    return ci && *ci && std::strcmp(ci, "false") != 0 && std::strcmp(ci, "0") != 0;
}

}  // namespace vavodo_test
