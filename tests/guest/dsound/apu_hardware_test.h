// The audio hardware's register page faked with room free in the front
// end's command space, the register writes a case expects, and the
// kernel's memory-block table.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "dsound_fixture.h"

namespace vavodo_test {

using Writes = std::vector<std::pair<uint32_t, uint32_t>>;

inline uint32_t block(uint32_t k) { return dsound::kMemoryBlocks + 16 * k; }

class ApuHardwareTest : public DSoundTest {
protected:
    void SetUp() override {
        DSoundTest::SetUp();
        apu_.values[0xFE820010] = 0x80;
    }
    ApuRecorder apu_;
};

}  // namespace vavodo_test
