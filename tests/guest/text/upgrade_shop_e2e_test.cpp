// End to end on the shop bench: hero 2 at level 5 enters the shop from the
// front end; its package's pictures come through the render interface, the
// intro reveals tab 3 frame by frame, the list takes the focus when the
// delay runs out, and the refresh and preview show the selected upgrade
// with texts from the real string lookup.
#include <gtest/gtest.h>

#include "guest/text/font_table.h"
#include "shop_update_bench.h"


namespace VAVODO_TEST_FILE {
using namespace text_test;

using U = UpgradeShopScreen;
using E = MenuElement;

class ShopEndToEnd : public ShopBench {
protected:
    bool fake_string_lookup() const override { return false; }
};

TEST_F(ShopEndToEnd, EnterIntroFocusAndDetails) {
    hero = 2;  // slot 0 in the permuted tables: base 0
    level = 5;
    seen = 3;
    points = 900;
    install_game_strings({{0, u""},
                          {2, u"UPGRADES"},
                          {5, u"p"},
                          {6, u"BACK"},
                          {7, u"PLAY"},
                          {207, u"--"},
                          {310, u"Dash"},
                          {311, u"Roll"},
                          {320, u"A quick dash"},
                          {321, u"Roll away"},
                          {340, u"Moves"}});
    // Tab 2 (the intro's start) and tab 3 (revealed) of base 0.
    Upgrade dash{12};
    dash.name = 310, dash.cost = 250, dash.description = 320, dash.min_level = 5, dash.demo = 2;
    Upgrade roll{13};
    roll.name = 311, roll.cost = 0, roll.description = 321;
    plant_tab(2, 3, {dash, roll});
    plant_tab(2, 2, {roll});
    ImagePlanter().words(0x0019D274 + 36 * 2, {340, 41, 42, 0xFFFFFFFF});
    ImagePlanter().words(0x0019D4B4 + 4 * 16, {901, 902, 0xFFFFFFFF});
    // The element table's entries name elements 100 + n.
    for (uint32_t n = 0; n < 32; n++) wr32(0x001B1684 + 32 * n, 100 + n);

    // The package's pictures: text-table entries of kind 3.
    for (uint32_t k = 0; k < 57; k++) entries.push_back({350, k, 0x00B00000 + 0x100 * k});
    table_kind = 3;
    make_table_fakes();
    const uint32_t object = heap(16), vtable = heap(0x40);
    wr32(object, vtable);
    wr32(text::kRenderInterface, object);
    FakeFn make_picture(0x0016FD40, 12);
    make_picture.body([](const FakeCall& c) { g_eax = 0x00E00000 + (c.arg(0) - 0x00B00000) / 0x100; });
    FakeVtable(vtable).slot(0x2C, make_picture);
    ImagePlanter().words(0x0006FBB8, {0x0006F832, 0x0006F83A, 0x0006F845, 0x0006F84F});
    ImagePlanter().words(0x001A1914, {0xA1, 0xA2, 0xA3, 0xA4});

    GuestCall(0x0006F670).ecx(kShop).args({1}).pops(4).run();
    EXPECT_EQ(f(0x000D3C00).calls[0].args, (std::vector<uint32_t>{0xA2, 3}));
    ASSERT_EQ(make_picture.calls.size(), 57u);
    EXPECT_EQ(rd32(ShopPictures::at(41)), 0x00E00000u + 41);
    EXPECT_EQ(wtext(rd32(el(4) + E::kTextPointer)), u"UPGRADES");
    EXPECT_EQ(wtext(rd32(el(14) + E::kTextPointer)), u"PLAY");
    EXPECT_EQ(rd32(kShop + U::kTab), 2u) << "the intro starts on the tab before";
    EXPECT_EQ(rdf(kShop + U::kIntroTimer), kIntroLength);
    EXPECT_EQ(list_count(list_a()), 1u);

    // The frames of the intro, then the delay as the update counts it.
    wrf(0x004B8BA0, 0.25f);
    int frames = 0;
    while (rdf(kShop + U::kIntroTimer) > kZero && frames < 100) {
        GuestCall(0x0006F440).ecx(kShop).run();
        frames++;
    }
    EXPECT_EQ(frames, 10);
    EXPECT_EQ(rd32(kShop + U::kTab), 3u);
    EXPECT_EQ(rdf(kShop + U::kListDelay), kListDelay);
    EXPECT_EQ(list_count(list_a()), 2u);
    EXPECT_EQ(wtext(list_item(list_a(), 0)), u"Dash");
    EXPECT_EQ(wtext(list_item(list_b(), 0)), u"250p");
    EXPECT_EQ(wtext(list_item(list_b(), 1)), u"--");
    float delay = rdf(kShop + U::kListDelay);
    while (delay > 0.0f) delay -= 0.25f;
    GuestCall(0x0006F5D0).ecx(kShop).run();
    EXPECT_EQ(rd8(kShop + U::kListFocus), 1u);

    // The refresh and preview for the selected upgrade (Dash, item 0).
    GuestCall(0x0006E830).ecx(kShop).run();
    EXPECT_EQ(wtext(rd32(el(18) + E::kTextPointer)), u"A quick dash");
    EXPECT_EQ(wtext(rd32(el(28) + E::kTextPointer)), u"Moves");
    EXPECT_EQ(rd32(el(21) + E::kPicture), 0x00E00000u + 41);
    EXPECT_EQ(rd32(el(22) + E::kPicture), 0x00E00000u + 42);
    EXPECT_EQ(rd32(el(23) + E::kPicture), 0u);
    EXPECT_EQ(rd32(el(21) + E::kColour), 0xFFFFFFFFu) << "level 5 reaches Dash";
    EXPECT_EQ(wtext(el(17) + E::kText), u"900p");
    EXPECT_EQ(f(0x000CA430).calls.back().args, (std::vector<uint32_t>{1, 1}));
    GuestCall(0x0006E5B0).ecx(kShop).run();
    ASSERT_FALSE(f(0x000CA960).calls.empty());
    EXPECT_EQ(f(0x000CA960).calls.back().args, (std::vector<uint32_t>{1, 901, 0, 100}));
}

}  // namespace

