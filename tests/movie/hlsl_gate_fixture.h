// The tests that put generated HLSL texts through glslang's front end: they
// run on the Linux tier, whose test programs link glslang's library; the
// Windows tier reports the skip.
#pragma once
#include <gtest/gtest.h>

#include "support/hlsl_gate.h"

class HlslGateTest : public testing::Test {
protected:
    void SetUp() override {
#ifdef _WIN32
        GTEST_SKIP() << "the glslang gate runs on the Linux tier";
#endif
    }
};
