// LevelSelectScreen: the screen on which the player picks the next map
// place and the hero who plays it (the application's member at +8), and
// the game's tables of the 28 map places that its routines read.
#pragma once
#include <cstdint>

#include "guest/screens/screen_fade.h"

namespace screens {

struct LevelSelectScreen {
    static constexpr uint32_t kPlace = 0x10;        // i32: map place under the cursor, 0..27
    static constexpr uint32_t kLevel = 0x14;        // i32: level shown in the panel, -1 none
    static constexpr uint32_t kHeroSlot = 0x18;     // i32: carousel slot, 0..3
    static constexpr uint32_t kPanelMode = 0x20;    // i32: 0..5
    static constexpr uint32_t kFirstList = 0x28;    // MenuList
    static constexpr uint32_t kFade = 0x200;        // ScreenFade
    static constexpr uint32_t kTurning = 0x210;     // u8: 1 after a turn one way, 0 the other
    static constexpr uint32_t kEnterFlag = 0x211;   // u8
    static constexpr uint32_t kHeroSound = 0x214;   // u32: handle of the chosen figure's sound
    static constexpr uint32_t kLeaving = 0x218;     // u8
    static constexpr uint32_t kEnterWord = 0x21C;   // u32
    static constexpr uint32_t kStartKind = 0x220;   // u8: 1 direct single-hero start
    static constexpr uint32_t kStartFloat = 0x224;  // f32
    static constexpr uint32_t kSecondList = 0x228;  // MenuList
    static constexpr uint32_t kSecondShown = 0x400; // u8
    static constexpr uint32_t kBytes = 0x404;

    static constexpr uint32_t kVtable = 0x00173E40;
    static constexpr uint32_t kAddress = 0x004AD058;
};

// One 32-byte record per map place.
struct LevelEntry {
    static constexpr uint32_t kTable = 0x001A4344;
    static constexpr uint32_t kCount = 28;
    static constexpr uint32_t kBytes = 32;
    static constexpr uint32_t kKind = 0x00;        // u32: 1..4
    static constexpr uint32_t kHitBoxes = 0x04;    // u32: 1..4
    static constexpr uint32_t kFirstHitBox = 0x08; // u32
    static constexpr uint32_t kLevelNumber = 0x0C; // i32
    static constexpr uint32_t kKey = 0x14;         // u32: code of a front-end asset entry
    static constexpr uint32_t kHandle = 0x18;      // u32: object loaded for the place
    static constexpr uint32_t kKeyNone = 27;       // the key whose slot is kKey27Slot
    static constexpr uint32_t kKey27Slot = 0x00430BB8;

    static constexpr uint32_t at(uint32_t place) { return kTable + kBytes * place; }
};

// The neighbour of place n in direction d (0..3).
struct PlaceLinks {
    static constexpr uint32_t kTable = 0x001A4114;
    static constexpr uint32_t at(uint32_t place, uint32_t direction) { return kTable + 20 * place + 4 * direction; }
};

// Seven string-id words per place, shown by the panel.
struct PlaceTexts {
    static constexpr uint32_t kTable = 0x001A46C4;
    static constexpr uint32_t at(uint32_t place, uint32_t k) { return kTable + 28 * place + 4 * k; }
};

// 16 bytes per place: what the marker shows closed (+4) and available (+8),
// and the index of its element in the element table (+0xC).
struct PlaceMarker {
    static constexpr uint32_t kTable = 0x001A49D0;
    static constexpr uint32_t kClosed = 0x04;
    static constexpr uint32_t kAvailable = 0x08;
    static constexpr uint32_t kElementIndex = 0x0C;
    static constexpr uint32_t at(uint32_t place) { return kTable + 16 * place; }
};

// The map's 46 effect entries of 32 bytes (effect, x, y, angles, slot):
// `at(index)` is entry `index`'s slot word, the element number the element
// array shows and hides; `entry(index)` the entry itself.
struct PlaceElements {
    static constexpr uint32_t kEntries = 0x001B1B4C;
    static constexpr uint32_t kTable = 0x001B1B64;
    static constexpr uint32_t kX = 0x04, kY = 0x08;
    static constexpr uint32_t at(uint32_t index) { return kTable + 32 * index; }
    static constexpr uint32_t entry(uint32_t index) { return kEntries + 32 * index; }
};

// Handles the asset list loads, indexed by each entry's value.
struct FrontEndAssetSlots {
    static constexpr uint32_t kTable = 0x004AB278;
    static constexpr uint32_t kCount = 118;
    static constexpr uint32_t kLoaded = 0x004AB450;  // u32: 1 once loaded
    static constexpr uint32_t kChosen = 0x0042D2D8;  // u32: the slot the panel picked
    static constexpr uint32_t at(uint32_t v) { return kTable + 4 * v; }
};

// Hero progress the map reads.
struct LevelSelectProgress {
    static constexpr uint32_t kUnlockAll = 0x00430BBC;  // u8
    static constexpr uint32_t kElementArray = 0x004A02F8;
    static constexpr uint32_t kLastLevel = 11, kSecretLevel = 13, kFourthHeroLevel = 12;
};

}  // namespace screens
