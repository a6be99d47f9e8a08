// The menu list: construction and clearing, append and its bound, the
// selection rules of select, next and previous (wrap, scroll, disabled
// items), the setters, and the draw's rows, colours and cursor.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "guest/app/menu_list.h"
#include "menu_draw_fakes.h"
#include "runtime/vavodo.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;
using app::MenuList;
using app_test::fmt;

namespace VAVODO_TEST_FILE {

// Runs the guest's menu list code by address against one list record in guest memory and checks
// the fields it leaves behind. SetUp allocates the record and runs the constructor, so tests start
// from a constructed list. Most then overwrite the fields directly with fill, which puts the list
// in states that would take many calls to reach, make one guest call, and read the record back.
// The draw test compares a log of the drawing calls instead. Tables of cases share one record, so
// fill has to run before each case.
class MenuLists : public GuestCodeTest {
protected:
    // Guest address of the record, not a host pointer, so fields are reached with the rd and wr
    // helpers plus a MenuList offset.
    uint32_t list_ = 0;
    void SetUp() override {
        GuestCodeTest::SetUp();
        // The 16 spare bytes hold the guard word that ConstructAndClear places directly after the
        // record.
        list_ = heap(MenuList::kBytes + 16);
        GuestCall(0x000D0450).ecx(list_).pops(0).result(Result::Eax).run();
    }
    // Sets count, window, selection and enabled bytes without running any list code, so impossible
    // states such as a selection of 3 in an empty list can be built. Colours, font, cursor and
    // highlight are not touched: a test that depends on them must set them itself or rely on the
    // constructor's values.
    void fill(uint32_t count, uint32_t rows, uint32_t selected, uint32_t first, uint64_t disabled) {
        wr32(list_ + MenuList::kCount, count);
        wr32(list_ + MenuList::kVisibleRows, rows);
        wr32(list_ + MenuList::kSelected, selected);
        wr32(list_ + MenuList::kFirstVisible, first);
        // All 48 slots are filled whatever the count, so code that strays past the count finds
        // plausible items. Item i gets the address 0x2100000 + 0x100 * i, by which the draw test
        // recognises its row.
        for (uint32_t i = 0; i < 48; i++) {
            wr32(list_ + 4 * i, 0x2100000 + 0x100 * i);
            // The mask is inverted on the way in: a set bit means disabled and stores 0. With
            // 0x18, items 3 and 4 get 0 and the others 1.
            wr8(list_ + MenuList::kEnabled + i, (disabled >> i) & 1 ? 0 : 1);
        }
    }
    // Returns 1 when the item was taken and 0 when the list was full. The guest answers in AL
    // only, so the upper bits of eax are masked off.
    uint32_t append(uint32_t text) {
        return GuestCall(0x000D0510).ecx(list_).args({text}).pops(4).result(Result::Al).run().eax & 0xFF;
    }
};

TEST_F(MenuLists, ConstructAndClear) {
    // Construction already ran in SetUp on a zeroed record; the bytes past it stay.
    wr32(list_ + MenuList::kBytes, 0x5A5A5A5A);
    // The constructor hands back the object's own address in eax, which callers may use.
    const uint32_t eax = GuestCall(0x000D0450).ecx(list_).pops(0).result(Result::Eax).run().eax;
    EXPECT_EQ(eax, list_);
    // Slots 0 and 47 are the two ends of the arrays; a loop that stops one short would miss slot
    // 47.
    for (uint32_t i : {0u, 47u}) {
        EXPECT_EQ(rd32(list_ + 4 * i), 0u);
        EXPECT_EQ(rd8(list_ + MenuList::kEnabled + i), 1u);
        EXPECT_EQ(rd32(list_ + MenuList::kColours + 4 * i), 0xFFFFFFFFu);
    }
    EXPECT_EQ(rd8(list_ + MenuList::kCursorShown), 1u);
    EXPECT_EQ(rd8(list_ + MenuList::kHighlight), 0u);
    EXPECT_EQ(rd32(list_ + MenuList::kVisibleRows), 5u);
    EXPECT_EQ(rd32(list_ + MenuList::kFont), 1u);
    EXPECT_EQ(rd32(list_ + MenuList::kBytes), 0x5A5A5A5Au);

    // Gives the fields values that differ from the cleared ones, so the checks below can tell a
    // reset from a field left alone. Mask 0x6 disables items 1 and 2, and item 2 is the one read
    // back.
    fill(9, 7, 4, 2, 0x6);
    wr32(list_ + MenuList::kColours + 4 * 47, 0x11223344);
    wr8(list_ + MenuList::kCursorShown, 0);
    wr8(list_ + MenuList::kHighlight, 1);
    wr32(list_ + MenuList::kFont, 2);
    GuestCall(0x000D04B0).ecx(list_).pops(0).result(Result::None).run();
    EXPECT_EQ(rd32(list_ + MenuList::kCount), 0u);
    EXPECT_EQ(rd32(list_ + MenuList::kSelected), 0u);
    EXPECT_EQ(rd32(list_ + MenuList::kFirstVisible), 0u);
    EXPECT_EQ(rd32(list_ + MenuList::kVisibleRows), 5u);
    EXPECT_EQ(rd32(list_ + 4 * 47), 0u);
    EXPECT_EQ(rd8(list_ + MenuList::kEnabled + 2), 1u);
    EXPECT_EQ(rd32(list_ + MenuList::kColours + 4 * 47), 0xFFFFFFFFu);
    // Clear keeps cursor, highlight and font, unlike the constructor, which sets them. A caller
    // that refills a list therefore keeps its look, and one that wants defaults must set them
    // again.
    EXPECT_EQ(rd8(list_ + MenuList::kCursorShown), 0u);
    EXPECT_EQ(rd8(list_ + MenuList::kHighlight), 1u);
    EXPECT_EQ(rd32(list_ + MenuList::kFont), 2u);
}

TEST_F(MenuLists, AppendUpToFortyEight) {
    // Leaves exactly one free slot, so the next two appends fall on either side of the bound.
    for (uint32_t i = 0; i < 47; i++) ASSERT_EQ(append(0x2200000 + 2 * i), 1u);
    // A non-zero selection and scroll show that a successful append puts both back to 0, not just
    // that they started there.
    wr32(list_ + MenuList::kSelected, 30);
    wr32(list_ + MenuList::kFirstVisible, 28);
    // Dirties the free slot's enabled byte and colour: append has to initialise both itself and
    // may not count on an earlier clear.
    wr8(list_ + MenuList::kEnabled + 47, 0);
    wr32(list_ + MenuList::kColours + 4 * 47, 5);
    EXPECT_EQ(append(0x2300000), 1u);  // the 48th
    EXPECT_EQ(rd32(list_ + 4 * 47), 0x2300000u);
    EXPECT_EQ(rd8(list_ + MenuList::kEnabled + 47), 1u);
    EXPECT_EQ(rd32(list_ + MenuList::kColours + 4 * 47), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(list_ + MenuList::kSelected), 0u);
    EXPECT_EQ(rd32(list_ + MenuList::kFirstVisible), 0u);
    // A refused append must leave the selection alone, so it is moved off 0 first; otherwise a
    // reset would go unnoticed.
    wr32(list_ + MenuList::kSelected, 7);
    EXPECT_EQ(append(0x2400000), 0u);  // the 49th
    EXPECT_EQ(rd32(list_ + MenuList::kCount), 48u);
    EXPECT_EQ(rd32(list_ + MenuList::kSelected), 7u);
    EXPECT_EQ(rd32(list_ + MenuList::kFont), 1u);  // nothing past the items written
}

enum class Nav { Next, Prev, Select };

// One call and the state expected after it. The eax column depends on op: for Next and Prev it is
// the resulting selection, for Select it is 1 for accepted or 0 for refused. The n column is
// passed only for Select.
struct NavCase {
    const char* name;
    uint32_t count, rows, selected, first;
    uint64_t disabled;  // bit i: item i disabled
    Nav op;
    uint32_t n;         // select's index
    uint32_t eax, want_selected, want_first;
};

// Next and previous wrap only while the count fits the rows: 5 in 5 goes from 4 to 0, but 6 in 5
// stays on 5. Disabled items are stepped over, yet the walk ends at the list's end even if that
// item is disabled: with all four disabled, next from 0 gives 3.
TEST_F(MenuLists, SelectionRules) {
    // Next scrolls just enough to keep the selection on the bottom row: landing on 5 with 5 rows
    // gives first 5 - 5 + 1 = 1. Select differs: an index below the row count puts first at 0, and
    // the other accepted cases match the smaller of index and count - rows. Select 6 of 8 in 5
    // gives min(6, 3) = 3, and select 2 of 20 in 2 gives min(2, 18) = 2.
    const NavCase cases[] = {
        {"7 in 5: next from the last stays", 7, 5, 6, 2, 0, Nav::Next, 0, 6, 6, 2},
        {"7 in 5: previous from 0 stays", 7, 5, 0, 0, 0, Nav::Prev, 0, 0, 0, 0},
        {"3 in 5: next from the last wraps", 3, 5, 2, 0, 0, Nav::Next, 0, 0, 0, 0},
        {"3 in 5: previous from 0 wraps", 3, 5, 0, 0, 0, Nav::Prev, 0, 2, 2, 0},
        {"5 in 5 wraps (count = rows)", 5, 5, 4, 0, 0, Nav::Next, 0, 0, 0, 0},
        {"5 in 5 wraps back", 5, 5, 0, 0, 0, Nav::Prev, 0, 4, 4, 0},
        {"6 in 5 does not wrap", 6, 5, 5, 1, 0, Nav::Next, 0, 5, 5, 1},
        {"6 in 5 does not wrap back", 6, 5, 0, 0, 0, Nav::Prev, 0, 0, 0, 0},
        {"all disabled: next ends on the last", 4, 5, 0, 0, 0xF, Nav::Next, 0, 3, 3, 0},
        {"all disabled: previous ends on 0", 4, 5, 3, 0, 0xF, Nav::Prev, 0, 0, 0, 0},
        {"next over 3 and 4 scrolls", 8, 5, 2, 0, 0x18, Nav::Next, 0, 5, 5, 1},
        {"previous over 3 and 4 scrolls", 8, 5, 5, 5, 0x18, Nav::Prev, 0, 2, 2, 2},
        {"next after a wrap skips a disabled 0", 3, 5, 2, 0, 0x1, Nav::Next, 0, 1, 1, 0},
        {"next on an empty list", 0, 5, 3, 1, 0, Nav::Next, 0, 3, 3, 1},
        {"previous on an empty list", 0, 5, 3, 1, 0, Nav::Prev, 0, 3, 3, 1},
        {"select 6 of 8 in 5", 8, 5, 0, 0, 0, Nav::Select, 6, 1, 6, 3},
        {"select 4 of 8 in 5: below the rows", 8, 5, 0, 2, 0, Nav::Select, 4, 1, 4, 0},
        {"select 5 of 8 in 5: the first at rows", 8, 5, 0, 0, 0, Nav::Select, 5, 1, 5, 3},
        {"select 2 of 20 in 2", 20, 2, 0, 0, 0, Nav::Select, 2, 1, 2, 2},
        {"select the last", 8, 5, 0, 0, 0, Nav::Select, 7, 1, 7, 3},
        {"select past the last", 8, 5, 1, 0, 0, Nav::Select, 8, 0, 1, 0},
        {"select a disabled item", 8, 5, 1, 0, 0x40, Nav::Select, 6, 0, 1, 0},
    };
    for (const NavCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Rewrites the whole navigation state, so no case sees the selection or scroll left by the
        // one before it.
        fill(c.count, c.rows, c.selected, c.first, c.disabled);
        uint32_t eax = 0;
        if (c.op == Nav::Next) eax = GuestCall(0x000D05F0).ecx(list_).pops(0).result(Result::Eax).run().eax;
        if (c.op == Nav::Prev) eax = GuestCall(0x000D0660).ecx(list_).pops(0).result(Result::Eax).run().eax;
        if (c.op == Nav::Select)
            eax = GuestCall(0x000D0570).ecx(list_).args({c.n}).pops(4).result(Result::Al).run().eax & 0xFF;
        EXPECT_EQ(eax, c.eax);
        EXPECT_EQ(rd32(list_ + MenuList::kSelected), c.want_selected);
        EXPECT_EQ(rd32(list_ + MenuList::kFirstVisible), c.want_first);
    }
}

// An enabled byte of 2 navigates as enabled.
TEST_F(MenuLists, AnyNonzeroEnabledByteNavigates) {
    // Item 1 starts disabled and its byte is then set to 2, so next would land on item 2 if only
    // the value 1 counted as enabled.
    fill(4, 5, 0, 0, 0x2);
    wr8(list_ + MenuList::kEnabled + 1, 2);
    EXPECT_EQ(GuestCall(0x000D05F0).ecx(list_).pops(0).result(Result::Eax).run().eax, 1u);
    EXPECT_EQ(GuestCall(0x000D0570).ecx(list_).args({1}).pops(4).result(Result::Al).run().eax & 0xFF, 1u);
}

TEST_F(MenuLists, Setters) {
    fill(3, 5, 2, 0, 0);
    EXPECT_EQ(GuestCall(0x000D0560).ecx(list_).pops(0).result(Result::Eax).run().eax, 2u);
    // The colour setter returns the index it was given, whether or not it stored anything.
    EXPECT_EQ(GuestCall(0x000D05D0).ecx(list_).args({2, 0x80402010}).pops(8).result(Result::Eax).run().eax, 2u);
    EXPECT_EQ(rd32(list_ + MenuList::kColours + 8), 0x80402010u);
    // Index 3 equals the count, so it is the first one out of range: the colour is dropped and the
    // slot keeps the constructor's white.
    EXPECT_EQ(GuestCall(0x000D05D0).ecx(list_).args({3, 0x80402010}).pops(8).result(Result::Eax).run().eax, 3u);
    EXPECT_EQ(rd32(list_ + MenuList::kColours + 12), 0xFFFFFFFFu);
    // Only the low byte of the argument is used: 0x1200 has a low byte of 0 and so hides the
    // cursor although the full word is non-zero.
    EXPECT_EQ(GuestCall(0x000D06C0).ecx(list_).args({0x1200}).pops(4).result(Result::Al).run().eax & 0xFF, 0u);
    EXPECT_EQ(rd8(list_ + MenuList::kCursorShown), 0u);
    // The byte is stored as given and not reduced to 0 or 1, so readers of the flag should test
    // for non-zero.
    EXPECT_EQ(GuestCall(0x000D06C0).ecx(list_).args({0x7}).pops(4).result(Result::Al).run().eax & 0xFF, 7u);
    EXPECT_EQ(rd8(list_ + MenuList::kCursorShown), 7u);
    EXPECT_EQ(GuestCall(0x000D06D0).ecx(list_).args({0x3}).pops(4).result(Result::Al).run().eax & 0xFF, 3u);
    EXPECT_EQ(rd8(list_ + MenuList::kHighlight), 3u);
    EXPECT_EQ(GuestCall(0x000D06E0).ecx(list_).args({9}).pops(4).result(Result::Eax).run().eax, 9u);
    EXPECT_EQ(rd32(list_ + MenuList::kVisibleRows), 9u);
    EXPECT_EQ(GuestCall(0x000D06F0).ecx(list_).args({2}).pops(4).result(Result::Eax).run().eax, 2u);
    EXPECT_EQ(rd32(list_ + MenuList::kFont), 2u);
}

struct DrawCase {
    const char* name;
    uint32_t font, count, rows, selected, first;
    uint8_t cursor, highlight;
    uint32_t texture;
    std::vector<std::string> want;
};

TEST_F(MenuLists, Draw) {
    const uint32_t kShadow = 0x5A112233, kTex = 0x2400040;
    const std::string shadow = fmt("%08X", kShadow);
    // Log of one row: the shadow is laid out and flushed first, one pixel right and down, so the
    // text lands on top of it. Each pass needs its own reset and layout.
    auto row = [&](uint32_t i, int y, int h, const char* colour) {
        return std::vector<std::string>{
            "reset", fmt("layout %X box 101,%d,500,%d", 0x2100000 + 0x100 * i, y + 1, h),
            "flush c " + shadow + fmt(" align 1,4 box 101,%d,500,%d", y + 1, h), "reset",
            fmt("layout %X box 100,%d,500,%d", 0x2100000 + 0x100 * i, y, h),
            std::string("flush c ") + colour + fmt(" align 1,4 box 100,%d,500,%d", y, h)};
    };
    auto join = [](std::vector<std::vector<std::string>> parts) {
        std::vector<std::string> all;
        for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    // Log of the cursor quad at left 100 - 38 = 62, 33 wide and 24 high. The top depends on the
    // font: with 30-pixel rows and the selection on the second visible row it is 50 + 30 + 3 = 83.
    auto cursor = [&](int top) {
        return std::vector<std::string>{fmt("slot13 %X 0", kTex), fmt("slot14 %X", kTex),
                                        fmt("quad %X 62,%d FFFFFFFF 0,0 -> 95,%d FFFFFFFF 32,32 mode 0", kTex, top, top + 24),
                                        fmt("slot15 %X", kTex)};
    };
    // The row step follows the font: 25, 30 and 40 pixels for fonts 0, 1 and 2. The cursor's row
    // is selected minus first, so in the scrolled case 4 - 3 = 1 gives the same top of 83 as an
    // unscrolled selection of 1.
    const DrawCase cases[] = {
        {"font 1: three rows, highlight, grey, own colour", 1, 3, 5, 1, 0, 1, 1, kTex,
         join({{"font 1", "begin"}, row(0, 50, 30, "01020304"), row(1, 80, 30, "FF4DDAF4"), row(2, 110, 30, "FF808080"),
               {"end"}, cursor(83)})},
        {"font 2: 40 apart, the cursor 8 below", 2, 2, 5, 1, 0, 1, 0, kTex,
         join({{"font 2", "begin"}, row(0, 50, 40, "01020304"), row(1, 90, 40, "FFFFFFFF"), {"end"}, cursor(98)})},
        {"font 0: 25 apart, the cursor on the row", 0, 2, 5, 0, 0, 1, 0, kTex,
         join({{"font 0", "begin"}, row(0, 50, 25, "01020304"), row(1, 75, 25, "FFFFFFFF"), {"end"}, cursor(50)})},
        {"scrolled: the window from the first visible", 1, 7, 2, 4, 3, 1, 0, kTex,
         join({{"font 1", "begin"}, row(3, 50, 30, "FFFFFFFF"), row(4, 80, 30, "FFFFFFFF"), {"end"}, cursor(83)})},
        {"empty: the cursor at row 0", 1, 0, 5, 0, 0, 1, 0, kTex, join({{"font 1", "begin", "end"}, cursor(53)})},
        {"cursor hidden", 1, 1, 5, 0, 0, 0, 0, kTex, join({{"font 1", "begin"}, row(0, 50, 30, "01020304"), {"end"}})},
        {"no cursor texture", 1, 1, 5, 0, 0, 1, 0, 0, join({{"font 1", "begin"}, row(0, 50, 30, "01020304"), {"end"}})},
    };
    for (const DrawCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so the log holds only that case's calls, and before the guest
        // call, which would otherwise reach the real drawing code.
        app_test::MenuDrawFakes fakes(heap(4), heap(64));
        ImagePlanter().u32(0x1BB290, kShadow).u32(0x4AB464, c.texture);
        fill(c.count, c.rows, c.selected, c.first, 0);
        wr32(list_ + MenuList::kFont, c.font);
        wr8(list_ + MenuList::kCursorShown, c.cursor);
        wr8(list_ + MenuList::kHighlight, c.highlight);
        wr32(list_ + MenuList::kColours, 0x01020304);
        // The draw is stricter than navigation: a byte of 2 can be selected but is drawn grey,
        // since only 1 counts as enabled here. It shows in the first case, the only one that draws
        // item 2.
        wr8(list_ + MenuList::kEnabled + 2, 2);
        wr32(0x3A7820, 77);
        GuestCall(0x000D0700).ecx(list_).args({100, 50}).pops(8).result(Result::None).run();
        EXPECT_EQ(fakes.log, c.want);
    }
}

}  // namespace
