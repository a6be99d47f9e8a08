// The game's one text box: alignment, the laid-out lines, the reveal limit,
// the current font and colour, the box rectangle, the caret and 50 line
// records that end where the font table begins; the wrap switch after the
// font table. Guest addresses and offsets.
#pragma once
#include <cstdint>

namespace text {

struct TextBox {
    static constexpr uint32_t kAddress = 0x003A7820;
    static constexpr uint32_t kAlignX = 0x00;       // i32: 0 centred, 2 right, other left
    static constexpr uint32_t kAlignY = 0x04;       // i32: 0 centred, 4 bottom, other top
    static constexpr uint32_t kLineCount = 0x08;    // i32: 0 to kMaxLines
    static constexpr uint32_t kUnitCount = 0x0C;    // i32: code units the lines cover
    static constexpr uint32_t kDrawnCount = 0x10;   // i32: glyphs drawn by the current flush
    static constexpr uint32_t kRevealLimit = 0x14;  // i32: a flush stops when the drawn count reaches it
    static constexpr uint32_t kFont = 0x18;         // i32: the current font (kCurrentFont)
    static constexpr uint32_t kColour = 0x1C;       // u32: the text colour (kTextColour)
    static constexpr uint32_t kLeft = 0x20, kTop = 0x24, kWidth = 0x28, kHeight = 0x2C;  // i32, pixels
    static constexpr uint32_t kCaretLeft = 0x30, kCaretTop = 0x34, kCaretRight = 0x38, kCaretBottom = 0x3C;
    static constexpr uint32_t kLines = 0x40;
    static constexpr uint32_t kMaxLines = 50;
    static constexpr uint32_t kLineBytes = 12;
    static constexpr uint32_t line(uint32_t box, uint32_t n) { return box + kLines + kLineBytes * n; }
};

// Line record: its width as laid out and its span in the caller's string.
struct TextLine {
    static constexpr uint32_t kWidth = 0;  // i32
    static constexpr uint32_t kStart = 4;  // u32: the first code unit
    static constexpr uint32_t kEnd = 8;    // u32: just past the last code unit
};

constexpr uint32_t kWordWrap = 0x003A7AE0;  // u8: nonzero word wrap, zero character wrap

}  // namespace text
