// The level-select carousel's turns: the next slot of each slot either way
// with three and four heroes (cases read from the image's permuted tables),
// the turning direction, slots above 3 left alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "guest/screens/level_select.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"

using namespace vavodo_test;
using screens::LevelSelectScreen;

namespace VAVODO_TEST_FILE {

class LevelSelectTurns : public GuestCodeTest {
public:
    void SetUp() override {
        GuestCodeTest::SetUp();
        self_ = heap(LevelSelectScreen::kBytes);
        // Each table's cases in code order are slots 0..3.
        plant(0x767E8, 0x76740);
        plant(0x768A4, 0x76800);
        last_ = std::make_unique<FakeFn>(0x73960, 0);
        last_->body([this](const FakeCall&) { g_eax = 0x44444400u | (four_ ? 1u : 0u); });
        level_ = std::make_unique<FakeFn>(0xD2420, 0);
        level_->args(2).body([this](const FakeCall& c) {
            EXPECT_EQ(c.arg(0), 13u);
            g_eax = 0x55555500u | (four_ && c.arg(1) == 3 ? 1u : 0u);
        });
    }
    // The case of slot j at code + 0x10 (j + 1), in slot order.
    void plant(uint32_t table, uint32_t code) {
        for (uint32_t k = 0; k < 4; k++) wr32(table + 4 * k, code + 0x10 * (k + 1));
    }
    uint32_t turn(uint32_t address, uint32_t slot) {
        wr32(self_ + 0x18, slot);
        wr8(self_ + 0x210, 0x7F);
        GuestCall(address).ecx(self_).pops(0).result(Result::None).run();
        return rd32(self_ + 0x18);
    }
    uint32_t self_ = 0;
    bool four_ = false;
    std::unique_ptr<FakeFn> last_, level_;
};

TEST_F(LevelSelectTurns, NextSlotEitherWay) {
    const struct {
        bool four;
        uint32_t one_way[5], other_way[5];  // from slots 0, 1, 2, 3, 4
    } cases[] = {
        {false, {1, 2, 0, 3, 4}, {2, 0, 1, 3, 4}},
        {true, {1, 3, 0, 2, 4}, {2, 0, 3, 1, 4}},
    };
    for (const auto& c : cases) {
        four_ = c.four;
        for (uint32_t s = 0; s < 5; s++) {
            SCOPED_TRACE(std::to_string(s) + (c.four ? " four" : " three"));
            EXPECT_EQ(turn(0x00076740, s), c.one_way[s]);
            EXPECT_EQ(rd8(self_ + 0x210), 1u);
            EXPECT_EQ(turn(0x00076800, s), c.other_way[s]);
            EXPECT_EQ(rd8(self_ + 0x210), 0u);
        }
    }
    four_ = false;
    EXPECT_EQ(turn(0x00076740, 0xFFFFFFFF), 0xFFFFFFFFu);
}

TEST_F(LevelSelectTurns, CasesAreReadFromTheImage) {
    // Slot 0 reads the case of slot 2, slot 2 that of slot 0.
    wr32(0x767E8, 0x76740 + 0x30);
    wr32(0x767E8 + 8, 0x76740 + 0x10);
    EXPECT_EQ(turn(0x00076740, 0), 0u);
    EXPECT_EQ(turn(0x00076740, 2), 1u);
}

TEST_F(LevelSelectTurns, ForeignCaseWordLeavesThroughTheIndirectJump) {
    FakeFn other(0x00012340, 0);
    wr32(0x768A4 + 4, 0x00012340);
    testing::internal::CaptureStderr();
    turn(0x00076800, 1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(other.calls.size(), 1u);
    EXPECT_EQ(rd8(self_ + 0x210), 0x7Fu);
}

}  // namespace
