// The pointer's arrow picture and its overlay entry: pixels by the picture's
// formulas, the order of the items (the callback found first, the cover, the
// extra provider, the ready picture, the pointer), the pointer's sizes, a
// full array, the provider's counts and a callback installed later chained
// first.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "front_end_test.h"
#include "input/gfx_settings.h"
#include "mods/menus/pad_filter.h"
#include "mods/menus/pointer.h"
#include "mods/menus/pointer_overlay.h"
#include "runtime/guest_memory.h"
#include "runtime/hook_word.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

// Index of the pointer size setting these tests change. The fixture puts it back to 1 before and
// after each test, since its value isn't part of the fixture object.
constexpr int kSetPointerSize = 19;

// What the planted callbacks were handed and answer.
struct calls {
    int before = 0, extra = 0;
    // Where the provider was told to write and how many items it was offered, kept so a test can
    // check that its part starts right after the earlier items.
    xbox_overlay_item* extra_at = nullptr;
    int extra_room = 0;
    // The counts the callbacks answer, not what they write: a test may set them negative or above
    // the capacity, and the loops below still stay inside the array.
    int before_items = 2, extra_items = 1;
};
calls g_calls;

// Marks its items with widths from 100 up so a test can tell who wrote an item. With before_items
// 9 and capacity 8 it writes 100 to 107 and still answers 9, which the entry must cut down.
int before_cb(xbox_overlay_item* items, int capacity) {
    g_calls.before++;
    for (int i = 0; i < g_calls.before_items && i < capacity; i++) items[i].width = 100 + i;
    return g_calls.before_items;
}
int extra_cb(xbox_overlay_item* items, int room) {
    g_calls.extra++;
    g_calls.extra_at = items;
    g_calls.extra_room = room;
    for (int i = 0; i < g_calls.extra_items && i < room; i++) items[i].width = 200 + i;
    return g_calls.extra_items;
}
// A module installed after the pointer that calls the callback it replaced.
xbox_overlay_fn g_replaced;
// Calls the replaced callback first and adds its own item after that one's. A 300 at index 0
// therefore means the inner call gave nothing.
int chaining_cb(xbox_overlay_item* items, int capacity) {
    g_calls.before++;
    int n = g_replaced ? g_replaced(items, capacity) : 0;
    if (n < capacity) items[n++].width = 300;
    return n;
}

class PointerOverlay : public FrontEndTest {
protected:
    void SetUp() override {
        FrontEndTest::SetUp();
        // Brings back the defaults of 2 and 1 items along with zero counters, so a bare reset
        // still leaves both callbacks answering something.
        g_calls = {};
        g_replaced = nullptr;
        xbox_GfxSetIndex(kSetPointerSize, 1);
        ptr_picture_build();
    }
    void TearDown() override {
        xbox_overlay_cb.store(nullptr);
        mk_coop_cover = 0;
        s_vs_cover = false;
        xbox_GfxSetIndex(kSetPointerSize, 1);
        FrontEndTest::TearDown();
    }
    // Stands in for the presenter. The array is cleared first so an item left by an earlier call
    // can't satisfy a check, and -1 tells a missing callback from one that answers 0. The capacity
    // must not exceed the 8 items of items_.
    int present(int capacity = 8) {
        std::memset(items_, 0, sizeof items_);
        const xbox_overlay_fn hook = xbox_overlay_cb.load();
        return hook ? hook(items_, capacity) : -1;
    }
    // Sets the place and the horizontal factor before raising s_draw, the flag that asks for the
    // pointer.
    static void pointer_at(float x, float y, float k) {
        s_draw_x.store(x);
        s_draw_y.store(y);
        s_draw_k.store(k);
        s_draw.store(1);
    }
    // Rows lie one after another: with a picture 24 wide, pixel(5, 15) is index 15 * 24 + 5 = 365.
    static uint32_t pixel(int col, int row) { return s_cur_px[row * kPtrPicW + col]; }
    // Compares the pixels by address, so it proves which picture an item refers to, not what is in
    // it.
    static void expect_item(const xbox_overlay_item& it, const uint32_t* pixels, int w, int h, uint32_t version,
                            float x, float y, float shown_w, float shown_h) {
        EXPECT_EQ(it.pixels, pixels);
        EXPECT_EQ(it.width, w);
        EXPECT_EQ(it.height, h);
        EXPECT_EQ(it.change, version);
        EXPECT_FLOAT_EQ(it.x, x);
        EXPECT_FLOAT_EQ(it.y, y);
        EXPECT_FLOAT_EQ(it.shown_w, shown_w);
        EXPECT_FLOAT_EQ(it.shown_h, shown_h);
    }
    xbox_overlay_item items_[8] = {};
};

