// The alternative HUD through the game's HUD draw, end to end: the landed
// HUD draw override runs the pre-draw, the translated draw of every shown
// component's items (its element draw recorded) and the post-draw. The three
// extra items are drawn by the game's own element draw, as the borrowed
// list's items after the game's lists, with the label and the readout
// "EXP: 120/400"; the game's HUD records are the game's again after the frame
// and in the next one.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mods/hud/hud_fixture.h"
#include "mods/hud/hud_state.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_snapshot.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using namespace hud_guest;

constexpr uint32_t kDrawing = 0x004A8C74;  // byte: 1 draws the groups

// The guest memory runs that differ from the snapshot outside `skip` and the
// guest stack the call used (the registers are the call's).
std::string memory_changes(const GuestSnapshot& snapshot, uint32_t block) {
    const std::string all = snapshot.changes({{block, block + kHudExtraBlock}, {0x0119F000, 0x011A0000}});
    std::string memory;
    for (size_t at = 0; at < all.size();) {
        size_t end = all.find('\n', at);
        if (end == std::string::npos) end = all.size();
        const std::string line = all.substr(at, end - at);
        if (line.rfind("memory", 0) == 0) memory += line + "\n";
        at = end + 1;
    }
    return memory;
}

class HudDrawEndToEnd : public HudTest {
protected:
    struct Drawn {
        uint32_t item;
        bool shown;
        std::string text;
        bool gauge3_shown;
    };
    void SetUp() override {
        HudTest::SetUp();
        fade_ = std::make_unique<FakeFn>(0x0003ECD0, 0);
        element_ = std::make_unique<FakeFn>(0x000C8940, 0);
        element_->body([this](const FakeCall& call) {
            drawn_.push_back({call.ecx, rd8(call.ecx + kItemShown) != 0, inline_text(call.ecx), rd8(kGauge3Shown) != 0});
        });
        wr8(kDrawing, 1);
    }
    void TearDown() override {
        fade_.reset();
        element_.reset();
        HudTest::TearDown();
    }
    // One HUD draw through the game's override; the items its element draw got.
    std::vector<Drawn> draw() {
        drawn_.clear();
        GuestCall(0x000CF450).pops(0).result(Result::Eax).run();
        return drawn_;
    }
    std::unique_ptr<FakeFn> fade_, element_;
    std::vector<Drawn> drawn_;
};

TEST_F(HudDrawEndToEnd, TheExtraItemsAreDrawnByTheGamesElementDrawAndPutBack) {
    in_play();
    for (char b : {'a', 'a', 'a', 'a'}) press(0, b);  // Speed
    ASSERT_EQ(s_labels[0].load(), 1);
    GuestSnapshot before;
    const std::vector<Drawn> drawn = draw();
    const uint32_t block = hud_extra_block();
    ASSERT_NE(block, 0u);
    EXPECT_EQ(memory_changes(before, block), "");
    // The game's shown lists 0, 1, 10 and 11 (two items each), then the
    // borrowed list 20: player 1's label, the readout, player 2's label.
    std::vector<uint32_t> want;
    for (uint32_t n : {0u, 1u, 10u, 11u})
        for (uint32_t i = 0; i < 2; i++) want.push_back(kItems + 0x1000 * n + kItemSize * i);
    for (uint32_t i = 0; i < 3; i++) want.push_back(block + kItemSize * i);
    std::vector<uint32_t> got;
    for (const Drawn& d : drawn) got.push_back(d.item);
    ASSERT_EQ(got, want);
    const Drawn& label = drawn[8];
    const Drawn& readout = drawn[9];
    const Drawn& label2 = drawn[10];
    EXPECT_TRUE(label.shown);
    EXPECT_EQ(label.text, "Speed");
    EXPECT_TRUE(readout.shown);
    EXPECT_EQ(readout.text, "EXP: 120/400");
    EXPECT_FALSE(label2.shown);  // co-op off
    for (const Drawn& d : drawn) EXPECT_FALSE(d.gauge3_shown) << "gauge 3 hidden while the game draws";
    EXPECT_EQ(rd8(kGauge3Shown), 1);
    // The readout's place: 243 - (200 - 9 * 12) / 2.
    EXPECT_EQ(int32_t(rd32(block + kHudExtraReadout + kItemX)), 243 - (200 - 9 * 12) / 2);

    // The next frame with the alternative HUD off: the game's own lists only,
    // its records unchanged.
    hud_item(false);
    GuestSnapshot off;
    const std::vector<Drawn> game = draw();
    EXPECT_EQ(memory_changes(off, block), "");
    ASSERT_EQ(game.size(), 8u);
    for (size_t i = 0; i < game.size(); i++) EXPECT_EQ(game[i].item, want[i]);
    EXPECT_TRUE(game[0].gauge3_shown);
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
