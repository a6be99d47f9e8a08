// ResultsScreen: the screen shown after a level. Its record, its 44
// elements and their template, the reveal step table, the hero record
// fields the page reads and the image constants of its animations.
#pragma once
#include <cstdint>

namespace text {

struct ResultsScreen {
    static constexpr uint32_t kObject = 0x004B64C4;  // GameApp + 38004
    static constexpr uint32_t kVtable = 0x00173C40;
    static constexpr uint32_t kFirstList = 0x10, kSecondList = 0x1D8, kThirdList = 0x424;
    static constexpr uint32_t kListMode = 0x3B0;   // i32: 1 or 2 shows the second list
    static constexpr uint32_t kCleared = 0x3B8;
    static constexpr uint32_t kValues = 0x3CC;     // the hero's result values, +0x3CC .. +0x404
    static constexpr uint32_t kLargest = 0x404;
    static constexpr uint32_t kShownXp = 0x408;    // i32: the previous frame's experience in the level
    static constexpr uint32_t kSpan = 0x40C;       // i32: experience span of the level
    static constexpr uint32_t kXp = 0x410;         // i32: experience within the level
    static constexpr uint32_t kStep = 0x414;       // i32: reveal step
    static constexpr uint32_t kZoomTime = 0x418;   // f32
    static constexpr uint32_t kMarkerTime = 0x41C; // f32
    static constexpr uint32_t kThirdShown = 0x5FC; // u8
    static constexpr uint32_t kFadeTime = 0x600;   // f32: cross-fade time left
    static constexpr uint32_t kBytes = 1540;
};

struct ResultsElements {
    static constexpr uint32_t kArray = 0x00426B18, kEnd = 0x004290E8;
    static constexpr uint32_t kTemplate = 0x001A1938;
    static constexpr uint32_t kCount = 44;
    static constexpr uint32_t at(uint32_t n) { return kArray + 220 * n; }
    // Fields beyond the shop's: the alpha byte, the row clip and the dial's.
    static constexpr uint32_t kAlpha = 0x23;
    static constexpr uint32_t kClipLeft = 0xC4, kClipRight = 0xC8, kClipTop = 0xCC, kClipBottom = 0xD0;
    static constexpr uint32_t kDialMode = 0x14, kDialValue = 0xD4, kDialAngle = 0xD8;
};

// The reveal steps: 16-byte entries, -1.0 ends the table, +4 the duration.
struct RevealSteps {
    static constexpr uint32_t kTable = 0x001A3F0C, kBytes = 16, kDuration = 4;
    static constexpr uint32_t kEndMark = 0xBF800000;
};

// Image constants and picture words.
struct ResultsConstants {
    static constexpr uint32_t kFadePeriod = 0x00173C2C, kAlphaScale = 0x00170458, kOne = 0x0018AC38;
    static constexpr uint32_t kMarkerFade = 0x00173C38, kDialScale = 0x00170334;
    static constexpr uint32_t kZoomLength = 0x00173C30, kZoomFactor = 0x0018AC34, kZoomSize = 0x001711F8;
    static constexpr uint32_t kZero = 0x0018AC58;
    static constexpr uint32_t kBarHeight = 0x00173C3C;
    static constexpr uint32_t kCycleA = 0x004AB5C8, kCycleB = 0x004AB5CC, kCycleC = 0x004AB5D0;
    static constexpr uint32_t kLevelPictures = 0x004AB590;
};

// The hero's progress record fields the page reads.
struct HeroProgress {
    static constexpr uint32_t kShownNumber = 0x64, kXpAddition = 0x6C, kPictureIndex = 0x74, kLevel = 0x78;
    static constexpr uint32_t kLevelUp = 0x7C, kXp = 0x90;
    static constexpr uint32_t record(uint32_t h) { return 0x004AB598 + 840 * h; }
};

}  // namespace text
