// The option pages end to end, as pictures: the game's Options screen draw
// through its landed bridge, the pages' copies of the game's own elements
// through the real element draw (and its hooks), the text code with a
// planted stroke font, the game's 2D helpers and the graphics library down
// to the software renderer. Each picture is compared with a reviewed one in
// tests/data/menus (written anew with VAVODO_WRITE_GOLDEN set): the hub, the
// Display page scrolled to its middle, the Co-op options with a selected
// marker, the Versus menu in Free-for-all, a player's pad page with two pads
// holding buttons, the Co-op menu a request opens, and the game's own page.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstdint>
#include <string>
#include <vector>

#include "../../guest/render/screen_2d_picture.h"
#include "../../guest/text/text_bench.h"
#include "front_end_test.h"
#include "guest/app/menu_element.h"
#include "guest/render/screen_2d.h"
#include "guest/render/xb_texture.h"
#include "input/gfx_settings.h"
#include "input/input_testing.h"
#include "input/pads.h"
#include "mods/hud/game_font_bench.h"
#include "mods/hud/reviewed_pictures.h"
#include "mods/menus/coop_settings.h"
#include "mods/menus/option_draw.h"
#include "mods/menus/option_pages.h"
#include "platform/input_pads.h"
#include "runtime/guest_call.h"
#include "runtime/guest_memory.h"
#include "support/log_lines.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using app::MenuElement;

constexpr uint32_t kW = 640, kH = 480;
constexpr uint32_t kClearColour = 0xFF000000;
constexpr uint32_t kScreenId = 0x004AD050;
constexpr uint32_t kKindTable = 0x000C9054;  // the element draw's code per kind
constexpr uint32_t kTextCode = 0x000C896F, kRectCode = 0x000C8A3F, kPictureCode = 0x000C8A67;
constexpr uint32_t kLabel = 0x00434FEC, kValue = 0x00435514, kMmText = 0x00432E08;
constexpr uint32_t kMarker1 = 0x00433EBC, kMarker2 = 0x00433F98, kSlider = 0x00433B4C, kBackground = 0x004338B8;
constexpr uint32_t kLast1 = 0x00435DAC, kLast2 = 0x00435E88;
constexpr uint32_t kPictureBase = 0x00433970;  // the background's picture record, the markers' base
// The Options screen object's words the game's body reads.
constexpr uint32_t kObjPage = 0x20, kObjInGame = 0x28, kObjListShown = 0x204;

using namespace game_font;

// Pictures of n x n texels: a disc, a ring (white, or grey for markers not
// selected), a bar (each opaque only on the shape), and an opaque checked
// grey gradient.
std::vector<uint32_t> texels(uint32_t n, uint32_t (*argb)(float dx, float dy, uint32_t x, uint32_t y)) {
    std::vector<uint32_t> t(n * n);
    for (uint32_t y = 0; y < n; y++)
        for (uint32_t x = 0; x < n; x++) {
            const float dx = (static_cast<float>(x) + 0.5f) / static_cast<float>(n) - 0.5f;
            const float dy = (static_cast<float>(y) + 0.5f) / static_cast<float>(n) - 0.5f;
            t[n * y + x] = argb(dx, dy, x, y);
        }
    return t;
}
uint32_t shape(bool on) { return on ? 0xFFFFFFFF : 0x00FFFFFF; }
uint32_t disc(float dx, float dy, uint32_t, uint32_t) { return shape(dx * dx + dy * dy < 0.04f); }
uint32_t ring(float dx, float dy, uint32_t, uint32_t) {
    const float r2 = dx * dx + dy * dy;
    return shape(r2 > 0.09f && r2 < 0.16f);
}
uint32_t dim_disc(float dx, float dy, uint32_t x, uint32_t y) { return disc(dx, dy, x, y) & 0xFF808080; }
uint32_t dim_ring(float dx, float dy, uint32_t x, uint32_t y) { return ring(dx, dy, x, y) & 0xFF808080; }
uint32_t bar(float, float dy, uint32_t, uint32_t) { return shape(dy > -0.12f && dy < 0.12f); }
uint32_t backdrop(float, float, uint32_t x, uint32_t y) {
    const uint32_t l = 0x70 + 3 * y + ((x / 8 + y / 8) % 2 ? 0x18 : 0);
    return 0xFF000000u | l << 16 | l << 8 | l;
}

// The device, the font and the game's Options elements planted; the pages
// drawn through the Options screen's bridge.
using PictureBench = text_test::TextBenchOn<Screen2dPicture<CreatedDeviceWalk<D3DSurfaceTest, 0x3E470000u>>>;

class OptionPictures : public FrontEndOn<GameFontOn<PictureBench>> {
protected:
    OptionPictures() { fake_2d_ = false; }

