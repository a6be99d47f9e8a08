// End to end, draw only: a package's text table planted in the shared area
// is counted and walked through the real directory queries; a text element
// and a titled panel over a menu list of the table's texts are drawn through
// the real element, panel and list draws, the real text layout and flush in
// an installed font, and the real 2D quads down to the library's draw from
// user memory, where the recorder reads every quad back. The borders are
// fakes: the render interface's texture slots (the text bench), the
// library's state, shader, texture and draw calls (the screen-pass fakes),
// the text box setter and the debug print.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "guest/app/menu_element.h"
#include "guest/app/menu_list.h"
#include "guest/app/package_area.h"
#include "guest/core/core_recorders.h"
#include "guest/render/screen_2d.h"
#include "guest/render/screen_pass_fakes.h"
#include "guest/render/xb_texture.h"
#include "menu_e2e_bench.h"

using namespace vavodo_test;
using app::MenuElement;
using app::MenuList;
using app::PackageArea;
using app::TextTable;

namespace VAVODO_TEST_FILE {

const float kOne = 0.5f;          // the quads' texel scale, planted off its natural 1
const uint32_t kFontWidth = 128;  // the font texture's texels across
const uint32_t kTitleShadow = 0x60708090, kRowShadow = 0x20304050, kItem2Colour = 0xFF00A0FF;

// The game's colours reach the library with red and blue exchanged.
uint32_t library(uint32_t c) { return (c & 0xFF00FF00) | ((c >> 16) & 0xFF) | ((c & 0xFF) << 16); }

// One recorded quad: the picture it was drawn with, its edges, colour and
// the right edge's u.
struct Quad {
    uint32_t picture;
    float left, top, right, bottom;
    uint32_t colour;
    float u_right;
};

class MenuDrawEndToEnd : public app_test::MenuBenchOn<GuestCodeTest> {
protected:
    MenuDrawEndToEnd() { fake_2d_ = false; }
    uint32_t texture_record(uint32_t) override { return font_record_; }

    void SetUp() override {
        MenuBenchOn<GuestCodeTest>::SetUp();
        library_ = std::make_unique<ScreenPassFakes>();
        box_setter_ = std::make_unique<FakeFn>(0x0007E500, 0);
        box_setter_->args(4).body([](const FakeCall& c) {
            for (uint32_t k = 0; k < 4; k++) wr32(app::TextState::kBox + 4 * k, c.arg(k));
        });
        font_record_ = record(kFontWidth);
        // Pictures 0-7: the frame's corner, side, inside and edge, the
        // cursor, two icons; each its own width so its u shows it.
        for (uint32_t n = 0; n < 8; n++) {
            widths_[n] = 32u << (n % 3);
            pictures_[n] = record(widths_[n]);
            wr32(app::PanelTables::kPictures + 4 * n, pictures_[n]);
        }
        ImagePlanter()
            .f32(render::Screen2d::kOne, kOne)
            .u32(0x1BB290, kRowShadow)
            .u32(0x1B1510, kTitleShadow)
            .u32(app::TextState::kShadowColour, 0x11223344)
            .u32(0x0C9054, 0x000C896F)  // element kind 0: the text box
            .words(0x0C9058, {0x000C8A67, 0x000C8A3F})
            // Panel row 2: item entries 1, none, 0, none; entry 0 the big icon 7, entry 1 icon 5.
            .words(app::PanelTables::kPanelRows + app::PanelTables::kRowBytes * 2, {1, 0xFFFFFFFF, 0, 0xFFFFFFFF})
            .words(app::PanelTables::kItems, {7, 0, 0, 5, 0, 0});
    }

    // A texture record whose "xb" file is `width` x 64 texels.
    uint32_t record(uint32_t width) {
        const uint32_t file = heap(render::xb::kHeaderBytes), at = heap(20);
        wr32(file + render::xb::kWidth, width);
        wr32(file + render::xb::kHeight, 64);
        wr32(at + render::xb::kRecordFile, file);
        return at;
    }

    // The shared area's table: entries (type, text) in order, the texts in
    // one buffer behind a gap so offsets are not addresses.
    void plant_table(const std::vector<std::pair<uint32_t, std::u16string>>& texts) {
        uint32_t bytes = 0x40;
        for (const auto& t : texts) bytes += 2 * static_cast<uint32_t>(t.second.size()) + 2;
        const uint32_t buffer = heap(bytes, 4), entries = heap(TextTable::kEntryBytes * static_cast<uint32_t>(texts.size()));
        uint32_t offset = 0x40;
        for (size_t i = 0; i < texts.size(); i++) {
            ImagePlanter().words(entries + TextTable::kEntryBytes * static_cast<uint32_t>(i),
                                 {texts[i].first, offset, 70 + static_cast<uint32_t>(i)});
            ImagePlanter().wstr(buffer + offset, texts[i].second);
            offset += 2 * static_cast<uint32_t>(texts[i].second.size()) + 2;
        }
        ImagePlanter().words(PackageArea::kShared + PackageArea::kTable,
                             {static_cast<uint32_t>(texts.size()), bytes, buffer, entries});
    }

