// The save game screen's level text lookup at its bound.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "runtime/vavodo.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"

using namespace vavodo_test;

namespace {

class SaveGameScreenObject : public GuestCodeTest {};

TEST_F(SaveGameScreenObject, LevelTextRecordByIndex) {
    for (uint32_t n = 0; n < 14; n++) wr32(0x4AB644 + 4 * n, 0x51000 + 0x10 * n);
    for (const auto& [n, want] : std::vector<std::pair<uint32_t, uint32_t>>{
             {0, 0x51000}, {5, 0x51050}, {12, 0x510C0}, {13, 0}, {0x80000000u, 0}, {0xFFFFFFFF, 0}}) {
        EXPECT_EQ(GuestCall(0x0007CFD0).args({n}).pops(0).result(Result::Eax).run().eax, want) << n;
    }
}

}  // namespace
