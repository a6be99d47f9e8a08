// Layout of the cutscene players: the module block, the four player records
// and their cinematic object (record + 0x70, the `this` of every method, and
// the address every field below is counted from), the records a scene points
// to and the tables inside the object. Offsets into guest memory; the game's
// constants are not here (they are read from the image where they are used).
#pragma once
#include <cstdint>

namespace cutscene {

// Module block.
constexpr uint32_t kArenaFree = 0x001D9940;    // u32: bytes still free in the scene arena
constexpr uint32_t kArenaUsed = 0x001D9944;    // u32: bytes in use at the last accounting
constexpr uint32_t kArenaBase = 0x001D9948;    // u32: guest address of the arena
constexpr uint32_t kModuleFlag = 0x001D994C;   // u8: bit 0 of the last started scene's flags
constexpr uint32_t kStartObject = 0x001D9950;  // u32: object last put into its starting state
constexpr uint32_t kArenaSize = 0x000A0000;

// Game words the scenes read and change.
constexpr uint32_t kDatabaseWord = 0x008D2484;     // u32: the main object database
constexpr uint32_t kPlayerCharacter = 0x0043B15C;  // u32: the user's character, 0 when none
constexpr uint32_t kPlayerCast = 0x0043B1C0;       // u8: the user's character plays in a scene

// Object database masks the scene start and end walk with.
constexpr uint32_t kWorldMask = 0x0080000E;
constexpr uint32_t kBucket14Mask = 0x00004000;

// Records: record k at 0x1D9900 + k * 0x3100, its cinematic object at +0x70.
constexpr uint32_t kRecord0 = 0x001D9900;
constexpr uint32_t kObjectInRecord = 0x70;
constexpr uint32_t kStride = 0x3100;
constexpr uint32_t kPlayers = 4;
constexpr uint32_t kObject0 = kRecord0 + kObjectInRecord;  // 0x1D9970
constexpr uint32_t kObjectsEnd = kObject0 + kPlayers * kStride;  // 0x1E5D70
constexpr uint32_t object(uint32_t k) { return kObject0 + k * kStride; }

// States.
constexpr uint32_t kIdle = 1;
constexpr uint32_t kPlaying = 3;

// Cinematic object fields.
constexpr uint32_t kSavedPosition = 0x000;  // 16 bytes: the player character's position
constexpr uint32_t kFlags = 0x010;
constexpr uint32_t kAsset = 0x014;          // CutsceneAsset, 0 when idle
constexpr uint32_t kBindings = 0x018;       // {key, value} pairs
constexpr uint32_t kBindingCount = 0x01C;   // i32
constexpr uint32_t kState = 0x020;
constexpr uint32_t kArenaCharge = 0x024;
constexpr uint32_t kElapsed = 0x028;        // f32
constexpr uint32_t kWaitClock = 0x02C;      // f32
constexpr uint32_t kCurrentEvent = 0x030;   // SceneEvent
constexpr uint32_t kSubject = 0x034;
constexpr uint32_t kTimedObject = 0x038;
constexpr uint32_t kCamera = 0x03C;
constexpr uint32_t kFadeTrack = 0x040;      // scalar SplineTrack, value +0x60
constexpr uint32_t kSecondTrack = 0x070;    // scalar SplineTrack, value +0x90
constexpr uint32_t kThirdTrack = 0x0A0;     // scalar SplineTrack, value +0xC0
constexpr uint32_t kFade = 0x0D0;           // ScreenFade (16 bytes)
constexpr uint32_t kThirdMode = 0x0E0;
constexpr uint32_t kPositionTrack = 0x0E4;  // vector SplineTrack, value +0x104
constexpr uint32_t kPositionValue = 0x104;
constexpr uint32_t kPathExtra = 0x0EC;      // word +8 of the position track
constexpr uint32_t kPathBuffer = 0x0F4;     // word +16 of the position track: 272 bytes
constexpr uint32_t kAimTrack = 0x114;       // rotation SplineTrack, value +0x134
constexpr uint32_t kAimValue = 0x134;
constexpr uint32_t kFovTrack = 0x144;       // scalar SplineTrack, value +0x164
constexpr uint32_t kFovValue = 0x164;
constexpr uint32_t kTargetWord = 0x174;     // i32: current camera path
constexpr uint32_t kCastCount = 0x178;
constexpr uint32_t kEffectCount = 0x17C;
constexpr uint32_t kPropCount = 0x180;
constexpr uint32_t kRenderCount = 0x184;
constexpr uint32_t kCastTable = 0x188;      // 30 CutsceneCast
constexpr uint32_t kEffectTable = 0x1C40;   // 15 effect entries
constexpr uint32_t kPropTable = 0x2294;     // 20 CutsceneProp
constexpr uint32_t kRenderTable = 0x2B04;   // render/light entries

// Flag bits.
constexpr uint32_t kFlagNamedCue = 0x001;
constexpr uint32_t kFlagCameraVariant = 0x002;
constexpr uint32_t kFlagTakeOver = 0x004;
constexpr uint32_t kFlagModuleOwner = 0x008;
constexpr uint32_t kFlagLeaveWorld = 0x040;
constexpr uint32_t kFlagPlayerCast = 0x080;
constexpr uint32_t kFlagBucket14Told = 0x100;
constexpr uint32_t kFlagPaused = 0x200;

// CutsceneCast (228 bytes).
constexpr uint32_t kCastSize = 0xE4;
constexpr uint32_t kCastMax = 30;
constexpr uint32_t kCastFlags = 0x00;
constexpr uint32_t kCastId = 0x04;
constexpr uint32_t kCastObject = 0x08;
constexpr uint32_t kCastBorrowed = 0x0C;
constexpr uint32_t kCastPositionTrack = 0x14;
constexpr uint32_t kCastOrientationTrack = 0x44;
constexpr uint32_t kCastWalk = 0x74;        // WalkController (56 bytes)
constexpr uint32_t kCastAttached = 0xAC;
constexpr uint32_t kCastEffects = 0xCC;
constexpr uint32_t kCastBlock = 0x10;       // current animation block
constexpr uint32_t kCastTint = 0xDC;        // u32: four colour bytes, 0 = no tint
constexpr uint32_t kCastTintAmount = 0xE0;  // f32
constexpr uint32_t kCastPresent = 0x1;      // flags bit

// CutsceneCast fields the cast commands fill.
constexpr uint32_t kCastPositionValue = 0x34;     // x, y, z of the position track
constexpr uint32_t kCastOrientationValue = 0x64;  // four words of the orientation track
constexpr uint32_t kCastWeapons = 0xBC;           // weapon object of slots 0-3

// WalkController (56 bytes, cast entry +0x74).
constexpr uint32_t kWalkTarget = 0x00;       // f32 heading aimed at
constexpr uint32_t kWalkCurrent = 0x04;      // f32 heading
constexpr uint32_t kWalkTurning = 0x08;      // u8
constexpr uint32_t kWalkRate = 0x0C;         // f32
constexpr uint32_t kWalkDestination = 0x10;  // Vec4
constexpr uint32_t kWalkObject = 0x30;
constexpr uint32_t kWalkWalking = 0x34;      // u8

// Effect entry (108 bytes from +0x1C40; +4 the running effect's id).
constexpr uint32_t kEffectSize = 0x6C;
constexpr uint32_t kEffectId = 0x04;
constexpr uint32_t kEffectMax = 15;
constexpr uint32_t kEffectKey = 0x00;            // the id commands name it by
constexpr uint32_t kEffectType = 0x08;
constexpr uint32_t kEffectPositionTrack = 0x0C;  // vector SplineTrack, value +0x2C
constexpr uint32_t kEffectPosition = 0x2C;
constexpr uint32_t kEffectRotationTrack = 0x3C;  // rotation SplineTrack, value +0x5C
constexpr uint32_t kEffectRotation = 0x5C;

// CutsceneProp (108 bytes from +0x2294).
constexpr uint32_t kPropSize = 0x6C;
constexpr uint32_t kPropMax = 20;
constexpr uint32_t kPropNumber = 0x00;
constexpr uint32_t kPropObject = 0x04;
constexpr uint32_t kPropFound = 0x08;
constexpr uint32_t kPropPositionTrack = 0x0C;
constexpr uint32_t kPropOrientationTrack = 0x3C;

// Render/light entry (152 bytes from +0x2B04).
constexpr uint32_t kRenderSize = 0x98;
constexpr uint32_t kRenderKey = 0x00;
constexpr uint32_t kRenderIndex = 0x04;
constexpr uint32_t kRenderPosition = 0x28;  // value of the position track (+0x08)
constexpr uint32_t kRenderColour = 0x58;    // value of the colour track (+0x38)
constexpr uint32_t kRenderRange = 0x88;     // value of the range track (+0x68)

// CutsceneAsset (level data).
constexpr uint32_t kAssetKind = 0x04;
constexpr uint32_t kAssetFirstEvent = 0x0C;
constexpr uint32_t kAssetDrivesCamera = 0x18;  // u8
constexpr uint32_t kAssetCastsPlayer = 0x19;   // u8

// SceneEvent: u16 size, u16 type, payload.
constexpr uint32_t kEventSize = 0x00;
constexpr uint32_t kEventType = 0x02;
constexpr uint32_t kEventPayload = 0x04;
constexpr uint32_t kTypeEnd = 0x100;
constexpr uint32_t kTypeNamedCue = 0x107;

// CutsceneParams (the start's argument block).
constexpr uint32_t kParamFlags = 0x00;
constexpr uint32_t kParamAsset = 0x04;
constexpr uint32_t kParamSubject = 0x08;
constexpr uint32_t kParamTimed = 0x0C;
constexpr uint32_t kParamCamera = 0x10;
constexpr uint32_t kParamBindings = 0x14;
constexpr uint32_t kParamBindingCount = 0x18;

}  // namespace cutscene
