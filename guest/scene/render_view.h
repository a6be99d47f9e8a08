// The render view: the game's camera-and-projection record. Matrices are
// 4x4 floats, row-major, used with row vectors (p' = p x M, translation in
// row 3); camera space has x right, y forward (depth) and z up. Every pass
// that reads a view names its fields from here; offsets into guest memory.
#pragma once
#include <cstdint>

namespace scene {

// The view the game draws with: its guest address is held in this word.
constexpr uint32_t kDrawnView = 0x0049F444;

struct RenderView {
    static constexpr uint32_t kNear = 0x000;         // f32: near distance of the last perspective set-up
    static constexpr uint32_t kFar = 0x004;          // f32: far distance of the last perspective set-up
    static constexpr uint32_t kDepthRange = 0x008;   // f32: a whole multiple of 256
    static constexpr uint32_t kWidth = 0x00C;        // f32: viewport width in pixels
    static constexpr uint32_t kHeight = 0x010;       // f32: viewport height in pixels
    static constexpr uint32_t kDepthScale = 0x014;   // f32: depth scale of the screen matrix
    static constexpr uint32_t kVolume = 0x018;       // ViewVolume, 1040 bytes
    static constexpr uint32_t kInitValue = 0x428;    // u32: the initialiser's argument, never read here
    static constexpr uint32_t kCameraMaster = 0x42C; // u8: nonzero = the camera matrix is authoritative
    // Eleven matrices, 64 bytes each, from +0x430.
    static constexpr uint32_t kView = 0x430;         // world to camera space
    static constexpr uint32_t kViewProjection = 0x470;  // kSwappedView x kProjection
    static constexpr uint32_t kClip = 0x4B0;         // kViewProjection x kDepthRemap
    static constexpr uint32_t kUnused = 0x4F0;
    static constexpr uint32_t kScreen = 0x530;       // projected coordinates to pixels and depth units
    static constexpr uint32_t kWorldToScreen = 0x570;   // kViewProjection x kScreen
    static constexpr uint32_t kProjection = 0x5B0;
    static constexpr uint32_t kAxisSwap = 0x5F0;     // exchanges y and z; constant after initialisation
    static constexpr uint32_t kDepthRemap = 0x630;   // z' = 2z - w; constant after initialisation
    static constexpr uint32_t kSwappedView = 0x670;  // kView x kAxisSwap
    static constexpr uint32_t kCamera = 0x6B0;       // camera to world
    static constexpr uint32_t kCameraPosition = 0x6E0;  // row 3 of kCamera: x, y, z
    static constexpr uint32_t kMatrices = 11;
    static constexpr uint32_t kMatrixBytes = 64;
    static constexpr uint32_t kBytes = 0x6F0;
};

// The view volume the game core's visibility code builds and tests against
// (its planes, edge sets and clip buffer are the core's: core/view_record.h).
struct ViewVolume {
    static constexpr uint32_t kCorners = 0x000;  // 8 x (x, y, z, 1.0): near corners, then far corners
    static constexpr uint32_t kCentre = 0x080;   // (0, near + k (far - near), 0, 1.0)
    static constexpr uint32_t kFov = 0x35C;      // f32: field of view the corners were built with
    static constexpr uint32_t kAspect = 0x360;   // f32: aspect ratio the corners were built with
    static constexpr uint32_t kBytes = 1040;
};

}  // namespace scene
