// The screen-space effects' guest globals: the screen distortion (its ten
// patch records, live count, wobble phases and offsets, texture and the
// rectangles the pass copies), the pulse queue with its textures and
// parameters, the flash time and the frame blend amount. Guest addresses and
// offsets into guest memory; translated code and tests name them from here.
#pragma once
#include <cstdint>

namespace feedback {

// --- screen distortion ------------------------------------------------------

// One patch: a grid of rows x columns cells in patch space. Vectors are four
// floats (x, y, z, w); the matrix is a row-major Matrix4.
struct DistortionPatch {
    static constexpr uint32_t kStart = 0x00;      // Vector4: first point of grid row 0
    static constexpr uint32_t kEnd = 0x10;        // Vector4: last point of grid row 0
    static constexpr uint32_t kStartStep = 0x20;  // Vector4: added to the row start per grid row
    static constexpr uint32_t kEndStep = 0x30;    // Vector4: added to the row end per grid row
    static constexpr uint32_t kColumns = 0x40;    // i32: cells per row (C)
    static constexpr uint32_t kRows = 0x44;       // i32: cell rows (R)
    static constexpr uint32_t kMatrix = 0x50;     // Matrix4: patch space to the view matrix's space
    static constexpr uint32_t kBytes = 144;
};

struct ScreenDistortion {
    static constexpr uint32_t kPatches = 0x001E6B70;     // 10 DistortionPatch records
    static constexpr uint32_t kPatchSlots = 10;
    static constexpr uint32_t kCount = 0x001E6B20;       // i32: live patches
    static constexpr uint32_t kOffsets = 0x001E6AF0;     // 11 x f32: sine of each phase
    static constexpr uint32_t kPhases = 0x001E6B24;      // 11 x f32: wobble phases
    static constexpr uint32_t kWobbleValues = 11;
    static constexpr uint32_t kTexture = 0x001E6B1C;     // u32: the screen-copy texture, 0 when none
    static constexpr uint32_t kSurface = 0x001E6B54;     // u32: its level-0 surface
    static constexpr uint32_t kViewDepth = 0x001E6B50;   // f32: view+8 minus the unit, each pass
    static constexpr uint32_t kCreated = 0x001E7120;     // u8: texture made by the first set-up
    static constexpr uint32_t patch(uint32_t index) { return kPatches + DistortionPatch::kBytes * index; }
    static constexpr uint32_t phase(uint32_t index) { return kPhases + 4 * index; }
    static constexpr uint32_t offset(uint32_t index) { return kOffsets + 4 * index; }
};

// The grid drawer's vertex buffer holds 598 vertices of 28 bytes; a strip of
// C columns and R rows needs (2C + 4)R - 2 of them, so a patch fits when
// R >= 1, C >= 0 and (C + 2)R <= 300.
struct DistortionGrid {
    static constexpr uint32_t kVertexBytes = 28;
    static constexpr uint32_t kVertexSlots = 598;
    static constexpr int64_t kMaxCellPairs = 300;  // bound of (C + 2) * R
    static constexpr bool fits(int32_t columns, int32_t rows) {
        return rows >= 1 && columns >= 0 && (int64_t{columns} + 2) * rows <= kMaxCellPairs;
    }
    static constexpr int32_t vertex_count(int32_t columns, int32_t rows) {
        return static_cast<int32_t>((2u * static_cast<uint32_t>(columns) + 4u) * static_cast<uint32_t>(rows) - 2u);
    }
};

// The screen the patches are drawn over and the arrays the pass copies with:
// a rectangle per patch (right and bottom the first column and row outside)
// and its destination point.
struct ScreenRect {
    static constexpr uint32_t kLeft = 0x0, kTop = 0x4, kRight = 0x8, kBottom = 0xC;  // i32
    static constexpr uint32_t kBytes = 16;
};
struct ScreenPoint {
    static constexpr uint32_t kX = 0x0, kY = 0x4;  // i32
    static constexpr uint32_t kBytes = 8;
};
constexpr int32_t kScreenWidth = 640, kScreenHeight = 480;
constexpr int32_t kRectMargin = 2;  // pixels added on every side of a patch's box

// --- pulse effect -----------------------------------------------------------

// One queued spot: a screen position and size, and its age in seconds.
struct PulseEntry {
    static constexpr uint32_t kX = 0x0;     // i32
    static constexpr uint32_t kY = 0x4;     // i32
    static constexpr uint32_t kSize = 0x8;  // i32
    static constexpr uint32_t kAge = 0xC;   // f32
    static constexpr uint32_t kBytes = 16;
};

// A ring of 100 entries: live from the read index up to, not including, the
// write index; full at 99 live entries.
struct PulseEffect {
    static constexpr uint32_t kQueue = 0x001E7130;        // 100 PulseEntry
    static constexpr uint32_t kSlots = 100;
    static constexpr uint32_t kWriteIndex = 0x001E7770;   // i32: next slot to fill
    static constexpr uint32_t kReadIndex = 0x001E777C;    // i32: oldest live slot
    static constexpr uint32_t kLiveCount = 0x001E7784;    // i32
    static constexpr uint32_t kSurfaceA = 0x001E7128;     // u32: level-0 surface of texture A
    static constexpr uint32_t kTextureA = 0x001E7774;     // u32: lower-resolution frame copy
    static constexpr uint32_t kTextureB = 0x001E7778;     // u32: the ring (soft disc)
    static constexpr uint32_t kRate = 0x001E7780;         // f32: entries spawned per lifetime
    static constexpr uint32_t kRunningTime = 0x001E7788;  // f32: sum of the frame times seen
    static constexpr uint32_t kLastSpawn = 0x001E778C;    // f32: time of the last spawn slot
    static constexpr uint32_t kJitterTimer = 0x001E7790;  // f32
    static constexpr uint32_t kCreated = 0x001E77B4;      // u8: textures made by the first set-up
    static constexpr uint32_t kLifetime = 0x0018D244;     // f32: seconds an entry lives
    static constexpr uint32_t kStretchGain = 0x0018D248;  // f32
    static constexpr uint32_t kWidthA = 0x0018D24C;       // i32
    static constexpr uint32_t kHeightA = 0x0018D250;      // i32
    static constexpr uint32_t kHeightFactor = 0x0018D254; // f32, read only
    static constexpr uint32_t kWidthB = 0x0018D258;       // i32
    static constexpr uint32_t kHeightB = 0x0018D25C;      // i32
    static constexpr uint32_t kJitterSeed = 0x0018D260;   // u32
    static constexpr uint32_t kSpawnSeed = 0x0018D264;    // u32
    static constexpr uint32_t kScaleX = 0x0018D268;       // f32: screen x to texture A, read only
    static constexpr uint32_t kScaleY = 0x0018D26C;       // f32: screen y to texture A, read only
    static constexpr uint32_t kViewRow = 0x0018D270;      // 3 x f32: the view matrix's second row
    static constexpr uint32_t kViewRowW = 0x0018D27C;     // f32: set to 0 with the copy
    static constexpr uint32_t entry(uint32_t slot) { return kQueue + PulseEntry::kBytes * slot; }
};

// --- flash and frame blend --------------------------------------------------

constexpr uint32_t FlashTime = 0x001E77B8;         // f32 seconds, counted down while above zero
constexpr uint32_t FrameBlendAmount = 0x001E77DC;  // f32: not above zero switches the blend off

// --- shared image constants and inputs ----------------------------------------

constexpr uint32_t kFrameSeconds = 0x004B8BA0;  // f32: this frame's time step
constexpr uint32_t kUnitConst = 0x0018AC38;     // f32: the unit of the reciprocals
constexpr uint32_t kZeroConst = 0x0018AC58;     // f32: the zero of the comparisons

}  // namespace feedback
