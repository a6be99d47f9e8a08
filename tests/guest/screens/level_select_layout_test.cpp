// The level-select layout: the map records' pictures, the rank and place
// rows shown by the heroes' level bytes and the places' availability, and
// the two positions measured after the panel's last text.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <utility>

#include "guest/app/menu_element.h"
#include "guest/screens/level_select.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"

using namespace vavodo_test;
using screens::FrontEndAssetSlots;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kMap = 0x00429B20, kPanel = 0x0042E198, kBytes = app::MenuElement::kBytes;

class LevelSelectLayout : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        for (uint32_t v = 0; v < FrontEndAssetSlots::kCount; v++) wr32(FrontEndAssetSlots::at(v), 0xA5500 + v);
        for (uint32_t i = 0; i < 74; i++) wr8(kMap + kBytes * i + app::MenuElement::kOn, 0x77);
        wr32(kPanel + kBytes * 35 + app::MenuElement::kX, 200);
        levels_ = std::make_unique<FakeFn>(0x000D2420, 0);
        availability_ = std::make_unique<FakeFn>(0x000739A0, 0);
        string_ = std::make_unique<FakeFn>(0x0003FA60, 4);
        width_ = std::make_unique<FakeFn>(0x0003EEA0, 0);
        levels_->args(2).body([this](const FakeCall& c) {
            g_eax = (g_eax & ~0xFFu) | (set_.count({c.arg(0), c.arg(1)}) ? 1u : 0u);
        });
        availability_->args(1).body([this](const FakeCall& c) {
            g_eax = (g_eax & ~0xFFu) | (open_.count(c.arg(0)) ? 1u : 0u);
        });
        string_->returns_eax(0x02400000);
        width_->args(2).returns_eax(57);
    }
    void run() { GuestCall(0x00074750).ecx(0x004AD058).pops(0).result(Result::None).run(); }
    static uint8_t on(uint32_t i) { return rd8(kMap + kBytes * i + app::MenuElement::kOn); }

    std::set<std::pair<uint32_t, uint32_t>> set_;  // (level, hero) bytes that are 1
    std::set<uint32_t> open_;                      // available places
    // Made in SetUp: the fixture's set-up clears the test overrides.
    std::unique_ptr<FakeFn> levels_, availability_, string_, width_;
};

TEST_F(LevelSelectLayout, MapRecordsTakeTheirAssetEntries) {
    run();
    std::vector<uint32_t> entries = {0};
    for (uint32_t v = 38; v <= 53; v++) entries.push_back(v);
    for (uint32_t v = 55; v <= 67; v++) entries.push_back(v);
    ASSERT_EQ(entries.size(), 30u);
    for (uint32_t i = 0; i < 30; i++)
        EXPECT_EQ(rd32(kMap + kBytes * i + app::MenuElement::kPicture), 0xA5500 + entries[i]) << i;
    EXPECT_EQ(rd32(kMap + kBytes * 30 + app::MenuElement::kPicture), 0u) << "the 31st record is not one of them";
}

// With no level byte set, rows 3..11 are hidden; rows 1 and 2 always show.
// A row shows when any of heroes 1 to 3 has its level, asking no further.
TEST_F(LevelSelectLayout, RankRowsShowTheLevelsAnyHeroReached) {
    run();
    EXPECT_EQ(on(1), 1);
    EXPECT_EQ(on(2), 1);
    for (uint32_t i = 3; i <= 11; i++) EXPECT_EQ(on(i), 0) << i;
    EXPECT_EQ(on(0), 0x77) << "record 0 is not touched";
    EXPECT_EQ(on(12), 0x77);

    set_ = {{2, 1}, {5, 2}, {10, 3}, {7, 4}};
    levels_->calls.clear();
    run();
    for (uint32_t level = 2; level <= 10; level++) {
        const bool shown = level == 2 || level == 5 || level == 10;
        EXPECT_EQ(on(level + 1), shown ? 1 : 0) << "level " << level << " (hero 4 does not count)";
    }
    // Level 2 is found at hero 1: heroes 2 and 3 are not asked.
    size_t asked_level2 = 0;
    for (const FakeCall& c : levels_->calls) asked_level2 += c.arg(0) == 2;
    EXPECT_EQ(asked_level2, 1u);
}

TEST_F(LevelSelectLayout, PlaceRowsFollowTheirPlaces) {
    struct Case {
        std::set<uint32_t> open;
        bool fourth_hero;
    } cases[] = {{{}, false}, {{7}, false}, {{6}, true}, {{4}, false}, {{4, 6, 7}, true}};
    for (const Case& c : cases) {
        open_ = c.open;
        set_.clear();
        if (c.fourth_hero) set_.insert({12, 4});
        run();
        for (uint32_t i = 17; i <= 20; i++) EXPECT_EQ(on(i), c.open.count(7)) << i;
        EXPECT_EQ(on(21), c.fourth_hero ? 1 : 0);
        for (uint32_t i = 22; i <= 25; i++) EXPECT_EQ(on(i), c.open.count(6)) << i;
        for (uint32_t i = 26; i <= 29; i++) EXPECT_EQ(on(i), c.open.count(4)) << i;
        EXPECT_EQ(on(30), 0x77);
    }
}

// String 140 measured in font 0: the two records after it are placed 3 and
// 35 units past its end.
TEST_F(LevelSelectLayout, PositionsAfterTheMeasuredText) {
    run();
    ASSERT_EQ(string_->calls.size(), 1u);
    EXPECT_EQ(string_->calls[0].arg(0), 140u);
    ASSERT_EQ(width_->calls.size(), 1u);
    EXPECT_EQ(width_->calls[0].arg(0), 0u);
    EXPECT_EQ(width_->calls[0].arg(1), 0x02400000u);
    EXPECT_EQ(rd32(kPanel + kBytes * 37 + app::MenuElement::kX), 200u + 3 + 57);
    EXPECT_EQ(rd32(kPanel + kBytes * 38 + app::MenuElement::kX), 200u + 35 + 57);
}

}  // namespace
