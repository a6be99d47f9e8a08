// The shop's enter: packages and pictures by visit, room objects by entry
// type, element set-up, first tab and lists, fade, music and loading screen.
#include <gtest/gtest.h>

#include "guest/text/font_table.h"
#include "shop_bench.h"


namespace VAVODO_TEST_FILE {
using namespace text_test;

using U = UpgradeShopScreen;
using E = MenuElement;
using text::ScreenFade;

// Runs the shop screen's enter routine against fakes and checks which steps each kind of visit
// takes. The previous screen's number decides: 6 is a visit from play, which loads pictures and
// starts sounds; 3 comes from the front end and also builds the room; 7 is the shop again, which
// keeps pictures, elements and tab. SetUp provides a render interface with fake makers and fills
// the tables, a test then sets hero, level, language and entries, and enter runs the routine. The
// recorded calls and the shop's words in guest memory are then compared.
class ShopEnter : public ShopBench {
protected:
    uint32_t vtable = 0;
    std::unique_ptr<FakeFn> make_a, make_b, make_c, make_picture;

    void SetUp() override {
        ShopBench::SetUp();
        make_table_fakes();
        const uint32_t object = heap(16);
        vtable = heap(0x40);
        // The object's first word is its vtable, which is how the guest reaches the four fake
        // makers through the render interface.
        wr32(object, vtable);
        wr32(text::kRenderInterface, object);
        make_a = std::make_unique<FakeFn>(0x0016FD10, 4);
        make_b = std::make_unique<FakeFn>(0x0016FD20, 4);
        make_c = std::make_unique<FakeFn>(0x0016FD30, 4);
        make_picture = std::make_unique<FakeFn>(0x0016FD40, 12);
        // Each call returns a new writable block, because enter stores the entry's index at +4 of
        // the object.
        for (FakeFn* m : {make_a.get(), make_b.get(), make_c.get()})
            m->body([this](const FakeCall&) { g_eax = heap(16); });
        // The returned word contains the first argument, so a slot in the picture table shows
        // which entry filled it: 0x100 becomes 0x00E20100.
        make_picture->body([](const FakeCall& c) { g_eax = 0x00E20000 + c.arg(0); });
        FakeVtable(vtable).slot(0x14, *make_a).slot(0x18, *make_b).slot(0x1C, *make_c).slot(0x2C, *make_picture);
        // Package tables permuted: hero h's entry names the word of hero kPermutedSlot.
        const uint32_t play[4] = {0x0006F70E, 0x0006F716, 0x0006F721, 0x0006F72B};
        // The second set of table words, for front-end visits; play visits use the first. Both are
        // planted in reverse, so a routine that skipped the table and used the hero number
        // directly would load the wrong package. Hero 2 reads entry 1, which holds word 2, hence
        // the 0x00A10000 + 2 expected later.
        const uint32_t front[4] = {0x0006F832, 0x0006F83A, 0x0006F845, 0x0006F84F};
        for (uint32_t h = 0; h < 4; h++) {
            ImagePlanter().u32(0x0006FBA8 + 4 * h, play[3 - h]);
            ImagePlanter().u32(0x0006FBB8 + 4 * h, front[3 - h]);
            ImagePlanter().u32(0x001A1904 + 4 * h, 0x00A10000 + h);
            ImagePlanter().u32(0x001A1914 + 4 * h, 0x00A20000 + h);
        }
        // The room types: 1150 -> index 2 (nothing), 1200 -> index 0
        // (picture object), 1250 -> index 1 (object); the table permuted.
        ImagePlanter().words(0x0006FBC8, {0x0006F9CC, 0x0006F9EC, 0x0006F9AE});
        ImagePlanter().u8(0x0006F756 + 1150, 1).u8(0x0006F756 + 1200, 2).u8(0x0006F756 + 1250, 0);
        ImagePlanter().u8(0x0006F756 + 1350, 2);
        hero = 2;
        level = 3;
        seen = 3;
        // Marks 64 words, more than the table's 57 slots, so that a cleared slot, a kept one and a
        // write past the end can be told apart.
        for (uint32_t k = 0; k < 64; k++) wr32(ShopPictures::at(k), 0xCAFE0000 + k);
    }
    void enter(uint32_t previous) { GuestCall(0x0006F670).ecx(kShop).args({previous}).pops(4).run(); }
};

// With language 0 the entries of type 350 load, while 351 and 352 leave their slots at zero. Types
// 700 and 1050 are present to show that a play visit builds no room from them.
TEST_F(ShopEnter, FromPlayLoadsPicturesOnly) {
    entries = {{350, 3, 0x100}, {351, 4, 0x200}, {352, 5, 0x300}, {1050, 6, 0x400}, {700, 7, 0x500}, {350, 56, 0x600}};
    wr32(0x004263BC, 0x77);
    enter(6);
    // A play visit passes 2 here and the other visits pass 1; the package call below likewise gets
    // 2 where a front-end visit gives 3.
    EXPECT_EQ(f(0x000C9240).calls[0].arg(0), 2u);
    EXPECT_EQ(f(0x000C9240).calls[0].ecx, kShop + U::kOverlayMenu);
    EXPECT_EQ(rd32(kShop + U::kFromPlay), 1u);
    ASSERT_EQ(calls(0x000D3C00), 1u);
    EXPECT_EQ(f(0x000D3C00).calls[0].args, (std::vector<uint32_t>{0x00A10000 + 2, 2}));  // hero 2 -> the third word
    EXPECT_EQ(f(0x000D3A10).calls[0].arg(0), 2u);
    EXPECT_EQ(rd32(ShopPictures::at(3)), 0x00E20100u);
    EXPECT_EQ(rd32(ShopPictures::at(4)), 0u) << "language 0";
    EXPECT_EQ(rd32(ShopPictures::at(5)), 0u);
    // Slot 56 is the last of the table and still takes a picture.
    EXPECT_EQ(rd32(ShopPictures::at(56)), 0x00E20600u);
    EXPECT_EQ(rd32(ShopPictures::at(6)), 0u);
    EXPECT_EQ(make_a->calls.size(), 0u);
    EXPECT_EQ(calls(0x000CB0B0), 0u);
    EXPECT_EQ(calls(0x000CA6D0), 0u);
    EXPECT_EQ(calls(0x000CAB50), 0u);
    EXPECT_EQ(calls(0x000CB7E0), 0u);
    ASSERT_EQ(calls(0x000E6CC0), 2u);
    // Order matters: the call with 0x61 comes first and the one with two zeros second.
    EXPECT_EQ(f(0x000E6CC0).calls[0].arg(0), 0x61u);
    EXPECT_EQ(f(0x000E6CC0).calls[1].args, (std::vector<uint32_t>{0, 0}));
    EXPECT_EQ(f(0x000E94F0).calls[0].arg(0), 1u);
    // Music: the old handle stopped, then two looping sounds panned apart.
    EXPECT_EQ(f(0x000C36E0).calls[0].arg(0), 0x77u);
    EXPECT_EQ(f(0x000C33A0).calls[0].arg(0), 0u);
    EXPECT_EQ(f(0x000C3420).calls[0].arg(0), 0u);
    ASSERT_EQ(calls(0x000C36B0), 2u);
    EXPECT_EQ(f(0x000C36B0).calls[0].args, (std::vector<uint32_t>{2750, vavodo_bits(0.875f), 0, vavodo_bits(-1.0f),
                                                                     vavodo_bits(1.0f), 1, 0}));
    EXPECT_EQ(f(0x000C36B0).calls[1].arg(0), 2751u);
    EXPECT_EQ(f(0x000C36B0).calls[1].arg(3), vavodo_bits(1.0f));
    // Both new handles are kept, in neighbouring words, where a later enter finds them and stops
    // the sounds.
    EXPECT_EQ(rd32(0x004263BC), 0x5100u);
    EXPECT_EQ(rd32(0x004263C0), 0x5101u);
    // Elements of a play visit.
    EXPECT_EQ(rd32(el(19) + E::kPicture), 0u + rd32(ShopPictures::at(54)));
    // Visibility depends on the kind of visit: elements 19 and 10 show after play and are hidden
    // after the front end. Element 14 likewise takes text 12 here and text 7 there.
    EXPECT_EQ(rd8(el(19) + E::kShown), 1u);
    EXPECT_EQ(rd32(el(11) + E::kPicture), 0u);
    EXPECT_EQ(rd32(el(14) + E::kTextPointer), text_of(12));
    EXPECT_EQ(rd32(el(13) + E::kTextPointer), text_of(0));
    EXPECT_EQ(rd8(el(10) + E::kShown), 1u);
    EXPECT_EQ(calls(0x000E7940), 1u);
}

// Language 2 loads type 352 and still skips 351. Types 1049 and 1351 lie just outside the room
// objects' range, from 1050 to 1350, and must produce no object.
TEST_F(ShopEnter, FromTheFrontEndBuildsTheRoom) {
    language = 2;
    entries = {{351, 4, 0x200}, {352, 5, 0x300}, {700, 7, 0x500}, {1050, 8, 0x510}, {1100, 9, 0x520},
               {1150, 10, 0x530}, {1200, 11, 0x540}, {1250, 12, 0x550}, {1049, 13, 0x560}, {1351, 14, 0x570}};
    enter(3);
    EXPECT_EQ(f(0x000C9240).calls[0].arg(0), 1u);
    EXPECT_EQ(rd32(kShop + U::kFromPlay), 0u);
    EXPECT_EQ(f(0x000D3C00).calls[0].args, (std::vector<uint32_t>{0x00A20000 + 2, 3}));
    EXPECT_EQ(rd32(ShopPictures::at(4)), 0u);
    EXPECT_EQ(rd32(ShopPictures::at(5)), 0x00E20300u) << "language 2";
    ASSERT_EQ(calls(0x000CB0B0), 1u);
    EXPECT_EQ(f(0x000CB0B0).calls[0].args, (std::vector<uint32_t>{0x500, 0x004263D0}));
    // Views: the two front-end views, then the picture view of type 700.
    ASSERT_EQ(calls(0x000CAE90), 3u);
    EXPECT_EQ(f(0x000CAE90).calls[0].ecx, 0x0049F4C0u);
    EXPECT_EQ(f(0x000CAE90).calls[1].ecx, 0x0049FBE0u);
    EXPECT_EQ(f(0x000CAE90).calls[2].ecx, 0x004263D0u);
    EXPECT_EQ(f(0x000CA6D0).calls[0].args, (std::vector<uint32_t>{0x0049FBE0, 8}));
    // Room objects: 1050 by slot 0x14, 1100 by 0x18, 1200 a picture + 4, 1250 by 0x1C; 1150 nothing.
    ASSERT_EQ(calls(0x000CAD90), 4u);
    std::vector<uint32_t> types, indexes;
    for (const FakeCall& c : f(0x000CAD90).calls) {
        types.push_back(c.arg(0));
        indexes.push_back(c.arg(1));
        EXPECT_EQ(c.ecx, 0x0049F470u);
        // For the picture object this address is already 4 past what the maker returned, so its
        // index ends up at +8 of the picture.
        EXPECT_EQ(rd32(c.arg(2) + 4), c.arg(1)) << "the object's +4 holds the index";
    }
    EXPECT_EQ(types, (std::vector<uint32_t>{1050, 1100, 1200, 1250}));
    EXPECT_EQ(indexes, (std::vector<uint32_t>{8, 9, 11, 12}));
    EXPECT_EQ(f(0x000CAD90).calls[2].arg(2), 0x00E20540u + 4);
    // The last call is the one to check, as loading the entry of type 352 used the same maker
    // earlier.
    EXPECT_EQ(make_picture->calls.back().args, (std::vector<uint32_t>{0x540, 11, 0}));
    EXPECT_EQ(make_a->calls.size(), 1u);
    EXPECT_EQ(make_b->calls.size(), 1u);
    EXPECT_EQ(make_c->calls.size(), 1u);
    EXPECT_EQ(calls(0x000CB7E0), 1u);
    // Only the current hero's model shows; the preview restarts.
    ASSERT_EQ(calls(0x000CA430), 4u);
    // Models are numbered from 0 and heroes from 1, so hero 2 shows model 1 and the other three
    // are turned off.
    for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(f(0x000CA430).calls[i].args, (std::vector<uint32_t>{i, i == 1 ? 1u : 0u}));
    EXPECT_EQ(calls(0x000CAB50), 1u);
    EXPECT_EQ(f(0x000C3420).calls[0].arg(0), 1u);
    // A front-end visit starts neither of the shop's two sounds.
    EXPECT_EQ(calls(0x000C36B0), 0u);
    EXPECT_EQ(rd32(el(14) + E::kTextPointer), text_of(7));
    EXPECT_EQ(rd32(el(11) + E::kPicture), rd32(ShopPictures::at(37)));
    EXPECT_EQ(rd8(el(10) + E::kShown), 0u);
    EXPECT_EQ(rd8(el(19) + E::kShown), 0u);
}

TEST_F(ShopEnter, StateAfterEnter) {
    // Gives tab 2 two upgrades, which is why the first list must hold 2 items once enter has
    // chosen that tab.
    plant_tab(2, 2, {Upgrade{1}, Upgrade{2}});
    plant_upgrade(record(2, 1, 0), Upgrade{40});
    points = 777;
    // Leaves every one of these words stale, so the zeros expected below can come only from enter.
    wr32(kShop + U::kDialogMode, 3);
    wr32(kShop + U::kPurchaseSound, 9);
    wr8(kShop + U::kListFocus, 1);
    wr32(kShop + U::kButtonFocus, 2);
    wr32(kShop + U::kPreviewStep, 5);
    wr8(kShop + U::kOverlayShown, 1);
    enter(1);
    EXPECT_EQ(rd32(kShop + U::kDialogMode), 0u);
    EXPECT_EQ(rd32(kShop + U::kShownPoints), 777u);
    EXPECT_EQ(rd32(kShop + U::kPurchaseSound), 0u);
    EXPECT_EQ(rd8(kShop + U::kListFocus), 0u);
    EXPECT_EQ(rd32(kShop + U::kButtonFocus), 0u);
    EXPECT_EQ(rd32(kShop + U::kPreviewStep), 0u);
    EXPECT_EQ(rd8(kShop + U::kOverlayShown), 0u);
    EXPECT_EQ(rd32(kShop + U::kTab), 2u) << "level 3 seen 3";
    EXPECT_EQ(list_count(list_a()), 2u);
    EXPECT_EQ(rdf(kShop + U::kFade + ScreenFade::kSpeed), kFadeSpeed);
    // The fade begins at amount 0 in state 1, with its speed already set.
    EXPECT_EQ(rd32(kShop + U::kFade + ScreenFade::kState), 1u);
    EXPECT_EQ(rdf(kShop + U::kFade + ScreenFade::kAmount), 0.0f);
    EXPECT_EQ(rd8(kShop + U::kFade + ScreenFade::kRed), 0u);
    EXPECT_EQ(calls(0x000E32A0), 1u);
    EXPECT_EQ(f(0x000D2630).calls[0].arg(0), 2u);
    // Lists: item 0 selected and their word cleared before the fill.
    ASSERT_EQ(calls(0x000D0570), 2u);
    EXPECT_EQ(f(0x000D0570).calls[0].ecx, list_a());
    EXPECT_EQ(f(0x000D0570).calls[1].ecx, list_b());
    EXPECT_EQ(f(0x000D06F0).calls[0].arg(0), 0u);
}

TEST_F(ShopEnter, ShopAgainKeepsWhatItHas) {
    entries = {{350, 3, 0x100}};
    // Level 3 with 3 seen would select tab 2, so a 3 that survives proves the choice was skipped.
    wr32(kShop + U::kTab, 3);
    wr32(el(2) + E::kPicture, 0x99);
    // Only the second of the two sound handles is planted here; it has to be stopped and then
    // zeroed.
    wr32(0x004263C0, 0x88);
    enter(7);
    EXPECT_EQ(f(0x000C9240).calls[0].arg(0), 1u);
    EXPECT_EQ(rd32(kShop + U::kFromPlay), 0u);
    EXPECT_EQ(calls(0x000D3C00), 0u);
    EXPECT_EQ(calls(0x000D3A10), 0u);
    EXPECT_EQ(rd32(ShopPictures::at(3)), 0xCAFE0003u) << "not reloaded";
    EXPECT_EQ(rd32(el(2) + E::kPicture), 0x99u) << "elements kept";
    EXPECT_EQ(rd32(kShop + U::kTab), 3u);
    // Some steps run even though nothing is reloaded: the preview restarts, and the four models
    // are shown or hidden again.
    EXPECT_EQ(calls(0x000CAB50), 1u);
    EXPECT_EQ(calls(0x000CA430), 4u);
    EXPECT_EQ(f(0x000C36E0).calls[0].arg(0), 0x88u);
    EXPECT_EQ(rd32(0x004263C0), 0u);
    EXPECT_EQ(f(0x000C3420).calls[0].arg(0), 1u);
    EXPECT_EQ(calls(0x000E7940), 1u);
}

// Each enter from play first zeroes slots 0 to 56 and then fills them in entry order, so for a
// repeated index the later entry stays: slot 9 ends with 0x20, not 0x10. Indices 57 and 60 are out
// of range and keep their markers, 0xCAFE0039 and 0xCAFE003C.
TEST_F(ShopEnter, PictureTable) {
    struct Case {
        std::vector<TableEntry> entries;
        std::vector<std::pair<uint32_t, uint32_t>> want;  // index, word
    } cases[] = {
        {{}, {{0, 0}, {30, 0}, {56, 0}}},
        {{{350, 9, 0x10}, {350, 9, 0x20}}, {{9, 0x00E20020}}},             // the later one wins
        {{{350, 56, 0x30}}, {{56, 0x00E20030}, {57, 0xCAFE0039}}},
        {{{350, 57, 0x40}, {350, 60, 0x50}}, {{57, 0xCAFE0039}, {60, 0xCAFE003C}}},  // beyond: skipped
    };
    for (const Case& c : cases) {
        // Needed for each case, since the enter before it has overwritten the markers.
        for (uint32_t k = 0; k < 64; k++) wr32(ShopPictures::at(k), 0xCAFE0000 + k);
        entries = c.entries;
        enter(6);
        for (auto [k, word] : c.want) EXPECT_EQ(rd32(ShopPictures::at(k)), word) << k;
        // Slots 9 and 56 are left out because some cases fill them.
        for (uint32_t k = 0; k < 57; k++)
            if (k != 9 && k != 56) {
                EXPECT_EQ(rd32(ShopPictures::at(k)), 0u) << k;
            }
    }
}

TEST_F(ShopEnter, AnIndexBeyondTheTableIsLogged) {
    entries = {{350, 60, 0x50}};
    // Both streams are captured and joined, so the test does not depend on which one the message
    // goes to.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    enter(6);
    const std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("[SHOP] picture index 60 out of range"), std::string::npos) << out;
    // The index is checked before the picture is made, so nothing is created that no slot would
    // hold.
    EXPECT_EQ(make_picture->calls.size(), 0u);
}

TEST_F(ShopEnter, HeroFourHidesTheBadgeAndElement16) {
    for (int32_t h : {1, 3, 4}) {
        hero = h;
        level = 2;
        enter(2);
        // Hero 4 is the exception; heroes 1 and 3 stand for those that show both elements.
        const uint8_t shown = h == 4 ? 0 : 1;
        EXPECT_EQ(rd8(el(2) + E::kShown), shown) << h;
        EXPECT_EQ(rd8(el(16) + E::kShown), shown) << h;
        EXPECT_EQ(rd32(el(2) + E::kPicture), rd32(ShopPictures::at(8)));
        EXPECT_EQ(rd32(el(4) + E::kTextPointer), text_of(2));
        EXPECT_EQ(rd32(el(13) + E::kColour), 0xFF678192u);
        EXPECT_EQ(rd32(el(14) + E::kColour), 0xFF678192u);
    }
    // Hero ids outside 1 to 4 load no package.
    f(0x000D3C00).calls.clear();
    // Tries one id above the range on a front-end visit and one below it on a play visit, as the
    // two use different tables.
    hero = 5;
    enter(2);
    hero = 0;
    enter(6);
    EXPECT_EQ(calls(0x000D3C00), 0u);
}

}  // namespace
