// Screen popups: 24 records of a short text floating at a world point over
// its owner, aged by the world update and drawn in the frame's 2D pass.
// Guest addresses and offsets.
#pragma once
#include <cstdint>

#include "guest/spawning/game_object.h"

namespace app {

struct ScreenPopup {
    static constexpr uint32_t kFirst = 0x0049E9AC;
    static constexpr uint32_t kCount = 24;
    static constexpr uint32_t kBytes = 112;
    static constexpr uint32_t kActiveCount = 0x0049E9A8;  // i8: counted by whoever activates a record

    static constexpr uint32_t kActive = 0x00;       // u8
    static constexpr uint32_t kText = 0x02;         // UTF-16, zero-terminated
    static constexpr uint32_t kStartHeight = 0x3C;  // f32
    static constexpr uint32_t kWorld = 0x44;        // f32 x, y, z (z rises in modes 0 and 3)
    static constexpr uint32_t kWorldZ = 0x4C;
    static constexpr uint32_t kColour = 0x54;       // u32 ARGB; its alpha byte at +0x57
    static constexpr uint32_t kAlpha = 0x57;
    static constexpr uint32_t kRemaining = 0x58;    // i32
    static constexpr uint32_t kTotal = 0x5C;        // i32
    static constexpr uint32_t kPulseLevel = 0x60;   // i32: 0 to 10
    static constexpr uint32_t kPulseStep = 0x64;    // i32
    static constexpr uint32_t kOwner = 0x68;        // u32: 0 = never drawn
    static constexpr uint32_t kMode = 0x6C;         // i32: 0 rise and fade, 3 rise and pulse, else static

    static constexpr uint32_t record(uint32_t n) { return kFirst + kBytes * n; }

    // Image floats.
    static constexpr uint32_t kRiseFade = 0x0017B4E0;    // F1: height gained over a mode-0 life
    static constexpr uint32_t kRisePulse = 0x0017B4E4;   // F2: over a mode-3 life
    static constexpr uint32_t kPulseScale = 0x0017B4E8; // F3
    static constexpr uint32_t kPulseScale2 = 0x0018AC68; // F4
    static constexpr uint32_t kFadeScale = 0x00170458;   // A
    static constexpr uint32_t kOne = 0x0018AC38;         // K
    static constexpr uint32_t kScreenHalfWidth = 0x00173E5C;   // S
    static constexpr uint32_t kScreenHalfHeight = 0x00173E58;  // T

    static constexpr uint32_t kWorldObject = 0x008D2484;  // its word +0x2090 is the view
    static constexpr uint32_t kWorldView = 0x2090;
};

}  // namespace app
