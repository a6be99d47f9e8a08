// The text bench: font images and string tables built in the test heap,
// installed through the real routines, over fakes at the borders: the
// render interface (its texture slots recording), the 2D bind and glyph
// quad draw (each quad decoded), the package area's resource queries
// (answering from a list of resources per area kind) and the debug print.
// The font and string-table layouts come from guest/text.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "guest/text/font_table.h"
#include "guest/text/string_tables.h"
#include "string_table_bytes.h"
#include "guest/text/text_box.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

namespace text_test {

using namespace vavodo_test;

// One range of a font: `count` characters from `first`, each glyph with
// the advance given (texels derived from the character so quads show which
// glyph they drew).
struct RangeSpec {
    uint32_t first, count;
    uint16_t advance;
};

// The texels of character c's glyph: left c, top c + 1, right c + 2, bottom c + 3.
inline uint16_t texel_left(uint32_t c) { return static_cast<uint16_t>(c); }

// A font image, unrelocated: header, range table, glyph arrays, then a
// texture image of 16 bytes; offsets from the image. Returns its address.
inline uint32_t build_font_image(uint32_t at, uint16_t line_height, const std::vector<RangeSpec>& ranges) {
    using namespace text;
    const uint32_t range_table = FontImage::kHeaderBytes;
    uint32_t glyphs = range_table + FontRange::kBytes * static_cast<uint32_t>(ranges.size());
    wr32(at, 0x544E4F46);  // bytes the text code does not read
    wr32(at + 4, 0x31303030);
    wr16(at + FontImage::kRangeCount, static_cast<uint16_t>(ranges.size()));
    wr16(at + FontImage::kLineHeight, line_height);
    wr32(at + FontImage::kRanges, range_table);
    for (size_t r = 0; r < ranges.size(); r++) {
        const uint32_t rec = at + range_table + FontRange::kBytes * static_cast<uint32_t>(r);
        wr32(rec + FontRange::kCount, ranges[r].count);
        wr32(rec + FontRange::kFirst, ranges[r].first);
        wr32(rec + FontRange::kGlyphs, glyphs);
        for (uint32_t k = 0; k < ranges[r].count; k++) {
            const uint32_t g = at + glyphs + Glyph::kBytes * k, c = ranges[r].first + k;
            // High halves set: the drawing uses the low 16 bits.
            wr32(g + Glyph::kLeft, 0xAB000000 | texel_left(c));
            wr32(g + Glyph::kTop, 0xAB000000 | (c + 1));
            wr32(g + Glyph::kRight, 0xAB000000 | (c + 2));
            wr32(g + Glyph::kBottom, 0xAB000000 | (c + 3));
            wr32(g + Glyph::kAdvance, 0xCD000000u | ranges[r].advance);
        }
        glyphs += Glyph::kBytes * ranges[r].count;
    }
    wr32(at + FontImage::kTextureImage, glyphs);
    return at;
}

// Bytes a font image of these ranges takes.
inline uint32_t font_image_bytes(const std::vector<RangeSpec>& ranges) {
    uint32_t n = text::FontImage::kHeaderBytes + 16;
    for (const RangeSpec& r : ranges) n += text::FontRange::kBytes + text::Glyph::kBytes * r.count;
    return n;
}

// A string table: entries sorted by id (unsigned), H = the last index,
// texts behind the entries; an entry with a text of "" and `no_text` set
// gets offset 0.
// A decoded glyph quad as the draw received it.
struct Quad {
    int16_t x0, y0;
    uint32_t colour0;
    uint16_t u0, v0;
    int16_t x1, y1;
    uint32_t colour1;
    uint16_t u1, v1;
};

struct Resource {
    uint32_t kind, type, id, data;
};

// Over any fixture of translated code (Base): a picture test puts it over
// the library's device fixtures and keeps the real 2D bind and quad draw
// (fake_2d_ false before SetUp).
template <class Base>
class TextBenchOn : public Base {
protected:
    static constexpr uint32_t kTextureRecordBase = 0x00E0F000;  // the fake slot's answers: base + 0x100 n

