// A test suite whose tests share one guest window: mapping the address span
// costs more than most of the tests themselves.
#pragma once
#include <gtest/gtest.h>

#include "support/guest_fixture.h"

namespace vavodo_test {

class GuestMemorySuite : public testing::Test {
protected:
    static void SetUpTestSuite() { s_memory = new GuestMemory(); }
    static void TearDownTestSuite() {
        delete s_memory;
        s_memory = nullptr;
    }

private:
    static inline GuestMemory* s_memory = nullptr;
};

}  // namespace vavodo_test
