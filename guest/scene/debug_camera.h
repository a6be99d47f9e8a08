// The pad-driven debug camera: one static record with its own render view,
// and the fields of the collision query its orbit step fills. Offsets into
// guest memory.
#pragma once
#include <cstdint>

namespace scene {

constexpr uint32_t kDebugCamera = 0x004B8330;

struct DebugCamera {
    static constexpr uint32_t kMode = 0x000;          // u32: 0 free flight, 1 orbit
    static constexpr uint32_t kSelector = 0x004;      // u32: first argument of the controller queries
    static constexpr uint32_t kPosition = 0x008;      // 4 f32
    static constexpr uint32_t kPitch = 0x018;         // f32, in the game's angle unit
    static constexpr uint32_t kHeading = 0x01C;       // f32, same unit
    static constexpr uint32_t kForwardSpeed = 0x0E0;  // f32 (free flight)
    static constexpr uint32_t kSideSpeed = 0x0E4;     // f32 (free flight)
    static constexpr uint32_t kLiftSpeed = 0x0E8;     // f32: controls 6 and 7 (free flight)
    static constexpr uint32_t kClimbSpeed = 0x0EC;    // f32: controls 15 and 16; the orbit's height speed
    static constexpr uint32_t kPitchRate = 0x0F0;     // f32
    static constexpr uint32_t kHeadingRate = 0x0F4;   // f32
    static constexpr uint32_t kPitchFollowsStick = 0x0F8;  // u32: 0 = inverted
    static constexpr uint32_t kTarget = 0x0FC;        // 4 f32: orbit target, z with the height added
    static constexpr uint32_t kDistance = 0x10C;      // f32: orbit distance
    static constexpr uint32_t kHeight = 0x110;        // f32: orbit height over the followed point
    static constexpr uint32_t kView = 0x120;          // RenderView
    static constexpr uint32_t kZoom = 0x814;          // u8: the pitch stick zooms instead
    static constexpr uint32_t kOrbitFlag = 0x816;     // u8: set on entering orbit, toggled by control 12
};

// The caller's collision query, as far as the debug camera fills and reads it.
struct CollisionQuery {
    static constexpr uint32_t kStart = 0x00;      // 4 f32
    static constexpr uint32_t kEnd = 0x10;        // 4 f32
    static constexpr uint32_t kDelta = 0x20;      // 4 f32: end - start
    static constexpr uint32_t kRadius = 0x30;     // f32
    static constexpr uint32_t kWord34 = 0x34;     // u32, cleared
    static constexpr uint32_t kSkipFirst = 0x38;  // guest pointer: an object the world passes skip
    static constexpr uint32_t kWord44 = 0x44;     // u32, cleared
    static constexpr uint32_t kGroupMask = 0x48;  // u32
    static constexpr uint32_t kFraction = 0x5C;   // f32: the best contact's fraction of the segment
    static constexpr uint32_t kFlags = 0x6C;      // u32
    static constexpr uint32_t kHit = 1;           // kFlags: a contact was recorded
    static constexpr uint32_t kBytes = 0x94;      // up to the eighth collected contact
};

}  // namespace scene
