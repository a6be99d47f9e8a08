// The upgrade shop's object (constructor, init, leave, draw, tab marker)
// and its catalogue: the three tests and the two item lists.
#include <gtest/gtest.h>

#include "shop_bench.h"


namespace VAVODO_TEST_FILE {
using namespace text_test;

using U = UpgradeShopScreen;

// Cases on the shop object itself. Guest entries are called by address with the object in ecx and
// judged by the words they leave in guest memory and the calls the fakes recorded.
class ShopObject : public ShopBench {};

TEST_F(ShopObject, ConstructorStampsTheShopAndResetsItsLists) {
    const uint32_t shop = heap(U::kBytes);
    const uint32_t head = rd32(g_fs_base);
    // The test counts exactly four resets and reads them by position (list A, list B, dialog list,
    // overlay menu), so calls recorded earlier have to go first.
    f(0x000D0450).calls.clear();
    EXPECT_EQ(GuestCall(0x0006E540).ecx(shop).result(Result::Eax).run().eax, shop);
    EXPECT_EQ(rd32(shop), U::kVtable);
    EXPECT_EQ(rd32(shop + 4), 0u);
    const auto& resets = f(0x000D0450).calls;
    ASSERT_EQ(resets.size(), 4u);
    const uint32_t lists[] = {U::kListA, U::kListB, U::kDialogList, U::kOverlayMenu};
    for (size_t i = 0; i < 4; i++) EXPECT_EQ(resets[i].ecx, shop + lists[i]) << i;
    EXPECT_EQ(rd32(g_fs_base), head) << "the exception frame is unregistered";
}

TEST_F(ShopObject, InitCopiesTheTemplateAndCoversTheFade) {
    // Each template word holds its own offset, so a misplaced copy shows. The last word checked is
    // at 28 x 220 + 216 = 6376, the end of the 6380 bytes filled here.
    for (uint32_t i = 0; i < 29 * 220; i += 4) wr32(ShopElements::kTemplate + i, 0xA0000000 + i);
    wr32(kShop + U::kFade, 3);
    call(0x0006DF60);
    EXPECT_EQ(rd32(el(0)), 0xA0000000u);
    EXPECT_EQ(rd32(el(28) + 216), 0xA0000000u + 28 * 220 + 216);
    EXPECT_EQ(rd32(el(28) + 220), 0u) << "29 records only";
    EXPECT_EQ(rd32(kShop + U::kFade), 0u);
}

TEST_F(ShopObject, LeaveStopsTheMusicThatRuns) {
    struct Case {
        uint32_t left, right;
    } cases[] = {{0, 0x77}, {0x66, 0}, {0x66, 0x77}, {0, 0}};
    // Both handle words follow one rule: a nonzero one is passed to 0x000C36E0, left before right,
    // and a zero one is skipped. With 0 and 0x77 the stopped list is just 0x77.
    for (const Case& c : cases) {
        f(0x000C36E0).calls.clear();
        f(0x000E7340).calls.clear();
        wr32(0x004263BC, c.left);
        wr32(0x004263C0, c.right);
        call(0x0006E100);
        std::vector<uint32_t> stopped;
        for (const FakeCall& s : f(0x000C36E0).calls) stopped.push_back(s.arg(0));
        std::vector<uint32_t> want;
        if (c.left) want.push_back(c.left);
        if (c.right) want.push_back(c.right);
        EXPECT_EQ(stopped, want);
        EXPECT_EQ(rd32(0x004263BC), 0u);
        EXPECT_EQ(rd32(0x004263C0), 0u);
        ASSERT_EQ(f(0x000E7340).calls.size(), 1u);
        EXPECT_EQ(f(0x000E7340).calls[0].arg(0), 1u);
    }
}

TEST_F(ShopObject, DrawByVisitOverlayAndDialog) {
    // The two room calls follow from_play. The dialog list count is a sum, one for a shown overlay
    // and one for mode 1 or 4, so overlay 1 with mode 4 gives 2; modes 5 and 0xFFFFFFFF add
    // nothing.
    struct Case {
        uint32_t from_play, overlay, mode;
        size_t room, dialog_lists;
    } cases[] = {
        {0, 0, 0, 1, 0}, {1, 0, 0, 0, 0}, {0, 1, 0, 1, 1}, {0, 0, 1, 1, 1},
        {0, 0, 4, 1, 1}, {0, 0, 5, 1, 0}, {0, 1, 4, 1, 2}, {0, 0, 0xFFFFFFFF, 1, 0},
    };
    for (const Case& c : cases) {
        for (auto& fk : fakes) fk->calls.clear();
        wr32(kShop + U::kFromPlay, c.from_play);
        wr8(kShop + U::kOverlayShown, static_cast<uint8_t>(c.overlay));
        wr32(kShop + U::kDialogMode, c.mode);
        call(0x0006E1E0);
        ASSERT_EQ(calls(0x000C8940), 29u);
        for (uint32_t n = 0; n < 29; n++) EXPECT_EQ(f(0x000C8940).calls[n].ecx, el(n));
        EXPECT_EQ(calls(0x000CA930), c.room);
        EXPECT_EQ(calls(0x000CB490), c.room);
        ASSERT_EQ(calls(0x000D0700), 2u);
        EXPECT_EQ(f(0x000D0700).calls[0].ecx, list_a());
        EXPECT_EQ(f(0x000D0700).calls[0].args, (std::vector<uint32_t>{163, 157}));
        EXPECT_EQ(f(0x000D0700).calls[1].ecx, list_b());
        EXPECT_EQ(f(0x000D0700).calls[1].args, (std::vector<uint32_t>{393, 157}));
        EXPECT_EQ(calls(0x000C9B60), c.dialog_lists) << c.overlay << " " << c.mode;
    }
}

TEST_F(ShopObject, DrawStepsTheRoomByTheSmallerStep) {
    // The room advances by the frame time or kLargestRoomStep, whichever is smaller: 0.03125
    // passes unchanged, while 0.5 is cut, so one long frame can't make the room jump.
    struct Case {
        float frame, step;
    } cases[] = {
        {0.03125f, 0.03125f},
        {kLargestRoomStep, kLargestRoomStep},
        {0.5f, kLargestRoomStep},
    };
    ImagePlanter().f32(0x004B8BA0, 0.0175f);
    for (const Case& c : cases) {
        f(0x000CA930).calls.clear();
        f(0x000CB490).calls.clear();
        wrf(0x004B8B98, c.frame);
        call(0x0006E1E0);
        ASSERT_EQ(calls(0x000CA930), 1u);
        const FakeCall& room = f(0x000CA930).calls[0];
        EXPECT_EQ(room.ecx, 0x0049F440u);
        // The product is formed in double and rounded to float once. The comparison is on bits, so
        // a different rounding would fail it.
        EXPECT_EQ(room.arg(0), vavodo_bits(static_cast<float>(static_cast<double>(c.step) * kRoomStepScale)));
        EXPECT_EQ(room.arg(1), 2u);
        EXPECT_EQ(f(0x000CB490).calls[0].ecx, 0x004A02F8u);
        EXPECT_EQ(f(0x000CB490).calls[0].arg(0), vavodo_bits(0.0175f));
    }
}

TEST_F(ShopObject, TabMarkerFollowsTheTable) {
    // kMarkerOrder says which entry of kMarkerX the permuted table gives a tab, so code that
    // assumed the natural order would fail. The 7 planted in x must be overwritten.
    for (uint32_t tab = 0; tab < 5; tab++) {
        wr32(kShop + U::kTab, tab);
        wr32(el(10) + MenuElement::kX, 7);
        call(0x0006E490);
        EXPECT_EQ(rd8(el(10) + MenuElement::kShown), 1u);
        EXPECT_EQ(rd32(el(10) + MenuElement::kX), kMarkerX[kMarkerOrder[tab]]) << tab;
    }
    // The worked case on the natural table: tab 3 at 328.
    ImagePlanter().u32(0x0006E520 + 12, 0x0006E4EB);
    wr32(kShop + U::kTab, 3);
    call(0x0006E490);
    EXPECT_EQ(rd32(el(10) + MenuElement::kX), 328u);
    // A tab past the table keeps x.
    wr32(kShop + U::kTab, 5);
    wr32(el(10) + MenuElement::kX, 7);
    call(0x0006E490);
    EXPECT_EQ(rd32(el(10) + MenuElement::kX), 7u);
    // A list or button focus hides the marker.
    struct Case {
        uint8_t list;
        uint32_t button;
    } hidden[] = {{1, 0}, {0, 1}, {0, 2}, {1, 2}};
    // List focus or either button value is enough to hide the marker. kShown is set to 1 again
    // before the call, or the previous case's 0 would satisfy the check.
    for (const Case& c : hidden) {
        wr8(kShop + U::kListFocus, c.list);
        wr32(kShop + U::kButtonFocus, c.button);
        wr8(el(10) + MenuElement::kShown, 1);
        call(0x0006E490);
        EXPECT_EQ(rd8(el(10) + MenuElement::kShown), 0u);
    }
}

// The table in the image is followed as it stands. Offset 8 is the four-byte word for tab 2, and
// an address outside the method's own cases is called like a function.
TEST_F(ShopObject, TabMarkerCallsAForeignTableWord) {
    FakeFn foreign(0x00123450, 0);
    ImagePlanter().u32(0x0006E520 + 8, 0x00123450);
    wr32(kShop + U::kTab, 2);
    call(0x0006E490);
    EXPECT_EQ(foreign.calls.size(), 1u);
}

// Cases on the upgrade records, found by hero base, tab and item. record() takes a hero id, while
// UpgradeRecord::at takes the base itself, for tests where the base is the point.
class ShopCatalogue : public ShopBench {};

TEST_F(ShopCatalogue, OwnedAskTheHerosRecordThroughThePermutedTable) {
    // The heroes' records get different ids, 18 to 21, and owned holds pairs of id and hero. For
    // hero 2 that is {19, 2}, so reading hero 1's record would ask for 18 and answer 0.
    for (int32_t h = 1; h <= 4; h++) {
        hero = h;
        wr32(kShop + U::kTab, 2);
        plant_upgrade(record(h, 2, 3), Upgrade{17 + h});
        owned = {{17 + h, h}};
        EXPECT_EQ(call_item(0x0006E410, 3, Result::Eax), 1u) << h;
        owned.clear();
        EXPECT_EQ(call_item(0x0006E410, 3, Result::Eax), 0u) << h;
    }
    // Hero ids outside 1 to 4 use base 0 without reading the table.
    for (int32_t h : {0, 5, -1}) {
        hero = h;
        // Base 0 selects the record, but the ownership question still carries the hero id as
        // given: for -1 the matching pair is {33, -1}.
        plant_upgrade(UpgradeRecord::at(0, 2, 3), Upgrade{33});
        owned = {{33, h}};
        EXPECT_EQ(call_item(0x0006E410, 3, Result::Eax), 1u) << h;
    }
}

TEST_F(ShopCatalogue, AForeignHeroTableWordIsCalledAndGivesBaseZero) {
    FakeFn foreign(0x00123460, 0);
    ImagePlanter().u32(0x0006E474, 0x00123460);  // hero 1's entry (base 15 otherwise)
    hero = 1;
    wr32(kShop + U::kTab, 1);
    // The same tab and item hold id 19 at base 0 and id 18 at base 15. With 19 alone owned, an
    // answer of 1 shows that base 0 was read.
    plant_upgrade(UpgradeRecord::at(0, 1, 4), Upgrade{19});
    plant_upgrade(UpgradeRecord::at(15, 1, 4), Upgrade{18});
    owned = {{19, 1}};
    EXPECT_EQ(call_item(0x0006E410, 4, Result::Eax), 1u);
    EXPECT_EQ(foreign.calls.size(), 1u);
}

TEST_F(ShopCatalogue, AvailableNeedsBothPrerequisitesAndTheLevel) {
    // needs1 and needs2 are upgrade ids, -1 for none. The conditions must hold together: with ids
    // 5 and 6 both owned, level 9 still fails against a minimum of 10.
    struct Case {
        int32_t needs1, needs2;
        uint32_t min_level;
        int32_t level;
        bool owned1, owned2;
        uint8_t answer;
    } cases[] = {
        {-1, -1, 0, 0, false, false, 1},           // nothing needed, any level
        {-1, -1, 0, -5, false, false, 1},          // level compared unsigned
        {-1, -1, 4, 3, false, false, 0},           // one level short
        {-1, -1, 4, 4, false, false, 1},           // exactly the level
        {-1, -1, 0xFFFFFFFF, 0x7FFFFFFF, false, false, 0},  // never reached
        {-1, -1, 6, -1, false, false, 1},          // -1 is the largest unsigned level
        {5, -1, 0, 9, false, false, 0},
        {5, -1, 0, 9, true, false, 1},
        {-1, 6, 0, 9, false, false, 0},
        {-1, 6, 0, 9, false, true, 1},
        {5, 6, 0, 9, true, false, 0},
        {5, 6, 0, 9, true, true, 1},
        {5, 6, 10, 9, true, true, 0},
    };
    hero = 3;
    wr32(kShop + U::kTab, 1);
    for (const Case& c : cases) {
        Upgrade u{12};
        u.needs1 = c.needs1, u.needs2 = c.needs2, u.min_level = c.min_level;
        plant_upgrade(record(3, 1, 4), u);
        level = c.level;
        owned.clear();
        if (c.owned1) owned.insert({5, 3});
        if (c.owned2) owned.insert({6, 3});
        EXPECT_EQ(call_item(0x0006E350, 4, Result::Al) & 0xFF, c.answer)
            << c.needs1 << " " << c.needs2 << " " << c.min_level << " " << c.level;
    }
}

TEST_F(ShopCatalogue, AffordableComparesSigned) {
    // The rule is points >= cost with signs kept. The negative rows tell it from an unsigned test,
    // where a cost of -10 would become 4294967286 and refuse 0 points.
    struct Case {
        int32_t cost, points;
        uint8_t answer;
    } cases[] = {
        {500, 500, 1}, {500, 499, 0}, {500, 501, 1}, {-10, 0, 1}, {-10, 7, 1}, {0, 0, 1}, {0, -1, 0}, {1, -1, 0},
    };
    hero = 1;
    wr32(kShop + U::kTab, 0);
    for (const Case& c : cases) {
        Upgrade u{3};
        u.cost = c.cost;
        plant_upgrade(record(1, 0, 9), u);
        points = c.points;
        EXPECT_EQ(call_item(0x0006E2D0, 9, Result::Al) & 0xFF, c.answer) << c.cost << " " << c.points;
    }
}

TEST_F(ShopCatalogue, ListsNamesCostsAndColours) {
    hero = 4;
    level = 2;
    wr32(kShop + U::kTab, 3);
    // The cost column shows text 207 for a cost of 0 or an owned upgrade, otherwise the number
    // plus text 5, even when locked. Owned records are coloured 0xFFD2D2D2, available ones
    // 0xFF427B64, and the one whose minimum of 3 exceeds level 2 gets 0x4CD2D2D2.
    Upgrade free_one{1};
    free_one.cost = 0, free_one.name = 401;
    Upgrade owned_one{2};
    owned_one.cost = 250, owned_one.name = 402;
    Upgrade open_one{3};
    open_one.cost = 75, open_one.name = 403;
    Upgrade locked{4};
    locked.cost = 1200, locked.name = 404, locked.min_level = 3;
    Upgrade free_owned{5};
    free_owned.cost = 0, free_owned.name = 405;
    plant_tab(4, 3, {free_one, owned_one, open_one, locked, free_owned});
    owned = {{2, 4}, {5, 4}};
    set_text(5, u"p");
    call(0x0006EF90);
    ASSERT_EQ(list_count(list_a()), 5u);
    ASSERT_EQ(list_count(list_b()), 5u);
    for (uint32_t i = 0; i < 5; i++) EXPECT_EQ(list_item(list_a(), i), text_of(401 + i));
    EXPECT_EQ(list_item(list_b(), 0), text_of(207));
    EXPECT_EQ(list_item(list_b(), 1), text_of(207));
    // The cost text is written into the record itself and list B holds its address, so overwriting
    // the record would change the list's text.
    EXPECT_EQ(list_item(list_b(), 2), record(4, 3, 2) + UpgradeRecord::kCostText);
    EXPECT_EQ(wtext(record(4, 3, 2) + UpgradeRecord::kCostText), u"75p");
    EXPECT_EQ(wtext(list_item(list_b(), 3)), u"1200p");
    EXPECT_EQ(list_item(list_b(), 4), text_of(207));
    const uint32_t colours[] = {0xFF427B64, 0xFFD2D2D2, 0xFF427B64, 0x4CD2D2D2, 0xFFD2D2D2};
    for (uint32_t i = 0; i < 5; i++) {
        EXPECT_EQ(list_value(list_a(), i), colours[i]) << i;
        EXPECT_EQ(list_value(list_b(), i), colours[i]) << i;
    }
    for (uint32_t l : {list_a(), list_b()}) {
        EXPECT_EQ(rd8(l + MenuList::kWrap), 0u);
        EXPECT_EQ(rd32(l + MenuList::kRows), 6u);
    }
}

TEST_F(ShopCatalogue, AnEmptyTabLeavesEmptyLists) {
    hero = 2;
    wr32(kShop + U::kTab, 0);
    plant_tab(2, 0, {});
    // A stale count of 3 must drop to 0 although no item is added. Wrap and rows are still set for
    // an empty tab.
    wr32(list_a() + MenuList::kCount, 3);
    call(0x0006EF90);
    EXPECT_EQ(list_count(list_a()), 0u);
    EXPECT_EQ(list_count(list_b()), 0u);
    for (uint32_t l : {list_a(), list_b()}) {
        EXPECT_EQ(rd8(l + MenuList::kWrap), 0u);
        EXPECT_EQ(rd32(l + MenuList::kRows), 6u);
    }
}

TEST_F(ShopCatalogue, ACategoryWithoutItsEndMarkBuildsTenItems) {
    hero = 1;
    wr32(kShop + U::kTab, 4);
    std::vector<Upgrade> ten;
    for (int32_t k = 0; k < 10; k++) ten.push_back(Upgrade{k});
    plant_tab(1, 4, ten);
    // An ordinary id, 11, follows the tenth record instead of an end mark, so the limit of ten has
    // to stop the build. Otherwise the next category's upgrades would appear in this tab.
    plant_upgrade(record(1, 4, 10), Upgrade{11});  // the next category's first record
    call(0x0006EF90);
    EXPECT_EQ(list_count(list_a()), 10u);
    EXPECT_EQ(list_count(list_b()), 10u);
    // Nine records and the mark: nine.
    plant_upgrade(record(1, 4, 9), Upgrade{UpgradeRecord::kEndMark});
    call(0x0006EF90);
    EXPECT_EQ(list_count(list_a()), 9u);
}

TEST_F(ShopCatalogue, TheCostTextIsCutToItsField) {
    hero = 2;
    wr32(kShop + U::kTab, 1);
    // The field is 16 bytes, so seven units fit beside the terminator. The cut applies to the
    // joined text: 1234 with the long suffix keeps "1234 po", and 12345678 loses a digit before
    // any suffix.
    struct Case {
        int32_t cost;
        std::u16string suffix, text;
    } cases[] = {
        {1234, u" points!....", u"1234 po"},  // a 12-unit suffix
        {1234, u" pts", u"1234 pt"},
        {123, u" pts", u"123 pts"},           // exactly seven units
        {12345678, u"p", u"1234567"},          // the digits alone too long
        {9, u"", u"9"},
    };
    for (const Case& c : cases) {
        Upgrade u{7};
        u.cost = c.cost;
        plant_tab(2, 1, {u});
        const uint32_t text = record(2, 1, 0) + UpgradeRecord::kCostText;
        set_text(5, c.suffix);
        call(0x0006EF90);
        EXPECT_EQ(wtext(text), c.text);
        // The words after the field are the next record's: its id (the end
        // mark) and first prerequisite stay.
        EXPECT_EQ(rd32(text + 16), 40u);
        EXPECT_EQ(rd32(text + 20), 0xFFFFFFFFu);
    }
}

}  // namespace
