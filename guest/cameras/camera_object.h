// The level's camera objects: an Entity carrying one embedded Camera and
// the shot read from the level, and the Entity fields its accessors read.
#pragma once
#include <cstdint>

#include "guest/cameras/camera.h"
#include "guest/spawning/game_object.h"

namespace cameras {

struct CameraObject {
    static constexpr uint32_t kBytes = 0xF00;
    static constexpr uint32_t kOperations = 0x000;
    static constexpr uint32_t kOperationTable = 0x00172378;  // the Entity's own table
    static constexpr uint32_t kType = 0x3D0;                 // i32, -1 after construction
    static constexpr uint32_t kTransitionKind = 0x3D4;       // i32, -1 after construction
    static constexpr uint32_t kShotParameter = 0x3D8;        // i32, -1 after construction
    static constexpr uint32_t kCamera = 0x3E0;               // the embedded Camera
    static constexpr uint32_t kTypeBlock = kCamera + Camera::kTypeParams;  // +0x3EC .. +0x443
    static constexpr uint32_t kRailCorners = kCamera + Camera::kRail;      // +0x444
    static constexpr uint32_t kRailPath = kRailCorners + CameraRail::kPath;
    static constexpr uint32_t kEyePath = kCamera + Camera::kEyePath;
    static constexpr uint32_t kTargetPath = kCamera + Camera::kTargetPath;
    static constexpr uint32_t kEyeArea = kCamera + Camera::kEyeArea;       // +0xE38
    static constexpr uint32_t kFixedPoint = 0xEE8;           // 4 x f32
    static constexpr uint32_t kTransitionTime = 0xEF8;       // f32, 3.0 after construction
};

// The Entity fields the accessors among the camera routines read.
struct EntityFields {
    static constexpr uint32_t kMember = 0x170;
    static constexpr uint32_t kHitPoints = 0x2FC;  // i32
    static constexpr uint32_t kMaxHitPoints = 0x300;
};

}  // namespace cameras
