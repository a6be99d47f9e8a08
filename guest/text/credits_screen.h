// CreditsScreen: the front-end screen that scrolls the credits page. Its
// record, the credits string set, the control lines of the page and the
// image constants its routines read.
#pragma once
#include <cstdint>

namespace text {

struct CreditsScreen {
    static constexpr uint32_t kObject = 0x004AD45C;  // GameApp + 1036
    static constexpr uint32_t kVtable = 0x00173C04;
    static constexpr uint32_t kNextLine = 0x10;  // i32: string id of the next credits line
    static constexpr uint32_t kCameFrom = 0x14;  // i32: the screen the credits were entered from
    static constexpr uint32_t kFade = 0x18;      // ScreenFade
    static constexpr uint32_t kRoll = 0x28;      // CreditsRoll, room for 1024 lines
    static constexpr uint32_t kBytes = 12380;

    // Image constants and words.
    static constexpr uint32_t kFadeSpeed = 0x00173BF0, kScrollSpeed = 0x00173BF4;  // f32
    static constexpr uint32_t kPackage = 0x001A1928;
    static constexpr uint32_t kFinishedWord = 0x004AB450;

    // The page's box: position and size.
    static constexpr int32_t kLeft = 72, kTop = 0, kWidth = 496, kHeight = 480;
    // The colour and font at the start of the page.
    static constexpr uint32_t kHighlight = 0xFF4DDAF4, kPlain = 0xFFD2D2D2;
    static constexpr uint32_t kStartFont = 2;
    static constexpr uint16_t kEndLine = u'9';
};

}  // namespace text
