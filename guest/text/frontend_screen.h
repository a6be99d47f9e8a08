// FrontEndScreen: the base of every screen the game application switches
// between. Its record's words, the base vtable and the slots the
// application calls (all with the screen in ecx).
#pragma once
#include <cstdint>

namespace text {

struct FrontEndScreen {
    static constexpr uint32_t kVtable = 0x00;      // u32
    static constexpr uint32_t kNextScreen = 0x04;  // i32: written before update reports finished
    static constexpr uint32_t kWord = 0x08;        // u32: zeroed by the constructor
    static constexpr uint32_t kByte = 0x0C;        // u8: zeroed by the constructor
    static constexpr uint32_t kBaseVtable = 0x00173B04;

    // Vtable slots.
    static constexpr uint32_t kSlotDelete = 0x00;  // (flags); pops 4; eax this
    static constexpr uint32_t kSlotInit = 0x04;
    static constexpr uint32_t kSlotEnter = 0x08;   // (previous screen id); pops 4
    static constexpr uint32_t kSlotLeave = 0x0C;
    static constexpr uint32_t kSlotUpdate = 0x10;  // al: nonzero = finished
};

}  // namespace text
