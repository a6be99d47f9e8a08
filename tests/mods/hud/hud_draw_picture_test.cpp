// The alternative HUD's extra items as the game draws them: a planted play
// HUD (two bars of the game's) drawn through the landed HUD draw override,
// the translated draw of the shown components' items and the game's element
// and text draws down to the software renderer, with player 1's "Speed"
// label and the readout "EXP: 120/400" of the extra items; the picture is
// compared with a reviewed one in tests/data/hud (written anew with
// VAVODO_WRITE_GOLDEN set), and after the frame the records are the game's
// again (hud_draw_e2e_test.cpp checks the whole guest memory).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "../../guest/render/screen_2d_picture.h"
#include "../../guest/text/text_bench.h"
#include "guest/app/menu_element.h"
#include "guest/render/screen_2d.h"
#include "input/gfx_settings.h"
#include "input/input_testing.h"
#include "mods/hud/game_font_bench.h"
#include "mods/hud/hud_state.h"
#include "mods/hud/reviewed_pictures.h"
#include "runtime/clock.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using app::MenuElement;
using namespace hud_guest;

constexpr uint32_t kW = 640, kH = 480;
constexpr uint32_t kClearColour = 0xFF102030;
constexpr uint32_t kKindTable = 0x000C9054;  // the element draw's code per kind
constexpr uint32_t kTextCode = 0x000C896F, kRectCode = 0x000C8A3F, kPictureCode = 0x000C8A67;
constexpr uint32_t kDrawing = 0x004A8C74;  // byte: 1 draws the groups
constexpr uint32_t kBars = 0x02200000;     // list 0's two items

using PictureBench = text_test::TextBenchOn<Screen2dPicture<CreatedDeviceWalk<D3DSurfaceTest, 0x3E470000u>>>;

class HudDrawPicture : public GameFontOn<PictureBench> {
protected:
    HudDrawPicture() { fake_2d_ = false; }
    void SetUp() override {
        GameFontOn<PictureBench>::SetUp();
        xbox_input_reset_for_tests();
        hud_reset_for_tests();
        mk_clock_override_for_tests([] { return uint64_t(100000); });
        prepare_picture(kW, kH, kClearColour);
        ImagePlanter::natural().f32(render::Screen2d::kOne, 1.0f);
        ImagePlanter().words(kKindTable, {kTextCode, kRectCode, kPictureCode});
        install_game_font();
        fade_ = std::make_unique<FakeFn>(0x0003ECD0, 0);
        plant_hud();
        xbox_GfxSetIndex(xbox_GfxFind("e3_hud"), 1);
        s_in_game.store(1);
    }
    void TearDown() override {
        fade_.reset();
        xbox_GfxSetIndex(xbox_GfxFind("e3_hud"), 0);
        hud_reset_for_tests();
        mk_clock_override_for_tests(nullptr);
        xbox_input_reset_for_tests();
        GameFontOn<PictureBench>::TearDown();
    }

    static void element(uint32_t e, uint32_t kind, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) {
        vavodo_fill(e, 0, MenuElement::kBytes);
        wr32(e + MenuElement::kKind, kind);
        wr32(e + MenuElement::kX, uint32_t(x));
        wr32(e + MenuElement::kY, uint32_t(y));
        wr32(e + MenuElement::kW, uint32_t(w));
        wr32(e + MenuElement::kH, uint32_t(h));
        wr32(e + MenuElement::kColour, colour);
        wr8(e + MenuElement::kOn, 1);
    }
    // The game's play HUD: list 0 two bars (health and meter) shown; the
    // rating gauge and the readout template left-aligned texts of font 0
    // (the extra items are copies of them); experience 120 of 400.
    static void plant_hud() {
        element(kBars, MenuElement::kRect, 24, 24, 200, 14, 0xFF30C040);
        element(kBars + MenuElement::kBytes, MenuElement::kRect, 24, 44, 140, 8, 0xFF4060E0);
        wr32(kListTable, kBars);
        wr32(kListTable + 4, 2);
        wr8(kListShown, 1);
        element(kRatingGauge, MenuElement::kTextBox, 400, 300, 220, 40, 0xFFC0C0C0);
        wr32(kRatingGauge + MenuElement::kAlign, 1);
        wr8(kRatingGauge + MenuElement::kOn, 0);  // the game's rating text, not shown
        element(kReadoutTemplate, MenuElement::kTextBox, 0, 0, 200, 30, 0xFF808080);
        wr32(kReadoutTemplate + MenuElement::kAlign, 1);
        wr32(kExperience, 120);
        wr32(kExperienceGoal, 400);
        wr8(kDrawing, 1);
    }
    // Player 1's four A presses: the Speed label.
    static void speed_combo() {
        for (int i = 0; i < 4; i++) {
            xbox_pad_state down{}, up{};
            down.analog[0] = 255;
            e3_pad(0, &down);
            e3_pad(0, &up);
        }
    }
    void draw() { GuestCall(0x000CF450).pops(0).result(Result::Eax).run(); }

    std::unique_ptr<FakeFn> fade_;
};

TEST_P(HudDrawPicture, TheLabelAndTheReadoutAreDrawnByTheGamesElementDraw) {
    speed_combo();
    ASSERT_EQ(s_labels[0].load(), 1);
    draw();
    EXPECT_TRUE(is_reviewed_hud_picture("hud_draw_label_readout", picture()));
    // The game's records as they were, outside the extra items' block and the call's stack.
    const uint32_t block = hud_extra_block();
    ASSERT_NE(block, 0u);
    EXPECT_EQ(rd32(kListTable + 12 * 20), 0u);
    EXPECT_EQ(rd8(kListShown + 20), 0);
    EXPECT_EQ(rd8(kRatingGauge + MenuElement::kOn), 0);
    EXPECT_EQ(rd32(kRatingGauge + MenuElement::kX), 400u);
    EXPECT_EQ(rd32(kReadoutTemplate + MenuElement::kColour), 0xFF808080u);
    EXPECT_EQ(rd32(kListTable), kBars);
    EXPECT_EQ(rd8(kListShown), 1);
}

// The device's walk run in step with the pushes (as the option pictures do).
INSTANTIATE_TEST_SUITE_P(Sync, HudDrawPicture, ::testing::Values(true));

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