namespace VAVODO_TEST_FILE {

class ShopUpdateEndToEnd : public ShopUpdateBench {
protected:
    // Frames until the shop answers finished (at most `limit`); the frame
    // count, and every answer before it must be 0.
    int frames_until_finished(int limit) {
        for (int n = 1; n <= limit; n++)
            if (frame() == 1) return n;
        return -1;
    }
    void frames(int n) {
        for (int k = 0; k < n; k++) EXPECT_EQ(frame(), 0u);
    }
};

TEST_F(ShopUpdateEndToEnd, BuyThenContinueToTheNextLevel) {
    hero = 3;
    level = 5;
    seen = 5;
    points = 1000;
    Upgrade dash{12}, roll{13};
    dash.cost = 300, roll.cost = 400;
    plant_tab(3, 3, {dash, roll});
    make_table_fakes();
    ImagePlanter().words(0x0006FBB8, {0x0006F832, 0x0006F83A, 0x0006F845, 0x0006F84F});
    GuestCall(0x0006F670).ecx(kShop).args({1}).pops(4).run();
    ASSERT_EQ(rd32(kShop + U::kTab), 3u);
    ASSERT_EQ(rd32(kShop + U::kFade), 1u);

    // The fade-in and the list-entry delay: the list takes the focus.
    frames(3);
    EXPECT_EQ(rd32(kShop + U::kFade), 2u);
    EXPECT_EQ(rd8(kShop + U::kListFocus), 1u);

    // Down to Roll, accept: the question opens on "no"; up to "yes", accept.
    pad.kinds = {3};
    frames(1);
    EXPECT_EQ(rd32(list_a() + MenuList::kSelected), 1u);
    pad.accept = true;
    frames(1);
    EXPECT_EQ(mode(), 1u);
    pad.kinds = {2};
    frames(1);
    clear_calls();
    pad.accept = true;
    frames(1);
    EXPECT_EQ(mode(), 0u);
    ASSERT_EQ(calls(0x000D2680), 1u);
    EXPECT_EQ(f(0x000D2680).calls[0].args, (std::vector<uint32_t>{3, 400}));
    EXPECT_EQ(points, 600);
    EXPECT_EQ(owned.count({13, 3}), 1u);
    EXPECT_EQ(wtext(el(17) + MenuElement::kText), u"900T5") << "the refresh counts down";
    frames(3);
    EXPECT_EQ(wtext(el(17) + MenuElement::kText), u"600T5");
    EXPECT_EQ(calls(0x000D2680), 1u) << "spent once";

    // Right to the continue button, accept, yes, then the next level.
    pad.kinds = {5};
    frames(1);
    EXPECT_EQ(rd32(kShop + U::kButtonFocus), 1u);
    pad.accept = true;
    frames(1);
    EXPECT_EQ(rd32(kShop + U::kDialogTitle), 68u);
    pad.kinds = {2};
    frames(1);
    pad.accept = true;
    frames(1);
    EXPECT_EQ(mode(), 4u);
    EXPECT_EQ(f(0x000D2B90).calls.back().args, (std::vector<uint32_t>{3, 1}));
    pad.accept = true;
    frames(1);
    EXPECT_EQ(rd32(kShop + 4), 7u);
    EXPECT_EQ(rd32(kShop + U::kFade), 3u);
    // The fade-out: 1.0 down by 0.4375 a frame to below 0.125 in the third
    // frame, then two frames after it; the fifth frame finds state 0.
    EXPECT_EQ(frames_until_finished(20), 5);
    EXPECT_EQ(rd32(kShop + U::kFade), 0u);
    EXPECT_EQ(calls(0x000E7340), 1u) << "screen 7 from the front end starts the loading screen";
}

}  // namespace
