// MenuElement: the 220-byte flat screen element of the front end and the
// HUD (text box, rectangles, pictures, pies), kept in arrays of that stride.
// The modifications edit known elements at fixed addresses, so the offsets
// are binding. Also the text state globals the element draw writes.
#pragma once
#include <cstdint>

namespace app {

struct MenuElement {
    static constexpr uint32_t kState = 0x00;      // the owner's word
    static constexpr uint32_t kKind = 0x04;       // 0..8; above 8 draws nothing
    static constexpr uint32_t kX = 0x08, kY = 0x0C;  // i32; the pies' centre
    static constexpr uint32_t kW = 0x10;          // i32; the pies' radius
    static constexpr uint32_t kH = 0x14;          // i32; 1 reverses a pie's sweep
    static constexpr uint32_t kTexU = 0x18, kTexV = 0x1C;  // far corner's u, v (16 bits)
    static constexpr uint32_t kColour = 0x20;     // ARGB; alpha is the byte at +0x23
    static constexpr uint32_t kOn = 0x24;         // byte: 0 hidden
    static constexpr uint32_t kAlign = 0x28;      // text: 0 centred, 2 right, other left
    static constexpr uint32_t kFont = 0x2C;
    static constexpr uint32_t kShadow = 0x30;     // byte: a shadow copy one pixel right and down
    static constexpr uint32_t kText = 0x34;       // UTF-16 text, 0 = kTextBuf
    static constexpr uint32_t kTextBuf = 0x38;    // 64 units inline
    static constexpr uint32_t kPicture = 0xB8;    // texture record of the picture kinds and kind 7
    static constexpr uint32_t kPicOption = 0xBC;  // kind 3: the texture call's option
    static constexpr uint32_t kColour2 = 0xC0;    // kind 5: bottom colour
    static constexpr uint32_t kClipLeft = 0xC4, kClipRight = 0xC8, kClipTop = 0xCC, kClipBottom = 0xD0;
    static constexpr uint32_t kSweep = 0xD4;      // f32 radians
    static constexpr uint32_t kStartAngle = 0xD8; // f32 radians
    static constexpr uint32_t kBytes = 0xDC;

    enum Kind : uint32_t {
        kTextBox, kRect, kPictureKind, kPictureOption, kPictureClipped, kGradient, kPie, kTexturedPie, kPicture2
    };
};

// The text code's state that the menu draws set (owned by the text area).
struct TextState {
    static constexpr uint32_t kAlignX = 0x3A7820;  // 0 centred, 2 right, other left
    static constexpr uint32_t kAlignY = 0x3A7824;  // 0 centred, 4 bottom, other top
    static constexpr uint32_t kLineCount = 0x3A7828;
    static constexpr uint32_t kFont = 0x3A7838;
    static constexpr uint32_t kColour = 0x3A783C;
    static constexpr uint32_t kBox = 0x3A7840;     // x, y, width, height
    static constexpr uint32_t kWrap = 0x3A7AE0;    // byte: break lines at spaces
    static constexpr uint32_t kShadowColour = 0x1B150C;  // its top byte, 0x1B150F, takes the element's alpha
};

}  // namespace app
