// A character-select frame with the extra heroes through the wrappers: the
// room update (answered by the ring), the screen draw (the game's labels of
// its three figures between the level word and the extra places' labels)
// and the cursor moved on to the first extra place, which makes its hero
// hero 4 with his record switched in; the next frames turn the ring to it.
#include <cmath>
#include <vector>

#include "mods/fixes/hook_select.h"
#include "mods/heroes/hero_names.h"
#include "select_screen_bench.h"
#include "support/guest_call.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

class SelectFrame : public SelectScreenBench {
protected:
    struct GameLabelFakes {
        FakeFn hero_count{0x00073960, 0}, level_byte{0x000D2420, 0}, place_open{0x000739A0, 0};
        FakeFn text{0x0003FA60, 4}, banked{0x000D2610, 0}, translate{0x0002B840, 4};
        FakeFn multiply{0x000FF246, 12}, element{0x000237A0, 8}, fade{0x000CA460, 4}, to_int{0x000FF7BC, 0};
    };
    std::unique_ptr<GameLabelFakes> g_;
    uint32_t floats_ = 0;
    std::vector<uint32_t> drawn;

    void SetUp() override {
        SelectScreenBench::SetUp();
        g_ = std::make_unique<GameLabelFakes>();
        floats_ = guest_ram(0x100);
        wrf(floats_, 2.0f);
        g_->hero_count.returns_eax(0);  // three figures
        g_->level_byte.args(2).returns_eax(0);
        g_->place_open.args(1).returns_eax(1);
        g_->text.body([](const FakeCall& c) { g_eax = 0x00027000 + c.arg(0); });
        g_->banked.args(1).returns_eax(5);
        g_->multiply.body([](const FakeCall& c) { g_eax = c.arg(0); });
        g_->element.returns_eax(floats_);
        g_->fade.body([](const FakeCall&) { vavodo_fpush(0.5); });
        g_->to_int.body([](const FakeCall&) { g_eax = static_cast<uint32_t>(static_cast<int32_t>(vavodo_fpop())); });
        f_->draw.body([this](const FakeCall& c) { drawn.push_back(c.ecx); });
        f_->view.returns_eax(0x00020000);
        f_->projection.returns_eax(0x00020040);
        for (uint32_t e = 0; e < 16; e++) {
            wrf(0x00020000 + 4 * e, e % 5 == 0 ? 1.0f : 0.0f);
            wrf(0x00020040 + 4 * e, e % 5 == 0 ? 1.0f : 0.0f);
        }
        wr32(0x0049F444, 0x00021000);
        f_->item_point.body([](const FakeCall& c) {
            for (uint32_t k = 0; k < 4; k++) wrf(c.arg(0) + 4 * k, k == 3 ? 1.0f : 0.5f);
            g_eax = c.arg(0);
        });
        f_->item_offset.body([](const FakeCall& c) {
            for (uint32_t k = 0; k < 4; k++) wrf(c.arg(0) + 4 * k, k == 3 ? 1.0f : 0.0f);
            g_eax = c.arg(0);
        });
        s_skins[0].title = "Brannoc";
        s_rec_owner = -1;
        wr32(0x004AC32C, 6);
        wrf(0x004B8B98, 33.0f);
    }
    void call(uint32_t wrapper) {
        GuestCall(wrapper).ecx(screen).pops(0).result(Result::None).run();
    }
};

TEST_F(SelectFrame, AFrameOfTheScreenThenTheCursorOnToAnExtraHeroWhoBecomesHeroFour) {
    s_cursor = 3;
    s_guest = -1;
    wr32(screen + 24, 3);
    wr32(screen + 32, 2);
    call(0x000758A0);  // room update: the ring shows
    EXPECT_EQ(f_->position.calls.size(), 11u);
    EXPECT_DOUBLE_EQ(s_ang[3], 180 * 0.0174533);
    call(0x00075430);  // screen draw
    // The game's three labels and counters, then seven extra places' captions and levels.
    ASSERT_EQ(drawn.size(), 6u + 14u);
    EXPECT_EQ(drawn[0], 0x0042DAB8u);
    EXPECT_EQ(drawn[1], 0x0042DE28u);
    EXPECT_GE(drawn[6], 0x80000000u);
    EXPECT_EQ(rd32(0x004AC32C), 6u);

    call(0x00076740);  // cursor on
    EXPECT_EQ(s_cursor, 4);
    EXPECT_EQ(rd32(screen + 24), 3u);
    EXPECT_EQ(rd8(screen + 528), 1);
    EXPECT_EQ(s_guest, 0);
    EXPECT_EQ(s_rec_owner, 0);  // hero 4's record is his
    EXPECT_EQ(rd32(s_actor[3] + 440), 4u);  // his character stands as hero 4
    EXPECT_EQ(rd32(s_actor[4] + 440), 3u);
    EXPECT_STREQ(s_name_cur, "Brannoc");

    // The next frames turn the ring until the new hero stands in front.
    const double start = s_ang[4];
    call(0x000758A0);
    EXPECT_NEAR(s_ang[4], start - 33 * 0.0035999, 1e-12);
    for (int k = 0; k < 10; k++) call(0x000758A0);
    EXPECT_DOUBLE_EQ(s_ang[4], 180 * 0.0174533);
    // The draw now shows hero 4's level word as the extra hero's while it
    // draws; his record is in hero 4's memory, and the word stays his.
    ASSERT_EQ(s_rec_owner, 0);
    const uint32_t his = rd32(0x004AC32C);
    drawn.clear();
    call(0x00075430);
    EXPECT_EQ(drawn.size(), 6u + 14u);
    EXPECT_EQ(rd32(0x004AC32C), his);
}

}  // namespace
