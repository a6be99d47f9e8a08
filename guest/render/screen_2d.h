// The game's 2D drawing in pre-transformed screen coordinates: the two
// vertex formats, the fan builders' vertex array and counters, the texture
// record the record quads draw with, the screen-scale switch, and how a
// corner or texel argument packs its two coordinates. Guest addresses, not
// host pointers.
#pragma once
#include <cstdint>

namespace render {

// Screen vertices: x, y, z, w (f32), colour (u32) and, textured, u, v (f32).
struct ScreenVertex {
    static constexpr uint32_t kX = 0, kY = 4, kZ = 8, kW = 12, kColour = 16, kU = 20, kV = 24;
    static constexpr uint32_t kColourBytes = 20;    // vertex shader 36
    static constexpr uint32_t kTexturedBytes = 28;  // vertex shader 38
};

struct Screen2d {
    static constexpr uint32_t kFanVertices = 0x004B7648;  // kFanCapacity textured vertices
    static constexpr uint32_t kFanCapacity = 100;
    static constexpr uint32_t kFanVertexCount = 0x004B8138;  // i32: set by the fan's begin, read by its draw
    static constexpr uint32_t kFanNext = 0x001BB3C4;         // i32: the next vertex to build; -1 after a draw
    static constexpr uint32_t kCurrentTextureRecord = 0x004B7640;
    static constexpr uint32_t kScreenScaleOn = 0x001BB3C0;  // u8

    // Image constants, read where used.
    static constexpr uint32_t kCentreX = 0x00173E5C, kCentreY = 0x00173E58, kScale = 0x0017B53C;  // f32
    static constexpr uint32_t kOffsetX = 0x0017BF48, kOffsetY = 0x0017A92C;                       // f32
    static constexpr uint32_t kUnsignedCorrection = 0x00170628;  // f32 added to a negative 32-bit integer
    static constexpr uint32_t kOne = 0x0018AC38;                 // f32 K_one
    static constexpr uint32_t kVerticalFactor = 0x0017B540;      // f32
};

// A corner (x, y) or texel (u, v) argument: two signed 16-bit halves.
constexpr int16_t packed_low(uint32_t packed) { return static_cast<int16_t>(packed & 0xFFFF); }
constexpr int16_t packed_high(uint32_t packed) { return static_cast<int16_t>(packed >> 16); }
constexpr uint32_t pack_corner(int16_t x, int16_t y) {
    return static_cast<uint16_t>(x) | static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16;
}

}  // namespace render
