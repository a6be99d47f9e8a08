// The game's one global fog description and the transition that blends it
// over time. Level set-up, script commands and the play screen set it; the
// scene and model passes test the switch and fetch the four-float constant
// vector (sub_000E1C20). Guest addresses, not host pointers.
#pragma once
#include <cstdint>

namespace render {

struct FogState {
    static constexpr uint32_t kOn = 0x004B817C;        // u8: the switch every fogged pass tests
    static constexpr uint32_t kMode = 0x004B816C;      // u32: 0, 1, 2 pick the constant's formula; above 2 zero
    static constexpr uint32_t kModeFlag = 0x004B8194;  // u8: bit 17 of the last value given to the mode setter
    static constexpr uint32_t kRed = 0x001BB3C8;       // u32 each, 0 to 255
    static constexpr uint32_t kGreen = 0x001BB3CC;
    static constexpr uint32_t kBlue = 0x001BB3D0;
    static constexpr uint32_t kDensity = 0x004B8168;   // f32, 1.0 once published
    static constexpr uint32_t kDistance = 0x001BB3D8;  // f32: in view units
    static constexpr uint32_t kDepth = 0x001BB3D4;     // f32: the distance projected by the last apply
    static constexpr uint32_t kLastArgument = 0x004B8174;  // u32: the caller's word of the last start or stop

    // Image constants the fog reads where it uses them.
    static constexpr uint32_t kOne = 0x0018AC38;         // f32 K_one
    static constexpr uint32_t kModeFactor = 0x0017BFF4;  // f32: the density factor of modes 1 and 2
    static constexpr uint32_t kDepthScale = 0x00170A9C;  // f32

    // The apply's view: the render view at +0x2090 in the object whose
    // address this word holds.
    static constexpr uint32_t kViewOwner = 0x008D2484;
    static constexpr uint32_t kViewInOwner = 0x2090;

    // What the apply writes of the library when fog is off.
    static constexpr uint32_t kDirtyBit = 0x2000;
    static constexpr uint32_t kLibraryEnable = 0x00124500;  // the passes store 1 when they draw with fog
};

// One transition at a time.
struct FogTransition {
    static constexpr uint32_t kActive = 0x004B81A0;    // u8
    static constexpr uint32_t kElapsed = 0x004B8198;   // f32 seconds
    static constexpr uint32_t kDuration = 0x004B819C;  // f32 seconds
    static constexpr uint32_t kStartRed = 0x004B8184, kStartGreen = 0x004B8160, kStartBlue = 0x004B8164;
    static constexpr uint32_t kTargetRed = 0x004B818C, kTargetGreen = 0x004B8180, kTargetBlue = 0x004B815C;
    static constexpr uint32_t kStartDensity = 0x004B8190, kTargetDensity = 0x004B8170;  // f32
    static constexpr uint32_t kStartDistance = 0x004B8188, kTargetDistance = 0x004B8178;  // f32
    // The game core's frame seconds (f32), by which a step advances.
    static constexpr uint32_t kFrameSeconds = 0x004B8BA0;
};

}  // namespace render