    void SetUp() override {
        FrontEndOn<GameFontOn<PictureBench>>::SetUp();
        xbox_input_reset_for_tests();
        g_pads_os.open_system = [](const char*) -> plat_library* { return nullptr; };
        g_pads_os.open_sdl = []() -> plat_library* { return nullptr; };
        g_pads_os.start_thread = [](void (*)(), uint32_t, int32_t) { return true; };
        xbox_GfxSetSaveHandler([](const char*, const char*) {});
        net_reset_for_tests();
        prepare_picture(kW, kH, kClearColour);
        // Texel coordinates 1:1 (the pictures are to look as the game draws them).
        ImagePlanter::natural().f32(render::Screen2d::kOne, 1.0f);
        ImagePlanter().words(kKindTable, {kTextCode, kRectCode, kPictureCode});
        wr32(kScreenId, 5);
        install_game_font();
        plant_elements();
        screen_ = heap(0x300);
        wr8(screen_ + kObjInGame, 1);  // no level-select room behind the page
    }
    void TearDown() override {
        xbox_input_reset_for_tests();
        g_pads_os = pads_os_defaults();
        net_reset_for_tests();
        FrontEndOn<GameFontOn<PictureBench>>::TearDown();
    }

    // One of the game's elements: kind, place, size, texture words, colour,
    // shown; a text's font, alignment and inline text.
    static void element(uint32_t e, uint32_t kind, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour,
                        uint32_t tex_u = 0, uint32_t tex_v = 0) {
        vavodo_fill(e, 0, MenuElement::kBytes);
        wr32(e + MenuElement::kKind, kind);
        wr32(e + MenuElement::kX, static_cast<uint32_t>(x));
        wr32(e + MenuElement::kY, static_cast<uint32_t>(y));
        wr32(e + MenuElement::kW, static_cast<uint32_t>(w));
        wr32(e + MenuElement::kH, static_cast<uint32_t>(h));
        wr32(e + MenuElement::kTexU, tex_u);
        wr32(e + MenuElement::kTexV, tex_v);
        wr32(e + MenuElement::kColour, colour);
        wr8(e + MenuElement::kOn, 1);
    }
    static void inline_text(uint32_t e, uint32_t align, const std::u16string& text) {
        wr32(e + MenuElement::kAlign, align);
        wr32(e + MenuElement::kFont, 0);
        for (size_t i = 0; i <= text.size() && i < 63; i++)
            wr16(e + MenuElement::kTextBuf + 2 * static_cast<uint32_t>(i), i < text.size() ? text[i] : 0);
    }

    void plant_elements() {
        using K = MenuElement;
        // The background, its picture the first of five records 32 bytes
        // apart: base + 64 and + 96 the selected marker's dot and ring,
        // + 128 and + 160 the others' (grey).
        const uint32_t base = heap(192);
        put_record(base, 32, texels(32, backdrop));
        put_record(base + 64, 32, texels(32, disc));
        put_record(base + 96, 32, texels(32, ring));
        put_record(base + 128, 32, texels(32, dim_disc));
        put_record(base + 160, 32, texels(32, dim_ring));
        element(kBackground, K::kPictureKind, 0, 0, kW, kH, 0xFF805030, 32, 32);
        wr32(kPictureBase, base);
        // Texts: labels left-aligned, values left-aligned, the main menu's
        // text centred; each with its own inline text for the game's page.
        element(kLabel, K::kTextBox, 60, 120, 300, 24, 0xFF9C978C, 0x11, 0x12);
        inline_text(kLabel, 1, u"Sound Volume");
        element(kValue, K::kTextBox, 360, 120, 200, 24, 0xFFC0C0C0, 0x21, 0x22);
        inline_text(kValue, 1, u"Loud");
        element(kMmText, K::kTextBox, 200, 40, 240, 24, 0xFFFFFFFF, 0x31, 0x32);
        inline_text(kMmText, 0, u"Options");
        // The markers: a ring round a dot.
        element(kMarker1, K::kPictureKind, 300, 200, 64, 64, 0xFF30D0FF, 32, 32);
        element(kMarker2, K::kPictureKind, 300, 200, 64, 64, 0xFFFFFFFF, 32, 32);
        element(kSlider, K::kPictureKind, 230, 260, 360, 48, 0xFFA0A0A0, 32, 32);
        wr32(kSlider + K::kPicture, record(32, texels(32, bar)));
        // Drawn last on every page: a rule, and the game's Back button
        // picture, whose y the Back item takes.
        element(kLast1, K::kRect, 0, 432, kW, 2, 0xFF60A0C0);
        element(kLast2, K::kPictureKind, 8, 440, 24, 24, 0xFF4040E0, 32, 32);
        wr32(kLast2 + K::kPicture, record(32, texels(32, disc)));
    }

