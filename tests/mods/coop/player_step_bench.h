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
        first_ = std::make_unique<FakeFn>(0x0009BFD0, 0);
        first_->body([this](const FakeCall& c) {
            seen.push_back({coop_slot_cur, rd32(kPlayerWord), rd32(kPortWord), coop_depth & 1, coop_p1d,
                            rdf(c.esp + 8)});
            if (during) during();
        });
        for (const uint32_t a : {0x0009A1F0u, 0x000C6C50u, 0x0009A640u, 0x000C3FA0u, 0x000C3720u})
            add(a, 0, 0);
        for (const uint32_t a : {0x00098D50u, 0x000D3DD0u, 0x00097E60u, 0x000984A0u}) add(a, 0, 1);
        add(0x000D2350, 0, 0).returns_eax(0);
        add(0x000D2310, 0, 0).returns_eax(1);
        for (const uint32_t a : {0x000D26F0u, 0x000D2710u}) add(a, 0, 1).returns_eax(brain);
        for (const uint32_t a : {0x0009E080u, 0x0009D3B0u}) add(a, 4, 0);
    }

    // Every run of the body, in order.
    std::vector<PlayerStepSeen> seen;
    // Runs inside each run of the body (after its record).
    std::function<void()> during;

private:
    FakeFn& add(uint32_t address, uint32_t pops, uint32_t args) {
        fakes_.push_back(std::make_unique<FakeFn>(address, pops));
        fakes_.back()->args(args);
        return *fakes_.back();
    }
    std::unique_ptr<FakeFn> first_;
    std::vector<std::unique_ptr<FakeFn>> fakes_;
};

}  // namespace vavodo_test
