// The arena of the rules that watch a fought round (the edge guard, the
// leash and the gates): one walkable pathmap from (-100, -100) to (100, 100),
// its bottom at -50 (the fall-out height vs_floor gives there is -62), on
// level 5 with the match set up and a round fought, player 2 `apart` from
// player 1 along x, and the game's set-position method faked to move the
// character it is called on.
#pragma once
#include <cstdint>
#include <memory>

#include "arena_bench.h"
#include "mods/coop/coop_state.h"
#include "mods/versus/vs_state.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"

namespace vavodo_test {

class RoundArena : public ArenaBench {
protected:
    static constexpr uint32_t kSetPosition = 0x000865D0, kPos = 0xF0;

    void set_up_round(float apart) {
        PathmapPlan plan;
        plan.minx = -100.0f, plan.miny = -100.0f, plan.minz = -50.0f;
        plan.cell = 2, plan.width = 100, plan.height = 100;
        pm_ = &pathmap(plan);
        set_versus();
        vs_have = 1;
        vs_state = 0;
        coop_level_n = 5;
        wr32(kLevelWord, 5);
        place(p1_, 0.0f, 0.0f, 0.0f);
        place(p2_, apart, 0.0f, 0.0f);
        set_position_ = std::make_unique<FakeFn>(kSetPosition, 12);
        set_position_->body([](const FakeCall& call) {
            for (uint32_t i = 0; i < 3; i++) wr32(call.ecx + kPos + 4 * i, call.arg(i));
        });
    }
    void TearDown() override {
        set_position_.reset();
        ArenaBench::TearDown();
    }

    PathmapPlanter* pm_ = nullptr;
    std::unique_ptr<FakeFn> set_position_;
};

}  // namespace vavodo_test
