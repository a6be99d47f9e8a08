// The text box's layouts: reset, adding a string in the current font, the
// character-wrap and word-wrap layouts that break it into line records, and
// the 12-byte record copy of the menu element drawing. Both layouts append
// after the lines already laid out and stop at the 50th.
#include "guest/text/font_access.h"
#include "guest/text/guest_int.h"
#include "guest/text/text_box.h"
#include "runtime/vavodo.h"

using namespace text;

namespace {

// The lines one layout call appends: the record being filled and the counts.
class Lines {
public:
    explicit Lines(uint32_t box) : box_(box), count_(rd32(box + TextBox::kLineCount)) {}

    // A box already full lays out nothing: its next record would lie over
    // the font table.
    // A count outside 0 to 49 is refused the same way.
    bool full(uint32_t string) const {
        if (count_ < TextBox::kMaxLines) return false;
        VAVODO_LOG_ONCE("[TEXT] text box full: string at %08X dropped\n", string);
        return true;
    }

    void open(uint32_t start, uint32_t width) {
        line_ = TextBox::line(box_, count_);
        wr32(line_ + TextLine::kWidth, width);
        wr32(line_ + TextLine::kStart, start);
        wr32(line_ + TextLine::kEnd, start);
    }

    // Closes the line at `end`; true when that made the 50th.
    bool close(uint32_t end) {
        wr32(line_ + TextLine::kEnd, end);
        count_++;
        wr32(box_ + TextBox::kLineCount, count_);
        const int32_t units = static_cast<int32_t>(end - rd32(line_ + TextLine::kStart)) / 2;  // a span is never negative
        wr32(box_ + TextBox::kUnitCount, rd32(box_ + TextBox::kUnitCount) + static_cast<uint32_t>(units));
        return count_ == TextBox::kMaxLines;
    }

    int32_t width() const { return static_cast<int32_t>(rd32(line_ + TextLine::kWidth)); }
    void set_width(int32_t w) { wr32(line_ + TextLine::kWidth, static_cast<uint32_t>(w)); }

private:
    uint32_t box_, count_, line_ = 0;
};

int32_t box_width(uint32_t box) { return static_cast<int32_t>(rd32(box + TextBox::kWidth)); }
int32_t advance(uint32_t glyph) { return static_cast<int32_t>(glyph_advance(glyph)); }

// Character wrap: a line breaks before the unit that would make it wider
// than the box, and at a line feed, which (like the unit that did not fit)
// opens the next line with the advance of the glyph found last.
void character_wrap(uint32_t box, uint32_t entry, uint32_t s) {
    Lines lines(box);
    if (lines.full(s)) return;
    lines.open(s, 0);
    const int32_t limit = box_width(box);
    uint32_t glyph = 0;
    for (uint32_t p = s;;) {
        const uint16_t u = rd16(p);
        if (u == kCarriageReturn) {
            p += 2;
            continue;
        }
        if (u >= kFirstPrintable) {
            glyph = lookup_glyph(entry, u, 0x0003EDF1);
            if (glyph == 0) {
                p += 2;
                continue;
            }
        }
        const int32_t a = advance(glyph);
        if (u == kEnd || u == kLineFeed || add32(lines.width(), a) > limit) {
            if (lines.close(p) || u == kEnd) return;
            lines.open(p, static_cast<uint32_t>(a));
            p += 2;
            continue;
        }
        lines.set_width(add32(lines.width(), a));
        p += 2;
    }
}

// Word wrap: a space or line feed ends a word (its advance counted with the
// word); a word that would make the line wider than the box moves to a new
// line; a word wider than the box ends the walk.
void word_wrap(uint32_t box, uint32_t entry, uint32_t s) {
    Lines lines(box);
    if (lines.full(s)) return;
    lines.open(s, 0);
    const int32_t limit = box_width(box);
    uint32_t word = s, glyph = 0, p = s;
    int32_t e = 0;
    for (uint16_t u; (u = rd16(p)) != kEnd; p += 2) {
        if (u == kCarriageReturn) continue;
        if (u >= kFirstPrintable) {
            glyph = lookup_glyph(entry, u, 0x0003EF11);
            if (glyph == 0) continue;
        }
        const int32_t a = advance(glyph);
        if (u == kSpace || u == kLineFeed) {
            const int32_t t = add32(add32(lines.width(), e), a);
            if (t > limit) {
                if (lines.close(word)) return;
                lines.open(word, static_cast<uint32_t>(add32(e, a)));
            } else {
                lines.set_width(t);
            }
            e = 0;
            if (u == kLineFeed) {
                if (lines.close(p)) return;
                lines.open(p + 2, 0);
            }
            word = p + 2;
            continue;
        }
        e = add32(e, a);
        if (e > limit) {
            e = 0;
            break;
        }
    }
    const int32_t w = lines.width();
    if (w == 0 && e == 0) return;
    if (add32(w, e) > limit) {
        if (lines.close(word)) return;
        lines.open(word, static_cast<uint32_t>(e));
        lines.close(p);
    } else {
        lines.set_width(add32(w, e));
        lines.close(p);
    }
}

}  // namespace

// Reset: no lines, no units, reveal limit 0; eax 0.
void sub_0003EDB0() {
    wr32(TextBox::kAddress + TextBox::kLineCount, 0);
    wr32(TextBox::kAddress + TextBox::kUnitCount, 0);
    wr32(TextBox::kAddress + TextBox::kRevealLimit, 0);
    g_eax = 0;
    vavodo_ret();
}

// (string): adds it to the box in the current font with the wrap the
// switch selects, then reveals every unit laid out.
void sub_0003F1C0_gen() {
    const uint32_t s = vavodo_arg(0), entry = current_font_entry();
    if (entry != 0) {
        g_ecx = TextBox::kAddress;
        vavodo_call_args(rd8(kWordWrap) != 0 ? sub_0003EF10 : sub_0003EDF0, 0x0003F1C1, {entry, s});
    }
    wr32(TextBox::kAddress + TextBox::kRevealLimit, rd32(TextBox::kAddress + TextBox::kUnitCount));
    vavodo_ret();
}

// ecx box; (font entry, string): character-wrap layout.
void sub_0003EDF0() {
    character_wrap(g_ecx, vavodo_arg(0), vavodo_arg(1));
    vavodo_ret(8);
}

// ecx box; (font entry, string): word-wrap layout. An empty string adds nothing.
void sub_0003EF10() {
    word_wrap(g_ecx, vavodo_arg(0), vavodo_arg(1));
    vavodo_ret(8);
}

// ecx destination; (source): copies the u16, u16, u32, u16, u16 record; eax
// the destination.
void sub_0003F0F0() {
    const uint32_t to = g_ecx, from = vavodo_arg(0);
    wr16(to + 0, rd16(from + 0));
    wr16(to + 2, rd16(from + 2));
    wr32(to + 4, rd32(from + 4));
    wr16(to + 8, rd16(from + 8));
    wr16(to + 10, rd16(from + 10));
    g_eax = to;
    vavodo_ret(4);
}