TEST_F(PointerOverlay, TheArrowsPixelsFollowItsFormulas) {
    const struct {
        const char* what;
        int col, row;
        uint32_t argb;
    } rows[] = {
        // Centre (2.5, 2.5): 0.006 inside the tip, all outline.
        {"the tip", 2, 2, 0xFF22160Au},
        // Centre (5.5, 15.5): 3.5 inside: the fill at that height,
        // 255 - 24.8, 222 - 40.3, 140 - 40.3 cut to whole numbers.
        {"inside", 5, 15, 0xFFE6B563u},
        // Centre (0.5, 15.5): 1.5 left of the edge x = 2: alpha 0.6, outline.
        {"two pixels left of the edge", 0, 15, 0x9922160Au},
        // Centre (1.5, 15.5): 0.5 outside, alpha 1.
        {"one pixel left of the edge", 1, 15, 0xFF22160Au},
        {"far outside", 23, 0, 0u},
        {"below the tail", 2, 35, 0u},
    };
    for (const auto& r : rows) EXPECT_EQ(pixel(r.col, r.row), r.argb) << r.what;
    // Outside the fade all four bytes are 0; at its very edge (alpha below
    // one 255th) the outline's colour with alpha 0.
    int shown = 0;
    for (uint32_t px : s_cur_px) {
        if (!(px >> 24)) { EXPECT_TRUE(px == 0 || px == 0x0022160Au) << std::hex << px; }
        shown += (px >> 24) != 0;
    }
    // Loose bounds on the 24 x 36 = 864 pixels that catch an empty picture or a completely filled
    // one.
    EXPECT_GT(shown, 200);
    EXPECT_LT(shown, kPtrPicW * kPtrPicH);
}

TEST_F(PointerOverlay, ItemsComeInTheirOrderWithTheirFields) {
    xbox_overlay_cb.store(before_cb);
    ptr_overlay_install();
    ptr_overlay_install();  // a second call changes nothing
    vavodo_hook_set(mk_ovl_extra, &extra_cb);
    mk_coop_cover = 1;
    s_rd_w.store(200);
    s_rd_h.store(30);
    // 199 ms is just inside the time the picture stays up; the next test stores 200 and gets no
    // item.
    s_rd_show_t.store(now() - 199);
    s_rd_ok.store(1);
    pointer_at(100, 200, 1.25f);
    // Two items from the callback found, then the cover, one from the provider, the ready picture
    // and the pointer.
    ASSERT_EQ(present(), 6);
    // One call although the entry was installed twice: the second install must not chain the entry
    // to itself.
    EXPECT_EQ(g_calls.before, 1);
    EXPECT_EQ(items_[0].width, 100);
    EXPECT_EQ(items_[1].width, 101);
    static const uint32_t black = 0xFF000000u;
    ASSERT_NE(items_[2].pixels, nullptr);
    EXPECT_EQ(*items_[2].pixels, black);
    // A single black pixel stretched from (-400, -100) to (1040, 580), well past a 640 x 480 area
    // on each side.
    expect_item(items_[2], items_[2].pixels, 1, 1, 7, -400, -100, 1440, 680);
    EXPECT_EQ(g_calls.extra_at, items_ + 3);
    EXPECT_EQ(g_calls.extra_room, 5);
    EXPECT_EQ(items_[3].width, 200);
    // x centres the width in 640: (640 - 200) / 2 = 220.
    expect_item(items_[4], s_rd_px, 200, 30, 11, 220, 225, 200, 30);
    // The tip at (2, 2) of the picture: x less s_draw_k, y less 1.
    expect_item(items_[5], s_cur_px, 24, 36, 1, 98.75f, 199, 15, 18);
}

TEST_F(PointerOverlay, CoverReadyPictureAndPointerEachOnlyWhileAsked) {
    ptr_overlay_install();
    EXPECT_EQ(present(), 0) << "nothing asked";
    s_vs_cover = true;
    ASSERT_EQ(present(), 1);
    EXPECT_EQ(items_[0].change, 7u) << "the versus cover too";
    s_vs_cover = false;
    s_rd_w.store(640);
    s_rd_h.store(40);
    s_rd_show_t.store(now() - 200);
    EXPECT_EQ(present(), 0) << "not made yet";
    s_rd_ok.store(1);
    EXPECT_EQ(present(), 0) << "200 ms after the last note";
    s_rd_show_t.store(now());
    ASSERT_EQ(present(), 1);
    // A full 640 width gives x = 0, while y stays 225 although the height is now 40: only x
    // follows the picture's size.
    expect_item(items_[0], s_rd_px, 640, 40, 11, 0, 225, 640, 40);
    s_rd_ok.store(0);
    pointer_at(320, 240, 1);
    ASSERT_EQ(present(), 1);
    EXPECT_EQ(items_[0].pixels, s_cur_px);
    s_draw.store(0);
    EXPECT_EQ(present(), 0);
}

