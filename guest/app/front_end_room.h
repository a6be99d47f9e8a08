// The front end's 3D room (places carrying characters and weapon objects),
// its load requests and stand-alone object table, the front-end view's
// fields, and the menu effect slots drawn in front of that view. Guest
// addresses and offsets; the modifications read the room and item layout.
#pragma once
#include <cstdint>

namespace app {

struct FrontEndRoom {
    static constexpr uint32_t kAddress = 0x0049F440;
    static constexpr uint32_t kItems = 0x00;  // u32: count x 480 bytes from the game pool, or 0
    static constexpr uint32_t kView = 0x04;   // u32: the RenderView the room is drawn through
    static constexpr uint32_t kCount = 0x08;  // i32: places
    static constexpr uint32_t kReady = 0x0C;  // u8: 1 after set-up
};

// A place: a model node (the first 0x1B0 bytes) and the room's fields.
struct RoomItem {
    static constexpr uint32_t kBytes = 480;
    static constexpr uint32_t kModel = 0x04;
    static constexpr uint32_t kAttachmentCount = 0x174;  // i32: entries of the node's attachment table
    static constexpr uint32_t kNodeFlag = 0x178;         // u8
    static constexpr uint32_t kFirstAttachment = 0x1B0;  // u32: weapon object or 0
    static constexpr uint32_t kSecondAttachment = 0x1B4;
    static constexpr uint32_t kAttachments = 2;
    static constexpr uint32_t kKey = 0x1B8;              // i32: -1 = free place
    static constexpr uint32_t kUpdateFlags = 0x1BC;      // u32: 2 after set-up
    static constexpr uint32_t kShown = 0x1C0;            // u8
    static constexpr uint32_t kArmed = 0x1C1;            // u8
    static constexpr uint32_t kPlaceVector = 0x1C4;      // 4 x f32
    static constexpr uint32_t kPlaceValue = 0x1D4;       // f32

    static constexpr uint32_t at(uint32_t items, uint32_t n) { return items + kBytes * n; }
};

// The fields of an item's animated model these routines read.
struct RoomModel {
    static constexpr uint32_t kAnimation = 0x98;  // i32: the current animation
    static constexpr uint32_t kFinished = 0xB0;   // i32: 1 when it has played out
};

// The front-end view: a RenderView's perspective parameters.
struct FrontEndView {
    static constexpr uint32_t kCullVolume = 0x18;  // the member the places are culled against
    static constexpr uint32_t kFov = 0x6F0;        // f32
    static constexpr uint32_t kAspect = 0x6F4;     // f32
    static constexpr uint32_t kNear = 0x6F8;       // f32
    static constexpr uint32_t kFar = 0x6FC;        // f32
    static constexpr uint32_t kTangent = 0x700;    // f32
};

// Weapon objects made for places and the stand-alone table.
struct RoomWeapon {
    static constexpr uint32_t kBytes = 1536;
    static constexpr uint32_t kState = 0x114;         // = 22 when made here
    static constexpr uint32_t kLoadedState = 22;
    static constexpr uint32_t kFirstResource = 0x584;
    static constexpr uint32_t kSecondResource = 0x598;
};

// A screen's record collecting one object's resources as they arrive.
struct LoadRequest {
    static constexpr uint32_t kKind = 0x00;  // i32: -1 unknown, 0 character, 1 weapon, 2 stand-alone
    static constexpr uint32_t kResource1 = 0x04;
    static constexpr uint32_t kResource2 = 0x08;
    static constexpr uint32_t kResource3 = 0x0C;  // stored minus 4 (0 stays 0)
    static constexpr uint32_t kResource4 = 0x10;  // stored minus 4 (0 stays 0)
    static constexpr uint32_t kLastCharacter = 0x14;  // i32: key of the character made last
    static constexpr uint32_t kBytes = 24;
};

// The status a resource arrival fills for its screen.
struct LoadStatus {
    static constexpr uint32_t kDone = 0x00;  // u8
    static constexpr uint32_t kKind = 0x04;
    static constexpr uint32_t kResult = 0x08;  // the key or slot made
};

struct ObjectTable {
    static constexpr uint32_t kAddress = 0x004A0338;
    static constexpr uint32_t kSlots = 0x04;  // 16 weapon objects, 0 = free
    static constexpr uint32_t kCount = 16;
};

// The menu effect slots: 64 effect groups with the view and depth that
// place them.
struct ElementArray {
    static constexpr uint32_t kAddress = 0x004A02F8;
    static constexpr uint32_t kSlots = 0x00;  // u32: 64 x 208 bytes from the game pool, or 0
    static constexpr uint32_t kView = 0x04;
    static constexpr uint32_t kDepth = 0x08;  // f32
    static constexpr uint32_t kSlotCount = 64;
    static constexpr uint32_t kSlotBytes = 208;
    static constexpr uint32_t kActive = 0xC0;  // u8: stepped and drawn
    static constexpr uint32_t kEffect = 0xC4;  // i32: -1 = free
    static constexpr uint32_t slot(uint32_t slots, uint32_t n) { return slots + kSlotBytes * n; }

    static constexpr uint32_t kMenuDepth = 0x0017B530;         // f32
    static constexpr uint32_t kLevelSelectDepth = 0x0017B534;  // f32
    static constexpr uint32_t kScaleX = 0x0017B538, kScaleY = 0x0017B53C;  // about the screen centre
    static constexpr uint32_t kEntryYScale = 0x0017B540;
    static constexpr uint32_t kFrameTimeMark = 0x00170334;  // a step of exactly this uses the frame clock
    static constexpr uint32_t kFrameTime = 0x004B8BA0;
    static constexpr uint32_t kCentreX = 0x00173E5C, kCentreY = 0x00173E58;
};

// The image's two tables of menu effects.
struct MenuEffectEntry {
    static constexpr uint32_t kBytes = 32;
    static constexpr uint32_t kEffect = 0x00;
    static constexpr uint32_t kX = 0x04;       // i32
    static constexpr uint32_t kY = 0x08;       // i32, scaled before use
    static constexpr uint32_t kAngles = 0x0C;  // 3 x f32
    static constexpr uint32_t kSlot = 0x18;    // i32: the slot the effect runs in
    static constexpr uint32_t kMenuTable = 0x001B166C, kMenuEntries = 39;
    static constexpr uint32_t kLevelSelectTable = 0x001B1B4C, kLevelSelectEntries = 46;
};

}  // namespace app
