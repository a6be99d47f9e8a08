// The game's player update run for real over fakes of its callees, for the
// tests of the overrides around it: no camera record, so the step reads no
// pad, runs no frame handler and drives no camera. Each run of the body is
// recorded with the live slot, the guest player and port words, the context
// bit and the hook depth it ran with.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "mods/coop/coop_hooks.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "runtime/guest_memory.h"
#include "guest/characters/hero_frame_fakes.h"
#include "support/fake_fn.h"

namespace vavodo_test {

struct PlayerStepSeen {
    int slot;
    uint32_t player, port;
    int context, hooks;
    float dt;
};

class PlayerBodyFakes {
public:
    static constexpr uint32_t kPlayerWord = 0x0043B15C, kBrainWord = 0x0043B160, kPortWord = 0x001CB8B4;

    // `brain` and `owner`: zeroed guest blocks of 0x100 and 0x400 bytes.
    PlayerBodyFakes(uint32_t brain, uint32_t owner) {
        wr32(kBrainWord, brain);
        wr32(brain + 4, owner);
        wr32(0x001B0C38, 0x7F000000);  // no input over the threshold
        callees_ = std::make_unique<HeroUpdateCallees>(false, brain);
        (*callees_)[0x0009BFD0].body([this](const FakeCall& c) {
            seen.push_back({coop_slot_cur, rd32(kPlayerWord), rd32(kPortWord), coop_depth & 1, coop_p1d,
                            rdf(c.esp + 8)});
            if (during) during();
        });
        // The progress steps too: the bench plants no hero record.
        for (const uint32_t a : {0x00097E60u, 0x000984A0u}) {
            progress_.push_back(std::make_unique<FakeFn>(a, 0));
            progress_.back()->args(1);
        }
    }

    // Every run of the body, in order.
    std::vector<PlayerStepSeen> seen;
    // Runs inside each run of the body (after its record).
    std::function<void()> during;

private:
    std::unique_ptr<HeroUpdateCallees> callees_;
    std::vector<std::unique_ptr<FakeFn>> progress_;
};

}  // namespace vavodo_test
