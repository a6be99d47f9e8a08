// The cheat entry's state, its table of 13 button sequences in the game
// image, and the bytes its effects toggle.
#pragma once
#include <cstdint>

namespace actors::cheat {

constexpr uint32_t kEntered = 0x0043C5B0;  // 4 button ids
constexpr uint32_t kCount = 0x0043C5C0;    // entered so far, 0 .. 4
constexpr uint32_t kFlags = 0x0043C5C4;    // 4 bytes; the step clears the first two
constexpr uint32_t kTable = 0x001B13D0;    // 13 entries
constexpr uint32_t kEntries = 13, kEntryBytes = 24;
constexpr uint32_t kEffect = 16, kKind = 20;  // of an entry
constexpr uint32_t kInert = 1, kGated = 2;
constexpr uint32_t kHeldA = 6, kHeldB = 16;
constexpr uint32_t kEnterable[] = {2, 3, 4, 5, 11, 12, 13, 14};
constexpr uint32_t kConsumed[] = {6, 7, 15, 16};
constexpr uint32_t kConfirmSound = 217;
// The toggled bytes.
constexpr uint32_t kToggleA = 0x0043B214, kToggleB = 0x0043B215, kObjectToggle = 0x008D24DC;

}  // namespace actors::cheat