    // The recorded draws, each with the picture last bound before it: a
    // view slot 13 call names the record, a stage bind names its file's
    // texture header.
    std::vector<Quad> quads_drawn() const {
        std::map<uint32_t, uint32_t> by_header;
        by_header[rd32(font_record_ + render::xb::kRecordFile) + render::xb::kResource] = font_record_;
        std::vector<Quad> out;
        size_t d = 0;
        uint32_t bound = 0;
        for (const OrderedCall& o : calls_in_order({begin_.get(), &library_->texture(), &library_->draw_fake()})) {
            if (o.address == begin_->address()) {
                bound = o.call.arg(0);
            } else if (o.address == ScreenPassFakes::kSetTexture) {
                if (o.call.arg(1) != 0) bound = by_header.count(o.call.arg(1)) ? by_header[o.call.arg(1)] : 0xBAD;
            } else {
                const RecordedDraw& r = library_->draws().at(d++);
                EXPECT_EQ(r.primitive, 6u);
                EXPECT_EQ(r.count, 4u);
                EXPECT_EQ(r.stride, 28u);
                out.push_back({bound, r.vertices[0].x, r.vertices[0].y, r.vertices[3].x, r.vertices[3].y,
                               r.vertices[0].colour, r.vertices[3].u});
            }
        }
        return out;
    }

    // A run of glyph quads of one colour on one line, read back as text
    // from each glyph's left texel.
    struct Run {
        uint32_t colour;
        float x, y;
        std::u16string text;
    };
    std::vector<Run> glyph_runs(const std::vector<Quad>& quads) const {
        std::vector<Run> runs;
        for (const Quad& q : quads) {
            if (q.picture != font_record_) continue;
            const char16_t c = static_cast<char16_t>(std::lround((q.u_right * kFontWidth) / kOne) - 2);
            EXPECT_EQ(q.right - q.left, 8.0f) << "the glyph's advance";
            EXPECT_EQ(q.bottom - q.top, 16.0f) << "the font's line height";
            if (runs.empty() || runs.back().colour != q.colour || runs.back().y != q.top || q.left < runs.back().x)
                runs.push_back({q.colour, q.left, q.top, {}});
            runs.back().text += c;
        }
        return runs;
    }