    // The Options screen drawn through the game's draw: `page` shown (no
    // start at the hub), then the push buffer run and the picture read.
    void draw_page(int page) {
        front_end::s_drawn = 1;
        front_end::s_drawn_frame = front_end::s_frames;
        s_page = page;
        GuestCall(0x0007A4D0).ecx(screen_).pops(0).result(Result::None).run();
    }

    uint32_t screen_ = 0;
};

// The game's Options elements the body drew this frame (its element draws
// return to 0x7A4D1).
int drawn_by_the_games_body() {
    int n = 0;
    for (int i = 0; i < front_end::s_nel[front_end::s_cur]; i++)
        if (front_end::s_ret[front_end::s_cur][i] == 0x0007A4D1) n++;
    return n;
}

// Pages on: the pages answer, the game's body does not run.
TEST_P(OptionPictures, TheHubInPlaceOfTheGamesPage) {
    s_hub_sel = 1;
    draw_page(kPageHub);
    EXPECT_EQ(drawn_by_the_games_body(), 0);
    EXPECT_GT(front_end::s_nel[front_end::s_cur], 0) << "the pages' copies went through the element draw";
    EXPECT_TRUE(is_reviewed_picture_in("menus", "hub", picture()));
}

// Page 1: the pages answer 0 and the game's body draws its own page (its
// 45 elements, those planted shown where the game has them).
TEST_P(OptionPictures, TheGamesOwnPage) {
    draw_page(kPageGame);
    EXPECT_EQ(drawn_by_the_games_body(), 45);
    EXPECT_TRUE(is_reviewed_picture_in("menus", "game_page", picture()));
}

// Twenty rows with the selection on the eleventh: rows 5 to 11 and both
// "..." marks, the values' markers, columns and sliders.
TEST_P(OptionPictures, TheDisplayPageScrolledToItsMiddle) {
    s_sel = 10;
    draw_page(kPageDisplay);
    EXPECT_EQ(s_top, 4);
    EXPECT_TRUE(is_reviewed_picture_in("menus", "display_middle", picture()));
}

// The selected row's marker rings the value on the Co-op options page.
TEST_P(OptionPictures, TheCoopOptionsWithASelectedMarker) {
    s_sel = 3;  // Camera Zoom
    draw_page(kPageCoop);
    EXPECT_TRUE(is_reviewed_picture_in("menus", "coop_options", picture()));
}

// Free-for-all: eight rows 33 pixels apart, player 4's hero "-" while he
// does not play.
TEST_P(OptionPictures, TheVersusMenuInFreeForAll) {
    s_vsmenu = 1;
    s_vs_mode = kVsFreeForAll;
    s_vs_p4on = 0;
    s_sel = 2;
    draw_page(kPageMenu);
    EXPECT_TRUE(is_reviewed_picture_in("menus", "versus_ffa", picture()));
}

// Two connected pads holding buttons, the second player 2's.
plat_xinput_state g_held[2];
uint32_t held_state(uint32_t slot, plat_xinput_state* state) {
    if (slot >= 2) return 1167;
    *state = g_held[slot];
    return 0;
}
TEST_P(OptionPictures, APlayersPadPageWithTwoPadsHoldingButtons) {
    g_held[0] = {1, 0x1000 | 0x4000, 0, 200, 0, 0, 0, 0};   // A, X, RT
    g_held[1] = {1, 0x0100 | 0x0010, 0, 0, -20000, 0, 0, 0};  // LB, Start, L stick
    static int handle;
    g_pads_os.open_system = [](const char* name) -> plat_library* {
        return std::string(name) == "xinput1_4.dll" ? reinterpret_cast<plat_library*>(&handle) : nullptr;
    };
    g_pads_os.symbol = [](plat_library*, const char* name) -> void* {
        return std::string(name) == "XInputGetState" ? reinterpret_cast<void*>(held_state) : nullptr;
    };
    devices(2);
    for (uint32_t i = 0; i < 2; i++) xbox_InputPadPeek(i, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    xi_poll_pass();
    uint16_t buttons = 0;
    ASSERT_EQ(xbox_InputPadPeek(1, &buttons, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
    ASSERT_EQ(buttons, 0x0110);
    s_ctl_player = 2;
    draw_page(kPagePad);
    EXPECT_TRUE(is_reviewed_picture_in("menus", "pad_page", picture()));
}

// The main menu's co-op request set before the draw opens the Co-op menu.
TEST_P(OptionPictures, ACoopRequestOpensTheCoopMenu) {
    mk_coop_screen_req = 1;
    LogLines log;
    draw_page(kPageHub);
    EXPECT_EQ(log.text(), "[COOPMENU] the Co-op menu opened\n");
    EXPECT_EQ(s_page, kPageMenu);
    EXPECT_EQ(drawn_by_the_games_body(), 0);
    EXPECT_TRUE(is_reviewed_picture_in("menus", "coop_menu", picture()));
}

INSTANTIATE_TEST_SUITE_P(Sync, OptionPictures, ::testing::Values(true));

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
