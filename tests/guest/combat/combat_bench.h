// CombatBench: the message pool's handler table with a 24-byte handler per
// kind the combat code posts through, the pool's real allocation over its
// zeroed 1280 records (exhaust() leaves none free; recycle() plants the
// flags of the record it takes next), senders with a position, rotation,
// matrix and a tracker at +0x130, and the image's floats planted odd.
// CombatBenchOn<Base> lays the same over another bench of guest code.
#pragma once
#include <cstdint>
#include <vector>

#include "game_bodies.h"
#include "guest/actors/actor_layout.h"
#include "guest/actors/message_pool.h"
#include "guest/combat/combat_message.h"
#include "runtime/vavodo.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

namespace combat_test {

template <class Base>
class CombatBenchOn : public Base {
public:
    static constexpr uint32_t kPool = actors::kActorMessagePool;
    static constexpr float kOne = 1.25f, kZero = 0.0625f, kMinusOne = -1.5f, kHalfTurn = 3.0f;
    static constexpr double kSignBound = 0.375;

protected:

    void SetUp() override {
        Base::SetUp();
        vavodo_test::ImagePlanter()
            .f32(0x0018AC38, kOne)
            .f32(0x0018AC58, kZero)
            .f32(0x00170334, kMinusOne)
            .f32(0x0017AFC4, kHalfTurn)
            .f64(0x0018AC40, kSignBound);
        for (uint32_t kind = 1; kind <= actors::pool::kKinds; kind++) {
            const uint32_t h = this->heap(actors::handler::kBytes);
            wr32(h + actors::handler::kPool, kPool);
            wr32(h + actors::handler::kKindWord, kind);
            wr32(combat::handler_slot(kind), h);
        }
    }
    static uint32_t handler(uint32_t kind) { return combat::handler_for(kind); }
    static uint32_t record(uint32_t k) { return kPool + actors::pool::kRecordBytes * k; }
    // The record the next allocation takes, its flags as a recycled one's.
    static uint32_t recycle(uint32_t flags) {
        const uint32_t r = record(rd32(kPool + actors::pool::kHint) % actors::pool::kRecordCount);
        wr32(r + combat::message::kFlags, flags);
        return r;
    }
    static void exhaust() {
        for (uint32_t k = 0; k < static_cast<uint32_t>(actors::pool::kRecordCount); k++)
            wr32(record(k) + combat::message::kFlags, combat::message::kLive);
    }
    // An object with distinct position, rotation and matrix words, its tracker owned by it.
    uint32_t sender() {
        const uint32_t o = this->heap(0x600);  // past the character words the combat code reads
        for (uint32_t k = 0; k < 16; k++) wrf(o + game_object::kAuxMatrix + 4 * k, 10.0f + static_cast<float>(k));
        for (uint32_t k = 0; k < 4; k++) {
            wrf(o + game_object::kAngles + 4 * k, 0.5f + static_cast<float>(k));
            wrf(o + game_object::kPosition + 4 * k, 100.0f + static_cast<float>(k));
        }
        wr32(o + actors::actor::kCombatTracker + combat::tracker::kOwner, o);
        return o;
    }
    static uint32_t tracker_of(uint32_t o) { return o + actors::actor::kCombatTracker; }
};

// The combat tests' bench, over the game's bodies alone.
class CombatBench : public CombatBenchOn<CombatBodiesAlone> {};

}  // namespace combat_test