    uint32_t font_record_ = 0;
    uint32_t pictures_[8] = {}, widths_[8] = {};
    std::unique_ptr<ScreenPassFakes> library_;
    std::unique_ptr<FakeFn> box_setter_;
};

TEST_F(MenuDrawEndToEnd, TableListPanelAndElementToTheRecorder) {
    plant_table({{351, u"MENU"}, {350, u"ALPHA"}, {352, u"PRESS A"}, {350, u"BETA"}, {350, u"GAMMA"}});

    // Walk kind 3: the title (351), the hint (352) and the items (350) in directory order.
    const std::vector<app_test::DirectoryEntry> entries = walk(3);
    ASSERT_EQ(entries.size(), 5u);
    uint32_t title = 0, hint = 0;
    std::vector<uint32_t> items;
    for (uint32_t i = 0; i < entries.size(); i++) {
        EXPECT_EQ(entries[i].key, 70 + i);
        if (entries[i].type == 351) title = entries[i].data;
        if (entries[i].type == 352) hint = entries[i].data;
        if (entries[i].type == 350) items.push_back(entries[i].data);
    }
    ASSERT_NE(title, 0u);
    ASSERT_NE(hint, 0u);
    ASSERT_EQ(items.size(), 3u);

    // The list: the table's three items, item 1 selected and highlighted,
    // item 2 in its own colour; the panel titled, showing row 2's icons.
    const uint32_t panel = titled_panel(items, title, 2);
    GuestCall(0x000D05D0).ecx(panel).args({2, kItem2Colour}).pops(8).result(Result::Eax).run();

    // The hint: a shadowed kind-0 element of the table's text, centred in 400 x 30.
    const uint32_t element = heap(MenuElement::kBytes);
    ImagePlanter().words(element + MenuElement::kKind, {MenuElement::kTextBox, 120, 340, 400, 30});
    wr32(element + MenuElement::kColour, 0x80FFEEDD);
    wr8(element + MenuElement::kOn, 1);
    wr32(element + MenuElement::kAlign, 0);
    wr32(element + MenuElement::kFont, 1);
    wr8(element + MenuElement::kShadow, 1);
    wr32(element + MenuElement::kText, hint);

    GuestCall(0x000C9B60).ecx(panel).pops(0).result(Result::None).run();
    GuestCall(0x000C8940).ecx(element).pops(0).result(Result::None).run();
    const std::vector<Quad> quads = quads_drawn();

    // The frame round one title line of 16 and three rows: D = 106, the
    // 400 x 166 box from y 157, all tiles white; 4 corners, 11 top and 11
    // bottom edge tiles, 4 side tiles each side, 4 inside rows of 11.
    const int top = (420 - 106) / 2;
    std::map<uint32_t, std::vector<Quad>> frame;
    for (const Quad& q : quads)
        for (uint32_t n = 0; n < 4; n++)
            if (q.picture == pictures_[n]) frame[n].push_back(q);
    EXPECT_EQ(frame[0].size(), 4u);
    EXPECT_EQ(frame[1].size(), 8u);
    EXPECT_EQ(frame[2].size(), 44u);
    EXPECT_EQ(frame[3].size(), 22u);
    float left = 1e9f, right = -1e9f, high = 1e9f, low = -1e9f;
    for (const auto& [n, tiles] : frame)
        for (const Quad& q : tiles) {
            left = std::min(left, q.left), right = std::max(right, q.right);
            high = std::min(high, q.top), low = std::max(low, q.bottom);
            EXPECT_EQ(q.colour, 0xFFFFFFFFu);
            // A tile turned round has u 0 at its right edge.
            EXPECT_TRUE(q.u_right == 0.0f || q.u_right == 32 * kOne / static_cast<float>(widths_[n])) << n;
        }
    EXPECT_EQ(left, 120.0f);
    EXPECT_EQ(right, 520.0f);
    EXPECT_EQ(high, static_cast<float>(top));
    EXPECT_EQ(low, static_cast<float>(top + 166 - 1));
    ASSERT_FALSE(frame[0].empty());
    EXPECT_EQ(frame[0][0].left, 120.0f);
    EXPECT_EQ(frame[0][0].right, 152.0f);
    EXPECT_EQ(frame[0][0].bottom, static_cast<float>(top + 32));

    // The text: the title's shadow and title, each row's shadow and text in
    // list order 30 apart (bottom-aligned in its row), then the hint's
    // shadow (the shadow colour with the element's alpha) and the hint.
    const std::vector<Run> runs = glyph_runs(quads);
    const float rows_y = static_cast<float>(top + 16 + 30);
    struct Want {
        std::u16string text;
        uint32_t colour;
        float x, y;
    };
    const float hint_x = 120 + (400 - 7 * 8) / 2, hint_y = 340 + (30 - 16) / 2;
    const std::vector<Want> want = {
        {u"MENU", kTitleShadow, 186, static_cast<float>(top + 31)},
        {u"MENU", 0xFFFFFFFF, 185, static_cast<float>(top + 30)},
        {u"ALPHA", kRowShadow, 201, rows_y + 14 + 1},
        {u"ALPHA", 0xFFFFFFFF, 200, rows_y + 14},
        {u"BETA", kRowShadow, 201, rows_y + 30 + 14 + 1},
        {u"BETA", MenuList::kHighlightColour, 200, rows_y + 30 + 14},
        {u"GAMMA", kRowShadow, 201, rows_y + 60 + 14 + 1},
        {u"GAMMA", kItem2Colour, 200, rows_y + 60 + 14},
        {u"PRESS A", 0x80223344, hint_x + 1, hint_y + 1},
        {u"PRESS A", 0x80FFEEDD, hint_x, hint_y},
    };
    ASSERT_EQ(runs.size(), want.size());
    for (size_t k = 0; k < want.size(); k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(runs[k].text, want[k].text);
        EXPECT_EQ(runs[k].colour, library(want[k].colour));
        EXPECT_EQ(runs[k].x, want[k].x);
        EXPECT_EQ(runs[k].y, want[k].y);
    }

    // The cursor (picture 4) beside the selected row, 33 x 24; row 2's icons:
    // entry 1's icon 5 at 25 x 25 beside row 0, entry 0's big icon 7 at
    // 50 x 50, 20 further left and 12 higher, beside row 2.
    std::map<uint32_t, std::vector<Quad>> sprites;
    for (const Quad& q : quads)
        for (uint32_t n : {4u, 5u, 7u})
            if (q.picture == pictures_[n]) sprites[n].push_back(q);
    const struct {
        uint32_t picture;
        float left, top, right, bottom, uv;
    } placed[] = {{4, 162, rows_y + 30 + 3, 195, rows_y + 30 + 3 + 24, 32},
                  {5, 165, rows_y + 6, 190, rows_y + 6 + 25, 32},
                  {7, 145, rows_y + 60 - 6, 195, rows_y + 60 - 6 + 50, 64}};
    for (const auto& p : placed) {
        SCOPED_TRACE(p.picture);
        ASSERT_EQ(sprites[p.picture].size(), 1u);
        const Quad& q = sprites[p.picture][0];
        EXPECT_EQ(q.left, p.left);
        EXPECT_EQ(q.top, p.top);
        EXPECT_EQ(q.right, p.right);
        EXPECT_EQ(q.bottom, p.bottom);
        EXPECT_EQ(q.colour, 0xFFFFFFFFu);
        EXPECT_EQ(q.u_right, p.uv * kOne / static_cast<float>(widths_[p.picture]));
    }

    // Every quad is a frame tile, a glyph or one of the three sprites, and
    // none of it went through the debug text overlay.
    size_t glyphs = 0;
    for (const Run& r : runs) glyphs += r.text.size();
    EXPECT_EQ(quads.size(), 78 + glyphs + 3);
    EXPECT_TRUE(overlay_lines().empty());
}

}  // namespace
