// The targeting bench: actors with brains in the test heap (fields named
// from guest/targeting/actor_fields.h), the player character, the lists and
// their counts, and the image constants of the targeting state at odd
// values.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

#include "guest/targeting/actor_fields.h"
#include "guest/targeting/targeting_state.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

namespace vavodo_test {

class TargetingBench : public GuestCodeTest {
protected:
    using ActorField = targeting::ActorField;
    using BrainField = targeting::BrainField;

    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter()
            .f32(targeting::kPi, 3.25f)
            .f32(targeting::kSightingLife, 2.5f)
            .f32(kAimWeight, 3.5f)
            .f32(kSlotWeight, 2.75f)
            .f32(kSameMapFactor, 0.375f)
            .roles();
        player_ = actor();
        wr32(targeting::kPlayer, player_);
    }

    // An actor with a brain and a vtable of 64 empty slots.
    uint32_t actor() {
        const uint32_t a = heap(0x600), brain = heap(0x240), vt = heap(64 * 4);
        wr32(a, vt);
        wr32(a + ActorField::kBrain, brain);
        wr32(brain + BrainField::kOwner, a);
        return a;
    }
    static uint32_t brain(uint32_t actor) { return rd32(actor + ActorField::kBrain); }
    uint32_t player() const { return player_; }

    static void set_list(uint32_t list, uint32_t count_word, std::initializer_list<uint32_t> actors) {
        uint32_t i = 0;
        for (uint32_t a : actors) wr32(list + 4 * i++, a);
        wr32(count_word, i);
    }
    static void aim_list(std::initializer_list<uint32_t> actors) {
        set_list(targeting::kAimList, targeting::kAimListCount, actors);
    }
    static void attack_slots(std::initializer_list<uint32_t> actors) {
        set_list(targeting::kAttackSlotList, targeting::kAttackSlotCount, actors);
    }

    static constexpr uint32_t kAimWeight = 0x00172284, kSlotWeight = 0x00172280, kSameMapFactor = 0x0017229C,
                              kFactoryKey = 0x0043B1C8;

private:
    uint32_t player_ = 0;
};

}  // namespace vavodo_test
