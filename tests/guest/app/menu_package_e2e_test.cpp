// End to end: an area package written to the game folder loads through the
// real load, file slots, system library and kernel file services into the
// shared area; its kind-3 directory is counted and walked; a titled panel
// over a menu list of the package's texts is drawn through the real panel,
// list and element code and the real text layout and flush in an installed
// font. The borders are fakes: the pool, the debug print, the text's render
// interface and glyph quads (the text bench), and the screen quad.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "guest/app/menu_list.h"
#include "guest/app/menu_panel.h"
#include "guest/app/package_area.h"
#include "guest/xapi/xapi_disk_fixture.h"
#include "menu_e2e_bench.h"
#include "support/test_files.h"

using namespace vavodo_test;
using app::MenuList;
using app::PackageArea;

namespace VAVODO_TEST_FILE {

const uint32_t kPrefix = 0x00300400, kPool = 0x03000000;
const uint32_t kCorner = 0x02F00000, kSide = 0x02F00100, kInside = 0x02F00200, kEdge = 0x02F00300, kCursor = 0x02F00400,
               kIcon = 0x02F00500;

// The package: tag 9, the directory at 8, then the texts' UTF-16 data.
std::string package_bytes(const std::vector<std::pair<uint32_t, std::u16string>>& texts) {
    std::string f(8 + 4 + 12 * texts.size(), '\0');
    auto put = [&](size_t at, uint32_t v) {
        for (int b = 0; b < 4; b++) f[at + b] = static_cast<char>(v >> (8 * b));
    };
    f[0] = 9;
    put(4, 8);
    put(8, static_cast<uint32_t>(texts.size()));
    for (size_t i = 0; i < texts.size(); i++) {
        put(12 + 12 * i, texts[i].first);
        put(16 + 12 * i, static_cast<uint32_t>(f.size()));
        put(20 + 12 * i, 40 + static_cast<uint32_t>(i));
        for (char16_t c : texts[i].second) f += static_cast<char>(c & 0xFF), f += static_cast<char>(c >> 8);
        f += std::string(2, '\0');
    }
    return f;
}

class MenuPackageEndToEnd : public app_test::MenuBenchOn<XapiDiskTest> {
protected:
    std::vector<std::unique_ptr<FakeFn>> pool_;
    std::unique_ptr<FakeFn> screen_quad_;
    uint32_t next_ = kPool;
    void SetUp() override {
        MenuBenchOn<XapiDiskTest>::SetUp();
        auto pool = [this](uint32_t address, uint32_t args) -> FakeFn& {
            pool_.push_back(std::make_unique<FakeFn>(address, 0));
            pool_.back()->args(args);
            return *pool_.back();
        };
        pool(0xE6BD0, 2).body([this](const FakeCall& c) {
            g_eax = next_;
            next_ += (c.arg(0) + 0xFFF) & ~0xFFFu;
        });
        pool(0xE6DB0, 0).returns_eax(0x00100000);
        pool(0xE6C90, 1);
        screen_quad_ = std::make_unique<FakeFn>(0x000E1680, 0);
        screen_quad_->args(8);
        ImagePlanter()
            .cstr(0x17C6B0, "%s\\%s")
            .cstr(kPrefix, "D:")
            .u32(0x1CB8B0, kPrefix)
            .cstr(0x17C6B8, "slots start\n")
            .cstr(0x171088, "slots ready\n")
            .cstr(0x17BC1C, "%s.pk9")
            .cstr(0x17BBFC, "loading %s")
            .cstr(0x17BBCC, "entries %d of %d")
            .cstr(0x17BBA0, "size %d")
            .u32(0x1BB290, 0x20304050)   // the rows' shadow colour
            .u32(0x1B1510, 0x60708090)   // the title's shadow colour
            .words(0x4AB454, {kCorner, kSide, kInside, kEdge, kCursor, kIcon})
            .words(0x1B151C + 20 * 2, {1, 0xFFFFFFFF, 0, 0xFFFFFFFF})
            .words(0x1B160C, {5, 0, 0, 5, 0, 0});
        GuestCall(0x000E7230).pops(0).result(Result::None).run();
    }
};

TEST_F(MenuPackageEndToEnd, LoadFindDrawPanel) {
    write_all(game / "menu.pk9", package_bytes({{351, u"MENU"}, {350, u"ALPHA"}, {350, u"BETA"}, {350, u"GAMMA"}}));
    const uint32_t name = heap(16);
    ImagePlanter().cstr(name, "menu");
    ASSERT_EQ(GuestCall(0x000D3C00).args({name, 3}).pops(0).result(Result::Al).run().eax & 0xFF, 1u);
    EXPECT_EQ(rd32(PackageArea::kShared + PackageArea::kBaseName), 0x756E656Du) << "\"menu\"";

    // Walk kind 3: the title (type 351) and the three items (type 350) in directory order.
    const std::vector<app_test::DirectoryEntry> entries = walk(3);
    ASSERT_EQ(entries.size(), 4u);
    uint32_t title = 0;
    std::vector<uint32_t> items;
    for (uint32_t i = 0; i < entries.size(); i++) {
        EXPECT_EQ(entries[i].key, 40 + i);
        if (entries[i].type == 351) title = entries[i].data;
        if (entries[i].type == 350) items.push_back(entries[i].data);
    }
    ASSERT_NE(title, 0u);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(read_wstr(items[2]), u"GAMMA");

    // The panel: the package's texts, item 1 selected and highlighted, the icons of panel row 2.
    const uint32_t panel = titled_panel(items, title, 2);
    quads.clear();
    GuestCall(0x000C9B60).ecx(panel).pops(0).result(Result::None).run();

    // One title line of height 16 and three rows: D = 106, the box from y 157.
    const int top = (420 - 106) / 2;
    std::map<uint32_t, std::vector<FakeCall>> pictures;
    for (const FakeCall& c : screen_quad_->calls) pictures[c.arg(0)].push_back(c);
    ASSERT_EQ(pictures[kCorner].size(), 4u);
    EXPECT_EQ(pictures[kCorner][0].arg(1), (120u + 32) | static_cast<uint32_t>(top) << 16);
    EXPECT_EQ(pictures[kCorner][3].arg(4), (520u - 32) | static_cast<uint32_t>(top + 166 - 1) << 16);
    EXPECT_FALSE(pictures[kEdge].empty());
    EXPECT_FALSE(pictures[kSide].empty());
    EXPECT_FALSE(pictures[kInside].empty());

    // The glyphs: the title's shadow and text, then per row its shadow and
    // text, rows in list order from y = top + 16 + 30, 30 apart, the selected
    // row in the highlight colour.
    struct Run {
        uint32_t colour;
        int16_t y;
        size_t glyphs;
        int16_t x;
    };
    std::vector<Run> runs;
    for (const text_test::Quad& q : quads) {
        if (runs.empty() || runs.back().colour != q.colour0 || runs.back().y != q.y0 || q.x0 < runs.back().x)
            runs.push_back({q.colour0, q.y0, 0, q.x0});
        runs.back().glyphs++;
    }
    const int rows_y = top + 16 + 30;
    ASSERT_EQ(runs.size(), 8u);
    EXPECT_EQ(runs[0].colour, 0x60708090u);
    EXPECT_EQ(runs[0].x, 186);
    EXPECT_EQ(runs[1].colour, 0xFFFFFFFFu);
    EXPECT_EQ(runs[1].x, 185);
    EXPECT_EQ(runs[1].glyphs, 4u);
    const uint32_t colours[] = {0xFFFFFFFF, MenuList::kHighlightColour, 0xFFFFFFFF};
    const size_t lengths[] = {5, 4, 5};
    for (int r = 0; r < 3; r++) {
        SCOPED_TRACE(r);
        const Run& shadow = runs[2 + 2 * r];
        const Run& text = runs[3 + 2 * r];
        EXPECT_EQ(shadow.colour, 0x20304050u);
        EXPECT_EQ(shadow.x, 201);
        EXPECT_EQ(text.colour, colours[r]);
        EXPECT_EQ(text.x, 200);
        EXPECT_EQ(text.glyphs, lengths[r]);
        EXPECT_EQ(shadow.y, text.y + 1);
        // Bottom-aligned in the row's 30-pixel box: the glyph's top 14 below the row top.
        EXPECT_EQ(text.y, rows_y + 30 * r + 30 - 16);
    }

    // The cursor beside row 1 and the two icons of panel row 2.
    ASSERT_EQ(pictures[kCursor].size(), 1u);
    EXPECT_EQ(pictures[kCursor][0].arg(1), (200u - 38) | static_cast<uint32_t>(rows_y + 30 + 3) << 16);
    ASSERT_EQ(pictures[kIcon].size(), 2u);
    EXPECT_EQ(pictures[kIcon][0].arg(1), (200u - 35) | static_cast<uint32_t>(rows_y + 6) << 16);
    EXPECT_EQ(pictures[kIcon][1].arg(1), (200u - 35) | static_cast<uint32_t>(rows_y + 60 + 6) << 16);
}

}  // namespace
