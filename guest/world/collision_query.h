// The collision query record every world query fills on its caller's
// stack, and the one global list of gathered collision nodes. The fields
// the collidable objects' methods share with it take their offsets from
// the collidable's view of the same record.
#pragma once
#include <cstdint>

#include "guest/render/collidable.h"

namespace world {

struct CollisionQuery {
    static constexpr uint32_t kStart = render::collidable::query::kStart;        // 4 floats
    static constexpr uint32_t kEnd = render::collidable::query::kPosition;       // 4 floats
    static constexpr uint32_t kDirection = render::collidable::query::kMotion;   // end − start
    static constexpr uint32_t kRadius = render::collidable::query::kRadius;      // f32
    static constexpr uint32_t kRadius2 = 0x34;                                   // f32: the resting test's
    static constexpr uint32_t kExcluded0 = render::collidable::query::kSkip0;    // object pointer or 0
    static constexpr uint32_t kExcluded1 = render::collidable::query::kSkip1;
    static constexpr uint32_t kTypeMask = render::collidable::query::kTypeMask;  // bit n: type word n
    static constexpr uint32_t kIgnoreMask = 0x44;                                // u8 against a triangle's category
    static constexpr uint32_t kGroupMask = render::collidable::query::kGroupMask;
    static constexpr uint32_t kNormal = render::collidable::query::kNormal;      // 4 floats: the hit's unit normal
    static constexpr uint32_t kFraction = render::collidable::query::kFraction;  // f32 along the motion
    static constexpr uint32_t kTag = 0x60;                                       // the hit mesh's leaf-entry tag
    static constexpr uint32_t kTriangle = 0x64;                                  // the hit CollisionTriangle
    static constexpr uint32_t kWord68 = 0x68;                                    // cleared by the reset
    static constexpr uint32_t kFlags = render::collidable::query::kFlags;
    static constexpr uint32_t kHit = render::collidable::query::kFlagHit;        // bit 0 of kFlags
    static constexpr uint32_t kBytes = 0x70;
    static constexpr uint32_t kNoFractionBits = 0x4B189680;                      // 10000000.0
};

// The nodes a gather found, in gathering order.
struct CollisionFoundList {
    static constexpr uint32_t kCount = 0x003C3DA8;    // s32
    static constexpr uint32_t kEntries = 0x003C3DAC;  // CollisionNode pointers
    static constexpr uint32_t kCapacity = 2048;       // the game's globals follow at 0x003C5DAC
};

}  // namespace world
