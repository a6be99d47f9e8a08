// Flushing the text box: one table over the alignments, a line lower than
// the box, the reveal limit and the current font, each case comparing the
// glyph quads drawn (position, texels, colour); then the quad record itself,
// the caret, and the flush's calls on the render interface.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "guest/text/text_box.h"
#include "text_bench.h"

using text::TextBox;
using text::TextLine;

namespace VAVODO_TEST_FILE {
using namespace text_test;

constexpr uint32_t kBox = TextBox::kAddress;

struct At {
    int16_t x, y;
    char16_t c;
    bool operator==(const At&) const = default;
};
// Lets a failed comparison print positions and letters; the cast to char suits the ASCII glyphs
// that these tests expect.
std::ostream& operator<<(std::ostream& os, const At& a) {
    return os << "(" << a.x << ", " << a.y << " '" << static_cast<char>(a.c) << "')";
}

// The width is stored as given and never measured, so a case can pair "AB", 16 units of advance,
// with a width of 41 to get an odd remainder.
struct LineSpec {
    std::u16string text;
    int32_t width;  // as if laid out
};

class TextDrawTest : public TextBench {
protected:
    void SetUp() override {
        TextBench::SetUp();
        install_plain(0);
        // Differs from the colour that GlyphQuadRecordAndCaret passes by pointer, so that test can
        // tell the two sources apart.
        wr32(text::kTextColour, 0x80C0E0F0);
    }
    // Writes the count and one record per line, with the end one past the last unit at two bytes a
    // unit: "AB" at s ends at s + 4. It leaves the reveal limit alone, so each caller has to set
    // that before flushing.
    void put_lines(const std::vector<LineSpec>& lines) {
        wr32(kBox + TextBox::kLineCount, static_cast<uint32_t>(lines.size()));
        for (size_t n = 0; n < lines.size(); n++) {
            const uint32_t s = wstr(lines[n].text), rec = TextBox::line(kBox, static_cast<uint32_t>(n));
            wr32(rec + TextLine::kWidth, static_cast<uint32_t>(lines[n].width));
            wr32(rec + TextLine::kStart, s);
            wr32(rec + TextLine::kEnd, s + 2 * static_cast<uint32_t>(lines[n].text.size()));
        }
    }
    void flush() { GuestCall(0x0003F4A0).run(); }
    // Takes the letter from u0, because the bench's glyphs carry their own character code there.
    // One comparison then covers position, order and choice of glyph.
    std::vector<At> drawn() const {
        std::vector<At> out;
        for (const Quad& q : quads) out.push_back({q.x0, q.y0, static_cast<char16_t>(q.u0)});
        return out;
    }
};

TEST_F(TextDrawTest, FlushAsOneTable) {
    // Offsets come from the space left over. Centred: (100 - 41) / 2 gives 29 and (31 - 16) / 2
    // gives 7, so the first glyph is at 10 + 29 = 39, 20 + 7 = 27. Right and bottom use the whole
    // remainder: 10 + 59 = 69 and 20 + 15 = 35. A line is drawn only if it ends within the box:
    // two lines need 32, so a height of 30 loses the second and 32 keeps it.
    struct Case {
        const char* name;
        int32_t align_x, align_y;
        int32_t left, top, width, height;
        std::vector<LineSpec> lines;
        int32_t reveal;
        std::vector<At> drawn;
    } cases[] = {
        {"centred: offsets halved toward zero", 0, 0, 10, 20, 100, 31, {{u"AB", 41}}, 9, {{39, 27, u'A'}, {47, 27, u'B'}}},
        {"right and bottom", 2, 4, 10, 20, 100, 31, {{u"AB", 41}}, 9, {{69, 35, u'A'}, {77, 35, u'B'}}},
        {"left and top for any other value", 1, 3, 10, 20, 100, 31, {{u"AB", 41}}, 9, {{10, 20, u'A'}, {18, 20, u'B'}}},
        {"alignment -1 is left too", -1, -1, 10, 20, 100, 31, {{u"A", 41}}, 9, {{10, 20, u'A'}}},
        {"line wider than the box from the left", 0, 3, 10, 20, 100, 31, {{u"A", 120}}, 9, {{10, 20, u'A'}}},
        {"line as wide as the box from the left", 2, 3, 10, 20, 100, 31, {{u"A", 100}}, 9, {{10, 20, u'A'}}},
        {"second line lower than the box", 1, 3, 10, 20, 100, 30, {{u"A", 8}, {u"B", 8}}, 9, {{10, 20, u'A'}}},
        {"second line ending at the box bottom", 1, 3, 10, 20, 100, 32, {{u"A", 8}, {u"B", 8}}, 9,
         {{10, 20, u'A'}, {10, 36, u'B'}}},
        {"block taller than the box: no vertical offset", 1, 0, 10, 20, 100, 30, {{u"A", 8}, {u"B", 8}}, 9,
         {{10, 20, u'A'}}},
        {"reveal limit 0 draws nothing", 1, 3, 10, 20, 100, 100, {{u"AB", 16}}, 0, {}},
        {"reveal limit mid-line", 1, 3, 10, 20, 100, 100, {{u"ABCDE", 40}, {u"F", 8}}, 3,
         {{10, 20, u'A'}, {18, 20, u'B'}, {26, 20, u'C'}}},
        {"reveal limit at a line's end ends the flush", 1, 3, 10, 20, 100, 100, {{u"AB", 16}, {u"C", 8}}, 2,
         {{10, 20, u'A'}, {18, 20, u'B'}}},
        {"control units and missing glyphs skipped", 1, 3, 10, 20, 100, 100, {{u"A\r\x01\xE000" u"B", 16}}, 9,
         {{10, 20, u'A'}, {18, 20, u'B'}}},
        {"negative box left", 1, 3, -4, -2, 100, 100, {{u"A", 8}}, 9, {{-4, -2, u'A'}}},
        {"no lines", 0, 0, 10, 20, 100, 100, {}, 9, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the quads are cleared between cases; the calls on the render interface keep
        // accumulating and are counted from a base taken below.
        quads.clear();
        wr32(kBox + TextBox::kAlignX, static_cast<uint32_t>(c.align_x));
        wr32(kBox + TextBox::kAlignY, static_cast<uint32_t>(c.align_y));
        set_box(c.left, c.top, c.width, c.height);
        put_lines(c.lines);
        wr32(kBox + TextBox::kRevealLimit, static_cast<uint32_t>(c.reveal));
        // A value no case expects, so the count must be written even when nothing is drawn. The 5
        // in the flush word serves the same end for the clearing.
        wr32(kBox + TextBox::kDrawnCount, 77);
        wr32(text::kFlushWord, 5);
        const size_t flushes = flush_->calls.size();
        flush();
        EXPECT_EQ(drawn(), c.drawn);
        // Counts glyphs drawn, not units passed: "A\r\x01\xE000B" has five units but gives 2.
        EXPECT_EQ(box_word(TextBox::kDrawnCount), static_cast<int32_t>(c.drawn.size()));
        // One call a flush, also for the cases that draw no glyph.
        EXPECT_EQ(flush_->calls.size(), flushes + 1);
        EXPECT_EQ(flush_->calls.back().args, (std::vector<uint32_t>{kTextureRecordBase}));
        EXPECT_EQ(rd32(text::kFlushWord), 0u);
    }
}

// The fixture fills only slot 0, so fonts 1 and 5 name nothing installed. The line, box and limit
// would otherwise allow drawing, which leaves the font as the reason for the early return.
TEST_F(TextDrawTest, NoCurrentFontDrawsNothing) {
    put_lines({{u"AB", 16}});
    set_box(0, 0, 100, 100);
    wr32(kBox + TextBox::kRevealLimit, 9);
    wr32(text::kFlushWord, 5);
    for (uint32_t font : {1u, 5u}) {
        wr32(text::kCurrentFont, font);
        flush();
    }
    EXPECT_TRUE(quads.empty());
    EXPECT_TRUE(flush_->calls.empty());
    // The early return comes before the flush word is cleared, unlike a flush that merely has no
    // lines.
    EXPECT_EQ(rd32(text::kFlushWord), 5u);
}

TEST_F(TextDrawTest, AtMostTheFiftyRecordsAreDrawn) {
    std::vector<LineSpec> lines(50, LineSpec{u"A", 8});
    put_lines(lines);
    // Fifty lines of 16 need 800, so the height of 5000 keeps the box bottom from ending the walk
    // before the record limit does.
    set_box(0, 0, 100, 5000);
    wr32(kBox + TextBox::kAlignX, 1);
    wr32(kBox + TextBox::kAlignY, 3);
    wr32(kBox + TextBox::kRevealLimit, 9999);
    // The count word is raised past the 50 records without writing more of them; the flush has to
    // cap it and not trust it.
    for (uint32_t count : {50u, 51u, 0x7FFFFFFFu}) {
        quads.clear();
        wr32(kBox + TextBox::kLineCount, count);
        flush();
        // Fatal, because back() on an empty vector is undefined.
        ASSERT_EQ(quads.size(), 50u) << count;
        EXPECT_EQ(quads.back().y0, 49 * 16);
    }
}

TEST_F(TextDrawTest, GlyphQuadRecordAndCaret) {
    // A line height of 11 and advances of 7 and 0x1234 differ from font 0's, so a value taken from
    // the wrong font shows.
    install(2, 11, {{'A', 1, 7}, {'B', 1, 0x1234}});  // texture record base + 0x100
    wr32(text::kCurrentFont, 2);
    put_lines({{u"AB", 16}});
    set_box(300, 400, 100, 100);
    wr32(kBox + TextBox::kAlignX, 1);
    wr32(kBox + TextBox::kAlignY, 3);
    wr32(kBox + TextBox::kRevealLimit, 9);
    const uint32_t colour = heap(4);
    wr32(colour, 0x11223344);
    // This entry takes the address of a colour, where the plain flush takes no argument.
    GuestCall(0x0003F360).args({colour}).run();
    ASSERT_EQ(quads.size(), 2u);
    const Quad& a = quads[0];
    EXPECT_EQ(a.x0, 300);
    EXPECT_EQ(a.y0, 400);
    EXPECT_EQ(a.x1, 307);
    EXPECT_EQ(a.y1, 411);
    // Both colour words of the quad get the same value.
    EXPECT_EQ(a.colour0, 0x11223344u);
    EXPECT_EQ(a.colour1, 0x11223344u);
    EXPECT_EQ(a.u0, 'A');
    EXPECT_EQ(a.v0, 'A' + 1);
    EXPECT_EQ(a.u1, 'A' + 2);
    EXPECT_EQ(a.v1, 'A' + 3);
    EXPECT_EQ(quads[1].x0, 307);
    // The second glyph runs to 307 + 4660 = 4967, far past the box's right edge at 400: the fit
    // was judged from the stored width of 16, and glyphs are not cut to the box.
    EXPECT_EQ(quads[1].x1, 307 + 0x1234);
    ASSERT_EQ(bind_->calls.size(), 1u) << "bound once a line";
    EXPECT_EQ(bind_->calls[0].arg(0), kTextureRecordBase + 0x100);
    // The caret starts 1 after the last glyph's right edge and is 4 wide, from the line's top to
    // its top plus the line height.
    EXPECT_EQ(box_word(TextBox::kCaretLeft), 307 + 0x1234 + 1);
    EXPECT_EQ(box_word(TextBox::kCaretTop), 400);
    EXPECT_EQ(box_word(TextBox::kCaretRight), 307 + 0x1234 + 5);
    EXPECT_EQ(box_word(TextBox::kCaretBottom), 411);
}

// Calls the routine for a single line directly, with a record outside the box, at x 50 and y 60.
// The feed draws nothing and does not advance x, yet the caret is still placed: 51 to 55, with its
// bottom at 60 + 16 = 76.
TEST_F(TextDrawTest, LineOfALineFeedLeavesTheCaretAfterX) {
    const uint32_t s = wstr(u"\n"), line = heap(12);
    wr32(line + TextLine::kStart, s);
    wr32(line + TextLine::kEnd, s + 2);
    wr32(kBox + TextBox::kRevealLimit, 9);
    GuestCall(0x0003F210).ecx(kBox).args({text::FontTable::entry(0), 50, 60, line, text::kTextColour}).pops(20).run();
    EXPECT_TRUE(quads.empty());
    EXPECT_EQ(box_word(TextBox::kCaretLeft), 51);
    EXPECT_EQ(box_word(TextBox::kCaretRight), 55);
    EXPECT_EQ(box_word(TextBox::kCaretBottom), 76);
}

// The box of 24 holds three glyphs of 8, so the string breaks into "ABC" and "DE". The result
// depends on wrapping by character, since word wrap adds nothing for a first word wider than the
// box. The add entry sets the reveal limit to 5, and all five glyphs must appear; the caret is
// then at 16 + 1 = 17.
TEST_F(TextDrawTest, LaidOutTextRevealedToItsLastGlyph) {
    set_box(0, 0, 24, 100);
    wr32(kBox + TextBox::kAlignX, 1);
    wr32(kBox + TextBox::kAlignY, 3);
    GuestCall(0x0003EDB0).result(Result::Eax).run();
    GuestCall(0x0003F1C0).args({wstr(u"ABCDE")}).run();
    flush();
    EXPECT_EQ(drawn(), (std::vector<At>{{0, 0, u'A'}, {8, 0, u'B'}, {16, 0, u'C'}, {0, 16, u'D'}, {8, 16, u'E'}}));
    EXPECT_EQ(box_word(TextBox::kDrawnCount), 5);
    EXPECT_EQ(box_word(TextBox::kCaretLeft), 17);
    EXPECT_EQ(box_word(TextBox::kCaretTop), 16);
}

}  // namespace
