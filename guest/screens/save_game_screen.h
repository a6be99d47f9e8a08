// SaveGameScreen, the GameApp member at 0x4B5CD0: its fields, its element
// rows and the globals its routines share.
#pragma once
#include <cstdint>

namespace screens {

struct SaveGameScreen {
    static constexpr uint32_t kVtable = 0x17402C;
    static constexpr uint32_t kNextId = 0x04;
    static constexpr uint32_t kPage = 0x10;        // 0 start prompt, 1 slot list, 2 overwrite question, 11 idle
    static constexpr uint32_t kState = 0x14;
    static constexpr uint32_t kQuestions = 0x18;   // MenuPanel: list, title id, icons, text
    static constexpr uint32_t kQuestionTitle = 0x1E0, kQuestionIcons = 0x1E4, kQuestionText = 0x1EC;
    static constexpr uint32_t kMinimumTime = 0x1F0;
    static constexpr uint32_t kFade = 0x1F4;
    static constexpr uint32_t kMode = 0x204;
    static constexpr uint32_t kSaveFrame = 0x208;  // frame counter when the save started
    static constexpr uint32_t kUnitCheck = 0x20C;
    static constexpr uint32_t kPrevious = 0x210;
    static constexpr uint32_t kSelected = 0x214;
    static constexpr uint32_t kConfirmSound = 0x218;
    static constexpr uint32_t kPopup = 0x21C;      // MenuList
    static constexpr uint32_t kPopupShown = 0x3F4;
    static constexpr uint32_t kSlotLines = 10;
};

// The fifteen element rows (4..13 the slot lines) and their templates.
struct SaveGameElements {
    static constexpr uint32_t kFirst = 0x435FE0, kTemplates = 0x1AFC48, kCount = 15, kBytes = 220;
    static constexpr uint32_t kColour = 0x20, kShown = 0x24, kText = 0x34, kInlineText = 0x38, kPicture = 0xB8;
    static constexpr uint32_t element(uint32_t e) { return kFirst + kBytes * e; }
    static constexpr uint32_t line_text(uint32_t slot) { return element(4 + slot) + kInlineText; }
};

struct SaveGameGlobals {
    static constexpr uint32_t kSlotCount = 0x436FC8;
    static constexpr uint32_t kMusicStarted = 0x436FCD;  // byte
    static constexpr uint32_t kHiddenResult = 0x436C0C;
    static constexpr uint32_t kRowStep = 0x174014, kFirstRow = 0x173E90;  // floats
};

}  // namespace screens
