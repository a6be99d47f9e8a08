// The log lines a call writes: capture() before it, captured() after.
#pragma once
#include <gtest/gtest.h>

#include <string>

namespace vavodo_test {

inline void capture() {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
}
inline std::string captured() {
    return testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
}

}  // namespace vavodo_test
