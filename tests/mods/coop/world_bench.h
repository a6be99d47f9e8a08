// The co-op fixture over the level bench: the game fixes' resets (co-op
// statics, test clock, switches) around a world step record built by the
// real constructor, with the globals the real world update reads, so the
// world update override runs the game's body over fakes of its callees.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <memory>

#include "guest/core/level_bench.h"
#include "mods/fixes/hero_hook_test.h"

namespace vavodo_test {

class CoopWorldTest : public HeroHookTestOn<LevelBench> {
protected:
    static constexpr uint32_t kPlayer = 0x0043B15C, kBody = 0x0043B160, kCamera = 0x0043B164;

    void SetUp() override {
        HeroHookTestOn<LevelBench>::SetUp();
        ImagePlanter().f32(0x1705F8, 130.5f).f32(0x1702F8, 0.00125f);  // frame limit, step scale
        wrf(0x4B8B98, 33.0f);  // the frame's milliseconds: a step of 0.04125
        wr32(0x4B8328, heap(64));  // the resource factory, its flag byte clear
        wr32(kPlayer, heap(0x540));
        wr32(kBody, heap(0x100));
    }
    void TearDown() override {
        fakes_.reset();
        HeroHookTestOn<LevelBench>::TearDown();
    }

    // Fakes of the world update's callees but those given, which run.
    FakeSet& fake_world(std::initializer_list<uint32_t> running = {}) {
        fakes_.reset();  // one fake per address at a time
        fakes_ = std::make_unique<FakeSet>(kWorldStepCallees, running);
        return *fakes_;
    }
    // One world update through the dispatch table (its override): its eax.
    uint32_t world_update() {
        return GuestCall(0x000F2FF0).ecx(record()).pops(0).result(Result::Eax).run().eax;
    }

    std::unique_ptr<FakeSet> fakes_;
};

}  // namespace vavodo_test
