// CreditsRoll: the box, the entries and the scroll state of the credits'
// vertical roll, embedded in the credits screen object (room for
// kMaxEntries entries). Offsets from the roll.
#pragma once
#include <cstdint>

namespace text {

struct CreditsRoll {
    static constexpr uint32_t kLeft = 0x00, kTop = 0x04, kWidth = 0x08, kHeight = 0x0C;  // i32
    static constexpr uint32_t kCount = 0x10;        // i32: entries N
    static constexpr uint32_t kSpeed = 0x14;        // f32: pixels a step
    static constexpr uint32_t kSpeedSet = 0x18;     // f32: the speed as last set
    static constexpr uint32_t kLeadIn = 0x1C;       // f32: still to travel before the top scrolls out
    static constexpr uint32_t kTopOffset = 0x20;    // f32: how far the first visible entry has scrolled out
    static constexpr uint32_t kBottomLeft = 0x24;   // f32: to scroll before one more entry joins
    static constexpr uint32_t kWindow = 0x28;       // i32: visible entries
    static constexpr uint32_t kFirstVisible = 0x2C; // i32
    static constexpr uint32_t kStarted = 0x30;      // i32: 1 from initialisation, not read
    static constexpr uint32_t kEntries = 0x34;
    static constexpr uint32_t kEntryBytes = 12;
    static constexpr uint32_t kMaxEntries = 1024;  // the room the credits screen object gives
    static constexpr uint32_t entry(uint32_t roll, uint32_t n) { return roll + kEntries + kEntryBytes * n; }
};

// Entry: font number, colour word and text (0 = none: one line of height).
struct CreditsEntry {
    static constexpr uint32_t kFont = 0, kColour = 4, kText = 8;
};

}  // namespace text
