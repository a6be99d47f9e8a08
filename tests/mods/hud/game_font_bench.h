// Pictures drawn by the game's own element and text draws down to the
// software renderer, for the modifications' picture tests: a font of the
// stroke font's glyphs in 8 x 16 cells of a 128 x 128 texture (lower case
// drawn as upper case, a few extra marks), installed as the text code's
// font 0 with its picture bound through the 2D helpers at each text's
// begin, and texture records of square "xb" files of 32-bit texels.
// `GameFontOn<Bench>` runs over a picture bench (the text bench on
// `Screen2dPicture` over a device made for the front end's walk), whose
// bound surface `picture` reads back once the push buffer has run.
#pragma once
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "guest/render/xb_texture.h"
#include "guest/text/font_table.h"
#include "mods/hud/reviewed_pictures.h"
#include "mods/hud/stroke_font.h"
#include "runtime/guest_call.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"

namespace vavodo_test {
namespace game_font {

// Pictures are 32-bit texels, swizzled: the shapes white with their alpha,
// so what lies around them shows through.
constexpr uint32_t kSwizzledArgb = 0x06;

// The font: 96 characters from the blank, each an 8 x 16 cell of a 128 x 128
// texture, 16 cells a row, the glyph the stroke font's (lower case drawn as
// upper case), with a few marks the stroke font does not have.
constexpr uint32_t kFontTexels = 128, kCellW = 8, kCellH = 16, kFirstChar = 32, kChars = 96;
constexpr float kGlyphScale = 1.5f, kGlyphLeft = 1.0f, kGlyphTop = 3.0f, kStroke = 0.75f;

struct ExtraGlyph {
    char code;
    const char* path;  // polylines on the stroke font's 4 x 6 cell, "|" between them
};
constexpr ExtraGlyph kExtraGlyphs[] = {
    {':', "2,1.6 2,2.2|2,4.6 2,5.2"},
    {'<', "3.4,1 0.6,3 3.4,5"},
    {'>', "0.6,1 3.4,3 0.6,5"},
    {'(', "2.8,0 1.4,1.6 1.4,4.4 2.8,6"},
    {')', "1.2,0 2.6,1.6 2.6,4.4 1.2,6"},
    {'&', "3.8,6 0.6,2 1.4,0.4 2.6,0.6 2.8,1.8 0.4,4.4 1,6 2.4,6 3.8,4"},
};

void add_path(stroke_list& list, const char* path) {
    float x = 0, y = 0;
    bool pen = false;
    for (const char* p = path; *p;) {
        if (*p == '|') {
            pen = false;
            p++;
            continue;
        }
        if (*p == ' ') {
            p++;
            continue;
        }
        char* end = nullptr;
        const float nx = std::strtof(p, &end);
        const float ny = std::strtof(end + 1, &end);
        p = end;
        const float px = kGlyphLeft + kGlyphScale * nx, py = kGlyphTop + kGlyphScale * ny;
        if (pen && list.count < kStrokeMax) list.seg[list.count++] = {x, y, px, py, kStroke};
        x = px, y = py, pen = true;
    }
}

std::vector<uint32_t> font_texels() {
    std::vector<uint32_t> t(kFontTexels * kFontTexels, 0x00FFFFFF);
    for (uint32_t k = 0; k < kChars; k++) {
        const char c[2] = {static_cast<char>(std::toupper(static_cast<int>(kFirstChar + k))), 0};
        if (c[0] == ' ') continue;
        static stroke_list list;
        stroke_reset(list, 0.0f);
        bool extra = false;
        for (const ExtraGlyph& g : kExtraGlyphs)
            if (g.code == c[0]) add_path(list, g.path), extra = true;
        if (!extra) pr_text_add(list, c, kGlyphLeft, kGlyphTop, kGlyphScale);
        for (int i = 0; i < list.count; i++) list.seg[i].reach = kStroke;
        const uint32_t left = kCellW * (k % 16), top = kCellH * (k / 16);
        for (uint32_t y = 0; y < kCellH; y++)
            for (uint32_t x = 0; x < kCellW; x++)
                if (stroke_hit(list, static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f))
                    t[kFontTexels * (top + y) + left + x] = 0xFFFFFFFF;
    }
    return t;
}

}  // namespace game_font

template <class Bench>
class GameFontOn : public Bench {
protected:
    uint32_t texture_record(uint32_t) override { return font_record_; }

