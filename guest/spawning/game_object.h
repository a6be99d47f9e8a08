// Layout of the game object base record that every factory object starts
// with (actors, characters, weapons, pickups, effect objects, projectiles,
// cameras, spawners and shape volumes): its fields, the bits of its object
// flags and class flags, and the virtual slots callers rely on. Derived
// headers include this one and add only what is their class's alone.
#pragma once
#include <cstdint>

#include "runtime/guest_memory.h"

namespace game_object {

constexpr uint32_t kBytes = 0x12C;          // derived fields start here or later
constexpr uint32_t kBaseVtable = 0x00174CF0;

constexpr uint32_t kVtable = 0x000;
constexpr uint32_t kRegistry = 0x010;       // three-word registry record: link, id, name
constexpr uint32_t kRegistryLink = 0x010;
constexpr uint32_t kId = 0x014;
constexpr uint32_t kName = 0x018;           // guest pointer to the pool copy
constexpr uint32_t kAuxMatrix = 0x020;      // 16 f32, row-major
constexpr uint32_t kMatrix = 0x060;         // world matrix; translation row at +0x90
constexpr uint32_t kTranslation = 0x090;
constexpr uint32_t kPreviousMatrix = 0x0A0;
constexpr uint32_t kAngles = 0x0E0;         // x, y, z, w = 1.0
constexpr uint32_t kHeading = 0x0E8;        // f32, the z angle: the object's facing
constexpr uint32_t kPosition = 0x0F0;       // x, y, z, w = 1.0
constexpr uint32_t kMotion = 0x100;         // x, y, z, w = 1.0
constexpr uint32_t kFlags = 0x110;          // object flags, flag:: below
constexpr uint32_t kKindCode = 0x114;       // 0..31, the database bucket and the type masks' bit
constexpr uint32_t kWorldRecord = 0x118;    // u16
constexpr uint32_t kArea = 0x11A;           // u16
constexpr uint32_t kHolder = 0x11C;         // valid while flag::kHeld is set
constexpr uint32_t kUnused120 = 0x120;
constexpr uint32_t kClassFlags = 0x124;  // class flags, only ever ORed in; class_flag:: below
constexpr uint32_t kAreaWord = 0x128;

constexpr uint32_t kMatrixBytes = 64;

// Bits of the object flags +0x110. The constructor leaves kActive,
// kAreaAwake, kTriggerable and kDrawn set.
namespace flag {
constexpr uint32_t kClearedByStep = 0x8;  // cleared by the object reset and the per-frame steps
constexpr uint32_t kStepped = 0x10;       // set by the per-frame steps, cleared at construction
constexpr uint32_t kActivePass = 0x20;    // with kActive and kTriggerable: the world's active pass
constexpr uint32_t kActive = 0x1000;
constexpr uint32_t kAreaAwake = 0x2000;
constexpr uint32_t kTriggerable = 0x4000;
constexpr uint32_t kWorldDrawn = 0x8000;  // set by the world's draw pass on each object it draws
constexpr uint32_t kHeld = 0x10000;       // kHolder names the holder
constexpr uint32_t kDrawn = 0x20000;
constexpr uint32_t kSecondDrawPath = 0x40000;     // a weapon object drawn by its second path
constexpr uint32_t kAlwaysTakesEvents = 0x80000;  // cleared by every Actor constructor
constexpr uint32_t kPostOnSleep = 0x100000;
constexpr uint32_t kNoAreaActivation = 0x200000;  // also set on a spawner's objects while pooled
constexpr uint32_t kMotionPending = 0x400000;     // kMotion holds a movement delta
// Active, area awake and triggerable: what the actor message updates, the
// script machine's events and the drawing of an object without a holder
// ask for.
constexpr uint32_t kAwake = kActive | kAreaAwake | kTriggerable;
// Active and triggerable: what a trigger volume reports, what the timers run
// on and what the actors' aim and perception take as present.
constexpr uint32_t kActiveAndTriggerable = kActive | kTriggerable;
// The constructor keeps the bits outside ~kConstructKeep and sets kConstructSet.
constexpr uint32_t kConstructKeep = 0xFF888FF8;
constexpr uint32_t kConstructSet = 0x27000;
}  // namespace flag

// Bits of the class flags +0x124: each constructor of a class chain ORs in
// its level's bit, and other code tests them to tell what an object is.
namespace class_flag {
constexpr uint32_t kGameObject = 0x1;
constexpr uint32_t kActor = 0x2;
constexpr uint32_t kSceneObject = 0x4;  // the scene-object base of Entity and effect objects
constexpr uint32_t kEffectObject = 0x8;
constexpr uint32_t kEntity = 0x10;
constexpr uint32_t kWeaponObject = 0x20;  // the target marker places it by slot::kMarkerRecord
constexpr uint32_t kShape = 0x40;         // belongs in the object geometry list
constexpr uint32_t kCharacterBase = 0x100;
constexpr uint32_t kCharacter = 0x200;  // a character with a brain
constexpr uint32_t kPickup = 0x400;
constexpr uint32_t kSpawner = 0x800;
constexpr uint32_t kCinematicActor = 0x1000;
constexpr uint32_t kCamera = 0x8000;
constexpr uint32_t kPathSoundEmitter = 0x10000;
constexpr uint32_t kPlacedSpawner = 0x20000;
constexpr uint32_t kPlainActor = 0x80000;  // the factories' plain actor kind
constexpr uint32_t kTimedActor = 0x200000;
constexpr uint32_t kCollisionQuad = 0x400000;
constexpr uint32_t kAnimMachine = 0x800000;
constexpr uint32_t kBrainMachine = 0x1000000;
}  // namespace class_flag

// Virtual slots (byte offsets in the object's table).
namespace slot {
constexpr uint32_t kSetPosition = 0x28;   // x, y, z; pops 12
constexpr uint32_t kSetRotation = 0x2C;   // ax, ay, az; pops 12
constexpr uint32_t kActivate = 0x30;      // one word; pops 4
constexpr uint32_t kAttach = 0x40;        // holder; pops 4
constexpr uint32_t kMarkerRecord = 0x84;
constexpr uint32_t kDie = 0x90;
constexpr uint32_t kHealth = 0x98;
constexpr uint32_t kSetHealth = 0x9C;
constexpr uint32_t kActivatable = 0xA0;
constexpr uint32_t kMaxHealth = 0xA4;
constexpr uint32_t kDamage = 0xA8;        // damage, kind
}  // namespace slot

// A position-like vector: x, y, z and w = 1.0.
inline void store_point(uint32_t at, uint32_t x, uint32_t y, uint32_t z) {
    wr32(at, x);
    wr32(at + 4, y);
    wr32(at + 8, z);
    wr32(at + 12, 0x3F800000);
}

}  // namespace game_object
