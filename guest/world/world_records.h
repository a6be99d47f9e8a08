// The world record pool that ties game objects to the world, the pool of
// list nodes that hang objects on collision nodes, and the object fields
// the world code reads. Guest addresses and offsets into guest memory.
#pragma once
#include <cstdint>

#include "guest/spawning/game_object.h"
#include "runtime/guest_memory.h"

namespace world {

struct WorldRecordPool {
    static constexpr uint32_t kPool = 0x003B1B20;
    static constexpr uint32_t kMode = 0x00;          // u32: nonzero, objects are not placed
    static constexpr uint32_t kRecords = 0x04;       // 1000 WorldRecords
    static constexpr uint32_t kUsedHead = 0x11944, kUsedTail = 0x11948, kFreeHead = 0x1194C, kCount = 0x11950;
    static constexpr uint32_t kCapacity = 1000;
    static constexpr uint32_t record(uint32_t i) { return kPool + kRecords + 72 * i; }
};

struct WorldRecord {
    static constexpr uint32_t kPosition = 0x00, kBoxMin = 0x10, kBoxMax = 0x20;  // 4 floats each
    static constexpr uint32_t kObject = 0x30, kNext = 0x34, kPrevious = 0x38;
    static constexpr uint32_t kNode = 0x3C;      // the CollisionNode the object hangs on, or 0
    static constexpr uint32_t kArea = 0x40;
    static constexpr uint32_t kInUse = 0x44, kByte45 = 0x45;
    static constexpr uint32_t kBytes = 72;
};

struct ObjectListNode {
    static constexpr uint32_t kObject = 0x00, kNext = 0x04, kPrevious = 0x08;
    static constexpr uint32_t kBytes = 12;
};

struct ObjectListNodePool {
    static constexpr uint32_t kInUse = 0x003ABD18;   // s32
    static constexpr uint32_t kFree = 0x003ABD1C;    // first free node, 0 none
    static constexpr uint32_t kNodes = 0x003ABD20;   // 2000 nodes
    static constexpr uint32_t kCapacity = 2000;
};

// The object list and counters a collision node keeps.
struct NodeObjects {
    static constexpr uint32_t kFirst = 0x4C, kLast = 0x50, kCount = 0x54;
    static constexpr uint32_t kCommon = 0x58;  // objects of types 1, 2, 3 and 23 below
    static constexpr uint32_t kOther = 0x5C;   // every other object below
};

// A game object's fields and methods as the world code uses them, past the
// game object's own (guest/spawning/game_object.h).
struct WorldObject {
    static constexpr uint32_t kBoxTest = 0x70;   // vtable slot: (min, max) → al
    static constexpr uint32_t kBounds = 0x84;    // vtable slot: eax the bounds record
    static constexpr uint32_t kBoundsMin = 0xF0, kBoundsMax = 0x100;  // in the bounds record
    static constexpr uint32_t kCommonTypes = 0x0080000E;  // types 1, 2, 3, 23
    static constexpr uint32_t kWalkFlags =                // all needed by the object walks
        game_object::flag::kActivePass | game_object::flag::kActive | game_object::flag::kTriggerable;
    static constexpr uint32_t kShape = 0x88;     // vtable slot: eax the collision shape record
    static constexpr uint32_t kShapeKind = 0x2A0;
    static constexpr uint32_t kGroup = 0x2A4;  // 0 sphere, 1 upright cylinder, 2 box, 3 by pointer
};

// Whether an object takes part in an object walk by its flags (all of
// 0x5020) and its type (bit type mod 32 of the mask).
inline bool object_flags_and_type_match(uint32_t object, uint32_t type_mask) {
    return (rd32(object + game_object::kFlags) & WorldObject::kWalkFlags) == WorldObject::kWalkFlags &&
           ((type_mask >> (rd32(object + game_object::kKindCode) & 31)) & 1) != 0;
}

// The object filter of the query passes: not one of the query's two
// excluded objects, the walk flags and type, and a group the query's
// group mask shares.
inline bool object_passes_filter(uint32_t object, uint32_t query) {
    return object != rd32(query + 0x38) && object != rd32(query + 0x3C) &&
           object_flags_and_type_match(object, rd32(query + 0x40)) &&
           (rd32(object + WorldObject::kGroup) & rd32(query + 0x48)) != 0;
}

// The node counter an object counts in: +0x58 for types 1, 2, 3, 23, else +0x5C.
inline uint32_t object_counter(uint32_t object) {
    const uint32_t type = rd32(object + game_object::kKindCode);
    return type < 24 && ((WorldObject::kCommonTypes >> type) & 1) ? NodeObjects::kCommon : NodeObjects::kOther;
}

}  // namespace world
