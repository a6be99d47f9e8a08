// LoadGameScreen, the GameApp member at 0x4B04B8: its fields, its element
// rows and the globals its routines share.
#pragma once
#include <cstdint>

namespace screens {

struct LoadGameScreen {
    static constexpr uint32_t kVtable = 0x173E94;
    static constexpr uint32_t kNextId = 0x04;
    static constexpr uint32_t kMode = 0x10;        // 1 = slot list shown
    static constexpr uint32_t kState = 0x14;
    static constexpr uint32_t kListA = 0x18;       // MenuList: the message list
    static constexpr uint32_t kCountdown = 0x1F0;  // float seconds
    static constexpr uint32_t kFade = 0x1F4;
    static constexpr uint32_t kVariant = 0x204;
    static constexpr uint32_t kSelected = 0x208;
    static constexpr uint32_t kTweakTaken = 0x20C;
    static constexpr uint32_t kRowSlots = 0x20D;   // ten bytes, 0xFF = none
    static constexpr uint32_t kRowCount = 0x218;
    static constexpr uint32_t kLoopSound = 0x21C;
    static constexpr uint32_t kListB = 0x220;      // MenuList: the held information list
    static constexpr uint32_t kListBHeld = 0x3F8;
    static constexpr uint32_t kRows = 10;
};

// The fifteen element rows E0..E14 (E4..E13 the slot rows) and their
// templates.
struct LoadGameElements {
    static constexpr uint32_t kFirst = 0x431300, kTemplates = 0x1ABC30, kCount = 15, kBytes = 220;
    static constexpr uint32_t kInlineText = 0x38;
    static constexpr uint32_t element(uint32_t e) { return kFirst + kBytes * e; }
    static constexpr uint32_t row_text(uint32_t row) { return element(4 + row) + kInlineText; }
};

struct LoadGameGlobals {
    static constexpr uint32_t kAudioFadeEnded = 0x431FE4;  // byte
    static constexpr uint32_t kElementArray = 0x4A02F8;
    static constexpr uint32_t kElementWordA = 0x1B1A64, kElementWordB = 0x1B1A84, kElementWordC = 0x1B1AA4;
    static constexpr uint32_t kCursorElement = 33;
    static constexpr uint32_t kRowStep = 0x173E7C, kFirstRow = 0x173E90;  // floats
};

}  // namespace screens
