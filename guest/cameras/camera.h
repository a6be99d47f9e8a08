// The camera records: the Camera with its behaviour list, its paths and
// rail, the transition a view runs between two cameras, the camera view and
// the global cameras. Offsets into guest memory; every camera routine and
// the co-op host code name the fields from here.
#pragma once
#include <cstdint>

namespace cameras {

// The global cameras of the game image.
constexpr uint32_t kPlayCamera = 0x00420750;
constexpr uint32_t kDeathCamera = 0x00421D78;
constexpr uint32_t kPairCamera = 0x00422880;
constexpr uint32_t kDamageCamera = 0x00423388;

// Words holding the player character, the camera view and the scene object
// whose id lookup finds a camera's subject.
constexpr uint32_t kPlayerWord = 0x0043B15C;
constexpr uint32_t kViewWord = 0x0043B164;
constexpr uint32_t kSceneWord = 0x008D2484;

// Image tables of the type switch: the parameter blocks (88 bytes a type),
// the per-type state actions (types 10..21) and the list cases (types 0..21).
constexpr uint32_t kTypeParamTable = 0x0019CA48;
constexpr uint32_t kTypeParamBytes = 88;
constexpr uint32_t kPhaseActionTable = 0x00060160;
constexpr uint32_t kListCaseTable = 0x00060DDC;
constexpr uint32_t kLastType = 21;

struct Camera {
    static constexpr uint32_t kBytes = 0xB08;
    static constexpr uint32_t kType = 0x000;           // u32, 0..21
    static constexpr uint32_t kCombatFraming = 0x004;  // u8
    static constexpr uint32_t kShotOver = 0x005;       // u8: a timed shot has ended
    static constexpr uint32_t kOwner = 0x008;          // guest pointer
    static constexpr uint32_t kTypeParams = 0x00C;     // 88 bytes from the type parameter table
    static constexpr uint32_t kEyeHeight = 0x00C;
    static constexpr uint32_t kLookAhead = 0x010;
    static constexpr uint32_t kFieldOfView = 0x014;
    static constexpr uint32_t kEyeRadius = 0x018;
    static constexpr uint32_t kTargetRate = 0x020;
    static constexpr uint32_t kHeightRange = 0x024;
    static constexpr uint32_t kHeightRate = 0x028;
    static constexpr uint32_t kOrbitDistance = 0x02C;
    static constexpr uint32_t kPullInRate = 0x03C;
    static constexpr uint32_t kShakeParams = 0x040;    // +0x40..+0x58: the shake the view starts
    static constexpr uint32_t kFrameSize = 0x05C;
    static constexpr uint32_t kFrameByFov = 0x060;     // u8
    static constexpr uint32_t kRail = 0x064;           // CameraRail
    static constexpr uint32_t kEyePath = 0x3B8;        // CameraPath
    static constexpr uint32_t kTargetPath = 0x6CC;     // CameraPath
    static constexpr uint32_t kHomeEye = 0x9E0;
    static constexpr uint32_t kHomeRotation = 0x9F0;
    static constexpr uint32_t kEye = 0xA00;
    static constexpr uint32_t kTarget = 0xA10;
    static constexpr uint32_t kOrbitCentre = 0xA30;
    static constexpr uint32_t kPhaseTime = 0xA40;      // f32
    static constexpr uint32_t kPhaseLength = 0xA44;    // f32
    static constexpr uint32_t kPhaseAngle = 0xA48;     // f32
    static constexpr uint32_t kConeAngle = 0xA4C;
    static constexpr uint32_t kFixedPitch = 0xA50;
    static constexpr uint32_t kFixedYaw = 0xA54;
    static constexpr uint32_t kEyeArea = 0xA58;        // i32, -1 none
    static constexpr uint32_t kBehaviourCount = 0xA5C; // i32, 0..16
    static constexpr uint32_t kSubjectId = 0xA60;
    static constexpr uint32_t kA64 = 0xA64;
    static constexpr uint32_t kSubject = 0xA68;        // guest pointer, cached
    static constexpr uint32_t kA6C = 0xA6C;
    static constexpr uint32_t kPhaseObject = 0xA70;
    static constexpr uint32_t kAnchorObject = 0xA74;
    static constexpr uint32_t kBehaviours = 0xA78;     // 16 x {u32 0, u32 handler}
    static constexpr uint32_t kAF8 = 0xAF8;
    static constexpr uint32_t kAFC = 0xAFC;            // f32, 20.0 at initialisation
    static constexpr uint32_t kB00 = 0xB00;            // f32, 30.0
    static constexpr uint32_t kB04 = 0xB04;            // f32, 12.0
};

struct Behaviour {
    static constexpr uint32_t kBytes = 8;
    static constexpr uint32_t kHandler = 4;  // +0 is always 0
    static constexpr uint32_t kMax = 16;
};

constexpr uint32_t behaviour_entry(uint32_t camera, uint32_t i) {
    return camera + Camera::kBehaviours + Behaviour::kBytes * i;
}

// The calling form every behaviour handler shares: caller pops, six stack
// arguments, al nonzero when both outputs were written; ecx holds the entry.
struct HandlerArgs {
    static constexpr uint32_t kEye = 0;        // pointer to a copy of the current eye
    static constexpr uint32_t kTarget = 1;     // pointer to a copy of the current target
    static constexpr uint32_t kOutEye = 2;     // pointer to the output eye
    static constexpr uint32_t kOutTarget = 3;  // pointer to the output target
    static constexpr uint32_t kTimeStep = 4;   // f32
    static constexpr uint32_t kCamera = 5;     // the Camera
    static constexpr uint32_t kCount = 6;
    static constexpr uint32_t kPops = 0;
};

struct CameraPath {
    static constexpr uint32_t kBytes = 0x314;
    static constexpr uint32_t kPoints = 0x000;     // 32 x vec4
    static constexpr uint32_t kMaxPoints = 32;
    static constexpr uint32_t kCount = 0x200;      // i32 n
    static constexpr uint32_t kTable = 0x204;      // the length table (receiver of its routines)
};

// The length table, offsets from its own start (path + 0x204).
struct PathTable {
    static constexpr uint32_t kCount = 0x000;      // n at the last rebuild
    static constexpr uint32_t kPointsAt = 0x004;   // guest pointer to the control points
    static constexpr uint32_t kSamples = 0x008;    // k, samples per segment
    static constexpr uint32_t kLengths = 0x00C;    // 32 x f32
    static constexpr uint32_t kStarts = 0x08C;     // 32 x f32, 1.0 where unwritten
    static constexpr uint32_t kTotal = 0x10C;      // f32
};

struct CameraRail {
    static constexpr uint32_t kBytes = 0x354;
    static constexpr uint32_t kCorners = 0x000;    // C0..C3, vec4 each
    static constexpr uint32_t kPath = 0x040;       // CameraPath
};

// The transition a camera view runs (at view + 0xB0), from one camera's
// running view to another's.
struct CameraTransition {
    static constexpr uint32_t kBytes = 0xD8;
    static constexpr uint32_t kKind = 0x00;        // i32, TransitionKind; others blend nothing
    static constexpr uint32_t kFromCamera = 0x04;
    static constexpr uint32_t kFromEye = 0x08;
    static constexpr uint32_t kFromTarget = 0x18;
    static constexpr uint32_t kParams = 0x28;      // 22 words: the entered camera's typeParams after a cut
    static constexpr uint32_t kEye = 0x80;         // the blended eye
    static constexpr uint32_t kTarget = 0x90;      // the blended target
    static constexpr uint32_t kToCamera = 0xA0;
    static constexpr uint32_t kToEye = 0xA4;
    static constexpr uint32_t kToTarget = 0xB4;
    static constexpr uint32_t kFieldOfView = 0xC4; // f32, blended
    static constexpr uint32_t kActive = 0xC8;      // u8 (view + 0x178)
    static constexpr uint32_t kFinished = 0xC9;    // u8 (view + 0x179)
    static constexpr uint32_t kElapsed = 0xCC;     // f32
    static constexpr uint32_t kDuration = 0xD0;    // f32
    static constexpr uint32_t kArea = 0xD4;        // i32, -1 after initialisation
};

// The one camera shake of the game: the request a requester fills before
// the start, and the running shake the start and the step keep.
struct Shake {
    static constexpr uint32_t kFirst = 0x004205F8;            // both tables, to kEnd
    static constexpr uint32_t kRequestCap = 0x004205F8;       // i32
    static constexpr uint32_t kCap = 0x004205FC;              // i32
    static constexpr uint32_t kRadius = 0x00420600;           // f32, <= 0: not positional
    static constexpr uint32_t kRequestRadius = 0x00420604;
    static constexpr uint32_t kRequestPeriod = 0x00420608;    // i32 frames, 0 every frame
    static constexpr uint32_t kFrame = 0x0042060C;            // i32, counts up
    static constexpr uint32_t kStrength = 0x00420610;         // f32
    static constexpr uint32_t kPeriod = 0x00420614;
    static constexpr uint32_t kRequestStrength = 0x00420618;
    static constexpr uint32_t kRemaining = 0x0042061C;        // i32 frames
    static constexpr uint32_t kLength = 0x00420620;           // i32 frames, the fade reference
    static constexpr uint32_t kRequestFrames = 0x00420624;    // i32 frames to add
    static constexpr uint32_t kAmplitude = 0x00420628;        // 3 x f32
    static constexpr uint32_t kSpare = 0x00420634;
    static constexpr uint32_t kRequestPosition = 0x00420638;  // vec4
    static constexpr uint32_t kOffset = 0x0042064C;           // 3 x f32 (+0x0C read as w)
    static constexpr uint32_t kRequestAmplitude = 0x00420668; // 3 x f32
    static constexpr uint32_t kRequestSpare = 0x00420674;
    static constexpr uint32_t kPosition = 0x00420678;         // vec4
    static constexpr uint32_t kEnd = 0x00420688;
};

enum TransitionKind : uint32_t { kCut = 0, kEased = 1, kLinear = 2 };

// The view the game draws from; the active one is held at kViewWord.
struct CameraView {
    static constexpr uint32_t kAppliedFov = 0x00;   // f32, last applied by the frame's view set-up
    static constexpr uint32_t kWantedFov = 0x04;    // f32
    static constexpr uint32_t kArea = 0x08;         // i32, -1 to be determined
    static constexpr uint32_t kCutsceneArea = 0x10; // i32, last reported by the cutscene players
    static constexpr uint32_t kCutsceneMode = 0x14; // u8
    static constexpr uint32_t kCurrent = 0x18;      // the current Camera
    static constexpr uint32_t kViewMode = 0x24;     // mode 7 orbits
    static constexpr uint32_t kFade = 0x30;
    static constexpr uint32_t kTarget = 0x40;
    static constexpr uint32_t kEye = 0x50;
    static constexpr uint32_t kHeading = 0x60;      // f32
    static constexpr uint32_t kPrevTarget = 0x64;
    static constexpr uint32_t kPrevEye = 0x74;
    static constexpr uint32_t kPrevHeading = 0x84;
    static constexpr uint32_t kOrbitAngle = 0x88;
    static constexpr uint32_t kUseOverride = 0x8D;  // u8: draw from the override pair
    static constexpr uint32_t kOverrideTarget = 0x90;
    static constexpr uint32_t kOverrideEye = 0xA0;
    static constexpr uint32_t kTransition = 0xB0;   // CameraTransition
    static constexpr uint32_t kSettled = 0x188;     // u8, the second of the two-frame latch
    static constexpr uint32_t kFirstResult = 0x189; // u8, the first
    static constexpr uint32_t kPairMayStart = 0x18A;
    static constexpr uint32_t kSpecialMayStart = 0x18B;
    static constexpr uint32_t kSwitchQueue = 0x190; // SwitchQueue
};

// The queue of camera switches at view + 0x190: 32 entries of {object,
// area, word}, an empty one {0, -1, 0}; offsets from the queue.
struct SwitchQueue {
    static constexpr uint32_t kEntryBytes = 12;
    static constexpr uint32_t kSlots = 32;
    static constexpr uint32_t kCount = 0x180;
    static constexpr uint32_t kWrite = 0x184;
    static constexpr uint32_t kRead = 0x188;
    static constexpr uint32_t kSpare = 0x18C;
};

// The fixed step of the frame clock: the flag word and the step.
constexpr uint32_t kFixedStepFlag = 0x004B8B8C;
constexpr uint32_t kFixedStep = 0x004B8BC0;

}  // namespace cameras
