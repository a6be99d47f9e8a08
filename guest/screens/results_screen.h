// ResultsScreen: the screen after a level that tallies its scores category
// by category into the current hero's experience, pages between two result
// pages and ends in one of the follow-up screens.
#pragma once
#include <cstdint>

#include "guest/screens/screen_fade.h"

namespace screens {

struct ResultsScreen {
    static constexpr uint32_t kPrompt = 0x1D8;       // MenuList: the yes/no prompt
    static constexpr uint32_t kPromptTitle = 0x3A0;  // its title word
    static constexpr uint32_t kPromptState = 0x3B0;  // 0 pages, 1 prompt 64, 2 prompt 293
    static constexpr uint32_t kNoContinue = 0x3B4;   // u8: the continue choice keeps next screen 10 unset
    static constexpr uint32_t kFade = 0x3B8;         // ScreenFade
    static constexpr uint32_t kPage = 0x3C8;         // 0 or 1
    static constexpr uint32_t kGauge = 0x3E0;        // f32
    // Counters (f32) and targets (i32) of the categories first..fourth.
    static constexpr uint32_t kCounters[4] = {0x3F0, 0x3EC, 0x3E8, 0x3E4};
    static constexpr uint32_t kTargets[4] = {0x400, 0x3FC, 0x3F8, 0x3F4};
    static constexpr uint32_t kStep = 0x414;         // u32: current tally step
    static constexpr uint32_t kCountdown = 0x418;    // f32
    static constexpr uint32_t kWobble = 0x41C;       // f32
    static constexpr uint32_t kList = 0x424;         // MenuList
    static constexpr uint32_t kMessageBox = 0x5FC;   // u8: button 13's message box is up
    static constexpr uint32_t kStartWord = 0x600;
    static constexpr uint32_t kBytes = 0x604;
};

// The tally's 15 steps: 16 bytes each.
struct TallySteps {
    static constexpr uint32_t kTable = 0x001A3F0C, kCount = 15, kBytes = 16;
    static constexpr uint32_t kDuration = 0x0, kRemaining = 0x4, kDone = 0x8;  // f32, f32, u8
    static constexpr uint32_t at(uint32_t n) { return kTable + kBytes * n; }
};

}  // namespace screens
