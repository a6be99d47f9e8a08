// The text box's layouts as one table of strings (fits, wraps by character
// and by word, line feeds, carriage returns, missing glyphs, control units,
// the 50-line stop) with each line's span and width, then the add entry,
// the full box, the reset and the record copy.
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

// Lays strings out in the guest's text box and reads the line records back as index spans and
// widths. The layout helper calls the character or word routine directly with font 0, while the
// add tests go through the entry that picks font and wrap from global words. Both routines append
// to the box's line and unit counts, so a test that wants a fresh result must zero those counts
// first. The later tests cover the limits of the record table, the reset and the copying of a
// record.
constexpr uint32_t kBox = TextBox::kAddress;

struct Line {
    uint32_t start, end;  // code-unit indices into the string
    int32_t width;
    bool operator==(const Line&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Line& l) {
    return os << "[" << l.start << ", " << l.end << ") " << l.width;
}

enum Wrap { kCharacter, kWord };

class TextLayoutTest : public TextBench {
protected:
    void SetUp() override {
        TextBench::SetUp();
        install_plain(0);
    }
    // Turns guest addresses into unit indices by subtracting the string's start and halving. Pass
    // from to skip records that point into another string, whose indices would be meaningless. The
    // count is read as unsigned, so this must not be called while it is negative.
    std::vector<Line> lines(uint32_t s, uint32_t from = 0) const {
        std::vector<Line> out;
        for (uint32_t n = from; n < static_cast<uint32_t>(box_word(TextBox::kLineCount)); n++)
            out.push_back({(line_word(n, TextLine::kStart) - s) / 2, (line_word(n, TextLine::kEnd) - s) / 2,
                           static_cast<int32_t>(line_word(n, TextLine::kWidth))});
        return out;
    }
    // The font entry is passed as an argument, so neither the current font word nor the word wrap
    // flag affects these calls.
    void layout(Wrap wrap, uint32_t s) {
        GuestCall(wrap == kWord ? 0x0003EF10 : 0x0003EDF0)
            .ecx(kBox)
            .args({text::FontTable::entry(0), s})
            .pops(8)
            .run();
    }
};

std::u16string repeat(const std::u16string& s, int n) {
    std::u16string out;
    for (int i = 0; i < n; i++) out += s;
    return out;
}

TEST_F(TextLayoutTest, BothLayoutsAsOneTable) {
    // Both routines give a line feed the last advance, but to different lines. For "AB\nCD" the
    // character layout starts the second line with the feed, so it spans [2, 5) and measures 8 +
    // 16 = 24. The word layout charges the closing line, 16 + 8 = 24, and leaves the feed out of
    // both spans, so only 4 units are counted. In "AB CDEFGH" the over-wide word lengthens the
    // span to 8 while the width stays at the 24 of "AB ".
    struct Case {
        const char* name;
        Wrap wrap;
        int32_t width;
        std::u16string s;
        std::vector<Line> lines;
        int32_t units;
    } cases[] = {
        {"character: empty string, one empty line", kCharacter, 20, u"", {{0, 0, 0}}, 0},
        {"word: empty string adds nothing", kWord, 20, u"", {}, 0},
        {"character: fits", kCharacter, 40, u"AB C", {{0, 4, 32}}, 4},
        {"character: wraps", kCharacter, 20, u"ABCDE", {{0, 2, 16}, {2, 4, 16}, {4, 5, 8}}, 5},
        {"character: width equal to the box fits", kCharacter, 16, u"AB", {{0, 2, 16}}, 2},
        {"character: line feed, the next line starts with the last advance", kCharacter, 40, u"AB\nCD",
         {{0, 2, 16}, {2, 5, 24}}, 5},
        {"character: carriage return in the span, no width", kCharacter, 40, u"A\rB", {{0, 3, 16}}, 3},
        {"character: missing glyph in the span, no width", kCharacter, 40, u"A\xE000" u"B", {{0, 3, 16}}, 3},
        {"character: control unit first adds nothing", kCharacter, 40, u"\x01" u"A", {{0, 2, 8}}, 2},
        {"character: control unit after a missing glyph adds nothing", kCharacter, 40, u"\xE000\x01" u"A",
         {{0, 3, 8}}, 3},
        {"character: control unit after a glyph adds its advance", kCharacter, 40, u"A\x01", {{0, 2, 16}}, 2},
        {"word: fits", kWord, 40, u"AB C", {{0, 4, 32}}, 4},
        {"word: wraps by word", kWord, 40, u"AAA BBB CC", {{0, 4, 32}, {4, 8, 32}, {8, 10, 16}}, 10},
        {"word: a first word wider than the box adds nothing", kWord, 40, u"AAAAAA", {}, 0},
        {"word: an over-wide word ends the walk", kWord, 40, u"AB CDEFGH", {{0, 8, 24}}, 8},
        {"word: line feed closes the line", kWord, 40, u"AB\nCD", {{0, 2, 24}, {3, 5, 16}}, 4},
        {"word: carriage return in the span, no width", kWord, 40, u"A\rB", {{0, 3, 16}}, 3},
        {"word: missing glyphs in the span, no width", kWord, 40, u"A\xE000" u"B", {{0, 3, 16}}, 3},
        {"word: control unit first adds nothing", kWord, 40, u"\x01" u"A", {{0, 2, 8}}, 2},
        {"word: trailing space counted", kWord, 40, u"AB ", {{0, 3, 24}}, 3},
        {"character: 50-line stop", kCharacter, 8, repeat(u"A", 60), {}, 50},
        {"word: 50-line stop", kWord, 40, repeat(u"A\n", 60), {}, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The layouts append, so without these two resets a case would start from the lines and
        // units of the one before.
        wr32(kBox + TextBox::kLineCount, 0);
        wr32(kBox + TextBox::kUnitCount, 0);
        set_box(10, 20, c.width, 100);
        const uint32_t s = wstr(c.s);
        layout(c.wrap, s);
        EXPECT_EQ(box_word(TextBox::kUnitCount), c.units);
        // The value 50 marks the two stop cases, whose line lists are left empty; a new case that
        // counts exactly 50 units would skip the comparison of its lines.
        if (c.units == 50) {
            // Fatal, since the last record is read next.
            ASSERT_EQ(box_word(TextBox::kLineCount), 50);
            const Line last = lines(s).back();
            // By character each A fills the 8-wide box, so the 50th line is [49, 50). By word each
            // line uses up two units of "A\n", so the 50th starts at 98, and its width is 8 + 8
            // with the feed's advance.
            EXPECT_EQ(last, (c.wrap == kCharacter ? Line{49, 50, 8} : Line{98, 99, 16}));
            continue;
        }
        EXPECT_EQ(lines(s), c.lines);
    }
}

// The second string must go to record 1 and add its 2 units to the 2 already there, even though
// the other routine lays it out.
TEST_F(TextLayoutTest, LinesAppendAfterTheOnesThere) {
    set_box(0, 0, 40, 100);
    const uint32_t a = wstr(u"AB"), b = wstr(u"CD");
    layout(kCharacter, a);
    layout(kWord, b);
    EXPECT_EQ(box_word(TextBox::kLineCount), 2);
    EXPECT_EQ(lines(b, 1), (std::vector<Line>{{0, 2, 16}}));
    EXPECT_EQ(box_word(TextBox::kUnitCount), 4);
}

// Letters are 10 wide and the space 4, in a box of 30. By character "ABC" fits exactly and " AB"
// takes 4 + 20 = 24. By word "ABC " measures 34, over the limit because of its space.
TEST_F(TextLayoutTest, AddUsesTheCurrentFontAndWrapAndRevealsEveryUnit) {
    install(2, 16, {{' ', 1, 4}, {'A', 26, 10}});
    wr32(text::kCurrentFont, 2);
    set_box(0, 0, 30, 100);
    // A word as wide as the box and its space move to a line after an empty one.
    const std::vector<Line> by_character{{0, 3, 30}, {3, 6, 24}}, by_word{{0, 0, 0}, {0, 4, 34}, {4, 6, 20}};
    // 0x80 has its lowest bit clear, so the flag must be tested as a whole byte: anything other
    // than zero means word wrap.
    for (uint8_t wrap : {0x00, 0x01, 0x80}) {
        wr32(kBox + TextBox::kLineCount, 0);
        wr32(kBox + TextBox::kUnitCount, 0);
        // Differs from the unit counts these strings give, so the add entry must be what sets the
        // limit.
        wr32(kBox + TextBox::kRevealLimit, 77);
        wr8(text::kWordWrap, wrap);
        const uint32_t s = wstr(u"ABC AB");
        GuestCall(0x0003F1C0).args({s}).run();
        EXPECT_EQ(lines(s), wrap ? by_word : by_character) << int(wrap);
        EXPECT_EQ(box_word(TextBox::kRevealLimit), box_word(TextBox::kUnitCount));
    }
}

TEST_F(TextLayoutTest, FullBoxDropsTheString) {
    set_box(0, 0, 40, 100);
    // Leaves one free record, at index 49. The 100 units planted here become 102 once "AB" is in,
    // and the limit follows them.
    wr32(kBox + TextBox::kLineCount, 49);
    wr32(kBox + TextBox::kUnitCount, 100);
    const uint32_t s = wstr(u"AB");
    GuestCall(0x0003F1C0).args({s}).run();  // the 50th line is the last record
    EXPECT_EQ(box_word(TextBox::kLineCount), 50);
    EXPECT_EQ(line_word(49, TextLine::kStart), s);
    install_plain(4);
    std::vector<uint32_t> table;
    // Keeps the first 40 bytes of the font table, to show at the end that no dropped string wrote
    // there.
    for (uint32_t at = text::FontTable::kAddress; at < text::FontTable::kAddress + 40; at += 4) table.push_back(rd32(at));
    testing::internal::CaptureStderr();
    // Three attempts with the same string, two directly and one through the add entry, so the
    // single log line below covers all of them.
    for (Wrap w : {kCharacter, kWord}) layout(w, s);
    GuestCall(0x0003F1C0).args({s}).run();
    const std::string log = testing::internal::GetCapturedStderr();
    char expected[64];
    std::snprintf(expected, sizeof expected, "[TEXT] text box full: string at %08X dropped", s);
    EXPECT_NE(log.find(expected), std::string::npos) << log;
    // If the text were missing, both searches would return npos and compare equal, so this check
    // depends on the one before it.
    EXPECT_EQ(log.find(expected), log.rfind(expected)) << "logged once";
    EXPECT_EQ(box_word(TextBox::kLineCount), 50);
    // Still 100 + 2: the dropped string adds no units.
    EXPECT_EQ(box_word(TextBox::kRevealLimit), 102);
    for (uint32_t k = 0; k < 10; k++) EXPECT_EQ(rd32(text::FontTable::kAddress + 4 * k), table[k]) << k;
}

// As a signed number -1 is below 50, so a test of the upper limit alone would accept it and write
// ahead of the first record.
TEST_F(TextLayoutTest, NegativeLineCountIsRefused) {
    set_box(0, 0, 40, 100);
    wr32(kBox + TextBox::kLineCount, 0xFFFFFFFF);
    wr32(kBox + TextBox::kCaretBottom, 0x5EED);  // where record -1 would end
    for (Wrap w : {kCharacter, kWord}) layout(w, wstr(u"AB"));
    EXPECT_EQ(box_word(TextBox::kLineCount), -1);
    EXPECT_EQ(box_word(TextBox::kCaretBottom), 0x5EED);
}

// Only the line count, unit count and reveal limit go to zero. Alignment, caret, drawn count and
// the box itself survive, so a caller need not set them again after a reset.
TEST_F(TextLayoutTest, ResetKeepsTheBox) {
    set_box(1, 2, 3, 4);
    for (uint32_t f : {TextBox::kLineCount, TextBox::kUnitCount, TextBox::kRevealLimit, TextBox::kDrawnCount,
                       TextBox::kAlignX, TextBox::kCaretLeft})
        wr32(kBox + f, 9);
    EXPECT_EQ(GuestCall(0x0003EDB0).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(box_word(TextBox::kLineCount), 0);
    EXPECT_EQ(box_word(TextBox::kUnitCount), 0);
    EXPECT_EQ(box_word(TextBox::kRevealLimit), 0);
    EXPECT_EQ(box_word(TextBox::kDrawnCount), 9);
    EXPECT_EQ(box_word(TextBox::kAlignX), 9);
    EXPECT_EQ(box_word(TextBox::kCaretLeft), 9);
    EXPECT_EQ(box_word(TextBox::kHeight), 4);
}

TEST_F(TextLayoutTest, RecordCopy) {
    const uint32_t from = heap(16), to = heap(16);
    // Twelve different byte values, 0xA1 to 0xAC, so a byte that is skipped or swapped shows; the
    // word after them guards against copying too much.
    for (uint32_t k = 0; k < 12; k++) wr8(from + k, static_cast<uint8_t>(0xA1 + k));
    wr32(to + 12, 0x5EED);
    // The destination goes in ecx and comes back in eax.
    EXPECT_EQ(GuestCall(0x0003F0F0).ecx(to).args({from}).pops(4).result(Result::Eax).run().eax, to);
    for (uint32_t k = 0; k < 12; k++) EXPECT_EQ(rd8(to + k), 0xA1 + k);
    EXPECT_EQ(rd32(to + 12), 0x5EEDu);
}

}  // namespace
