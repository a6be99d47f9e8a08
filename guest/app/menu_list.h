// MenuList: the front end's selectable list of up to 48 texts, embedded in
// screens and message boxes. The modifications read and write it directly,
// so the offsets are binding; the operations never touch bytes past +0x1C7.
#pragma once
#include <cstdint>

namespace app {

struct MenuList {
    static constexpr uint32_t kTexts = 0x000;         // 48 words: UTF-16 text of item i
    static constexpr uint32_t kEnabled = 0x0C0;       // 48 bytes: 1 enabled, 0 disabled
    static constexpr uint32_t kSelected = 0x0F0;
    static constexpr uint32_t kFirstVisible = 0x0F4;
    static constexpr uint32_t kCount = 0x0F8;
    static constexpr uint32_t kCursorShown = 0x0FC;   // byte
    static constexpr uint32_t kHighlight = 0x0FD;     // byte: selected text in kHighlightColour
    static constexpr uint32_t kVisibleRows = 0x100;
    static constexpr uint32_t kColours = 0x104;       // 48 words: ARGB of item i
    static constexpr uint32_t kFont = 0x1C4;
    static constexpr uint32_t kBytes = 0x1C8;
    static constexpr uint32_t kCapacity = 48;
    static constexpr uint32_t kHighlightColour = 0xFF4DDAF4, kGrey = 0xFF808080;

    // Pixels between rows, also the row's text box height.
    static constexpr uint32_t row_spacing(uint32_t font) { return font == 0 ? 25 : font == 2 ? 40 : 30; }
};

}  // namespace app
