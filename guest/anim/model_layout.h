// The records of the animation and skinned-model code: the guest 4x4 matrix,
// the model node with its attachment table, the animated model with its
// layers, overlay, per-part key cursors, event list and contact trackers,
// and the parameters of the animation event message. Offsets are bytes from
// the start of the record in guest memory.
#pragma once
#include <cstdint>

#include "guest/spawning/game_object.h"

namespace anim {

// Matrix44: 16 floats, row-major, row vectors multiplied on the left,
// translation in row 3. Cell (i, j) at 16 i + 4 j.
namespace matrix44 {
constexpr uint32_t kBytes = 64;
constexpr uint32_t kRowBytes = 16;
constexpr uint32_t kTranslation = 0x30;  // cells 12, 13, 14
constexpr uint32_t kCell15 = 0x3C;
constexpr uint32_t cell(uint32_t i, uint32_t j) { return 16 * i + 4 * j; }
}  // namespace matrix44

// ModelNode: 432 bytes, allocated by its owner and reset before use.
namespace node {
constexpr uint32_t kBytes = 432;
constexpr uint32_t kOwner = 0x000;           // game object; 0 after reset
constexpr uint32_t kModel = 0x004;           // AnimatedModel, 0 when creation failed
constexpr uint32_t kWorld = 0x010;           // Matrix44
constexpr uint32_t kHeading = 0x050;         // rotation about Z after the angles
constexpr uint32_t kAngles = 0x054;          // x, y, z angles, then a fourth word (1.0 after reset)
constexpr uint32_t kAngleX = 0x054, kAngleY = 0x058, kAngleZ = 0x05C, kAngleW = 0x060;
constexpr uint32_t kPosition = 0x064;        // x, y, z, w
constexpr uint32_t kAttachments = 0x074;     // kAttachmentSlots AttachmentEntry records
constexpr uint32_t kAttachmentCount = 0x174;  // i32, entries in use, packed from 0
constexpr uint32_t kPlacing = 0x178;         // u8: the transform step blends start -> target
constexpr uint32_t kPlaceStart = 0x17C;      // x, y, z, w
constexpr uint32_t kPlaceTarget = 0x18C;     // x, y, z, w
constexpr uint32_t kPlaceFacing = 0x19C;
constexpr uint32_t kPlaceAnimation = 0x1A0;  // animation word the placement waits for, -1 none

constexpr uint32_t kAttachmentSlots = 32;
inline uint32_t attachment(uint32_t node, uint32_t i) { return node + kAttachments + 8 * i; }

// The static array of eight node records reset at start-up.
constexpr uint32_t kStaticRecords = 0x439D80;
constexpr uint32_t kStaticRecordCount = 8;
constexpr uint32_t kStaticRecordBytes = 448;

}  // namespace node

// Fields of the node's owner (a character) that the subsystem reads past the
// game object's (guest/spawning/game_object.h), and the slots it calls on
// attached objects.
namespace owner {
constexpr uint32_t kQuiet = 0x464;        // u8
constexpr uint32_t kModelNode = 0x3D0;    // ModelNode of a character
constexpr uint32_t kBrain = 0x494;        // ActorBrain: its +0x98 is the target
constexpr uint32_t kBrainTarget = 0x098;
constexpr uint32_t kTurn = 0x514;         // quaternion x, y, z, w
constexpr uint32_t kSlotMoveTo = 0x28;    // attached entry (x, y, z)
constexpr uint32_t kSlotHeightSource = 0x84;  // its object's f32 +0x108 is the target height
constexpr uint32_t kTargetHeight = 0x108;
}  // namespace owner

// AttachmentEntry: 8 bytes in the node's table.
namespace attachment {
constexpr uint32_t kBytes = 8;
constexpr uint32_t kObject = 0;  // u32, an object whose first word is its vtable
constexpr uint32_t kId = 4;      // u16, the part it hangs on (0xFFFF: its part list is absent)
constexpr uint32_t kFlag = 6;    // u16, 1 for entries added by part list
// Virtual slots of attached objects the node calls, one argument each.
constexpr uint32_t kSlotOpacity = 0x14, kSlotHalfSize = 0x1C, kSlotColour = 0x44;
}  // namespace attachment

// AnimLayer: 68 bytes; the overlay's at model +0x014, layer A at +0x094,
// layer B at +0x0D8.
namespace layer {
constexpr uint32_t kBytes = 0x44;
constexpr uint32_t kWords = 17;
constexpr uint32_t kAnimation = 0x04;  // animation word
constexpr uint32_t kPrevious = 0x08;   // i32, window start
constexpr uint32_t kCurrent = 0x0C;    // i32, window end
constexpr uint32_t kLength = 0x10;     // i32 ticks, -1 when the animation is absent
constexpr uint32_t kHeld = 0x14;       // u32, a layer without loop stopped at an end
constexpr uint32_t kLoop = 0x18;       // u32
constexpr uint32_t kStatus = 0x1C;     // 0 none, 1 end reached, 2 near the end
constexpr uint32_t kRootReference = 0x20;  // x, y, z, w
constexpr uint32_t kRootEnd = 0x30;        // x, y, z, w
constexpr uint32_t kKeys = 0x40;           // PartKeyEntry table
constexpr uint32_t kStatusEnded = 1, kStatusNearEnd = 2;
}  // namespace layer

// PartKeyEntry: 8 bytes, one per part and layer.
namespace part_keys {
constexpr uint32_t kBytes = 8;
constexpr uint32_t kKeys = 0;           // key block + 4, 0 without a block
constexpr uint32_t kRotationCursor = 4;  // u8
constexpr uint32_t kTranslationCursor = 5;  // u8
constexpr uint32_t kRotationCount = 6;   // u8
constexpr uint32_t kTranslationCount = 7;  // u8
inline uint32_t entry(uint32_t table, uint32_t part) { return table + kBytes * part; }
}  // namespace part_keys

// AnimEventList: a count and room for kCapacity records of 16 bytes.
namespace event_list {
constexpr uint32_t kCount = 0x00;
constexpr uint32_t kRecords = 0x04;
constexpr uint32_t kRecordBytes = 16;
constexpr uint32_t kCapacity = 64;
// Record fields (from the record).
constexpr uint32_t kAnimation = 0x04;  // i16
constexpr uint32_t kEvent = 0x08;      // AnimDataEvent address
constexpr uint32_t kExtra = 0x0C;      // the u16 stored beside the event's tick
inline uint32_t record(uint32_t list, uint32_t n) { return list + kRecords + kRecordBytes * n; }
}  // namespace event_list

// ContactTracker: 8 bytes, contact A at model +0x560, contact B at +0x568.
namespace contact {
constexpr uint32_t kBytes = 8;
constexpr uint32_t kDown = 0;    // u8
constexpr uint32_t kHeight = 4;  // f32, last height
}  // namespace contact

// AnimatedModel: 1536 bytes.
namespace model {
constexpr uint32_t kBytes = 0x600;
constexpr uint32_t kVtable = 0x000;
constexpr uint32_t kOverlay = 0x004;        // AnimOverlay, to +0x057
constexpr uint32_t kSet = 0x058;            // AnimationSet
constexpr uint32_t kPartCount = 0x05C;      // n
constexpr uint32_t kLookAtList = 0x060;     // first part number of part list 8, 0 none
constexpr uint32_t kLookAtPoint = 0x064;    // x, y, z, w
constexpr uint32_t kLookAtPrevious = 0x074;  // quaternion
constexpr uint32_t kPaletteWorld = 0x084;   // world matrix address of the last palette pass
constexpr uint32_t kAimAxis = 0x088;        // 0..5
constexpr uint32_t kAimAngle = 0x08C;
constexpr uint32_t kPoseValid = 0x090;      // u8
constexpr uint32_t kLayerA = 0x094;         // AnimLayer
constexpr uint32_t kLayerB = 0x0D8;         // AnimLayer
constexpr uint32_t kLayerAKeys = kLayerA + layer::kKeys;  // 0x0D4
constexpr uint32_t kLayerBKeys = kLayerB + layer::kKeys;  // 0x118
constexpr uint32_t kEvents = 0x11C;         // AnimEventList, to +0x51F
constexpr uint32_t kBlendElapsed = 0x520;   // u32 ticks
constexpr uint32_t kBlendLength = 0x524;    // u32 ticks
constexpr uint32_t kMode = 0x528;           // 0 nothing, 1 layer A, 2 blend A -> B
constexpr uint32_t kBlendFinished = 0x52C;
constexpr uint32_t kStepTicks = 0x530;      // i32
constexpr uint32_t kRate = 0x534;           // f32
constexpr uint32_t kRootScale = 0x538;      // f32
constexpr uint32_t kHalfSize = 0x53C;       // u8
constexpr uint32_t kRootMotion = 0x540;     // pending x, y, z, w
constexpr uint32_t kNode = 0x550;           // ModelNode
constexpr uint32_t kPartBuffer = 0x558;     // 64 (n + 1) bytes
constexpr uint32_t kOverrideSet = 0x55C;    // AnimationSet, 0 none
constexpr uint32_t kContactA = 0x560;       // ContactTracker
constexpr uint32_t kContactB = 0x568;       // ContactTracker
constexpr uint32_t kOpacity = 0x570;
constexpr uint32_t kColour = 0x574;         // 4 floats
constexpr uint32_t kTextureHolder = 0x584;  // 0 none
constexpr uint32_t kTextureWords = 0x588;   // two words
constexpr uint32_t kTextureSwitch = 0x590;  // u8
constexpr uint32_t kPointLights = 0x594;    // kPointLightSlots addresses
constexpr uint32_t kPointLightCount = 0x5A0;  // i32
constexpr uint32_t kBoundsMin = 0x5BC;      // x, y, z, w
constexpr uint32_t kBoundsMax = 0x5CC;      // x, y, z, w
constexpr uint32_t kPoseRecords = 0x5DC;    // P records of kPoseRecordBytes
constexpr uint32_t kPalette = 0x5E0;        // 64 (n + 1) bytes, 128-byte aligned
constexpr uint32_t kSamplers = 0x5E4;       // PartSamplerTable, 8 n bytes
constexpr uint32_t kPlainSamplers = 0x5E8;  // u8
constexpr uint32_t kSkinMesh = 0x5EC;
constexpr uint32_t kUnitWord = 0x5F0;       // f32 1.0
constexpr uint32_t kDrawObjects = 0x5F4;    // three object addresses
constexpr uint32_t kDrawObject0 = 0x5F4, kDrawObject1 = 0x5F8, kDrawObject2 = 0x5FC;

constexpr uint32_t kPointLightSlots = 3;
constexpr uint32_t kPoseRecordBytes = 128;
constexpr uint32_t kFltMax = 0x7F7FFFFF, kNegFltMax = 0xFF7FFFFF;  // bounds reset words

// Layer modes.
constexpr uint32_t kModeNone = 0, kModeA = 1, kModeBlend = 2;

// Virtual slots: draw (flags, matrix, object), draw the third object
// (matrix), and the pose refresh (no arguments).
constexpr uint32_t kSlotDraw = 0x1C, kSlotDrawThird = 0x20, kSlotRefresh = 0x28;

// The two vtables of the image.
constexpr uint32_t kBaseVtableAddress = 0x1707B4;
constexpr uint32_t kVtableAddress = 0x17095C;
}  // namespace model

// AnimOverlay: model +0x004..+0x057 (offsets from the model).
namespace overlay {
constexpr uint32_t kFadeCounter = 0x004;
constexpr uint32_t kFadeLength = 0x008;
constexpr uint32_t kArgument = 0x00C;   // the overlay start's third argument
constexpr uint32_t kActive = 0x011;     // u8
constexpr uint32_t kFadingIn = 0x012;   // u8
constexpr uint32_t kFadingOut = 0x013;  // u8
constexpr uint32_t kLayer = 0x014;      // AnimLayer
constexpr uint32_t kKeys = kLayer + layer::kKeys;  // 0x054: two PartKeyEntry records
constexpr uint32_t kKeysBytes = 16;
}  // namespace overlay

// AnimEventMessage: the dispatcher's eleven arguments (a1..a11, k = 0..10)
// and the message fields they land in.
namespace event_message {
constexpr uint32_t kType = 45;
constexpr uint32_t kArgAnimation = 0, kArgKind = 1, kArgEvent = 2, kArgExtra = 3;
constexpr uint32_t kArgPoint = 4;  // x, y, z, w: arguments 4..7
constexpr uint32_t kArgChoice = 8, kArgValue = 9, kArgRandom = 10;
constexpr uint32_t kArgCount = 11;
// Message fields.
constexpr uint32_t kFieldType = 0x00, kFieldRecipient = 0x08;
constexpr uint32_t kFieldPoint = 0x14, kFieldChoice = 0x24, kFieldValue = 0x28, kFieldRandom = 0x2C;
constexpr uint32_t kFieldParameter = 0x30, kFieldClock = 0x34, kFieldExtra = 0x38;
constexpr uint32_t kFieldAnimation = 0x3C, kFieldEvent = 0x40;
}  // namespace event_message

// AttachMatrixMessage: the matrix handed to an attached object.
namespace attach_message {
constexpr uint32_t kType = 46;
constexpr uint32_t kFieldType = 0x00, kFieldRecipient = 0x08, kFieldMatrix = 0x20;
}  // namespace attach_message

// AnimEventKind.
enum EventKind : uint32_t {
    kEventBlendFinished = 0,
    kEventLayerEnd = 1,
    kEventNearEnd = 2,
    kEventData = 3,
    kEventContact = 4,
    kEventContactAlt = 5,
    kEventChoice = 6,
    kEventMark = 7,
    kEventMarkList = 8,
    kEventBoneMark = 9,
};

// BonePalette: n + 1 matrices at model +0x5E0; entry 0 the root, entry p + 1
// part p. A part's parent slot names the entry it is placed under.
namespace palette {
inline uint32_t entry(uint32_t palette, uint32_t slot) { return palette + matrix44::kBytes * slot; }
inline uint32_t of_part(uint32_t palette, uint32_t part) { return entry(palette, part + 1); }
}  // namespace palette

// PartSamplerTable: at model +0x5E4, 8 bytes per part: the guest addresses
// of the part's rotation and translation sampler variants.
namespace sampler_table {
constexpr uint32_t kBytes = 8;
constexpr uint32_t kRotation = 0, kTranslation = 4;
inline uint32_t entry(uint32_t table, uint32_t part) { return table + kBytes * part; }
}  // namespace sampler_table

// LookAtRecord: at S + [S+0x38] of the model's set.
namespace look_at {
constexpr uint32_t kLow = 0x00;    // x, y, z window low limits (times K)
constexpr uint32_t kHigh = 0x0C;   // x, y, z window high limits (times K)
constexpr uint32_t kRate = 0x18;   // largest quaternion change per tick
constexpr uint32_t kMode = 0x1C;   // u8: the axis aimed (0..2 at the point, 3..5 away)
constexpr uint32_t kUp = 0x1D;     // u8: the axis that follows the vertical (3..5 downward)
}  // namespace look_at

// Pose record i at [model +0x5DC] + 128 i: the part's frame in the world
// and its rigid inverse.
namespace pose_record {
constexpr uint32_t kBytes = 128;
constexpr uint32_t kFrame = 0x00, kInverse = 0x40;
constexpr uint32_t kSourceBytes = 172;  // PoseSourceRecord: u32 part number first
}  // namespace pose_record

// Guest globals the posing code shares.
namespace globals {
constexpr uint32_t kPaletteBuilt = 0x201184;  // BonePalette of the model being posed
constexpr uint32_t kLookAtSwitch = 0x18D2D8;  // u8: look-at variant and point
constexpr uint32_t kLimitScale = 0x201178;    // K, f32: aim and look-at limits
constexpr uint32_t kLookAtAxes = 0x201180;    // u8: debug axes of the look-at point
}  // namespace globals

}  // namespace anim