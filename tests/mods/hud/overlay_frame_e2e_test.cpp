// The alternative HUD's pictures on the software path, end to end: frames
// flipped through the graphics front end without a device, the overlay
// callback asked by the flip, its items composed into the window's copy and
// the headless window's picture (kept as a PNG) compared with a reviewed one
// with the portrait, the tube cluster and the villager grid over the frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gpu/frame_textures.h"
#include "gpu/present_hooks.h"
#include "gpu/sw3d.h"
#include "mods/hud/headless_frame.h"
#include "mods/hud/hud_fixture.h"
#include "mods/hud/overlay_frame.h"
#include "mods/hud/reviewed_pictures.h"
#include "mods/hud/texture_observer.h"
#include "runtime/guest_memory.h"
#include "support/test_files.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using namespace hud_guest;

class SoftwareHud : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        set_switch("VAVODO_RENDERER", "software");
        set_switch("MK_PROMPTS_KIND", "1");
        set_switch("MK_KB_NOTEXT", "1");
        gpu_device_reset_for_tests();  // the renderer chosen again: software
        frame_ = std::make_unique<HeadlessFrame>();
        xbox_overlay_cb.store(e3_overlay);
        // A dark blue frame drawn by the game.
        for (uint32_t i = 0; i < 640 * 480; i++) wr32(kFrameSurface + 4 * i, 0xFF101830u);
        wr8(kCurrentHero, 1);
        wr32(kScreenId, 3);
    }
    void TearDown() override {
        xbox_overlay_cb.store(nullptr);
        gpu_device_reset_for_tests();
        frame_.reset();
        HudTest::TearDown();
    }
    // The game drew the play HUD's health sword this frame, then flips.
    static void flip_play_frame() {
        fhash_note(kSigSword);
        HeadlessFrame::flip();
    }
    TempDir out_{"software_hud"};
    std::unique_ptr<HeadlessFrame> frame_;
};

// A picture of its own per icon: bands of colour, a see-through edge.
std::vector<uint32_t> icon_pixels(int w, int h, uint32_t a, uint32_t b) {
    std::vector<uint32_t> px(size_t(w) * size_t(h));
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const bool edge = x == 0 || y == 0 || x == w - 1 || y == h - 1;
            px[size_t(y) * size_t(w) + size_t(x)] = edge ? 0x00000000u : ((x / 4 + y / 4) % 2 ? a : b);
        }
    return px;
}

TEST_F(SoftwareHud, ThePlayHudsPicturesAreComposedIntoTheWindowsPicture) {
    ASSERT_EQ(gpu_on(), 0);
    write_icon("caldrin", 40, 50, icon_pixels(40, 50, 0xFFE0B060u, 0xFF805020u));
    write_icon("villager", 16, 16, icon_pixels(16, 16, 0xFF40C060u, 0xFF206030u));
    in_play();
    s_labels[0].store(0);
    e3_rune_step(0, 1, now32());
    e3_rune_step(0, 3, now32());
    wr32(kVillagersLeft, 6);
    flip_play_frame();  // the list of this frame is the overlay's from the next
    EXPECT_EQ(xbox_FrameUsedTexture(kSigSword), 1);
    flip_play_frame();  // in play: portrait and cluster
    EXPECT_EQ(s_in_game.load(), 1);
    if (mk_e3hud_predraw()) mk_e3hud_postdraw();  // the game's HUD draw: the villager counter shown
    flip_play_frame();
    HudPicture shown(640, 480);
    ASSERT_TRUE(HeadlessFrame::picture((out_.path() / "hud.png").string(), shown));
    EXPECT_TRUE(is_reviewed_hud_picture("software_present_play", shown));
    // The guest's frame is the game's: the items are only in the copy.
    for (uint32_t i = 0; i < 640 * 480; i++) ASSERT_EQ(rd32(kFrameSurface + 4 * i), 0xFF101830u) << i;
    // The portrait's middle (x 47.3 .. 86.7, y 44.9 .. 94.2) is the icon's.
    EXPECT_NE(shown.at(67, 70), 0xFF101830u);
    // The villager grid's lost cells (two of eight) first.
    EXPECT_NE(shown.at(500, 50), 0xFF101830u);
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
