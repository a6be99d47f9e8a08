// The co-op HUD's model: lending a list and giving it back, the search for
// a free list, the element block, the coordinate conversions; and the
// fixture's recorder seeing the game's own HUD draw.
#include <gtest/gtest.h>

#include "coop_hud_test.h"
#include "mods/coop_hud/coop_hud.h"
#include "mods/coop_hud/hud_model.h"
#include "runtime/contiguous_memory.h"
#include "support/guest_call.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

class HudModelTest : public CoopHudTest {};

TEST_F(HudModelTest, LendingWritesTheBlockAndGivingBackRestoresTheList) {
    const uint32_t game_table = hud_list_table(5), game_count = hud_list_count(5);
    HudSlot slot;
    hud_lend(slot, 5, 0x02345000, 20);
    EXPECT_EQ(slot.list, 5);
    EXPECT_EQ(hud_list_table(5), 0x02345000u);
    EXPECT_EQ(hud_list_count(5), 20u);
    EXPECT_TRUE(hud_list_on(5));
    EXPECT_EQ(rd32(hud_list_entry(5) + 8), app::Hud::kGroups[5].templ);  // the third word untouched
    hud_give_back(slot);
    EXPECT_EQ(slot.list, -1);
    EXPECT_EQ(hud_list_table(5), game_table);
    EXPECT_EQ(hud_list_count(5), game_count);
    EXPECT_FALSE(hud_list_on(5));
    hud_give_back(slot);  // nothing lent: nothing written
    EXPECT_EQ(hud_list_table(5), game_table);
}

TEST_F(HudModelTest, NoListLentWhenNoneIsFree) {
    HudSlot slot;
    hud_lend(slot, -1, 0x02345000, 20);
    EXPECT_EQ(slot.list, -1);
    for (int n = 0; n < HudModel::kLists; n++) EXPECT_EQ(hud_list_table(n), app::Hud::kGroups[n].live) << n;
}

TEST_F(HudModelTest, TheSearchTakesTheFirstClearListEitherWayAndSkipsNamedOnes) {
    // Lists 0 and 1 are on in the template.
    EXPECT_EQ(hud_free_list(2, 20), 2);
    EXPECT_EQ(hud_free_list(20, 2), 20);
    EXPECT_EQ(hud_free_list(20, 1, {20, 19}), 18);
    hud_list_set_on(2, 1);
    EXPECT_EQ(hud_free_list(2, 20), 3);
    for (int n = 2; n <= 20; n++) hud_list_set_on(n, 3);  // any nonzero byte is on
    EXPECT_EQ(hud_free_list(2, 20), -1);
    EXPECT_EQ(hud_free_list(20, 1), -1);
    hud_list_set_on(20, 0);
    EXPECT_EQ(hud_free_list(2, 20), 20);      // the last list of the search
    EXPECT_EQ(hud_free_list(20, 1, {20}), -1);
}

TEST_F(HudModelTest, TheBlockIsZeroedContiguousMemoryOrTheFixedArea) {
    const uint32_t block = coop_el_block();
    EXPECT_GE(block, 0x80000000u);
    EXPECT_EQ(coop_el_mem, block);
    EXPECT_EQ(coop_el_items(), 20u);
    for (uint32_t at = 0; at < HudModel::kBlockBytes; at += 4) ASSERT_EQ(rd32(block + at), 0u) << at;
    wr32(block, 0x1234);
    EXPECT_EQ(coop_el_block(), block);  // got once
    EXPECT_EQ(rd32(block), 0x1234u);
    EXPECT_EQ(coop_el(3), block + 3 * 220);

    coop_hud_model_reset_for_tests();
    set_switch("MK_COOP_OLDELMEM", "");
    wr32(HudModel::kFixedBlock + 4, 0x77);
    EXPECT_EQ(coop_el_block(), 0x004BA600u);
    EXPECT_EQ(coop_el_items(), 16u);
    EXPECT_EQ(rd32(HudModel::kFixedBlock + 4), 0x77u);  // the fixed area is taken as it is
}

TEST_F(HudModelTest, FramePointsAndHudSpace) {
    EXPECT_FLOAT_EQ(hud_x_from_frame(420.0f, 1.25f), 445.0f);
    EXPECT_FLOAT_EQ(hud_x_from_frame(320.0f, 1.25f), 320.0f);
    EXPECT_FLOAT_EQ(hud_y_from_frame(333.0f), 340.0f);
    EXPECT_FLOAT_EQ(frame_y_from_hud(340.0f), 333.0f);
    EXPECT_FLOAT_EQ(frame_y_from_hud(140.0f), 147.0f);
    EXPECT_GE(hud_wide(), 1.0f);
}

TEST_F(HudModelTest, TheRecorderSeesTheGamesHudDrawInOrder) {
    FakeFn fade(0x0003ECD0, 0);
    GuestCall(0x000CF450).pops(0).result(Result::Eax).run();
    ASSERT_EQ(drawn_.size(), HudModel::kStripItems + HudModel::kGaugeItems);
    EXPECT_EQ(drawn_[0].element, 0x004A0398u);
    EXPECT_EQ(drawn_[0].ra, 0x000CF48Cu);
    EXPECT_EQ(drawn_[7].w, 171);
    EXPECT_EQ(drawn_[7].colour, 0xFF0000A0u);
    EXPECT_EQ(drawn_[27].element, 0x004A3D80u);
}

}  // namespace VAVODO_TEST_FILE