    void SetUp() override {
        Base::SetUp();
        interface_ = this->heap(16);
        vtable_ = this->heap(0x40);
        wr32(interface_, vtable_);
        wr32(text::kRenderInterface, interface_);
        make_texture_ = std::make_unique<FakeFn>(0x0016FE10, 12);
        begin_ = std::make_unique<FakeFn>(0x0016FE20, 8);
        flush_ = std::make_unique<FakeFn>(0x0016FE30, 4);
        end_ = std::make_unique<FakeFn>(0x0016FE40, 4);
        make_texture_->body([this](const FakeCall& c) { g_eax = texture_record(c.arg(0)); });
        begin_->returns_eax(0x3401);
        flush_->returns_eax(0x3801);
        end_->returns_eax(0x3C01);
        wr32(vtable_ + text::kSlotMakeTexture, make_texture_->address());
        wr32(vtable_ + text::kSlotBeginText, begin_->address());
        wr32(vtable_ + text::kSlotFlushText, flush_->address());
        wr32(vtable_ + text::kSlotEndText, end_->address());

        if (fake_2d_) {
            bind_ = std::make_unique<FakeFn>(0x000E1350, 0);
            bind_->args(1);
            quad_ = std::make_unique<FakeFn>(0x000E1700, 0);
            quad_->args(6).body([this](const FakeCall& c) {
                EXPECT_EQ(c.eax, c.esp + 4) << "eax points to the quad record";
                quads.push_back(decode(c));
            });
        }
        print_ = std::make_unique<FakeFn>(0x000E3CA0, 0);
        print_->args(2);

        count_ = std::make_unique<FakeFn>(0x000D3A10, 0);
        count_->args(1).body([this](const FakeCall& c) { g_eax = static_cast<uint32_t>(of_kind(c.arg(0)).size()); });
        data_ = std::make_unique<FakeFn>(0x000D3BB0, 0);
        data_->args(2).body([this](const FakeCall& c) { g_eax = of_kind(c.arg(1)).at(c.arg(0)).data; });
        id_ = std::make_unique<FakeFn>(0x000D3B00, 0);
        id_->args(2).body([this](const FakeCall& c) { g_eax = of_kind(c.arg(1)).at(c.arg(0)).id; });
        type_ = std::make_unique<FakeFn>(0x000D3B50, 0);
        type_->args(2).body([this](const FakeCall& c) { g_eax = of_kind(c.arg(1)).at(c.arg(0)).type; });
    }

    // What the render interface makes of a font's texture image: by
    // default kTextureRecordBase + 0x100 n for the n-th one.
    virtual uint32_t texture_record(uint32_t /*image*/) { return kTextureRecordBase + 0x100 * textures_made_++; }

    // A font of these ranges in the heap (not installed).
    uint32_t font_image(uint16_t line_height, const std::vector<RangeSpec>& ranges) {
        return build_font_image(this->heap(font_image_bytes(ranges)), line_height, ranges);
    }

    // Installs a font through the real load from memory (flag 0).
    uint32_t install(uint32_t font, uint16_t line_height, const std::vector<RangeSpec>& ranges) {
        const uint32_t image = font_image(line_height, ranges);
        GuestCall(0x0003F180).args({font, image, 0}).result(Result::Eax).run();
        return image;
    }

    // The common test font: letters, digits and space at advance 8, line height 16.
    uint32_t install_plain(uint32_t font = 0, uint16_t advance = 8, uint16_t line_height = 16) {
        return install(font, line_height, {{' ', 1, advance}, {'0', 10, advance}, {'A', 26, advance}});
    }

    uint32_t wstr(const std::u16string& s) {
        const uint32_t at = this->heap(2 * static_cast<uint32_t>(s.size()) + 2, 2);
        ImagePlanter().wstr(at, s);
        return at;
    }

    uint32_t string_table(std::vector<StringSpec> specs) {
        const std::string bytes = string_table_bytes(specs);
        const uint32_t table = this->heap(static_cast<uint32_t>(bytes.size()), 4);
        for (size_t i = 0; i < bytes.size(); i++) wr8(table + static_cast<uint32_t>(i), static_cast<uint8_t>(bytes[i]));
        return table;
    }

    void set_box(int32_t left, int32_t top, int32_t width, int32_t height) {
        using B = text::TextBox;
        wr32(B::kAddress + B::kLeft, static_cast<uint32_t>(left));
        wr32(B::kAddress + B::kTop, static_cast<uint32_t>(top));
        wr32(B::kAddress + B::kWidth, static_cast<uint32_t>(width));
        wr32(B::kAddress + B::kHeight, static_cast<uint32_t>(height));
    }

    int32_t box_word(uint32_t field) const { return static_cast<int32_t>(rd32(text::TextBox::kAddress + field)); }
    uint32_t line_word(uint32_t n, uint32_t field) const { return rd32(text::TextBox::line(text::TextBox::kAddress, n) + field); }

    static std::u16string read_wstr(uint32_t at) {
        std::u16string s;
        for (uint16_t u; (u = rd16(at)) != 0; at += 2) s.push_back(u);
        return s;
    }

    static Quad decode(const FakeCall& c) {
        auto lo = [](uint32_t w) { return static_cast<uint16_t>(w & 0xFFFF); };
        auto hi = [](uint32_t w) { return static_cast<uint16_t>(w >> 16); };
        return Quad{static_cast<int16_t>(lo(c.arg(0))), static_cast<int16_t>(hi(c.arg(0))), c.arg(1),
                    lo(c.arg(2)),
                    hi(c.arg(2)),
                    static_cast<int16_t>(lo(c.arg(3))),
                    static_cast<int16_t>(hi(c.arg(3))),
                    c.arg(4),
                    lo(c.arg(5)),
                    hi(c.arg(5))};
    }

    std::vector<Resource> of_kind(uint32_t kind) const {
        std::vector<Resource> out;
        for (const Resource& r : resources)
            if (r.kind == kind) out.push_back(r);
        return out;
    }

    std::vector<Resource> resources;
    std::vector<Quad> quads;
    uint32_t interface_ = 0, vtable_ = 0, textures_made_ = 0;
    std::unique_ptr<FakeFn> make_texture_, begin_, flush_, end_, bind_, quad_, print_;
    std::unique_ptr<FakeFn> count_, data_, id_, type_;
    bool fake_2d_ = true;
};

using TextBench = TextBenchOn<GuestCodeTest>;

}  // namespace text_test
