// One drawn two-player frame end to end: the HUD draw override with the
// co-op HUD pass around the game's HUD draw, every element through the
// game's element draw, whose kinds end in recording fakes. A planted render
// view places both heroes' "P1" and "P2" labels over their heads; player 2,
// aiming at an enemy, gets his blue dot over it from the dot texture made out
// of the quiver's; his quiver and ammo count sit mirrored on the right and
// player 1's quiver group is back where the game had it after the frame.
// The same frame's overlay items, asked through the presenter's overlay
// callback with the pointer overlay in it, hold player 2's panel,
// and the presenter itself, on the fake device, draws it at the top right.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "coop_hud_test.h"
#include "gpu/d3d_device.h"
#include "gpu/gpu_surfaces.h"
#include "gpu/present.h"
#include "gpu/present_hooks.h"
#include "gpu/present_overlay.h"
#include "mods/menus/pointer_overlay.h"
#include "runtime/contiguous_memory.h"
#include "guest/app/menu_element.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_step.h"
#include "mods/coop/pictures.h"
#include "mods/coop_hud/coop_hud.h"
#include "mods/coop_hud/hud_model.h"
#include "mods/coop_hud/markers.h"
#include "mods/coop_hud/quiver_dots.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "presenter_bench.h"
#include "support/log_lines.h"
#include "view_scene.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;
using E = app::MenuElement;

constexpr uint32_t kScreenId = 0x004AD050;
constexpr uint32_t kFade = 0x0003ECD0;       // the HUD draw's last step
constexpr uint32_t kPads = 0x006B278C, kPadBytes = 332, kAimButton = 0x4000;
constexpr uint32_t kTextureType = 0x001709C4;
constexpr uint32_t kFormat = 0x07629A29u;  // sizes 0x76 in bits 20 to 27, other bits set

// The presenter asks the overlay callback for its items at each present.
// The window's client area is not readable, so a present ends after the
// overlay items, before any swap chain.
class PresenterBench : public CoopPresenterBench {
public:
    gpu_present_host host{};

    void ready() override {
        host.window = [] { return uintptr_t{0x77}; };
        host.client_size = [](uintptr_t, uint32_t*, uint32_t*) { return false; };
        host.movie_playing = [] { return 0; };
        gpu_present_set_host_for_tests(&host);
        gpu_present_reset_for_tests();
        present_overlay_reset_for_tests();  // no item textures of an earlier device
        g_aspect = 4.0f / 3.0f;
        shown_ = gsurf_get(d3d_test::kColour, 640, 480, 0);
    }
    void TearDown() override {
        gpu_present_reset_for_tests();
        gpu_present_set_host_for_tests(nullptr);
        CoopPresenterBench::TearDown();
    }
    void TestBody() override {}
    std::vector<Placed> present() {
        const size_t before = dev().draws().size();
        gpu_present(d3d_test::kColour, 2560);
        return placed_since(before);
    }
};

// The view's eye 50 behind the heroes' line and 10 up: a point at x, height
// z on that line lands at frame x 320 + 8 x, y 240 - 8 (z - 10).
constexpr Vec kEye{0.0f, -50.0f, 10.0f};

class Hud3EndToEnd : public CoopHudTest {
protected:
    void SetUp() override {
        CoopHudTest::SetUp();
        set_coop_mode(3);
        set_players(2);
        set_switch("MK_COOP_DEBUGPANEL", "1");  // player 2's panel picture shown
        wr32(kScreenId, 6);
        scene_ = {kEye, guest_ram(0x400), guest_ram(0x1000), guest_ram(0x100)};
        scene_.plant();
        p1_ = plant_character(-14.4375f, 0.0f, 1);   // frame x 204.5
        p2_ = plant_character(5.5625f, 0.0f, 1);     // frame x 364.5
        enemy_ = plant_character(-1.9375f, 0.0f, 3);  // frame x 304.5
        coop_first_char = p1_;
        take_by_hand(0, p2_);
        wr16(p2_ + 0x304, 7);  // his ammo
        // Player 2 aims (his pad's aim button) and his targeting holds the enemy.
        wr32(kPads + kPadBytes * 1, kAimButton | 0x11);
        wr32(rd32(p2_ + 0x494) + 0x98, enemy_);
        plant_quiver();

        record_element_kinds();
        fade_ = std::make_unique<FakeFn>(kFade, 0);
        number_ = std::make_unique<FakeFn>(0x000C91A0, 0);
        number_->args(2);
    }
    void TearDown() override {
        pointer_overlay_reset_for_tests();
        coop_pictures_reset();
        fade_.reset();
        number_.reset();
        CoopHudTest::TearDown();
    }

