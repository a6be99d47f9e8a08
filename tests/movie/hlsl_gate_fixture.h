// The tests that put generated HLSL texts through glslang's front end: they
// run on the Linux tier, where the validator must be present (a missing one
// fails, so a broken install is not taken for a pass); the Windows tier
// reports the skip.
#pragma once
#include <gtest/gtest.h>

#include "support/hlsl_gate.h"

class HlslGateTest : public testing::Test {
protected:
    void SetUp() override {
#ifdef _WIN32
        GTEST_SKIP() << "the glslang gate runs on the Linux tier";
#else
        ASSERT_TRUE(vavodo_test::hlsl_gate_validator_present())
            << "glslangValidator is missing (scripts/install-deps.sh installs glslang-tools)";
#endif
    }
};