TEST_F(PointerOverlay, PointerSizesBySetting) {
    ptr_overlay_install();
    const struct {
        uint32_t setting;
        // Against setting 1 the sizes are 0.75, 1, 1.4 and 1.85 times 12 x 18; for example 12 *
        // 1.4 = 16.8.
        float w, h;
    } rows[] = {{0, 9, 13.5f}, {1, 12, 18}, {2, 16.8f, 25.2f}, {3, 22.2f, 33.3f}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.setting);
        xbox_GfxSetIndex(kSetPointerSize, static_cast<int>(r.setting));
        ASSERT_EQ(xbox_GfxGet(kSetPointerSize), r.setting);
        pointer_at(50, 60, 1);
        ASSERT_EQ(present(), 1);
        EXPECT_FLOAT_EQ(items_[0].shown_w, r.w);
        EXPECT_FLOAT_EQ(items_[0].shown_h, r.h);
        // The aspect factor stretches x only.
        pointer_at(50, 60, 1.5f);
        ASSERT_EQ(present(), 1);
        // 50 - 1.5 for all four settings: the shift to the left follows the aspect factor, not the
        // chosen size.
        EXPECT_FLOAT_EQ(items_[0].x, 48.5f);
        EXPECT_FLOAT_EQ(items_[0].shown_w, r.w * 1.5f);
        EXPECT_FLOAT_EQ(items_[0].shown_h, r.h);
    }
}

TEST_F(PointerOverlay, AFullArrayKeepsTheEarlierItemsAndDropsThePointer) {
    xbox_overlay_cb.store(before_cb);
    ptr_overlay_install();
    vavodo_hook_set(mk_ovl_extra, &extra_cb);
    pointer_at(100, 100, 1);
    mk_coop_cover = 1;
    const struct {
        const char* what;
        int before, extra, n, extra_calls;
        // The width of the last item kept tells who wrote it: 107 the callback found, 1 the cover,
        // 200 the provider, 24 the pointer.
        int last_width;
    } rows[] = {
        {"the callback found fills it", 8, 1, 8, 0, 107},
        {"one more than the room", 9, 1, 8, 0, 107},
        {"the cover takes the last", 7, 1, 8, 0, 1},
        {"the provider takes the rest", 6, 5, 8, 1, 200},
        {"a provider answering more than its room", 6, 9, 8, 1, 200},
        {"a negative provider count is none", 2, -4, 4, 1, 24},
        {"a negative count found is none", -3, 1, 3, 1, 24},
    };
    for (const auto& r : rows) {
        g_calls = {};
        g_calls.before_items = r.before;
        g_calls.extra_items = r.extra;
        EXPECT_EQ(present(), r.n) << r.what;
        // With no room left the provider isn't called at all, rather than being called with a room
        // of 0.
        EXPECT_EQ(g_calls.extra, r.extra_calls) << r.what;
        EXPECT_EQ(items_[r.n - 1].width, r.last_width) << r.what;
        EXPECT_EQ(items_[r.n - 1].pixels == s_cur_px, r.n < 8) << r.what;
    }
    EXPECT_EQ(present(0), 0);
}

TEST_F(PointerOverlay, ACallbackInstalledLaterIsChainedFirstOnTheNextFrame) {
    xbox_overlay_cb.store(before_cb);
    wr32(front_end::kScreenId, 5);
    // No explicit install here: the pointer's own frame has to put the entry in and keep before_cb
    // as the callback found.
    pointer_frame();
    ASSERT_EQ(xbox_overlay_cb.load(), &ptr_overlay) << "the first pointer frame puts the entry in";
    pointer_at(10, 10, 1);
    ASSERT_EQ(present(), 3);
    // Another module replaces it, keeping the entry to call after its own.
    g_replaced = xbox_overlay_cb.exchange(chaining_cb);
    g_calls = {};
    // The entry's three items, then the module's 300 after them.
    ASSERT_EQ(present(), 4) << "until the next frame the module's callback leads";
    pointer_frame();
    EXPECT_EQ(xbox_overlay_cb.load(), &ptr_overlay);
    g_calls = {};
    // The module is called first; its own call of the entry gets nothing back.
    s_draw.store(1);
    // The entry calls chaining_cb, which calls the entry again through g_replaced. That inner call
    // must answer 0 or the two would call each other without end. So 300 lands at index 0 and the
    // pointer follows.
    ASSERT_EQ(present(), 2);
    // Both callbacks raise this counter, so 1 means chaining_cb ran and before_cb, reachable only
    // through the inner call, did not.
    EXPECT_EQ(g_calls.before, 1);
    EXPECT_EQ(items_[0].width, 300);
    EXPECT_EQ(items_[1].pixels, s_cur_px);
}

TEST_F(PointerOverlay, TheResetTakesTheEntryOut) {
    ptr_overlay_install();
    vavodo_hook_set(mk_ovl_extra, &extra_cb);
    s_rd_ok.store(1);
    pointer_overlay_reset_for_tests();
    // Nothing was installed before the entry in this test, so an empty hook is the starting state
    // again.
    EXPECT_EQ(xbox_overlay_cb.load(), nullptr);
    EXPECT_EQ(vavodo_hook_get(mk_ovl_extra), nullptr);
    EXPECT_EQ(s_rd_ok.load(), 0);
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