    // The font installed as font 0 (after the bench's set-up).
    void install_game_font() {
        using namespace game_font;
        font_record_ = record(kFontTexels, font_texels());
        const uint32_t image = this->install(0, kCellH, {{kFirstChar, kChars, kCellW}});
        const uint32_t glyphs = rd32(rd32(image + text::FontImage::kRanges) + text::FontRange::kGlyphs);
        for (uint32_t k = 0; k < kChars; k++) {
            const uint32_t g = glyphs + text::Glyph::kBytes * k;
            const uint32_t left = kCellW * (k % 16), top = kCellH * (k / 16);
            wr32(g + text::Glyph::kLeft, left);
            wr32(g + text::Glyph::kTop, top);
            wr32(g + text::Glyph::kRight, left + kCellW);
            wr32(g + text::Glyph::kBottom, top + kCellH);
        }
        // The render interface's begin (slot 13) binds the record's picture,
        // as the game's does, through the 2D helpers' bind.
        this->begin_->body([](const FakeCall& c) {
            const uint32_t record = c.arg(0);
            mk_gcall(0x000E1350, 0, 1, &record);
            g_eax = 0x3401;
        });
    }

    // A texture record whose square "xb" file holds `t` (32-bit, swizzled
    // by the helper library).
    uint32_t record(uint32_t n, const std::vector<uint32_t>& t) {
        const uint32_t bytes = 4 * n * n;
        // Swizzled, 32 bits.
        for (uint32_t f : {this->d3d_format_flags(game_font::kSwizzledArgb), 0x00128B08 + game_font::kSwizzledArgb})
            wr8(f, 0xA1);
        const uint32_t file = this->contiguous(this->kFileTexels + bytes);
        EXPECT_NE(file, 0u);
        this->blocks_.push_back(file);
        wr8(file, 'x');
        wr8(file + 1, 'b');
        wr16(file + 2, 5);
        wr32(file + render::xb::kWidth, n);
        wr32(file + render::xb::kHeight, n);
        wr32(file + render::xb::kKind, render::xb::kKindBytePerTexel);  // texel coordinates scaled to the texture
        wr32(file + render::xb::kByteCount, bytes);
        const uint32_t data = (file + this->kFileTexels) & 0x0FFFFFFF;
        GuestCall(0x00127827)
            .args({n, n, 1, 0, game_font::kSwizzledArgb, 0, file + render::xb::kResource, data, 0})
            .pops(36)
            .result(Result::Eax)
            .run();
        const uint32_t linear = this->heap(bytes);
        for (uint32_t i = 0; i < n * n; i++) wr32(linear + 4 * i, t[i]);
        GuestCall(0x00128159).args({linear, 4 * n, 0, data | 0x80000000u, n, n, 0, 4}).pops(32).run();
        const uint32_t rec = this->heap(render::xb::kRecordBytes);
        wr32(rec + render::xb::kRecordFile, file);
        return rec;
    }
    void put_record(uint32_t at, uint32_t n, const std::vector<uint32_t>& t) {
        const uint32_t made = record(n, t);
        for (uint32_t i = 0; i < render::xb::kRecordBytes; i += 4) wr32(at + i, rd32(made + i));
    }

    // The bound colour surface the game draws into: w x h, cleared to `clear`.
    void prepare_picture(uint32_t w, uint32_t h, uint32_t clear) {
        target_ = this->prepare(w, h, clear);
        target_w_ = w;
        target_h_ = h;
    }
    // The push buffer run, then the surface read back.
    HudPicture picture() {
        this->execute();
        HudPicture p(static_cast<int>(target_w_), static_cast<int>(target_h_));
        const uint32_t at = this->cpu(target_), row = this->pitch(target_);
        for (uint32_t y = 0; y < target_h_; y++)
            for (uint32_t x = 0; x < target_w_; x++) p.px[target_w_ * y + x] = rd32(at + row * y + 4 * x);
        return p;
    }

    uint32_t font_record_ = 0;
    uint32_t target_ = 0, target_w_ = 0, target_h_ = 0;
};

}  // namespace vavodo_test