    // The quiver's texture object and its 64 x 128 image on strip item 24.
    void plant_quiver() {
        texture_ = guest_ram(0x40);
        image_ = guest_ram(0x80 + 0x8000);
        wr32(texture_, kTextureType);
        wr32(texture_ + 0x10, image_);
        wr32(image_ + 0x04, 64);
        wr32(image_ + 0x08, 128);
        wr32(image_ + 0x30, (image_ + 0x80) & 0x3FFFFFFu);
        wr32(image_ + 0x38, kFormat);
        wr32(HudModel::strip_item(HudModel::kQuiver) + E::kPicture, texture_);
    }
    // The frame director's step that paints player 2's panel, then the HUD draw.
    void frame() {
        coop_hud_frame();
        ptr_overlay_install();
        drawn_.clear();
        LogLines quiet;
        GuestCall(0x000CF450).pops(0).result(Result::Eax).run();
    }

    ViewScene scene_{};
    uint32_t p1_ = 0, p2_ = 0, enemy_ = 0, texture_ = 0, image_ = 0;
    std::unique_ptr<FakeFn> fade_, number_;
};

TEST_F(Hud3EndToEnd, LabelsDotQuiverAndPanelOfADrawnTwoPlayerFrame) {
    int32_t quiver_x[3];
    for (uint32_t i = 0; i < 3; i++) quiver_x[i] = item_i32(HudModel::strip_item(HudModel::kQuiver + i), E::kX);
    frame();
    for (const DrawnItem& d : drawn_) EXPECT_EQ(d.ra, HudModel::kOwnDrawRa);

    // The labels over the heroes: their tops 5.6 up (frame y 275.2), 14 above.
    ASSERT_NE(coop_tag_el, 0u);
    const std::vector<DrawnItem> labels = drawn_from(coop_tag_el, kTagItems);
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0].text, "P1");
    EXPECT_EQ(labels[0].x, 204 - 30);
    EXPECT_EQ(labels[1].text, "P2");
    EXPECT_EQ(labels[1].x, 364 - 30);
    for (const DrawnItem& l : labels) {
        EXPECT_EQ(l.y, 236);  // (261.2 - 240) / 0.93 + 240 - 26
        EXPECT_EQ(l.w, 60);
        EXPECT_EQ(l.h, 30);
    }
    EXPECT_EQ(labels[0].colour, HudModel::kPlayerColour[0]);
    EXPECT_EQ(labels[1].colour, HudModel::kPlayerColour[1]);

    // His dot over the enemy, 3 above it (frame 304.5, 296); the camera's eye
    // is 60.4 away, so the dot is the smallest, 6.
    ASSERT_NE(coop_aimdot_elements(), 0u);
    const std::vector<DrawnItem> dots = drawn_from(coop_aimdot_elements(), 4);
    ASSERT_EQ(dots.size(), 1u);
    EXPECT_EQ(dots[0].element, coop_aimdot_elements() + HudModel::kItemBytes);
    EXPECT_EQ(dots[0].colour, 0xFF30C0FFu);
    EXPECT_EQ(dots[0].x, 304 - 3);
    EXPECT_EQ(dots[0].y, 297);  // (296 - 240) / 0.93 + 240 - 3
    EXPECT_EQ(dots[0].w, 6);
    EXPECT_EQ(dots[0].h, 6);
    // The dot texture: the quiver's object head and image header, its own
    // texels (the picture's centre white at alpha 240).
    const uint32_t dot = coop_aimdot_texture();
    ASSERT_EQ(dots[0].texture, dot);
    EXPECT_EQ(rd32(dot), kTextureType);
    const uint32_t header = rd32(dot + 0x10);
    EXPECT_EQ(rd32(header + 0x04), 64u);
    EXPECT_EQ(rd32(header + 0x38), kFormat);
    EXPECT_EQ(rd32(header + 0x30), (header + 0x80) & 0x3FFFFFFu);
    uint32_t white = 0;
    for (uint32_t i = 0; i < 64 * 128; i++) white += rd32(header + 0x80 + 4 * i) == 0xF0FFFFFFu;
    EXPECT_GT(white, 1000u);
    EXPECT_EQ(rd32(header + 0x80), 0u);  // a corner

    // His quiver and count mirrored on the right, from player 1's shifted group.
    const std::vector<DrawnItem> quiver = drawn_from(coop_el(13), 1);
    ASSERT_EQ(quiver.size(), 1u);
    EXPECT_EQ(quiver[0].x, 640 - 108);
    EXPECT_EQ(quiver[0].w, -32);
    const std::vector<DrawnItem> count = drawn_from(coop_el(14), 1);
    ASSERT_EQ(count.size(), 1u);
    EXPECT_EQ(count[0].text, "7");
    EXPECT_EQ(count[0].x, 640 - (quiver_x[2] + 108 - quiver_x[0]) - 40);
    for (uint32_t i = 0; i < 3; i++)
        EXPECT_EQ(item_i32(HudModel::strip_item(HudModel::kQuiver + i), E::kX), quiver_x[i]) << i;

    // The overlay items of the frame as the presenter asks for them: eight
    // zeroed items; player 2's panel among them.
    xbox_overlay_item items[8] = {};
    const xbox_overlay_fn presenter_hook = xbox_overlay_cb.load();
    ASSERT_NE(presenter_hook, nullptr);
    const int n = presenter_hook(items, 8);
    ASSERT_GE(n, 1);
    const xbox_overlay_item* panel = nullptr;
    for (int i = 0; i < n; i++)
        if (items[i].x == 470.0f && items[i].y == 14.0f) panel = &items[i];
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->width, kCoopHudPxW);
    EXPECT_EQ(panel->height, kCoopHudPxH);
    EXPECT_EQ(panel->change, coop_hud_ver + 9000);
    EXPECT_EQ(panel->shown_w, 160.0f);
    EXPECT_EQ(panel->shown_h, 40.0f);
    ASSERT_NE(panel->pixels, nullptr);

    // The landed presenter asks for them too and draws each into the frame:
    // the panel at the top right where the item puts it.
    const uint32_t contiguous = xbox_ContiguousAllocatedBytes();
    {
        PresenterBench presenter;
        presenter.SetUp();  // which empties the callback word: the pointer overlay back in it
        xbox_overlay_cb.store(presenter_hook);
        xbox_zprobe_n.store(0);  // the depth probes are the tests' to answer
        ASSERT_NE(presenter.shown_, nullptr);
        const std::vector<PresenterBench::Placed> placed = presenter.present();
        EXPECT_EQ(placed.size(), static_cast<size_t>(n));
        bool panel_drawn = false;
        for (const PresenterBench::Placed& p : placed)
            panel_drawn = panel_drawn || (std::abs(p.left - 470.0f) < 1e-3f && std::abs(p.right - 630.0f) < 1e-3f &&
                                          std::abs(p.top - 14.0f) < 1e-3f && std::abs(p.height - 40.0f) < 1e-3f);
        EXPECT_TRUE(panel_drawn);
        presenter.TearDown();
    }
    xbox_ContiguousSetAllocatedBytes(contiguous);
}

}  // namespace VAVODO_TEST_FILE
