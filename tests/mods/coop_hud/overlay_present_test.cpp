// The co-op overlay's items drawn by the presenter's overlay drawing on the
// fake device, reached through the menus' pointer overlay in the presenter's
// overlay callback, which hands the room left to mk_ovl_extra.
// On a widened picture the rings keep to the left and right edges by their
// edge bits; a HUD-rule item is drawn nearer the centre.
#include <algorithm>
#include <vector>

#include "gpu/present_hooks.h"
#include "gpu/present_overlay.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/pictures.h"
#include "mods/coop_hud/overlay.h"
#include "mods/menus/pointer_overlay.h"
#include "runtime/clock.h"
#include "runtime/hook_word.h"
#include "presenter_bench.h"

namespace VAVODO_TEST_FILE {

using vavodo_test::CoopPresenterBench;

constexpr uint32_t kNow = 70000;
constexpr float kWide = 16.0f / 9.0f / (4.0f / 3.0f);

class OverlayPresent : public CoopPresenterBench {
public:
    void ready() override {
        mk_clock_override_for_tests([]() -> uint64_t { return kNow; });
        coop_pictures_reset();
        pointer_overlay_reset_for_tests();
        ptr_overlay_install();
        vavodo_hook_set(mk_ovl_extra, static_cast<xbox_overlay_fn>(coop_overlay));
        shown_ = gsurf_get(d3d_test::kColour, 640, 480, 0);
        ASSERT_NE(shown_, nullptr);
    }
    void TearDown() override {
        present_overlay_reset_for_tests();
        pointer_overlay_reset_for_tests();
        coop_pictures_reset();
        mk_clock_override_for_tests(nullptr);
        CoopPresenterBench::TearDown();
    }
    // Both rings current (radius 25, centre height 398) and player 2's panel text shown.
    static void pictures_on() {
        for (coop_picture* p : {&coop_ring_px[0], &coop_ring_px[1], &coop_hud_px}) {
            std::fill_n(coop_pic_draw(*p), p->width * p->height, 0xFF204060u);
            coop_pic_publish(*p, 3);
        }
        coop_ring_on[0] = coop_ring_on[1] = 1;
        coop_ring_t = kNow | 1;
        coop_hud_show = 1;
    }
    // The viewports of the items drawn by one overlay drawing, in guest units.
    std::vector<Placed> draw(float wide) {
        const size_t before = dev().draws().size();
        present_overlay_items(shown_, wide);
        return placed_since(before);
    }
};

TEST_F(OverlayPresent, TheRingsKeepToTheEdgesOfAWidenedPicture) {
    pictures_on();
    const std::vector<Placed> items = draw(kWide);
    ASSERT_EQ(items.size(), 3u) << "both rings and the text";
    // Left ring: centre 81.9, side 50, from the left edge.
    EXPECT_NEAR(items[0].left, (81.9f - 25) / kWide, 1e-3f);
    EXPECT_NEAR(items[0].right, (81.9f + 25) / kWide, 1e-3f);
    // Right ring: centre 558.1, from the right edge.
    EXPECT_NEAR(items[1].left, 640 - (640 - (558.1f - 25)) / kWide, 1e-3f);
    EXPECT_NEAR(items[1].right, 640 - (640 - (558.1f + 25)) / kWide, 1e-3f);
    for (int i = 0; i < 2; i++) {
        EXPECT_NEAR(items[i].top, 398.0f - 25, 1e-3f);
        EXPECT_NEAR(items[i].height, 50.0f, 1e-3f);
    }
    EXPECT_GT(items[2].left, 470.0f / kWide) << "the text follows the HUD rule, not an edge";
    EXPECT_NEAR(items[2].top, 14.0f, 1e-3f);

    const std::vector<Placed> narrow = draw(1.0f);
    ASSERT_EQ(narrow.size(), 3u);
    EXPECT_NEAR(narrow[0].left, 81.9f - 25, 1e-3f) << "a 4:3 picture keeps the places";
    EXPECT_NEAR(narrow[1].right, 558.1f + 25, 1e-3f);
}

TEST_F(OverlayPresent, TheItemsOfTheCallbackFoundFirstComeBefore) {
    static const uint32_t px[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    pointer_overlay_reset_for_tests();
    xbox_overlay_cb.store([](xbox_overlay_item* items, int room) {
        for (int i = 0; i < 7 && i < room; i++) items[i] = {px, 2, 2, 1, 300, 300, 4, 4, 0};
        return 7;
    });
    ptr_overlay_install();
    vavodo_hook_set(mk_ovl_extra, static_cast<xbox_overlay_fn>(coop_overlay));
    pictures_on();
    const std::vector<Placed> items = draw(kWide);
    ASSERT_EQ(items.size(), 8u) << "one room left: the left ring only";
    EXPECT_NEAR(items[7].left, (81.9f - 25) / kWide, 1e-3f);
}

}  // namespace VAVODO_TEST_FILE
