// ScreenFade: the 16-byte fade record the screens embed, its states, the
// image constants its step and draw read and the jump table of its step.
#pragma once
#include <cstdint>

namespace text {

struct ScreenFade {
    static constexpr uint32_t kState = 0x0;   // i32
    static constexpr uint32_t kAmount = 0x4;  // f32: 1.0 scene fully shown, 0.0 fully covered
    static constexpr uint32_t kSpeed = 0x8;   // f32: amount per unit of time step
    static constexpr uint32_t kRed = 0xC, kGreen = 0xD, kBlue = 0xE;  // u8
    static constexpr uint32_t kBytes = 16;

    static constexpr int32_t kCovered = 0, kFadingIn = 1, kShown = 2, kFadingOut = 3, kAfterOut1 = 4,
                             kAfterOut2 = 5;
    static constexpr uint32_t kStates = 5;  // the step's cases, states 1 to 5

    // The step's jump table, in the image right after the routine (state - 1).
    static constexpr uint32_t kStepTable = 0x0003ECB8;
    static constexpr uint32_t kStepStart = 0x0003EC40;  // the routine's code, up to the table

    // Image constants, read where used.
    static constexpr uint32_t kOne = 0x0018AC38, kZero = 0x0018AC58;  // f32
    static constexpr uint32_t kAlphaScale = 0x00170458;               // f32

    static constexpr uint32_t kScreenWidth = 640, kScreenHeight = 480;
};

}  // namespace text
