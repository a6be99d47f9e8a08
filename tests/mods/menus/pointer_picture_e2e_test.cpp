// The pointer's picture end to end on the software path: the pointer's frame
// over a main menu with the mouse at a place of the headless window, the
// presenter's callback holding the HUD's overlay with the pointer overlay
// chained after it, a frame flipped through the graphics front end without
// a device, and the headless window's picture (kept as a PNG) compared with
// a reviewed one: the arrow at the mapped position, its tip on the pointer.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "front_end_test.h"
#include "gpu/present.h"
#include "gpu/present_hooks.h"
#include "gpu/sw3d.h"
#include "input/gfx_settings.h"
#include "mods/hud/headless_frame.h"
#include "mods/hud/overlay_frame.h"
#include "mods/hud/reviewed_pictures.h"
#include "mods/menus/pointer.h"
#include "mods/menus/pointer_overlay.h"
#include "runtime/guest_memory.h"
#include "support/test_files.h"
#include "window/window_messages.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

constexpr uint32_t kBackground = 0xFF101830u, kEntry = 0xFF28364Eu;
constexpr uint32_t kScreenId = 0x004AD050, kMmState = 0x004B08C4;
// The mouse over the headless window's 640 x 480 client area.
int g_mouse_x, g_mouse_y;

class PointerPicture : public FrontEndTest {
protected:
    void SetUp() override {
        FrontEndTest::SetUp();
        set_switch("VAVODO_RENDERER", "software");
        gpu_present_reset_for_tests();
        frame_ = std::make_unique<HeadlessFrame>();
        g_fb_window.cursor_pos = [](int* x, int* y) {
            *x = g_mouse_x;
            *y = g_mouse_y;
            return true;
        };
        g_fb_window.client_rect = [](fb_rect* r) {
            *r = fb_rect{0, 0, 640, 480};
            return true;
        };
        xbox_GfxSetIndex(17, 0);
        xbox_GfxSetIndex(18, 2);
        xbox_GfxSetIndex(19, 1);
        // The HUD's overlay is the presenter's callback before the pointer's
        // first frame.
        xbox_overlay_cb.store(e3_overlay);
        // The game's main menu frame: five entries on a dark ground.
        for (uint32_t i = 0; i < 640 * 480; i++) {
            const uint32_t x = i % 640, y = i / 640;
            const bool entry = x >= 100 && x < 540 && y >= 245 && y < 395 && (y - 245) % 30 < 22;
            wr32(kFrameSurface + 4 * i, entry ? kEntry : kBackground);
        }
        wr32(kScreenId, 4);
        wr32(kMmState, 0);
    }
    void TearDown() override {
        xbox_overlay_cb.store(nullptr);
        frame_.reset();
        FrontEndTest::TearDown();
    }
    TempDir out_{"pointer_picture"};
    std::unique_ptr<HeadlessFrame> frame_;
};

TEST_F(PointerPicture, TheArrowIsComposedWithItsTipOnThePointer) {
    ASSERT_EQ(gpu_on(), 0);
    g_mouse_x = 200;
    g_mouse_y = 277;  // over the second entry
    pointer_frame();
    ASSERT_EQ(xbox_overlay_cb.load(), &ptr_overlay);
    ASSERT_EQ(s_draw.load(), 1);
    // The cursor's pixel centre, as a fraction of the window, in 640 x 480.
    EXPECT_FLOAT_EQ(s_draw_x.load(), 200.5f);
    EXPECT_FLOAT_EQ(s_draw_y.load(), 277.5f);
    HeadlessFrame::flip();
    HudPicture p(640, 480);
    ASSERT_TRUE(HeadlessFrame::picture((out_.path() / "pointer.png").string(), p));
    EXPECT_TRUE(is_reviewed_picture_in("menus", "pointer_main_menu", p));
    // The tip's texel (2, 2), all outline, on the pointer's pixel; the one
    // above and left of it is the picture's transparent corner.
    EXPECT_EQ(p.at(200, 277), 0xFF22160Au);
    EXPECT_EQ(p.at(199, 276), kEntry);
    // Inside, the opaque texel (6, 18) at half size; the entry beside it.
    const uint32_t texel = s_cur_px[18 * kPtrPicW + 6];
    ASSERT_EQ(texel >> 24, 0xFFu);
    EXPECT_EQ(p.at(202, 285), texel);
    EXPECT_EQ(p.at(230, 277), kEntry);
    // The guest's frame is the game's: the arrow is only in the copy.
    EXPECT_EQ(rd32(kFrameSurface + 4 * (277 * 640 + 200)), kEntry);
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
