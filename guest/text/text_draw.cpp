// Flushing the text box: every line that fits inside the box is drawn glyph
// by glyph as textured 2D quads in the current font, placed by the box's
// alignment, until the drawn count reaches the reveal limit; the line draw
// leaves the caret rectangle after its last glyph. Comparisons are signed.
#include "guest/text/font_access.h"
#include "guest/text/guest_int.h"
#include "guest/text/text_box.h"
#include "runtime/vavodo.h"

using namespace text;

namespace {

constexpr uint32_t kBox = TextBox::kAddress;
constexpr int32_t kCaretGap = 1, kCaretWidth = 4;

int32_t box_i32(uint32_t field) { return static_cast<int32_t>(rd32(kBox + field)); }

uint32_t pack16(uint32_t low, uint32_t high) { return (low & 0xFFFF) | (high & 0xFFFF) << 16; }

// The free space F split by an alignment: all of it at `end`, half (toward
// zero) when centred, none otherwise.
int32_t aligned_offset(int32_t free, int32_t alignment, int32_t end) {
    if (alignment == end) return free;
    if (alignment == 0) return free / 2;
    return 0;
}

// One glyph quad, passed by value on the stack with eax pointing to it.
void draw_glyph(int32_t pen, int32_t y, uint32_t glyph, uint32_t height, uint32_t colour, uint32_t ra) {
    const uint32_t x0 = static_cast<uint32_t>(pen), y0 = static_cast<uint32_t>(y);
    const uint32_t x1 = x0 + glyph_advance(glyph), y1 = y0 + height;
    const uint32_t words[6] = {pack16(x0, y0),
                               colour,
                               pack16(rd32(glyph + Glyph::kLeft), rd32(glyph + Glyph::kTop)),
                               pack16(x1, y1),
                               colour,
                               pack16(rd32(glyph + Glyph::kRight), rd32(glyph + Glyph::kBottom))};
    g_eax = g_esp - sizeof(words);
    vavodo_call_cdecl(sub_000E1700, ra, {words[0], words[1], words[2], words[3], words[4], words[5]});
}

}  // namespace

// ecx box; (font entry, x, y, line record, colour pointer): draws the line's
// glyphs from x on; units below 32 and units without a glyph are skipped.
void sub_0003F210_gen() {
    const uint32_t box = g_ecx, entry = vavodo_arg(0), line = vavodo_arg(3), colour_at = vavodo_arg(4);
    const int32_t x = static_cast<int32_t>(vavodo_arg(1)), y = static_cast<int32_t>(vavodo_arg(2));
    const uint32_t texture = rd32(entry + FontTable::kTexture);
    const uint32_t height = rd16(rd32(entry + FontTable::kImage) + FontImage::kLineHeight);
    vavodo_call_cdecl(sub_000E1350, 0x0003F211, {texture});
    int32_t pen = x;
    const uint32_t end = rd32(line + TextLine::kEnd);
    for (uint32_t p = rd32(line + TextLine::kStart); p < end; p += 2) {
        const uint16_t u = rd16(p);
        if (u < kFirstPrintable) continue;
        const uint32_t glyph = lookup_glyph(entry, u, 0x0003F212);
        if (glyph == 0) continue;
        draw_glyph(pen, y, glyph, height, rd32(colour_at), 0x0003F213);
        pen = add32(pen, static_cast<int32_t>(glyph_advance(glyph)));
        const uint32_t drawn = rd32(box + TextBox::kDrawnCount) + 1;
        wr32(box + TextBox::kDrawnCount, drawn);
        if (drawn == rd32(box + TextBox::kRevealLimit)) break;
    }
    vavodo_call_cdecl(sub_000E47D0, 0x0003F214, {texture});
    wr32(box + TextBox::kCaretLeft, static_cast<uint32_t>(add32(pen, kCaretGap)));
    wr32(box + TextBox::kCaretTop, static_cast<uint32_t>(y));
    wr32(box + TextBox::kCaretRight, static_cast<uint32_t>(add32(pen, kCaretGap + kCaretWidth)));
    wr32(box + TextBox::kCaretBottom, static_cast<uint32_t>(y) + height);
    vavodo_ret(20);
}

// (colour pointer): flushes the box. Without a current font image nothing
// happens; a line lower than the box ends the flush.
void sub_0003F360() {
    const uint32_t colour_at = vavodo_arg(0), entry = current_font_entry();
    if (entry == 0 || rd32(entry + FontTable::kImage) == 0) {
        vavodo_ret();
        return;
    }
    g_ecx = entry;
    vavodo_call(sub_0003F5A0, 0x0003F361);
    const int32_t h = rd16(rd32(entry + FontTable::kImage) + FontImage::kLineHeight);
    const int32_t count = box_i32(TextBox::kLineCount), box_height = box_i32(TextBox::kHeight);
    const int32_t total = mul32(h, count);
    const int32_t v = total < box_height ? aligned_offset(sub32(box_height, total), box_i32(TextBox::kAlignY), 4) : 0;
    wr32(kBox + TextBox::kDrawnCount, 0);
    if (count > 0 && rd32(kBox + TextBox::kRevealLimit) != 0) {
        const int32_t top = box_i32(TextBox::kTop), box_width = box_i32(TextBox::kWidth);
        const int32_t lines = count < static_cast<int32_t>(TextBox::kMaxLines) ? count : TextBox::kMaxLines;
        int32_t y = add32(top, v);
        for (int32_t i = 0; i < lines; i++) {
            if (sub32(add32(y, h), top) > box_height) break;
            const uint32_t line = TextBox::line(kBox, static_cast<uint32_t>(i));
            const int32_t w = static_cast<int32_t>(rd32(line + TextLine::kWidth));
            const int32_t x = w < box_width ? aligned_offset(sub32(box_width, w), box_i32(TextBox::kAlignX), 2) : 0;
            g_ecx = kBox;
            vavodo_call_args(sub_0003F210, 0x0003F362,
                             {entry, static_cast<uint32_t>(add32(box_i32(TextBox::kLeft), x)), static_cast<uint32_t>(y), line,
                              colour_at});
            y = add32(y, h);
            if (rd32(kBox + TextBox::kDrawnCount) == rd32(kBox + TextBox::kRevealLimit)) break;
        }
    }
    wr32(kFlushWord, 0);
    vavodo_ret();
}

// Flushes the box in its own colour.
void sub_0003F4A0() {
    vavodo_call_cdecl(sub_0003F360, 0x0003F4A1, {kBox + TextBox::kColour});
    vavodo_ret();
}
