// The co-op overlay's helpers: the hero record block, and the co-op pictures
// reaching the presenter through the menus' pointer overlay, which calls
// the extra overlay hook after the callback it found (the overlay's items
// are the co-op HUD's: tests/mods/coop_hud/overlay_test.cpp).
#include <algorithm>
#include <cstring>
#include <vector>

#include "coop_test.h"
#include "mods/coop/pictures.h"
#include "mods/coop_hud/fonts.h"
#include "mods/coop_hud/meters.h"
#include "mods/coop_hud/overlay.h"
#include "mods/menus/pointer_overlay.h"
#include "runtime/contiguous_memory.h"
#include "runtime/hook_word.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// A picture published as `version`, every pixel `word`.
void publish(coop_picture& picture, uint32_t version, uint32_t word) {
    // The draw buffer is filled before the publish, so the version names finished pixels. The
    // count is in 32-bit words, one per pixel.
    std::fill_n(coop_pic_draw(picture), picture.width * picture.height, word);
    coop_pic_publish(picture, version);
}

TEST_F(CoopTest, EachSlotTakesItsZeroedRecordBlockOnce) {
    const uint32_t first = coop_p2rec_va();
    ASSERT_NE(first, 0x004BB300u);
    EXPECT_EQ(first, coop_p2rec_mem_[0]);
    for (uint32_t i = 0; i < 1024; i += 4) ASSERT_EQ(rd32(first + i), 0u) << i;
    // Marks the last word of the 1024-byte block, so a later call that zeroed the block again
    // would be caught.
    wr32(first + 1020, 0x12345678u);
    EXPECT_EQ(coop_p2rec_va(), first);
    EXPECT_EQ(rd32(first + 1020), 0x12345678u) << "zeroed only when taken";
    // Slot 1 is skipped on purpose: its entry must stay 0, because a block is taken only when its
    // own slot asks.
    coop_slot_set(2);
    const uint32_t third = coop_p2rec_va();
    EXPECT_NE(third, first);
    EXPECT_EQ(third, coop_p2rec_mem_[2]);
    EXPECT_EQ(coop_p2rec_mem_[1], 0u);
    coop_slot_set(0);
    EXPECT_EQ(coop_p2rec_va(), first);
    xbox_ContiguousFree(first);
    xbox_ContiguousFree(third);
}

// The callbacks are plain functions with no context argument, so they take their answers from this
// global and record their calls in it. The default answers 2 and 1 make a present of three items.
struct forwarder_calls {
    int before = 0, extra = 0;
    int extra_room = 0;
    xbox_overlay_item* extra_items = nullptr;
    int before_answer = 2, extra_answer = 1;
};
forwarder_calls g_forwarded;

// Writes no further than the capacity but returns its answer unclamped, so a test can have it
// claim 9 items of 8, or -3.
int before_cb(xbox_overlay_item* items, int capacity) {
    g_forwarded.before++;
    for (int i = 0; i < g_forwarded.before_answer && i < capacity; i++) items[i].width = 100 + i;
    return g_forwarded.before_answer;
}
// Writes no items, so an answer larger than the room does no harm.
int extra_cb(xbox_overlay_item* items, int room) {
    g_forwarded.extra++;
    g_forwarded.extra_room = room;
    g_forwarded.extra_items = items;
    return g_forwarded.extra_answer;
}

class CoopThroughPointerOverlay : public CoopTest {
protected:
    void SetUp() override {
        CoopTest::SetUp();
        // The global outlives a test, so counts and changed answers must not carry over.
        g_forwarded = {};
    }
    void TearDown() override {
        xbox_overlay_cb.store(nullptr);
        CoopTest::TearDown();
    }
    int present(int capacity) {
        // An empty hook gives -1, which keeps it apart from a hook that answers 0 items.
        const xbox_overlay_fn hook = xbox_overlay_cb.load();
        return hook ? hook(items, capacity) : -1;
    }
    xbox_overlay_item items[8] = {};
};

TEST_F(CoopThroughPointerOverlay, TheCallbackFoundFirstThenTheExtraWithTheItemsLeft) {
    // Stored before the install, which keeps the callback it finds and calls it first.
    xbox_overlay_cb.store(before_cb);
    ptr_overlay_install();
    ptr_overlay_install();  // a second call changes nothing
    vavodo_hook_set(mk_ovl_extra, &extra_cb);
    // Two items come from the first callback; the extra then starts at items + 2 with room 8 - 2 =
    // 6 and adds one.
    EXPECT_EQ(present(8), 3);
    EXPECT_EQ(g_forwarded.before, 1);
    EXPECT_EQ(g_forwarded.extra, 1);
    EXPECT_EQ(g_forwarded.extra_items, items + 2);
    EXPECT_EQ(g_forwarded.extra_room, 6);
    EXPECT_EQ(items[1].width, 101);
}

TEST_F(CoopThroughPointerOverlay, CountsOutOfRangeAreCut) {
    xbox_overlay_cb.store(before_cb);
    ptr_overlay_install();
    vavodo_hook_set(mk_ovl_extra, &extra_cb);
    g_forwarded.before_answer = 8;
    EXPECT_EQ(present(8), 8);
    EXPECT_EQ(g_forwarded.extra, 0) << "no room left";
    g_forwarded.before_answer = 9;
    EXPECT_EQ(present(8), 8);
    // -3 counts as 0, so the extra gets all 8 places and its answer of 20 is cut to 8.
    g_forwarded.before_answer = -3;
    g_forwarded.extra_answer = 20;
    EXPECT_EQ(present(8), 8);
    EXPECT_EQ(g_forwarded.extra_items, items) << "a negative count is none";
    g_forwarded.extra_answer = -1;
    EXPECT_EQ(present(8), 0);
}

TEST_F(CoopThroughPointerOverlay, WithoutACallbackBeforeTheExtraGetsEveryItem) {
    ptr_overlay_install();
    EXPECT_EQ(present(8), 0) << "no extra hook yet";
    vavodo_hook_set(mk_ovl_extra, &coop_overlay);
    coop_hud_show = 1;
    publish(coop_hud_px, 1, 0x90000000u);
    EXPECT_EQ(present(8), 1);
    // The panel's identity is 9000 plus the published version, here 1.
    EXPECT_EQ(items[0].change, 9001u);
    EXPECT_EQ(items[0].width, 320);
}

TEST_F(CoopThroughPointerOverlay, TheResetTakesItOut) {
    ptr_overlay_install();
    vavodo_hook_set(mk_ovl_extra, &extra_cb);
    pointer_overlay_reset_for_tests();
    EXPECT_EQ(xbox_overlay_cb.load(), nullptr);
    EXPECT_EQ(vavodo_hook_get(mk_ovl_extra), nullptr);
}

}  // namespace
