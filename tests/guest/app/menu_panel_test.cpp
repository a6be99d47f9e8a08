// The menu panel: the two fills (two-choice, from the panel table), the
// draw's layout arithmetic (box, title shadow and text, rows and icons),
// the framed box's tiles at its edge widths, the row icons and the quad.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "guest/app/menu_list.h"
#include "guest/app/menu_panel.h"
#include "menu_draw_fakes.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;
using app::MenuList;
using app::MenuPanel;
using app_test::fmt;

namespace VAVODO_TEST_FILE {

// Checks the guest's menu panel code one layer at a time, with the layers below replaced by fakes
// that record their calls. A panel begins with a menu list, so the list's constructor and field
// offsets are used directly on the panel's address. The fills are judged by the fields they leave;
// the draw by the arguments it passes to the box, list and icon routines; and those box and icon
// routines by the quads they log. The string fake and the planted tables from SetUp serve the
// fills, and the tables also serve the icon test.
const uint32_t kTexts = 0x2700000;  // the faked string table's text of id n is kTexts + 2n

class MenuPanels : public GuestCodeTest {
protected:
    uint32_t panel_ = 0;
    std::unique_ptr<FakeFn> strings_;
    void SetUp() override {
        GuestCodeTest::SetUp();
        // Only the list part is constructed below; the panel's own fields are set by each test
        // that depends on them.
        panel_ = heap(MenuPanel::kBytes);
        GuestCall(0x000D0450).ecx(panel_).pops(0).result(Result::Eax).run();
        strings_ = std::make_unique<FakeFn>(0x0003FA60, 4);
        // Makes a text's address reveal its id: id 60 becomes kTexts + 120, so the item lists can
        // be checked without real strings.
        strings_->body([](const FakeCall& c) { g_eax = kTexts + 2 * c.arg(0); });
        // Panel rows 1 and 3; item entries 0..5 with their icons and string ids.
        ImagePlanter()
            .words(0x1B151C + 20 * 1, {5, 0xFFFFFFFF, 2, 0})
            .words(0x1B151C + 20 * 3, {0xFFFFFFFF, 4, 0xFFFFFFFF, 0xFFFFFFFF})
            .words(0x1B160C, {9, 300, 0, 3, 301, 0, 7, 302, 0, 5, 303, 0, 7, 304, 0, 2, 305, 0});
    }
    // Reads as many items as the guest's own count says, so comparing the result checks count and
    // contents together.
    std::vector<uint32_t> items() {
        std::vector<uint32_t> v;
        for (uint32_t i = 0; i < rd32(panel_ + MenuList::kCount); i++) v.push_back(rd32(panel_ + 4 * i));
        return v;
    }
};

// Both fills replace what the list held. The two-choice fill leaves the icon flag, panel id and
// title text as they were, while the table fill sets the flag and the id.
TEST_F(MenuPanels, Fills) {
    wr32(panel_ + 4 * 7, 0x1111);
    // Pretends eight items are already there, so a fill that appended without clearing first would
    // not give exactly two.
    wr32(panel_ + MenuList::kCount, 8);
    wr8(panel_ + MenuPanel::kIconsShown, 0);
    wr32(panel_ + MenuPanel::kPanelId, 9);
    wr32(panel_ + MenuPanel::kTitleText, 0x4444);
    GuestCall(0x000C9200).ecx(panel_).pops(0).result(Result::None).run();
    EXPECT_EQ(items(), (std::vector<uint32_t>{kTexts + 120, kTexts + 122}));
    EXPECT_EQ(rd32(panel_ + MenuPanel::kTitleId), 62u);
    EXPECT_EQ(rd8(panel_ + MenuPanel::kIconsShown), 0u);
    EXPECT_EQ(rd32(panel_ + MenuPanel::kPanelId), 9u);
    EXPECT_EQ(rd32(panel_ + MenuPanel::kTitleText), 0x4444u);
    EXPECT_EQ(strings_->calls[0].ecx, 0x3A7B44u);

    struct Case {
        uint32_t id;
        std::vector<uint32_t> want;
        uint32_t title;
    } cases[] = {{1, {kTexts + 610, kTexts + 604, kTexts + 600}, 956}, {3, {kTexts + 608}, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // A value neither panel uses, so the title id of 0 expected for panel 3 has to be written
        // by the fill.
        wr32(panel_ + MenuPanel::kTitleId, 77);
        // Clearing a list keeps these two flags, so the table fill must turn them off itself;
        // starting from 1 makes that visible.
        wr8(panel_ + MenuList::kCursorShown, 1);
        wr8(panel_ + MenuList::kHighlight, 1);
        GuestCall(0x000C9240).ecx(panel_).args({c.id}).pops(4).result(Result::None).run();
        EXPECT_EQ(items(), c.want);
        EXPECT_EQ(rd32(panel_ + MenuPanel::kTitleId), c.title);
        EXPECT_EQ(rd8(panel_ + MenuPanel::kIconsShown), 1u);
        EXPECT_EQ(rd32(panel_ + MenuPanel::kPanelId), c.id);
        EXPECT_EQ(rd8(panel_ + MenuList::kCursorShown), 0u);
        EXPECT_EQ(rd8(panel_ + MenuList::kHighlight), 0u);
    }
}

TEST_F(MenuPanels, DrawLayout) {
    // The content height is line height times title lines plus 30 per item, centred in 420. Two
    // lines of 27 and two items give 54 + 60 = 114 and a top of (420 - 114) / 2 = 153. The third
    // case gives 125 + 300 = 425, and -5 / 2 must become -2, not the -3 of an arithmetic shift.
    struct Case {
        const char* name;
        uint32_t title_id, title_text, lines, lh, count;
        uint8_t icons;
        int32_t top;
    } cases[] = {
        {"no title, three items", 0, 0, 7, 27, 3, 0, 165},
        {"title of two lines, two items", 40, 0, 2, 27, 2, 1, 153},
        {"title text, odd negative rounds toward zero", 0, 0x2800000, 5, 25, 10, 1, -2},
        {"no title, no items: the frame alone", 0, 0, 3, 27, 0, 0, 210},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app_test::MenuDrawFakes fakes(heap(4), heap(64));
        FakeFn box(0x000C9370, 0), list(0x000D0700, 8), icons(0x000C9A10, 8), height(0x0003ED50, 0);
        // The box routine pops nothing itself, so the fake has to be told how many arguments to
        // record.
        box.args(4);
        height.args(1).returns_eax(c.lh);
        // The title's line count is read from guest memory, where the layout, faked here, would
        // leave it. Untitled cases plant a non-zero count too, to show that it is ignored.
        ImagePlanter().u32(0x1B1510, 0x11223344).u32(0x3A7828, c.lines);
        wr32(panel_ + MenuPanel::kTitleId, c.title_id);
        wr32(panel_ + MenuPanel::kTitleText, c.title_text);
        wr32(panel_ + MenuList::kCount, c.count);
        wr8(panel_ + MenuPanel::kIconsShown, c.icons);
        // Starts at 5 so the last check can tell a titled draw, which clears the byte, from an
        // untitled one, which leaves it.
        wr8(0x3A7AE0, 5);
        GuestCall(0x000C9B60).ecx(panel_).pops(0).result(Result::None).run();
        const bool titled = c.title_id || c.title_text;
        const int32_t lines = titled ? static_cast<int32_t>(c.lines) : 0;
        const int32_t d = static_cast<int32_t>(c.lh) * lines + 30 * static_cast<int32_t>(c.count);
        ASSERT_EQ(box.calls.size(), 1u);
        EXPECT_EQ(box.calls[0].args, (std::vector<uint32_t>{120, static_cast<uint32_t>(c.top), 400, static_cast<uint32_t>(d + 60)}));
        // Read in every case, so the line height has to be asked for, with argument 1, even when
        // there is no title.
        EXPECT_EQ(height.calls[0].arg(0), 1u);
        const uint32_t rows_y = static_cast<uint32_t>(c.top + static_cast<int32_t>(c.lh) * lines + 30);
        // An empty list is not drawn at all, whereas the icons depend on the panel's flag alone in
        // these checks.
        ASSERT_EQ(list.calls.size(), c.count ? 1u : 0u);
        if (c.count) {
            EXPECT_EQ(list.calls[0].ecx, panel_);
            EXPECT_EQ(list.calls[0].args, (std::vector<uint32_t>{200, rows_y}));
        }
        ASSERT_EQ(icons.calls.size(), c.icons ? 1u : 0u);
        if (c.icons) {
            EXPECT_EQ(icons.calls[0].args, (std::vector<uint32_t>{200, rows_y}));
        }
        std::vector<std::string> want;
        if (titled) {
            // A title id is looked up in the string table; the direct text pointer is used when
            // the id is 0.
            const uint32_t t = c.title_id ? kTexts + 2 * c.title_id : c.title_text;
            const int32_t th = static_cast<int32_t>(c.lh) * lines;
            // The title is laid out once, in a box at y 0, because its line count is needed before
            // the top can be worked out. The same layout is then flushed twice at the final place,
            // first the shadow one pixel right and down, then the text.
            want = {"font 1", "reset", fmt("layout %X box 185,0,270,60", t), "begin",
                    fmt("flush c 11223344 align 1,3 box 186,%d,270,%d", c.top + 31, th),
                    fmt("flush c FFFFFFFF align 1,3 box 185,%d,270,%d", c.top + 30, th), "end"};
        }
        EXPECT_EQ(fakes.log, want);
        EXPECT_EQ(rd8(0x3A7AE0), titled ? 0u : 5u);
    }
}

// The quads of one picture in the framed box, as (near x, far x) or rows.
std::vector<std::string> quads_of(const std::vector<std::string>& log, uint32_t texture) {
    std::vector<std::string> out;
    // The trailing space keeps a texture number from matching a longer one that starts with the
    // same digits.
    const std::string head = fmt("quad %X ", texture);
    for (const std::string& l : log)
        if (l.compare(0, head.size(), head) == 0) out.push_back(l.substr(head.size()));
    return out;
}

// Position and texture coordinates of the near corner, then the same of the far one. The near
// corner need not be the upper left, and swapping the ends is how a tile is mirrored.
std::string q(int nx, int ny, int nu, int nv, int fx, int fy, int fu, int fv) {
    return fmt("%d,%d FFFFFFFF %d,%d -> %d,%d FFFFFFFF %d,%d mode 0", nx, ny, nu, nv, fx, fy, fu, fv);
}

TEST_F(MenuPanels, FramedBox) {
    const uint32_t corner = 0x2900010, side = 0x2900020, inside = 0x2900030, edge = 0x2900040;
    // Edges are tiled in steps of 32 between the corners and then closed by one last tile. Width
    // 128 leaves 64: two full tiles from 132 to 196, then a closing one that ends at 197. Down the
    // sides the closing tile gets no extra pixel, so with height 96 it runs from 114 to 114. Below
    // 64 the space counts as 0, not negative.
    struct Case {
        const char* name;
        int32_t w, h;
        std::vector<std::string> top_edge, left_edge;
        // Full columns plus one, times full rows plus one: 128 by 96 gives 3 * 2 = 6.
        size_t inside_tiles;
    } cases[] = {
        {"w 64: only the one-pixel closing tile", 64, 64,
         {q(133, 50, 32, 0, 132, 82, 0, 32), q(133, 114 - 33, 32, 32, 132, 113, 0, 0)},
         {q(132, 82, 32, 0, 100, 82, 0, 32), q(164, 82, 0, 0, 132, 82, 32, 32)}, 1},
        {"w 128: two full tiles and the closing one", 128, 96,
         {q(164, 50, 32, 0, 132, 82, 0, 32), q(196, 50, 32, 0, 164, 82, 0, 32), q(197, 50, 32, 0, 196, 82, 0, 32),
          q(164, 113, 32, 32, 132, 145, 0, 0), q(196, 113, 32, 32, 164, 145, 0, 0), q(197, 113, 32, 32, 196, 145, 0, 0)},
         {q(132, 82, 32, 0, 100, 114, 0, 32), q(132, 114, 32, 0, 100, 114, 0, 32), q(228, 82, 0, 0, 196, 114, 32, 32),
          q(228, 114, 0, 0, 196, 114, 32, 32)},
         6},
        {"narrower than 64: nothing below zero", 40, 40,
         {q(133, 50, 32, 0, 132, 82, 0, 32), q(133, 57, 32, 32, 132, 89, 0, 0)},
         {q(132, 82, 32, 0, 100, 82, 0, 32), q(140, 82, 0, 0, 108, 82, 32, 32)}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app_test::MenuDrawFakes fakes(heap(4), heap(64));
        ImagePlanter().words(0x4AB454, {corner, side, inside, edge});
        GuestCall(0x000C9370).args({100, 50, static_cast<uint32_t>(c.w), static_cast<uint32_t>(c.h)}).pops(0).result(Result::None).run();
        const int x = 100, y = 50, w = c.w, h = c.h;
        // One corner picture serves all four places, mirrored through its texture coordinates:
        // left to right on the right side, top to bottom along the bottom.
        EXPECT_EQ(quads_of(fakes.log, corner),
                  (std::vector<std::string>{q(x + 32, y, 32, 0, x, y + 32, 0, 32), q(x + 32, y + h - 33, 32, 32, x, y + h - 1, 0, 0),
                                            q(x + w, y, 0, 0, x + w - 32, y + 32, 32, 32),
                                            q(x + w, y + h - 33, 0, 32, x + w - 32, y + h - 1, 32, 0)}));
        EXPECT_EQ(quads_of(fakes.log, edge), c.top_edge);
        EXPECT_EQ(quads_of(fakes.log, side), c.left_edge);
        EXPECT_EQ(quads_of(fakes.log, inside).size(), c.inside_tiles);
        // Each tile between the view's slots.
        EXPECT_EQ(fakes.only("slot13").size(), fakes.only("quad").size());
        EXPECT_EQ(fakes.only("slot15").size(), fakes.only("quad").size());
    }
}

TEST_F(MenuPanels, FramedBoxInsideRows) {
    app_test::MenuDrawFakes fakes(heap(4), heap(64));
    const uint32_t inside = 0x2900030;
    ImagePlanter().words(0x4AB454, {0, 0, inside, 0});  // only the inside loaded: no other tile
    GuestCall(0x000C9370).args({0, 0, 100, 100}).pops(0).result(Result::None).run();
    // iw = ih = 36: one full column and row, each closed at 33 + 36 and 32 + 36.
    EXPECT_EQ(quads_of(fakes.log, inside),
              (std::vector<std::string>{q(32, 32, 0, 0, 64, 64, 32, 32), q(64, 32, 0, 0, 69, 64, 32, 32),
                                        q(32, 64, 0, 0, 64, 68, 32, 32), q(64, 64, 0, 0, 69, 68, 32, 32)}));
    EXPECT_EQ(fakes.only("quad").size(), 4u);
}

// Icons keep the place they have in the panel row, 30 pixels each, so the empty second place
// leaves a gap and the third starts from 100 + 60. A usual icon is 25 square at x - 35, y + 6; the
// big one is 50 square at x - 55, y - 6, hence 145,154.
TEST_F(MenuPanels, RowIcons) {
    app_test::MenuDrawFakes fakes(heap(4), heap(64));
    // Icons 7 (big), 2 and 9 loaded; icon 3's picture missing.
    ImagePlanter().u32(0x4AB454 + 4 * 7, 0x2A00070).u32(0x4AB454 + 4 * 2, 0x2A00020).u32(0x4AB454 + 4 * 9, 0x2A00090);
    wr32(panel_ + MenuPanel::kPanelId, 1);  // entries 5 (icon 2), -, 2 (icon 7), 0 (icon 9)
    GuestCall(0x000C9A10).ecx(panel_).args({200, 100}).pops(8).result(Result::None).run();
    EXPECT_EQ(fakes.only("quad"),
              (std::vector<std::string>{"quad 2A00020 165,106 FFFFFFFF 0,0 -> 190,131 FFFFFFFF 32,32 mode 0",
                                        "quad 2A00070 145,154 FFFFFFFF 0,0 -> 195,204 FFFFFFFF 64,64 mode 0",
                                        "quad 2A00090 165,196 FFFFFFFF 0,0 -> 190,221 FFFFFFFF 32,32 mode 0"}));
    EXPECT_EQ(fakes.only("slot13"), (std::vector<std::string>{"slot13 2A00020 0", "slot13 2A00070 0", "slot13 2A00090 0"}));
    // The log would otherwise still hold the three quads of the first draw.
    fakes.log.clear();
    // A picture address of 0 means not loaded: that icon is skipped and the other two are still
    // drawn.
    ImagePlanter().u32(0x4AB454 + 4 * 2, 0);
    GuestCall(0x000C9A10).ecx(panel_).args({200, 100}).pops(8).result(Result::None).run();
    EXPECT_EQ(fakes.only("quad").size(), 2u);
}

TEST_F(MenuPanels, OneQuad) {
    app_test::MenuDrawFakes fakes(heap(4), heap(64));
    const uint32_t corners = heap(24);
    // A corner is 12 bytes: position, colour, texture coordinates. Positions and coordinates pack
    // two 16-bit values with x in the low half, so 0x00200010 is 16,32. Positions are signed:
    // 0xFFF0FFFB is -5,-16.
    ImagePlanter().words(corners, {0x00200010, 0x80112233, 0x00040003, 0xFFF0FFFB, 0x01020304, 0x00400020});
    GuestCall(0x000C92D0).args({0x2B00000, corners, corners + 12}).pops(0).result(Result::None).run();
    EXPECT_EQ(fakes.log, (std::vector<std::string>{"slot13 2B00000 0", "slot14 2B00000",
                                                   "quad 2B00000 16,32 80112233 3,4 -> -5,-16 01020304 32,64 mode 0",
                                                   "slot15 2B00000"}));
}

}  // namespace
